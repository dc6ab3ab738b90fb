// The UI manager's three text paths: D3DX text straight into the frame; GDI text into the
// offscreen text surface, copied out through the ring of 16 tile textures; and GDI text
// captured once as an 8-bit coverage image, drawn tinted (and outlined) every frame.
#include "engine/device.h"
#include "engine/texture.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "platform/d3dx9/d3dx9core.h"
#include "ui/font_manager.h"
#include "ui/ui_manager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
// DT_NOPREFIX | DT_TABSTOP | DT_EXPANDTABS
constexpr UINT SURFACE_TEXT_FORMAT = 0x8C0;
// The top bit of a font number marks a font built for the occasion: RenderTextToSurface strips it
// to find the record, so 0x80000003 means record 3 at the height of the rectangle.
constexpr u32 BUILT_FONT_FLAG = 0x80000000u;
// The zero alpha does no harm, since ToColorRef drops alpha anyway. Drawn on black, white makes
// each colour byte equal to the glyph's coverage.
constexpr u32 WHITE_TEXT = 0x00FFFFFF;
constexpr u32 OPAQUE_WHITE = 0xffffffff;

// An ARGB colour as a GDI COLORREF: red and blue exchanged, alpha dropped.
COLORREF ToColorRef(u32 argb)
{
    // A COLORREF keeps red in its low byte: 0x00FF8000 has red FF, green 80 and blue 00, and
    // becomes 0x000080FF.
    return RGB(BYTE(argb >> 16), BYTE(argb >> 8), BYTE(argb));
}

// A texel of coverage tinted in the colour, alpha scaled by the colour's alpha.
u32 CoverageTexel(u32 coverage, u32 colour)
{
    // Scaling by 256/255 first makes an opaque colour keep its coverage exactly: 255 becomes 256,
    // and 200 * 256 / 256 is 200. An alpha of 128 stays 128 and turns coverage 200 into 100.
    const u32 alpha = coverage * ((colour >> 24) * 256 / 255) / 256;
    return (alpha << 24) | (colour & 0x00FFFFFFu);
}

// The quads sample half a texel past a tile's data, a whole one when scaled up: the texels just
// right of and below it are cleared, so that no stale content from an earlier use of the tile
// shows along the text's edges.
void ClearTileEdges(const D3DLOCKED_RECT& texels, LONG width, LONG height)
{
    const LONG size = LONG(UI_TEXT_TILE_SIZE);
    for (LONG y = 0; y < height && width < size; ++y)
    {
        reinterpret_cast<u32*>(static_cast<u8*>(texels.pBits) +
                               ptrdiff_t(y) * texels.Pitch)[width] = 0;
    }
    if (height < size)
    {
        u32* row = reinterpret_cast<u32*>(static_cast<u8*>(texels.pBits) +
                                          ptrdiff_t(height) * texels.Pitch);
        // Running up to and including width clears the corner texel too; the second test stops at
        // the tile's edge when the data fills its whole width.
        for (LONG x = 0; x <= width && x < size; ++x)
        {
            row[x] = 0;
        }
    }
}

void DrawTileQuad(CUIManager* ui, CVTexture* tile, s32 x, s32 y, s32 width, s32 height, float scale)
{
    // The scaled size is truncated here just as in the callers' steps from tile to tile, so
    // neighbouring quads meet: 10 texels at scale 1.25 give 12 pixels in both places. Change the
    // rounding in all of them together.
    const RECT screen{x, y, x + s32(float(width) * scale), y + s32(float(height) * scale)};
    const float size = float(UI_TEXT_TILE_SIZE);
    // The tile's coordinates run exactly over its texels; DrawSprite's half-texel pull is for
    // whole textures and is undone here. Tiles are 32-bit, so the sprite states blend them by
    // their alpha.
    const float half = 0.5f / size;
    ui->DrawSprite(tile, &screen, OPAQUE_WHITE, -half, -half, (float(width) + 0.5f) / size + half,
                   (float(height) + 0.5f) / size + half, false, 0.0f, false);
}
} // namespace

