// GrannyMesh: the engine's animated model, one ".gr2" file read through the Granny runtime with
// its models, meshes, textures and animations, an optional effect, and the buffers that draw it.
// Every 3D object that is not an ASE scene is one: battle and campaign maps, unit meshes and
// banners, weapons and shields, markers, UI models and the mouse cursor.
//
// Loading (granny_mesh.cpp) picks one vertex layout for the whole file: plain (position,
// normal, uv: 8 dwords), normal-mapped (with tangent and binormal: 14 dwords) when any mesh has
// tangents, or vertex-lit (position, colour, uv: 6 dwords) when any mesh has vertex colours; a
// normal-mapped file read while shaders are off is made plain. Each model of the file gets a
// record with its instance, world pose and animation controls; each mesh a record with its
// binding, its vertices in the model's layout, its index range (triangles with their second and
// third corners swapped) and its material textures. Meshes whose names begin with '#' are
// hidden: posed and visited, never drawn. Rigid meshes without morph curves live in a managed
// static buffer filled once; skinned and morphing meshes are rewritten into a dynamic buffer at
// every draw. A file that cannot be loaded stops the program.
//
// Textures (granny_textures.cpp) come from the texture cache by the names the file gives;
// effects and their 32 technique slots are granny_effects.cpp, poses and animation controls
// granny_animation.cpp, drawing granny_render.cpp, the geometry and pose queries
// granny_queries.cpp. Main thread only.
#pragma once

#include "engine/granny_init.h"
#include "kernel/types.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9effect.h"
#include "platform/granny/granny.h"

#include <vector>

class CVDevice;
class CVNodeVisitor;
class CVTexture;
class GrannyMesh;
struct TIndexRange;

// Bits of GrannyMesh::mFlags.
constexpr u32 GRANNY_FLAG_UNLIT = 0x1;
constexpr u32 GRANNY_FLAG_NOFOG = 0x4;

// Effect technique slots: 16 named ones, then 16 for custom techniques.
constexpr u32 GRANNY_TECHNIQUE_SLOTS = 32;
constexpr u32 GRANNY_NAMED_TECHNIQUES = 16;
constexpr u32 GRANNY_CUSTOM_TECHNIQUES = 16;
constexpr u32 GRANNY_TECHNIQUE_NAME_SIZE = 32;
// Longest custom technique name a mesh name may carry.
constexpr u32 GRANNY_MAX_CUSTOM_TECHNIQUE_NAME = 63;

// Vertex sizes of the three layouts, in 32-bit words.
constexpr u32 GRANNY_PLAIN_DWORDS = 8;
constexpr u32 GRANNY_NORMAL_MAPPED_DWORDS = 14;
constexpr u32 GRANNY_VERTEX_LIT_DWORDS = 6;
// The vertex-lit copy goes through a 32-byte vertex before it is packed to 24 bytes.
constexpr u32 GRANNY_VERTEX_LIT_COPY_EXTRA_DWORDS = 2;
// A vertex of the conversion layout used when shaders are off.
constexpr u32 GRANNY_GENERIC_VERTEX_BYTES = 40;
constexpr u32 GRANNY_CONVERSION_SCRATCH_BYTES = 64;

// Buffer kinds of a mesh record.
constexpr u32 GRANNY_BUFFER_DYNAMIC = 0;
constexpr u32 GRANNY_BUFFER_STATIC = 1;

// Render groups: meshes of the default group are drawn by calls for -1, 0 and 1.
constexpr s32 GRANNY_RENDER_GROUP_DEFAULT = -1;

// The allowed error of accelerated level-of-detail sampling when the clock is set (0 until the
// battle view sets it around its squad levels).
extern float gAnimationLODError;

struct TGrannyTextureRec
{
    const char* sourceName; // as the file stores it
    CVTexture* colour;
    CVTexture* normalMap;
    CVTexture* fxMap; // the effects' "gControlTexture"
};

// A run of a static mesh's triangles that lie together across the ground plane, with their
// bounds in the mesh's own space (GrannyMesh::SortIntoBlocks).
struct TMeshBlock
{
    u32 firstTriangle;
    u32 triangleCount;
    float lower[3];
    float upper[3];
};

// The planes of the view of a world x view x projection matrix (row vectors, Direct3D's clip
// space) that blocks are tested against, and whether some of a block's box may be seen: false
// only when all of it lies beyond one side of the view.
void MeshBlockViewPlanes(const float* worldViewProjection, float planes[6][4]);
bool MeshBlockInView(const TMeshBlock& block, const float planes[6][4]);

