// Poses and skinning of the Granny stand-in: local poses (one transform a bone), world poses
// (a world matrix and a composite matrix a bone), mesh bindings (a mesh's bones as skeleton
// bone indices) and deformers, which skin a mesh's vertices by the weighted composite matrices
// of their bones into a published vertex type.
#include "platform/granny/granny_internal.h"

#include <algorithm>
#include <cstring>

namespace
{
// Most bone influences a skinned vertex carries.
constexpr granny_int32 MAX_INFLUENCES = 4;

// An absent component reads as zero. Vertices are addressed in bytes, so memcpy is used to avoid
// relying on the alignment of a float pointer.
void ReadVector(const u8* vertex, granny_int32 offset, granny_real32* out)
{
    if (offset < 0)
    {
        out[0] = out[1] = out[2] = 0.0f;
        return;
    }
    memcpy(out, vertex + offset, 3 * sizeof(granny_real32));
}

void WriteVector(u8* vertex, granny_int32 offset, const granny_real32* value)
{
    if (offset >= 0)
    {
        memcpy(vertex + offset, value, 3 * sizeof(granny_real32));
    }
}

granny_real32 ReadWeight(const u8* vertex, const TGrannyVertexLayout& layout, granny_int32 i)
{
    if (layout.weightsType == GrannyReal32Member)
    {
        granny_real32 w;
        memcpy(&w, vertex + layout.weights + i * sizeof(granny_real32), sizeof(w));
        return w;
    }
    // Byte weights map 0 to 255 onto 0 to 1. 255 gives exactly 1.0, which the one-bone shortcut in
    // BlendedMatrix compares against; 128 gives about 0.502.
    return vertex[layout.weights + i] / 255.0f;
}

// p x M as a point (w 1) or a direction (w 0), kept here to be inlined into the skinning loop.
inline void Transform(const granny_real32* m, const granny_real32* p, granny_real32 w,
                      granny_real32* out)
{
    const granny_real32 x = p[0], y = p[1], z = p[2];
    out[0] = x * m[0] + y * m[4] + z * m[8] + w * m[12];
    out[1] = x * m[1] + y * m[5] + z * m[9] + w * m[13];
    out[2] = x * m[2] + y * m[6] + z * m[10] + w * m[14];
}

// The weighted sum of the vertex's bone matrices (its three columns that transforms read); a
// vertex that follows one bone wholly takes that bone's matrix as it is.
const granny_real32* BlendedMatrix(const TGrannyVertexLayout& layout, granny_int32 influences,
                                   const u8* vertex, const granny_int32x* matrixIndices,
                                   const granny_real32* matrices, granny_real32* out)
{
    const granny_int32 indices = layout.indices;
    // A first weight of exactly 1 is taken to mean that the others are zero. The result then
    // points into the caller's matrices and out is left unwritten, so callers must use the
    // returned pointer and not out.
    if (ReadWeight(vertex, layout, 0) == 1.0f)
    {
        return matrices + 16 * matrixIndices[vertex[indices]];
    }
    memset(out, 0, 16 * sizeof(granny_real32));
    for (granny_int32 i = 0; i < influences; ++i)
    {
        const granny_real32 weight = ReadWeight(vertex, layout, i);
        if (weight == 0.0f)
        {
            continue;
        }
        // Two lookups: the vertex's byte selects one of the mesh's bones, and matrixIndices turns
        // that into a matrix number. Byte 2 with matrixIndices[2] = 7 reads the 16 floats from
        // offset 112.
        const granny_real32* m = matrices + 16 * matrixIndices[vertex[indices + i]];
        for (int row = 0; row < 4; ++row)
        {
            for (int column = 0; column < 3; ++column)
            {
                // Weights are summed as they come, without rescaling, so they must add up to 1 for
                // the vertex to keep its place. The fourth column stays zero, which does no harm
                // because Transform doesn't read it.
                out[row * 4 + column] += weight * m[row * 4 + column];
            }
        }
    }
    return out;
}
} // namespace

// Starts each bone at the identity transform with cleared running sums, one accumulator per
// transform. A negative count gives an empty pose. The caller frees it with GrannyFreeLocalPose.
granny_local_pose* GrannyNewLocalPose(granny_int32x boneCount)
{
    granny_local_pose* pose = new granny_local_pose;
    pose->Transforms.assign(std::max<granny_int32x>(boneCount, 0), GrannyIdentityTransform());
    pose->Accumulators.assign(pose->Transforms.size(), TGrannyAccumulator{});
    return pose;
}

void GrannyFreeLocalPose(granny_local_pose* pose)
{
    delete pose;
}

granny_int32x GrannyGetLocalPoseBoneCount(const granny_local_pose* pose)
{
    return static_cast<granny_int32x>(pose->Transforms.size());
}

// Returns a pointer into the pose itself, so writing through it changes the pose even though the
// parameter is const. boneIndex must be from 0 to the bone count less one.
granny_transform* GrannyGetLocalPoseTransform(const granny_local_pose* pose,
                                              granny_int32x boneIndex)
{
    return const_cast<granny_transform*>(&pose->Transforms[boneIndex]);
}

