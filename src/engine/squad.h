// CVSquad: the render form of the men of one squad, and the batched renderer that draws them.
//
// Every man of a squad is the same skinned model, so a squad keeps one shared GrannyMesh and a
// set of flat per-man arrays (position, facing, animation slot, frame, blend word, flags) that
// the battle view rewrites every frame. Two roles share the class:
//
//   - a prototype, one per squad template and level of detail, made with one man: it loads the
//     mesh (LoadSkinnedMesh), prepares the shared parts (Prepare: the bind-pose texture
//     coordinates, a copy of the 16-bit index list, and that list replicated into one index
//     range for as many whole men as fit into a 16,384-vertex stream) and, at level 0, bakes
//     where the weapon and the shield sit in every frame of every animation
//     (BakeAttachmentFrames). It owns all of these (mOwner set);
//   - a clone, one per battle squad and level, made with the squad's man count and given a
//     prototype's shared parts by Clone. It owns only its per-man arrays (and its own streams
//     when it has them).
//
// Drawing (squad_render.cpp). RenderSkinned sorts the visible men (state > 0) by animation slot
// and frame, so that men in the same pose follow one another; a man whose slot, frame and blend
// word equal the previous man's reuses the pose just sampled, so a squad marching in step
// samples a handful of poses, not one per man. Each man's pose is turned by his facing, moved
// to his position and written into dynamic stream A (with its shadow copy in stream B while a
// shadow hook is set); as many whole men as the stream holds are drawn with one
// DrawIndexedPrimitive over consecutive copies of the replicated index range, so there is no
// per-man index work at run time. A man's texture variant (which quarter of the unit texture he
// wears) is hashed from the squad's seed and his index. RenderRigid does the same for a squad
// whose men are a frame tree instead of a skinned mesh.
//
// Attachments (squad_attachments.cpp, addon_mesh.h). After the bodies the weapons and shields
// are drawn. As a rule each attachment is transformed on the processor into stream A like the
// bodies, and drawn with the effect's body technique while the effect draws. A normal-mapped
// attachment with the effect (and any at the fixed shader level) keeps the effect's copies: its
// vertex buffer holds 48 copies of its mesh, each vertex tagged with its copy number, and one
// draw places up to 48 men's attachments by a matrix and a texture offset per copy; the
// processor only looks the baked transform of each man's frame up and multiplies it by his
// placement. Either way each man's attachment FX points can be handed, in world space, to a
// callback per slot (the battle view's blood).
//
// The squad pass (squad_effect.h): CVDevice::BeginFrameStates sets the pass's states and the
// squad effect's per-frame constants, then each squad is drawn, then CVDevice::EndFrameStates.
// Main thread only, inside a scene.
#pragma once

#include "engine/matrix43.h"
#include "kernel/types.h"
#include "platform/d3d9/d3d9.h"

class CVFrame;
class CVSquad;
class CVTexture;
class GrannyMesh;
struct TAddonMesh;
struct TIndexRange;

// Vertices of one batch: the size of the squad streams.
constexpr u32 SQUAD_VOXTAR_BUFFER_VERTICES = 16384;
// The man index takes eight bits of the sort key.
constexpr u32 SQUAD_MAX_MEN = 256;
constexpr u32 SQUAD_ANIMATION_SLOTS = 64;
// Slot 0 the weapon, slot 1 the shield.
constexpr u32 SQUAD_ATTACHMENT_SLOTS = 2;
constexpr u32 SQUAD_WEAPON_SLOT = 0;
constexpr u32 SQUAD_SHIELD_SLOT = 1;
// A mask of attachment slots: bit k for slot k.
constexpr u32 SQUAD_ALL_ATTACHMENT_SLOTS = (1u << SQUAD_ATTACHMENT_SLOTS) - 1;
// mTextureName holds at most 31 characters.
constexpr u32 SQUAD_VOXTAR_MAX_TEXTURE_NAME = 32;
// Effect points of one attachment.
constexpr u32 SQUAD_FX_POINTS = 8;
// Animations are sampled at 30 frames a second.
constexpr float SQUAD_FRAMES_PER_SECOND = 30.0f;
// Facings are in degrees.
constexpr float SQUAD_DEGREES_TO_RADIANS = 0.017453292f;

