// Curve evaluation of the Granny stand-in: the keyframe curves of animation tracks and of
// vertex morph annotations, held (degree 0) or interpolated (degree 1; orientations
// spherically, along the shorter arc).
#include "platform/granny/granny_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Above this cosine two orientations are blended linearly and normalised.
constexpr granny_real32 SLERP_LINEAR_COSINE = 0.9995f;
// A curve evaluated at this width is treated as a quaternion in x, y, z, w order and goes through
// Slerp instead of the componentwise blend.
constexpr granny_int32 ORIENTATION_DIMENSION = 4;
// Sizes the stack buffer in GrannyEvaluateCurveAtT; components past this count keep their identity
// values.
constexpr granny_int32 MAX_CURVE_DIMENSION = 16;

void Slerp(const granny_real32* a, const granny_real32* b, granny_real32 f, granny_real32* out)
{
    granny_real32 to[4] = {b[0], b[1], b[2], b[3]};
    granny_real32 cosine = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    // q and -q are the same rotation, so a negative cosine means b is given in the form that lies
    // the long way round. Negating the copy turns, say, a cosine of -0.6 into 0.6 and leaves the
    // caller's control untouched.
    if (cosine < 0.0f)
    {
        cosine = -cosine;
        for (granny_real32& c : to)
        {
            c = -c;
        }
    }
    granny_real32 wa = 1.0f - f;
    granny_real32 wb = f;
    // Nearly equal orientations would divide by a sine close to zero, and rounding can push the
    // cosine past 1, where acos gives NaN; both cases keep the linear weights. With cosine 0.5 and
    // f 0.5 the angle is 60 degrees and both weights are 0.5 / 0.866 = 0.577.
    if (cosine < SLERP_LINEAR_COSINE)
    {
        granny_real32 angle = std::acos(cosine);
        granny_real32 sine = std::sin(angle);
        wa = std::sin((1.0f - f) * angle) / sine;
        wb = std::sin(f * angle) / sine;
    }
    for (int i = 0; i < 4; ++i)
    {
        out[i] = wa * a[i] + wb * to[i];
    }
    GrannyNormalizeQuaternion(out);
}

// The blend of two controls at fraction f of the way from a to b.
void Blend(const granny_curve2* curve, granny_int32 dimension, const granny_real32* a,
           const granny_real32* b, granny_real32 f, granny_real32* out)
{
    if (curve->Degree == 0 || f <= 0.0f)
    {
        memcpy(out, a, dimension * sizeof(granny_real32));
    }
    else if (dimension == ORIENTATION_DIMENSION)
    {
        Slerp(a, b, std::min(f, 1.0f), out);
    }
    else
    {
        for (granny_int32 i = 0; i < dimension; ++i)
        {
            out[i] = a[i] + (b[i] - a[i]) * std::min(f, 1.0f);
        }
    }
}

// The value between two knot times, or the first control when they coincide.
void Between(const granny_curve2* curve, granny_int32 dimension, granny_real32 t0,
             const granny_real32* a, granny_real32 t1, const granny_real32* b, granny_real32 t,
             granny_real32* out)
{
    granny_real32 span = t1 - t0;
    // Coinciding knots would divide by zero; fraction 0 makes Blend copy the first control
    // instead.
    Blend(curve, dimension, a, b, span > 0.0f ? (t - t0) / span : 0.0f, out);
}
} // namespace

const granny_real32 GrannyCurveIdentityPosition[3] = {0.0f, 0.0f, 0.0f};
const granny_real32 GrannyCurveIdentityOrientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
const granny_real32 GrannyCurveIdentityScale[3] = {1.0f, 1.0f, 1.0f};

void GrannyEvaluateCurveAtT(granny_int32x dimension, granny_bool32 normalize,
                            granny_bool32 backwardsLoop, const granny_curve2* curve,
                            granny_bool32 forwardsLoop, granny_real32 curveDuration,
                            granny_real32 t, granny_real32* result, const granny_real32* identity)
{
    // Filling the whole result first means a missing or empty curve yields the identity, and a
    // curve narrower than the request leaves the remaining components at their identity values.
    memcpy(result, identity, dimension * sizeof(granny_real32));
    if (curve == nullptr || curve->KnotCount <= 0 || curve->Dimension <= 0)
    {
        return;
    }
    const granny_int32 used = std::min<granny_int32>(
        std::min<granny_int32>(dimension, curve->Dimension), MAX_CURVE_DIMENSION);
    const granny_int32 n = curve->KnotCount;
    const granny_real32* knots = curve->Knots;
    // Controls are packed at the curve's own dimension, so the stride stays curve->Dimension even
    // when fewer components are used.
    auto control = [&](granny_int32 i) { return curve->Controls + i * curve->Dimension; };
    granny_real32 value[MAX_CURVE_DIMENSION];
    if (n == 1)
    {
        memcpy(value, control(0), used * sizeof(granny_real32));
    }
    else if (t <= knots[0])
    {
        // Moves the last knot one duration back, to before the first. With a duration of 1 and
        // knots from 0.1 to 0.9 it lands at -0.1, so t = 0 is halfway from the last control to the
        // first. A curve whose knots span the full duration has no such gap and holds its first
        // control.
        granny_real32 wrapped = knots[n - 1] - curveDuration;
        if (backwardsLoop && t > wrapped && wrapped < knots[0])
        {
            Between(curve, used, wrapped, control(n - 1), knots[0], control(0), t, value);
        }
        else
        {
            memcpy(value, control(0), used * sizeof(granny_real32));
        }
    }
    else if (t >= knots[n - 1])
    {
        // The mirror case: the first knot moved one duration on, 0.1 to 1.1, puts t = 1.0 halfway
        // between the knot at 0.9 and the wrapped one.
        granny_real32 wrapped = knots[0] + curveDuration;
        if (forwardsLoop && t < wrapped && wrapped > knots[n - 1])
        {
            Between(curve, used, knots[n - 1], control(n - 1), wrapped, control(0), t, value);
        }
        else
        {
            memcpy(value, control(n - 1), used * sizeof(granny_real32));
        }
    }
    else
    {
        // The last knot at or before t.
        granny_int32 i =
            static_cast<granny_int32>(std::upper_bound(knots, knots + n, t) - knots) - 1;
        // A NaN time fails both range tests above and drives the search to n - 1; the clamp keeps
        // control(i + 1) inside the array.
        i = std::clamp<granny_int32>(i, 0, n - 2);
        Between(curve, used, knots[i], control(i), knots[i + 1], control(i + 1), t, value);
    }
    memcpy(result, value, used * sizeof(granny_real32));
    // Held controls are copied without passing through Slerp, so this is the step that brings them
    // to unit length.
    if (normalize && dimension == ORIENTATION_DIMENSION)
    {
        GrannyNormalizeQuaternion(result);
    }
}
