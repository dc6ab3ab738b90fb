// Model instances, animation controls and sampling of the Granny stand-in. A control plays one
// animation on one instance with its own clock, weight, loop count and active flag; sampling
// blends the instance's active controls bone by bone into a local pose and builds the world
// pose from it. Bindings of animations to skeletons (which track moves which bone, by bone
// name) are cached, at most the configured number of them.
#include "platform/granny/granny_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

namespace
{
// The key holds addresses, not names, so an entry must go before its animation or skeleton is
// freed. Otherwise a later object at the same address would find a stale binding.
// GrannyForgetBindingsOf does this for a whole file.
typedef std::pair<const granny_animation*, const granny_skeleton*> TBindingKey;

std::map<TBindingKey, std::shared_ptr<const TGrannyAnimationBinding>>& BindingCache()
{
    // Being local to the function, the map is built on first use and does not depend on the
    // start-up order of other globals.
    static std::map<TBindingKey, std::shared_ptr<const TGrannyAnimationBinding>> cache;
    return cache;
}

std::shared_ptr<const TGrannyAnimationBinding> MakeBinding(const granny_animation* animation,
                                                           const granny_skeleton* skeleton)
{
    auto binding = std::make_shared<TGrannyAnimationBinding>();
    binding->animation = animation;
    binding->skeleton = skeleton;
    // -1 marks a bone without a track, which AccumulateControls then samples at its rest
    // transform.
    binding->trackOfBone.assign(skeleton->BoneCount, -1);
    // Track indices refer to the first track group. AccumulateControls reads the same group, so
    // the two choices must change together.
    const granny_track_group* group =
        animation->TrackGroupCount > 0 ? animation->TrackGroups[0] : nullptr;
    for (granny_int32 b = 0; group != nullptr && b < skeleton->BoneCount; ++b)
    {
        for (granny_int32 t = 0; t < group->TransformTrackCount; ++t)
        {
            // The first track with the bone's name wins, and later duplicates are ignored. The
            // search compares every bone with the tracks in turn, work the cache saves for the
            // next control.
            if (strcmp(group->TransformTracks[t].Name, skeleton->Bones[b].Name) == 0)
            {
                binding->trackOfBone[b] = t;
                break;
            }
        }
    }
    return binding;
}

// The time within the animation that the control samples.
granny_real32 LocalClock(const granny_control* control)
{
    const granny_real32 duration = control->Animation->Duration;
    const granny_real32 raw = control->Clock - control->StartTime;
    // Written as a negated test so that a NaN duration also ends here, and fmod below is not given
    // a zero divisor.
    if (!(duration > 0.0f))
    {
        return 0.0f;
    }
    if (control->LoopCount > 0)
    {
        // A finite count holds at both ends. With duration 2, start 10 and three loops, clock 9
        // gives 0, clock 13 gives raw 3 and so local time 1, and clock 16 gives raw 6 and so 2,
        // the end.
        if (raw <= 0.0f)
        {
            return 0.0f;
        }
        // Has to come before the wrap: at the exact end fmod would return 0 and throw the pose
        // back to the first frame.
        if (raw >= duration * static_cast<granny_real32>(control->LoopCount))
        {
            return duration;
        }
    }
    // fmod keeps the sign of its first argument, so an endless control set before its start needs
    // the added duration: raw -0.5 with duration 2 becomes 1.5.
    granny_real32 t = std::fmod(raw, duration);
    return t < 0.0f ? t + duration : t;
}

// The track's transform at time t; components without a curve keep the rest transform's.
granny_transform SampleTrack(const granny_transform_track& track, const granny_transform& rest,
                             granny_real32 t, granny_real32 duration)
{
    granny_transform result = rest;
    if (track.PositionCurve.KnotCount > 0)
    {
        // Both loop flags are false here and for the other curves, so a value outside the knots is
        // held at the nearest end, not blended across the loop seam.
        GrannyEvaluateCurveAtT(3, false, false, &track.PositionCurve, false, duration, t,
                               result.Position, rest.Position);
    }
    if (track.OrientationCurve.KnotCount > 0)
    {
        GrannyEvaluateCurveAtT(4, true, false, &track.OrientationCurve, false, duration, t,
                               result.Orientation, rest.Orientation);
    }
    if (track.ScaleShearCurve.KnotCount > 0)
    {
        granny_real32 scale[3];
        GrannyEvaluateCurveAtT(3, false, false, &track.ScaleShearCurve, false, duration, t, scale,
                               GrannyCurveIdentityScale);
        // The curve gives three axis scales, so the matrix is cleared first. Off-diagonal values
        // of the rest transform would otherwise remain as shear.
        memset(result.ScaleShear, 0, sizeof(result.ScaleShear));
        for (int i = 0; i < 3; ++i)
        {
            result.ScaleShear[i][i] = scale[i];
        }
        result.Flags |= GrannyHasScaleShear;
    }
    return result;
}

// Adds one weighted sample to a bone's running sums. Nothing is divided here;
// GrannyEndLocalPoseAccumulation does that once the controls have been added.
void Accumulate(TGrannyAccumulator& sum, const granny_transform& t, granny_real32 weight)
{
    granny_real32 sign = 1.0f;
    if (sum.weight > 0.0f)
    {
        granny_real32 dot = 0.0f;
        for (int i = 0; i < 4; ++i)
        {
            dot += sum.orientation[i] * t.Orientation[i];
        }
        // q and -q are the same rotation, so a sample facing away from the sum is flipped. Without
        // this, (0,0,0,1) and (0,0,0,-1) at equal weight would cancel to zero, where now they add
        // up to (0,0,0,2). The first sample has nothing to compare with and keeps its sign.
        sign = dot < 0.0f ? -1.0f : 1.0f;
    }
    sum.weight += weight;
    for (int i = 0; i < 3; ++i)
    {
        sum.position[i] += weight * t.Position[i];
        for (int j = 0; j < 3; ++j)
        {
            sum.scaleShear[i][j] += weight * t.ScaleShear[i][j];
        }
    }
    for (int i = 0; i < 4; ++i)
    {
        sum.orientation[i] += sign * weight * t.Orientation[i];
    }
}

// The bones [first, first + count) that both the pose and the skeleton have.
granny_int32x ClampBoneCount(granny_int32x first, granny_int32x count, granny_int32x available)
{
    // An out-of-range start gives an empty range. Otherwise the count is cut at the end: first 60,
    // count 10 and 64 available leave 4.
    if (first < 0 || first >= available)
    {
        return 0;
    }
    return std::min(count, available - first);
}

void AccumulateControls(const granny_model_instance* instance, granny_int32x first,
                        granny_int32x count, granny_local_pose* pose, granny_real32 allowedError)
{
    const granny_skeleton* skeleton = instance->Model->Skeleton;
    count = ClampBoneCount(
        first, count,
        std::min<granny_int32x>(skeleton->BoneCount,
                                static_cast<granny_int32x>(pose->Transforms.size())));
    for (const granny_control* control : instance->Controls)
    {
        // Skipping zero, negative and NaN weights keeps the summed weight of a bone positive once
        // it has received a sample.
        if (!control->Active || !(control->Weight > 0.0f))
        {
            continue;
        }
        const granny_real32 t = LocalClock(control);
        const granny_track_group* group =
            control->Animation->TrackGroupCount > 0 ? control->Animation->TrackGroups[0] : nullptr;
        for (granny_int32x b = first; b < first + count; ++b)
        {
            const granny_bone& bone = skeleton->Bones[b];
            // A frozen bone receives nothing, so its weight stays 0 and the end step gives it the
            // rest transform. The test is strict: with an allowed error of 1, a reach of 0.5
            // freezes and a reach of 1 does not. An allowed error of 0 turns freezing off.
            if (allowedError > 0.0f && bone.LODError < allowedError)
            {
                continue;
            }
            const granny_int32 track = control->Binding->trackOfBone[b];
            // A bone this control has no track for still adds its rest transform at full weight.
            // If another control of equal weight moves it 10 units from rest, the blend moves it
            // 5.
            granny_transform sample = bone.LocalTransform;
            if (track >= 0 && group != nullptr)
            {
                sample = SampleTrack(group->TransformTracks[track], bone.LocalTransform, t,
                                     control->Animation->Duration);
            }
            Accumulate(pose->Accumulators[b], sample, control->Weight);
        }
    }
}
} // namespace

