// Effects made through the device on the null adapter: registered when made, refused with null
// outputs while shaders are off, kept usable across a reset, and removed with a warning when
// they were never registered. With them, the engine's start-up through CreateRenderDevice.
#include "common/test_support.h"
#include "engine/device.h"
#include "engine/render_device.h"
#include "engine/texture_cache.h"
#include "kernel/shell_state.h"
#include "kernel/tweak.h"
#include "log_capture.h"
#include "null_device_fixture.h"
#include "platform/d3dx9/d3dx9effect.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// One technique with one pass, so Begin on an effect made from it has to report exactly one pass.
const char EFFECT[] = "float4 gColour;\n"
                      "technique Default { pass P0 { AlphaBlendEnable = true; } }\n";

// mWorking is built from mFolder's path, so mFolder has to be declared first. Members are
// destroyed in reverse order, so the working folder is let go before the temporary folder is.
class DeviceEffectsTest : public test::NullDeviceTest
{
protected:
    void SetUp() override
    {
        // Both effect files are on disk before the device is made, and they are written under the
        // folder that the relative names in the tests are resolved against.
        test::MakeFolders(mFolder / "Data/Gfx");
        test::WriteWholeFile(mFolder / "Data/Gfx/Plain.fx", EFFECT);
        // The technique block is left unclosed on the file's single line, so the error it produces
        // has to carry line number 1.
        test::WriteWholeFile(mFolder / "Data/Gfx/Bad.fx", "technique {");
        MakeDevice();
    }
    HRESULT Create(const char* name, ID3DXEffect** effect, ID3DXBuffer** errors)
    {
        return mDevice->CreateEffect(name, nullptr, nullptr, 0, nullptr, effect, errors);
    }

    test::TempFolder mFolder;
    test::ScopedWorkingFolder mWorking{mFolder.Path()};
};

TEST_F(DeviceEffectsTest, MadeEffectIsRegisteredAndRemoved)
{
    ID3DXEffect* effect = nullptr;
    // The name is upper case with backslashes while the file on disk is Data/Gfx/Plain.fx, so this
    // also needs the lookup to ignore case and accept either separator.
    ASSERT_EQ(Create("DATA\\GFX\\PLAIN.FX", &effect, nullptr), D3D_OK);
    ASSERT_EQ(mDevice->mResetRegistry.mEffects.NumElements(), 1u);
    EXPECT_EQ(mDevice->mResetRegistry.mEffects[0], effect);

    // After the forced loss two presents have to be enough to clear the lost flag. The same effect
    // pointer is then used again, which works only if the reset carried the effect through.
    D3D9ForceDeviceLost(D3D(), 0);
    mDevice->Present();
    mDevice->Present();
    EXPECT_EQ(mDevice->mDeviceLost, 0);
    UINT passes = 0;
    EXPECT_EQ(effect->Begin(&passes, 0), D3D_OK);
    EXPECT_EQ(passes, 1u);
    effect->End();

    // The capture starts after the reset, so the check below sees only what the removal logs.
    test::LogCapture log;
    mDevice->RemoveEffect(effect);
    EXPECT_EQ(mDevice->mResetRegistry.mEffects.NumElements(), 0u);
    EXPECT_FALSE(log.Has("Failed to find Effect"));
    mDevice->RemoveEffect(nullptr);
}

TEST_F(DeviceEffectsTest, NoShadersRefusesWithNullOutputs)
{
    mDevice->mNoShaders = 1;
    // Both outputs start as non-null junk that is never dereferenced. A refusal that left them
    // untouched would therefore fail the null checks below.
    ID3DXEffect* effect = reinterpret_cast<ID3DXEffect*>(1);
    ID3DXBuffer* errors = reinterpret_cast<ID3DXBuffer*>(1);
    EXPECT_EQ(Create("DATA\\GFX\\PLAIN.FX", &effect, &errors), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect, nullptr);
    EXPECT_EQ(errors, nullptr);
    EXPECT_EQ(mDevice->mResetRegistry.mEffects.NumElements(), 0u);
}

