// The end of a battle and the results screen. Once the model has decided a winner (and the
// update's countdown has run out, or the two-player result command has arrived) ShowEndBattle
// closes the battle in a fixed order: one last pass of the battle script, the end-of-battle
// dialog with its won or lost banner, the removal of rewards that pay only once, the temporary
// skills taken back and the casualties carried into the army, the usage report and, for a won
// battle, the army update. The dialog's OK leads to ShowResults, whose count-up UpdateResults
// advances once a UI tick: first the two sides' bars, then the gold, then up to four reward
// panels.
#include "battleview/battle_display.h"

#include "battle/battle_command.h"
#include "battle/battle_squad.h"
#include "battle/combat.h"
#include "battleview/battle_game_hooks.h"
#include "campaign/game_data.h"
#include "engine/texture.h"
#include "engine/texture_cache.h"
#include "gamedata/card_table.h"
#include "gamedata/side_data.h"
#include "gamedata/squad_template.h"
#include "kernel/report.h"
#include "kernel/script.h"
#include "kernel/sound.h"
#include "kernel/string_store.h"
#include "kernel/tweak.h"
#include "ui/ui_button.h"
#include "ui/ui_manager.h"
#include "ui/ui_progress_bar.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr const char* END_BATTLE_SCREEN = "EndBattle";
constexpr const char* END_BATTLE_OK = "ENDBATTLEOK";
constexpr const char* END_BATTLE_WON = "ENDBATTLEWON";
constexpr const char* END_BATTLE_LOST = "ENDBATTLELOST";
constexpr const char* RESULTS_SCREEN = "RESULTS";
constexpr const char* WAITING_SCREEN = "Waiting";
constexpr const char* GOLD_BAR = "RESULTSGOLD";
constexpr const char* ARMY_LIST_BACK = "ResultsALBack";
constexpr s32 FIRST_HIDDEN_LEVEL = 1;

constexpr s32 WON_MUSIC = 4;
constexpr s32 LOST_MUSIC = 5;
constexpr s32 REWARD_WON_SAMPLE = 4;
constexpr s32 BAR_TICK_SAMPLE = 5;
constexpr s32 GOLD_TICK_SAMPLE = 6;
constexpr s32 REWARD_FAILED_SAMPLE = 7;
constexpr u8 TICK_FIRST_CHANNEL = 9;
constexpr u8 TICK_END_CHANNEL = 16;
constexpr s32 TICK_PAN = 63;

// The count-up's steps: + 2 a UI tick after a win, + 5 after a loss, to 10000.
constexpr s32 STEP_WON = 2;
constexpr s32 STEP_LOST = 5;
constexpr s32 STEP_END = 10000;
// The step doubles as the bars' percentage, so this end has to stay 100 and be reachable by both
// strides: 50 ticks of 2 or 20 ticks of 5 land on it exactly.
constexpr s32 STEP_BARS_END = 100;
constexpr s32 STEP_GOLD_START = 110;
constexpr s32 STEP_GOLD_END = 160;
// UpdateResults compares the step with these values by equality, so a panel's step must be a
// multiple of both 2 and 5. 180, 200, 220 and 240 are; a start of 185 would be stepped over after
// a win and its panel would not open.
constexpr s32 STEP_REWARDS = 180;
constexpr s32 STEP_PER_REWARD = 20;
// Where FinishResults stops. It must lie beyond the last panel's step, which for four rewards is
// 180 + 3 * 20 = 240.
constexpr s32 STEP_FINISHED = 500;
constexpr s32 BAR_EFFECT = 1;
constexpr s32 GOLD_EFFECT = 0;
constexpr s32 NO_EFFECT = -1;
// One icon for each kind ShowRewardPanel can show: gold, skill, weapon, shield, upgrade and card.
constexpr u32 REWARD_ICONS = 6;
constexpr u32 CONTROL_NAME_SIZE = 64;

constexpr const char* GOLD_ICON = "DATA\\UI\\TEXTURES\\REWARD_GOLD.TGA";
constexpr const char* SKILL_ICON = "DATA\\UI\\TEXTURES\\SKILLS\\%s.TGA";
constexpr const char* WEAPON_ICON = "DATA\\UI\\TEXTURES\\REWARD_WEAPON.TGA";
constexpr const char* SHIELD_ICON = "DATA\\UI\\TEXTURES\\REWARD_SHIELD.TGA";
constexpr const char* UPGRADE_ICON = "DATA\\UI\\TEXTURES\\REWARD_UPGRADE.TGA";
constexpr const char* CARD_ICON = "DATA\\CARDS\\%s.TGA";

