// The info panel's modes and the squad wheel of mode 0: what the wheel lists in each mode, which
// events act (a click) and which only show (a selection by code or by turning), and the squad
// buttons with their addon buttons.
#include "armylist_fixture.h"
#include "engine/texture.h"

#include <algorithm>

namespace test
{
namespace
{
// The three squads cover the equipment combinations the wheel has to tell apart: weapon and
// shield, weapon only, shield only.
class ArmyListInfoTest : public ArmyListTest
{
protected:
    ArmyListInfoTest()
    {
        // The second and third arguments are the weapon and the shield, counted from 1 so that 0
        // means none: weapon 3 is the bow at table index 2.
        AddSquad(Squad(0, 1, 1)); // spear and shield
        AddSquad(Squad(2, 3, 0)); // bow, no shield
        AddSquad(Squad(0, 0, 1)); // shield only
    }
    // Sets the mode directly and rebuilds the wheel, so a test can start in any mode without
    // clicking its way there.
    void Enter(u32 mode)
    {
        mList->mInfoMode = mode;
        mList->RefreshInfoPanel(true);
    }
    // The addon buttons under a squad button.
    static u32 ChildCount(const CUIObject* button)
    {
        u32 count = 0;
        for (const CUIObject* child = button->mFirstChild; child != nullptr;
             child = child->mNextSibling)
        {
            ++count;
        }
        return count;
    }
};

TEST_F(ArmyListInfoTest, TheSquadWheelHasAButtonPerSquadAndOneForEachAddonItCarries)
{
    mList->mSelectedSquad = 1;
    Army().mSquads[1].mFlags = SQUAD_FLAG_LEVELLED;
    Enter(eInfoModeSquads);
    EXPECT_EQ(WheelValues(), (std::vector<u32>{0, 1, 2}));
    // Squad 0 carries a spear and a shield and so has two addon buttons; the other two squads
    // carry one addon each.
    const u32 expectedAddons[] = {2, 1, 1};
    for (u32 i = 0; i < 3; ++i)
    {
        CUIButton* button = mWheel->mItems[i].button;
        EXPECT_EQ(button->mUserValue, i);
        EXPECT_EQ(button->mDrawHook, SquadButtonDrawHook);
        EXPECT_EQ(ChildCount(button), expectedAddons[i]) << "squad " << i;
        EXPECT_EQ(button->mHighlightColour, i == 1 ? 0xffffffffu : 0u);
    }
    EXPECT_EQ(EntryTip(0), u"Test squad\n(Foot)");
    EXPECT_EQ(mWheel->mSelected, 1) << "the selected squad's entry";
    EXPECT_EQ(mList->mSelectedSquad, 1) << "selecting by code only selects";
    EXPECT_EQ(mList->mInfoMode, eInfoModeSquads);
}

TEST_F(ArmyListInfoTest, AnAddonButtonShowsTheIconNamedAfterTheAddonsFile)
{
    // A 4 x 4 true-colour picture; a missing one would be the 32 x 32 placeholder.
    std::string tga(18, '\0');
    // An 18-byte TGA header: type 2 is uncompressed true colour, bytes 12 and 14 are the low bytes
    // of width and height, and byte 16 is the bits per pixel. The 4 x 4 x 3 = 48 colour bytes
    // follow it.
    tga[2] = 2;
    tga[12] = tga[14] = 4;
    tga[16] = 24;
    tga.append(4 * 4 * 3, '\x40');
    Write("data/battle/addons/FOOT_SPEAR_ICON.tga", tga);
    // The addon table is divided into blocks of MAX_KALDER_ADDONS, one block per addon type, so
    // this is the first weapon, the spear. Both the name and the picture must be in place before
    // Enter builds the buttons.
    strcpy(Sides().mAddons[eatWeapon * MAX_KALDER_ADDONS].mFile, "FOOT_SPEAR");
    Enter(eInfoModeSquads);
    // Squad 0 carries the spear and a round shield, whose file has no icon.
    std::vector<u32> widths;
    for (const CUIObject* child = mWheel->mItems[0].button->mFirstChild; child != nullptr;
         child = child->mNextSibling)
    {
        const CVTexture* texture = static_cast<const CUIButton*>(child)->mTexture;
        ASSERT_NE(texture, nullptr);
        widths.push_back(texture->mWidth);
    }
    // Sorting keeps the test independent of the order in which the addon buttons are linked under
    // their parent.
    std::sort(widths.begin(), widths.end());
    EXPECT_EQ(widths, (std::vector<u32>{4, 32}));
}

TEST_F(ArmyListInfoTest, AClickOnAnotherSquadSelectsItAndASecondClickOpensItsDetails)
{
    mList->mSelectedSquad = 0;
    Enter(eInfoModeSquads);
    Turn(2);
    EXPECT_EQ(mList->mSelectedSquad, 2);
    EXPECT_EQ(mList->mInfoMode, eInfoModeSquads) << "turning the wheel only selects";
    // Squad 2 is selected by now, so the first click on squad 1 only moves the selection. The
    // second click finds it already selected and opens the details.
    Click(1);
    EXPECT_EQ(mList->mSelectedSquad, 1);
    EXPECT_EQ(mList->mInfoMode, eInfoModeSquads);
    Click(1);
    EXPECT_EQ(mList->mInfoMode, eInfoModeSquadDetail);
    // The bow, then armour and the three skill groups.
    EXPECT_EQ(WheelValues(), (std::vector<u32>{0, DETAIL_ARMOUR, DETAIL_ATTACK_SKILLS,
                                               DETAIL_DEFENCE_SKILLS, DETAIL_MISC_SKILLS}));
}

TEST_F(ArmyListInfoTest, ASquadWithOnlyAShieldShowsOneEquipmentEntryThatOpensTheShieldWheel)
{
    mList->mSelectedSquad = 2;
    // Two notices are set to show that each is cleared at its own moment: the level-up notice when
    // the details open, the shield notice only when the shield wheel opens.
    Army().mSquads[2].mFlags = SQUAD_FLAG_LEVELLED | SQUAD_FLAG_NEW_SHIELD;
    Enter(eInfoModeSquadDetail);
    EXPECT_EQ(Army().mSquads[2].mFlags, SQUAD_FLAG_NEW_SHIELD) << "the level-up notice is seen";
    ASSERT_EQ(WheelValues(), (std::vector<u32>{1, DETAIL_ARMOUR, DETAIL_ATTACK_SKILLS,
                                               DETAIL_DEFENCE_SKILLS, DETAIL_MISC_SKILLS}));
    // Without a weapon the shield entry moves up to position 0 but keeps its value 1. The value,
    // not the position, decides which wheel opens.
    Click(0);
    EXPECT_EQ(mList->mInfoMode, eInfoModeAddons);
    EXPECT_EQ(mList->mWheelCategory, eatShield);
    EXPECT_EQ(Army().mSquads[2].mFlags, 0) << "the new-shield notice is seen";
    EXPECT_EQ(WheelValues(), (std::vector<u32>{0})) << "FOOT's round shield";
}

// One click in the detail wheel: the position clicked, the mode it must open, and the category
// that mode must get, which is an addon type or a skill group. A category of -1 means that the
// click leaves it alone.
struct TDetailCase
{
    u32 entry;
    u32 mode;
    s32 category;
};

TEST_F(ArmyListInfoTest, TheDetailEntriesOpenTheirSubWheels)
{
    // Squad 0 has both a weapon and a shield, so armour is at position 2 and the skill groups at 3
    // to 5. Position 1, the shield, is left out here.
    const TDetailCase cases[] = {
        {0, eInfoModeAddons, eatWeapon}, {2, eInfoModeUpgrades, -1}, {3, eInfoModeSkills, 0},
        {4, eInfoModeSkills, 1},         {5, eInfoModeSkills, 2},
    };
    for (const TDetailCase& c : cases)
    {
        mList->mSelectedSquad = 0;
        // Resetting the category keeps a value set by the previous case from passing for this
        // one's result.
        mList->mWheelCategory = -1;
        Enter(eInfoModeSquadDetail);
        Click(c.entry);
        EXPECT_EQ(mList->mInfoMode, c.mode) << c.entry;
        EXPECT_EQ(mList->mWheelCategory, c.category) << c.entry;
        EXPECT_EQ(mList->mDetailWheelPos, static_cast<s32>(c.entry));
    }
}

TEST_F(ArmyListInfoTest, SelectingByCodeDuringARebuildNeverBuysOrEquips)
{
    mList->mSelectedSquad = 0;
    // The copy is taken before any rebuild, and the whole object is compared byte by byte, so a
    // change to gold, levels or equipment in any of the modes would show.
    const CArmy before = Army();
    for (u32 mode : {eInfoModeAddons, eInfoModeUpgrades, eInfoModeSkills, eInfoModeRecruit})
    {
        // Category 0 is meaningful in both modes that use it: the weapons in the addon wheel and
        // the first group in the skill wheel.
        mList->mWheelCategory = 0;
        Enter(mode);
        Turn(0);
        EXPECT_EQ(memcmp(&before, &Army(), sizeof(CArmy)), 0) << "mode " << mode;
        EXPECT_EQ(mList->mInfoMode, mode);
    }
    EXPECT_EQ(mList->mUndoCount, 0u);
}

TEST_F(ArmyListInfoTest, AClickActsInEachPurchaseMode)
{
    mList->mSelectedSquad = 0;
    mList->mWheelCategory = eatWeapon;
    Enter(eInfoModeAddons);
    Click(1); // the pike
    // A squad stores its addon as table index plus one, so the pike at index 1 becomes 2.
    EXPECT_EQ(Army().mSquads[0].mAddons[eatWeapon], 2u);

    Enter(eInfoModeUpgrades);
    Click(0);
    // FOOT's only conversion is to ARCHER, which is template 2.
    EXPECT_EQ(Army().mSquads[0].mTemplate, 2u);

    Enter(eInfoModeRecruit);
    // HORSE, template 1, belongs to the south and is not offered. Position 1 therefore holds
    // template 2, and the click below recruits an ARCHER.
    EXPECT_EQ(WheelValues(), (std::vector<u32>{0, 2}));
    Click(1);
    EXPECT_EQ(Army().mSquadCount, 4u);
    EXPECT_EQ(Army().mSquads[3].mTemplate, 2u);
    EXPECT_EQ(mList->mInfoMode, eInfoModeSquads) << "recruiting re-enters the army list";
}

TEST_F(ArmyListInfoTest, AnEmptyArmyLeavesTheSquadWheelEmpty)
{
    // Assigning a fresh army drops the three squads the fixture added, so the rebuild has neither
    // a squad to list nor a selected entry to turn to.
    Army() = CArmy();
    mList->mSelectedSquad = -1;
    Enter(eInfoModeSquads);
    EXPECT_TRUE(WheelValues().empty());
}
} // namespace
} // namespace test
