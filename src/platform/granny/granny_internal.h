// What the Granny stand-in's files share and the engine never sees: the objects behind the
// opaque handles, the storage a file keeps its contents in, the cached animation bindings and
// the small matrix helpers (row vectors throughout, as granny.h says).
#pragma once

#include "platform/granny/granny.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

// The runtime's counters behind GrannyCaptureCurrentStats (granny_stats.cpp).
extern granny_stats gGrannyCounters;

// Everything a file's info points into; the file owns it.
struct TGrannyFileStore
{
    std::deque<std::string> strings;
    std::deque<std::vector<u8>> bytes;
    std::deque<std::vector<granny_real32>> reals;
    std::deque<std::vector<granny_int32>> ints;
    std::deque<std::vector<granny_data_type_definition>> types;
    std::deque<granny_texture> textures;
    std::deque<granny_material> materials;
    std::deque<granny_skeleton> skeletons;
    std::deque<std::vector<granny_bone>> bones;
    std::deque<granny_mesh> meshes;
    std::deque<granny_vertex_data> vertexDatas;
    std::deque<granny_tri_topology> topologies;
    std::deque<std::vector<granny_tri_material_group>> groups;
    std::deque<std::vector<granny_material_binding>> materialBindings;
    std::deque<std::vector<granny_bone_binding>> boneBindings;
    std::deque<std::vector<granny_vertex_annotation_set>> annotationSets;
    std::deque<std::vector<granny_curve2>> curves;
    std::deque<granny_model> models;
    std::deque<std::vector<granny_model_mesh_binding>> meshBindings;
    std::deque<granny_animation> animations;
    std::deque<granny_track_group> trackGroups;
    std::deque<std::vector<granny_transform_track>> tracks;
    std::deque<std::vector<granny_texture_image>> images;
    // The pointer lists of the file info.
    std::vector<granny_texture*> textureList;
    std::vector<granny_material*> materialList;
    std::vector<granny_skeleton*> skeletonList;
    std::vector<granny_mesh*> meshList;
    std::vector<granny_model*> modelList;
    std::vector<granny_animation*> animationList;
    std::deque<granny_track_group*> trackGroupList; // each animation points at its entry

    const char* AddString(const std::string& text)
    {
        strings.push_back(text);
        return strings.back().c_str();
    }
};

struct granny_file
{
    granny_file_info Info;
    std::unique_ptr<TGrannyFileStore> Store;
};

// Which track of an animation's track group moves each bone of a skeleton (-1: none).
struct TGrannyAnimationBinding
{
    const granny_animation* animation;
    const granny_skeleton* skeleton;
    std::vector<granny_int32> trackOfBone;
};

struct granny_model_instance
{
    const granny_model* Model;
    std::vector<granny_control*> Controls;
};

struct granny_control
{
    granny_model_instance* Instance;
    const granny_animation* Animation;
    std::shared_ptr<const TGrannyAnimationBinding> Binding;
    granny_real32 Clock;
    granny_real32 StartTime;
    granny_real32 Weight;
    granny_int32 LoopCount;
    bool Active;
    bool FreeOnceUnused;
};

// One bone's running sums between the begin and end of an accumulation.
struct TGrannyAccumulator
{
    granny_real32 weight;
    granny_real32 position[3];
    granny_real32 orientation[4];
    granny_real32 scaleShear[3][3];
};

struct granny_local_pose
{
    std::vector<granny_transform> Transforms;
    std::vector<TGrannyAccumulator> Accumulators;
};

struct granny_world_pose
{
    granny_int32 BoneCount;
    std::unique_ptr<granny_matrix_4x4[]> World;
    std::unique_ptr<granny_matrix_4x4[]> Composite;
};

struct granny_mesh_binding
{
    const granny_mesh* Mesh;
    std::vector<granny_int32x> ToBoneIndices;
};

// Offsets of the vertex components a deformer reads or writes; -1 when absent.
struct TGrannyVertexLayout
{
    granny_int32 size;
    granny_int32 position;
    granny_int32 weights;
    granny_int32 weightsType; // a granny_member_type
    granny_int32 indices;
    granny_int32 indicesType;
    granny_int32 normal;
    granny_int32 tangent;
    granny_int32 binormal;
    granny_int32 colour;
    granny_int32 uv;
};

struct granny_mesh_deformer
{
    TGrannyVertexLayout Input;
    TGrannyVertexLayout Output;
    granny_int32 InfluenceCount;
};

// Component offsets of a vertex type.
TGrannyVertexLayout GrannyVertexLayoutOf(const granny_data_type_definition* type);
// The identity transform.
granny_transform GrannyIdentityTransform();
// Sends an error message about a file to the log callback.
void GrannyLogFileError(const char* fileName, const std::string& reason);

// The cached binding of an animation to a skeleton, made when missing.
std::shared_ptr<const TGrannyAnimationBinding>
GrannyFindAnimationBinding(const granny_animation* animation, const granny_skeleton* skeleton);
// Drops the cached bindings of a file's animations and skeletons (when the file is freed).
void GrannyForgetBindingsOf(const granny_file_info* info);

// ---- Matrix helpers: 4x4 floats, row vectors ----

// out = a x b (a applied first); out may be neither operand.
void GrannyMultiply4x4(const granny_real32* a, const granny_real32* b, granny_real32* out);
// The inverse; false (out untouched) when the matrix is singular.
bool GrannyInvert4x4(const granny_real32* m, granny_real32* out);
void GrannyIdentity4x4(granny_real32* out);
// The rotation of a unit quaternion (x, y, z, w) as three rows.
void GrannyQuaternionRows(const granny_real32* q, granny_real32 rows[3][3]);
// p x M with w = 1, and d x M with w = 0.
void GrannyTransformPoint(const granny_real32* m, const granny_real32* p, granny_real32* out);
void GrannyTransformDirection(const granny_real32* m, const granny_real32* d, granny_real32* out);
void GrannyNormalizeQuaternion(granny_real32* q);
