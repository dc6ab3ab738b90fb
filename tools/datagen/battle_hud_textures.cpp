// The battle screen's own pictures, drawn procedurally:
//   "DATA\UI\TEXTURES\BATTLE\..."  the order display's tile markers (cursor, attack, selected
//                                  squad, waypoints, deploy zones), the squad buttons' overlays
//                                  (selected, shaken, routed, destroyed), the route pieces in
//                                  three sets of six shapes (open, barred, within missile range)
//                                  and each side colour's squad tile markers (ordered, shaken,
//                                  routed; "A" the away variant);
//   "DATA\UI\TEXTURES\DEPLOY\..."  the stance and pace buttons, as 2 x 2 button sheets;
//   "DATA\UI\TEXTURES\MINIMAP_EYE.TGA" the camera marker of the minimap, and the deployment's
//                                  selection box "dep_sel_selbox.tga".
// Tile pictures lie on the order tile with u along x and v along y, so the top edge of a picture
// is the tile's y-1 edge. Every texture is square, 32-bit TGA with alpha, rows from the top.
#include "datagen.h"
#include "tga_image.h"

#include <cmath>
#include <string>

namespace
{
constexpr int TILE = 64;
constexpr int ICON = 64;
constexpr int SIDE_COLOURS = 8;
constexpr float HALF = TILE * 0.5f;
constexpr float BAND = 9.0f;

bool WriteTexture(const TDataGenContext& context, const std::string& name, const TImage& image)
{
    return WriteOutputFile(context.mOutput / "data" / "ui" / "TEXTURES" / name, EncodeTga(image));
}

// A square frame inset from the picture's edge.
TImage Frame(float inset, float width, uint32_t colour)
{
    TImage image = MakeImage(TILE, 0);
    const float a = inset;
    const float b = float(TILE) - inset;
    DrawLine(image, a, a, b, a, width, colour);
    DrawLine(image, b, a, b, b, width, colour);
    DrawLine(image, b, b, a, b, width, colour);
    DrawLine(image, a, b, a, a, width, colour);
    return image;
}

// A veil over the whole tile with a brighter rim: the deploy zones.
TImage Zone(uint32_t colour)
{
    TImage image = MakeImage(TILE, (colour & 0x00FFFFFFu) | 0x38000000u);
    const TImage rim = Frame(2.0f, 2.0f, (colour & 0x00FFFFFFu) | 0xA0000000u);
    for (size_t i = 0; i < image.argb.size(); ++i)
    {
        if ((rim.argb[i] >> 24) != 0)
        {
            image.argb[i] = rim.argb[i];
        }
    }
    return image;
}

// Cross hairs in a ring: the attack cursor.
TImage Target(uint32_t colour)
{
    TImage image = MakeImage(TILE, 0);
    const int steps = 48;
    for (int i = 0; i < steps; ++i)
    {
        const float a0 = 6.2831853f * float(i) / float(steps);
        const float a1 = 6.2831853f * float(i + 1) / float(steps);
        DrawLine(image, HALF + 22.0f * std::cos(a0), HALF + 22.0f * std::sin(a0),
                 HALF + 22.0f * std::cos(a1), HALF + 22.0f * std::sin(a1), 4.0f, colour);
    }
    DrawLine(image, HALF, 4.0f, HALF, 24.0f, 4.0f, colour);
    DrawLine(image, HALF, 40.0f, HALF, 60.0f, 4.0f, colour);
    DrawLine(image, 4.0f, HALF, 24.0f, HALF, 4.0f, colour);
    DrawLine(image, 40.0f, HALF, 60.0f, HALF, 4.0f, colour);
    return image;
}

// A flag on a pole: the waypoints.
TImage Flag(uint32_t colour)
{
    TImage image = MakeImage(TILE, 0);
    DrawLine(image, 20.0f, 10.0f, 20.0f, 56.0f, 4.0f, Argb(255, 60, 40, 20));
    const float cloth[] = {22.0f, 10.0f, 50.0f, 18.0f, 22.0f, 28.0f};
    FillPolygon(image, cloth, 3, colour);
    FillCircle(image, 20.0f, 56.0f, 5.0f, Argb(200, 60, 40, 20));
    return image;
}

// The route piece of a shape: 0 along y, 1 along x, then the corners joining the top and left
// (2), top and right (3), bottom and left (4) and bottom and right (5) edges.
TImage RoutePiece(int shape, uint32_t colour)
{
    TImage image = MakeImage(TILE, 0);
    const float e = float(TILE);
    const float ends[6][4] = {{HALF, 0.0f, HALF, e},    {0.0f, HALF, e, HALF},
                              {HALF, 0.0f, 0.0f, HALF}, {HALF, 0.0f, e, HALF},
                              {HALF, e, 0.0f, HALF},    {HALF, e, e, HALF}};
    const float* p = ends[shape];
    if (shape < 2)
    {
        DrawLine(image, p[0], p[1], p[2], p[3], BAND, colour);
    }
    else
    {
        DrawLine(image, p[0], p[1], HALF, HALF, BAND, colour);
        DrawLine(image, HALF, HALF, p[2], p[3], BAND, colour);
    }
    FillCircle(image, HALF, HALF, BAND * 0.5f, Shade(colour, 1.3f));
    return image;
}

// A side's squad tile marker: a ring in the side's colour, with a bar for shaken squads and a
// cross for routed ones.
TImage SquadTile(uint32_t colour, int state)
{
    TImage image = Frame(5.0f, 5.0f, colour);
    if (state == 1)
    {
        DrawLine(image, 14.0f, HALF, 50.0f, HALF, 6.0f, Argb(255, 240, 210, 60));
    }
    else if (state == 2)
    {
        DrawLine(image, 16.0f, 16.0f, 48.0f, 48.0f, 6.0f, Argb(255, 230, 50, 40));
        DrawLine(image, 48.0f, 16.0f, 16.0f, 48.0f, 6.0f, Argb(255, 230, 50, 40));
    }
    return image;
}

// A squad button's overlay: a tint over the icon with a sign in its corner.
TImage Overlay(uint32_t tint, uint32_t sign, int kind)
{
    TImage image = MakeImage(ICON, tint);
    if (kind == 0)
    {
        return Frame(2.0f, 4.0f, sign);
    }
    if (kind == 1)
    {
        FillCircle(image, 50.0f, 14.0f, 10.0f, sign);
        DrawLine(image, 50.0f, 8.0f, 50.0f, 15.0f, 3.0f, Argb(255, 40, 30, 0));
        FillCircle(image, 50.0f, 20.0f, 1.8f, Argb(255, 40, 30, 0));
    }
    else if (kind == 2)
    {
        DrawLine(image, 8.0f, 8.0f, 56.0f, 56.0f, 7.0f, sign);
        DrawLine(image, 56.0f, 8.0f, 8.0f, 56.0f, 7.0f, sign);
    }
    else
    {
        FillCircle(image, HALF, 26.0f, 16.0f, sign);
        FillRect(image, 22.0f, 32.0f, 42.0f, 48.0f, sign);
        FillCircle(image, 25.0f, 26.0f, 4.0f, Argb(255, 20, 20, 20));
        FillCircle(image, 39.0f, 26.0f, 4.0f, Argb(255, 20, 20, 20));
    }
    return image;
}

// The stance pictures: a shield (hold), a shield with a sword (answer), crossed swords
// (charge); the pace pictures: one foot (walk) and two in stride (run).
TImage StanceIcon(int kind)
{
    const uint32_t plate = Argb(255, 46, 38, 30);
    const uint32_t gold = Argb(255, 214, 176, 92);
    const uint32_t steel = Argb(255, 210, 214, 220);
    TImage image = MakeImage(ICON, 0);
    FillCircle(image, HALF, HALF, 30.0f, gold);
    FillCircle(image, HALF, HALF, 27.0f, plate);
    const float shield[] = {18.0f, 16.0f, 46.0f, 16.0f, 46.0f, 34.0f, 32.0f, 50.0f, 18.0f, 34.0f};
    if (kind == 0 || kind == 1)
    {
        FillPolygon(image, shield, 5, kind == 0 ? Argb(255, 60, 110, 190) : Argb(255, 90, 140, 80));
    }
    if (kind == 1)
    {
        DrawLine(image, 44.0f, 46.0f, 54.0f, 12.0f, 4.0f, steel);
    }
    if (kind == 2)
    {
        DrawLine(image, 16.0f, 48.0f, 48.0f, 14.0f, 5.0f, steel);
        DrawLine(image, 48.0f, 48.0f, 16.0f, 14.0f, 5.0f, steel);
        DrawLine(image, 14.0f, 40.0f, 24.0f, 50.0f, 4.0f, gold);
        DrawLine(image, 50.0f, 40.0f, 40.0f, 50.0f, 4.0f, gold);
    }
    if (kind == 3)
    {
        FillCircle(image, HALF, 40.0f, 8.0f, steel);
        FillRect(image, 26.0f, 16.0f, 38.0f, 40.0f, steel);
    }
    if (kind == 4)
    {
        FillCircle(image, 22.0f, 42.0f, 7.0f, steel);
        FillRect(image, 17.0f, 22.0f, 27.0f, 42.0f, steel);
        FillCircle(image, 42.0f, 34.0f, 7.0f, steel);
        FillRect(image, 37.0f, 14.0f, 47.0f, 34.0f, steel);
    }
    return image;
}

// The eye of the minimap: a small bright arrowhead pointing up, the way the camera looks.
TImage Eye()
{
    TImage image = MakeImage(32, 0);
    FillCircle(image, 16.0f, 16.0f, 13.0f, Argb(110, 0, 0, 0));
    const float head[] = {16.0f, 3.0f, 27.0f, 27.0f, 16.0f, 21.0f, 5.0f, 27.0f};
    FillPolygon(image, head, 4, Argb(255, 255, 240, 170));
    return image;
}

// The side colours of the squad tile markers by UI colour index, home and away.
uint32_t SideColour(int index, bool away)
{
    static const uint32_t home[SIDE_COLOURS] = {0xFF3060E0, 0xFFD03020, 0xFFE0B020, 0xFF30A040,
                                                0xFF9040C0, 0xFFE07020, 0xFF20B0B0, 0xFFE0E0E0};
    const uint32_t colour = home[index % SIDE_COLOURS];
    return away ? Shade(colour, 0.55f) | 0xFF000000u : colour;
}

bool WriteRoutes(const TDataGenContext& context)
{
    const char* sets[] = {"ROUTE", "ROUTEBLOCK", "FADEROUTE"};
    const uint32_t colours[] = {Argb(220, 250, 230, 150), Argb(230, 220, 40, 30),
                                Argb(220, 120, 220, 255)};
    bool ok = true;
    for (int set = 0; set < 3; ++set)
    {
        for (int shape = 0; shape < 6; ++shape)
        {
            ok = ok &&
                 WriteTexture(context,
                              std::string("BATTLE/") + sets[set] + std::to_string(shape) + ".TGA",
                              RoutePiece(shape, colours[set]));
        }
    }
    return ok;
}

bool WriteSideTiles(const TDataGenContext& context)
{
    const char* states[] = {"TILE", "TILE_SHAKEN", "TILE_ROUTED"};
    bool ok = true;
    for (int index = 0; index < SIDE_COLOURS; ++index)
    {
        for (int away = 0; away < 2; ++away)
        {
            for (int state = 0; state < 3; ++state)
            {
                const std::string name = std::string("BATTLE/") + states[state] +
                                         std::to_string(index) + (away ? "A" : "") + ".TGA";
                ok = ok && WriteTexture(context, name, SquadTile(SideColour(index, away), state));
            }
        }
    }
    return ok;
}
} // namespace

