// The weapons, shields and banners the rule tables name, built from the rule files: for every
// chunk of "DATA\WEAPONS.TXT" and "DATA\SHIELDS.TXT" the models "<FILE>_0.gr2" (near) and
// "<FILE>_1.gr2" (far: fewer parts, a weapon's thin parts three-sided and open-ended,
// AddWeaponPart; a shield without its rim) in DATA\BATTLE\ADDONS, rigid meshes in the space of
// the attachment point (weapons along +y from the grip, with the FX points their blows' blood
// runs between; shields facing +z); their texture
// "<FILE>.tga" with the four variants "<FILE>_0.tga" to "_3.tga" that the sides' decorations choose
// (blue, gold, red and grey bindings, pennants and shield fields) and the FX texture
// "<FILE>-fx.tga"; and for every Banner of "data\squads.csv" the model
// "<name>.GR2" in DATA\UI\3D\MARKERS, a pole with the side's flag, and its texture.
#include "datagen.h"
#include "gltf_writer.h"
#include "model_shapes.h"
#include "model_textures.h"
#include "rule_sources.h"

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace
{
constexpr int TEXTURE_EDGE = 64;
constexpr int VARIANTS = 4;
const char* const ADDON_FOLDER = "data/battle/addons/";
const char* const MARKER_FOLDER = "data/ui/3D/MARKERS/";

const TUvRect METAL = PixelRect(TEXTURE_EDGE, 0, 0, 32, 32);
const TUvRect WOOD = PixelRect(TEXTURE_EDGE, 32, 0, 32, 32);
const TUvRect TRIM = PixelRect(TEXTURE_EDGE, 0, 32, 32, 32);
const TUvRect LEATHER = PixelRect(TEXTURE_EDGE, 32, 32, 32, 32);
const TUvRect FIELD = PixelRect(TEXTURE_EDGE, 0, 0, 64, 64);
const TUvRect RIM = PixelRect(TEXTURE_EDGE, 0, 0, 6, 6);

// The colours the four texture variants give the bindings and fields: blue, gold, red, grey.
const uint32_t VARIANT_COLOURS[VARIANTS] = {0xFF2F5FD0u, 0xFFD6A020u, 0xFFC03020u, 0xFFB8B8B8u};

typedef std::function<TGltfPrimitive(bool detailed)> TShape;

// A box along y from y0 to y1, its half width and depth both tapering from half0 to half1.
TBox Rod(float y0, float y1, float half0, float half1, const TUvRect& uv)
{
    return Rod(y0, y1, half0, half1, half0, half1, uv);
}

// A box between two points along the axis, with the given halves across it.
TBox Bar(eShapeAxis axis, const float* from, const float* to, float halfA, float halfB,
         const TUvRect& uv)
{
    TBox box;
    box.axis = axis;
    for (int i = 0; i < 3; ++i)
    {
        box.start[i] = from[i];
        box.end[i] = to[i];
    }
    box.startHalf[0] = box.endHalf[0] = halfA;
    box.startHalf[1] = box.endHalf[1] = halfB;
    box.sides = box.front = box.ends = uv;
    return box;
}

TShape Spear(float butt, float head, float tip, float half)
{
    return [=](bool detailed)
    {
        TGltfPrimitive p;
        AddWeaponPart(&p, Rod(butt, head, half, half * 0.9f, WOOD), detailed);
        AddWeaponPart(&p, Rod(head, tip, half * 1.8f, 0.05f, METAL), detailed);
        if (detailed)
        {
            AddBox(&p, Rod(head - 2.0f, head, half * 1.3f, half * 1.3f, TRIM), false);
            AddBox(&p, Rod(butt - 1.0f, butt, half * 1.1f, half * 0.8f, METAL), false);
        }
        return p;
    };
}

TShape Sword(float length, float width, float guard)
{
    return [=](bool detailed)
    {
        TGltfPrimitive p;
        AddWeaponPart(&p, Rod(2.0f, 2.0f + length, width, 0.3f, METAL), detailed);
        AddWeaponPart(&p, Rod(-4.0f, 1.0f, 0.6f, 0.6f, LEATHER), detailed);
        if (detailed)
        {
            TBox cross = Rod(1.0f, 2.0f, guard, guard, TRIM);
            cross.startHalf[1] = cross.endHalf[1] = 0.7f;
            AddBox(&p, cross, false);
            AddBox(&p, Rod(-5.2f, -4.0f, 0.9f, 0.9f, TRIM), false);
        }
        return p;
    };
}

// A curved blade in three segments bending towards +z.
TGltfPrimitive Sabre(bool detailed)
{
    TGltfPrimitive p;
    const float bend[4][3] = {{0, 2, 0}, {0, 10, 0.6f}, {0, 17, 2.0f}, {0, 23, 4.2f}};
    for (int i = 0; i < 3; ++i)
    {
        TBox segment = Bar(eAxisY, bend[i], bend[i + 1], 0.9f - 0.2f * float(i), 0.25f, METAL);
        AddWeaponPart(&p, segment, detailed);
    }
    AddWeaponPart(&p, Rod(-4.0f, 1.0f, 0.6f, 0.6f, LEATHER), detailed);
    if (detailed)
    {
        AddBox(&p, Rod(1.0f, 2.0f, 2.2f, 2.2f, TRIM), false);
    }
    return p;
}

TShape Axe(float butt, float top, float bladeHalf, bool doubled)
{
    return [=](bool detailed)
    {
        TGltfPrimitive p;
        AddWeaponPart(&p, Rod(butt, top, 0.6f, 0.55f, WOOD), detailed);
        const float middle = top - bladeHalf - 1.0f;
        for (int side = doubled ? -1 : 1; side <= 1; side += 2)
        {
            const float from[3] = {0.5f * float(side), middle, 0.0f};
            const float to[3] = {(detailed ? 7.0f : 6.0f) * float(side), middle, 0.0f};
            TBox head = Bar(eAxisX, from, to, bladeHalf * 0.4f, 0.3f, METAL);
            head.endHalf[0] = bladeHalf;
            AddWeaponPart(&p, head, detailed);
        }
        if (detailed)
        {
            AddBox(&p, Rod(middle - 1.5f, middle + 1.5f, 0.9f, 0.9f, TRIM), false);
        }
        return p;
    };
}

// A bow: a stave curved in the y-z plane around the grip, and its string.
TShape Bow(float radius, float reach, bool recurve)
{
    return [=](bool detailed)
    {
        TGltfPrimitive p;
        const int segments = detailed ? 8 : 4;
        float ends[2][3];
        for (int i = 0; i < segments; ++i)
        {
            const float a0 = -reach + 2.0f * reach * float(i) / float(segments);
            const float a1 = -reach + 2.0f * reach * float(i + 1) / float(segments);
            const float from[3] = {0.0f, radius * std::sin(a0), radius * (std::cos(a0) - 1.0f)};
            const float to[3] = {0.0f, radius * std::sin(a1), radius * (std::cos(a1) - 1.0f)};
            AddWeaponPart(&p, Bar(eAxisY, from, to, 0.6f, 0.5f, i == segments / 2 ? LEATHER : WOOD),
                          detailed);
            if (i == 0)
            {
                ends[0][0] = from[0], ends[0][1] = from[1], ends[0][2] = from[2];
            }
            ends[1][0] = to[0], ends[1][1] = to[1], ends[1][2] = to[2];
        }
        if (recurve && detailed)
        {
            for (int e = 0; e < 2; ++e)
            {
                const float tip[3] = {0.0f, ends[e][1] * 1.08f, ends[e][2] + 1.5f};
                AddBox(&p, Bar(eAxisY, ends[e], tip, 0.4f, 0.4f, WOOD), false);
            }
        }
        AddWeaponPart(&p, Bar(eAxisY, ends[0], ends[1], 0.08f, 0.08f, TRIM), detailed);
        return p;
    };
}

TGltfPrimitive Crossbow(bool detailed)
{
    TGltfPrimitive p;
    const float butt[3] = {0.0f, 0.0f, -3.0f};
    const float nose[3] = {0.0f, 0.0f, 16.0f};
    AddWeaponPart(&p, Bar(eAxisZ, butt, nose, 1.0f, 1.3f, WOOD), detailed);
    const float left[3] = {-10.0f, 0.0f, 13.0f};
    const float right[3] = {10.0f, 0.0f, 13.0f};
    TBox prod = Bar(eAxisX, left, right, 0.6f, 0.6f, METAL);
    AddWeaponPart(&p, prod, detailed);
    if (detailed)
    {
        const float stringLeft[3] = {-9.5f, 0.0f, 9.0f};
        const float stringRight[3] = {9.5f, 0.0f, 9.0f};
        AddBox(&p, Bar(eAxisX, stringLeft, stringRight, 0.1f, 0.1f, TRIM), false);
        const float stirrup[3] = {0.0f, 0.0f, 18.0f};
        AddBox(&p, Bar(eAxisZ, nose, stirrup, 1.6f, 0.3f, METAL), false);
    }
    return p;
}

TGltfPrimitive Lance(bool detailed)
{
    TGltfPrimitive p;
    AddWeaponPart(&p, Rod(-20.0f, 0.0f, 0.9f, 1.0f, WOOD), detailed);
    AddWeaponPart(&p, Rod(0.0f, 92.0f, 1.5f, 0.3f, TRIM), detailed);
    AddWeaponPart(&p, Rod(92.0f, 97.0f, 0.4f, 0.05f, METAL), detailed);
    if (detailed)
    {
        AddBox(&p, Rod(0.0f, 3.0f, 4.0f, 1.6f, METAL), false);
        TBox pennant = Rod(80.0f, 88.0f, 0.05f, 0.05f, TRIM);
        pennant.start[2] = pennant.end[2] = 5.0f;
        pennant.startHalf[1] = pennant.endHalf[1] = 5.0f;
        AddBox(&p, pennant, false);
    }
    return p;
}

// The engine crew's tool: a long lever with a mallet head.
TGltfPrimitive EngineTool(bool detailed)
{
    TGltfPrimitive p;
    AddWeaponPart(&p, Rod(-6.0f, 30.0f, 0.6f, 0.6f, WOOD), detailed);
    TBox head = Rod(30.0f, 36.0f, 2.6f, 2.6f, METAL);
    AddWeaponPart(&p, head, detailed);
    if (detailed)
    {
        AddBox(&p, Rod(28.0f, 30.0f, 1.0f, 1.0f, TRIM), false);
    }
    return p;
}

TShape RoundShield(float radius)
{
    return [=](bool detailed)
    {
        TGltfPrimitive p;
        const float centre[3] = {0.0f, 0.0f, 0.0f};
        AddDisc(&p, centre, radius, 1.0f, detailed ? 14 : 7, FIELD, RIM, false, 0, detailed);
        if (detailed)
        {
            const float from[3] = {0.0f, 0.0f, 0.5f};
            const float to[3] = {0.0f, 0.0f, 2.0f};
            TBox boss = Bar(eAxisZ, from, to, radius * 0.22f, radius * 0.22f, METAL);
            boss.endHalf[0] = boss.endHalf[1] = radius * 0.12f;
            AddBox(&p, boss, false);
        }
        return p;
    };
}

TGltfPrimitive KiteShield(bool detailed)
{
    TGltfPrimitive p;
    const float kite[] = {-8.0f, 9.0f, 8.0f, 9.0f, 7.0f, -4.0f, 0.0f, -21.0f, -7.0f, -4.0f};
    AddPlate(&p, kite, 5, 0.0f, 1.0f, FIELD, RIM, false, 0, nullptr, detailed);
    if (detailed)
    {
        const float from[3] = {0.0f, 3.0f, 0.5f};
        const float to[3] = {0.0f, 3.0f, 1.6f};
        AddBox(&p, Bar(eAxisZ, from, to, 1.5f, 1.5f, METAL), false);
    }
    return p;
}

TGltfPrimitive Pavise(bool detailed)
{
    TGltfPrimitive p;
    const float board[] = {-8.0f, 24.0f, 8.0f, 24.0f, 8.0f, -12.0f, -8.0f, -12.0f};
    AddPlate(&p, board, 4, 0.0f, 1.4f, FIELD, RIM, false, 0, nullptr, detailed);
    if (detailed)
    {
        const float from[3] = {0.0f, -12.0f, 1.0f};
        const float to[3] = {0.0f, 24.0f, 1.0f};
        AddBox(&p, Bar(eAxisY, from, to, 2.0f, 0.4f, WOOD), false);
    }
    return p;
}

// The shape of an addon by its FILE, else by its TYPE.
TShape AddonShape(const std::string& file, const std::string& type)
{
    static const std::map<std::string, TShape> byFile = {
        {"FOOT_SPEAR", Spear(-20.0f, 50.0f, 57.0f, 0.5f)},
        {"LONG_SPEAR", Spear(-28.0f, 66.0f, 74.0f, 0.55f)},
        {"PIKE", Spear(-40.0f, 100.0f, 106.0f, 0.6f)},
        {"FOOT_SWORD", Sword(20.0f, 1.0f, 3.0f)},
        {"ARMING_SWORD", Sword(25.0f, 1.2f, 4.0f)},
        {"SABRE", Sabre},
        {"AXE", Axe(-6.0f, 24.0f, 3.5f, false)},
        {"GREAT_AXE", Axe(-22.0f, 40.0f, 5.0f, true)},
        {"BOW", Bow(22.0f, 0.9f, false)},
        {"LONGBOW", Bow(30.0f, 0.95f, false)},
        {"HORSE_BOW", Bow(15.0f, 0.9f, true)},
        {"CROSSBOW", Crossbow},
        {"LANCE", Lance},
        {"ENGINE_CREW", EngineTool},
        {"ROUND_SHIELD", RoundShield(10.0f)},
        {"KITE_SHIELD", KiteShield},
        {"PAVISE", Pavise},
        {"BUCKLER", RoundShield(5.5f)}};
    static const std::map<std::string, TShape> byType = {
        {"SPEAR", Spear(-20.0f, 50.0f, 57.0f, 0.5f)},
        {"PIKE", Spear(-40.0f, 100.0f, 106.0f, 0.6f)},
        {"SWORD", Sword(20.0f, 1.0f, 3.0f)},
        {"AXE", Axe(-6.0f, 24.0f, 3.5f, false)},
        {"BOW", Bow(22.0f, 0.9f, false)},
        {"CROSSBOW", Crossbow},
        {"LANCE", Lance},
        {"SIEGE", EngineTool}};
    const auto file_ = byFile.find(file);
    if (file_ != byFile.end())
    {
        return file_->second;
    }
    const auto type_ = byType.find(type);
    return type_ != byType.end() ? type_->second : TShape(RoundShield(8.0f));
}

// The addon texture: steel, wood, the variant's colour for bindings and pennants, leather; a
// shield's whole square is its field, in the variant's colour with a light cross and a dark rim.
CCanvas AddonTexture(bool shield, uint32_t colour)
{
    CCanvas canvas(TEXTURE_EDGE);
    if (shield)
    {
        canvas.Fill(0, 0, 64, 64, Argb(255, 80, 56, 34));
        canvas.Fill(4, 4, 56, 56, colour);
        canvas.Fill(28, 4, 8, 56, Argb(255, 232, 224, 200));
        canvas.Fill(4, 28, 56, 8, Argb(255, 232, 224, 200));
        canvas.Grain(0, 0, 64, 64, 8, 21);
        return canvas;
    }
    canvas.Fill(0, 0, 32, 32, Argb(255, 176, 180, 188));
    canvas.Fill(0, 14, 32, 4, Argb(255, 220, 224, 232));
    canvas.Grain(0, 0, 32, 32, 10, 22);
    canvas.Fill(32, 0, 32, 32, Argb(255, 122, 84, 46));
    for (int x = 34; x < 64; x += 5)
    {
        canvas.Fill(x, 0, 1, 32, Argb(255, 96, 64, 32));
    }
    canvas.Fill(0, 32, 32, 32, colour);
    canvas.Grain(0, 32, 32, 32, 10, 23);
    canvas.Fill(32, 32, 32, 32, Argb(255, 86, 54, 30));
    canvas.Grain(32, 32, 32, 32, 8, 24);
    return canvas;
}

bool WriteAddon(const TDataGenContext& context, const TRuleChunk& addon, bool shield)
{
    const std::string file = addon.Value("FILE");
    const TShape shape = AddonShape(file, addon.Value("TYPE"));
    const std::string base = ADDON_FOLDER + file;
    const auto model = shield ? StaticModel : WeaponModel;
    bool ok =
        WriteOutputFile(context.mOutput / (base + "_0.gr2"), model(file, shape(true))) &&
        WriteOutputFile(context.mOutput / (base + "_1.gr2"), model(file, shape(false))) &&
        AddonTexture(shield, VARIANT_COLOURS[0]).Save(context, base + ".tga", false) &&
        CCanvas(TEXTURE_EDGE, Argb(255, 128, 128, 128)).Save(context, base + "-fx.tga", false);
    for (int v = 0; ok && v < VARIANTS; ++v)
    {
        ok = AddonTexture(shield, VARIANT_COLOURS[v])
                 .Save(context, base + "_" + std::to_string(v) + ".tga", false);
    }
    return ok;
}

// A banner: a pole with a crossbar and a flag in the side's colour, the pole's foot at the
// origin.
std::string BannerModel(const std::string& name)
{
    TGltfPrimitive p;
    AddBox(&p, Rod(0.0f, 90.0f, 0.8f, 0.6f, WOOD), false);
    const float left[3] = {-1.0f, 86.0f, 0.0f};
    const float right[3] = {22.0f, 86.0f, 0.0f};
    AddBox(&p, Bar(eAxisX, left, right, 0.5f, 0.5f, WOOD), false);
    const float flag[] = {0.8f, 86.0f, 22.0f, 86.0f, 22.0f, 66.0f, 11.0f, 61.0f, 0.8f, 66.0f};
    AddPlate(&p, flag, 5, 0.0f, 0.3f, PixelRect(TEXTURE_EDGE, 0, 32, 32, 32), WOOD, false, 0);
    return StaticModel(name, p);
}

// The side's colour of a banner by the prefix of its name.
uint32_t BannerColour(const std::string& name)
{
    static const std::map<std::string, uint32_t> colours = {
        {"ALDER", VARIANT_COLOURS[0]}, {"NORD", VARIANT_COLOURS[2]}, {"SAREM", VARIANT_COLOURS[1]}};
    const auto found = colours.find(name.substr(0, name.find('_')));
    return found != colours.end() ? found->second : VARIANT_COLOURS[3];
}

bool WriteBanners(const TDataGenContext& context)
{
    std::vector<std::vector<std::string>> rows;
    if (!ReadRuleTable(context, "squads.csv", &rows))
    {
        return false;
    }
    const int column = RuleColumn(rows[1], "BANNER");
    std::set<std::string> banners;
    for (size_t r = 2; column >= 0 && r < rows.size(); ++r)
    {
        if (size_t(column) < rows[r].size() && !rows[r][size_t(column)].empty())
        {
            banners.insert(rows[r][size_t(column)]);
        }
    }
    for (const std::string& name : banners)
    {
        const std::string base = MARKER_FOLDER + name;
        if (!WriteOutputFile(context.mOutput / (base + ".GR2"), BannerModel(name)) ||
            !AddonTexture(false, BannerColour(name)).Save(context, base + ".tga", false))
        {
            return false;
        }
    }
    return true;
}
} // namespace

bool GenerateRuleAddonModels(const TDataGenContext& context)
{
    for (const auto& [file, shield] : {std::pair{"WEAPONS.TXT", false}, {"SHIELDS.TXT", true}})
    {
        std::vector<TRuleChunk> addons;
        if (!ReadRuleChunks(context, file, &addons))
        {
            return false;
        }
        for (const TRuleChunk& addon : addons)
        {
            if (!addon.Value("FILE").empty() && !WriteAddon(context, addon, shield))
            {
                return false;
            }
        }
    }
    return WriteBanners(context);
}
