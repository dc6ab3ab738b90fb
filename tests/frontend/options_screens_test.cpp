// The options screens of the bundled UI files over the null adapter: each is opened from the
// screen it belongs to (its Options button, and Escape on the campaign map) and Escape closes
// it again, leaving the screen below.
#include "bundled_world.h"
#include "ui/ui_manager.h"

#include <gtest/gtest.h>

namespace test
{
namespace
{
class OptionsScreensTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { sBundled.OpenScreens(); }
    static void TearDownTestSuite() { sBundled.CloseScreens(); }
    void SetUp() override { gUIManager->HideAllScreens(); }
    void TearDown() override { gUIManager->HideAllScreens(); }
    static void Key(WPARAM key) { gUIManager->HandleMessage(nullptr, WM_KEYDOWN, key, 0, true); }

    inline static BundledWorld sBundled;
};

TEST_F(OptionsScreensTest, EachOptionsScreenOpensFromItsScreenAndEscapeClosesIt)
{
    const struct
    {
        const char* screen;
        const char* button;
        const char* options;
    } cases[] = {{"QUESTCONTROLS", "QUESTOPTIONS", "OptionsCam"},
                 {"ARMYLIST", "ArmyListHelpButton", "OptionsAL"},
                 {"CARDSCREEN", "CARDOPTIONS", "OptionsCard"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.options);
        gUIManager->HideAllScreens();
        gUIManager->ShowScreen(c.screen);
        CUIObject* button = gUIManager->FindObject(c.button);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->IsEnabled());
        button->Press(0);
        EXPECT_TRUE(gUIManager->IsScreenShown(c.options));
        Key(VK_ESCAPE);
        EXPECT_FALSE(gUIManager->IsScreenShown(c.options));
        EXPECT_TRUE(gUIManager->IsScreenShown(c.screen)) << "only the options closed";
    }
}

TEST_F(OptionsScreensTest, EscapeOnTheCampaignMapOpensItsOptions)
{
    gUIManager->ShowScreen("QUESTCONTROLS");
    Key(VK_ESCAPE);
    EXPECT_TRUE(gUIManager->IsScreenShown("OptionsCam"));
    Key(VK_ESCAPE);
    EXPECT_FALSE(gUIManager->IsScreenShown("OptionsCam"));
}
} // namespace
} // namespace test
