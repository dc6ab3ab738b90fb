// The engine's lost-device recovery and texture upload on the GL adapter, offscreen: a cached
// TGA uploaded as a managed texture and a dynamic image registered for resets, a forced loss
// recovered by CVDevice::Present, and the bundled effect made through the device drawing the
// cached texture afterwards. Without a GL context these tests fail: CI must have Mesa.
#include "common/test_support.h"
#include "engine/device.h"
#include "engine/texture.h"
#include "engine/texture_cache.h"
#include "gl_device.h"
#include "image_fixtures.h"
#include "platform/d3d9/d3d9_control.h"
#include "platform/d3dx9/d3dx9effect.h"
#include "platform/d3dx9/d3dx9math.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int SIZE = 32;

struct TQuadVertex
{
    float x, y, z;
    float u, v;
};

class GLDeviceResetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The engine's own memory is checked on the null adapter.
        ASSERT_TRUE(mGL.Open("engine gl", SIZE, SIZE, test::eGLLeakChecks::ePause));
        mDevice = mGL.Device();
        InitVoxtar();
        test::WriteImage(mFolder, "Data/Gfx/Flat.tga", test::MakeTgaFile(4, 4, 0x80));
    }

    void TearDown() override
    {
        if (mEffect != nullptr)
        {
            mDevice->RemoveEffect(mEffect);
        }
        if (mVertices != nullptr)
        {
            mVertices->Release();
        }
        if (gVoxtarTexCache != nullptr)
        {
            PurgeTextures(PURGE_ALL_TEXTURES);
        }
        mGL.Close();
        if (gVoxtarTexCachePathStack != nullptr)
        {
            ShutdownVoxtar();
        }
    }

    // Draws a full-target quad of the texture through the bundled effect; the centre pixel.
    u32 DrawTextured(CVTexture* texture)
    {
        IDirect3DDevice9* d3d = mDevice->mD3DDevice;
        if (mVertices == nullptr)
        {
            const TQuadVertex quad[6] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0},
                                         {1, -1, 0.5f, 1, 1}, {-1, 1, 0.5f, 0, 0},
                                         {1, -1, 0.5f, 1, 1}, {-1, -1, 0.5f, 0, 1}};
            d3d->CreateVertexBuffer(sizeof(quad), 0, D3DFVF_XYZ | D3DFVF_TEX1, D3DPOOL_MANAGED,
                                    &mVertices, nullptr);
            void* data = nullptr;
            mVertices->Lock(0, 0, &data, 0);
            memcpy(data, quad, sizeof(quad));
            mVertices->Unlock();
        }
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        mEffect->SetMatrix(mEffect->GetParameterByName(nullptr, "gWorldViewProj"), &identity);
        mEffect->SetTexture(mEffect->GetParameterByName(nullptr, "gDiffuse"), texture->mTexture);
        d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        d3d->BeginScene();
        d3d->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
        d3d->SetStreamSource(0, mVertices, 0, sizeof(TQuadVertex));
        UINT passes = 0;
        mEffect->Begin(&passes, 0);
        mEffect->BeginPass(0);
        d3d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
        mEffect->EndPass();
        mEffect->End();
        d3d->EndScene();
        return test::CentrePixel(d3d);
    }

    test::TempFolder mFolder;
    test::ScopedWorkingFolder mWorking{mFolder.Path()};
    test::GLDevice mGL;
    CVDevice* mDevice = nullptr;
    ID3DXEffect* mEffect = nullptr;
    IDirect3DVertexBuffer9* mVertices = nullptr;
};

TEST_F(GLDeviceResetTest, CachedTextureDrawsThroughTheEffectBeforeAndAfterALoss)
{
    std::string effectSource = test::ReadWholeFile(std::string(VANDRE_TEST_SOURCE_DIR) +
                                                   "/../../data/data/GFX/textured.fx");
    test::WriteImage(mFolder, "Data/Gfx/textured.fx", effectSource);
    ASSERT_EQ(mDevice->CreateEffect("DATA\\GFX\\TEXTURED.FX", nullptr, nullptr, 0, nullptr,
                                    &mEffect, nullptr),
              D3D_OK);
    PushTexturePath("DATA\\GFX");
    CVTexture* flat = GetTexture("Flat.tga", 0, -1, false);
    PopTexturePath();
    ASSERT_NE(flat->mTexture, nullptr);
    // The back buffer has no alpha: the colour channels are compared.
    u32 before = DrawTextured(flat) & 0x00FFFFFFu;
    EXPECT_TRUE(test::PixelNear(before, 0x808080u)) << std::hex << before;

    CVTexture dynamic{};
    dynamic.Create(4, 4, ePixelFormat8888);
    memset(dynamic.mPixels, 0xFF, 64);
    dynamic.mFlags = eTextureDynamic;
    mDevice->CreateTexture(&dynamic, false);
    ASSERT_NE(dynamic.mTexture, nullptr);

    D3D9ForceDeviceLost(mDevice->mD3DDevice, 0);
    mDevice->Present();
    EXPECT_EQ(mDevice->mDeviceLost, 1);
    mDevice->Present();
    ASSERT_EQ(mDevice->mDeviceLost, 0);
    EXPECT_NE(dynamic.mTexture, nullptr);
    u32 after = DrawTextured(flat) & 0x00FFFFFFu;
    EXPECT_TRUE(test::PixelNear(after, 0x808080u)) << std::hex << after;
    dynamic.Free();
}
} // namespace
