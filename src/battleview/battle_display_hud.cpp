// The battle screen's head-up display: the hover state under the mouse (order tile, edge, squad
// and waypoint, read by the order input), the info text of "BATTLEINFOTEXT" and the view's own
// tooltip, the squad panel (one button per own squad with its weapon and shield icons above it,
// tooltips and the selection, cohesion, stamina and morale overlays), the aggression and speed
// toggles of the selected squad, the squad selection with its sound, hiding the HUD, the deploy
// message's text image, the squads' banner textures and the swap of two squads while deploying.
#include "battleview/battle_display.h"

#include "battle/battle_map.h"
#include "battle/battle_squad.h"
#include "battle/combat.h"
#include "battleview/battle_game_hooks.h"
#include "campaign/campaign.h"
#include "engine/camera.h"
#include "engine/granny_mesh.h"
#include "engine/texture_cache.h"
#include "gamedata/side_data.h"
#include "gamedata/squad_template.h"
#include "kernel/fast_math.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "kernel/sound.h"
#include "kernel/string_store.h"
#include "kernel/tweak.h"
#include "platform/gdi/gdi.h"
#include "ui/font_manager.h"
#include "ui/ui_button.h"
#include "ui/ui_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
constexpr const char* INFO_TEXT = "BATTLEINFOTEXT";
constexpr const char* SQUAD_BUTTON_NAME = "BATTLESQUAD%d";
// Ids are made from the slot index: slot 3 gets 0x9203 for its button and 0x9306 and 0x9307 for
// its two addon icons. LayOutSquadButton finds the icons again by these numbers, so the two ranges
// must not meet, which holds while the index stays below 256.
constexpr u32 SQUAD_BUTTON_ID = 0x9200;
constexpr u32 ADDON_BUTTON_ID = 0x9300;
constexpr const char* ICON_FOLDER = "DATA\\UI\\TEXTURES\\ICONS";
constexpr const char* ICON_FILE = "%s.TGA";
// RefreshOrderToggles disables and enables entry 0 with the selection; of entry 1 it changes only
// the texture.
constexpr const char* SPEED_TOGGLES[2] = {"DEPLOYSPEEDTOGGLE", "POPSPEEDTOGGLE"};
constexpr const char* AGGRESSION_ICON = "DEPLOYAGGRESSIONICON%d";
constexpr const char* AGGRESSION_TOGGLE = "POPAGGRESSIONTOGGLE";
// Indexed by a squad's mAggression, so the order must follow the aggression values.
constexpr const char* AGGRESSION_TEXTURES[3] = {
    "DEPLOY\\AGGR_PASSIVE.tga", "DEPLOY\\AGGR_REACTIVE.tga", "DEPLOY\\AGGR_AGGR.tga"};
constexpr const char* SPEED_WALK = "DEPLOY\\SPEED_WALK.tga";
constexpr const char* SPEED_RUN = "DEPLOY\\SPEED_RUN.tga";
// Entry 0 is the normal banner, entry 1 the one side 1 takes when the two sides must be told
// apart. Entry 2 is loaded for a squad in addition to one of the first two.
constexpr const char* BANNER_FORMATS[3] = {"DATA\\UI\\3D\\MARKERS\\%s.TGA",
                                           "DATA\\UI\\3D\\MARKERS\\%s_1.TGA",
                                           "DATA\\UI\\3D\\MARKERS\\%s_W.TGA"};
constexpr u32 SOUND_KIND_SELECT = 0;
// Negative, so that "mHoverTerrain >= 0" works as the test for a real terrain type.
constexpr s32 NO_TERRAIN = -2;
constexpr s32 TILE_WORLD = 256; // an order tile in world units
constexpr u32 DEPLOY_TEXT_FLAGS = 0x11;
constexpr s32 FIRST_HUD_LEVEL = 1;
constexpr float HIDDEN_HUD_NEAR = 10.0f;
constexpr u32 BAR_BLACK = 0xff000000;
constexpr u32 STAMINA_TIRED = 0xffee1111;
constexpr u32 STAMINA_SPENT = 0xffeeee11;
constexpr u32 STAMINA_FULL = 0xff11ee11;
// In the order of the values in MeasureSquadBars: maximum morale, current morale, current morale
// capped at the shaken level, and capped at the rout level. Entries 1 and 3 share a colour, so
// where the rout level is the lower one, a darker band between the two levels is what separates
// them.
constexpr u32 MORALE_COLOURS[4] = {0xff401050, 0xffaa30cc, 0xff660977, 0xffaa30cc};
constexpr u32 WHITE = 0xffffffff;

// The squad button of the panel's user value, or null.
void DrawSquadButtonHook(CUIObject* button, s32 phase)
{
    // The state is drawn in phase 1 alone. The hook is a plain function with no display handed to
    // it, so it goes through the global and has to test it.
    if (phase == 1 && gBattleDisplay != nullptr)
    {
        gBattleDisplay->DrawSquadButtonState(button);
    }
}

