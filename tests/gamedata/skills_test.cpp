// Addon types and skills: the tags and their slots, header parameters, NOTES columns, stat
// columns, requirements and replacements, activation, used-by levels, the documentation file and
// the faults that stop the program.
#include "rule_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Loads small skill files through the real parser and checks the resulting bonus records, the
// warnings and the messages that stop the program. The constructor writes the formations and addon
// types that skill cells refer to by name. Load then adds a test's own skill file and reads
// formations before skills into the fixture's side data. Expected indices and bits follow from the
// order of those files and of the fixture's squad types and terrains, so changing an order changes
// the expected numbers. The fault cases run the same load inside death tests.
class SkillTest : public test::RuleTest
{
protected:
    SkillTest()
    {
        // LINE comes first and WEDGE second; these are the formation names a FormationBonus cell
        // can use here.
        Write("data/formations.csv", "2\n1\n1\n0\n0\n0\nLINE\n0\n1\n1\n0\n0\n0\nWEDGE\n0\n");
        // Counted per kind, the weapons are Spear 0, Bow 1, sword 2 and the shields Round 0, Kite
        // 1, SWORD 2. The sword appears in both kinds on purpose of the ActivatedBy test, which
        // needs one name to match twice.
        Write("data/addontypes.txt", "WEAPON Spear\nSHIELD Round\nWEAPON Bow\nWEAPON sword\n"
                                     "SHIELD Kite\nSHIELD SWORD\n");
    }
    // Returns the fixture's own object, which lives until the test ends. The working folder is the
    // fixture's temporary one, so the loaders find the files just written.
    CSideData& Load(const std::string& skills)
    {
        Write("data/skills.csv", skills);
        CSideData& sides = Sides();
        // Formations go first because FormationBonus cells are resolved against them while the
        // skills are read.
        sides.LoadFormations();
        sides.LoadSkills();
        return sides;
    }
    // An unknown name gives -1, which the cast turns into 4294967295; the index check in GetBonus
    // then stops the test instead of a stray record being read.
    static u32 Slot(CSideData& sides, const char* skill, int tag)
    {
        return sides.GetBonus(static_cast<u32>(sides.FindBonus(skill)))->mTagValues[tag];
    }
};

using SkillDeathTest = SkillTest;

const std::string gTitle = "Skills of the test set\n";

// The kinds are mixed in the file but numbered separately, so sword on the fourth line is weapon
// 2. Names keep the case of the file, unlike skill names, which are stored in capitals.
TEST_F(SkillTest, AddonTypesAreKeptPerKindInFileOrder)
{
    CSideData& sides = Load(gTitle + "Bonus\nDRILL\n");
    ASSERT_EQ(sides.mAddonTypeCounts[eatWeapon], 3u);
    EXPECT_STREQ(sides.mAddonTypeNames[eatWeapon][0], "Spear");
    EXPECT_STREQ(sides.mAddonTypeNames[eatWeapon][2], "sword");
    ASSERT_EQ(sides.mAddonTypeCounts[eatShield], 3u);
    EXPECT_STREQ(sides.mAddonTypeNames[eatShield][1], "Kite");
}

