// The Granny stand-in's matrix and quaternion helpers: 4x4 floats with row vectors, so a
// point p becomes p x M and the translation is the last row.
#include "platform/granny/granny_internal.h"

#include <cmath>
#include <cstring>

// Each row of out is the matching row of a carried through b, which is why chained transforms read
// left to right: local x parent, then inverse bind x world. Elements are written while the
// operands are still being read, so out needs storage of its own.
void GrannyMultiply4x4(const granny_real32* a, const granny_real32* b, granny_real32* out)
{
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            out[i * 4 + j] = a[i * 4 + 0] * b[0 * 4 + j] + a[i * 4 + 1] * b[1 * 4 + j] +
                             a[i * 4 + 2] * b[2 * 4 + j] + a[i * 4 + 3] * b[3 * 4 + j];
        }
    }
}

void GrannyIdentity4x4(granny_real32* out)
{
    memset(out, 0, 16 * sizeof(granny_real32));
    out[0] = out[5] = out[10] = out[15] = 1.0f;
}

bool GrannyInvert4x4(const granny_real32* m, granny_real32* out)
{
    // Gauss-Jordan elimination with partial pivoting, in double precision.
    double a[4][8];
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            // Sets up the matrix with the identity to its right. Row operations that reduce the
            // left half to the identity turn the right half into the inverse. Since m is fully
            // copied here, out may be the same array.
            a[i][j] = m[i * 4 + j];
            a[i][j + 4] = i == j ? 1.0 : 0.0;
        }
    }
    for (int column = 0; column < 4; ++column)
    {
        // Taking the largest remaining entry as pivot avoids dividing by a small or zero diagonal
        // element, which an invertible matrix can well have.
        int pivot = column;
        for (int row = column + 1; row < 4; ++row)
        {
            if (std::fabs(a[row][column]) > std::fabs(a[pivot][column]))
            {
                pivot = row;
            }
        }
        // The test is on the pivot and not on the determinant, so a uniform scale of 0.00001 still
        // inverts although its determinant is only 1e-15. Nothing has been written to out yet.
        if (std::fabs(a[pivot][column]) < 1e-12)
        {
            return false;
        }
        for (int j = 0; j < 8; ++j)
        {
            double t = a[column][j];
            a[column][j] = a[pivot][j];
            a[pivot][j] = t;
        }
        double scale = 1.0 / a[column][column];
        for (int j = 0; j < 8; ++j)
        {
            a[column][j] *= scale;
        }
        for (int row = 0; row < 4; ++row)
        {
            if (row == column)
            {
                continue;
            }
            // Saved before the loop, because the subtraction sets a[row][column] itself to zero on
            // the way.
            double factor = a[row][column];
            for (int j = 0; j < 8; ++j)
            {
                a[row][j] -= factor * a[column][j];
            }
        }
    }
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            out[i * 4 + j] = static_cast<granny_real32>(a[i][j + 4]);
        }
    }
    return true;
}

// Laid out for row vectors, so row i is where axis i ends up. A quarter turn about z (z = w =
// 0.7071) gives row 0 = (0, 1, 0): x turns into y. The formula presumes unit length; other lengths
// distort the rows.
void GrannyQuaternionRows(const granny_real32* q, granny_real32 rows[3][3])
{
    const granny_real32 x = q[0], y = q[1], z = q[2], w = q[3];
    rows[0][0] = 1.0f - 2.0f * (y * y + z * z);
    rows[0][1] = 2.0f * (x * y + z * w);
    rows[0][2] = 2.0f * (x * z - y * w);
    rows[1][0] = 2.0f * (x * y - z * w);
    rows[1][1] = 1.0f - 2.0f * (x * x + z * z);
    rows[1][2] = 2.0f * (y * z + x * w);
    rows[2][0] = 2.0f * (x * z + y * w);
    rows[2][1] = 2.0f * (y * z - x * w);
    rows[2][2] = 1.0f - 2.0f * (x * x + y * y);
}

void GrannyTransformPoint(const granny_real32* m, const granny_real32* p, granny_real32* out)
{
    // The temporary lets p and out be the same vector.
    granny_real32 r[3];
    for (int j = 0; j < 3; ++j)
    {
        r[j] = p[0] * m[0 * 4 + j] + p[1] * m[1 * 4 + j] + p[2] * m[2 * 4 + j] + m[3 * 4 + j];
    }
    memcpy(out, r, sizeof(r));
}

// Leaves out the translation row, so a direction turns and scales with the matrix but does not
// move.
void GrannyTransformDirection(const granny_real32* m, const granny_real32* d, granny_real32* out)
{
    granny_real32 r[3];
    for (int j = 0; j < 3; ++j)
    {
        r[j] = d[0] * m[0 * 4 + j] + d[1] * m[1 * 4 + j] + d[2] * m[2 * 4 + j];
    }
    memcpy(out, r, sizeof(r));
}

void GrannyNormalizeQuaternion(granny_real32* q)
{
    granny_real32 length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // A zero quaternion has no direction to keep, so it becomes the identity rotation instead of
    // dividing by zero.
    if (length == 0.0f)
    {
        q[0] = q[1] = q[2] = 0.0f;
        q[3] = 1.0f;
        return;
    }
    for (int i = 0; i < 4; ++i)
    {
        q[i] /= length;
    }
}

granny_transform GrannyIdentityTransform()
{
    granny_transform t = {};
    t.Orientation[3] = 1.0f;
    t.ScaleShear[0][0] = t.ScaleShear[1][1] = t.ScaleShear[2][2] = 1.0f;
    return t;
}

// Applies scale and shear first, then rotation, then translation. With an x scale of 2, a quarter
// turn about z and position (5, 0, 0), the point (1, 0, 0) becomes (2, 0, 0), then (0, 2, 0), then
// (5, 2, 0).
void GrannyBuildCompositeTransform4x4(const granny_transform* transform,
                                      granny_real32* composite4x4)
{
    granny_real32 rotation[3][3];
    GrannyQuaternionRows(transform->Orientation, rotation);
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            composite4x4[i * 4 + j] = transform->ScaleShear[i][0] * rotation[0][j] +
                                      transform->ScaleShear[i][1] * rotation[1][j] +
                                      transform->ScaleShear[i][2] * rotation[2][j];
        }
        composite4x4[i * 4 + 3] = 0.0f;
    }
    for (int j = 0; j < 3; ++j)
    {
        composite4x4[12 + j] = transform->Position[j];
    }
    composite4x4[15] = 1.0f;
}
