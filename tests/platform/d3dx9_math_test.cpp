// D3DX maths: each helper against values worked out by hand from its documented formula, with
// the row-vector convention (points times matrices, a product applying its left side first).
#include "platform/d3dx9/d3dx9math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Runs D3DX vector, matrix, quaternion, plane and colour helpers on small inputs and compares the
// results with known numbers or with a second route to the same result. The Expect helpers compare
// component by component within a tolerance, and Apply sends a point through a matrix, so many
// matrices are judged by where points land. Each test builds its own inputs and shares no changing
// state with the others. Many helpers return their output pointer, which is why calls are
// dereferenced and nested inside the checks.
constexpr float EPS = 1e-5f;
// A quarter turn carries one axis onto another, so expected values are whole numbers; the float
// cosine of it is not exactly zero, hence the tolerance.
const float HALF_PI = D3DX_PI / 2.0f;

void ExpectVec(const D3DXVECTOR3& got, float x, float y, float z, float eps = EPS)
{
    EXPECT_NEAR(got.x, x, eps);
    EXPECT_NEAR(got.y, y, eps);
    EXPECT_NEAR(got.z, z, eps);
}

void ExpectMatrix(const D3DXMATRIX& got, const D3DXMATRIX& want, float eps = EPS)
{
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_NEAR(got.m[r][c], want.m[r][c], eps) << "row " << r << " column " << c;
        }
    }
}

// Compares signs too: q and -q are the same rotation but do not match here, so callers rely on a
// particular sign.
void ExpectQuat(const D3DXQUATERNION& got, const D3DXQUATERNION& want, float eps = EPS)
{
    EXPECT_NEAR(got.x, want.x, eps);
    EXPECT_NEAR(got.y, want.y, eps);
    EXPECT_NEAR(got.z, want.z, eps);
    EXPECT_NEAR(got.w, want.w, eps);
}

// TransformCoord treats the point as having w = 1 and divides by the resulting w, so this also
// works for perspective and shadow matrices.
D3DXVECTOR3 Apply(const D3DXMATRIX& m, const D3DXVECTOR3& p)
{
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &p, &m);
    return out;
}

D3DXMATRIX Identity()
{
    D3DXMATRIX m;
    // Dereferencing the returned pointer copies the matrix out before the local m goes away.
    return *D3DXMatrixIdentity(&m);
}

// An invertible matrix with determinant 115.625. It is not symmetric and its last column is not 0,
// 0, 0, 1, so a helper that mixes up rows and columns or assumes an affine matrix gives a wrong
// answer.
D3DXMATRIX General()
{
    return D3DXMATRIX(2, 1, 0, 0.5f, -1, 3, 2, 0, 0.25f, 0, 1, -2, 4, -3, 5, 1);
}
} // namespace

TEST(D3dxMathTest, VectorBasics)
{
    D3DXVECTOR3 a(1, 0, 0), b(0, 1, 0), out;
    ExpectVec(*D3DXVec3Cross(&out, &a, &b), 0, 0, 1);
    D3DXVECTOR3 v(3, 4, 0);
    EXPECT_FLOAT_EQ(D3DXVec3Length(&v), 5.0f);
    EXPECT_FLOAT_EQ(D3DXVec3Dot(&v, &b), 4.0f);
    ExpectVec(*D3DXVec3Normalize(&out, &v), 0.6f, 0.8f, 0);
    D3DXVECTOR3 zero;
    // A zero-length vector normalizes to zero instead of dividing by its length.
    ExpectVec(*D3DXVec3Normalize(&out, &zero), 0, 0, 0);
    // The output may be the input.
    D3DXVec3Cross(&a, &a, &b);
    ExpectVec(a, 0, 0, 1);
    // Step by step: (6, 8, 0) less (1, 1, 1) is (5, 7, -1), and half of b adds 0.5 to y.
    ExpectVec(v * 2.0f - D3DXVECTOR3(1, 1, 1) + 0.5f * b, 5, 7.5f, -1);
    EXPECT_TRUE(D3DXVECTOR3(1, 2, 3) == D3DXVECTOR3(1, 2, 3));
    EXPECT_TRUE(D3DXVECTOR2(1, 2) != D3DXVECTOR2(1, 3));
}

