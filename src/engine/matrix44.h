// The transform helpers shared by the keyframe controller, the ASE scene builder and the Granny
// model code: the 4x4 matrix product, adjugate and inverse, and quaternion length,
// normalisation and the axis-and-angle conversion. (The 4x3 product is CVMatrix43's.)
//
// Matrices are row-major with row vectors, as everywhere in the engine: a point p maps to
// p x M, so in A x B the transform A is applied first. A CVMatrix44 has the layout of a
// D3DXMATRIX. Quaternions are four floats (x, y, z, w).
#pragma once

class CVMatrix43;

// Below this determinant a matrix counts as singular and is not inverted.
constexpr float MATRIX44_SINGULAR_DETERMINANT = 1e-8f;

class CVMatrix44
{
public:
    float m[4][4];

    // This = b x c (b applied first), in single precision; this may be neither operand.
    void Multiply(const CVMatrix44& b, const CVMatrix44& c);
    // Replaces this with its inverse and returns true; a singular matrix (|det| below
    // MATRIX44_SINGULAR_DETERMINANT) is left unchanged and gives false.
    bool Invert();
    // The adjugate (transposed cofactor matrix): this x out = det(this) x identity.
    void Adjoint(CVMatrix44* out) const;
    // The cofactor expansion along the first row.
    float Determinant() const;

    void SetIdentity();
    // The affine matrix as 4x4: a zero fourth column with 1 in the corner.
    void From43(const CVMatrix43& affine);
    // The first three columns.
    void To43(CVMatrix43* affine) const;
};

// sqrt(x^2 + y^2 + z^2 + w^2) by the table square root; exactly 0 for the zero quaternion.
float QuaternionLength(const float* q);
// Scales q to length 1; a quaternion of length exactly 0 is left as it is.
void QuaternionNormalise(float* q);
// On entry q holds an axis (x, y, z) and an angle in radians in place of w; on return the
// normalised quaternion of that rotation in the engine's sense: half the negated angle, the
// axis not normalised first.
void AxisAngleToQuaternion(float* q);
