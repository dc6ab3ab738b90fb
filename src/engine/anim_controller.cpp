// Key search, interpolation and composition of the keyframe controller.
#include "engine/anim_controller.h"

#include "engine/matrix43.h"
#include "kernel/fast_math.h"
#include "kernel/report.h"
#include "platform/d3dx9/d3dx9math.h"

#include <cstdlib>
#include <cstring>

namespace
{
// The two keys around a frame: previous is -1 when the frame lies before the first key.
struct TKeySpan
{
    // Index of the last key at or before the frame; callers test this field before they use the
    // other two.
    s32 previous;
    // The key after previous, or previous itself once the frame has reached the last key.
    s32 next;
    // Share of the way from previous to next, at least 0 and below 1.
    float fraction;
};

// Walks the keys in stored order and stops at the first one later than the frame, so the times
// must ascend. With times 0, 10, 20 and frame 13 it gives previous 1, next 2 and fraction 3/10 =
// 0.3; frame 10 gives the same keys with fraction 0. An entry still at ANIM_TIME_UNSET counts as
// later than any smaller frame number.
TKeySpan FindKeys(const u32* times, s32 count, u32 frame)
{
    TKeySpan span = {-1, -1, 0.0f};
    for (s32 i = 0; i < count; ++i)
    {
        if (times[i] > frame)
        {
            span.next = i;
            break;
        }
        span.previous = i;
    }
    if (span.previous < 0)
    {
        return span;
    }
    // No later key: both ends become the last key with fraction 0, so interpolating yields that
    // key unchanged.
    if (span.next < 0)
    {
        span.next = span.previous;
        return span;
    }
    // The division below cannot be by zero: the next key is later than the frame and the previous
    // one is not, so length is at least 1.
    u32 done = frame - times[span.previous];
    u32 length = times[span.next] - times[span.previous];
    span.fraction = static_cast<float>(done) / static_cast<float>(length);
    return span;
}

// Needs a span whose previous is not -1, since both indices are used as offsets without a check.
void Lerp3(const float* values, const TKeySpan& span, float* out)
{
    const float* a = values + ANIM_VECTOR_FLOATS * span.previous;
    const float* b = values + ANIM_VECTOR_FLOATS * span.next;
    for (u32 i = 0; i < ANIM_VECTOR_FLOATS; ++i)
    {
        out[i] = a[i] + (b[i] - a[i]) * span.fraction;
    }
}

// Grows a malloc block by one entry of the given size; false leaves it as it was.
template <typename T> bool GrowByOne(T** block, s32 count, u32 entryBytes)
{
    void* grown = ReallocLocked(*block, static_cast<u32>(count + 1) * entryBytes);
    if (grown == nullptr)
    {
        return false;
    }
    *block = static_cast<T*>(grown);
    return true;
}
} // namespace

CVAnimController::CVAnimController()
    : mKind(0), mPositions(nullptr), mPositionTimes(nullptr), mPositionCount(0), mScales(nullptr),
      mScaleTimes(nullptr), mScaleCount(0), mRotations(nullptr), mRotationTimes(nullptr),
      mRotationCount(0), mLastFrame(0), mCurrentFrame(0)
{
}

CVAnimController::~CVAnimController()
{
    free(mPositions);
    free(mPositionTimes);
    free(mScales);
    free(mScaleTimes);
    free(mRotations);
    free(mRotationTimes);
    mPositions = mScales = mRotations = nullptr;
    mPositionTimes = mScaleTimes = mRotationTimes = nullptr;
}

