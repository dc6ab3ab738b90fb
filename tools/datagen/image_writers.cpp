// PCX and TGA encoders for the generated assets.
#include "image_writers.h"

namespace
{
constexpr int PCX_HEADER_SIZE = 128;
constexpr uint8_t PCX_RUN_MARK = 0xC0;
// The mark takes the two top bits of a count byte, which leaves six for the count.
constexpr int PCX_LONGEST_RUN = 0x3F;
constexpr uint8_t PCX_PALETTE_MARK = 0x0C;
constexpr int PALETTE_COLOURS = 256;
constexpr int TGA_HEADER_SIZE = 18;
constexpr uint8_t TGA_TRUE_COLOUR = 2;
constexpr uint8_t TGA_TOP_DOWN = 0x20;

// Writes the low byte first, as both formats want it: 1023 becomes FF 03. The string must already
// reach past the second byte.
void PutU16(std::string* out, size_t at, int value)
{
    (*out)[at] = static_cast<char>(value & 0xFF);
    (*out)[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// One scan line run-length coded: runs of up to 63 equal bytes, and single bytes below the run
// mark written plainly.
void EncodePcxLine(std::string* out, const uint8_t* line, int length)
{
    for (int x = 0; x < length;)
    {
        int run = 1;
        while (x + run < length && run < PCX_LONGEST_RUN && line[x + run] == line[x])
        {
            ++run;
        }
        // A single byte at or above the mark would be read as a count, so it gets a count of 1: C5
        // becomes C1 C5. Seventy bytes of 05 become FF 05 C7 05, a run of 63 and one of 7.
        if (run > 1 || line[x] >= PCX_RUN_MARK)
        {
            out->push_back(static_cast<char>(PCX_RUN_MARK | run));
        }
        out->push_back(static_cast<char>(line[x]));
        x += run;
    }
}
} // namespace

std::string EncodePcx(int width, int height, const std::vector<uint8_t>& pixels,
                      const std::vector<uint32_t>& palette)
{
    // PCX lines have an even length: a width of 5 gives 6 bytes, the last of which stays 0.
    const int lineBytes = (width + 1) & ~1;
    std::string out(PCX_HEADER_SIZE, '\0');
    out[0] = 10; // identifier
    out[1] = 5;  // version
    out[2] = 1;  // run-length coded
    out[3] = 8;  // bits a pixel
    // The header holds the last column and row, not the size.
    PutU16(&out, 8, width - 1);
    PutU16(&out, 10, height - 1);
    PutU16(&out, 12, 72);
    PutU16(&out, 14, 72);
    out[65] = 1; // planes
    PutU16(&out, 66, lineBytes);
    PutU16(&out, 68, 1); // colour palette
    std::vector<uint8_t> line(static_cast<size_t>(lineBytes), 0);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            line[static_cast<size_t>(x)] = pixels[static_cast<size_t>(y) * width + x];
        }
        EncodePcxLine(&out, line.data(), lineBytes);
    }
    out.push_back(static_cast<char>(PCX_PALETTE_MARK));
    // All 256 entries are written, since readers look for the palette at a fixed distance from the
    // end; missing colours become black.
    for (int i = 0; i < PALETTE_COLOURS; ++i)
    {
        const uint32_t colour = i < static_cast<int>(palette.size()) ? palette[i] : 0;
        out.push_back(static_cast<char>((colour >> 16) & 0xFF));
        out.push_back(static_cast<char>((colour >> 8) & 0xFF));
        out.push_back(static_cast<char>(colour & 0xFF));
    }
    return out;
}

// The pixels go out in the order given, top row first as the descriptor states, and must number
// width times height.
std::string EncodeTga(int width, int height, const std::vector<uint32_t>& pixels, bool alpha)
{
    std::string out(TGA_HEADER_SIZE, '\0');
    out[2] = static_cast<char>(TGA_TRUE_COLOUR);
    PutU16(&out, 12, width);
    PutU16(&out, 14, height);
    out[16] = static_cast<char>(alpha ? 32 : 24);
    // The low bits tell how many alpha bits a pixel has.
    out[17] = static_cast<char>(TGA_TOP_DOWN | (alpha ? 8 : 0));
    out.reserve(out.size() + pixels.size() * (alpha ? 4 : 3));
    for (uint32_t colour : pixels)
    {
        // TGA stores blue first: 0xFFD6B05C becomes 5C B0 D6, then FF if alpha is kept.
        out.push_back(static_cast<char>(colour & 0xFF));
        out.push_back(static_cast<char>((colour >> 8) & 0xFF));
        out.push_back(static_cast<char>((colour >> 16) & 0xFF));
        if (alpha)
        {
            out.push_back(static_cast<char>(colour >> 24));
        }
    }
    return out;
}
