// The font table and text measuring.
#include "ui/font_manager.h"

#include "engine/device.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "kernel/wide_string.h"
#include "platform/d3dx9/d3dx9core.h"
#include "ui/ui_object.h"

#include <cstring>
#include <strings.h>
#include <vector>

namespace
{
constexpr UINT FONT_MIP_LEVELS = 1;
constexpr s32 MEASURE_TAB_LENGTH = 14;

IDirect3DDevice9* FontDevice()
{
    // A null result makes AddFont leave out the D3DX font; the GDI font, which measuring uses, is
    // still created.
    CVDevice* device = CVDevice::GetSystemDevice();
    return device != nullptr ? device->mD3DDevice : nullptr;
}

// One chunk of the font table, its texts held by the table.
struct TFontSpec
{
    const char* idName;
    const char* face;
    s32 height;
    s32 weight;
    s32 quality;
};

// Reads and checks one chunk without creating anything. HEIGHT and NAME are required, while WEIGHT
// and ALIASED may be absent. The returned pointers refer to the parser's texts, so the spec must
// be used while the table exists.
TFontSpec ReadFontSpec(CParserFile& table, CParserChunk* chunk)
{
    // The limit leaves room for the terminator in the record's 32 characters. The 31 in the
    // message has to follow FONT_ID_NAME_SIZE.
    if (strlen(chunk->Name()) >= FONT_ID_NAME_SIZE)
    {
        FatalError("Font name %s is too long.  Max is 31 chars.", chunk->Name());
    }
    TFontSpec spec{chunk->Name(), nullptr, 0, FONT_DEFAULT_WEIGHT, NONANTIALIASED_QUALITY};
    if (!table.GetInt(chunk, "HEIGHT", &spec.height))
    {
        FatalError("Font %s has no height value.", chunk->Name());
    }
    if (spec.height < -FONT_MAX_HEIGHT || spec.height > FONT_MAX_HEIGHT)
    {
        FatalError("Font %s height %d is outside -%d to %d.", chunk->Name(), spec.height,
                   FONT_MAX_HEIGHT, FONT_MAX_HEIGHT);
    }
    if (!table.GetString(chunk, "NAME", &spec.face))
    {
        FatalError("Font %s has no name value.", chunk->Name());
    }
    // The result is ignored because the weight is optional; the default is already in the spec.
    table.GetInt(chunk, "WEIGHT", &spec.weight);
    // Only the tag's presence counts, and despite its name it turns antialiasing on.
    if (table.FindTag(chunk, "ALIASED") != nullptr)
    {
        spec.quality = ANTIALIASED_QUALITY;
    }
    return spec;
}
} // namespace

CFontManager::CFontManager(const char* file) : mFonts(0, FONT_TABLE_STEP)
{
    CParserFile table(file, true);
    // The whole table is checked before the first font is made, so that a fault leaves no font
    // behind that nothing would free.
    std::vector<TFontSpec> specs;
    // Table order sets the font indices, so the first chunk becomes font 0, the fallback.
    for (int i = 0; i < table.GetChunkCount(); ++i)
    {
        specs.push_back(ReadFontSpec(table, table.GetChunk(i)));
    }
    for (const TFontSpec& spec : specs)
    {
        // The product is formed in 64 bits before the division, which truncates toward zero:
        // HEIGHT 16 on a 1080-line screen gives 22, and -16 gives -22. gScreenHeight must be set
        // before the manager is built, since the sizes are fixed here.
        const s64 pixels = s64(gScreenHeight) * spec.height / UI_REFERENCE_HEIGHT;
        AddFont(spec.idName, spec.face, s32(pixels), spec.weight, spec.quality);
    }
}

