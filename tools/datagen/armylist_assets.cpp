// The army list's pictures and stage models, drawn procedurally: the screen's backdrop, the
// squad display's backdrop, the arrow buttons (a 2 x 2 sheet of normal, hovered, pressed and
// disabled), the experience bar, the icons of the squad detail wheel (armour and the three
// skill groups), and under "data\ui\3D" the two stages the squad display stands a man on: the
// army list's stone plinth between two braziers ("armylist.gr2", with the braziers' FX points
// 0 and 1) and the rolling showcase's round dais ("rolling.gr2"); their effect files are
// sources beside them and draw on the battle's particle pages, copied next to them.
#include "datagen.h"
#include "gltf_writer.h"
#include "model_shapes.h"
#include "model_textures.h"
#include "tga_image.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* TEXTURES = "data/ui/TEXTURES/";
constexpr const char* STAGES = "data/ui/3D/";
constexpr float PI = 3.14159265f;

const uint32_t GOLD = 0xFFD6B05Cu;
const uint32_t DARK_GOLD = 0xFF8A6A2Cu;
const uint32_t STEEL = 0xFFC8CCD4u;
const uint32_t RED = 0xFFB03028u;
const uint32_t BLUE = 0xFF3050A8u;
const uint32_t GREEN = 0xFF3C8A3Cu;

bool WriteTexture(const TDataGenContext& context, const std::string& name, const TImage& image)
{
    return WriteOutputFile(context.mOutput / (std::string(TEXTURES) + name), EncodeTga(image));
}

// A vertical blend from top to bottom colour with a soft dark vignette at the edges.
TImage Gradient(int size, uint32_t top, uint32_t bottom, float vignette)
{
    TImage image = MakeImage(size, 0);
    for (int y = 0; y < size; ++y)
    {
        const float t = float(y) / float(size - 1);
        for (int x = 0; x < size; ++x)
        {
            const float dx = (float(x) + 0.5f) / float(size) - 0.5f;
            const float dy = (float(y) + 0.5f) / float(size) - 0.5f;
            const float dark = 1.0f - vignette * std::min(1.0f, 2.0f * (dx * dx + dy * dy) * 2.0f);
            const auto mix = [&](int shift)
            {
                const float a = float((top >> shift) & 0xFF);
                const float b = float((bottom >> shift) & 0xFF);
                return int((a + (b - a) * t) * dark);
            };
            image.At(x, y) = Argb(255, mix(16), mix(8), mix(0));
        }
    }
    return image;
}

// One arrow cell of the sheet: a disc of the body colour with a gold rim and a pointing head.
void ArrowCell(TImage& sheet, int left, int top, int cell, uint32_t body, uint32_t head,
               bool pointsRight)
{
    TImage face = MakeImage(cell, 0);
    const float c = float(cell) / 2.0f;
    FillCircle(face, c, c, c - 1.0f, GOLD);
    FillCircle(face, c, c, c - 4.0f, body);
    const float s = pointsRight ? 1.0f : -1.0f;
    const float points[] = {c + s * cell * 0.24f, c,
                            c - s * cell * 0.14f, c - cell * 0.24f,
                            c - s * cell * 0.14f, c + cell * 0.24f};
    FillPolygon(face, points, 3, head);
    for (int y = 0; y < cell; ++y)
    {
        for (int x = 0; x < cell; ++x)
        {
            sheet.At(left + x, top + y) = face.At(x, y);
        }
    }
}

TImage ArrowSheet(int size, bool pointsRight)
{
    TImage sheet = MakeImage(size, 0);
    const int cell = size / 2;
    ArrowCell(sheet, 0, 0, cell, Argb(255, 110, 38, 30), GOLD, pointsRight);
    ArrowCell(sheet, cell, 0, cell, Argb(255, 160, 64, 42), 0xFFFFE6A0u, pointsRight);
    ArrowCell(sheet, 0, cell, cell, Argb(255, 64, 20, 16), DARK_GOLD, pointsRight);
    ArrowCell(sheet, cell, cell, cell, Argb(220, 70, 66, 62), Argb(255, 120, 114, 104),
              pointsRight);
    return sheet;
}

