// The battle map tests' map folder: a temporary working folder with the folders of a map named
// "test", its colour texture, a flat map model and the map effect, a null device and the texture
// cache; the map's other files written by the tests, and the map freed after each.
#pragma once

#include "battle/battle_map.h"
#include "common/test_support.h"
#include "engine/null_device_fixture.h"
#include "engine/texture_cache.h"
#include "image_writers.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "map_fixture.h"
#include "map_world.h"
#include "scenery/lighting.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace test
{
constexpr int W = 144; // 2 x 1 order tiles, 18 x 17 terrain cells
constexpr int H = 136;

inline std::string Bytes(const void* data, size_t size)
{
    return std::string(static_cast<const char*>(data), size);
}

inline std::string CacheFile(int width, int height, u32 flags,
                             const std::function<float(int, int)>& heightAt,
                             const std::function<u32(int, int)>& colourAt)
{
    TMapCacheHeader header = {};
    header.mWidth = u32(width);
    header.mHeight = u32(height);
    header.mFlags = flags;
    std::vector<float> heights;
    std::vector<u32> colours;
    for (int r = 0; r <= height; ++r)
    {
        for (int c = 0; c <= width; ++c)
        {
            heights.push_back(heightAt(c, r));
            colours.push_back(colourAt(c, r));
        }
    }
    return Bytes(&header, sizeof(header)) + Bytes(heights.data(), heights.size() * 4) +
           Bytes(colours.data(), colours.size() * 4);
}

inline std::string TerrainPicture(int width, int height, const std::function<u8(int, int)>& value)
{
    std::vector<u8> pixels;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            pixels.push_back(value(x, y));
        }
    }
    std::vector<u32> palette(256);
    for (u32 i = 0; i < 256; ++i)
    {
        palette[i] = 0x00010203u * i;
    }
    return EncodePcx(width, height, pixels, palette);
}

// What DebugPrint wrote while a map folder test ran.
inline std::string& MapLog()
{
    static std::string log;
    return log;
}

class MapFolderTest : public NullDeviceTest
{
protected:
    void SetUp() override
    {
        MakeDevice();
        OpenMapWorld();
        MakeFolders(mFolder / "data/battle/maps");
        MakeFolders(mFolder / "data/battle/maptextures");
        Write("data/battle/maptextures/test.tga",
              EncodeTga(4, 4, std::vector<u32>(16, 0xFF336699u), false));
        // A flat ground over the whole map.
        TMapModel model;
        model.ground = GridGround(
            W / 8, H / 8, 8 * MAP_SQUARE_SIZE, [](float, float) { return 0.0f; },
            [](float, float) { return 0x00808080u; });
        WriteMap(".gr2", model.Encode());
        MakeFolders(mFolder / "data/GFX");
        Write("data/GFX/map_shaders.fx",
              ReadWholeFile(std::string(VANDRE_DATA_DIR) + "/data/GFX/map_shaders.fx"));
        MapLog().clear();
        gDebugLogHook = [](const char* line) { MapLog() += std::string(line) + "\n"; };
    }
    void TearDown() override
    {
        CloseMapWorld(mMap);
        gDebugLogHook = nullptr;
        NullDeviceTest::TearDown();
    }

    void Write(const std::string& name, const std::string& bytes)
    {
        WriteWholeFile(mFolder / name, bytes);
    }
    void WriteMap(const std::string& extension, const std::string& bytes)
    {
        Write("data/battle/maps/test" + extension, bytes);
    }
    std::string ReadMap(const std::string& name) const
    {
        return ReadWholeFile(mFolder / ("data/battle/maps/" + name));
    }
    // A complete cache of heights 10 + c + 2r and colours c << 8 | r.
    void WriteCache(int width = W, int height = H)
    {
        WriteMap(".mdf", CacheFile(
                             width, height, MAP_CACHE_COMPLETE,
                             [](int c, int r) { return 10.0f + c + 2 * r; },
                             [](int c, int r) { return u32(c << 8 | r); }));
    }
    // Names the map without loading it and allocates its grids.
    void Prepare(int width = W, int height = H)
    {
        snprintf(mMap.mName, sizeof(mMap.mName), "test");
        mMap.Allocate(width, height);
    }

    TempFolder mFolder;
    ScopedWorkingFolder mWorking{mFolder.Path()};
    CBattleMap mMap;
};

} // namespace test