// Tag and stat names in the header match in any case, as missiledefence shows. The second skill
// leaves its cells empty to show the values a record starts with.
TEST_F(SkillTest, TagsFillTheirSlotsAndStatColumnsTheModifiers)
{
    CSideData& sides =
        Load(gTitle + "Bonus,BonusStringID,Attack,missiledefence,BonusAP,BonusMissileAP,"
                      "BonusCost,CavalryActivated,Group,FormationBonus,FormationBonus\n"
                      "Drill,4,5,-3,1,2,3,2,1,WEDGE,LINE\n"
                      "Steady,,,,,,,,,,\n");
    ASSERT_EQ(sides.mBonusCount, 2u);
    const TBonusDef* drill = sides.GetBonus(0);
    EXPECT_STREQ(drill->mName, "DRILL");
    EXPECT_EQ(drill->mTagValues[esdBonus], 0u);
    EXPECT_EQ(drill->mTagValues[esdBonusStringID], 4u);
    EXPECT_EQ(drill->mStatModifiers[eStatAttack], 5);
    EXPECT_EQ(drill->mStatModifiers[eStatMissileDefence], -3);
    EXPECT_EQ(drill->mTagValues[esdBonusAP], 1u);
    EXPECT_EQ(drill->mTagValues[esdBonusMissileAP], 2u);
    EXPECT_EQ(drill->mTagValues[esdBonusCost], 3u);
    EXPECT_EQ(drill->mTagValues[esdCavalryActivated], 2u);
    EXPECT_EQ(drill->mTagValues[esdGroup], 1u);
    // Both FormationBonus columns add to one bit mask: WEDGE and LINE are the two formations, and
    // their bits 1 and 2 make 3.
    EXPECT_EQ(drill->mTagValues[esdFormationBonus], 3u);
    // Unused links hold -1, since 0 would name the first skill.
    for (int link = 0; link < 4; ++link)
    {
        EXPECT_EQ(drill->mRequired[link], -1);
        EXPECT_EQ(drill->mReplaced[link], -1);
    }
    const TBonusDef* steady = sides.GetBonus(1);
    // An empty Group cell keeps -1, seen here as unsigned, so that it differs from a group 0.
    EXPECT_EQ(steady->mTagValues[esdGroup], 0xFFFFFFFFu);
    EXPECT_EQ(steady->mStatModifiers[eStatAttack], 0);
    EXPECT_NE(steady->mIcon, nullptr);
    // The cache entry is named after the skill in capitals with .TGA added; the test itself writes
    // no image.
    EXPECT_TRUE(Cached("STEADY.TGA"));
}

// The quotes keep the comma inside one cell, which then splits into a name and a second parameter.
// EQUIPMENT, in any case, sets the Bonus slot to 1, and the name stays just PIKE.
TEST_F(SkillTest, EquipmentSkillsAreMarked)
{
    CSideData& sides = Load(gTitle + "Bonus\n\"Pike, equipment\"\nPlain\n");
    EXPECT_EQ(Slot(sides, "pike", esdBonus), 1u);
    EXPECT_EQ(Slot(sides, "PLAIN", esdBonus), 0u);
}

// The slot is the base tag plus the squad type's index: HORSE is 1, so 20 lands in esdBonusAttack0
// + 1. BOW carries no number and leaves slot 2 at 0.
TEST_F(SkillTest, TypeBonusesGoToThePerTypeSlots)
{
    CSideData& sides = Load(gTitle + "Bonus,BonusAttackType,BonusDefendType,BonusAttackType\n"
                                     "BRACE,\"horse 20\",HORSE 15,BOW\n");
    const TBonusDef* brace = sides.GetBonus(0);
    EXPECT_EQ(brace->mTagValues[esdBonusAttack0 + 1], 20u);
    EXPECT_EQ(brace->mTagValues[esdBonusDefend0 + 1], 15u);
    EXPECT_EQ(brace->mTagValues[esdBonusAttack0 + 2], 0u);
}

// A parameter in the header goes before those of each cell below it. Under BonusTerrain MARSH the
// cell 30 thus reads as MARSH 30 and fills terrain slot 3, while the plain column needs both parts
// in its cell.
TEST_F(SkillTest, HeaderParametersServeTheWholeColumn)
{
    CSideData& sides = Load(gTitle + "Bonus,BonusTerrain MARSH,BonusTerrain,Notes,Wrong\n"
                                     "WADE,30,forest 12,anything at all,\n"
                                     "DRY,-10,FOREST,,\n");
    const TBonusDef* wade = sides.GetBonus(0);
    EXPECT_EQ(static_cast<s32>(wade->mTagValues[esdBonusTerrain0 + 3]), 30);
    // The last terrain of the name, whatever its case.
    EXPECT_EQ(wade->mTagValues[esdBonusTerrain0 + 2], 12u);
    EXPECT_EQ(wade->mTagValues[esdBonusTerrain0 + 1], 0u);
    const TBonusDef* dry = sides.GetBonus(1);
    // Slots are unsigned, so a negative bonus only reads correctly after the cast to s32.
    EXPECT_EQ(static_cast<s32>(dry->mTagValues[esdBonusTerrain0 + 3]), -10);
    // A terrain without a value changes nothing.
    EXPECT_EQ(dry->mTagValues[esdBonusTerrain0 + 2], 0u);
    // Text in a NOTES column is ignored without a warning.
    EXPECT_FALSE(mLog.Has("NOTES"));
    // A column without any parameter is passed over.
    EXPECT_FALSE(mLog.Has("Unrecognised Bonus File Tag WRONG"));
}

