// The battle display's side of a two-player battle: it makes the lock-step layer with the
// battle, sends the own army, pumps the layer every frame and asks its gate on UI ticks, and
// answers the layer (the slots and armies, the phases, the commands that are the display's own,
// the peer's deployment moves, the waiting indicators and the pause bar). An out-of-sync the
// model finds is told with the confirmation popup.
#include "battle/battle_mp.h"
#include "battle/combat.h"
#include "battle/out_of_sync.h"
#include "battle_display.h"
#include "battle_game_hooks.h"
#include "engine/texture_cache.h"
#include "gamedata/game_limits.h"
#include "gamedata/side_data.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "kernel/sound.h"
#include "kernel/string_store.h"
#include "net/gmessage.h"
#include "ui/chat_line.h"
#include "ui/ui_manager.h"
#include "ui/ui_progress_bar.h"

#include <algorithm>

namespace
{
// Connects the battle display to the lock-step layer of a two-player battle. CreateLockStep builds
// the layer and FreeLockStep drops it; in between, UpdateLockStep pumps it each frame and holds
// the battle back until it reports a start. Local actions such as a retreat go out as queued
// commands, and the MP methods are the layer's way back in: they hand out the display's slots and
// armies, apply commands and deployment moves, and show the waiting state. A bool result there
// tells the layer whether the display accepted what it was given.
constexpr const char* WAITING_SCREEN = "Waiting";
constexpr const char* WAITING_FOR_ME = "WaitingForMe";
constexpr const char* WAITING_FOR_OTHER = "WaitingForOther";
constexpr const char* ORDER_MODE = "OrderMode";
constexpr const char* MP_BAR = "BattleMPBar";
constexpr const char* BAR_TEXTURES = "DATA\\UI\\TEXTURES";
constexpr const char* BAR_READY = "BAR_GREEN.TGA";
constexpr const char* BAR_EMPTY = "BAR.TGA";
constexpr const char* RETREAT_BUTTON = "DEPLOYRETREAT";
constexpr const char* PAUSE_FAIL_TEXT = "IDS_PAUSE_FAIL";
constexpr s32 PAUSE_FAIL_SAMPLE = 2;
constexpr u32 WHITE = 0xFFFFFFFFu;
constexpr u32 BLINK_MASK = 31;
constexpr u32 BLINK_SHIFT = 27;
constexpr u32 CONFIRM_ALL_FLAGS = 0xff;

// Installed as gOutOfSyncHook while a layer exists; without a UI manager the report is dropped.
void TellOutOfSync(const char* text)
{
    if (gUIManager != nullptr)
    {
        CWideString message(text);
        gUIManager->Confirm(&message, nullptr, CONFIRM_ALL_FLAGS);
    }
}

CVTexture* BarTexture(const char* name)
{
    // The texture path is a stack shared with other loaders, so the push needs its matching pop
    // before returning.
    PushTexturePath(BAR_TEXTURES);
    CVTexture* texture = GetTexture(name, 0, 0, false);
    PopTexturePath();
    return texture;
}
} // namespace

// Any earlier layer is freed first, so calling this again neither leaks one nor leaves two alive.
// In a single-player battle, or without a message object, mLockStep stays null and the hook stays
// cleared.
void CBattleDisplay::CreateLockStep()
{
    FreeLockStep();
    if (!BattleIsTwoPlayerGame() || gGMessage == nullptr)
    {
        return;
    }
    mLockStep = new CBattleMP(this, mCombat, gGMessage, mStartInfo.mSide == 0);
    SetActiveBattleMP(mLockStep);
    gOutOfSyncHook = TellOutOfSync;
}

// May be called with no layer, since deleting null does nothing. The pointer is cleared so that a
// second call is harmless.
void CBattleDisplay::FreeLockStep()
{
    delete mLockStep;
    mLockStep = nullptr;
    gOutOfSyncHook = nullptr;
}

void CBattleDisplay::SendArmyToPeer()
{
    if (IsTwoPlayer())
    {
        mLockStep->SendArmy(mArmies[mOwnSide]);
    }
}

