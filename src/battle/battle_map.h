// CBattleMap: the ground of one battle with everything stored per map. The battle view creates
// one when it loads a battle (the scenario names the map), hands it to the combat object, draws
// it and frees it at the battle's end; gBattleMap points at the map created last.
//
// Units. The ground is a grid of W x H squares of 32 world units: world x runs along the
// columns, the rows run toward negative world z, y is up, and the square point of a world point
// is (x / 32, -z / 32). A border of 64 squares on every side lies outside the playable area.
// Order tiles of 8 x 8 squares cover the playable area ((W - 128) / 8 across, (H - 128) / 8
// down, at most 4096); terrain cells of 8 x 8 squares cover the whole map, so order tile (x, y)
// lies on terrain cell (x + 8, y + 8); tree cells of 32 units cover the map and half a map
// beyond each side (2W x 2H). Every grid is stored row by row, row 0 first.
//
// The files of a map named N, under "data\battle\maps" unless named otherwise:
//   N.txt        environment lighting and the "DUST" chunk (optional)
//   N.gr2        the map model with its GROUND, SKY and WATER meshes
//   N.fxf        the map's particle effects (optional)
//   N.mdf        the height cache: heights and colours of the square corners
//   size_N.txt   " %d %d ": W and H, read when the cache is rebuilt
//   N.tga        the colour texture, in "DATA\BATTLE\MAPTEXTURES"
//   N.PCX        terrain types, one 8-bit pixel per terrain cell (optional)
//   N.GGG        grass type per square (optional: type 1 everywhere)
//   N.TTT        tree model grid then tree scale grid (optional: no trees)
//   N.PPP        passability bits per order tile (optional: every edge open)
// The map editor writes the last three back with SaveGrass, SaveTrees and SavePassability.
//
// The files must agree: a cache, terrain picture, tree or passability file whose size does not
// fit the map's W and H refuses the map with its name and the reason, rather than reading past
// its grids; so does a size outside what a map can be.
#pragma once

#include "battle/order_tile.h"
#include "kernel/types.h"
#include "platform/d3dx9/d3dx9math.h"

#include <cstddef>

class CLighting;
class CParticleManager;
class CVCamera;
class CVFrame;
class CVFxPointVisitor;
class CVMesh;
class CVTexture;
class CGroundRayIndex;
class GrannyMesh;
class ID3DXEffect;
struct granny_mesh;
struct TGrannyMeshRec;
struct TPcxImage;
struct TGroundHit;
struct TGroundTriangles;

constexpr u32 MAP_SQUARE_SIZE = 32;     // world units a square
constexpr s32 MAP_BORDER_SQUARES = 64;  // squares outside the playable area on each side
constexpr s32 ORDER_TILE_SQUARES = 8;   // squares an order tile spans each way
constexpr s32 TERRAIN_CELL_SQUARES = 8; // squares a terrain cell spans each way
constexpr s32 MAX_ORDER_TILES = 4096;
constexpr s32 MAX_TERRAIN_VALUE = 15; // terrain types a cell may name
constexpr u32 MAP_NAME_SIZE = 260;
// The smallest map holds one order tile inside its border; the largest keeps the grids bounded.
constexpr s32 MIN_MAP_SQUARES = 2 * MAP_BORDER_SQUARES + ORDER_TILE_SQUARES;
constexpr s32 MAX_MAP_SQUARES = 2048;
// Grass type of every square when the map has no grass file, and the first value beyond the
// grass layer's table (a larger value is no grass).
constexpr u8 DEFAULT_GRASS_TYPE = 1;
constexpr u8 MAX_GRASS_VALUE = 15;
// The lowest vertex of a mesh without vertices, as FindMeshMinimumHeights records it.
constexpr float NO_MESH_MINIMUM_HEIGHT = 1000000.0f;

