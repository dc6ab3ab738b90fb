// The battle map editing mode of debug mode: the battle screen edits three grids of the loaded
// map while the battle runs. Grass mode paints the grass grid with a round brush, tree mode puts
// one tree (model and scale) into the tree grids under the cursor (a preview until the button is
// held), passability mode toggles the barred edges of the order tile under the cursor. Ctrl + S
// writes the mode's grid through the map's writers; the result shows for a while below the mode
// line.
#include "battleview/battle_display.h"

#include "battle/battle_map.h"
#include "battle/combat.h"
#include "engine/camera.h"
#include "kernel/shell_state.h"
#include "platform/gdi/gdi.h"
#include "platform/win32/messages.h"
#include "scenery/grass_fx.h"
#include "scenery/speed_tree_forest.h"
#include "scenery/tree_placement.h"
#include "ui/ui_manager.h"

namespace
{
constexpr u32 MAX_TREE_SCALE = 255;
constexpr u32 DEFAULT_TREE_SCALE = 31;
constexpr float TREE_SCALE_UNIT = 31.0f;
constexpr u32 SAVED_MESSAGE_TICKS = 100;
constexpr u32 FAILED_MESSAGE_TICKS = 200;
constexpr u32 EDITOR_RED = 0xFFFF0000;
constexpr s32 EDITOR_TEXT_TOP = 100;
constexpr s32 EDITOR_LINE_STEP = 50;
constexpr s32 EDITOR_TEXT_RIGHT = 1024;
constexpr s32 EDITOR_TEXT_BOTTOM = 768;
// The passability bits the keys H, U, K and J toggle.
constexpr struct
{
    int key;
    u8 bit;
} PASS_KEYS[] = {{'H', 1}, {'U', 2}, {'K', 4}, {'J', 8}};

bool Held(int key)
{
    return gKeys[key].down != 0;
}

// The brush value after value within a table of count entries numbered from 1, 0 erasing:
// 0, 1, ..., count and round again.
u32 NextBrush(u32 value, u32 count)
{
    return (value + 1) % (count + 1);
}

u32 ForestModelCount()
{
    return gSpeedTreeForest != nullptr ? u32(gSpeedTreeForest->mModels.size()) : 0;
}
} // namespace

void CBattleDisplay::HandleEditorKeys()
{
    if (!gDebugMode)
    {
        return;
    }
    if (TakeKeyPress('P'))
    {
        mEditorMode = mEditorMode != eEditorPassability ? eEditorPassability : eEditorOff;
    }
    if (TakeKeyPress('G'))
    {
        mEditorMode = mEditorMode == eEditorGrass ? eEditorOff : eEditorGrass;
        mBrushType = mEditorMode == eEditorGrass ? 0 : mBrushType;
    }
    if (TakeKeyPress('T'))
    {
        const bool entering = mEditorMode != eEditorTrees;
        mEditorMode = entering ? eEditorTrees : eEditorOff;
        if (entering)
        {
            mBrushType = 0;
            mBrushSize = 0;
        }
    }
    if (mEditorMode == eEditorOff)
    {
        return;
    }
    RunBrushKeys();
    if (mEditorMode == eEditorPassability)
    {
        RunPassabilityKeys();
    }
}

void CBattleDisplay::RunBrushKeys()
{
    if (TakeKeyPress(VK_TAB))
    {
        if (mEditorMode == eEditorGrass)
        {
            mBrushType = NextBrush(mBrushType, mGrass != nullptr ? u32(mGrass->mTypeCount) : 0);
        }
        else if (mEditorMode == eEditorTrees)
        {
            mBrushType = NextBrush(mBrushType, ForestModelCount());
        }
        else
        {
            mEditorTileDisplay = mEditorTileDisplay ? 0 : 1;
        }
    }
    if (TakeKeyPress(VK_PRIOR))
    {
        ++mBrushSize;
    }
    if (TakeKeyPress(VK_NEXT) && mBrushSize > 0)
    {
        --mBrushSize;
    }
    const bool ctrl = Held(VK_CONTROL);
    if (TakeKeyPress(VK_HOME))
    {
        mBrushTreeScale =
            ctrl ? DEFAULT_TREE_SCALE
                 : (mBrushTreeScale < MAX_TREE_SCALE ? mBrushTreeScale + 1 : MAX_TREE_SCALE);
    }
    if (TakeKeyPress(VK_END))
    {
        mBrushTreeScale = ctrl ? 0 : (mBrushTreeScale > 0 ? mBrushTreeScale - 1 : 0);
    }
    if (ctrl && TakeKeyPress('S'))
    {
        SaveEditorGrid();
    }
}

