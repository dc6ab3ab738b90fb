// The texture pages of the particle effects, drawn procedurally: for each set an additive page
// of glows, sparks, rings, flames and streaks (grey shapes on black, tinted by each particle's
// colour and added to the picture) and an alpha-blended page of smoke puffs, wisps, dust,
// debris and drops (white with the shape in alpha). Both are 4 x 4 tiles, numbered row by row,
// which is how the effect files choose them:
//
//   additive:  0 glow      1 spark     2 ember     3 ring
//              4-7 flame (four flickers)
//              8 streak    9 flare     10 twinkle  11 soft glow
//              12-15 sparks (four jitters)
//   alpha:     0-3 smoke puffs         4-7 smoke wisps
//              8-11 dust               12-13 debris      14-15 drops
//
// The battle's set (also the squads') lies in "DATA\UI\BATTLEMESH", the UI's in
// "DATA\UI\TEXTURES". Everything is deterministic.
#include "datagen.h"
#include "tga_image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

namespace
{
constexpr int TILES = 4;
constexpr float PI = 3.14159265f;

// A shape of a tile: intensity 0 to 1 at (u, v), both from -1 to 1, v downward.
typedef std::function<float(float u, float v)> TShape;

float Saturate(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

// A repeatable hash of a lattice point to 0..1.
float Hash(int x, int y, int seed)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xFFFFu) / 65535.0f;
}

// Smooth value noise of a few octaves, 0 to 1.
float Noise(float x, float y, int seed, int octaves)
{
    float total = 0.0f;
    float weight = 0.5f;
    float sum = 0.0f;
    for (int octave = 0; octave < octaves; ++octave)
    {
        const int ix = int(std::floor(x));
        const int iy = int(std::floor(y));
        const float fx = x - float(ix);
        const float fy = y - float(iy);
        const float sx = fx * fx * (3.0f - 2.0f * fx);
        const float sy = fy * fy * (3.0f - 2.0f * fy);
        const float top =
            Hash(ix, iy, seed + octave) * (1.0f - sx) + Hash(ix + 1, iy, seed + octave) * sx;
        const float bottom = Hash(ix, iy + 1, seed + octave) * (1.0f - sx) +
                             Hash(ix + 1, iy + 1, seed + octave) * sx;
        total += weight * (top * (1.0f - sy) + bottom * sy);
        sum += weight;
        x *= 2.0f;
        y *= 2.0f;
        weight *= 0.5f;
    }
    return total / sum;
}

float Radius(float u, float v)
{
    return std::sqrt(u * u + v * v);
}

float Glow(float u, float v, float falloff)
{
    const float d = Saturate(1.0f - Radius(u, v));
    return std::pow(d, falloff);
}

// A bright core with four thin rays along the axes, turned by an angle.
float Spark(float u, float v, float angle, float rayWidth)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float ru = u * c - v * s;
    const float rv = u * s + v * c;
    const float core = std::pow(Saturate(1.0f - Radius(u, v) * 2.5f), 2.0f);
    const float ray =
        Saturate(1.0f - std::fabs(rv) / rayWidth) * std::pow(Saturate(1.0f - std::fabs(ru)), 1.5f) +
        Saturate(1.0f - std::fabs(ru) / rayWidth) * std::pow(Saturate(1.0f - std::fabs(rv)), 1.5f);
    return Saturate(core + 0.8f * ray);
}

float Ring(float u, float v)
{
    const float d = (Radius(u, v) - 0.7f) / 0.12f;
    return std::exp(-d * d) * Saturate((1.0f - Radius(u, v)) * 8.0f);
}

// A flame tongue rising from a round base near the bottom, its edge flickering with the seed.
float Flame(float u, float v, int seed)
{
    const float height = (0.8f - v) / 1.7f; // 0 at the base, 1 at the tip
    if (height < 0.0f || height > 1.0f)
    {
        return 0.0f;
    }
    constexpr float BASE = 0.3f;
    const float round = (BASE - height) / BASE;
    const float width = height < BASE ? 0.55f * std::sqrt(Saturate(1.0f - round * round))
                                      : 0.55f * std::pow((1.0f - height) / (1.0f - BASE), 1.3f);
    const float sway = (Noise(height * 2.5f - float(seed) * 0.7f, float(seed), seed, 3) - 0.5f);
    const float across = std::fabs(u - sway * 0.6f * height) / std::max(width, 0.001f);
    const float body = Saturate(1.0f - across);
    const float flicker =
        0.7f + 0.3f * Noise(u * 3.0f + 7.0f, height * 5.0f + float(seed), seed + 9, 3);
    const float heat = (1.0f - 0.55f * height) * flicker;
    return Saturate(std::pow(body, 0.6f) * heat * 1.2f);
}

float Streak(float u, float v)
{
    return Saturate(1.0f - std::fabs(v) * 7.0f) * std::pow(Saturate(1.0f - std::fabs(u)), 0.8f);
}