// The side bars in their order: the own side's five figures, then the other side's squads.
enum eFigure : u32
{
    // The values index mResultFullScale and the figure rows that ShowResults and UpdateResults
    // build by hand, so a change of order here has to be made in both of those tables too.
    eFigureKills,
    eFigureCasualties,
    eFigureOrdered,
    eFigureShaken,
    eFigureRouted,
};
struct TSideBar
{
    const char* name;
    bool own;
    u32 figure;
};
// The other side has no bar for kills or casualties, yet its figures still count in the full scale
// of the own side's bars.
constexpr TSideBar SIDE_BARS[] = {
    {"RESULTSMYKILLS", true, eFigureKills},       {"RESULTSMYCAS", true, eFigureCasualties},
    {"RESULTSMYORDERED", true, eFigureOrdered},   {"RESULTSMYSHAKEN", true, eFigureShaken},
    {"RESULTSMYROUTED", true, eFigureRouted},     {"RESULTSENEMYORDERED", false, eFigureOrdered},
    {"RESULTSENEMYSHAKEN", false, eFigureShaken}, {"RESULTSENEMYROUTED", false, eFigureRouted},
};

CUIObject* Find(const char* name)
{
    return gUIManager != nullptr ? gUIManager->FindObject(name) : nullptr;
}

void ShowControl(const char* name, bool visible)
{
    if (CUIObject* control = Find(name))
    {
        control->SetVisible(visible, true);
    }
}

// Null both for a missing control and for one of another type; the type is checked first because
// the cast itself checks nothing.
CUIProgressBar* FindBar(const char* name)
{
    CUIObject* control = Find(name);
    return control != nullptr && control->mType == eUITypeProgressBar
               ? static_cast<CUIProgressBar*>(control)
               : nullptr;
}

const char16_t* Text(const char* tag)
{
    return gStringStore != nullptr ? gStringStore->GetString(tag) : u"";
}

const char16_t* NumberedText(const char* prefix, s32 number)
{
    return gStringStore != nullptr ? gStringStore->GetNumberedString(prefix, number) : u"";
}

void PlayTick(s32 sample)
{
    if (gSound != nullptr)
    {
        gSound->PlaySampleOnChannel(TICK_FIRST_CHANNEL, TICK_END_CHANNEL, sample, MAX_VOLUME,
                                    TICK_PAN, false);
    }
}

void PlayOnce(s32 sample)
{
    if (gSound != nullptr)
    {
        gSound->PlaySample(sample);
    }
}

// A tweak of zero or less means every step, which also keeps the remainder from dividing by zero.
// With a tweak of 10, the lost battle's steps 5, 10, 15, 20 give a sound at 10 and 20.
bool EveryNthStep(s32 step, eTweak tweak)
{
    const s32 every = gTweaks[tweak];
    return every <= 0 || step % every == 0;
}

void HideUpperScreens()
{
    if (gUIManager != nullptr)
    {
        gUIManager->ClearLevels(FIRST_HIDDEN_LEVEL);
    }
}

void ShowScreen(const char* name)
{
    if (gUIManager != nullptr)
    {
        gUIManager->ShowScreen(name);
    }
}

void AppendNumber(CWideString* text, s32 number)
{
    // The longest 32-bit number, -2147483648, takes 11 characters and the terminator, so 16 are
    // enough.
    char digits[16];
    snprintf(digits, sizeof(digits), "%d", int(number));
    CWideString wide(digits);
    text->AppendString(wide);
}
} // namespace

// Appends a line with the display name of every addon of the kind whose MASK is the group,
// leaving out the DUPLICATE ones.
void AppendRewardAddonNames(CWideString* text, u32 type, u32 group)
{
    VASSERT(type < eatMaxKalderAddons);
    for (u32 i = 0; i < gSideData->mAddonCount[type]; ++i)
    {
        const TAddonDef* addon = gSideData->GetAddon(type, i);
        // The mask is compared as a whole group number, not tested bit by bit: group 3 matches an
        // mMask of 3 and not one of 1 or 2. ApplyWonBattle turns the same number into a bit when
        // it unlocks the group.
        if (addon->mMask == group && !addon->mDuplicate)
        {
            text->Append(u"\n");
            text->Append(addon->mDisplayName != nullptr ? addon->mDisplayName : u"");
        }
    }
}

