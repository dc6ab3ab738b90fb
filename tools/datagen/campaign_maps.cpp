// The campaign maps: for every campaign of the data set its area image "areas.pcx" (the land cut
// into numbered areas around the places its quests name), its ground (a map model "map.gr2" with
// its height cache "heights.dat", or a heights image "heights.tga"), the painted map "map.tga",
// the cloud atlas "clouds.tga" and the wheel's icon "ICON.TGA". A campaign's land is one seeded
// description: rolling lowland from noise, a band of mountains with a pass through it, sea
// around the coast, bumps of land under every place, and a river; everything is sampled from it,
// so each build writes the same files.
#include "datagen.h"
#include "gltf_writer.h"
#include "image_writers.h"
#include "map_noise.h"
#include "tga_image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The area image's size each way (the campaign view needs it at least as tall as wide, rounded
// up to a power of two).
constexpr int MAP_SIZE = 256;
constexpr int TEXTURE_SIZE = 512;
constexpr int CLOUD_CELL = 128;
constexpr int ICON_SIZE = 64;
// The map model: a vertex every few pixels.
constexpr int MODEL_STEP = 4;
// World height of a heights-image value, as the campaign view scales it.
constexpr float HEIGHT_SCALE = 0.2f;
constexpr float SEA_LEVEL = 0.32f;
// Pixels farther than this from every place belong to no area.
constexpr float AREA_REACH = 62.0f;

struct TPlace
{
    int area;
    float x, y; // pixels
};

struct TCampaignMap
{
    const char* folder;
    uint32_t seed;
    bool model;      // map.gr2 and heights.dat, else heights.tga
    float mountainY; // the middle of the mountain band, in pixels; 0 for none
    float passX;     // where the pass crosses it
    float riverY;    // the river's course across the map, in pixels; 0 for none
    uint32_t banner; // the icon's colour, 0x00RRGGBB
    char charge;     // what the icon's shield bears: see DrawCharge
    std::vector<TPlace> places;
};

const TCampaignMap CAMPAIGN_MAPS[] = {
    {"northmarch",
     0xCA4E0001u,
     true,
     78.0f,
     128.0f,
     156.0f,
     0x2F5FD0,
     'T',
     {{1, 128, 218},
      {2, 122, 160},
      {3, 62, 124},
      {4, 184, 188},
      {5, 206, 118},
      {6, 128, 84},
      {7, 120, 32},
      {8, 56, 196}}},
    {"@tutorial",
     0xCA4E0002u,
     true,
     0.0f,
     0.0f,
     132.0f,
     0x3A9A4A,
     'S',
     {{1, 128, 180}, {2, 104, 124}, {3, 156, 74}}},
    {"$skirmish",
     0xCA4E0003u,
     false,
     0.0f,
     0.0f,
     0.0f,
     0xD0A020,
     'X',
     {{1, 78, 150}, {2, 130, 78}, {3, 182, 154}}},
    {"#duel",
     0xCA4E0004u,
     false,
     128.0f,
     128.0f,
     0.0f,
     0xC03020,
     'V',
     {{1, 72, 176}, {2, 128, 128}, {3, 184, 76}}},
};

uint32_t Rgb(int r, int g, int b)
{
    return (uint32_t(std::clamp(r, 0, 255)) << 16) | (uint32_t(std::clamp(g, 0, 255)) << 8) |
           uint32_t(std::clamp(b, 0, 255));
}

uint32_t MixRgb(uint32_t a, uint32_t b, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    uint32_t out = 0;
    for (int shift = 16; shift >= 0; shift -= 8)
    {
        const float value = Mix(float((a >> shift) & 0xFF), float((b >> shift) & 0xFF), t);
        out |= uint32_t(std::clamp(int(std::lround(value)), 0, 255)) << shift;
    }
    return out;
}

// The river's distance from a point: it winds across the map from west to east.
float RiverDistance(const TCampaignMap& map, float x, float y)
{
    if (map.riverY <= 0)
    {
        return 1e9f;
    }
    const float course = map.riverY + 10.0f * std::sin(x * 0.045f) + 5.0f * std::sin(x * 0.13f);
    return std::fabs(y - course);
}

