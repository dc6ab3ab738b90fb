// The end screens of a won battle on the bundled ford crossing, drawn on the GL adapter from
// the bundled UI files and read back: the dialog's banner, and the results screen at the end of
// its count-up with its bars filled, the gold counted and the reward panel's gold icon. The
// frames are saved beside the test program ("battle_end_dialog.png", "battle_results.png") to
// be looked at.
#include "battle_display_fixture.h"

#include "common/gl_test_window.h"
#include "ui/ui_loader.h"

#include <string>
#include <vector>

namespace
{
constexpr s32 FRAME_WIDTH = 1024;
constexpr s32 FRAME_HEIGHT = 768;

struct TFrame
{
    std::vector<u32> argb;
    u32 width = 0;
    u32 height = 0;

    // Pixels of the rectangle whose colour passes the test.
    template <typename TTest> u32 Count(u32 left, u32 top, u32 right, u32 bottom, TTest test) const
    {
        u32 count = 0;
        for (u32 y = top; y < bottom && y < height; ++y)
        {
            for (u32 x = left; x < right && x < width; ++x)
            {
                const u32 p = argb[y * width + x];
                count += test(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)) ? 1 : 0;
            }
        }
        return count;
    }
};

// The bar fill and the gold of the coins: warm, red above blue by far.
bool IsGolden(int r, int g, int b)
{
    return r > 150 && g > 90 && b < 110 && r > b + 60;
}

bool IsBright(int r, int g, int b)
{
    return r + g + b > 400;
}

class ResultsGLTest : public test::BattleDisplayTest
{
protected:
    static void SetUpTestSuite()
    {
        sData = new test::DataOverlay({"data/battle/maptextures/" + std::string(ENV_CUBE_MARK)});
        sWorld = new test::BattleWorld(sData->Path(), {}, FRAME_WIDTH, FRAME_HEIGHT);
        TUILoadContext context{1, -1};
        PushTexturePath(UI_TEXTURE_FOLDER);
        for (const char* file : {"data\\ui\\endbattle.txt", "data\\ui\\results.txt"})
        {
            ReadUIFile(&context, file);
        }
        PopTexturePath();
    }

    void SetUp() override
    {
        ASSERT_TRUE(sWorld->Opened());
        test::BattleDisplayTest::SetUp();
        LoadBattle();
        mDisplay->ResumeBattle(false);
    }
    void TearDown() override
    {
        gUIManager->HideAllScreens();
        test::BattleDisplayTest::TearDown();
    }

    TFrame Draw(const char* png)
    {
        gUIManager->Update();
        gUIManager->Render();
        TFrame frame;
        EXPECT_TRUE(D3D9ReadRenderTarget(sWorld->D3D(), &frame.argb, &frame.width, &frame.height));
        EXPECT_TRUE(test::SaveRenderTargetPNG(sWorld->D3D(),
                                              std::string(VANDRE_TEST_BINARY_DIR) + "/" + png));
        return frame;
    }
};

TEST_F(ResultsGLTest, TheDialogShowsTheWonBannerAndTheResultsTheirFigures)
{
    for (SBattleDisplaySlot* slot : Deployed(0))
    {
        slot->squad->mKills = 12;
        slot->squad->mDead = 4;
    }
    mDisplay->mResult = 0;
    mDisplay->ShowEndBattle();
    const TFrame dialog = Draw("battle_end_dialog.png");
    ASSERT_EQ(dialog.width, u32(FRAME_WIDTH));
    // The banner's glyphs in the panel's upper part.
    EXPECT_GT(dialog.Count(322, 300, 702, 400, IsGolden), 150u);

    mDisplay->ShowResults();
    mDisplay->FinishResults();
    const TFrame results = Draw("battle_results.png");
    // The own kills are the larger side's: that bar is filled along its whole length.
    EXPECT_GT(results.Count(400, 158, 604, 170, IsGolden), 1500u);
    // The gold counted to its end, and the reward's gold icon in its first place.
    EXPECT_GT(results.Count(400, 368, 604, 380, IsGolden), 1500u);
    EXPECT_GT(results.Count(156, 440, 204, 488, IsGolden), 200u);
    // The reward's text over its panel, and no failed mark under the icons.
    EXPECT_GT(results.Count(152, 410, 320, 434, IsBright), 20u);
}
} // namespace