// The experience bar's frame and its fill.
TImage BarFrame(int size)
{
    TImage image = MakeImage(size, Argb(255, 24, 18, 12));
    for (int i = 0; i < size; ++i)
    {
        for (int edge = 0; edge < 3; ++edge)
        {
            image.At(i, edge) = image.At(i, size - 1 - edge) = GOLD;
            image.At(edge, i) = image.At(size - 1 - edge, i) = GOLD;
        }
    }
    return image;
}

TImage BarFill(int size)
{
    return Gradient(size, Argb(255, 250, 220, 110), Argb(255, 170, 110, 30), 0.0f);
}

// The squad detail wheel's icons (buttons, so each becomes a sheet of its states): a breastplate
// for the armour (converting the squad), a sword, a shield and a star for the three skill groups.
TImage DetailIcon(uint32_t background, int glyph)
{
    const int size = 64;
    TImage image = MakeImage(size, 0);
    FillCircle(image, 32, 32, 31, GOLD);
    FillCircle(image, 32, 32, 28, background);
    switch (glyph)
    {
    case 0:
    {
        const float plate[] = {18, 16, 46, 16, 50, 28, 44, 50, 20, 50, 14, 28};
        FillPolygon(image, plate, 6, STEEL);
        DrawLine(image, 32, 18, 32, 48, 2, Shade(STEEL, 0.6f));
        break;
    }
    case 1:
        DrawLine(image, 20, 46, 44, 16, 5, STEEL);
        DrawLine(image, 18, 36, 30, 48, 4, GOLD);
        break;
    case 2:
    {
        const float shield[] = {18, 16, 46, 16, 46, 32, 32, 50, 18, 32};
        FillPolygon(image, shield, 5, STEEL);
        FillRect(image, 29, 20, 35, 42, RED);
        break;
    }
    default:
    {
        float star[20];
        for (int i = 0; i < 10; ++i)
        {
            const float r = i % 2 == 0 ? 18.0f : 8.0f;
            const float a = float(i) * PI / 5.0f - PI / 2.0f;
            star[2 * i] = 32 + r * std::cos(a);
            star[2 * i + 1] = 32 + r * std::sin(a);
        }
        FillPolygon(image, star, 10, 0xFFFFE6A0u);
        break;
    }
    }
    return image;
}

bool WritePictures(const TDataGenContext& context)
{
    return WriteTexture(context, "al_background.tga",
                        Gradient(256, Argb(255, 46, 34, 26), Argb(255, 14, 10, 8), 0.5f)) &&
           WriteTexture(context, "al_stage_backdrop.tga",
                        Gradient(128, Argb(255, 40, 52, 78), Argb(255, 70, 48, 30), 0.6f)) &&
           WriteTexture(context, "al_arrow_left.tga", ArrowSheet(128, false)) &&
           WriteTexture(context, "al_arrow_right.tga", ArrowSheet(128, true)) &&
           WriteTexture(context, "al_bar.tga", BarFrame(32)) &&
           WriteTexture(context, "al_bar_fill.tga", BarFill(32)) &&
           WriteTexture(context, "basicarmour_icon.tga",
                        ButtonStateSheet(DetailIcon(Argb(255, 90, 80, 70), 0))) &&
           WriteTexture(context, "attackskill_icon.tga", ButtonStateSheet(DetailIcon(RED, 1))) &&
           WriteTexture(context, "defendskill_icon.tga", ButtonStateSheet(DetailIcon(BLUE, 2))) &&
           WriteTexture(context, "miscskill_icon.tga", ButtonStateSheet(DetailIcon(GREEN, 3)));
}

// A y box between two heights with its half width and depth.
TBox Slab(float y0, float y1, float x, float z, float halfX, float halfZ, const TUvRect& uv)
{
    TBox box;
    box.start[0] = box.end[0] = x;
    box.start[2] = box.end[2] = z;
    box.start[1] = y0;
    box.end[1] = y1;
    box.startHalf[0] = box.endHalf[0] = halfX;
    box.startHalf[1] = box.endHalf[1] = halfZ;
    box.sides = box.front = box.ends = uv;
    return box;
}

// The stone of the stages: grey blocks with grain, and a gold band at the bottom.
bool WriteStageTexture(const TDataGenContext& context, const std::string& name, uint32_t stone)
{
    CCanvas texture(128, stone);
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            const int shift = row % 2 == 0 ? 0 : 16;
            texture.Outline((column * 32 + shift) % 128, row * 24, 32, 24, 50);
        }
    }
    texture.Grain(0, 0, 128, 96, 18, 7);
    texture.Fill(0, 96, 128, 32, GOLD);
    texture.Grain(0, 96, 128, 32, 24, 11);
    return texture.Save(context, std::string(STAGES) + name, false);
}