// The land's height at a pixel, 0 (deep sea) to 1 (peaks); sea below SEA_LEVEL.
float Land(const TCampaignMap& map, float x, float y)
{
    // An island whose coast wanders in and out around the middle of the map.
    const float half = 0.5f * MAP_SIZE;
    const float reach = std::hypot(x - half, y - half) / (half - 8) +
                        0.32f * (FractalNoise(map.seed, x / 48, y / 48, 4) - 0.5f);
    const float coast = 1 - SmoothStep(0.78f, 1.02f, reach);
    float h = 0.34f + 0.26f * FractalNoise(map.seed + 1, x / 56, y / 56, 5);
    for (const TPlace& place : map.places)
    {
        const float dx = x - place.x;
        const float dy = y - place.y;
        h += 0.12f * std::exp(-(dx * dx + dy * dy) / (2 * 26.0f * 26.0f));
    }
    if (map.mountainY > 0)
    {
        // A ridge that bends along the map, broken by the pass.
        const float middle = map.mountainY + 9 * std::sin(x * 0.031f) +
                             14 * (FractalNoise(map.seed + 7, x / 60, 0.5f, 2) - 0.5f);
        const float width = 12 + 8 * FractalNoise(map.seed + 8, x / 30, 0.5f, 2);
        const float band = 1 - SmoothStep(0.3f * width, width, std::fabs(y - middle));
        const float pass = SmoothStep(6.0f, 24.0f, std::fabs(x - map.passX));
        const float peaks = 1 - std::fabs(2 * FractalNoise(map.seed + 2, x / 16, y / 16, 4) - 1);
        h += band * pass * (0.2f + 0.45f * peaks);
    }
    // The river runs a little below its banks.
    h -= 0.05f * (1 - SmoothStep(1.5f, 5.0f, RiverDistance(map, x, y)));
    // Land rises smoothly toward its peaks instead of being cut off at them.
    h = 1.15f * std::tanh(h * 1.1f) - 0.12f;
    return std::clamp(h * (0.2f + 0.8f * coast), 0.0f, 1.0f);
}

// The heights-image value of a land height: the sea shelves off below the coast.
uint8_t HeightValue(float land)
{
    if (land < SEA_LEVEL)
    {
        return uint8_t(std::lround(20 * land / SEA_LEVEL));
    }
    return uint8_t(std::lround(24 + 180 * (land - SEA_LEVEL) / (1 - SEA_LEVEL)));
}

// The area of a pixel: the nearest place, its borders bent by noise, on land and within reach.
uint8_t AreaAt(const TCampaignMap& map, float x, float y)
{
    if (Land(map, x, y) < SEA_LEVEL + 0.02f)
    {
        return 0;
    }
    const float wx = x + 26 * (FractalNoise(map.seed + 3, x / 36, y / 36, 3) - 0.5f);
    const float wy = y + 26 * (FractalNoise(map.seed + 4, x / 36, y / 36, 3) - 0.5f);
    int best = 0;
    float nearest = AREA_REACH * AREA_REACH;
    for (const TPlace& place : map.places)
    {
        const float d = (wx - place.x) * (wx - place.x) + (wy - place.y) * (wy - place.y);
        if (d < nearest)
        {
            nearest = d;
            best = place.area;
        }
    }
    return uint8_t(best);
}

std::vector<uint8_t> AreaImage(const TCampaignMap& map)
{
    std::vector<uint8_t> areas(size_t(MAP_SIZE) * MAP_SIZE);
    for (int y = 0; y < MAP_SIZE; ++y)
    {
        for (int x = 0; x < MAP_SIZE; ++x)
        {
            areas[size_t(y) * MAP_SIZE + x] = AreaAt(map, x + 0.5f, y + 0.5f);
        }
    }
    return areas;
}

