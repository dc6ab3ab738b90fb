// The battle map's files: the height cache (read, or rebuilt from the ground and written back),
// the size file, the terrain picture, the grass, tree and passability grids, and the map
// editor's writers. Each file is checked against the map's size before a byte of it is copied,
// so files that disagree refuse the map instead of reading or writing past a grid.
#include "battle/battle_map.h"

#include "engine/device.h"
#include "engine/pcx.h"
#include "engine/texture.h"
#include "kernel/file_buffer.h"
#include "kernel/report.h"
#include "platform/win32/crt.h"
#include "platform/win32/files.h"
#include "platform/win32/process.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Moves the per-map grids between disk and memory. LoadHeightCache must come first: it settles the
// map's size and allocates the grids, either from a complete cache or from the size file and rays
// cast at the ground. LoadGrids then resets the remaining grids and fills them from the files that
// exist. A missing optional file leaves a default, while one that does not fit the map ends in
// Refuse, which does not return. The writers pass their grids as blocks of memory to WriteMapFile.
constexpr u32 TERRAIN_PICTURE_ALPHA = 0xFF000000u;
constexpr const char* TEMPORARY_SUFFIX = ".tmp";

struct TFileBlock
{
    const void* data;
    size_t size;
};

// A whole file in memory, freed with the object; null data when the file cannot be read.
struct TFileContents
{
    explicit TFileContents(const char* path) { data = ReadFileWithPadding(path, 1, &size); }
    ~TFileContents() { free(data); }
    TFileContents(const TFileContents&) = delete;
    TFileContents& operator=(const TFileContents&) = delete;

    u8* data = nullptr;
    u32 size = 0;
};

// Writes the blocks one after the other under a temporary name and moves the file into place,
// so a failed write leaves the old file as it was. False when anything fails. The temporary name
// is the process's own: two programs saving one map's files never write into one temporary file.
bool WriteMapFile(const char* path, const TFileBlock* blocks, int count)
{
    char temporary[MAX_PATH];
    // Process 1234 saving N.mdf writes N.mdf.1234.tmp beside it, so the final move stays within
    // one folder.
    _snprintf(temporary, sizeof(temporary), "%s.%u%s", path, unsigned(GetCurrentProcessId()),
              TEMPORARY_SUFFIX);
    FILE* file = WinFileOpen(temporary, "wb");
    if (file == nullptr)
    {
        return false;
    }
    bool written = true;
    for (int i = 0; i < count; ++i)
    {
        written = written && fwrite(blocks[i].data, 1, blocks[i].size, file) == blocks[i].size;
    }
    // fclose flushes buffered data and can fail on its own, so its result counts too. It stands
    // first in the condition so that the file is closed even after a failed write.
    written = fclose(file) == 0 && written;
    if (!written || !MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING))
    {
        DeleteFileA(temporary);
        return false;
    }
    return true;
}

void FormatMapPath(char* path, const char* format, const char* name)
{
    _snprintf(path, MAX_PATH, format, name);
}
} // namespace

bool CBattleMap::ReadSizeFile(s32* width, s32* height) const
{
    char path[MAX_PATH];
    FormatMapPath(path, MAP_SIZE_FILE, mName);
    TFileContents contents(path);
    if (contents.data == nullptr)
    {
        return false;
    }
    // A missing file has already returned false and left the decision to the caller:
    // ReadHeightCache skips its comparison, RebuildHeightCache stops with a fatal error. A file
    // that is there must yield both numbers.
    if (sscanf(reinterpret_cast<const char*>(contents.data), " %d %d ", width, height) != 2)
    {
        Refuse("its size file %s does not hold the width and the height", path);
    }
    return true;
}

void CBattleMap::LoadHeightCache()
{
    char path[MAX_PATH];
    FormatMapPath(path, MAP_CACHE_FILE, mName);
    if (!ReadHeightCache(path))
    {
        RebuildHeightCache(path);
    }
}

