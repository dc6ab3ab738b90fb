// A CVDevice on the null adapter for the texture, cache and reset tests: a windowed device with
// the adapter's default formats unless the test configures others first.
#pragma once

#include "engine/device.h"
#include "platform/d3d9/d3d9_control.h"

#include <gtest/gtest.h>

namespace test
{
class NullDeviceTest : public ::testing::Test
{
protected:
    // Makes the device with this adapter configuration.
    void MakeDevice(const TD3D9Config& config)
    {
        D3D9SetConfig(config);
        gDeviceReleaseWaitMs = 0;
        TDeviceParams params{};
        params.width = 640;
        params.height = 480;
        params.bitsPerPixel = 32;
        params.windowed = 1;
        params.multithreaded = 1;
        mDevice = new CVDevice(params);
        ASSERT_NE(gDeviceParams.bitsPerPixel, 0) << "device creation failed";
    }
    void MakeDevice() { MakeDevice(D3D9DefaultConfig(eD3D9AdapterNull)); }

    void TearDown() override
    {
        delete mDevice;
        mDevice = nullptr;
        D3D9ResetConfig();
    }

    IDirect3DDevice9* D3D() const { return mDevice->mD3DDevice; }

    CVDevice* mDevice = nullptr;
};
} // namespace test
