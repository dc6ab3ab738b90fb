// Squad templates: the defaults, every column tag, the names resolved against the tables read
// before, the links resolved after the last row, and the faults that stop the program.
#include "kernel/sound.h"
#include "rule_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
// Writes a small data/squads.csv for a test, loads it with LoadSquadTemplates and checks the
// resulting fields, the log or the message the program stops with. The constructor first fills the
// tables that template cells refer to by name: formations, skills, sides and three addons. They
// have to exist before Load, since a name in a cell is turned into an index or a bit of its table.
// Load puts a title line and the tag line above the rows, and Template then reaches a squad by its
// row order from 0. The fault cases run the same Load inside a death test, one broken cell, column
// or count at a time.
class TemplateTest : public test::RuleTest
{
protected:
    TemplateTest()
    {
        // The tweaks and the sound object are globals shared by the whole test program, so the old
        // value is kept here for the destructor to put back.
        mOldNoSound = gTweaks[eTweakNoSound];
        gTweaks[eTweakNoSound] = 1;
        gSound = new CSound();
        // The count bounds the ids in SFX cells: 20 is still accepted, and the fault case with 21
        // stops the load.
        gSound->mNumSamples = 20;
        // Row order fixes the numbers the tests expect: LINE is formation 0 and WEDGE is 1.
        Write("data/formations.csv", "2\n1\n1\n0\n0\n0\nLINE\n0\n1\n1\n0\n0\n0\nWEDGE\n0\n");
        Write("data/addontypes.txt", "WEAPON SPEAR\n");
        // DRILL, VETERAN and RIDING become skills 0, 1 and 2. A template of type HORSE takes level
        // 4 from DRILL, 6 from VETERAN through ALL, and 1 from RIDING; changing a number here
        // changes the mBonusLevels checks.
        Write("data/skills.csv", "Skills\n"
                                 "Bonus,UsedBy,UsedBy\n"
                                 "DRILL,SPEAR 2,HORSE 4\n"
                                 "VETERAN,ALL 6,\n"
                                 "RIDING,HORSE 1,\n");
        // NORTH is side 0 and SOUTH side 1, which gives them the bits 1 and 2 in mRecruitingSides.
        Write("data/sides.txt", "[NORTH]\nSTRING N\n[SOUTH]\nSTRING S\n");
        CSideData& sides = Sides();
        sides.LoadFormations();
        sides.LoadSkills();
        sides.LoadSides();
        // Indices count separately for each addon type: PIKE is weapon 0, Sword weapon 1 and
        // BUCKLER shield 0. The mixed case of Sword is deliberate, because cells written as *sword
        // and *SWORD have to find it.
        AddAddon(eatWeapon, "PIKE");
        AddAddon(eatWeapon, "Sword");
        AddAddon(eatShield, "BUCKLER");
    }
    ~TemplateTest() override
    {
        delete gSound;
        // Cleared after the delete so that the global does not keep pointing at a freed object
        // once this test is over.
        gSound = nullptr;
        gTweaks[eTweakNoSound] = mOldNoSound;
    }
    // An addon record as its reader leaves it, without its files.
    void AddAddon(u32 type, const char* name)
    {
        CSideData& sides = Sides();
        // All types share one flat array with MAX_KALDER_ADDONS places for each type. The present
        // count picks the next free place, so the second weapon goes to eatWeapon *
        // MAX_KALDER_ADDONS + 1.
        TAddonDef& addon = sides.mAddons[type * MAX_KALDER_ADDONS + sides.mAddonCount[type]];
        strcpy(addon.mName, name);
        // The index is the place within the type, not within the flat array. The count is raised
        // only after its old value is stored, so the first addon gets 0.
        addon.mIndex = sides.mAddonCount[type]++;
    }
    CSideData& Load(const std::string& tags, const std::string& rows)
    {
        Write("data/squads.csv", "Squads of the test set\n" + tags + "\n" + rows);
        CSideData& sides = Sides();
        sides.LoadSquadTemplates();
        return sides;
    }
    // The index has to be below the number of loaded templates, otherwise GetSquadTemplate stops
    // on its assertion; call Load first.
    CSquadTemplate* Template(u32 index) { return Sides().GetSquadTemplate(index); }

    int mOldNoSound = 0;
};

using TemplateDeathTest = TemplateTest;

