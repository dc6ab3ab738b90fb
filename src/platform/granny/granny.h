// The Granny 3D runtime as the engine calls it: model files, their skeletons, meshes, materials,
// textures and animations; model instances posed by animation controls; local and world poses
// with their composite matrices; mesh bindings and deformers that skin vertices; morph curves.
//
// A ".gr2" file here holds a glTF 2.0 binary (docs/models.md says how one is laid out). Reading
// checks the whole file against its own bounds and refuses anything else, a real Granny file
// included, with a message to the log callback that names the file and the reason; the reader
// then returns null. Everything else runs in this code on the processor:
//
// - Matrices are 4x4 floats used with row vectors (a point p becomes p x M, the translation is
//   the last row), as the engine uses them. A bone's world matrix is its local transform times
//   its parent's world matrix; the composite matrix is the bone's inverse rest (bind) matrix
//   times its world matrix, so it takes a mesh's model-space vertices to their posed place.
// - A control plays one animation on one model instance. Its clock runs in seconds; its local
//   time is clock minus start time, wrapped into the animation's duration while it loops (loop
//   count 0) or held at the ends once its loops are played. Sampling blends every active
//   control by its weight (positions and scales linearly, orientations by normalised sums) and
//   gives bones that no control moves their rest transform.
// - Accelerated level-of-detail sampling with an allowed error freezes, at their rest transform,
//   the bones whose reach (the distance to their farthest descendant bone) is below that error.
// - Animation tracks bind to bones by name, so one file's animations play on another file's
//   models with the same bone names; bindings are cached per animation and skeleton.
//
// Main thread only.
#pragma once

#include "platform/types.h"

typedef s32 granny_int32x;
typedef u32 granny_uint32x;
typedef s32 granny_int32;
typedef u32 granny_uint32;
typedef u16 granny_uint16;
typedef u8 granny_uint8;
typedef s32 granny_bool32;
typedef float granny_real32;
typedef granny_real32 granny_matrix_4x4[4][4];

// ---- Start-up, log and version ----

enum granny_log_message_type
{
    GrannyIgnoredLogMessage,
    GrannyNoteLogMessage,
    GrannyWarningLogMessage,
    GrannyErrorLogMessage,
};

enum granny_log_message_origin
{
    GrannyNotImplementedLogMessage,
    GrannyApplicationLogMessage,
    GrannyFileReadingLogMessage,
};

typedef void granny_log_function(granny_log_message_type type, granny_log_message_origin origin,
                                 const char* sourceFile, granny_int32x sourceLine,
                                 const char* message, void* userData);

struct granny_log_callback
{
    granny_log_function* Function;
    void* UserData;
};

// The runtime version this stand-in provides, which the engine checks at start-up.
constexpr granny_int32x GRANNY_VERSION_MAJOR = 2;
constexpr granny_int32x GRANNY_VERSION_MINOR = 8;
constexpr granny_int32x GRANNY_VERSION_CUSTOMIZATION = 4;
constexpr granny_int32x GRANNY_VERSION_BUILD = 0;

granny_bool32 GrannyVersionsMatch_(granny_int32x major, granny_int32x minor,
                                   granny_int32x customization, granny_int32x build);
void GrannySetLogCallback(const granny_log_callback* callback);
void GrannyGetLogCallback(granny_log_callback* callback);
// Sends a message to the installed callback, as the runtime does for its own messages.
void GrannyLog(granny_log_message_type type, granny_log_message_origin origin, const char* message);
void GrannySetMaximumAnimationBindingCount(granny_int32x count);
granny_int32x GrannyGetMaximumAnimationBindingCount();
// Frees the cached animation bindings that no control uses any more.
void GrannyFlushAllUnusedAnimationBindings();
// Cached bindings (for tests and tools).
granny_int32x GrannyGetAnimationBindingCacheCount();

// ---- Data type descriptions ----

enum granny_member_type
{
    GrannyEndMember,
    GrannyReal32Member,
    GrannyUInt8Member,
    // An unsigned byte standing for 0 to 1 (value / 255).
    GrannyNormalUInt8Member,
    GrannyInt32Member,
    GrannyReferenceToArrayMember,
};

// One member of a record type; an array of them ends with a GrannyEndMember entry.
struct granny_data_type_definition
{
    granny_member_type Type;
    const char* Name;
    granny_data_type_definition* ReferenceType;
    granny_int32 ArrayWidth;
    granny_int32 Extra[3];
};

