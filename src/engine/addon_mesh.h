// TAddonMesh: one model of a weapon or shield that squads carry (an addon of the rule tables has
// two, for the near and the far levels of detail). The mesh is kept in its bind pose on the
// processor, for the fixed-function renderer that places each man's copy itself, and as 48
// copies in one managed vertex buffer, each vertex tagged with its copy number, with the index
// list replicated 48 times, so that the squad effect places up to 48 men's attachments with one
// draw (squad_attachments.cpp). Meshes named "!<n>..." or "#<n>..." (n from 0 to 7) are the
// attachment's FX points: where a callback of the squad learns, in world space, a weapon's edge
// is (the battle view's blood).
#pragma once

#include "engine/squad.h"
#include "engine/squad_cull.h"
#include "kernel/types.h"

class CVTexture;
class GrannyMesh;
class IDirect3DVertexBuffer9;
struct TIndexRange;

// The most vertices an attachment mesh may have: one batch of the squad streams.
constexpr u32 ADDON_MAX_VERTICES = SQUAD_VOXTAR_BUFFER_VERTICES;

struct TAddonMesh
{
    GrannyMesh* mMesh;
    TIndexRange* mIndexRange; // the mesh's indices replicated mCopies times
    // Bind-pose vertices: position, normal, uv (8 floats), or position, normal, tangent,
    // binormal, uv (14) when the mesh is normal-mapped.
    float* mVertices;
    u32 mCopies;
    u8 mVariants;    // men wear texture-quarter variants
    u8 mBloodHalves; // the texture's right half is the bloodied one; u is halved
    CVTexture* mFxTexture;
    CVTexture* mNormalMap; // null unless normal-mapped
    u32 mFxPointMask;      // bit b: FX point b exists
    float mFxPoints[SQUAD_FX_POINTS][3];
    // mCopies copies of mVertices with the copy number after each position.
    IDirect3DVertexBuffer9* mVertexBuffer;
    // What the squads' draws make of the bind pose, made by the first draw that asks and kept
    // while the mesh is loaded (squad_attachments.cpp): the planes of its triangles with their
    // shared corners, and its vertices laid out for the vector placement.
    mutable squad_cull::CPosePlanes mPlanes;
    mutable std::vector<float> mLaidOut;
    mutable u8 mPlanesBuilt;
};

// Fills the record from the model file and returns it. A file without drawable vertices, or
// with more than ADDON_MAX_VERTICES, stops the program.
TAddonMesh* LoadAddonMesh(TAddonMesh* addon, const char* fileName, bool bloodHalves);
// Releases what LoadAddonMesh made (the textures stay in the texture cache); the caller deletes
// the record.
void FreeAddonMesh(TAddonMesh* addon);

// Vertices and triangles of one copy.
u32 AddonVertexCount(const TAddonMesh* addon);
u32 AddonTriangleCount(const TAddonMesh* addon);