// Passability bits of an order tile: each bars leaving the tile in one direction.
enum ePassability : u8
{
    ePassBlockUp = 1,    // toward y - 1
    ePassBlockRight = 2, // toward x + 1
    ePassBlockDown = 4,  // toward y + 1
    ePassBlockLeft = 8,  // toward x - 1
    ePassBlockAll = 15,
};

// The ".mdf" height cache's header: eight words, then the heights and the colours.
struct TMapCacheHeader
{
    u32 mWidth;
    u32 mHeight;
    u32 mFlags; // bit 0: the cache is complete
    u32 mReserved[5];
};
static_assert(sizeof(TMapCacheHeader) == 32);
constexpr u32 MAP_CACHE_COMPLETE = 1;

// The file names of a map, as the loader and the editor form them.
constexpr const char* MAP_FOLDER_FORMAT = "data\\battle\\maps\\%s";
constexpr const char* MAP_ENVIRONMENT_FILE = "data\\battle\\maps\\%s.txt";
constexpr const char* MAP_MODEL_FILE = "data\\battle\\maps\\%s.gr2";
constexpr const char* MAP_EFFECTS_FILE = "data\\battle\\maps\\%s.fxf";
constexpr const char* MAP_CACHE_FILE = "data\\battle\\maps\\%s.mdf";
constexpr const char* MAP_SIZE_FILE = "data\\battle\\maps\\size_%s.txt";
constexpr const char* MAP_TERRAIN_FILE = "data\\battle\\maps\\%s.PCX";
constexpr const char* MAP_GRASS_FILE = "data\\battle\\maps\\%s.GGG";
constexpr const char* MAP_TREES_FILE = "data\\battle\\maps\\%s.TTT";
constexpr const char* MAP_PASSABILITY_FILE = "data\\battle\\maps\\%s.PPP";
constexpr const char* MAP_SAVE_GRASS_FILE = "DATA\\BATTLE\\MAPS\\%s.ggg";
constexpr const char* MAP_SAVE_TREES_FILE = "DATA\\BATTLE\\MAPS\\%s.TTT";
constexpr const char* MAP_SAVE_PASSABILITY_FILE = "DATA\\BATTLE\\MAPS\\%s.PPP";
constexpr const char* MAP_TEXTURE_FOLDER = "DATA\\BATTLE\\MAPTEXTURES";
constexpr const char* MAP_COLOUR_TEXTURE = "%s.tga";
constexpr const char* MAP_WATER_TEXTURE = "DATA\\WATER_TEXTURE.TGA";
constexpr const char* MAP_SHADER_FILE = "DATA\\GFX\\map_shaders.fx";
constexpr const char* MAP_DEPTH_SHADER_FILE = "DATA\\GFX\\depth_map_shaders.fx";

// The shadow map: the largest size tried first comes from the ShadowSize tweak; sizes are
// halved while they stay above the smallest; the fallback is a small white texture.
constexpr u32 MIN_SHADOW_MAP_SIZE = 512;
constexpr u32 FALLBACK_SHADOW_MAP_SIZE = 32;
constexpr u16 WHITE_565 = 0xFFFF;

// The map's environment lighting belongs to the scenery layer above the battle model, which
// installs these before a map is loaded (tests install the same). Without them a map has no
// lighting object.
typedef CLighting* (*TCreateLightingHook)(const char* fileName);
typedef void (*TDeleteLightingHook)(CLighting* lighting);
extern TCreateLightingHook gCreateLightingHook;
extern TDeleteLightingHook gDeleteLightingHook;
// The time of the UI manager's last UI tick in milliseconds, which moves the map effect's water;
// the UI installs it. Without it the water stands still.
typedef u32 (*TMapTickTimeHook)();
extern TMapTickTimeHook gMapTickTimeHook;

