// The battle screen's button presses: the command panel (battle, cards, retreat, options,
// campaign), the squad panel and the selected squad's stance and pace buttons. They reach the
// battle display through the screen handler "DEPLOYHANDLER", which the battle screens' UI files
// name and the display adds to its own handlers (the squad buttons are its children). The end
// screens have a handler of their own.
#include "battleview/battle_display.h"
#include "battleview/battle_results_handler.h"

#include "battle/battle_squad.h"
#include "battleview/battle_game_hooks.h"
#include "kernel/shell_state.h"
#include "kernel/sound.h"
#include "kernel/string_store.h"
#include "ui/ui_loader.h"
#include "ui/ui_manager.h"

#include <cstdlib>
#include <cstring>

#include "platform/win32/crt.h"

namespace
{
constexpr const char* DEPLOY_HANDLER = "DEPLOYHANDLER";
constexpr const char* RETREAT_CONFIRM = "IDS_BATTLE_RETREAT_CONFIRM";
constexpr u8 CONFIRM_OK_AND_CANCEL = 0xff;
constexpr s32 RETREAT_SAMPLE = 82;
constexpr s32 RIGHT_BUTTON = 1;
constexpr const char* AGGRESSION_ICON_PREFIX = "DEPLOYAGGRESSIONICON";
constexpr size_t AGGRESSION_ICON_PREFIX_LENGTH = 20;
constexpr s32 TRANSITION_LOST_BATTLE = 2;

bool Named(const CUIObject* source, const char* name)
{
    return strcasecmp(source->mName, name) == 0;
}

void StopAllSamples()
{
    if (gSound != nullptr && (gSound->mFlags & SOUND_FLAG_SAMPLES) != 0)
    {
        gSound->StopAllSamples();
    }
}
} // namespace

bool DeployHandler(TUIEvent* event)
{
    CUIObject* display =
        gUIManager != nullptr ? gUIManager->FindObject(BATTLE_DISPLAY_NAME) : nullptr;
    CUIObject* source =
        gUIManager != nullptr ? gUIManager->FindObjectById(event->mSource) : nullptr;
    if (display == nullptr || source == nullptr)
    {
        return false;
    }
    return static_cast<CBattleDisplay*>(display)->HandleUIEvent(event, source);
}

void RegisterBattleUIHandlers()
{
    if (FindUIHandler(DEPLOY_HANDLER) == nullptr)
    {
        RegisterUIHandler(DEPLOY_HANDLER, DeployHandler);
    }
    RegisterBattleResultsHandler();
    RegisterCameraHandler();
}

void RetreatConfirmCallback(bool ok)
{
    if (ok && gBattleDisplay != nullptr)
    {
        gBattleDisplay->Retreat();
    }
}

bool CBattleDisplay::HandleUIEvent(TUIEvent* event, CUIObject* source)
{
    if (Named(source, "DEPLOYRETREAT") && gUIManager != nullptr)
    {
        CWideString question;
        question.Set(gStringStore != nullptr ? gStringStore->GetString(RETREAT_CONFIRM) : u"");
        gUIManager->Confirm(&question, RetreatConfirmCallback, CONFIRM_OK_AND_CANCEL);
    }
    if (Named(source, "DEPLOYCARDBUTTON"))
    {
        BattleOpenCardScreen();
    }
    for (u32 k = 0; k < DISPLAY_SLOTS; ++k)
    {
        if (mSquadButtons[k] != nullptr && source == mSquadButtons[k])
        {
            SquadButtonPressed(source->mUserValue, event->mArg == RIGHT_BUTTON);
        }
    }
    return HandleNamedSource(event, source);
}

// A squad button: in deployment the right button takes the squad off the field or back; else
// the first press selects the squad and the next one brings the camera to it.
void CBattleDisplay::SquadButtonPressed(u32 index, bool rightButton)
{
    if (index >= DISPLAY_SLOTS)
    {
        return;
    }
    if (mPhase == eBattlePhaseDeploy && rightButton)
    {
        RequestToggleDeploy(index);
        return;
    }
    SBattleDisplaySlot& slot = mSlots[mOwnSide][index];
    if (!slot.mInUse || (mPhase != eBattlePhaseDeploy && gKeys[VK_SHIFT].down))
    {
        return;
    }
    if (mSelectedSquad >= 0 && u32(mSelectedSquad) == index)
    {
        JumpToSquad(mOwnSide, index);
    }
    else if (slot.squad != nullptr && !slot.squad->mDestroyed && slot.mSide == mOwnSide &&
             slot.CanControl())
    {
        SelectSquadByIndex(mOwnSide, index);
    }
    else
    {
        JumpToSquad(mOwnSide, index);
    }
}

