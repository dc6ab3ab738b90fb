// GDI objects and the text calls over memory device contexts.
#include "platform/gdi/gdi.h"

#include "platform/gdi/font_face.h"
#include "platform/gdi/text_layout.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

// The objects behind the handles; fonts and brushes open with the same kind word, which is
// how DeleteObject tells them apart.
enum eGdiKind : u32
{
    eGdiFont = 0x464F4E54,
    eGdiBrush = 0x42525348,
};

// The kind has to stay the first member, because DeleteObject and SelectObject read it through an
// untyped handle before they know the type. The font holds one use of its shared face.
struct HFONT__
{
    eGdiKind kind;
    CFontFace* face;
};

// Starts with the kind, like HFONT__. A stock brush is not freed by DeleteObject, and a hollow one
// makes FillRect paint nothing.
struct HBRUSH__
{
    eGdiKind kind;
    COLORREF colour;
    bool stock;
    bool hollow;
};

// Owns none of what it points to: the pixels, font and brush belong to the caller and must outlive
// their use here.
struct HDC__
{
    u8* bits;
    int width;
    int height;
    int pitch;
    HFONT font;
    COLORREF textColour;
    int bkMode;
    HBRUSH brush;
};

namespace
{
constexpr int MAX_GDI_WEIGHT = 1000;
constexpr COLORREF PEN_COLOUR = RGB(0, 0, 0);

// Statically stored brushes, marked as stock so that DeleteObject does not try to free them. The
// hollow brush's colour is not painted, as FillRect returns before reading it.
HBRUSH__ gWhiteBrush{eGdiBrush, RGB(255, 255, 255), true, false};
HBRUSH__ gBlackBrush{eGdiBrush, RGB(0, 0, 0), true, false};
HBRUSH__ gHollowBrush{eGdiBrush, RGB(0, 0, 0), true, true};
constexpr u32 FULL_COVERAGE = 255;

// Blends the colour into the pixel by the coverage; the pixel's top byte is left as it is.
void BlendPixel(u8* pixel, COLORREF colour, u32 coverage)
{
    // Listed blue first to match the byte order of the pixel in memory, whereas a COLORREF has red
    // in its lowest byte.
    const u32 channels[3] = {GetBValue(colour), GetGValue(colour), GetRValue(colour)};
    for (int i = 0; i < 3; ++i)
    {
        const int d = pixel[i];
        // The difference is taken as a signed int because the colour may be darker than the pixel.
        // From 200 towards 100 at coverage 51 the step is -100 * 51 / 255 = -20, giving 180;
        // coverage 255 gives exactly the colour.
        pixel[i] = u8(d + (int(channels[i]) - d) * int(coverage) / int(FULL_COVERAGE));
    }
}

// The pen position and baseline locate the glyph's origin; its left and top offsets turn that into
// the bitmap's corner. The clip must already lie within the surface, since it is the only bound
// checked before a pixel is written.
void DrawGlyph(HDC dc, const TGlyph& glyph, s32 penX, s32 baseline, const RECT& clip)
{
    const s32 left = penX + glyph.left;
    const s32 top = baseline - glyph.top;
    for (s32 row = 0; row < glyph.rows; ++row)
    {
        const s32 y = top + row;
        if (y < clip.top || y >= clip.bottom)
        {
            continue;
        }
        for (s32 col = 0; col < glyph.width; ++col)
        {
            const s32 x = left + col;
            const u32 coverage = glyph.coverage[size_t(row) * size_t(glyph.width) + size_t(col)];
            if (x < clip.left || x >= clip.right || coverage == 0)
            {
                continue;
            }
            BlendPixel(dc->bits + ptrdiff_t(y) * dc->pitch + ptrdiff_t(x) * 4, dc->textColour,
                       coverage);
        }
    }
}

// The rectangle clipped to the context's pixels.
RECT ClipToSurface(HDC dc, const RECT& rect)
{
    return RECT{std::max<LONG>(rect.left, 0), std::max<LONG>(rect.top, 0),
                std::min<LONG>(rect.right, dc->width), std::min<LONG>(rect.bottom, dc->height)};
}
} // namespace

