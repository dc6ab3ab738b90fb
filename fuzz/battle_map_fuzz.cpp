// Fuzzes the battle map's file readers on a folder of map files made from one input: the
// height cache's header and grids, the size file, the terrain picture, the grass, tree and
// passability grids and the environment file. Files that disagree with the map must refuse it
// through the reported-end hook; nothing may be read or written outside a grid.
//
// Input: u16 width, u16 height (the cache header's), u8 flags, six u16 lengths (cache grids,
// size file, terrain picture, grass, trees, passability), then those bytes in that order and
// the environment file as the rest. Flags: 1 the cache is complete; 2, 4, 8 repeat the cache
// grids, the tree grids and the passability grid to the size the header's map needs (so the
// fuzzer reaches the later files); 16, 32, 64, 128 write the size file, the terrain picture,
// the grass and the environment file at all.
#include "battle/battle_map.h"
#include "fuzz_support.h"
#include "kernel/types.h"
#include "scenery/lighting.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace
{
constexpr size_t HEADER_BYTES = 5 + 6 * 2;
constexpr const char* MAP_NAME = "fuzz";
const char* const MAP_FILES[] = {"fuzz.mdf", "size_fuzz.txt", "fuzz.PCX", "fuzz.GGG",
                                 "fuzz.TTT", "fuzz.PPP",      "fuzz.txt", "fuzz.mdf.tmp"};

struct TReader
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    u32 Take(size_t bytes)
    {
        u32 value = 0;
        for (size_t i = 0; i < bytes && at < size; ++i)
        {
            value |= u32(data[at++]) << (8 * i);
        }
        return value;
    }
    std::string Bytes(size_t count)
    {
        count = std::min(count, size - at);
        std::string out(reinterpret_cast<const char*>(data + at), count);
        at += count;
        return out;
    }
};

// The bytes repeated, or zeros without any, up to the size: made at its full size at once, then
// each copy doubles what is filled, since a header may name a map of millions of squares.
std::string Repeat(const std::string& bytes, size_t size)
{
    std::string out(size, '\0');
    if (bytes.empty() || size == 0)
    {
        return out;
    }
    size_t filled = std::min(bytes.size(), size);
    memcpy(out.data(), bytes.data(), filled);
    while (filled < size)
    {
        const size_t copy = std::min(filled, size - filled);
        memcpy(out.data() + filled, out.data(), copy);
        filled += copy;
    }
    return out;
}

void WriteMapFile(const char* name, const std::string& bytes)
{
    FILE* file = fopen((std::string("data/battle/maps/") + name).c_str(), "wb");
    if (file != nullptr)
    {
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }
}

// One square of ground over every map a header can name, so rebuilt caches hit it.
void BuildFlatGround(CBattleMap* map)
{
    const float far = 65536.0f * MAP_SQUARE_SIZE;
    const float positions[] = {0, 0, 0, far, 0, 0, far, 0, -far, 0, 0, -far};
    const float diffuse[12] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
                               0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    const u16 indices[] = {0, 1, 2, 0, 2, 3};
    map->BuildGroundMesh(4, positions, diffuse, 6, indices);
}

void WriteMapFolder(const uint8_t* data, size_t size)
{
    for (const char* name : MAP_FILES)
    {
        std::filesystem::remove(std::string("data/battle/maps/") + name);
    }
    TReader input{data, size};
    const u32 width = input.Take(2);
    const u32 height = input.Take(2);
    const u32 flags = input.Take(1);
    u32 lengths[6];
    for (u32& length : lengths)
    {
        length = input.Take(2);
    }
    TMapCacheHeader header = {width, height, flags & MAP_CACHE_COMPLETE, {}};
    std::string grids = input.Bytes(lengths[0]);
    const size_t squares = size_t(width) * height;
    // Padding only for sizes a map can have; the loader refuses the others from the header.
    const bool mapSized = width <= u32(MAX_MAP_SQUARES) && height <= u32(MAX_MAP_SQUARES);
    if ((flags & 2) && mapSized)
    {
        grids = Repeat(grids, 8 * (size_t(width) + 1) * (height + 1));
    }
    WriteMapFile("fuzz.mdf",
                 std::string(reinterpret_cast<const char*>(&header), sizeof(header)) + grids);
    const std::string sizeText = input.Bytes(lengths[1]);
    if (flags & 16)
    {
        WriteMapFile("size_fuzz.txt", sizeText);
    }
    const std::string picture = input.Bytes(lengths[2]);
    if (flags & 32)
    {
        WriteMapFile("fuzz.PCX", picture);
    }
    const std::string grass = input.Bytes(lengths[3]);
    if (flags & 64)
    {
        WriteMapFile("fuzz.GGG", grass);
    }
    std::string trees = input.Bytes(lengths[4]);
    if ((flags & 4) && mapSized)
    {
        trees = Repeat(trees, 8 * squares);
    }
    if (!trees.empty())
    {
        WriteMapFile("fuzz.TTT", trees);
    }
    std::string passability = input.Bytes(lengths[5]);
    if ((flags & 8) && mapSized)
    {
        const size_t tiles =
            width >= 128 && height >= 128 ? size_t((width - 128) / 8) * ((height - 128) / 8) : 0;
        passability = Repeat(passability, tiles);
    }
    if (!passability.empty())
    {
        WriteMapFile("fuzz.PPP", passability);
    }
    if (flags & 128)
    {
        WriteMapFile("fuzz.txt", input.Bytes(size));
    }
}

// The map folder, the working folder while an input runs.
std::filesystem::path gFolder;
// Where the fuzzer was started; crash inputs are saved there.
std::filesystem::path gStartFolder;
std::string gArtifactFlag;
std::vector<char*> gArguments;

void RemoveFolder()
{
    std::error_code error;
    std::filesystem::current_path(gStartFolder, error);
    std::filesystem::remove_all(gFolder, error);
}

// Saves crash inputs where the fuzzer was started, not in the map folder, unless told otherwise.
void AddArtifactPrefix(int* argc, char*** argv)
{
    for (int i = 1; i < *argc; ++i)
    {
        if (std::string((*argv)[i]).rfind("-artifact_prefix=", 0) == 0)
        {
            return;
        }
    }
    gArtifactFlag = "-artifact_prefix=" + gStartFolder.string() + "/";
    gArguments.assign(*argv, *argv + *argc);
    gArguments.push_back(gArtifactFlag.data());
    gArguments.push_back(nullptr);
    *argc += 1;
    *argv = gArguments.data();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    InitFuzzing();
    gStartFolder = std::filesystem::current_path();
    AddArtifactPrefix(argc, argv);
    gFolder =
        std::filesystem::temp_directory_path() / ("vandre_map_fuzz_" + std::to_string(getpid()));
    std::filesystem::create_directories(gFolder / "data" / "battle" / "maps");
    atexit(RemoveFolder);
    InstallMapLighting();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < HEADER_BYTES)
    {
        return 0;
    }
    std::filesystem::current_path(gFolder);
    WriteMapFolder(data, size);
    CBattleMap map;
    snprintf(map.mName, sizeof(map.mName), "%s", MAP_NAME);
    RunFuzzBody(
        [&]()
        {
            BuildFlatGround(&map);
            map.LoadHeightCache();
            map.LowerMap();
            map.LoadGrids();
            map.BuildOrderTileMeshes();
            map.ShowTerrainMap();
            CLighting lighting("data\\battle\\maps\\fuzz.txt");
        });
    map.Free();
    std::filesystem::current_path(gStartFolder);
    return 0;
}