// An unknown column costs a warning, not the skill. BonusTerrain3 is refused as well, though MARSH
// has slot 3: terrain values go in through BonusTerrain with a name, so the 40 must not reach the
// slot.
TEST_F(SkillTest, UnknownTagsAreWarnedAboutAndSkipped)
{
    CSideData& sides = Load(gTitle + "Bonus,Colour,BonusTerrain3\nBRIGHT,RED,40\n");
    EXPECT_EQ(sides.mBonusCount, 1u);
    EXPECT_TRUE(mLog.Has("WARNING: Unrecognised Bonus File Tag COLOUR"));
    EXPECT_TRUE(mLog.Has("WARNING: Unrecognised Bonus File Tag BONUSTERRAIN3"));
    EXPECT_EQ(sides.GetBonus(0)->mTagValues[esdBonusTerrain0 + 3], 0u);
}

// Links are stored as skill indices in column order. FIRST may require itself, so its name is
// already known when the rest of its line is read; a skill further down is not, as the
// RequiresALaterSkill fault shows.
TEST_F(SkillTest, RequirementsAndReplacementsNameEarlierSkillsOrTheSameLine)
{
    CSideData& sides = Load(gTitle + "Bonus,BonusRequires,BonusRequires,BonusReplaces\n"
                                     "FIRST,FIRST,,\n"
                                     "SECOND,first,,\n"
                                     "THIRD,SECOND,FIRST,Second\n");
    EXPECT_EQ(sides.GetBonus(0)->mRequired[0], 0);
    EXPECT_EQ(sides.GetBonus(1)->mRequired[0], 0);
    const TBonusDef* third = sides.GetBonus(2);
    // SECOND is skill 1 and FIRST skill 0, kept in the order of the columns rather than sorted.
    EXPECT_EQ(third->mRequired[0], 1);
    EXPECT_EQ(third->mRequired[1], 0);
    EXPECT_EQ(third->mRequired[2], -1);
    EXPECT_EQ(third->mReplaced[0], 1);
    EXPECT_EQ(third->mReplaced[1], -1);
}

// Each name is looked up among weapons and shields, and every match sets the bit of its index in
// that kind's 64-bit mask. Sword is number 2 in both, giving 1 << 2 twice; kite and BOW are each
// number 1 of their own kind.
TEST_F(SkillTest, ActivatedByNamesAddonTypesOfEitherKind)
{
    CSideData& sides = Load(gTitle + "Bonus,ActivatedBy,ActivatedBy\n"
                                     "CUT,Sword,\n"
                                     "GUARD,kite,BOW\n");
    const TBonusDef* cut = sides.GetBonus(0);
    // The slot is 3 when both kinds take part, whether one name matched twice or two names matched
    // once each.
    EXPECT_EQ(cut->mTagValues[esdActivatedBy], 3u);
    EXPECT_EQ(cut->mActivatingTypes[eatWeapon], u64(1) << 2);
    EXPECT_EQ(cut->mActivatingTypes[eatShield], u64(1) << 2);
    const TBonusDef* guard = sides.GetBonus(1);
    EXPECT_EQ(guard->mTagValues[esdActivatedBy], 3u);
    EXPECT_EQ(guard->mActivatingTypes[eatWeapon], u64(1) << 1);
    EXPECT_EQ(guard->mActivatingTypes[eatShield], u64(1) << 1);
}

