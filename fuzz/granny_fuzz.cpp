// Fuzzes the model file reader with whole files: every file it accepts must be usable to its
// bounds: each model instantiated and posed by each animation at a few clocks, each mesh's
// vertices copied, skinned into the published layouts and its morph curves evaluated.
#include "fuzz_support.h"
#include "platform/granny/granny.h"

#include <cstring>
#include <vector>

namespace
{
// Animations and clocks tried on each model.
constexpr granny_int32 MAX_ANIMATIONS = 4;
// The last clock also matters on its own: it is the one value above 1.0 and so switches UseModel
// to the coarser sampling allowance, and the pose it leaves is the one the meshes are skinned
// with.
constexpr float CLOCKS[] = {-0.5f, 0.0f, 0.37f, 5.0f};

// Skins with the pose as UseModel last sampled it, so it must be called after the sampling loop.
// Copies and deformations share one vertex buffer, each overwriting the last.
void UseMesh(const granny_mesh* mesh, const granny_skeleton* skeleton, granny_world_pose* pose)
{
    if (mesh->PrimaryVertexData == nullptr)
    {
        return;
    }
    const granny_int32x count = GrannyGetMeshVertexCount(mesh);
    // The widest layout written here takes 3+3+3+3+2 = 14 floats a vertex, so 100 vertices need
    // 1400; the 8-float PNT332 output fits the same buffer. The extra element keeps data() a real
    // pointer when the count is zero.
    std::vector<float> vertices(static_cast<size_t>(count) * 14 + 1);
    GrannyCopyMeshVertices(mesh, GrannyPNGBT33332VertexType, vertices.data());
    std::vector<u16> indices(static_cast<size_t>(GrannyGetMeshIndexCount(mesh)) + 1);
    GrannyCopyMeshIndices(mesh, 2, indices.data());
    // The same skeleton is given as source and target, so the bone indices of the binding match
    // the composite matrices of the pose.
    granny_mesh_binding* binding = GrannyNewMeshBinding(mesh, skeleton, skeleton);
    for (granny_mesh_deformer* deformer :
         {GrannyNewMeshDeformer(GrannyGetMeshVertexType(mesh), GrannyPNT332VertexType,
                                GrannyDeformPositionNormal, GrannyDontAllowUncopiedTail),
          GrannyNewMeshDeformer(GrannyGetMeshVertexType(mesh), GrannyPNGBT33332VertexType,
                                GrannyDeformPositionNormalTangentBinormal,
                                GrannyDontAllowUncopiedTail)})
    {
        if (deformer != nullptr)
        {
            GrannyDeformVertices(deformer, GrannyGetMeshBindingToBoneIndices(binding),
                                 &GrannyGetWorldPoseComposite4x4Array(pose)[0][0][0], count,
                                 GrannyGetMeshVertices(mesh), vertices.data());
        }
        GrannyFreeMeshDeformer(deformer);
    }
    GrannyFreeMeshBinding(binding);
    const granny_vertex_data* data = mesh->PrimaryVertexData;
    for (granny_int32 s = 0; s < data->VertexAnnotationSetCount; ++s)
    {
        const granny_vertex_annotation_set& set = data->VertexAnnotationSets[s];
        const granny_curve2* curves = reinterpret_cast<const granny_curve2*>(set.VertexAnnotations);
        for (granny_int32 v = 0; v < set.VertexAnnotationIndexCount; ++v)
        {
            const granny_int32 curve = set.VertexAnnotationIndices[v];
            // A negative index selects no curve and must not be used as a subscript.
            if (curve >= 0)
            {
                float at[3];
                GrannyEvaluateCurveAtT(3, false, true, &curves[curve], true, 1.0f, 0.7f, at,
                                       GrannyCurveIdentityPosition);
            }
        }
    }
}

// The poses are sized by the model's own bone count, and the controls must exist before the clocks
// are sampled for the animations to have an effect.
void UseModel(const granny_file_info* info, const granny_model* model)
{
    const granny_skeleton* skeleton = model->Skeleton;
    granny_model_instance* instance = GrannyInstantiateModel(model);
    granny_local_pose* local = GrannyNewLocalPose(skeleton->BoneCount);
    granny_world_pose* world = GrannyNewWorldPose(skeleton->BoneCount);
    // All the controls act on one instance together, so the sampled pose mixes up to four
    // animations.
    for (granny_int32 a = 0; a < info->AnimationCount && a < MAX_ANIMATIONS; ++a)
    {
        granny_control* control =
            GrannyPlayControlledAnimation(0.0f, info->Animations[a], instance);
        // Animations 0 and 2 get a loop count of 0, animations 1 and 3 a count of 1.
        GrannySetControlLoopCount(control, a % 2);
    }
    for (float clock : CLOCKS)
    {
        GrannySetModelClock(instance, clock);
        GrannySampleModelAnimationsAcceleratedLOD(instance, skeleton->BoneCount, nullptr, local,
                                                  world, clock > 1.0f ? 20.0f : 0.0f);
    }
    for (granny_int32 m = 0; m < model->MeshBindingCount; ++m)
    {
        UseMesh(model->MeshBindings[m].Mesh, skeleton, world);
    }
    GrannyFreeWorldPose(world);
    GrannyFreeLocalPose(local);
    GrannyFreeModelInstance(instance);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The reader is handed a mutable pointer, while the fuzzer's input must stay unchanged. The
    // copy is declared outside the body so that it outlives the model.
    std::vector<u8> file(data, data + size);
    // The result is ignored because a reported end counts as a refused file.
    RunFuzzBody(
        [&]()
        {
            granny_file* model = GrannyReadEntireFileFromMemory(
                static_cast<granny_int32x>(file.size()), file.data(), "fuzz.gr2");
            if (model == nullptr)
            {
                return;
            }
            const granny_file_info* info = GrannyGetFileInfo(model);
            for (granny_int32 i = 0; i < info->ModelCount; ++i)
            {
                UseModel(info, info->Models[i]);
            }
            // Freed last, since the info and its models are reached through the file.
            GrannyFreeFile(model);
        });
    return 0;
}
