// The campaign map's markers in "DATA\UI\3D", their textures in "DATA\UI\TEXTURES": a rolled
// scroll over an area with a quest to read (QuestInfo, and NewInfo gilded while it is unseen),
// crossed swords over an area with a battle (QuestBattle, and NewBattle gilded while unseen), a
// shaft of light over the area under the pointer (sunbeam_vertexalpha, its vertex colours
// fading upwards) and a ring of light on the ground of an area that offers a new quest
// (territory_glow). Sizes are in pixels of a campaign's area image: the camera sees some 120
// of them across. The markers bob over their animation, which the view plays from each area's
// own phase.
#include "datagen.h"
#include "gltf_writer.h"
#include "model_shapes.h"
#include "model_textures.h"

#include <cmath>
#include <string>

namespace
{
constexpr int TEXTURE_EDGE = 64;
constexpr float PI = 3.14159265f;
constexpr const char* MODEL_FOLDER = "data/ui/3D/";
constexpr const char* TEXTURE_FOLDER = "data/ui/TEXTURES/";
constexpr float BOB_SECONDS = 2.0f;
constexpr float BOB_HEIGHT = 1.5f;
// The markers float this high above the ground.
constexpr float MARKER_BASE = 4.0f;
constexpr int RING_SIDES = 48;
constexpr float GLOW_RADIUS = 14.0f;
constexpr float GLOW_INNER = 0.7f;
constexpr float BEAM_RADIUS = 1.6f;
constexpr float BEAM_HEIGHT = 30.0f;
constexpr int BEAM_SIDES = 12;

const TUvRect WHOLE = {0.0f, 0.0f, 1.0f, 1.0f};
const TUvRect EDGE = {0.0f, 0.0f, 0.1f, 0.1f};

TGltfChannel Bob(int node)
{
    TGltfChannel channel;
    channel.node = node;
    channel.path = "translation";
    channel.times = {0.0f, BOB_SECONDS / 2.0f, BOB_SECONDS};
    channel.values = {0.0f, 0.0f, 0.0f, 0.0f, BOB_HEIGHT, 0.0f, 0.0f, 0.0f, 0.0f};
    return channel;
}

bool WriteModel(const TDataGenContext& context, const std::string& name,
                const TGltfPrimitive& shape, const CCanvas& texture, bool bobbing,
                bool alpha = false)
{
    CGltfWriter writer;
    const int node = writer.AddStaticMesh(name, shape, name + ".tga");
    if (bobbing)
    {
        writer.AddAnimation("idle", {Bob(node)});
    }
    return WriteOutputFile(context.mOutput / (std::string(MODEL_FOLDER) + name + ".gr2"),
                           writer.Encode()) &&
           texture.Save(context, std::string(TEXTURE_FOLDER) + name + ".tga", alpha);
}

// A scroll lying across x: a roll with a sheet hanging from it, standing over the ground.
TGltfPrimitive Scroll()
{
    TGltfPrimitive shape;
    TBox roll;
    roll.axis = eAxisX;
    roll.start[0] = -3.5f;
    roll.end[0] = 3.5f;
    roll.start[1] = roll.end[1] = MARKER_BASE + 6.0f;
    roll.startHalf[0] = roll.endHalf[0] = 0.8f;
    roll.startHalf[1] = roll.endHalf[1] = 0.8f;
    roll.sides = roll.ends = roll.front = EDGE;
    AddBox(&shape, roll, false);
    const float sheet[] = {-3.0f, MARKER_BASE + 6.0f, -3.0f, MARKER_BASE,
                           3.0f,  MARKER_BASE,        3.0f,  MARKER_BASE + 6.0f};
    AddPlate(&shape, sheet, 4, 0.0f, 0.3f, WHOLE, EDGE, false, 0);
    roll.start[1] = roll.end[1] = MARKER_BASE;
    AddBox(&shape, roll, false);
    return shape;
}

// Two swords crossed in the x-y plane, points up.
TGltfPrimitive Swords()
{
    TGltfPrimitive shape;
    for (float lean : {-1.0f, 1.0f})
    {
        const float c = std::cos(lean * PI / 5.0f);
        const float s = std::sin(lean * PI / 5.0f);
        auto point = [&](float x, float y, float* out)
        {
            out[0] = x * c - y * s;
            out[1] = MARKER_BASE + 4.0f + x * s + y * c;
        };
        float blade[8];
        point(-0.5f, -3.0f, blade);
        point(0.5f, -3.0f, blade + 2);
        point(0.5f, 5.0f, blade + 4);
        point(-0.5f, 5.0f, blade + 6);
        AddPlate(&shape, blade, 4, 0.0f, 0.3f, WHOLE, EDGE, false, 0);
        float guard[8];
        point(-1.8f, -3.4f, guard);
        point(1.8f, -3.4f, guard + 2);
        point(1.8f, -2.8f, guard + 4);
        point(-1.8f, -2.8f, guard + 6);
        AddPlate(&shape, guard, 4, 0.2f, 0.4f, EDGE, EDGE, false, 0);
        float hilt[8];
        point(-0.4f, -5.2f, hilt);
        point(0.4f, -5.2f, hilt + 2);
        point(0.4f, -3.4f, hilt + 4);
        point(-0.4f, -3.4f, hilt + 6);
        AddPlate(&shape, hilt, 4, 0.2f, 0.4f, EDGE, EDGE, false, 0);
    }
    return shape;
}

// A flat ring on the ground, both windings, so it shows whatever the cull mode.
TGltfPrimitive GlowRing()
{
    TGltfPrimitive shape;
    for (int i = 0; i <= RING_SIDES; ++i)
    {
        const float a = 2.0f * PI * float(i) / RING_SIDES;
        for (float radius : {GLOW_RADIUS, GLOW_RADIUS * GLOW_INNER})
        {
            shape.positions.insert(shape.positions.end(),
                                   {radius * std::cos(a), 0.5f, radius * std::sin(a)});
            shape.normals.insert(shape.normals.end(), {0.0f, 1.0f, 0.0f});
            shape.uvs.insert(shape.uvs.end(),
                             {float(i) / RING_SIDES, radius == GLOW_RADIUS ? 0.0f : 1.0f});
        }
    }
    for (uint32_t i = 0; i < uint32_t(RING_SIDES); ++i)
    {
        const uint32_t a = 2 * i;
        shape.indices.insert(shape.indices.end(), {a, a + 1, a + 2, a + 1, a + 3, a + 2});
        shape.indices.insert(shape.indices.end(), {a, a + 2, a + 1, a + 1, a + 2, a + 3});
    }
    return shape;
}

// An open column of light, bright at the ground and fading to nothing at its top (its vertex
// colours, and its texture's alpha from the bottom row up).
TGltfPrimitive Beam()
{
    TGltfPrimitive shape;
    for (int i = 0; i <= BEAM_SIDES; ++i)
    {
        const float a = 2.0f * PI * float(i) / BEAM_SIDES;
        for (float y : {0.0f, BEAM_HEIGHT})
        {
            shape.positions.insert(shape.positions.end(),
                                   {BEAM_RADIUS * std::cos(a), y, BEAM_RADIUS * std::sin(a)});
            shape.normals.insert(shape.normals.end(), {std::cos(a), 0.0f, std::sin(a)});
            shape.uvs.insert(shape.uvs.end(), {float(i) / BEAM_SIDES, y == 0.0f ? 1.0f : 0.0f});
            // Brighter at the ground; the texture's alpha fades it out upwards.
            const float light = y == 0.0f ? 1.0f : 0.7f;
            shape.colours.insert(shape.colours.end(), {light, light * 0.92f, light * 0.6f});
        }
    }
    for (uint32_t i = 0; i < uint32_t(BEAM_SIDES); ++i)
    {
        const uint32_t a = 2 * i;
        shape.indices.insert(shape.indices.end(), {a, a + 1, a + 2, a + 1, a + 3, a + 2});
        shape.indices.insert(shape.indices.end(), {a, a + 2, a + 1, a + 1, a + 2, a + 3});
    }
    return shape;
}

CCanvas Parchment(uint32_t paper, uint32_t ink)
{
    CCanvas canvas(TEXTURE_EDGE, paper);
    canvas.Grain(0, 0, TEXTURE_EDGE, TEXTURE_EDGE, 24, 0xC0FFEE01u);
    for (int line = 14; line < 54; line += 8)
    {
        canvas.Fill(12, line, 40, 2, ink);
    }
    canvas.Outline(0, 0, TEXTURE_EDGE, TEXTURE_EDGE, 60);
    return canvas;
}

CCanvas Steel(uint32_t blade, uint32_t hilt)
{
    CCanvas canvas(TEXTURE_EDGE, blade);
    canvas.Fill(0, 0, 8, 8, hilt);
    canvas.Grain(8, 8, TEXTURE_EDGE - 8, TEXTURE_EDGE - 8, 20, 0xC0FFEE02u);
    return canvas;
}
} // namespace

