// The data set's campaigns: a tutorial, a main campaign, a skirmish and a two-player campaign,
// each loading whole (map, texts, quests, variables) with every file its quests, scenarios and
// lists name in place; and the main campaign played through to its end on either branch.
#include "bundled_fixture.h"
#include "campaign/campaign.h"
#include "campaign/game_data.h"
#include "campaign/quest_manager.h"
#include "campaign/scenario.h"
#include "kernel/parser_file.h"
#include "kernel/script_helper.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
// Start puts one campaign at a time into the global gCampaign, and the tests then check the loaded
// data against the files and texts it names. The reference that Start returns is good only until
// the next Start or TearDown.
class BundledCampaigns : public test::BundledData
{
protected:
    // Start replaces the cards in the shared gSideData, so the default ones are loaded again for
    // whatever test comes next. The null lets the next Start delete gCampaign without harm.
    void TearDown() override
    {
        delete gCampaign;
        gCampaign = nullptr;
        gSideData->LoadCards(DEFAULT_CARDS_FILE);
    }
    // Loads a campaign as its start does: its cards, then its map, texts and quests.
    CCampaign& Start(const std::string& name)
    {
        gSideData->LoadCards(("DATA\\CAMPAIGNS\\" + name + "\\CARDS.TXT").c_str());
        delete gCampaign;
        gCampaign = new CCampaign(name.c_str());
        return *gCampaign;
    }
    static bool HasText(const std::string& tag)
    {
        return gStringStore->FindEntry(tag.c_str()) != nullptr;
    }
    // Gives the game's own form of path, with backslashes. Code that goes straight to the file
    // system needs the real folder with forward slashes instead.
    static std::string Folder(const std::string& name) { return "DATA\\CAMPAIGNS\\" + name + "\\"; }
};

TEST_F(BundledCampaigns, TheDataSetHasACampaignOfEveryKind)
{
    std::set<char> kinds;
    for (const std::string& name : Campaigns())
    {
        // The first character tells the kind. Any name without one of the three marks is counted
        // as 'n', so "northmarch" lands there for its missing mark and not for its first letter.
        kinds.insert(name[0] == '@' || name[0] == '$' || name[0] == '#' ? name[0] : 'n');
    }
    EXPECT_EQ(kinds, (std::set<char>{'@', '$', '#', 'n'}));
}

TEST_F(BundledCampaigns, EveryCampaignLoadsWithEveryFileItNames)
{
    for (const std::string& name : Campaigns())
    {
        SCOPED_TRACE(name);
        // Must exist before Start, because the notes on unused variables that are counted further
        // down are written while the campaign loads.
        test::LogCapture log;
        CCampaign& campaign = Start(name);
        ASSERT_TRUE(campaign.IsValid()) << campaign.mProblem;
        EXPECT_EQ(campaign.mWidth, 256);
        EXPECT_GE(campaign.mHeight, campaign.mWidth) << "as tall as its width's power of two";
        EXPECT_TRUE(HasText("IDS_CAMPAIGN_TEXT"));
        EXPECT_TRUE(Exists(Folder(name) + "clouds.tga"));
        EXPECT_TRUE(Exists(Folder(name) + "ICON.TGA"));
        EXPECT_TRUE(Exists(Folder(name) + "intro.avi"));
        EXPECT_TRUE(Exists(Folder(name) + "MOVIES\\END.AVI"));
        EXPECT_TRUE(Exists(Folder(name) + "AUDIO\\END.MP3"));
        EXPECT_TRUE(Exists(Folder(name) + "map.tga"));
        // std::filesystem needs a real path from the data folder, in the case and with the slashes
        // used on disk.
        const std::string folder = test::gBundledData + "/data/campaigns/" + name + "/";
        if (campaign.HasMapModel())
        {
            // The map view reads the cache only when it is newer than the model.
            namespace fs = std::filesystem;
            ASSERT_TRUE(Exists(Folder(name) + "heights.dat"));
            // One float for each map point and nothing else: a map of 256 by 256 needs 256 * 256 *
            // 4 = 262144 bytes.
            EXPECT_EQ(fs::file_size(folder + "heights.dat"),
                      size_t(campaign.mWidth) * campaign.mHeight * sizeof(float));
            EXPECT_GT(fs::last_write_time(folder + "heights.dat"),
                      fs::last_write_time(folder + "map.gr2"));
        }
        else
        {
            EXPECT_TRUE(Exists(Folder(name) + "heights.tga"));
        }
        CParserFile limits((Folder(name) + "limits.txt").c_str(), true);
        for (const char* key : {"LEFT", "RIGHT", "TOP", "BOTTOM", "ZOOMMIN", "ZOOMMAX"})
        {
            float value = -1;
            // The return value is what counts: it tells whether the key is there, whatever number
            // it holds.
            EXPECT_TRUE(limits.GetFloat(limits.mGlobalChunk, key, &value)) << key;
        }
        CParserFile music((Folder(name) + "MUSIC.TXT").c_str(), true);
        ASSERT_NE(music.mGlobalChunk, nullptr);
        EXPECT_GE(music.mGlobalChunk->mLineCount, 6u) << "battle, victory and defeat are 3 to 5";
        for (u32 i = 0; i < music.mGlobalChunk->mLineCount; ++i)
        {
            // The tag of each line is the name of a track, without folder or ending.
            const std::string track = music.mGlobalChunk->mLines[i].mTag;
            EXPECT_TRUE(Exists("data\\music\\" + track + ".mp3")) << track;
        }
        auto army = std::make_unique<CGameData>();
        char problem[GAME_DATA_PROBLEM_SIZE] = {};
        EXPECT_TRUE(
            army->LoadArmy((Folder(name) + "STARTING.SAV").c_str(), problem, sizeof(problem)))
            << problem;
        EXPECT_GT(army->mArmy.mSquadCount, 0u);
        // Every variable is tested and altered by some quest: the only note is the one on
        // "$$ENDED_CAMPAIGN", which the game alone sets.
        const std::string text = log.Text();
        u32 notes = 0;
        // Each search starts one character after the last hit, so every note is counted once and
        // the loop always moves on.
        for (size_t at = text.find("QUEST:  Variable ("); at != std::string::npos;
             at = text.find("QUEST:  Variable (", at + 1))
        {
            ++notes;
        }
        EXPECT_EQ(notes, 1u) << text;
        // Together with the count of one, this shows that the expected note is there and that no
        // other variable has one.
        EXPECT_TRUE(log.Has("QUEST:  Variable ($$ENDED_CAMPAIGN) is unused")) << text;
    }
}

