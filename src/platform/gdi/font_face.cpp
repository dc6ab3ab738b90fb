// Faces found by fontconfig and rendered by FreeType.
#include "platform/gdi/font_face.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <tuple>

namespace
{
// Weights from this on are bold; a face lighter than asked by this much is emboldened.
constexpr int BOLD_WEIGHT = 600;
constexpr int EMBOLDEN_MARGIN = 150;
constexpr int FIXED_SHIFT = 6; // 26.6 fixed point

// Stays null until StartFreeType succeeds. The faces that CFontFace::Open makes belong to this one
// library.
FT_Library gLibrary = nullptr;

// Family, weight, cell height and antialiasing as the caller asked for them, not as fontconfig
// matched them. Two family names that resolve to the same file therefore still get separate faces.
typedef std::tuple<std::string, s32, s32, bool> TFaceKey;
std::map<TFaceKey, CFontFace*>& Faces()
{
    static std::map<TFaceKey, CFontFace*> faces;
    return faces;
}

// The null test comes first, so FreeType is initialised once and later calls only confirm it.
// After a failure the next call tries again.
bool StartFreeType()
{
    return gLibrary != nullptr || FT_Init_FreeType(&gLibrary) == 0;
}

// The best installed file for the family and weight, with its face index and weight.
bool MatchFile(const char* family, s32 weight, std::string* file, int* index, int* matchedWeight)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    // fontconfig has its own weight scale, on which OpenType's 400 is 80, so the weight is
    // converted here and converted back for matchedWeight.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    // Both substitutions must run before FcFontMatch: the first applies the configured aliases and
    // rules, the second fills in the properties still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr)
    {
        return false;
    }
    FcChar8* path = nullptr;
    int fcWeight = FC_WEIGHT_REGULAR;
    const bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch;
    if (found)
    {
        *file = reinterpret_cast<const char*>(path);
        *index = 0;
        // A failed lookup leaves its target alone, so a match without an index uses face 0 and one
        // without a weight counts as regular.
        FcPatternGetInteger(match, FC_INDEX, 0, index);
        FcPatternGetInteger(match, FC_WEIGHT, 0, &fcWeight);
        *matchedWeight = FcWeightToOpenType(fcWeight);
    }
    // The path belongs to the matched pattern, which is why it is copied into the string before
    // the pattern goes.
    FcPatternDestroy(match);
    return found;
}

FT_Face AsFace(void* face)
{
    return static_cast<FT_Face>(face);
}
} // namespace

// Works in steps that each return null on failure: match a file, open it, size it, and only then
// build the object. The caller owns the result; AcquireFontFace is the route that shares it.
CFontFace* CFontFace::Open(const char* family, s32 weight, s32 cellHeight, bool antialiased)
{
    if (cellHeight <= 0 || !StartFreeType() || FcInit() == FcFalse)
    {
        return nullptr;
    }
    std::string file;
    int index = 0;
    int matchedWeight = weight;
    if (!MatchFile(family != nullptr ? family : "", weight, &file, &index, &matchedWeight))
    {
        return nullptr;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(gLibrary, file.c_str(), index, &face) != 0)
    {
        return nullptr;
    }
    // A positive GDI height is the cell: ascent plus descent.
    FT_Size_RequestRec request{FT_SIZE_REQUEST_TYPE_CELL, 0, FT_Long(cellHeight) << FIXED_SHIFT,
                               0, 0};
    // The height goes in as 26.6 fixed point, so a 16-pixel cell is requested as 1024. The zero
    // width leaves the horizontal scale to follow the vertical one. A face that cannot take the
    // size is closed here, since no CFontFace owns it yet.
    if (FT_Request_Size(face, &request) != 0)
    {
        FT_Done_Face(face);
        return nullptr;
    }
    CFontFace* made = new CFontFace();
    made->mFace = face;
    made->mFile = file;
    made->mAntialiased = antialiased;
    // With 700 asked and 400 matched, 550 is below 700 and the glyphs are thickened. With 600
    // asked and 450 matched the sums are equal, and the face is used as it is.
    made->mEmbolden = weight >= BOLD_WEIGHT && matchedWeight + EMBOLDEN_MARGIN < weight;
    made->mAscent = s32(face->size->metrics.ascender >> FIXED_SHIFT);
    made->mLineHeight = cellHeight;
    return made;
}

