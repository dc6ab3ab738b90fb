// Square 32-bit images the texture generators draw into, and their TGA file form (uncompressed
// true colour with 8 alpha bits, rows from the top), which the engine's TGA reader takes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TImage
{
    int size;
    std::vector<uint32_t> argb; // 0xAARRGGBB, rows from the top
    uint32_t& At(int x, int y) { return argb[size_t(y) * size_t(size) + size_t(x)]; }
};

TImage MakeImage(int size, uint32_t fill);
// A colour from four channels, each kept within 0 to 255.
uint32_t Argb(int a, int r, int g, int b);
std::string EncodeTga(const TImage& image);
