// Squad selection and orders: the battle display's mouse. A press on the map selects an own
// squad standing on the hovered order tile; a right press and release appends an order to the
// selected squad's route (a move, or an attack when an enemy squad holds the tile); a left drag
// moves a deployed squad during deployment or one waypoint of the selected route; a right press
// on a waypoint deletes it; in the running phase a press on the map pauses the battle; the wheel
// zooms. Order 0 of a squad is the tile it stands on and is never moved or deleted here.
//
// The hover state (tile, edge, slot and order under the cursor) is refreshed every frame and at
// each drag step by the HUD's hover step, which this file reads.
#include "battleview/battle_display.h"

#include "battle/battle_map.h"
#include "battle/battle_mp.h"
#include "battle/battle_squad.h"
#include "battle/combat.h"
#include "battle/path_tiles.h"
#include "gamedata/side_data.h"
#include "kernel/shell_state.h"
#include "kernel/sound.h"
#include "kernel/string_store.h"
#include "kernel/tweak.h"
#include "ui/ui_manager.h"

namespace
{
constexpr float WHEEL_ZOOM_PER_NOTCH = -0.00002f;
constexpr float MIN_WHEEL_ZOOM = 0.02f;
constexpr float UI_FRAME_MS = 33.0f;
constexpr float WHEEL_SCALE_PERCENT = 0.01f;
constexpr float FREE_CAMERA_RISE = 0.3f;
constexpr float FREE_CAMERA_RISE_SLOW = 0.075f;
constexpr float ORDER_MARKER_BOUNCE = 60.0f;
constexpr s32 ROUTED_REFUSAL_SAMPLE = 2;
constexpr u32 SOUND_KIND_SELECT = 0;
constexpr u32 SOUND_KIND_ORDER = 1;
constexpr u32 CLICK_LEFT = 1;
constexpr u32 CLICK_RIGHT = 2;
constexpr u32 JUMP_GLIDE_STEPS = 7;
constexpr const char* ROUT_FEEDBACK = "IDS_ROUT_FEEDBACK";

// A wheel zoom step of at least MIN_WHEEL_ZOOM in size, keeping its sign (0 counts as positive).
float AtLeastMinimumStep(float step)
{
    if (step > -MIN_WHEEL_ZOOM && step < MIN_WHEEL_ZOOM)
    {
        return step > 0.0f ? MIN_WHEEL_ZOOM : -MIN_WHEEL_ZOOM;
    }
    return step;
}

void PlayTemplateSample(u32 templateIndex, u32 kind)
{
    if (gSound == nullptr)
    {
        return;
    }
    const s32 sample = gSideData->GetRandomSample(templateIndex, kind);
    if (sample >= 0)
    {
        gSound->PlaySample(sample);
    }
}
} // namespace

// The zoom step of a wheel turn of delta, for a frame of frameMs milliseconds.
float WheelZoomStep(s32 delta, u32 frameMs)
{
    float step = AtLeastMinimumStep(float(delta) * WHEEL_ZOOM_PER_NOTCH);
    step = AtLeastMinimumStep(step * float(frameMs) / UI_FRAME_MS);
    if (gTweaks[eTweakMouseWheelScale] > 0)
    {
        step = float(gTweaks[eTweakMouseWheelScale]) * step * WHEEL_SCALE_PERCENT;
    }
    return step;
}

bool CBattleDisplay::OnMouse(UINT message, s32 x, s32 y, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    if (mBattleMap == nullptr)
    {
        return false;
    }
    switch (message)
    {
    case WM_MOUSEMOVE:
        if (mDragging)
        {
            mCursorPos[0] = x;
            mCursorPos[1] = y;
        }
        UpdateSquadDrag();
        return false;
    case WM_LBUTTONDOWN:
        if (!CameraToolTakesMouse(message))
        {
            FollowPointer(x, y);
            OnLeftPress();
        }
        return false;
    case WM_LBUTTONUP:
        CameraToolTakesMouse(message);
        mHoverSlot = nullptr;
        EndSquadDrag(mOwnSide);
        return false;
    case WM_RBUTTONDOWN:
        if (!CameraToolTakesMouse(message))
        {
            FollowPointer(x, y);
            OnLeftClick(CLICK_RIGHT);
        }
        return false;
    case WM_RBUTTONUP:
        CameraToolTakesMouse(message);
        FollowPointer(x, y);
        if (mRightOrder)
        {
            AddOrder();
            mRightOrder = 0;
        }
        return false;
    case WM_MOUSEWHEEL:
        OnWheel(s32(s16(HIWORD(wParam))));
        return false;
    default:
        return false;
    }
}

