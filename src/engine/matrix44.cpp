// The 4x4 product, adjugate and inverse, and the quaternion helpers.
#include "engine/matrix44.h"

#include "engine/matrix43.h"
#include "kernel/fast_math.h"
#include "kernel/report.h"

#include <cmath>

namespace
{
// The determinant of the 3x3 minor of m without the given row and column.
float Minor(const CVMatrix44& m, int skipRow, int skipColumn)
{
    float r[3][3];
    for (int row = 0, i = 0; row < 4; ++row)
    {
        if (row == skipRow)
        {
            continue;
        }
        for (int column = 0, j = 0; column < 4; ++column)
        {
            if (column != skipColumn)
            {
                r[i][j++] = m.m[row][column];
            }
        }
        // Advances only for rows that are kept, so the three remaining rows pack into r without a
        // gap.
        ++i;
    }
    return r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
           r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
           r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
}

float Cofactor(const CVMatrix44& m, int row, int column)
{
    float minor = Minor(m, row, column);
    // Signs alternate like a chessboard: (0, 0) keeps its minor and (0, 1) negates it.
    return (row + column) % 2 == 0 ? minor : -minor;
}
} // namespace

void CVMatrix44::Multiply(const CVMatrix44& b, const CVMatrix44& c)
{
    VASSERT(&b != this);
    VASSERT(&c != this);
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            m[i][j] = b.m[i][0] * c.m[0][j] + b.m[i][1] * c.m[1][j] + b.m[i][2] * c.m[2][j] +
                      b.m[i][3] * c.m[3][j];
        }
    }
}

void CVMatrix44::Adjoint(CVMatrix44* out) const
{
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            // The indices are swapped on purpose: the adjugate is the transposed cofactor matrix.
            // Since this matrix is read throughout, out must be a different one.
            out->m[column][row] = Cofactor(*this, row, column);
        }
    }
}

float CVMatrix44::Determinant() const
{
    float det = 0.0f;
    for (int column = 0; column < 4; ++column)
    {
        // Expands along row 0, using the same cofactors as Adjoint.
        det += m[0][column] * Cofactor(*this, 0, column);
    }
    return det;
}

// Divides the adjugate by the determinant. A scale by 2 on three axes has determinant 8 and
// adjugate diagonal 4, 4, 4, 8, which gives 0.5, 0.5, 0.5, 1.
bool CVMatrix44::Invert()
{
    CVMatrix44 adjugate;
    Adjoint(&adjugate);
    float det = Determinant();
    // The absolute value lets mirroring matrices through, whose determinant is negative. On false
    // the matrix is unchanged, because the adjugate went to a local.
    if (std::fabs(det) < MATRIX44_SINGULAR_DETERMINANT)
    {
        return false;
    }
    float scale = 1.0f / det;
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            m[i][j] = adjugate.m[i][j] * scale;
        }
    }
    return true;
}

void CVMatrix44::SetIdentity()
{
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            m[i][j] = i == j ? 1.0f : 0.0f;
        }
    }
}

void CVMatrix44::From43(const CVMatrix43& affine)
{
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            m[row][column] = affine.m[row][column];
        }
        // A last column of 0, 0, 0, 1 keeps the matrix affine.
        m[row][3] = row == 3 ? 1.0f : 0.0f;
    }
}

// Drops the fourth column, so nothing is lost only when that column is 0, 0, 0, 1.
void CVMatrix44::To43(CVMatrix43* affine) const
{
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            affine->m[row][column] = m[row][column];
        }
    }
}

float QuaternionLength(const float* q)
{
    float s = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    return s == 0.0f ? 0.0f : FastSqrt(s);
}

void QuaternionNormalise(float* q)
{
    float length = QuaternionLength(q);
    // A zero quaternion has no direction and stays zero, which avoids dividing by zero.
    if (length == 0.0f)
    {
        return;
    }
    float scale = 1.0f / length;
    for (int i = 0; i < 4; ++i)
    {
        q[i] *= scale;
    }
}

// Works in place: q comes in as a unit axis with the angle in radians in q[3], and leaves as a
// quaternion. The half angle is negated, so axis (0, 0, 1) with angle pi gives s = -1 and the
// result (0, 0, -1, 0).
void AxisAngleToQuaternion(float* q)
{
    float half = q[3] * -0.5f;
    float s = std::sin(half);
    q[0] *= s;
    q[1] *= s;
    q[2] *= s;
    q[3] = std::cos(half);
    // Takes out rounding error; an axis that was not of unit length would still end up with a
    // different angle.
    QuaternionNormalise(q);
}
