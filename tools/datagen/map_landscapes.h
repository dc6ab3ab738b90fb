// The landscapes of the bundled battle maps. Each is a continuous description of the ground in
// square coordinates (sx along the columns, sy along the rows, both from 0 at the map's corner
// to W and H): the height at any point, and what the surface is there (colour, terrain type,
// grass, trees, water). The map generator samples them onto the map's grids and meshes.
//
// The maps:
//   riverford   open farmland of fields and hedgerows, a river across the middle and a ford
//               where the road crosses it
//   woodvalley  a valley running north to south between wooded ridges, a track along its floor
//   hillpass    a rocky ridge across the map with a pass in its middle, foothills either side
// Each has a deployment area at either end for a side's squads, open and passable, of at least
// 20 order tiles.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Terrain types, as the rows of "DATA\TERRAIN.TXT".
enum eMapTerrain : uint8_t
{
    eMapTerrainGrass = 0,
    eMapTerrainFields = 1,
    eMapTerrainRoad = 2,
    eMapTerrainForest = 3,
    eMapTerrainHills = 4,
    eMapTerrainRocks = 5,
    eMapTerrainMarsh = 6,
    eMapTerrainFord = 7,
    eMapTerrainWater = 8,
};

// Tree models, as the forest loads them (the tree grids store model + 1).
enum eMapTree : uint8_t
{
    eMapTreeNone = 0,
    eMapTreeBroadleaf = 1,
    eMapTreeConifer = 2,
    eMapTreeBush = 3,
};

// Grass types of the grass grid.
enum eMapGrass : uint8_t
{
    eMapGrassNone = 0,
    eMapGrassShort = 1,
    eMapGrassMeadow = 2,
    eMapGrassCrop = 3,
};

// What the surface is at one point.
struct TGroundSurface
{
    uint32_t colour = 0; // 0x00RRGGBB, unlit
    uint8_t terrain = eMapTerrainGrass;
    uint8_t grass = eMapGrassShort;
    float treeDensity = 0; // trees per square
    uint8_t tree = eMapTreeNone;
};

// A rectangle of order tiles, first and last included.
struct TTileRect
{
    int x0, y0, x1, y1;
    bool Contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    int Count() const { return (x1 - x0 + 1) * (y1 - y0 + 1); }
};

class CLandscape
{
public:
    CLandscape(int width, int height, uint32_t seed) : mWidth(width), mHeight(height), mSeed(seed)
    {
    }
    virtual ~CLandscape() = default;

    // Height in world units.
    virtual float Height(float sx, float sy) const = 0;
    virtual TGroundSurface Surface(float sx, float sy) const = 0;
    // The level of the water surface, and whether the map has water at all.
    virtual bool HasWater() const { return false; }
    virtual float WaterLevel() const { return 0; }
    // The deployment areas of side 0 and side 1.
    virtual TTileRect Deployment(int side) const = 0;
    // Where the map's looping particle effect runs: the squares its two FX points stand on
    // (the mist over the river, in the valley, the dust in the pass).
    virtual void EffectPoints(float* first, float* second) const = 0;

    int mWidth;
    int mHeight;
    uint32_t mSeed;

protected:
    // Keeps trees and broken ground out of the deployment areas.
    void ClearForDeployment(float sx, float sy, TGroundSurface* surface) const;
};

struct TMapRecipe
{
    const char* name;
    int width;
    int height;
    uint32_t seed;
    std::unique_ptr<CLandscape> (*make)(int width, int height, uint32_t seed);
};

extern const TMapRecipe gMapRecipes[];
extern const int gMapRecipeCount;

// Colours 0x00RRGGBB.
uint32_t MapRgb(int r, int g, int b);
uint32_t MixColour(uint32_t a, uint32_t b, float t);
// The colour with each channel scaled (clamped to 255).
uint32_t ScaleColour(uint32_t colour, float scale);