class CBattleMap
{
public:
    D3DXVECTOR3 mPickPoint;          // last ground point PickPoint found (clamped when asked)
    D3DXVECTOR3 mPickPointUnclamped; // the same before clamping
    s32 mWidth;                      // W, squares
    s32 mHeight;                     // H, squares
    float* mHeights;                 // (W + 1) x (H + 1) corner heights, row r, column c
    u32* mColours;                   // (W + 1) x (H + 1) corner colours, 0x00RRGGBB
    u8* mTerrain;                    // TW x TH terrain types 0 to 15
    u8* mGrass;                      // W x H grass types, 0 no grass
    u8* mTreeModels;                 // 2W x 2H, 0 no tree, n model n - 1
    u8* mTreeScales;                 // 2W x 2H, 0 default scale, s scale s / 31
    u8* mPassability;                // one byte per order tile (ePassability bits)
    SOrderTile* mOrderTiles;         // one per order tile, zero after loading
    CParticleManager* mParticles;
    CVFxPointVisitor* mFxPoints;
    D3DXMATRIX mShadowMatrix; // written by the battle view, read by the map effect
    CLighting* mLighting;
    CVTexture* mShadowMap; // render target of the projected shadows, or null
    CVFrame* mModel;
    CVMesh* mGroundMesh;        // plain copy of the GROUND mesh, for rays and tile meshes
    CVTexture* mColourTexture;  // the texture cache's
    CVTexture* mTerrainTexture; // the terrain picture, or null
    CVTexture* mWashTexture;    // the colour texture, or the terrain picture once shown
    CVTexture* mWaterTexture;   // the texture cache's, or null
    CVMesh** mOrderTileMeshes;
    bool mHasWater;
    char mName[MAP_NAME_SIZE];
    // The ground triangles sorted into cells for the vertical rays.
    CGroundRayIndex* mGroundIndex;

    CBattleMap();
    ~CBattleMap();
    CBattleMap(const CBattleMap&) = delete;
    CBattleMap& operator=(const CBattleMap&) = delete;

    // Clears the pointers, loads the map with "DATA\BATTLE\MAPTEXTURES" as the texture folder
    // and makes it gBattleMap.
    void Create(const char* name);
    // Reads every file of the map in order; called by Create.
    void Load(const char* name);
    // Releases what the map owns; gBattleMap is left as it is.
    void Free();

    // Stores W and H and allocates the grids and the order tiles for them; a size no map can
    // have refuses the map.
    void Allocate(s32 width, s32 height);
    void CheckMapSize(s32 width, s32 height) const;

    s32 GetOrderTileWidth() const { return (mWidth - 2 * MAP_BORDER_SQUARES) / ORDER_TILE_SQUARES; }
    s32 GetOrderTileHeight() const
    {
        return (mHeight - 2 * MAP_BORDER_SQUARES) / ORDER_TILE_SQUARES;
    }
    s32 GetTerrainWidth() const { return mWidth / TERRAIN_CELL_SQUARES; }
    s32 GetTerrainHeight() const { return mHeight / TERRAIN_CELL_SQUARES; }
    // The order tile record; a tile outside the grid is an assertion.
    SOrderTile& GetOrderTile(s32 x, s32 y);
    CVMesh* GetOrderTileMesh(s32 x, s32 y);
    // The passability byte of a tile, unchecked: callers check the tile first.
    u8 GetPassability(s32 x, s32 y) const { return mPassability[y * GetOrderTileWidth() + x]; }
    void SetPassability(s32 x, s32 y, u8 value)
    {
        mPassability[y * GetOrderTileWidth() + x] = value;
    }

    // The model, its effect and the particle effects (battle_map_model.cpp).
    void LoadModel();
    void LoadParticles();
    // Finds the GROUND, SKY and WATER meshes, gives them their techniques and draw passes, and
    // makes the ground mesh copy.
    void SetUpMeshes();
    // Per model mesh, its lowest world height; upper-cases the mesh names.
    void FindMeshMinimumHeights();
    // The map effect's parameters, each time it is about to draw.
    void SetEffectParameters(ID3DXEffect* effect);

