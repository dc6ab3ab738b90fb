// The skirmish set-up's side picker, which the new-army screen shares, and the quest panel's go
// button that waits for the player's army.
#include "frontend/front_end.h"

#include "frontend/armylist_ui.h"
#include "gamedata/side_data.h"
#include "kernel/report.h"
#include "ui/ui_button.h"
#include "ui/ui_manager.h"

#include <cstdio>

namespace
{
constexpr u32 SKIRMISH_PLAYABLE = 1;
constexpr const char* GO_BUTTON = "QUESTTEXTGO";
constexpr u32 CONTROL_NAME_SIZE = 64;
} // namespace

void CFrontEnd::NextSkirmishSide(const char* prefix, s32* side)
{
    const u32 sides = gSideData != nullptr ? gSideData->GetNumberOfSides() : 0;
    for (u32 step = 1; step <= sides; ++step)
    {
        const u32 candidate = static_cast<u32>(*side + static_cast<s32>(step)) % sides;
        if ((gSideData->GetSide(candidate)->mSkirmishFlags & SKIRMISH_PLAYABLE) != 0)
        {
            *side = static_cast<s32>(candidate);
            break;
        }
    }
    if (*side < 0)
    {
        FatalError("Failed to find a valid Skirmish Side.");
    }
    const TSideDef* chosen = gSideData->GetSide(static_cast<u32>(*side));
    char name[CONTROL_NAME_SIZE];
    snprintf(name, sizeof(name), "%sText", prefix);
    char tag[CONTROL_NAME_SIZE + SIDE_NAME_SIZE];
    snprintf(tag, sizeof(tag), "%s_NAME", chosen->mStringPrefix);
    CWideString text;
    text.Set(StringText(tag));
    SetControlText(name, text);
    snprintf(name, sizeof(name), "%sButton", prefix);
    CUIObject* button = FindControl(name);
    if (button == nullptr || button->mType != eUITypeButton)
    {
        FatalError("Missing button %s", name);
    }
    char picture[CONTROL_NAME_SIZE];
    snprintf(picture, sizeof(picture), "SIDESHIELD%d.TGA", chosen->mUIColourIndex);
    static_cast<CUIButton*>(button)->LoadTexture(picture);
}

void CFrontEnd::UpdateQuestGoButton()
{
    bool enabled = mArmyChosen != 0;
    if (mTwoPlayer)
    {
        enabled = enabled && (mLocalSide0 ? mPeerReady != 0 : mPeerReady == 0);
    }
    SetControlEnabled(GO_BUTTON, enabled);
}