// The hover state is rebuilt once a frame; a press that comes after a move within the same
// frame acts where the pointer is now, not where the frame last saw it.
void CBattleDisplay::FollowPointer(s32 x, s32 y)
{
    if (mCursorPos[0] == x && mCursorPos[1] == y)
    {
        return;
    }
    mCursorPos[0] = x;
    mCursorPos[1] = y;
    UpdateHoverInfo();
}

// A left press ends the own drag, clicks, and may start a drag of a squad in deployment or of
// a waypoint of the selected route.
void CBattleDisplay::OnLeftPress()
{
    EndSquadDrag(mOwnSide);
    OnLeftClick(CLICK_LEFT);
    const bool orderPhase = mPhase == eBattlePhaseDeploy || mPhase == eBattlePhasePaused;
    if (mPhase == eBattlePhaseDeploy && mHoverOrder == 0 && mHoverSlot != nullptr &&
        mHoverSlot->mSide == mOwnSide && !mHoverSlot->IsFixed())
    {
        mDragging = 1;
        mDragSlot = mHoverSlot;
        mDragOrder = 0;
    }
    else if (orderPhase && mHoverOrder != 0 && mHoverSlot != nullptr &&
             mHoverSlot->IsSelectable() && mHoverSlot->squad != nullptr &&
             !mHoverSlot->squad->IsRouted())
    {
        mDragging = 1;
        mDragSlot = mHoverSlot;
        mDragOrder = mHoverOrder;
    }
}

void CBattleDisplay::OnWheel(s32 delta)
{
    mOpeningZoom = 0;
    if (mHudOn)
    {
        ChangeZoom(WheelZoomStep(delta, gUIManager != nullptr ? gUIManager->mFrameTime : 0));
        return;
    }
    mLookAt[1] += float(delta) * (gKeys[VK_SHIFT].down ? FREE_CAMERA_RISE_SLOW : FREE_CAMERA_RISE);
}

void CBattleDisplay::OnLeftClick(u32 kind)
{
    if (MinimapClick(kind))
    {
        return;
    }
    if (mPhase == eBattlePhaseRunning)
    {
        if (IsMouseOverControl())
        {
            return;
        }
        if (kind == CLICK_LEFT)
        {
            PickSquadAtTile(mHoverTile);
        }
        PauseBattle(false);
        return;
    }
    if (kind == CLICK_LEFT)
    {
        SelectSquadAtTile(mHoverTile);
        return;
    }
    if (mArmedCard != NO_CARD)
    {
        PlayArmedCard();
        return;
    }
    if (DeleteOrderAtTile(mHoverTile))
    {
        return;
    }
    if (!gKeys[VK_SHIFT].down)
    {
        ClearSelectedOrders();
    }
    mRightOrder = 1;
}

// The mouse is over a control of a screen above the battle display.
bool CBattleDisplay::IsMouseOverControl() const
{
    if (gUIManager == nullptr || gMousePos == nullptr)
    {
        return false;
    }
    const CUIObject* under = gUIManager->ObjectAtPoint(POINT{gMousePos->x, gMousePos->y});
    return under != nullptr && under != this;
}

// The selected squad's slot when it may take orders: deployed, selectable and not destroyed.
SBattleDisplaySlot* CBattleDisplay::SelectedOrderSlot()
{
    if (mSelectedSquad < 0)
    {
        return nullptr;
    }
    SBattleDisplaySlot& slot = mSlots[mOwnSide][mSelectedSquad];
    if (!slot.IsSelectable() || slot.squad == nullptr || slot.squad->mDestroyed)
    {
        return nullptr;
    }
    return &slot;
}

