// The battle view's feedback and card meshes in "DATA\UI\3D\BATTLE", each "<NAME>.GR2" with its
// texture "<NAME>.tga" beside it: signs that stand over a squad (FLANKED two arrows closing in,
// SHAKEN a yellow warning disc, ROUTED a red disc, ROUTEDOFFMAP a white flag, DESTROYED a dark
// disc with a cross), the order signs AGGRESSIVE (a red chevron) and DEFENSIVE (a blue shield),
// the missile range ring ARROW_RANGE lying on the ground (radius 1, scaled by the view), and the
// played card CARDEFFECT, a card whose face is the mesh "Box11" the view puts the card's picture
// on. The signs over squads and the card rise and sink once over their animation, which is how
// long the battle shows them.
//
// The battle scripts' effect markers in "DATA\UI\BATTLEMESH" (GLOW, SMOKE, DUSTCLOUD, FIRE,
// SPARKS, EXPLOSION, BONFIRE): a faint ring on the ground whose mesh name carries the number of
// its particle effect in "BATTLE.FXF" after an asterisk, and the two hidden FX points the
// effect's emitters join, one on the ground and one above it. Sizes are in world units: a man
// stands about 60 tall.
#include "datagen.h"
#include "gltf_writer.h"
#include "model_shapes.h"
#include "model_textures.h"
#include "tga_image.h"

#include <cmath>
#include <string>

