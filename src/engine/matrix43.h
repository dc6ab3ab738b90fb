// CVMatrix43: the engine's affine transform, twelve floats in four rows of three. Rows 0 to 2
// are the X, Y and Z axes (the 3x3 part) and row 3 the translation; points are row vectors, so
// p' = p.x * row 0 + p.y * row 1 + p.z * row 2 + row 3. Frames keep their local and world
// transforms in this form and squads their attachment transforms.
#pragma once

class CVMatrix43
{
public:
    float m[4][3];

    // This = b followed by c (b applied first): each axis row is b's row times c's 3x3 part,
    // and the translation is b's translation times c's 3x3 part plus c's translation. This may
    // be neither operand.
    void Multiply(const CVMatrix43& b, const CVMatrix43& c);

    void SetIdentity();
};