TEST_F(TemplateTest, ANameAloneKeepsEveryDefault)
{
    // With no column but Name, nothing else in the file can set a field, so what is read back
    // below is the default.
    CSideData& sides = Load("Name", "Militia\n");
    ASSERT_EQ(sides.GetNumSquadTemplates(), 1u);
    EXPECT_STREQ(sides.mSquadTemplateNames[0], "MILITIA");
    // Places past the last loaded row hold this text rather than an empty name.
    EXPECT_STREQ(sides.mSquadTemplateNames[1], "Undefined name");
    const CSquadTemplate* squad = Template(0);
    // Listed in the order of the eStat values, so a stat added in the middle of that enum shifts
    // the entries after it. The loop prints the stat's name when one differs.
    const s32 stats[eStatMaxStats] = {50, 25, 50, 50, 0, 400, 600, 100, 0,   5, 25, 50,
                                      25, 35, 45, 0,  0, 0,   0,   100, 100, 0, 10, 5};
    for (u32 stat = 0; stat < eStatMaxStats; ++stat)
    {
        EXPECT_EQ(squad->GetStat(stat), stats[stat]) << gStatNames[stat];
    }
    // -1 stands for none here, as it does for the starting bonus and default addons below, because
    // 0 is a valid index in those tables.
    EXPECT_EQ(squad->mSquadType, -1);
    EXPECT_EQ(squad->mTemplateIndex, 0);
    EXPECT_FLOAT_EQ(squad->mArmyListDistance, 200.0f);
    EXPECT_FLOAT_EQ(squad->mArmyListAngle, 4.5f);
    EXPECT_FLOAT_EQ(squad->mDeployScale, 12.0f);
    EXPECT_EQ(squad->mViewDistance, 80);
    EXPECT_EQ(squad->mFirstLevel, 100u);
    EXPECT_EQ(squad->mLevelStep, 150u);
    EXPECT_EQ(squad->mLevelStepDelta, 125u);
    EXPECT_EQ(squad->mXPValue, 100);
    EXPECT_EQ(squad->mGfxFlags, 1);
    EXPECT_FLOAT_EQ(squad->mPlacementRand, 0.15f);
    EXPECT_EQ(squad->mStartingBonus, -1);
    EXPECT_EQ(squad->mDefaultAddons[eatWeapon], -1);
    EXPECT_EQ(squad->mDefaultAddons[eatShield], -1);
    EXPECT_EQ(squad->mDisorderPenalty, 50);
    EXPECT_EQ(squad->mShots, 20);
    EXPECT_EQ(squad->mFireRate, 55);
    EXPECT_EQ(squad->mProjectileLength, 6);
    EXPECT_EQ(squad->mProjectileStartHeight, 20);
    EXPECT_TRUE(squad->mCanRecruit);
    // The flags are joined into one check, so a failure tells that some flag is set but not which
    // one.
    EXPECT_FALSE(squad->mCanShoot || squad->mIsCavalry || squad->mIsGeneral ||
                 squad->mMissileImmunity || squad->mNoBlood || squad->mCannotDisband ||
                 squad->mFixed || squad->mDefensive);
    EXPECT_EQ(squad->mBanner, nullptr);
    // Without a type the template takes no skill levels.
    EXPECT_EQ(squad->mBonusLevels[1], 0);
}

