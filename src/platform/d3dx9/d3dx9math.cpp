// The D3DX maths helpers: the documented formulas, written out for row vectors.
#include "platform/d3dx9/d3dx9math.h"

#include <cmath>
#include <initializer_list>

namespace
{
// Vectors are rows multiplied from the left, so in a matrix product the left factor acts first and
// translation sits in the fourth row; quaternion products are ordered to match. The private
// helpers carry the shared work: Product and Combined chain matrices, Hamilton multiplies
// quaternions, Adjugate serves both determinant and inverse, and the projection builders take a
// sign of +1 for left-handed and -1 for right-handed views. Functions return their out pointer so
// that calls can be nested, and those that read an input of the same type finish their result
// before storing it, so out may be that input. No state is kept between calls.
void Fill(D3DXMATRIX* out, float value)
{
    for (UINT r = 0; r < 4; ++r)
    {
        for (UINT c = 0; c < 4; ++c)
        {
            out->m[r][c] = value;
        }
    }
}

// Transforming by the result equals transforming by a and then by b. It is returned by value, so
// callers can store it over either operand.
D3DXMATRIX Product(const D3DXMATRIX& a, const D3DXMATRIX& b)
{
    D3DXMATRIX result;
    for (UINT r = 0; r < 4; ++r)
    {
        for (UINT c = 0; c < 4; ++c)
        {
            result.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] +
                             a.m[r][3] * b.m[3][c];
        }
    }
    return result;
}

D3DXMATRIX Combined(const D3DXMATRIX* world, const D3DXMATRIX* view, const D3DXMATRIX* projection)
{
    D3DXMATRIX result;
    D3DXMatrixIdentity(&result);
    // The order is fixed by the row-vector rule: world first, projection last. Null matrices are
    // skipped and so count as identity; three nulls give identity.
    for (const D3DXMATRIX* m : {world, view, projection})
    {
        if (m)
        {
            result = Product(result, *m);
        }
    }
    return result;
}

// The Hamilton product p q.
D3DXQUATERNION Hamilton(const D3DXQUATERNION& p, const D3DXQUATERNION& q)
{
    // Order matters: with p = (1,0,0,0) and q = (0,1,0,0) the z part is p.x * q.y = 1, and
    // swapping them gives -1. As rotations, q acts first and p second.
    return D3DXQUATERNION(p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y,
                          p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x,
                          p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w,
                          p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z);
}

// A D3DXCOLOR channel as a byte: clamped to 0..1, rounded to nearest.
DWORD ChannelByte(float value)
{
    // Both ends are handled before the conversion, so the cast sees only values inside the byte
    // range. In between, 0.5 becomes 127.5 + 0.5 = 128.
    if (value >= 1.0f)
    {
        return 0xFF;
    }
    if (value <= 0.0f)
    {
        return 0;
    }
    return static_cast<DWORD>(value * 255.0f + 0.5f);
}

D3DXMATRIX* Perspective(D3DXMATRIX* out, float xScale, float yScale, float zNear, float zFar,
                        float handedness)
{
    Fill(out, 0.0f);
    out->_11 = xScale;
    out->_22 = yScale;
    // Depth maps to 0 at zNear and 1 at zFar after the divide by w, which _34 sets to the view z
    // times the handedness. With near 1, far 101 and +1, _33 is 1.01 and _43 is -1.01: z = 1 gives
    // 0, and z = 101 gives 101 / 101 = 1. The two distances must differ.
    out->_33 = handedness * zFar / (zFar - zNear);
    out->_34 = handedness;
    out->_43 = -zNear * zFar / (zFar - zNear);
    return out;
}

D3DXMATRIX* OrthoOffCenter(D3DXMATRIX* out, float left, float right, float bottom, float top,
                           float zNear, float zFar, float handedness)
{
    D3DXMatrixIdentity(out);
    // Each axis is scaled and then shifted; the reversed divisors of the shifts supply their minus
    // sign. With left 0 and right 640, _11 is 0.003125 and _41 is -1, so x = 0 lands on -1 and x =
    // 640 on 1. Handedness touches only the z scale. Opposite edges must differ.
    out->_11 = 2.0f / (right - left);
    out->_22 = 2.0f / (top - bottom);
    out->_33 = handedness / (zFar - zNear);
    out->_41 = (left + right) / (left - right);
    out->_42 = (top + bottom) / (bottom - top);
    out->_43 = zNear / (zNear - zFar);
    return out;
}
} // namespace

// Vector operators.

