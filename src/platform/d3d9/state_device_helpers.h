// The helpers the files of the shared device (state_device.h) have in common: a float state's
// bits, the resource behind an interface, moving the device's hold on a bound object, handing
// an object out with a reference, and rectangles of surfaces.
#pragma once

#include "platform/d3d9/state_device.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace state_device
{
inline DWORD FloatBits(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

inline CSurface* AsSurface(IDirect3DSurface9* surface)
{
    return dynamic_cast<CSurface*>(surface);
}

inline CResourceCore* AsCore(IUnknown* object)
{
    return dynamic_cast<CResourceCore*>(object);
}

// The stand-in's own resources (the buffers, declarations and surfaces a draw binds) by their
// base class, without the dynamic cast's walk of the class tree.
template <class T>
    requires std::is_base_of_v<CResourceCore, T>
inline CResourceCore* AsCore(T* object)
{
    return object;
}

// Textures, which every draw may bind, by their type.
inline CResourceCore* AsCore(IDirect3DBaseTexture9* texture)
{
    return GetTextureCore(texture);
}

// The buffers and declarations every draw binds, without a dynamic cast (whose walk of the
// class tree compares type names): the stand-in is the only maker of these interfaces.
inline CVertexBuffer* AsVertexBuffer(IDirect3DVertexBuffer9* buffer)
{
    return buffer != nullptr && buffer->GetType() == D3DRTYPE_VERTEXBUFFER
               ? static_cast<CVertexBuffer*>(buffer)
               : nullptr;
}

inline CIndexBuffer* AsIndexBuffer(IDirect3DIndexBuffer9* buffer)
{
    return buffer != nullptr && buffer->GetType() == D3DRTYPE_INDEXBUFFER
               ? static_cast<CIndexBuffer*>(buffer)
               : nullptr;
}

inline CVertexDeclaration* AsDeclaration(IDirect3DVertexDeclaration9* declaration)
{
    return static_cast<CVertexDeclaration*>(declaration);
}

// Replaces a bound object, moving the device's hold from the old one to the new one.
template <class T> inline void Rebind(T*& slot, T* object)
{
    if (slot == object)
    {
        return;
    }
    if (object != nullptr)
    {
        AsCore(object)->Bind();
    }
    T* old = slot;
    slot = object;
    if (old != nullptr)
    {
        AsCore(old)->Unbind();
    }
}

template <class T> inline HRESULT HandOut(T* object, T** out)
{
    if (out == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    *out = object;
    if (object != nullptr)
    {
        object->AddRef();
    }
    return D3D_OK;
}

inline RECT Intersect(const RECT& a, const RECT& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

inline bool IsEmpty(const RECT& rect)
{
    return rect.left >= rect.right || rect.top >= rect.bottom;
}

inline RECT WholeSurface(const CSurface* surface)
{
    return {0, 0, LONG(surface->mWidth), LONG(surface->mHeight)};
}
} // namespace state_device
