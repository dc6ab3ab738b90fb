// The skirmish set-up's own operations on the bundled UI files and rules (null adapter): the side
// picker stepping through the sides playable in skirmish and showing the side's name and
// shield, the difficulty buttons, and the quest panel's go button by the player's army and, in
// a two-player game, the peer's readiness.
#include "bundled_world.h"
#include "common/test_support.h"
#include "engine/texture.h"
#include "engine/texture_cache.h"
#include "engine/tga.h"
#include "frontend/front_end.h"
#include "gamedata/side_data.h"
#include "kernel/string_store.h"
#include "ui/ui_button.h"
#include "ui/ui_manager.h"
#include "ui/ui_text.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace test
{
namespace
{
// Calls the skirmish set-up's operations straight on a front end, without going through presses,
// and reads the result from the controls, from mLimits or from the side passed in. The screens are
// opened once for the suite, and the side table is a global that MakeSides rewrites. SetUp
// therefore copies the table and TearDown puts it back, so that each test begins with the bundled
// sides. Tests on the picker itself make their own sides, while those on names and pictures use
// the bundled ones.
constexpr const char* GO_BUTTON = "QUESTTEXTGO";
// The id of the stand-by screen's root; its button takes the next one, so both must stay clear of
// the ids of loaded screens.
constexpr u32 TEST_SCREEN_ID = 0x7e570200;
constexpr s32 TEST_SCREEN_LEVEL = 3;

// A front end with its own game data, whose overrides do nothing the tests look at.
class SetUpFrontEnd : public CFrontEnd
{
public:
    // Made here and deleted in the destructor, before the base class's destructor runs.
    SetUpFrontEnd() { mData = new CGameData(); }
    ~SetUpFrontEnd() override { delete mData; }
    void UpdateMainMenuButtons() override {}
    void GetUserPath(const char* name, char* path) override
    {
        snprintf(path, MAX_PATH, "%s", name);
    }
    void SetView() override {}
    void RefreshCardWheel(bool) override {}
    void ChooseDifficulty(s32) override {}
    void ToggleCampaignLosses() override {}
    void ContinueCampaign(const char*) override {}
    bool LoadCampaignSave(const char*) override { return false; }
};

// Keeps the bundled screens for the suite and a new front end for each test, and guards the global
// side table around each one.
class SkirmishSetUpTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sBundled.OpenScreens();
        // The quest panel's go button, where the quest panel's screen does not bring its own.
        if (gUIManager->FindObject(GO_BUTTON) == nullptr)
        {
            CUIObject* root = new CUIObject(TEST_SCREEN_ID, nullptr);
            root->SetName("TESTQUESTPANEL");
            gUIManager->AddScreen(root, TEST_SCREEN_LEVEL, 0);
            CUIButton* go = new CUIButton(root, TEST_SCREEN_ID + 1, 0, 0, 100, 40, "button.tga");
            go->mType = eUITypeButton;
            // UpdateQuestGoButton is checked through this name, so the button must carry it
            // whichever screen it comes from.
            go->SetName(GO_BUTTON);
        }
    }
    static void TearDownTestSuite() { sBundled.CloseScreens(); }
    void SetUp() override
    {
        gUIManager->HideAllScreens();
        mFront = std::make_unique<SetUpFrontEnd>();
        mOldSideCount = gSideData->mNumSides;
        // The whole array is kept, not just the sides in use, because MakeSides can write past the
        // bundled count.
        mOldSides.assign(gSideData->mSides, gSideData->mSides + MAX_SIDES);
    }
    void TearDown() override
    {
        // Count and entries go back together; one without the other would leave later tests with
        // sides that do not match the number.
        gSideData->mNumSides = mOldSideCount;
        std::copy(mOldSides.begin(), mOldSides.end(), gSideData->mSides);
        mFront.reset();
    }

    // Sides 0 to count - 1 (named and coloured after the bundled ones), those listed playable in
    // skirmish.
    void MakeSides(u32 count, const std::vector<u32>& playable) const
    {
        gSideData->mNumSides = count;
        for (u32 i = 0; i < count; ++i)
        {
            // Bundled sides are repeated when count is larger. With three of them, side 3 is a
            // copy of side 0 and side 4 a copy of side 1, so made sides are told apart by index
            // and not by name.
            gSideData->mSides[i] = mOldSides[i % mOldSideCount];
            // The copy brings the bundled flag along, so it is cleared here and set below for the
            // listed sides. Each number in playable must be below count.
            gSideData->mSides[i].mSkirmishFlags = 0;
        }
        for (u32 side : playable)
        {
            gSideData->mSides[side].mSkirmishFlags = 1;
        }
    }
    static CUIButton* Button(const char* name)
    {
        CUIObject* control = gUIManager->FindObject(name);
        EXPECT_NE(control, nullptr) << name;
        // A missing control is compared as eUITypeMax, which fails the check without reading
        // through a null pointer. EXPECT is used because ASSERT cannot stand in a function that
        // returns a value.
        EXPECT_EQ(control != nullptr ? control->mType : eUITypeMax, eUITypeButton) << name;
        return static_cast<CUIButton*>(control);
    }
    static std::u16string Text(const char* name)
    {
        CUIObject* control = gUIManager->FindObject(name);
        EXPECT_NE(control, nullptr) << name;
        // An empty text is returned for a missing control or one of another type, as the cast
        // below is right for text controls only.
        if (control == nullptr || control->mType != eUITypeText)
        {
            return u"";
        }
        const CWideString& text = static_cast<CUIText*>(control)->mText;
        return std::u16string(text.mText, text.mLength);
    }

    static BundledWorld sBundled;
    std::unique_ptr<SetUpFrontEnd> mFront;
    u32 mOldSideCount = 0;
    std::vector<TSideDef> mOldSides;
};

