// The textures of the battle's blood, dust and damage marks, drawn procedurally:
//   "DATA\BATTLE\TEXTURES\BLOOD.TGA"    the ribbon of a bleeding man: an 8 x 8 grid of cells of
//                                        dark red smears in alpha (alpha-tested), one column per
//                                        segment of the ribbon, the rows thinning and drying
//                                        toward the bottom as the ribbon ages;
//   "DATA\BATTLE\TEXTURES\BLOODFX.TGA"  the drop page, 4 x 4 tiles: a round drop, a drop with a
//                                        tail, a splatter and specks (the frames a drop runs
//                                        through), then splashes;
//   "DATA\UI\BATTLEMESH\dust.tga"      the dust that moving men kick up, which the bundled
//                                        maps' "DUST" chunks name: one soft puff of pale earth,
//                                        its shape in alpha;
//   "DATA\GFX\DAMAGETEXTURE.tga"         the damage marks, drawn added onto the picture: the kill
//                                        marks in an 8 x 8 grid, a row per kind of death (a skull
//                                        for a man cut down, a horseshoe over a skull for a man
//                                        ridden down) and a column per side colour, the icons
//                                        drawn in the side's colour on black (the kill marks'
//                                        vertex colour is grey, fading, so the texture holds the
//                                        colour); and the digits 0 to 9, grey, in the band
//                                        v = 0.625 .. 0.75, digit d from texel 20 d + 2.5 to
//                                        20 d + 17.5.
// Everything is deterministic.
#include "datagen.h"
#include "map_noise.h"
#include "tga_image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
constexpr float PI = 3.14159265f;
constexpr int RIBBON_SIZE = 256;
constexpr int RIBBON_CELLS = 8;
constexpr int DROP_PAGE_SIZE = 128;
constexpr int DROP_TILES = 4;
constexpr int DUST_SIZE = 64;
constexpr int MARK_SIZE = 256;
constexpr int MARK_CELL = MARK_SIZE / 8;
constexpr int DIGIT_PITCH = 20;
constexpr float DIGIT_TOP = 0.625f * MARK_SIZE;
constexpr float DIGIT_BOTTOM = 0.75f * MARK_SIZE;

// A value in [0, 1) for an integer cell of a seed.
float Hash(int x, int y, int seed)
{
    return CellRandom(uint32_t(seed), x, y);
}

// Smooth value noise in [0, 1) of a seed.
float Noise(float x, float y, int seed)
{
    return ValueNoise(uint32_t(seed), x, y);
}

uint32_t BloodColour(float shade)
{
    return Argb(255, int(70 + 90 * shade), int(4 + 10 * shade), int(6 + 8 * shade));
}

// Row r of the ribbon: a smear along the cell's middle that narrows and breaks up with r. The
// noise runs on across the cells of a row, so the segments of a ribbon join.
TImage Ribbon()
{
    TImage image = MakeImage(RIBBON_SIZE, 0x00000000);
    const int cell = RIBBON_SIZE / RIBBON_CELLS;
    for (int y = 0; y < RIBBON_SIZE; ++y)
    {
        const int row = y / cell;
        const float across = (float(y % cell) + 0.5f) / float(cell) * 2.0f - 1.0f;
        const float age = float(row) / float(RIBBON_CELLS - 1);
        for (int x = 0; x < RIBBON_SIZE; ++x)
        {
            const float along = float(x) / 16.0f;
            const float edge =
                0.85f - 0.45f * age + 0.25f * (Noise(along, float(row) * 7.0f, 11) - 0.5f);
            const float holes = Noise(float(x) / 6.0f, float(y) / 6.0f, 23);
            if (std::fabs(across) < edge && holes > 0.15f + 0.5f * age)
            {
                const float shade = 0.35f + 0.5f * Noise(float(x) / 4.0f, float(y) / 4.0f, 5);
                image.At(x, y) = BloodColour(shade * (1.0f - 0.45f * age));
            }
        }
    }
    return image;
}

// A blob of blood with a little shine, at (cx, cy) in pixels of the page.
void Blob(TImage& image, float cx, float cy, float radius)
{
    FillCircle(image, cx, cy, radius, BloodColour(0.55f));
    FillCircle(image, cx - 0.3f * radius, cy - 0.3f * radius, 0.3f * radius, BloodColour(0.95f));
}