TEST_F(TemplateTest, EveryColumnSetsItsField)
{
    // Cells belong to tags by position, so a new column needs its cell at the same place in the
    // row. A tag may come twice, as MadeBy and Formation do, and a quoted cell holds a list parted
    // by blanks. The letter case of tags and names is mixed on purpose, as in south, riding and
    // attack.
    Load("Name,Type,ID,Men,Cost,MadeBy,MadeBy,CanShoot,SpeedVariance,DisorderPenalty,"
         "ProjectileLength,ProjectileStartHeight,NumShots,IsCavalry,TrampleChance,"
         "TrampleAvoidChance,Formation,Formation,FireRate,FirstLevel,LevelStep,LevelStepDelta,"
         "XPValue,SkillPoints,DefaultBonuses,ViewDistance,DeployScale,GeneralLevelRequired,"
         "DisplayFlags,ArmyListDistance,ArmyListAngle,OutOfStep,GfxFlags,NoBlood,CannotDisband,"
         "AssetFilename,PlacementRand,TextureMode,ArmyListAnim,CanRecruit,Mask,BlastAoE,"
         "BlastKillChance,BlastAccuracy,BlastArc,Fixed,IsGeneral,StartingBonus,Defensive,"
         "attack,MISSILEARMOUR",
         "Lancers,HORSE,7,40,350,south,North,1,3,60,8,25,12,1,\"10 20 30 40\",\"1 2 3 4\","
         "WEDGE,LINE,44,90,140,110,250,1 0 2,\"DRILL VETERAN\",95,1.5,2,9,180.5,3.25,4,6,1,1,"
         "LANCER_KIT,25,1,3,0,5,6,70,15,30,1,1,riding,1,65,-2\n");
    const CSquadTemplate* squad = Template(0);
    EXPECT_EQ(squad->mSquadType, 1);
    EXPECT_EQ(squad->mStringId, 7);
    EXPECT_EQ(squad->mOrigMen, 40);
    EXPECT_EQ(squad->mCost, 350);
    // Both MadeBy columns add their bit: south gives 2 and North gives 1, together 3. The second
    // column does not replace the first.
    EXPECT_EQ(squad->mRecruitingSides, 3u);
    EXPECT_TRUE(squad->mCanShoot);
    EXPECT_EQ(squad->mSpeedVariance, 3);
    EXPECT_EQ(squad->mDisorderPenalty, 60);
    EXPECT_EQ(squad->mProjectileLength, 8);
    EXPECT_EQ(squad->mProjectileStartHeight, 25);
    EXPECT_EQ(squad->mShots, 12);
    EXPECT_TRUE(squad->mIsCavalry);
    EXPECT_EQ(squad->mTrampleChances[0], 10);
    EXPECT_EQ(squad->mTrampleChances[3], 40);
    EXPECT_EQ(squad->mTrampleAvoidChances[2], 3);
    // WEDGE is formation 1 and gives bit 2, LINE is formation 0 and gives bit 1, so the flags are
    // 3 whatever the order of the columns.
    EXPECT_EQ(squad->mFormationFlags, 3u);
    EXPECT_EQ(squad->mFireRate, 44);
    EXPECT_EQ(squad->mFirstLevel, 90u);
    EXPECT_EQ(squad->mLevelStep, 140u);
    EXPECT_EQ(squad->mLevelStepDelta, 110u);
    EXPECT_EQ(squad->mXPValue, 250);
    // The words of the list fill the array from place 0, so "1 0 2" lands as 1, 0 and 2.
    EXPECT_EQ(squad->mSkillPoints[0], 1);
    EXPECT_EQ(squad->mSkillPoints[1], 0);
    EXPECT_EQ(squad->mSkillPoints[2], 2);
    // Here 0 is the empty value, so the two named skills leave 1 and 2 and the third place stays
    // 0. mStartingBonus differs: it holds the plain skill index, with -1 for none.
    EXPECT_EQ(squad->mDefaultBonuses[0], 1);
    EXPECT_EQ(squad->mDefaultBonuses[1], 2);
    EXPECT_EQ(squad->mDefaultBonuses[2], 0);
    EXPECT_EQ(squad->mViewDistance, 95);
    EXPECT_FLOAT_EQ(squad->mDeployScale, 1.5f);
    EXPECT_EQ(squad->mGeneralLevelRequired, 2);
    EXPECT_EQ(squad->mDisplayFlags, 9);
    EXPECT_FLOAT_EQ(squad->mArmyListDistance, 180.5f);
    EXPECT_FLOAT_EQ(squad->mArmyListAngle, 3.25f);
    EXPECT_EQ(squad->mOutOfStep, 4);
    EXPECT_EQ(squad->mGfxFlags, 6);
    EXPECT_TRUE(squad->mNoBlood);
    EXPECT_TRUE(squad->mCannotDisband);
    EXPECT_STREQ(squad->mAssetFileName, "LANCER_KIT");
    // The cell is a percentage: 25 is stored as 0.25, on the same scale as the default of 0.15.
    EXPECT_FLOAT_EQ(squad->mPlacementRand, 0.25f);
    EXPECT_EQ(squad->mTextureMode, 1);
    EXPECT_EQ(squad->mArmyListAnim, 3);
    EXPECT_FALSE(squad->mCanRecruit);
    EXPECT_EQ(squad->mRecruitMask, 5u);
    EXPECT_EQ(squad->mBlastLength, 6);
    EXPECT_EQ(squad->mBlastKillChance, 70);
    EXPECT_EQ(squad->mBlastAccuracy, 15);
    EXPECT_EQ(squad->mBlastArc, 30);
    EXPECT_TRUE(squad->mFixed);
    EXPECT_TRUE(squad->mIsGeneral);
    // RIDING is the third row of the skills table, hence index 2.
    EXPECT_EQ(squad->mStartingBonus, 2);
    EXPECT_TRUE(squad->mDefensive);
    EXPECT_EQ(squad->GetStat(eStatAttack), 65);
    // A stat may be negative, and the sign survives the load.
    EXPECT_EQ(squad->GetStat(eStatMissileArmour), -2);
    // The skills used by the HORSE type.
    EXPECT_EQ(squad->mBonusLevels[0], 4);
    EXPECT_EQ(squad->mBonusLevels[1], 6);
    EXPECT_EQ(squad->mBonusLevels[2], 1);
}

