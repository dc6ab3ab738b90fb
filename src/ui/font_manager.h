// CFontManager: the font table "system\font.txt", read when the UI manager is built. Each chunk
// is one font, named by the chunk: its typeface ("NAME", a fontconfig family), its height in
// lines of a 768-line screen ("HEIGHT", at most FONT_MAX_HEIGHT either way), its weight
// ("WEIGHT", 400 by default) and whether it is antialiased ("ALIASED" present). Every font gets
// a GDI font and a D3DX font of the same face, weight and quality at HEIGHT x back-buffer height
// / 768 pixels; the D3DX font is listed in the device's reset registry, so it survives a lost
// device. Font 0 is the fallback of every look-up that finds nothing. The table is checked whole
// before the first font is made.
#pragma once

#include "kernel/kernel_array.h"
#include "kernel/types.h"
#include "platform/gdi/gdi.h"

class CWideString;
class ID3DXFont;

constexpr u32 FONT_ID_NAME_SIZE = 32;
constexpr u32 FONT_FACE_SIZE = 64;
constexpr s32 FONT_DEFAULT_WEIGHT = 400;
// The tallest font, in lines of the 768-line reference screen: the whole screen. A negative
// height asks for the character height, as in GDI.
constexpr s32 FONT_MAX_HEIGHT = 768;
constexpr u32 FONT_TABLE_STEP = 32;
// Measuring: one line within this square, unless bounds are given.
constexpr s32 FONT_MEASURE_EXTENT = 1024;
// DT_NOPREFIX | DT_TABSTOP | DT_EXPANDTABS | DT_CALCRECT
constexpr UINT FONT_MEASURE_FORMAT = 0xCC0;

struct TFontRecord
{
    HFONT mGdiFont;
    ID3DXFont* mD3DXFont; // null without a device
    s32 mLineHeight;
    char mIdName[FONT_ID_NAME_SIZE];
    char mFace[FONT_FACE_SIZE];
    s32 mWeight;
    s32 mQuality;
};

class CFontManager
{
public:
    explicit CFontManager(const char* file);
    ~CFontManager();
    CFontManager(const CFontManager&) = delete;
    CFontManager& operator=(const CFontManager&) = delete;

    // Index of the first font of that id name, any case; else "Missing font %s" and 0.
    s32 FindFont(const char* idName);
    TFontRecord& GetFont(s32 index);
    // The text's extent in the font: on one line, or word-wrapped in the bounds given.
    void MeasureText(s32 font, const CWideString* text, const RECT* bounds, s32* width,
                     s32* height);

    KernelArray<TFontRecord> mFonts;

private:
    void AddFont(const char* idName, const char* face, s32 height, s32 weight, s32 quality);
};
