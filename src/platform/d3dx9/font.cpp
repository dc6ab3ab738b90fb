// The D3DX font over the GDI stand-in's faces and layout, drawn from a glyph atlas.
#include "platform/d3dx9/d3dx9core.h"

#include "platform/gdi/font_face.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text_layout.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
// Draws text as textured quads cut from one atlas texture that each font fills with glyphs as they
// are first needed. D3DXCreateFontA pairs a GDI font with a device; DrawTextA widens its bytes and
// hands over to DrawTextW, which lays out the text, finds or renders each glyph's place in the
// atlas, gathers clipped quads and draws them in batches. The atlas is created on demand and
// dropped by OnLostDevice, so drawing after a reset starts with an empty one. A saver object spans
// the drawing and puts back the states that SetDrawStates changes.
constexpr UINT ATLAS_SIZE = 512;
// Spare texels to the right of and below each glyph keep neighbours apart: a 10 by 12 glyph takes
// 11 by 13 texels.
constexpr s32 ATLAS_PADDING = 1;
constexpr DWORD FONT_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr float QUAD_DEPTH = 0.0f;
constexpr float QUAD_RHW = 1.0f;
// Direct3D 9 samples texel centres half a pixel in from the pixel grid.
constexpr float PIXEL_CENTRE = 0.5f;
constexpr u32 VERTICES_PER_GLYPH = 6;
constexpr int DEFAULT_TAB_LENGTH = 8;

// Member order and sizes must follow FONT_FVF: position and rhw as four floats, the diffuse
// colour, then one pair of texture coordinates. The device reads the vertices by that layout, so
// the two change together.
struct TFontVertex
{
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};

struct TAtlasEntry
{
    s32 x;
    s32 y;
};

// The states a draw changes, read before and written back after.
class CStateSaver
{
public:
    explicit CStateSaver(IDirect3DDevice9* device) : mDevice(device)
    {
        // Values are stored in the order of the state lists below; the destructor pairs them up
        // again by index.
        for (D3DRENDERSTATETYPE state : RENDER_STATES)
        {
            DWORD value = 0;
            device->GetRenderState(state, &value);
            mRender.push_back(value);
        }
        for (const auto& [stage, type] : STAGE_STATES)
        {
            DWORD value = 0;
            device->GetTextureStageState(stage, type, &value);
            mStage.push_back(value);
        }
        for (D3DSAMPLERSTATETYPE type : SAMPLER_STATES)
        {
            DWORD value = 0;
            device->GetSamplerState(0, type, &value);
            mSampler.push_back(value);
        }
        // These getters add a reference to each object they return, which the destructor gives
        // back.
        device->GetTexture(0, &mTexture);
        device->GetFVF(&mFvf);
        device->GetVertexDeclaration(&mDeclaration);
        device->GetVertexShader(&mVertexShader);
        device->GetPixelShader(&mPixelShader);
    }
    ~CStateSaver()
    {
        for (size_t i = 0; i < std::size(RENDER_STATES); ++i)
        {
            mDevice->SetRenderState(RENDER_STATES[i], mRender[i]);
        }
        for (size_t i = 0; i < std::size(STAGE_STATES); ++i)
        {
            mDevice->SetTextureStageState(STAGE_STATES[i].first, STAGE_STATES[i].second, mStage[i]);
        }
        for (size_t i = 0; i < std::size(SAMPLER_STATES); ++i)
        {
            mDevice->SetSamplerState(0, SAMPLER_STATES[i], mSampler[i]);
        }
        mDevice->SetTexture(0, mTexture);
        // SetFVF and SetVertexDeclaration replace one another on the device, so just one is
        // restored: the declaration if there was one, else the FVF.
        if (mDeclaration != nullptr)
        {
            mDevice->SetVertexDeclaration(mDeclaration);
        }
        else
        {
            mDevice->SetFVF(mFvf);
        }
        mDevice->SetVertexShader(mVertexShader);
        mDevice->SetPixelShader(mPixelShader);
        // The references are dropped only after the objects are bound again; until then they keep
        // alive an object that nothing but the device's binding held.
        for (IUnknown* held : std::initializer_list<IUnknown*>{mTexture, mDeclaration, mVertexShader,
                                                               mPixelShader})
        {
            if (held != nullptr)
            {
                held->Release();
            }
        }
    }
    CStateSaver(const CStateSaver&) = delete;
    CStateSaver& operator=(const CStateSaver&) = delete;

private:
    // These three lists must cover what SetDrawStates writes. A state set there but missing here
    // would leak into the caller's later drawing.
    static constexpr D3DRENDERSTATETYPE RENDER_STATES[] = {
        D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND,       D3DRS_ZENABLE,
        D3DRS_ZWRITEENABLE,     D3DRS_CULLMODE, D3DRS_ALPHATESTENABLE, D3DRS_LIGHTING,
        D3DRS_FOGENABLE};
    static constexpr std::pair<DWORD, D3DTEXTURESTAGESTATETYPE> STAGE_STATES[] = {
        {0, D3DTSS_COLOROP},   {0, D3DTSS_COLORARG1}, {0, D3DTSS_COLORARG2},
        {0, D3DTSS_ALPHAOP},   {0, D3DTSS_ALPHAARG1}, {0, D3DTSS_ALPHAARG2},
        {0, D3DTSS_TEXCOORDINDEX}, {1, D3DTSS_COLOROP},   {1, D3DTSS_ALPHAOP}};
    static constexpr D3DSAMPLERSTATETYPE SAMPLER_STATES[] = {
        D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MIPFILTER, D3DSAMP_ADDRESSU,
        D3DSAMP_ADDRESSV};