bool GenerateCampaignMarkerModels(const TDataGenContext& context)
{
    const uint32_t gold = Argb(255, 250, 200, 60);
    CCanvas glow(TEXTURE_EDGE, 0);
    for (int row = 0; row < TEXTURE_EDGE; ++row)
    {
        // Brightest halfway across the ring, fading to both rims.
        const int rise = row < TEXTURE_EDGE / 2 ? row : TEXTURE_EDGE - 1 - row;
        glow.Fill(0, row, TEXTURE_EDGE, 1, Argb(60 + 6 * rise, 255, 220, 120));
    }
    CCanvas beam(TEXTURE_EDGE, 0);
    for (int row = 0; row < TEXTURE_EDGE; ++row)
    {
        beam.Fill(0, row, TEXTURE_EDGE, 1, Argb(160 * row / TEXTURE_EDGE, 255, 240, 190));
    }
    return WriteModel(context, "QuestInfo", Scroll(),
                      Parchment(Argb(255, 226, 208, 164), Argb(255, 90, 70, 50)), true) &&
           WriteModel(context, "NewInfo", Scroll(), Parchment(gold, Argb(255, 150, 40, 20)),
                      true) &&
           WriteModel(context, "QuestBattle", Swords(),
                      Steel(Argb(255, 190, 196, 204), Argb(255, 100, 60, 30)), true) &&
           WriteModel(context, "NewBattle", Swords(), Steel(gold, Argb(255, 160, 30, 20)), true) &&
           WriteModel(context, "territory_glow", GlowRing(), glow, false, true) &&
           WriteModel(context, "sunbeam_vertexalpha", Beam(), beam, false, true);
}
