// The 4x3 product.
#include "engine/matrix43.h"

#include "kernel/report.h"

// Sends all four rows of b through the 3x3 part of c, then adds c's translation to row 3 alone.
// Results are written while the operands are still being read, hence the two assertions.
void CVMatrix43::Multiply(const CVMatrix43& b, const CVMatrix43& c)
{
    VASSERT(&b != this);
    VASSERT(&c != this);
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            m[row][column] = b.m[row][0] * c.m[0][column] + b.m[row][1] * c.m[1][column] +
                             b.m[row][2] * c.m[2][column];
        }
    }
    // If b moves by (1, 0, 0) and c only moves by (5, 0, 0), row 3 holds 1 after the loop above
    // and 6 after this one.
    for (int column = 0; column < 3; ++column)
    {
        m[3][column] += c.m[3][column];
    }
}

void CVMatrix43::SetIdentity()
{
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            m[row][column] = row == column ? 1.0f : 0.0f;
        }
    }
}