void CUIManager::MeasureText(UINT format, const CWideString* text, RECT* rect, s32 font)
{
    // Without a device the measuring needs no pixels.
    HDC dc = nullptr;
    // A failed GetDC falls back to a memory context as well, so a rectangle is measured even while
    // the surface cannot be used.
    const bool onSurface = mTextSurface != nullptr && mTextSurface->GetDC(&dc) == D3D_OK;
    if (!onSurface)
    {
        dc = CreateMemoryDC(nullptr, 0, 0, 0);
    }
    SelectObject(dc, mFonts->GetFont(font).mGdiFont);
    // The tab length has to stay the same as in RenderTextToSurface, or texts with tabs would
    // measure differently from how they are drawn.
    DRAWTEXTPARAMS params{sizeof(DRAWTEXTPARAMS), UI_TAB_LENGTH, 0, 0, 0};
    DrawTextExW(dc, text->GetText(), -1, rect, format | FONT_MEASURE_FORMAT, &params);
    // Each context goes back the way it came. A surface context left unreleased would make later
    // GetDC and LockRect calls on the text surface fail.
    onSurface ? void(mTextSurface->ReleaseDC(dc)) : DeleteMemoryDC(dc);
}

void CUIManager::DrawTextD3D(s32 font, const CWideString* text, const RECT* rect, DWORD format,
                             u32 colour)
{
    ID3DXFont* d3dxFont = mFonts->GetFont(font).mD3DXFont;
    if (d3dxFont == nullptr)
    {
        return;
    }
    // D3DX takes a writable rectangle, so it works on a copy and the caller's stays as it was.
    RECT area = *rect;
    d3dxFont->DrawTextW(nullptr, text->GetText(), -1, &area, format, colour);
}

// Leaves the text on the surface, where it stays until the next rendering over it; DrawTextSurface
// or MakeTextImage must pick it up before then. The two colours differ in byte order: colour is
// ARGB, while background is already a COLORREF, with -1 for none.
void CUIManager::RenderTextToSurface(RECT* rect, s32 font, const CWideString* text, UINT format,
                                     u32 colour, s32 background)
{
    HDC dc = nullptr;
    if (mTextSurface == nullptr || mTextSurface->GetDC(&dc) != D3D_OK)
    {
        return;
    }
    // Without a fill the earlier pixels stay under the new text. Callers that read the result as
    // coverage therefore pass 0, black.
    if (background != -1)
    {
        HBRUSH brush = CreateSolidBrush(COLORREF(background));
        FillRect(dc, rect, brush);
        DeleteObject(brush);
    }
    SetTextColor(dc, ToColorRef(colour));
    // Keeps GDI from painting its own background colour behind the glyphs, over the fill above.
    SetBkMode(dc, TRANSPARENT);
    DRAWTEXTPARAMS params{sizeof(DRAWTEXTPARAMS), UI_TAB_LENGTH, 0, 0, 0};
    const UINT drawFormat = format | SURFACE_TEXT_FORMAT;
    if ((u32(font) & BUILT_FONT_FLAG) == 0)
    {
        SelectObject(dc, mFonts->GetFont(font).mGdiFont);
        DrawTextExW(dc, text->GetText(), -1, rect, drawFormat, &params);
    }
    else
    {
        const TFontRecord& record = mFonts->GetFont(s32(u32(font) & ~BUILT_FONT_FLAG));
        // A positive height asks GDI for that cell height, so a rectangle from 0 to 24 gets a font
        // 24 units high, with the record's weight, quality and face.
        HFONT built = CreateFontA(rect->bottom - rect->top, 0, 0, 0, record.mWeight, FALSE, FALSE,
                                  FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                  DWORD(record.mQuality), VARIABLE_PITCH, record.mFace);
        if (built != nullptr)
        {
            // GDI does not delete a font that is still selected into a context, so the old one is
            // put back before DeleteObject.
            HGDIOBJ old = SelectObject(dc, built);
            DrawTextExW(dc, text->GetText(), -1, rect, drawFormat, &params);
            SelectObject(dc, old);
            DeleteObject(built);
        }
    }
    mTextSurface->ReleaseDC(dc);
}

// Tiles are handed out in turn, the last followed by the first. A text of more tiles than the ring
// holds reuses some within one call, which is why callers fill and draw each tile before asking
// for the next.
CVTexture* CUIManager::NextTile()
{
    CVTexture* tile = mTextTiles[mNextTile];
    mNextTile = (mNextTile + 1) % UI_TEXT_TILES;
    return tile;
}

// Must be paired with EndTextDraw, and the caller must have checked the device. Quads are placed
// in screen pixels, so the viewport is opened to the whole screen for the duration.
void CUIManager::BeginTextDraw()
{
    IDirect3DDevice9* d3d = D3D();
    d3d->GetViewport(&mSavedViewport);
    const D3DVIEWPORT9 whole{0, 0, DWORD(gScreenWidth), DWORD(gScreenHeight), 0.0f, 1.0f};
    d3d->SetViewport(&whole);
    d3d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    d3d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    // A full tile's quad reaches half a texel beyond coordinate 1; with wrapping, the opposite
    // edge of the tile would show there.
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    d3d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
}

