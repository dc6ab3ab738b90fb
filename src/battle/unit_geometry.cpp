// The geometry of steering: whether a body lies on a man's way, and the two directions that pass
// a body just touching it.
#include "battle/unit.h"

#include "kernel/fast_math.h"

namespace
{
// Inside a body a man counts as standing this much outside its rim.
constexpr float INSIDE_MARGIN = 0.1f;
constexpr u32 TANGENT_CANDIDATES = 4;

float Clamp1(float value)
{
    return value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value);
}

// Length2 of a vector whose sum of squares is known.
float LengthOfSum(float sum)
{
    return sum == 0 ? 0.0f : FastSqrt(sum);
}
} // namespace

bool LiesOnPath(const float a[2], const float b[2], const float c[2], float r)
{
    return SWay(a, b).Holds(c, r);
}

void TangentDirections(const float p[2], const float c[2], float r, float a[2], float b[2])
{
    float d[2] = {c[0] - p[0], c[1] - p[1]};
    if (Dot2(d, d) - r * r < 0)
    {
        float u[2] = {p[0] - c[0], p[1] - c[1]};
        if (u[0] == 0 && u[1] == 0)
        {
            const bool alongX = FloatAbs(p[0]) > FloatAbs(p[1]);
            u[0] = alongX ? 1.0f : 0.0f;
            u[1] = alongX ? 0.0f : 1.0f;
        }
        else
        {
            Normalise2(u);
        }
        d[0] = -(r + INSIDE_MARGIN) * u[0];
        d[1] = -(r + INSIDE_MARGIN) * u[1];
    }
    const float d2 = Dot2(d, d);
    const float s = FastSqrt(d2 - r * r);
    const float k = 1.0f / d2;
    const float c1 = Clamp1((s * d[1] - r * d[0]) * k);
    const float c2 = Clamp1((-r * d[0] - s * d[1]) * k);
    // The candidates at -acos(c1), -acos(c2), acos(c1) and acos(c2), their cosines and sines
    // taken from the arc-cosine's directions.
    const s32 i1 = FastACosIndex(c1);
    const s32 i2 = FastACosIndex(c2);
    const float angles[TANGENT_CANDIDATES] = {-FastACosAt(i1), -FastACosAt(i2), FastACosAt(i1),
                                              FastACosAt(i2)};
    const SACosDirections& first = gACosDirections[i1];
    const SACosDirections& second = gACosDirections[i2];
    const float cosines[TANGENT_CANDIDATES] = {first.negatedCosine, second.negatedCosine,
                                               first.cosine, second.cosine};
    const float sines[TANGENT_CANDIDATES] = {first.negatedSine, second.negatedSine, first.sine,
                                             second.sine};
    float t[TANGENT_CANDIDATES][2];
    float lengths[TANGENT_CANDIDATES];
    for (u32 i = 0; i < TANGENT_CANDIDATES; ++i)
    {
        t[i][0] = d[0] + r * cosines[i];
        t[i][1] = d[1] + r * sines[i];
        lengths[i] = Dot2(t[i], t[i]);
    }
    // The two true touching points lie equally far from p. When p and c share an axis the two
    // cosines are equal, so two candidates are the same point: such a pair is no pair of
    // directions and is passed over.
    u32 bestI = 0;
    u32 bestJ = 1;
    float best = 0;
    bool found = false;
    for (u32 i = 0; i < TANGENT_CANDIDATES; ++i)
    {
        for (u32 j = i + 1; j < TANGENT_CANDIDATES; ++j)
        {
            if (angles[i] == angles[j])
            {
                continue;
            }
            const float difference = (lengths[i] - lengths[j]) * (lengths[i] - lengths[j]);
            if (!found || difference < best)
            {
                best = difference;
                bestI = i;
                bestJ = j;
                found = true;
            }
        }
    }
    // Normalise2, with the squared lengths already taken (Length2's sum, the same bits).
    a[0] = t[bestJ][0];
    a[1] = t[bestJ][1];
    Normalise2ByLength(a, LengthOfSum(lengths[bestJ]));
    b[0] = t[bestI][0];
    b[1] = t[bestI][1];
    Normalise2ByLength(b, LengthOfSum(lengths[bestI]));
}
