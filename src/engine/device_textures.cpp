// Texture upload: an image's Direct3D texture made in the closest accepted format (the list the
// device builds at start-up), with its pixels copied in.
#include "engine/device.h"
#include "engine/texture.h"
#include "engine/texture_format.h"

#include <cstdlib>

TTextureFormat* GetBestMatchFormat(u32 pixelFormat, CVDevice* device)
{
    return GetBestMatchFormat(pixelFormat, device->mTextureFormats);
}

void CVDevice::CreateTexture(CVTexture* texture, bool freePixels)
{
    if (texture->mTexture != nullptr || texture->mPixels == nullptr)
    {
        return;
    }
    TTextureFormat* format = GetBestMatchFormat(texture->mFormat, this);
    if (format == nullptr)
    {
        return; // the adapter accepts no texture format at all
    }
    DWORD usage = 0;
    D3DPOOL pool = D3DPOOL_MANAGED;
    if (texture->mFlags & eTextureDynamic)
    {
        usage = D3DUSAGE_DYNAMIC;
        pool = D3DPOOL_DEFAULT;
        mResetRegistry.mTextures.Add(texture);
    }
    if (texture->mFlags & eTextureRenderTarget)
    {
        usage |= D3DUSAGE_RENDERTARGET;
        pool = D3DPOOL_DEFAULT;
        mResetRegistry.mTextures.Add(texture);
    }
    mD3DDevice->CreateTexture(texture->mWidth, texture->mHeight, 1, usage,
                              static_cast<D3DFORMAT>(format->format), pool, &texture->mTexture,
                              nullptr);
    D3DLOCKED_RECT locked;
    if (!(texture->mFlags & eTextureRenderTarget) && LockTexture(texture, 0, &locked))
    {
        CopyImageToTexture(locked.pBits, locked.Pitch, texture, format);
        texture->mTexture->UnlockRect(0);
    }
    if (freePixels)
    {
        free(texture->mPixels);
        texture->mPixels = nullptr;
    }
}
