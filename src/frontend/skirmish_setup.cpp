// The skirmish set-up's side picker, which the new-army screen shares, its difficulty buttons, and
// the quest panel's go button that waits for the player's army.
#include "frontend/front_end.h"

#include "frontend/armylist_ui.h"
#include "gamedata/side_data.h"
#include "kernel/report.h"
#include "ui/ui_button.h"
#include "ui/ui_manager.h"

#include <cstdio>

namespace
{
// The bit in a side's mSkirmishFlags that NextSkirmishSide looks for; sides without it are passed
// over.
constexpr u32 SKIRMISH_PLAYABLE = 1;
constexpr const char* GO_BUTTON = "QUESTTEXTGO";
constexpr u32 CONTROL_NAME_SIZE = 64;
// The place in this table is the difficulty value, so the order matters and SKIRMISH_DIFFICULTIES
// must match the number of names.
constexpr const char* DIFFICULTY_BUTTONS[] = {"SKIRMISHSCENARIOEASY", "SKIRMISHSCENARIOMEDIUM",
                                              "SKIRMISHSCENARIOHARD"};
constexpr s32 SKIRMISH_DIFFICULTIES = 3;

// The chosen one of a group of buttons is drawn held down; the set-up cannot work without them.
void SetButtonHighlight(const char* name, bool on)
{
    CUIObject* control = FindControl(name);
    if (control == nullptr || control->mType != eUITypeButton)
    {
        FatalError("Missing button %s", name);
    }
    static_cast<CUIButton*>(control)->mSelected = on ? 1 : 0;
}
} // namespace

// Moves *side to the next playable side, wrapping at the end, then updates the controls named
// after the prefix: its "Text" gets the side's name and its "Button" the side's shield.
void CFrontEnd::NextSkirmishSide(const char* prefix, s32* side)
{
    const u32 sides = gSideData != nullptr ? gSideData->GetNumberOfSides() : 0;
    for (u32 step = 1; step <= sides; ++step)
    {
        // Starting at -1 with four sides, the steps try 0, 1, 2 and 3. Starting at 2 they try 3,
        // 0, 1 and last 2 itself, so a lone playable side stays chosen.
        const u32 candidate = static_cast<u32>(*side + static_cast<s32>(step)) % sides;
        if ((gSideData->GetSide(candidate)->mSkirmishFlags & SKIRMISH_PLAYABLE) != 0)
        {
            *side = static_cast<s32>(candidate);
            break;
        }
    }
    // Still negative only when the caller had no side yet and the search found none.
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

// The player's army must be chosen. In a two-player game side 0 also needs mPeerReady set, while
// the other side needs it clear.
void CFrontEnd::UpdateQuestGoButton()
{
    bool enabled = mArmyChosen != 0;
    if (mTwoPlayer)
    {
        enabled = enabled && (mLocalSide0 ? mPeerReady != 0 : mPeerReady == 0);
    }
    SetControlEnabled(GO_BUTTON, enabled);
}

void CFrontEnd::SetSkirmishDifficulty(s32 difficulty)
{
    for (const char* name : DIFFICULTY_BUTTONS)
    {
        SetButtonHighlight(name, false);
    }
    // Any value out of range falls back to 0 and not to the nearest one: 5 gives easy, not hard.
    if (difficulty < 0 || difficulty >= SKIRMISH_DIFFICULTIES)
    {
        difficulty = 0;
    }
    SetButtonHighlight(DIFFICULTY_BUTTONS[difficulty], true);
    mLimits.mSkirmishDifficulty = difficulty;
    // Runs last, so the go button is worked out again after each change of difficulty.
    UpdateQuestGoButton();
}