// Keeps each army squad's skill set as it stands now, so that ApplyCasualties can put it back. It
// has to run before the script hands out temporary skills, because a skill already set when the
// copy is made would survive the battle.
void CBattleDisplay::SnapshotArmy()
{
    memset(mArmySnapshot, 0, sizeof(mArmySnapshot));
    for (u32 side = 0; side < DISPLAY_SIDES; ++side)
    {
        const CArmy& army = mArmies[side];
        for (u32 i = 0; i < army.mSquadCount && i < DISPLAY_SLOTS; ++i)
        {
            memcpy(mArmySnapshot[side][i], army.mSquads[i].mSkills, SKILL_SET_BYTES);
        }
    }
}

void CBattleDisplay::ShowEndBattle()
{
    if (mBattleScript != nullptr)
    {
        // This pass comes before the rewards are filtered and paid, so a won flag, a reward or
        // gold the script sets here still counts.
        mBattleScript->Run();
    }
    HideUpperScreens();
    ShowScreen(END_BATTLE_SCREEN);
    // Whatever is not the own side's win is treated as a loss; there is no third banner.
    const bool won = mResult == mOwnSide;
    ShowControl(END_BATTLE_OK, true);
    ShowControl(END_BATTLE_WON, won);
    ShowControl(END_BATTLE_LOST, !won);
    // The order of these three calls matters. DropRepeatRewards reads the win count that
    // ApplyResults raises for a won battle, so running it later would drop first-win rewards on
    // the very first win. ApplyCasualties overwrites the skill sets with the snapshot, so running
    // it after ApplyResults would wipe the skills just won.
    DropRepeatRewards();
    ApplyCasualties();
    ApplyResults();
}

// The battle-result command of a two-player battle (a retreat), executing on both machines: the
// winner comes from the peer and must be one of the two sides.
bool CBattleDisplay::ExecuteResultCommand(const SBattleCommand& command)
{
    const u32 winner = command.mArgs[0];
    if (winner >= DISPLAY_SIDES)
    {
        LogWarning("Battle result command refused: winner %u", winner);
        return false;
    }
    // Executing the command again must not reach ShowEndBattle, which would raise the win count
    // and pay the gold a second time. It still counts as executed, hence true.
    if (mResult != NO_RESULT && mEndCountdown <= 0)
    {
        return true; // the end of the battle was shown already
    }
    if (mCombat != nullptr && mCombat->mWinner == NO_WINNER)
    {
        mCombat->mWinner = winner;
    }
    // A result that is already set stands, even if the command names the other side; the command
    // then merely ends the remaining countdown.
    if (mResult == NO_RESULT)
    {
        mResult = winner;
    }
    // Together with the result set above, a countdown below zero marks the end as shown, so a
    // second command stops at the check at the top.
    mEndCountdown = -1;
    ShowEndBattle();
    return true;
}

// The skills of the battle go (the won battle's rewards come back with the army update), and
// the own squads' dead stay as men to heal when the campaign keeps its losses.
void CBattleDisplay::ApplyCasualties()
{
    for (u32 side = 0; side < DISPLAY_SIDES; ++side)
    {
        CArmy& army = mArmies[side];
        for (u32 i = 0; i < army.mSquadCount && i < DISPLAY_SLOTS; ++i)
        {
            // Both sides are restored, and the whole set is copied, so skills the script removed
            // during the battle come back as well.
            memcpy(army.mSquads[i].mSkills, mArmySnapshot[side][i], SKILL_SET_BYTES);
        }
    }
    const bool keepLosses = gGameData != nullptr && gGameData->mLosses != 0;
    for (SBattleDisplaySlot& slot : mSlots[mOwnSide])
    {
        if (!slot.mInUse)
        {
            continue;
        }
        CArmySquad* armySquad = ArmySquadOf(&slot);
        // The dead are added to the wounded already carried from earlier battles: 3 wounded and 4
        // dead give 7. With losses kept, a slot in use without a model squad leaves its count
        // alone; with losses off the count is cleared either way.
        if (keepLosses && slot.squad != nullptr)
        {
            armySquad->mWounded = u8(armySquad->mWounded + u8(slot.squad->mDead));
        }
        else if (!keepLosses)
        {
            armySquad->mWounded = 0;
        }
    }
}