// The type test guards the cast: a control of that name which is not a button gives null, just
// like a missing control or a missing UI manager, so callers have one case to check.
CUIButton* FindButton(const char* name)
{
    CUIObject* control = gUIManager != nullptr ? gUIManager->FindObject(name) : nullptr;
    return control != nullptr && control->mType == eUITypeButton ? static_cast<CUIButton*>(control)
                                                                 : nullptr;
}

void AppendNarrow(CWideString* text, const char* narrow)
{
    CWideString piece(narrow);
    text->AppendString(piece);
}

// Without a string store the answer is still a valid pointer, because callers pass it straight
// into Format and Append.
const char16_t* Text(const char* tag)
{
    return gStringStore != nullptr ? gStringStore->GetString(tag) : u"";
}

// Passes no texture, only the colour. gUIManager is used without a test, so the caller must have
// made it, as DrawSquadButtonState does before the bars are drawn.
void DrawBox(s32 left, s32 top, s32 right, s32 bottom, u32 colour)
{
    const RECT box{left, top, right, bottom};
    gUIManager->DrawSprite(nullptr, &box, colour, 0.0f, 0.0f, 1.0f, 1.0f, false, 0.0f, false);
}

// A file's base name: no folder and no extension.
void BaseName(const char* path, char* out, size_t size)
{
    const char* start = path;
    for (const char* p = path; *p != 0; ++p)
    {
        if (*p == '\\' || *p == '/')
        {
            start = p + 1;
        }
    }
    // The extension is cut from the copy, after the folder is gone, so a dot in a folder name
    // cannot shorten the result: A.B\FLAG.TGA becomes FLAG. Only the last dot counts, and a name
    // longer than the buffer is cut by snprintf.
    snprintf(out, size, "%s", start);
    if (char* dot = strrchr(out, '.'))
    {
        *dot = 0;
    }
}
} // namespace

// LayOutSquadButton stores this function in each button's mDrawHook; it gives the file-local hook
// external linkage.
void BattleSquadButtonDrawHook(CUIObject* button, s32 phase)
{
    DrawSquadButtonHook(button, phase);
}

// Terrain and slot are reset first and filled in again by HoverPickedPoint if the cursor meets the
// ground. mHoverTile, mHoverOrder and mHoverEdge are not reset, so off the field they still hold
// the values of the last tile. The battle map, the camera and the info text control must exist.
void CBattleDisplay::UpdateHoverInfo()
{
    // Under the results screen the field tells nothing: no tooltip of a tile or a squad.
    if (mResultsState >= 0)
    {
        // The other hover fields stay as they were, and the info text is not rewritten.
        mLines[0].Clear();
        return;
    }
    CUIObject* info = gUIManager != nullptr ? gUIManager->FindObject(INFO_TEXT) : nullptr;
    VASSERT(info && "Missing BATTLEINFOTEXT");
    CWideString text;
    AppendNarrow(&text, "Map: ");
    AppendNarrow(&text, mScenario.mMapName);
    AppendNarrow(&text, "\nCampaign: ");
    AppendNarrow(&text, gCampaign != nullptr ? gCampaign->mFolder : "");
    AppendNarrow(&text, "\nScenario:\n");
    AppendNarrow(&text, mStartInfo.mScenarioPath);
    AppendNarrow(&text, "\n\n");
    mLines[0].Clear();
    mHoverTerrain = NO_TERRAIN;
    mCursor = 0;
    mHoverSlot = nullptr;
    CWideString squadText;
    CWideString terrainText;
    bool squadHere = false;
    // PickPoint leaves its result in mBattleMap->mPickPoint, which HoverPickedPoint reads, so the
    // pick has to come first and has to succeed.
    if (mBattleMap->PickPoint(mCamera, mCursorPos[0], mCursorPos[1], false))
    {
        squadHere = HoverPickedPoint(&squadText, &terrainText);
        if (squadHere)
        {
            text.AppendString(mSquadSummary);
        }
    }
    // The squad's lines come first, the terrain's after them. The line break goes in only when
    // both are there, so a tooltip with terrain alone does not begin with an empty line.
    CWideString tooltip = squadText;
    if (!terrainText.IsEmpty())
    {
        if (!tooltip.IsEmpty())
        {
            tooltip.Append(u"\n");
        }
        tooltip.AppendString(terrainText);
    }
    SetString(tooltip, 0);
    if (!squadHere && mSelectedSquad >= 0)
    {
        text.AppendString(mSquadSummary);
    }
    info->SetText(&text);
}

