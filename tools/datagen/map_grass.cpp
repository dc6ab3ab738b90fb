// The grass atlas of the bundled battle maps, "N-grass.DDS" in the map texture folder: four
// quadrants of 2 x 2 tuft pictures, the tufts of grass type g in quadrant g (1 short grass, 2
// meadow grass with flowers, 3 standing wheat; quadrant 0 is empty, as type 0 is no grass). A
// tuft stands just above the clear margin at the bottom of its picture; what is not blade is
// clear. The margin round every picture keeps a neighbour's roots from bleeding into a tuft's
// top edge when the texture is filtered and mipmapped.
#include "map_grass.h"

#include "map_landscapes.h"
#include "map_noise.h"
#include "platform/d3dx9/dds_file.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr int ATLAS_SIZE = 256;
constexpr int PICTURE_SIZE = ATLAS_SIZE / 4;
constexpr int PICTURE_MARGIN = 4;
constexpr int TUFT_SPACE = PICTURE_SIZE - 2 * PICTURE_MARGIN;

struct TGrassStyle
{
    int blades;
    float minHeight; // of the picture
    float maxHeight;
    float lean;    // how far a blade bends, in pixels at its tip
    uint32_t root; // 0x00RRGGBB at the foot of a blade
    uint32_t tip;
    int flowers; // dots of colour near the tips
    bool ears;   // a heavier head on every stalk
};

const TGrassStyle STYLES[3] = {
    {26, 0.35f, 0.6f, 5, 0x2E4A1C, 0x7FA648, 0, false},
    {20, 0.55f, 0.95f, 9, 0x34521E, 0x94B058, 5, false},
    {16, 0.75f, 0.98f, 3, 0x8C7432, 0xE0C878, 0, true},
};

const uint32_t FLOWER_COLOURS[] = {0xF2E24A, 0xF4F0E8, 0xB080D0};

// Blends a pixel of the picture toward the colour by the coverage.
void Plot(std::vector<uint32_t>* atlas, int x, int y, uint32_t colour, float coverage)
{
    if (x < 0 || y < 0 || x >= ATLAS_SIZE || y >= ATLAS_SIZE || coverage <= 0)
    {
        return;
    }
    uint32_t& pixel = (*atlas)[size_t(y) * ATLAS_SIZE + x];
    const float alpha = float(pixel >> 24) / 255;
    const float out = std::min(1.0f, alpha + coverage * (1 - alpha));
    pixel = (uint32_t(out * 255) << 24) | MixColour(pixel & 0xFFFFFF, colour, coverage);
}

void DrawBlade(std::vector<uint32_t>* atlas, int left, int top, float x, float height, float lean,
               const TGrassStyle& style)
{
    const int steps = int(height) + 1;
    for (int i = 0; i <= steps; ++i)
    {
        const float t = float(i) / steps;
        const float bx = x + lean * t * t;
        const float by = PICTURE_SIZE - 1 - PICTURE_MARGIN - t * height;
        const float width = 1.4f * (1 - t) + 0.4f;
        const uint32_t colour = MixColour(style.root, style.tip, t);
        for (int dx = -2; dx <= 2; ++dx)
        {
            const float coverage = std::clamp(width - std::fabs(float(dx)), 0.0f, 1.0f);
            Plot(atlas, left + int(bx) + dx, top + int(by), colour, coverage);
        }
    }
    if (style.ears)
    {
        for (int i = 0; i < 7; ++i)
        {
            const float ey = PICTURE_SIZE - 1 - PICTURE_MARGIN - height + float(i);
            Plot(atlas, left + int(x + lean) + (i % 2), top + int(ey), 0xD8B050, 1.0f);
            Plot(atlas, left + int(x + lean) - (i % 2), top + int(ey), 0xC8A040, 0.8f);
        }
    }
}

void DrawTuft(std::vector<uint32_t>* atlas, int left, int top, const TGrassStyle& style,
              uint32_t seed)
{
    for (int blade = 0; blade < style.blades; ++blade)
    {
        const float x = PICTURE_SIZE * (0.25f + 0.5f * CellRandom(seed, blade, 0));
        const float height =
            TUFT_SPACE * Mix(style.minHeight, style.maxHeight, CellRandom(seed, blade, 1));
        const float lean = style.lean * (2 * CellRandom(seed, blade, 2) - 1);
        DrawBlade(atlas, left, top, x, height, lean, style);
    }
    for (int flower = 0; flower < style.flowers; ++flower)
    {
        const int x = int(PICTURE_SIZE * (0.25f + 0.5f * CellRandom(seed, flower, 3)));
        const int y = int(PICTURE_SIZE * (0.15f + 0.35f * CellRandom(seed, flower, 4)));
        const uint32_t colour = FLOWER_COLOURS[flower % 3];
        for (int dy = -1; dy <= 1; ++dy)
        {
            for (int dx = -1; dx <= 1; ++dx)
            {
                Plot(atlas, left + x + dx, top + y + dy, colour, dx == 0 || dy == 0 ? 1.0f : 0.5f);
            }
        }
    }
}
} // namespace

std::string GrassAtlas(uint32_t seed)
{
    std::vector<uint32_t> atlas(size_t(ATLAS_SIZE) * ATLAS_SIZE, 0);
    for (int type = 1; type <= 3; ++type)
    {
        const int quadrantX = (type & 1) * ATLAS_SIZE / 2;
        const int quadrantY = (type >> 1) * ATLAS_SIZE / 2;
        for (int picture = 0; picture < 4; ++picture)
        {
            DrawTuft(&atlas, quadrantX + (picture & 1) * PICTURE_SIZE,
                     quadrantY + (picture >> 1) * PICTURE_SIZE, STYLES[type - 1],
                     seed + uint32_t(type * 16 + picture));
        }
    }
    const std::vector<u8> header =
        MakeDdsHeader(ATLAS_SIZE, ATLAS_SIZE, DDS_FORMAT_A8R8G8B8, 1, false);
    std::string file(header.begin(), header.end());
    for (uint32_t pixel : atlas)
    {
        // Blue, green, red, alpha.
        file.push_back(char(pixel & 0xFF));
        file.push_back(char((pixel >> 8) & 0xFF));
        file.push_back(char((pixel >> 16) & 0xFF));
        file.push_back(char(pixel >> 24));
    }
    return file;
}
