// CFontFace: one FreeType face at one cell height and quality, found through fontconfig, with
// its rendered glyphs cached. The GDI fonts and the D3DX fonts of the same face, weight,
// quality and height share one CFontFace (AcquireFontFace counts the users).
#pragma once

#include "platform/types.h"

#include <map>
#include <string>
#include <vector>

// One rendered glyph: 8-bit coverage rows, its place against the pen and its advance.
struct TGlyph
{
    s32 width;
    s32 rows;
    s32 left;    // pixels from the pen to the bitmap's left edge
    s32 top;     // pixels from the baseline up to the bitmap's top row
    s32 advance; // pixels the pen moves on
    std::vector<u8> coverage;
};

class CFontFace
{
public:
    // Null when fontconfig finds no font file or FreeType cannot open it.
    static CFontFace* Open(const char* family, s32 weight, s32 cellHeight, bool antialiased);
    ~CFontFace();
    CFontFace(const CFontFace&) = delete;
    CFontFace& operator=(const CFontFace&) = delete;

    // The glyph of a Unicode code point, rendered on first use.
    const TGlyph& Glyph(u32 codePoint);

    s32 Ascent() const { return mAscent; }
    s32 LineHeight() const { return mLineHeight; }
    // The advance of "x", GDI's average character width.
    s32 AverageWidth() { return Glyph('x').advance; }
    bool Antialiased() const { return mAntialiased; }
    const std::string& File() const { return mFile; }

    u32 mUsers = 0;

private:
    CFontFace() = default;

    void* mFace = nullptr; // FT_Face
    bool mAntialiased = false;
    bool mEmbolden = false;
    s32 mAscent = 0;
    s32 mLineHeight = 0;
    std::string mFile;
    std::map<u32, TGlyph> mGlyphs;
};

// The shared face of these settings, one more user counted; null as CFontFace::Open.
CFontFace* AcquireFontFace(const char* family, s32 weight, s32 cellHeight, bool antialiased);
// One user less; the last frees the face.
void ReleaseFontFace(CFontFace* face);

// The face of a GDI font handle (gdi.h), or null.
struct HFONT__;
CFontFace* GdiFontFace(HFONT__* font);