bool GenerateBattleHudTextures(const TDataGenContext& context)
{
    const uint32_t gold = Argb(255, 250, 220, 120);
    bool ok = WriteTexture(context, "BATTLE/SelectTile.tga", Frame(4.0f, 4.0f, gold));
    ok = ok && WriteTexture(context, "BATTLE/Missile.tga", Target(Argb(255, 235, 60, 40)));
    ok = ok && WriteTexture(context, "BATTLE/UnitSelected.tga",
                            Frame(3.0f, 6.0f, Argb(255, 120, 240, 120)));
    ok = ok && WriteTexture(context, "BATTLE/Waypoint.tga", Flag(gold));
    ok = ok && WriteTexture(context, "BATTLE/WaypointSelected.tga", Flag(Argb(255, 120, 240, 120)));
    ok = ok && WriteTexture(context, "BATTLE/ShowSquad.tga", Frame(8.0f, 3.0f, gold));
    ok = ok && WriteTexture(context, "BATTLE/DeployTile.tga", Zone(Argb(255, 90, 200, 90)));
    ok = ok && WriteTexture(context, "BATTLE/DeployTileEnemy.tga", Zone(Argb(255, 210, 70, 60)));
    ok = ok && WriteTexture(context, "BATTLE/UnitIconSelected.tga", Overlay(0, gold, 0));
    ok = ok && WriteTexture(context, "BATTLE/Shaken.tga",
                            Overlay(Argb(60, 240, 210, 60), Argb(255, 250, 220, 60), 1));
    ok = ok && WriteTexture(context, "BATTLE/Routed.tga",
                            Overlay(Argb(90, 200, 40, 30), Argb(255, 240, 60, 40), 2));
    ok = ok && WriteTexture(context, "BATTLE/Dead.tga",
                            Overlay(Argb(170, 10, 10, 10), Argb(255, 220, 220, 210), 3));
    ok = ok && WriteRoutes(context) && WriteSideTiles(context);
    const char* stances[] = {"DEPLOY/AGGR_PASSIVE.tga", "DEPLOY/AGGR_REACTIVE.tga",
                             "DEPLOY/AGGR_AGGR.tga", "DEPLOY/SPEED_WALK.tga",
                             "DEPLOY/SPEED_RUN.tga"};
    for (int kind = 0; kind < 5; ++kind)
    {
        ok = ok && WriteTexture(context, stances[kind], ButtonStateSheet(StanceIcon(kind)));
    }
    ok = ok && WriteTexture(context, "dep_sel_selbox.tga", Frame(2.0f, 2.0f, gold));
    return ok && WriteTexture(context, "MINIMAP_EYE.TGA", Eye());
}
