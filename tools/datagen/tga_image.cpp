// Square images and their TGA encoding.
#include "tga_image.h"

#include <algorithm>

namespace
{
constexpr size_t TGA_HEADER_SIZE = 18;
constexpr char TGA_TRUE_COLOUR = 2;
constexpr char TGA_BITS_PER_PIXEL = 32;
// 8 alpha bits, rows from the top.
constexpr char TGA_DESCRIPTOR = 0x28;
} // namespace

TImage MakeImage(int size, uint32_t fill)
{
    return TImage{size, std::vector<uint32_t>(size_t(size) * size_t(size), fill)};
}

uint32_t Argb(int a, int r, int g, int b)
{
    auto c = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

std::string EncodeTga(const TImage& image)
{
    std::string out(TGA_HEADER_SIZE, '\0');
    out[2] = TGA_TRUE_COLOUR;
    out[12] = char(image.size & 0xFF);
    out[13] = char(image.size >> 8);
    out[14] = char(image.size & 0xFF);
    out[15] = char(image.size >> 8);
    out[16] = TGA_BITS_PER_PIXEL;
    out[17] = TGA_DESCRIPTOR;
    out.reserve(TGA_HEADER_SIZE + image.argb.size() * 4);
    for (uint32_t pixel : image.argb)
    {
        out.push_back(char(pixel & 0xFF));
        out.push_back(char((pixel >> 8) & 0xFF));
        out.push_back(char((pixel >> 16) & 0xFF));
        out.push_back(char(pixel >> 24));
    }
    return out;
}
