// The icons of the rule tables, drawn procedurally: a squad icon for every IconID of
// "data\squads.csv" (in DATA\UI\TEXTURES\ICONS), a skill icon for every skill of
// "data\skills.CSV" (DATA\UI\TEXTURES\SKILLS, the background colour telling attack, defence and
// other skills apart), an icon for every weapon and shield ("<FILE>_ICON.tga" in
// DATA\BATTLE\ADDONS), and the face and icon of every card of "DATA\CARDS.TXT" (DATA\CARDS).
// The pictures come from a few glyphs: weapons, shields, a horse, an engine, a banner,
// landscapes and marks. The lists are read from the rule files, so a new row gets an icon without
// a change here.
#include "datagen.h"
#include "rule_sources.h"
#include "tga_image.h"

#include <cctype>
#include <cmath>
#include <functional>
#include <map>

namespace
{
// Paints small pictures from polygons, circles and lines and writes them as TGA files under the
// output folder. Glyph functions draw in a 64-unit square; Small shrinks one into a box and Both
// lays one over another, so table entries can be composed without new drawing code. Each writer
// reads its rule rows or chunks, looks a name or type up in its glyph table, uses a default glyph
// for unknown keys, and stops at the first failed read or write. Icons pass through
// WriteIconSheet, which adds a ringed plate, while card faces are painted by CardFace.
constexpr int ICON_SIZE = 64;

// The top byte is alpha. Keep it non-zero in whatever a glyph paints, because Small and CardFace
// take a pixel with a zero top byte as unpainted and drop it.
const uint32_t STEEL = 0xFFC8CCD4u;
const uint32_t DARK_STEEL = 0xFF70747Cu;
const uint32_t WOOD = 0xFF8A5A2Cu;
const uint32_t DARK_WOOD = 0xFF5A3A1Cu;
const uint32_t GOLD = 0xFFD6B05Cu;
const uint32_t CLOTH = 0xFFB03028u;
const uint32_t LEAF = 0xFF3C8A3Cu;
const uint32_t STONE = 0xFF8C8478u;
const uint32_t HORSE = 0xFF6E4A30u;
const uint32_t INK = 0xFF201810u;

// A glyph paints over what the image already holds and does not clear it, which is what lets Both
// stack two. Plain functions such as Spear and the closures from Small and Both all fit this type.
// The coordinates are literals for a 64-pixel square, so changing ICON_SIZE alone would not
// rescale them.
typedef std::function<void(TImage&)> TGlyph;

void Spear(TImage& image)
{
    DrawLine(image, 12, 54, 48, 18, 4, WOOD);
    // Points are x, y pairs with y growing downwards, so this tip sits at the top right.
    // FillPolygon is given the number of points, 3 for these six floats; change it together with
    // the array.
    const float tip[] = {44, 14, 54, 10, 50, 20};
    FillPolygon(image, tip, 3, STEEL);
}

void Pike(TImage& image)
{
    DrawLine(image, 6, 60, 52, 14, 3, WOOD);
    const float tip[] = {50, 10, 58, 6, 54, 14};
    FillPolygon(image, tip, 3, STEEL);
}

void Lance(TImage& image)
{
    // A long triangle, wide between (4, 50) and (14, 60) and narrowing to (58, 6). The steel guard
    // is painted afterwards to cover the wide end, and the grip last so that it shows over the
    // guard.
    const float shaft[] = {4, 50, 14, 60, 58, 6};
    FillPolygon(image, shaft, 3, CLOTH);
    FillCircle(image, 12, 52, 7, STEEL);
    DrawLine(image, 4, 60, 10, 54, 4, DARK_WOOD);
}

void Sword(TImage& image)
{
    const float blade[] = {30, 44, 34, 44, 34, 12, 32, 6, 30, 12};
    FillPolygon(image, blade, 5, STEEL);
    FillRect(image, 22, 44, 42, 48, GOLD);
    FillRect(image, 30, 48, 34, 56, DARK_WOOD);
    FillCircle(image, 32, 58, 3, GOLD);
}

void Axe(TImage& image)
{
    DrawLine(image, 24, 58, 34, 10, 4, WOOD);
    const float head[] = {32, 14, 50, 8, 54, 22, 48, 34, 34, 26};
    FillPolygon(image, head, 5, STEEL);
}

void Bow(TImage& image)
{
    // The limb is an arc of radius 26 about (16, 32), drawn as 24 short lines from -1.2 to 1.2
    // radians. It bulges to x = 42 at angle 0 and ends near (25, 8) and (25, 56).
    for (int i = 0; i < 24; ++i)
    {
        const float a0 = -1.2f + 2.4f * float(i) / 24.0f;
        const float a1 = -1.2f + 2.4f * float(i + 1) / 24.0f;
        DrawLine(image, 16 + 26 * std::cos(a0), 32 + 26 * std::sin(a0), 16 + 26 * std::cos(a1),
                 32 + 26 * std::sin(a1), 4, WOOD);
    }
    // The string joins the arc's two end angles, so the 1.2 here has to match the one in the loop.
    DrawLine(image, 16 + 26 * std::cos(-1.2f), 32 + 26 * std::sin(-1.2f), 16 + 26 * std::cos(1.2f),
             32 + 26 * std::sin(1.2f), 1, 0xFFE8E0D0u);
}

void Arrow(TImage& image)
{
    DrawLine(image, 8, 32, 50, 32, 2, WOOD);
    const float head[] = {48, 26, 58, 32, 48, 38};
    FillPolygon(image, head, 3, STEEL);
    DrawLine(image, 8, 32, 14, 26, 2, CLOTH);
    DrawLine(image, 8, 32, 14, 38, 2, CLOTH);
}

void Crossbow(TImage& image)
{
    FillRect(image, 29, 14, 35, 58, WOOD);
    for (int i = 0; i < 16; ++i)
    {
        // The angles run from 3.6 to 5.8 radians, through the top of the circle at about 4.71, so
        // the arc peaks at y = 16 and its ends fall near y = 29, where the string is drawn.
        const float a0 = 3.6f + 2.2f * float(i) / 16.0f;
        const float a1 = 3.6f + 2.2f * float(i + 1) / 16.0f;
        DrawLine(image, 32 + 24 * std::cos(a0), 40 + 24 * std::sin(a0), 32 + 24 * std::cos(a1),
                 40 + 24 * std::sin(a1), 4, DARK_STEEL);
    }
    DrawLine(image, 10, 28, 54, 28, 1, 0xFFE8E0D0u);
}

void HorseHead(TImage& image)
{
    const float head[] = {20, 58, 24, 34, 30, 16, 36, 8, 40, 14, 52, 30, 50, 38, 40, 32, 38, 58};
    FillPolygon(image, head, 9, HORSE);
    // The mane reuses four points of the head's back edge, from (20, 58) up to (36, 8), so the two
    // outlines meet without a gap. Moving one means moving the other.
    const float mane[] = {30, 16, 36, 8, 34, 30, 26, 56, 20, 58, 24, 34};
    FillPolygon(image, mane, 6, INK);
    FillCircle(image, 40, 22, 2, INK);
}

void Engine(TImage& image)
{
    // The outline turns inwards at (32, 34) to leave the space between the legs, so it relies on
    // FillPolygon handling concave shapes, as Crown and Star do.
    const float frame[] = {14, 56, 32, 24, 50, 56, 44, 56, 32, 34, 20, 56};
    FillPolygon(image, frame, 6, DARK_WOOD);
    DrawLine(image, 10, 40, 54, 12, 4, WOOD);
    FillRect(image, 6, 38, 18, 48, STONE);
    DrawLine(image, 54, 12, 56, 24, 1, INK);
    FillCircle(image, 56, 26, 3, STONE);
}

void Banner(TImage& image)
{
    DrawLine(image, 16, 8, 16, 58, 3, WOOD);
    const float flag[] = {18, 10, 52, 10, 44, 20, 52, 30, 18, 30};
    FillPolygon(image, flag, 5, CLOTH);
    FillCircle(image, 16, 8, 3, GOLD);
}

void Crown(TImage& image)
{
    const float crown[] = {12, 46, 12, 20, 22, 32, 32, 14, 42, 32, 52, 20, 52, 46};
    FillPolygon(image, crown, 7, GOLD);
    FillCircle(image, 32, 38, 4, CLOTH);
}

void RoundShield(TImage& image)
{
    // Largest circle first: each smaller one covers the middle of the last and leaves a rim, here
    // 4 units of wood. Target and Buckler depend on the same order.
    FillCircle(image, 32, 32, 24, WOOD);
    FillCircle(image, 32, 32, 20, CLOTH);
    FillCircle(image, 32, 32, 7, STEEL);
}

void KiteShield(TImage& image)
{
    const float kite[] = {14, 10, 50, 10, 48, 32, 32, 58, 16, 32};
    FillPolygon(image, kite, 5, STEEL);
    const float face[] = {18, 14, 46, 14, 44, 31, 32, 52, 20, 31};
    FillPolygon(image, face, 5, 0xFF2F5FD0u);
}

void Pavise(TImage& image)
{
    FillRect(image, 14, 6, 50, 58, WOOD);
    FillRect(image, 28, 6, 36, 58, DARK_WOOD);
    FillRect(image, 18, 16, 46, 26, GOLD);
}

void Buckler(TImage& image)
{
    FillCircle(image, 32, 32, 15, DARK_STEEL);
    FillCircle(image, 32, 32, 12, STEEL);
    FillCircle(image, 32, 32, 4, DARK_STEEL);
}

void Helmet(TImage& image)
{
    // The dome is 40 units wide, from x = 12 to 52, and the rectangle below continues it at the
    // same width. The dark eye slit and the gap under it form a T and must come after the steel.
    FillCircle(image, 32, 30, 20, STEEL);
    FillRect(image, 12, 30, 52, 52, STEEL);
    FillRect(image, 18, 30, 46, 36, INK);
    FillRect(image, 30, 36, 34, 52, INK);
}

void Tree(TImage& image)
{
    FillRect(image, 29, 40, 35, 58, DARK_WOOD);
    const float crown[] = {32, 6, 52, 44, 12, 44};
    FillPolygon(image, crown, 3, LEAF);
}

void Mountain(TImage& image)
{
    const float peak[] = {4, 56, 26, 14, 40, 36, 46, 26, 60, 56};
    FillPolygon(image, peak, 5, STONE);
    // The cap shares the summit (26, 14), and its base at y = 26 stays close to the slopes, which
    // pass x = 20 and x = 34 at that height.
    const float snow[] = {20, 26, 26, 14, 32, 26};
    FillPolygon(image, snow, 3, 0xFFF4F4F4u);
}

void Target(TImage& image)
{
    FillCircle(image, 32, 32, 24, 0xFFF0E8D8u);
    FillCircle(image, 32, 32, 17, CLOTH);
    FillCircle(image, 32, 32, 10, 0xFFF0E8D8u);
    FillCircle(image, 32, 32, 4, CLOTH);
}

void Star(TImage& image)
{
    float points[20];
    for (int i = 0; i < 10; ++i)
    {
        // Even points lie on the outer radius and odd ones on the inner, 36 degrees apart,
        // starting straight up at (32, 8). The centre is at y = 34 because the lower tips reach
        // only y = 55, so the star as a whole sits near the middle of the square.
        const float radius = i % 2 == 0 ? 26.0f : 11.0f;
        const float angle = -1.5708f + float(i) * 0.6283f;
        points[2 * i] = 32 + radius * std::cos(angle);
        points[2 * i + 1] = 34 + radius * std::sin(angle);
    }
    FillPolygon(image, points, 10, GOLD);
}

void Chevrons(TImage& image)
{
    for (int i = 0; i < 3; ++i)
    {
        const float y = 16.0f + 14.0f * float(i);
        DrawLine(image, 12, y + 10, 32, y, 5, GOLD);
        DrawLine(image, 32, y, 52, y + 10, 5, GOLD);
    }
}

void Heart(TImage& image)
{
    FillCircle(image, 22, 26, 11, CLOTH);
    FillCircle(image, 42, 26, 11, CLOTH);
    const float point[] = {12, 30, 52, 30, 32, 54};
    FillPolygon(image, point, 3, CLOTH);
}

void SpeedLines(TImage& image)
{
    for (int i = 0; i < 3; ++i)
    {
        DrawLine(image, 6, 20.0f + 12.0f * float(i), 22, 20.0f + 12.0f * float(i), 3, 0xFFF0E8D8u);
    }
}

void Dots(TImage& image)
{
    for (int y = 0; y < 3; ++y)
    {
        for (int x = 0; x < 3; ++x)
        {
            // The middle row is shifted by 6, giving x = 20, 38 and 56 instead of 14, 32 and 50.
            // With a radius of 5 its last dot ends at 61, still inside the square.
            FillCircle(image, 14.0f + 18.0f * float(x) + 6.0f * float(y % 2),
                       14.0f + 18.0f * float(y), 5, 0xFFF0E8D8u);
        }
    }
}

// Draws a glyph in a smaller place: the picture's 64-unit square mapped onto the box.
TGlyph Small(TGlyph glyph, int x, int y, int size)
{
    // The closure captures by value, so it holds its own copy of the glyph and can outlive this
    // call, as the tables need. The box must stay inside the target: x + size and y + size at most
    // 64 for an icon.
    return [=](TImage& image)
    {
        // The glyph is drawn at full size on a transparent scratch image first, since it knows
        // only its own fixed coordinates.
        TImage part = MakeImage(ICON_SIZE, 0);
        glyph(part);
        for (int py = 0; py < size; ++py)
        {
            for (int px = 0; px < size; ++px)
            {
                // Nearest-pixel sampling. Multiplying before dividing matters in integers: with
                // size 40, px = 39 reads column 62, whereas px / size would give 0 throughout.
                const uint32_t pixel = part.At(px * ICON_SIZE / size, py * ICON_SIZE / size);
                if ((pixel >> 24) != 0)
                {
                    // Painted pixels replace what is there without blending; unpainted ones are
                    // skipped, so an earlier glyph shows around this one.
                    image.At(x + px, y + py) = pixel;
                }
            }
        }
    };
}

TGlyph Both(TGlyph a, TGlyph b)
{
    // The second glyph lands on top, so the argument order decides which one is covered where they
    // overlap.
    return [=](TImage& image)
    {
        a(image);
        b(image);
    };
}

// The icon's backing: a rounded dark plate with a coloured ring.
TImage Plate(uint32_t ring)
{
    // The image starts transparent and stays so in the corners outside the circle. The radii 31
    // and 28 leave a ring 3 units wide.
    TImage image = MakeImage(ICON_SIZE, 0);
    FillCircle(image, 32, 32, 31, ring);
    FillCircle(image, 32, 32, 28, 0xFF2A241Eu);
    return image;
}

// An icon that buttons show (the army list's wheels and squad buttons, its skill icons) is a
// 2 x 2 sheet of its states.
bool WriteIconSheet(const TDataGenContext& context, const std::string& path, uint32_t ring,
                    const TGlyph& glyph)
{
    TImage icon = Plate(ring);
    glyph(icon);
    return WriteOutputFile(context.mOutput / path, EncodeTga(ButtonStateSheet(icon)));
}

// Squad icons by the troop picture their name ends in.
bool WriteSquadIcons(const TDataGenContext& context)
{
    std::vector<std::vector<std::string>> rows;
    if (!ReadRuleTable(context, "squads.csv", &rows))
    {
        return false;
    }
    const std::map<std::string, TGlyph> glyphs = {
        {"ICON_SPEAR", Spear},
        {"ICON_SWORD", Sword},
        {"ICON_BOW", Bow},
        {"ICON_CROSSBOW", Crossbow},
        {"ICON_HORSE", HorseHead},
        {"ICON_ENGINE", Engine},
        {"ICON_GENERAL", Both(Banner, Small(Crown, 30, 34, 26))}};
    // Indexing the tag line is fine here because ReadRuleTable fails on a table with fewer than
    // two rows. Data starts at row 2, after the title and tag lines.
    const int icon = RuleColumn(rows[1], "ICONID");
    std::map<std::string, bool> written;
    for (size_t r = 2; icon >= 0 && r < rows.size(); ++r)
    {
        const std::string& name = rows[r][size_t(icon)];
        // Several squads may name the same icon. The lookup inserts false for a new name, so each
        // file is written once, at the name's first row.
        if (name.empty() || written[name])
        {
            continue;
        }
        written[name] = true;
        const auto found = glyphs.find(name);
        const TGlyph glyph = found != glyphs.end() ? found->second : TGlyph(Banner);
        if (!WriteIconSheet(context, "data/ui/TEXTURES/ICONS/" + name + ".TGA", GOLD, glyph))
        {
            return false;
        }
    }
    return true;
}

// Skill icons: the picture of the skill, on a ring of its group's colour.
bool WriteSkillIcons(const TDataGenContext& context)
{
    std::vector<std::vector<std::string>> rows;
    if (!ReadRuleTable(context, "skills.CSV", &rows))
    {
        return false;
    }
    const std::map<std::string, TGlyph> glyphs = {
        {"DRILLED", Chevrons},
        {"VETERANS", Star},
        {"SET_SPEARS", Both(Small(HorseHead, 26, 22, 38), Small(Spear, 0, 0, 40))},
        {"PIKE_HEDGE", Both(Small(Pike, 0, 8, 48), Small(Pike, 16, 8, 48))},
        {"SWORDPLAY", Both(Small(Sword, 4, 8, 48), Small(Spear, 20, 16, 44))},
        {"CLEAVERS", Axe},
        {"SHIELD_WALL", Both(Small(RoundShield, 2, 18, 30),
                             Both(Small(RoundShield, 17, 18, 30), Small(RoundShield, 32, 18, 30)))},
        {"MARKSMEN", Target},
        {"LONGSHOT", Arrow},
        {"PIERCING_BOLTS", Both(Small(Helmet, 16, 16, 40), Small(Arrow, 0, 4, 44))},
        {"SKIRMISHERS", Dots},
        {"THUNDERING_CHARGE", Both(HorseHead, SpeedLines)},
        {"OUTRIDERS", Both(Small(HorseHead, 14, 8, 48), SpeedLines)},
        {"HEAVY_ARMOUR", Helmet},
        {"WOODSMEN", Tree},
        {"HILLFOLK", Mountain},
        {"ENDURANCE", Heart},
        {"RALLYING_CRY", Banner},
        {"INSPIRING", Both(Banner, Small(Star, 28, 30, 30))},
        {"ENGINEERS", Engine},
        {"HORSE_ARCHERY", Both(Small(HorseHead, 22, 18, 42), Small(Bow, 0, 0, 40))},
        {"LANCE_IMPACT", Lance},
        {"PAVISE_COVER", Pavise},
        {"KITE_GUARD", KiteShield},
        {"ROUND_GUARD", RoundShield},
        {"BUCKLER_PARRY", Buckler}};
    const uint32_t rings[] = {0xFFC03028u, 0xFF3060D0u, 0xFF40A040u};
    const int group = RuleColumn(rows[1], "GROUP");
    for (size_t r = 2; r < rows.size(); ++r)
    {
        // The skill's name is the first cell up to its first space, or the whole cell when it has
        // none. It serves as both glyph key and file name.
        const std::string name = rows[r][0].substr(0, rows[r][0].find(' '));
        // A missing GROUP column, a short row or an empty cell gives -1. Together with groups
        // above 2, that falls through to the gold ring below, so the rings array is indexed only
        // by 0 to 2.
        const int g =
            group >= 0 && size_t(group) < rows[r].size() && !rows[r][size_t(group)].empty()
                ? std::atoi(rows[r][size_t(group)].c_str())
                : -1;
        const uint32_t ring = g >= 0 && g < 3 ? rings[g] : GOLD;
        const auto found = glyphs.find(name);
        const TGlyph glyph = found != glyphs.end() ? found->second : TGlyph(Star);
        if (!name.empty() &&
            !WriteIconSheet(context, "data/ui/TEXTURES/SKILLS/" + name + ".TGA", ring, glyph))
        {
            return false;
        }
    }
    return true;
}

// Weapons and shields share one glyph table keyed by TYPE. ReadRuleChunks appends to the vector,
// so the second read adds the shields after the weapons. An addon without a FILE value gets no
// icon.
bool WriteAddonIcons(const TDataGenContext& context)
{
    const std::map<std::string, TGlyph> glyphs = {
        {"SPEAR", Spear},       {"PIKE", Pike},         {"SWORD", Sword},   {"AXE", Axe},
        {"BOW", Bow},           {"CROSSBOW", Crossbow}, {"LANCE", Lance},   {"SIEGE", Engine},
        {"ROUND", RoundShield}, {"KITE", KiteShield},   {"PAVISE", Pavise}, {"BUCKLER", Buckler}};
    std::vector<TRuleChunk> addons;
    if (!ReadRuleChunks(context, "WEAPONS.TXT", &addons) ||
        !ReadRuleChunks(context, "SHIELDS.TXT", &addons))
    {
        return false;
    }
    for (const TRuleChunk& addon : addons)
    {
        const auto found = glyphs.find(addon.Value("TYPE"));
        const TGlyph glyph = found != glyphs.end() ? found->second : TGlyph(Star);
        const std::string file = addon.Value("FILE");
        if (!file.empty() &&
            !WriteIconSheet(context, "data/battle/addons/" + file + "_ICON.tga", STEEL, glyph))
        {
            return false;
        }
    }
    return true;
}
// A card's face: a parchment card with a dark frame and the card's picture, large.
TImage CardFace(const TGlyph& glyph)
{
    constexpr int FACE_SIZE = 128;
    TImage face = MakeImage(FACE_SIZE, 0xFF3A2A1Au);
    FillRect(face, 6, 6, FACE_SIZE - 6, FACE_SIZE - 6, 0xFFE8D8B0u);
    FillRect(face, 12, 12, FACE_SIZE - 12, FACE_SIZE - 12, 0xFF2A241Eu);
    TImage picture = MakeImage(ICON_SIZE, 0);
    glyph(picture);
    for (int y = 0; y < 96; ++y)
    {
        for (int x = 0; x < 96; ++x)
        {
            // The 64-unit picture is stretched to 96, so columns 0, 1, 2, 3 read source columns 0,
            // 0, 1, 2.
            const uint32_t pixel = picture.At(x * ICON_SIZE / 96, y * ICON_SIZE / 96);
            // Unpainted pixels take the colour of the inner panel, so the picture's square does
            // not show as a separate patch.
            face.At(16 + x, 16 + y) = (pixel >> 24) != 0 ? pixel : 0xFF2A241Eu;
        }
    }
    return face;
}

// Cards: a face "<name>.tga", an icon "<name>_icon.tga" and the empty slot of the deck, the last
// two shown on buttons and so sheets of their states.
bool WriteCardPictures(const TDataGenContext& context)
{
    const std::map<std::string, TGlyph> glyphs = {
        {"RALLY", Banner},
        {"VOLLEY", Both(Small(Arrow, 0, 4, 40), Small(Arrow, 20, 24, 40))},
        {"HOLD_FAST", Both(Small(RoundShield, 2, 16, 34), Small(Spear, 24, 0, 40))},
        {"CHARGE", Both(HorseHead, SpeedLines)},
        {"FORCED_MARCH", Both(Chevrons, SpeedLines)},
        {"FIRE_ARROWS", Both(Small(Arrow, 4, 12, 44), Small(Heart, 34, 28, 26))},
        {"TERROR", Small(Helmet, 8, 8, 48)},
        {"FIELD_SURGEON", Heart},
        {"AMBUSH", Both(Tree, Small(Sword, 28, 24, 36))},
        {"SCOUTS", Both(Mountain, Small(Target, 36, 6, 24))}};
    std::vector<TRuleChunk> cards;
    if (!ReadRuleChunks(context, "CARDS.TXT", &cards))
    {
        return false;
    }
    for (const TRuleChunk& card : cards)
    {
        // Cards are looked up by chunk name, not by a tag. ReadRuleChunks upper-cases it, which is
        // why the keys are in capitals and the files are named likewise, as in CHARGE.tga and
        // CHARGE_icon.tga.
        const auto found = glyphs.find(card.mName);
        const TGlyph glyph = found != glyphs.end() ? found->second : TGlyph(Star);
        const std::string base = "data/cards/" + card.mName;
        if (!WriteOutputFile(context.mOutput / (base + ".tga"), EncodeTga(CardFace(glyph))) ||
            !WriteIconSheet(context, base + "_icon.tga", GOLD, glyph))
        {
            return false;
        }
    }
    // The slot belongs to no chunk, so it is written once after the loop. Its glyph draws nothing
    // and leaves the bare plate.
    return WriteIconSheet(context, "data/cards/CARD_SLOT.tga", Shade(GOLD, 0.5f), [](TImage&) {});
}
} // namespace

bool GenerateRuleIcons(const TDataGenContext& context)
{
    // Each step reads its own rule files and needs nothing from the others, but a failure keeps
    // the later ones from running.
    return WriteSquadIcons(context) && WriteSkillIcons(context) && WriteAddonIcons(context) &&
           WriteCardPictures(context);
}