D3DXVECTOR2& D3DXVECTOR2::operator+=(const D3DXVECTOR2& v)
{
    // The compound forms of vectors, quaternions and colours all rest on the binary operators,
    // whose temporary is complete before it is assigned, so an operand may be the object itself.
    return *this = *this + v;
}
D3DXVECTOR2& D3DXVECTOR2::operator-=(const D3DXVECTOR2& v)
{
    return *this = *this - v;
}
D3DXVECTOR2& D3DXVECTOR2::operator*=(float f)
{
    return *this = *this * f;
}
D3DXVECTOR2& D3DXVECTOR2::operator/=(float f)
{
    return *this = *this / f;
}
D3DXVECTOR3& D3DXVECTOR3::operator+=(const D3DXVECTOR3& v)
{
    return *this = *this + v;
}
D3DXVECTOR3& D3DXVECTOR3::operator-=(const D3DXVECTOR3& v)
{
    return *this = *this - v;
}
D3DXVECTOR3& D3DXVECTOR3::operator*=(float f)
{
    return *this = *this * f;
}
D3DXVECTOR3& D3DXVECTOR3::operator/=(float f)
{
    return *this = *this / f;
}
D3DXVECTOR4& D3DXVECTOR4::operator+=(const D3DXVECTOR4& v)
{
    return *this = *this + v;
}
D3DXVECTOR4& D3DXVECTOR4::operator-=(const D3DXVECTOR4& v)
{
    return *this = *this - v;
}
D3DXVECTOR4& D3DXVECTOR4::operator*=(float f)
{
    return *this = *this * f;
}
D3DXVECTOR4& D3DXVECTOR4::operator/=(float f)
{
    return *this = *this / f;
}

// Matrix operators.

D3DXMATRIX::D3DXMATRIX(const float* values)
{
    for (UINT i = 0; i < 16; ++i)
    {
        // The sixteen values are read row by row: values[7] goes to row 1, column 3, counting from
        // 0.
        m[i / 4][i % 4] = values[i];
    }
}

D3DXMATRIX::D3DXMATRIX(float m11, float m12, float m13, float m14, float m21, float m22, float m23,
                       float m24, float m31, float m32, float m33, float m34, float m41, float m42,
                       float m43, float m44)
{
    _11 = m11, _12 = m12, _13 = m13, _14 = m14;
    _21 = m21, _22 = m22, _23 = m23, _24 = m24;
    _31 = m31, _32 = m32, _33 = m33, _34 = m34;
    _41 = m41, _42 = m42, _43 = m43, _44 = m44;
}

D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& matrix)
{
    // The new matrix is applied after the one already held, which is how transforms are appended
    // step by step in D3DXMatrixAffineTransformation.
    return *this = Product(*this, matrix);
}

D3DXMATRIX& D3DXMATRIX::operator+=(const D3DXMATRIX& matrix)
{
    for (UINT i = 0; i < 16; ++i)
    {
        m[i / 4][i % 4] += matrix.m[i / 4][i % 4];
    }
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator-=(const D3DXMATRIX& matrix)
{
    for (UINT i = 0; i < 16; ++i)
    {
        m[i / 4][i % 4] -= matrix.m[i / 4][i % 4];
    }
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator*=(float f)
{
    for (UINT i = 0; i < 16; ++i)
    {
        m[i / 4][i % 4] *= f;
    }
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator/=(float f)
{
    for (UINT i = 0; i < 16; ++i)
    {
        m[i / 4][i % 4] /= f;
    }
    return *this;
}

D3DXMATRIX D3DXMATRIX::operator-() const
{
    return *this * -1.0f;
}

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& matrix) const
{
    return Product(*this, matrix);
}

D3DXMATRIX D3DXMATRIX::operator+(const D3DXMATRIX& matrix) const
{
    // For matrices the binary forms are built on the compound ones, the reverse of the vectors, so
    // the compound forms must not be rewritten in terms of these.
    D3DXMATRIX result = *this;
    return result += matrix;
}

D3DXMATRIX D3DXMATRIX::operator-(const D3DXMATRIX& matrix) const
{
    D3DXMATRIX result = *this;
    return result -= matrix;
}

D3DXMATRIX D3DXMATRIX::operator*(float f) const
{
    D3DXMATRIX result = *this;
    return result *= f;
}

D3DXMATRIX D3DXMATRIX::operator/(float f) const
{
    D3DXMATRIX result = *this;
    return result /= f;
}

// Exact comparison without tolerance: rounding differences make matrices unequal, and a NaN
// element makes a matrix unequal even to itself.
bool D3DXMATRIX::operator==(const D3DXMATRIX& matrix) const
{
    for (UINT i = 0; i < 16; ++i)
    {
        if (m[i / 4][i % 4] != matrix.m[i / 4][i % 4])
        {
            return false;
        }
    }
    return true;
}

D3DXMATRIX operator*(float f, const D3DXMATRIX& matrix)
{
    return matrix * f;
}

// Quaternion and colour operators.

D3DXQUATERNION& D3DXQUATERNION::operator+=(const D3DXQUATERNION& q)
{
    return *this = *this + q;
}
D3DXQUATERNION& D3DXQUATERNION::operator-=(const D3DXQUATERNION& q)
{
    return *this = *this - q;
}
D3DXQUATERNION& D3DXQUATERNION::operator*=(const D3DXQUATERNION& q)
{
    return *this = *this * q;
}
D3DXQUATERNION& D3DXQUATERNION::operator*=(float f)
{
    return *this = *this * f;
}
D3DXQUATERNION& D3DXQUATERNION::operator/=(float f)
{
    return *this = *this / f;
}

D3DXQUATERNION D3DXQUATERNION::operator*(const D3DXQUATERNION& q) const
{
    // The operands are swapped on purpose, so that a * b rotates by a first and then by b, as with
    // matrices. D3DXQuaternionMultiply does the same, and changing only one of them would make the
    // two disagree.
    return Hamilton(q, *this);
}

// The packed order is alpha, red, green, blue from the top byte down: 0x80FF0000 gives r = 1, g =
// b = 0 and a = 128 / 255, about 0.502.
D3DXCOLOR::D3DXCOLOR(D3DCOLOR argb)
    : r(static_cast<float>((argb >> 16) & 0xFF) / 255.0f),
      g(static_cast<float>((argb >> 8) & 0xFF) / 255.0f),
      b(static_cast<float>(argb & 0xFF) / 255.0f),
      a(static_cast<float>((argb >> 24) & 0xFF) / 255.0f)
{
}

D3DXCOLOR::operator D3DCOLOR() const
{
    // ChannelByte never gives more than 0xFF, so the shifted channels can't run into each other; a
    // red of 1.5 is stored as 0xFF.
    return (ChannelByte(a) << 24) | (ChannelByte(r) << 16) | (ChannelByte(g) << 8) | ChannelByte(b);
}

D3DXCOLOR& D3DXCOLOR::operator+=(const D3DXCOLOR& c)
{
    return *this = *this + c;
}
D3DXCOLOR& D3DXCOLOR::operator-=(const D3DXCOLOR& c)
{
    return *this = *this - c;
}
D3DXCOLOR& D3DXCOLOR::operator*=(float f)
{
    return *this = *this * f;
}
D3DXCOLOR& D3DXCOLOR::operator/=(float f)
{
    return *this = *this / f;
}

// Vectors.

float D3DXVec3LengthSq(const D3DXVECTOR3* v)
{
    // Skips the square root, which is enough for comparing lengths.
    return D3DXVec3Dot(v, v);
}

float D3DXVec3Length(const D3DXVECTOR3* v)
{
    return std::sqrt(D3DXVec3LengthSq(v));
}

float D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b)
{
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b)
{
    *out = D3DXVECTOR3(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z,
                       a->x * b->y - a->y * b->x);
    return out;
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v)
{
    // A zero vector has no direction, so it yields a default-constructed vector instead of a
    // division by zero. The length and quotient are taken before the store, which lets
    // D3DXMatrixLookAtLH normalise its axes in place.
    float length = D3DXVec3Length(v);
    *out = length == 0.0f ? D3DXVECTOR3() : *v / length;
    return out;
}

D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    // A w of 1 makes the fourth row, the translation, count in full.
    D3DXVECTOR4 point(*v, 1.0f);
    return D3DXVec4Transform(out, &point, m);
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    D3DXVECTOR4 result;
    // Dividing by w brings a projected point back to ordinary coordinates. With an affine matrix w
    // stays 1 and the divide changes nothing. The caller must not pass a point whose transformed w
    // is 0.
    D3DXVec3Transform(&result, v, m);
    *out = D3DXVECTOR3(result.x / result.w, result.y / result.w, result.z / result.w);
    return out;
}

