// The purchase wheels: what the recruit, addon, upgrade and skill wheels list against the side,
// the gold, the unlock masks and the skill rules, and what recruiting, equipping, converting and
// learning do to the army, with their undo copies.
#include "armylist_fixture.h"

#include "kernel/game_random.h"
#include "kernel/shell_state.h"

namespace test
{
namespace
{
// Tests drive the army list directly: a Fill method lists entries on the wheel, and a Buy, Equip,
// Change or Apply call edits the army, which is then read back. Wheel values and method arguments
// count addons from 0, while a squad's mAddons holds the index plus one, with 0 for none, so addon
// 1 is stored as 2. A test that fills a wheel a second time itself calls mWheel->Open(false)
// first.
class ArmyListWheelsTest : public ArmyListTest
{
protected:
    ArmyListWheelsTest() { Army().mSide = 0; } // NORTH
};

TEST_F(ArmyListWheelsTest, TheRecruitWheelListsTheSidesTemplatesAgainstTheGold)
{
    // 120 lies between the two prices, 100 and 150, so one fill shows both an enabled and a
    // disabled entry.
    Army().mGold = 120;
    mList->FillRecruitWheel();
    EXPECT_EQ(WheelValues(), (std::vector<u32>{0, 2})) << "HORSE is the south's";
    EXPECT_TRUE(EntryEnabled(0));
    EXPECT_FALSE(EntryEnabled(1)) << "ARCHER costs 150";
    EXPECT_EQ(EntryTip(0), u"Foot (100 gold)");
    EXPECT_EQ(EntryTip(1), u"Archers (150 gold)\nCannot afford");

    mWheel->Open(false);
    gDebugMode = 1;
    mList->FillRecruitWheel();
    // The debug mode is a global, so it is put back before the checks and cannot leak into the
    // next fill or test.
    gDebugMode = 0;
    EXPECT_EQ(WheelValues(), (std::vector<u32>{0, 1, 2})) << "debug mode lists every template";

    mWheel->Open(false);
    gSideData->GetSquadTemplate(0)->mCanRecruit = false;
    mList->FillRecruitWheel();
    EXPECT_EQ(WheelValues(), (std::vector<u32>{2}));
}

TEST_F(ArmyListWheelsTest, AGeneralLevelRequirementWaitsForTheFirstSquadsLevel)
{
    // The requirement is compared with the first squad's raw mLevel: 2 is under 3 and disables the
    // entry, 3 meets it. The template stays listed either way, and entry 1 is template 2.
    gSideData->GetSquadTemplate(2)->mGeneralLevelRequired = 3;
    AddSquad(Squad(0, 1, 1)).mLevel = 2;
    mList->FillRecruitWheel();
    ASSERT_EQ(WheelValues(), (std::vector<u32>{0, 2}));
    EXPECT_FALSE(EntryEnabled(1));
    mWheel->Open(false);
    Army().mSquads[0].mLevel = 3;
    mList->FillRecruitWheel();
    EXPECT_TRUE(EntryEnabled(1));
}

TEST_F(ArmyListWheelsTest, RecruitingMakesTheSquadOfTheTemplateAndPaysForIt)
{
    // The two masks differ and sit in separate slots, so a copy that mixed up the slots would fail
    // the checks below.
    Army().mRecruitMasks[0] = 0x8;
    Army().mRecruitMasks[2] = 0x2;
    gSideData->GetSquadTemplate(0)->mStartingBonus = 6;
    mList->BuySquad(0);
    ASSERT_EQ(Army().mSquadCount, 1u);
    const CArmySquad& squad = Army().mSquads[0];
    EXPECT_EQ(squad.mTemplate, 0u);
    EXPECT_EQ(squad.mMen, 40u);
    EXPECT_EQ(squad.mAddons[eatWeapon], 1u) << "the default spear";
    EXPECT_EQ(squad.mAddons[eatShield], 1u) << "the first allowed shield";
    EXPECT_TRUE(squad.HasBonus(6));
    EXPECT_EQ(squad.mDecor, 35) << "the side's DECOR";
    EXPECT_EQ(squad.mRecruitMasks[0], 0x8u);
    EXPECT_EQ(squad.mRecruitMasks[2], 0x2u);
    EXPECT_EQ(std::u16string(squad.mName), u"Foot") << "the side has no titles";
    EXPECT_EQ(Army().mGold, 900);
    EXPECT_EQ(mList->mUndoCount, 1u);

    mList->BuySquad(2);
    EXPECT_EQ(Army().mSquads[1].mAddons[eatShield], 0u)
        << "no default shield and none allowed: no shield";
}

TEST_F(ArmyListWheelsTest, TheFirstRecruitOfAnEmptyListIsSelectedAndLaterOnesLeaveTheSelection)
{
    // Entering the list with no squads leaves nothing selected.
    mList->mSelectedSquad = NONE_SELECTED;
    mList->BuySquad(0);
    EXPECT_EQ(mList->mSelectedSquad, 0);
    mList->BuySquad(2);
    EXPECT_EQ(mList->mSelectedSquad, 0) << "a squad is selected already";
}

TEST_F(ArmyListWheelsTest, RecruitingRefusesAFullArmyAndMissingGold)
{
    // One short of the 100 gold that template 0 costs.
    Army().mGold = 99;
    mList->BuySquad(0);
    EXPECT_EQ(Army().mSquadCount, 0u);
    // Gold is now plentiful, so only the full army can be the reason for the refusal. The undo
    // count checked at the end covers both refusals: neither may leave an undo copy.
    Army().mGold = 100000;
    for (u32 i = 0; i < MAX_ARMY_SQUADS; ++i)
    {
        AddSquad(Squad(0, 1, 1));
    }
    mList->BuySquad(0);
    EXPECT_EQ(Army().mSquadCount, MAX_ARMY_SQUADS);
    EXPECT_EQ(Army().mGold, 100000);
    EXPECT_EQ(mList->mUndoCount, 0u);
}

TEST_F(ArmyListWheelsTest, ANewSquadTakesAFreeTitleOfItsSideElseTheTemplatesName)
{
    AddStrings("N_SQUAD_TITLE_0,\"Wolves\"\nN_SQUAD_TITLE_1,\"Ravens\"\n"
               "N_SQUAD_TITLE_2,\"Bears\"\n");
    // The case differs from the string table on purpose: a title counts as taken whatever its
    // case.
    const char16_t* taken[] = {u"wolves", u"BEARS"};
    for (const char16_t* title : taken)
    {
        CArmySquad& squad = AddSquad(Squad(0, 1, 1));
        std::u16string text(title);
        std::copy(text.begin(), text.end() + 1, squad.mName);
    }
    // Two of the three titles are taken, so whichever random start a seed gives, the pick has to
    // end on the one left.
    for (u32 seed : {0u, 1u, 2u, 12345u})
    {
        gRandomSeed = seed;
        // Cutting the count back to 2 drops the squad recruited in the previous round, which frees
        // its title again.
        Army().mSquadCount = 2;
        mList->BuySquad(0);
        EXPECT_EQ(std::u16string(Army().mSquads[2].mName), u"Ravens") << seed;
    }
    // The count is not cut back here, so the Ravens of the last round still stand in slot 2 and no
    // title is free.
    mList->BuySquad(0);
    EXPECT_EQ(std::u16string(Army().mSquads[3].mName), u"Foot") << "every title is taken";
}

TEST_F(ArmyListWheelsTest, ALongTitleIsCutToTheNameFieldAndNeverInsideASurrogatePair)
{
    const std::u16string face = u"\xD83D\xDE00";
    struct TCase
    {
        std::u16string title;
        std::u16string stored;
    };
    // The name keeps 47 UTF-16 units and a terminator, and the face takes two units. After 46
    // letters only its first half would fit, so the whole face goes and 46 units remain; after 45
    // letters it ends exactly at unit 47 and stays, and only the c is cut.
    const TCase cases[] = {
        {std::u16string(47, u'a'), std::u16string(47, u'a')},
        {std::u16string(60, u'x'), std::u16string(47, u'x')},
        {std::u16string(46, u'b') + face + u"c", std::u16string(46, u'b')},
        {std::u16string(45, u'b') + face + u"c", std::u16string(45, u'b') + face},
        {std::u16string(46, u'b') + face, std::u16string(46, u'b')},
        {u"", u""},
    };
    for (const TCase& c : cases)
    {
        CArmySquad squad;
        // Filling the field with question marks makes a missing terminator show, since no zero is
        // left over to end the text by chance.
        std::fill(std::begin(squad.mName), std::end(squad.mName), u'?');
        SetSquadTitle(squad, c.title.c_str());
        EXPECT_EQ(std::u16string(squad.mName), c.stored) << c.title.size();
        EXPECT_EQ(squad.mName[SQUAD_NAME_CHARS - 1], 0);
    }

    // The same length through the string table: a recruited squad's title comes out at
    // SQUAD_TITLE_CHARS units.
    AddStrings("N_SQUAD_TITLE_0,\"" + std::string(60, 'x') + "\"\n");
    mList->BuySquad(0);
    EXPECT_EQ(std::u16string(Army().mSquads[0].mName), std::u16string(SQUAD_TITLE_CHARS, u'x'));
}
TEST_F(ArmyListWheelsTest, AShieldCannotGoOnATwoHandedWeaponWhichTakesTheShieldOff)
{
    CArmySquad& squad = AddSquad(Squad(0, 2, 0)); // a pike, no shield
    mList->EquipAddon(&squad, eatShield, 0);
    EXPECT_EQ(squad.mAddons[eatShield], 0u) << "refused with the pike held";
    EXPECT_EQ(Army().mGold, 1000);

    // The weapon is set in the army directly, so no gold moves until the shield is bought for 5.
    squad.mAddons[eatWeapon] = 1; // the spear (10)
    mList->EquipAddon(&squad, eatShield, 0);
    EXPECT_EQ(squad.mAddons[eatShield], 1u);
    EXPECT_EQ(Army().mGold, 995);

    // The pike puts shield 0 on first (its price back, then paid again), refunds the spear and
    // costs 25.
    squad.SetBonus(4); // the round shield's skill
    mList->EquipAddon(&squad, eatWeapon, 1);
    EXPECT_EQ(squad.mAddons[eatWeapon], 2u);
    EXPECT_EQ(squad.mAddons[eatShield], 1u);
    EXPECT_FALSE(squad.HasBonus(4)) << "the old shield's skill goes with it";
    EXPECT_EQ(Army().mGold, 995 + 5 - 5 + 10 - 25);
    EXPECT_EQ(mList->mUndoCount, 0u) << "equipping pushes no undo copy";
}

TEST_F(ArmyListWheelsTest, TheAddonWheelListsAllowedUnlockedAddonsWithTheirPriceAfterTheRefund)
{
    // mMask is a bit number and not a bit pattern: 3 is met by the value 0x8 in the squad's
    // recruit mask for weapons.
    gSideData->GetAddon(eatWeapon, 1)->mMask = 3; // the pike needs weapon unlock bit 3
    AddSquad(Squad(0, 1, 1));                     // spear and shield
    mList->mSelectedSquad = 0;
    EXPECT_EQ(mList->FillAddonWheel(eatWeapon), 0u) << "the spear's entry is the equipped one";
    EXPECT_EQ(WheelValues(), (std::vector<u32>{0})) << "the pike is locked";
    EXPECT_EQ(mList->mWheelAction, eWheelActionWeapons);

    // Three ways past the lock, one each round with the other two off: the squad's unlock bit, the
    // editor mode and the debug mode.
    for (int way = 0; way < 3; ++way)
    {
        mWheel->Open(false);
        Army().mSquads[0].mRecruitMasks[eatWeapon] = way == 0 ? 0x8 : 0;
        mList->mEditorMode = way == 1;
        gDebugMode = way == 2;
        mList->FillAddonWheel(eatWeapon);
        EXPECT_EQ(WheelValues(), (std::vector<u32>{0, 1})) << way;
        // The pike (25) refunds the spear (10) and the shield (5).
        EXPECT_NE(EntryTip(1).find(u"Cost 10 (25 - 15)"), std::u16string::npos) << way;
    }
    // Both modes are switched off so that below the pike is listed by its unlock bit alone.
    gDebugMode = 0;
    mList->mEditorMode = 0;

    // One short of the pike's net price of 10, which is 25 less the 15 refunded.
    Army().mGold = 9;
    Army().mSquads[0].mRecruitMasks[eatWeapon] = 0x8;
    mWheel->Open(false);
    mList->FillAddonWheel(eatWeapon);
    ASSERT_EQ(WheelValues().size(), 2u);
    EXPECT_TRUE(EntryEnabled(0)) << "the spear costs nothing over its refund";
    EXPECT_FALSE(EntryEnabled(1)) << "the pike needs 10 more than the refunds";
    EXPECT_NE(EntryTip(1).find(u"Cannot afford"), std::u16string::npos);
}

TEST_F(ArmyListWheelsTest, ChoosingOnTheAddonAndUpgradeWheelsEquipsAndConverts)
{
    AddSquad(Squad(0, 1, 1));
    mList->mSelectedSquad = 0;
    mList->FillAddonWheel(eatWeapon);
    // The choice goes to whichever action the last fill left in mWheelAction, here the weapons, so
    // the wheel must be filled before a choice is applied.
    mList->ApplyWheelChoice(1);
    EXPECT_EQ(Army().mSquads[0].mAddons[eatWeapon], 2u);

    mWheel->Open(false);
    EXPECT_EQ(mList->FillUpgradeWheel(), 0u);
    ASSERT_EQ(WheelValues(), (std::vector<u32>{2})) << "FOOT converts to ARCHER only";
    EXPECT_EQ(mList->mWheelAction, eWheelActionUpgrade);
    const s32 gold = Army().mGold;
    // The choice is the entry's value and not its place on the wheel: ARCHER stands at place 0 but
    // is chosen as template 2. The old template's full 100 comes back against the 150 paid.
    mList->ApplyWheelChoice(2);
    EXPECT_EQ(Army().mSquads[0].mTemplate, 2u);
    EXPECT_EQ(Army().mGold, gold + 100 - 150);
    EXPECT_EQ(Army().mSquads[0].mMen, 40u) << "the men stay";
    EXPECT_EQ(mList->mUndoCount, 0u);
}

TEST_F(ArmyListWheelsTest, ConvertingBetweenFootAndHorseSwapsTheCavalryFormOfTheWeapon)
{
    // The mounted form is found by name, the foot weapon's name with CV_ in front. Index 3 is
    // stored in the squad as 4.
    AddAddon(eatWeapon, "CV_SPEAR", 0, 12, false, -1); // index 3
    CSquadTemplate* foot = gSideData->GetSquadTemplate(0);
    CArmySquad& squad = AddSquad(Squad(0, 1, 0)); // the spear
    mList->ChangeSquadTemplate(&squad, 1);
    EXPECT_EQ(squad.mTemplate, 1u);
    EXPECT_EQ(squad.mAddons[eatWeapon], 4u) << "CV_SPEAR";
    mList->ChangeSquadTemplate(&squad, 0);
    EXPECT_EQ(squad.mAddons[eatWeapon], 1u) << "back to SPEAR";

    squad.mAddons[eatWeapon] = 3; // the bow: no CV_BOW
    mList->ChangeSquadTemplate(&squad, 1);
    EXPECT_EQ(squad.mAddons[eatWeapon], 2u) << "weapon index 1 for a mounted template";
    (void)foot;
}

TEST_F(ArmyListWheelsTest, TheSkillWheelOffersWhatTheSquadMayLearnNowAndAsksForThePoints)
{
    // Skills 0 STRONG and 3 FOOTMAN in group 0 from level 1; 1 TOUGHER needs STRONG; 5
    // SPEARWORK from level 3.
    CSquadTemplate* foot = gSideData->GetSquadTemplate(0);
    // Every skill starts in group 0 at one point with level 0, which keeps it off the wheel, so
    // only the skills given a level below can be offered.
    for (u32 b = 0; b < gSideData->mBonusCount; ++b)
    {
        gSideData->GetBonus(b)->mTagValues[esdGroup] = 0;
        gSideData->GetBonus(b)->mTagValues[esdBonusCost] = 1;
        foot->mBonusLevels[b] = 0;
    }
    foot->mBonusLevels[0] = foot->mBonusLevels[1] = foot->mBonusLevels[3] = 1;
    foot->mBonusLevels[5] = 3;
    // Here 0 is a skill's index, STRONG, and not a mark for no requirement.
    gSideData->GetBonus(1)->mRequired[0] = 0;
    gSideData->GetBonus(3)->mTagValues[esdBonusCost] = 2;
    CArmySquad& squad = AddSquad(Squad(0, 1, 1));
    squad.mSkillPoints = 1;
    // Skill levels are compared with the shown level, one above mLevel: 2 reaches the skills of
    // level 1 but not SPEARWORK at 3.
    squad.mLevel = 1; // shown as level 2
    mList->mSelectedSquad = 0;
    mList->FillSkillWheel(0);
    ASSERT_EQ(WheelValues(), (std::vector<u32>{0, 3}));
    EXPECT_TRUE(EntryEnabled(0));
    EXPECT_FALSE(EntryEnabled(1)) << "2 points, 1 to spend";
    EXPECT_EQ(mList->mSkillGroupOpen, 1);

    // BuySkill takes the place on the wheel and not the skill's number, so 1 means FOOTMAN, skill
    // 3. The second argument is the answer to the confirmation.
    mList->BuySkill(1, true);
    EXPECT_FALSE(squad.HasBonus(3)) << "a disabled entry buys nothing";
    mList->BuySkill(0, false);
    EXPECT_FALSE(squad.HasBonus(0)) << "not confirmed";
    mList->BuySkill(0, true);
    EXPECT_TRUE(squad.HasBonus(0));
    EXPECT_EQ(squad.mSkillPoints, 0);
    EXPECT_EQ(mList->mUndoCount, 1u);
    // The purchase refills the wheel itself. With no points left the skills are still listed,
    // because the price decides only whether an entry is enabled.
    EXPECT_EQ(WheelValues(), (std::vector<u32>{1, 3})) << "refilled: STRONG owned, TOUGHER open";

    // The undo copy pushed by the purchase holds the squad as it was before, so the skill goes and
    // the spent point returns together.
    mList->UndoArmyEdit();
    EXPECT_FALSE(Army().mSquads[0].HasBonus(0));
    EXPECT_EQ(Army().mSquads[0].mSkillPoints, 1);

    mWheel->Open(false);
    mList->FillSkillWheel(1);
    EXPECT_TRUE(WheelValues().empty()) << "no skill of group 1";
}
} // namespace
} // namespace test