// Puffs: a soft disc with a ragged, noisy edge, denser in the middle and clear of the tile's
// border.
float Puff(float u, float v, int seed, float raggedness, float scale)
{
    const float r = Radius(u, v);
    const float n = Noise(u * scale + 10.0f, v * scale + 10.0f, seed, 5);
    const float edge = 0.75f + raggedness * (n - 0.5f) * 0.5f;
    const float disc = Saturate((edge - r) / edge);
    const float border = Saturate((0.98f - r) * 6.0f);
    return Saturate(std::pow(disc, 0.9f) * (0.45f + 0.8f * n) * border);
}

// An irregular chunk of a few sides.
float Chunk(float u, float v, int seed)
{
    const float angle = std::atan2(v, u);
    const float edge = 0.45f + 0.25f * Noise(angle * 1.5f + 3.0f, float(seed), seed, 2);
    return Saturate((edge - Radius(u, v)) * 12.0f);
}

float Drop(float u, float v)
{
    // Round below, pointed above.
    const float r = Radius(u, v + 0.15f) + std::max(0.0f, -v) * 0.35f;
    return Saturate((0.5f - r) * 10.0f);
}

TShape AdditiveShape(int tile)
{
    switch (tile)
    {
    case 0:
        return [](float u, float v) { return Glow(u, v, 2.2f); };
    case 1:
        return [](float u, float v) { return Spark(u, v, 0.0f, 0.06f); };
    case 2:
        return [](float u, float v) { return Glow(u * 2.2f, v * 2.2f, 1.4f); };
    case 3:
        return Ring;
    case 8:
        return Streak;
    case 9:
        return [](float u, float v)
        { return Saturate(Spark(u, v, 0.0f, 0.04f) + Spark(u, v, PI / 4.0f, 0.03f) * 0.6f); };
    case 10:
        return [](float u, float v) { return Spark(u * 1.6f, v * 1.6f, PI / 4.0f, 0.08f); };
    case 11:
        return [](float u, float v) { return Glow(u, v, 1.0f) * 0.8f; };
    default:
        break;
    }
    if (tile >= 4 && tile < 8)
    {
        return [tile](float u, float v) { return Flame(u, v, tile); };
    }
    return [tile](float u, float v)
    { return Spark(u * 1.3f, v * 1.3f, float(tile) * 0.37f, 0.07f); };
}

TShape AlphaShape(int tile)
{
    if (tile < 4)
    {
        return [tile](float u, float v) { return Puff(u, v, 100 + tile, 0.6f, 2.5f); };
    }
    if (tile < 8)
    {
        return [tile](float u, float v)
        { return Puff(u * 1.1f, v * 0.9f, 200 + tile, 1.4f, 3.5f) * 0.85f; };
    }
    if (tile < 12)
    {
        return [tile](float u, float v) { return Puff(u, v, 300 + tile, 1.0f, 7.0f) * 0.75f; };
    }
    if (tile < 14)
    {
        return [tile](float u, float v) { return Chunk(u, v, tile); };
    }
    return Drop;
}

// Draws the 16 tiles of a page; additive pages put the shape into the colour as well.
TImage DrawPage(int size, bool additive)
{
    TImage page = MakeImage(size, additive ? 0xFF000000u : 0x00FFFFFFu);
    const int tileSize = size / TILES;
    for (int tile = 0; tile < TILES * TILES; ++tile)
    {
        const TShape shape = additive ? AdditiveShape(tile) : AlphaShape(tile);
        const int left = (tile % TILES) * tileSize;
        const int top = (tile / TILES) * tileSize;
        for (int y = 0; y < tileSize; ++y)
        {
            for (int x = 0; x < tileSize; ++x)
            {
                const float u = (float(x) + 0.5f) / float(tileSize) * 2.0f - 1.0f;
                const float v = (float(y) + 0.5f) / float(tileSize) * 2.0f - 1.0f;
                const int value = int(Saturate(shape(u, v)) * 255.0f + 0.5f);
                if (additive)
                {
                    page.At(left + x, top + y) = Argb(value, value, value, value);
                }
                else
                {
                    // A little darker toward the bottom, so smoke has a lit top.
                    const int shade = 255 - int(40.0f * (v + 1.0f) / 2.0f);
                    page.At(left + x, top + y) = Argb(value, shade, shade, shade);
                }
            }
        }
    }
    return page;
}

bool WritePage(const TDataGenContext& context, const char* folder, const char* name,
               const TImage& page)
{
    return WriteOutputFile(context.mOutput / "data" / "ui" / folder / name, EncodeTga(page));
}
} // namespace

bool GenerateParticlePages(const TDataGenContext& context)
{
    constexpr int BATTLE_PAGE = 256;
    constexpr int UI_PAGE = 128;
    return WritePage(context, "BATTLEMESH", "BATTLEFX.TGA", DrawPage(BATTLE_PAGE, true)) &&
           WritePage(context, "BATTLEMESH", "BATTLESMOKE.TGA", DrawPage(BATTLE_PAGE, false)) &&
           WritePage(context, "TEXTURES", "UIFX.TGA", DrawPage(UI_PAGE, true)) &&
           WritePage(context, "TEXTURES", "UISMOKE.TGA", DrawPage(UI_PAGE, false));
}