    // The height cache, the terrain picture and the other grids (battle_map_files.cpp).
    // Reads the terrain picture into mTerrain; with makePicture also builds mTerrainTexture.
    void LoadTerrainMap(bool makePicture);
    void LoadGrids();
    // Shows the terrain types on the ground: reloads the terrain with its picture and makes the
    // picture the wash texture.
    void ShowTerrainMap();
    // The map editor's writers: each writes its grid in the loader's layout and returns true,
    // or false (nothing written) when the file cannot be created or written.
    bool SaveGrass();
    bool SaveTrees();
    bool SavePassability();

    // Heights, colours and rays (battle_map_geometry.cpp).
    // Makes the ground mesh copy from the GROUND mesh's vertices (positions, and diffuse colours
    // of three floats 0 to 1) and triangles, and sorts it for the rays. A triangle that names a
    // vertex the mesh lacks refuses the map.
    void BuildGroundMesh(u32 vertexCount, const float* positions, const float* diffuse,
                         u32 indexCount, const u16* indices);
    // The ground mesh copy as the rays see it; no triangles without one.
    TGroundTriangles GroundTriangles() const;
    // The ground height of gBattleMap at a world point, plus 1.
    static float GetHeight(float x, float z);
    // The ground height at square coordinates; points off the map take the nearest edge.
    float GetSquareHeight(float sx, float sy) const;
    // The same, with the ground colour there (0x00RRGGBB).
    float GetSquareColour(float sx, float sy, u32* colour) const;
    // The height of the GROUND mesh under a world point, by a vertical ray; a miss logs
    // "Really missed" and gives 0 (the colour is left as it is).
    float CastGroundRay(float x, float z, u32* colour);
    // The same without the message.
    float RayHitsGround(float x, float z);
    // Fills the corner heights and colours by vertical rays.
    void BuildHeightCache();
    // Writes the corner grids as a complete height cache; false when it cannot be written.
    bool WriteHeightCache(const char* path) const;
    // Lowers the ground mesh copy and the model by the lowest corner height.
    void LowerModel(float lowest);
    // The ground point under a screen pixel, into mPickPoint.
    bool PickPoint(const CVCamera* camera, s32 screenX, s32 screenY, bool clamp);
    void BuildOrderTileMeshes();

    // The load's steps for the height cache: read "N.mdf", or rebuild it by rays at the ground
    // and write it back when it is missing or incomplete.
    void LoadHeightCache();
    // Lowers the corner grid, the ground mesh copy and the model so the lowest corner is at 0.
    void LowerMap();

private:
    void ReleaseModel();
    void SetMapTechniques(TGrannyMeshRec* ground, TGrannyMeshRec* sky);
    void CopyGroundMesh(const granny_mesh* ground);
    void EvaluateFxPoints();
    void WarmUpParticles();
    void LowerModelPlacements(float lowest);
    // The corner of the square a point lies in (points off the map take the nearest edge) and
    // the point's weights toward the next corners.
    struct TCornerCell
    {
        size_t index;
        float fx;
        float fy;
    };
    TCornerCell FindCornerCell(float sx, float sy) const;
    void FreeGrids();
    void ReleaseGroundMesh();
    void FreeOrderTileMeshes();
    bool FindGroundHit(float x, float z, TGroundHit* hit) const;
    bool ReadHeightCache(const char* path);
    void RebuildHeightCache(const char* path);
    // W and H from the size file; false when there is none.
    bool ReadSizeFile(s32* width, s32* height) const;
    void LoadGrass();
    void MakeTerrainPicture(const TPcxImage& image);
    void CreateShadowMap();
    // Refuses the map: a fatal error naming it and the reason.
    [[noreturn]] void Refuse(const char* format, ...) const __attribute__((format(printf, 2, 3)));
};

extern CBattleMap* gBattleMap;

// The effect-parameter callback of the map model: sets the parameters of gBattleMap.
void MapEffectCallback(GrannyMesh* model, ID3DXEffect* effect);