D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    // A w of 0 cancels the translation row, so only rotation and scale act on the direction. The
    // result isn't normalised again.
    D3DXVECTOR4 direction(*v, 0.0f);
    D3DXVECTOR4 result;
    D3DXVec4Transform(&result, &direction, m);
    *out = D3DXVECTOR3(result.x, result.y, result.z);
    return out;
}

D3DXVECTOR3* D3DXVec3Project(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT9* viewport,
                             const D3DXMATRIX* projection, const D3DXMATRIX* view,
                             const D3DXMATRIX* world)
{
    D3DXMATRIX m = Combined(world, view, projection);
    D3DXVECTOR3 p;
    D3DXVec3TransformCoord(&p, v, &m);
    if (viewport)
    {
        // Maps -1..1 onto the viewport: with X = 0 and Width = 640, x = 0 gives 320. The y axis is
        // flipped because projected y points up while screen y points down, so y = 1 lands on the
        // top edge. Without a viewport the projected coordinates are returned unscaled.
        p.x = static_cast<float>(viewport->X) + (1.0f + p.x) * viewport->Width / 2.0f;
        p.y = static_cast<float>(viewport->Y) + (1.0f - p.y) * viewport->Height / 2.0f;
        p.z = viewport->MinZ + p.z * (viewport->MaxZ - viewport->MinZ);
    }
    *out = p;
    return out;
}

D3DXVECTOR3* D3DXVec3Unproject(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT9* viewport,
                               const D3DXMATRIX* projection, const D3DXMATRIX* view,
                               const D3DXMATRIX* world)
{
    D3DXMATRIX m = Combined(world, view, projection);
    D3DXMATRIX inverse;
    // A combined matrix that can't be inverted gives a null return and leaves out unwritten, so
    // callers must check the result.
    if (!D3DXMatrixInverse(&inverse, nullptr, &m))
    {
        return nullptr;
    }
    D3DXVECTOR3 p = *v;
    if (viewport)
    {
        // Undoes the steps of D3DXVec3Project one by one: with X = 0 and Width = 640, 320 returns
        // to 0. The viewport needs a non-zero size and different MinZ and MaxZ.
        p.x = (p.x - static_cast<float>(viewport->X)) * 2.0f / viewport->Width - 1.0f;
        p.y = 1.0f - (p.y - static_cast<float>(viewport->Y)) * 2.0f / viewport->Height;
        p.z = (p.z - viewport->MinZ) / (viewport->MaxZ - viewport->MinZ);
    }
    // The inverse of a perspective matrix gives points whose w isn't 1, so the divide inside
    // D3DXVec3TransformCoord is needed here as well.
    return D3DXVec3TransformCoord(out, &p, &inverse);
}

