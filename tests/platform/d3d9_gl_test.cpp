// The Direct3D stand-in on the GL adapter, offscreen (SDL's offscreen driver over Mesa): a device
// comes up on an SDL window, clears and presents; a lit, fogged, textured indexed mesh drawn
// through the fixed-function path reads back the pixels the lighting and fog formulas give;
// vertex colours feed the material; the alpha test discards; culling follows Direct3D's
// winding; a lost context makes the device lost, and Reset brings it back with managed
// resources rebuilt from memory; render-target textures and every face of cube render targets
// are drawn into, sampled and copied back, before and after a lost context, and sampled through
// a texture transform of their three-part coordinates. Without a GL context these tests fail:
// CI must have Mesa.
#include "common/gl_test_window.h"
#include "common/test_support.h"
#include "gl_adapter_fixture.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_control.h"
#include "platform/d3d9/gl_access.h"
#include "platform/d3d9/gl_fixed_function.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <link.h>

namespace
{
using namespace test;

TEST_F(GLAdapterTest, ADeviceComesUpClearsAndPresents)
{
    EXPECT_EQ(D3D9GetDeviceAdapter(mDevice), eD3D9AdapterGL);
    EXPECT_EQ(mDevice->TestCooperativeLevel(), D3D_OK);
    ASSERT_EQ(mDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER,
                             D3DCOLOR_XRGB(200, 100, 50), 1.0f, 0),
              D3D_OK);
    const D3DVIEWPORT9 corner{0, 0, 8, 4, 0.0f, 1.0f};
    mDevice->SetViewport(&corner);
    mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 255), 1.0f, 0);
    const std::vector<u32> pixels = ReadBack();
    // Row 0 is the top of the target, as in Direct3D.
    EXPECT_EQ(At(pixels, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(At(pixels, 7, 3), 0xFF0000FFu);
    EXPECT_EQ(At(pixels, 8, 3), 0xFFC86432u);
    EXPECT_EQ(At(pixels, 0, 4), 0xFFC86432u);

    ASSERT_EQ(mDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(D3D9GetCounters(mDevice).presents, 1u);
    IDirect3DSurface9* capture = nullptr;
    ASSERT_EQ(mDevice->CreateOffscreenPlainSurface(WIDTH, HEIGHT, D3DFMT_A8R8G8B8,
                                                   D3DPOOL_SYSTEMMEM, &capture, nullptr),
              D3D_OK);
    ASSERT_EQ(mDevice->GetFrontBufferData(0, capture), D3D_OK);
    D3DLOCKED_RECT locked{};
    capture->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    EXPECT_EQ(static_cast<const u32*>(locked.pBits)[0], 0xFF0000FFu);
    EXPECT_EQ(static_cast<const u32*>(locked.pBits)[WIDTH * HEIGHT - 1], 0xFFC86432u);
    capture->UnlockRect();
    capture->Release();
}

// The front buffer as a capture reads it: the pixels of the last present, one per pixel.
std::vector<u32> CaptureFront(IDirect3DDevice9* device, UINT width, UINT height)
{
    std::vector<u32> pixels;
    IDirect3DSurface9* capture = nullptr;
    EXPECT_EQ(device->CreateOffscreenPlainSurface(width, height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                  &capture, nullptr),
              D3D_OK);
    if (capture == nullptr)
    {
        return pixels;
    }
    EXPECT_EQ(device->GetFrontBufferData(0, capture), D3D_OK);
    D3DLOCKED_RECT locked{};
    capture->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    for (UINT y = 0; y < height; ++y)
    {
        const u32* row = reinterpret_cast<const u32*>(static_cast<const u8*>(locked.pBits) +
                                                      size_t(y) * size_t(locked.Pitch));
        pixels.insert(pixels.end(), row, row + width);
    }
    capture->UnlockRect();
    capture->Release();
    return pixels;
}

// A frame of one colour with a corner of another, drawn into the back buffer and its depth.
void DrawFrame(IDirect3DDevice9* device, D3DCOLOR colour, D3DCOLOR corner)
{
    D3DVIEWPORT9 whole{};
    device->GetViewport(&whole);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, 1.0f, 0);
    const D3DVIEWPORT9 part{0, 0, 8, 4, 0.0f, 1.0f};
    device->SetViewport(&part);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, corner, 1.0f, 0);
    device->SetViewport(&whole);
}