bool CBattleDisplay::HandleNamedSource(TUIEvent* event, CUIObject* source)
{
    if (Named(source, "DEPLOYCAMPAIGNBUTTON"))
    {
        gKeepBattleLoaded = 1;
        BattleSetArmyListEntryMode(0);
        return true;
    }
    if (Named(source, "DEPLOYFIGHTBUTTON"))
    {
        if (mPhase == eBattlePhaseRunning)
        {
            PauseBattle(false);
        }
        else
        {
            ResumeBattle(false);
        }
        return true;
    }
    // The options open over the battle (the button's own command shows them): a running battle
    // halts first, as the battle button halts it, so nothing happens unseen behind them.
    if (Named(source, "DEPLOYOPTIONS"))
    {
        if (mPhase == eBattlePhaseRunning)
        {
            PauseBattle(false);
        }
        return true;
    }
    if (strncasecmp(source->mName, AGGRESSION_ICON_PREFIX, AGGRESSION_ICON_PREFIX_LENGTH) == 0)
    {
        SBattleDisplaySlot* slot = SelectedInUseSlot();
        if (slot != nullptr)
        {
            slot->squad->mAggression =
                u32(strtoul(source->mName + AGGRESSION_ICON_PREFIX_LENGTH, nullptr, 10));
            RefreshOrderToggles();
        }
        return true;
    }
    if (Named(source, "POPAGGRESSIONTOGGLE"))
    {
        SBattleDisplaySlot* slot = SelectedInUseSlot();
        if (slot != nullptr && IsSelectedSlot(slot) && !slot->squad->IsAggressionLocked())
        {
            slot->squad->mAggression = NextAggression(
                slot->squad->mAggression, event->mArg != RIGHT_BUTTON, slot->squad->mHasWavered);
            RefreshOrderToggles();
        }
        return true;
    }
    if (strcmp(source->mName, "DEPLOYSPEEDTOGGLE") == 0 || Named(source, "POPSPEEDTOGGLE"))
    {
        SBattleDisplaySlot* slot = SelectedInUseSlot();
        if (slot != nullptr && IsSelectedSlot(slot))
        {
            slot->squad->mRunning = !slot->squad->mRunning;
            RefreshOrderToggles();
        }
        return true;
    }
    return false;
}

// The selected squad's slot when it is on the field with a squad, else null.
SBattleDisplaySlot* CBattleDisplay::SelectedInUseSlot()
{
    if (mSelectedSquad < 0 || mSelectedSquad >= s32(DISPLAY_SLOTS))
    {
        return nullptr;
    }
    SBattleDisplaySlot& slot = mSlots[mOwnSide][mSelectedSquad];
    return slot.mInUse && slot.squad != nullptr ? &slot : nullptr;
}

// The stance toggle's cycle: onward 0, 1, 2, 0 or back 0, 2, 1, 0; a squad that has wavered
// never charges, so it only swaps 0 and 1.
u32 NextAggression(u32 aggression, bool onward, bool wavered)
{
    if (onward)
    {
        if (aggression == eAggressionReactive && wavered)
        {
            return eAggressionPassive;
        }
        return aggression >= eAggressionAggressive ? eAggressionPassive : aggression + 1;
    }
    if (aggression == eAggressionPassive)
    {
        return wavered ? eAggressionReactive : eAggressionAggressive;
    }
    return aggression - 1;
}

// A retreat gives the battle up at once: back to the campaign map with the quest left open. In a
// two-player battle it is the other side's win, which both machines carry out together.
void CBattleDisplay::Retreat()
{
    StopAllSamples();
    if (gSound != nullptr)
    {
        gSound->PlaySample(RETREAT_SAMPLE);
    }
    if (IsTwoPlayer())
    {
        QueueRetreat();
        return;
    }
    // The pre-battle skills come back and the dead are carried or cleared; no results follow.
    ApplyCasualties();
    BattleSetTransition(TRANSITION_LOST_BATTLE);
}
