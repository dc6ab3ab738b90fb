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
// The colour with its red, green and blue scaled by the factor.
uint32_t Shade(uint32_t colour, float factor);

// Fill the pixels whose centres lie inside the shape.
void FillCircle(TImage& image, float cx, float cy, float radius, uint32_t colour);
void FillRect(TImage& image, float x0, float y0, float x1, float y1, uint32_t colour);
// A polygon of count points (x, y pairs), by the even-odd rule.
void FillPolygon(TImage& image, const float* points, int count, uint32_t colour);
// A stroke of the given width between two points, with round ends.
void DrawLine(TImage& image, float x0, float y0, float x1, float y1, float width, uint32_t colour);

// The 2 x 2 sheet of a button's states from one picture, as buttons draw their texture: as
// drawn, lighter when hovered, darker when pressed, grey when disabled; alpha kept.
TImage ButtonStateSheet(const TImage& picture);

std::string EncodeTga(const TImage& image);