// Vertex components are found by name: "Position", "BoneWeights", "BoneIndices", "Normal",
// "Tangent", "Binormal", "DiffuseColor0" and "TextureCoordinates0".

// The published vertex types: position, normal and texture coordinates (32 bytes); the same
// with tangent and binormal (56 bytes); position, four bone weights and indices, normal and
// texture coordinates (40 bytes); position alone (12 bytes).
extern granny_data_type_definition GrannyPNT332VertexType[];
extern granny_data_type_definition GrannyPNGBT33332VertexType[];
extern granny_data_type_definition GrannyPWNT3432VertexType[];
extern granny_data_type_definition GrannyP3VertexType[];
// The record type of a morph curve (granny_curve2), the type of vertex morph annotations.
extern granny_data_type_definition GrannyCurve2Type[];

granny_int32x GrannyGetVertexComponentIndex(const char* name,
                                            const granny_data_type_definition* vertexType);
granny_int32x GrannyGetMemberArrayWidth(const granny_data_type_definition* member);
// Bytes of one element of the member.
granny_int32x GrannyGetMemberUnitSize(const granny_data_type_definition* member);
// Bytes of one record of the type.
granny_int32x GrannyGetTotalObjectSize(const granny_data_type_definition* type);
// The same members with the same names, types and widths, in the same order.
granny_bool32 GrannyDataTypesAreEqual(const granny_data_type_definition* a,
                                      const granny_data_type_definition* b);

// ---- Curves ----

// A curve of knots (times in seconds, increasing) and one control of Dimension floats per knot:
// degree 0 holds each control until the next knot, degree 1 interpolates linearly. Orientation
// curves (dimension 4) interpolate spherically.
struct granny_curve2
{
    granny_int32 Degree;
    granny_int32 Dimension;
    granny_int32 KnotCount;
    granny_real32* Knots;
    granny_real32* Controls;
};

extern const granny_real32 GrannyCurveIdentityPosition[3];
extern const granny_real32 GrannyCurveIdentityOrientation[4];
extern const granny_real32 GrannyCurveIdentityScale[3];

// The curve's value at t into result (dimension floats; normalised when asked). Before the
// first knot the value is the first control, or with backwardsLoop the blend from the last knot
// (taken curveDuration earlier); past the last knot the last control, or with forwardsLoop the
// blend towards the first knot (taken curveDuration later). A curve without knots gives the
// identity.
void GrannyEvaluateCurveAtT(granny_int32x dimension, granny_bool32 normalize,
                            granny_bool32 backwardsLoop, const granny_curve2* curve,
                            granny_bool32 forwardsLoop, granny_real32 curveDuration,
                            granny_real32 t, granny_real32* result, const granny_real32* identity);

// ---- File contents ----

enum granny_texture_type
{
    GrannyColorMapTextureType = 0,
    GrannyNormalMapTextureType = 1,
};

struct granny_texture_image
{
    granny_int32 MIPLevelCount;
};

struct granny_texture
{
    // The image file the texture names (as stored; it may hold a folder).
    const char* FromFileName;
    granny_int32 TextureType;
    granny_int32 Width;
    granny_int32 Height;
    // 0 for a texture that only names its file, 1 for an image embedded in the file.
    granny_int32 ImageCount;
    granny_texture_image* Images;
};

enum granny_material_texture_type
{
    GrannyUnknownTextureType = 0,
    GrannyAmbientColorTexture = 1,
    GrannyDiffuseColorTexture = 2,
};

struct granny_material
{
    const char* Name;
    // The diffuse (base colour) texture, or null.
    granny_texture* Texture;
};

struct granny_vertex_annotation_set
{
    const char* Name;
    granny_data_type_definition* VertexAnnotationType;
    granny_int32 VertexAnnotationCount;
    granny_uint8* VertexAnnotations;
    granny_int32 IndicesMapFromVertexToAnnotation;
    granny_int32 VertexAnnotationIndexCount;
    granny_int32* VertexAnnotationIndices;
};

struct granny_vertex_data
{
    granny_data_type_definition* VertexType;
    granny_int32 VertexCount;
    granny_uint8* Vertices;
    granny_int32 VertexAnnotationSetCount;
    granny_vertex_annotation_set* VertexAnnotationSets;
};