// The retreat of a two-player battle: the battle-result command naming the other side, executed
// on both machines at the same tick, ends the battle with the other side's win on both.
void CBattleDisplay::QueueRetreat()
{
    if (mResult != NO_RESULT)
    {
        return; // decided already
    }
    // Zeroed first so that unset fields hold the same values on both machines. The result is not
    // applied here: it takes effect when the layer hands the command back through
    // MPExecuteCommand. mLockStep must exist by then, as it is used unchecked.
    SBattleCommand result = {};
    result.mId = BATTLE_COMMAND_ID;
    result.mSubType = eCommandBattleResult;
    result.mArgs[0] = mOtherSide;
    mLockStep->QueueCommand(result);
}

// A frame of a two-player battle before anything else: false until the peer has started.
bool CBattleDisplay::UpdateLockStep(bool ticked)
{
    if (gUIManager != nullptr)
    {
        CUIObject* retreat = gUIManager->FindObject(RETREAT_BUTTON);
        if (retreat != nullptr)
        {
            // Reads mStarted before the layer is updated, so the button becomes usable on the
            // frame after the start.
            retreat->SetEnabled(mLockStep->mStarted, false);
        }
    }
    mLockStep->Update(ticked);
    if (mLockStep->IsWaitingForOther())
    {
        // Drops keys pressed while waiting for the peer, so they do not act once the battle goes
        // on.
        ClearKeyPresses();
    }
    return mLockStep->mStarted;
}

// Points into the display's own table, so what the layer changes through it changes the display's
// state directly.
SBattleSquadSlot* CBattleDisplay::MPSlot(u32 side, u32 index)
{
    return &mSlots[side][index];
}

CArmy* CBattleDisplay::MPArmy(u32 side)
{
    return &mArmies[side];
}

void CBattleDisplay::MPSetPeerArmy(const CArmy& army)
{
    // The army is stored before the calls below: LoadCardTextures gets just the side number, and
    // the setup passed to the limit check points at mArmies.
    mArmies[mOtherSide] = army;
    LoadCardTextures(mOtherSide);
    TBattleSetup setup = {};
    setup.mArmies[0] = &mArmies[0];
    setup.mArmies[1] = &mArmies[1];
    setup.mSkirmishData[0] = mScenario.mSkirmishData[0];
    setup.mSkirmishData[1] = mScenario.mSkirmishData[1];
    if (gSideData != nullptr && gGameLimits != nullptr)
    {
        gSideData->CheckArmyLimits(mOtherSide, setup);
    }
}

void CBattleDisplay::MPPauseBattle()
{
    // The true marks a pause applied on the layer's behalf; a mouse press on the map passes false
    // instead.
    PauseBattle(true);
}

void CBattleDisplay::MPResumeBattle()
{
    ResumeBattle(true);
}

bool CBattleDisplay::MPIsPaused()
{
    return mPhase == eBattlePhasePaused;
}

// Runs the commands that belong to the display; false means that the subtype is not one of them or
// that the command could not be carried out.
bool CBattleDisplay::MPExecuteCommand(const SBattleCommand& command)
{
    switch (command.mSubType)
    {
    case eCommandDeploy:
        // A deploy command that arrives after the phase has moved on, or names a slot without a
        // squad, is turned down and changes nothing.
        if (mPhase != eBattlePhaseDeploy ||
            mSlots[command.mSide][command.mArgs[0]].squad == nullptr)
        {
            return false;
        }
        ToggleDeploySquad(command.mSide, command.mArgs[0], false);
        return true;
    case eCommandDeck:
        return ExecuteDeckCommand(command);
    case eCommandPlayCard:
        return ExecuteCardCommand(command);
    case eCommandBattleResult:
        return ExecuteResultCommand(command);
    default:
        return false;
    }
}

// Applies a placement with the same two calls as a local drag, MoveDeployedSquad and then
// ApplyPendingPlacements. All the checks come first, so a refused move leaves both squads where
// they were.
bool CBattleDisplay::MPMoveDeployedSquad(u32 side, u32 slot, s32 tileX, s32 tileY, s32 swapSlot)
{
    SBattleDisplaySlot* moving = &mSlots[side][slot];
    SBattleDisplaySlot* partner = swapSlot == NO_SWAP_SLOT ? nullptr : &mSlots[side][swapSlot];
    const STilePoint tile = {tileX, tileY};
    if (mPhase != eBattlePhaseDeploy || !moving->mInUse || moving->IsFixed() ||
        (partner != nullptr && (!partner->mInUse || partner->IsFixed())) ||
        mBattleMap->GetOrderTile(tileX, tileY).mDeployZone != side + 1)
    {
        return false;
    }
    MoveDeployedSquad(tile, moving, partner);
    ApplyPendingPlacements(side);
    return true;
}

