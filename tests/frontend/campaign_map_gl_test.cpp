// The bundled campaigns' maps drawn on the GL adapter from the assembled data folder: the ground
// fills the screen, the selected area's boundary glows red and the quest markers stand over their
// areas (each picture is saved beside the test program for looking at).
#include "bundled_world.h"

#include "campaign/campaign.h"
#include "campaign/quest_manager.h"
#include "common/gl_test_window.h"
#include "frontend/campaign_map_view.h"
#include "kernel/shell_state.h"
#include "ui/ui_loader.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace test
{
namespace
{
class CampaignMapPictureTest : public ::testing::TestWithParam<const char*>
{
protected:
    static void SetUpTestSuite()
    {
        sWorld = new UIWorld(eUIDevice::eGL, VANDRE_DATA_DIR);
        if (!sWorld->Opened())
        {
            return;
        }
        sBundled.LoadRules();
        sBundled.LoadScreens();
    }
    static void TearDownTestSuite()
    {
        if (sWorld->Opened())
        {
            if (CUIGameView* view = FindGameView())
            {
                view->UnloadCampaign();
            }
            sBundled.Free();
        }
        delete sWorld;
        sWorld = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(sWorld->Opened());
        mView = FindGameView();
        ASSERT_NE(mView, nullptr);
        gUIManager->HideAllScreens();
        // The pointer rests in the middle of the screen: at a border it would scroll the map.
        ASSERT_NE(gMousePos, nullptr);
        gMousePos->x = 512;
        gMousePos->y = 384;
    }
    TPixels Frames(int ticks)
    {
        for (int i = 0; i < ticks; ++i)
        {
            AdvanceClock(UI_TICK_MS + 1);
            gUIManager->Update();
        }
        gUIManager->Render();
        return ReadPixels(sWorld->D3D());
    }
    // Pixels where the red channel stands well above green and blue: the boundary's glow.
    static int RedPixels(const TPixels& p)
    {
        int count = 0;
        for (int y = 0; y < int(p.height); ++y)
        {
            for (int x = 0; x < int(p.width); ++x)
            {
                const u32 c = p.At(x, y);
                const int r = int((c >> 16) & 0xFF);
                const int g = int((c >> 8) & 0xFF);
                const int b = int(c & 0xFF);
                count += r > g + 60 && r > b + 60 ? 1 : 0;
            }
        }
        return count;
    }
    static int Difference(const TPixels& a, const TPixels& b)
    {
        int count = 0;
        for (size_t i = 0; i < a.argb.size() && i < b.argb.size(); ++i)
        {
            count += (a.argb[i] & 0xFFFFFF) != (b.argb[i] & 0xFFFFFF) ? 1 : 0;
        }
        return count;
    }

    inline static UIWorld* sWorld = nullptr;
    inline static BundledWorld sBundled;
    CUIGameView* mView = nullptr;
};

TEST_P(CampaignMapPictureTest, TheMapShowsItsGroundTheSelectedBoundaryAndTheMarkers)
{
    const std::string campaign = GetParam();
    mView->UnloadCampaign();
    ASSERT_TRUE(mView->LoadCampaign(campaign.c_str()));
    gUIManager->ShowScreen("GAMEVIEW");
    const TPixels settled = Frames(120);
    std::string file = campaign;
    for (char& c : file)
    {
        c = c == '@' || c == '$' || c == '#' ? '_' : c;
    }
    EXPECT_TRUE(SaveRenderTargetPNG(sWorld->D3D(),
                                    std::string(VANDRE_TEST_BINARY_DIR) + "/map" + file + ".png"));
    EXPECT_FALSE(mView->mGliding) << "the camera came to rest at the first area with quests";
    // The ground covers the screen: few pixels are left black.
    const int lit = settled.Count(0, 0, int(settled.width), int(settled.height), 12, 0x010101) +
                    settled.Count(0, 0, int(settled.width), int(settled.height), 40, 0x000100);
    EXPECT_GT(lit, int(settled.width * settled.height) / 2) << "the ground is drawn";
    EXPECT_GT(RedPixels(settled), 100) << "the selected area's boundary glows";

    // Without a selected area to outline, the glow is gone.
    const s32 selected = mView->mSelectedArea;
    mView->mSelectedArea = 0;
    const TPixels unselected = Frames(1);
    mView->mSelectedArea = selected;
    EXPECT_LT(RedPixels(unselected), RedPixels(settled) / 2);

    // The markers of the quests: with their areas offering nothing the picture changes.
    u32 flags = 0;
    for (s32 a = 1; a < 256; ++a)
    {
        flags |= gCampaign->AreaExists(u32(a)) ? gCampaign->mQuestManager->GetAreaFlags(a) : 0;
    }
    ASSERT_NE(flags, 0u) << "the campaign offers quests at its start";
    const TPixels withMarkers = Frames(1);
    for (u32 i = 0; i < GAMEVIEW_MARKER_COUNT; ++i)
    {
        ASSERT_NE(mView->mMarkers[i], nullptr) << GAMEVIEW_MARKER_FILES[i];
    }
    GrannyMesh* markers[GAMEVIEW_MARKER_COUNT];
    for (u32 i = 0; i < GAMEVIEW_MARKER_COUNT; ++i)
    {
        markers[i] = mView->mMarkers[i];
        mView->mMarkers[i] = nullptr;
    }
    const TPixels withoutMarkers = Frames(1);
    for (u32 i = 0; i < GAMEVIEW_MARKER_COUNT; ++i)
    {
        mView->mMarkers[i] = markers[i];
    }
    EXPECT_GT(Difference(withMarkers, withoutMarkers), 200) << "the markers are drawn";
}

// At its top limit and farthest zoom the camera looks out past the map's top edge: what lies
// beyond is the colour of the painted map's sea, not a black band over the screen's top.
TEST_P(CampaignMapPictureTest, BeyondTheTopEdgeTheSeaGoesOnWithoutABlackBand)
{
    const std::string campaign = GetParam();
    mView->UnloadCampaign();
    ASSERT_TRUE(mView->LoadCampaign(campaign.c_str()));
    gUIManager->ShowScreen("GAMEVIEW");
    Frames(2);
    mView->mZoom = mView->mLimits[eLimitZoomMax];
    mView->mCameraX = mView->mTargetX =
        0.5f * (mView->mLimits[eLimitLeft] + mView->mLimits[eLimitRight]);
    mView->mCameraY = mView->mTargetY = mView->mLimits[eLimitTop];
    mView->mGliding = 0;
    const TPixels top = Frames(1);
    std::string file = campaign;
    for (char& c : file)
    {
        c = c == '@' || c == '$' || c == '#' ? '_' : c;
    }
    EXPECT_TRUE(SaveRenderTargetPNG(sWorld->D3D(), std::string(VANDRE_TEST_BINARY_DIR) +
                                                       "/mapedge" + file + ".png"));
    int black = 0;
    for (int y = 0; y < int(top.height) / 10; ++y)
    {
        for (int x = 0; x < int(top.width); ++x)
        {
            black += (top.At(x, y) & 0xF0F0F0) == 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(black, 0) << "black pixels along the top of the screen";
}

INSTANTIATE_TEST_SUITE_P(Bundled, CampaignMapPictureTest,
                         ::testing::Values("@tutorial", "northmarch", "$skirmish", "#duel"),
                         [](const auto& info)
                         {
                             std::string name = info.param;
                             return name[0] == '@' || name[0] == '$' || name[0] == '#'
                                        ? name.substr(1)
                                        : name;
                         });
} // namespace
} // namespace test