TEST_F(TemplateTest, FlagsFollowTheirOwnRules)
{
    // Stone has CanShoot twice, first 1 and then 0, to show that the later 0 does not undo the 1.
    // Wall leaves its cells empty, to tell an empty cell from a 0.
    Load("Name,MissileImmunity,CanShoot,CanShoot,IsCavalry,CanRecruit", "Stone,0,1,0,0,0\n"
                                                                        "Wall,,,,,\n");
    // MissileImmunity counts whenever the column is there; CanShoot is never cleared.
    EXPECT_TRUE(Template(0)->mMissileImmunity);
    EXPECT_TRUE(Template(0)->mCanShoot);
    EXPECT_FALSE(Template(0)->mIsCavalry);
    EXPECT_FALSE(Template(0)->mCanRecruit);
    EXPECT_TRUE(Template(1)->mMissileImmunity);
    // An empty cell keeps the default of true, while the 0 in Stone's row clears it.
    EXPECT_TRUE(Template(1)->mCanRecruit);
}

TEST_F(TemplateTest, WeaponsAndShieldsWithTheirDefaults)
{
    // A star before the name marks the default addon and is not part of the name. Each named addon
    // is allowed, with or without a star, and several columns of one kind add up.
    Load("Name,Weapon,Weapon,Shield,Shield", "Guard,PIKE,*sword,BUCKLER,\n"
                                             "Scout,,,*Buckler,\n");
    const CSquadTemplate* guard = Template(0);
    EXPECT_TRUE(guard->IsAddonAllowed(eatWeapon, 0));
    EXPECT_TRUE(guard->IsAddonAllowed(eatWeapon, 1));
    // Only two weapons exist, so index 2 names none of them; the query answers false instead of
    // stopping.
    EXPECT_FALSE(guard->IsAddonAllowed(eatWeapon, 2));
    EXPECT_TRUE(guard->IsAddonAllowed(eatShield, 0));
    EXPECT_EQ(guard->mDefaultAddons[eatWeapon], 1);
    // BUCKLER is allowed for the guard but has no star, so there is no default shield.
    EXPECT_EQ(guard->mDefaultAddons[eatShield], -1);
    const CSquadTemplate* scout = Template(1);
    EXPECT_FALSE(scout->IsAddonAllowed(eatWeapon, 0));
    // The star makes shield 0 the default, which must stay distinct from -1, the value for no
    // default.
    EXPECT_EQ(scout->mDefaultAddons[eatShield], 0);
}

TEST_F(TemplateTest, SoundsListSampleIdsPerKind)
{
    // The first word of a cell is the sound kind and the rest are sample ids. Cells of the same
    // kind append: "Select 1 2" and later "select 3" give the three ids 1, 2 and 3, even with a
    // CHEER cell between them.
    Load("Name,SFX,SFX,sfx", "Band,\"Select 1 2\",CHEER 20,select 3\nQuiet,,,\n");
    const CSquadTemplate* band = Template(0);
    EXPECT_EQ(band->mSampleCounts[eSoundSelect], 3);
    EXPECT_EQ(band->mSampleIds[eSoundSelect][0], 1);
    EXPECT_EQ(band->mSampleIds[eSoundSelect][2], 3);
    EXPECT_EQ(band->mSampleCounts[eSoundCheer], 1);
    // 20 equals mNumSamples and is the highest id that passes.
    EXPECT_EQ(band->mSampleIds[eSoundCheer][0], 20);
    EXPECT_EQ(Template(1)->mSampleCounts[eSoundSelect], 0);
}

