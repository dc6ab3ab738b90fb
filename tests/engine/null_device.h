// A render device on the null adapter for the engine's tests: the adapter configured first
// (formats, modes, caps, failures), the device created with the given parameters, the error log
// captured, and everything put back at the end. The teardown wait is skipped.
#pragma once

#include "engine/device.h"
#include "log_capture.h"
#include "platform/d3d9/d3d9_control.h"

#include <gtest/gtest.h>

#include <memory>

namespace test
{
// The null adapter as it comes up, with a 1024 x 768 full-screen mode at each depth.
inline TD3D9Config NullConfig()
{
    TD3D9Config config = D3D9DefaultConfig(eD3D9AdapterNull);
    for (D3DFORMAT format :
         {D3DFMT_R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5})
    {
        config.displayModes.push_back(D3DDISPLAYMODE{1024, 768, 60, format});
    }
    return config;
}

inline TDeviceParams FullScreenParams(u8 bitsPerPixel, bool stencil = false)
{
    TDeviceParams params = {};
    params.width = 1024;
    params.height = 768;
    params.bitsPerPixel = bitsPerPixel;
    params.stencil = stencil;
    params.multithreaded = 1;
    return params;
}

inline TDeviceParams WindowedParams()
{
    TDeviceParams params = FullScreenParams(32);
    params.windowed = 1;
    return params;
}

class NullDevice
{
public:
    explicit NullDevice(const TD3D9Config& config = NullConfig()) : mOldWait(gDeviceReleaseWaitMs)
    {
        gDeviceReleaseWaitMs = 0;
        D3D9SetConfig(config);
    }
    ~NullDevice()
    {
        mDevice.reset();
        D3D9ResetConfig();
        gDeviceReleaseWaitMs = mOldWait;
    }
    NullDevice(const NullDevice&) = delete;
    NullDevice& operator=(const NullDevice&) = delete;

    CVDevice* Create(const TDeviceParams& params = WindowedParams())
    {
        mDevice = std::make_unique<CVDevice>(params);
        return mDevice.get();
    }
    void Destroy() { mDevice.reset(); }
    CVDevice* operator->() const { return mDevice.get(); }
    IDirect3DDevice9* D3D() const { return mDevice->mD3DDevice; }
    const LogCapture& Log() const { return mLog; }

private:
    LogCapture mLog;
    u32 mOldWait;
    std::unique_ptr<CVDevice> mDevice;
};

// How often a text occurs in the captured log.
inline int CountInLog(const std::string& part)
{
    int count = 0;
    const std::string& text = LogCapture::Text();
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    {
        ++count;
    }
    return count;
}
} // namespace test