// The picked ground point becomes the hovered terrain, tile, squad, waypoint and edge; true when
// a squad stands on the tile.
bool CBattleDisplay::HoverPickedPoint(CWideString* squadText, CWideString* terrainText)
{
    const D3DXVECTOR3 point = mBattleMap->mPickPoint;
    // World z runs against the map's y, hence the minus sign. The border squares are taken off so
    // that tile 0, 0 is the first one inside the border, and the squares are then grouped into
    // order tiles.
    const s32 squareX = s32(point.x / float(MAP_SQUARE_SIZE)) - MAP_BORDER_SQUARES;
    const s32 squareY = s32(-point.z / float(MAP_SQUARE_SIZE)) - MAP_BORDER_SQUARES;
    const STilePoint tile{squareX / ORDER_TILE_SQUARES, squareY / ORDER_TILE_SQUARES};
    // Looked up before the field's bounds are tested, because the terrain grid also has cells
    // before tile 0: ground beside the field can still show its terrain name although the function
    // then answers false.
    mHoverTerrain = TerrainAtTile(tile);
    if (mHoverTerrain >= 0)
    {
        terrainText->Set(gStringStore != nullptr
                             ? gStringStore->GetNumberedString("IDS_TERRAINTYPE", mHoverTerrain)
                             : u"");
        if (gDebugMode)
        {
            CWideString where;
            where.Format(u"\n%d, %d", tile.x, tile.y);
            terrainText->AppendString(where);
        }
    }
    if (tile.x < 0 || tile.y < 0 || tile.x >= mBattleMap->GetOrderTileWidth() ||
        tile.y >= mBattleMap->GetOrderTileHeight())
    {
        return false;
    }
    // Reached only for a tile inside the field, so neither member is set here to a tile outside
    // it.
    mHoverTile = tile;
    mCursorTile = tile; // where a card is dropped and the editor's keys work
    SBattleDisplaySlot* standing = FindSquadSlotAtTile(tile);
    mHoverSlot = standing;
    mHoverOrder = FindOrderAtTile(tile);
    if (standing != nullptr)
    {
        // Outlives the hover: UpdateHoverInfo clears mHoverSlot on each update but leaves this
        // pointer, which stays until another squad is hovered or ClearLastHoveredSlot runs.
        mLastHoveredSlot = standing;
        BuildSquadSummary(standing);
        FormatSquadTooltip(standing, squadText);
    }
    mHoverEdge = TileEdgeAt(s32(point.x), s32(point.z), tile);
    return standing != nullptr;
}

// The edge of the tile nearest a world point: 1 the x-1 edge, 2 the y+1 edge, 3 the x+1 edge, 4
// the y-1 edge.
u32 TileEdgeAt(s32 worldX, s32 worldZ, const STilePoint& tile)
{
    // dx and dy are world units from the tile's low corner, 0 to 256 inside it. The diagonals dx =
    // dy and dx + dy = 256 cut the tile into four triangles, one for each edge. With dx 20 and dy
    // 100, 20 <= 100 but 236 > 100, so edge 1; with dx 240 and dy 100, 240 > 100 and 16 <= 100, so
    // edge 3.
    const s32 dx =
        worldX - s32(MAP_SQUARE_SIZE) * (MAP_BORDER_SQUARES + ORDER_TILE_SQUARES * tile.x);
    const s32 dy =
        -(worldZ + s32(MAP_SQUARE_SIZE) * (MAP_BORDER_SQUARES + ORDER_TILE_SQUARES * tile.y));
    if (dx <= dy)
    {
        return TILE_WORLD - dx <= dy ? 2 : 1;
    }
    return TILE_WORLD - dx <= dy ? 3 : 4;
}

// The terrain type of the cell under an order tile, or -2 off the terrain grid.
s32 CBattleDisplay::TerrainAtTile(const STilePoint& tile) const
{
    // The grid begins ORDER_TILE_SQUARES cells before tile 0 in both directions, so a tile at
    // minus that number reads column or row 0. The bounds are tested on the shifted values, and
    // the cells are stored row by row.
    const s32 column = tile.x + ORDER_TILE_SQUARES;
    const s32 row = tile.y + ORDER_TILE_SQUARES;
    if (mBattleMap->mTerrain == nullptr || column < 0 || row < 0 ||
        column >= mBattleMap->GetTerrainWidth() || row >= mBattleMap->GetTerrainHeight())
    {
        return NO_TERRAIN;
    }
    return mBattleMap->mTerrain[row * mBattleMap->GetTerrainWidth() + column];
}

// Fills mSquadSummary, which UpdateHoverInfo appends to the info text. The living are mNumUnits
// less mDead: 60 men with 12 dead print as 48/60. A slot without a squad prints 0/0, but its army
// entry is needed for the name.
void CBattleDisplay::BuildSquadSummary(const SBattleDisplaySlot* slot)
{
    const CArmySquad* army = ArmySquadOf(slot);
    const u32 men = slot->squad != nullptr ? slot->squad->mNumUnits : 0;
    const u32 dead = slot->squad != nullptr ? slot->squad->mDead : 0;
    mSquadSummary.Format(u"Squad %d : (%s)\n%d/%d\n", int(slot->mIndex), army->mName,
                         int(men - dead), int(men));
}