float D3DXVec4Dot(const D3DXVECTOR4* a, const D3DXVECTOR4* b)
{
    return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
}

D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DXMATRIX* m)
{
    // Each result column needs all four inputs, so the values are gathered in local arrays and out
    // is stored once at the end.
    float in[4] = {v->x, v->y, v->z, v->w};
    float result[4];
    for (UINT c = 0; c < 4; ++c)
    {
        result[c] =
            in[0] * m->m[0][c] + in[1] * m->m[1][c] + in[2] * m->m[2][c] + in[3] * m->m[3][c];
    }
    *out = D3DXVECTOR4(result);
    return out;
}

// Matrices.

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out)
{
    Fill(out, 0.0f);
    out->_11 = out->_22 = out->_33 = out->_44 = 1.0f;
    return out;
}

bool D3DXMatrixIsIdentity(const D3DXMATRIX* m)
{
    D3DXMATRIX identity;
    // Uses the exact comparison, so a matrix that is identity only up to rounding is reported as
    // not identity.
    return *m == *D3DXMatrixIdentity(&identity);
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b)
{
    *out = Product(*a, *b);
    return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m)
{
    // Built in a local: writing straight into out when it is also m would overwrite elements
    // before their mirror position is read.
    D3DXMATRIX result;
    for (UINT r = 0; r < 4; ++r)
    {
        for (UINT c = 0; c < 4; ++c)
        {
            result.m[r][c] = m->m[c][r];
        }
    }
    *out = result;
    return out;
}

namespace
{
// The adjugate of m (transposed cofactors) from the 2x2 minors of its top and bottom halves,
// and the determinant that comes with it.
float Adjugate(const D3DXMATRIX& m, D3DXMATRIX* adj)
{
    const float(&a)[4][4] = m.m;
    // The s values are the 2x2 minors of rows 0 and 1, for the column pairs 01, 02, 03, 12, 13 and
    // 23 in that order.
    float s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    float s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    float s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    float s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    float s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    float s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    // The c values are the minors of rows 2 and 3, numbered by the same column pairs. An s and a c
    // whose numbers add up to 5 therefore cover all four columns between them.
    float c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    float c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    float c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    float c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    float c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    float c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
    float(&o)[4][4] = adj->m;
    // Each entry is already at its transposed place, so dividing by the determinant is all the
    // inverse still needs. For the diagonal matrix 2, 3, 4, 5, c5 is 20, this entry is 3 * 20 =
    // 60, and 60 / 120 gives the expected 1/2.
    o[0][0] = a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3;
    o[0][1] = -a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3;
    o[0][2] = a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3;
    o[0][3] = -a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3;
    o[1][0] = -a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1;
    o[1][1] = a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1;
    o[1][2] = -a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1;
    o[1][3] = a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1;
    o[2][0] = a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0;
    o[2][1] = -a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0;
    o[2][2] = a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0;
    o[2][3] = -a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0;
    o[3][0] = -a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0;
    o[3][1] = a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0;
    o[3][2] = -a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0;
    o[3][3] = a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0;
    // Expands the determinant over complementary minors. In the diagonal example only s0 * c5 = 6
    // * 20 = 120 remains. The alternating signs belong to the column pairs and must keep their
    // places.
    return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
}
} // namespace

float D3DXMatrixDeterminant(const D3DXMATRIX* m)
{
    D3DXMATRIX adj;
    return Adjugate(*m, &adj);
}

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m)
{
    D3DXMATRIX adj;
    float det = Adjugate(*m, &adj);
    // The determinant is reported before the test, so a caller also receives it when the inverse
    // fails.
    if (determinant)
    {
        *determinant = det;
    }
    // Only an exact zero is refused, with out left as it was. A nearly singular matrix passes and
    // gives very large elements.
    if (det == 0.0f)
    {
        return nullptr;
    }
    *out = adj * (1.0f / det);
    return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z)
{
    D3DXMatrixIdentity(out);
    // The fourth row is the one multiplied by a point's w, so directions with w = 0 ignore it.
    out->_41 = x;
    out->_42 = y;
    out->_43 = z;
    return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float x, float y, float z)
{
    D3DXMatrixIdentity(out);
    out->_11 = x;
    out->_22 = y;
    out->_33 = z;
    return out;
}

D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle)
{
    float c = std::cos(angle);
    float s = std::sin(angle);
    D3DXMatrixIdentity(out);
    // Row 2 is the image of the y axis: at 90 degrees it becomes (0, 0, 1), so +y turns to +z.
    // Angles are in radians.
    out->_22 = c;
    out->_23 = s;
    out->_32 = -s;
    out->_33 = c;
    return out;
}

