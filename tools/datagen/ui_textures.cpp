// The UI's textures, drawn procedurally: the tooltip and popup frames (nine-part frames whose
// quarters are the corners), the gamepad button icons, and the start screen's backdrop and
// button faces. Every texture is square, 32-bit TGA with alpha, rows from the top.
#include "datagen.h"
#include "tga_image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr const char* PAD_BUTTON_NAMES[] = {
    "DPadUp",           "DPadDown",          "DPadLeft",           "DPadRight",
    "Start",            "Back",              "LeftThumb",          "RightThumb",
    "LeftShoulder",     "RightShoulder",     "ButtonA",            "ButtonB",
    "ButtonX",          "ButtonY",           "LeftTriggerButton",  "RightTriggerButton",
    "LeftThumbLeftButton", "LeftThumbRightButton", "LeftThumbUpButton", "LeftThumbDownButton",
    "RightThumbLeftButton", "RightThumbRightButton", "RightThumbUpButton",
    "RightThumbDownButton"};

// The distance of a pixel from the edge of a rounded square, negative outside.
float InsetDistance(int x, int y, int size, float radius)
{
    const float cx = std::clamp(float(x) + 0.5f, radius, float(size) - radius);
    const float cy = std::clamp(float(y) + 0.5f, radius, float(size) - radius);
    const float dx = float(x) + 0.5f - cx;
    const float dy = float(y) + 0.5f - cy;
    return radius - std::sqrt(dx * dx + dy * dy);
}

// A rounded panel: a border of gold over a dark body, alpha at the rim.
TImage Panel(int size, float radius, float border, uint32_t body, uint32_t rim)
{
    TImage image = MakeImage(size, 0);
    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            const float d = InsetDistance(x, y, size, radius);
            if (d <= 0.0f)
            {
                continue;
            }
            const uint32_t colour = d < border ? rim : body;
            const float edge = std::min(1.0f, d);
            const uint32_t alpha = uint32_t(float(colour >> 24) * edge);
            image.At(x, y) = (alpha << 24) | (colour & 0x00FFFFFFu);
        }
    }
    return image;
}

// A face with a vertical shade, for buttons.
TImage ButtonFace(int size, int r, int g, int b)
{
    TImage image = Panel(size, float(size) / 8.0f, float(size) / 32.0f, 0, Argb(255, 230, 196, 110));
    for (int y = 0; y < size; ++y)
    {
        const float shade = 1.0f - 0.45f * float(y) / float(size);
        for (int x = 0; x < size; ++x)
        {
            uint32_t& pixel = image.At(x, y);
            if ((pixel >> 24) != 0 && (pixel & 0x00FFFFFFu) == 0)
            {
                pixel = Argb(int(pixel >> 24), int(float(r) * shade), int(float(g) * shade),
                             int(float(b) * shade));
            }
        }
    }
    return image;
}

TImage Disc(int size, uint32_t colour)
{
    TImage image = MakeImage(size, 0);
    const float radius = float(size) / 2.0f;
    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            const float dx = float(x) + 0.5f - radius;
            const float dy = float(y) + 0.5f - radius;
            const float d = radius - std::sqrt(dx * dx + dy * dy);
            if (d > 0.0f)
            {
                const float edge = std::min(1.0f, d);
                const float light = 1.0f - 0.5f * (float(y) / float(size));
                image.At(x, y) = Argb(int(255.0f * edge), int(float((colour >> 16) & 0xFF) * light),
                                      int(float((colour >> 8) & 0xFF) * light),
                                      int(float(colour & 0xFF) * light));
            }
        }
    }
    return image;
}

// A dusk sky over dark hills, for the title screen.
TImage Backdrop(int size)
{
    TImage image = MakeImage(size, 0);
    for (int y = 0; y < size; ++y)
    {
        const float t = float(y) / float(size);
        for (int x = 0; x < size; ++x)
        {
            const float u = float(x) / float(size);
            const float hill = 0.62f + 0.06f * std::sin(u * 9.0f) + 0.04f * std::sin(u * 23.0f + 1.3f);
            if (t > hill)
            {
                image.At(x, y) = Argb(255, int(20 + 10 * (1.0f - t)), int(26 + 14 * (1.0f - t)), 22);
            }
            else
            {
                image.At(x, y) = Argb(255, int(40 + 170 * t), int(50 + 70 * t), int(90 - 30 * t));
            }
        }
    }
    return image;
}

// "DATA\UI\TEXTURES" lies in the folder of the UI definition files ("data\ui"): one folder, one
// spelling, or a case-blind look-up could find the other one.
bool Write(const TDataGenContext& context, const std::string& name, const TImage& image)
{
    return WriteOutputFile(context.mOutput / "data" / "ui" / "TEXTURES" / name, EncodeTga(image));
}

uint32_t PadColour(const char* name)
{
    const std::string button(name);
    if (button == "ButtonA")
    {
        return 0xFF40B040;
    }
    if (button == "ButtonB")
    {
        return 0xFFC03030;
    }
    if (button == "ButtonX")
    {
        return 0xFF3060D0;
    }
    if (button == "ButtonY")
    {
        return 0xFFD0B020;
    }
    return 0xFF909090;
}
} // namespace

bool GenerateUITextures(const TDataGenContext& context)
{
    const uint32_t gold = Argb(255, 214, 176, 92);
    bool ok = Write(context, "TOOLTIP.TGA", Panel(64, 10.0f, 2.0f, Argb(224, 24, 20, 16), gold));
    ok = ok && Write(context, "window.tga", Panel(128, 20.0f, 4.0f, Argb(236, 30, 26, 22), gold));
    ok = ok && Write(context, "title_backdrop.tga", Backdrop(512));
    ok = ok && Write(context, "button.tga", ButtonFace(128, 120, 40, 32));
    ok = ok && Write(context, "button_hi.tga", ButtonFace(128, 176, 72, 48));
    ok = ok && Write(context, "button_down.tga", ButtonFace(128, 80, 24, 20));
    for (const char* name : PAD_BUTTON_NAMES)
    {
        ok = ok && Write(context, std::string("360/") + name + ".tga", Disc(32, PadColour(name)));
    }
    return ok;
}