// The painted map at a texture pixel: sea, shore, lowland, woods, hills and snow, shaded from
// the north-west, the river, dotted area borders and a parchment tone.
uint32_t MapColour(const TCampaignMap& map, const std::vector<uint8_t>& areas, float x, float y)
{
    const float h = Land(map, x, y);
    uint32_t colour;
    if (h < SEA_LEVEL)
    {
        colour = MixRgb(Rgb(34, 62, 96), Rgb(86, 128, 150), h / SEA_LEVEL);
    }
    else
    {
        const float t = (h - SEA_LEVEL) / (1 - SEA_LEVEL);
        colour = MixRgb(Rgb(196, 182, 128), Rgb(112, 142, 70), SmoothStep(0.0f, 0.05f, t));
        const float woods = FractalNoise(map.seed + 5, x / 18, y / 18, 3);
        if (woods > 0.58f && t < 0.55f)
        {
            colour = MixRgb(colour, Rgb(52, 86, 44), SmoothStep(0.58f, 0.66f, woods));
        }
        colour = MixRgb(colour, Rgb(140, 118, 80), SmoothStep(0.35f, 0.6f, t));
        colour = MixRgb(colour, Rgb(128, 124, 120), SmoothStep(0.6f, 0.78f, t));
        colour = MixRgb(colour, Rgb(236, 236, 240), SmoothStep(0.8f, 0.92f, t));
        const float dx = Land(map, x + 1, y) - Land(map, x - 1, y);
        const float dy = Land(map, x, y + 1) - Land(map, x, y - 1);
        const float light = std::clamp(1.0f - 9.0f * (dx + dy), 0.55f, 1.35f);
        colour = MixRgb(0, colour, light / 1.35f * 1.2f);
        const float river = RiverDistance(map, x, y);
        if (river < 2.2f)
        {
            colour = MixRgb(Rgb(60, 104, 140), colour, SmoothStep(1.2f, 2.2f, river));
        }
    }
    const int px = std::clamp(int(x), 0, MAP_SIZE - 1);
    const int py = std::clamp(int(y), 0, MAP_SIZE - 1);
    const uint8_t here = areas[size_t(py) * MAP_SIZE + px];
    const bool border = (px + 1 < MAP_SIZE && areas[size_t(py) * MAP_SIZE + px + 1] != here) ||
                        (py + 1 < MAP_SIZE && areas[size_t(py + 1) * MAP_SIZE + px] != here);
    if (border && here != 0 && ((px + py) / 3) % 2 == 0)
    {
        colour = MixRgb(colour, Rgb(70, 40, 30), 0.7f);
    }
    const float grain = FractalNoise(map.seed + 6, x / 6, y / 6, 2);
    return MixRgb(colour, Rgb(226, 208, 164), 0.18f + 0.08f * grain);
}

std::string MapTexture(const TCampaignMap& map, const std::vector<uint8_t>& areas)
{
    std::vector<uint32_t> pixels(size_t(TEXTURE_SIZE) * TEXTURE_SIZE);
    const float scale = float(MAP_SIZE) / TEXTURE_SIZE;
    for (int v = 0; v < TEXTURE_SIZE; ++v)
    {
        for (int u = 0; u < TEXTURE_SIZE; ++u)
        {
            pixels[size_t(v) * TEXTURE_SIZE + u] =
                MapColour(map, areas, (u + 0.5f) * scale, (v + 0.5f) * scale);
        }
    }
    return EncodeTga(TEXTURE_SIZE, TEXTURE_SIZE, pixels, false);
}

std::string HeightsImage(const TCampaignMap& map)
{
    std::vector<uint32_t> pixels(size_t(MAP_SIZE) * MAP_SIZE);
    for (int y = 0; y < MAP_SIZE; ++y)
    {
        for (int x = 0; x < MAP_SIZE; ++x)
        {
            const uint8_t h = HeightValue(Land(map, x + 0.5f, y + 0.5f));
            pixels[size_t(y) * MAP_SIZE + x] = 0xFF000000u | h * 0x010101u;
        }
    }
    return EncodeTga(MAP_SIZE, MAP_SIZE, pixels, false);
}

// The world height of a model vertex at a pixel corner.
float VertexHeight(const TCampaignMap& map, int x, int y)
{
    return HEIGHT_SCALE * HeightValue(Land(map, float(x), float(y)));
}

constexpr int MODEL_VERTICES = MAP_SIZE / MODEL_STEP + 1;

// The ground mesh: a vertex every MODEL_STEP pixels at (x, height, -y), two faces a cell, the
// painted map across it once.
TGltfPrimitive GroundPrimitive(const TCampaignMap& map, std::vector<float>* heights)
{
    TGltfPrimitive ground;
    heights->assign(size_t(MODEL_VERTICES) * MODEL_VERTICES, 0.0f);
    for (int j = 0; j < MODEL_VERTICES; ++j)
    {
        for (int i = 0; i < MODEL_VERTICES; ++i)
        {
            const int x = i * MODEL_STEP;
            const int y = j * MODEL_STEP;
            const float h = VertexHeight(map, x, y);
            (*heights)[size_t(j) * MODEL_VERTICES + i] = h;
            ground.positions.insert(ground.positions.end(), {float(x), h, -float(y)});
            const float dx = VertexHeight(map, x + 1, y) - VertexHeight(map, x - 1, y);
            const float dz = VertexHeight(map, x, y - 1) - VertexHeight(map, x, y + 1);
            const float length = std::sqrt(dx * dx + 4 + dz * dz);
            ground.normals.insert(ground.normals.end(), {-dx / length, 2 / length, -dz / length});
            ground.uvs.push_back(float(x) / (MAP_SIZE - 1));
            ground.uvs.push_back(float(y) / (MAP_SIZE - 1));
            ground.colours.insert(ground.colours.end(), {1.0f, 1.0f, 1.0f});
        }
    }
    for (int j = 0; j + 1 < MODEL_VERTICES; ++j)
    {
        for (int i = 0; i + 1 < MODEL_VERTICES; ++i)
        {
            const uint32_t v = uint32_t(j * MODEL_VERTICES + i);
            const uint32_t below = v + MODEL_VERTICES;
            // Counter-clockwise seen from above.
            ground.indices.insert(ground.indices.end(), {v, v + 1, below + 1, v, below + 1, below});
        }
    }
    return ground;
}