TEST(D3dxMathTest, ProductAppliesItsLeftSideFirst)
{
    D3DXMATRIX t, rz, product;
    D3DXMatrixTranslation(&t, 1, 2, 3);
    D3DXMatrixRotationZ(&rz, HALF_PI);
    // The order shows in the result: turning first and moving second would send (1, 0, 0) to (1,
    // 3, 3) instead.
    D3DXMatrixMultiply(&product, &t, &rz);
    // (1, 0, 0) moves to (2, 2, 3), then turns a quarter about z.
    ExpectVec(Apply(product, D3DXVECTOR3(1, 0, 0)), -2, 2, 3);
    ExpectMatrix(t * rz, product);
    D3DXMATRIX inPlace = t;
    // The output is also the left input, so no cell may be overwritten while it is still needed.
    D3DXMatrixMultiply(&inPlace, &inPlace, &rz);
    ExpectMatrix(inPlace, product);
}

TEST(D3dxMathTest, AxisRotations)
{
    struct Case
    {
        const char* name;
        D3DXMATRIX matrix;
        D3DXVECTOR3 in;
        D3DXVECTOR3 out;
    };
    D3DXMATRIX rx, ry, rz, axis, ypr;
    // Length 2 on purpose: the axis helper has to normalize it to produce a plain rotation.
    D3DXVECTOR3 zAxis(0, 0, 2);
    // Entries are evaluated from first to last, so ry is already filled by the "y" row when "y on
    // z" copies it. Keep that order when adding rows.
    const Case cases[] = {
        {"x", *D3DXMatrixRotationX(&rx, HALF_PI), {0, 1, 0}, {0, 0, 1}},
        {"y", *D3DXMatrixRotationY(&ry, HALF_PI), {1, 0, 0}, {0, 0, -1}},
        {"y on z", ry, {0, 0, 1}, {1, 0, 0}},
        {"z", *D3DXMatrixRotationZ(&rz, HALF_PI), {1, 0, 0}, {0, 1, 0}},
        {"axis", *D3DXMatrixRotationAxis(&axis, &zAxis, HALF_PI), {1, 0, 0}, {0, 1, 0}},
        {"yaw", *D3DXMatrixRotationYawPitchRoll(&ypr, HALF_PI, 0, 0), {1, 0, 0}, {0, 0, -1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectVec(Apply(c.matrix, c.in), c.out.x, c.out.y, c.out.z);
    }
}

TEST(D3dxMathTest, YawPitchRollIsRollThenPitchThenYaw)
{
    D3DXMATRIX z, x, y, ypr;
    D3DXMatrixRotationZ(&z, 0.3f);
    D3DXMatrixRotationX(&x, -0.7f);
    D3DXMatrixRotationY(&y, 1.1f);
    // The arguments come as yaw, pitch, roll, that is y, x, z. Three different angles make a
    // swapped argument or a wrong order visible.
    D3DXMatrixRotationYawPitchRoll(&ypr, 1.1f, -0.7f, 0.3f);
    ExpectMatrix(ypr, z * x * y);
}

TEST(D3dxMathTest, QuaternionAndAxisRotationsAgree)
{
    // Not a unit axis, so both routes must normalize it to agree.
    D3DXVECTOR3 axis(1, 2, 3);
    D3DXQUATERNION q;
    D3DXQuaternionRotationAxis(&q, &axis, 0.8f);
    D3DXMATRIX fromQuat, fromAxis;
    D3DXMatrixRotationQuaternion(&fromQuat, &q);
    D3DXMatrixRotationAxis(&fromAxis, &axis, 0.8f);
    ExpectMatrix(fromQuat, fromAxis);
    EXPECT_NEAR(fromQuat._41 + fromQuat._42 + fromQuat._43 + fromQuat._14, 0.0f, EPS);
    EXPECT_FLOAT_EQ(fromQuat._44, 1.0f);
}

TEST(D3dxMathTest, QuaternionFromMatrixRoundTripsOnEveryBranch)
{
    // Small angles take the trace branch; half turns about each axis take the other three.
    const D3DXVECTOR3 axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, -2, 3}};
    for (const D3DXVECTOR3& axis : axes)
    {
        // The rotation part of the matrix has trace 1 + 2 cos(angle): about 2.84 at 0.4, -1 at pi
        // and -0.60 at 2.5, so positive and negative traces are both covered.
        for (float angle : {0.4f, D3DX_PI, 2.5f})
        {
            SCOPED_TRACE(angle);
            D3DXMATRIX m, back;
            D3DXMatrixRotationAxis(&m, &axis, angle);
            D3DXQUATERNION q;
            D3DXQuaternionRotationMatrix(&q, &m);
            EXPECT_NEAR(D3DXQuaternionLength(&q), 1.0f, EPS);
            // Compares matrices, not quaternions, because q and -q are equally right answers and
            // give the same matrix.
            ExpectMatrix(*D3DXMatrixRotationQuaternion(&back, &q), m, 1e-5f);
        }
    }
}