// A slot not in use, or without a squad, gets just its name and a cohesion line, where a missing
// squad counts as ordered. A fielded squad adds its level counted from 1 (mLevel 0 shows as 1), a
// fatigue line while it is exhausted, its living and total men, and a line for each addon it
// carries.
void CBattleDisplay::FormatSquadTooltip(const SBattleDisplaySlot* slot, CWideString* out)
{
    const CArmySquad* army = ArmySquadOf(slot);
    const CBattleSquad* squad = slot->squad;
    const u32 state = squad != nullptr ? squad->mState : eSquadOrdered;
    const char* cohesion = state == eSquadRouted   ? "IDS_COHESION3"
                           : state == eSquadShaken ? "IDS_COHESION2"
                                                   : "IDS_COHESION0";
    if (!slot->mInUse || squad == nullptr)
    {
        out->Format(u"%s\n%s", army->mName, Text(cohesion));
        return;
    }
    const int men = int(squad->mNumUnits);
    const int living = int(squad->mNumUnits - squad->mDead);
    if (squad->mExhausted)
    {
        out->Format(u"%s (%d)\n%s\n%s\n%d/%d", army->mName, int(army->mLevel + 1), Text(cohesion),
                    Text("IDS_FATIGUED"), living, men);
    }
    else
    {
        out->Format(u"%s (%d)\n%s\n%d/%d", army->mName, int(army->mLevel + 1), Text(cohesion),
                    living, men);
    }
    for (u32 kind = 0; kind < 2; ++kind)
    {
        // Addon numbers are stored one higher than their table index, with 0 for none, so the
        // lookup subtracts 1 and must not be reached with 0.
        if (army->mAddons[kind] == 0)
        {
            continue;
        }
        const TAddonDef* addon = gSideData->GetAddon(kind, army->mAddons[kind] - 1);
        char tag[MAX_PATH];
        snprintf(tag, sizeof(tag), "IDS_ADDON_%s", addon->mName);
        out->Append(u"\n");
        out->Append(Text(tag));
    }
}

// Lays the buttons from left to right at the template's place. With rebuild the old buttons are
// deleted first, so their textures and icons are made afresh; without it existing buttons are only
// updated. A kept button must still stand for the same slot, because LayOutSquadButton finds its
// icons by slot index.
void CBattleDisplay::RefreshSquadButtons(bool rebuild)
{
    if (rebuild)
    {
        for (CUIObject*& button : mSquadButtons)
        {
            delete button;
            button = nullptr;
        }
    }
    if (mSquadTemplate == nullptr)
    {
        return;
    }
    // The folder stays on the texture path for the whole loop, since a button created in it names
    // its icon file without a folder. The test for the template comes before the push, so push and
    // pop stay paired.
    PushTexturePath(ICON_FOLDER);
    const s32 left = mSquadTemplate->Left();
    const s32 top = mSquadTemplate->Top();
    const s32 width = mSquadTemplate->Width();
    const s32 height = mSquadTemplate->Height();
    s32 x = left;
    u32 entry = 0;
    for (u32 i = 0; i < mArmies[mOwnSide].mSquadCount && i < DISPLAY_SLOTS; ++i)
    {
        SBattleDisplaySlot& slot = mSlots[mOwnSide][i];
        // While deploying, a slot not in use keeps a greyed button. Afterwards it is skipped
        // without using up an entry or a width, so the panel has no gap.
        if (!slot.mInUse && mPhase != eBattlePhaseDeploy)
        {
            continue;
        }
        LayOutSquadButton(entry++, slot, RECT{x, top, x + width, top + height});
        x += width;
    }
    PopTexturePath();
}

// One button of the panel at entry, made when the entry is empty, with its two addon icons.
void CBattleDisplay::LayOutSquadButton(u32 entry, const SBattleDisplaySlot& slot, RECT rect)
{
    const CArmySquad* army = &mArmies[slot.mSide].mSquads[slot.mArmyIndex];
    const u32 i = slot.mIndex;
    const s32 width = rect.right - rect.left;
    const bool created = mSquadButtons[entry] == nullptr;
    if (created)
    {
        // Texture, name and id are given to the button once, at its creation; what follows this
        // block is set again on each refresh.
        char texture[MAX_PATH];
        snprintf(texture, sizeof(texture), ICON_FILE,
                 gSideData->GetSquadTemplate(army->mTemplate)->mIconName);
        CUIButton* button = new CUIButton(this, SQUAD_BUTTON_ID + i, rect.left, rect.top, width,
                                          rect.bottom - rect.top, texture);
        char name[UI_NAME_SIZE];
        snprintf(name, sizeof(name), SQUAD_BUTTON_NAME, int(i));
        button->SetName(name);
        button->mGamepadSelectable = 0;
        mSquadButtons[entry] = button;
    }
    CUIButton* button = static_cast<CUIButton*>(mSquadButtons[entry]);
    button->SetRect(&rect);
    button->mDrawHook = BattleSquadButtonDrawHook;
    // DrawSquadButtonState uses this value as the index into the own side's slots, and
    // RefreshOrderToggles compares it with mSelectedSquad.
    button->mUserValue = i;
    button->mGreyed = slot.mInUse ? 0 : 1;
    for (u32 kind = 0; kind < 2; ++kind)
    {
        const u32 id = ADDON_BUTTON_ID + 2 * i + kind;
        CUIButton* icon = nullptr;
        if (created)
        {
            icon = new CUIButton(button, id, 0, 0, width / 2, width / 2, nullptr);
            icon->mGamepadSelectable = 0;
        }
        else
        {
            CUIObject* found = button->FindById(id);
            VASSERT(found && "Failed to find an addon icon...");
            icon = static_cast<CUIButton*>(found);
        }
        // Each icon is a square half as wide as the button and stands on its top edge. With left
        // 100, top 500 and width 64, kind 0 covers x 100 to 132 and kind 1 covers x 132 to 164,
        // both from y 468 to 500.
        const RECT place{rect.left + width * s32(kind) / 2, rect.top - width / 2,
                         rect.left + width * s32(kind) / 2 + width / 2, rect.top};
        icon->SetRect(&place);
        icon->mGreyed = button->mGreyed;
        // Shown first, since an earlier refresh may have hidden a kept icon, and hidden again
        // below when the army squad has no addon of this kind.
        icon->SetVisible(true, false);
        if (army->mAddons[kind] == 0)
        {
            icon->SetVisible(false, false);
            continue;
        }
        // The icon's state sheet, as the army list shows it, not the model's skin.
        icon->mTexture = gSideData->GetAddon(kind, army->mAddons[kind] - 1)->mIcon;
        CWideString tooltip;
        gSideData->GetAddonText(kind, army->mAddons[kind] - 1, false, tooltip);
        icon->SetString(tooltip, 0);
    }
}