TEST_F(BundledCampaigns, EveryQuestHasItsAreaTextsMovieBattlesAndArmy)
{
    for (const std::string& name : Campaigns())
    {
        SCOPED_TRACE(name);
        CCampaign& campaign = Start(name);
        ASSERT_TRUE(campaign.IsValid()) << campaign.mProblem;
        const CQuestList& quests = campaign.mQuestManager->mQuests;
        EXPECT_GE(quests.NumElements(), 3u);
        for (u32 i = 0; i < quests.NumElements(); ++i)
        {
            const CQuest& quest = *quests[i];
            SCOPED_TRACE(quest.mName);
            EXPECT_TRUE(campaign.AreaExists(u32(quest.mArea)));
            // The tags are built from the quest's data: area 7 needs IDS_AREADESC7, and a text id
            // needs itself and the same id with "_TEXT" added.
            EXPECT_TRUE(HasText("IDS_AREADESC" + std::to_string(quest.mArea)));
            EXPECT_TRUE(HasText(quest.mTextId));
            EXPECT_TRUE(HasText(std::string(quest.mTextId) + "_TEXT"));
            EXPECT_TRUE(Exists(Folder(name) + "Movies\\" + quest.mMovie + ".avi"));
            EXPECT_TRUE(Exists(Folder(name) + "Audio\\" + quest.mMovie + ".mp3"));
            // A null here means that the quest names no army of its own to load.
            if (quest.mResetArmy != nullptr)
            {
                auto army = std::make_unique<CGameData>();
                char problem[GAME_DATA_PROBLEM_SIZE] = {};
                EXPECT_TRUE(army->LoadArmy((Folder(name) + quest.mResetArmy).c_str(), problem,
                                           sizeof(problem)))
                    << problem;
            }
            for (u32 b = 0; b < quest.BattleCount(); ++b)
            {
                if (quest.mPostBattle[b])
                {
                    // The number is the battle's place in the quest, from 0, so a text after the
                    // second battle ends in "_POST1". It is asked for only where the battle is
                    // marked as having one.
                    EXPECT_TRUE(HasText(std::string(quest.mTextId) + "_POST" + std::to_string(b)));
                }
                // A new capture for each battle, so that a warning found below comes from loading
                // this scenario.
                test::LogCapture log;
                auto scenario = std::make_unique<CScenario>();
                char problem[SCENARIO_PROBLEM_SIZE] = {};
                const std::string path = Folder(name) + "scenarios\\" + quest.mBattles[b] + ".WSS";
                // The rest of the pass reads the scenario's fields, so a failed load ends the test
                // here with the loader's own message.
                ASSERT_TRUE(scenario->Load(path.c_str(), problem, sizeof(problem))) << problem;
                EXPECT_FALSE(log.Has("WARNING")) << log.Text();
                for (u32 r = 0; r < scenario->mRewardCount; ++r)
                {
                    EXPECT_TRUE(
                        HasText("IDS_REWARD" + std::to_string(scenario->mRewards[r].mTextNumber)));
                }
                // Checks both directions: scenarios of '$' and '#' campaigns must have the
                // skirmish flag, and those of the other campaigns must not.
                EXPECT_EQ(scenario->mSkirmish != 0, name[0] == '$' || name[0] == '#');
            }
        }
    }
}