struct granny_tri_material_group
{
    granny_int32 MaterialIndex;
    granny_int32 TriFirst;
    granny_int32 TriCount;
};

struct granny_tri_topology
{
    granny_int32 GroupCount;
    granny_tri_material_group* Groups;
    granny_int32 IndexCount;
    granny_int32* Indices;
};

struct granny_material_binding
{
    granny_material* Material;
};

struct granny_bone_binding
{
    const char* BoneName;
};

struct granny_skeleton;

struct granny_mesh
{
    const char* Name;
    granny_vertex_data* PrimaryVertexData;
    granny_tri_topology* PrimaryTopology;
    granny_int32 MaterialBindingCount;
    granny_material_binding* MaterialBindings;
    // The bones the vertices follow: the skin's joints, or the one bone of a rigid mesh.
    granny_int32 BoneBindingCount;
    granny_bone_binding* BoneBindings;
    // The skeleton the mesh was read with and, per bone binding, that skeleton's bone index
    // (bindings to another skeleton go by bone name).
    const granny_skeleton* SourceSkeleton;
    granny_int32* SourceBoneIndices;
};

// Bit of granny_transform::Flags.
constexpr granny_uint32 GrannyHasScaleShear = 0x4;

struct granny_transform
{
    granny_uint32 Flags;
    granny_real32 Position[3];
    granny_real32 Orientation[4]; // x, y, z, w
    granny_real32 ScaleShear[3][3];
};

struct granny_bone
{
    const char* Name;
    granny_int32 ParentIndex; // -1 for a root; parents come before their children
    granny_transform LocalTransform;
    granny_real32 InverseWorld4x4[4][4];
    // The bone's reach: what freezing it at its rest transform can move a descendant bone.
    granny_real32 LODError;
};

struct granny_skeleton
{
    const char* Name;
    granny_int32 BoneCount;
    granny_bone* Bones;
};

struct granny_model_mesh_binding
{
    granny_mesh* Mesh;
};

struct granny_model
{
    const char* Name;
    granny_skeleton* Skeleton;
    granny_transform InitialPlacement;
    granny_int32 MeshBindingCount;
    granny_model_mesh_binding* MeshBindings;
};

struct granny_transform_track
{
    const char* Name; // the bone it moves
    granny_int32 Flags;
    granny_curve2 OrientationCurve;
    granny_curve2 PositionCurve;
    granny_curve2 ScaleShearCurve; // scale along the three axes
};

struct granny_track_group
{
    const char* Name;
    granny_int32 TransformTrackCount;
    granny_transform_track* TransformTracks;
};

struct granny_animation
{
    const char* Name;
    granny_real32 Duration;
    granny_real32 TimeStep;
    granny_real32 Oversampling;
    granny_int32 TrackGroupCount;
    granny_track_group** TrackGroups;
};

struct granny_file_info
{
    const char* FromFileName;
    granny_int32 TextureCount;
    granny_texture** Textures;
    granny_int32 MaterialCount;
    granny_material** Materials;
    granny_int32 SkeletonCount;
    granny_skeleton** Skeletons;
    granny_int32 MeshCount;
    granny_mesh** Meshes;
    granny_int32 ModelCount;
    granny_model** Models;
    granny_int32 AnimationCount;
    granny_animation** Animations;
};

// ---- Files ----

struct granny_file;

// The section that holds embedded texture images.
constexpr granny_int32x GrannyStandardTextureSection = 5;

// Reads a game path ("DATA\UI\3D\X.GR2"); null, with the reason logged, when the file cannot be
// read or is not a model file of this game.
granny_file* GrannyReadEntireFile(const char* fileName);
// The same from memory; the name only appears in messages.
granny_file* GrannyReadEntireFileFromMemory(granny_int32x size, const void* memory,
                                            const char* fileName = "memory");
granny_file_info* GrannyGetFileInfo(granny_file* file);
// Releases a section's data; only the texture section holds any (embedded images).
void GrannyFreeFileSection(granny_file* file, granny_int32x sectionIndex);
// Frees the file with everything it holds and drops the cached bindings of its animations and
// skeletons. Instances of its models must be freed first.
void GrannyFreeFile(granny_file* file);