D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle)
{
    float c = std::cos(angle);
    float s = std::sin(angle);
    D3DXMatrixIdentity(out);
    // The sine signs are mirrored compared with the X and Z rotations, which keeps the same
    // turning sense: at 90 degrees +z turns to +x.
    out->_11 = c;
    out->_13 = -s;
    out->_31 = s;
    out->_33 = c;
    return out;
}

D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle)
{
    float c = std::cos(angle);
    float s = std::sin(angle);
    D3DXMatrixIdentity(out);
    // At 90 degrees the first row becomes (0, 1, 0), so +x turns to +y.
    out->_11 = c;
    out->_12 = s;
    out->_21 = -s;
    out->_22 = c;
    return out;
}

D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle)
{
    D3DXVECTOR3 n;
    // The axis may have any non-zero length, since the formula below holds only for a unit axis.
    // With axis (0, 0, 1) the terms reduce to _12 = s and _21 = -s, the same matrix as
    // D3DXMatrixRotationZ.
    D3DXVec3Normalize(&n, axis);
    float c = std::cos(angle);
    float s = std::sin(angle);
    float t = 1.0f - c;
    D3DXMatrixIdentity(out);
    out->_11 = t * n.x * n.x + c;
    out->_12 = t * n.x * n.y + s * n.z;
    out->_13 = t * n.x * n.z - s * n.y;
    out->_21 = t * n.x * n.y - s * n.z;
    out->_22 = t * n.y * n.y + c;
    out->_23 = t * n.y * n.z + s * n.x;
    out->_31 = t * n.x * n.z + s * n.y;
    out->_32 = t * n.y * n.z - s * n.x;
    out->_33 = t * n.z * n.z + c;
    return out;
}

// Roll about z acts first, then pitch about x, then yaw about y, whatever the order of the
// parameters. Changing the order of the product changes the orientation.
D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll)
{
    D3DXMATRIX z, x, y;
    D3DXMatrixRotationZ(&z, roll);
    D3DXMatrixRotationX(&x, pitch);
    D3DXMatrixRotationY(&y, yaw);
    *out = z * x * y;
    return out;
}

D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q)
{
    // Expects a unit quaternion, since no length is divided out. For 90 degrees about z, (0, 0,
    // 0.7071, 0.7071), _11 is 1 - 2 * 0.5 = 0 and _12 is 2 * 0.5 = 1, matching
    // D3DXMatrixRotationZ.
    float x = q->x, y = q->y, z = q->z, w = q->w;
    D3DXMatrixIdentity(out);
    out->_11 = 1.0f - 2.0f * (y * y + z * z);
    out->_12 = 2.0f * (x * y + z * w);
    out->_13 = 2.0f * (x * z - y * w);
    out->_21 = 2.0f * (x * y - z * w);
    out->_22 = 1.0f - 2.0f * (x * x + z * z);
    out->_23 = 2.0f * (y * z + x * w);
    out->_31 = 2.0f * (x * z + y * w);
    out->_32 = 2.0f * (y * z - x * w);
    out->_33 = 1.0f - 2.0f * (x * x + y * y);
    return out;
}

D3DXMATRIX* D3DXMatrixAffineTransformation(D3DXMATRIX* out, float scaling,
                                           const D3DXVECTOR3* rotationCenter,
                                           const D3DXQUATERNION* rotation,
                                           const D3DXVECTOR3* translation)
{
    D3DXMATRIX result, step;
    // The steps are appended in the order they act: scale, move the rotation centre to the origin,
    // rotate, move back, translate. The centre is subtracted after scaling, so it is given in
    // scaled coordinates. One step matrix can be reused because each product is taken before the
    // next is built.
    D3DXMatrixScaling(&result, scaling, scaling, scaling);
    // The centre matters only with a rotation; without one it is ignored.
    if (rotation)
    {
        if (rotationCenter)
        {
            result *= *D3DXMatrixTranslation(&step, -rotationCenter->x, -rotationCenter->y,
                                             -rotationCenter->z);
        }
        result *= *D3DXMatrixRotationQuaternion(&step, rotation);
        if (rotationCenter)
        {
            result *= *D3DXMatrixTranslation(&step, rotationCenter->x, rotationCenter->y,
                                             rotationCenter->z);
        }
    }
    if (translation)
    {
        result *= *D3DXMatrixTranslation(&step, translation->x, translation->y, translation->z);
    }
    *out = result;
    return out;
}