// Paints the squad's state in layers: the selection image, then the cohesion image, then the bars.
// A destroyed squad shows the dead image in place of the last two. The selection comes before the
// squad is tested, so a slot without a squad can show it too.
void CBattleDisplay::DrawSquadButtonState(CUIObject* button)
{
    // The UI draws a control's hooks even while the control is hidden (under the results screen,
    // a movie's frames): a hidden button shows no state either.
    if (!mHudOn || gUIManager == nullptr || button->mUserValue >= DISPLAY_SLOTS ||
        !button->IsVisible())
    {
        return;
    }
    const SBattleDisplaySlot& slot = mSlots[mOwnSide][button->mUserValue];
    const RECT rect = button->mRect;
    if (mSelectedSquad >= 0 && u32(mSelectedSquad) == button->mUserValue)
    {
        gUIManager->DrawSprite(mUnitIconSelectedTexture, &rect, WHITE, 0.0f, 0.0f, 1.0f, 1.0f,
                               false, 0.0f, false);
    }
    const CBattleSquad* squad = slot.squad;
    if (squad == nullptr)
    {
        return;
    }
    if (squad->mDestroyed)
    {
        gUIManager->DrawSprite(mDeadTexture, &rect, WHITE, 0.0f, 0.0f, 1.0f, 1.0f, false, 0.0f,
                               false);
        return;
    }
    CVTexture* cohesion = squad->mState == eSquadShaken   ? mShakenTexture
                          : squad->mState == eSquadRouted ? mRoutedTexture
                                                          : nullptr;
    if (cohesion != nullptr)
    {
        gUIManager->DrawSprite(cohesion, &rect, WHITE, 0.0f, 0.0f, 1.0f, 1.0f, false, 0.0f, false);
    }
    DrawSquadBars(slot, rect);
}

// The stamina bar along the foot of the button and the morale bar above it.
void CBattleDisplay::DrawSquadBars(const SBattleDisplaySlot& slot, const RECT& rect)
{
    const TSquadBars bars = MeasureSquadBars(slot, rect, gScreenWidth);
    // Each bar is a black box with its fill set in by one pixel on every side, which is why
    // MeasureSquadBars scales the fills to n - 2. An empty fill is not drawn at all.
    DrawBox(bars.x0, bars.staminaTop, bars.x1, bars.staminaTop + bars.height, BAR_BLACK);
    if (bars.staminaFill > 0)
    {
        DrawBox(bars.x0 + 1, bars.staminaTop + 1, bars.x0 + 1 + bars.staminaFill,
                bars.staminaTop + bars.height - 1, bars.staminaColour);
    }
    // The morale bar is as high as the stamina bar and ends one pixel above it.
    const s32 moraleTop = bars.staminaTop - 1 - bars.height;
    DrawBox(bars.x0, moraleTop, bars.x1, bars.staminaTop - 1, BAR_BLACK);
    // All four fills start at the same left edge and are painted over one another, so a shorter
    // later one leaves the end of an earlier one showing. Another order would cover the short
    // fills.
    for (u32 i = 0; i < 4; ++i)
    {
        if (bars.moraleFill[i] > 0)
        {
            DrawBox(bars.x0 + 1, moraleTop + 1, bars.x0 + 1 + bars.moraleFill[i],
                    bars.staminaTop - 2, MORALE_COLOURS[i]);
        }
    }
}