struct TGrannyMeshRec
{
    granny_mesh* grannyMesh;
    granny_mesh_binding* binding;
    granny_mesh_deformer* deformer; // drawable skinned meshes only
    TIndexRange* indexRange;
    u32 numIndices;  // 0 for a hidden mesh
    u32 numVertices; // 0 for a hidden mesh
    void* vertices;  // in the model's layout; null for a hidden mesh
    u32 numMaterials;
    u32* materialTextures; // per material binding, an index into mTextures
    s32 technique;         // forced technique slot, 0 when chosen by the rule
    s32 renderGroup;
    u32 bufferKind;
    float boneMatrix[16];
    float worldMatrix[16];
    const granny_int32* curveOfVertex;
    u32 numPositionCurves;
    granny_curve2* positionCurves;
    // Dwords a vertex the deformer writes (its target type), which may differ from the model's.
    u32 deformDwords;
    // The lowest world height of the mesh's vertices, recorded by its user (the battle map).
    float minimumHeight;
    // In the order of their triangles; empty for a mesh drawn whole. A draw of the mesh through
    // the model's passes leaves out the blocks the view cannot see.
    std::vector<TMeshBlock> blocks;
};

struct TGrannyModelRec
{
    granny_model_instance* instance;
    granny_world_pose* worldPose;
    granny_control* control;
    granny_control* blendControl;
    s32 animation;
    u32 numMeshes;
    TGrannyMeshRec* meshes;
    float placement[16];
    granny_control** controlSlots; // one per animation once slots are in use
};

// An FX-point request and its answer: the world pose of the rigid meshes whose names begin
// with name (ignoring case).
struct TFxPoint
{
    const char* name;
    float matrix[4][3];
};

typedef void (*TGrannyRenderCallback)(GrannyMesh* model, ID3DXEffect* effect);

// The engine's 4x4 product (CVMatrix44::Multiply) on plain arrays: out = a x b (a applied
// first).
void GrannyMatrixMultiply(float* out, const float* a, const float* b);
// A 4x3 world matrix (three axis rows and the translation row) as 4x4.
void GrannyWorld4x4(const float* world43, float* out);
// The positions (first three floats) of count vertices of dwords floats, times the matrix.
void GrannyTransformPositions(float* vertices, u32 count, u32 dwords, const float* matrix);

class GrannyMesh
{
public:
    // Loads the file; a file that cannot be loaded stops the program. noBuffers leaves the model
    // without index ranges and vertex buffers (it keeps its vertex copies for the queries and
    // the squad renderer).
    GrannyMesh(const char* fileName, bool noBuffers, bool flagB, bool flagC);
    ~GrannyMesh();
    GrannyMesh(const GrannyMesh&) = delete;
    GrannyMesh& operator=(const GrannyMesh&) = delete;

    // Textures (granny_textures.cpp).
    void LoadTextureRecord(TGrannyTextureRec* record, granny_texture* texture);
    u32 FindTextureRecord(granny_material* material) const;
    CVTexture* GetFirstTexture() const;
    const char* GetFirstTextureSourceName() const;

    // Effects (granny_effects.cpp).
    void LoadEffect(const char* effectFile);
    void AddCustomTechnique(TGrannyMeshRec* mesh, D3DXHANDLE technique);
    void SetShaderConstants();
    // The technique slot of a group drawn in a pass (the rule of the named slots, or the mesh's
    // forced slot).
    u32 ChooseTechnique(const TGrannyMeshRec* mesh, const TGrannyTextureRec* texture,
                        s32 pass) const;

    // Poses and animation (granny_animation.cpp).
    void UpdatePose(TGrannyModelRec* model, float time, bool setClock);
    void PlayAnimation(TGrannyModelRec* model, u32 index, bool restart);
    void BlendAnimations(TGrannyModelRec* model, u32 indexA, float clockA, u32 indexB, float clockB,
                         float weightB);
    void SetLooping(bool looping);
    s32 FindAnimation(const char* name) const;
    void InitAnimationSlots();
    void DeformToBuffer(float time, void* dest, u32 indexA, float weightB, float clockB,
                        u32 indexB);
    // The positions of a mesh's morph curves at time t into mVertexAnimBuffer.
    void EvaluateMorphCurves(const TGrannyMeshRec* mesh, float t);
    // Writes a skinned mesh's posed vertices in the model's layout.
    void DeformMesh(const TGrannyMeshRec* mesh, const granny_real32* composites, void* dest);

    // Drawing (granny_render.cpp).
    void Render(const float* world, s32 group, CVTexture* overrideTexture);
    void DrawStaticMesh(u32 model, u32 mesh, bool withTextures);
    // Sorts a static mesh's triangles, within each of its triangle groups, into square blocks of
    // the given edge across the x-z plane (by where each triangle's centre lies) and keeps the
    // blocks, so that draws of the mesh leave out the blocks out of view (granny_blocks.cpp).
    // The same triangles are drawn, block by block. False, and the mesh left as it was, for a
    // mesh that is not static or has no index range or overlapping triangle groups.
    bool SortIntoBlocks(TGrannyMeshRec* mesh, float blockEdge);