// The report goes out for either outcome, but only a win changes the army. ApplyWonBattle adds to
// counters and gold, so this may run just once for a battle.
void CBattleDisplay::ApplyResults()
{
    SendUsageReport();
    if (mResult == mOwnSide)
    {
        ApplyWonBattle();
    }
}

// Each deployed own squad's kills and dead, then the battle's outcome.
void CBattleDisplay::SendUsageReport()
{
    for (const SBattleDisplaySlot& slot : mSlots[mOwnSide])
    {
        if (!slot.mInUse || slot.squad == nullptr)
        {
            continue;
        }
        BattleSendMetric(METRIC_SET_ADD, "Total_Kills", s32(slot.squad->mKills));
        BattleSendMetric(METRIC_SET_ADD, "Total_Casualties", s32(slot.squad->mDead));
    }
    const bool won = mResult == mOwnSide;
    const char* outcome = IsTwoPlayer() ? (won ? "Multiplayer_Wins" : "Multiplayer_Losses")
                                        : (won ? "Wins" : "Losses");
    BattleSendMetric(METRIC_SET_ADD, outcome, 1);
}

// Gathers the final figures from the model squads and resets the count-up to step 0. UpdateResults
// works from these stored totals and does not read the squads again, so this has to run before its
// first tick.
void CBattleDisplay::ShowResults()
{
    if (gUIManager != nullptr)
    {
        gUIManager->HideScreen(WAITING_SCREEN);
    }
    mResultsDone = 0;
    const bool won = mResult == mOwnSide;
    if (gSound != nullptr)
    {
        gSound->FadeOutMusic();
        gSound->PlayMusic(won ? WON_MUSIC : LOST_MUSIC);
    }
    // The totals are built up by addition below, so figures left from an earlier results screen
    // would be counted in.
    memset(mResultKills, 0, sizeof(mResultKills));
    memset(mResultCasualties, 0, sizeof(mResultCasualties));
    memset(mResultSquadStates, 0, sizeof(mResultSquadStates));
    for (u32 side = 0; side < DISPLAY_SIDES; ++side)
    {
        for (const SBattleDisplaySlot& slot : mSlots[side])
        {
            if (!slot.mInUse || slot.squad == nullptr)
            {
                continue;
            }
            mResultKills[side] += slot.squad->mKills;
            mResultCasualties[side] += slot.squad->mDead;
            // Any state other than routed or shaken counts as ordered, so the index stays within
            // the three counters.
            const u32 state = slot.squad->mState == eSquadRouted   ? eSquadRouted
                              : slot.squad->mState == eSquadShaken ? eSquadShaken
                                                                   : eSquadOrdered;
            ++mResultSquadStates[side][state];
        }
    }
    // Turns the totals around to figure first, side second; the rows must follow the order of
    // eFigure.
    const u32 perSide[RESULT_FIGURES][DISPLAY_SIDES] = {
        {mResultKills[0], mResultKills[1]},
        {mResultCasualties[0], mResultCasualties[1]},
        {mResultSquadStates[0][eSquadOrdered], mResultSquadStates[1][eSquadOrdered]},
        {mResultSquadStates[0][eSquadShaken], mResultSquadStates[1][eSquadShaken]},
        {mResultSquadStates[0][eSquadRouted], mResultSquadStates[1][eSquadRouted]}};
    for (u32 figure = 0; figure < RESULT_FIGURES; ++figure)
    {
        // Both sides' bars for a figure share the larger value as their full length and so can be
        // compared. With 30 ordered squads against 60, the bars end at 50 and 100 percent.
        mResultFullScale[figure] =
            perSide[figure][0] > perSide[figure][1] ? perSide[figure][0] : perSide[figure][1];
    }
    HideUpperScreens();
    ShowScreen(RESULTS_SCREEN);
    // The squad panel's and the card row's buttons belong to the battle screen itself, not to an
    // upper level.
    for (CUIObject* button : mSquadButtons)
    {
        if (button != nullptr)
        {
            button->SetVisible(false, true);
        }
    }
    for (SCardSlot& slot : mCardSlots[mOwnSide])
    {
        if (slot.button != nullptr)
        {
            slot.button->SetVisible(false, true);
        }
    }
    // The field's tooltip of the last hover goes with the field: the count-up's frames do not
    // reach the hover update that would clear it.
    mLines[0].Clear();
    const CWideString empty;
    for (const TSideBar& bar : SIDE_BARS)
    {
        if (CUIProgressBar* control = FindBar(bar.name))
        {
            // UpdateResults gives a bar its effect only when mValue is not zero, so a value left
            // over would animate an empty bar.
            control->mValue = 0;
            control->SetText(&empty);
        }
    }
    mResultsState = 0;
    char name[CONTROL_NAME_SIZE];
    // Hides the panels of all possible rewards, not just of those this battle has, since
    // ShowRewardPanel opens them one at a time.
    for (u32 n = 0; n < MAX_SCENARIO_REWARDS; ++n)
    {
        snprintf(name, sizeof(name), "RESULTSREWARD%u", n);
        ShowControl(name, false);
    }
}

