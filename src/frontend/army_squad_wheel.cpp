// The army squad wheel of the army list's info mode 0: one button per squad with its type's icon
// and a two-line tooltip, a small button for each addon the squad carries, a steady highlight
// while a level-up waits, and an overlay drawn over each squad button (unspent skill points and
// a heal icon).
#include "frontend/armylist.h"

#include "frontend/armylist_ui.h"
#include "gamedata/side_data.h"
#include "kernel/shell_state.h"
#include "ui/font_manager.h"
#include "ui/ui_button.h"
#include "ui/ui_manager.h"
#include "ui/ui_wheel.h"

#include <cstdio>

namespace
{
constexpr const char* SQUAD_ICON_FORMAT = "DATA\\UI\\TEXTURES\\ICONS\\%s.TGA";
constexpr const char* ADDON_ICON_FORMAT = "DATA\\BATTLE\\ADDONS\\%s_ICON.tga";
constexpr const char* POINTS_FONT = "ToolTipFont";
constexpr u32 LEVEL_UP_HIGHLIGHT = 0xffffffff;
constexpr u32 WHITE = 0xffffffff;
constexpr u32 ICON_PATH_SIZE = 260;
// The points text stands this far right of the button and above its bottom, in reference
// pixels.
constexpr s32 POINTS_OFFSET_X = 6;
constexpr s32 POINTS_OFFSET_Y = 3;
// Addon buttons are ids of their own, past every id the UI files give out.
constexpr u32 ADDON_BUTTON_FIRST_ID = 0xA0D00000;

// A small button for the squad's addon of one kind at the squad button's right edge, kind
// half-heights below its top, following the squad button as the wheel turns.
void AddAddonButton(CUIButton* squadButton, u32 kind, u32 addonIndex, u32 id)
{
    const TAddonDef* addon = gSideData->GetAddon(kind, addonIndex);
    char icon[ICON_PATH_SIZE];
    snprintf(icon, sizeof(icon), ADDON_ICON_FORMAT, addon->mFile);
    const s32 side = squadButton->Height() / 2;
    CUIButton* button = new CUIButton(squadButton, id, 0, 0, 0, 0, icon);
    const RECT rect{squadButton->mRect.right,
                    squadButton->mRect.top + static_cast<s32>(kind) * side,
                    squadButton->mRect.right + side,
                    squadButton->mRect.top + static_cast<s32>(kind) * side + side};
    button->SetRect(&rect);
    button->mGamepadSelectable = 0;
    button->mFollow = 1;
    button->mFollowX = rect.left - squadButton->mRect.left;
    button->mFollowY = rect.top - squadButton->mRect.top;
    CWideString tip;
    AppendAddonDescription(kind, addonIndex, true, tip);
    button->SetString(tip, 0);
}
} // namespace

void CArmyList::FillArmySquadWheel()
{
    const CArmy* army = GetArmy();
    if (mArmyListWheel == nullptr || army == nullptr)
    {
        return;
    }
    mArmyListWheel->mPressesKeepSelection = 0;
    u32 addonId = ADDON_BUTTON_FIRST_ID;
    for (u32 i = 0; i < army->mSquadCount; ++i)
    {
        const CArmySquad& squad = army->mSquads[i];
        const CSquadTemplate* squadTemplate = gSideData->GetSquadTemplate(squad.mTemplate);
        char icon[ICON_PATH_SIZE];
        snprintf(icon, sizeof(icon), SQUAD_ICON_FORMAT, squadTemplate->mIconName);
        CWideString title;
        title.Set(squad.mName);
        CWideString tip;
        tip.Format(u"%s\n(%s)", title.GetText(), TemplateName(squad.mTemplate));
        const s32 index = mArmyListWheel->AddItem(&tip, icon, i);
        CUIButton* button = mArmyListWheel->mItems[static_cast<u32>(index)].button;
        button->mHighlightColour = squad.mFlags != 0 ? LEVEL_UP_HIGHLIGHT : 0;
        button->mHighlightAlways = squad.mFlags != 0 ? 1 : 0;
        button->mUserValue = i;
        button->mDrawHook = SquadButtonDrawHook;
        // A squad without an addon of a kind (no shield, say) has no button for it.
        for (u32 kind = 0; kind < eatMaxKalderAddons; ++kind)
        {
            if (squad.mAddons[kind] != 0)
            {
                AddAddonButton(button, kind, squad.mAddons[kind] - 1, addonId++);
            }
        }
    }
    if (army->mSquadCount == 0)
    {
        RefreshArmyList(true);
    }
    else if (mSelectedSquad >= 0 &&
             static_cast<u32>(mSelectedSquad) < mArmyListWheel->mItems.NumElements())
    {
        mArmyListWheel->Select(static_cast<u32>(mSelectedSquad));
    }
}

void CArmyList::DrawSquadButtonOverlay(CUIObject* button)
{
    const CArmy* army = GetArmy();
    if (!button->IsVisible() || army == nullptr || button->mUserValue >= army->mSquadCount ||
        gUIManager == nullptr)
    {
        return;
    }
    const CArmySquad& squad = army->mSquads[button->mUserValue];
    const RECT& rect = button->mRect;
    if (squad.mSkillPoints != 0 && gUIManager->mFonts != nullptr)
    {
        const s32 font = gUIManager->mFonts->FindFont(POINTS_FONT);
        CWideString text;
        text.Format(u"+%d", squad.mSkillPoints);
        RECT measured{0, 0, 0, 0};
        gUIManager->MeasureText(0, &text, &measured, font);
        RECT place;
        place.left = rect.left + gScreenWidth * POINTS_OFFSET_X / UI_REFERENCE_WIDTH;
        place.right = rect.right + gScreenWidth * POINTS_OFFSET_X / UI_REFERENCE_WIDTH;
        place.bottom = rect.bottom - gScreenHeight * POINTS_OFFSET_Y / UI_REFERENCE_HEIGHT;
        place.top = place.bottom - (measured.bottom - measured.top);
        gUIManager->DrawTextD3D(font, &text, &place, 0, WHITE);
    }
    if (squad.mWounded != 0 && mHealTexture != nullptr)
    {
        const s32 width = rect.right - rect.left;
        const RECT quarter{rect.left + width / 2, rect.bottom - width / 2, rect.right, rect.bottom};
        gUIManager->DrawSprite(mHealTexture, &quarter, WHITE, 0.0f, 0.0f, 1.0f, 1.0f, false, 0.0f,
                               false);
    }
}

void SquadButtonDrawHook(CUIObject* control, s32 phase)
{
    if (phase == 1 && gArmyList != nullptr)
    {
        gArmyList->DrawSquadButtonOverlay(control);
    }
}