// Only the viewport returns to what it was. Filters, addressing and depth test are set to fixed
// values, so a caller that had others must set them again.
void CUIManager::EndTextDraw()
{
    IDirect3DDevice9* d3d = D3D();
    d3d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    d3d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    d3d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    d3d->SetViewport(&mSavedViewport);
    // Marks the saved viewport as used up. It has to follow SetViewport, or the mark would reach
    // the device as a depth range.
    mSavedViewport.MaxZ = UI_VIEWPORT_USED;
}

// Copies a piece of the text surface to the tile's top left corner. With coverage, the blue byte
// becomes alpha under the given colour; without it, the surface's own colours are copied and the
// colour argument is ignored.
void CUIManager::FillTextTile(CVTexture* tile, const RECT& source, bool coverage, u32 colour)
{
    RECT area = source;
    ClampRectToScreen(&area);
    D3DLOCKED_RECT surface{};
    if (area.right <= area.left || area.bottom <= area.top ||
        mTextSurface->LockRect(&surface, nullptr, D3DLOCK_READONLY) != D3D_OK)
    {
        return;
    }
    D3DLOCKED_RECT texels{};
    // The tile is locked inside the surface's lock, so the surface is unlocked below whether or
    // not this succeeds.
    if (CVDevice::LockTexture(tile, D3DLOCK_DISCARD, &texels))
    {
        for (LONG y = area.top; y < area.bottom; ++y)
        {
            // Pitch counts bytes and may exceed four times the width, so the row is found in bytes
            // before the cast; area.left then counts whole texels.
            const u32* in = reinterpret_cast<const u32*>(static_cast<const u8*>(surface.pBits) +
                                                         ptrdiff_t(y) * surface.Pitch) +
                            area.left;
            u32* out = reinterpret_cast<u32*>(static_cast<u8*>(texels.pBits) +
                                              ptrdiff_t(y - area.top) * texels.Pitch);
            for (LONG x = 0; x < area.right - area.left; ++x)
            {
                // GDI gives no usable alpha, so the plain copy forces it to opaque: 0x00123456
                // becomes 0xFF123456.
                out[x] = coverage ? CoverageTexel(in[x] & 0xFF, colour) : (in[x] | 0xFF000000u);
            }
        }
        ClearTileEdges(texels, area.right - area.left, area.bottom - area.top);
        tile->mTexture->UnlockRect(0);
    }
    mTextSurface->UnlockRect();
}

// The region is in surface pixels, x and y in screen pixels. A region three and a half tiles wide
// takes four columns, the last one half filled.
void CUIManager::DrawTextSurface(s32 x, s32 y, const RECT* region, bool coverage, u32 colour,
                                 float scale)
{
    if (D3D() == nullptr || mTextSurface == nullptr)
    {
        return;
    }
    BeginTextDraw();
    const s32 size = s32(UI_TEXT_TILE_SIZE);
    s32 drawY = y;
    for (s32 top = region->top; top < region->bottom; top += size)
    {
        const s32 height = std::min(size, region->bottom - top);
        s32 drawX = x;
        for (s32 left = region->left; left < region->right; left += size)
        {
            const s32 width = std::min(size, region->right - left);
            CVTexture* tile = NextTile();
            FillTextTile(tile, RECT{left, top, left + width, top + height}, coverage, colour);
            DrawTileQuad(this, tile, drawX, drawY, width, height, scale);
            drawX += s32(float(width) * scale);
        }
        drawY += s32(float(height) * scale);
    }
    EndTextDraw();
}

// The caller hands over the old image and must keep the returned pointer instead: it is the same
// image when the size still fits, otherwise the old one has been freed. The pixels are read from
// the surface's top left corner, so rect is expected to start at 0, 0.
TUITextImage* CUIManager::MakeTextImage(UINT format, const CWideString* text, TUITextImage* old,
                                        const RECT* rect, s32 font)
{
    RECT area = *rect;
    RenderTextToSurface(&area, font, text, format, WHITE_TEXT, 0);
    // Limits the copy below to the screen's size, however large the rectangle is.
    const s32 width = std::min<s32>(rect->right - rect->left, gScreenWidth);
    const s32 height = std::min<s32>(rect->bottom - rect->top, gScreenHeight);
    TUITextImage* image = old;
    if (image == nullptr || image->width != width || image->height != height)
    {
        FreeTextImage(old);
        image = new TUITextImage{nullptr, std::max(width, 0), std::max(height, 0)};
        // Zeroed pixels make a new image fully transparent if the surface cannot be read below.
        // The extra byte keeps the request above zero for an empty image.
        image->pixels =
            static_cast<u8*>(calloc(size_t(image->width) * size_t(image->height) + 1, 1));
    }
    D3DLOCKED_RECT surface{};
    if (mTextSurface == nullptr ||
        mTextSurface->LockRect(&surface, nullptr, D3DLOCK_READONLY) != D3D_OK)
    {
        return image;
    }
    for (s32 row = 0; row < image->height; ++row)
    {
        const u8* in = static_cast<const u8*>(surface.pBits) + ptrdiff_t(row) * surface.Pitch;
        u8* out = image->pixels + ptrdiff_t(row) * image->width;
        for (s32 x = 0; x < image->width; ++x)
        {
            out[x] = in[x * 4]; // the blue byte
        }
    }
    mTextSurface->UnlockRect();
    return image;
}