HRESULT D3DXMatrixDecompose(D3DXVECTOR3* outScale, D3DXQUATERNION* outRotation,
                            D3DXVECTOR3* outTranslation, const D3DXMATRIX* m)
{
    D3DXVECTOR3 rows[3] = {D3DXVECTOR3(m->_11, m->_12, m->_13), D3DXVECTOR3(m->_21, m->_22, m->_23),
                           D3DXVECTOR3(m->_31, m->_32, m->_33)};
    // In a matrix made of scale and then rotation, each upper row is a unit axis times its scale,
    // so the row lengths are the scales. A row (0, 2, 0) gives scale 2 and axis (0, 1, 0). Lengths
    // carry no sign, so scales come out non-negative.
    D3DXVECTOR3 scale(D3DXVec3Length(&rows[0]), D3DXVec3Length(&rows[1]), D3DXVec3Length(&rows[2]));
    *outTranslation = D3DXVECTOR3(m->_41, m->_42, m->_43);
    *outScale = scale;
    // A zero scale leaves no axis to recover. Translation and scale have been written by then, but
    // the rotation hasn't.
    if (scale.x == 0.0f || scale.y == 0.0f || scale.z == 0.0f)
    {
        return D3DERR_INVALIDCALL;
    }
    D3DXMATRIX pure;
    D3DXMatrixIdentity(&pure);
    const float lengths[3] = {scale.x, scale.y, scale.z};
    for (UINT r = 0; r < 3; ++r)
    {
        for (UINT c = 0; c < 3; ++c)
        {
            // Dividing the scale out leaves the pure rotation that D3DXQuaternionRotationMatrix
            // needs.
            pure.m[r][c] = m->m[r][c] / lengths[r];
        }
    }
    D3DXQuaternionRotationMatrix(outRotation, &pure);
    return D3D_OK;
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up)
{
    // The view's z axis points from the eye to the target, which makes the view left-handed. The
    // two points must differ.
    D3DXVECTOR3 zAxis = *at - *eye;
    D3DXVec3Normalize(&zAxis, &zAxis);
    D3DXVECTOR3 xAxis;
    // With up = +y and a view along +z this gives +x, the right-hand side. Up needn't be
    // perpendicular to the view or of unit length, but must not be parallel to it, or the cross
    // product is zero.
    D3DXVec3Cross(&xAxis, up, &zAxis);
    D3DXVec3Normalize(&xAxis, &xAxis);
    D3DXVECTOR3 yAxis;
    // The z and x axes are unit length and perpendicular, so their product needs no normalising.
    // The axes then go into the columns below, the transpose and so the inverse of the camera's
    // rotation, and the dot products move the eye to the origin.
    D3DXVec3Cross(&yAxis, &zAxis, &xAxis);
    *out = D3DXMATRIX(xAxis.x, yAxis.x, zAxis.x, 0.0f, xAxis.y, yAxis.y, zAxis.y, 0.0f, xAxis.z,
                      yAxis.z, zAxis.z, 0.0f, -D3DXVec3Dot(&xAxis, eye), -D3DXVec3Dot(&yAxis, eye),
                      -D3DXVec3Dot(&zAxis, eye), 1.0f);
    return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveLH(D3DXMATRIX* out, float width, float height, float zNear,
                                    float zFar)
{
    // Width and height are measured on the near plane: x = width / 2 at z = zNear scales to zNear,
    // and the divide by w gives 1.
    return Perspective(out, 2.0f * zNear / width, 2.0f * zNear / height, zNear, zFar, 1.0f);
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zNear,
                                       float zFar)
{
    // The scale is the cotangent of half the vertical angle in radians: 90 degrees gives 1. With
    // an aspect of 16/9 the x scale is 0.5625, so the wider axis is squeezed to fit.
    float yScale = 1.0f / std::tan(fovY / 2.0f);
    return Perspective(out, yScale / aspect, yScale, zNear, zFar, 1.0f);
}

D3DXMATRIX* D3DXMatrixPerspectiveFovRH(D3DXMATRIX* out, float fovY, float aspect, float zNear,
                                       float zFar)
{
    float yScale = 1.0f / std::tan(fovY / 2.0f);
    // The -1 makes w equal to minus the view z, so points in front of the viewer are those with
    // negative z.
    return Perspective(out, yScale / aspect, yScale, zNear, zFar, -1.0f);
}

D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float width, float height, float zNear, float zFar)
{
    // The box is centred on the axis, so the x and y shifts come out as 0.
    return OrthoOffCenter(out, -width / 2.0f, width / 2.0f, -height / 2.0f, height / 2.0f, zNear,
                          zFar, 1.0f);
}

D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, float left, float right, float bottom,
                                       float top, float zNear, float zFar)
{
    return OrthoOffCenter(out, left, right, bottom, top, zNear, zFar, 1.0f);
}

D3DXMATRIX* D3DXMatrixOrthoOffCenterRH(D3DXMATRIX* out, float left, float right, float bottom,
                                       float top, float zNear, float zFar)
{
    return OrthoOffCenter(out, left, right, bottom, top, zNear, zFar, -1.0f);
}

D3DXMATRIX* D3DXMatrixShadow(D3DXMATRIX* out, const D3DXVECTOR4* light, const D3DXPLANE* plane)
{
    D3DXPLANE p;
    D3DXPlaneNormalize(&p, plane);
    // The light's w chooses its kind: 0 for a direction, otherwise a position. The plane is
    // normalised first, so d depends on the light and not on the length of the plane's normal.
    float d = -(p.a * light->x + p.b * light->y + p.c * light->z + p.d * light->w);
    const float planeRow[4] = {p.a, p.b, p.c, p.d};
    const float lightColumn[4] = {light->x, light->y, light->z, light->w};
    for (UINT r = 0; r < 4; ++r)
    {
        for (UINT c = 0; c < 4; ++c)
        {
            // A point v becomes (plane . v) * light + d * v, which lies on the plane after the
            // divide by w. For the plane y = 0 and light (0, 1, 0, 0), d is -1 and (3, 5, 2, 1)
            // becomes (-3, 0, -2, -1), that is (3, 0, 2).
            out->m[r][c] = planeRow[r] * lightColumn[c] + (r == c ? d : 0.0f);
        }
    }
    return out;
}