// ---- Meshes ----
// A mesh without vertex data (a glTF mesh without primitives) has no vertex type (null), no
// vertices and no indices, and counts as rigid.

granny_data_type_definition* GrannyGetMeshVertexType(const granny_mesh* mesh);
granny_int32x GrannyGetMeshVertexCount(const granny_mesh* mesh);
granny_int32x GrannyGetMeshIndexCount(const granny_mesh* mesh);
// The mesh's own vertex array (writable).
void* GrannyGetMeshVertices(const granny_mesh* mesh);
// The vertices converted member by member (by name) into the type; members the mesh lacks are
// zero.
void GrannyCopyMeshVertices(const granny_mesh* mesh, const granny_data_type_definition* vertexType,
                            void* destVertices);
// The indices as 2- or 4-byte values (2 keeps the low 16 bits).
void GrannyCopyMeshIndices(const granny_mesh* mesh, granny_int32x bytesPerIndex, void* destIndices);
// True when the mesh follows one bone (its vertices carry no bone weights).
granny_bool32 GrannyMeshIsRigid(const granny_mesh* mesh);
granny_int32x GrannyGetMeshTriangleGroupCount(const granny_mesh* mesh);
granny_tri_material_group* GrannyGetMeshTriangleGroups(const granny_mesh* mesh);
granny_texture* GrannyGetMaterialTextureByType(const granny_material* material,
                                               granny_material_texture_type type);

// ---- Instances, bindings and skinning ----

struct granny_model_instance;
struct granny_mesh_binding;
struct granny_mesh_deformer;

granny_model_instance* GrannyInstantiateModel(const granny_model* model);
// Frees the instance with every control still playing on it.
void GrannyFreeModelInstance(granny_model_instance* instance);
granny_skeleton* GrannyGetSourceSkeleton(const granny_model_instance* instance);

granny_mesh_binding* GrannyNewMeshBinding(const granny_mesh* mesh,
                                          const granny_skeleton* fromSkeleton,
                                          const granny_skeleton* toSkeleton);
void GrannyFreeMeshBinding(granny_mesh_binding* binding);
// Per bone binding of the mesh, the skeleton's bone index.
const granny_int32x* GrannyGetMeshBindingToBoneIndices(const granny_mesh_binding* binding);

enum granny_deformation_type
{
    GrannyDeformPosition = 1,
    GrannyDeformPositionNormal = 2,
    GrannyDeformPositionNormalTangent = 3,
    GrannyDeformPositionNormalTangentBinormal = 4,
};

enum granny_deformer_tail_flags
{
    GrannyDontAllowUncopiedTail = 0,
    GrannyAllowUncopiedTail = 1,
};

// A deformer from a skinned vertex type into GrannyPNT332VertexType (deformation 2) or
// GrannyPNGBT33332VertexType (deformation 4); null for any other pair.
granny_mesh_deformer* GrannyNewMeshDeformer(const granny_data_type_definition* inputVertexType,
                                            const granny_data_type_definition* outputVertexType,
                                            granny_deformation_type deformationType,
                                            granny_deformer_tail_flags tailFlag);
void GrannyFreeMeshDeformer(granny_mesh_deformer* deformer);
// Skins the vertices: each by the weighted sum of the matrices its bones select (bone index ->
// matrixIndices -> a 4x4 of matrixBuffer4x4), positions as points, normals, tangents and
// binormals as directions; texture coordinates are copied.
void GrannyDeformVertices(const granny_mesh_deformer* deformer, const granny_int32x* matrixIndices,
                          const granny_real32* matrixBuffer4x4, granny_int32x vertexCount,
                          const void* sourceVertices, void* destVertices);

// ---- Poses ----

struct granny_local_pose;
struct granny_world_pose;

granny_local_pose* GrannyNewLocalPose(granny_int32x boneCount);
void GrannyFreeLocalPose(granny_local_pose* pose);
granny_int32x GrannyGetLocalPoseBoneCount(const granny_local_pose* pose);
granny_transform* GrannyGetLocalPoseTransform(const granny_local_pose* pose,
                                              granny_int32x boneIndex);
granny_world_pose* GrannyNewWorldPose(granny_int32x boneCount);
void GrannyFreeWorldPose(granny_world_pose* pose);
granny_int32x GrannyGetWorldPoseBoneCount(const granny_world_pose* pose);

