// The UI's textures, drawn procedurally: the tooltip and popup frames (nine-part frames whose
// quarters are the corners), the gamepad button icons (discs in the pad's colours labelled
// with the button's letters or arrow), the title backdrop, the buttons' state sheet, their
// highlight glow and the ring round the pad's selection, the veil behind dialogs, the list box's
// parts, the progress bar's fill and the heal icon. The button icons take the names the UI looks
// them up by. Every texture is square, 32-bit TGA with alpha, rows from the top.
#include "datagen.h"
#include "tga_image.h"
#include "ui/gamepad.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
// The pad icons' side: large enough for their labels to read when scaled down.
constexpr int PAD_ICON_SIZE = 64;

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

// A rounded ring of the colour with a soft inner edge and nothing inside: drawn around the
// button the pad has selected.
TImage Ring(int size, float radius, float border, uint32_t colour)
{
    TImage image = MakeImage(size, 0);
    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            const float d = RoundedRectInset(float(x) + 0.5f, float(y) + 0.5f, float(size),
                                             float(size), radius);
            if (d <= 0.0f || d >= border + 1.0f)
            {
                continue;
            }
            const float outer = std::min(1.0f, d);
            const float inner = std::min(1.0f, border + 1.0f - d);
            const uint32_t alpha = uint32_t(float(colour >> 24) * outer * inner);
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

// A pushed button is darker; a button chosen from a group (which shows that state while it is
// the choice) is gold, so the choice stands out from its neighbours at a glance.
constexpr TFaceLook PRESSED_FACE{{70, 22, 18}, -0.35f, {190, 150, 70}, 1.0f};
constexpr TFaceLook CHOSEN_FACE{{196, 146, 52}, 0.35f, {255, 240, 176}, 1.0f};

// A button's 2 x 2 state sheet: normal at the top left, hovered at the top right, pressed (or
// chosen) at the bottom left, disabled at the bottom right.
TImage ButtonSheet(int size, const TFaceLook& pressed)
{
    TImage sheet = MakeImage(size, 0);
    const int cell = size / 2;
    const TFaceLook normal{{120, 40, 32}, 0.45f, {214, 176, 92}, 1.0f};
    const TFaceLook hovered{{168, 66, 44}, 0.40f, {250, 214, 120}, 1.0f};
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

// The letters the pad icons are labelled with, 5 x 7 cells, rows from the top.
struct TGlyph
{
    char letter;
    const char* rows[7];
};
constexpr TGlyph ICON_GLYPHS[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
};
constexpr int GLYPH_WIDTH = 5;
constexpr int GLYPH_HEIGHT = 7;

const TGlyph* FindGlyph(char letter)
{
    for (const TGlyph& glyph : ICON_GLYPHS)
    {
        if (glyph.letter == letter)
        {
            return &glyph;
        }
    }
    return nullptr;
}

// Sets a square of pixels, kept inside the image.
void Fill(TImage& image, int left, int top, int side, uint32_t colour)
{
    for (int y = std::max(0, top); y < std::min(image.size, top + side); ++y)
    {
        for (int x = std::max(0, left); x < std::min(image.size, left + side); ++x)
        {
            image.At(x, y) = colour;
        }
    }
}

// Text in the icon font, cells of scale pixels, centred on (cx, top), with a dark outline.
void Label(TImage& image, const std::string& text, int cx, int top, int scale)
{
    const int width = int(text.size()) * (GLYPH_WIDTH + 1) * scale - scale;
    const int left = cx - width / 2;
    const uint32_t outline = Argb(255, 20, 16, 12);
    const uint32_t ink = Argb(255, 255, 250, 236);
    for (int pass = 0; pass < 2; ++pass)
    {
        for (size_t i = 0; i < text.size(); ++i)
        {
            const TGlyph* glyph = FindGlyph(text[i]);
            const int glyphLeft = left + int(i) * (GLYPH_WIDTH + 1) * scale;
            for (int row = 0; glyph != nullptr && row < GLYPH_HEIGHT; ++row)
            {
                for (int column = 0; column < GLYPH_WIDTH; ++column)
                {
                    if (glyph->rows[row][column] != '#')
                    {
                        continue;
                    }
                    const int x = glyphLeft + column * scale;
                    const int y = top + row * scale;
                    if (pass == 0)
                    {
                        Fill(image, x - 2, y - 2, scale + 4, outline);
                    }
                    else
                    {
                        Fill(image, x, y, scale, ink);
                    }
                }
            }
        }
    }
}

// A filled triangle pointing along (dx, dy), one of the four directions, centred on (cx, cy).
void Pointer(TImage& image, int cx, int cy, int half, int dx, int dy)
{
    const uint32_t ink = Argb(255, 255, 250, 236);
    const uint32_t outline = Argb(255, 20, 16, 12);
    for (int pass = 0; pass < 2; ++pass)
    {
        const int grow = pass == 0 ? 2 : 0;
        for (int along = -half - grow; along <= half + grow; ++along)
        {
            // The triangle narrows from its base (along = -half) to its tip (along = half).
            const int spread = (half + grow - along) / 2 + grow / 2;
            for (int across = -spread; across <= spread; ++across)
            {
                const int x = cx + along * dx + across * dy;
                const int y = cy + along * dy + across * dx;
                if (x >= 0 && y >= 0 && x < image.size && y < image.size)
                {
                    image.At(x, y) = pass == 0 ? outline : ink;
                }
            }
        }
    }
}

// How a pad icon is labelled: a text, a pointer, a text over a pointer, or the cross of the
// directional pad with a pointer in one arm.
struct TPadLabel
{
    const char* button;
    const char* text;
    int dx, dy; // the pointer's direction; 0, 0 for none
    bool cross;
};
constexpr TPadLabel PAD_LABELS[] = {
    {"DPadUp", "", 0, -1, true},
    {"DPadDown", "", 0, 1, true},
    {"DPadLeft", "", -1, 0, true},
    {"DPadRight", "", 1, 0, true},
    {"Start", "", 1, 0, false},
    {"Back", "", -1, 0, false},
    {"LeftThumb", "LS", 0, 0, false},
    {"RightThumb", "RS", 0, 0, false},
    {"LeftShoulder", "LB", 0, 0, false},
    {"RightShoulder", "RB", 0, 0, false},
    {"ButtonA", "A", 0, 0, false},
    {"ButtonB", "B", 0, 0, false},
    {"ButtonX", "X", 0, 0, false},
    {"ButtonY", "Y", 0, 0, false},
    {"LeftTriggerButton", "LT", 0, 0, false},
    {"RightTriggerButton", "RT", 0, 0, false},
    {"LeftThumbLeftButton", "L", -1, 0, false},
    {"LeftThumbRightButton", "L", 1, 0, false},
    {"LeftThumbUpButton", "L", 0, -1, false},
    {"LeftThumbDownButton", "L", 0, 1, false},
    {"RightThumbLeftButton", "R", -1, 0, false},
    {"RightThumbRightButton", "R", 1, 0, false},
    {"RightThumbUpButton", "R", 0, -1, false},
    {"RightThumbDownButton", "R", 0, 1, false},
};

// The dark cross of the directional pad, with the pointer in the arm of its direction.
void DrawPadCross(TImage& image, int dx, int dy)
{
    const int size = image.size;
    const int half = size * 7 / 20;
    const int arm = size / 8;
    const uint32_t dark = Argb(255, 36, 34, 32);
    for (int y = size / 2 - half; y < size / 2 + half; ++y)
    {
        for (int x = size / 2 - arm; x < size / 2 + arm; ++x)
        {
            image.At(x, y) = dark;
            image.At(y, x) = dark;
        }
    }
    const int reach = size / 4;
    Pointer(image, size / 2 + dx * reach, size / 2 + dy * reach, size / 10, dx, dy);
}

// The label drawn on a pad icon of the size: a letter or two, an arrow, or both.
void LabelPadIcon(TImage& image, const TPadLabel& label)
{
    const int size = image.size;
    const std::string text(label.text);
    const bool pointer = label.dx != 0 || label.dy != 0;
    if (label.cross)
    {
        DrawPadCross(image, label.dx, label.dy);
        return;
    }
    if (text.empty())
    {
        Pointer(image, size / 2, size / 2, size / 5, label.dx, label.dy);
        return;
    }
    if (!pointer)
    {
        const int scale = text.size() == 1 ? size / 13 : size / 18;
        Label(image, text, size / 2, size / 2 - GLYPH_HEIGHT * scale / 2, scale);
        return;
    }
    const int scale = size / 22;
    Label(image, text, size / 2, size / 5, scale);
    Pointer(image, size / 2, size * 2 / 3, size / 7, label.dx, label.dy);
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

// The heal icon: a white disc with a red cross.
TImage HealIcon(int size)
{
    TImage image = Disc(size, Argb(255, 240, 232, 214));
    const int arm = size / 6;
    const int half = size * 3 / 10;
    const uint32_t red = Argb(255, 190, 30, 28);
    for (int y = size / 2 - half; y < size / 2 + half; ++y)
    {
        for (int x = size / 2 - arm; x < size / 2 + arm; ++x)
        {
            image.At(x, y) = red;
            image.At(y, x) = red;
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
    ok = ok && Write(context, "window.tga", Panel(128, 20.0f, 4.0f, Argb(255, 30, 26, 22), gold));
    ok = ok && Write(context, "title_backdrop.tga", Backdrop(512));
    ok = ok && Write(context, "button.tga", ButtonSheet(512, PRESSED_FACE));
    ok = ok && Write(context, "choice_button.tga", ButtonSheet(512, CHOSEN_FACE));
    ok = ok && Write(context, "button_hi.tga", HighlightGlow(128));
    ok = ok && Write(context, "button_sel.tga", Ring(128, 28.0f, 7.0f, Argb(255, 255, 236, 170)));
    // The veil a dialog draws over the screen behind it.
    ok = ok && Write(context, "dim.tga", MakeImage(8, Argb(150, 0, 0, 0)));
    // The list box: its frame, its bar and the band behind the selected row.
    ok = ok &&
         Write(context, "list_frame.tga", Panel(128, 12.0f, 3.0f, Argb(200, 16, 14, 12), gold));
    ok = ok && Write(context, "list_controls.tga", ListControls(64));
    ok = ok && Write(context, "list_select.tga",
                     Panel(32, 6.0f, 1.0f, Argb(140, 150, 110, 40), Argb(200, 230, 190, 100)));
    // The bar of a progress bar, and the army list's heal icon.
    ok = ok && Write(context, "bar_fill.tga",
                     Panel(64, 8.0f, 2.0f, Argb(255, 176, 120, 44), Argb(255, 240, 206, 120)));
    // The two-player battle's pause credit bar: amber while a pause is not yet paid for, green
    // once it is.
    ok = ok && Write(context, "BAR.TGA",
                     Panel(64, 8.0f, 2.0f, Argb(255, 150, 96, 36), Argb(255, 214, 170, 92)));
    ok = ok && Write(context, "BAR_GREEN.TGA",
                     Panel(64, 8.0f, 2.0f, Argb(255, 60, 150, 64), Argb(255, 150, 230, 140)));
    ok = ok && Write(context, "HEAL.TGA", HealIcon(64));
    static_assert(sizeof(PAD_LABELS) / sizeof(PAD_LABELS[0]) == egpMaxButtons);
    for (const TPadLabel& label : PAD_LABELS)
    {
        if (FindGamepadButton(label.button) < 0)
        {
            return DataGenError(std::string("no pad button ") + label.button);
        }
        TImage icon = Disc(PAD_ICON_SIZE, PadColour(label.button));
        LabelPadIcon(icon, label);
        ok = ok && Write(context, std::string("360/") + label.button + ".tga", icon);
    }
    return ok;
}