TEST(D3dxMathTest, QuaternionMultiplyIsFirstThenSecond)
{
    D3DXVECTOR3 a1(1, 0, 0), a2(0, 1, 1);
    D3DXQUATERNION q1, q2, q;
    D3DXQuaternionRotationAxis(&q1, &a1, 0.5f);
    D3DXQuaternionRotationAxis(&q2, &a2, 1.2f);
    // D3DX applies the first operand first, matching m1 * m2 below; the usual mathematical
    // quaternion product reads the other way round.
    D3DXQuaternionMultiply(&q, &q1, &q2);
    D3DXMATRIX m1, m2, m;
    D3DXMatrixRotationQuaternion(&m1, &q1);
    D3DXMatrixRotationQuaternion(&m2, &q2);
    ExpectMatrix(*D3DXMatrixRotationQuaternion(&m, &q), m1 * m2);
    ExpectQuat(q1 * q2, q);
}

TEST(D3dxMathTest, QuaternionInverseAndNormalize)
{
    D3DXVECTOR3 axis(0, 1, 0);
    D3DXQUATERNION q, inv, product, identity;
    D3DXQuaternionRotationAxis(&q, &axis, 1.0f);
    D3DXQuaternionInverse(&inv, &q);
    D3DXQuaternionMultiply(&product, &q, &inv);
    ExpectQuat(product, *D3DXQuaternionIdentity(&identity));

    D3DXQUATERNION scaled(0, 0, 0, 2);
    // The inverse is the conjugate divided by the squared length: 2 / 4 = 0.5. The conjugate alone
    // would leave w at 2.
    ExpectQuat(*D3DXQuaternionInverse(&inv, &scaled), D3DXQUATERNION(0, 0, 0, 0.5f));
    D3DXQUATERNION n, zero;
    ExpectQuat(*D3DXQuaternionNormalize(&n, &scaled), D3DXQUATERNION(0, 0, 0, 1));
    // A zero quaternion has no direction or inverse; both helpers return zeros, not NaN.
    ExpectQuat(*D3DXQuaternionNormalize(&n, &zero), D3DXQUATERNION(0, 0, 0, 0));
    ExpectQuat(*D3DXQuaternionInverse(&n, &zero), D3DXQUATERNION(0, 0, 0, 0));
}