// The height cache of the model: the ground's height under every pixel, interpolated on the
// mesh's own faces, as the campaign view's rays at the model would find it.
std::string HeightCache(const std::vector<float>& vertices)
{
    std::string bytes;
    bytes.reserve(size_t(MAP_SIZE) * MAP_SIZE * sizeof(float));
    for (int y = 0; y < MAP_SIZE; ++y)
    {
        for (int x = 0; x < MAP_SIZE; ++x)
        {
            const int i = x / MODEL_STEP;
            const int j = y / MODEL_STEP;
            const float fx = float(x % MODEL_STEP) / MODEL_STEP;
            const float fy = float(y % MODEL_STEP) / MODEL_STEP;
            auto at = [&](int di, int dj)
            { return vertices[size_t(j + dj) * MODEL_VERTICES + (i + di)]; };
            const float h =
                fx >= fy ? at(0, 0) + fx * (at(1, 0) - at(0, 0)) + fy * (at(1, 1) - at(1, 0))
                         : at(0, 0) + fy * (at(0, 1) - at(0, 0)) + fx * (at(1, 1) - at(0, 1));
            char raw[sizeof(float)];
            memcpy(raw, &h, sizeof(h));
            bytes.append(raw, sizeof(raw));
        }
    }
    return bytes;
}

// A soft cloud in a cell of the atlas: overlapping puffs, white, fading at their rims. The view
// draws every cell on a square, so a cell less tall than wide holds its puffs squashed by as
// much.
void DrawCloud(TImage& atlas, int left, int top, int width, int height, uint32_t seed)
{
    const float squash = float(width) / float(height);
    for (int puff = 0; puff < 7; ++puff)
    {
        const float cx = left + width * (0.25f + 0.5f * CellRandom(seed, puff, 0));
        const float cy = top + height * (0.25f + 0.5f * CellRandom(seed, puff, 1));
        const float radius = width * (0.16f + 0.12f * CellRandom(seed, puff, 2));
        for (int y = top; y < top + height; ++y)
        {
            for (int x = left; x < left + width; ++x)
            {
                const float d = std::hypot(x + 0.5f - cx, (y + 0.5f - cy) * squash) / radius;
                if (d >= 1)
                {
                    continue;
                }
                uint32_t& pixel = atlas.At(x, y);
                const int alpha = int(200 * (1 - d * d)) + int(pixel >> 24);
                pixel = (uint32_t(std::min(alpha, 220)) << 24) | 0x00F4F6FAu;
            }
        }
    }
}

// The 2 x 4 atlas, square as textures are (cells half as tall as wide): column 0 holds a tall
// cloud in its rows 1 and 2.
std::string CloudAtlas(uint32_t seed)
{
    TImage atlas;
    atlas.size = 2 * CLOUD_CELL;
    atlas.argb.assign(size_t(2 * CLOUD_CELL) * 2 * CLOUD_CELL, 0x00F4F6FAu);
    const int rowHeight = CLOUD_CELL / 2;
    const int cells[][4] = {{0, 0, 1, 1}, {1, 0, 1, 1}, {0, 1, 1, 2}, {1, 1, 1, 1},
                            {1, 2, 1, 1}, {0, 3, 1, 1}, {1, 3, 1, 1}};
    for (int kind = 0; kind < 7; ++kind)
    {
        const int* cell = cells[kind];
        DrawCloud(atlas, cell[0] * CLOUD_CELL, cell[1] * rowHeight, cell[2] * CLOUD_CELL,
                  cell[3] * rowHeight, seed + uint32_t(kind));
    }
    return EncodeTga(2 * CLOUD_CELL, 2 * CLOUD_CELL, atlas.argb, true);
}