    IDirect3DDevice9* mDevice;
    std::vector<DWORD> mRender;
    std::vector<DWORD> mStage;
    std::vector<DWORD> mSampler;
    IDirect3DBaseTexture9* mTexture = nullptr;
    DWORD mFvf = 0;
    IDirect3DVertexDeclaration9* mDeclaration = nullptr;
    IDirect3DVertexShader9* mVertexShader = nullptr;
    IDirect3DPixelShader9* mPixelShader = nullptr;
};

// Selects the fixed pipeline for pretransformed vertices; a CStateSaver must already exist. Stage
// 0 multiplies texture by diffuse, and atlas texels are white with coverage in alpha, so the
// colour comes from the vertex and the alpha is coverage times the colour's alpha: coverage 128
// with opaque red blends red at about half strength.
void SetDrawStates(IDirect3DDevice9* device, IDirect3DTexture9* atlas)
{
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetFVF(FONT_FVF);
    device->SetTexture(0, atlas);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    // Disabling stage 1 ends the texture cascade after stage 0, whatever the caller had set up
    // there.
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    // Quads are drawn at one texel per pixel, so point sampling reproduces the glyph exactly where
    // filtering could mix in neighbouring texels.
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
}

// The count starts at 1 for the creator. The object holds a reference on the device and owns the
// GDI font and the DC; its destructor is private, so it ends through Release.
class CD3DXFont : public ID3DXFont
{
public:
    CD3DXFont(IDirect3DDevice9* device, HFONT gdiFont, CFontFace* face)
        : mDevice(device), mGdiFont(gdiFont), mFace(face)
    {
        mDevice->AddRef();
        mDC = CreateMemoryDC(nullptr, 0, 0, 0);
        SelectObject(mDC, mGdiFont);
    }

    ULONG AddRef() override { return ++mRefs; }
    ULONG Release() override
    {
        // Kept in a local because mRefs no longer exists once the object has deleted itself.
        const ULONG left = --mRefs;
        if (left == 0)
        {
            delete this;
        }
        return left;
    }

    HRESULT OnLostDevice() override
    {
        // A D3DPOOL_DEFAULT texture must be released before the device can be reset. The next draw
        // makes a new one through MakeAtlas, which leaves OnResetDevice nothing to do.
        DropAtlas();
        return D3D_OK;
    }
    HRESULT OnResetDevice() override { return D3D_OK; }
    HDC GetDC() override { return mDC; }

