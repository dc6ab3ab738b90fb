// Fuzzes DDS textures past their header: the file is loaded as the texture cache loads it (top
// levels skipped until it fits the device's largest texture, the levels kept copied into a
// managed texture) and as a cube texture, on a render device of the null adapter. The first byte
// sets the largest texture the engine allows, so the skipping is fuzzed too; the rest is the
// file. Every level the texture holds is locked and read whole.
#include "engine/image_files.h"
#include "engine/texture.h"
#include "fuzz_device.h"
#include "fuzz_support.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// The device's own limit; the engine's is at most this.
constexpr UINT FUZZ_MAX_TEXTURE_SIZE = 128;
constexpr u32 FUZZ_DEVICE_EDGE = 64;

std::string gFile;

// The rows of a locked level: blocks of four for the compressed formats.
UINT LockedRows(D3DFORMAT format, UINT height)
{
    const bool blocks = format == D3DFMT_DXT1 || format == D3DFMT_DXT3 || format == D3DFMT_DXT5;
    return blocks ? (height + 3) / 4 : height;
}

// Reads every byte of a locked level.
void ReadLocked(const D3DLOCKED_RECT& locked, const D3DSURFACE_DESC& desc)
{
    const u8* bytes = static_cast<const u8*>(locked.pBits);
    const size_t count = size_t(locked.Pitch) * LockedRows(desc.Format, desc.Height);
    u32 sum = 0;
    for (size_t i = 0; bytes != nullptr && i < count; ++i)
    {
        sum += bytes[i];
    }
    volatile u32 kept = sum;
    (void)kept;
}

void ReadTexture(IDirect3DTexture9* texture)
{
    for (DWORD level = 0; level < texture->GetLevelCount(); ++level)
    {
        D3DSURFACE_DESC desc{};
        D3DLOCKED_RECT locked{};
        if (SUCCEEDED(texture->GetLevelDesc(level, &desc)) &&
            SUCCEEDED(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY)))
        {
            ReadLocked(locked, desc);
            texture->UnlockRect(level);
        }
    }
}

void ReadCube(IDirect3DCubeTexture9* cube)
{
    for (DWORD level = 0; level < cube->GetLevelCount(); ++level)
    {
        D3DSURFACE_DESC desc{};
        if (FAILED(cube->GetLevelDesc(level, &desc)))
        {
            continue;
        }
        for (u32 face = D3DCUBEMAP_FACE_POSITIVE_X; face <= u32(D3DCUBEMAP_FACE_NEGATIVE_Z); ++face)
        {
            D3DLOCKED_RECT locked{};
            const D3DCUBEMAP_FACES which = static_cast<D3DCUBEMAP_FACES>(face);
            if (SUCCEEDED(cube->LockRect(which, level, &locked, nullptr, D3DLOCK_READONLY)))
            {
                ReadLocked(locked, desc);
                cube->UnlockRect(which, level);
            }
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzing();
    gFile = MakeFuzzFolder() + "/input.dds";
    TD3D9Config config = D3D9DefaultConfig(eD3D9AdapterNull);
    config.caps.MaxTextureWidth = FUZZ_MAX_TEXTURE_SIZE;
    config.caps.MaxTextureHeight = FUZZ_MAX_TEXTURE_SIZE;
    MakeFuzzDevice(config, FUZZ_DEVICE_EDGE, FUZZ_DEVICE_EDGE);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || !WriteFuzzFile(gFile, data + 1, size - 1))
    {
        return 0;
    }
    CVDevice* device = CVDevice::GetSystemDevice();
    device->mMaxTextureWidth = 1u << (data[0] & 7);
    device->mMaxTextureHeight = 1u << ((data[0] >> 3) & 7);
    RunFuzzBody(
        []()
        {
            CVTexture texture;
            memset(&texture, 0, sizeof(texture));
            LoadD3DXTexture(&texture, gFile.c_str());
            if (texture.mTexture != nullptr)
            {
                ReadTexture(texture.mTexture);
            }
            texture.Free();
            IDirect3DCubeTexture9* cube = nullptr;
            LoadCubeTexture(gFile.c_str(), &cube);
            if (cube != nullptr)
            {
                ReadCube(cube);
                cube->Release();
            }
        });
    return 0;
}
