// GrannyMesh poses and animation. Each model record plays its animations through Granny
// controls: one current control, and a blend control while two animations are mixed. Without
// control slots a control that is switched away from is freed; with them (the squad renderer's
// shared mesh) each animation keeps one control for good and switching only deactivates it, so
// nothing is made or freed while animations change many times a frame. Sampling sets the clock
// and uses level-of-detail sampling with gAnimationLODError; blends sample exactly at each
// control's own clock. Morph curves give whole vertices their positions at a time.
#include "engine/granny_mesh.h"

#include "kernel/report.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win32/crt.h"

namespace
{
// Poses Granny models and writes their vertices into one flat float buffer. DeformToBuffer drives
// the work: for each model it picks controls through PlayAnimation or BlendAnimations, gets a
// world pose, then copies or skins the meshes one behind the other. Both players take controls
// from ControlFor and give them back through DropControl, which hide whether slots are in use. The
// local pose, frame time, duration and morph buffer belong to the GrannyMesh and not to a model,
// so one model must be finished before the next is posed.
constexpr u32 MORPH_DIMENSION = 3;

granny_int32x BoneCount(const TGrannyModelRec* model)
{
    return GrannyGetSourceSkeleton(model->instance)->BoneCount;
}

} // namespace

// Builds local and world pose in one call. With setClock false the time is ignored: setting the
// model clock would overwrite the separate clocks BlendAnimations has just given its two controls.
void GrannyMesh::UpdatePose(TGrannyModelRec* model, float time, bool setClock)
{
    const float allowedError = setClock ? gAnimationLODError : 0.0f;
    if (setClock)
    {
        GrannySetModelClock(model->instance, time);
    }
    GrannySampleModelAnimationsAcceleratedLOD(model->instance, BoneCount(model), model->placement,
                                              mLocalPose, model->worldPose, allowedError);
}

// The index must already be in range. Without slots each call makes a new control; with slots the
// same index gives the same pointer again, which is how BlendAnimations can end up with one
// control for both of its animations.
granny_control* GrannyMesh::ControlFor(TGrannyModelRec* model, u32 index)
{
    if (model->controlSlots == nullptr)
    {
        return GrannyPlayControlledAnimation(0.0f, mAnimations[index], model->instance);
    }
    granny_control*& slot = model->controlSlots[index];
    if (slot == nullptr)
    {
        slot = GrannyPlayControlledAnimation(0.0f, mAnimations[index], model->instance);
        // Leaves the control's lifetime to Granny, which frees it when no model instance uses it
        // any longer.
        GrannyFreeControlOnceUnused(slot);
    }
    GrannySetControlActive(slot, true);
    return slot;
}

// Without slots the control is gone afterwards, so the caller must clear or replace its pointer.
void GrannyMesh::DropControl(TGrannyModelRec* model, granny_control* control)
{
    if (control == nullptr)
    {
        return;
    }
    if (model->controlSlots != nullptr)
    {
        GrannySetControlActive(control, false);
    }
    else
    {
        GrannyFreeControl(control);
    }
}

namespace
{
// Sampling step and length of an animation.
void TimingOf(const granny_animation* animation, float* frameTime, float* duration)
{
    *frameTime = animation->Oversampling != 0.0f ? animation->TimeStep * animation->Oversampling
                                                 : animation->TimeStep;
    *duration = animation->Duration;
}
} // namespace