granny_world_pose* GrannyNewWorldPose(granny_int32x boneCount)
{
    granny_world_pose* pose = new granny_world_pose;
    pose->BoneCount = std::max<granny_int32x>(boneCount, 0);
    // At least one matrix is allocated, so the array getters return a real pointer even for a pose
    // without bones; BoneCount still says 0.
    pose->World.reset(new granny_matrix_4x4[pose->BoneCount > 0 ? pose->BoneCount : 1]);
    pose->Composite.reset(new granny_matrix_4x4[pose->BoneCount > 0 ? pose->BoneCount : 1]);
    // Bones that a later build leaves out, because of its range or a shorter skeleton, hold these
    // identity matrices until they are first built.
    for (granny_int32 b = 0; b < pose->BoneCount; ++b)
    {
        GrannyIdentity4x4(&pose->World[b][0][0]);
        GrannyIdentity4x4(&pose->Composite[b][0][0]);
    }
    return pose;
}

void GrannyFreeWorldPose(granny_world_pose* pose)
{
    delete pose;
}

granny_int32x GrannyGetWorldPoseBoneCount(const granny_world_pose* pose)
{
    return pose->BoneCount;
}

// Goes through the bones in index order, turning each local transform into a world matrix and then
// a composite one. A parent must have a lower index than its children, since its world matrix is
// read from result. When only part of the skeleton is built, parents before firstBone must already
// be there from an earlier call.
void GrannyBuildWorldPose(const granny_skeleton* skeleton, granny_int32x firstBone,
                          granny_int32x boneCount, const granny_local_pose* localPose,
                          const granny_real32* offset4x4, granny_world_pose* result)
{
    ++gGrannyCounters.WorldPosesBuilt;
    const granny_int32x available =
        std::min({skeleton->BoneCount, static_cast<granny_int32x>(localPose->Transforms.size()),
                  result->BoneCount});
    // The range is cut to what skeleton, local pose and world pose all have: bones 10 to 59 with
    // 40 available stop after bone 39.
    const granny_int32x end = std::min(firstBone + boneCount, available);
    for (granny_int32x b = std::max<granny_int32x>(firstBone, 0); b < end; ++b)
    {
        const granny_bone& bone = skeleton->Bones[b];
        granny_real32 local[16];
        GrannyBuildCompositeTransform4x4(&localPose->Transforms[b], local);
        granny_real32* world = &result->World[b][0][0];
        if (bone.ParentIndex >= 0)
        {
            GrannyMultiply4x4(local, &result->World[bone.ParentIndex][0][0], world);
        }
        else if (offset4x4 != nullptr)
        {
            // The offset is applied to root bones only; their descendants receive it through the
            // parent's world matrix, and applying it to them as well would count it twice.
            GrannyMultiply4x4(local, offset4x4, world);
        }
        else
        {
            memcpy(world, local, sizeof(local));
        }
        // The inverse takes a vertex from model space into the bone's rest space, and the world
        // matrix carries it to the posed place. For a bone resting at x = 3 and posed at x = 5, a
        // vertex at 4 becomes 1 and then 6. In the rest pose the two cancel out.
        GrannyMultiply4x4(&bone.InverseWorld4x4[0][0], world, &result->Composite[b][0][0]);
    }
}

granny_real32* GrannyGetWorldPose4x4(const granny_world_pose* pose, granny_int32x boneIndex)
{
    return &pose->World[boneIndex][0][0];
}

granny_matrix_4x4* GrannyGetWorldPose4x4Array(const granny_world_pose* pose)
{
    return pose->World.get();
}

granny_matrix_4x4* GrannyGetWorldPoseComposite4x4Array(const granny_world_pose* pose)
{
    return pose->Composite.get();
}

// Produces the table that GrannyDeformVertices can take as matrixIndices: entry i is the skeleton
// bone for the mesh's bone i. The mesh is only pointed at, not owned. The caller releases the
// binding with GrannyFreeMeshBinding.
granny_mesh_binding* GrannyNewMeshBinding(const granny_mesh* mesh, const granny_skeleton*,
                                          const granny_skeleton* toSkeleton)
{
    granny_mesh_binding* binding = new granny_mesh_binding;
    binding->Mesh = mesh;
    // Entries start at 0, so a bone whose name isn't found follows bone 0. A mesh with no bone
    // bindings still gets one entry, which keeps index 0 valid.
    binding->ToBoneIndices.assign(std::max<granny_int32>(mesh->BoneBindingCount, 1), 0);
    for (granny_int32 i = 0; i < mesh->BoneBindingCount; ++i)
    {
        // The mesh already stores its bone indices for its own skeleton, so the search by name is
        // needed only for a different one.
        if (toSkeleton == mesh->SourceSkeleton)
        {
            binding->ToBoneIndices[i] = mesh->SourceBoneIndices[i];
            continue;
        }
        for (granny_int32 b = 0; b < toSkeleton->BoneCount; ++b)
        {
            // Names are compared exactly, including case, and the first match wins.
            if (strcmp(toSkeleton->Bones[b].Name, mesh->BoneBindings[i].BoneName) == 0)
            {
                binding->ToBoneIndices[i] = b;
                break;
            }
        }
    }
    return binding;
}

