// The rule tables object: name lookups, accessor bounds and the documentation files.
#include "gamedata/autodocs.h"
#include "rule_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using RuleTest = test::RuleTest;
using RuleDeathTest = test::RuleTest;

// Checks the rule tables object on hand-filled records, and the documentation files by reading
// back what their writers produce. The lookup tests put addons straight into the tables through
// AddAddon, so no rule file is parsed, then ask for them by name, kind and index. The
// documentation tests call a writer directly or go through LoadSkills, which writes only when its
// tweak is set. The fixture sets the file opener, battle tables and tweak for each test and resets
// them afterwards.
bool EndsWith(const std::string& text, const std::string& end)
{
    // The size test must come first: with a shorter text the unsigned subtraction would wrap and
    // compare would throw.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Each kind owns a block of MAX_KALDER_ADDONS records in one flat array, and the kind's count
// gives the next free place. Neither the count nor the name's length is checked here.
void AddAddon(CSideData& sides, u32 type, const char* name)
{
    TAddonDef& addon = sides.mAddons[type * MAX_KALDER_ADDONS + sides.mAddonCount[type]];
    strcpy(addon.mName, name);
    // The post-increment stores the old count as the index, so the third weapon gets 2 and the
    // count becomes 3.
    addon.mIndex = sides.mAddonCount[type]++;
}

// The weapons are Spear 0, BOW 1 and SPEAR 2. FindAddon yields the last match, 2, while
// GetAddonByName yields the first, record 0; both ignore case and stay within the kind asked for.
TEST_F(RuleTest, AddonLookupsFindTheLastOrTheFirstOfAName)
{
    CSideData& sides = Sides();
    AddAddon(sides, eatWeapon, "Spear");
    AddAddon(sides, eatWeapon, "BOW");
    AddAddon(sides, eatWeapon, "SPEAR");
    AddAddon(sides, eatShield, "spear");
    EXPECT_EQ(sides.FindAddon(eatWeapon, "spear"), 2);
    EXPECT_EQ(sides.GetAddonByName(eatWeapon, "spear"), sides.GetAddon(eatWeapon, 0));
    EXPECT_EQ(sides.FindAddon(eatShield, "SPEAR"), 0);
    EXPECT_EQ(sides.GetAddonByName(eatShield, "Spear"), sides.GetAddon(eatShield, 0));
    EXPECT_EQ(sides.FindAddon(eatShield, "BOW"), -1);
    EXPECT_EQ(sides.GetAddonByName(eatShield, "BOW"), nullptr);
}

TEST_F(RuleTest, SquadTypesComeFromTheBattleTablesAndMatchInAnyCase)
{
    CSideData& sides = Sides();
    EXPECT_EQ(sides.FindSquadType("horse"), 1);
    EXPECT_EQ(sides.FindSquadType("SWORD"), 3);
    EXPECT_EQ(sides.FindSquadType("PIKE"), -1);
}

TEST_F(RuleDeathTest, AddonAccessorsCheckKindAndIndex)
{
    // With one shield stored, index 1 is the first out of range.
    CSideData& sides = Sides();
    AddAddon(sides, eatShield, "ROUND");
    EXPECT_DEATH(sides.GetAddon(eatShield, 1), test::LiteralRegex("index < mAddonCount[type]"));
    EXPECT_DEATH(sides.GetAddon(eatMaxKalderAddons, 0),
                 test::LiteralRegex("type < eatMaxKalderAddons"));
    EXPECT_DEATH(sides.FindAddon(2, "ROUND"), test::LiteralRegex("type < eatMaxKalderAddons"));
}

TEST_F(RuleTest, SquadDocsListEveryTagAndStat)
{
    // The fixture has the tweak at 0, so a direct call to the writer does not depend on it.
    WriteSquadDocs();
    const std::string header = "// AUTODOC generated file\n//\n// Note that a * means that a tag "
                               "can be used more than once\n\n";
    std::string squads = test::ReadWholeFile(UserFolder() + "/AUTODOCS/SQUADDEFS.TXT");
    EXPECT_EQ(squads.substr(0, header.size()), header);
    EXPECT_NE(squads.find("//Squad Type as defined in the proxysquad file\nType\n\n//A tag to "
                          "identify the squad\nName\n\n"),
              std::string::npos);
    EXPECT_TRUE(EndsWith(squads, "\n\n//Is this a defensive squad, which will never attack, "
                                 "tries to avoid, the enemy\nDefensive\n\n"));
    std::string stats = test::ReadWholeFile(UserFolder() + "/AUTODOCS/SQUADSTATS.TXT");
    // Comparing the whole file, built by a lambda called on the spot, catches missing, extra and
    // reordered stats alike.
    EXPECT_EQ(
        stats, header +
                   []
                   {
                       std::string entries;
                       for (int stat = 0; stat < eStatMaxStats; ++stat)
                       {
                           entries += std::string("//") + gStatDescriptions[stat] + "\n" +
                                      gStatNames[stat] + "\n\n";
                       }
                       return entries;
                   }());
    // The expected text above comes from the name and description tables themselves, so one entry
    // is also spelled out here.
    EXPECT_NE(stats.find("//% amount increase to morale recharge\nRaiseMorale\n\n"),
              std::string::npos);
}

TEST_F(RuleTest, SkillDocsAreWrittenOnlyWithTheTweak)
{
    Write("data/addontypes.txt", "");
    Write("data/skills.csv", "Title\nBonus\nA\n");
    // The tweak is still 0 from the fixture, so this load must leave no file behind.
    Sides().LoadSkills();
    EXPECT_FALSE(test::PathExists(UserFolder() + "/AUTODOCS/SKILLDEFS.TXT"));
    gTweaks[eTweakAutoDocs] = 1;
    Sides().LoadSkills();
    std::string docs = test::ReadWholeFile(UserFolder() + "/AUTODOCS/SKILLDEFS.TXT");
    EXPECT_NE(docs.find("can be used more than once\n\n//The bonus name, must be first in the "
                        "bonus def\nBonus\n\n//The string ID"),
              std::string::npos);
    EXPECT_NE(docs.find("defaults to -1 \nGroup\n\n//Holder - not used\nBonusTerrain0\n\n"),
              std::string::npos);
    EXPECT_TRUE(EndsWith(docs, "\n\n//Holder - not used\nBonusDefend15\n\n"));
}

TEST_F(RuleDeathTest, DocsThatCannotBeOpenedAreAssertions)
{
    // The opener is cleared before the death statements, so both writers meet it; the fixture's
    // destructor clears it anyway.
    gUserFileOpener = nullptr;
    EXPECT_DEATH(WriteSquadDocs(),
                 test::LiteralRegex("fp && \"AUTODOCS failed to open SQUADDEFS.TXT\""));
    EXPECT_DEATH(WriteSkillDocs(),
                 test::LiteralRegex("fp && \"AUTODOCS failed to open SKILLDEFS.txt\""));
}
} // namespace