TEST_F(TemplateTest, UpgradesMayNameLaterRows)
{
    // Recruit names two squads that come further down the file, so its links can only be resolved
    // once all rows are read. The case of the names differs between link and row as well.
    CSideData& sides =
        Load("Name,UpgradeTo,UpgradeTo", "Recruit,VETERAN,Elite\nveteran,,\nElite,,\n");
    // The array is indexed by the target template and holds 1 where the upgrade is allowed; it is
    // not a list of targets. Recruit may become templates 1 and 2 but not itself.
    EXPECT_EQ(Template(0)->mUpgradeTargets[1], 1);
    EXPECT_EQ(Template(0)->mUpgradeTargets[2], 1);
    EXPECT_EQ(Template(0)->mUpgradeTargets[0], 0);
    EXPECT_EQ(Template(1)->mUpgradeTargets[2], 0);
    EXPECT_EQ(sides.FindSquadTemplate("Elite"), 2);
}

TEST_F(TemplateTest, TemplateLookupTakesTheFirstOfAName)
{
    // Two rows may share a name without stopping the load. Twin and TWIN count as the same name,
    // and the lookup gives the lower index, so row 2 cannot be reached by name.
    CSideData& sides = Load("Name,Cost", "Twin,1\nOther,2\nTWIN,3\n");
    EXPECT_EQ(sides.FindSquadTemplate("twin"), 0);
    EXPECT_EQ(sides.FindSquadTemplate("OTHER"), 1);
    // Unused places of the name table hold this text, and a lookup must not hand one of them out;
    // -1 means not found.
    EXPECT_EQ(sides.FindSquadTemplate("Undefined name"), -1);
}

TEST_F(TemplateTest, EmptyStatCellIsLoggedAndKeepsTheDefault)
{
    // An empty stat cell and an unknown tag end in the same log line, and loading goes on to the
    // next row. Colour is reported although its cell holds text. The squad number in the log
    // counts from 1, while Template counts from 0.
    Load("Name,Attack,Colour", "Plain,,Red\nSecond,,\n");
    EXPECT_EQ(Template(0)->GetStat(eStatAttack), 50);
    EXPECT_TRUE(mLog.Has("Unknown Command in squads.txt:  ATTACK in squad: 1\n"));
    EXPECT_TRUE(mLog.Has("Unknown Command in squads.txt:  COLOUR in squad: 1\n"));
    EXPECT_TRUE(mLog.Has("Unknown Command in squads.txt:  ATTACK in squad: 2\n"));
}

TEST_F(TemplateTest, IconsAreLoadedFromTheIconFolder)
{
    Load("Name,IconID", "Archer,bow_icon\n");
    // The cell is stored in upper case and without an extension; the texture is then cached under
    // that name with .TGA added.
    EXPECT_STREQ(Template(0)->mIconName, "BOW_ICON");
    EXPECT_TRUE(Cached("BOW_ICON.TGA"));
}

TEST_F(TemplateTest, LongNamesAreCutToTheField)
{
    std::string name(70, 'N');
    // The name field has 64 places including the closing zero, so 63 of the 70 letters remain.
    std::string cut(63, 'N');
    // The link is 71 letters long and differs from the row's name only past the cut. It still
    // finds row 0, so the link must be cut to the same length before the names are compared.
    Load("Name,UpgradeTo", name + "," + name + "X\n");
    EXPECT_STREQ(Sides().mSquadTemplateNames[0], cut.c_str());
    EXPECT_EQ(Template(0)->mUpgradeTargets[0], 1);
}

TEST_F(TemplateTest, DefaultFormationIsTheLowestAllowed)
{
    // Only WEDGE is allowed, so the flags hold just bit 1 and the lowest allowed formation is
    // index 1, not LINE at 0.
    CSideData& sides = Load("Name,Formation", "A,WEDGE\n");
    EXPECT_EQ(sides.GetDefaultFormation(0), 1);
}

TEST_F(TemplateTest, AFullTableLoads)
{
    std::string rows;
    // 128 rows fill the table exactly; the fault case with 129 rows stops on MAX_SQUAD_TEMPLATES.
    for (int i = 0; i < 128; ++i)
    {
        rows += "T" + std::to_string(i) + "\n";
    }
    CSideData& sides = Load("Name", rows);
    EXPECT_EQ(sides.GetNumSquadTemplates(), 128u);
    EXPECT_EQ(Template(127)->mTemplateIndex, 127);
}