    // Geometry and pose queries (granny_queries.cpp).
    const u16* GetIndices16();
    void GetMeshPosition(TGrannyMeshRec* mesh, float time, float* out);
    void GetMeshTransform(TGrannyMeshRec* mesh, float time, float* out);
    void GetWorldVertices(const float* world, float time, void* dest, TGrannyMeshRec** recordsOut,
                          u32 fxCount, TFxPoint* fx);
    void GetFxPoints(float time, u32 fxCount, TFxPoint* fx);
    TGrannyMeshRec* FindMesh(const char* name);
    void VisitMeshes(CVNodeVisitor* visitor, const float* world, bool skipPose);
    u32 CountMeshes() const;

    // Node visitors and effect points (node_visitor.cpp): the particle effect number that a
    // mesh name carries after an asterisk, or -1.
    static s32 FindStarNumber(const GrannyMesh* model);
    // The file carries baked vertex colours (it was loaded in the vertex-lit layout).
    bool HasVertexLit() const { return mVertexLit; }

    CVNodeVisitor* mNodeVisitor = nullptr;
    D3DXHANDLE mTechniques[GRANNY_TECHNIQUE_SLOTS] = {};
    ID3DXEffect* mEffect = nullptr;
    char mFileName[GRANNY_FILE_NAME_SIZE] = {};
    granny_file* mFile = nullptr;
    u32 mTextureCount = 0;
    TGrannyTextureRec* mTextures = nullptr;
    u32 mModelCount = 0;
    TGrannyModelRec* mModels = nullptr;
    u32 mMaxBones = 0;
    granny_local_pose* mLocalPose = nullptr;
    granny_animation** mAnimations = nullptr;
    u32 mAnimationCount = 0;
    u32 mDrawVertexCount = 0;
    u32 mDrawIndexCount = 0;
    u32 mVertexDwords = 0;
    float mFrameTime = 0.0f;
    float mDuration = 0.0f;
    float mTime = 0.0f;
    u16* mIndices16 = nullptr;
    u32 mFlags = 0;
    float* mVertexAnimBuffer = nullptr;
    s32 mVertexAnimMax = 0;
    IDirect3DVertexBuffer9* mDynamicVB = nullptr;
    IDirect3DVertexBuffer9* mStaticVB = nullptr;
    u32 mDynamicVertexCount = 0;
    u32 mStaticVertexCount = 0;
    granny_file_info* mFileInfo = nullptr;
    TGrannyRenderCallback mRenderCallback = nullptr;
    bool mNoBuffers = false;
    bool mFlagB = false;
    bool mNormalMapped = false;
    bool mVertexLit = false;
    bool mFlagC = false;
    bool mLooping = true;

private:
    // Controls of each model's slot array (the animation count when the slots were made).
    u32 mControlSlotCount = 0;
    // A failed lock of the dynamic buffer has been reported (once a model).
    bool mLockFailureReported = false;

    void Load(const char* fileName);
    void ChooseLayout();
    void ConvertForNoShaders();
    void LoadModelRecord(TGrannyModelRec* record, granny_model* model);
    void LoadMeshRecord(TGrannyModelRec* model, TGrannyMeshRec* mesh, granny_mesh* source);
    void LoadIndexRange(TGrannyMeshRec* mesh);
    void LoadMorphCurves(TGrannyMeshRec* mesh);
    void LoadDrawableVertices(TGrannyMeshRec* mesh);
    void CreateVertexBuffers();
    void FillStaticBuffer();
    void ReleaseVertexBuffers();
    void ReleaseEffect();
    // Makes the control of animation index current for the record (a slot's control or a new
    // one), as playing and blending do.
    granny_control* ControlFor(TGrannyModelRec* model, u32 index);
    void DropControl(TGrannyModelRec* model, granny_control* control);
    // Poses every model and writes the moving meshes a call for the group draws into the dynamic
    // buffer; false when the buffer could not be written.
    bool PoseAndDeform(s32 group);
    // Draws one pass of a call; returns the groups held back for the alpha pass.
    u32 DrawPass(CVDevice* device, const float* world4, const float* viewProjection, s32 group,
                 s32 pass, bool unlitCall, CVTexture* overrideTexture, bool dynamicWritten);
    // Frees a model's slot array with the control of every slot.
    void FreeControlSlots(TGrannyModelRec* model);
    // Poses the model holding a rigid mesh at the time: null when no model holds the mesh; a
    // mesh that is not rigid stops the program with the message (which takes its name).
    TGrannyModelRec* PoseRigidMesh(TGrannyMeshRec* mesh, float time, const char* message);
};