void CBattleDisplay::AddOrder()
{
    SBattleDisplaySlot* slot = SelectedOrderSlot();
    if (slot == nullptr)
    {
        return;
    }
    CBattleSquad* squad = slot->squad;
    if (squad->IsRouted())
    {
        if (gSound != nullptr)
        {
            gSound->PlaySample(ROUTED_REFUSAL_SAMPLE);
        }
        CWideString text;
        text.Set(gStringStore != nullptr ? gStringStore->GetString(ROUT_FEEDBACK) : nullptr);
        AddFloatText(&text, 0, true, gUIManager != nullptr ? gUIManager->mDeployMessageColour : 0);
        return;
    }
    slot->mNewSelection = 0;
    RefreshOrderToggles();
    SSquadOrder order;
    order.mEndPoint = mHoverTile;
    order.mLineShape = mHoverEdge;
    LineOfTiles(squad->GetOrderConst(squad->mOrderCount - 1).mEndPoint, order.mEndPoint,
                order.mLineShape);
    if ((mCombat->FindPath(squad) & CCombat::PATH_NOT_FOUND) != 0)
    {
        return;
    }
    mBattleMap->GetOrderTile(order.mEndPoint.x, order.mEndPoint.y).mMarkerBounce[0] =
        ORDER_MARKER_BOUNCE;
    SBattleDisplaySlot* holder =
        SBattleDisplaySlot::FromModel(mCombat->GetSquadOnTile(order.mEndPoint));
    if (holder != nullptr && holder->mSide != slot->mSide && holder->squad != nullptr &&
        !holder->squad->mDestroyed)
    {
        order.mAttack = 1;
        order.mTarget = mCombat->GetSquadRef(holder->squad);
    }
    if (squad->GetAttackerCount() > 0 && IsTwoPlayer())
    {
        mLockStep->SendBreakOffMelee(slot->mIndex);
    }
    else if (squad->GetAttackerCount() > 0)
    {
        squad->BreakOffMelee();
    }
    if (squad->mOrderCount < MAX_ORDERS_IN_SQUAD)
    {
        squad->mOrders[squad->mOrderCount++] = order;
    }
    PlayTemplateSample(squad->mTemplate, SOUND_KIND_ORDER);
}

void CBattleDisplay::ClearSelectedOrders()
{
    SBattleDisplaySlot* slot = SelectedOrderSlot();
    if (slot == nullptr || slot->squad->IsRouted() || !slot->mNewSelection)
    {
        return;
    }
    slot->squad->ClearOrders();
    slot->mNewSelection = 0;
}

bool CBattleDisplay::DeleteOrderAtTile(const STilePoint& tile)
{
    if (mSelectedSquad < 0)
    {
        return false;
    }
    SBattleDisplaySlot& slot = mSlots[mOwnSide][mSelectedSquad];
    if (!slot.IsSelectable() || slot.squad == nullptr)
    {
        return false;
    }
    bool removed = false;
    CBattleSquad* squad = slot.squad;
    for (u32 i = 1; i < squad->mOrderCount;)
    {
        if (squad->GetOrderConst(i).mEndPoint == tile)
        {
            squad->RemoveOrder(i);
            removed = true;
        }
        else
        {
            ++i;
        }
    }
    return removed;
}

u32 CBattleDisplay::FindOrderAtTile(const STilePoint& tile)
{
    if (mSelectedSquad < 0)
    {
        return 0;
    }
    SBattleDisplaySlot& slot = mSlots[mOwnSide][mSelectedSquad];
    if (!slot.mInUse || slot.squad == nullptr)
    {
        return 0;
    }
    u32 found = 0;
    for (u32 i = 1; i < slot.squad->mOrderCount; ++i)
    {
        if (slot.squad->GetOrderConst(i).mEndPoint == tile)
        {
            found = i;
        }
    }
    if (found != 0)
    {
        mHoverSlot = &slot;
    }
    return found;
}

SBattleDisplaySlot* CBattleDisplay::FindSquadSlotAtTile(const STilePoint& tile)
{
    for (auto& side : mSlots)
    {
        for (SBattleDisplaySlot& slot : side)
        {
            if (slot.mInUse && slot.squad != nullptr && !slot.squad->mDestroyed &&
                slot.squad->mCurrentTile == tile)
            {
                return &slot;
            }
        }
    }
    return nullptr;
}

