// The battle with a gamepad: the left stick scrolls like W A S D, the right stick turns (across)
// and zooms (up and down) like the arrow keys; the shoulder buttons pick the previous or next own
// squad and bring the camera to it; X sends the selected squad to the tile the camera looks at
// (in deployment it is placed there when the tile lies in its zone; beyond its zone, and in the
// paused battle, the tile becomes its next waypoint, an attack when an enemy holds it, as the
// right button gives orders in both) and B clears its route. The battle screens' buttons carry
// the rest (the right trigger begins, halts and resumes the battle; Start opens the options).
#include "battleview/battle_display.h"

#include "battle/battle_map.h"
#include "battle/battle_mp.h"
#include "battle/battle_squad.h"
#include "ui/gamepad.h"

namespace
{
constexpr float STICK_ZOOM = 1.0f;
} // namespace

// The sticks' share of the camera input, added to the keys' and the screen edges'.
void CBattleDisplay::ReadPadSticks(float* side, float* forward, float* turn, float* zoom)
{
    if (!gGamepad.IsAnyPadActive())
    {
        return;
    }
    *side -= gGamepad.mLeftStick[0];
    *forward -= gGamepad.mLeftStick[1];
    *turn += gGamepad.mRightStick[0];
    *zoom -= gGamepad.mRightStick[1] * STICK_ZOOM;
}

void CBattleDisplay::RunPadCommands()
{
    if (!gGamepad.IsAnyPadActive() || mBattleMap == nullptr)
    {
        return;
    }
    if (gGamepad.ButtonPressed(egpLeftShoulder))
    {
        PadSelectNext(-1);
    }
    if (gGamepad.ButtonPressed(egpRightShoulder))
    {
        PadSelectNext(1);
    }
    const bool orderPhase = mPhase == eBattlePhaseDeploy || mPhase == eBattlePhasePaused;
    if (orderPhase && gGamepad.ButtonPressed(egpButtonX))
    {
        PadOrderToLookAt();
    }
    if (orderPhase && gGamepad.ButtonPressed(egpButtonB))
    {
        SBattleDisplaySlot* slot = SelectedInUseSlot();
        if (slot != nullptr && !slot->squad->IsRouted())
        {
            slot->squad->ClearOrders();
        }
    }
}

// The next own squad the player commands, round the side's slots in the step's direction.
void CBattleDisplay::PadSelectNext(s32 step)
{
    const s32 count = s32(DISPLAY_SLOTS);
    s32 index = mSelectedSquad >= 0 ? mSelectedSquad : (step > 0 ? -1 : 0);
    for (s32 tried = 0; tried < count; ++tried)
    {
        index = (index + step + count) % count;
        const SBattleDisplaySlot& slot = mSlots[mOwnSide][index];
        if (slot.mInUse && slot.squad != nullptr && !slot.squad->mDestroyed && slot.CanControl())
        {
            JumpToSquad(mOwnSide, u32(index));
            return;
        }
    }
}

// The order tile under the camera's look-at point, or (-1, -1) off the grid.
STilePoint CBattleDisplay::LookAtTile() const
{
    const s32 sx = s32(mLookAt[0] / float(MAP_SQUARE_SIZE)) - MAP_BORDER_SQUARES;
    const s32 sy = s32(-mLookAt[2] / float(MAP_SQUARE_SIZE)) - MAP_BORDER_SQUARES;
    const STilePoint tile{sx / ORDER_TILE_SQUARES, sy / ORDER_TILE_SQUARES};
    if (sx < 0 || sy < 0 || tile.x >= mBattleMap->GetOrderTileWidth() ||
        tile.y >= mBattleMap->GetOrderTileHeight())
    {
        return STilePoint{-1, -1};
    }
    return tile;
}

void CBattleDisplay::PadOrderToLookAt()
{
    SBattleDisplaySlot* slot = SelectedInUseSlot();
    const STilePoint tile = LookAtTile();
    if (slot == nullptr || tile.x < 0)
    {
        return;
    }
    mHoverTile = tile;
    mHoverEdge = 0;
    const bool inZone = mBattleMap->GetOrderTile(tile.x, tile.y).mDeployZone == slot->mSide + 1;
    if (mPhase != eBattlePhaseDeploy || !inZone)
    {
        AddOrder();
        return;
    }
    if (slot->IsFixed())
    {
        return;
    }
    SBattleDisplaySlot* holder = FindSquadSlotAtTile(tile);
    if (holder == slot)
    {
        return;
    }
    SBattleDisplaySlot* partner =
        holder != nullptr && holder->mSide == slot->mSide ? holder : nullptr;
    if (IsTwoPlayer())
    {
        mLockStep->SendSquadPlacement(slot->mIndex, tile.x, tile.y,
                                      partner != nullptr ? s32(partner->mIndex) : NO_SWAP_SLOT);
    }
    MoveDeployedSquad(tile, slot, partner);
    ApplyPendingPlacements(mOwnSide);
}
