// The render device on the GL adapter, offscreen: it comes up in a window with its shared
// buffers and declarations, a mesh drawn from a buffer-store range with an unlit material reads
// back the material's colour through the default texture stages, and presenting works.
#include "engine/device.h"
#include "engine/index_buffer_store.h"
#include "engine/texture.h"
#include "engine/vertex_buffer_store.h"
#include "engine/vertex_decs.h"
#include "gl_device.h"
#include "log_capture.h"
#include "platform/d3d9/d3d9_control.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
// Width and height differ, so mixing them up in the pixel index shows. The last sample, (30, 22),
// is element 22 * 32 + 30 = 734 of 768.
constexpr int WIDTH = 32;
constexpr int HEIGHT = 24;
constexpr DWORD FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The field order and sizes must follow FVF: 12 bytes of position, 4 of colour and 8 of texture
// coordinates, 24 in all. Change the two together.
struct TVertex
{
    float x, y, z;
    D3DCOLOR colour;
    float u, v;
};

class DeviceGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here returns before mDevice is set, and the test framework then skips
        // the test body, so no test runs with a null device.
        ASSERT_TRUE(mGL.Open("device test", WIDTH, HEIGHT, test::eGLLeakChecks::eKeep));
        mDevice = mGL.Device();
    }

    // Declared before mGL, so the capture is already running while the device opens and outlives
    // it on the way out.
    test::LogCapture mLog;
    test::GLDevice mGL;
    CVDevice* mDevice = nullptr;
};

TEST_F(DeviceGLTest, ComesUpDrawsFromTheStoresAndPresents)
{
    IDirect3DDevice9* d3d = mDevice->mD3DDevice;
    EXPECT_EQ(D3D9GetDeviceAdapter(d3d), eD3D9AdapterGL);
    EXPECT_NE(mDevice->mQuadVB, nullptr);
    EXPECT_NE(mDevice->mSquadStreamA, nullptr);
    EXPECT_NE(mDevice->mQuadIndexRange, nullptr);
    ASSERT_NE(mDevice->mVertexDecs, nullptr);
    EXPECT_GT(mDevice->mMaxTextureWidth, 0u);
    EXPECT_NE(mDevice->mTextureFormats, nullptr);

    // A full-screen quad in clip space, white vertices, an unlit material of one colour.
    TVertexRange* vertices = mDevice->AllocVB(FVF, 4);
    ASSERT_NE(vertices, nullptr);
    // The corners run clockwise from the top left. The shared quad indices (0, 2, 1 and 0, 3, 2)
    // join them counter-clockwise, which is why culling is switched off before drawing.
    const TVertex quad[4] = {{-1, 1, 0.5f, 0xFFFFFFFF, 0, 0},
                             {1, 1, 0.5f, 0xFFFFFFFF, 1, 0},
                             {1, -1, 0.5f, 0xFFFFFFFF, 1, 1},
                             {-1, -1, 0.5f, 0xFFFFFFFF, 0, 1}};
    auto* target = static_cast<TVertex*>(CVVertexRange::Lock(vertices));
    ASSERT_NE(target, nullptr);
    for (int i = 0; i < 4; ++i)
    {
        target[i] = quad[i];
    }
    CVVertexRange::Unlock(vertices);

    // The material is filled in by hand and its texture comes straight from Direct3D, so the test
    // has to release that texture itself.
    CVTexture material = {};
    material.mWidth = material.mHeight = 2;
    material.mFlags = eTextureUnlit;
    material.mFormat = ePixelFormat8888;
    ASSERT_EQ(d3d->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &material.mTexture,
                                 nullptr),
              D3D_OK);
    D3DLOCKED_RECT locked = {};
    ASSERT_TRUE(CVDevice::LockTexture(&material, 0, &locked));
    for (int y = 0; y < 2; ++y)
    {
        // Rows are stepped by the pitch, since a locked row may be longer than its 8 bytes of
        // texels.
        u32* row = reinterpret_cast<u32*>(static_cast<u8*>(locked.pBits) + y * locked.Pitch);
        // All four texels are alike, so filtering cannot change the result, and white vertices
        // leave the colour as it is when multiplied in.
        row[0] = row[1] = 0xFF20C040;
    }
    material.mTexture->UnlockRect(0);

    // With all three transforms at identity the vertex positions reach clip space unchanged, and a
    // depth of 0.5 lies inside the 0 to 1 range.
    D3DMATRIX identity = {};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    for (D3DTRANSFORMSTATETYPE state : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION})
    {
        d3d->SetTransform(state, &identity);
    }
    d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d3d->SetRenderState(D3DRS_ZENABLE, FALSE);
    // The target is cleared to black, so a pixel the quad misses cannot pass for the material's
    // colour.
    ASSERT_EQ(d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0),
              D3D_OK);
    ASSERT_EQ(d3d->BeginScene(), D3D_OK);
    mDevice->SetMaterial(&material, false);
    d3d->SetIndices(mDevice->mQuadIndexRange->mStore->mIndexBuffer);
    // The quad indices are a range inside a larger store, so the draw starts at the range's own
    // offset. Four vertices give two triangles.
    mDevice->DrawIndexed(vertices, 0, 4, mDevice->mQuadIndexRange->mStart, 2);
    ASSERT_EQ(d3d->EndScene(), D3D_OK);
    EXPECT_FALSE(mLog.Has("Failed D3D call"));

    std::vector<u32> pixels;
    UINT width = 0, height = 0;
    ASSERT_TRUE(D3D9ReadRenderTarget(d3d, &pixels, &width, &height));
    ASSERT_EQ(width, static_cast<UINT>(WIDTH));
    // The centre and a point just inside two opposite corners, so a quad that is shifted or too
    // small leaves at least one of them black.
    for (auto [x, y] : {std::pair{1, 1}, std::pair{WIDTH / 2, HEIGHT / 2}, std::pair{30, 22}})
    {
        EXPECT_TRUE(test::PixelNear(pixels[y * WIDTH + x], 0xFF20C040))
            << std::hex << pixels[y * WIDTH + x] << " at " << std::dec << x << "," << y;
    }

    EXPECT_EQ(d3d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(D3D9GetCounters(d3d).presents, 1u);
    // The material is a local variable and its texture is released next, so the device is made to
    // drop it first.
    mDevice->SetMaterial(nullptr, false);
    material.mTexture->Release();
}
} // namespace