// Vertex sizes in floats: the plain and normal-mapped layouts of the streams, and the posed
// vertex of a rigid squad's frame tree (position and normal).
constexpr u32 SQUAD_PLAIN_FLOATS = 8;
constexpr u32 SQUAD_NORMAL_MAPPED_FLOATS = 14;
constexpr u32 SQUAD_RIGID_POSE_FLOATS = 6;
constexpr u32 SQUAD_SHADOW_FLOATS = 3;
constexpr u32 SQUAD_STREAM_A_STRIDE = 56;
constexpr u32 SQUAD_STREAM_B_STRIDE = 12;

// Bits of mManFlags.
constexpr u32 SQUAD_MAN_HIDE_WEAPON = 0x1;
constexpr u32 SQUAD_MAN_HIDE_SHIELD = 0x2;
constexpr u32 SQUAD_MAN_BLOOD_HALF = 0x10;

// Bits of mVariantFlags: bit 1 drops both texture variants, any bit drops the v variant.
constexpr u8 SQUAD_VARIANT_NO_U = 0x2;

// mShaderLevel: the fixed-function path, the full techniques, the "Low" technique.
constexpr u32 SQUAD_SHADER_FIXED = 0;
constexpr u32 SQUAD_SHADER_FULL = 1;
constexpr u32 SQUAD_SHADER_LOW = 2;

// The part of a man's sort key that orders the men: his state (bits 16-23) and frame (0-15);
// the man's index is bits 24-31.
constexpr u32 SQUAD_KEY_POSE_MASK = 0xFFFFFF;

// qsort's comparison of two sort keys by their pose parts; equal poses come in any order.
int CompareSquadKeys(const void* a, const void* b);

// Entries of gRenderStats.
enum eRenderStat : u32
{
    eRenderStatTriangles = 0,
    eRenderStatVertices = 1,
    eRenderStatDraws = 2,
    eRenderStatShadowBatches = 3,
    eRenderStatCulledTriangles = 4, // body triangles left out of the draws as back faces
    eRenderStatBatches = 6,
    eRenderStatPoses = 7,
    eRenderStatCount = 8,
};

// Counters the UI manager's debug display shows and clears once a frame.
extern u32 gRenderStats[eRenderStatCount];

// Receives an attachment's FX points in world space for one man; entries whose bit is clear in
// the attachment's point mask are not written.
typedef void (*TSquadFxCallback)(const float points[SQUAD_FX_POINTS][3], CVSquad* squad, u32 man);

// Draws a batch just written into the shadow texture: slot -1 a body batch (stream B holds it),
// 0 or 1 an attachment batch (stream B null with the squad effect). Set by the battle view while
// projected shadows are on.
typedef void (*TSquadShadowHook)(CVSquad* squad, IDirect3DVertexBuffer9* streamB, u32 men,
                                 s32 slot);
extern TSquadShadowHook gSquadShadowHook;

// The shared mesh of a prototype and its clones.
struct TSquadGrannyData
{
    GrannyMesh* mMesh;
    u8 mOwnsTables; // this holder's squad frees the baked attachment tables
};

class CVSquad
{
public:
    // Allocates the per-man arrays for men men (at most SQUAD_MAX_MEN), every man hidden, and
    // clears the shared parts; the squad is an owner until it is cloned into.
    void Init(u32 men);
    // Gives destination (through Init with its own man count) this squad's shared parts.
    void Clone(CVSquad* destination) const;
    // Releases what the squad owns; the caller deletes the object.
    void Free();
    // The squad's own streams A and B for its men, registered for device resets.
    void CreateVertexBuffers();
    // Loads the shared mesh without buffers of its own; always true.
    bool LoadSkinnedMesh(const char* fileName);
    // The shared parts, after LoadSkinnedMesh. A mesh with no drawable vertex or more than one
    // batch holds stops the program.
    void Prepare();

    // Animation tables (squad_animation.cpp).
    void BakeAttachmentFrames();
    void BindAnimations();