// Each channel is searched on its own because the three have separate key times. A channel with no
// key yet keeps the neutral value set here: no shift, unit scale or no turn.
void CVAnimController::Evaluate(CVMatrix43* out) const
{
    float translation[3] = {0.0f, 0.0f, 0.0f};
    float scale[3] = {1.0f, 1.0f, 1.0f};
    D3DXMATRIX rotation;
    D3DXMatrixIdentity(&rotation);

    TKeySpan span = FindKeys(mPositionTimes, mPositionCount, mCurrentFrame);
    if (span.previous >= 0)
    {
        Lerp3(mPositions, span, translation);
    }
    span = FindKeys(mRotationTimes, mRotationCount, mCurrentFrame);
    if (span.previous >= 0)
    {
        D3DXQUATERNION from(mRotations + ANIM_QUATERNION_FLOATS * span.previous);
        D3DXQUATERNION to(mRotations + ANIM_QUATERNION_FLOATS * span.next);
        D3DXQUATERNION q;
        D3DXQuaternionSlerp(&q, &from, &to, span.fraction);
        D3DXMatrixRotationQuaternion(&rotation, &q);
    }
    span = FindKeys(mScaleTimes, mScaleCount, mCurrentFrame);
    if (span.previous >= 0)
    {
        Lerp3(mScales, span, scale);
    }

    // S x R x T: each axis row of R scaled by its own factor, then the translation.
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            out->m[row][column] = scale[row] * rotation.m[row][column];
        }
        out->m[3][row] = translation[row];
    }
}

// The searches here only decide whether out may be written; Evaluate repeats them for the values.
void CVAnimController::EvaluateSampled(CVMatrix43* out) const
{
    bool anySample = FindKeys(mPositionTimes, mPositionCount, mCurrentFrame).previous >= 0 ||
                     FindKeys(mRotationTimes, mRotationCount, mCurrentFrame).previous >= 0 ||
                     FindKeys(mScaleTimes, mScaleCount, mCurrentFrame).previous >= 0;
    if (anySample)
    {
        Evaluate(out);
    }
}

// Entries are appended, not sorted, so the caller must add them in ascending time for FindKeys to
// work. The count rises only after both blocks have grown: if the second fails, the spare room in
// the first is not counted.
bool CVAnimController::AddKey(eAnimChannel channel, u32 time, const float* values)
{
    float** valueBlock = &mPositions;
    u32** timeBlock = &mPositionTimes;
    s32* count = &mPositionCount;
    u32 floats = ANIM_VECTOR_FLOATS;
    if (channel == eAnimChannelRotation)
    {
        valueBlock = &mRotations;
        timeBlock = &mRotationTimes;
        count = &mRotationCount;
        floats = ANIM_QUATERNION_FLOATS;
    }
    else if (channel == eAnimChannelScale)
    {
        valueBlock = &mScales;
        timeBlock = &mScaleTimes;
        count = &mScaleCount;
    }
    if (!GrowByOne(valueBlock, *count, floats * sizeof(float)) ||
        !GrowByOne(timeBlock, *count, sizeof(u32)))
    {
        return false;
    }
    // The old count is the index of the new entry: with two rotations stored, the third fills
    // floats 8 to 11.
    memcpy(*valueBlock + floats * static_cast<u32>(*count), values, floats * sizeof(float));
    (*timeBlock)[*count] = time;
    ++*count;
    // An unset time is the largest u32; taken as a last frame it would leave SetFrameFromTime
    // without a limit.
    if (time != ANIM_TIME_UNSET && time > mLastFrame)
    {
        mLastFrame = time;
    }
    return true;
}

void CVAnimController::SetFrameFromTime(float time)
{
    // A negative time must be raised to 0 first, or its truncated value would turn into a huge
    // unsigned frame and select the last one.
    float t = time < 0.0f ? 0.0f : time;
    // The truncating conversion of the processor: a time beyond any frame number comes out as
    // 0x80000000, past every last frame, and so selects the last frame as any late time does.
    u32 frame = static_cast<u32>(FastTruncate(t));
    // With mLastFrame 10, time 7.9 gives frame 7 and time 12.5 gives frame 10.
    mCurrentFrame = frame > mLastFrame ? mLastFrame : frame;
}
