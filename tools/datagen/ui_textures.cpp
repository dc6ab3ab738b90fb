// The UI's textures, drawn procedurally: the tooltip and popup frames (nine-part frames whose
// quarters are the corners), the gamepad button icons, the start screen's backdrop, the
// buttons' state sheet and their highlight glow. The button icons take the names the UI looks
// them up by. Every texture is square, 32-bit TGA with alpha, rows from the top.
#include "datagen.h"
#include "tga_image.h"
#include "ui/gamepad.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
// The distance of a point from the edge of a rounded rectangle, negative outside.
float RoundedRectInset(float x, float y, float width, float height, float radius)
{
    const float cx = std::clamp(x, radius, width - radius);
    const float cy = std::clamp(y, radius, height - radius);
    const float dx = x - cx;
    const float dy = y - cy;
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
            const float d = RoundedRectInset(float(x) + 0.5f, float(y) + 0.5f, float(size),
                                             float(size), radius);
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

// The look of one state of a button face.
struct TFaceLook
{
    float body[3]; // body colour at the top, 0 to 255
    float shade;   // how much darker the body is at the bottom (negative: lighter)
    float rim[3];  // border colour
    float alpha;   // overall opacity, 0 to 1
};

// Button space: the sheet's cells are stretched over buttons of the start screen's shape, so the
// face is drawn in that shape and squeezed into its square cell; on the screen it comes out
// with round corners of an even border.
constexpr float FACE_WIDTH = 240.0f;
constexpr float FACE_HEIGHT = 56.0f;
constexpr float FACE_RADIUS = 12.0f;
constexpr float FACE_BORDER = 3.0f;

// One state of the face drawn into the cell at (left, top) of a sheet.
void DrawFaceCell(TImage& sheet, int left, int top, int cell, const TFaceLook& look)
{
    for (int y = 0; y < cell; ++y)
    {
        const float by = (float(y) + 0.5f) * FACE_HEIGHT / float(cell);
        const float t = by / FACE_HEIGHT;
        for (int x = 0; x < cell; ++x)
        {
            const float bx = (float(x) + 0.5f) * FACE_WIDTH / float(cell);
            const float d = RoundedRectInset(bx, by, FACE_WIDTH, FACE_HEIGHT, FACE_RADIUS);
            if (d <= 0.0f)
            {
                continue;
            }
            float rgb[3];
            if (d < FACE_BORDER)
            {
                // The rim is lit from above.
                const float light = 1.15f - 0.3f * t;
                for (int c = 0; c < 3; ++c)
                {
                    rgb[c] = look.rim[c] * light;
                }
            }
            else
            {
                const float shade = 1.0f - look.shade * t;
                // A thin light line under the top rim gives the face its bevel.
                const float bevel =
                    d < FACE_BORDER + 2.0f && by < FACE_HEIGHT * 0.5f ? 1.25f : 1.0f;
                for (int c = 0; c < 3; ++c)
                {
                    rgb[c] = look.body[c] * shade * bevel;
                }
            }
            const float edge = std::min(1.0f, d);
            sheet.At(left + x, top + y) =
                Argb(int(255.0f * look.alpha * edge), int(rgb[0]), int(rgb[1]), int(rgb[2]));
        }
    }
}

// A button's 2 x 2 state sheet: normal at the top left, hovered at the top right, pressed at
// the bottom left, disabled at the bottom right.
TImage ButtonSheet(int size)
{
    TImage sheet = MakeImage(size, 0);
    const int cell = size / 2;
    const TFaceLook normal{{120, 40, 32}, 0.45f, {214, 176, 92}, 1.0f};
    const TFaceLook hovered{{168, 66, 44}, 0.40f, {250, 214, 120}, 1.0f};
    const TFaceLook pressed{{70, 22, 18}, -0.35f, {190, 150, 70}, 1.0f};
    const TFaceLook disabled{{70, 66, 62}, 0.30f, {120, 114, 104}, 0.85f};
    DrawFaceCell(sheet, 0, 0, cell, normal);
    DrawFaceCell(sheet, cell, 0, cell, hovered);
    DrawFaceCell(sheet, 0, cell, cell, pressed);
    DrawFaceCell(sheet, cell, cell, cell, disabled);
    return sheet;
}

// The glow drawn behind a highlighted button: a soft disc with eight faint rays, grey to white,
// so the button's highlight colour tints it; it turns as it is drawn.
TImage HighlightGlow(int size)
{
    TImage image = MakeImage(size, 0);
    const float half = float(size) / 2.0f;
    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            const float dx = (float(x) + 0.5f - half) / half;
            const float dy = (float(y) + 0.5f - half) / half;
            const float r = std::sqrt(dx * dx + dy * dy);
            if (r >= 1.0f)
            {
                continue;
            }
            const float angle = std::atan2(dy, dx);
            const float rays = 0.5f + 0.5f * std::cos(angle * 8.0f);
            const float glow = (1.0f - r) * (1.0f - r) * (0.6f + 0.4f * rays);
            // Its colour fades with it, so that an additive highlight glows as softly.
            const int level = int(255.0f * glow);
            image.At(x, y) = Argb(level, level, level, level);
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
            const float hill =
                0.62f + 0.06f * std::sin(u * 9.0f) + 0.04f * std::sin(u * 23.0f + 1.3f);
            if (t > hill)
            {
                image.At(x, y) =
                    Argb(255, int(20 + 10 * (1.0f - t)), int(26 + 14 * (1.0f - t)), 22);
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

// A triangle pointing up (or down) inside a cell of a sheet, in the colour.
void Arrow(TImage& sheet, int left, int top, int cell, bool down, uint32_t colour)
{
    for (int y = 0; y < cell; ++y)
    {
        const float t = (float(y) + 0.5f) / float(cell);
        const float rise = down ? 1.0f - t : t;
        if (rise < 0.25f || rise > 0.75f)
        {
            continue;
        }
        const float half = (rise - 0.25f) * 0.7f * float(cell);
        for (int x = 0; x < cell; ++x)
        {
            const float dx = std::fabs(float(x) + 0.5f - float(cell) / 2.0f);
            if (dx < half)
            {
                sheet.At(left + x, top + y) = colour;
            }
        }
    }
}

// A list box's bar: the up arrow at the top left, the down arrow at the top right, the track at
// the bottom left and the thumb at the bottom right, each a rounded cell.
TImage ListControls(int size)
{
    const int cell = size / 2;
    const uint32_t gold = Argb(255, 214, 176, 92);
    const TImage button = Panel(cell, float(cell) / 5.0f, 2.0f, Argb(255, 90, 32, 26), gold);
    const TImage track =
        Panel(cell, float(cell) / 5.0f, 1.0f, Argb(200, 20, 16, 12), Argb(200, 110, 90, 50));
    const TImage thumb = Panel(cell, float(cell) / 3.0f, 2.0f, Argb(255, 150, 112, 50), gold);
    TImage sheet = MakeImage(size, 0);
    for (int y = 0; y < cell; ++y)
    {
        for (int x = 0; x < cell; ++x)
        {
            const uint32_t face = button.argb[size_t(y) * size_t(cell) + size_t(x)];
            sheet.At(x, y) = face;
            sheet.At(cell + x, y) = face;
            sheet.At(x, cell + y) = track.argb[size_t(y) * size_t(cell) + size_t(x)];
            sheet.At(cell + x, cell + y) = thumb.argb[size_t(y) * size_t(cell) + size_t(x)];
        }
    }
    Arrow(sheet, 0, 0, cell, false, gold);
    Arrow(sheet, cell, 0, cell, true, gold);
    return sheet;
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
    ok = ok && Write(context, "window.tga", Panel(128, 20.0f, 4.0f, Argb(250, 30, 26, 22), gold));
    ok = ok && Write(context, "title_backdrop.tga", Backdrop(512));
    ok = ok && Write(context, "button.tga", ButtonSheet(512));
    ok = ok && Write(context, "button_hi.tga", HighlightGlow(128));
    // The list box: its frame, its bar and the band behind the selected row.
    ok = ok &&
         Write(context, "list_frame.tga", Panel(128, 12.0f, 3.0f, Argb(200, 16, 14, 12), gold));
    ok = ok && Write(context, "list_controls.tga", ListControls(64));
    ok = ok && Write(context, "list_select.tga",
                     Panel(32, 6.0f, 1.0f, Argb(140, 150, 110, 40), Argb(200, 230, 190, 100)));
    for (const char* name : gGamepadButtonNames)
    {
        ok = ok && Write(context, std::string("360/") + name + ".tga", Disc(32, PadColour(name)));
    }
    return ok;
}