// Works out the pixels without drawing; slot.squad must not be null. The side margins scale with
// the screen width. At the reference width, a 64 by 64 button at 0, 0 gives n 56, height 8, x from
// 4 to 60 and staminaTop 64 - 12 = 52, so the stamina bar takes y 52 to 60 and a full fill is 54
// wide.
TSquadBars CBattleDisplay::MeasureSquadBars(const SBattleDisplaySlot& slot, const RECT& rect,
                                            s32 screenWidth)
{
    TSquadBars bars{};
    const s32 s4 = 4 * screenWidth / UI_REFERENCE_WIDTH;
    const s32 s8 = 8 * screenWidth / UI_REFERENCE_WIDTH;
    const s32 n = (rect.right - rect.left) - s8;
    bars.height = (rect.bottom - rect.top) / 8;
    bars.x0 = rect.left + s4;
    bars.x1 = bars.x0 + n;
    bars.staminaTop = rect.bottom - s32(1.5f * float(bars.height));
    const CBattleSquad* squad = slot.squad;
    const s32 fullStamina = gTweaks[eTweakStamina];
    bars.staminaFill = fullStamina > 0 ? squad->mStamina * (n - 2) / fullStamina : 0;
    // Exhaustion wins over the amount: an exhausted squad has the tired colour at any stamina. The
    // full colour needs exactly the full value.
    bars.staminaColour = squad->mExhausted                ? STAMINA_TIRED
                         : squad->mStamina != fullStamina ? STAMINA_SPENT
                                                          : STAMINA_FULL;
    // The stat is the divisor below. At 0 or less the fills keep the zeros of bars{}, so the
    // morale bar is drawn as an empty black box.
    const s32 morale = ArmySquadOf(&slot)->GetStat(eStatMorale);
    if (morale <= 0)
    {
        return bars;
    }
    // With a stat of 100, maximum 90, current 80, and levels of 50 and 25 percent, the values are
    // 90, 80, 50 and 25. For n - 2 = 54 the fills become 48, 43, 27 and 13. The clamp in the loop
    // keeps morale above the stat, or below zero, inside the box.
    const s32 values[4] = {squad->mMaxMorale, squad->mMorale,
                           std::min(squad->mMorale, morale * gTweaks[eTweakMoraleShakenPerc] / 100),
                           std::min(squad->mMorale, morale * gTweaks[eTweakMoraleRoutPerc] / 100)};
    for (u32 i = 0; i < 4; ++i)
    {
        bars.moraleFill[i] = std::max(0, std::min(n - 2, (n - 2) * values[i] / morale));
    }
    return bars;
}

// Tooltips are set for the own side alone, but attackers are counted for fielded squads of either
// side, so the loop cannot be cut down to mOwnSide. k numbers the panel's entries, not the slots.
void CBattleDisplay::UpdateSquadButtonTooltips()
{
    for (u32 side = 0; side < DISPLAY_SIDES; ++side)
    {
        u32 k = 0;
        for (SBattleDisplaySlot& slot : mSlots[side])
        {
            if ((slot.mInUse || mPhase == eBattlePhaseDeploy) && side == mOwnSide &&
                k < mArmies[mOwnSide].mSquadCount && slot.squad != nullptr)
            {
                SetSquadButtonTooltip(k++, slot);
            }
            if (slot.mInUse && slot.squad != nullptr)
            {
                CountFlankAttackers(slot);
            }
        }
    }
}

void CBattleDisplay::SetSquadButtonTooltip(u32 k, const SBattleDisplaySlot& slot)
{
    CWideString tooltip;
    FormatSquadTooltip(&slot, &tooltip);
    if (slot.mInUse && gStringStore != nullptr)
    {
        const STilePoint tile = slot.squad->mCurrentTile;
        // A tile off the terrain grid gives -2, which is raised to 0 before the string lookup; the
        // tooltip then names terrain type 0.
        CWideString terrain;
        terrain.Format(u"\n%s", gStringStore->GetNumberedString("IDS_TERRAINTYPE",
                                                                std::max(0, TerrainAtTile(tile))));
        tooltip.AppendString(terrain);
    }
    if (k < DISPLAY_SLOTS && mSquadButtons[k] != nullptr)
    {
        mSquadButtons[k]->SetString(tooltip, 0);
    }
}

// The FLANKED marker starts once each time a squad comes under two or more attackers.
void CBattleDisplay::CountFlankAttackers(SBattleDisplaySlot& slot)
{
    u32 attackers = 0;
    for (const CBattleSquad* attacker : slot.squad->mAttackers)
    {
        attackers += attacker != nullptr ? 1 : 0;
    }
    if (attackers < 2)
    {
        slot.mFlankedTicks = 0;
        return;
    }
    // The count goes up on each call even while feedback is hidden. Feedback switched on in the
    // middle of such an attack therefore shows no marker until the attackers have dropped below
    // two and the count has started again from 0.
    if (slot.mFlankedTicks == 0 && gTweaks[eTweakHideFeedback] == 0 && !BattleHideFeedbackOption())
    {
        AddFeedbackMarker(slot.squad, eMarkerFlanked);
    }
    ++slot.mFlankedTicks;
}

// Choosing the squad already selected does nothing: no sound, and mSelectionTicks runs on. An
// index out of range, or a squad the player cannot control, ends in NO_SELECTION, so a negative
// index clears the selection. The silent flag holds back only the sound.
void CBattleDisplay::SelectSquad(s32 index, bool silent)
{
    if (index == mSelectedSquad)
    {
        return;
    }
    mSelectionTicks = 0;
    mSelectedSquad = index;
    if (index < 0 || index >= s32(DISPLAY_SLOTS))
    {
        mSelectedSquad = NO_SELECTION;
        return;
    }
    const SBattleDisplaySlot& slot = mSlots[mOwnSide][index];
    if (!slot.CanControl())
    {
        mSelectedSquad = NO_SELECTION;
        return;
    }
    if (silent || gSound == nullptr || slot.squad == nullptr)
    {
        return;
    }
    // A negative sample number means there is nothing to play and must not reach PlaySample.
    const s32 sample = gSideData->GetRandomSample(slot.squad->mTemplate, SOUND_KIND_SELECT);
    if (sample >= 0)
    {
        gSound->PlaySample(sample);
    }
}

