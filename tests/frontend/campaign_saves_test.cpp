// The campaign saves of the load and save screen on the bundled tutorial campaign: saving over
// the new-save entry writes the next number with its title, the saves are listed newest first
// with their titles and times, and leaving a single-player campaign for the main menu writes
// "SAVES\CURRENT.CSF" titled "CurrentSave", while leaving a finished campaign, a skirmish or no
// campaign writes nothing.
#include "bundled_world.h"
#include "campaign/campaign.h"
#include "campaign/quest_manager.h"
#include "common/test_support.h"
#include "kernel/parser_file.h"
#include "ui/ui_edit_box.h"
#include "ui/ui_list_box.h"
#include "ui/ui_manager.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace test
{
namespace
{
// Drives a front end that writes into a temporary user folder, then reads the saves back from
// disk, so the tests check what a file holds and not only what the screen shows. The UI screens
// are opened once for the whole suite, while SetUp gives every test a fresh folder, front end and
// global gCampaign. ShowLoadSave has to come before SaveAs, because it fills the list that decides
// which save is written. Press hands events straight to the front end's handler, without going
// through mouse input.
constexpr const char* CAMPAIGN = "@tutorial";

class CampaignSavesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { sBundled.OpenScreens(); }
    static void TearDownTestSuite() { sBundled.CloseScreens(); }
    void SetUp() override
    {
        // The screens are shared by the whole suite, so a screen left open by an earlier test must
        // be hidden before this one starts.
        gUIManager->HideAllScreens();
        std::filesystem::create_directories(mUser.Path() + "/SAVES");
        mFront = std::make_unique<FolderFrontEnd>(mUser.Path());
        gCampaign = new CCampaign(CAMPAIGN);
        ASSERT_TRUE(gCampaign->IsValid()) << gCampaign->mProblem;
        // The front end keeps the campaign's name in a buffer of its own, apart from gCampaign, so
        // both have to be set.
        snprintf(mFront->mData->mCampaign, sizeof(mFront->mData->mCampaign), "%s", CAMPAIGN);
        mFront->mData->mDifficulty = eDifficultyHard;
    }
    void TearDown() override
    {
        mFront.reset();
        // Deleting null does nothing, so a test that has already deleted the campaign and cleared
        // the pointer still passes through here unharmed.
        delete gCampaign;
        gCampaign = nullptr;
    }

    std::string UserFile(const std::string& name) { return mUser.Path() + "/SAVES/" + name; }
    bool Exists(const std::string& name) { return std::filesystem::exists(UserFile(name)); }
    // The SAVENAME and the campaign of a written save.
    std::u16string SavedTitle(const std::string& name)
    {
        CParserFile file(UserFile(name).c_str(), true, eParserOutsideFile);
        // Starts zeroed, so a file without a global chunk gives an empty title.
        char16_t title[SAVE_TITLE_SAVED_CHARS + 1] = {};
        if (file.mGlobalChunk != nullptr)
        {
            file.GetBinary(file.mGlobalChunk, "SAVENAME", title, SAVE_TITLE_BYTES);
        }
        return title;
    }
    CUIListBox* List() { return static_cast<CUIListBox*>(gUIManager->FindObject("LSLIST")); }
    void Press(const char* name)
    {
        CUIObject* control = gUIManager->FindObject(name);
        // A failed ASSERT in a helper returns from the helper only; the calling test runs on.
        ASSERT_NE(control, nullptr) << name;
        TUIEvent event{control->mId, 0, 0};
        mFront->HandleLoadSaveEvent(&event);
    }
    // Reports the text before the save button, as a player would type first and press afterwards.
    // Which save is written depends on the list's selection at that moment.
    void SaveAs(const char16_t* title)
    {
        CUIEditBox* box = static_cast<CUIEditBox*>(gUIManager->FindObject("LSTEXT"));
        CWideString text;
        text.Set(title);
        box->SetText(&text);
        Press("LSTEXT");
        Press("LSSAVE");
    }

    inline static BundledWorld sBundled;
    TempFolder mUser;
    std::unique_ptr<FolderFrontEnd> mFront;
};

TEST_F(CampaignSavesTest, SavingTheNewEntryWritesTheNextNumberUnderItsTitle)
{
    mFront->ShowLoadSave(LOAD_SAVE_CAMPAIGN, LOAD_SAVE_FLAG_SAVE);
    ASSERT_EQ(List()->mItems.NumElements(), 1u) << "the new-save entry alone";
    SaveAs(u"Before the woods");
    EXPECT_TRUE(Exists("1.LSF"));
    EXPECT_EQ(SavedTitle("1.LSF"), u"Before the woods");
    EXPECT_FALSE(gUIManager->IsScreenShown(LOAD_SAVE_SCREEN));
    // The next save takes number 2 and the list shows both with their times.
    mFront->ShowLoadSave(LOAD_SAVE_CAMPAIGN, LOAD_SAVE_FLAG_SAVE);
    ASSERT_EQ(List()->mItems.NumElements(), 2u);
    // The new-save entry comes after the existing saves, and its value joins the number it will
    // take, here 2, with a flag bit.
    EXPECT_EQ(List()->mItems[1].value, 2u | SAVE_NEW_ENTRY);
    const std::u16string listed = List()->mItems[0].text.GetText();
    // Searching backwards from position 0 matches only a prefix, so the time that follows is not
    // compared.
    EXPECT_EQ(listed.rfind(u"Before the woods : ", 0), 0u) << "the title and the time";
    SaveAs(u"A title far longer than the thirty-one characters a save keeps");
    EXPECT_EQ(SavedTitle("2.LSF"), u"A title far longer than the thi");
    // Saving over the first entry overwrites it without a question.
    mFront->ShowLoadSave(LOAD_SAVE_CAMPAIGN, LOAD_SAVE_FLAG_SAVE);
    ASSERT_EQ(List()->mItems.NumElements(), 3u);
    // Finds save 1 by its number, so the order of two saves written moments apart does not matter.
    // The loop stops before index 2, the new-save entry.
    for (u32 i = 0; i < 2; ++i)
    {
        if ((List()->mItems[i].value & SAVE_NUMBER_MASK) == 1)
        {
            List()->mSelection = s32(i);
        }
    }
    // The selection was set directly in the list, so the handler is told of it here.
    Press("LSLIST");
    SaveAs(u"After the woods");
    EXPECT_EQ(SavedTitle("1.LSF"), u"After the woods");
    // Save 3 would exist if the title had gone to the new-save entry instead.
    EXPECT_FALSE(Exists("3.LSF"));
}

TEST_F(CampaignSavesTest, LeavingASinglePlayerCampaignSavesItAsTheCurrentSave)
{
    mFront->ReturnToMainMenu();
    ASSERT_TRUE(Exists("CURRENT.CSF"));
    EXPECT_EQ(SavedTitle("CURRENT.CSF"), u"CurrentSave");
    CParserFile file(UserFile("CURRENT.CSF").c_str(), true, eParserOutsideFile);
    const char* campaign = nullptr;
    ASSERT_TRUE(file.GetString(file.mGlobalChunk, "CAMPAIGN", &campaign));
    EXPECT_STREQ(campaign, CAMPAIGN);
    EXPECT_TRUE(gUIManager->IsScreenShown(MAIN_MENU_BUTTONS));
}

TEST_F(CampaignSavesTest, LeavingAFinishedCampaignASkirmishOrNoCampaignWritesNothing)
{
    // The campaign is still unfinished here, so the skirmish flag alone prevents the save. The
    // call also clears the flag, which leaves the next case to depend on the quest variable alone.
    mFront->mSkirmish = 1;
    mFront->ReturnToMainMenu();
    EXPECT_FALSE(Exists("CURRENT.CSF")) << "a skirmish";
    EXPECT_EQ(mFront->mSkirmish, 0);
    ASSERT_TRUE(gCampaign->mQuestManager->SetVariable(ENDED_CAMPAIGN_VARIABLE, 1));
    mFront->ReturnToMainMenu();
    EXPECT_FALSE(Exists("CURRENT.CSF")) << "a finished campaign";
    delete gCampaign;
    gCampaign = nullptr;
    mFront->ReturnToMainMenu();
    EXPECT_FALSE(Exists("CURRENT.CSF")) << "no campaign";
    // With no campaign object and no name, even a direct save call returns false and creates no
    // file.
    mFront->mData->mCampaign[0] = 0;
    EXPECT_FALSE(mFront->SaveCampaignFile("SAVES\\5.LSF", u"Nothing"));
    EXPECT_FALSE(Exists("5.LSF"));
}
} // namespace
} // namespace test