TEST(D3dxMathTest, SlerpTakesTheShorterArc)
{
    D3DXVECTOR3 z(0, 0, 1);
    D3DXQUATERNION start, end, half, flipped;
    D3DXQuaternionIdentity(&start);
    D3DXQuaternionRotationAxis(&end, &z, HALF_PI);
    // Halfway through a quarter turn is an eighth turn, pi / 4, and a quaternion stores the sine
    // and cosine of half its angle, hence pi / 8.
    const D3DXQUATERNION eighth(0, 0, std::sin(D3DX_PI / 8), std::cos(D3DX_PI / 8));
    ExpectQuat(*D3DXQuaternionSlerp(&half, &start, &end, 0.5f), eighth);
    // The same rotation written with the opposite sign gives the same path.
    D3DXQUATERNION negated = -end;
    ExpectQuat(*D3DXQuaternionSlerp(&flipped, &start, &negated, 0.5f), eighth);
    ExpectQuat(*D3DXQuaternionSlerp(&half, &start, &end, 0.0f), start);
    ExpectQuat(*D3DXQuaternionSlerp(&half, &start, &end, 1.0f), end);
    // Nearly equal rotations blend linearly instead of dividing by a vanishing sine.
    D3DXQUATERNION near;
    // At this angle the cosine between the two quaternions rounds to 1 in float, so the sine used
    // by the spherical formula would be zero.
    D3DXQuaternionRotationAxis(&near, &z, 1e-4f);
    D3DXQuaternionSlerp(&half, &start, &near, 0.5f);
    EXPECT_FALSE(std::isnan(half.w));
    EXPECT_NEAR(half.z, near.z / 2, 1e-6f);
}

TEST(D3dxMathTest, InverseDeterminantAndTranspose)
{
    D3DXMATRIX m = General(), inv, product;
    float det = 0;
    ASSERT_NE(D3DXMatrixInverse(&inv, &det, &m), nullptr);
    EXPECT_NEAR(det, D3DXMatrixDeterminant(&m), EPS);
    ExpectMatrix(*D3DXMatrixMultiply(&product, &m, &inv), Identity(), 1e-5f);
    // The inverse has to work from both sides, so the product is checked in the other order as
    // well.
    ExpectMatrix(inv * m, Identity(), 1e-5f);

    D3DXMATRIX s;
    D3DXMatrixScaling(&s, 2, 3, 4);
    EXPECT_FLOAT_EQ(D3DXMatrixDeterminant(&s), 24.0f);
    D3DXMATRIX t, tinv;
    D3DXMatrixTranslation(&t, 1, 2, 3);
    // The determinant output is optional.
    D3DXMatrixInverse(&tinv, nullptr, &t);
    ExpectVec(D3DXVECTOR3(tinv._41, tinv._42, tinv._43), -1, -2, -3);

    D3DXMATRIX singular = m, untouched = Identity();
    // Copies row 0 over row 1; two equal rows make the determinant zero.
    singular._21 = singular._11, singular._22 = singular._12;
    singular._23 = singular._13, singular._24 = singular._14;
    // Failure returns null and leaves the output matrix alone, but still writes the determinant:
    // det held about 115.6 before this call.
    EXPECT_EQ(D3DXMatrixInverse(&untouched, &det, &singular), nullptr);
    EXPECT_EQ(det, 0.0f);
    EXPECT_TRUE(D3DXMatrixIsIdentity(&untouched));

    D3DXMATRIX tr;
    D3DXMatrixTranspose(&tr, &m);
    EXPECT_EQ(tr._12, m._21);
    EXPECT_EQ(tr._41, m._14);
    // Transposing in place must save each pair before swapping. Cells are only moved, never
    // calculated, so the exact comparison is valid.
    D3DXMatrixTranspose(&tr, &tr);
    EXPECT_TRUE(tr == m);
}

