// The GDI stand-in: fonts, device contexts of 32-bit system-memory pixels, solid brushes and the
// UTF-16 text calls the UI makes, over FreeType and fontconfig.
//
// A font (CreateFontA) is a fontconfig match of its face name (a fontconfig family name), its
// weight and quality at a cell height of the given pixels (ascent plus descent, as a positive
// GDI height is); a face that is not installed is substituted by fontconfig's choice, and a
// weight the face lacks is emboldened. Quality ANTIALIASED_QUALITY draws grey coverage,
// NONANTIALIASED_QUALITY hard-edged glyphs.
//
// Stock brushes (GetStockObject) are brushes that DeleteObject leaves alone. A device context
// starts with the white stock brush and a black pen: Rectangle draws the pen's one-pixel outline
// inside the rectangle and fills what it encloses with the selected brush (nothing with the
// hollow brush).
//
// A device context draws into the memory it was made over (CreateMemoryDC: X8R8G8B8 rows, as a
// locked surface gives them) or, without memory, only measures. Text is drawn in the text
// colour over what is there, in transparent background mode; DrawTextExW lays it out by the
// DT_* flags: line breaks, word wrapping at blanks within the rectangle (DT_WORDBREAK), one line
// (DT_SINGLELINE, which alone takes DT_VCENTER and DT_BOTTOM), DT_CENTER and DT_RIGHT, tabs to
// stops of the tab length in average character widths (DT_EXPANDTABS with DT_TABSTOP), no
// clipping with DT_NOCLIP, and DT_CALCRECT, which only measures: the rectangle's right and
// bottom become the extent of the text. It returns the height of the text. The layout itself is
// text_layout.h, which the D3DX font shares.
#pragma once

#include "platform/win32/messages.h"
#include "platform/win32/win32_types.h"
#include "platform/win32/window.h"

// HDC, HBRUSH and HGDIOBJ are the window stand-in's.
typedef struct HFONT__* HFONT;
typedef DWORD COLORREF;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b)
{
    return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c)
{
    return BYTE(c & 0xFF);
}
constexpr BYTE GetGValue(COLORREF c)
{
    return BYTE((c >> 8) & 0xFF);
}
constexpr BYTE GetBValue(COLORREF c)
{
    return BYTE((c >> 16) & 0xFF);
}

constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr DWORD DEFAULT_CHARSET = 1;
constexpr DWORD OUT_DEFAULT_PRECIS = 0;
constexpr DWORD CLIP_DEFAULT_PRECIS = 0;
constexpr DWORD NONANTIALIASED_QUALITY = 3;
constexpr DWORD ANTIALIASED_QUALITY = 4;
constexpr DWORD VARIABLE_PITCH = 2;
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_EXPANDTABS = 0x0040;
constexpr UINT DT_TABSTOP = 0x0080;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;

struct DRAWTEXTPARAMS
{
    UINT cbSize;
    int iTabLength; // average character widths between tab stops
    int iLeftMargin;
    int iRightMargin;
    UINT uiLengthDrawn;
};

// Null when the arguments are unusable or no font file can be found at all.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR face);
HBRUSH CreateSolidBrush(COLORREF colour);
BOOL DeleteObject(HGDIOBJ object);
// The font or brush previously selected, or null.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
COLORREF SetTextColor(HDC dc, COLORREF colour);
int SetBkMode(HDC dc, int mode);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
// count -1: the text up to its terminator. The text is not changed.
int DrawTextExW(HDC dc, const char16_t* text, int count, RECT* rect, UINT format,
                DRAWTEXTPARAMS* params);
// A narrow text, one character a byte (Latin-1), as DrawTextExW lays it out.
int DrawTextA(HDC dc, LPCSTR text, int count, RECT* rect, UINT format);

// Copies a block of 0x00RRGGBB pixels (width pixels a row) to x, y of the context, clipped to
// its surface, as BitBlt with SRCCOPY copies a bitmap.
BOOL CopyPixelsToDC(HDC dc, int x, int y, int width, int height, const DWORD* pixels);

// A device context over 32-bit pixels (pitch in bytes), or over nothing (null bits: measuring
// only); the caller keeps the memory and deletes the context.
HDC CreateMemoryDC(void* bits, int width, int height, int pitch);
void DeleteMemoryDC(HDC dc);