void CBattleDisplay::PickSquadAtTile(const STilePoint& tile)
{
    SelectSquadAtTile(tile);
    SelectSquad(mSelectedSquad, false);
}

// Moving the mouse off a squad does not clear this pointer, so whoever needs it gone has to call
// this.
void CBattleDisplay::ClearLastHoveredSlot()
{
    mLastHoveredSlot = nullptr;
}

// Puts the toggles into their state for no selection first, then returns early if the selected
// squad cannot be given these orders, so they keep nothing of the squad selected before. The
// AGGRESSION_TOGGLE button is not part of that reset: it keeps its last texture until a squad that
// can be ordered is selected.
void CBattleDisplay::RefreshOrderToggles()
{
    CUIButton* speed[2] = {FindButton(SPEED_TOGGLES[0]), FindButton(SPEED_TOGGLES[1])};
    VASSERT(speed[0] && "speed[0]");
    VASSERT(speed[1] && "speed[1]");
    speed[0]->LoadTexture(SPEED_WALK);
    speed[1]->LoadTexture(SPEED_WALK);
    CUIButton* icons[3] = {};
    for (u32 k = 0; k < 3; ++k)
    {
        char name[UI_NAME_SIZE];
        snprintf(name, sizeof(name), AGGRESSION_ICON, int(k));
        icons[k] = FindButton(name);
        if (icons[k] != nullptr)
        {
            icons[k]->SetEnabled(false, false);
            icons[k]->mSelected = 0;
        }
    }
    speed[0]->SetEnabled(false, false);
    for (CUIObject* entry : mSquadButtons)
    {
        if (entry != nullptr)
        {
            CUIButton* button = static_cast<CUIButton*>(entry);
            button->mSelected = mSelectedSquad >= 0 && button->mUserValue == u32(mSelectedSquad);
        }
    }
    const SBattleDisplaySlot* slot =
        mSelectedSquad >= 0 ? &mSlots[mOwnSide][mSelectedSquad] : nullptr;
    if (slot == nullptr || !slot->mInUse || slot->squad == nullptr || slot->squad->IsFixed())
    {
        return;
    }
    const CBattleSquad* squad = slot->squad;
    CUIButton* toggle = FindButton(AGGRESSION_TOGGLE);
    for (u32 k = 0; k < 3; ++k)
    {
        // A squad that has wavered cannot be made aggressive, and one whose aggression is locked
        // cannot be set below aggressive. A barred icon may still be marked as selected, since
        // mSelected follows the squad's present value alone.
        const bool barred = (k == eAggressionAggressive && squad->mHasWavered) ||
                            (k < eAggressionAggressive && squad->IsAggressionLocked());
        if (icons[k] != nullptr)
        {
            icons[k]->SetEnabled(!barred, false);
            icons[k]->mSelected = squad->mAggression == k ? 1 : 0;
        }
        if (squad->mAggression == k && toggle != nullptr)
        {
            toggle->LoadTexture(AGGRESSION_TEXTURES[k]);
        }
    }
    speed[0]->SetEnabled(true, false);
    if (squad->mRunning)
    {
        speed[0]->LoadTexture(SPEED_RUN);
        speed[1]->LoadTexture(SPEED_RUN);
    }
}

// Hides the HUD only while it is off, a movie is captured or the overview shot is taken.
void CBattleDisplay::HideHud()
{
    if (gUIManager == nullptr || (mHudOn && !gUIManager->mCaptureMovieFrames && !gOverviewCamera))
    {
        return;
    }
    SetHudShown(false);
    mCamera->mNear = HIDDEN_HUD_NEAR;
}

void CBattleDisplay::ShowHud()
{
    if (gUIManager != nullptr)
    {
        SetHudShown(true);
    }
}

// The screens over the battle, the squad buttons and the mouse cursor.
void CBattleDisplay::SetHudShown(bool shown)
{
    // Starts at level 1, so what lies on level 0 is not affected by hiding the HUD. gUIManager
    // must exist; HideHud and ShowHud test it before calling.
    for (s32 level = FIRST_HUD_LEVEL; level < MAX_UI_LAYERS; ++level)
    {
        gUIManager->SetLevelNoDraw(level, !shown);
    }
    for (CUIObject* button : mSquadButtons)
    {
        if (button != nullptr)
        {
            button->SetVisible(shown, true);
        }
    }
    gUIManager->mCursorAndTooltips = shown ? 1 : 0;
}

// The text is measured first, and the measured rectangle gives both mDeployTextSize and the area
// of the image. A font that is not found falls back to font 0. The earlier image is handed to
// MakeTextImage, whose answer replaces it. Without a UI manager or fonts, the old image and size
// stay.
void CBattleDisplay::MakeDeployText(const char* font, const CWideString* text)
{
    if (gUIManager == nullptr || gUIManager->mFonts == nullptr)
    {
        return;
    }
    const s32 index = std::max(0, gUIManager->mFonts->FindFont(font));
    RECT rect{0, 0, 0, 0};
    gUIManager->MeasureText(DT_CALCRECT, text, &rect, index);
    mDeployTextSize[0] = rect.right - rect.left;
    mDeployTextSize[1] = rect.bottom - rect.top;
    mDeployText = gUIManager->MakeTextImage(DEPLOY_TEXT_FLAGS, text, mDeployText, &rect, index);
}