// Returns false, which sends LoadHeightCache to a rebuild, only when the file cannot be read or
// lacks the complete flag; every other mismatch refuses the map. No grid is touched until all the
// checks have passed.
bool CBattleMap::ReadHeightCache(const char* path)
{
    TFileContents contents(path);
    if (contents.data == nullptr)
    {
        return false;
    }
    TMapCacheHeader header;
    if (contents.size < sizeof(header))
    {
        Refuse("its height cache %s holds %u bytes, less than its header", path, contents.size);
    }
    memcpy(&header, contents.data, sizeof(header));
    if (!(header.mFlags & MAP_CACHE_COMPLETE))
    {
        return false;
    }
    // Compared as unsigned before the casts, since 0xFFFFFFFF would turn into -1 as s32.
    // CheckMapSize then applies the lower bound and the order tile limit.
    if (header.mWidth > u32(MAX_MAP_SQUARES) || header.mHeight > u32(MAX_MAP_SQUARES))
    {
        Refuse("its height cache %s is for %u x %u squares, more than %d a side", path,
               header.mWidth, header.mHeight, MAX_MAP_SQUARES);
    }
    const s32 width = static_cast<s32>(header.mWidth);
    const s32 height = static_cast<s32>(header.mHeight);
    CheckMapSize(width, height);
    const size_t corners = size_t(width + 1) * size_t(height + 1);
    // Each corner takes a 4-byte height and a 4-byte colour. For 136 x 136 squares that is 137 *
    // 137 = 18769 corners or 150152 bytes, and 150184 with the 32-byte header.
    const size_t expected = sizeof(header) + corners * (sizeof(float) + sizeof(u32));
    if (contents.size != expected)
    {
        Refuse("its height cache %s holds %u bytes, but %d x %d squares need %zu", path,
               contents.size, width, height, expected);
    }
    s32 sizeWidth = 0;
    s32 sizeHeight = 0;
    if (ReadSizeFile(&sizeWidth, &sizeHeight) && (sizeWidth != width || sizeHeight != height))
    {
        Refuse("its height cache %s is for %d x %d squares, its size file for %d x %d", path, width,
               height, sizeWidth, sizeHeight);
    }
    Allocate(width, height);
    const u8* grids = contents.data + sizeof(header);
    memcpy(mHeights, grids, corners * sizeof(float));
    memcpy(mColours, grids + corners * sizeof(float), corners * sizeof(u32));
    return true;
}

void CBattleMap::RebuildHeightCache(const char* path)
{
    s32 width = 0;
    s32 height = 0;
    if (!ReadSizeFile(&width, &height))
    {
        FatalError("Failed to find a SIZE_ file for the map %s", mName);
    }
    Allocate(width, height);
    BuildHeightCache();
    // A failed write does not stop the load, because the grids are already filled in memory; a
    // later load that finds no complete cache rebuilds it again.
    WriteHeightCache(path);
}

bool CBattleMap::WriteHeightCache(const char* path) const
{
    TMapCacheHeader header = {};
    header.mWidth = static_cast<u32>(mWidth);
    header.mHeight = static_cast<u32>(mHeight);
    header.mFlags = MAP_CACHE_COMPLETE;
    const size_t corners = size_t(mWidth + 1) * size_t(mHeight + 1);
    const TFileBlock blocks[] = {{&header, sizeof(header)},
                                 {mHeights, corners * sizeof(float)},
                                 {mColours, corners * sizeof(u32)}};
    return WriteMapFile(path, blocks, 3);
}

