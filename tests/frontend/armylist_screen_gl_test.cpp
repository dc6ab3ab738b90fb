// The bundled army list drawn on the GL adapter from the assembled data folder: the screen with
// its wheel of squads and the squad display's man on his stage, with his weapon and shield
// (the picture is saved beside the test program for looking at), and the panel's controls as a
// recruit, a heal and a disband leave them.
#include "armylist_fixture.h"
#include "bundled_world.h"

#include "battle/terrain_types.h"
#include "battleview/squad_manager.h"
#include "common/gl_test_window.h"
#include "engine/squad_effect.h"
#include "frontend/squad_display.h"
#include "gamedata/card_table.h"
#include "gamedata/rule_files.h"
#include "kernel/sound.h"
#include "ui/ui_loader.h"
#include "ui/ui_progress_bar.h"
#include "ui/ui_text.h"
#include "ui/ui_wheel.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

namespace test
{
namespace
{
// The world is made once for the suite (the rule tables with their models and every UI file
// take a while to load); each test starts with an empty army and the army list shown.
class ArmyListScreenTest : public ::testing::Test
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
        gSquadManager = new CSquadManager();
        while (!gSquadManager->LoadNextTemplate())
        {
        }
        sBundled.LoadScreens();
    }
    static void TearDownTestSuite()
    {
        if (sWorld->Opened())
        {
            delete gSquadManager;
            gSquadManager = nullptr;
            sBundled.Free();
        }
        delete sWorld;
        sWorld = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(sWorld->Opened());
        mList = std::make_unique<RecordingArmyList>();
        mList->AttachControls();
        mList->mArmy.mGold = 5000;
        gUIManager->HideAllScreens();
        gUIManager->ShowScreen("ARMYLIST");
        mDisplay = static_cast<CUISquadDisplay*>(gUIManager->FindObject("ARMYLISTSQUAD"));
        ASSERT_NE(mDisplay, nullptr);
        ASSERT_EQ(mDisplay->mType, eUITypeSquadDisplay);
        mDisplay->LoadStage(ARMY_LIST_STAGE);
    }
    void TearDown() override
    {
        if (mDisplay != nullptr)
        {
            mDisplay->SetSquad(nullptr);
        }
        if (mList != nullptr)
        {
            ReturnSkillIconCell(*mList);
        }
        mList.reset();
    }
    // A few UI ticks, and then one frame drawn and read back (the software rasteriser draws a
    // whole screen slowly).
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
    // Pixels of the squad display that differ between two pictures.
    int DisplayDifference(const TPixels& a, const TPixels& b) const
    {
        return Difference(a, b, mDisplay->mRect);
    }
    static int Difference(const TPixels& a, const TPixels& b, const RECT& area)
    {
        int count = 0;
        for (s32 y = area.top; y < area.bottom; ++y)
        {
            for (s32 x = area.left; x < area.right; ++x)
            {
                const u32 p = a.At(x, y);
                const u32 q = b.At(x, y);
                int delta = 0;
                for (int shift = 0; shift < 24; shift += 8)
                {
                    delta += std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF));
                }
                count += delta > 24 ? 1 : 0;
            }
        }
        return count;
    }
    std::u16string ControlText(const char* name) const
    {
        const CUIObject* control = gUIManager->FindObject(name);
        return control != nullptr && control->mType == eUITypeText
                   ? std::u16string(static_cast<const CUIText*>(control)->mText.GetText())
                   : u"(none)";
    }

    inline static UIWorld* sWorld = nullptr;
    inline static BundledWorld sBundled;
    std::unique_ptr<RecordingArmyList> mList;
    CUISquadDisplay* mDisplay = nullptr;
};

TEST_F(ArmyListScreenTest, TheSquadDisplayShowsTheManWithHisWeaponAndShieldOnTheStage)
{
    // Aldermark's spearmen carry a spear and a kite shield.
    mList->BuySquad(0);
    ASSERT_EQ(mList->mArmy.mSquadCount, 1u);
    CArmySquad& squad = mList->mArmy.mSquads[0];
    ASSERT_NE(squad.mAddons[eatWeapon], 0u);
    ASSERT_NE(squad.mAddons[eatShield], 0u);
    mList->mSelectedSquad = 0;
    mList->RefreshArmyList(false);
    ASSERT_EQ(mDisplay->mShownTemplate, 0);
    const TPixels full = Frames(25);
    EXPECT_TRUE(SaveRenderTargetPNG(sWorld->D3D(), VANDRE_TEST_BINARY_DIR "/armylist_screen.png"));

    const u32 shield = squad.mAddons[eatShield];
    squad.mAddons[eatShield] = 0;
    mDisplay->SetSquad(&squad);
    const TPixels noShield = Frames(1);
    squad.mAddons[eatShield] = shield;
    const u32 weapon = squad.mAddons[eatWeapon];
    squad.mAddons[eatWeapon] = 0;
    mDisplay->SetSquad(&squad);
    const TPixels noWeapon = Frames(1);
    squad.mAddons[eatWeapon] = weapon;
    mDisplay->SetSquad(nullptr);
    const TPixels stageOnly = Frames(1);
    EXPECT_TRUE(SaveRenderTargetPNG(sWorld->D3D(), VANDRE_TEST_BINARY_DIR "/armylist_stage.png"));

    EXPECT_GT(DisplayDifference(full, stageOnly), 1500) << "the man stands on the stage";
    EXPECT_GT(DisplayDifference(full, noShield), 150) << "he carries his shield";
    EXPECT_GT(DisplayDifference(full, noWeapon), 40) << "and his weapon";
}