HFONT CreateFontA(int height, int, int, int, int weight, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                  DWORD quality, DWORD, LPCSTR face)
{
    // A negative height asks for the character height; the cell is taken as the same here.
    const int cell = std::abs(height);
    // Weight 0 means no preference and becomes normal. Other values are held to 1 to 1000 before
    // they reach the face key and fontconfig.
    const int clampedWeight = std::clamp(weight == 0 ? FW_NORMAL : weight, 1, MAX_GDI_WEIGHT);
    // Only NONANTIALIASED_QUALITY turns smoothing off; other quality values get grey coverage. A
    // height of 0 is refused by CFontFace::Open and so yields a null font.
    CFontFace* made = AcquireFontFace(face, clampedWeight, cell, quality != NONANTIALIASED_QUALITY);
    if (made == nullptr)
    {
        return nullptr;
    }
    return new HFONT__{eGdiFont, made};
}

CFontFace* GdiFontFace(HFONT font)
{
    return font != nullptr ? font->face : nullptr;
}

HBRUSH CreateSolidBrush(COLORREF colour)
{
    return new HBRUSH__{eGdiBrush, colour, false, false};
}

HGDIOBJ GetStockObject(int object)
{
    switch (object)
    {
    case WHITE_BRUSH:
        return &gWhiteBrush;
    case BLACK_BRUSH:
        return &gBlackBrush;
    case NULL_BRUSH:
        return &gHollowBrush;
    default:
        return nullptr;
    }
}

// Tells the object's type from its leading kind word. Deleting a stock brush reports success but
// changes nothing. The object should no longer be selected in a context that will still be used,
// since the context keeps the bare pointer.
BOOL DeleteObject(HGDIOBJ object)
{
    if (object == nullptr)
    {
        return FALSE;
    }
    const eGdiKind kind = *static_cast<const eGdiKind*>(object);
    if (kind == eGdiFont)
    {
        HFONT font = static_cast<HFONT>(object);
        // The face may be shared with other fonts, so the font gives up its one use instead of
        // deleting the face.
        ReleaseFontFace(font->face);
        delete font;
        return TRUE;
    }
    if (kind == eGdiBrush)
    {
        if (!static_cast<HBRUSH>(object)->stock)
        {
            delete static_cast<HBRUSH>(object);
        }
        return TRUE;
    }
    return FALSE;
}

// The kind word decides which slot is replaced, so a font and a brush are selected independently.
// The old object is returned so that the caller can put it back. For the first font this is null,
// while the first brush replaces the white one.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    if (dc == nullptr || object == nullptr)
    {
        return nullptr;
    }
    const eGdiKind kind = *static_cast<const eGdiKind*>(object);
    if (kind == eGdiBrush)
    {
        HBRUSH old = dc->brush;
        dc->brush = static_cast<HBRUSH>(object);
        return old;
    }
    if (kind != eGdiFont)
    {
        return nullptr;
    }
    HFONT old = dc->font;
    dc->font = static_cast<HFONT>(object);
    return old;
}

COLORREF SetTextColor(HDC dc, COLORREF colour)
{
    const COLORREF old = dc->textColour;
    // Keeps only the three colour bytes.
    dc->textColour = colour & 0x00FFFFFFu;
    return old;
}

int SetBkMode(HDC dc, int mode)
{
    const int old = dc->bkMode;
    dc->bkMode = mode;
    return old;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    if (dc == nullptr || dc->bits == nullptr || rect == nullptr || brush == nullptr ||
        brush->hollow)
    {
        return 0;
    }
    // After clipping, an empty area paints nothing and the call still returns 1.
    const RECT area = ClipToSurface(dc, *rect);
    // A COLORREF is 0x00BBGGRR; the pixel's bytes are blue, green, red, unused.
    const u8 bytes[4] = {GetBValue(brush->colour), GetGValue(brush->colour),
                         GetRValue(brush->colour), 0};
    for (LONG y = area.top; y < area.bottom; ++y)
    {
        u8* row = dc->bits + ptrdiff_t(y) * dc->pitch;
        for (LONG x = area.left; x < area.right; ++x)
        {
            std::copy(bytes, bytes + 4, row + ptrdiff_t(x) * 4);
        }
    }
    return 1;
}