void CBattleMap::LoadTerrainMap(bool makePicture)
{
    const s32 cellsWide = GetTerrainWidth();
    const s32 cellsHigh = GetTerrainHeight();
    // Cleared first so that the early return for a missing picture leaves terrain 0 everywhere,
    // also when ShowTerrainMap loads the terrain a second time.
    memset(mTerrain, 0, size_t(cellsWide) * size_t(cellsHigh));
    char path[MAX_PATH];
    FormatMapPath(path, MAP_TERRAIN_FILE, mName);
    TPcxImage image = {};
    // A map without a terrain picture has terrain 0 everywhere, without a message; one that is
    // there must be readable.
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
    {
        return;
    }
    const char* problem = LoadCheckedPCX(&image, path);
    if (problem != nullptr)
    {
        Refuse("its terrain picture %s cannot be read: %s", path, problem);
    }
    if (image.width != u32(cellsWide) || image.height != u32(cellsHigh))
    {
        free(image.pixels);
        Refuse("Terrain PCX is the wrong size: %s is %u x %u pixels, the map has %d x %d terrain "
               "cells",
               path, image.width, image.height, cellsWide, cellsHigh);
    }
    s32 badPixels = 0;
    for (size_t i = 0; i < size_t(cellsWide) * size_t(cellsHigh); ++i)
    {
        u8 value = image.pixels[i];
        // Types 0 to 15 are kept; 16 and above become 0 and are counted, so bad pixels give one
        // warning for the whole picture instead of refusing the map.
        if (value > MAX_TERRAIN_VALUE)
        {
            value = 0;
            ++badPixels;
        }
        mTerrain[i] = value;
    }
    if (badPixels != 0)
    {
        DebugPrint("WARNING!!!!!!!!!!!!!!   %d pixels of bad data in TerrainMap %s", badPixels,
                   path);
    }
    if (makePicture)
    {
        MakeTerrainPicture(image);
    }
    free(image.pixels);
}

void CBattleMap::MakeTerrainPicture(const TPcxImage& image)
{
    // When ShowTerrainMap runs again, mWashTexture still points at the picture deleted here until
    // ShowTerrainMap assigns the new one, so nothing may draw with it in between.
    if (mTerrainTexture != nullptr)
    {
        mTerrainTexture->Free();
        delete mTerrainTexture;
    }
    const u32 cellsWide = static_cast<u32>(GetTerrainWidth());
    const u32 cellsHigh = static_cast<u32>(GetTerrainHeight());
    const u32 width = cellsWide * TERRAIN_CELL_SQUARES;
    mTerrainTexture = new CVTexture();
    memset(static_cast<void*>(mTerrainTexture), 0, sizeof(*mTerrainTexture));
    mTerrainTexture->Create(width, cellsHigh * TERRAIN_CELL_SQUARES, ePixelFormat8888);
    u32* pixels = reinterpret_cast<u32*>(mTerrainTexture->mPixels);
    for (u32 y = 0; y < mTerrainTexture->mHeight; ++y)
    {
        for (u32 x = 0; x < width; ++x)
        {
            // Each terrain cell fills a block of 8 x 8 pixels: on a map 80 cells wide, pixel (17,
            // 9) takes cell 1 * 80 + 2 = 82. The value is the file's raw palette index, not the
            // corrected type in mTerrain, so a cell with an out-of-range type still shows its own
            // palette colour.
            const u8 value =
                image.pixels[(y / TERRAIN_CELL_SQUARES) * cellsWide + x / TERRAIN_CELL_SQUARES];
            pixels[y * width + x] = TERRAIN_PICTURE_ALPHA | image.palette[value];
        }
    }
    if (CVDevice::GetSystemDevice() != nullptr)
    {
        CVDevice::GetSystemDevice()->CreateTexture(mTerrainTexture, true);
    }
}

void CBattleMap::ShowTerrainMap()
{
    LoadTerrainMap(true);
    if (mTerrainTexture != nullptr)
    {
        mWashTexture = mTerrainTexture;
    }
}