BundledWorld SkirmishSetUpTest::sBundled;

TEST_F(SkirmishSetUpTest, TheSidePickerStepsThroughTheSidesPlayableInSkirmish)
{
    // From no selection the picker goes to 1, then over 2 to 3, then past the end and over 0 back
    // to 1. The gaps make it skip sides at the start, in the middle and at the end.
    MakeSides(5, {1, 3});
    s32 side = NONE_SELECTED;
    std::vector<s32> sides;
    for (int press = 0; press < 3; ++press)
    {
        mFront->NextSkirmishSide("SkirmishScenarioEnemy", &side);
        sides.push_back(side);
    }
    EXPECT_EQ(sides, (std::vector<s32>{1, 3, 1}));
}

TEST_F(SkirmishSetUpTest, TheChosenSideShowsItsNameAndShield)
{
    s32 side = NONE_SELECTED;
    // The name passed is a stem: the picker fills the controls of that name with "Text" and
    // "Button" added.
    mFront->NextSkirmishSide("SkirmishScenarioEnemy", &side);
    ASSERT_GE(side, 0);
    const TSideDef* chosen = gSideData->GetSide(u32(side));
    // The name is looked up as the side's prefix followed by "_NAME", so the test follows the
    // bundled strings and holds no side name of its own.
    const std::string tag = std::string(chosen->mStringPrefix) + "_NAME";
    EXPECT_EQ(Text("SkirmishScenarioEnemyText"),
              std::u16string(gStringStore->GetString(tag.c_str())));
    CUIButton* button = Button("SkirmishScenarioEnemyButton");
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->mTexture, nullptr);
    const std::string shield = "SIDESHIELD" + std::to_string(chosen->mUIColourIndex) + ".TGA";
    // The file name has no folder, so the UI folder must be on the texture path while it is looked
    // up. It is popped straight after, so that later lookups are not changed.
    PushTexturePath(UI_TEXTURE_FOLDER);
    CVTexture* expected = GetTexture(shield.c_str(), 0, -1, false);
    PopTexturePath();
    // The same picture is expected to give the same texture pointer, so comparing pointers
    // compares pictures.
    EXPECT_EQ(button->mTexture, expected) << shield;
    // Another side's shield is another picture.
    const s32 before = side;
    mFront->NextSkirmishSide("SkirmishScenarioEnemy", &side);
    // Needs at least two playable sides among the bundled ones; with one the picker would stay and
    // the last check would mean nothing.
    ASSERT_NE(side, before);
    EXPECT_NE(button->mTexture, expected);
}

TEST_F(SkirmishSetUpTest, WithoutAnySidePlayableAChosenSideStays)
{
    // First only side 2 qualifies and is picked from no selection. Then its flag is cleared as
    // well, and the picker has to give up its search and keep 2.
    MakeSides(4, {2});
    s32 side = NONE_SELECTED;
    mFront->NextSkirmishSide("LSSide", &side);
    EXPECT_EQ(side, 2);
    gSideData->mSides[2].mSkirmishFlags = 0;
    mFront->NextSkirmishSide("LSSide", &side);
    EXPECT_EQ(side, 2) << "no other side qualifies";
}

TEST_F(SkirmishSetUpTest, NoSidePlayableAtAllStopsTheProgram)
{
    MakeSides(3, {});
    // The difference from the test before is the missing selection: there is no side to stay on,
    // so the program stops.
    s32 side = NONE_SELECTED;
    // The call runs in a child process, so its end does not end the test run.
    EXPECT_DEATH(mFront->NextSkirmishSide("LSSide", &side),
                 "Failed to find a valid Skirmish Side.");
}

TEST_F(SkirmishSetUpTest, TheDifficultyButtonShowsTheChoiceAndABadValueIsEasy)
{
    const char* buttons[] = {"SKIRMISHSCENARIOEASY", "SKIRMISHSCENARIOMEDIUM",
                             "SKIRMISHSCENARIOHARD"};
    // 0 to 2 are kept as given. 5 and -1 lie on either side of that range and both become 0.
    const struct
    {
        s32 given, kept;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {5, 0}, {-1, 0}};
    for (const auto& c : cases)
    {
        mFront->SetSkirmishDifficulty(c.given);
        EXPECT_EQ(mFront->mLimits.mSkirmishDifficulty, c.kept) << c.given;
        for (s32 b = 0; b < 3; ++b)
        {
            // All three buttons are checked each time, so a button still selected from the case
            // before would be found.
            EXPECT_EQ(Button(buttons[b])->mSelected, b == c.kept ? 1 : 0) << c.given << " " << b;
        }
    }
}