TEST_F(DeviceEffectsTest, BadFileGivesItsErrorTextAndIsNotRegistered)
{
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    EXPECT_EQ(Create("DATA\\GFX\\BAD.FX", &effect, &errors), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect, nullptr);
    ASSERT_NE(errors, nullptr);
    // The message repeats the name as the caller passed it, not as it is spelled on disk, followed
    // by the line number in brackets.
    EXPECT_NE(std::string(static_cast<const char*>(errors->GetBufferPointer()))
                  .find("DATA\\GFX\\BAD.FX(1): error:"),
              std::string::npos);
    // The error buffer belongs to the caller even though the creation failed, so it is released
    // here.
    errors->Release();
    EXPECT_EQ(mDevice->mResetRegistry.mEffects.NumElements(), 0u);
}

TEST_F(DeviceEffectsTest, RemovingAnUnregisteredEffectWarnsAndReleasesIt)
{
    ID3DXEffect* effect = nullptr;
    // Calling D3DX directly bypasses the device's CreateEffect, which is what leaves this effect
    // out of the registry.
    ASSERT_EQ(D3DXCreateEffectFromFileA(D3D(), "DATA\\GFX\\PLAIN.FX", nullptr, nullptr, 0, nullptr,
                                        &effect, nullptr),
              D3D_OK);
    // The extra reference takes the count from 1 to 2. The removal brings it back to 1, and the
    // last Release reaches 0. Without it the effect would already be gone when Release is called
    // on it.
    effect->AddRef();
    test::LogCapture log;
    mDevice->RemoveEffect(effect);
    EXPECT_TRUE(log.Has("*** Failed to find Effect to remove..."));
    EXPECT_EQ(effect->Release(), 0u); // the removal took one reference
}

// The screen size and depth are globals that creation reads, so the fixture saves them and puts
// them back; otherwise one test's settings would reach the next.
class RenderDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        D3D9SelectAdapter(eD3D9AdapterNull);
        gDeviceReleaseWaitMs = 0;
        mOld[0] = gScreenWidth;
        mOld[1] = gScreenHeight;
        mOld[2] = gScreenDepth;
        gScreenWidth = 800;
        gScreenHeight = 600;
        gScreenDepth = 32;
    }
    void TearDown() override
    {
        // Deleting a null pointer does nothing, so this also holds when a test ends before a
        // device is made. The device goes before the engine shutdown, and the adapter
        // configuration is reset last.
        delete mHolder.device;
        ShutdownVoxtar();
        gTweaks[eTweakScreenCapture] = 0;
        gScreenWidth = mOld[0];
        gScreenHeight = mOld[1];
        gScreenDepth = mOld[2];
        D3D9ResetConfig();
    }
    TRenderDeviceHolder mHolder{};
    s32 mOld[3] = {};
};

TEST_F(RenderDeviceTest, StartsTheEngineThenTheDevice)
{
    // The tweak is set before the creation and cleared again in TearDown, as it is global too.
    gTweaks[eTweakScreenCapture] = 1;
    test::LogCapture log;
    // The last argument asks for a window. The result is the caller's own holder, filled in with
    // the device and the success flag.
    EXPECT_EQ(CreateRenderDevice(&mHolder, nullptr, 1), &mHolder);
    EXPECT_EQ(mHolder.success, 1);
    ASSERT_NE(mHolder.device, nullptr);
    EXPECT_EQ(CVDevice::GetSystemDevice(), mHolder.device);
    EXPECT_NE(gVoxtarTexCache, nullptr);
    EXPECT_EQ(gDeviceParams.width, 800u);
    EXPECT_EQ(gDeviceParams.windowed, 1);
    EXPECT_EQ(gDeviceParams.stencil, 0);
    EXPECT_EQ(gDeviceParams.lockableBackBuffer, 1);
    EXPECT_EQ(gDeviceParams.multithreaded, 1);
    EXPECT_TRUE(log.Has("Creating Device....."));
}

TEST_F(RenderDeviceTest, FailedCreationKeepsTheDeviceAndReportsIt)
{
    gScreenDepth = 24; // no full-screen format of this depth
    CreateRenderDevice(&mHolder, nullptr, 0);
    EXPECT_EQ(mHolder.success, 0);
    // A failed start still hands over a device object, so the caller has to delete it whatever
    // success says; here TearDown does.
    EXPECT_NE(mHolder.device, nullptr);
}
} // namespace