void CBattleDisplay::RunPassabilityKeys()
{
    bool toggled = false;
    for (const auto& pass : PASS_KEYS)
    {
        if (!TakeKeyPress(pass.key) || mBattleMap == nullptr || mCombat == nullptr ||
            !mCombat->IsValidTile(mCursorTile))
        {
            continue;
        }
        const u8 value = mBattleMap->GetPassability(mCursorTile.x, mCursorTile.y);
        mBattleMap->SetPassability(mCursorTile.x, mCursorTile.y, u8(value ^ pass.bit));
        toggled = true;
    }
    if (toggled)
    {
        FindInescapableTiles();
    }
}

void CBattleDisplay::SaveEditorGrid()
{
    if (mBattleMap == nullptr)
    {
        return;
    }
    struct
    {
        bool (CBattleMap::*save)();
        const char16_t* saved;
        const char16_t* failed;
    } const saves[] = {
        {&CBattleMap::SaveGrass, u"Grass Saved...", u"*** ERROR *** FAILED TO SAVE GRASS!!!"},
        {&CBattleMap::SaveTrees, u"Trees Saved...", u"*** ERROR *** FAILED TO SAVE TREE DATA!!!"},
        {&CBattleMap::SavePassability, u"Passability Saved...",
         u"*** ERROR *** FAILED TO SAVE PASS DATA!!!"},
    };
    const auto& save = saves[mEditorMode - eEditorGrass];
    const bool ok = (mBattleMap->*save.save)();
    if (mEditorMessage == nullptr)
    {
        mEditorMessage = new CWideString();
    }
    mEditorMessage->Set(ok ? save.saved : save.failed);
    mEditorMessageTicks = ok ? SAVED_MESSAGE_TICKS : FAILED_MESSAGE_TICKS;
}

void CBattleDisplay::ApplyEditorBrush()
{
    if (mBattleMap == nullptr || mCamera == nullptr)
    {
        return;
    }
    const bool picked =
        mBattleMap->PickPoint(mCamera, mCursorPos[0], mCursorPos[1], mEditorMode == eEditorTrees);
    mLastHoveredSlot = nullptr;
    if (!picked)
    {
        return;
    }
    const float x = mBattleMap->mPickPoint.x;
    const float z = mBattleMap->mPickPoint.z;
    if (mEditorMode == eEditorGrass && gMouseLeftDown)
    {
        PaintGrass(s32(x / float(MAP_SQUARE_SIZE)), s32(-z / float(MAP_SQUARE_SIZE)));
    }
    else if (mEditorMode == eEditorTrees)
    {
        PlaceTree(x, z, gMouseLeftDown != 0);
    }
}

// Every square within the brush's radius of the centre takes the brush's grass type; the grass
// is rebuilt when a square changed.
void CBattleDisplay::PaintGrass(s32 cx, s32 cy)
{
    const s32 size = s32(mBrushSize);
    const u8 type = u8(mBrushType);
    bool changed = false;
    for (s32 dy = -size; dy <= size; ++dy)
    {
        for (s32 dx = -size; dx <= size; ++dx)
        {
            const s32 x = cx + dx;
            const s32 y = cy + dy;
            if (dx * dx + dy * dy > size * size || x < 0 || y < 0 || x >= mBattleMap->mWidth ||
                y >= mBattleMap->mHeight)
            {
                continue;
            }
            u8& square = mBattleMap->mGrass[y * mBattleMap->mWidth + x];
            if (square != type)
            {
                square = type;
                changed = true;
            }
        }
    }
    if (changed && mGrass != nullptr)
    {
        mGrass->BuildGeometry();
    }
}

