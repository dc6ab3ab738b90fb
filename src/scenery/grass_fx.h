// CGrassFX: the grass of a battle map, at most one camera-facing tuft per square, placed from the
// map's grass grid with a jitter, coloured by the ground under it, bent by the forest's wind and
// drawn through the grass effect in batches of 16,384 tufts over one pre-filled index pattern.
// The battle view makes it once the map and its lighting are loaded and builds the geometry at
// once; every frame it turns the tufts to the camera (SetViewYaw) and draws them (Render) in its
// world pass; the map editor's grass brush rebuilds the geometry after a change.
//
// The grass types come from "N-grass.txt" beside the map: nine fields a type (a name, the half
// width, the height, six fields kept but unused), types numbered from 1 in file order. A square's
// grass byte names its type; 0 is no grass, and so is a byte beyond the types the file holds (the
// squares are counted and warned about once a build). The atlas "N-grass.DDS" holds four
// quadrants of 2 x 2 tuft pictures; type g uses quadrant g, types beyond 3 reuse the quadrants
// 1 to 3 in turn. A tuft picks one picture of its quadrant from a table of random values drawn at
// construction, so the layout is the same for every build of one object.
//
// The tufts in view are drawn, not the whole map's: the map is cut into blocks of 8 x 8 squares,
// each block's box (its squares, the ground under its tufts and how far a tuft's corners reach)
// is tested against the frame's view, and each row of blocks draws the tufts from its first to
// its last block in view in one run (the tufts lie block by block in the vertex buffer, the
// blocks row by row and a block's squares row by row), rows of blocks joining into one draw where
// little lies between them.
//
// A tuft is four 32-byte vertices: the centre on the ground (raised by the corner's height), the
// corner's offset along gGrassVector, its wind bend (its height, as the wind reaches it), its
// atlas u and v, and the ground colour, so nothing is rewritten when the camera turns. Each
// picture's quad is cut at load to the rectangle of it that the alpha test can keep (measured
// on the atlas's texels, a filter's reach past them): the corners of the cut lie on the
// picture's whole quad, so the pixels drawn are the same, and the clear margins round a tuft,
// most of its picture, are never shaded.
#pragma once

#include "engine/custom_render_voxtar.h"
#include "kernel/types.h"
#include "platform/d3dx9/d3dx9math.h"

#include <cstddef>
#include <string>
#include <vector>

class CBattleMap;
class CVDevice;
class CVTexture;
class ID3DXEffect;
class IDirect3DVertexBuffer9;
class IDirect3DVertexDeclaration9;
struct TIndexRange;

constexpr s32 MAX_GRASS_TYPES = 16;
constexpr u32 GRASS_NAME_CHARS = 31;
constexpr u32 GRASS_VERTEX_SIZE = 32;
constexpr u32 GRASS_TUFT_BYTES = 4 * GRASS_VERTEX_SIZE;
constexpr u32 GRASS_BATCH_TUFTS = 16384;
constexpr u32 GRASS_INDEX_COUNT = 6 * GRASS_BATCH_TUFTS;
constexpr u32 GRASS_RANDOM_TABLE = 128;
constexpr u32 GRASS_WIND_VECTORS = 8;
// The atlas's quadrants and the pictures of each.
constexpr u32 GRASS_QUADRANTS = 4;
constexpr u32 GRASS_PICTURES = 4;
// The packing of a corner: the side byte is 100 +- the width, the height byte the height.
constexpr float GRASS_SIDE_BIAS = 100.0f;
constexpr float GRASS_MAX_WIDTH = 100.0f;
constexpr float GRASS_MAX_HEIGHT = 255.0f;
// How far a tuft may stray from its square's centre, in squares.
constexpr float GRASS_JITTER = 0.95f;
// The squares a side of a block of the view test.
constexpr s32 GRASS_CULL_BLOCK = 8;
// Visible runs of tufts this close are drawn as one, the tufts between them too (a few hundred
// vertices cost the rasteriser less than a draw).
constexpr u32 GRASS_MERGE_GAP = 64;
// The wind bends a tuft's top by at most this share of its height (the effect's wind vectors
// are at most half a unit long).
constexpr float GRASS_WIND_REACH = 0.5f;

constexpr const char* GRASS_TYPES_FILE = "data\\battle\\maps\\%s-grass.txt";
// The atlas, in the map texture folder, and its path.
constexpr const char* GRASS_TEXTURE_FILE = "%s-grass.DDS";
constexpr const char* GRASS_TEXTURE_PATH = "data\\battle\\maptextures\\%s-grass.DDS";
constexpr const char* GRASS_EFFECT_FILE = "DATA\\GFX\\grass.fx";
constexpr const char* GRASS_DEPTH_EFFECT_FILE = "DATA\\GFX\\depth_grass.fx";