// Null is accepted because MakeTextImage passes its old image without a test. The pixels come from
// calloc and the structure from new, hence the two ways of freeing.
void CUIManager::FreeTextImage(TUITextImage* image)
{
    if (image != nullptr)
    {
        free(image->pixels);
        delete image;
    }
}

void CUIManager::FillImageTile(CVTexture* tile, const TUITextImage* image, const RECT& source,
                               u32 colour)
{
    D3DLOCKED_RECT texels{};
    if (!CVDevice::LockTexture(tile, D3DLOCK_DISCARD, &texels))
    {
        return;
    }
    for (LONG y = source.top; y < source.bottom; ++y)
    {
        // Image rows are packed, one byte a pixel without padding: in an image 100 wide, row 2 and
        // left 5 start at byte 205.
        const u8* in = image->pixels + ptrdiff_t(y) * image->width + source.left;
        u32* out = reinterpret_cast<u32*>(static_cast<u8*>(texels.pBits) +
                                          ptrdiff_t(y - source.top) * texels.Pitch);
        for (LONG x = 0; x < source.right - source.left; ++x)
        {
            out[x] = CoverageTexel(in[x], colour);
        }
    }
    ClearTileEdges(texels, source.right - source.left, source.bottom - source.top);
    tile->mTexture->UnlockRect(0);
}

// A border of 0 means no outline. The image itself is never changed, so one capture can be drawn
// in different colours from frame to frame.
void CUIManager::DrawTextImage(const TUITextImage* image, s32 x, s32 y, u32 colour, u32 border,
                               float scale)
{
    if (D3D() == nullptr || image == nullptr)
    {
        return;
    }
    BeginTextDraw();
    const s32 size = s32(UI_TEXT_TILE_SIZE);
    static constexpr s32 DIAGONALS[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    // The outline of the whole image is drawn before any of its text. Doing both tile by tile
    // would let a tile's outline cover the text at the edge of its neighbour.
    for (int pass = border != 0 ? 0 : 1; pass < 2; ++pass)
    {
        s32 drawY = y;
        for (s32 top = 0; top < image->height; top += size)
        {
            const s32 height = std::min(size, image->height - top);
            s32 drawX = x;
            for (s32 left = 0; left < image->width; left += size)
            {
                const s32 width = std::min(size, image->width - left);
                CVTexture* tile = NextTile();
                FillImageTile(tile, image, RECT{left, top, left + width, top + height},
                              pass == 0 ? border : colour);
                if (pass == 0)
                {
                    // One filled tile serves all four shifted copies, each moved by one screen
                    // pixel whatever the scale.
                    for (const auto& offset : DIAGONALS)
                    {
                        DrawTileQuad(this, tile, drawX + offset[0], drawY + offset[1], width,
                                     height, scale);
                    }
                }
                else
                {
                    DrawTileQuad(this, tile, drawX, drawY, width, height, scale);
                }
                drawX += s32(float(width) * scale);
            }
            drawY += s32(float(height) * scale);
        }
    }
    EndTextDraw();
}

// Saves the current viewport in the same single slot that BeginTextDraw writes, so the later save
// replaces the earlier. Position and size must not be negative: as a DWORD, -1 would become
// 4294967295.
void CUIManager::SetViewport(s32 x, s32 y, s32 width, s32 height, float minZ, float maxZ)
{
    IDirect3DDevice9* d3d = D3D();
    if (d3d == nullptr)
    {
        return;
    }
    d3d->GetViewport(&mSavedViewport);
    const D3DVIEWPORT9 viewport{DWORD(x), DWORD(y), DWORD(width), DWORD(height), minZ, maxZ};
    d3d->SetViewport(&viewport);
}
