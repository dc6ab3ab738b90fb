// The front end's pictures, drawn procedurally: each side's shield for the side pickers
// ("SIDESHIELD<n>.TGA" by the side's UI colour index, as a button's state sheet), the design-size
// icons of the army files on the load list (one, two or three banners on a disc) and the
// skirmish set-up's army button of each design size, and the difficulty dialog's losses switch.
#include "datagen.h"
#include "tga_image.h"

#include <string>

namespace
{
constexpr const char* TEXTURES = "data/ui/TEXTURES/";
const uint32_t GOLD = 0xFFD6B05Cu;
const uint32_t DARK = 0xFF1A1410u;

// The sides' field colours in the order of their UI colour index (Aldermark, Nordhaven, Saremi),
// and the colour of each one's charge.
constexpr uint32_t SIDE_FIELDS[] = {0xFF2F5FD0u, 0xFFC03020u, 0xFFD0A020u};
constexpr uint32_t SIDE_CHARGES[] = {0xFFF0F0F0u, 0xFF202020u, 0xFF603010u};

bool WriteTexture(const TDataGenContext& context, const std::string& name, const TImage& image)
{
    return WriteOutputFile(context.mOutput / (std::string(TEXTURES) + name), EncodeTga(image));
}

// A heater shield's outline scaled into the image, its point at the bottom.
void ShieldOutline(float size, float inset, float* points)
{
    const float left = size * 0.14f + inset;
    const float right = size * 0.86f - inset;
    const float top = size * 0.10f + inset;
    const float shoulder = size * 0.52f;
    const float bottom = size * 0.92f - inset * 1.4f;
    const float mid = size * 0.5f;
    const float outline[] = {left,
                             top,
                             right,
                             top,
                             right,
                             shoulder,
                             mid + (right - mid) * 0.45f,
                             size * 0.80f,
                             mid,
                             bottom,
                             mid - (mid - left) * 0.45f,
                             size * 0.80f,
                             left,
                             shoulder};
    for (int i = 0; i < 14; ++i)
    {
        points[i] = outline[i];
    }
}

// A side's shield with its charge: a cross, a saltire or a sun.
TImage SideShield(int side)
{
    const int size = 128;
    TImage image = MakeImage(size, 0);
    float points[14];
    ShieldOutline(float(size), 0.0f, points);
    FillPolygon(image, points, 7, GOLD);
    ShieldOutline(float(size), 6.0f, points);
    FillPolygon(image, points, 7, SIDE_FIELDS[side]);
    const uint32_t charge = SIDE_CHARGES[side];
    const float c = float(size) * 0.5f;
    if (side == 0)
    {
        FillRect(image, c - 8, 22, c + 8, 104, charge);
        FillRect(image, 30, 46, 98, 62, charge);
    }
    else if (side == 1)
    {
        DrawLine(image, 34, 28, 94, 94, 13.0f, charge);
        DrawLine(image, 94, 28, 34, 94, 13.0f, charge);
    }
    else
    {
        for (int ray = 0; ray < 8; ++ray)
        {
            const float dx[] = {0, 0.7f, 1, 0.7f, 0, -0.7f, -1, -0.7f};
            const float dy[] = {-1, -0.7f, 0, 0.7f, 1, 0.7f, 0, -0.7f};
            DrawLine(image, c, 58, c + dx[ray] * 34, 58 + dy[ray] * 34, 5.0f, charge);
        }
        FillCircle(image, c, 58, 18, charge);
    }
    return image;
}

// A disc with one, two or three upright banners for the design sizes.
TImage DesignIcon(int size, int banners)
{
    TImage image = MakeImage(size, 0);
    const float c = float(size) * 0.5f;
    FillCircle(image, c, c, c - 1, GOLD);
    FillCircle(image, c, c, c - 4, DARK);
    const float step = float(size) * 0.22f;
    const float first = c - step * float(banners - 1) * 0.5f;
    for (int b = 0; b < banners; ++b)
    {
        const float x = first + step * float(b);
        DrawLine(image, x, float(size) * 0.22f, x, float(size) * 0.80f, float(size) * 0.05f, GOLD);
        FillRect(image, x, float(size) * 0.24f, x + float(size) * 0.16f, float(size) * 0.42f,
                 SIDE_FIELDS[b % 3]);
    }
    return image;
}

// The army button of the skirmish set-up: the design icon on a framed square.
TImage ArmyButton(int banners)
{
    const int size = 128;
    TImage image = MakeImage(size, 0);
    FillRect(image, 2, 2, float(size) - 2, float(size) - 2, GOLD);
    FillRect(image, 7, 7, float(size) - 7, float(size) - 7, Argb(255, 44, 32, 24));
    const TImage icon = DesignIcon(96, banners);
    for (int y = 0; y < icon.size; ++y)
    {
        for (int x = 0; x < icon.size; ++x)
        {
            const uint32_t pixel = icon.argb[size_t(y) * size_t(icon.size) + size_t(x)];
            if ((pixel >> 24) != 0)
            {
                image.At(x + 16, y + 16) = pixel;
            }
        }
    }
    return image;
}
// The difficulty dialog's losses switch, drawn for a wide button (a texel is some six times as
// wide as it is tall on screen): a plate with a red cross for healing the wounded, or the cross
// struck through when men lost stay lost.
TImage HealButton(bool losses)
{
    const int size = 128;
    TImage image = MakeImage(size, 0);
    FillRect(image, 0, 8, float(size), float(size) - 8, GOLD);
    FillRect(image, 1, 14, float(size) - 1, float(size) - 14,
             losses ? Argb(255, 58, 26, 20) : Argb(255, 28, 46, 26));
    const float cx = 12.0f;
    const float cy = float(size) * 0.5f;
    FillRect(image, cx - 5.0f, cy - 8.0f, cx + 5.0f, cy + 8.0f, Argb(255, 240, 236, 226));
    FillRect(image, cx - 1.6f, cy - 34.0f, cx + 1.6f, cy + 34.0f, Argb(255, 240, 236, 226));
    FillRect(image, cx - 4.2f, cy - 6.0f, cx + 4.2f, cy + 6.0f, Argb(255, 196, 30, 30));
    FillRect(image, cx - 1.0f, cy - 28.0f, cx + 1.0f, cy + 28.0f, Argb(255, 196, 30, 30));
    if (losses)
    {
        DrawLine(image, cx - 5.0f, cy + 36.0f, cx + 5.0f, cy - 36.0f, 1.6f, DARK);
    }
    return image;
}
} // namespace

bool GenerateFrontEndPictures(const TDataGenContext& context)
{
    bool ok = true;
    for (int side = 0; side < 3; ++side)
    {
        ok = ok && WriteTexture(context, "SIDESHIELD" + std::to_string(side) + ".TGA",
                                ButtonStateSheet(SideShield(side)));
    }
    const char* sizes[] = {"SMALL", "MEDIUM", "LARGE"};
    const char* buttons[] = {"SMALL", "MED", "LARGE"};
    for (int size = 0; size < 3; ++size)
    {
        ok = ok && WriteTexture(context, std::string("DESIGN_") + sizes[size] + "_ICON.TGA",
                                DesignIcon(64, size + 1));
        ok = ok && WriteTexture(context, std::string("PLAYER_ARMY_") + buttons[size] + ".TGA",
                                ButtonStateSheet(ArmyButton(size + 1)));
    }
    ok = ok && WriteTexture(context, "HEALING_BUTTON.TGA", ButtonStateSheet(HealButton(false)));
    ok = ok && WriteTexture(context, "NO_HEALING_BUTTON.TGA", ButtonStateSheet(HealButton(true)));
    return ok;
}