// Ends any blend first, then switches only if the animation changes or restart is set; otherwise
// the running control carries on.
void GrannyMesh::PlayAnimation(TGrannyModelRec* model, u32 index, bool restart)
{
    if (mAnimationCount == 0)
    {
        return;
    }
    // The slot array has the size the animation count had when it was made. With 5 slots and 7
    // animations, index 6 is a valid animation but has no slot, so it falls back to 0.
    if (index >= mAnimationCount || (model->controlSlots != nullptr && index >= mControlSlotCount))
    {
        index = 0;
    }
    if (model->blendControl != nullptr)
    {
        // With slots, an animation blended with itself has one control in both fields; dropping it
        // here would deactivate the control that is to go on playing.
        if (model->blendControl != model->control)
        {
            DropControl(model, model->blendControl);
        }
        model->blendControl = nullptr;
    }
    if (model->control != nullptr)
    {
        // A blend leaves this control at a reduced weight, such as 0.75 after a weightB of 0.25.
        // It is restored before the early return below, which keeps the control.
        GrannySetControlWeight(model->control, 1.0f);
    }
    if (static_cast<s32>(index) == model->animation && !restart)
    {
        return;
    }
    DropControl(model, model->control);
    model->control = nullptr;
    model->animation = static_cast<s32>(index);
    TimingOf(mAnimations[index], &mFrameTime, &mDuration);
    model->control = ControlFor(model, index);
    if (model->control != nullptr)
    {
        // A loop count of 0 means endless to Granny, 1 means play once.
        GrannySetControlLoopCount(model->control, mLooping ? 0 : 1);
        // Slot controls were already handed over in ControlFor when they were made.
        if (model->controlSlots == nullptr)
        {
            GrannyFreeControlOnceUnused(model->control);
        }
    }
}

// Mixes A at weight 1 - weightB with B at weightB, each at its own clock, and leaves the result in
// the model's world pose. A weightB of 0.25 gives A 0.75 and B 0.25.
void GrannyMesh::BlendAnimations(TGrannyModelRec* model, u32 indexA, float clockA, u32 indexB,
                                 float clockB, float weightB)
{
    if (mAnimationCount == 0)
    {
        return;
    }
    const u32 limit = model->controlSlots != nullptr ? mControlSlotCount : mAnimationCount;
    indexA = indexA < limit ? indexA : 0;
    indexB = indexB < limit ? indexB : 0;
    // When both fields hold the same control it must be dropped only once, by the call below.
    if (model->blendControl != model->control)
    {
        DropControl(model, model->blendControl);
    }
    DropControl(model, model->control);
    model->blendControl = nullptr;
    model->control = nullptr;
    model->animation = static_cast<s32>(indexA);
    TimingOf(mAnimations[indexA], &mFrameTime, &mDuration);
    model->control = ControlFor(model, indexA);
    model->blendControl = ControlFor(model, indexB);
    // True when both indices lead to one slot. A single control cannot hold two clocks and two
    // weights, so the pose is then accumulated in two passes, with the control set differently for
    // each.
    const bool same = model->control == model->blendControl;
    const granny_int32x bones = BoneCount(model);
    if (same)
    {
        GrannyBeginLocalPoseAccumulation(mLocalPose, 0, bones, nullptr);
    }
    const granny_int32x loops = mLooping ? 0 : 1;
    if (model->control != nullptr)
    {
        GrannySetControlLoopCount(model->control, loops);
        GrannyFreeControlOnceUnused(model->control);
        GrannySetControlWeight(model->control, 1.0f - weightB);
        GrannySetControlClock(model->control, clockA);
    }
    if (same)
    {
        // Must come before the block below, which overwrites the shared control's weight and clock
        // with B's. This pass takes A's share, the one after the branch takes B's.
        GrannyAccumulateModelAnimations(model->instance, 0, bones, mLocalPose);
    }
    if (model->blendControl != nullptr)
    {
        GrannySetControlLoopCount(model->blendControl, loops);
        GrannyFreeControlOnceUnused(model->blendControl);
        GrannySetControlWeight(model->blendControl, weightB);
        GrannySetControlClock(model->blendControl, clockB);
    }
    if (!same)
    {
        // Two separate controls already carry their weights and clocks, so one sampling mixes
        // them; the 0 is not used.
        UpdatePose(model, 0.0f, false);
        return;
    }
    const granny_skeleton* skeleton = GrannyGetSourceSkeleton(model->instance);
    GrannyAccumulateModelAnimations(model->instance, 0, bones, mLocalPose);
    GrannyEndLocalPoseAccumulation(mLocalPose, 0, bones, skeleton, nullptr);
    // Accumulation yields only a local pose, so the world pose that UpdatePose would have built is
    // made here.
    GrannyBuildWorldPose(skeleton, 0, bones, mLocalPose, model->placement, model->worldPose);
}

