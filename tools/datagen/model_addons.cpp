// The weapons and shields the squads carry: "data\battle\addons\SWORD_0.gr2", "SPEAR_0.gr2" and
// "SHIELD_0.gr2" with the simpler "_1" forms for the farther levels of detail (the weapons' thin
// parts three-sided), each a rigid
// mesh in the space of the attachment point it is held at (weapons along +y from the grip, with
// the FX points their blows' blood runs between; shields facing +z), and their textures
// "SWORD.tga", "SPEAR.tga", "SHIELD.tga" with the variant "_0" of each and the FX textures
// "-fx.tga".
#include "datagen.h"
#include "gltf_writer.h"
#include "model_shapes.h"
#include "model_textures.h"

#include <string>

namespace
{
constexpr int TEXTURE_EDGE = 64;
const char* const FOLDER = "data/battle/addons/";

// The first four rectangles are the quadrants WeaponTexture paints, so they must change together
// with its fills. EMBLEM spans the whole square, as ShieldTexture paints it.
const TUvRect METAL = PixelRect(TEXTURE_EDGE, 0, 0, 32, 32);
const TUvRect WOOD = PixelRect(TEXTURE_EDGE, 32, 0, 32, 32);
const TUvRect BRASS = PixelRect(TEXTURE_EDGE, 0, 32, 32, 32);
const TUvRect LEATHER = PixelRect(TEXTURE_EDGE, 32, 32, 32, 32);
const TUvRect EMBLEM = PixelRect(TEXTURE_EDGE, 0, 0, 64, 64);

// The blade narrows from half width 1 to 0.3 while its depth stays 0.25. The near form adds a
// guard that fills the span from 1 to 2 between grip and blade, and a pommel that starts where the
// grip ends at -4.
TGltfPrimitive Sword(bool detailed)
{
    TGltfPrimitive p;
    AddWeaponPart(&p, Rod(2.0f, 22.0f, 1.0f, 0.3f, 0.25f, 0.25f, METAL), detailed);
    AddWeaponPart(&p, Rod(-4.0f, 1.0f, 0.6f, 0.6f, 0.6f, 0.6f, LEATHER), detailed);
    if (detailed)
    {
        AddBox(&p, Rod(1.0f, 2.0f, 3.0f, 3.0f, 0.7f, 0.7f, BRASS), false);
        AddBox(&p, Rod(-5.2f, -4.0f, 0.9f, 0.9f, 0.9f, 0.9f, BRASS), false);
    }
    return p;
}

TGltfPrimitive Spear(bool detailed)
{
    TGltfPrimitive p;
    AddWeaponPart(&p, Rod(-20.0f, 50.0f, 0.5f, 0.45f, 0.5f, 0.5f, WOOD), detailed);
    AddWeaponPart(&p, Rod(50.0f, 57.0f, 0.9f, 0.05f, 0.3f, 0.3f, METAL), detailed);
    if (detailed)
    {
        // The collar runs from 49 to 50.5, so it overlaps both the shaft's end and the base of the
        // head, which meet at 50.
        AddBox(&p, Rod(49.0f, 50.5f, 0.7f, 0.7f, 0.7f, 0.7f, BRASS), false);
        AddBox(&p, Rod(-21.0f, -20.0f, 0.55f, 0.4f, 0.55f, 0.55f, METAL), false);
    }
    return p;
}

TGltfPrimitive Shield(bool detailed)
{
    TGltfPrimitive p;
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    // The far form halves the sides from 12 to 6 and passes false as the last argument, which
    // leaves out the rim.
    AddDisc(&p, centre, 9.0f, 1.0f, detailed ? 12 : 6, EMBLEM, LEATHER, false, 0, detailed);
    if (detailed)
    {
        TBox boss;
        boss.axis = eAxisZ;
        // The boss starts at half the disc's thickness of 1 and tapers from half width 2 to 1.2 as
        // it comes forward.
        boss.start[2] = 0.5f;
        boss.end[2] = 2.0f;
        boss.startHalf[0] = boss.startHalf[1] = 2.0f;
        boss.endHalf[0] = boss.endHalf[1] = 1.2f;
        // These 8 x 8 pixels are centred on (32, 32), where ShieldTexture paints its steel disc,
        // so that disc must stay in the middle.
        boss.sides = boss.front = boss.ends = PixelRect(TEXTURE_EDGE, 28, 28, 8, 8);
        AddBox(&p, boss, false);
    }
    return p;
}

CCanvas WeaponTexture()
{
    CCanvas canvas(TEXTURE_EDGE);
    canvas.Fill(0, 0, 32, 32, Argb(255, 176, 180, 188));
    canvas.Fill(0, 14, 32, 4, Argb(255, 220, 224, 232));
    canvas.Grain(0, 0, 32, 32, 10, 11);
    canvas.Fill(32, 0, 32, 32, Argb(255, 128, 88, 48));
    // The dark lines of the wood grain fall at x = 34, 39, 44, 49, 54 and 59, all inside the wood
    // quadrant.
    for (int x = 34; x < 64; x += 5)
    {
        canvas.Fill(x, 0, 1, 32, Argb(255, 100, 66, 34));
    }
    canvas.Grain(32, 0, 32, 32, 8, 12);
    canvas.Fill(0, 32, 32, 32, Argb(255, 190, 150, 60));
    canvas.Grain(0, 32, 32, 32, 10, 13);
    canvas.Fill(32, 32, 32, 32, Argb(255, 90, 56, 30));
    canvas.Grain(32, 32, 32, 32, 8, 14);
    return canvas;
}

// The order of painting matters, because later shapes cover earlier ones. The disc of radius 26
// leaves a darker ring 5 pixels wide, the cross stays within that inner disc, and the steel centre
// hides the crossing of the bars.
CCanvas ShieldTexture()
{
    CCanvas canvas(TEXTURE_EDGE, Argb(255, 90, 56, 30));
    canvas.Disc(32.0f, 32.0f, 31.0f, Argb(255, 150, 40, 34));
    canvas.Disc(32.0f, 32.0f, 26.0f, Argb(255, 176, 52, 40));
    canvas.Fill(29, 8, 6, 48, Argb(255, 226, 190, 70));
    canvas.Fill(8, 29, 48, 6, Argb(255, 226, 190, 70));
    canvas.Disc(32.0f, 32.0f, 5.0f, Argb(255, 180, 184, 190));
    canvas.Grain(0, 0, 64, 64, 8, 15);
    return canvas;
}

// Calls the shape function twice, with true for the "_0" model and false for "_1". The writes are
// chained, so the first failure skips the rest, but files already written stay.
bool WriteAddon(const TDataGenContext& context, const char* name, TGltfPrimitive (*shape)(bool),
                const CCanvas& texture, bool weapon)
{
    const std::string base = std::string(FOLDER) + name;
    CCanvas fx(TEXTURE_EDGE, Argb(255, 128, 128, 128));
    // Both functions must keep the same signature, as one pointer stands for either.
    const auto model = weapon ? WeaponModel : StaticModel;
    return WriteOutputFile(context.mOutput / (base + "_0.gr2"), model(name, shape(true))) &&
           WriteOutputFile(context.mOutput / (base + "_1.gr2"), model(name, shape(false))) &&
           texture.Save(context, base + ".tga", false) &&
           texture.Save(context, base + "_0.tga", false) &&
           fx.Save(context, base + "-fx.tga", false);
}
} // namespace

bool GenerateAddonModels(const TDataGenContext& context)
{
    // Sword and spear share one picture, so their parts must keep to the same quadrants.
    return WriteAddon(context, "SWORD", Sword, WeaponTexture(), true) &&
           WriteAddon(context, "SPEAR", Spear, WeaponTexture(), true) &&
           WriteAddon(context, "SHIELD", Shield, ShieldTexture(), false);
}