TImage DropPage()
{
    TImage image = MakeImage(DROP_PAGE_SIZE, 0x00000000);
    const float tile = float(DROP_PAGE_SIZE) / DROP_TILES;
    for (int t = 0; t < DROP_TILES * DROP_TILES; ++t)
    {
        const float x0 = float(t % DROP_TILES) * tile;
        const float y0 = float(t / DROP_TILES) * tile;
        const float cx = x0 + tile / 2;
        const float cy = y0 + tile / 2;
        switch (t % 4)
        {
        case 0: // a round drop
            Blob(image, cx, cy, 0.3f * tile);
            break;
        case 1: // a drop with its tail
            DrawLine(image, cx, cy + 0.05f * tile, cx + 0.1f * tile, cy - 0.35f * tile,
                     0.16f * tile, BloodColour(0.45f));
            Blob(image, cx, cy + 0.1f * tile, 0.22f * tile);
            break;
        case 2: // a splatter
            Blob(image, cx, cy, 0.18f * tile);
            for (int i = 0; i < 7; ++i)
            {
                const float a = 2.0f * PI * (float(i) + Hash(i, t, 3)) / 7.0f;
                const float r = (0.25f + 0.15f * Hash(i, t, 4)) * tile;
                DrawLine(image, cx, cy, cx + r * std::cos(a), cy + r * std::sin(a), 0.06f * tile,
                         BloodColour(0.5f));
                FillCircle(image, cx + r * std::cos(a), cy + r * std::sin(a), 0.05f * tile,
                           BloodColour(0.6f));
            }
            break;
        default: // specks
            for (int i = 0; i < 6; ++i)
            {
                FillCircle(image, x0 + tile * (0.2f + 0.6f * Hash(i, t, 7)),
                           y0 + tile * (0.2f + 0.6f * Hash(i, t, 8)),
                           tile * (0.05f + 0.05f * Hash(i, t, 9)), BloodColour(0.5f));
            }
            break;
        }
    }
    return image;
}

TImage DustPuff()
{
    TImage image = MakeImage(DUST_SIZE, 0x00000000);
    for (int y = 0; y < DUST_SIZE; ++y)
    {
        for (int x = 0; x < DUST_SIZE; ++x)
        {
            const float u = (float(x) + 0.5f) / DUST_SIZE * 2.0f - 1.0f;
            const float v = (float(y) + 0.5f) / DUST_SIZE * 2.0f - 1.0f;
            const float billow = 0.75f + 0.35f * Noise(float(x) / 8.0f, float(y) / 8.0f, 31);
            const float fall = std::clamp(1.0f - std::sqrt(u * u + v * v) / billow, 0.0f, 1.0f);
            const float shade = 0.85f + 0.15f * Noise(float(x) / 5.0f, float(y) / 5.0f, 37);
            image.At(x, y) = Argb(int(200.0f * fall * fall), int(196 * shade), int(178 * shade),
                                  int(142 * shade));
        }
    }
    return image;
}

// The colours of the sides' marks by column: a dying man's mark takes the column of his side's
// UI colour index, two further right when he fights on the away side against his own colour.
// They are the minimap colours of the bundled sides (data\SIDES.TXT): Aldermark's blue,
// Nordhaven's red, Saremi's ochre, then the away colours of Nordhaven and Saremi; the last
// three columns are grey.
constexpr uint32_t MARK_COLOURS[8] = {0xFF2255DD, 0xFFCC3322, 0xFFDDAA22, 0xFFFF9988,
                                      0xFFFFEE99, 0xFFC8C8C8, 0xFFC8C8C8, 0xFFC8C8C8};
constexpr int KILL_ROW = 0;
constexpr int TRAMPLE_ROW = 1;