// Draws a bar at a given percentage of its count-up. A value of 30 on a full scale of 60 fills 50
// percent; at percent 40 the bar stands at 50 * 40 / 100 = 20 and the text reads 30 * 40 / 100 =
// 12.
void CBattleDisplay::SetResultsBar(const char* name, u32 value, u32 fullScale, s32 percent)
{
    // The full scale is 0 when neither side has anything to show for a figure, and the bar then
    // stays empty. The product is formed in 64 bits so that a large value cannot overflow.
    const s32 fill = fullScale != 0 ? s32(u64(value) * 100 / fullScale) : 0;
    s32 position = fill * percent / 100;
    // A small value must not end as an empty bar: 1 of 500 rounds down to a fill of 0 and is
    // raised to 1. This waits for the last percent, so the bar does not show early.
    if (value != 0 && position == 0 && percent == 100)
    {
        position = 1;
    }
    char digits[16];
    // The number comes from the value itself and not from the rounded fill, so it is exact at 100
    // percent.
    snprintf(digits, sizeof(digits), "%d", int(s64(value) * percent / 100));
    const CWideString text(digits);
    if (gUIManager != nullptr)
    {
        gUIManager->SetProgressByName(name, position, &text);
    }
}

// Skips the rest of the count-up by running its ticks at once, so the bars, gold and panels reach
// their final look by the same path, sounds included. The loop ends because each call raises the
// state, even when the gold phase jumps ahead. At 500 or later just the done flag is set.
void CBattleDisplay::FinishResults()
{
    while (mResultsState >= 0 && mResultsState < STEP_FINISHED)
    {
        UpdateResults();
    }
    mResultsDone = 1;
}