// Cached glyphs hold their own copies of the coverage, so only the FreeType face needs closing.
CFontFace::~CFontFace()
{
    if (mFace != nullptr)
    {
        FT_Done_Face(AsFace(mFace));
    }
}

// Looks in the cache first and renders on a miss. The reference stays valid for the life of the
// face, because map entries do not move when others are added.
const TGlyph& CFontFace::Glyph(u32 codePoint)
{
    auto found = mGlyphs.find(codePoint);
    if (found != mGlyphs.end())
    {
        return found->second;
    }
    // The entry is stored before rendering, so a character that fails to load or render stays
    // cached as an empty glyph with no advance and is not tried again.
    TGlyph& glyph = mGlyphs[codePoint];
    glyph = TGlyph{0, 0, 0, 0, 0, {}};
    FT_Face face = AsFace(mFace);
    // The load target selects the hinting and has to agree with the render mode used below.
    const FT_Int32 flags = mAntialiased ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO;
    if (FT_Load_Char(face, codePoint, FT_LOAD_DEFAULT | flags) != 0)
    {
        return glyph;
    }
    if (mEmbolden)
    {
        FT_GlyphSlot_Embolden(face->glyph);
    }
    if (FT_Render_Glyph(face->glyph, mAntialiased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) !=
        0)
    {
        return glyph;
    }
    // The glyph slot is reused by the next load, so the pixels are copied out rather than
    // referenced.
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    glyph.width = s32(bitmap.width);
    glyph.rows = s32(bitmap.rows);
    glyph.left = face->glyph->bitmap_left;
    glyph.top = face->glyph->bitmap_top;
    // Adding half a pixel before the shift rounds to the nearest pixel: 480 (7.5 pixels) gives 8,
    // and 479 gives 7.
    glyph.advance = s32((face->glyph->advance.x + (1 << (FIXED_SHIFT - 1))) >> FIXED_SHIFT);
    glyph.coverage.resize(size_t(glyph.width) * size_t(glyph.rows));
    for (s32 row = 0; row < glyph.rows; ++row)
    {
        const u8* source = bitmap.buffer + ptrdiff_t(row) * bitmap.pitch;
        u8* out = glyph.coverage.data() + size_t(row) * size_t(glyph.width);
        for (s32 x = 0; x < glyph.width; ++x)
        {
            // Mono bitmaps pack eight pixels a byte, highest bit first: x = 10 is bit 5 of byte 1.
            // Set bits become 255, so both qualities end up in the same 8-bit form.
            out[x] = bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                         ? ((source[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0)
                         : source[x];
        }
    }
    return glyph;
}

// A face that fails to open is not stored, so a later call with the same settings tries again.
// Every successful call must be paired with one ReleaseFontFace.
CFontFace* AcquireFontFace(const char* family, s32 weight, s32 cellHeight, bool antialiased)
{
    const TFaceKey key(family != nullptr ? family : "", weight, cellHeight, antialiased);
    auto found = Faces().find(key);
    CFontFace* face = found != Faces().end() ? found->second : nullptr;
    if (face == nullptr)
    {
        face = CFontFace::Open(family, weight, cellHeight, antialiased);
        if (face == nullptr)
        {
            return nullptr;
        }
        Faces()[key] = face;
    }
    ++face->mUsers;
    return face;
}

void ReleaseFontFace(CFontFace* face)
{
    if (face == nullptr || --face->mUsers > 0)
    {
        return;
    }
    // The face does not keep its key, so its entry is found by pointer. It is removed before the
    // delete, so that AcquireFontFace cannot hand out a freed face.
    for (auto it = Faces().begin(); it != Faces().end(); ++it)
    {
        if (it->second == face)
        {
            Faces().erase(it);
            break;
        }
    }
    delete face;
}