TEST(D3dxMathTest, LookAtLH)
{
    D3DXVECTOR3 eye(0, 0, -10), origin(0, 0, 0), up(0, 1, 0), ahead(1, 0, 0);
    D3DXMATRIX view, want;
    D3DXMatrixLookAtLH(&view, &eye, &origin, &up);
    // The eye stands 10 behind the origin and looks along +z, so the view only pushes the world 10
    // deeper.
    D3DXMatrixTranslation(&want, 0, 0, 10);
    ExpectMatrix(view, want);
    // Looking along +x with y up: +x is depth, +z lies to the left.
    D3DXMatrixLookAtLH(&view, &origin, &ahead, &up);
    ExpectVec(Apply(view, D3DXVECTOR3(3, 0, 0)), 0, 0, 3);
    // The right-hand direction is up cross forward, here (0, 0, -1), so a point on +z gets a
    // negative x.
    ExpectVec(Apply(view, D3DXVECTOR3(0, 0, 1)), -1, 0, 0);
    ExpectVec(Apply(view, D3DXVECTOR3(0, 2, 0)), 0, 2, 0);
}

TEST(D3dxMathTest, PerspectiveProjections)
{
    D3DXMATRIX fov;
    D3DXMatrixPerspectiveFovLH(&fov, HALF_PI, 2.0f, 1.0f, 101.0f);
    // The y scale is cot(45 degrees) = 1 and the x scale is that over the aspect of 2. Depth uses
    // 101 / (101 - 1) = 1.01, and the 1 in the last column copies z into w for the divide.
    D3DXMATRIX want(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0);
    ExpectMatrix(fov, want);
    ExpectVec(Apply(fov, D3DXVECTOR3(0, 0, 1)), 0, 0, 0);
    // (101 * 1.01 - 1.01) / 101 = 1, so the far plane lands on depth 1 as the near plane does on
    // 0.
    ExpectVec(Apply(fov, D3DXVECTOR3(0, 0, 101)), 0, 0, 1);

    // A view 512 x 384 wide at the near plane 1000 spans 1024 x 768 at depth 2000.
    D3DXMATRIX flat;
    D3DXMatrixPerspectiveLH(&flat, 512, 384, 1000, 40000);
    ExpectVec(Apply(flat, D3DXVECTOR3(256, -192, 1000)), 1, -1, 0);
    D3DXVECTOR3 corner = Apply(flat, D3DXVECTOR3(512, 384, 2000));
    EXPECT_NEAR(corner.x, 1.0f, EPS);
    EXPECT_NEAR(corner.y, 1.0f, EPS);

    D3DXMATRIX rh;
    D3DXMatrixPerspectiveFovRH(&rh, HALF_PI, 1.0f, 5.0f, 40000.0f);
    // Right-handed views look along -z, so visible points have negative z. The tolerance is wider
    // because the depth range is long.
    ExpectVec(Apply(rh, D3DXVECTOR3(0, 0, -5)), 0, 0, 0, 1e-4f);
    ExpectVec(Apply(rh, D3DXVECTOR3(-40000, 40000, -40000)), -1, 1, 1, 1e-4f);
}

TEST(D3dxMathTest, OrthographicProjections)
{
    D3DXMATRIX lh, off, rh;
    D3DXMatrixOrthoLH(&lh, 10, 20, 0, 10);
    // The volume is centred, so a width of 10 and a height of 20 put the edges at x = 5 and y =
    // 10.
    ExpectVec(Apply(lh, D3DXVECTOR3(5, 10, 10)), 1, 1, 1);
    ExpectVec(Apply(lh, D3DXVECTOR3(-5, 0, 0)), -1, 0, 0);
    D3DXMatrixOrthoOffCenterLH(&off, 0, 10, 0, 20, 5, 105);
    ExpectVec(Apply(off, D3DXVECTOR3(0, 0, 5)), -1, -1, 0);
    ExpectVec(Apply(off, D3DXVECTOR3(10, 20, 105)), 1, 1, 1);
    D3DXMatrixOrthoOffCenterRH(&rh, 0, 10, 0, 20, 5, 105);
    ExpectVec(Apply(rh, D3DXVECTOR3(10, 20, -105)), 1, 1, 1);
    // The middle of the 0..10 by 0..20 rectangle maps to the centre, and z = -5 is the near plane
    // in the right-handed form.
    ExpectVec(Apply(rh, D3DXVECTOR3(5, 10, -5)), 0, 0, 0);
}