// Quaternions.

float D3DXQuaternionDot(const D3DXQUATERNION* a, const D3DXQUATERNION* b)
{
    return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
}

float D3DXQuaternionLength(const D3DXQUATERNION* q)
{
    return std::sqrt(D3DXQuaternionDot(q, q));
}

D3DXQUATERNION* D3DXQuaternionIdentity(D3DXQUATERNION* out)
{
    *out = D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f);
    return out;
}

D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* out, const D3DXQUATERNION* q)
{
    // A quaternion of length 0 gives a default-constructed one instead of a division by zero.
    float length = D3DXQuaternionLength(q);
    *out = length == 0.0f ? D3DXQUATERNION() : *q / length;
    return out;
}

// For a unit quaternion this is the opposite rotation; for other lengths D3DXQuaternionInverse
// also divides by the squared length.
D3DXQUATERNION* D3DXQuaternionConjugate(D3DXQUATERNION* out, const D3DXQUATERNION* q)
{
    *out = D3DXQUATERNION(-q->x, -q->y, -q->z, q->w);
    return out;
}

D3DXQUATERNION* D3DXQuaternionInverse(D3DXQUATERNION* out, const D3DXQUATERNION* q)
{
    // The squared length, not the length, makes the product with q come out as identity: for (0,
    // 0, 0, 2) it is 4, and the inverse has w = 2 / 4 = 0.5.
    float lengthSq = D3DXQuaternionDot(q, q);
    D3DXQUATERNION conjugate;
    D3DXQuaternionConjugate(&conjugate, q);
    *out = lengthSq == 0.0f ? D3DXQUATERNION() : conjugate / lengthSq;
    return out;
}

D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* out, const D3DXQUATERNION* a,
                                       const D3DXQUATERNION* b)
{
    *out = Hamilton(*b, *a);
    return out;
}

D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* a,
                                    const D3DXQUATERNION* b, float t)
{
    // Below this angle's cosine gap the sine ratios lose their precision.
    constexpr float LINEAR_BLEND_GAP = 0.001f;
    float cosine = D3DXQuaternionDot(a, b);
    float sign = 1.0f;
    // A quaternion and its negative are the same rotation. Flipping b's weight when the dot
    // product is negative makes the blend take the shorter way round.
    if (cosine < 0.0f)
    {
        cosine = -cosine;
        sign = -1.0f;
    }
    float weightA = 1.0f - t;
    float weightB = t;
    // Nearly equal inputs keep the linear weights, because the sine below would approach 0. This
    // also keeps acos away from a cosine that rounding has pushed above 1. Otherwise, at 90
    // degrees and t = 0.5, both weights are sin(45) / 1 = 0.7071.
    if (1.0f - cosine > LINEAR_BLEND_GAP)
    {
        float theta = std::acos(cosine);
        float sine = std::sin(theta);
        weightA = std::sin(weightA * theta) / sine;
        weightB = std::sin(weightB * theta) / sine;
    }
    *out = *a * weightA + *b * (sign * weightB);
    return out;
}

D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* out, const D3DXVECTOR3* axis,
                                           float angle)
{
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, axis);
    // A quaternion holds half the angle: 90 degrees about z gives (0, 0, 0.7071, 0.7071), which
    // D3DXMatrixRotationQuaternion turns back into the same rotation.
    float s = std::sin(angle / 2.0f);
    *out = D3DXQUATERNION(n.x * s, n.y * s, n.z * s, std::cos(angle / 2.0f));
    return out;
}

D3DXQUATERNION* D3DXQuaternionRotationMatrix(D3DXQUATERNION* out, const D3DXMATRIX* matrix)
{
    const float(&m)[4][4] = matrix->m;
    // The input must be a pure rotation, without scale. Its trace is then 4w² - 1, so a positive
    // trace means w is large enough to divide by.
    float trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0.0f)
    {
        // Here s is 4w, and the differences across the diagonal are 4w times x, y and z. Identity
        // has trace 3, so s = 4 and w = 1.
        float s = 2.0f * std::sqrt(trace + 1.0f);
        *out = D3DXQUATERNION((m[1][2] - m[2][1]) / s, (m[2][0] - m[0][2]) / s,
                              (m[0][1] - m[1][0]) / s, s / 4.0f);
    }
    else if (m[0][0] >= m[1][1] && m[0][0] >= m[2][2])
    {
        // When w is small, the largest diagonal element shows which component to derive first,
        // which keeps s well away from 0. Half a turn about x has the diagonal 1, -1, -1: s = 2 *
        // sqrt(4) = 4 and x = 1.
        float s = 2.0f * std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]);
        *out = D3DXQUATERNION(s / 4.0f, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s,
                              (m[1][2] - m[2][1]) / s);
    }
    else if (m[1][1] >= m[2][2])
    {
        float s = 2.0f * std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]);
        *out = D3DXQUATERNION((m[0][1] + m[1][0]) / s, s / 4.0f, (m[1][2] + m[2][1]) / s,
                              (m[2][0] - m[0][2]) / s);
    }
    else
    {
        // Reached when z is the largest component; s is 4z and the other parts follow from it.
        float s = 2.0f * std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]);
        *out = D3DXQUATERNION((m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, s / 4.0f,
                              (m[0][1] - m[1][0]) / s);
    }
    return out;
}

