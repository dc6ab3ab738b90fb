// The squad's animation tables: frame counts from each animation's length and step, the baked
// weapon and shield transforms of every frame (rigid, unit scale), slots bound to the baked
// frames of the animation that plays them, and the slots left out.
#include "squad_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using test::SquadTest;
using test::TUnitOptions;
using test::UnitModel;

constexpr u32 RAISE = 0;
constexpr u32 TURN = 1;
constexpr u32 STILL = 2;

float RowLength(const CVMatrix43& m, int row)
{
    return std::sqrt(m.m[row][0] * m.m[row][0] + m.m[row][1] * m.m[row][1] +
                     m.m[row][2] * m.m[row][2]);
}

void ExpectIdentity(const CVMatrix43& m)
{
    CVMatrix43 identity;
    identity.SetIdentity();
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            EXPECT_NEAR(m.m[row][column], identity.m[row][column], 1e-5f) << row << column;
        }
    }
}

TEST_F(SquadTest, FrameCountsAreTheTruncatedLengthOverTheStep)
{
    CVSquad* prototype = Prototype(UnitModel());
    CVSquad* squad = Clone(prototype, 4);
    // Slot 5 plays the two-second Raise (59.999996 frames), slot 9 the one-second Turn, slot 10
    // the keyless Still.
    const struct
    {
        u32 slot;
        u32 animation;
        u32 frames;
    } cases[] = {{5, RAISE, 59}, {9, TURN, 29}, {10, STILL, 1}};
    for (const auto& c : cases)
    {
        squad->mAnimFrames[c.slot] = 1;
        squad->mAnimIndex[c.slot] = c.animation;
    }
    squad->BindAnimations();
    for (const auto& c : cases)
    {
        EXPECT_EQ(squad->mAnimFrames[c.slot], c.frames) << c.slot;
        for (u32 k = 0; k < SQUAD_ATTACHMENT_SLOTS; ++k)
        {
            EXPECT_EQ(squad->mAttachmentFrames[c.slot][k],
                      prototype->mAttachmentTables[k][c.animation]);
        }
    }
}

TEST_F(SquadTest, BakedWeaponFramesFollowTheHand)
{
    CVSquad* prototype = Prototype(UnitModel());
    const CVMatrix43* raise = prototype->mAttachmentTables[SQUAD_WEAPON_SLOT][RAISE];
    // Frame f of Raise is sampled at f / 30 s: the hand has risen by UNIT_RAISE x f / 60.
    for (u32 f : {0u, 30u, 58u})
    {
        const float lift = test::UNIT_RAISE * static_cast<float>(f) / 60.0f;
        EXPECT_NEAR(raise[f].m[3][0], test::UNIT_HAND_X, 1e-4f) << f;
        EXPECT_NEAR(raise[f].m[3][1], test::UNIT_HAND_Y + lift, 1e-3f) << f;
        EXPECT_NEAR(raise[f].m[3][2], 0.0f, 1e-4f) << f;
    }
    // Turn swings the hand about y: the weapon's x axis turns away from x, staying unit length.
    const CVMatrix43* turn = prototype->mAttachmentTables[SQUAD_WEAPON_SLOT][TURN];
    EXPECT_NEAR(turn[0].m[0][0], 1.0f, 1e-5f);
    const float angle = 90.0f * 28.0f / 30.0f * 0.017453292f;
    EXPECT_NEAR(std::fabs(turn[28].m[0][0]), std::cos(angle), 1e-3f);
    EXPECT_NEAR(std::fabs(turn[28].m[0][2]), std::sin(angle), 1e-3f);
    EXPECT_NEAR(RowLength(turn[28], 0), 1.0f, 1e-5f);
    // The shield sits on the arm.
    const CVMatrix43* shield = prototype->mAttachmentTables[SQUAD_SHIELD_SLOT][RAISE];
    EXPECT_NEAR(shield[30].m[3][0], test::UNIT_ARM_X, 1e-4f);
    EXPECT_NEAR(shield[30].m[3][1], test::UNIT_HAND_Y, 1e-4f);
}

TEST_F(SquadTest, BakedTransformsDropTheAttachmentPointsScale)
{
    TUnitOptions options;
    options.weaponScale = 3.0f;
    CVSquad* prototype = Prototype(UnitModel(options));
    const CVMatrix43& m = prototype->mAttachmentTables[SQUAD_WEAPON_SLOT][RAISE][10];
    for (int row = 0; row < 3; ++row)
    {
        EXPECT_NEAR(RowLength(m, row), 1.0f, 1e-5f) << row;
    }
    EXPECT_NEAR(m.m[3][0], test::UNIT_HAND_X, 1e-4f);
}

TEST_F(SquadTest, UnitWithoutAShieldPointHasIdentityShieldFrames)
{
    TUnitOptions options;
    options.shield = false;
    CVSquad* prototype = Prototype(UnitModel(options));
    for (u32 a : {RAISE, TURN, STILL})
    {
        ExpectIdentity(prototype->mAttachmentTables[SQUAD_SHIELD_SLOT][a][0]);
    }
    ExpectIdentity(prototype->mAttachmentTables[SQUAD_SHIELD_SLOT][RAISE][58]);
    EXPECT_NEAR(prototype->mAttachmentTables[SQUAD_WEAPON_SLOT][RAISE][0].m[3][0],
                test::UNIT_HAND_X, 1e-4f);
}

TEST_F(SquadTest, SlotsNamingOneAnimationShareItsFramesAndUnusedSlotsHaveNone)
{
    CVSquad* prototype = Prototype(UnitModel());
    CVSquad* squad = Clone(prototype, 4);
    squad->mAnimFrames[0] = 1;
    squad->mAnimIndex[0] = TURN;
    squad->mAnimFrames[8] = 1;
    squad->mAnimIndex[8] = TURN;
    squad->mAnimIndex[12] = RAISE; // not in use
    // An index beyond the mesh's animations plays the first, and so takes its frames.
    squad->mAnimFrames[20] = 1;
    squad->mAnimIndex[20] = 40;
    squad->BindAnimations();
    EXPECT_EQ(squad->mAttachmentFrames[0][0], squad->mAttachmentFrames[8][0]);
    EXPECT_EQ(squad->mAttachmentFrames[0][1], squad->mAttachmentFrames[8][1]);
    EXPECT_EQ(squad->mAnimFrames[12], 0u);
    EXPECT_EQ(squad->mAttachmentFrames[12][0], nullptr);
    EXPECT_EQ(squad->mAttachmentFrames[12][1], nullptr);
    EXPECT_EQ(squad->mAnimFrames[20], 59u);
    EXPECT_EQ(squad->mAttachmentFrames[20][0], prototype->mAttachmentTables[0][RAISE]);
    // Binding again starts from nothing.
    squad->mAnimFrames[8] = 0;
    squad->BindAnimations();
    EXPECT_EQ(squad->mAttachmentFrames[8][0], nullptr);
    EXPECT_NE(squad->mAttachmentFrames[0][0], nullptr);
}
} // namespace