std::shared_ptr<const TGrannyAnimationBinding>
GrannyFindAnimationBinding(const granny_animation* animation, const granny_skeleton* skeleton)
{
    auto& cache = BindingCache();
    auto found = cache.find(TBindingKey(animation, skeleton));
    if (found != cache.end())
    {
        return found->second;
    }
    auto binding = MakeBinding(animation, skeleton);
    // A full cache is flushed before the insertion. The new binding is not in the map yet, so the
    // flush cannot remove it.
    if (static_cast<granny_int32x>(cache.size()) >= GrannyGetMaximumAnimationBindingCount())
    {
        GrannyFlushAllUnusedAnimationBindings();
    }
    // If controls still use enough entries to fill the cache, the binding is returned uncached. It
    // then lives as long as its holder, and the next request for this pair builds another.
    if (static_cast<granny_int32x>(cache.size()) < GrannyGetMaximumAnimationBindingCount())
    {
        cache.emplace(TBindingKey(animation, skeleton), binding);
    }
    return binding;
}

void GrannyFlushAllUnusedAnimationBindings()
{
    auto& cache = BindingCache();
    for (auto it = cache.begin(); it != cache.end();)
    {
        // A count of 1 means the map is the sole owner, since each control holds a reference in
        // Binding. erase returns the following entry, which keeps the loop valid.
        it = it->second.use_count() == 1 ? cache.erase(it) : std::next(it);
    }
}