// A present draws its frame into the window and hands it on; the swap that shows it comes with
// the device's next GL work (what the program does between frames without the driver, such as
// setting states, leaves it waiting), and at the latest with the next present, before that one
// draws. A context lost in between takes the waiting swap with it.
TEST_F(GLAdapterTest, APresentsSwapComesWithTheDevicesNextGLWork)
{
    auto swaps = [&] { return D3D9GetCounters(mDevice).swaps; };
    const u32 first = swaps();
    DrawFrame(mDevice, D3DCOLOR_XRGB(10, 20, 30), D3DCOLOR_XRGB(200, 0, 0));
    ASSERT_EQ(mDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(swaps(), first) << "the swap waits for the next GL work";
    mDevice->SetRenderState(D3DRS_ZENABLE, FALSE);
    mDevice->SetTexture(0, nullptr);
    EXPECT_EQ(swaps(), first) << "states reach the driver only with a draw";
    mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 255), 1.0f, 0);
    EXPECT_EQ(swaps(), first + 1) << "the clear swapped first";
    mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 255), 1.0f, 0);
    EXPECT_EQ(swaps(), first + 1) << "one swap a present";

    // A capture is GL work too, and reads the frame presented last.
    ASSERT_EQ(mDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    const std::vector<u32> front = CaptureFront(mDevice, WIDTH, HEIGHT);
    EXPECT_EQ(swaps(), first + 2);
    ASSERT_FALSE(front.empty());
    EXPECT_EQ(front[0], D3DCOLOR_XRGB(0, 0, 255));
    ASSERT_EQ(mDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_EQ(mDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(swaps(), first + 3) << "the second present showed the first before drawing";

    // The second one's swap still waits.
    D3D9SimulateContextLoss(mDevice);
    D3DPRESENT_PARAMETERS parameters = D3D9GetPresentParameters(mDevice);
    ASSERT_EQ(mDevice->Reset(&parameters), D3D_OK);
    mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 255), 1.0f, 0);
    EXPECT_EQ(swaps(), first + 3) << "the lost context's frame is not shown";
}

// Every swap effect keeps the last presented frame for a capture while the next is drawn; the
// one that keeps the back buffer also leaves the presented frame in it. A swap chain of another
// size after a reset presents and captures at its own size.
TEST_F(GLAdapterTest, ACaptureReadsTheLastPresentedFrameWhateverTheSwapEffect)
{
    const struct
    {
        D3DSWAPEFFECT effect;
        UINT width;
        UINT height;
    } cases[] = {{D3DSWAPEFFECT_DISCARD, WIDTH, HEIGHT},
                 {D3DSWAPEFFECT_FLIP, WIDTH / 2, HEIGHT},
                 {D3DSWAPEFFECT_COPY, WIDTH, HEIGHT / 2},
                 {D3DSWAPEFFECT_DISCARD, WIDTH / 2, HEIGHT / 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "swap effect " << c.effect << ", " << c.width << " x " << c.height);
        D3DPRESENT_PARAMETERS parameters = D3D9GetPresentParameters(mDevice);
        parameters.SwapEffect = c.effect;
        parameters.BackBufferWidth = c.width;
        parameters.BackBufferHeight = c.height;
        ASSERT_EQ(mDevice->Reset(&parameters), D3D_OK);
        const UINT last = c.width * c.height - 1;
        for (u32 frame = 0; frame < 3; ++frame)
        {
            const D3DCOLOR colour = D3DCOLOR_XRGB(40 * frame, 100, 7);
            const D3DCOLOR corner = D3DCOLOR_XRGB(9, 50 * frame, 200);
            DrawFrame(mDevice, colour, corner);
            ASSERT_EQ(mDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
            // Half of the next frame is drawn: the capture still reads the presented one.
            mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(255, 0, 255), 1.0f, 0);
            const std::vector<u32> front = CaptureFront(mDevice, c.width, c.height);
            ASSERT_EQ(front.size(), size_t(last) + 1);
            EXPECT_EQ(front[0], corner);
            EXPECT_EQ(front[last], colour);
            EXPECT_EQ(std::count(front.begin(), front.end(), corner), 8 * 4);
        }
        if (c.effect == D3DSWAPEFFECT_COPY)
        {
            DrawFrame(mDevice, D3DCOLOR_XRGB(1, 2, 3), D3DCOLOR_XRGB(4, 5, 6));
            ASSERT_EQ(mDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
            std::vector<u32> pixels;
            UINT width = 0;
            UINT height = 0;
            ASSERT_TRUE(D3D9ReadRenderTarget(mDevice, &pixels, &width, &height));
            EXPECT_EQ(pixels[0], D3DCOLOR_XRGB(4, 5, 6));
            EXPECT_EQ(pixels[last], D3DCOLOR_XRGB(1, 2, 3));
        }
    }
}

[[maybe_unused]] u32 LoadedDriverModules()
{
    u32 count = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found)
        {
            if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "_dri.so") != nullptr)
            {
                ++*static_cast<u32*>(found);
            }
            return 0;
        },
        &count);
    return count;
}