TEST_F(ArmyListScreenTest, ThePanelShowsTheSelectedSquadAndItsButtonsFollowTheArmy)
{
    mList->OnArmyListShown();
    EXPECT_EQ(ControlText("ARMYLISTSQUADNAME"), u"") << "an empty army";
    EXPECT_FALSE(gUIManager->IsEnabledByName("ARMYLISTDISBANDSQUADBUTTON"));
    EXPECT_EQ(ControlText("ArmyListGoldValue"), u"5000");

    mList->BuySquad(0);
    mList->BuySquad(0);
    ASSERT_EQ(mList->mArmy.mSquadCount, 2u);
    mList->mSelectedSquad = 1;
    mList->RefreshArmyList(false);
    const std::u16string name(mList->mArmy.mSquads[1].mName);
    EXPECT_EQ(ControlText("ARMYLISTSQUADNAME"), name + u" [Level 1]");
    EXPECT_TRUE(gUIManager->IsEnabledByName("ARMYLISTDISBANDSQUADBUTTON"));
    EXPECT_FALSE(gUIManager->IsEnabledByName("ARMYLISTHEALBUTTON")) << "nobody is wounded";
    EXPECT_TRUE(gUIManager->IsEnabledByName("ARMYLISTHEALALLBUTTON")) << "0 is affordable";
    EXPECT_FALSE(gUIManager->FindObject("ArmyListHealButtonBack")->IsVisible());
    // Trample rows print a percent sign.
    EXPECT_EQ(ControlText("ARMYLISTSTAT6").back(), u'%');
    EXPECT_EQ(ControlText("ARMYLISTSTAT0").find(u'/') != std::u16string::npos, true);

    mList->mArmy.mSquads[1].mWounded = 30;
    mList->mArmy.mGold = 10;
    mList->RefreshArmyList(false);
    EXPECT_FALSE(gUIManager->IsEnabledByName("ARMYLISTHEALBUTTON")) << "more than the gold";
    const CUIObject* heal = gUIManager->FindObject("ARMYLISTHEALBUTTON");
    EXPECT_NE(std::u16string(heal->mLines[0].GetText()).find(u"\n30\\60"), std::u16string::npos);
    EXPECT_TRUE(gUIManager->FindObject("ArmyListHealButtonBack")->IsVisible());
    Frames(1);
    EXPECT_TRUE(SaveRenderTargetPNG(sWorld->D3D(), VANDRE_TEST_BINARY_DIR "/armylist_panel.png"));
}
bool Overlap(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The recruit panel stands where the info text stands in the other modes, clear of the squad's
// stats, and the wheel's turn buttons stand clear of its entries.
TEST_F(ArmyListScreenTest, TheRecruitPanelAndTheTurnButtonsCoverNothingElse)
{
    mList->BuySquad(0);
    mList->mSelectedSquad = 0;
    mList->mInfoMode = eInfoModeRecruit;
    mList->RefreshInfoPanel(true);
    Frames(40);
    CUIObject* panel = gUIManager->FindObject("BuySquadInfo");
    const CUIObject* buy = gUIManager->FindObject("BuySquadBuyButton");
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(buy, nullptr);
    ASSERT_TRUE(panel->IsVisible());
    for (int row = 0; row < 8; ++row)
    {
        for (const char* format : {"ARMYLISTSTATTEXT%d", "ARMYLISTSTAT%d"})
        {
            char name[32];
            snprintf(name, sizeof(name), format, row);
            const CUIObject* stat = gUIManager->FindObject(name);
            ASSERT_NE(stat, nullptr) << name;
            EXPECT_FALSE(Overlap(panel->mRect, stat->mRect)) << name;
            EXPECT_FALSE(Overlap(buy->mRect, stat->mRect)) << name;
        }
    }
    const CUIWheel* wheel = static_cast<const CUIWheel*>(gUIManager->FindObject("ALWheel"));
    ASSERT_NE(wheel, nullptr);
    ASSERT_GT(wheel->mItems.NumElements(), 2u);
    for (const char* turn : {"ARMYLISTCYCLEDOWNBUTTON", "ARMYLISTCYCLEUPBUTTON"})
    {
        const CUIObject* button = gUIManager->FindObject(turn);
        ASSERT_NE(button, nullptr) << turn;
        for (u32 i = 0; i < wheel->mItems.NumElements(); ++i)
        {
            EXPECT_FALSE(Overlap(button->mRect, wheel->mItems[i].button->mRect)) << turn << i;
            EXPECT_FALSE(Overlap(panel->mRect, wheel->mItems[i].button->mRect)) << i;
        }
    }
}

// The card deck screen opened from the army list covers it: nothing of the list (its title,
// levels and gold along the top) shows through around the deck's slots.
TEST_F(ArmyListScreenTest, TheCardScreenCoversTheArmyListItIsOpenedFrom)
{
    gUIManager->ShowScreen("CARDSCREEN");
    const TPixels over = Frames(25);
    gUIManager->HideScreen("ARMYLIST");
    const TPixels alone = Frames(25);
    // The pointer stands in the corner, drawn as the control under it asks.
    const RECT top{40, 0, 580, 96};
    EXPECT_EQ(Difference(over, alone, top), 0);
    EXPECT_GT(alone.Count(48, 16, 568, 76, 180, 0x010000), 50) << "the deck's title is drawn";
    gUIManager->HideScreen("CARDSCREEN");
}
} // namespace
} // namespace test