// Planes.

float D3DXPlaneDot(const D3DXPLANE* p, const D3DXVECTOR4* v)
{
    return p->a * v->x + p->b * v->y + p->c * v->z + p->d * v->w;
}

float D3DXPlaneDotCoord(const D3DXPLANE* p, const D3DXVECTOR3* v)
{
    // Takes the point's w as 1. The result is the signed distance only if the plane is normalised.
    return p->a * v->x + p->b * v->y + p->c * v->z + p->d;
}

float D3DXPlaneDotNormal(const D3DXPLANE* p, const D3DXVECTOR3* v)
{
    // Leaves d out, as a direction has no position; the result depends only on its angle to the
    // normal and the lengths.
    return p->a * v->x + p->b * v->y + p->c * v->z;
}

D3DXPLANE* D3DXPlaneNormalize(D3DXPLANE* out, const D3DXPLANE* p)
{
    // Only the normal sets the length, but d is divided by it too, so the plane stays where it
    // was: (0, 2, 0, -4) becomes (0, 1, 0, -2), still y = 2.
    float length = std::sqrt(p->a * p->a + p->b * p->b + p->c * p->c);
    *out = length == 0.0f ? D3DXPLANE()
                          : D3DXPLANE(p->a / length, p->b / length, p->c / length, p->d / length);
    return out;
}

// d is chosen so that D3DXPlaneDotCoord gives 0 at the point. The normal is used at the length
// given, not normalised.
D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* out, const D3DXVECTOR3* point,
                                    const D3DXVECTOR3* normal)
{
    *out = D3DXPLANE(normal->x, normal->y, normal->z, -D3DXVec3Dot(point, normal));
    return out;
}

D3DXPLANE* D3DXPlaneFromPoints(D3DXPLANE* out, const D3DXVECTOR3* p0, const D3DXVECTOR3* p1,
                               const D3DXVECTOR3* p2)
{
    D3DXVECTOR3 e1 = *p1 - *p0;
    D3DXVECTOR3 e2 = *p2 - *p0;
    D3DXVECTOR3 normal;
    // The order of the points decides which side the normal faces: (0,0,0), (1,0,0), (0,1,0) gives
    // +z, and swapping the last two gives -z. Points on one line have no normal, since their cross
    // product is zero.
    D3DXVec3Cross(&normal, &e1, &e2);
    D3DXVec3Normalize(&normal, &normal);
    return D3DXPlaneFromPointNormal(out, p0, &normal);
}

// The ray test: Cramer's rule on p0 + u e1 + v e2 = position + distance x direction.
BOOL D3DXIntersectTri(const D3DXVECTOR3* p0, const D3DXVECTOR3* p1, const D3DXVECTOR3* p2,
                      const D3DXVECTOR3* position, const D3DXVECTOR3* direction, float* u, float* v,
                      float* distance)
{
    D3DXVECTOR3 e1 = *p1 - *p0;
    D3DXVECTOR3 e2 = *p2 - *p0;
    D3DXVECTOR3 pVec;
    D3DXVec3Cross(&pVec, direction, &e2);
    float det = D3DXVec3Dot(&e1, &pVec);
    // Zero means the ray runs parallel to the triangle's plane, or the triangle has no area. The
    // sign isn't tested, so triangles are hit from both sides.
    if (det == 0.0f)
    {
        return FALSE;
    }
    float inverse = 1.0f / det;
    D3DXVECTOR3 tVec = *position - *p0;
    // For the triangle (0,0,0), (1,0,0), (0,1,0) and a ray from (0.25, 0.25, -1) along +z, det is
    // -1, hitU and hitV are both 0.25 and the distance is 1.
    float hitU = D3DXVec3Dot(&tVec, &pVec) * inverse;
    if (hitU < 0.0f || hitU > 1.0f)
    {
        return FALSE;
    }
    D3DXVECTOR3 qVec;
    D3DXVec3Cross(&qVec, &tVec, &e1);
    float hitV = D3DXVec3Dot(direction, &qVec) * inverse;
    // The sum is tested as well, because u and v each within 0..1 would still admit the other half
    // of the parallelogram.
    if (hitV < 0.0f || hitU + hitV > 1.0f)
    {
        return FALSE;
    }
    // Measured in lengths of direction, so it is a true distance only when direction has unit
    // length. Negative values lie behind the start of the ray and count as misses.
    float hitDistance = D3DXVec3Dot(&e2, &qVec) * inverse;
    if (hitDistance < 0.0f)
    {
        return FALSE;
    }
    // The outputs are written only on a hit, and each may be null when the caller doesn't need it.
    if (u)
    {
        *u = hitU;
    }
    if (v)
    {
        *v = hitV;
    }
    if (distance)
    {
        *distance = hitDistance;
    }
    return TRUE;
}