namespace
{
constexpr int TEXTURE_EDGE = 64;
constexpr float PI = 3.14159265f;
constexpr int DISC_SIDES = 24;
constexpr int RING_SIDES = 48;
constexpr float SIGN_RADIUS = 14.0f;
constexpr float SIGN_THICKNESS = 2.0f;
constexpr float RING_INNER = 0.94f;
constexpr const char* FOLDER = "data/ui/3D/BATTLE/";
constexpr const char* SCRIPT_FOLDER = "data/ui/BATTLEMESH/";
constexpr float SIGN_SECONDS = 1.5f;
constexpr float SIGN_RISE = 10.0f;
constexpr float EFFECT_SECONDS = 2.0f;
constexpr float EFFECT_RING_RADIUS = 24.0f;
constexpr float EFFECT_TOP = 40.0f;

const TUvRect WHOLE = {0.0f, 0.0f, 1.0f, 1.0f};
const TUvRect EDGE = {0.0f, 0.0f, 0.1f, 0.1f};

// A texture of one colour with a lighter inner disc of another.
CCanvas SignTexture(uint32_t outer, uint32_t inner)
{
    CCanvas canvas(TEXTURE_EDGE, outer);
    canvas.Disc(TEXTURE_EDGE / 2.0f, TEXTURE_EDGE / 2.0f, TEXTURE_EDGE * 0.38f, inner);
    canvas.Outline(0, 0, TEXTURE_EDGE, TEXTURE_EDGE, 60);
    return canvas;
}

// The node rises by SIGN_RISE and sinks back over the seconds.
TGltfChannel RiseAndSink(int node, float seconds)
{
    TGltfChannel channel;
    channel.node = node;
    channel.path = "translation";
    channel.times = {0.0f, seconds / 2.0f, seconds};
    channel.values = {0.0f, 0.0f, 0.0f, 0.0f, SIGN_RISE, 0.0f, 0.0f, 0.0f, 0.0f};
    return channel;
}

bool WriteMarker(const TDataGenContext& context, const std::string& name,
                 const std::string& meshName, const TGltfPrimitive& shape, const CCanvas& texture,
                 bool animated = false)
{
    CGltfWriter writer;
    const int node = writer.AddStaticMesh(meshName, shape, name + ".tga");
    if (animated)
    {
        writer.AddAnimation("show", {RiseAndSink(node, SIGN_SECONDS)});
    }
    return WriteOutputFile(context.mOutput / (std::string(FOLDER) + name + ".GR2"),
                           writer.Encode()) &&
           texture.Save(context, std::string(FOLDER) + name + ".tga", false);
}

TGltfPrimitive Disc(float y)
{
    TGltfPrimitive shape;
    const float centre[3] = {0.0f, y, 0.0f};
    AddDisc(&shape, centre, SIGN_RADIUS, SIGN_THICKNESS, DISC_SIDES, WHOLE, EDGE, false, 0);
    return shape;
}

// An arrow plate in the x-y plane pointing along +x (or -x), its tip at x.
void AddArrow(TGltfPrimitive* shape, float x, float direction)
{
    const float points[] = {x,
                            0.0f,
                            x - direction * 10.0f,
                            8.0f,
                            x - direction * 10.0f,
                            3.0f,
                            x - direction * 20.0f,
                            3.0f,
                            x - direction * 20.0f,
                            -3.0f,
                            x - direction * 10.0f,
                            -3.0f,
                            x - direction * 10.0f,
                            -8.0f};
    // The plate is convex only in parts: the head and the shaft go in separately.
    const float head[] = {points[0], points[1], points[2], points[3], points[12], points[13]};
    const float shaft[] = {points[4], points[5], points[6],  points[7],
                           points[8], points[9], points[10], points[11]};
    if (direction > 0.0f)
    {
        AddPlate(shape, head, 3, 0.0f, SIGN_THICKNESS, WHOLE, EDGE, false, 0);
        AddPlate(shape, shaft, 4, 0.0f, SIGN_THICKNESS, WHOLE, EDGE, false, 0);
    }
    else
    {
        const float headBack[] = {head[0], head[1], head[4], head[5], head[2], head[3]};
        const float shaftBack[] = {shaft[0], shaft[1], shaft[6], shaft[7],
                                   shaft[4], shaft[5], shaft[2], shaft[3]};
        AddPlate(shape, headBack, 3, 0.0f, SIGN_THICKNESS, WHOLE, EDGE, false, 0);
        AddPlate(shape, shaftBack, 4, 0.0f, SIGN_THICKNESS, WHOLE, EDGE, false, 0);
    }
}

// A flat ring of radius 1 on the ground, its top facing up.
TGltfPrimitive Ring()
{
    TGltfPrimitive shape;
    for (int i = 0; i <= RING_SIDES; ++i)
    {
        const float a = 2.0f * PI * float(i) / RING_SIDES;
        const float c = std::cos(a);
        const float s = std::sin(a);
        for (float radius : {1.0f, RING_INNER})
        {
            shape.positions.insert(shape.positions.end(), {radius * c, 0.0f, radius * s});
            shape.normals.insert(shape.normals.end(), {0.0f, 1.0f, 0.0f});
            shape.uvs.insert(shape.uvs.end(),
                             {float(i) / RING_SIDES, radius == 1.0f ? 0.0f : 1.0f});
        }
    }
    for (uint32_t i = 0; i < uint32_t(RING_SIDES); ++i)
    {
        const uint32_t a = 2 * i;
        // Both windings, so the ring shows whatever the cull mode.
        shape.indices.insert(shape.indices.end(), {a, a + 1, a + 2, a + 1, a + 3, a + 2});
        shape.indices.insert(shape.indices.end(), {a, a + 2, a + 1, a + 1, a + 2, a + 3});
    }
    return shape;
}

bool WriteSigns(const TDataGenContext& context)
{
    TGltfPrimitive flanked;
    AddArrow(&flanked, -4.0f, 1.0f);
    AddArrow(&flanked, 4.0f, -1.0f);
    CCanvas cross = SignTexture(Argb(255, 40, 40, 44), Argb(255, 90, 90, 96));
    for (int i = 12; i < 52; ++i)
    {
        cross.Fill(i, i, 4, 4, Argb(255, 200, 30, 30));
        cross.Fill(TEXTURE_EDGE - 4 - i, i, 4, 4, Argb(255, 200, 30, 30));
    }
    return WriteMarker(context, "FLANKED", "FLANKED", flanked,
                       SignTexture(Argb(255, 200, 40, 30), Argb(255, 240, 120, 60)), true) &&
           WriteMarker(context, "SHAKEN", "SHAKEN", Disc(0.0f),
                       SignTexture(Argb(255, 90, 70, 10), Argb(255, 250, 210, 40)), true) &&
           WriteMarker(context, "ROUTED", "ROUTED", Disc(0.0f),
                       SignTexture(Argb(255, 120, 10, 10), Argb(255, 230, 40, 30)), true) &&
           WriteMarker(context, "DESTROYED", "DESTROYED", Disc(0.0f), cross, true);
}

bool WriteFlagAndOrders(const TDataGenContext& context)
{
    TGltfPrimitive flag;
    TBox pole = Rod(-20.0f, 20.0f, 1.0f, 1.0f, 1.0f, 1.0f, EDGE);
    AddBox(&flag, pole, false);
    const float cloth[] = {1.0f, 18.0f, 1.0f, 4.0f, 22.0f, 4.0f, 22.0f, 18.0f};
    AddPlate(&flag, cloth, 4, 0.0f, 0.5f, WHOLE, EDGE, false, 0);
    TGltfPrimitive chevron;
    const float left[] = {-14.0f, 8.0f, -14.0f, 0.0f, 0.0f, -10.0f, 0.0f, -2.0f};
    const float right[] = {0.0f, -2.0f, 0.0f, -10.0f, 14.0f, 0.0f, 14.0f, 8.0f};
    AddPlate(&chevron, left, 4, 0.0f, SIGN_THICKNESS, WHOLE, EDGE, false, 0);
    AddPlate(&chevron, right, 4, 0.0f, SIGN_THICKNESS, WHOLE, EDGE, false, 0);
    TGltfPrimitive shield;
    const float outline[] = {-12.0f, 12.0f, -12.0f, -2.0f, 0.0f,
                             -14.0f, 12.0f, -2.0f,  12.0f, 12.0f};
    AddPlate(&shield, outline, 5, 0.0f, SIGN_THICKNESS, WHOLE, EDGE, false, 0);
    return WriteMarker(context, "ROUTEDOFFMAP", "ROUTEDOFFMAP", flag,
                       SignTexture(Argb(255, 230, 230, 225), Argb(255, 250, 250, 245)), true) &&
           WriteMarker(context, "AGGRESSIVE", "AGGRESSIVE", chevron,
                       SignTexture(Argb(255, 170, 20, 20), Argb(255, 220, 50, 40))) &&
           WriteMarker(context, "DEFENSIVE", "DEFENSIVE", shield,
                       SignTexture(Argb(255, 20, 50, 150), Argb(255, 60, 110, 210))) &&
           WriteMarker(context, "ARROW_RANGE", "ARROW_RANGE", Ring(),
                       SignTexture(Argb(255, 240, 230, 140), Argb(255, 240, 230, 140)));
}

// A card standing upright, its face (the mesh Box11) toward +z.
bool WriteCard(const TDataGenContext& context)
{
    TGltfPrimitive card;
    TBox box;
    box.start[1] = 0.0f;
    box.end[1] = 48.0f;
    box.startHalf[0] = box.endHalf[0] = 16.0f;
    box.startHalf[1] = box.endHalf[1] = 1.0f;
    box.sides = box.ends = EDGE;
    box.front = WHOLE;
    AddBox(&card, box, false);
    CCanvas face(TEXTURE_EDGE, Argb(255, 60, 40, 20));
    face.Fill(4, 4, TEXTURE_EDGE - 8, TEXTURE_EDGE - 8, Argb(255, 200, 170, 110));
    face.Outline(4, 4, TEXTURE_EDGE - 8, TEXTURE_EDGE - 8, 80);
    return WriteMarker(context, "CARDEFFECT", "Box11", card, face, true);
}

// A small hidden box on a node of its own at the height: an FX point of the effect.
void AddFxPoint(CGltfWriter* writer, int number, float height)
{
    const float at[3] = {0.0f, height, 0.0f};
    const int node = writer->AddNode("#!" + std::to_string(number) + "_", -1, at);
    TGltfPrimitive point;
    TBox box = Rod(0.0f, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f, EDGE);
    AddBox(&point, box, false);
    writer->AddMesh(node, "#!" + std::to_string(number) + "_", {point});
}

// The scripts' effect markers, each with the effect of its number in "BATTLE.FXF".
bool WriteEffectMarkers(const TDataGenContext& context)
{
    const struct
    {
        const char* name;
        int effect;
        uint32_t colour;
    } effects[] = {
        {"SPARKS", 0, Argb(255, 250, 220, 120)},   {"FIRE", 1, Argb(255, 240, 120, 30)},
        {"SMOKE", 2, Argb(255, 120, 120, 120)},    {"DUSTCLOUD", 3, Argb(255, 170, 150, 110)},
        {"EXPLOSION", 4, Argb(255, 250, 160, 60)}, {"GLOW", 5, Argb(255, 250, 240, 170)},
        {"BONFIRE", 7, Argb(255, 230, 90, 20)}};
    for (const auto& effect : effects)
    {
        CGltfWriter writer;
        TGltfPrimitive ring = Ring();
        for (size_t i = 0; i < ring.positions.size(); i += 3)
        {
            ring.positions[i] *= EFFECT_RING_RADIUS;
            ring.positions[i + 2] *= EFFECT_RING_RADIUS;
        }
        const std::string name = effect.name;
        const int node =
            writer.AddStaticMesh(name + "*" + std::to_string(effect.effect), ring, name + ".tga");
        AddFxPoint(&writer, 0, 0.0f);
        AddFxPoint(&writer, 1, EFFECT_TOP);
        writer.AddAnimation("burn", {RiseAndSink(node, EFFECT_SECONDS)});
        if (!WriteOutputFile(context.mOutput / (std::string(SCRIPT_FOLDER) + name + ".GR2"),
                             writer.Encode()) ||
            !SignTexture(effect.colour, effect.colour)
                 .Save(context, std::string(SCRIPT_FOLDER) + name + ".tga", false))
        {
            return false;
        }
    }
    return true;
}
} // namespace

bool GenerateBattleMarkerModels(const TDataGenContext& context)
{
    return WriteSigns(context) && WriteFlagAndOrders(context) && WriteCard(context) &&
           WriteEffectMarkers(context);
}