// A skull in the cell whose top left is (x0, y0); black shows nothing when the mark is added.
void Skull(TImage& image, float x0, float y0, float scale, uint32_t colour)
{
    const float s = float(MARK_CELL) * scale;
    const uint32_t black = Argb(255, 0, 0, 0);
    auto X = [&](float f) { return x0 + f * s; };
    auto Y = [&](float f) { return y0 + f * s; };
    FillCircle(image, X(0.5f), Y(0.42f), 0.3f * s, colour);
    FillRect(image, X(0.33f), Y(0.55f), X(0.67f), Y(0.85f), colour);
    FillCircle(image, X(0.38f), Y(0.42f), 0.09f * s, black);
    FillCircle(image, X(0.62f), Y(0.42f), 0.09f * s, black);
    FillRect(image, X(0.46f), Y(0.66f), X(0.49f), Y(0.85f), black);
    FillRect(image, X(0.53f), Y(0.66f), X(0.56f), Y(0.85f), black);
}

// A horseshoe over a small skull: a man ridden down.
void Trampled(TImage& image, float x0, float y0, uint32_t colour)
{
    const float s = float(MARK_CELL);
    constexpr int STEPS = 9;
    float last[2] = {};
    for (int i = 0; i <= STEPS; ++i)
    {
        const float a = PI * (1.0f + float(i) / STEPS) - PI / 2; // round the top, left to right
        const float at[2] = {x0 + s * (0.5f + 0.32f * std::sin(a)),
                             y0 + s * (0.45f + 0.3f * std::cos(a))};
        if (i > 0)
        {
            DrawLine(image, last[0], last[1], at[0], at[1], 0.1f * s, colour);
        }
        last[0] = at[0];
        last[1] = at[1];
    }
    DrawLine(image, x0 + 0.18f * s, y0 + 0.45f * s, x0 + 0.2f * s, y0 + 0.88f * s, 0.1f * s,
             colour);
    DrawLine(image, x0 + 0.82f * s, y0 + 0.45f * s, x0 + 0.8f * s, y0 + 0.88f * s, 0.1f * s,
             colour);
    Skull(image, x0 + 0.25f * s, y0 + 0.3f * s, 0.5f, colour);
}

// The seven segments of each digit: top, upper right, lower right, bottom, lower left, upper
// left, middle.
constexpr uint8_t SEGMENTS[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

void Digit(TImage& image, int digit)
{
    const uint32_t white = Argb(255, 240, 240, 240);
    const float left = float(DIGIT_PITCH * digit) + 4.5f;
    const float right = left + 11.0f;
    const float top = DIGIT_TOP + 4.0f;
    const float bottom = DIGIT_BOTTOM - 4.0f;
    const float middle = (top + bottom) / 2;
    const float width = 3.0f;
    const float ends[7][4] = {{left, top, right, top},        {right, top, right, middle},
                              {right, middle, right, bottom}, {left, bottom, right, bottom},
                              {left, middle, left, bottom},   {left, top, left, middle},
                              {left, middle, right, middle}};
    for (int s = 0; s < 7; ++s)
    {
        if (SEGMENTS[digit] & (1 << s))
        {
            DrawLine(image, ends[s][0], ends[s][1], ends[s][2], ends[s][3], width, white);
        }
    }
}

TImage DamageMarks()
{
    TImage image = MakeImage(MARK_SIZE, Argb(255, 0, 0, 0));
    for (int column = 0; column < 8; ++column)
    {
        const float x = float(column * MARK_CELL);
        Skull(image, x, float(KILL_ROW * MARK_CELL), 1.0f, MARK_COLOURS[column]);
        Trampled(image, x, float(TRAMPLE_ROW * MARK_CELL), MARK_COLOURS[column]);
    }
    for (int d = 0; d < 10; ++d)
    {
        Digit(image, d);
    }
    return image;
}
} // namespace

bool GenerateBattleTextures(const TDataGenContext& context)
{
    const auto textures = context.mOutput / "data" / "battle" / "textures";
    return WriteOutputFile(textures / "BLOOD.TGA", EncodeTga(Ribbon())) &&
           WriteOutputFile(textures / "BLOODFX.TGA", EncodeTga(DropPage())) &&
           WriteOutputFile(context.mOutput / "data" / "ui" / "BATTLEMESH" / "dust.tga",
                           EncodeTga(DustPuff())) &&
           WriteOutputFile(context.mOutput / "data" / "GFX" / "DAMAGETEXTURE.tga",
                           EncodeTga(DamageMarks()));
}