struct TTemplateFault
{
    // Becomes part of the test's name in googletest, so it may hold only letters and digits and
    // must be unique in the list.
    const char* name;
    std::string tags;
    std::string rows;
    // Names appear here in upper case, because the cells are upper cased before a message quotes
    // them.
    std::string message;
};

// A suite whose name ends in DeathTest is run by googletest before the other suites. Each case
// gets a fresh fixture, so the tables start the same for every fault.
class TemplateFaultDeathTest : public TemplateTest,
                               public ::testing::WithParamInterface<TTemplateFault>
{
};

TEST_P(TemplateFaultDeathTest, StopsWithTheMessage)
{
    // The load runs in a child process that has to end with this message. The messages hold signs
    // such as ( and +, which a plain pattern would not take literally.
    EXPECT_DEATH(Load(GetParam().tags, GetParam().rows), test::LiteralRegex(GetParam().message));
}

// Count words "1" with blanks between.
std::string Words(int count)
{
    // The result ends in a blank after the last word, and a count of 0 gives the empty text.
    std::string words;
    for (int i = 0; i < count; ++i)
    {
        words += "1 ";
    }
    return words;
}

// The rows all share the name R. Repeated names are accepted, so only the number of rows can stop
// the load.
std::string Rows(int count)
{
    std::string rows;
    for (int i = 0; i < count; ++i)
    {
        rows += "R\n";
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TemplateFaultDeathTest,
    ::testing::Values(
        TTemplateFault{"UnknownType", "Name,Type", "A,PIKE\n",
                       "Could not find type PIKE in the proxytypes.txt"},
        TTemplateFault{"UnknownSide", "Name,MadeBy", "A,EAST\n",
                       "String EAST Not Recognised in MadeBy"},
        TTemplateFault{"UnknownFormation", "Name,Formation", "A,SQUARE\n",
                       "Failed to find FORMATION name SQUARE"},
        TTemplateFault{"UnknownDefaultBonus", "Name,DefaultBonuses", "A,\"DRILL LUCK\"\n",
                       "Could not find bonus LUCK in DEFAULTBONUSES"},
        TTemplateFault{"UnknownStartingBonus", "Name,StartingBonus", "A,LUCK\n",
                       "Could not find bonus LUCK in STARTINGBONUS"},
        TTemplateFault{"UnknownWeapon", "Name,Weapon", "A,*AXE\n",
                       "Failed to find weapon AXE in squad A"},
        TTemplateFault{"UnknownShield", "Name,Shield", "A,TOWER\n",
                       "Failed to find shield TOWER in squad A"},
        TTemplateFault{"SecondDefaultWeapon", "Name,Weapon,Weapon", "A,*PIKE,*SWORD\n",
                       "Found more than one default weapon in squad A"},
        TTemplateFault{"UnknownUpgrade", "Name,UpgradeTo", "A,B\n",
                       "Failed to find upgradeto entry B in squad A"},
        TTemplateFault{"SeventeenUpgrades",
                       "Name" +
                           []
                           {
                               // Seventeen UpgradeTo columns are one more than the 16 allowed. The
                               // row holds A eighteen times, once as the name and seventeen times
                               // as a link to itself, so that no link fails for an unknown name.
                               std::string tags;
                               for (int i = 0; i < 17; ++i)
                               {
                                   tags += ",UpgradeTo";
                               }
                               return tags;
                           }(),
                       "A,A,A,A,A,A,A,A,A,A,A,A,A,A,A,A,A,A\n",
                       "Too many upgrades in squad A (max is 16)"},
        TTemplateFault{"UnknownSoundKind", "Name,SFX", "A,SING 1\n",
                       "Could Not Find SFX Type SING"},
        TTemplateFault{"SampleBeyondTheList", "Name,SFX", "A,HIT 3 21\n",
                       "Sample HIT ID 21 is too high (samples don't go that high...)"},
        TTemplateFault{"EighthVariation", "Name,SFX", "A,\"DIE 1 2 3 4 5 6 7 8\"\n",
                       "Too Many Variations for DIE"},
        TTemplateFault{"NoMen", "Name,Men", "A,0\n", "squad->mOrigMen > 0"},
        TTemplateFault{"TooManyMen", "Name,Men", "A,129\n", "squad->mOrigMen <= MAX_MEN_PER_SQUAD"},
        TTemplateFault{"ThreeTrampleChances", "Name,TrampleChance", "A,\"1 2 3\"\n",
                       "maxParams >= 4 && \"Insufficient parameters (expecting 4) in "
                       "TrampleChance\""},
        TTemplateFault{"EmptyNoBlood", "Name,NoBlood", "A,\n",
                       "maxParams==1 && \"NOBLOOD requires a parameter.\""},
        TTemplateFault{"EmptySkillPoints", "Name,SkillPoints", "A,\n",
                       "maxParams>0 && \"Skill Points must have at least one entry\""},
        TTemplateFault{"ThirtyFourSkillPoints", "Name,SkillPoints", "A,\"" + Words(34) + "\"\n",
                       "maxParams <= MAX_BONUS_LEVELS+1"},
        TTemplateFault{"FortyOneParameters", "Name,Attack", "A,\"" + Words(41) + "\"\n",
                       "maxParams <= MAX_BONUS_LEVELS + 8"},
        TTemplateFault{"LongIconName", "Name,IconID", "A," + std::string(64, 'I') + "\n",
                       "strlen( parameters[0]) < 64 && \"Icon name too long...\""},
        TTemplateFault{"LongAssetName", "Name,AssetFilename", "A," + std::string(64, 'F') + "\n",
                       "Asset filename (" + std::string(64, 'F') + ") name too long..."},
        TTemplateFault{"EmptyTagCell", "Name,,Cost", "A,1,2\n",
                       "Empty tag cell in the squads file?   Possibly an empty column left in?"},
        TTemplateFault{"NameWithAFolder", "Cost,Name", "1,\"UNITS/../../X\"\n",
                       "The name UNITS/../../X in data\\squads.csv line 3 may not hold"},
        TTemplateFault{"AssetUpTheTree", "Name,AssetFilename", "\nA,..\n",
                       "The name .. in data\\squads.csv line 4 may not hold"},
        TTemplateFault{"IconWithABackslash", "Name,IconID", "A,ICONS\\X\n",
                       "The name ICONS\\X in data\\squads.csv line 3 may not hold"},
        TTemplateFault{"BannerWithAFolder", "Name,Banner", "A,MARKERS/FLAG\n",
                       "The name MARKERS/FLAG in data\\squads.csv line 3 may not hold"},
        TTemplateFault{"LongBannerName", "Name,Banner", "A," + std::string(64, 'B') + "\n",
                       "Banner filename too long: " + std::string(64, 'B')},
        TTemplateFault{"AHundredAndTwentyNinthTemplate", "Name", Rows(129),
                       "mNumSquadTemplates < MAX_SQUAD_TEMPLATES"}),
    [](const ::testing::TestParamInfo<TTemplateFault>& info)
    { return std::string(info.param.name); });

TEST_F(TemplateDeathTest, FileFaultsAreAssertions)
{
    // The fixture writes no squads.csv, so opening the file fails first. Each death runs in its
    // own child process, which lets the same fixture go on to the next fault.
    EXPECT_DEATH(Sides().LoadSquadTemplates(),
                 test::LiteralRegex("f != NULL && \"Missing Squads.csv file\""));
    // With nothing after the title there is no tag line to go on to.
    Write("data/squads.csv", "Title only\n");
    EXPECT_DEATH(Sides().LoadSquadTemplates(),
                 test::LiteralRegex("walk && \"Bad first line in Squads file\""));
    // Empty lines are skipped, so the tag line counts as the last one; a squads file needs at
    // least one row.
    Write("data/squads.csv", "Title\nName\n\n");
    EXPECT_DEATH(Sides().LoadSquadTemplates(),
                 test::LiteralRegex("walk && \"Bad Tag line in Squads file\""));
}

TEST_F(TemplateDeathTest, AccessorsCheckTheirBounds)
{
    CSideData& sides = Load("Name", "A\n");
    // One template is loaded, so index 1 is the first one out of range.
    EXPECT_DEATH(sides.GetSquadTemplate(1), test::LiteralRegex("index < mNumSquadTemplates"));
    EXPECT_DEATH(Template(0)->GetStat(eStatMaxStats), test::LiteralRegex("stat < eStatMaxStats"));
    // Without a Formation column no formation is allowed, so there is none to pick and the call
    // stops instead of returning -1.
    EXPECT_DEATH(sides.GetDefaultFormation(0),
                 test::LiteralRegex("picked != -1 && \"Could not set up default formation...\""));
}
} // namespace