struct TGrassType
{
    float width;  // twice the file's half width: a tuft spans this to each side of its centre
    float height; // twice the file's height: the tuft's height
    float unused[2];
    s32 unusedInt[2];
    float unusedTail[2];
    char16_t name[GRASS_NAME_CHARS + 1];
};

// Reads the text of a grass types file into types and the count; false with the reason when
// the text is not one (more than MAX_GRASS_TYPES types, a type cut short, a field that is not a
// number, a size the vertex packing cannot hold). Blank text is no types.
bool ReadGrassTypes(const char* text, size_t size, TGrassType types[MAX_GRASS_TYPES], s32* count,
                    std::string* reason);

// The processor time of the last grass render, in millions of cycles, for the UI manager's
// statistics line.
extern float gGrassRenderCycles;

// A corner of a tuft as the vertex buffer holds it.
struct TGrassVertex
{
    float x, y, z;
    float side; // along gGrassVector
    float bend; // times the wind vector
    float u, v;
    u32 ground;
};
static_assert(sizeof(TGrassVertex) == GRASS_VERTEX_SIZE, "the grass vertex");

// The part of a picture its tufts draw, as shares of the picture: left and right from its left
// edge, top and bottom from its top edge. Empty (left == right) when no texel of it passes.
struct TGrassCut
{
    float left = 0.0f;
    float right = 1.0f;
    float top = 0.0f;
    float bottom = 1.0f;
};

// The cut of the picture that spans [u0, u1] x [v0, v1] of an A8R8G8B8 texture level of
// width x height texels (pitch bytes a row): the forest's kept box (alpha_outline.h) of the
// texels whose alpha passes reference (alpha >= reference), as shares of the picture.
TGrassCut CutToAlpha(const u8* texels, u32 pitch, u32 width, u32 height, float u0, float u1,
                     float v0, float v1, u32 reference);

// A run of consecutive tufts of the vertex buffer.
struct TGrassRun
{
    u32 first;
    u32 count;
};

class CGrassFX : public CVCustomRenderVoxtar
{
public:
    CGrassFX(CVDevice* device, CBattleMap* map);
    ~CGrassFX() override;
    CGrassFX(const CGrassFX&) = delete;
    CGrassFX& operator=(const CGrassFX&) = delete;

    void BuildGeometry();
    void SetViewYaw(float yaw);
    void Render() override;

    CVDevice* mDevice;
    CVTexture* mGrassTexture = nullptr;
    CVTexture* mShadowTexture = nullptr; // the battle view's, not owned
    D3DXMATRIX mShadowTrans = {};
    IDirect3DVertexBuffer9* mVertexBuffer = nullptr;
    s32 mRandom[GRASS_RANDOM_TABLE] = {};
    s32 mRandomIndex = 0;
    TGrassType mTypes[MAX_GRASS_TYPES] = {};
    s32 mTypeCount = 0;
    float mFacing[2] = {1.0f, 0.0f};
    float mQuadrantU[4] = {};
    float mQuadrantV[4] = {};
    // Per quadrant and picture (right bit 0, lower bit 1), the part its tufts draw.
    TGrassCut mCuts[GRASS_QUADRANTS][GRASS_PICTURES] = {};
    ID3DXEffect* mEffect = nullptr;
    const char* mTechnique = nullptr;
    IDirect3DVertexDeclaration9* mVertexDeclaration = nullptr;
    TIndexRange* mIndexRange = nullptr;
    D3DXMATRIX mShadowWorld = {};
    s32 mTuftCount = 0;
    CBattleMap* mMap;
    // The first tuft of each block, row of blocks by row, then the tufts' end.
    std::vector<s32> mBlockStarts;
    // Per block, the lowest and highest ground under its tufts (low above high: no tufts).
    std::vector<float> mBlockLow;
    std::vector<float> mBlockHigh;
    s32 mBlocksAcross = 0;
    s32 mBlocksDown = 0;
    // The runs of tufts in the last frame's view.
    std::vector<TGrassRun> mRuns;
    // Clear: every tuft is drawn, in view or not (tests compare the two).
    u8 mCullToView = 1;
    // Clear: every tuft draws its whole picture (tests compare the two).
    u8 mCutToAlpha = 1;

private:
    void LoadEffect();
    void LoadTypes();
    void MeasureCuts();
    bool LockVertices(void** data);
    void FillIndices();
    // Sets the effect's parameters of the frame; the view x projection matrix goes out too.
    void SetEffectParameters(D3DXMATRIX* viewProjection);
    void StartBlocks();
    TGrassVertex* AddTuft(s32 r, s32 c, size_t block, TGrassVertex* out, s32* unknownSquares);
    void FindRunsInView(const D3DXMATRIX& viewProjection);
    void AddRun(u32 first, u32 end);
    void DrawBatches();
};