TEST(D3dxMathTest, ShadowFlattensOntoThePlane)
{
    D3DXPLANE ground(0, 2, 0, 0);
    D3DXMATRIX shadow;
    struct Case
    {
        D3DXVECTOR4 light;
        D3DXVECTOR3 point;
        D3DXVECTOR3 onGround;
    };
    // A light with w = 0 is a direction towards the light, with w = 1 a position. In the second
    // row the point slides back 5 along (1, 1, 0), from (3, 5, 7) to (-2, 0, 7). In the third, the
    // line from (0, 10, 0) through (1, 5, 0) meets the ground at x = 2.
    const Case cases[] = {
        {{0, 1, 0, 0}, {3, 5, 7}, {3, 0, 7}},
        {{1, 1, 0, 0}, {3, 5, 7}, {-2, 0, 7}},
        {{0, 10, 0, 1}, {1, 5, 0}, {2, 0, 0}},
    };
    for (const Case& c : cases)
    {
        D3DXMatrixShadow(&shadow, &c.light, &ground);
        ExpectVec(Apply(shadow, c.point), c.onGround.x, c.onGround.y, c.onGround.z);
    }
}

TEST(D3dxMathTest, AffineTransformationAndDecompose)
{
    D3DXVECTOR3 center(1, 0, 0), move(0, 0, 5), zAxis(0, 0, 1);
    D3DXQUATERNION quarter;
    D3DXQuaternionRotationAxis(&quarter, &zAxis, HALF_PI);
    D3DXMATRIX m;
    D3DXMatrixAffineTransformation(&m, 2, &center, &quarter, &move);
    // Scaled to (2, 0, 0), turned a quarter about (1, 0, 0), then moved.
    ExpectVec(Apply(m, D3DXVECTOR3(1, 0, 0)), 1, 1, 5);
    // Null centre, rotation and translation are left out, so only the scaling by 3 remains.
    D3DXMatrixAffineTransformation(&m, 3, nullptr, nullptr, nullptr);
    ExpectVec(Apply(m, D3DXVECTOR3(1, 2, 3)), 3, 6, 9);

    D3DXVECTOR3 axis(1, -1, 2);
    D3DXQUATERNION rotation, gotRotation;
    D3DXQuaternionRotationAxis(&rotation, &axis, 0.9f);
    D3DXMATRIX s, r, t;
    D3DXMatrixScaling(&s, 2, 3, 4);
    D3DXMatrixRotationQuaternion(&r, &rotation);
    D3DXMatrixTranslation(&t, 5, 6, 7);
    D3DXVECTOR3 gotScale, gotTranslation;
    // Scale, then rotate, then translate: the order Decompose takes apart. The three scales
    // differ, so a mixed-up axis would show.
    D3DXMATRIX srt = s * r * t;
    ASSERT_EQ(D3DXMatrixDecompose(&gotScale, &gotRotation, &gotTranslation, &srt), D3D_OK);
    ExpectVec(gotScale, 2, 3, 4);
    ExpectVec(gotTranslation, 5, 6, 7);
    ExpectQuat(gotRotation, rotation);

    // With a zero scale on y that row has no direction left, so no rotation can be recovered and
    // the call is refused.
    D3DXMatrixScaling(&s, 1, 0, 1);
    EXPECT_EQ(D3DXMatrixDecompose(&gotScale, &gotRotation, &gotTranslation, &s),
              D3DERR_INVALIDCALL);
}