// The mean brightness of a row of a button picture's state cell (cell x, cell y of its 2 x 2
// sheet), across the cell's middle.
float CellBrightness(const CVTexture& sheet, u32 cellX, u32 cellY)
{
    // The cells are taken as square, so half the width serves for their height as well.
    const u32 cell = sheet.mWidth / 2;
    const u32 y = cellY * cell + cell / 2;
    float sum = 0.0f;
    // An eighth of the cell is left out at each end to keep its border out of the mean. For a cell
    // of 64 that is x from 8 to 55, 48 pixels.
    for (u32 x = cellX * cell + cell / 8; x < cellX * cell + cell - cell / 8; ++x)
    {
        u8 r = 0, g = 0, b = 0, a = 0;
        GetPixel(&sheet, x, y, &r, &g, &b, &a);
        // The usual luma weights, which add up to 1, so the result lies between 0 for black and
        // 255 for white. Alpha is read but not used.
        sum += 0.299f * float(r) + 0.587f * float(g) + 0.114f * float(b);
    }
    // The number of pixels the loop visits, with the same rounding of cell / 8: 64 - 2 * 8 = 48.
    return sum / float(cell - 2 * (cell / 8));
}

// The chosen strength is seen at a glance: each difficulty button draws the chosen state from a
// cell of its picture far brighter than the cells its neighbours show (the pushed look of the
// common button differed from the plain one by a shade).
TEST_F(SkirmishSetUpTest, TheChosenDifficultyStandsOutFromTheOthers)
{
    // On the scale of 0 to 255 that CellBrightness returns.
    constexpr float LEAST_DIFFERENCE = 40.0f;
    const char* buttons[] = {"SKIRMISHSCENARIOEASY", "SKIRMISHSCENARIOMEDIUM",
                             "SKIRMISHSCENARIOHARD"};
    PushTexturePath(UI_TEXTURE_FOLDER);
    CVTexture* choice = GetTexture("choice_button.tga", 0, -1, false);
    PopTexturePath();
    for (const char* name : buttons)
    {
        // All three buttons must use the one picture measured below, or the measurement would say
        // nothing about them.
        EXPECT_EQ(Button(name)->mTexture, choice) << name;
    }
    // The test reads the pixels from a sheet of its own, loaded apart from the cached texture and
    // freed at the end.
    CVTexture sheet = {};
    LoadTGA(&sheet, "DATA\\UI\\TEXTURES\\choice_button.tga");
    ASSERT_GT(sheet.mWidth, PLACEHOLDER_IMAGE_SIZE) << "the bundled picture";
    // Cell (0, 1), the lower left one, is the chosen state. It is compared with (0, 0), the plain
    // one, and (1, 0), the one under the pointer.
    const float chosen = CellBrightness(sheet, 0, 1);
    EXPECT_GT(chosen - CellBrightness(sheet, 0, 0), LEAST_DIFFERENCE) << "plain";
    EXPECT_GT(chosen - CellBrightness(sheet, 1, 0), LEAST_DIFFERENCE) << "under the pointer";
    sheet.Free();
}

TEST_F(SkirmishSetUpTest, TheGoButtonWaitsForTheArmyAndInATwoPlayerGameForThePeer)
{
    // Without an army the button stays off. Alone, the peer's flag does not matter. In a
    // two-player game side 0 waits until the peer is ready, while side 1 can go only as long as
    // the flag is not set: {true, false, true, false} is enabled and {true, false, true, true} is
    // not.
    const struct
    {
        bool twoPlayer, side0, armyChosen, peerReady, enabled;
    } cases[] = {
        {false, true, false, false, false}, {false, true, true, false, true},
        {false, true, true, true, true},    {true, true, true, false, false},
        {true, true, true, true, true},     {true, false, true, false, true},
        {true, false, true, true, false},   {true, false, false, false, false},
    };
    for (const auto& c : cases)
    {
        mFront->mTwoPlayer = c.twoPlayer;
        mFront->mLocalSide0 = c.side0;
        mFront->mArmyChosen = c.armyChosen;
        mFront->mPeerReady = c.peerReady;
        // The button is first put in the opposite state, so an update that changes nothing fails
        // in every case.
        gUIManager->SetEnabledByName(GO_BUTTON, !c.enabled, true);
        mFront->UpdateQuestGoButton();
        EXPECT_EQ(gUIManager->IsEnabledByName(GO_BUTTON), c.enabled)
            << c.twoPlayer << c.side0 << c.armyChosen << c.peerReady;
    }
}
} // namespace
} // namespace test