void GrannyMesh::SetLooping(bool looping)
{
    if (looping == mLooping)
    {
        return;
    }
    mLooping = looping;
    for (u32 i = 0; i < mModelCount; ++i)
    {
        // The loop count is set only when a control is started, so restart is forced to get past
        // the early return for an unchanged animation. An animation number of -1 would turn into
        // 4294967295 and fall back to 0.
        PlayAnimation(&mModels[i], static_cast<u32>(mModels[i].animation), true);
    }
}

// Ignores case; the first of several equal names wins, and -1 means no match.
s32 GrannyMesh::FindAnimation(const char* name) const
{
    for (u32 i = 0; i < mAnimationCount; ++i)
    {
        if (_stricmp(mAnimations[i]->Name, name) == 0)
        {
            return static_cast<s32>(i);
        }
    }
    return -1;
}

// mControlSlotCount must still be the count this array was made with.
void GrannyMesh::FreeControlSlots(TGrannyModelRec* model)
{
    for (u32 a = 0; a < mControlSlotCount; ++a)
    {
        GrannyFreeControl(model->controlSlots[a]);
    }
    free(model->controlSlots);
    model->controlSlots = nullptr;
}

void GrannyMesh::InitAnimationSlots()
{
    for (u32 i = 0; i < mModelCount; ++i)
    {
        TGrannyModelRec& model = mModels[i];
        if (model.controlSlots != nullptr)
        {
            // Slots made again: the old slots' controls go with their array.
            FreeControlSlots(&model);
        }
        else
        {
            // A control held in both fields is freed once, through model.control.
            GrannyFreeControl(model.blendControl != model.control ? model.blendControl : nullptr);
            GrannyFreeControl(model.control);
        }
        model.control = nullptr;
        model.blendControl = nullptr;
        // The extra entry keeps index 0 addressable even with no animations. Zeroed entries are
        // what tells ControlFor to make a control on first use.
        model.controlSlots =
            static_cast<granny_control**>(calloc(mAnimationCount + 1, sizeof(granny_control*)));
    }
    // Set only after the loop, because FreeControlSlots needs the old count to go through the old
    // arrays.
    mControlSlotCount = mAnimationCount;
}

// Curve k fills floats 3k to 3k + 2 of mVertexAnimBuffer, so curve 2 fills 6, 7 and 8. The next
// mesh overwrites them, so the values must be used before that.
void GrannyMesh::EvaluateMorphCurves(const TGrannyMeshRec* meshRecord, float t)
{
    const TGrannyMeshRec& mesh = *meshRecord;
    // The log shows the condition's source text, spacing included; tools match it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
    // clang-format off
    VASSERT(mesh.numPositionCurves <= (s4)mVertexAnimMax);
    // clang-format on
#pragma GCC diagnostic pop
    // A curve of no length stays at its start; a long time is wrapped in one step.
    if (!(mDuration > 0.0f))
    {
        // The negated test also catches a duration that is not a number.
        t = 0.0f;
    }
    else if (t >= mDuration)
    {
        // With a duration of 2, a time of 5.5 becomes 1.5 and a time of exactly 2 becomes 0.
        // Negative times are passed on as they are.
        t = std::fmod(t, mDuration);
    }
    for (u32 k = 0; k < mesh.numPositionCurves; ++k)
    {
        GrannyEvaluateCurveAtT(MORPH_DIMENSION, false, true, &mesh.positionCurves[k], true,
                               mDuration, t, &mVertexAnimBuffer[k * MORPH_DIMENSION],
                               GrannyCurveIdentityPosition);
    }
}