void CBattleDisplay::UpdateResults()
{
    ShowControl(ARMY_LIST_BACK, !BattleIsTwoPlayerGame() && !mScenario.mSkirmish);
    const bool won = mResult == mOwnSide;
    if (mResultsState < STEP_END)
    {
        mResultsState += won ? STEP_WON : STEP_LOST;
    }
    // Taken after the advance, so the first step drawn is 2 or 5, not 0. The local copy also keeps
    // this tick's step when the gold phase rewrites mResultsState below.
    const s32 step = mResultsState;
    const u32 own = mOwnSide;
    const u32 other = 1 - mOwnSide;
    if (step <= STEP_BARS_END)
    {
        SetResultsBar(GOLD_BAR, 0, 0, 0);
        // The own side is row 0 whichever side number it has, and the columns follow eFigure,
        // which the bar table uses to pick its value.
        const u32 values[DISPLAY_SIDES][RESULT_FIGURES] = {
            {mResultKills[own], mResultCasualties[own], mResultSquadStates[own][eSquadOrdered],
             mResultSquadStates[own][eSquadShaken], mResultSquadStates[own][eSquadRouted]},
            {mResultKills[other], mResultCasualties[other],
             mResultSquadStates[other][eSquadOrdered], mResultSquadStates[other][eSquadShaken],
             mResultSquadStates[other][eSquadRouted]}};
        for (const TSideBar& bar : SIDE_BARS)
        {
            SetResultsBar(bar.name, values[bar.own ? 0 : 1][bar.figure],
                          mResultFullScale[bar.figure], step);
        }
        if (EveryNthStep(step, eTweakResultTickSFXDelay))
        {
            PlayTick(BAR_TICK_SAMPLE);
        }
    }
    for (const TSideBar& bar : SIDE_BARS)
    {
        CUIProgressBar* control = FindBar(bar.name);
        VASSERT(control != nullptr && "Missing results bar");
        // Runs after the bar phase as well, since the first step beyond 100 is what switches the
        // effects off.
        control->SetEffect(step <= STEP_BARS_END && control->mValue != 0 ? BAR_EFFECT : NO_EFFECT);
    }
    CUIProgressBar* goldBar = FindBar(GOLD_BAR);
    VASSERT(goldBar != nullptr && "Missing RESULTSGOLD");
    if (won && step >= STEP_GOLD_START && step <= STEP_GOLD_END)
    {
        // Gold from single rewards is left out here: it appears on the reward's own panel, and
        // ApplyWonBattle adds it separately.
        const s32 gold = mScenario.mGold + VictoryPot();
        if (gold == 0)
        {
            goldBar->SetEffect(NO_EFFECT);
            // With no gold to count, the phase is cut short: step 110 sets the state to 160, and
            // the next tick goes on at 162 instead of 112.
            mResultsState = STEP_GOLD_END;
        }
        else
        {
            goldBar->SetEffect(GOLD_EFFECT);
            // Maps the steps 110 to 160 onto 0 to 100 percent: step 130 gives 260 - 220 = 40. The
            // gold is its own full scale, so the bar always ends full.
            SetResultsBar(GOLD_BAR, u32(gold), u32(gold), 2 * step - 2 * STEP_GOLD_START);
            if (EveryNthStep(step, eTweakResultGoldSFXDelay))
            {
                PlayTick(GOLD_TICK_SAMPLE);
            }
        }
    }
    else
    {
        goldBar->SetEffect(NO_EFFECT);
    }
    // Without rewards the loop below has no last panel to set the done flag, so it is set at the
    // step where the first would have opened.
    if (step == STEP_REWARDS && mScenario.mRewardCount == 0)
    {
        mResultsDone = 1;
    }
    const u32 count = mScenario.mRewardCount < MAX_SCENARIO_REWARDS ? mScenario.mRewardCount
                                                                    : MAX_SCENARIO_REWARDS;
    for (u32 n = 0; n < count; ++n)
    {
        if (step == STEP_REWARDS + STEP_PER_REWARD * s32(n))
        {
            // The results count as done as soon as the last panel opens; with two rewards that is
            // step 200.
            if (n + 1 == count)
            {
                mResultsDone = 1;
            }
            // After a lost battle each panel shows its failed mark, even if the script had flagged
            // the reward as won.
            ShowRewardPanel(n, mScenario.mRewards[n].mWon != 0 && won);
        }
    }
}