granny_int32x GrannyGetAnimationBindingCacheCount()
{
    return static_cast<granny_int32x>(BindingCache().size());
}

void GrannyForgetBindingsOf(const granny_file_info* info)
{
    auto& cache = BindingCache();
    for (auto it = cache.begin(); it != cache.end();)
    {
        // Either half of the key is enough: this file's animation may be bound to another file's
        // skeleton, and the other way round. Pointers are compared, not dereferenced. A control
        // that still holds the binding keeps it alive after the erase.
        bool ours = std::find(info->Animations, info->Animations + info->AnimationCount,
                              it->first.first) != info->Animations + info->AnimationCount ||
                    std::find(info->Skeletons, info->Skeletons + info->SkeletonCount,
                              it->first.second) != info->Skeletons + info->SkeletonCount;
        it = ours ? cache.erase(it) : std::next(it);
    }
}

granny_model_instance* GrannyInstantiateModel(const granny_model* model)
{
    ++gGrannyCounters.InstancesMade;
    granny_model_instance* instance = new granny_model_instance;
    // The model is kept by pointer, so it and its skeleton must outlive the instance.
    instance->Model = model;
    return instance;
}

void GrannyFreeModelInstance(granny_model_instance* instance)
{
    if (instance == nullptr)
    {
        return;
    }
    // Controls are deleted directly because GrannyFreeControl would erase from the list being
    // walked. Pointers to them held by callers are dead after this.
    for (granny_control* control : instance->Controls)
    {
        delete control;
    }
    delete instance;
}

granny_skeleton* GrannyGetSourceSkeleton(const granny_model_instance* instance)
{
    return instance->Model->Skeleton;
}

granny_control* GrannyPlayControlledAnimation(granny_real32 startTime,
                                              const granny_animation* animation,
                                              granny_model_instance* instance)
{
    if (animation == nullptr || instance == nullptr)
    {
        return nullptr;
    }
    granny_control* control = new granny_control;
    control->Instance = instance;
    control->Animation = animation;
    // Controls playing the same animation on the same skeleton normally share one binding through
    // the cache.
    control->Binding = GrannyFindAnimationBinding(animation, instance->Model->Skeleton);
    // Clock and start time begin equal, so the control samples local time 0 until its clock is
    // moved.
    control->Clock = startTime;
    control->StartTime = startTime;
    control->Weight = 1.0f;
    control->LoopCount = 1;
    control->Active = true;
    control->FreeOnceUnused = false;
    // From here the instance owns the control and deletes it when freed, unless GrannyFreeControl
    // takes it out earlier.
    instance->Controls.push_back(control);
    return control;
}

void GrannySetControlActive(granny_control* control, granny_bool32 active)
{
    control->Active = active != 0;
}

void GrannySetControlWeight(granny_control* control, granny_real32 weight)
{
    control->Weight = weight;
}

void GrannySetControlClock(granny_control* control, granny_real32 clock)
{
    control->Clock = clock;
}

void GrannySetControlLoopCount(granny_control* control, granny_int32x loopCount)
{
    // Negative counts become 0, which means looping for ever.
    control->LoopCount = std::max<granny_int32x>(loopCount, 0);
}

void GrannyFreeControl(granny_control* control)
{
    if (control == nullptr)
    {
        return;
    }
    auto& controls = control->Instance->Controls;
    // The control leaves the list before it is deleted, or the instance would sample it and delete
    // it again. This reads the instance, so the instance must still be alive.
    controls.erase(std::remove(controls.begin(), controls.end(), control), controls.end());
    delete control;
}

void GrannyFreeControlOnceUnused(granny_control* control)
{
    control->FreeOnceUnused = true;
}

granny_bool32 GrannyControlIsActive(const granny_control* control)
{
    return control->Active;
}

granny_real32 GrannyGetControlWeight(const granny_control* control)
{
    return control->Weight;
}