// The tree under the cursor: the brush's model and scale go into the grids and the forest is
// rebuilt from them; without the button held the grids get their bytes back, so the forest
// shows the tree only as a preview.
void CBattleDisplay::PlaceTree(float x, float z, bool keep)
{
    if (mTreePlacements == nullptr || mBattleMap->mTreeModels == nullptr ||
        mBattleMap->mTreeScales == nullptr)
    {
        return;
    }
    s32 column = 0;
    s32 row = 0;
    WorldToTreeCell(x, z, *mTreePlacements, &column, &row);
    const s32 cell = row * 2 * mBattleMap->mWidth + column;
    u8& model = mBattleMap->mTreeModels[cell];
    u8& scale = mBattleMap->mTreeScales[cell];
    const u8 oldModel = model;
    const u8 oldScale = scale;
    model = u8(mBrushType);
    scale = u8(mBrushTreeScale);
    BuildTreeInstances(mTreePlacements, mBattleMap->mTreeModels, mBattleMap->mTreeScales);
    if (!keep)
    {
        model = oldModel;
        scale = oldScale;
    }
}

void CBattleDisplay::FormatEditorModeLine(CWideString* text) const
{
    if (mEditorMode == eEditorGrass)
    {
        const bool named =
            mBrushType != 0 && mGrass != nullptr && mBrushType <= u32(mGrass->mTypeCount);
        if (!named)
        {
            text->Set(mBrushType == 0 ? u"Grass Mode: ERASE" : u"Grass Mode: ?");
            return;
        }
        text->Format(u"Grass Mode: %s", mGrass->mTypes[mBrushType - 1].name);
    }
    else if (mEditorMode == eEditorTrees)
    {
        if (mBrushType == 0)
        {
            text->Set(u"Tree Mode: ERASE");
            return;
        }
        CWideString head;
        head.Format(u"Tree Mode: %d", s32(mBrushType));
        if (mBrushTreeScale == 0)
        {
            text->Format(u"%s [Scale == DEFAULT]", head.GetText());
        }
        else
        {
            text->Format(u"%s [Scale == %.2f]", head.GetText(),
                         double(float(mBrushTreeScale) / TREE_SCALE_UNIT));
        }
    }
    else
    {
        text->Set(mInescapableTiles ? u"Passability Mode WARNING!!!!\n1 or More tiles defined "
                                      u"which cannot be escaped from...!!!!"
                                    : u"Passability Mode");
    }
}

void CBattleDisplay::DrawEditorTexts()
{
    if (gUIManager == nullptr || mEditorMode == eEditorOff)
    {
        return;
    }
    const auto band = [](s32 step)
    {
        return RECT{0, EDITOR_TEXT_TOP + step * EDITOR_LINE_STEP, EDITOR_TEXT_RIGHT,
                    EDITOR_TEXT_BOTTOM};
    };
    CWideString text;
    FormatEditorModeLine(&text);
    RECT rect = band(0);
    gUIManager->DrawTextD3D(0, &text, &rect, DT_CENTER, EDITOR_RED);
    if (mEditorMode != eEditorPassability)
    {
        text.Format(u"Brush Size %d", s32(mBrushSize + 1));
        rect = band(1);
        gUIManager->DrawTextD3D(0, &text, &rect, DT_CENTER, EDITOR_RED);
    }
    if (mEditorMessageTicks > 0 && mEditorMessage != nullptr)
    {
        rect = band(2);
        gUIManager->DrawTextD3D(0, mEditorMessage, &rect, DT_CENTER, EDITOR_RED);
    }
}