// The transform as a matrix: scale-shear, then rotation, then translation.
void GrannyBuildCompositeTransform4x4(const granny_transform* transform,
                                      granny_real32* composite4x4);
// World matrices of bones [firstBone, firstBone + boneCount) from the local pose: a root bone's
// local matrix times offset4x4 (or alone when it is null), any other bone's times its parent's.
void GrannyBuildWorldPose(const granny_skeleton* skeleton, granny_int32x firstBone,
                          granny_int32x boneCount, const granny_local_pose* localPose,
                          const granny_real32* offset4x4, granny_world_pose* result);
granny_real32* GrannyGetWorldPose4x4(const granny_world_pose* pose, granny_int32x boneIndex);
granny_matrix_4x4* GrannyGetWorldPose4x4Array(const granny_world_pose* pose);
granny_matrix_4x4* GrannyGetWorldPoseComposite4x4Array(const granny_world_pose* pose);

// ---- Animation controls ----

struct granny_control;

// A new control playing the animation on the instance from startTime on: weight 1, active,
// looping once, its clock at startTime.
granny_control* GrannyPlayControlledAnimation(granny_real32 startTime,
                                              const granny_animation* animation,
                                              granny_model_instance* instance);
void GrannySetControlActive(granny_control* control, granny_bool32 active);
void GrannySetControlWeight(granny_control* control, granny_real32 weight);
void GrannySetControlClock(granny_control* control, granny_real32 clock);
// 0 loops for ever, n > 0 plays the animation n times and then holds its end.
void GrannySetControlLoopCount(granny_control* control, granny_int32x loopCount);
void GrannyFreeControl(granny_control* control);
// The control is freed with its instance (the runtime never frees it while the instance lives).
void GrannyFreeControlOnceUnused(granny_control* control);
granny_bool32 GrannyControlIsActive(const granny_control* control);
granny_real32 GrannyGetControlWeight(const granny_control* control);
granny_real32 GrannyGetControlClock(const granny_control* control);
granny_int32x GrannyGetControlLoopCount(const granny_control* control);
// The time within the animation the control samples at its clock.
granny_real32 GrannyGetControlLocalClock(const granny_control* control);
const granny_animation* GrannyGetControlAnimation(const granny_control* control);
// Controls alive on the instance (for tests and tools).
granny_int32x GrannyGetInstanceControlCount(const granny_model_instance* instance);

void GrannySetModelClock(const granny_model_instance* instance, granny_real32 clock);
// The world pose of the instance's active controls, through the scratch local pose.
void GrannySampleModelAnimationsAcceleratedLOD(
    const granny_model_instance* instance, granny_int32x boneCount, const granny_real32* offset4x4,
    granny_local_pose* scratch, granny_world_pose* result, granny_real32 allowedError);
// A weighted sum of samples: begin clears the bones, each accumulation adds the instance's
// active controls at their clocks and weights, end divides by the summed weights (bones that
// received nothing take their rest transform).
void GrannyBeginLocalPoseAccumulation(granny_local_pose* pose, granny_int32x firstBone,
                                      granny_int32x boneCount, const granny_int32x* sparseArray);
void GrannyAccumulateModelAnimations(const granny_model_instance* instance, granny_int32x firstBone,
                                     granny_int32x boneCount, granny_local_pose* result);
void GrannyEndLocalPoseAccumulation(granny_local_pose* pose, granny_int32x firstBone,
                                    granny_int32x boneCount, const granny_skeleton* skeleton,
                                    const granny_int32x* sparseArray);

// ---- Statistics ----

// What the runtime did since its counters were last reset: model files read, model instances
// made, animated poses sampled, world poses built and vertices deformed, in all and per frame
// over the frames the capture is given.
struct granny_stats
{
    granny_int32x FrameCount;
    granny_uint32x FilesRead;
    granny_uint32x InstancesMade;
    granny_uint32x PosesSampled;
    granny_uint32x WorldPosesBuilt;
    granny_uint32x VerticesDeformed;
};

granny_stats* GrannyCaptureCurrentStats(granny_int32x framesSinceLastCapture);
// The statistics as text lines, ended by a null entry.
char** GrannyDumpStatHUD(const granny_stats* stats);
void GrannyFreeStatHUDDump(char** lines);
void GrannyFreeStats(granny_stats* stats);
void GrannyResetCounters();