// The squad standing on the tile wins over a waypoint of the selected squad on it: the scan goes
// on after a match.
void CBattleDisplay::SelectSquadAtTile(const STilePoint& tile)
{
    bool accepted = false;
    for (SBattleDisplaySlot& slot : mSlots[mOwnSide])
    {
        if (!slot.mInUse || !slot.CanControl() || slot.squad == nullptr || slot.squad->mDestroyed)
        {
            continue;
        }
        const bool wasSelected = IsSelectedSlot(&slot);
        for (u32 j = 0; j < slot.squad->mOrderCount; ++j)
        {
            if (slot.squad->GetOrderConst(j).mEndPoint != tile || (j > 0 && !IsSelectedSlot(&slot)))
            {
                continue;
            }
            accepted = true;
            if (!IsSelectedSlot(&slot))
            {
                mSelectedSquad = s32(slot.mIndex);
                mSelectionTicks = 0;
                mRingTicks = 0;
                PlayTemplateSample(slot.squad->mTemplate, SOUND_KIND_SELECT);
            }
            if (!wasSelected)
            {
                slot.mNewSelection = 1;
            }
            break;
        }
    }
    if (!accepted)
    {
        mSelectedSquad = NO_SELECTION;
    }
    RefreshOrderToggles();
}

void CBattleDisplay::SelectSquadByIndex(u32 side, u32 index)
{
    SBattleDisplaySlot& slot = mSlots[side][index];
    if (!slot.mInUse || slot.squad == nullptr)
    {
        return;
    }
    SelectSquad(s32(index), false);
    SelectSquadAtTile(slot.squad->mCurrentTile);
}

void CBattleDisplay::JumpToSquad(u32 side, u32 index)
{
    SBattleDisplaySlot& slot = mSlots[side][index];
    if (!slot.mInUse || slot.squad == nullptr)
    {
        return;
    }
    const STilePoint tile = slot.squad->mCurrentTile;
    MoveCamera(tile.x, tile.y, mZoom, JUMP_GLIDE_STEPS);
    SelectSquad(s32(index), false);
    mHoverTile = tile;
    SelectSquadAtTile(tile);
}

RECT CBattleDisplay::GetOrderTileRect(s32 x, s32 y)
{
    const s32 left = MAP_BORDER_SQUARES + ORDER_TILE_SQUARES * x;
    const s32 top = MAP_BORDER_SQUARES + ORDER_TILE_SQUARES * y;
    return RECT{left, top, left + ORDER_TILE_SQUARES, top + ORDER_TILE_SQUARES};
}

void CBattleDisplay::UpdateSquadDrag()
{
    if (!mDragging || mDragSlot == nullptr)
    {
        return;
    }
    UpdateHoverInfo();
    if (mDragOrder == 0)
    {
        if (mPhase != eBattlePhaseDeploy)
        {
            mDragging = 0;
            mDragSlot = nullptr;
            mDragOrder = 0;
            return;
        }
        DragDeployedSquad();
        return;
    }
    if (mDragSlot->squad != nullptr && mDragOrder < mDragSlot->squad->mOrderCount)
    {
        SSquadOrder& order = mDragSlot->squad->GetOrder(mDragOrder);
        order.mEndPoint = mHoverTile;
        order.mLineShape = mHoverEdge;
    }
}

// A dragged squad in deployment: the hovered squad of the same side swaps with it when the
// hovered tile lies in that side's zone; the swap partner returns once the drag moves on.
void CBattleDisplay::DragDeployedSquad()
{
    SBattleDisplaySlot* partner = nullptr;
    const STilePoint tile = mHoverTile;
    if (mHoverSlot != nullptr && mHoverSlot != mDragSlot && mHoverSlot->mSide == mDragSlot->mSide &&
        mBattleMap->GetOrderTile(tile.x, tile.y).mDeployZone == mDragSlot->mSide + 1)
    {
        partner = mHoverSlot;
    }
    if (IsTwoPlayer())
    {
        mLockStep->SendSquadPlacement(mDragSlot->mIndex, tile.x, tile.y,
                                      partner != nullptr ? s32(partner->mIndex) : NO_SWAP_SLOT);
    }
    MoveDeployedSquad(tile, mDragSlot, partner);
    ApplyPendingPlacements(mOwnSide);
}