TEST_F(BundledCampaigns, TheTutorialSaysSoAndEndsTheCampaign)
{
    CCampaign& campaign = Start("@tutorial");
    ASSERT_TRUE(campaign.IsValid()) << campaign.mProblem;
    EXPECT_EQ(campaign.mQuestManager->mTutorial, 1);
    bool ends = false;
    for (u32 i = 0; i < campaign.mQuestManager->mQuests.NumElements(); ++i)
    {
        // One quest that ends the campaign is enough, for whichever side it does so.
        ends = ends || campaign.mQuestManager->mQuests[i]->mEndCampaignSide != END_CAMPAIGN_NONE;
    }
    EXPECT_TRUE(ends);
}

// Plays the main campaign: every step takes the first quest on offer that is not repeatable (the
// quest of the named choice first when it is on offer), until the campaign ends.
std::vector<std::string> PlayThrough(CQuestManager& quests, const char* choice)
{
    std::vector<std::string> played;
    // The limit of 40 steps keeps a campaign that never ends from hanging the test. The caller
    // then sees that HasCampaignEnded is still false.
    for (int step = 0; step < 40 && !quests.HasCampaignEnded(); ++step)
    {
        CQuest* next = nullptr;
        // Goes through the areas 1 to 255 in order, so "first on offer" means the lowest area and
        // then the order within its list.
        for (s32 area = 1; area < 256; ++area)
        {
            KernelArray<CQuest*> offered;
            quests.GetAvailableQuests(area, &offered);
            for (u32 i = 0; i < offered.NumElements(); ++i)
            {
                const bool chosen = strcmp(offered[i]->mName, choice) == 0;
                // The named choice replaces a quest already picked, while any other is taken only
                // when nothing has been picked yet. If area 2 offers some quest and area 5 the
                // choice, the choice is played. It is also taken if repeatable, which the others
                // may not be.
                if (chosen || (next == nullptr && !offered[i]->mRepeatable))
                {
                    next = offered[i];
                }
            }
        }
        // Nothing is left but repeatable quests, or none at all. The list played so far is
        // returned, and the campaign counts as not ended.
        if (next == nullptr)
        {
            break;
        }
        played.push_back(next->mName);
        // Completing the quest changes what is on offer, so the next step asks every area again.
        quests.CompleteQuest(next);
    }
    return played;
}

TEST_F(BundledCampaigns, TheMainCampaignBranchesAndEndsEitherWay)
{
    // Declared outside the loop to gather the pass battles of both runs, since the final check is
    // about the two branches together.
    std::set<std::string> passes;
    for (const char* choice : {"SAREMI_ALLY", "SAREMI_REFUSE"})
    {
        SCOPED_TRACE(choice);
        CCampaign& campaign = Start("northmarch");
        ASSERT_TRUE(campaign.IsValid()) << campaign.mProblem;
        EXPECT_GE(campaign.mQuestManager->mQuests.NumElements(), 8u);
        const std::vector<std::string> played = PlayThrough(*campaign.mQuestManager, choice);
        EXPECT_TRUE(campaign.mQuestManager->HasCampaignEnded()) << played.size();
        ASSERT_FALSE(played.empty());
        EXPECT_EQ(played.back(), "JARLS_HALL");
        for (const std::string& quest : played)
        {
            // rfind with position 0 can match only at the start of the name, which makes this a
            // test for the prefix.
            if (quest.rfind("PASS_", 0) == 0)
            {
                passes.insert(quest);
            }
        }
        delete gCampaign;
        gCampaign = nullptr;
    }
    // Both battles must have turned up over the two runs and no third one. If the choice had no
    // effect, the set would lack one of the names.
    EXPECT_EQ(passes, (std::set<std::string>{"PASS_ALONE", "PASS_RIDERS"}))
        << "the Saremi choice decides the battle of the pass";
}
} // namespace