// In a sanitizer build the leak check at exit must still know the driver's globals, so the
// driver a device loaded stays loaded after the window and SDL have shut down.
TEST_F(GLAdapterTest, TheDriverStaysLoadedPastTheDisplaysShutDownInASanitizerBuild)
{
#if defined(__SANITIZE_ADDRESS__)
    ASSERT_GT(LoadedDriverModules(), 0u) << "the offscreen driver is not a DRI module here";
    EXPECT_EQ(mDevice->Release(), 0u);
    mDevice = nullptr;
    mDirect3D->Release();
    mDirect3D = nullptr;
    mGL.Close();
    EXPECT_GT(LoadedDriverModules(), 0u);
#else
    GTEST_SKIP() << "only sanitizer builds keep the driver";
#endif
}

TEST_F(GLAdapterTest, ALitFoggedTexturedMeshGivesTheFormulasPixels)
{
    // One texel per quadrant: top-left red, top-right green, bottom-left blue, bottom-right
    // grey.
    const u32 texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF808080u};
    IDirect3DTexture9* texture = MakeTexture(texels);
    mDevice->SetTexture(0, texture);

    const TColor global{32 / 255.0f, 32 / 255.0f, 32 / 255.0f, 1.0f};
    const TColor materialDiffuse{0.5f, 1.0f, 1.0f, 1.0f};
    const TColor light0{1.0f, 0.5f, 1.0f, 1.0f};
    const TColor light1{0.0f, 0.25f, 0.0f, 1.0f};
    const TColor fog{1.0f, 0.0f, 0.0f, 1.0f};
    const float depth = 0.5f;
    const float fogStart = 0.25f;
    const float fogEnd = 1.25f;

    D3DMATERIAL9 material{};
    material.Diffuse = {materialDiffuse.r, materialDiffuse.g, materialDiffuse.b, 1.0f};
    material.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    mDevice->SetMaterial(&material);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Direction = {0.0f, 0.0f, 1.0f};
    light.Diffuse = {light0.r, light0.g, light0.b, 1.0f};
    mDevice->SetLight(0, &light);
    mDevice->LightEnable(0, TRUE);
    // The second light shines at 60 degrees: cos = 0.5.
    light.Direction = {0.0f, std::sqrt(3.0f), 1.0f};
    light.Diffuse = {light1.r, light1.g, light1.b, 1.0f};
    mDevice->SetLight(1, &light);
    mDevice->LightEnable(1, TRUE);
    mDevice->SetRenderState(D3DRS_LIGHTING, TRUE);
    mDevice->SetRenderState(D3DRS_AMBIENT, D3DCOLOR_XRGB(32, 32, 32));
    mDevice->SetRenderState(D3DRS_FOGENABLE, TRUE);
    mDevice->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    mDevice->SetRenderState(D3DRS_FOGCOLOR, ToPixel(fog));
    mDevice->SetRenderState(D3DRS_FOGSTART, Bits(fogStart));
    mDevice->SetRenderState(D3DRS_FOGEND, Bits(fogEnd));
    mDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);

    const TLitVertex quad[4] = {{-1, 1, depth, 0, 0, -1, 0, 0},
                                {1, 1, depth, 0, 0, -1, 1, 0},
                                {1, -1, depth, 0, 0, -1, 1, 1},
                                {-1, -1, depth, 0, 0, -1, 0, 1}};
    DrawQuad(quad, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    const std::vector<u32> pixels = ReadBack();

    const float f = (fogEnd - depth) / (fogEnd - fogStart);
    auto expected = [&](u32 texel)
    {
        const float t[3] = {float((texel >> 16) & 0xFF) / 255, float((texel >> 8) & 0xFF) / 255,
                            float(texel & 0xFF) / 255};
        const float lit[3] = {
            std::min(1.0f, global.r + materialDiffuse.r * (light0.r + 0.5f * light1.r)),
            std::min(1.0f, global.g + materialDiffuse.g * (light0.g + 0.5f * light1.g)),
            std::min(1.0f, global.b + materialDiffuse.b * (light0.b + 0.5f * light1.b))};
        const float fogRgb[3] = {fog.r, fog.g, fog.b};
        TColor c{};
        float* out[3] = {&c.r, &c.g, &c.b};
        for (int i = 0; i < 3; ++i)
        {
            *out[i] = fogRgb[i] * (1 - f) + lit[i] * t[i] * f;
        }
        c.a = 1.0f;
        return ToPixel(c);
    };
    EXPECT_TRUE(test::PixelNear(At(pixels, 16, 12), expected(texels[0])));
    EXPECT_TRUE(test::PixelNear(At(pixels, 48, 12), expected(texels[1])));
    EXPECT_TRUE(test::PixelNear(At(pixels, 16, 36), expected(texels[2])));
    EXPECT_TRUE(test::PixelNear(At(pixels, 48, 36), expected(texels[3])));
    EXPECT_EQ(D3D9GetCounters(mDevice).drawCalls, 1u);
    texture->Release();
}

