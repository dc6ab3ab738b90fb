// A render device on the GL adapter for the engine's render tests: the offscreen GL window
// opened first, a windowed device of the window's size made on it, and both undone in reverse.
// The teardown wait is skipped.
#pragma once

#include "common/gl_test_window.h"
#include "engine/device.h"

#include <gtest/gtest.h>

#include <vector>

namespace test
{
// Clears the target and its depth, runs draw between BeginScene and EndScene, and reads the
// target back as 0xAARRGGBB pixels from the top row (empty when it cannot be read).
template <typename TDraw>
std::vector<u32> DrawAndReadBack(IDirect3DDevice9* d3d, u32 clearColour, TDraw draw)
{
    d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clearColour, 1.0f, 0);
    d3d->BeginScene();
    draw();
    d3d->EndScene();
    std::vector<u32> pixels;
    UINT width = 0;
    UINT height = 0;
    if (!D3D9ReadRenderTarget(d3d, &pixels, &width, &height))
    {
        pixels.clear();
    }
    return pixels;
}

// The pixels whose colour is not the background's (alpha ignored).
inline int CountCovered(const std::vector<u32>& pixels, u32 background)
{
    int count = 0;
    for (u32 pixel : pixels)
    {
        count += (pixel & 0xFFFFFF) != (background & 0xFFFFFF) ? 1 : 0;
    }
    return count;
}

class GLDevice
{
public:
    GLDevice() = default;
    GLDevice(const GLDevice&) = delete;
    GLDevice& operator=(const GLDevice&) = delete;
    ~GLDevice() { Close(); }

    // Opens the window and makes the device; check the result with ASSERT_TRUE.
    ::testing::AssertionResult Open(const char* title, int width, int height,
                                    eGLLeakChecks leakChecks)
    {
        ::testing::AssertionResult opened = mGL.Open(title, width, height, leakChecks);
        if (!opened)
        {
            return opened;
        }
        D3D9ResetConfig();
        gDeviceReleaseWaitMs = 0;
        TDeviceParams params = {};
        params.window = mGL.Handle();
        params.width = static_cast<u32>(width);
        params.height = static_cast<u32>(height);
        params.bitsPerPixel = 32;
        params.windowed = 1;
        params.multithreaded = 1;
        mDevice = new CVDevice(params);
        if (mDevice->mD3DDevice == nullptr)
        {
            return ::testing::AssertionFailure() << "no GL device on the offscreen driver";
        }
        return ::testing::AssertionSuccess();
    }

    // Deletes the device, then closes the window; the test's own GL objects must be gone first.
    void Close()
    {
        delete mDevice;
        mDevice = nullptr;
        gDeviceReleaseWaitMs = DEVICE_RELEASE_WAIT_MS;
        mGL.Close();
        D3D9ResetConfig();
    }

    CVDevice* Device() const { return mDevice; }
    CVDevice* operator->() const { return mDevice; }
    IDirect3DDevice9* D3D() const { return mDevice->mD3DDevice; }

private:
    GLTestWindow mGL;
    CVDevice* mDevice = nullptr;
};
} // namespace test
