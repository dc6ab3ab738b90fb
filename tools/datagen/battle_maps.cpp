// The battle maps generator: samples each landscape of map_landscapes.h onto the files of a
// battle map. The ground mesh (a vertex every two squares, lit by the map's own environment
// file) gives the height cache through the map's own ray casts, so the cache is what the game
// would cast itself; the grass, tree and passability grids are written with the map editor's
// writers; the terrain picture, the colour texture, the size file and the shared water texture
// are written beside them.
#include "datagen.h"

#include "battle_maps.h"

#include "battle/battle_map.h"
#include "image_writers.h"
#include "kernel/parser_file.h"
#include "map_grass.h"
#include "map_landscapes.h"
#include "map_model.h"
#include "map_noise.h"
#include "scenery/lighting.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <vector>

namespace
{
// Squares between two vertices of the ground mesh.
constexpr int MESH_STEP = 2;
// Texels of the colour texture along each side.
constexpr int COLOUR_TEXTURE_SIZE = 512;
constexpr int WATER_TEXTURE_SIZE = 256;
// Deep-water squares that make an order tile one that cannot be left.
constexpr int BLOCKING_WATER_SQUARES = 12;
// Height difference between neighbouring order tiles that no squad climbs.
constexpr float STEEP_TILE_STEP = 110.0f;
// The baked light is stored at this scale; the map effect scales it back.
constexpr float BAKED_LIGHT_SCALE = 0.8f;
constexpr int TREE_SCALE_BASE = 24;
constexpr int TREE_SCALE_RANGE = 18;

// The terrain picture's colours, by terrain type.
const uint32_t TERRAIN_COLOURS[] = {0x5A8C3C, 0xC8B060, 0x9C8664, 0x2E5A26, 0x8C8C50,
                                    0x807C78, 0x5C6A3C, 0x6496C8, 0x2846A0};

// The surface at the centre of every square, sampled once for all the grids.
class CSurfaceGrid
{
public:
    explicit CSurfaceGrid(const CLandscape& land) : mWidth(land.mWidth)
    {
        mSurfaces.reserve(size_t(land.mWidth) * land.mHeight);
        for (int sy = 0; sy < land.mHeight; ++sy)
        {
            for (int sx = 0; sx < land.mWidth; ++sx)
            {
                mSurfaces.push_back(land.Surface(sx + 0.5f, sy + 0.5f));
            }
        }
    }
    const TGroundSurface& At(int sx, int sy) const { return mSurfaces[size_t(sy) * mWidth + sx]; }

private:
    int mWidth;
    std::vector<TGroundSurface> mSurfaces;
};

float Dot(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The light the sun and the sky give the ground at a point: the map's world light on the
// ground's slope, stored at BAKED_LIGHT_SCALE so that full sun fits a colour channel.
uint32_t BakedLight(const CLandscape& land, const CLighting& lighting, float sx, float sy)
{
    const float dx = (land.Height(sx + 1, sy) - land.Height(sx - 1, sy)) / (2 * MAP_SQUARE_SIZE);
    const float dy = (land.Height(sx, sy + 1) - land.Height(sx, sy - 1)) / (2 * MAP_SQUARE_SIZE);
    float normal[3] = {-dx, 1, dy};
    const float length = std::sqrt(Dot(normal, normal));
    for (float& n : normal)
    {
        n /= length;
    }
    const TLightDefinition& sun = *lighting.mWorldLight;
    const float facing = std::max(0.0f, Dot(normal, sun.mDirection));
    uint32_t light = 0;
    for (int channel = 0; channel < 3; ++channel)
    {
        const float value = std::min(
            1.0f, BAKED_LIGHT_SCALE * (sun.mAmbient[channel] + sun.mColour[channel] * facing));
        light = (light << 8) | uint32_t(255.0f * value);
    }
    return light;
}

// The sky's colour at the horizon (the fog's, so the far ground meets it) or at the zenith.
uint32_t SkyColour(const CLighting& lighting, bool horizon)
{
    if (horizon)
    {
        return PackLightColour(lighting.mFogColour);
    }
    const float zenith[3] = {lighting.mFogColour[0] * 0.55f, lighting.mFogColour[1] * 0.68f,
                             std::min(1.0f, lighting.mFogColour[2] * 1.05f)};
    return PackLightColour(zenith);
}

// Grass type per square from the surface at its centre.
void FillGrass(const CSurfaceGrid& surfaces, CBattleMap* map)
{
    for (int sy = 0; sy < map->mHeight; ++sy)
    {
        for (int sx = 0; sx < map->mWidth; ++sx)
        {
            map->mGrass[sy * map->mWidth + sx] = surfaces.At(sx, sy).grass;
        }
    }
}

// The terrain of a cell: the most common terrain of its squares (the lower type on a tie).
void FillTerrain(const CSurfaceGrid& surfaces, CBattleMap* map)
{
    const int cellsWide = map->GetTerrainWidth();
    for (int cy = 0; cy < map->GetTerrainHeight(); ++cy)
    {
        for (int cx = 0; cx < cellsWide; ++cx)
        {
            int counts[MAX_TERRAIN_VALUE + 1] = {};
            for (int y = 0; y < TERRAIN_CELL_SQUARES; ++y)
            {
                for (int x = 0; x < TERRAIN_CELL_SQUARES; ++x)
                {
                    ++counts[surfaces
                                 .At(cx * TERRAIN_CELL_SQUARES + x, cy * TERRAIN_CELL_SQUARES + y)
                                 .terrain];
                }
            }
            map->mTerrain[cy * cellsWide + cx] =
                uint8_t(std::max_element(counts, counts + MAX_TERRAIN_VALUE + 1) - counts);
        }
    }
}

// Trees on the map's own squares, as the surface's density asks, each with a scale of its own.
void FillTrees(const CLandscape& land, const CSurfaceGrid& surfaces, CBattleMap* map)
{
    const int cellsWide = 2 * land.mWidth;
    for (int r = 0; r < 2 * land.mHeight; ++r)
    {
        for (int c = 0; c < cellsWide; ++c)
        {
            const int sx = c - land.mWidth / 2;
            const int sy = r - land.mHeight / 2;
            if (sx < 0 || sy < 0 || sx >= land.mWidth || sy >= land.mHeight)
            {
                continue;
            }
            const TGroundSurface& surface = surfaces.At(sx, sy);
            if (surface.tree == eMapTreeNone ||
                CellRandom(land.mSeed + 11, c, r) >= surface.treeDensity)
            {
                continue;
            }
            map->mTreeModels[r * cellsWide + c] = surface.tree;
            map->mTreeScales[r * cellsWide + c] = uint8_t(
                TREE_SCALE_BASE + int(CellRandom(land.mSeed + 12, c, r) * TREE_SCALE_RANGE));
        }
    }
}

// Order tiles mostly under deep water cannot be left nor entered; nor can a squad climb
// between two tiles whose ground differs by a cliff.
void FillPassability(const CSurfaceGrid& surfaces, CBattleMap* map)
{
    const int tilesWide = map->GetOrderTileWidth();
    const int tilesHigh = map->GetOrderTileHeight();
    std::vector<bool> water(size_t(tilesWide) * tilesHigh, false);
    std::vector<float> height(water.size());
    for (int ty = 0; ty < tilesHigh; ++ty)
    {
        for (int tx = 0; tx < tilesWide; ++tx)
        {
            int deep = 0;
            for (int y = 0; y < ORDER_TILE_SQUARES; ++y)
            {
                for (int x = 0; x < ORDER_TILE_SQUARES; ++x)
                {
                    deep += surfaces
                                .At(MAP_BORDER_SQUARES + tx * ORDER_TILE_SQUARES + x,
                                    MAP_BORDER_SQUARES + ty * ORDER_TILE_SQUARES + y)
                                .terrain == eMapTerrainWater;
                }
            }
            water[ty * tilesWide + tx] = deep >= BLOCKING_WATER_SQUARES;
            height[ty * tilesWide + tx] =
                map->GetSquareHeight(MAP_BORDER_SQUARES + (tx + 0.5f) * ORDER_TILE_SQUARES,
                                     MAP_BORDER_SQUARES + (ty + 0.5f) * ORDER_TILE_SQUARES);
        }
    }
    const struct
    {
        int dx, dy;
        uint8_t bar;
    } steps[] = {{0, -1, ePassBlockUp},
                 {1, 0, ePassBlockRight},
                 {0, 1, ePassBlockDown},
                 {-1, 0, ePassBlockLeft}};
    for (int ty = 0; ty < tilesHigh; ++ty)
    {
        for (int tx = 0; tx < tilesWide; ++tx)
        {
            const int tile = ty * tilesWide + tx;
            uint8_t bars = water[tile] ? ePassBlockAll : 0;
            for (const auto& step : steps)
            {
                const int nx = tx + step.dx;
                const int ny = ty + step.dy;
                if (nx < 0 || ny < 0 || nx >= tilesWide || ny >= tilesHigh)
                {
                    continue;
                }
                const int next = ny * tilesWide + nx;
                if (water[next] || std::fabs(height[next] - height[tile]) > STEEP_TILE_STEP)
                {
                    bars |= step.bar;
                }
            }
            map->mPassability[tile] = bars;
        }
    }
}

std::string TerrainPicture(const CBattleMap& map)
{
    const int width = map.GetTerrainWidth();
    const int height = map.GetTerrainHeight();
    std::vector<uint8_t> pixels(map.mTerrain, map.mTerrain + size_t(width) * height);
    std::vector<uint32_t> palette(std::begin(TERRAIN_COLOURS), std::end(TERRAIN_COLOURS));
    return EncodePcx(width, height, pixels, palette);
}

// The unlit surface colours over the whole map, square whatever the map's shape.
std::string ColourTexture(const CLandscape& land)
{
    std::vector<uint32_t> pixels(size_t(COLOUR_TEXTURE_SIZE) * COLOUR_TEXTURE_SIZE);
    for (int v = 0; v < COLOUR_TEXTURE_SIZE; ++v)
    {
        for (int u = 0; u < COLOUR_TEXTURE_SIZE; ++u)
        {
            const float sx = (u + 0.5f) * land.mWidth / COLOUR_TEXTURE_SIZE;
            const float sy = (v + 0.5f) * land.mHeight / COLOUR_TEXTURE_SIZE;
            pixels[size_t(v) * COLOUR_TEXTURE_SIZE + u] = land.Surface(sx, sy).colour;
        }
    }
    return EncodeTga(COLOUR_TEXTURE_SIZE, COLOUR_TEXTURE_SIZE, pixels, false);
}

// The water's normal map: gentle ripples as normals packed into red, green and blue.
std::string WaterTexture()
{
    std::vector<uint32_t> pixels(size_t(WATER_TEXTURE_SIZE) * WATER_TEXTURE_SIZE);
    const float period = WATER_TEXTURE_SIZE / 8.0f;
    auto ripple = [&](float x, float y)
    {
        // Noise over a torus of 8 lattice cells, so the texture tiles.
        const float a = FractalNoise(0x3A7E5u, std::fmod(x / period, 8.0f), y / period, 3);
        const float b = FractalNoise(0x3A7E5u, std::fmod(x / period, 8.0f) - 8, y / period, 3);
        return Mix(a, b, x / WATER_TEXTURE_SIZE);
    };
    for (int y = 0; y < WATER_TEXTURE_SIZE; ++y)
    {
        for (int x = 0; x < WATER_TEXTURE_SIZE; ++x)
        {
            const float nx = (ripple(x + 1.0f, float(y)) - ripple(x - 1.0f, float(y))) * 6;
            const float ny = (ripple(float(x), y + 1.0f) - ripple(float(x), y - 1.0f)) * 6;
            const float nz = std::sqrt(std::max(0.0f, 1 - nx * nx - ny * ny));
            auto pack = [](float n) { return uint32_t(std::clamp(int(127.5f * (n + 1)), 0, 255)); };
            pixels[size_t(y) * WATER_TEXTURE_SIZE + x] =
                0xFF000000u | (pack(nx) << 16) | (pack(ny) << 8) | pack(nz);
        }
    }
    return EncodeTga(WATER_TEXTURE_SIZE, WATER_TEXTURE_SIZE, pixels, false);
}

// The maps' particle effects draw on the battle's pages, which the particle generator has made:
// the maps load theirs from the map texture folder.
bool CopyEffectPages(const TDataGenContext& context)
{
    const std::filesystem::path pages = context.mOutput / "data" / "ui" / "BATTLEMESH";
    const std::filesystem::path textures = context.mOutput / "data" / "battle" / "maptextures";
    const struct
    {
        const char* from;
        const char* to;
    } copies[] = {{"BATTLEFX.TGA", "mapfx.tga"}, {"BATTLESMOKE.TGA", "mapsmoke.tga"}};
    for (const auto& copy : copies)
    {
        std::string page;
        if (!ReadSourceFile(pages / copy.from, &page))
        {
            return DataGenError(std::string("no particle page ") + copy.from + " for the maps");
        }
        if (!WriteOutputFile(textures / copy.to, page))
        {
            return false;
        }
    }
    return true;
}

// Runs the map's own writers with the data folder as the working folder, as the game would.
class CScopedDataFolder
{
public:
    explicit CScopedDataFolder(const std::filesystem::path& folder)
        : mOld(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~CScopedDataFolder()
    {
        std::error_code error;
        std::filesystem::current_path(mOld, error);
    }

private:
    std::filesystem::path mOld;
};

bool GenerateBattleMap(const TDataGenContext& context, const TMapRecipe& recipe)
{
    const std::filesystem::path maps = context.mOutput / "data" / "battle" / "maps";
    const std::filesystem::path textures = context.mOutput / "data" / "battle" / "maptextures";
    const std::string name = recipe.name;
    const std::unique_ptr<CLandscape> land = recipe.make(recipe.width, recipe.height, recipe.seed);
    const CLighting lighting((maps / (name + ".txt")).string().c_str());
    if (!lighting.mFile->mOpened)
    {
        return DataGenError("the battle map " + name + " has no environment file");
    }
    char size[32];
    snprintf(size, sizeof(size), " %d %d\n", recipe.width, recipe.height);
    if (!WriteOutputFile(maps / ("size_" + name + ".txt"), size))
    {
        return false;
    }

    CBattleMap map;
    snprintf(map.mName, sizeof(map.mName), "%s", recipe.name);
    map.Allocate(recipe.width, recipe.height);
    const TMeshData mesh = MakeGroundMesh(*land, lighting);
    map.BuildGroundMesh(uint32_t(mesh.positions.size() / 3), mesh.positions.data(),
                        mesh.diffuse.data(), uint32_t(mesh.indices.size()), mesh.indices.data());
    map.BuildHeightCache();
    const CSurfaceGrid surfaces(*land);
    FillGrass(surfaces, &map);
    FillTerrain(surfaces, &map);
    FillTrees(*land, surfaces, &map);
    FillPassability(surfaces, &map);

    bool written = WriteOutputFile(maps / (name + ".PCX"), TerrainPicture(map)) &&
                   WriteOutputFile(maps / (name + ".gr2"), EncodeMapModel(name, *land, mesh)) &&
                   WriteOutputFile(textures / (name + ".tga"), ColourTexture(*land)) &&
                   WriteOutputFile(textures / (name + "-grass.DDS"), GrassAtlas(recipe.seed)) &&
                   WriteOutputFile(textures / SkyTextureName(name),
                                   SkyTexture(recipe.seed, SkyColour(lighting, true),
                                              SkyColour(lighting, false)));
    {
        CScopedDataFolder folder(context.mOutput);
        char cache[MAP_NAME_SIZE + 32];
        snprintf(cache, sizeof(cache), MAP_CACHE_FILE, recipe.name);
        written = written && map.WriteHeightCache(cache) && map.SaveGrass() && map.SaveTrees() &&
                  map.SavePassability();
    }
    map.Free();
    return written || DataGenError("cannot write the battle map " + name);
}
} // namespace

TMeshData MakeGroundMesh(const CLandscape& land, const CLighting& lighting)
{
    TMeshData mesh;
    const int columns = land.mWidth / MESH_STEP;
    const int rows = land.mHeight / MESH_STEP;
    for (int r = 0; r <= rows; ++r)
    {
        for (int c = 0; c <= columns; ++c)
        {
            const float sx = float(c * MESH_STEP);
            const float sy = float(r * MESH_STEP);
            mesh.positions.insert(mesh.positions.end(), {sx * MAP_SQUARE_SIZE, land.Height(sx, sy),
                                                         -sy * MAP_SQUARE_SIZE});
            const uint32_t colour = BakedLight(land, lighting, sx, sy);
            for (int shift = 16; shift >= 0; shift -= 8)
            {
                mesh.diffuse.push_back(float((colour >> shift) & 0xFF) / 255.0f);
            }
        }
    }
    for (int r = 0; r < rows; ++r)
    {
        for (int c = 0; c < columns; ++c)
        {
            const uint16_t v = uint16_t(r * (columns + 1) + c);
            const uint16_t below = uint16_t(v + columns + 1);
            mesh.indices.insert(mesh.indices.end(), {v, uint16_t(v + 1), uint16_t(below + 1), v,
                                                     uint16_t(below + 1), below});
        }
    }
    return mesh;
}

bool GenerateBattleMaps(const TDataGenContext& context)
{
    std::error_code error;
    std::filesystem::create_directories(context.mOutput / "data" / "battle" / "maps", error);
    std::filesystem::create_directories(context.mOutput / "data" / "battle" / "maptextures", error);
    for (int i = 0; i < gMapRecipeCount; ++i)
    {
        if (!GenerateBattleMap(context, gMapRecipes[i]))
        {
            return false;
        }
    }
    return WriteOutputFile(context.mOutput / "data" / "WATER_TEXTURE.TGA", WaterTexture()) &&
           CopyEffectPages(context);
}