TEST_F(GLAdapterTest, VertexColoursFeedTheMaterial)
{
    D3DMATERIAL9 material{};
    material.Diffuse = {0.0f, 0.0f, 0.0f, 1.0f};
    mDevice->SetMaterial(&material);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Direction = {0.0f, 0.0f, 1.0f};
    light.Diffuse = {0.5f, 0.5f, 0.5f, 1.0f};
    mDevice->SetLight(0, &light);
    mDevice->LightEnable(0, TRUE);
    mDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    mDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    // No normals: lit by ambient only, which is 0; so light it without normals through the
    // emissive source instead.
    mDevice->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_COLOR1);
    const D3DCOLOR color = D3DCOLOR_ARGB(255, 200, 100, 40);
    const TColorVertex quad[4] = {{-1, 1, 0.5f, color, 0, 0},
                                  {1, 1, 0.5f, color, 1, 0},
                                  {1, -1, 0.5f, color, 1, 1},
                                  {-1, -1, 0.5f, color, 0, 1}};
    DrawQuad(quad, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    EXPECT_TRUE(test::PixelNear(At(ReadBack(), 32, 24), 0xFFC86428u));
    // Without lighting the vertex colour is drawn as it is.
    mDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    const D3DCOLOR other = D3DCOLOR_ARGB(255, 10, 250, 128);
    const TColorVertex quad2[4] = {{-1, 1, 0.5f, other, 0, 0},
                                   {1, 1, 0.5f, other, 1, 0},
                                   {1, -1, 0.5f, other, 1, 1},
                                   {-1, -1, 0.5f, other, 0, 1}};
    mDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    DrawQuad(quad2, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    EXPECT_TRUE(test::PixelNear(At(ReadBack(), 32, 24), 0xFF0AFA80u));
}

TEST_F(GLAdapterTest, TheAlphaTestDiscards)
{
    const u32 texels[4] = {0xFFFFFFFFu, 0x00FFFFFFu, 0x40FFFFFFu, 0xC0FFFFFFu};
    IDirect3DTexture9* texture = MakeTexture(texels);
    mDevice->SetTexture(0, texture);
    mDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    mDevice->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    mDevice->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    mDevice->SetRenderState(D3DRS_ALPHAREF, 0x80);
    mDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(0, 0, 80), 1.0f,
                   0);
    const TColorVertex quad[4] = {{-1, 1, 0.5f, 0xFFFFFFFFu, 0, 0},
                                  {1, 1, 0.5f, 0xFFFFFFFFu, 1, 0},
                                  {1, -1, 0.5f, 0xFFFFFFFFu, 1, 1},
                                  {-1, -1, 0.5f, 0xFFFFFFFFu, 0, 1}};
    DrawQuad(quad, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    const std::vector<u32> pixels = ReadBack();
    EXPECT_EQ(At(pixels, 16, 12), 0xFFFFFFFFu);
    EXPECT_EQ(At(pixels, 48, 12), 0xFF000050u);
    EXPECT_EQ(At(pixels, 16, 36), 0xFF000050u);
    EXPECT_EQ(At(pixels, 48, 36), 0xFFFFFFFFu);
    texture->Release();
}

// The alpha test of every compare function, against texels just below, at and above the
// reference; the cases switch the test and its function draw by draw, as materials do.
TEST_F(GLAdapterTest, TheAlphaTestComparesTheEightBitAlphaWithTheReference)
{
    struct TCase
    {
        BOOL enabled;
        DWORD func;
        bool drawn[4]; // the texels of alpha 0x00, 0x7F, 0x80 and 0xFF, reference 0x80
    };
    const TCase cases[] = {
        {TRUE, D3DCMP_NEVER, {false, false, false, false}},
        {FALSE, D3DCMP_NEVER, {true, true, true, true}},
        {TRUE, D3DCMP_LESS, {true, true, false, false}},
        {TRUE, D3DCMP_EQUAL, {false, false, true, false}},
        {TRUE, D3DCMP_LESSEQUAL, {true, true, true, false}},
        {FALSE, D3DCMP_LESSEQUAL, {true, true, true, true}},
        {TRUE, D3DCMP_GREATER, {false, false, false, true}},
        {TRUE, D3DCMP_NOTEQUAL, {true, true, false, true}},
        {TRUE, D3DCMP_GREATEREQUAL, {false, false, true, true}},
        {TRUE, D3DCMP_ALWAYS, {true, true, true, true}},
        {TRUE, D3DCMP_ALWAYS + 1, {true, true, true, true}}, // unknown: fails no pixel
        {TRUE, D3DCMP_LESS, {true, true, false, false}},
    };
    const u32 texels[4] = {0x00FFFFFFu, 0x7FFFFFFFu, 0x80FFFFFFu, 0xFFFFFFFFu};
    IDirect3DTexture9* texture = MakeTexture(texels);
    mDevice->SetTexture(0, texture);
    mDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    mDevice->SetRenderState(D3DRS_ALPHAREF, 0x80);
    const TColorVertex quad[4] = {{-1, 1, 0.5f, 0xFFFFFFFFu, 0, 0},
                                  {1, 1, 0.5f, 0xFFFFFFFFu, 1, 0},
                                  {1, -1, 0.5f, 0xFFFFFFFFu, 1, 1},
                                  {-1, -1, 0.5f, 0xFFFFFFFFu, 0, 1}};
    const u32 BACKGROUND = 0xFF000050u;
    const UINT TEXEL_X[4] = {16, 48, 16, 48};
    const UINT TEXEL_Y[4] = {12, 12, 36, 36};
    for (const TCase& c : cases)
    {
        mDevice->SetRenderState(D3DRS_ALPHATESTENABLE, c.enabled);
        mDevice->SetRenderState(D3DRS_ALPHAFUNC, c.func);
        mDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, BACKGROUND, 1.0f, 0);
        DrawQuad(quad, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        const std::vector<u32> pixels = ReadBack();
        for (u32 i = 0; i < 4; ++i)
        {
            EXPECT_EQ(At(pixels, TEXEL_X[i], TEXEL_Y[i]) == BACKGROUND, !c.drawn[i])
                << "enabled " << c.enabled << " func " << c.func << " texel " << i;
        }
    }
    texture->Release();
}

// A program may discard only where its draws run the alpha test: a pixel program that can discard
// writes depth after shading on the software rasteriser and is never taken as opaque.
TEST(GLFixedFunctionTest, OnlyAProgramThatRunsTheAlphaTestCanDiscard)
{
    struct TCase
    {
        BOOL enabled;
        DWORD func;
        bool discards;
    };
    const TCase cases[] = {
        {FALSE, D3DCMP_GREATER, false},   {TRUE, D3DCMP_GREATER, true},
        {TRUE, D3DCMP_NEVER, true},       {TRUE, D3DCMP_ALWAYS, false},
        {TRUE, D3DCMP_ALWAYS + 4, false},
    };
    TDeviceState state{};
    state.stageStates[0][D3DTSS_COLOROP] = D3DTOP_DISABLE;
    const u32 kinds[MAX_TEXTURE_STAGES] = {};
    for (const TCase& c : cases)
    {
        state.renderStates[D3DRS_ALPHATESTENABLE] = c.enabled;
        state.renderStates[D3DRS_ALPHAFUNC] = c.func;
        const std::string source =
            FixedFunctionFragmentSource(MakeFixedFunctionKey(state, TVertexOffer{}, kinds));
        EXPECT_EQ(source.find("discard") != std::string::npos, c.discards)
            << "enabled " << c.enabled << " func " << c.func;
        const std::string effect = D3DStatesGLSL(false, D3DAlphaTestFunction(state.renderStates));
        EXPECT_EQ(effect.find("discard") != std::string::npos, c.discards)
            << "effect, enabled " << c.enabled << " func " << c.func;
    }
}

TEST_F(GLAdapterTest, CullingFollowsDirect3DWinding)
{
    mDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    mDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    // Drawn clockwise on screen, so the default counter-clockwise culling keeps it.
    const TColorVertex clockwise[4] = {{-1, 1, 0.5f, 0xFF00FF00u, 0, 0},
                                       {1, 1, 0.5f, 0xFF00FF00u, 1, 0},
                                       {1, -1, 0.5f, 0xFF00FF00u, 1, 1},
                                       {-1, -1, 0.5f, 0xFF00FF00u, 0, 1}};
    mDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    DrawQuad(clockwise, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    EXPECT_EQ(At(ReadBack(), 32, 24), 0xFF00FF00u);
    mDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    mDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    DrawQuad(clockwise, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    EXPECT_EQ(At(ReadBack(), 32, 24), 0xFF000000u);
}

// A draw fills its viewport and nothing beyond it, and within it only the scissor rectangle
// when that test is on, however far outside the viewport its vertices lie: the GL viewport is
// larger than Direct3D's (the guard band) and only the scissor holds what it covers to the
// Direct3D one. An odd-sized viewport is drawn without the guard band.
TEST_F(GLAdapterTest, ADrawStaysInsideItsViewportAndItsScissorRectangle)
{
    struct TCase
    {
        D3DVIEWPORT9 viewport;
        bool scissor;
        RECT rect;
        // The quad's corners in clip space, at +-reach: just past the viewport's edges (not on
        // a column of pixel centres), past them by a viewport, and beyond the guard band.
        float reach;
    };
    const TCase cases[] = {
        {{0, 0, WIDTH, HEIGHT, 0.0f, 1.0f}, false, {}, 1.01f},
        {{8, 4, 32, 24, 0.0f, 1.0f}, false, {}, 1.01f},
        {{8, 4, 32, 24, 0.0f, 1.0f}, false, {}, 3.0f},
        {{8, 4, 32, 24, 0.0f, 1.0f}, false, {}, 40.0f},
        {{8, 4, 32, 24, 0.0f, 1.0f}, true, {0, 0, 20, 18}, 3.0f},
        {{8, 4, 32, 24, 0.0f, 1.0f}, true, {30, 20, 64, 48}, 3.0f},
        {{8, 4, 31, 23, 0.0f, 1.0f}, false, {}, 3.0f},
        {{0, 0, WIDTH, HEIGHT, 0.0f, 1.0f}, true, {5, 6, 9, 7}, 3.0f},
    };
    mDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    mDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    for (const TCase& c : cases)
    {
        const D3DVIEWPORT9 whole{0, 0, WIDTH, HEIGHT, 0.0f, 1.0f};
        mDevice->SetViewport(&whole);
        mDevice->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
        mDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000050u, 1.0f, 0);
        mDevice->SetViewport(&c.viewport);
        mDevice->SetRenderState(D3DRS_SCISSORTESTENABLE, c.scissor ? TRUE : FALSE);
        mDevice->SetScissorRect(&c.rect);
        const float r = c.reach;
        const TColorVertex quad[4] = {{-r, r, 0.5f, 0xFF00FF00u, 0, 0},
                                      {r, r, 0.5f, 0xFF00FF00u, 1, 0},
                                      {r, -r, 0.5f, 0xFF00FF00u, 1, 1},
                                      {-r, -r, 0.5f, 0xFF00FF00u, 0, 1}};
        DrawQuad(quad, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        const std::vector<u32> pixels = ReadBack();
        const D3DVIEWPORT9& v = c.viewport;
        u32 wrong = 0;
        for (LONG y = 0; y < LONG(HEIGHT); ++y)
        {
            for (LONG x = 0; x < LONG(WIDTH); ++x)
            {
                const bool inView = x >= LONG(v.X) && x < LONG(v.X + v.Width) && y >= LONG(v.Y) &&
                                    y < LONG(v.Y + v.Height);
                const bool inRect = !c.scissor || (x >= c.rect.left && x < c.rect.right &&
                                                   y >= c.rect.top && y < c.rect.bottom);
                const u32 expected = inView && inRect ? 0xFF00FF00u : 0xFF000050u;
                wrong += At(pixels, u32(x), u32(y)) != expected ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0u) << "viewport " << v.X << "," << v.Y << " " << v.Width << "x"
                             << v.Height << " scissor " << c.scissor << " reach " << r;
    }
}

TEST_F(GLAdapterTest, ALostContextIsALostDeviceAndResetRebuildsManagedResources)
{
    const u32 texels[4] = {0xFF102030u, 0xFF102030u, 0xFF102030u, 0xFF102030u};
    IDirect3DTexture9* texture = MakeTexture(texels);
    mDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    const TColorVertex quad[4] = {{-1, 1, 0.5f, 0xFFFFFFFFu, 0, 0},
                                  {1, 1, 0.5f, 0xFFFFFFFFu, 1, 0},
                                  {1, -1, 0.5f, 0xFFFFFFFFu, 1, 1},
                                  {-1, -1, 0.5f, 0xFFFFFFFFu, 0, 1}};
    mDevice->SetTexture(0, texture);
    mDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    DrawQuad(quad, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    EXPECT_EQ(At(ReadBack(), 32, 24), 0xFF102030u);

    D3D9SimulateContextLoss(mDevice);
    EXPECT_EQ(mDevice->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(mDevice->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    D3DPRESENT_PARAMETERS parameters = D3D9GetPresentParameters(mDevice);
    ASSERT_EQ(mDevice->Reset(&parameters), D3D_OK);
    EXPECT_EQ(mDevice->TestCooperativeLevel(), D3D_OK);
    mDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    mDevice->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    mDevice->SetTexture(0, texture);
    mDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(1, 2, 3), 1.0f, 0);
    EXPECT_EQ(At(ReadBack(), 32, 24), 0xFF010203u);
    DrawQuad(quad, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    EXPECT_EQ(At(ReadBack(), 32, 24), 0xFF102030u);
    EXPECT_EQ(mDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    texture->Release();
}

TEST_F(GLAdapterTest, RenderTargetTexturesAreDrawnIntoAndCopiedBack)
{
    IDirect3DTexture9* target = nullptr;
    IDirect3DSurface9* level = nullptr;
    IDirect3DSurface9* back = nullptr;
    ASSERT_NO_FATAL_FAILURE(MakeTargetTexture(&target, &level, &back));
    mDevice->SetRenderTarget(0, level);
    mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80112233u, 1.0f, 0);
    IDirect3DSurface9* copy = nullptr;
    mDevice->CreateOffscreenPlainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                         nullptr);
    ASSERT_EQ(mDevice->GetRenderTargetData(level, copy), D3D_OK);
    D3DLOCKED_RECT locked{};
    copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    EXPECT_EQ(static_cast<const u32*>(locked.pBits)[17], 0x80112233u);
    copy->UnlockRect();
    // The texture then samples as what was drawn into it.
    mDevice->SetRenderTarget(0, back);
    mDevice->SetTexture(0, target);
    mDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    mDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    const TColorVertex quad[4] = {{-1, 1, 0.5f, 0xFFFFFFFFu, 0, 0},
                                  {1, 1, 0.5f, 0xFFFFFFFFu, 1, 0},
                                  {1, -1, 0.5f, 0xFFFFFFFFu, 1, 1},
                                  {-1, -1, 0.5f, 0xFFFFFFFFu, 0, 1}};
    DrawQuad(quad, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    // X8R8G8B8 back buffer: opaque.
    EXPECT_TRUE(test::PixelNear(At(ReadBack(), 32, 24), 0xFF112233u));
    mDevice->SetTexture(0, nullptr);
    copy->Release();
    back->Release();
    level->Release();
    target->Release();
}

struct TScreenVertex
{
    float x, y, z, rhw;
    D3DCOLOR color;
};

struct TDirectionVertex
{
    float x, y, z, rhw;
    float dx, dy, dz;
};

constexpr UINT CUBE_EDGE = 16;
constexpr D3DCOLOR CUBE_CORNER = 0xFF404040u;
const D3DCOLOR CUBE_FACE_COLOURS[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu,
                                       0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
// Per face, a direction into the middle of its top-left quarter (Direct3D's face layout: the
// top row first); the same with the two minor components negated points into the bottom-right
// quarter.
const float CUBE_CORNER_DIRECTIONS[6][3] = {{1, 0.5f, 0.5f},   {-1, 0.5f, -0.5f}, {-0.5f, 1, -0.5f},
                                            {-0.5f, -1, 0.5f}, {-0.5f, 0.5f, 1},  {0.5f, 0.5f, -1}};

class GLCubeTargetTest : public GLAdapterTest
{
protected:
    // Every face cleared to its colour with its top-left quarter drawn over, then read back.
    void DrawFaces(IDirect3DCubeTexture9* cube)
    {
        IDirect3DSurface9* back = nullptr;
        mDevice->GetRenderTarget(0, &back);
        IDirect3DSurface9* copy = nullptr;
        ASSERT_EQ(mDevice->CreateOffscreenPlainSurface(CUBE_EDGE, CUBE_EDGE, D3DFMT_A8R8G8B8,
                                                       D3DPOOL_SYSTEMMEM, &copy, nullptr),
                  D3D_OK);
        mDevice->SetTexture(0, nullptr);
        mDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
        mDevice->SetRenderState(D3DRS_ZENABLE, FALSE);
        const float quarter = float(CUBE_EDGE / 2) - 0.5f;
        const TScreenVertex corner[4] = {{-0.5f, -0.5f, 0.5f, 1, CUBE_CORNER},
                                         {quarter, -0.5f, 0.5f, 1, CUBE_CORNER},
                                         {quarter, quarter, 0.5f, 1, CUBE_CORNER},
                                         {-0.5f, quarter, 0.5f, 1, CUBE_CORNER}};
        for (u32 face = 0; face < 6; ++face)
        {
            IDirect3DSurface9* surface = nullptr;
            ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACES(face), 0, &surface), D3D_OK);
            ASSERT_EQ(mDevice->SetRenderTarget(0, surface), D3D_OK);
            mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, CUBE_FACE_COLOURS[face], 1.0f, 0);
            DrawQuad(corner, D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
            ASSERT_EQ(mDevice->GetRenderTargetData(surface, copy), D3D_OK);
            D3DLOCKED_RECT locked{};
            copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
            const u32* texels = static_cast<const u32*>(locked.pBits);
            EXPECT_EQ(texels[1 * CUBE_EDGE + 1], CUBE_CORNER) << "face " << face;
            EXPECT_EQ(texels[12 * CUBE_EDGE + 12], CUBE_FACE_COLOURS[face]) << "face " << face;
            copy->UnlockRect();
            surface->Release();
        }
        mDevice->SetRenderTarget(0, back);
        back->Release();
        copy->Release();
    }

    // The cube sampled along a direction over the whole back buffer: the centre pixel.
    u32 Sample(IDirect3DCubeTexture9* cube, float dx, float dy, float dz)
    {
        mDevice->SetTexture(0, cube);
        mDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        mDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        const float w = float(WIDTH), h = float(HEIGHT);
        const TDirectionVertex screen[4] = {{-0.5f, -0.5f, 0.5f, 1, dx, dy, dz},
                                            {w, -0.5f, 0.5f, 1, dx, dy, dz},
                                            {w, h, 0.5f, 1, dx, dy, dz},
                                            {-0.5f, h, 0.5f, 1, dx, dy, dz}};
        mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        DrawQuad(screen, D3DFVF_XYZRHW | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0));
        mDevice->SetTexture(0, nullptr);
        return At(ReadBack(), WIDTH / 2, HEIGHT / 2);
    }

    // Draws every face and samples the first `sampledFaces` of them.
    void CheckCube(u32 sampledFaces)
    {
        IDirect3DCubeTexture9* cube = nullptr;
        ASSERT_EQ(mDevice->CreateCubeTexture(CUBE_EDGE, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                             D3DPOOL_DEFAULT, &cube, nullptr),
                  D3D_OK);
        DrawFaces(cube);
        for (u32 face = 0; face < sampledFaces; ++face)
        {
            const float* d = CUBE_CORNER_DIRECTIONS[face];
            const float major[3] = {std::fabs(d[0]) == 1 ? d[0] : -d[0],
                                    std::fabs(d[1]) == 1 ? d[1] : -d[1],
                                    std::fabs(d[2]) == 1 ? d[2] : -d[2]};
            EXPECT_EQ(Sample(cube, d[0], d[1], d[2]), CUBE_CORNER) << "face " << face;
            EXPECT_EQ(Sample(cube, major[0], major[1], major[2]), CUBE_FACE_COLOURS[face])
                << "face " << face;
        }
        cube->Release();
    }
};

TEST_F(GLCubeTargetTest, EveryFaceIsDrawnIntoSampledAndCopiedBackBeforeAndAfterALoss)
{
    CheckCube(6);
    D3D9SimulateContextLoss(mDevice);
    D3DPRESENT_PARAMETERS parameters = D3D9GetPresentParameters(mDevice);
    ASSERT_EQ(mDevice->Reset(&parameters), D3D_OK);
    CheckCube(1);
}

// A transform of a three-part coordinate takes all three: with the transform turning (x, y, z)
// into (-z, y, x) and the coordinate turned the other way, every face is sampled where the
// untransformed direction points.
TEST_F(GLCubeTargetTest, ATextureTransformTakesAllThreeComponentsOfACubeCoordinate)
{
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(mDevice->CreateCubeTexture(CUBE_EDGE, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                         D3DPOOL_DEFAULT, &cube, nullptr),
              D3D_OK);
    DrawFaces(cube);
    D3DMATRIX turn{};
    turn._13 = 1;  // x goes to z
    turn._22 = 1;  // y stays
    turn._31 = -1; // z goes to -x
    turn._44 = 1;
    mDevice->SetTransform(D3DTS_TEXTURE0, &turn);
    mDevice->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
    for (u32 face = 0; face < 6; ++face)
    {
        const float* d = CUBE_CORNER_DIRECTIONS[face];
        const float major[3] = {std::fabs(d[0]) == 1 ? d[0] : -d[0],
                                std::fabs(d[1]) == 1 ? d[1] : -d[1],
                                std::fabs(d[2]) == 1 ? d[2] : -d[2]};
        EXPECT_EQ(Sample(cube, d[2], d[1], -d[0]), CUBE_CORNER) << "face " << face;
        EXPECT_EQ(Sample(cube, major[2], major[1], -major[0]), CUBE_FACE_COLOURS[face])
            << "face " << face;
    }
    mDevice->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    cube->Release();
}
} // namespace
