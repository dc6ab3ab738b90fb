// The 4x3 product: b is applied first, the translation goes through c's axes, and neither
// operand may be the result.
#include "common/test_support.h"
#include "engine/matrix43.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
CVMatrix43 Translation(float x, float y, float z)
{
    CVMatrix43 t;
    t.SetIdentity();
    t.m[3][0] = x;
    t.m[3][1] = y;
    t.m[3][2] = z;
    return t;
}

// A quarter turn about y in the row-vector convention: x goes to -z, z goes to x.
CVMatrix43 QuarterTurnAboutY()
{
    CVMatrix43 r;
    r.SetIdentity();
    r.m[0][0] = 0.0f;
    r.m[0][2] = -1.0f;
    r.m[2][0] = 1.0f;
    r.m[2][2] = 0.0f;
    return r;
}

void ExpectRow(const CVMatrix43& a, int row, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(a.m[row][0], x) << "row " << row;
    EXPECT_FLOAT_EQ(a.m[row][1], y) << "row " << row;
    EXPECT_FLOAT_EQ(a.m[row][2], z) << "row " << row;
}

TEST(Matrix43Test, ProductAppliesTheFirstOperandFirst)
{
    CVMatrix43 result;
    result.Multiply(Translation(1, 2, 3), QuarterTurnAboutY());
    // Translate, then rotate: the translation itself is rotated.
    ExpectRow(result, 3, 3, 2, -1);
    ExpectRow(result, 0, 0, 0, -1);
    ExpectRow(result, 2, 1, 0, 0);

    result.Multiply(QuarterTurnAboutY(), Translation(1, 2, 3));
    // Rotate, then translate: the translation is kept as given.
    ExpectRow(result, 3, 1, 2, 3);
    ExpectRow(result, 0, 0, 0, -1);
}

TEST(Matrix43Test, ProductOfGeneralMatrices)
{
    CVMatrix43 b;
    CVMatrix43 c;
    for (int i = 0; i < 12; ++i)
    {
        b.m[i / 3][i % 3] = static_cast<float>(i + 1);
        c.m[i / 3][i % 3] = static_cast<float>(12 - i);
    }
    CVMatrix43 result;
    result.Multiply(b, c);
    // Row 0: (1, 2, 3) x c's axes (12 11 10 / 9 8 7 / 6 5 4).
    ExpectRow(result, 0, 48, 42, 36);
    // Translation: (10, 11, 12) x c's axes + (3, 2, 1).
    ExpectRow(result, 3, 10 * 12 + 11 * 9 + 12 * 6 + 3, 10 * 11 + 11 * 8 + 12 * 5 + 2,
              10 * 10 + 11 * 7 + 12 * 4 + 1);
}

using Matrix43DeathTest = ::testing::Test;

TEST_F(Matrix43DeathTest, ResultMayBeNeitherOperand)
{
    CVMatrix43 a = Translation(1, 2, 3);
    CVMatrix43 b = QuarterTurnAboutY();
    EXPECT_DEATH(a.Multiply(a, b), test::LiteralRegex("&b != this"));
    EXPECT_DEATH(b.Multiply(a, b), test::LiteralRegex("&c != this"));
}
} // namespace