granny_real32 GrannyGetControlClock(const granny_control* control)
{
    return control->Clock;
}

granny_int32x GrannyGetControlLoopCount(const granny_control* control)
{
    return control->LoopCount;
}

granny_real32 GrannyGetControlLocalClock(const granny_control* control)
{
    return LocalClock(control);
}

const granny_animation* GrannyGetControlAnimation(const granny_control* control)
{
    return control->Animation;
}

granny_int32x GrannyGetInstanceControlCount(const granny_model_instance* instance)
{
    return static_cast<granny_int32x>(instance->Controls.size());
}

void GrannySetModelClock(const granny_model_instance* instance, granny_real32 clock)
{
    // Inactive controls get the clock too, so they are in step when switched on. Start times are
    // left alone, so controls started at different moments keep their offsets.
    for (granny_control* control : instance->Controls)
    {
        control->Clock = clock;
    }
}

void GrannyBeginLocalPoseAccumulation(granny_local_pose* pose, granny_int32x firstBone,
                                      granny_int32x boneCount, const granny_int32x*)
{
    // Must run before the first accumulation into these bones, or sums from the previous pose
    // would carry over. The pose's transforms stay as they were until the end step.
    boneCount =
        ClampBoneCount(firstBone, boneCount, static_cast<granny_int32x>(pose->Transforms.size()));
    for (granny_int32x b = firstBone; b < firstBone + boneCount; ++b)
    {
        pose->Accumulators[b] = TGrannyAccumulator{};
    }
}

void GrannyAccumulateModelAnimations(const granny_model_instance* instance, granny_int32x firstBone,
                                     granny_int32x boneCount, granny_local_pose* result)
{
    // An allowed error of 0 samples every bone in range. Calls for several instances may add to
    // the same pose between begin and end.
    AccumulateControls(instance, firstBone, boneCount, result, 0.0f);
}

void GrannyEndLocalPoseAccumulation(granny_local_pose* pose, granny_int32x firstBone,
                                    granny_int32x boneCount, const granny_skeleton* skeleton,
                                    const granny_int32x*)
{
    // Clamped to both sizes because the loop reads rest transforms from the skeleton and writes
    // into the pose.
    boneCount = ClampBoneCount(
        firstBone, boneCount,
        std::min<granny_int32x>(skeleton->BoneCount,
                                static_cast<granny_int32x>(pose->Transforms.size())));
    for (granny_int32x b = firstBone; b < firstBone + boneCount; ++b)
    {
        const TGrannyAccumulator& sum = pose->Accumulators[b];
        granny_transform& out = pose->Transforms[b];
        // No control reached this bone, or it was frozen, so there is nothing to divide by.
        if (!(sum.weight > 0.0f))
        {
            out = skeleton->Bones[b].LocalTransform;
            continue;
        }
        // Weights need not add up to 1. Positions 0 and 4 with weights 1 and 3 sum to 12, and a
        // scale of 1/4 gives 3.
        const granny_real32 scale = 1.0f / sum.weight;
        out.Flags = skeleton->Bones[b].LocalTransform.Flags;
        for (int i = 0; i < 3; ++i)
        {
            out.Position[i] = sum.position[i] * scale;
            for (int j = 0; j < 3; ++j)
            {
                out.ScaleShear[i][j] = sum.scaleShear[i][j] * scale;
            }
        }
        // The orientation sum is not scaled by the weights, as normalising removes any common
        // factor.
        memcpy(out.Orientation, sum.orientation, sizeof(out.Orientation));
        GrannyNormalizeQuaternion(out.Orientation);
    }
}

void GrannySampleModelAnimationsAcceleratedLOD(
    const granny_model_instance* instance, granny_int32x boneCount, const granny_real32* offset4x4,
    granny_local_pose* scratch, granny_world_pose* result, granny_real32 allowedError)
{
    ++gGrannyCounters.PosesSampled;
    const granny_skeleton* skeleton = instance->Model->Skeleton;
    // The order matters: begin clears the sums, accumulation fills them, end turns them into local
    // transforms, and the world pose is built from those. The scratch pose is overwritten for
    // these bones, so one may be reused from instance to instance.
    GrannyBeginLocalPoseAccumulation(scratch, 0, boneCount, nullptr);
    AccumulateControls(instance, 0, boneCount, scratch, allowedError);
    GrannyEndLocalPoseAccumulation(scratch, 0, boneCount, skeleton, nullptr);
    GrannyBuildWorldPose(skeleton, 0, boneCount, scratch, offset4x4, result);
}