// Needs the squads on their slots, so InitBattle calls it after DeploySides. The file name comes
// from the first texture of the squad template's banner mesh; a slot without a squad or without
// such a texture is left as it is.
void CBattleDisplay::LoadBannerTextures()
{
    u32 sides[DISPLAY_SIDES] = {};
    for (u32 side = 0; side < DISPLAY_SIDES; ++side)
    {
        sides[side] = mArmies[side].mSide;
        VASSERT(sides[side] < gSideData->GetNumberOfSides() && "index<GetNumberOfSides()");
    }
    // The same condition as in LoadTileTextures. The two must stay alike, or side 1 would show
    // alternate banners on normal tiles or the reverse.
    const bool away = gSideData->GetSide(sides[1])->mUIColourIndex ==
                          gSideData->GetSide(sides[0])->mUIColourIndex ||
                      mScenario.mForceAway;
    for (u32 side = 0; side < DISPLAY_SIDES; ++side)
    {
        for (SBattleDisplaySlot& slot : mSlots[side])
        {
            if (!slot.mInUse || slot.squad == nullptr)
            {
                continue;
            }
            const GrannyMesh* model = gSideData->GetSquadTemplate(slot.squad->mTemplate)->mBanner;
            const char* material = model != nullptr && model->mTextureCount > 0
                                       ? model->mTextures[0].sourceName
                                       : nullptr;
            if (material == nullptr)
            {
                continue;
            }
            char base[MAX_PATH];
            BaseName(material, base, sizeof(base));
            // A base name has at most 259 characters; the folder and the longest ending add 25, so
            // the 32 extra bytes also hold the final null.
            char path[MAX_PATH + 32];
            snprintf(path, sizeof(path), BANNER_FORMATS[side == 1 && away ? 1 : 0], base);
            slot.mBannerTexture = GetTexture(path, 0, -1, false);
            snprintf(path, sizeof(path), BANNER_FORMATS[2], base);
            slot.mBannerTextureW = GetTexture(path, 0, -1, false);
        }
    }
}

// Drops a squad on a tile while deploying; a partner on that tile takes the moving squad's old
// tile, so the two swap places.
void CBattleDisplay::MoveDeployedSquad(const STilePoint& tile, SBattleDisplaySlot* moving,
                                       SBattleDisplaySlot* partner)
{
    STilePoint movingFrom{-1, -1};
    if (partner != nullptr && partner->squad != nullptr)
    {
        // The partner's tile is noted only the first time: while mPending is set, further swaps
        // keep the tile recorded first.
        if (!partner->mPending)
        {
            partner->mPendingTile = tile;
            partner->mPending = 1;
        }
        // The partner gives up its tile, and its own tile and order end go to -1, before the
        // moving squad is placed there. The moving squad's old tile must be read before it is
        // overwritten below. Moving from 3, 4 onto a partner at 5, 4 ends with the partner at 3,
        // 4.
        mCombat->LeaveTileIfOwner(partner->squad);
        movingFrom = moving->mTile;
        partner->mTile = STilePoint{-1, -1};
        partner->squad->GetOrder(0).mEndPoint.x = -1;
    }
    if (moving->squad != nullptr)
    {
        mCombat->LeaveTileIfOwner(moving->squad);
    }
    moving->mTile = tile;
    PlaceSquad(moving->mSide, moving->mIndex, false);
    if (partner != nullptr && partner->squad != nullptr)
    {
        partner->mTile = movingFrom;
        PlaceSquad(partner->mSide, partner->mIndex, false);
    }
}

// The whole squares between a point and the camera, on the ground.
s32 CameraSquareDistance(const float point[2])
{
    const float* camera = gBattleDisplay->GetCameraSquare();
    const float offset[2] = {point[0] - camera[0], point[1] - camera[1]};
    return s32(Length2(offset));
}

// Sorts the farthest first; the signature is the one qsort wants, and each element must begin with
// its x and y as floats. Distances of 3 for a and 10 for b give 7, so a comes after b. Distances
// are cut to whole numbers, so elements less than a square apart can compare equal.
int CompareByCameraDistance(const void* a, const void* b)
{
    return CameraSquareDistance(static_cast<const float*>(b)) -
           CameraSquareDistance(static_cast<const float*>(a));
}

// The same order, farthest first, for an array of slot pointers, hence the extra level of
// indirection. Every slot in the array must have a squad.
int CompareSlotsByCameraDistance(const void* a, const void* b)
{
    const auto* first = *static_cast<const SBattleDisplaySlot* const*>(a);
    const auto* second = *static_cast<const SBattleDisplaySlot* const*>(b);
    return CameraSquareDistance(second->squad->mPosition) -
           CameraSquareDistance(first->squad->mPosition);
}