// Reward n's panel: its text and icons when it was won, its failed mark when not.
void CBattleDisplay::ShowRewardPanel(u32 n, bool won)
{
    const TScenarioReward& reward = mScenario.mRewards[n];
    char name[CONTROL_NAME_SIZE];
    snprintf(name, sizeof(name), "RESULTSREWARD%u", n);
    ShowControl(name, true);
    CWideString text;
    if (won)
    {
        text.Set(NumberedText("IDS_REWARD", reward.mTextNumber));
    }
    if (gUIManager != nullptr)
    {
        gUIManager->SetTextByName(name, &text);
    }
    // All icons are hidden first, and SetRewardIcon shows the ones in use. The counter below moves
    // on only when an icon is set, so the icons sit side by side without gaps: a reward of gold
    // and a card uses icons 0 and 1.
    for (u32 icon = 0; icon < REWARD_ICONS; ++icon)
    {
        snprintf(name, sizeof(name), "RESULTSREWARDICON%u%u", n, icon);
        ShowControl(name, false);
    }
    snprintf(name, sizeof(name), "RESULTSREWARDFAILED%u", n);
    ShowControl(name, !won);
    if (!won)
    {
        PlayOnce(REWARD_FAILED_SAMPLE);
        return;
    }
    PlayOnce(REWARD_WON_SAMPLE);
    u32 icon = 0;
    char path[START_PATH_SIZE];
    CWideString tip;
    if (reward.mGold != 0)
    {
        tip.Clear();
        AppendNumber(&tip, reward.mGold);
        tip.Append(u" ");
        tip.Append(Text("IDS_REWARD_GOLD"));
        SetRewardIcon(n, icon++, GOLD_ICON, false, tip);
    }
    // No skill is -1 here, because 0 is a valid skill index. The groups and the card use 0 for
    // none.
    if (reward.mSkill != -1)
    {
        const TBonusDef* skill = gSideData->GetBonus(u32(reward.mSkill));
        snprintf(path, sizeof(path), SKILL_ICON, skill->mName);
        tip.Set(NumberedText("IDS_KALDER_BONUS", s32(skill->mTagValues[esdBonusStringID])));
        SetRewardIcon(n, icon++, path, true, tip);
    }
    const struct
    {
        s32 group;
        u32 kind;
        const char* image;
        const char* tag;
    } addonIcons[] = {{reward.mWeaponGroup, eatWeapon, WEAPON_ICON, "IDS_REWARD_WEAPON"},
                      {reward.mShieldGroup, eatShield, SHIELD_ICON, "IDS_REWARD_SHIELD"}};
    for (const auto& addon : addonIcons)
    {
        if (addon.group != 0)
        {
            tip.Set(Text(addon.tag));
            AppendRewardAddonNames(&tip, addon.kind, u32(addon.group));
            SetRewardIcon(n, icon++, addon.image, false, tip);
        }
    }
    if (reward.mUpgradeGroup != 0)
    {
        tip.Set(Text("IDS_REWARD_UPGRADE"));
        AppendUpgradeNames(&tip, u32(reward.mUpgradeGroup));
        SetRewardIcon(n, icon++, UPGRADE_ICON, false, tip);
    }
    if (reward.mCard != 0)
    {
        // The card is stored as its index plus one, as AddReward writes it, so a stored 1 is card
        // 0.
        const TCardDef* card = gSideData->mCardTable->GetCard(u32(reward.mCard - 1));
        snprintf(path, sizeof(path), CARD_ICON, card->mName);
        tip.Set(NumberedText("CS_", s32(card->mStringId)));
        SetRewardIcon(n, icon++, path, false, tip);
    }
}

// The squad templates the own army's side may field whose Mask is the upgrade group.
void CBattleDisplay::AppendUpgradeNames(CWideString* text, u32 group)
{
    const u32 side = mArmies[mOwnSide].mSide;
    for (u32 i = 0; i < gSideData->GetNumSquadTemplates(); ++i)
    {
        const CSquadTemplate* squadTemplate = gSideData->GetSquadTemplate(i);
        // The side is a bit in the template's 32-bit mask, side 3 being the value 8. The bound is
        // tested first because a shift by 32 or more is undefined.
        if (side < 32 && (squadTemplate->mRecruitingSides & (1u << side)) != 0 &&
            squadTemplate->mRecruitMask == group)
        {
            text->Append(u"\n");
            text->Append(NumberedText("IDS_SQUADNAME", squadTemplate->mStringId));
        }
    }
}

void CBattleDisplay::SetRewardIcon(u32 n, u32 icon, const char* image, bool quarter,
                                   const CWideString& tip)
{
    if (gUIManager == nullptr)
    {
        return;
    }
    char name[CONTROL_NAME_SIZE];
    snprintf(name, sizeof(name), "RESULTSREWARDICON%u%u", n, icon);
    CVTexture* texture = GetTexture(image, 0, -1, false);
    RECT source = {};
    if (quarter && texture != nullptr)
    {
        // Takes the top left quarter of the image: a 64 by 64 texture gives the rectangle from 0,
        // 0 to 32, 32. ShowRewardPanel asks for this for skill icons alone.
        source = RECT{0, 0, LONG(texture->mWidth / 2), LONG(texture->mHeight / 2)};
    }
    CUIObject* control = gUIManager->SetImageByName(
        name, texture, quarter && texture != nullptr ? &source : nullptr);
    // The icon is shown with its tip even if the texture could not be had; a missing control is
    // passed over.
    if (control != nullptr)
    {
        control->SetVisible(true, true);
        control->SetString(tip, 0);
    }
}
