// CVAnimController: the keyframe animation of one frame of a frame tree. It holds three key
// channels read from an ASE scene (position, rotation, scale, each a list of values with their
// frame numbers, in the order the file gave them), and a current frame set from the frame's
// animation time; whenever the frame's world matrix is brought up to date the controller turns
// the channels into the frame's transform at that frame.
//
// Time is counted in whole animation frames. Between two keys position and scale are
// interpolated linearly and rotation spherically; a channel whose first key lies after the
// current frame (or that has no keys) gives no part, and the last key holds after the end. A
// keyed controller replaces the frame's local transform wholly: scale, then rotation, then
// translation, the identity when every channel is empty.
//
// A controller whose channels came as samples rather than keys (mKind non-zero) is evaluated
// from its channels the same way, except that while no channel has a sample at or before the
// current frame the frame keeps its own local transform.
#pragma once

#include "kernel/types.h"

class CVMatrix43;

enum eAnimChannel
{
    eAnimChannelPosition,
    eAnimChannelRotation,
    eAnimChannelScale,
};

// Bits of mKind: the channel was given as samples.
constexpr u32 ANIM_KIND_SAMPLED_POSITION = 1;
constexpr u32 ANIM_KIND_SAMPLED_ROTATION = 2;
constexpr u32 ANIM_KIND_SAMPLED_SCALE = 4;
// The whole word once the scene builder has finished a sampled controller.
constexpr u32 ANIM_KIND_SAMPLED = 7;
// The time of a channel's first entry that waits for the scene builder to fill it.
constexpr u32 ANIM_TIME_UNSET = 0xFFFFFFFF;

constexpr u32 ANIM_VECTOR_FLOATS = 3;
constexpr u32 ANIM_QUATERNION_FLOATS = 4;

class CVAnimController
{
public:
    CVAnimController();
    ~CVAnimController();
    CVAnimController(const CVAnimController&) = delete;
    CVAnimController& operator=(const CVAnimController&) = delete;

    // A keyed controller's transform at mCurrentFrame.
    void Evaluate(CVMatrix43* out) const;
    // A sampled controller's transform at mCurrentFrame; out keeps what it holds (the frame's
    // local matrix) while no channel has a sample at or before that frame.
    void EvaluateSampled(CVMatrix43* out) const;

    // Appends an entry to a channel: 3 floats for position and scale, a quaternion for
    // rotation. A time other than ANIM_TIME_UNSET raises mLastFrame. False, with the channel
    // unchanged, when memory runs out.
    bool AddKey(eAnimChannel channel, u32 time, const float* values);
    // The current frame from an animation time: a negative time is frame 0, the frame is the
    // time truncated, and no frame lies beyond mLastFrame.
    void SetFrameFromTime(float time);

    u32 mKind;
    float* mPositions;
    u32* mPositionTimes;
    s32 mPositionCount;
    float* mScales;
    u32* mScaleTimes;
    s32 mScaleCount;
    float* mRotations;
    u32* mRotationTimes;
    s32 mRotationCount;
    u32 mLastFrame;    // the largest frame of any key; 0 without keys
    u32 mCurrentFrame; // never above mLastFrame
};
