// DDS textures and cube textures read whole and handed to D3DX.
#include "engine/image_files.h"

#include "engine/device.h"
#include "engine/file_data.h"
#include "engine/texture.h"
#include "kernel/report.h"
#include "platform/d3dx9/d3dx9tex.h"

#include <vector>

namespace
{
// Halvings that bring the size within the device's maximum texture size.
u32 HalvingsToFit(u32 width, u32 height, const CVDevice* device)
{
    // Both sides halve together, so the shape is kept even when only one side is too large. A 4096
    // x 1024 file on a device limited to 2048 x 2048 takes one pass, becomes 2048 x 512 and gives
    // 1.
    u32 count = 0;
    while ((width > device->mMaxTextureWidth || height > device->mMaxTextureHeight) &&
           count < MAX_SKIPPED_MIP_LEVELS)
    {
        width /= 2;
        height /= 2;
        ++count;
    }
    return count;
}

// A zero size marks a failed load; the other fields stay as the caller left them.
void LeaveUnloaded(CVTexture* texture)
{
    texture->mWidth = 0;
    texture->mHeight = 0;
}
} // namespace

void LoadD3DXTexture(CVTexture* texture, const char* fileName)
{
    std::vector<u8> data;
    if (!ReadFileData(fileName, &data))
    {
        LeaveUnloaded(texture);
        return;
    }
    CVDevice* dev = CVDevice::GetSystemDevice();
    VASSERT(dev);
    UINT size = static_cast<UINT>(data.size());
    D3DXIMAGE_INFO info{};
    // The header is read ahead of the creation call because the number of levels to skip has to be
    // passed into that call.
    if (FAILED(D3DXGetImageInfoFromFileInMemory(data.data(), size, &info)))
    {
        LogWarning("LoadD3DXTexture::Cannot read %s", fileName);
        LeaveUnloaded(texture);
        return;
    }
    u32 skip = HalvingsToFit(info.Width, info.Height, dev);
    IDirect3DTexture9* made = nullptr;
    // The default sizes and the unknown format take both from the file, and the managed pool lets
    // Direct3D restore the texture after a device reset. The data vector must live until this call
    // returns.
    HRESULT result = D3DXCreateTextureFromFileInMemoryEx(
        dev->mD3DDevice, data.data(), size, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
        D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
        D3DX_SKIP_DDS_MIP_LEVELS(skip, D3DX_FILTER_NONE), 0, &info, nullptr, &made);
    if (FAILED(result))
    {
        LogWarning("LoadD3DXTexture::Cannot create %s", fileName);
        LeaveUnloaded(texture);
        return;
    }
    // The record is filled only once creation has succeeded, so no failure path leaves a size
    // without a texture.
    texture->mWidth = info.Width;
    texture->mHeight = info.Height;
    texture->mTexture = made;
    if (info.Format == D3DFMT_DXT3 || info.Format == D3DFMT_DXT5)
    {
        texture->mFormat = ePixelFormat8888;
    }
}

void LoadCubeTexture(const char* fileName, IDirect3DCubeTexture9** cube)
{
    std::vector<u8> data;
    if (!ReadFileData(fileName, &data))
    {
        return;
    }
    // The device is needed only from here on: a file that cannot be read has already returned.
    VASSERT(CVDevice::GetSystemDevice());
    D3DXCreateCubeTextureFromFileInMemoryEx(CVDevice::GetSystemDevice()->mD3DDevice, data.data(),
                                            static_cast<UINT>(data.size()), D3DX_DEFAULT,
                                            D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                            D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, cube);
}