    // Drawing (squad_render.cpp, squad_attachments.cpp).
    void RenderSkinned(IDirect3DVertexBuffer9* streamA, IDirect3DVertexBuffer9* streamB);
    void RenderRigid(IDirect3DVertexBuffer9* streamA, IDirect3DVertexBuffer9* streamB);
    // The attachments of the slots in the mask: placed by the effect's copies, or on the
    // processor into stream A (drawn with the effect's body techniques while it draws).
    void RenderAttachmentsShader(u32 slots = SQUAD_ALL_ATTACHMENT_SLOTS);
    void RenderAttachmentsFixed(IDirect3DVertexBuffer9* streamA, IDirect3DVertexBuffer9* streamB,
                                float scale, u32 slots = SQUAD_ALL_ATTACHMENT_SLOTS);
    // Whether the slot's attachment is placed on the processor rather than by the effect's
    // copies: always without the effect; with it, unless the attachment is normal-mapped (the
    // processor leaves out the tangents) or the squad is at the fixed shader level.
    bool PlacesAttachment(u32 slot) const;
    // Draws the batch just written again for the shadow hook: slot -1 the bodies, 0 or 1 an
    // attachment.
    void DrawShadowBatch(s32 slot, u32 men);
    // The bodies' part of it: the copy's triangles that the shadow view culls left out when the
    // batch gathered them for the transforms the hook has set.
    void DrawBodyShadowBatch(u32 men);

    u32 mSeed = 0; // texture variants
    TSquadFxCallback mFxCallback[SQUAD_ATTACHMENT_SLOTS] = {};
    u32 mShaderLevel = SQUAD_SHADER_FIXED;
    CVFrame* mFrame = nullptr; // a rigid squad's men; null for a skinned one
    u8 mVariantFlags = 0;
    CVTexture* mTexture = nullptr;
    CVTexture* mFxTexture = nullptr;
    CVTexture* mNormalMap = nullptr;
    // Per man.
    float* mPositions = nullptr; // x, y, z
    u32* mFrames = nullptr;
    float* mFacings = nullptr; // degrees
    // > 0: drawn, playing slot state - 1; 0: nothing; < 0: not drawn, FX points of slot
    // -state - 1 still computed.
    s8* mStates = nullptr;
    u32* mFxRequests[SQUAD_ATTACHMENT_SLOTS] = {};
    u32* mManFlags = nullptr;
    // Bits 0-15 the second frame, 16-23 the second slot, 24-31 its weight in 255ths; 0 none.
    u32* mBlends = nullptr;
    u32 mNumMen = 0;
    u16* mIndices = nullptr; // the mesh's index list
    // Per animation slot.
    u32 mAnimFrames[SQUAD_ANIMATION_SLOTS] = {};
    u32 mAnimBaseFrame[SQUAD_ANIMATION_SLOTS] = {};
    u32 mAnimIndex[SQUAD_ANIMATION_SLOTS] = {};
    float* mUVs = nullptr; // u, v per mesh vertex
    u32 mNumTriangles = 0;
    u32 mNumVertices = 0;
    IDirect3DVertexBuffer9* mVertexBuffer = nullptr;
    IDirect3DVertexBuffer9* mShadowVertexBuffer = nullptr;
    // Per animation slot and attachment slot: the frames of the slot's animation in the tables.
    const CVMatrix43* mAttachmentFrames[SQUAD_ANIMATION_SLOTS][SQUAD_ATTACHMENT_SLOTS] = {};
    // Per attachment slot: per Granny animation of the mesh, its transforms frame by frame.
    CVMatrix43** mAttachmentTables[SQUAD_ATTACHMENT_SLOTS] = {};
    TAddonMesh* mAttachments[SQUAD_ATTACHMENT_SLOTS] = {};
    // Per attachment slot: its last batches were placed on the processor, their shadow copies in
    // stream B (the shadow redraw draws those), not by the effect's copies.
    u8 mAttachmentPlaced[SQUAD_ATTACHMENT_SLOTS] = {};
    CVTexture* mAttachmentTextures[SQUAD_ATTACHMENT_SLOTS] = {};
    TIndexRange* mIndexRange = nullptr;
    u8 mOwner = 0;
    u8 mSkinned = 0;
    u8 mNormalMapped = 0;
    TSquadGrannyData* mGrannyData = nullptr;
    char mTextureName[SQUAD_VOXTAR_MAX_TEXTURE_NAME] = {};
};