void GrannyFreeMeshBinding(granny_mesh_binding* binding)
{
    delete binding;
}

// The array belongs to the binding and is valid until that is freed.
const granny_int32x* GrannyGetMeshBindingToBoneIndices(const granny_mesh_binding* binding)
{
    return binding->ToBoneIndices.data();
}

// Accepts two pairings only: positions and normals into the PNT332 type, or those plus tangents
// and binormals into PNGBT33332. Other combinations return null, so callers must check the result
// before deforming.
granny_mesh_deformer* GrannyNewMeshDeformer(const granny_data_type_definition* inputVertexType,
                                            const granny_data_type_definition* outputVertexType,
                                            granny_deformation_type deformationType,
                                            granny_deformer_tail_flags)
{
    const bool plain = deformationType == GrannyDeformPositionNormal &&
                       GrannyDataTypesAreEqual(outputVertexType, GrannyPNT332VertexType);
    const bool tangents = deformationType == GrannyDeformPositionNormalTangentBinormal &&
                          GrannyDataTypesAreEqual(outputVertexType, GrannyPNGBT33332VertexType);
    const TGrannyVertexLayout input = GrannyVertexLayoutOf(inputVertexType);
    // The skinning loop reads positions and weights without testing their offsets and takes bone
    // indices as single bytes, so input lacking these is turned away here.
    if ((!plain && !tangents) || input.position < 0 || input.weights < 0 ||
        input.indicesType != GrannyUInt8Member)
    {
        return nullptr;
    }
    granny_int32 influences = MAX_INFLUENCES;
    for (const granny_data_type_definition* m = inputVertexType; m->Type != GrannyEndMember; ++m)
    {
        if (strcmp(m->Name, "BoneWeights") == 0 || strcmp(m->Name, "BoneIndices") == 0)
        {
            // The narrower of the two arrays decides: four weights with two indices give two
            // influences, so the loop never reads past either component.
            influences = std::min(influences, GrannyGetMemberArrayWidth(m));
        }
    }
    granny_mesh_deformer* deformer = new granny_mesh_deformer;
    deformer->Input = input;
    deformer->Output = GrannyVertexLayoutOf(outputVertexType);
    deformer->InfluenceCount = influences;
    return deformer;
}

void GrannyFreeMeshDeformer(granny_mesh_deformer* deformer)
{
    delete deformer;
}

// Skins vertexCount vertices from the input layout into the output layout. Matrix numbers come
// from matrixIndices and must lie within matrixBuffer4x4. The two vertex buffers must not overlap,
// because a vertex's position is written before its normal is read.
void GrannyDeformVertices(const granny_mesh_deformer* deformer, const granny_int32x* matrixIndices,
                          const granny_real32* matrixBuffer4x4, granny_int32x vertexCount,
                          const void* sourceVertices, void* destVertices)
{
    // A negative count adds nothing here and also skips the loop below.
    gGrannyCounters.VerticesDeformed += granny_uint32x(vertexCount > 0 ? vertexCount : 0);
    // Copies, so that the writes through the byte pointers do not make the loop reload them.
    const TGrannyVertexLayout in = deformer->Input;
    const TGrannyVertexLayout out = deformer->Output;
    const granny_int32 influences = deformer->InfluenceCount;
    for (granny_int32x v = 0; v < vertexCount; ++v)
    {
        // Widening v before multiplying keeps the byte offset from overflowing 32 bits on 64-bit
        // builds.
        const u8* source =
            static_cast<const u8*>(sourceVertices) + static_cast<size_t>(v) * in.size;
        u8* dest = static_cast<u8*>(destVertices) + static_cast<size_t>(v) * out.size;
        granny_real32 blended[16];
        // m refers either to blended or directly to a matrix in the caller's buffer, so it is good
        // for this vertex only.
        const granny_real32* m =
            BlendedMatrix(in, influences, source, matrixIndices, matrixBuffer4x4, blended);
        granny_real32 value[3];
        granny_real32 moved[3];
        ReadVector(source, in.position, value);
        Transform(m, value, 1.0f, moved);
        WriteVector(dest, out.position, moved);
        const granny_int32 directions[3][2] = {
            {in.normal, out.normal}, {in.tangent, out.tangent}, {in.binormal, out.binormal}};
        for (const auto& direction : directions)
        {
            // The output layout decides what is written. A direction it has but the input lacks is
            // read as zero and stays zero, as the translation isn't applied with w = 0.
            if (direction[1] >= 0)
            {
                ReadVector(source, direction[0], value);
                Transform(m, value, 0.0f, moved);
                WriteVector(dest, direction[1], moved);
            }
        }
        // Texture coordinates are copied unchanged; an input without them gets (0, 0), so the
        // destination isn't left with stale data.
        granny_real32 uv[2] = {0.0f, 0.0f};
        if (in.uv >= 0)
        {
            memcpy(uv, source + in.uv, sizeof(uv));
        }
        memcpy(dest + out.uv, uv, sizeof(uv));
    }
}
