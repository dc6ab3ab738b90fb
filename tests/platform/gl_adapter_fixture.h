// The render tests' GL adapter device: the offscreen window with a windowed device on it (a
// depth-stencil surface, no waiting for the display), the read-back of its target, small 2 x 2
// textures and a quad drawn through buffers of its own.
#pragma once

#include "common/gl_test_window.h"
#include "common/test_support.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace test
{
// Builds a real device on an offscreen window for every test, then offers helpers that draw into
// it and read the pixels back. SetUp opens the window, lets Configure edit a copy of the adapter's
// settings, and only then creates the Direct3D object and the device. A test draws with DrawQuad,
// fetches the target with ReadBack and compares single pixels from At with values packed by
// ToPixel. The window, the expected back buffer and the pixel indexing all share WIDTH and HEIGHT,
// so a change to either reaches all three.
constexpr UINT WIDTH = 64;
constexpr UINT HEIGHT = 48;

struct TColor
{
    float r, g, b, a;
};

// Position, normal and one texture coordinate pair, 32 bytes without padding. The FVF given to
// DrawQuad must describe this same order, because the stride is taken from the struct.
struct TLitVertex
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};

struct TColorVertex
{
    float x, y, z;
    D3DCOLOR color;
    float u, v;
};

// Render states take a DWORD even where they mean a float, so the bit pattern is passed unchanged:
// 1.0f becomes 0x3F800000.
inline DWORD Bits(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Packs to the A8R8G8B8 layout. {1, 0.5, 0, 1} gives 0xFFFF8000, as 0.5 * 255 = 127.5 rounds up to
// 128.
inline u32 ToPixel(const TColor& c)
{
    auto channel = [](float value)
    { return u32(std::lround(std::clamp(value, 0.0f, 1.0f) * 255)); };
    return (channel(c.a) << 24) | (channel(c.r) << 16) | (channel(c.g) << 8) | channel(c.b);
}

class GLAdapterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The shared device's own leaks are checked by the null adapter's tests.
        ASSERT_TRUE(mGL.Open("d3d9 test", int(WIDTH), int(HEIGHT), test::eGLLeakChecks::ePause));
        D3D9ResetConfig();
        TD3D9Config config = D3D9GetConfig();
        Configure(&config);
        D3D9SetConfig(config);
        mDirect3D = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(mDirect3D, nullptr);
        D3DPRESENT_PARAMETERS parameters{};
        parameters.Windowed = TRUE;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.hDeviceWindow = mGL.Handle();
        parameters.EnableAutoDepthStencil = TRUE;
        parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        ASSERT_EQ(mDirect3D->CreateDevice(0, D3DDEVTYPE_HAL, mGL.Handle(),
                                          D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                          &mDevice),
                  D3D_OK)
            << "no GL device on the offscreen driver";
        // The size was left at zero above, so a width of 64 here shows that CreateDevice took it
        // from the window and wrote it back.
        ASSERT_EQ(parameters.BackBufferWidth, WIDTH);
    }

    // A fixture's own settings for the stand-in, before its device is made.
    virtual void Configure(TD3D9Config*) {}

    void TearDown() override
    {
        // TearDown runs even when an assertion stopped SetUp early, so either pointer may still be
        // null.
        if (mDevice != nullptr)
        {
            // Release returns the references left; anything above 0 means the test still holds
            // something that keeps the device alive.
            EXPECT_EQ(mDevice->Release(), 0u);
        }
        if (mDirect3D != nullptr)
        {
            mDirect3D->Release();
        }
        mGL.Close();
    }

    std::vector<u32> ReadBack()
    {
        std::vector<u32> pixels;
        UINT width = 0;
        UINT height = 0;
        EXPECT_TRUE(D3D9ReadRenderTarget(mDevice, &pixels, &width, &height));
        EXPECT_EQ(width, WIDTH);
        EXPECT_EQ(height, HEIGHT);
        return pixels;
    }

    // Rows follow each other from the top without padding, so (10, 2) is element 2 * 64 + 10 =
    // 138.
    u32 At(const std::vector<u32>& pixels, UINT x, UINT y) { return pixels[y * WIDTH + x]; }

    // The texels run left to right, top row first. The caller releases the texture, and sampler 0
    // stays on point filtering so that drawn pixels show unblended texels.
    IDirect3DTexture9* MakeTexture(const u32 (&texels)[4])
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(
            mDevice->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
            D3D_OK);
        D3DLOCKED_RECT locked{};
        texture->LockRect(0, &locked, nullptr, 0);
        for (int row = 0; row < 2; ++row)
        {
            // A locked row may be longer than its 8 bytes of texels, so each row starts at a
            // multiple of Pitch.
            std::memcpy(static_cast<u8*>(locked.pBits) + row * locked.Pitch, &texels[row * 2], 8);
        }
        texture->UnlockRect(0);
        mDevice->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        mDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        return texture;
    }

    // A 16 x 16 A8R8G8B8 render-target texture with its level, and the back buffer to go back
    // to; the caller releases all three.
    void MakeTargetTexture(IDirect3DTexture9** texture, IDirect3DSurface9** level,
                           IDirect3DSurface9** back)
    {
        ASSERT_EQ(mDevice->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                         D3DPOOL_DEFAULT, texture, nullptr),
                  D3D_OK);
        (*texture)->GetSurfaceLevel(0, level);
        mDevice->GetRenderTarget(0, back);
    }

    // A full-viewport quad at depth z, clockwise on screen, with its own index buffer.
    template <class TVertex> void DrawQuad(const TVertex (&vertices)[4], DWORD fvf)
    {
        IDirect3DVertexBuffer9* buffer = nullptr;
        IDirect3DIndexBuffer9* indices = nullptr;
        ASSERT_EQ(mDevice->CreateVertexBuffer(sizeof(vertices), 0, fvf, D3DPOOL_MANAGED, &buffer,
                                              nullptr),
                  D3D_OK);
        ASSERT_EQ(
            mDevice->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr),
            D3D_OK);
        void* data = nullptr;
        buffer->Lock(0, 0, &data, 0);
        std::memcpy(data, vertices, sizeof(vertices));
        buffer->Unlock();
        // Both triangles share the diagonal from vertex 0 to vertex 2, so the four vertices must
        // go round the outline in order.
        const u16 quad[6] = {0, 1, 2, 0, 2, 3};
        indices->Lock(0, 0, &data, 0);
        std::memcpy(data, quad, sizeof(quad));
        indices->Unlock();
        mDevice->SetFVF(fvf);
        mDevice->SetStreamSource(0, buffer, 0, sizeof(TVertex));
        mDevice->SetIndices(indices);
        ASSERT_EQ(mDevice->BeginScene(), D3D_OK);
        EXPECT_EQ(mDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
        mDevice->EndScene();
        buffer->Release();
        indices->Release();
    }

    test::GLTestWindow mGL;
    IDirect3D9* mDirect3D = nullptr;
    IDirect3DDevice9* mDevice = nullptr;
};
} // namespace test