    INT DrawTextA(ID3DXSprite* sprite, const char* text, INT count, RECT* rect, DWORD format,
                  D3DCOLOR colour) override
    {
        std::u16string wide;
        // A negative count reads up to the terminating zero; otherwise exactly count bytes are
        // taken, zeros included. Null text becomes an empty string, so it is still laid out
        // instead of returning early in DrawTextW.
        for (INT i = 0; text != nullptr && (count < 0 ? text[i] != 0 : i < count); ++i)
        {
            // Each byte becomes the code point of the same value, as in Latin-1. Without the
            // unsigned cast, 0xE9 could sign-extend to 0xFFE9.
            wide.push_back(char16_t(static_cast<unsigned char>(text[i])));
        }
        return DrawTextW(sprite, wide.c_str(), INT(wide.size()), rect, format, colour);
    }

    // The sprite is not used: quads go straight to the device in screen pixels. Past the null
    // check the layout's height is returned, even when no atlas could be made.
    INT DrawTextW(ID3DXSprite*, const char16_t* text, INT count, RECT* rect, DWORD format,
                  D3DCOLOR colour) override
    {
        if (text == nullptr || rect == nullptr)
        {
            return 0;
        }
        const TTextLayout layout = LayoutText(mFace, text, count, *rect, format,
                                              DEFAULT_TAB_LENGTH, eVerticalCentring::eBlock);
        // Measuring moves only the right and bottom edges and leaves the device alone: with left
        // at 20 and an extent from 5 to 65, right becomes 80.
        if ((format & DT_CALCRECT) != 0)
        {
            rect->right = rect->left + (layout.extent.right - layout.extent.left);
            rect->bottom = rect->top + (layout.extent.bottom - layout.extent.top);
            return layout.height;
        }
        if (!MakeAtlas())
        {
            return layout.height;
        }
        // Without clipping a rectangle reaching about a billion pixels each way stands in, so
        // AddQuad's cuts come out as zero and it needs no second path.
        const RECT clip = (format & DT_NOCLIP) != 0 ? RECT{-(1 << 30), -(1 << 30), 1 << 30, 1 << 30}
                                                    : *rect;
        // Must be built before SetDrawStates and outlive the last Flush; its destructor restores
        // the states on return.
        CStateSaver saver(mDevice);
        SetDrawStates(mDevice, mAtlas);
        std::vector<TFontVertex> vertices;
        for (const TPlacedGlyph& placed : layout.glyphs)
        {
            const TGlyph& glyph = mFace->Glyph(placed.codePoint);
            // Glyphs without pixels need no atlas room. Each placed glyph carries its own
            // position, so skipping one shifts nothing.
            if (glyph.width == 0 || glyph.rows == 0)
            {
                continue;
            }
            // Place may draw out and clear the gathered vertices, so it runs before this glyph's
            // quad is added. Its result is used at once, since a later Place may empty the map.
            const TAtlasEntry* entry = Place(placed.codePoint, glyph, &vertices);
            if (entry != nullptr)
            {
                AddQuad(&vertices, *entry, glyph, placed, clip, colour);
            }
        }
        Flush(&vertices);
        return layout.height;
    }

private:
    ~CD3DXFont()
    {
        // The DC goes before the font that is selected into it, and the device is released last
        // because the atlas was created from it.
        DropAtlas();
        DeleteMemoryDC(mDC);
        DeleteObject(mGdiFont);
        mDevice->Release();
    }

