// The 4x4 product, adjugate and inverse, and the quaternion helpers.
#include "common/test_support.h"
#include "engine/matrix43.h"
#include "engine/matrix44.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// An absolute tolerance, because many expected entries are 0, where a relative one would leave no
// room for rounding.
constexpr float NEAR = 1e-3f;

// The last argument is the homogeneous entry m[3][3]; the callers pass 1 there, which keeps the
// matrix affine.
CVMatrix44 Diagonal(float a, float b, float c, float d)
{
    CVMatrix44 m;
    m.SetIdentity();
    m.m[0][0] = a;
    m.m[1][1] = b;
    m.m[2][2] = c;
    m.m[3][3] = d;
    return m;
}

// An affine transform with rotation, scale and translation, well conditioned.
CVMatrix44 General()
{
    // Row by row: the fourth column is (0, 0, 0, 1) and the last row holds the translation (7, -2,
    // 5).
    const float values[16] = {2, 1, 0, 0, -1, 3, 1, 0, 0.5f, 0, 4, 0, 7, -2, 5, 1};
    CVMatrix44 m;
    for (int i = 0; i < 16; ++i)
    {
        m.m[i / 4][i % 4] = values[i];
    }
    return m;
}

void ExpectIdentity(const CVMatrix44& m)
{
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            EXPECT_NEAR(m.m[i][j], i == j ? 1.0f : 0.0f, NEAR) << i << "," << j;
        }
    }
}

TEST(Matrix44Test, ProductAppliesTheFirstOperandFirst)
{
    CVMatrix44 translate;
    translate.SetIdentity();
    translate.m[3][0] = 1.0f;
    CVMatrix44 scale = Diagonal(2, 2, 2, 1);
    CVMatrix44 result;
    result.Multiply(translate, scale);
    // Translated first, then scaled: the translation doubles.
    EXPECT_FLOAT_EQ(result.m[3][0], 2.0f);
    // The other order into the same result: the scale acts before the move, so the translation
    // stays 1 while the diagonal is still 2.
    result.Multiply(scale, translate);
    EXPECT_FLOAT_EQ(result.m[3][0], 1.0f);
    EXPECT_FLOAT_EQ(result.m[0][0], 2.0f);
}

TEST(Matrix44Test, InverseOfAScaleMatrix)
{
    // Powers of two have exact reciprocals, so the inverse can be compared almost to the last bit.
    CVMatrix44 m = Diagonal(2, 4, 8, 1);
    ASSERT_TRUE(m.Invert());
    const float expected[4] = {0.5f, 0.25f, 0.125f, 1.0f};
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            EXPECT_FLOAT_EQ(m.m[i][j], i == j ? expected[i] : 0.0f);
        }
    }
}

TEST(Matrix44Test, InverseAndAdjugateOfAGeneralMatrix)
{
    const CVMatrix44 m = General();
    // Invert overwrites its own matrix, so it works on a copy and m is still there for the
    // product.
    CVMatrix44 inverse = m;
    ASSERT_TRUE(inverse.Invert());
    CVMatrix44 product;
    product.Multiply(m, inverse);
    ExpectIdentity(product);

    // A matrix times its adjugate is its determinant times the identity, here 28.5 on the diagonal
    // and 0 elsewhere.
    CVMatrix44 adjugate;
    m.Adjoint(&adjugate);
    product.Multiply(m, adjugate);
    CVMatrix44 expected = Diagonal(1, 1, 1, 1);
    const float det = m.Determinant();
    // Expanded along the first row: 2 * (3 * 4 - 1 * 0) - 1 * (-1 * 4 - 1 * 0.5) = 24 + 4.5 =
    // 28.5. The fourth row and column add only a factor of 1.
    EXPECT_NEAR(det, 2 * (12 - 0) - 1 * (-4 - 0.5f), NEAR);
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            EXPECT_NEAR(product.m[i][j], expected.m[i][j] * det, NEAR) << i << "," << j;
        }
    }
}

TEST(Matrix44Test, SingularMatrixIsLeftUnchanged)
{
    // Determinant 1e-9, below the threshold.
    CVMatrix44 m = Diagonal(1e-3f, 1e-3f, 1e-3f, 1.0f);
    const CVMatrix44 before = m;
    EXPECT_FALSE(m.Invert());
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            // Compared exactly: a failed inversion must not have written even a rounded value.
            EXPECT_EQ(m.m[i][j], before.m[i][j]);
        }
    }
}

TEST(Matrix44Test, AffineConversionsKeepTheThreeColumns)
{
    CVMatrix43 affine;
    for (int i = 0; i < 12; ++i)
    {
        affine.m[i / 3][i % 3] = static_cast<float>(i + 1);
    }
    CVMatrix44 m;
    m.From43(affine);
    EXPECT_EQ(m.m[3][3], 1.0f);
    EXPECT_EQ(m.m[0][3], 0.0f);
    // Entry 12 is the z of the translation, the last of the twelve values.
    EXPECT_EQ(m.m[3][2], 12.0f);
    CVMatrix43 back;
    m.To43(&back);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ(back.m[i / 3][i % 3], affine.m[i / 3][i % 3]);
    }
}

TEST(QuaternionTest, AxisAngleNegatesTheAngleAndNormalisesOnlyTheResult)
{
    const struct
    {
        float axis[3];
        float expected[4];
    } cases[] = {
        {{0, 0, 1}, {0, 0, -0.7071f, 0.7071f}},
        {{0, 0, 2}, {0, 0, -0.8944f, 0.4472f}},
        {{1, 0, 0}, {-0.7071f, 0, 0, 0.7071f}},
    };
    for (const auto& entry : cases)
    {
        // The angle goes in as the fourth component and the quaternion comes back in the same
        // array. For the axis (0, 0, 2) the half angle gives (0, 0, -1.4142, 0.7071), of length
        // 1.5811, hence (-0.8944, 0.4472); normalising the axis first would give the first case's
        // result instead.
        float q[4] = {entry.axis[0], entry.axis[1], entry.axis[2], 3.14159265f / 2.0f};
        AxisAngleToQuaternion(q);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(q[i], entry.expected[i], NEAR) << "component " << i;
        }
    }
}

TEST(QuaternionTest, LengthAndNormalisation)
{
    float q[4] = {0, 3, 0, 4};
    EXPECT_NEAR(QuaternionLength(q), 5.0f, NEAR);
    QuaternionNormalise(q);
    EXPECT_NEAR(q[1], 0.6f, NEAR);
    EXPECT_NEAR(q[3], 0.8f, NEAR);

    // A zero quaternion has no direction and must stay zero; dividing by its length would give
    // NaN, which fails the comparison below.
    float zero[4] = {0, 0, 0, 0};
    EXPECT_EQ(QuaternionLength(zero), 0.0f);
    QuaternionNormalise(zero);
    for (float component : zero)
    {
        EXPECT_EQ(component, 0.0f);
    }
}

using Matrix44DeathTest = ::testing::Test;

TEST_F(Matrix44DeathTest, ResultMayBeNeitherOperand)
{
    CVMatrix44 a = General();
    CVMatrix44 b = Diagonal(2, 2, 2, 1);
    // Each call puts the result over a different operand, so both assertions are reached: the
    // first names b, the second c.
    EXPECT_DEATH(a.Multiply(a, b), test::LiteralRegex("&b != this"));
    EXPECT_DEATH(b.Multiply(a, b), test::LiteralRegex("&c != this"));
}
} // namespace