// Lays the text out once, then either reports its extent or draws the placed glyphs.
int DrawTextExW(HDC dc, const char16_t* text, int count, RECT* rect, UINT format,
                DRAWTEXTPARAMS* params)
{
    if (dc == nullptr || rect == nullptr || dc->font == nullptr || text == nullptr)
    {
        return 0;
    }
    CFontFace* face = dc->font->face;
    const int tabLength = params != nullptr ? params->iTabLength : 0;
    const TTextLayout layout = LayoutText(face, text, count, *rect, format, tabLength);
    // Comes before the test for pixels, so a context without memory can measure. The rectangle
    // keeps its left and top and takes only the size: a centred extent from 40 to 90 in a
    // rectangle starting at 10 sets the right edge to 60.
    if ((format & DT_CALCRECT) != 0)
    {
        rect->right = rect->left + (layout.extent.right - layout.extent.left);
        rect->bottom = rect->top + (layout.extent.bottom - layout.extent.top);
        return layout.height;
    }
    if (dc->bits == nullptr)
    {
        return layout.height;
    }
    const RECT whole{0, 0, dc->width, dc->height};
    // Even with DT_NOCLIP the drawing is limited to the surface; the flag only lifts the limit of
    // the text rectangle.
    const RECT clip = ClipToSurface(dc, (format & DT_NOCLIP) != 0 ? whole : *rect);
    for (const TPlacedGlyph& placed : layout.glyphs)
    {
        DrawGlyph(dc, face->Glyph(placed.codePoint), placed.x, placed.y, clip);
    }
    return layout.height;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom)
{
    if (dc == nullptr || right <= left || bottom <= top)
    {
        return FALSE;
    }
    // For 0, 0, 10, 5 the brush fills 1 to 9 by 1 to 4 and the edges take the rest. At a width or
    // height of 2 or less the inside is empty and only the outline appears.
    const RECT inside{left + 1, top + 1, right - 1, bottom - 1};
    FillRect(dc, &inside, dc->brush);
    // The outline is painted as four one-pixel fills with a temporary brush, which leaves the
    // context's selected brush unchanged.
    HBRUSH__ pen{eGdiBrush, PEN_COLOUR, true, false};
    const RECT edges[4] = {{left, top, right, top + 1},
                           {left, bottom - 1, right, bottom},
                           {left, top, left + 1, bottom},
                           {right - 1, top, right, bottom}};
    for (const RECT& edge : edges)
    {
        FillRect(dc, &edge, &pen);
    }
    return TRUE;
}

int DrawTextA(HDC dc, LPCSTR text, int count, RECT* rect, UINT format)
{
    if (text == nullptr)
    {
        return 0;
    }
    const size_t length = count < 0 ? strlen(text) : size_t(count);
    std::u16string wide(length, u'\0');
    for (size_t i = 0; i < length; ++i)
    {
        // Going through unsigned char keeps bytes above 0x7F from being sign-extended: 0xE9
        // becomes U+00E9, not U+FFE9.
        wide[i] = static_cast<unsigned char>(text[i]);
    }
    return DrawTextExW(dc, wide.c_str(), int(length), rect, format, nullptr);
}

BOOL CopyPixelsToDC(HDC dc, int x, int y, int width, int height, const DWORD* pixels)
{
    if (dc == nullptr || dc->bits == nullptr || pixels == nullptr || width <= 0 || height <= 0)
    {
        return FALSE;
    }
    const RECT area = ClipToSurface(dc, RECT{x, y, x + width, y + height});
    for (LONG row = area.top; row < area.bottom; ++row)
    {
        // Skips the source pixels that were clipped away. With x = -3 and width 10, the copy
        // starts at the fourth pixel of each row and takes seven.
        const DWORD* from = pixels + size_t(row - y) * size_t(width) + size_t(area.left - x);
        u8* to = dc->bits + size_t(row) * size_t(dc->pitch) + size_t(area.left) * 4;
        // A 0x00RRGGBB pixel is the surface's blue, green, red and unused bytes.
        memcpy(to, from, size_t(std::max<LONG>(area.right - area.left, 0)) * 4);
    }
    return TRUE;
}

HDC CreateMemoryDC(void* bits, int width, int height, int pitch)
{
    // No font is selected at first, so DrawTextExW returns 0 until SelectObject supplies one. The
    // text colour starts as black.
    return new HDC__{
        static_cast<u8*>(bits), width, height, pitch, nullptr, 0, OPAQUE, &gWhiteBrush};
}

void DeleteMemoryDC(HDC dc)
{
    delete dc;
}
