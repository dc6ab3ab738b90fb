// The campaign map view: loading a campaign (the first area with quests, the camera limits),
// clicks on areas with and without quests, the glide and the quest text on arrival, paging
// through an area's quests, scrolling against the limits, cycling and the reveal of new quests,
// the boundary walk, the clouds, picking and snapping, and the height cache of a map model.
#include "campaign/quest_manager.h"
#include "campaign_map_fixture.h"
#include "gltf_writer.h"
#include "kernel/shell_state.h"
#include "kernel/string_store.h"
#include "kernel/tweak.h"
#include "ui/gamepad.h"
#include "ui/ui_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

namespace
{
// Area 1 a block at the top left, 2 one at the top right, 3 a single pixel, 4 a block at the
// bottom left.
const std::vector<std::string> AREAS = {
    "111111110000222222220000", "111111110000222222220000", "111111110000222222220000",
    "111111110000222222220000", "111111110000222222220000", "111111110000222222220000",
    "111111110000222222220000", "111111110000222222220000", "000000000000000000000000",
    "000000000000000000000000", "444444440000000000000000", "444444440000000000000000",
    "444444440030000000000000", "444444440000000000000000", "444444440000000000000000",
    "444444440000000000000000",
};

// A quest to read and a battle in area 1; a battle in area 2 once the first is done; a quest
// in area 4.
const char* QUESTS = "[CAMP]\nSTRING IDS_CAMP\nAREA 1\nRESULT Done = 1\n"
                     "[RAID]\nSTRING IDS_RAID\nAREA 1\nBATTLE raid\n"
                     "[FORD]\nSTRING IDS_FORD\nAREA 2\nPRE Done == 1\nBATTLE ford\n"
                     "[HILL]\nSTRING IDS_HILL\nAREA 4\n";

constexpr s32 POINT_X = 512;
constexpr s32 POINT_Y = 384;

class MapViewTest : public test::CampaignMapTest
{
protected:
    MapViewTest()
    {
        MakeCampaign("@map", AREAS, QUESTS, "Done\n");
        WriteTexts("@map", "IDS_AREADESC1,{c:ff00ff00}The Camp\nIDS_CAMP,Make Camp\n"
                           "IDS_RAID,The Raid\nIDS_CAMP_TEXT,Pitch the tents.\n"
                           "IDS_FORD,The Ford\nIDS_FORD_TEXT,Hold the ford.\n");
        LoadScreens();
    }
    void Load()
    {
        ASSERT_TRUE(mView->LoadCampaign("@map"));
        Settle();
    }
    CQuest* Quest(const char* name) { return gCampaign->mQuestManager->FindQuest(name); }
    // A click on the control with the pointer over the pixel.
    bool ClickPixel(s32 x, s32 y)
    {
        mView->mHoveredX = x;
        mView->mHoveredY = y;
        mView->OnMouse(WM_LBUTTONDOWN, POINT_X, POINT_Y, 0, 0);
        return mView->OnMouse(WM_LBUTTONUP, POINT_X, POINT_Y, 0, 0);
    }
    bool Shown(const char* name) const
    {
        CUIObject* control = gUIManager->FindObject(name);
        return control != nullptr && control->IsVisible() &&
               gUIManager->IsInShownTree(control, nullptr);
    }
};

TEST_F(MapViewTest, ALoadedCampaignSelectsItsFirstAreaWithQuests)
{
    // Area 1 has no quest here: the first area that has one is 4.
    WriteQuests("@map", "[HILL]\nSTRING IDS_HILL\nAREA 4\n");
    ASSERT_TRUE(mView->LoadCampaign("@map"));
    ASSERT_NE(gCampaign, nullptr);
    EXPECT_EQ(mView->mMapWidth, 24);
    EXPECT_EQ(mView->mMapHeight, 16);
    EXPECT_EQ(mView->mSelectedArea, 4);
    EXPECT_TRUE(mView->mGliding);
    EXPECT_EQ(mView->mPendingArea, -1);
    EXPECT_FLOAT_EQ(mView->mTargetX, float(gCampaign->mAreaCentre[4].x));
    EXPECT_FLOAT_EQ(mView->mTargetY, float(gCampaign->mAreaCentre[4].y) - 10.0f);
    // The camera starts over area 1 and glides from there.
    EXPECT_FLOAT_EQ(mView->mCameraX, float(gCampaign->mAreaCentre[1].x));
    EXPECT_EQ(mView->mCloudCount, GAMEVIEW_MAX_CLOUDS);
    // Flat ground at 10 in the heights image lies at 2.
    EXPECT_FLOAT_EQ(mView->mAreaGroundHeight[4], 2.0f);
    EXPECT_FLOAT_EQ(mView->GetGroundHeight(5.0f, -5.0f), 2.0f);
    EXPECT_FLOAT_EQ(mView->GetGroundHeight(500.0f, -5.0f), 0.0f) << "off the ground";
    for (u32 i = 0; i < eLimitCount; ++i)
    {
        EXPECT_FLOAT_EQ(mView->mLimits[i], GAMEVIEW_LIMIT_DEFAULTS[i]) << "no limits file";
    }
    mView->UnloadCampaign();
    EXPECT_EQ(gCampaign, nullptr);
}

TEST_F(MapViewTest, WithoutQuestsTheSelectedAreaIsOne)
{
    WriteQuests("@map", "[LATER]\nSTRING IDS_LATER\nAREA 2\nPRE Never == 1\n", "Never\n");
    ASSERT_TRUE(mView->LoadCampaign("@map"));
    EXPECT_EQ(mView->mSelectedArea, 1);
}

TEST_F(MapViewTest, ACampaignThatIsRefusedLoadsNothing)
{
    EXPECT_FALSE(mView->LoadCampaign("..\\outside"));
    EXPECT_EQ(gCampaign, nullptr);
    EXPECT_FALSE(mView->LoadCampaign("@missing"));
    EXPECT_EQ(gCampaign, nullptr);
    mView->Update(true, true);
    mView->Render(0);
}

TEST_F(MapViewTest, TheLimitsFileSetsTheCameraRangeAndKeepsWhatItLacks)
{
    Write(Folder("@map") + "/limits.txt", "LEFT 4\nRIGHT 20\nTOP 2\nBOTTOM nan\nZOOMMAX 0.5\n");
    Load();
    EXPECT_FLOAT_EQ(mView->mLimits[eLimitLeft], 4.0f);
    EXPECT_FLOAT_EQ(mView->mLimits[eLimitRight], 20.0f);
    EXPECT_FLOAT_EQ(mView->mLimits[eLimitTop], 2.0f);
    EXPECT_FLOAT_EQ(mView->mLimits[eLimitBottom], 76.0f) << "not a number: the default stays";
    EXPECT_FLOAT_EQ(mView->mLimits[eLimitZoomMin], 0.0f);
    EXPECT_FLOAT_EQ(mView->mLimits[eLimitZoomMax], 0.5f);
    mView->mZoom = 0.9f;
    mView->Render(0);
    EXPECT_FLOAT_EQ(mView->mZoom, 0.5f) << "the zoom is held within the limits as it renders";
    // L reloads the file.
    Write(Folder("@map") + "/limits.txt", "LEFT 6\n");
    gKeys[int('L')].pressed = 1;
    mView->Update(true, true);
    EXPECT_FLOAT_EQ(mView->mLimits[eLimitLeft], 6.0f);
    EXPECT_FLOAT_EQ(mView->mLimits[eLimitRight], 100.0f);
}

TEST_F(MapViewTest, AClickedAreaIsGlidedToAndItsFirstQuestOpens)
{
    Load();
    EXPECT_FALSE(Shown("QUESTTEXTDISPLAY")) << "the load's glide opens no text";
    EXPECT_TRUE(ClickPixel(2, 2));
    EXPECT_EQ(mView->mSelectedArea, 1);
    EXPECT_EQ(mView->mPendingArea, 1) << "the selected area clicked again";
    EXPECT_TRUE(mView->mShowTextOnArrival);
    Settle();
    ASSERT_TRUE(Shown("QUESTTEXTDISPLAY"));
    // The quest without a battle comes first.
    EXPECT_EQ(sSelected, Quest("CAMP"));
    EXPECT_TRUE(Quest("CAMP")->mSeen);
    EXPECT_FALSE(Quest("RAID")->mSeen);
    EXPECT_EQ(mView->mAreaQuests.NumElements(), 2u);
    EXPECT_TRUE(Shown("QUESTTEXTNEXTBUTTON"));
    EXPECT_FALSE(Shown("QUESTTEXTPREVBUTTON"));
    EXPECT_FALSE(Shown("QUESTTEXTQUITBACK")) << "a quest without a battle";
    CUIObject* text = gUIManager->FindObject("QUESTTEXTBOX");
    ASSERT_NE(text, nullptr);

    TUIEvent next{gUIManager->FindObject("QUESTTEXTNEXTBUTTON")->mId, 0, 0};
    EXPECT_FALSE(QuestHandler(&next));
    EXPECT_EQ(sSelected, Quest("RAID"));
    EXPECT_TRUE(Quest("RAID")->mSeen);
    EXPECT_FALSE(Shown("QUESTTEXTNEXTBUTTON"));
    EXPECT_TRUE(Shown("QUESTTEXTPREVBUTTON"));
    EXPECT_TRUE(Shown("QUESTTEXTQUITBACK"));
}

TEST_F(MapViewTest, AClickOnAnAreaWithoutQuestsChangesNothing)
{
    Load();
    const s32 selected = mView->mSelectedArea;
    EXPECT_TRUE(ClickPixel(20, 2)) << "area 2 offers nothing yet";
    EXPECT_EQ(mView->mSelectedArea, selected);
    EXPECT_FALSE(mView->mGliding);
    EXPECT_TRUE(ClickPixel(10, 9)) << "no area";
    EXPECT_EQ(mView->mSelectedArea, selected);
    // A release without a press is not the view's.
    EXPECT_FALSE(mView->OnMouse(WM_LBUTTONUP, POINT_X, POINT_Y, 0, 0));
}

TEST_F(MapViewTest, TheTooltipListsTheAreaAndItsQuests)
{
    Load();
    mView->mHoveredX = 3;
    mView->mHoveredY = 3;
    mView->Update(true, true);
    EXPECT_EQ(std::u16string(mView->mTooltip.mText), u"The Camp\nMake Camp\nThe Raid");
    mView->mHoveredX = 10;
    mView->mHoveredY = 9;
    mView->Update(true, true);
    EXPECT_EQ(mView->mTooltip.mLength, 0u);
}

// The map's tooltip is for the pointer over the map: over the quest panel above it, or below a
// modal screen, the map has none (the panel's text showed through it).
struct TCoveredCase
{
    const char* name;
    bool overPanel; // else beside the panel, toward the top left corner
    bool panelShown;
    bool active;
    bool tooltip;
};

class CoveredTooltipTest : public MapViewTest, public ::testing::WithParamInterface<TCoveredCase>
{
};

TEST_P(CoveredTooltipTest, IsShownOnlyOverTheMapItself)
{
    const TCoveredCase& c = GetParam();
    Load();
    const RECT& panel = gUIManager->FindObject("QUESTTEXTDISPLAY")->mRect;
    TMousePos mouse{c.overPanel ? (panel.left + panel.right) / 2 : 100,
                    c.overPanel ? (panel.top + panel.bottom) / 2 : 100};
    TMousePos* oldMouse = gMousePos;
    gMousePos = &mouse;
    mView->mHoveredX = 3;
    mView->mHoveredY = 3;
    mView->Update(true, true);
    const u32 before = mView->mLines[0].mLength;
    gMousePos = oldMouse;
    if (c.panelShown)
    {
        gUIManager->ShowScreen("QUESTTEXTDISPLAY");
        Settle(10);
    }
    gMousePos = &mouse;
    mView->mHoveredX = 3;
    mView->mHoveredY = 3;
    mView->Update(c.active, true);
    gMousePos = oldMouse;
    EXPECT_EQ(before, 27u) << "first over the map, with nothing above";
    EXPECT_EQ(mView->mLines[0].mLength != 0, c.tooltip);
    EXPECT_EQ(mView->mTooltip.mLength != 0, c.tooltip);
}

const TCoveredCase COVERED_CASES[] = {
    {"OverTheShownPanel", true, true, true, false},
    {"BesideTheShownPanel", false, true, true, true},
    {"WhereThePanelIsNotShown", true, false, true, true},
    {"BelowAModalScreen", false, false, false, false},
};
INSTANTIATE_TEST_SUITE_P(Table, CoveredTooltipTest, ::testing::ValuesIn(COVERED_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

bool Overlap(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Inside(const RECT& inner, const RECT& outer)
{
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

// The skirmish set-up stands at the right of the quest panel, which stays in the middle of the
// screen: neither covers the other, and every control of the set-up stands within it.
TEST_F(MapViewTest, TheSkirmishSetUpStandsClearOfTheQuestPanel)
{
    const CUIObject* panel = gUIManager->FindObject("QUESTTEXTDISPLAY");
    const CUIObject* setUp = gUIManager->FindObject("SKIRMISHSCENARIO");
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(setUp, nullptr);
    EXPECT_FALSE(Overlap(panel->mRect, setUp->mRect));
    EXPECT_LE(setUp->mRect.right, gScreenWidth);
    EXPECT_NEAR(panel->mRect.left + panel->mRect.right, gScreenWidth, 1) << "in the middle";
    ASSERT_NE(setUp->mFirstChild, nullptr);
    for (const CUIObject* child = setUp->mFirstChild; child != nullptr; child = child->mNextSibling)
    {
        EXPECT_TRUE(Inside(child->mRect, setUp->mRect)) << child->mName;
        for (const CUIObject* other = child->mNextSibling; other != nullptr;
             other = other->mNextSibling)
        {
            EXPECT_FALSE(Overlap(child->mRect, other->mRect))
                << child->mName << " " << other->mName;
        }
    }
}

TEST_F(MapViewTest, QuittingTheTextGoesBackToThePendingArea)
{
    Load();
    ClickPixel(2, 2);
    Settle();
    ClickPixel(2, 2);
    EXPECT_EQ(mView->mPendingArea, 1);
    mView->mPendingArea = 4;
    TUIEvent quit{gUIManager->FindObject("QUESTTEXTQUIT")->mId, 0, 0};
    QuestHandler(&quit);
    EXPECT_FALSE(Shown("QUESTTEXTDISPLAY"));
    EXPECT_EQ(mView->mSelectedArea, 4);
    EXPECT_EQ(mView->mPendingArea, -1);
    EXPECT_FALSE(mView->mShowTextOnArrival);
}

TEST_F(MapViewTest, GoCompletesAQuestWithoutABattleAndStartsTheBattleOfOneWithout)
{
    Load();
    ClickPixel(2, 2);
    Settle();
    TUIEvent go{gUIManager->FindObject("QUESTTEXTGO")->mId, 0, 0};
    QuestHandler(&go);
    EXPECT_EQ(sCompleted, 1);
    EXPECT_EQ(sTransition, 0);
    EXPECT_FALSE(Shown("QUESTTEXTDISPLAY")) << "the done quest's panel closes";
    EXPECT_FALSE(Shown("QUESTMOVIE")) << "no movie";
    // The battle's movie is not there: the battle starts at once.
    sSelected = Quest("RAID");
    QuestHandler(&go);
    EXPECT_EQ(sCompleted, 1);
    EXPECT_EQ(sTransition, 3);
    EXPECT_TRUE(mView->mBattleStarting);
}

// The tutorial's way: a quest to read, then the battle it opens in another area. Go on the
// first closes its panel (it has no Close), the camera visits the new quest's area, and a click
// there opens the new quest's text, which Escape closes again.
TEST_F(MapViewTest, GoOnAQuestWithoutABattleClosesThePanelAndRevealsTheQuestItOpens)
{
    Load();
    gUIManager->ShowScreen("GAMEVIEW");
    gUIManager->ShowScreen("QUESTCONTROLS");
    gCampaignMapGameHooks.completeSelectedQuest = []()
    {
        gCampaign->mQuestManager->CompleteQuest(sSelected);
        ++sCompleted;
    };
    ClickPixel(2, 2);
    Settle();
    ASSERT_EQ(sSelected, Quest("CAMP"));
    TUIEvent go{gUIManager->FindObject("QUESTTEXTGO")->mId, 0, 0};
    QuestHandler(&go);
    EXPECT_EQ(sCompleted, 1);
    EXPECT_TRUE(Quest("CAMP")->mCompleted);
    EXPECT_FALSE(Shown("QUESTTEXTDISPLAY"));
    EXPECT_TRUE(Shown("GAMEVIEW"));
    EXPECT_TRUE(Shown("QUESTCONTROLS"));
    ASSERT_TRUE(mView->IsRevealing()) << "the ford is new";
    EXPECT_TRUE(mView->mNewQuest[2]);
    Settle(2000);
    ASSERT_FALSE(mView->IsRevealing());
    EXPECT_TRUE(mView->mRevealed[2]);

    EXPECT_TRUE(ClickPixel(14, 2));
    Settle();
    ASSERT_TRUE(Shown("QUESTTEXTDISPLAY"));
    EXPECT_EQ(sSelected, Quest("FORD"));
    EXPECT_TRUE(Shown("QUESTTEXTQUITBACK")) << "a battle can be left";
    auto* text = static_cast<CUIText*>(gUIManager->FindObject("QUESTTEXTBOX"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text->mText.mText), u"Hold the ford.");
    EXPECT_TRUE(gUIManager->DispatchHotkey(VK_ESCAPE));
    EXPECT_FALSE(Shown("QUESTTEXTDISPLAY"));
    EXPECT_EQ(sTransition, 0);
}

// A quest that ends the campaign leaves the map to the campaign's end: no reveal starts.
TEST_F(MapViewTest, AQuestWithoutABattleThatEndsTheCampaignStartsNoReveal)
{
    MakeCampaign("@end", AREAS,
                 "[LAST]\nSTRING IDS_LAST\nAREA 1\nRESULT Over = 1\nENDCAMPAIGN\n"
                 "[AFTER]\nSTRING IDS_AFTER\nAREA 2\nPRE Over == 1\n",
                 "Over\n");
    ASSERT_TRUE(mView->LoadCampaign("@end"));
    Settle();
    mView->OnShow(0);
    gCampaignMapGameHooks.completeSelectedQuest = []()
    { gCampaign->mQuestManager->CompleteQuest(sSelected); };
    ClickPixel(2, 2);
    Settle();
    ASSERT_EQ(sSelected, Quest("LAST"));
    TUIEvent go{gUIManager->FindObject("QUESTTEXTGO")->mId, 0, 0};
    QuestHandler(&go);
    EXPECT_TRUE(Quest("LAST")->mCompleted);
    EXPECT_FALSE(mView->IsRevealing());
}

struct TScrollCase
{
    const char* name;
    s32 mouseX, mouseY;
    int key;
    float left, right;
    float dx, dy; // the camera's move in one 33 ms frame
};

class ScrollTest : public MapViewTest, public ::testing::WithParamInterface<TScrollCase>
{
};

TEST_P(ScrollTest, TheCameraScrollsWithinItsLimits)
{
    const TScrollCase& c = GetParam();
    Load();
    mView->mLimits[eLimitLeft] = c.left;
    mView->mLimits[eLimitRight] = c.right;
    mView->mLimits[eLimitTop] = -1000.0f;
    mView->mLimits[eLimitBottom] = 1000.0f;
    mView->mCameraX = 50.0f;
    mView->mCameraY = 40.0f;
    mView->mTargetX = 50.0f;
    mView->mTargetY = 40.0f;
    TMousePos mouse{c.mouseX, c.mouseY};
    TMousePos* oldMouse = gMousePos;
    gMousePos = &mouse;
    if (c.key != 0)
    {
        gKeys[c.key].down = 1;
    }
    gUIManager->mFrameTime = 33;
    mView->Update(true, false);
    gMousePos = oldMouse;
    ResetKeyTable();
    EXPECT_FLOAT_EQ(mView->mCameraX, 50.0f + c.dx);
    EXPECT_FLOAT_EQ(mView->mCameraY, 40.0f + c.dy);
}

const TScrollCase SCROLL_CASES[] = {
    {"Still", 500, 400, 0, 0, 100, 0, 0},
    {"LeftEdge", 10, 400, 0, 0, 100, -4, 0},
    {"RightEdge", 1020, 400, 0, 0, 100, 4, 0},
    {"TopEdge", 500, 5, 0, 0, 100, 0, -4},
    {"KeyS", 500, 400, 'S', 0, 100, 0, 4},
    {"KeyDWinsOverTheLeftEdge", 10, 400, 'D', 0, 100, 4, 0},
    {"HeldAtRight", 500, 400, 'D', 0, 52, 2, 0},
    {"LeftAboveRightEndsAtRight", 500, 400, 0, 60, 45, -5, 0},
};
INSTANTIATE_TEST_SUITE_P(Table, ScrollTest, ::testing::ValuesIn(SCROLL_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MapViewTest, ShowingTheViewAgainWithoutNewQuestsStartsNoReveal)
{
    Load();
    mView->OnShow(0);
    EXPECT_FALSE(mView->IsRevealing()) << "nothing is known right after the load";
    EXPECT_EQ(mView->mAreaOrderCount, 2u) << "areas 1 and 4 for cycling";
    mView->OnShow(0);
    EXPECT_FALSE(mView->IsRevealing());
}

TEST_F(MapViewTest, ANewQuestIsRevealedAndTheCameraComesBack)
{
    Load();
    mView->OnShow(0);
    gCampaign->mQuestManager->CompleteQuest(Quest("CAMP"));
    mView->OnShow(0);
    ASSERT_TRUE(mView->IsRevealing());
    EXPECT_TRUE(mView->mNewQuest[2]);
    EXPECT_FALSE(mView->mNewQuest[4]);
    ASSERT_EQ(mView->mAreaOrderCount, 2u);
    EXPECT_EQ(mView->mAreaOrder[0], 2);
    EXPECT_EQ(mView->mAreaOrder[1], 1) << "the selected area stands last";
    // Clicks do nothing while it runs.
    ClickPixel(2, 12);
    EXPECT_NE(mView->mSelectedArea, 4);
    std::set<s32> visited;
    gUIManager->mFrameTime = UI_TICK_MS;
    for (u32 i = 0; i < 2000 && mView->IsRevealing(); ++i)
    {
        mView->Update(true, true);
        visited.insert(mView->mSelectedArea);
    }
    EXPECT_FALSE(mView->IsRevealing());
    EXPECT_TRUE(mView->mRevealed[2]);
    EXPECT_TRUE(visited.count(2));
    EXPECT_EQ(mView->mSelectedArea, 1) << "back where it started";
    EXPECT_FALSE(Shown("QUESTTEXTDISPLAY")) << "the reveal opens no quest";
    // The order is built again for cycling: areas 1, 2 and 4.
    EXPECT_EQ(mView->mAreaOrderCount, 3u);
}

TEST_F(MapViewTest, CyclingStepsThroughTheOrderAndJumpsInFromOutside)
{
    Load();
    mView->OnShow(0);
    ASSERT_EQ(mView->mAreaOrderCount, 2u);
    const s32 first = mView->mAreaOrder[0];
    const s32 second = mView->mAreaOrder[1];
    mView->mSelectedArea = 3;
    mView->CycleArea(1, false);
    EXPECT_EQ(mView->mSelectedArea, first) << "not in the order: the first entry, no step";
    EXPECT_EQ(mView->mPendingArea, 3);
    mView->CycleArea(1, false);
    EXPECT_EQ(mView->mSelectedArea, second);
    mView->CycleArea(1, false);
    EXPECT_EQ(mView->mSelectedArea, first) << "past the end wraps";
    mView->CycleArea(-1, false);
    EXPECT_EQ(mView->mSelectedArea, second) << "below the start wraps";
    EXPECT_TRUE(mView->mGliding);
    EXPECT_FALSE(mView->mShowTextOnArrival);
    gKeys[VK_PRIOR].pressed = 1;
    mView->Update(true, false);
    EXPECT_EQ(mView->mSelectedArea, first) << "Page Up steps back";
}

// A pad button pressed and let go, as the pad's reading leaves it for the frame.
void PadPress(eGamepadButton button)
{
    static u32 sNow = 1000;
    gGamepad.ApplyButtons(1u << button, ++sNow);
    gGamepad.ApplyButtons(0, ++sNow);
}

// With a pad the shoulders step through the areas with quests as Page Up and Page Down do, and A
// chooses the selected area as a click on it does; while a screen above takes the pad's
// navigation, its buttons have the pad.
TEST_F(MapViewTest, ThePadsShouldersStepThroughTheAreasAndAOpensTheSelectedOnesQuest)
{
    Load();
    mView->OnShow(0);
    ASSERT_EQ(mView->mAreaOrderCount, 2u);
    gGamepad = CGamepad{};
    gGamepad.mPads[0].mActive = 1;
    gUIManager->mNavigationOn = 0;
    const s32 start = mView->mSelectedArea;
    PadPress(egpRightShoulder);
    mView->Update(true, false);
    EXPECT_NE(mView->mSelectedArea, start);
    EXPECT_FALSE(mView->mShowTextOnArrival);
    PadPress(egpLeftShoulder);
    mView->Update(true, false);
    EXPECT_EQ(mView->mSelectedArea, start);
    Settle();
    gUIManager->mNavigationOn = 1;
    PadPress(egpButtonA);
    mView->Update(true, false);
    EXPECT_FALSE(mView->mGliding) << "A belongs to the screen above";
    gUIManager->mNavigationOn = 0;
    PadPress(egpButtonA);
    mView->Update(true, false);
    EXPECT_TRUE(mView->mShowTextOnArrival);
    EXPECT_EQ(mView->mPendingArea, start) << "the selected area chosen again";
    Settle();
    EXPECT_TRUE(Shown("QUESTTEXTDISPLAY"));
    EXPECT_EQ(sSelected, Quest("CAMP"));
    gGamepad = CGamepad{};
}

// While a pad is in use the pointer is not drawn: the screen edges do not scroll, the left stick
// does, at the keys' speed at full travel.
TEST_F(MapViewTest, WithAPadTheLeftStickScrollsAndTheScreenEdgesDoNot)
{
    Load();
    mView->mLimits[eLimitLeft] = mView->mLimits[eLimitTop] = -1000.0f;
    mView->mLimits[eLimitRight] = mView->mLimits[eLimitBottom] = 1000.0f;
    mView->mGliding = 0;
    mView->mCameraX = mView->mTargetX = 50.0f;
    mView->mCameraY = mView->mTargetY = 40.0f;
    TMousePos corner{2, 2};
    TMousePos* oldMouse = gMousePos;
    gMousePos = &corner;
    gGamepad = CGamepad{};
    gGamepad.mPads[0].mActive = 1;
    gGamepad.mLeftStick[0] = 0.5f;
    gGamepad.mLeftStick[1] = -1.0f; // down
    gUIManager->mFrameTime = 33;
    mView->Update(true, false);
    gMousePos = oldMouse;
    gGamepad = CGamepad{};
    EXPECT_FLOAT_EQ(mView->mCameraX, 52.0f);
    EXPECT_FLOAT_EQ(mView->mCameraY, 44.0f);
}

TEST_F(MapViewTest, TheBoundaryWalkGoesRoundTheAreaAndASinglePixelHasNone)
{
    Load();
    KernelArray<TAreaPixel> walk(0, 64);
    mView->TraceBoundary(3, &walk);
    EXPECT_EQ(walk.NumElements(), 0u) << "a single pixel has no boundary";
    mView->mSelectedArea = 3;
    mView->Render(0); // drawn without one

    mView->TraceBoundary(1, &walk);
    ASSERT_GT(walk.NumElements(), 2u);
    EXPECT_EQ(walk[0].x, 0);
    EXPECT_EQ(walk[0].y, 0);
    EXPECT_EQ(walk[walk.NumElements() - 1].x, 0);
    EXPECT_EQ(walk[walk.NumElements() - 1].y, 0);
    std::set<std::pair<s32, s32>> seen;
    for (u32 i = 0; i < walk.NumElements(); ++i)
    {
        EXPECT_EQ(gCampaign->GetAreaAt(walk[i].x, walk[i].y), 1);
        EXPECT_TRUE(gCampaign->mBorderMap[walk[i].y * gCampaign->mWidth + walk[i].x]);
        seen.insert({walk[i].x, walk[i].y});
        if (i > 0)
        {
            EXPECT_LE(std::abs(walk[i].x - walk[i - 1].x), 1);
            EXPECT_LE(std::abs(walk[i].y - walk[i - 1].y), 1);
        }
    }
    // Round the 8 x 8 block's 28 edge pixels, the walk cuts its bottom left corner diagonally.
    EXPECT_EQ(seen.size(), 27u);
    EXPECT_FALSE(seen.count({0, 7}));
}

TEST_F(MapViewTest, CloudsLeavingTheMapAreReplacedAtItsBorders)
{
    Load();
    ASSERT_EQ(mView->mCloudCount, GAMEVIEW_MAX_CLOUDS);
    for (u32 i = 0; i < GAMEVIEW_MAX_CLOUDS; ++i)
    {
        const TCampaignCloud& cloud = mView->mClouds[i];
        EXPECT_GE(cloud.kind, 0);
        EXPECT_LT(cloud.kind, 7);
        EXPECT_GE(cloud.height, 40.0f);
        EXPECT_LT(cloud.height, 44.0f);
    }
    mView->mClouds[5].x = 1000.0f;
    mView->mClouds[9].y = -1000.0f;
    mView->UpdateClouds();
    EXPECT_EQ(mView->mCloudCount, GAMEVIEW_MAX_CLOUDS);
    u32 atBorder = 0;
    for (u32 i = 0; i < GAMEVIEW_MAX_CLOUDS; ++i)
    {
        const TCampaignCloud& cloud = mView->mClouds[i];
        const float step = cloud.speed;
        atBorder +=
            std::fabs(cloud.x - (-100.0f)) < 1e-3f || std::fabs(cloud.y - (16.0f + 100.0f)) < 1e-3f;
        EXPECT_LE(cloud.x, 124.0f + step);
    }
    EXPECT_EQ(atBorder, 2u);
}

TEST_F(MapViewTest, PickingFindsTheGroundUnderThePointerAndSnapsToAnArea)
{
    Load();
    mView->mCameraX = 4.0f;
    mView->mCameraY = 4.0f;
    mView->mZoom = 0.0f;
    mView->mPointerX = 512;
    mView->mPointerY = 384;
    mView->Render(0);
    // The camera looks from the south at its point at height 0: the middle of the screen meets
    // the ground (at height 2) that much nearer the camera.
    EXPECT_NEAR(mView->mHoveredX, 4, 1);
    EXPECT_NEAR(mView->mHoveredY, 4.0f + 2.0f * GAMEVIEW_VIEW_AHEAD / GAMEVIEW_VIEW_DOWN, 1);
    // Between areas the nearest area pixel within 9 is taken, row by row from the top.
    mView->mHoveredX = 9;
    mView->mHoveredY = 9;
    mView->SnapHoveredPixel();
    EXPECT_EQ(gCampaign->GetAreaAt(mView->mHoveredX, mView->mHoveredY), 1);
    EXPECT_EQ(mView->mHoveredX, 7);
    EXPECT_EQ(mView->mHoveredY, 7);
    mView->mHoveredX = -1;
    mView->mHoveredY = -1;
    mView->SnapHoveredPixel();
    EXPECT_EQ(mView->mHoveredX, -1) << "off the ground stays off";
}

TEST_F(MapViewTest, TheQuestHandlerNeedsTheViewAndTheSource)
{
    TUIEvent unknown{0xFFFFFFF0u, 0, 0};
    EXPECT_FALSE(QuestHandler(&unknown));
}

// A map model's ground: a flat GROUND plate at height 3 over the areas, with a hidden mesh.
class ModelTerrainTest : public MapViewTest
{
protected:
    void WriteModel(float height)
    {
        TGltfPrimitive ground;
        ground.positions = {-1, height, 1, 30, height, 1, 30, height, -20, -1, height, -20};
        ground.normals = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
        ground.uvs = {0, 0, 1, 0, 1, 1, 0, 1};
        ground.indices = {0, 1, 2, 0, 2, 3};
        CGltfWriter writer;
        writer.AddStaticMesh("GROUND", ground, "map.tga");
        Write(Folder("@map") + "/map.gr2", writer.Encode());
        std::filesystem::remove(mWorld.Folder() / (Folder("@map") + "/heights.tga"));
    }
    std::string CachePath() const { return mWorld.Folder() / (Folder("@map") + "/heights.dat"); }
    void WriteCache(float value)
    {
        std::string bytes;
        for (u32 i = 0; i < 24 * 16; ++i)
        {
            bytes.append(reinterpret_cast<const char*>(&value), sizeof(value));
        }
        Write(Folder("@map") + "/heights.dat", bytes);
    }
    void Age(const std::string& relative, int seconds)
    {
        const auto path = std::filesystem::path(mWorld.Folder() / relative);
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) +
                                                   std::chrono::seconds(seconds));
    }
};

TEST_F(ModelTerrainTest, ANewerCacheIsReadAndAnOlderOneRebuilt)
{
    WriteModel(3.0f);
    WriteCache(7.0f);
    Age(Folder("@map") + "/heights.dat", 10);
    ASSERT_TRUE(mView->LoadCampaign("@map"));
    ASSERT_NE(mView->mMapModel, nullptr);
    EXPECT_FLOAT_EQ(gCampaign->mHeights[0], 7.0f) << "the cache, no rays";
    EXPECT_FLOAT_EQ(mView->GetGroundHeight(5.0f, -5.0f), 3.0f);
    mView->UnloadCampaign();

    Age(Folder("@map") + "/map.gr2", 20);
    ASSERT_TRUE(mView->LoadCampaign("@map"));
    EXPECT_FLOAT_EQ(gCampaign->mHeights[0], 3.0f) << "rays at the ground";
    EXPECT_FLOAT_EQ(gCampaign->mHeights[24 * 16 - 1], 3.0f);
    mView->UnloadCampaign();
    std::ifstream cache(CachePath(), std::ios::binary);
    float first = 0.0f;
    cache.read(reinterpret_cast<char*>(&first), sizeof(first));
    EXPECT_FLOAT_EQ(first, 3.0f) << "the cache was written again";
    EXPECT_EQ(std::filesystem::file_size(CachePath()), 24u * 16u * 4u);
}

TEST_F(ModelTerrainTest, AShortCacheLeavesTheHeights)
{
    WriteModel(3.0f);
    Write(Folder("@map") + "/heights.dat", "abc");
    Age(Folder("@map") + "/heights.dat", 10);
    ASSERT_TRUE(mView->LoadCampaign("@map"));
    EXPECT_FLOAT_EQ(gCampaign->mHeights[0], 0.0f);
}
} // namespace
