// The pictures of the front end's own screens, drawn procedurally: the title screen's
// background behind the credits (a night sky with stars over the hills of the title's dusk) and
// the pictures of the tutorial popups: the army (a shield under a banner), the cards (a fan of
// three), the battle (crossed swords) and the results (a laurel wreath); the options' feedback
// switch as a button sheet, the sign over a squad shown (feedback not hidden: "off") or struck
// out ("on").
#include "datagen.h"
#include "tga_image.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace
{
bool WriteUITexture(const TDataGenContext& context, const std::string& name, const TImage& image)
{
    return WriteOutputFile(context.mOutput / "data" / "ui" / "TEXTURES" / name, EncodeTga(image));
}

// A small deterministic hash of a cell, for the stars.
uint32_t CellHash(int x, int y)
{
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

TImage TitleBackground(int size)
{
    TImage image = MakeImage(size, 0);
    for (int y = 0; y < size; ++y)
    {
        const float t = float(y) / float(size);
        for (int x = 0; x < size; ++x)
        {
            const float u = float(x) / float(size);
            const float hill =
                0.70f + 0.05f * std::sin(u * 7.0f + 0.4f) + 0.03f * std::sin(u * 19.0f + 2.1f);
            if (t > hill)
            {
                image.At(x, y) = Argb(255, 12, int(16 + 10 * (1.0f - t)), 14);
                continue;
            }
            uint32_t sky = Argb(255, int(10 + 60 * t), int(14 + 40 * t), int(40 + 50 * t));
            if (t < 0.55f && CellHash(x, y) % 997u == 0)
            {
                sky = Argb(255, 230, 226, 200);
            }
            image.At(x, y) = sky;
        }
    }
    return image;
}
const uint32_t GOLD = 0xFFD6B05Cu;
const uint32_t DARK_GOLD = 0xFF7A5A24u;
const uint32_t STEEL = 0xFFC8CCD4u;
const uint32_t RED = 0xFFB02A20u;
const uint32_t BLUE = 0xFF2F5FD0u;
const uint32_t GREEN = 0xFF3F8A3Au;
constexpr int PICTURE = 128;

// A disc behind every picture, so that each reads as one badge on the popup's panel.
TImage Badge()
{
    TImage image = MakeImage(PICTURE, 0);
    FillCircle(image, 64, 64, 62, DARK_GOLD);
    FillCircle(image, 64, 64, 57, 0xFF241C14u);
    return image;
}

TImage ArmyPicture()
{
    TImage image = Badge();
    DrawLine(image, 40, 22, 40, 104, 5.0f, STEEL);
    const float flag[] = {42, 24, 80, 30, 42, 46};
    FillPolygon(image, flag, 3, RED);
    const float shield[] = {58, 52, 98, 52, 98, 74, 78, 104, 58, 74};
    FillPolygon(image, shield, 5, GOLD);
    const float field[] = {63, 56, 93, 56, 93, 73, 78, 97, 63, 73};
    FillPolygon(image, field, 5, BLUE);
    return image;
}

// One card at a slant: a pale face with a coloured band.
void Card(TImage& image, float cx, float cy, float angle, uint32_t band)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    auto corner = [&](float x, float y, float* out)
    {
        out[0] = cx + x * c - y * s;
        out[1] = cy + x * s + y * c;
    };
    float face[8];
    corner(-18, -28, face);
    corner(18, -28, face + 2);
    corner(18, 28, face + 4);
    corner(-18, 28, face + 6);
    FillPolygon(image, face, 4, 0xFFEDE3C8u);
    float stripe[8];
    corner(-14, -10, stripe);
    corner(14, -10, stripe + 2);
    corner(14, 4, stripe + 4);
    corner(-14, 4, stripe + 6);
    FillPolygon(image, stripe, 4, band);
}

TImage CardsPicture()
{
    TImage image = Badge();
    Card(image, 44, 70, -0.45f, GREEN);
    Card(image, 64, 62, 0.0f, RED);
    Card(image, 84, 70, 0.45f, BLUE);
    return image;
}

TImage BattlePicture()
{
    TImage image = Badge();
    DrawLine(image, 32, 32, 92, 92, 6.0f, STEEL);
    DrawLine(image, 96, 32, 36, 92, 6.0f, STEEL);
    DrawLine(image, 78, 92, 96, 74, 5.0f, GOLD);
    DrawLine(image, 50, 92, 32, 74, 5.0f, GOLD);
    return image;
}

TImage ResultsPicture()
{
    TImage image = Badge();
    for (int leaf = 0; leaf < 7; ++leaf)
    {
        const float a = 2.3f + float(leaf) * 0.28f;
        FillCircle(image, 64 + 34 * std::cos(a), 64 + 34 * std::sin(a), 7, GREEN);
        FillCircle(image, 64 - 34 * std::cos(a), 64 + 34 * std::sin(a), 7, GREEN);
    }
    FillCircle(image, 64, 60, 16, GOLD);
    FillCircle(image, 64, 60, 10, DARK_GOLD);
    return image;
}
// A warning sign (a triangle with a bar and a dot), struck out when hidden.
TImage FeedbackSwitch(bool hidden)
{
    TImage image = MakeImage(PICTURE, 0);
    FillCircle(image, 64, 64, 60, DARK_GOLD);
    FillCircle(image, 64, 64, 54, 0xFF241C14u);
    const float sign[] = {64, 22, 104, 96, 24, 96};
    FillPolygon(image, sign, 3, hidden ? Shade(GOLD, 0.45f) : GOLD);
    FillRect(image, 59, 44, 69, 76, 0xFF241C14u);
    FillRect(image, 59, 82, 69, 90, 0xFF241C14u);
    if (hidden)
    {
        DrawLine(image, 26, 26, 102, 102, 10.0f, RED);
    }
    return ButtonStateSheet(image);
}
} // namespace

bool GenerateFrontEndScreens(const TDataGenContext& context)
{
    bool ok = WriteUITexture(context, "titlescreen_background.TGA", TitleBackground(512));
    ok = ok && WriteUITexture(context, "tut_army.tga", ArmyPicture());
    ok = ok && WriteUITexture(context, "tut_cards.tga", CardsPicture());
    ok = ok && WriteUITexture(context, "tut_battle.tga", BattlePicture());
    ok = ok && WriteUITexture(context, "tut_results.tga", ResultsPicture());
    ok = ok && WriteUITexture(context, "options_feedback_off.tga", FeedbackSwitch(false));
    return ok && WriteUITexture(context, "options_feedback_on.tga", FeedbackSwitch(true));
}