void CFontManager::AddFont(const char* idName, const char* face, s32 height, s32 weight,
                           s32 quality)
{
    // Zeroing the record leaves both font handles null until they are made, and ends both names
    // with a terminator, as the copies below fill at most size - 1 characters.
    TFontRecord record{};
    record.mGdiFont =
        CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DWORD(quality), VARIABLE_PITCH, face);
    if (IDirect3DDevice9* device = FontDevice())
    {
        D3DXCreateFontA(device, height, 0, UINT(weight), FONT_MIP_LEVELS, FALSE, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, DWORD(quality), VARIABLE_PITCH, face,
                        &record.mD3DXFont);
        // The pointer, not the call's result, tells whether the font was made. Each font added to
        // the registry here is taken out again by the destructor.
        if (record.mD3DXFont != nullptr)
        {
            CVDevice::GetSystemDevice()->mResetRegistry.mFonts.Add(record.mD3DXFont);
        }
    }
    record.mLineHeight = height;
    strncpy(record.mIdName, idName, FONT_ID_NAME_SIZE - 1);
    // Face names longer than the record are cut: the record holds 63 characters.
    strncpy(record.mFace, face, FONT_FACE_SIZE - 1);
    record.mWeight = weight;
    record.mQuality = quality;
    mFonts.Add(record);
}

CFontManager::~CFontManager()
{
    // The device may already be gone at this point. The registry step is then skipped, but the
    // fonts are still released.
    CVDevice* device = CVDevice::GetSystemDevice();
    for (u32 i = 0; i < mFonts.NumElements(); ++i)
    {
        TFontRecord& record = mFonts[i];
        if (record.mGdiFont != nullptr)
        {
            DeleteObject(record.mGdiFont);
        }
        if (record.mD3DXFont != nullptr)
        {
            if (device != nullptr)
            {
                // The font leaves the registry before its release, so that the registry never
                // lists a font this manager has let go.
                device->mResetRegistry.mFonts.RemoveValue(record.mD3DXFont);
            }
            record.mD3DXFont->Release();
        }
    }
}

// Searches in table order, so of two names differing only in case the earlier one wins. The 0
// returned for a miss is a usable index only if the table holds at least one font.
s32 CFontManager::FindFont(const char* idName)
{
    for (u32 i = 0; i < mFonts.NumElements(); ++i)
    {
        if (strcasecmp(mFonts[i].mIdName, idName) == 0)
        {
            return s32(i);
        }
    }
    LogWarning("Missing font %s", idName);
    return 0;
}

TFontRecord& CFontManager::GetFont(s32 index)
{
    // The assertion's text is the one the log shows.
    if (index < 0 || u32(index) >= mFonts.NumElements())
    {
        AssertFailed("index<mFonts.NumElements()", __FILE__, __LINE__);
    }
    return mFonts[u32(index)];
}

// Lets GDI lay the text out in a temporary memory context without drawing it. The GDI font is
// measured, not the D3DX one.
void CFontManager::MeasureText(s32 font, const CWideString* text, const RECT* bounds, s32* width,
                               s32* height)
{
    TFontRecord& record = GetFont(font);
    HDC dc = CreateMemoryDC(nullptr, 0, 0, 0);
    // The font must be selected before the measuring call, which uses whatever font the context
    // holds. It still belongs to the record, so only the context is deleted afterwards.
    SelectObject(dc, record.mGdiFont);
    // A copy is used because DT_CALCRECT writes the measured extent into the rectangle; the
    // caller's bounds stay as they were.
    RECT rect = bounds != nullptr ? *bounds : RECT{0, 0, FONT_MEASURE_EXTENT, FONT_MEASURE_EXTENT};
    const UINT format = FONT_MEASURE_FORMAT | (bounds != nullptr ? DT_WORDBREAK : 0);
    // The tab length counts average character widths of the font, not pixels.
    DRAWTEXTPARAMS params{sizeof(DRAWTEXTPARAMS), MEASURE_TAB_LENGTH, 0, 0, 0};
    // The length of -1 means the text is null-terminated. Both results get one pixel more than the
    // rectangle's difference: a rectangle of 100 by 20 is reported as 101 by 21.
    DrawTextExW(dc, text->GetText(), -1, &rect, format, &params);
    DeleteMemoryDC(dc);
    *width = rect.right - rect.left + 1;
    *height = rect.bottom - rect.top + 1;
}
