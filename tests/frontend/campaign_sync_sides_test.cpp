// The campaign messages between the two sides of a two-player campaign: two peer channels over
// an in-memory link, and one campaign map that plays the host and the other player in turn (the
// front end's side flag and the channel swapped between turns). The host's area choice reaches
// the other side with its shared random value, the other player's readiness enables the host's
// Go, the host's Go starts the movie on both, the other player cannot select areas, and a message
// naming an area the campaign does not have ends the link.
#include "campaign/quest_manager.h"
#include "campaign_map_fixture.h"
#include "frontend/campaign_sync.h"
#include "frontend/front_end.h"
#include "net/gmessage.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace
{
// A transport whose datagrams go straight into the other end's queue.
class CLinkedTransport : public CTransportLayer
{
public:
    explicit CLinkedTransport(u32 ip) : mOwn{ip, 7562} {}
    void Update() override {}
    s32 Receive(u8* buffer, s32 bufferSize, TNetAddress* from) override
    {
        if (mInbox.empty())
        {
            return 0;
        }
        const std::vector<u8> datagram = mInbox.front();
        mInbox.pop_front();
        const s32 size = std::min(bufferSize, s32(datagram.size()));
        memcpy(buffer, datagram.data(), size_t(size));
        *from = mOther->mOwn;
        return size;
    }
    void Send(const u8* data, s32 size, const TNetAddress*) override
    {
        mOther->mInbox.emplace_back(data, data + size);
    }
    bool IsConnected() override { return true; }

    TNetAddress mOwn;
    CLinkedTransport* mOther = nullptr;
    std::deque<std::vector<u8>> mInbox;
};

class SidesFrontEnd : public CFrontEnd
{
public:
    void UpdateMainMenuButtons() override {}
    void GetUserPath(const char*, char* path) override { path[0] = 0; }
    void SetView() override {}
    void RefreshCardWheel(bool) override {}
    void ChooseDifficulty(s32) override {}
    void ToggleCampaignLosses() override {}
    void ContinueCampaign(const char*) override {}
    bool LoadCampaignSave(const char*) override { return false; }
};

const std::vector<std::string> AREAS = {"11110022", "11110022", "00000000", "33330000"};

class CampaignSidesTest : public test::CampaignMapTest
{
protected:
    CampaignSidesTest()
    {
        MakeCampaign(
            "@duel", AREAS,
            "[CAMP]\nSTRING IDS_CAMP\nAREA 1\n[FORD]\nSTRING IDS_FORD\nAREA 1\nBATTLE ford\n"
            "MOVIE ford\n");
        LoadScreens();
        mHostLink.mOther = &mGuestLink;
        mGuestLink.mOther = &mHostLink;
        mHost.Reset(&mGuestLink.mOwn);
        mGuest.Reset(&mHostLink.mOwn);
        mFrontEnd.mTwoPlayer = 1;
        mFrontEnd.mArmyChosen = 1;
        gCampaignMapGameHooks.setSharedRandom = [](u32 value) { sShared = value; };
        sShared = 0;
        EXPECT_TRUE(mView->LoadCampaign("@duel"));
        Settle();
        PlayHost();
    }
    ~CampaignSidesTest() override { gGMessage = nullptr; }
    void PlayHost()
    {
        mFrontEnd.mLocalSide0 = 1;
        gGMessage = &mHost;
    }
    void PlayGuest()
    {
        mFrontEnd.mLocalSide0 = 0;
        gGMessage = &mGuest;
    }
    // One frame of the map on the current side: its poll takes one message.
    void Frame() { mView->Update(true, true); }
    bool ClickPixel(s32 x, s32 y)
    {
        mView->mHoveredX = x;
        mView->mHoveredY = y;
        mView->OnMouse(WM_LBUTTONDOWN, 512, 384, 0, 0);
        return mView->OnMouse(WM_LBUTTONUP, 512, 384, 0, 0);
    }
    void Press(const char* name)
    {
        TUIEvent event{gUIManager->FindObject(name)->mId, 0, 0};
        QuestHandler(&event);
    }

    CLinkedTransport mHostLink{0x0100007F};
    CLinkedTransport mGuestLink{0x0200007F};
    CGMessage mHost{&mHostLink};
    CGMessage mGuest{&mGuestLink};
    SidesFrontEnd mFrontEnd;
    static inline u32 sShared = 0;
};

TEST_F(CampaignSidesTest, TheHostsChoiceAndGoReachTheOtherSide)
{
    mView->mSelectedArea = 2;
    ClickPixel(1, 1);
    const u32 hostShared = sShared;
    EXPECT_LE(hostShared, 32767u);
    // The other side: the choice arrives with the shared value, and the text opens on arrival.
    PlayGuest();
    mView->mSelectedArea = 3;
    mView->mGliding = 0;
    mView->mCameraX = mView->mCameraY = 60.0f;
    sShared = 99999;
    Frame();
    EXPECT_EQ(mView->mSelectedArea, 1);
    EXPECT_EQ(mView->mPendingArea, -1);
    EXPECT_TRUE(mView->mGliding);
    EXPECT_TRUE(mView->mShowTextOnArrival);
    EXPECT_EQ(sShared, hostShared);
    Settle();
    ASSERT_TRUE(gUIManager->IsScreenShown("QUESTTEXTDISPLAY"));
    sSelected = gCampaign->mQuestManager->FindQuest("FORD");

    // The other player is ready: its Go goes off, and the host's comes on.
    Press("QUESTTEXTGO");
    EXPECT_TRUE(mFrontEnd.mPeerReady);
    EXPECT_FALSE(gUIManager->IsEnabledByName("QUESTTEXTGO"));
    PlayHost();
    mFrontEnd.mPeerReady = 0;
    Frame();
    EXPECT_TRUE(mFrontEnd.mPeerReady);
    EXPECT_TRUE(gUIManager->IsEnabledByName("QUESTTEXTGO"));

    // The host's Go asks the other side to start the movie; both then play it, which here
    // cannot start, so both go on to the battle.
    Press("QUESTTEXTGO");
    EXPECT_EQ(sTransition, 0) << "the host waits for the answer";
    PlayGuest();
    Frame();
    EXPECT_EQ(sTransition, 3);
    sTransition = 0;
    PlayHost();
    Frame();
    EXPECT_EQ(sTransition, 3);
    EXPECT_FALSE(mHost.mDisconnected);
    EXPECT_FALSE(mGuest.mDisconnected);
}

TEST_F(CampaignSidesTest, TheOtherPlayerCannotSelectAreasAndItsCloseIsReplayed)
{
    PlayGuest();
    const s32 selected = mView->mSelectedArea;
    EXPECT_TRUE(ClickPixel(6, 0));
    EXPECT_EQ(mView->mSelectedArea, selected);
    EXPECT_FALSE(mView->mGliding);

    // Closing the panel is replayed on the host, where it glides back no further.
    mView->mPendingArea = 3;
    Press("QUESTTEXTQUIT");
    EXPECT_EQ(mView->mSelectedArea, 3);
    PlayHost();
    mView->mPendingArea = -1;
    mView->mGliding = 1;
    Frame();
    EXPECT_FALSE(mView->mGliding) << "the replayed close stops the glide";
    EXPECT_FALSE(mHost.mDisconnected);
}

TEST_F(CampaignSidesTest, AMessageOutOfRangeEndsTheLink)
{
    TCampaignSyncMessage message = {};
    message.mId = CAMPAIGN_SYNC_ID;
    message.mKind = eSyncAreaSelected;
    message.mWords[1] = 4; // the campaign has areas 1 to 3
    message.mWords[2] = 0xFFFFFFFFu;
    u8 bytes[CAMPAIGN_SYNC_SIZE];
    EncodeCampaignSync(message, bytes);
    mHost.Send(bytes, sizeof(bytes));
    PlayGuest();
    const s32 selected = mView->mSelectedArea;
    Frame();
    EXPECT_EQ(mView->mSelectedArea, selected);
    EXPECT_TRUE(mGuest.mDisconnected);
}
} // namespace