// The charge on a campaign's shield, in the icon's pale: 'T' a tower (the marches), 'S' an upright
// sword (the training), 'X' crossed swords (a skirmish), 'V' two swords side by side (a duel).
void DrawSword(TImage& icon, float x0, float y0, float x1, float y1, uint32_t colour)
{
    DrawLine(icon, x0, y0, x1, y1, 4, colour);
    // The guard across the blade a fifth of the way up from the hilt.
    const float gx = x1 + (x0 - x1) * 0.2f;
    const float gy = y1 + (y0 - y1) * 0.2f;
    const float dx = (y1 - y0) * 0.18f;
    const float dy = (x0 - x1) * 0.18f;
    DrawLine(icon, gx - dx, gy - dy, gx + dx, gy + dy, 3, colour);
}

void DrawCharge(TImage& icon, char charge, uint32_t colour)
{
    switch (charge)
    {
    case 'T':
        FillRect(icon, 24, 22, 40, 46, colour);
        for (float x = 24; x < 40; x += 6)
        {
            FillRect(icon, x, 17, x + 4, 22, colour);
        }
        FillRect(icon, 30, 36, 34, 46, 0xFF2A2016u);
        break;
    case 'S':
        DrawSword(icon, 32, 14, 32, 50, colour);
        break;
    case 'X':
        DrawSword(icon, 18, 14, 46, 46, colour);
        DrawSword(icon, 46, 14, 18, 46, colour);
        break;
    default:
        DrawSword(icon, 24, 14, 24, 46, colour);
        DrawSword(icon, 40, 14, 40, 46, colour);
        break;
    }
}

// The wheel's icon: a shield of the campaign's colour bearing its charge, as the state sheet the
// wheel's item buttons draw.
std::string Icon(const TCampaignMap& map)
{
    TImage icon = MakeImage(ICON_SIZE, 0);
    const uint32_t field = 0xFF000000u | map.banner;
    const float outline[] = {8, 6, 56, 6, 56, 30, 32, 60, 8, 30};
    FillPolygon(icon, outline, 5, 0xFF2A2016u);
    const float inner[] = {11, 9, 53, 9, 53, 29, 32, 56, 11, 29};
    FillPolygon(icon, inner, 5, field);
    DrawCharge(icon, map.charge, 0xFFE8DCB0u);
    return EncodeTga(ButtonStateSheet(icon));
}

// The folder of that name in any case, or a new one of that name.
fs::path FindFolder(const fs::path& parent, const std::string& name)
{
    const fs::path found = FindEntryAnyCase(parent, name);
    return found.empty() ? parent / name : found;
}

// The model's cache must be newer than the model, or the view casts its rays again.
bool MakeCacheNewer(const fs::path& model, const fs::path& cache)
{
    std::error_code error;
    const fs::file_time_type modelTime = fs::last_write_time(model, error);
    const fs::file_time_type cacheTime = error ? modelTime : fs::last_write_time(cache, error);
    if (!error && cacheTime <= modelTime)
    {
        fs::last_write_time(cache, modelTime + std::chrono::seconds(1), error);
    }
    return !error || DataGenError(cache.string() + ": " + error.message());
}

bool WriteCampaignMap(const fs::path& campaigns, const TCampaignMap& map)
{
    const fs::path folder = FindFolder(campaigns, map.folder);
    const std::vector<uint8_t> areas = AreaImage(map);
    std::vector<uint32_t> palette(256);
    for (uint32_t i = 0; i < palette.size(); ++i)
    {
        palette[i] = i == 0 ? 0 : (i * 0x3F5A2Du) & 0x00FFFFFFu;
    }
    bool written =
        WriteOutputFile(folder / "areas.pcx", EncodePcx(MAP_SIZE, MAP_SIZE, areas, palette)) &&
        WriteOutputFile(folder / "map.tga", MapTexture(map, areas)) &&
        WriteOutputFile(folder / "clouds.tga", CloudAtlas(map.seed)) &&
        WriteOutputFile(folder / "ICON.TGA", Icon(map));
    if (!written)
    {
        return false;
    }
    if (!map.model)
    {
        return WriteOutputFile(folder / "heights.tga", HeightsImage(map));
    }
    std::vector<float> vertices;
    CGltfWriter model;
    model.AddStaticMesh("GROUND", GroundPrimitive(map, &vertices), "map.tga");
    return WriteOutputFile(folder / "map.gr2", model.Encode()) &&
           WriteOutputFile(folder / "heights.dat", HeightCache(vertices)) &&
           MakeCacheNewer(folder / "map.gr2", folder / "heights.dat");
}
} // namespace

bool GenerateCampaignMaps(const TDataGenContext& context)
{
    const fs::path campaigns = FindFolder(FindFolder(context.mOutput, "data"), "campaigns");
    for (const TCampaignMap& map : CAMPAIGN_MAPS)
    {
        if (!WriteCampaignMap(campaigns, map))
        {
            return false;
        }
    }
    return true;
}