bool WriteArmyListStage(const TDataGenContext& context)
{
    const TUvRect stone{0.0f, 0.0f, 1.0f, 0.75f};
    const TUvRect gold{0.0f, 0.75f, 1.0f, 1.0f};
    TGltfPrimitive plinth;
    AddBox(&plinth, Slab(-12.0f, 0.0f, 0.0f, 0.0f, 48.0f, 48.0f, stone), false);
    AddBox(&plinth, Slab(-16.0f, -12.0f, 0.0f, 0.0f, 54.0f, 54.0f, gold), false);
    for (float side : {-1.0f, 1.0f})
    {
        AddBox(&plinth, Slab(-16.0f, 44.0f, side * 66.0f, 30.0f, 3.0f, 3.0f, stone), false);
        AddBox(&plinth, Slab(44.0f, 50.0f, side * 66.0f, 30.0f, 8.0f, 8.0f, gold), false);
    }
    CGltfWriter writer;
    writer.AddStaticMesh("Plinth", plinth, "armylist_stone.tga");
    const float left[3] = {-66.0f, 51.0f, 30.0f};
    const float right[3] = {66.0f, 51.0f, 30.0f};
    AddEffectPoint(&writer, FX_POINT_DRAWN, 0, "brazier", left, true);
    AddEffectPoint(&writer, FX_POINT_DRAWN, 1, "brazier", right, true);
    return WriteOutputFile(context.mOutput / (std::string(STAGES) + "armylist.gr2"),
                           writer.Encode()) &&
           WriteStageTexture(context, "armylist_stone.tga", Argb(255, 120, 112, 100));
}

bool WriteRollingStage(const TDataGenContext& context)
{
    const TUvRect stone{0.0f, 0.0f, 1.0f, 0.75f};
    const TUvRect gold{0.0f, 0.75f, 1.0f, 1.0f};
    TGltfPrimitive dais;
    // An octagon of slabs: two crossed boxes and a narrower top.
    AddBox(&dais, Slab(-10.0f, 0.0f, 0.0f, 0.0f, 56.0f, 24.0f, stone), false);
    AddBox(&dais, Slab(-10.0f, 0.0f, 0.0f, 0.0f, 24.0f, 56.0f, stone), false);
    AddBox(&dais, Slab(-10.0f, -0.5f, 0.0f, 0.0f, 44.0f, 44.0f, stone), false);
    AddBox(&dais, Slab(-14.0f, -10.0f, 0.0f, 0.0f, 60.0f, 60.0f, gold), false);
    CGltfWriter writer;
    writer.AddStaticMesh("Dais", dais, "rolling_stone.tga");
    const float low[3] = {-50.0f, 4.0f, 40.0f};
    const float high[3] = {50.0f, 60.0f, 40.0f};
    AddEffectPoint(&writer, FX_POINT_DRAWN, 0, "motes", low, true);
    AddEffectPoint(&writer, FX_POINT_DRAWN, 1, "motes", high, true);
    return WriteOutputFile(context.mOutput / (std::string(STAGES) + "rolling.gr2"),
                           writer.Encode()) &&
           WriteStageTexture(context, "rolling_stone.tga", Argb(255, 96, 100, 116));
}

// The stage effects draw on the battle's particle pages, which the particle generator has made.
bool CopyParticlePages(const TDataGenContext& context)
{
    for (const char* page : {"BATTLEFX.TGA", "BATTLESMOKE.TGA"})
    {
        std::string bytes;
        if (!ReadSourceFile(context.mOutput / "data/ui/BATTLEMESH" / page, &bytes))
        {
            return DataGenError(std::string("the battle's particle page ") + page +
                                " is missing for the army list's stages");
        }
        if (!WriteOutputFile(context.mOutput / (std::string(STAGES) + page), bytes))
        {
            return false;
        }
    }
    return true;
}
} // namespace

bool GenerateArmyListAssets(const TDataGenContext& context)
{
    return WritePictures(context) && WriteArmyListStage(context) && WriteRollingStage(context) &&
           CopyParticlePages(context);
}