// The slot collects a bit per squad type, with the level held separately: HORSE is 1 and BOW 2, so
// 2 + 4 gives 6. ALL fills all sixteen places, beyond the four types the fixture names.
TEST_F(SkillTest, UsedByGivesLevelsPerSquadType)
{
    CSideData& sides = Load(gTitle + "Bonus,UsedBy,UsedBy\n"
                                     "EVERYONE,ALL 3,\n"
                                     "RIDERS,HORSE 2,bow 5\n");
    const TBonusDef* everyone = sides.GetBonus(0);
    EXPECT_EQ(everyone->mTagValues[esdUsedBy], 0xFFFFu);
    EXPECT_EQ(everyone->mUsedByLevels[0], 3);
    EXPECT_EQ(everyone->mUsedByLevels[15], 3);
    const TBonusDef* riders = sides.GetBonus(1);
    EXPECT_EQ(riders->mTagValues[esdUsedBy], 6u);
    EXPECT_EQ(riders->mUsedByLevels[1], 2);
    EXPECT_EQ(riders->mUsedByLevels[2], 5);
    EXPECT_EQ(riders->mUsedByLevels[0], 0);
}

// Names that differ only in case count as the same, and the earlier skill wins. Addon lookup
// through FindAddon goes the other way and gives the last.
TEST_F(SkillTest, SkillLookupTakesTheFirstOfAName)
{
    CSideData& sides = Load(gTitle + "Bonus,BonusCost\nTWIN,1\nOTHER,2\ntwin,3\n");
    EXPECT_EQ(sides.FindBonus("Twin"), 0);
    EXPECT_EQ(sides.FindBonus("OTHER"), 1);
    EXPECT_EQ(sides.FindBonus("NONE"), -1);
}

// A skill table of count lines.
std::string ManySkills(int count)
{
    std::string text = gTitle + "Bonus,BonusCost\n";
    for (int i = 0; i < count; ++i)
    {
        // The number makes each name unique, so finding the last one proves that its own line was
        // stored.
        text += "S" + std::to_string(i) + ",1\n";
    }
    return text;
}

// This is the largest table allowed, with S255 at the last index; one more line is among the
// faults below.
TEST_F(SkillTest, TwoHundredFiftySixSkillsFit)
{
    CSideData& sides = Load(ManySkills(256));
    EXPECT_EQ(sides.mBonusCount, 256u);
    EXPECT_EQ(sides.FindBonus("S255"), 255);
}

// One faulty skill file and the message it must stop with.
struct TSkillFault
{
    // Becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    std::string skills;
    // Matched literally, so brackets, dots and backslashes need no escaping for the regular
    // expression.
    std::string message;
};

class SkillFaultDeathTest : public SkillTest, public ::testing::WithParamInterface<TSkillFault>
{
};

