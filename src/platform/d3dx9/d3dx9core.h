// The D3DX font: text drawn straight into the frame from a glyph-atlas texture. A font is made
// by D3DXCreateFontA from the same FreeType face as the GDI font of that face, weight, quality
// and height (platform/gdi), laid out by the same DT_* rules as DrawTextExW, so the two paths
// measure alike. Glyphs are rendered into the atlas, a dynamic texture in the default pool, on
// first use; when the atlas is full it is emptied and filled again.
//
// Drawing (DrawTextW with no sprite) sends screen-space quads in the given colour, alpha
// blended, with depth testing off, and puts back every state it changed. The atlas is dropped
// when the device is lost (OnLostDevice) and made again after the reset (OnResetDevice), which
// is why the engine lists its fonts in the device's reset registry.
#pragma once

#include "platform/d3d9/d3d9.h"

class ID3DXSprite;

class ID3DXFont : public IUnknown
{
public:
    virtual HRESULT OnLostDevice() = 0;
    virtual HRESULT OnResetDevice() = 0;
    // A measuring device context with the font's GDI font selected.
    virtual HDC GetDC() = 0;
    // The height of the text; with DT_CALCRECT only measures into the rectangle. count -1 draws
    // up to the terminator. The sprite must be null.
    virtual INT DrawTextW(ID3DXSprite* sprite, const char16_t* text, INT count, RECT* rect,
                          DWORD format, D3DCOLOR colour) = 0;
    virtual INT DrawTextA(ID3DXSprite* sprite, const char* text, INT count, RECT* rect,
                          DWORD format, D3DCOLOR colour) = 0;
};

// D3DERR_INVALIDCALL without a device or a face to draw with.
HRESULT D3DXCreateFontA(IDirect3DDevice9* device, INT height, UINT width, UINT weight,
                        UINT mipLevels, BOOL italic, DWORD charSet, DWORD outputPrecision,
                        DWORD quality, DWORD pitchAndFamily, const char* face, ID3DXFont** font);
