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
//   "DATA\GFX\DAMAGETEXTURE.tga"         the damage marks, drawn added onto the picture: icons in
//                                        the top row of an 8 x 8 grid (a skull for a kill, crossed
//                                        swords, an arrow, a shield, a star, a banner, a heart and
//                                        a warning mark), and the digits 0 to 9 in the band
//                                        v = 0.625 .. 0.75, digit d from texel 20 d + 2.5 to
//                                        20 d + 17.5. Grey on black: the marks' colours tint them.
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

// The icons of the marks' top row, grey on black, in the cell whose top left is (x0, y0).
void Icon(TImage& image, int index, float x0, float y0)
{
    const float s = float(MARK_CELL);
    const uint32_t white = Argb(255, 235, 235, 235);
    const uint32_t black = Argb(255, 0, 0, 0);
    auto X = [&](float f) { return x0 + f * s; };
    auto Y = [&](float f) { return y0 + f * s; };
    switch (index)
    {
    case 0: // a skull
        FillCircle(image, X(0.5f), Y(0.42f), 0.3f * s, white);
        FillRect(image, X(0.33f), Y(0.55f), X(0.67f), Y(0.85f), white);
        FillCircle(image, X(0.38f), Y(0.42f), 0.09f * s, black);
        FillCircle(image, X(0.62f), Y(0.42f), 0.09f * s, black);
        FillRect(image, X(0.46f), Y(0.66f), X(0.49f), Y(0.85f), black);
        FillRect(image, X(0.53f), Y(0.66f), X(0.56f), Y(0.85f), black);
        break;
    case 1: // crossed swords
        DrawLine(image, X(0.2f), Y(0.2f), X(0.8f), Y(0.8f), 0.08f * s, white);
        DrawLine(image, X(0.8f), Y(0.2f), X(0.2f), Y(0.8f), 0.08f * s, white);
        DrawLine(image, X(0.55f), Y(0.75f), X(0.75f), Y(0.55f), 0.06f * s, white);
        DrawLine(image, X(0.45f), Y(0.75f), X(0.25f), Y(0.55f), 0.06f * s, white);
        break;
    case 2: // an arrow
    {
        DrawLine(image, X(0.15f), Y(0.85f), X(0.75f), Y(0.25f), 0.06f * s, white);
        const float head[6] = {X(0.85f), Y(0.15f), X(0.62f), Y(0.24f), X(0.76f), Y(0.38f)};
        FillPolygon(image, head, 3, white);
        break;
    }
    case 3: // a shield
    {
        const float shield[10] = {X(0.2f), Y(0.15f), X(0.8f),  Y(0.15f), X(0.8f),
                                  Y(0.5f), X(0.5f),  Y(0.88f), X(0.2f),  Y(0.5f)};
        FillPolygon(image, shield, 5, white);
        break;
    }
    case 4: // a star
    {
        float star[20];
        for (int i = 0; i < 10; ++i)
        {
            const float a = -PI / 2 + PI * float(i) / 5.0f;
            const float r = (i % 2 == 0 ? 0.4f : 0.17f) * s;
            star[2 * i] = X(0.5f) + r * std::cos(a);
            star[2 * i + 1] = Y(0.53f) + r * std::sin(a);
        }
        FillPolygon(image, star, 10, white);
        break;
    }
    case 5: // a banner
    {
        FillRect(image, X(0.25f), Y(0.12f), X(0.31f), Y(0.9f), white);
        const float flag[8] = {X(0.31f), Y(0.15f), X(0.82f), Y(0.25f),
                               X(0.31f), Y(0.5f),  X(0.31f), Y(0.15f)};
        FillPolygon(image, flag, 4, white);
        break;
    }
    case 6: // a heart
    {
        FillCircle(image, X(0.36f), Y(0.4f), 0.17f * s, white);
        FillCircle(image, X(0.64f), Y(0.4f), 0.17f * s, white);
        const float point[6] = {X(0.2f), Y(0.47f), X(0.8f), Y(0.47f), X(0.5f), Y(0.85f)};
        FillPolygon(image, point, 3, white);
        break;
    }
    default: // a warning mark
        FillRect(image, X(0.44f), Y(0.12f), X(0.56f), Y(0.65f), white);
        FillCircle(image, X(0.5f), Y(0.8f), 0.08f * s, white);
        break;
    }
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
    for (int i = 0; i < 8; ++i)
    {
        Icon(image, i, float(i * MARK_CELL), 0.0f);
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
