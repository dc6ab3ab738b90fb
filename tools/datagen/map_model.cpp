// The map model of a bundled battle map, "N.gr2": the GROUND mesh (the generator's lit ground
// with the colour texture across it), a SKY dome over the whole map and, on maps with water,
// WATER meshes at the water's level over every run of squares under it.
#include "map_model.h"

#include "battle/battle_map.h"
#include "battle_maps.h"
#include "gltf_writer.h"
#include "map_landscapes.h"
#include "map_noise.h"
#include "tga_image.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
// Rings from the horizon to the top of the sky dome, and segments around it.
constexpr int SKY_RINGS = 12;
constexpr int SKY_SEGMENTS = 32;
// The dome's radius in map widths, and how far its rim reaches below the ground.
constexpr float SKY_RADIUS_MAPS = 1.6f;
constexpr float SKY_RIM_DEPTH = 2000.0f;
constexpr int SKY_TEXTURE_SIZE = 256;
// Squares of water beyond the last square under it, so the banks dip into it.
constexpr float WATER_MARGIN = 1.0f;
// How far above the ground the map's particle effect starts.
constexpr float EFFECT_POINT_HEIGHT = 20.0f;

void AddColour(TGltfPrimitive* primitive, float r, float g, float b)
{
    primitive->colours.insert(primitive->colours.end(), {r, g, b});
}

TGltfPrimitive GroundPrimitive(const TMeshData& ground, int width, int height)
{
    TGltfPrimitive primitive;
    primitive.positions = ground.positions;
    primitive.colours = ground.diffuse;
    for (size_t i = 0; i < ground.positions.size(); i += 3)
    {
        // The colour texture spans the map once.
        primitive.uvs.push_back(ground.positions[i] / float(MAP_SQUARE_SIZE * width));
        primitive.uvs.push_back(-ground.positions[i + 2] / float(MAP_SQUARE_SIZE * height));
    }
    primitive.indices.assign(ground.indices.begin(), ground.indices.end());
    return primitive;
}

// A dome seen from inside: its rim below the ground around the map, its top over the centre.
TGltfPrimitive SkyPrimitive(int width, int height)
{
    TGltfPrimitive primitive;
    const float cx = 0.5f * MAP_SQUARE_SIZE * width;
    const float cz = -0.5f * MAP_SQUARE_SIZE * height;
    const float radius = SKY_RADIUS_MAPS * MAP_SQUARE_SIZE * std::max(width, height);
    for (int ring = 0; ring <= SKY_RINGS; ++ring)
    {
        const float elevation = 1.5707964f * float(ring) / SKY_RINGS;
        for (int segment = 0; segment <= SKY_SEGMENTS; ++segment)
        {
            const float azimuth = 6.2831855f * float(segment) / SKY_SEGMENTS;
            const float across = radius * std::cos(elevation);
            const float up = ring == 0 ? -SKY_RIM_DEPTH : radius * 0.5f * std::sin(elevation);
            primitive.positions.insert(
                primitive.positions.end(),
                {cx + across * std::cos(azimuth), up, cz + across * std::sin(azimuth)});
            primitive.uvs.push_back(float(segment) / SKY_SEGMENTS);
            primitive.uvs.push_back(1.0f - float(ring) / SKY_RINGS);
            AddColour(&primitive, 1, 1, 1);
        }
    }
    for (int ring = 0; ring < SKY_RINGS; ++ring)
    {
        for (int segment = 0; segment < SKY_SEGMENTS; ++segment)
        {
            const uint32_t v = uint32_t(ring * (SKY_SEGMENTS + 1) + segment);
            const uint32_t above = v + SKY_SEGMENTS + 1;
            // Wound to face the inside.
            primitive.indices.insert(primitive.indices.end(),
                                     {v, above, v + 1, v + 1, above, above + 1});
        }
    }
    return primitive;
}