    bool MakeAtlas()
    {
        if (mAtlas != nullptr)
        {
            return true;
        }
        if (mDevice->CreateTexture(ATLAS_SIZE, ATLAS_SIZE, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8,
                                   D3DPOOL_DEFAULT, &mAtlas, nullptr) != D3D_OK)
        {
            mAtlas = nullptr;
            return false;
        }
        D3DLOCKED_RECT locked{};
        if (mAtlas->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD) == D3D_OK)
        {
            // A new texture's contents are undefined, so it is cleared to transparent, row by row
            // because Pitch may exceed the row's 2048 bytes.
            for (UINT y = 0; y < ATLAS_SIZE; ++y)
            {
                memset(static_cast<u8*>(locked.pBits) + size_t(y) * size_t(locked.Pitch), 0,
                       ATLAS_SIZE * 4);
            }
            mAtlas->UnlockRect(0);
        }
        ResetPacking();
        return true;
    }

    void DropAtlas()
    {
        if (mAtlas != nullptr)
        {
            mAtlas->Release();
            mAtlas = nullptr;
        }
        ResetPacking();
    }

    // Forgets the places but leaves the texels, so quads still waiting to use them must be drawn
    // before new glyphs are uploaded.
    void ResetPacking()
    {
        mEntries.clear();
        mShelfX = mShelfY = mShelfHeight = 0;
    }

    // The glyph's place in the atlas, rendering it there first; an atlas that is full is drawn
    // out and emptied.
    const TAtlasEntry* Place(u32 codePoint, const TGlyph& glyph, std::vector<TFontVertex>* pending)
    {
        auto found = mEntries.find(codePoint);
        if (found != mEntries.end())
        {
            return &found->second;
        }
        const s32 w = glyph.width + ATLAS_PADDING;
        const s32 h = glyph.rows + ATLAS_PADDING;
        // Refused before the packing state moves, and DrawTextW then leaves the glyph out. Any
        // glyph that passes is sure to fit in an emptied atlas.
        if (w > s32(ATLAS_SIZE) || h > s32(ATLAS_SIZE))
        {
            return nullptr;
        }
        // Glyphs fill shelves from left to right. With mShelfX at 505, a glyph 11 wide would end
        // at 516, past 512, so it starts a new shelf at x 0, below the tallest glyph of the old
        // one.
        if (mShelfX + w > s32(ATLAS_SIZE))
        {
            mShelfX = 0;
            mShelfY += mShelfHeight;
            mShelfHeight = 0;
        }
        if (mShelfY + h > s32(ATLAS_SIZE))
        {
            // Quads gathered so far refer to the old texels, so they are drawn before those are
            // overwritten.
            Flush(pending);
            ResetPacking();
        }
        const TAtlasEntry entry{mShelfX, mShelfY};
        mShelfX += w;
        mShelfHeight = std::max(mShelfHeight, h);
        Upload(entry, glyph);
        // Map nodes do not move on insertion, so the pointer holds until ResetPacking.
        return &(mEntries[codePoint] = entry);
    }

    void Upload(const TAtlasEntry& entry, const TGlyph& glyph)
    {
        const RECT area{entry.x, entry.y, entry.x + glyph.width, entry.y + glyph.rows};
        D3DLOCKED_RECT locked{};
        // Locks the glyph's rectangle alone and without discard, so the other glyphs keep their
        // texels; pBits then points at the rectangle's corner.
        if (mAtlas->LockRect(0, &locked, &area, 0) != D3D_OK)
        {
            return;
        }
        for (s32 row = 0; row < glyph.rows; ++row)
        {
            u32* out = reinterpret_cast<u32*>(static_cast<u8*>(locked.pBits) +
                                              ptrdiff_t(row) * locked.Pitch);
            for (s32 x = 0; x < glyph.width; ++x)
            {
                const u32 coverage = glyph.coverage[size_t(row) * size_t(glyph.width) + size_t(x)];
                // Coverage goes into alpha over white: 0x80 gives 0x80FFFFFF.
                out[x] = (coverage << 24) | 0x00FFFFFFu;
            }
        }
        mAtlas->UnlockRect(0);
    }

    static void AddQuad(std::vector<TFontVertex>* vertices, const TAtlasEntry& entry,
                        const TGlyph& glyph, const TPlacedGlyph& placed, const RECT& clip,
                        D3DCOLOR colour)
    {
        float left = float(placed.x + glyph.left);
        // Rows count downwards while glyph.top counts up from placed.y: 100 with a top of 9 starts
        // the quad at 91.
        float top = float(placed.y - glyph.top);
        float right = left + float(glyph.width);
        float bottom = top + float(glyph.rows);
        float u0 = float(entry.x);
        float v0 = float(entry.y);
        float u1 = u0 + float(glyph.width);
        float v1 = v0 + float(glyph.rows);
        // Cut the quad to the clip rectangle, texture coordinates with it.
        const float cut[4] = {std::max(0.0f, float(clip.left) - left),
                              std::max(0.0f, float(clip.top) - top),
                              std::max(0.0f, right - float(clip.right)),
                              std::max(0.0f, bottom - float(clip.bottom))};
        // Quad and atlas cell have the same size, so one cut serves both: a quad from x 10 to 18
        // with clip.left at 13 loses 3 pixels on the left, and u0 moves 3 texels.
        left += cut[0];
        u0 += cut[0];
        top += cut[1];
        v0 += cut[1];
        right -= cut[2];
        u1 -= cut[2];
        bottom -= cut[3];
        v1 -= cut[3];
        // Nothing is left of a glyph that lies wholly outside the clip rectangle.
        if (right <= left || bottom <= top)
        {
            return;
        }
        const float scale = 1.0f / float(ATLAS_SIZE);
        left -= PIXEL_CENTRE;
        top -= PIXEL_CENTRE;
        right -= PIXEL_CENTRE;
        bottom -= PIXEL_CENTRE;
        const TFontVertex a{left, top, QUAD_DEPTH, QUAD_RHW, colour, u0 * scale, v0 * scale};
        const TFontVertex b{right, top, QUAD_DEPTH, QUAD_RHW, colour, u1 * scale, v0 * scale};
        const TFontVertex c{right, bottom, QUAD_DEPTH, QUAD_RHW, colour, u1 * scale, v1 * scale};
        const TFontVertex d{left, bottom, QUAD_DEPTH, QUAD_RHW, colour, u0 * scale, v1 * scale};
        // Two triangles share the diagonal from a to c; their winding does not matter because
        // culling is off.
        vertices->insert(vertices->end(), {a, b, c, a, c, d});
    }

    void Flush(std::vector<TFontVertex>* vertices)
    {
        // Twelve vertices, two glyphs, make four triangles. DrawPrimitiveUP is done with the
        // caller's memory when it returns, so the vector can be cleared for the next batch.
        if (!vertices->empty())
        {
            mDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(vertices->size() / 3), vertices->data(),
                                     sizeof(TFontVertex));
        }
        vertices->clear();
    }

    ULONG mRefs = 1;
    IDirect3DDevice9* mDevice;
    HFONT mGdiFont;
    CFontFace* mFace; // owned through the GDI font
    HDC mDC;
    IDirect3DTexture9* mAtlas = nullptr;
    std::map<u32, TAtlasEntry> mEntries;
    // The next free corner on the current shelf, and the height of its tallest glyph so far,
    // padding included.
    s32 mShelfX = 0;
    s32 mShelfY = 0;
    s32 mShelfHeight = 0;
};
static_assert(VERTICES_PER_GLYPH == 6);

} // namespace

// The unnamed UINT is D3DX's mip level count, ignored because the atlas has a single level. On
// success the caller owns the one reference.
HRESULT D3DXCreateFontA(IDirect3DDevice9* device, INT height, UINT width, UINT weight, UINT,
                        BOOL italic, DWORD charSet, DWORD outputPrecision, DWORD quality,
                        DWORD pitchAndFamily, const char* face, ID3DXFont** font)
{
    if (font == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    *font = nullptr;
    // The output is already null here, so this and later failures leave the caller no stale
    // pointer.
    if (device == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    HFONT gdiFont = CreateFontA(height, int(width), 0, 0, int(weight), italic, FALSE, FALSE,
                                charSet, outputPrecision, CLIP_DEFAULT_PRECIS, quality,
                                pitchAndFamily, face);
    if (gdiFont == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    *font = new CD3DXFont(device, gdiFont, GdiFontFace(gdiFont));
    return D3D_OK;
}
