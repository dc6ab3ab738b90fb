// The texts for the player built from the rule records: stat modifiers, skills with their type,
// terrain and activation lines, a template's four stat lines and an addon's description.
#include "army_fixture.h"
#include "kernel/tweak.h"
#include "kernel/wide_string.h"
#include "platform/win32/user.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class RuleTextTest : public test::ArmyTest
{
protected:
    RuleTextTest()
    {
        std::string lines;
        const char* stats[] = {"Attack",  "Defence",  "Armour",  "Piercing",  "Morale",
                               "Speed",   "Run",      "Trample", "Reload",    "Min",
                               "Max",     "Shooting", "Cover",   "Damage",    "Missile armour",
                               "Cards",   "Weapons",  "Shields", "Armours",   "Footing",
                               "Fatigue", "Rally",    "Loss",    "Worst loss"};
        for (int i = 0; i < eStatMaxStats; ++i)
        {
            lines += "IDS_STATS" + std::to_string(i) + "," + stats[i] + "\r\n";
        }
        lines += "IDS_SKILL_ATTACK1,Attack on horse\r\nIDS_SKILL_DEFEND1,Defence on horse\r\n"
                 "IDS_TERRAINTYPE2,Woods\r\nIDS_BONUS_ACTIVATED_BY,With:\r\n"
                 "IDS_ADDON_TYPE0_0,Spear\r\nIDS_ADDON_TYPE0_1,Bow\r\n"
                 "IDS_ADDON_TYPE1_0,Round shield\r\nIDS_COST,Cost\r\n";
        MakeStrings(lines);
    }
    static std::u16string Text(const CWideString& text) { return text.GetText(); }
};

TEST_F(RuleTextTest, StatModifiersGiveALinePerValueInStatOrder)
{
    s32 values[eStatMaxStats] = {};
    values[eStatMissileDefence] = -3;
    values[eStatAttack] = 5;
    values[eStatTrampleFactor] = 20;
    values[eStatTrampleAvoidFactor] = -10;
    CWideString text;
    Sides().GetStatModifierText(values, text);
    EXPECT_EQ(Text(text), u"\nAttack +5\nTrample +20%\nCover -3\nFooting -10%");
}

TEST_F(RuleTextTest, SkillTextHasItsBonusesAndActivation)
{
    CWideString text;
    Sides().GetBonusText(7, text);
    EXPECT_EQ(Text(text), u"\nTrample +20%\nAttack on horse +7\nDefence on horse +4\nWoods +12%");
    CWideString activated;
    Sides().GetBonusText(5, activated);
    EXPECT_EQ(Text(activated), u"\nAttack +3\nWith:\nSpear\nRound shield");
}

std::string gBoxes;

void CollectBox(const char* text)
{
    gBoxes += text;
}

TEST_F(RuleTextTest, OnlyTheShownLinesLookUpTheirTexts)
{
    // The fixture's texts name one troop type and one terrain; a skill's empty slots of the
    // other types must not ask for texts, or every tooltip stops the debug build on a popup.
    gBoxes.clear();
    gMessageBoxLogHook = CollectBox;
    gTweaks[eTweakDebugMode] = 1;
    CWideString text;
    Sides().GetBonusText(7, text);
    gTweaks[eTweakDebugMode] = 0;
    gMessageBoxLogHook = nullptr;
    EXPECT_EQ(gBoxes, "");
    EXPECT_EQ(Text(text), u"\nTrample +20%\nAttack on horse +7\nDefence on horse +4\nWoods +12%");
}

TEST_F(RuleTextTest, ASkillWithNothingAppendsNothing)
{
    // RIDER's only effect is its attack modifier; without it there is nothing to tell.
    Sides().mBonuses[2].mStatModifiers[eStatAttack] = 0;
    CWideString text("kept");
    Sides().GetBonusText(2, text);
    EXPECT_EQ(Text(text), u"kept");
}

TEST_F(RuleTextTest, TemplateStatsAreItsArmourAndTrample)
{
    CWideString text;
    Sides().GetTemplateStatsText(0, text);
    EXPECT_EQ(Text(text), u"\nArmour +50\nMissile armour +45\nCover +25\nTrample +100");
}

TEST_F(RuleTextTest, AddonTextHasTypeSkillAndCost)
{
    CWideString text;
    Sides().GetAddonText(eatShield, 0, false, text);
    EXPECT_EQ(Text(text), u"\n(Round shield)\nAttack +1\nWith:\nRound shield\nCost 5");
    CWideString hidden;
    Sides().GetAddonText(eatWeapon, 2, true, hidden);
    EXPECT_EQ(Text(hidden), u"\n(Bow)");
}
} // namespace