void CBattleDisplay::MPEndSquadDrag(u32 side)
{
    // The same ending that a release of the left button runs for the own side.
    EndSquadDrag(side);
}

void CBattleDisplay::MPPauseRefused()
{
    if (gSound != nullptr)
    {
        gSound->PlaySample(PAUSE_FAIL_SAMPLE);
    }
    ShowText(PAUSE_FAIL_TEXT, 0);
}

void CBattleDisplay::MPShowIndicators(eWaitingState state, u32 uiTick, s32 credit)
{
    if (gUIManager == nullptr)
    {
        return;
    }
    // All three labels are hidden first, so at most the one chosen below is visible even when the
    // state changes between calls.
    for (const char* name : {WAITING_FOR_ME, WAITING_FOR_OTHER, ORDER_MODE})
    {
        CUIObject* control = gUIManager->FindObject(name);
        if (control != nullptr)
        {
            control->SetVisible(false, true);
        }
    }
    CUIObject* waiting = gUIManager->FindObject(WAITING_SCREEN);
    u32 colour = WHITE;
    const char* shown = nullptr;
    switch (state)
    {
    case eWaitingForOther:
        shown = WAITING_FOR_OTHER;
        break;
    case eWaitingForMe:
        shown = WAITING_FOR_ME;
        // Fades white in through the alpha byte over a 32-tick cycle: tick 0 gives 0x08FFFFFF and
        // tick 15 gives 0x80FFFFFF. At tick 31 the shift runs out of the 32 bits and alpha is 0,
        // which starts the cycle again.
        colour = (((uiTick & BLINK_MASK) + 1) << BLINK_SHIFT) | 0xFFFFFFu;
        break;
    case eWaitingOrders:
        shown = ORDER_MODE;
        break;
    case eWaitingNone:
        break;
    }
    if (waiting != nullptr)
    {
        waiting->SetColour(colour, 0);
    }
    if (shown != nullptr)
    {
        gUIManager->ShowScreen(WAITING_SCREEN);
        // The label was hidden above, so showing the screen is not enough; it has to be made
        // visible again by name.
        gUIManager->SetVisibleByName(shown, true, true);
    }
    else
    {
        gUIManager->HideScreen(WAITING_SCREEN);
    }
    // The cast gives null when the control is absent or of another type, and the bar is then
    // skipped.
    auto* bar = dynamic_cast<CUIProgressBar*>(gUIManager->FindObject(MP_BAR));
    if (bar != nullptr)
    {
        // The bar turns to its ready texture as soon as the credit covers the cost of one pause,
        // which need not be a full bar.
        bar->mBarTexture = BarTexture(credit >= PAUSE_CREDIT_COST ? BAR_READY : BAR_EMPTY);
        // Multiplying before dividing keeps the percentage from truncating to 0 below the maximum;
        // half of PAUSE_CREDIT_MAX gives 50. The clamp holds negative or excess credit within 0 to
        // 100.
        bar->mValue = std::clamp(credit * 100 / PAUSE_CREDIT_MAX, 0, 100);
    }
}

u32 CBattleDisplay::MPFramesPerSecond()
{
    // Without a UI manager the rate falls back to MP_MAX_COUNTED_FPS.
    return gUIManager != nullptr ? gUIManager->mFramesPerSecond : MP_MAX_COUNTED_FPS;
}

u32 CBattleDisplay::MPUITick()
{
    return gUIManager != nullptr ? gUIManager->mTickCount : 0;
}

bool CBattleDisplay::MPOfferChatLine(const void* message, s32 size)
{
    // False tells the layer that the message was not taken as a chat line, which is also the
    // answer without a UI manager.
    return gUIManager != nullptr && AddChatLine(gUIManager, message, size);
}