TEST(D3dxMathTest, TransformsOfPointsNormalsAndFourVectors)
{
    D3DXMATRIX t;
    D3DXMatrixTranslation(&t, 1, 2, 3);
    D3DXVECTOR3 v(1, 1, 1), out;
    // Normals are transformed with w = 0, so the translation has no effect; the coordinate version
    // below moves the same vector.
    ExpectVec(*D3DXVec3TransformNormal(&out, &v, &t), 1, 1, 1);
    ExpectVec(*D3DXVec3TransformCoord(&out, &v, &t), 2, 3, 4);
    D3DXVECTOR4 four;
    // This form keeps w and does not divide by it.
    D3DXVec3Transform(&four, &v, &t);
    EXPECT_FLOAT_EQ(four.w, 1.0f);
    D3DXVECTOR4 in(1, 0, 0, 2);
    D3DXMATRIX g = General();
    D3DXVec4Transform(&four, &in, &g);
    // Row 0 plus twice row 3.
    EXPECT_TRUE(four == D3DXVECTOR4(10, -5, 10, 2.5f));
}

TEST(D3dxMathTest, ProjectAndUnprojectThroughAViewport)
{
    D3DVIEWPORT9 viewport = {10, 20, 200, 100, 0.0f, 1.0f};
    D3DXMATRIX identity = Identity();
    D3DXVECTOR3 out, in(0, 0, 0.5f), corner(1, 1, 0);
    // The centre maps to 10 + 200 / 2 = 110 and 20 + 100 / 2 = 70. Null matrices count as
    // identity.
    ExpectVec(*D3DXVec3Project(&out, &in, &viewport, &identity, nullptr, nullptr), 110, 70, 0.5f);
    // Screen y runs downwards, so y = 1 lands on the top edge, 20, while x = 1 lands on 10 + 200 =
    // 210.
    ExpectVec(*D3DXVec3Project(&out, &corner, &viewport, nullptr, nullptr, nullptr), 210, 20, 0);

    D3DXMATRIX projection, view, world;
    D3DXMatrixPerspectiveFovLH(&projection, 0.9f, 2.0f, 1.0f, 100.0f);
    D3DXVECTOR3 eye(0, 5, -20), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixRotationY(&world, 0.3f);
    D3DXVECTOR3 point(2, 1, 3), screen, back;
    D3DXVec3Project(&screen, &point, &viewport, &projection, &view, &world);
    ASSERT_NE(D3DXVec3Unproject(&back, &screen, &viewport, &projection, &view, &world), nullptr);
    // Projecting and then inverting the combined matrix adds up rounding errors, hence the wider
    // tolerance.
    ExpectVec(back, 2, 1, 3, 1e-3f);
    D3DXMATRIX flat;
    // A zero y scale leaves no inverse, so Unproject returns null.
    D3DXMatrixScaling(&flat, 1, 0, 1);
    EXPECT_EQ(D3DXVec3Unproject(&back, &screen, &viewport, &flat, nullptr, nullptr), nullptr);
}

