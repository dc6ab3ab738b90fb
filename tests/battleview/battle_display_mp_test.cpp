// The battle display in a two-player battle: the player's deploy, pause and resume become the
// lock-step layer's commands and take effect only when they execute (a retreat too, as the other
// side's win), and the peer's commands and deployment moves are refused when they name what the
// peer's side may not touch; the bundled battle screens show the order phases' banner and the
// players' chat.
#include "battle/battle_mp.h"
#include "battle_display_fixture.h"
#include "ui/chat_line.h"
#include "ui/ui_list_box.h"
#include "ui/ui_progress_bar.h"

#include <gtest/gtest.h>

namespace
{
class BattleDisplayMPTest : public test::BattleDisplayTest
{
protected:
    // A bundled battle with a layer on it that has no channel; the display frees it.
    CBattleMP& TwoPlayer()
    {
        LoadBattle();
        mDisplay->mLockStep = new CBattleMP(mDisplay, mDisplay->mCombat, nullptr, true);
        return *mDisplay->mLockStep;
    }

    static const SBattleCommand& Last(const CBattleMP& layer)
    {
        return layer.mCommands[layer.mCommands.NumElements() - 1];
    }
};

TEST_F(BattleDisplayMPTest, TheOwnDeployPauseAndResumeWaitForTheirCommands)
{
    CBattleMP& layer = TwoPlayer();
    ASSERT_FALSE(Deployed(0).empty());
    SBattleDisplaySlot* slot = Deployed(0).front();
    const u32 index = slot->mIndex;
    mDisplay->RequestToggleDeploy(index);
    ASSERT_EQ(layer.mCommands.NumElements(), 1u);
    EXPECT_EQ(Last(layer).mSubType, u32(eCommandDeploy));
    EXPECT_EQ(Last(layer).mArgs[0], index);
    EXPECT_TRUE(slot->mInUse);
    EXPECT_TRUE(mDisplay->MPExecuteCommand(Last(layer)));
    EXPECT_FALSE(slot->mInUse);

    mDisplay->ResumeBattle(false);
    EXPECT_EQ(Last(layer).mSubType, u32(eCommandReady));
    EXPECT_EQ(mDisplay->mPhase, u32(eBattlePhaseDeploy));
    mDisplay->MPResumeBattle();
    EXPECT_EQ(mDisplay->mPhase, u32(eBattlePhaseRunning));

    layer.mOrderMode = false;
    mDisplay->PauseBattle(false);
    EXPECT_EQ(Last(layer).mSubType, u32(eCommandPauseRequest));
    EXPECT_EQ(mDisplay->mPhase, u32(eBattlePhaseRunning));
    mDisplay->MPPauseBattle();
    EXPECT_EQ(mDisplay->mPhase, u32(eBattlePhasePaused));
    EXPECT_TRUE(mDisplay->MPIsPaused());
}

// A retreat gives the other side the battle on both machines: it waits for its command, and
// once that executes the battle is decided for the other side.
TEST_F(BattleDisplayMPTest, ARetreatIsTheOtherSidesWinWhenItsCommandExecutes)
{
    CBattleMP& layer = TwoPlayer();
    mDisplay->MPResumeBattle();
    mDisplay->Retreat();
    ASSERT_EQ(layer.mCommands.NumElements(), 1u);
    const SBattleCommand result = Last(layer);
    EXPECT_EQ(result.mSubType, u32(eCommandBattleResult));
    EXPECT_EQ(result.mArgs[0], 1u);
    EXPECT_EQ(mDisplay->mResult, NO_RESULT) << "nothing is decided before the command executes";
    EXPECT_EQ(mDisplay->mCombat->mWinner, NO_WINNER);

    layer.ExecuteCommand(result);
    EXPECT_EQ(mDisplay->mResult, 1u);
    EXPECT_EQ(mDisplay->mCombat->mWinner, 1u);
    mDisplay->Retreat();
    EXPECT_EQ(layer.mCommands.NumElements(), 1u) << "a decided battle sends no second result";
}

TEST_F(BattleDisplayMPTest, ThePeersCommandsAndMovesAreRefusedOutsideItsOwn)
{
    TwoPlayer();
    SBattleCommand deploy = {};
    deploy.mId = BATTLE_COMMAND_ID;
    deploy.mSide = 1;
    deploy.mSubType = eCommandDeploy;
    deploy.mArgs[0] = DISPLAY_SLOTS - 1; // a slot with no squad
    EXPECT_FALSE(mDisplay->MPExecuteCommand(deploy));
    SBattleCommand unknown = deploy;
    unknown.mSubType = LAST_BATTLE_COMMAND + 1;
    EXPECT_FALSE(mDisplay->MPExecuteCommand(unknown));

    // A move onto a tile outside the side's deployment zone changes nothing.
    ASSERT_FALSE(Deployed(0).empty());
    SBattleDisplaySlot* slot = Deployed(0).front();
    const STilePoint before = slot->mTile;
    s32 outside[2] = {-1, -1};
    for (s32 y = 0; y < mDisplay->mBattleMap->GetOrderTileHeight() && outside[0] < 0; ++y)
    {
        for (s32 x = 0; x < mDisplay->mBattleMap->GetOrderTileWidth(); ++x)
        {
            if (mDisplay->mBattleMap->GetOrderTile(x, y).mDeployZone != 1)
            {
                outside[0] = x;
                outside[1] = y;
                break;
            }
        }
    }
    ASSERT_GE(outside[0], 0);
    EXPECT_FALSE(
        mDisplay->MPMoveDeployedSquad(0, slot->mIndex, outside[0], outside[1], NO_SWAP_SLOT));
    EXPECT_EQ(slot->mTile, before);
    // Once the battle runs, no deployment move is taken.
    mDisplay->MPResumeBattle();
    EXPECT_FALSE(mDisplay->MPMoveDeployedSquad(0, slot->mIndex, before.x, before.y, NO_SWAP_SLOT));
}
} // namespace

