// The render device the engine benchmarks run on: windowed, on the null adapter, for the length
// of one benchmark; with the texture cache too when asked.
#pragma once

#include "engine/device.h"
#include "engine/texture_cache.h"
#include "platform/d3d9/d3d9_control.h"

#include <memory>

class BenchDevice
{
public:
    explicit BenchDevice(bool textureCache = false) : mTextureCache(textureCache)
    {
        gDeviceReleaseWaitMs = 0;
        D3D9SelectAdapter(eD3D9AdapterNull);
        TDeviceParams params = {};
        params.windowed = 1;
        params.bitsPerPixel = 32;
        mDevice = std::make_unique<CVDevice>(params);
        if (mTextureCache)
        {
            InitVoxtar();
        }
    }
    ~BenchDevice()
    {
        if (mTextureCache)
        {
            PurgeTextures(PURGE_ALL_TEXTURES);
        }
        mDevice.reset();
        if (mTextureCache)
        {
            ShutdownVoxtar();
        }
        D3D9ResetConfig();
    }
    BenchDevice(const BenchDevice&) = delete;
    BenchDevice& operator=(const BenchDevice&) = delete;

    CVDevice* operator->() const { return mDevice.get(); }
    CVDevice* Device() const { return mDevice.get(); }

private:
    bool mTextureCache;
    std::unique_ptr<CVDevice> mDevice;
};