void GrannyMesh::DeformMesh(const TGrannyMeshRec* mesh, const granny_real32* composites, void* dest)
{
    const granny_int32x* bones = GrannyGetMeshBindingToBoneIndices(mesh->binding);
    const void* source = GrannyGetMeshVertices(mesh->grannyMesh);
    const granny_int32x count = static_cast<granny_int32x>(mesh->numVertices);
    if (mesh->deformDwords == mVertexDwords)
    {
        GrannyDeformVertices(mesh->deformer, bones, composites, count, source, dest);
        return;
    }
    // The deformer writes another layout than the model's: skin into a scratch block and take
    // the posed position (and normal, where the layout has one) into the model's vertices.
    static std::vector<float> scratch;
    // The block is static and keeps its capacity from call to call, which saves allocations but
    // rules out two calls at the same time.
    scratch.resize(static_cast<size_t>(count) * mesh->deformDwords);
    GrannyDeformVertices(mesh->deformer, bones, composites, count, source, scratch.data());
    // Counted in floats: 3 for the position, 6 for position and normal.
    const u32 kept = mVertexLit ? 3 : 6;
    float* out = static_cast<float*>(dest);
    // Whole source vertices go in first, so that the floats behind the kept ones hold their source
    // values. With 8 floats a vertex here and 6 in the scratch block, vertex 2 then takes scratch
    // floats 12 to 17 into output floats 16 to 21.
    memcpy(out, mesh->vertices, static_cast<size_t>(count) * mVertexDwords * 4);
    for (granny_int32x v = 0; v < count; ++v)
    {
        memcpy(out + static_cast<size_t>(v) * mVertexDwords,
               scratch.data() + static_cast<size_t>(v) * mesh->deformDwords, kept * 4);
    }
}

// dest needs room for mVertexDwords floats for each vertex of every mesh that has vertices; meshes
// without them take no space. In a blend, time is the clock of animation A.
void GrannyMesh::DeformToBuffer(float time, void* dest, u32 indexA, float weightB, float clockB,
                                u32 indexB)
{
    float* at = static_cast<float*>(dest);
    for (u32 i = 0; i < mModelCount; ++i)
    {
        TGrannyModelRec* model = &mModels[i];
        if (weightB == 0.0f)
        {
            PlayAnimation(model, indexA, false);
            UpdatePose(model, time, true);
        }
        else
        {
            BlendAnimations(model, indexA, time, indexB, clockB, weightB);
        }
        const granny_real32* composites =
            &GrannyGetWorldPoseComposite4x4Array(model->worldPose)[0][0][0];
        for (u32 j = 0; j < model->numMeshes; ++j)
        {
            const TGrannyMeshRec* mesh = &model->meshes[j];
            if (mesh->vertices == nullptr)
            {
                continue;
            }
            if (GrannyMeshIsRigid(mesh->grannyMesh))
            {
                // A rigid mesh follows its first bound bone alone. Composites are 16 floats a
                // bone, so bone 3 starts at float 48.
                const float* matrix =
                    composites + 16 * GrannyGetMeshBindingToBoneIndices(mesh->binding)[0];
                const float* source = static_cast<const float*>(mesh->vertices);
                std::vector<float> morphed;
                if (mesh->numPositionCurves != 0 && !mNormalMapped && !mVertexLit)
                {
                    // Morphing works on a copy, because mesh->vertices is the base shape for every
                    // later call.
                    morphed.assign(source,
                                   source + static_cast<size_t>(mesh->numVertices) * mVertexDwords);
                    EvaluateMorphCurves(mesh, time);
                    for (u32 v = 0; v < mesh->numVertices; ++v)
                    {
                        // -1 marks a vertex without a curve, which keeps its source position. A
                        // vertex on curve 4 takes floats 12 to 14 of the buffer, and only its
                        // first 12 bytes change.
                        if (mesh->curveOfVertex[v] != -1)
                        {
                            memcpy(&morphed[static_cast<size_t>(v) * mVertexDwords],
                                   &mVertexAnimBuffer[mesh->curveOfVertex[v] * MORPH_DIMENSION],
                                   12);
                        }
                    }
                    source = morphed.data();
                }
                memcpy(at, source, static_cast<size_t>(mesh->numVertices) * mVertexDwords * 4);
                // Works in place on the copy just written to the output, so the source vertices
                // stay untransformed.
                GrannyTransformPositions(at, mesh->numVertices, mVertexDwords, matrix);
            }
            else
            {
                DeformMesh(mesh, composites, at);
            }
            at += static_cast<size_t>(mesh->numVertices) * mVertexDwords;
        }
    }
}
