// Small image files made by the tests: an uncompressed 32-bit TGA of one colour and a DDS (a
// texture or a cube) with a mip chain, written into the test's folder.
#pragma once

#include "common/test_support.h"
#include "platform/d3dx9/dds_file.h"

#include <string>
#include <vector>

namespace test
{
inline std::string MakeTgaFile(u32 width, u32 height, u8 fill)
{
    std::string file(18, '\0');
    file[2] = 2;
    file[12] = static_cast<char>(width);
    file[13] = static_cast<char>(width >> 8);
    file[14] = static_cast<char>(height);
    file[15] = static_cast<char>(height >> 8);
    file[16] = 32;
    file.append(static_cast<size_t>(width) * height * 4, static_cast<char>(fill));
    return file;
}

// Every byte of a level is the level's number, plus 16 times the face's in a cube.
inline std::string MakeDdsFile(u32 edge, u32 format, u32 levels, bool cube = false)
{
    std::vector<u8> header = MakeDdsHeader(edge, edge, format, levels, cube);
    std::string file(header.begin(), header.end());
    for (u32 face = 0; face < (cube ? DDS_CUBE_FACES : 1); ++face)
    {
        for (u32 level = 0; level < levels; ++level)
        {
            u32 size = edge >> level ? edge >> level : 1;
            file.append(DdsLevelSize(format, size, size), static_cast<char>(face * 16 + level));
        }
    }
    return file;
}

// Writes a file below the folder, making its folders first ("Data/Tex/A.tga").
inline void WriteImage(const TempFolder& folder, const std::string& name, const std::string& bytes)
{
    size_t slash = name.rfind('/');
    if (slash != std::string::npos)
    {
        MakeFolders(folder / name.substr(0, slash));
    }
    WriteWholeFile(folder / name, bytes);
}
} // namespace test
