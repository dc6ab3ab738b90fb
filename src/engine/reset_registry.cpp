// The reset registry: its lists, the release of everything registered before a Reset and its
// re-creation after one, and the report of what owners left behind.
#include "engine/reset_registry.h"

#include "engine/device.h"
#include "engine/texture.h"
#include "engine/texture_format.h"
#include "kernel/report.h"
#include "platform/d3dx9/d3dx9core.h"
#include "platform/d3dx9/d3dx9effect.h"

namespace
{
// Carries default-pool resources across a device Reset. ReleaseAll releases the Direct3D objects
// but keeps the list entries, which hold what RecreateAll needs to make vertex buffers, cube
// targets and textures again; surfaces and index buffers are only released. Both work through the
// owners' own pointers, so those must stay valid for as long as they are registered. The mReleased
// flag records which half of the cycle the registry is in.
template <typename T> void ReleaseAndClear(T** holder)
{
    if (*holder != nullptr)
    {
        (*holder)->Release();
        *holder = nullptr;
    }
}

// The usage and pool of a registered texture: dynamic, render target, or both.
void TextureUsage(const CVTexture* texture, DWORD* usage, D3DPOOL* pool)
{
    *usage = 0;
    *pool = D3DPOOL_MANAGED;
    if (texture->mFlags & eTextureDynamic)
    {
        *usage = D3DUSAGE_DYNAMIC;
        *pool = D3DPOOL_DEFAULT;
    }
    // Adds to the usage instead of replacing it, so a texture with both flags gets both usage
    // bits.
    if (texture->mFlags & eTextureRenderTarget)
    {
        *usage |= D3DUSAGE_RENDERTARGET;
        *pool = D3DPOOL_DEFAULT;
    }
}
} // namespace

CVResetRegistry::CVResetRegistry() : mReleased(0) {}

CVResetRegistry::~CVResetRegistry()
{
    if (mVertexBuffers.NumElements() > 0)
    {
        DebugPrint("Still elements in VB");
    }
    // Reads each texture still listed, so a CVTexture must be removed from the registry before it
    // is destroyed.
    for (u32 i = 0; i < mTextures.NumElements(); ++i)
    {
        const CVTexture* texture = mTextures[i];
        DebugPrint("DR: Tex %d %d %X", texture->mWidth, texture->mHeight,
                   static_cast<u32>(texture->mFormat));
    }
    if (mFonts.NumElements() > 0)
    {
        DebugPrint("Still elements in Fonts");
    }
}

void CVResetRegistry::RemoveTexture(CVTexture* texture)
{
    for (u32 i = 0; i < mTextures.NumElements();)
    {
        // The index stays put after a removal, because another entry may have moved into that
        // place. With the texture at places 1 and 2, removing place 1 brings the second entry to
        // place 1, where it is tested next.
        if (mTextures[i] == texture)
        {
            mTextures.RemoveAt(i);
        }
        else
        {
            ++i;
        }
    }
}

void CVResetRegistry::RemoveSurface(IDirect3DSurface9** holder)
{
    // Matches the address of the owner's variable, not the surface in it, so removal also works
    // while that variable is null after ReleaseAll.
    mSurfaces.RemoveValue(holder);
}

void CVResetRegistry::RemoveIndexBuffer(IDirect3DIndexBuffer9** holder)
{
    mIndexBuffers.RemoveValue(holder);
}

void CVResetRegistry::ReleaseAll()
{
    // Makes repeated calls harmless while the device stays lost: fonts and effects are told of the
    // loss only once.
    if (mReleased)
    {
        return;
    }
    DebugPrint("Clearing %d VB\nClearing %d Textures", mVertexBuffers.NumElements(),
               mTextures.NumElements());
    // Holders are cleared, so that no owner keeps a released buffer to release again.
    for (u32 i = 0; i < mVertexBuffers.NumElements(); ++i)
    {
        ReleaseAndClear(mVertexBuffers[i].holder);
    }
    for (u32 i = 0; i < mCubeTargets.NumElements(); ++i)
    {
        ReleaseAndClear(mCubeTargets[i]);
    }
    for (u32 i = 0; i < mSurfaces.NumElements(); ++i)
    {
        ReleaseAndClear(mSurfaces[i]);
    }
    for (u32 i = 0; i < mIndexBuffers.NumElements(); ++i)
    {
        ReleaseAndClear(mIndexBuffers[i]);
    }
    for (u32 i = 0; i < mTextures.NumElements(); ++i)
    {
        // Only the Direct3D texture goes; the CVTexture keeps its size, format and flags for
        // RecreateAll. A texture listed twice is already null at the second visit.
        ReleaseAndClear(&mTextures[i]->mTexture);
    }
    for (u32 i = 0; i < mFonts.NumElements(); ++i)
    {
        mFonts[i]->OnLostDevice();
    }
    for (u32 i = 0; i < mEffects.NumElements(); ++i)
    {
        mEffects[i]->OnLostDevice();
    }
    mReleased = 1;
}

// Must follow ReleaseAll: the vertex buffer and cube holders are written without a look at their
// contents, so a live object's pointer would be overwritten and its reference lost.
void CVResetRegistry::RecreateAll(CVDevice* device)
{
    IDirect3DDevice9* d3d = device->mD3DDevice;
    for (u32 i = 0; i < mVertexBuffers.NumElements(); ++i)
    {
        const TVBRecord& record = mVertexBuffers[i];
        // The record repeats the creation parameters, but not the contents; a new buffer has to be
        // filled again by its owner.
        d3d->CreateVertexBuffer(record.length, record.usage, record.fvf,
                                static_cast<D3DPOOL>(record.pool), record.holder, nullptr);
    }
    for (u32 i = 0; i < mCubeTargets.NumElements(); ++i)
    {
        d3d->CreateCubeTexture(RESET_CUBE_EDGE, 1, D3DUSAGE_RENDERTARGET, device->mBackBufferFormat,
                               D3DPOOL_DEFAULT, mCubeTargets[i], nullptr);
    }
    for (u32 i = 0; i < mTextures.NumElements(); ++i)
    {
        CVTexture* texture = mTextures[i];
        // A dynamic render target is listed twice and made once.
        if (texture->mTexture != nullptr)
        {
            continue;
        }
        // The match is looked up again from the format kept in the texture. Without one, the
        // texture stays null and CVDevice::LockTexture returns false for it.
        TTextureFormat* format = GetBestMatchFormat(texture->mFormat, device);
        if (format == nullptr)
        {
            continue;
        }
        DWORD usage;
        D3DPOOL pool;
        TextureUsage(texture, &usage, &pool);
        d3d->CreateTexture(texture->mWidth, texture->mHeight, 1, usage,
                           static_cast<D3DFORMAT>(format->format), pool, &texture->mTexture,
                           nullptr);
    }
    for (u32 i = 0; i < mFonts.NumElements(); ++i)
    {
        mFonts[i]->OnResetDevice();
    }
    for (u32 i = 0; i < mEffects.NumElements(); ++i)
    {
        mEffects[i]->OnResetDevice();
    }
    // Arms ReleaseAll for the next loss of the device.
    mReleased = 0;
}
