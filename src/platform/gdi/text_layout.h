// The layout of a UTF-16 text in a rectangle by the DT_* flags of the text calls, shared by the
// GDI stand-in's DrawTextExW and the D3DX font: which glyph goes where, and the extent that
// DT_CALCRECT reports. Surrogate pairs become one code point; a lone surrogate is U+FFFD.
#pragma once

#include "platform/types.h"
#include "platform/win32/messages.h"

#include <vector>

class CFontFace;

struct TPlacedGlyph
{
    u32 codePoint;
    s32 x; // pen position
    s32 y; // baseline
};

struct TTextLayout
{
    std::vector<TPlacedGlyph> glyphs;
    RECT extent; // the lines' box: its width the widest line, its height lines x line height
    s32 height;  // the height the text calls return
};

// Where DT_VCENTER applies: GDI centres only single lines; the D3DX font centres the whole
// block of lines as well.
enum class eVerticalCentring
{
    eSingleLine,
    eBlock,
};

// tabLength: average character widths between tab stops (DT_TABSTOP), 8 otherwise.
TTextLayout LayoutText(CFontFace* face, const char16_t* text, int count, const RECT& rect,
                       UINT format, int tabLength,
                       eVerticalCentring centring = eVerticalCentring::eSingleLine);

// The text's code points, with surrogate pairs joined.
std::vector<u32> DecodeUtf16(const char16_t* text, int count);
