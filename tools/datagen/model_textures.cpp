// The model generators' canvas.
#include "model_textures.h"

#include "image_writers.h"

#include <algorithm>

namespace
{
// Shift is 0, 8 or 16 here; with 0xFF2F5FD0 a shift of 8 gives 0x5F.
uint32_t Channel(uint32_t colour, int shift)
{
    return (colour >> shift) & 0xFFu;
}

// Adds one delta to all three colour channels and keeps the alpha byte. Clamping stops a channel
// from wrapping: 250 with a delta of 10 gives 255, not 4.
uint32_t Shift(uint32_t colour, int delta)
{
    uint32_t result = colour & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
    {
        const int value = std::clamp(static_cast<int>(Channel(colour, shift)) + delta, 0, 255);
        result |= static_cast<uint32_t>(value) << shift;
    }
    return result;
}
} // namespace

CCanvas::CCanvas(int edge, uint32_t colour) : mEdge(edge), mImage(MakeImage(edge, colour)) {}

void CCanvas::Fill(int x, int y, int width, int height, uint32_t colour)
{
    // The bounds are cut to the canvas, so a rectangle partly or wholly outside paints only what
    // overlaps.
    for (int row = std::max(y, 0); row < std::min(y + height, mEdge); ++row)
    {
        for (int column = std::max(x, 0); column < std::min(x + width, mEdge); ++column)
        {
            At(column, row) = colour;
        }
    }
}

void CCanvas::Disc(float cx, float cy, float radius, uint32_t colour)
{
    for (int row = 0; row < mEdge; ++row)
    {
        for (int column = 0; column < mEdge; ++column)
        {
            // Distances are taken from pixel centres: with cx at 16, columns 15 and 16 both lie
            // 0.5 away, so the disc is symmetric.
            const float dx = column + 0.5f - cx;
            const float dy = row + 0.5f - cy;
            if (dx * dx + dy * dy <= radius * radius)
            {
                At(column, row) = colour;
            }
        }
    }
}

void CCanvas::Grain(int x, int y, int width, int height, int amount, uint32_t seed)
{
    for (int row = std::max(y, 0); row < std::min(y + height, mEdge); ++row)
    {
        for (int column = std::max(x, 0); column < std::min(x + width, mEdge); ++column)
        {
            // A linear congruential step whose unsigned overflow wraps by definition. Only pixels
            // inside the canvas advance the seed, so clipping changes the pattern.
            seed = seed * 214013u + 2531011u;
            // An amount of 10 takes the remainder by 21, 0 to 20, and so gives a delta of -10 to
            // 10.
            const int delta =
                static_cast<int>((seed >> 16) % static_cast<uint32_t>(2 * amount + 1)) - amount;
            At(column, row) = Shift(At(column, row), delta);
        }
    }
}

// Unlike Fill this does not clip, so the rectangle has to lie within the canvas.
void CCanvas::Outline(int x, int y, int width, int height, int darken)
{
    for (int column = x; column < x + width; ++column)
    {
        At(column, y) = Shift(At(column, y), -darken);
        At(column, y + height - 1) = Shift(At(column, y + height - 1), -darken);
    }
    // Starts and ends one row in, because the rows above already darkened the corners.
    for (int row = y + 1; row < y + height - 1; ++row)
    {
        At(x, row) = Shift(At(x, row), -darken);
        At(x + width - 1, row) = Shift(At(x + width - 1, row), -darken);
    }
}

void CCanvas::Paste(const CCanvas& source, int x, int y)
{
    for (int row = 0; row < source.mEdge; ++row)
    {
        for (int column = 0; column < source.mEdge; ++column)
        {
            At(x + column, y + row) =
                source.mImage.argb[size_t(row) * size_t(source.mEdge) + size_t(column)];
        }
    }
}

bool CCanvas::Save(const TDataGenContext& context, const std::string& relative, bool alpha) const
{
    return WriteOutputFile(context.mOutput / relative,
                           alpha ? EncodeTga(mImage) : EncodeTga(mEdge, mEdge, mImage.argb, false));
}