// The order phases' banner of the bundled screens shows the one line of the state, and goes when
// nobody is waited for.
TEST_F(BattleDisplayMPTest, TheBannerShowsWhomTheOrderPhaseWaitsFor)
{
    TwoPlayer();
    const char* lines[] = {"WaitingForOther", "WaitingForMe", "OrderMode"};
    const struct
    {
        eWaitingState state;
        const char* shown;
    } cases[] = {{eWaitingForOther, "WaitingForOther"},
                 {eWaitingForMe, "WaitingForMe"},
                 {eWaitingOrders, "OrderMode"},
                 {eWaitingNone, nullptr}};
    for (const auto& c : cases)
    {
        mDisplay->MPShowIndicators(c.state, 0, PAUSE_CREDIT_START);
        EXPECT_EQ(gUIManager->IsScreenShown("Waiting"), c.shown != nullptr) << int(c.state);
        for (const char* line : lines)
        {
            CUIObject* control = gUIManager->FindObject(line);
            ASSERT_NE(control, nullptr) << line;
            const bool shown = c.shown != nullptr && strcmp(line, c.shown) == 0;
            EXPECT_EQ(control->IsVisible(), shown) << int(c.state) << " " << line;
        }
    }
}

// The bundled pause bar shows the own pause credit out of its most, green once it pays for a
// pause; a single-player battle hides it.
TEST_F(BattleDisplayMPTest, ThePauseBarShowsTheCreditGreenOnceItPaysForAPause)
{
    LoadBattle();
    auto* bar = dynamic_cast<CUIProgressBar*>(gUIManager->FindObject("BattleMPBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->IsVisible()) << "a single-player battle has no pause credit";
    mDisplay->UnloadBattle();
    TwoPlayer();
    PushTexturePath("DATA\\UI\\TEXTURES");
    CVTexture* amber = GetTexture("BAR.TGA", 0, 0, false);
    CVTexture* green = GetTexture("BAR_GREEN.TGA", 0, 0, false);
    PopTexturePath();
    for (const char* file : {"BAR.TGA", "BAR_GREEN.TGA"})
    {
        EXPECT_TRUE(std::filesystem::exists(test::gBundledData + "/data/ui/TEXTURES/" + file))
            << file;
    }
    EXPECT_NE(amber, green);
    const struct
    {
        s32 credit;
        s32 value;
        CVTexture* texture;
    } cases[] = {{0, 0, amber},
                 {PAUSE_CREDIT_COST - 1, 24, amber},
                 {PAUSE_CREDIT_COST, 25, green},
                 {PAUSE_CREDIT_MAX, 100, green},
                 {PAUSE_CREDIT_MAX * 2, 100, green}};
    for (const auto& c : cases)
    {
        mDisplay->MPShowIndicators(eWaitingNone, 0, c.credit);
        EXPECT_EQ(bar->mValue, c.value) << c.credit;
        EXPECT_EQ(bar->mBarTexture, c.texture) << c.credit;
    }
}

// A chat line from the other player is shown in the bundled chat list of the battle screens.
TEST_F(BattleDisplayMPTest, TheOtherPlayersChatLineShowsInTheChatList)
{
    TwoPlayer();
    gUIManager->ShowScreen(CHAT_LIST_NAME);
    auto* list = dynamic_cast<CUIListBox*>(gUIManager->FindObject(CHAT_LIST_NAME));
    ASSERT_NE(list, nullptr);
    u8 message[CHAT_MESSAGE_MAX_SIZE];
    const s32 size = BuildChatMessage(CWideString("[Jakob] hold the ford"), message);
    EXPECT_TRUE(mDisplay->MPOfferChatLine(message, size));
    ASSERT_EQ(list->mItems.NumElements(), 1u);
    EXPECT_EQ(std::u16string(list->mItems[0].text.GetText()), u"[Jakob] hold the ford");
}