TEST(D3dxMathTest, IntersectTriTable)
{
    const D3DXVECTOR3 p0(0, 0, 0), p1(10, 0, 0), p2(0, 0, 10);
    struct Case
    {
        const char* name;
        D3DXVECTOR3 origin;
        D3DXVECTOR3 direction;
        bool hit;
        float u, v, distance;
    };
    // u runs from p0 to p1 and v from p0 to p2, so x = 2 and z = 3 give 0.2 and 0.3. Distance
    // counts in lengths of the direction: doubling it halves 100 to 50. Both faces and the corner
    // itself count as hits, while (6, 6) misses because 0.6 + 0.6 exceeds 1.
    const Case cases[] = {
        {"straight down", {2, 100, 3}, {0, -1, 0}, true, 0.2f, 0.3f, 100},
        {"longer direction", {2, 100, 3}, {0, -2, 0}, true, 0.2f, 0.3f, 50},
        {"from below (other face)", {2, -4, 3}, {0, 1, 0}, true, 0.2f, 0.3f, 4},
        {"corner", {0, 1, 0}, {0, -1, 0}, true, 0, 0, 1},
        {"beyond the hypotenuse", {6, 100, 6}, {0, -1, 0}, false, 0, 0, 0},
        {"outside in u", {-1, 100, 3}, {0, -1, 0}, false, 0, 0, 0},
        {"pointing away", {2, 100, 3}, {0, 1, 0}, false, 0, 0, 0},
        {"parallel", {2, 1, 3}, {1, 0, 0}, false, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        float u = -1, v = -1, distance = -1;
        BOOL hit = D3DXIntersectTri(&p0, &p1, &p2, &c.origin, &c.direction, &u, &v, &distance);
        EXPECT_EQ(hit != FALSE, c.hit);
        // The outputs are compared on hits only; what a miss leaves in them is not part of the
        // check.
        if (c.hit)
        {
            EXPECT_NEAR(u, c.u, EPS);
            EXPECT_NEAR(v, c.v, EPS);
            EXPECT_NEAR(distance, c.distance, EPS);
        }
    }
    D3DXVECTOR3 origin(2, 100, 3), down(0, -1, 0);
    EXPECT_TRUE(D3DXIntersectTri(&p0, &p1, &p2, &origin, &down, nullptr, nullptr, nullptr));
}

TEST(D3dxMathTest, Planes)
{
    D3DXVECTOR3 a(0, 2, 0), b(0, 2, 1), c(1, 2, 0);
    D3DXPLANE plane;
    // The normal is (b - a) cross (c - a), here +y, so swapping b and c would flip the plane. The
    // last term is -2 because the points lie at y = 2.
    D3DXPlaneFromPoints(&plane, &a, &b, &c);
    EXPECT_TRUE(plane == D3DXPLANE(0, 1, 0, -2));
    D3DXVECTOR3 point(5, 3, 2);
    // With the plane's constant, y = 3 gives 3 - 2 = 1, the signed distance. The normal form below
    // leaves the constant out and gives 3.
    EXPECT_FLOAT_EQ(D3DXPlaneDotCoord(&plane, &point), 1.0f);
    EXPECT_FLOAT_EQ(D3DXPlaneDotNormal(&plane, &point), 3.0f);
    D3DXVECTOR4 four(5, 3, 2, 0);
    EXPECT_FLOAT_EQ(D3DXPlaneDot(&plane, &four), 3.0f);
    D3DXPLANE big(0, 0, 4, 8), n;
    // The constant is divided by the normal's length along with the normal: 8 / 4 = 2.
    EXPECT_TRUE(*D3DXPlaneNormalize(&n, &big) == D3DXPLANE(0, 0, 1, 2));
}

TEST(D3dxMathTest, ColoursConvertToAndFromArgb)
{
    // The packed bytes run alpha, red, green, blue: 0x80 is 128, 0xFF is 255, 0x40 is 64 and 0x00
    // is 0.
    D3DXCOLOR c(0x80FF4000u);
    EXPECT_FLOAT_EQ(c.a, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_FLOAT_EQ(c.g, 64.0f / 255.0f);
    EXPECT_FLOAT_EQ(c.b, 0.0f);
    EXPECT_EQ(static_cast<D3DCOLOR>(c), 0x80FF4000u);
    // Out-of-range channels clamp; the rest round to the nearest byte.
    EXPECT_EQ(static_cast<D3DCOLOR>(D3DXCOLOR(2.0f, -1.0f, 0.5f, 1.0f)), 0xFFFF0080u);
    // Arithmetic on colours does not clamp: 0.75 * 2 stays 1.5. Clamping belongs to the conversion
    // to a packed colour.
    D3DCOLORVALUE value = D3DXCOLOR(0.25f, 0.5f, 0.75f, 1.0f) * 2.0f;
    EXPECT_FLOAT_EQ(value.b, 1.5f);
}