// Flat quads at the water's level over each run of squares, row by row, whose ground lies
// below it.
TGltfPrimitive WaterPrimitive(const CLandscape& land)
{
    TGltfPrimitive primitive;
    const float level = land.WaterLevel();
    for (int sy = 0; sy < land.mHeight; ++sy)
    {
        for (int sx = 0; sx < land.mWidth;)
        {
            auto wet = [&](int x) { return land.Height(x + 0.5f, sy + 0.5f) < level + 1.0f; };
            if (!wet(sx))
            {
                ++sx;
                continue;
            }
            int end = sx;
            while (end < land.mWidth && wet(end))
            {
                ++end;
            }
            const float x0 = MAP_SQUARE_SIZE * std::max(0.0f, sx - WATER_MARGIN);
            const float x1 = MAP_SQUARE_SIZE * std::min(float(land.mWidth), end + WATER_MARGIN);
            const float z0 = -float(MAP_SQUARE_SIZE * sy);
            const float z1 = z0 - MAP_SQUARE_SIZE;
            const uint32_t first = uint32_t(primitive.VertexCount());
            for (const auto& [x, z] : {std::pair{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}})
            {
                primitive.positions.insert(primitive.positions.end(), {x, level, z});
                primitive.uvs.push_back(x / float(MAP_SQUARE_SIZE * land.mWidth));
                primitive.uvs.push_back(-z / float(MAP_SQUARE_SIZE * land.mHeight));
                AddColour(&primitive, 0.55f, 0.68f, 0.78f);
            }
            primitive.indices.insert(primitive.indices.end(),
                                     {first, first + 1, first + 2, first, first + 2, first + 3});
            sx = end;
        }
    }
    return primitive;
}
// The FX points of the map's particle effect: a mesh of one point (drawing nothing) on a node
// at each, named as effect point n.
void AddEffectPoints(CGltfWriter* writer, const CLandscape& land)
{
    float squares[2][2];
    land.EffectPoints(squares[0], squares[1]);
    for (int point = 0; point < 2; ++point)
    {
        const float sx = squares[point][0];
        const float sy = squares[point][1];
        const float at[3] = {sx * MAP_SQUARE_SIZE, land.Height(sx, sy) + EFFECT_POINT_HEIGHT,
                             -sy * MAP_SQUARE_SIZE};
        const std::string name = "!" + std::to_string(point) + "_effect";
        TGltfPrimitive primitive;
        primitive.positions = {0, 0, 0, 0, 0, 0, 0, 0, 0};
        primitive.uvs.assign(6, 0.0f);
        primitive.colours.assign(9, 1.0f);
        primitive.indices = {0, 1, 2};
        primitive.material = writer->AddMaterial(name, -1);
        writer->AddMesh(writer->AddNode(name, -1, at), name, {primitive});
    }
}
} // namespace

std::string EncodeMapModel(const std::string& name, const CLandscape& land, const TMeshData& ground)
{
    CGltfWriter writer;
    writer.AddStaticMesh("GROUND", GroundPrimitive(ground, land.mWidth, land.mHeight),
                         name + ".tga");
    writer.AddStaticMesh("SKY", SkyPrimitive(land.mWidth, land.mHeight), SkyTextureName(name));
    if (land.HasWater())
    {
        const TGltfPrimitive water = WaterPrimitive(land);
        if (water.VertexCount() > 0)
        {
            writer.AddStaticMesh("WATER", water, name + ".tga");
        }
    }
    AddEffectPoints(&writer, land);
    return writer.Encode();
}

std::string SkyTextureName(const std::string& name)
{
    return name + "_sky.tga";
}

std::string SkyTexture(uint32_t seed, uint32_t horizon, uint32_t zenith)
{
    TImage image = MakeImage(SKY_TEXTURE_SIZE, 0);
    for (int y = 0; y < SKY_TEXTURE_SIZE; ++y)
    {
        // Row 0 is the top of the dome.
        const float height = 1.0f - float(y) / (SKY_TEXTURE_SIZE - 1);
        const uint32_t base = MixColour(horizon, zenith, SmoothStep(0.0f, 0.8f, height));
        for (int x = 0; x < SKY_TEXTURE_SIZE; ++x)
        {
            // Clouds wrap around the dome: noise over a ring of lattice cells.
            const float u = float(x) / SKY_TEXTURE_SIZE;
            const float a = FractalNoise(seed, u * 8, height * 6, 4);
            const float b = FractalNoise(seed, u * 8 - 8, height * 6, 4);
            const float cloud =
                SmoothStep(0.55f, 0.8f, Mix(a, b, u)) * SmoothStep(0.05f, 0.3f, height);
            const uint32_t colour = MixColour(base, 0xF4F4F0u, cloud * 0.85f);
            image.At(x, y) = 0xFF000000u | colour;
        }
    }
    return EncodeTga(image);
}