void CBattleMap::LoadGrids()
{
    const size_t squares = size_t(mWidth) * size_t(mHeight);
    const size_t tiles = size_t(GetOrderTileWidth()) * size_t(GetOrderTileHeight());
    // Clearing lets a repeated call start from the defaults: without their files there are no
    // trees and every edge is open. LoadGrass needs the zeroes too, for squares beyond the end of
    // a short file.
    memset(mGrass, 0, squares);
    memset(mPassability, 0, tiles);
    memset(mTreeModels, 0, 4 * squares);
    memset(mTreeScales, 0, 4 * squares);
    LoadTerrainMap(false);
    LoadGrass();

    char path[MAX_PATH];
    FormatMapPath(path, MAP_TREES_FILE, mName);
    TFileContents trees(path);
    if (trees.data != nullptr)
    {
        // Four tree cells a square in each of two one-byte grids make 8 bytes a square: 136 x 136
        // squares need 18496 * 8 = 147968 bytes.
        if (trees.size != 8 * squares)
        {
            Refuse("its tree file %s holds %u bytes, but two tree grids of %d x %d cells need %zu",
                   path, trees.size, 2 * mWidth, 2 * mHeight, 8 * squares);
        }
        memcpy(mTreeModels, trees.data, 4 * squares);
        memcpy(mTreeScales, trees.data + 4 * squares, 4 * squares);
    }

    FormatMapPath(path, MAP_PASSABILITY_FILE, mName);
    TFileContents passability(path);
    if (passability.data != nullptr)
    {
        if (passability.size != tiles)
        {
            Refuse("its passability file %s holds %u bytes, but it has %zu order tiles", path,
                   passability.size, tiles);
        }
        memcpy(mPassability, passability.data, tiles);
    }
}

void CBattleMap::LoadGrass()
{
    const size_t squares = size_t(mWidth) * size_t(mHeight);
    char path[MAX_PATH];
    FormatMapPath(path, MAP_GRASS_FILE, mName);
    TFileContents grass(path);
    if (grass.data == nullptr)
    {
        memset(mGrass, DEFAULT_GRASS_TYPE, squares);
        return;
    }
    // Only a longer file is refused. A shorter one is accepted, and the squares it does not reach
    // keep grass 0; DEFAULT_GRASS_TYPE applies only when no file could be read.
    if (grass.size > squares)
    {
        Refuse("its grass file %s holds %u bytes, more than its %zu squares", path, grass.size,
               squares);
    }
    s32 badSquares = 0;
    for (size_t i = 0; i < grass.size; ++i)
    {
        u8 value = grass.data[i];
        if (value > MAX_GRASS_VALUE)
        {
            value = 0;
            ++badSquares;
        }
        mGrass[i] = value;
    }
    if (badSquares != 0)
    {
        LogWarning("%d squares of %s name a grass type beyond the table and have no grass",
                   badSquares, path);
    }
}

bool CBattleMap::SaveGrass()
{
    char path[MAX_PATH];
    FormatMapPath(path, MAP_SAVE_GRASS_FILE, mName);
    const TFileBlock blocks[] = {{mGrass, size_t(mWidth) * size_t(mHeight)}};
    return WriteMapFile(path, blocks, 1);
}

bool CBattleMap::SaveTrees()
{
    char path[MAX_PATH];
    FormatMapPath(path, MAP_SAVE_TREES_FILE, mName);
    const size_t cells = 4 * size_t(mWidth) * size_t(mHeight);
    // The models must come first, because LoadGrids splits the file in the middle and takes the
    // first half as mTreeModels.
    const TFileBlock blocks[] = {{mTreeModels, cells}, {mTreeScales, cells}};
    return WriteMapFile(path, blocks, 2);
}

bool CBattleMap::SavePassability()
{
    char path[MAX_PATH];
    FormatMapPath(path, MAP_SAVE_PASSABILITY_FILE, mName);
    // LoadGrids accepts exactly one byte per order tile and nothing else. The border has no
    // entries, so a 136 x 136 map, with its single order tile, saves a file of 1 byte.
    const TFileBlock blocks[] = {
        {mPassability, size_t(GetOrderTileWidth()) * size_t(GetOrderTileHeight())}};
    return WriteMapFile(path, blocks, 1);
}