TEST_P(SkillFaultDeathTest, StopsWithTheMessage)
{
    // Load sits inside the death statement, so the files are parsed in the child process and the
    // parent's side data is never built.
    EXPECT_DEATH(Load(GetParam().skills), test::LiteralRegex(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SkillFaultDeathTest,
    ::testing::Values(
        TSkillFault{"RequiresALaterSkill", gTitle + "Bonus,BonusRequires\nA,B\nB,\n",
                    "Could not find bonus tag [B] in bonus [A]"},
        TSkillFault{"FifthRequirement",
                    gTitle + "Bonus,BonusRequires,BonusRequires,BonusRequires,BonusRequires,"
                             "BonusRequires\nA,A,A,A,A,A\n",
                    "Too many requirements in bonus [A]"},
        TSkillFault{"FifthReplacement",
                    gTitle + "Bonus,BonusReplaces,BonusReplaces,BonusReplaces,BonusReplaces,"
                             "BonusReplaces\nA,A,A,A,A,A\n",
                    "Too many replacements in bonus [A]"},
        TSkillFault{"UnknownFormation", gTitle + "Bonus,FormationBonus\nA,SQUARE\n",
                    "ERROR\nSQUARE\n"},
        TSkillFault{"UnknownSquadType", gTitle + "Bonus,BonusAttackType\nA,PIKE 5\n",
                    "Could not id type PIKE in bonus file"},
        TSkillFault{"UnknownActivation", gTitle + "Bonus,ActivatedBy\nA,AXE\n",
                    "Failed to find ActivatedBy entry AXE"},
        TSkillFault{"UnknownTerrain", gTitle + "Bonus,BonusTerrain\nA,DESERT 5\n",
                    "Failed to find BonusTerrain type DESERT"},
        TSkillFault{"UsedByWithoutLevel", gTitle + "Bonus,UsedBy\nA,HORSE\n",
                    "maxParams == 2 && \"UsedBy Requires 2 Parameters\""},
        TSkillFault{"UsedByLevelZero", gTitle + "Bonus,UsedBy\nA,HORSE 0\n",
                    "level>0 && \"Usedby level must be >0\""},
        TSkillFault{"SecondBonusParameter", gTitle + "Bonus\n\"A,KIT\"\n",
                    "stricmp(parameters[1],\"EQUIPMENT\")==0 && \"Unknown 2nd Param for Bonus\""},
        TSkillFault{"LongName", gTitle + "Bonus\n" + std::string(64, 'N') + "\n",
                    "strlen(parameters[0]) <= MAX_BONUS_TAG && \"Bonus Name too Long\""},
        TSkillFault{"SixParameters", gTitle + "Bonus,BonusCost 1 2 3\nA,4 5 6\n",
                    "maxParams < eNumberOfResourceTypes + 4"},
        TSkillFault{"NameHoldsAFolder", gTitle + "Bonus\n..\\..\\UP\n",
                    "The name ..\\..\\UP in data\\skills.CSV line 3 may not hold \\, / or .."},
        TSkillFault{"NoTagLine", "Title only\n", "walk && \"Bad first line in Skills file\""},
        TSkillFault{"NoSkillLine", gTitle + "Bonus\n", "walk && \"Bad Tag line in Skills file\""},
        TSkillFault{"TwoHundredFiftySeventhSkill", ManySkills(257),
                    "Too many skills in data\\skills.CSV: line 259 would be skill 257, at most "
                    "256"}),
    [](const ::testing::TestParamInfo<TSkillFault>& info) { return std::string(info.param.name); });

// The constructor has written the addon types but no skill file, so the missing file is what stops
// the load.
TEST_F(SkillDeathTest, MissingSkillsFileIsAnAssertion)
{
    CSideData& sides = Sides();
    EXPECT_DEATH(sides.LoadSkills(),
                 test::LiteralRegex("f != NULL && \"Missing SKILLS.CSV file\""));
}

// LoadSkills reads the addon types too, so their faults appear through it. Each load runs in its
// own child process, so one fault's tables never reach the next, and only the file has to be
// replaced in between.
TEST_F(SkillDeathTest, AddonTypeFaults)
{
    std::string many;
    // One type more than the 64 bits of a kind's activation mask could tell apart.
    for (int i = 0; i < 65; ++i)
    {
        many += "SHIELD T" + std::to_string(i) + "\n";
    }
    Write("data/skills.csv", gTitle + "Bonus\nA\n");
    Write("data/addontypes.txt", many);
    EXPECT_DEATH(Sides().LoadSkills(), test::LiteralRegex("Too many addon types (SHIELD)..."));
    Write("data/addontypes.txt", "WEAPON " + std::string(32, 'W') + "\n");
    EXPECT_DEATH(Sides().LoadSkills(), test::LiteralRegex("Addon type " + std::string(32, 'W') +
                                                          " name is too long (max 32)"));
    // A kind with no name after it is refused rather than stored as an empty type.
    Write("data/addontypes.txt", "WEAPON\n");
    EXPECT_DEATH(Sides().LoadSkills(),
                 test::LiteralRegex("Empty string trying to find string value: WEAPON"));
}

TEST_F(SkillDeathTest, BonusIndexIsChecked)
{
    CSideData& sides = Load(gTitle + "Bonus\nONLY\n");
    // Index 1 equals the count of one skill, the first value the check must refuse.
    EXPECT_DEATH(sides.GetBonus(1), test::LiteralRegex("index<mBonusCount"));
}
} // namespace
