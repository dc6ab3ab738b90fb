// The Direct3D stand-in on the null adapter: what the adapter reports and accepts as configured,
// device creation and its checks, default and kept states, resources with real memory and
// recorded locks, draws counted and checked, clears into memory, and the lost-device cycle with
// Reset refusing while default-pool resources are held.
#include "null_adapter_fixture.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_control.h"
#include "platform/d3d9/format_info.h"
#include "platform/d3d9/resources.h"
#include "platform/d3d9/state_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// The back buffer size used by every windowed device here. Width and height differ, so swapped
// dimensions show up as failures, and the pixel checks below index as y * WIDTH + x.
constexpr UINT WIDTH = 64;
constexpr UINT HEIGHT = 48;

// Leaves the back buffer format and count at zero on purpose: windowed creation fills them in from
// the desktop mode, as WindowedCreationFillsInTheDesktopFormatAndOneBackBuffer checks. The D24S8
// depth buffer is what lets the default device clear depth and stencil together.
D3DPRESENT_PARAMETERS WindowedParameters()
{
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = WIDTH;
    parameters.BackBufferHeight = HEIGHT;
    parameters.Windowed = TRUE;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return parameters;
}

// Windowed stays FALSE from the zero initialisation, which makes this a full-screen request. The
// size and format then have to match a display mode the adapter lists, so the caller's format
// alone can turn acceptance into refusal.
D3DPRESENT_PARAMETERS FullScreenParameters(D3DFORMAT format)
{
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = 800;
    parameters.BackBufferHeight = 600;
    parameters.BackBufferFormat = format;
    parameters.BackBufferCount = 2;
    parameters.SwapEffect = D3DSWAPEFFECT_FLIP;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D16;
    return parameters;
}

// Adds device ownership to the fixture: a test that makes a device leaves it in mDevice, and
// teardown releases it and checks the count. Tests that need another configuration replace mD3D
// themselves before making a device.
class NullAdapterTest : public test::NullAdapterFixture
{
protected:
    // Every test frees what it made on its device.
    void TearDown() override
    {
        // Null when a test never made a device, or released it itself and cleared the pointer.
        if (mDevice != nullptr)
        {
            // Zero proves that no test left a reference on the device. Resources still alive do
            // not raise this count, as ResourcesOutliveTheirDevice shows, so a leaked buffer or
            // texture is not caught here.
            EXPECT_EQ(mDevice->Release(), 0u);
            // Cleared before the base teardown runs, so that no pointer to a freed device is left
            // behind.
            mDevice = nullptr;
        }
        NullAdapterFixture::TearDown();
    }

    // Takes the parameters by value, so whatever creation writes back into them does not reach the
    // caller. A test that wants to see the filled-in values calls CreateDevice directly.
    void MakeDevice(D3DPRESENT_PARAMETERS parameters = WindowedParameters())
    {
        NullAdapterFixture::MakeDevice(parameters);
    }

    // The caller owns the one reference returned. A failed creation is recorded as a test failure
    // but does not stop the test. The vertex format is position only, so 12 bytes make one vertex.
    IDirect3DVertexBuffer9* MakeVertexBuffer(UINT length, D3DPOOL pool, DWORD usage = 0)
    {
        IDirect3DVertexBuffer9* buffer = nullptr;
        EXPECT_EQ(mDevice->CreateVertexBuffer(length, usage, D3DFVF_XYZ, pool, &buffer, nullptr),
                  D3D_OK);
        return buffer;
    }
};

// Runs without the fixture because it tests the creation of the Direct3D object itself. The
// selected adapter and the configuration are shared by the whole process, so the test has to put
// them back at the end.
TEST(Direct3DCreate, RefusesAnotherSdkVersionAndASimulatedFailure)
{
    D3D9SelectAdapter(eD3D9AdapterNull);
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION + 1), nullptr);
    TD3D9Config config = D3D9DefaultConfig(eD3D9AdapterNull);
    config.failDirect3DCreate = true;
    D3D9SetConfig(config);
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
    // Drops the simulated failure, which would otherwise make Direct3DCreate9 fail in later tests
    // too. The reset also undoes the adapter selection, hence the GL adapter in the check that
    // follows.
    D3D9ResetConfig();
    EXPECT_EQ(D3D9GetConfig().adapter, eD3D9AdapterGL);
}

// ---- What the adapter reports ----

struct TFormatCase
{
    // Usage and type together choose the configured list that is consulted: depth-stencil, render
    // target, or plain texture when usage is 0.
    DWORD usage;
    D3DRESOURCETYPE type;
    D3DFORMAT format;
    bool accepted;
};

// Cuts each list down to a few formats, so that every list has a well-known format it must refuse.
// DXT5 is in the texture list but not in the render target list, which shows that the two are
// consulted separately.
TEST_F(NullAdapterTest, CheckDeviceFormatFollowsTheConfiguredLists)
{
    // The object made by the fixture is let go before mD3D is overwritten, or it would leak. The
    // new one is created only after D3D9SetConfig, so it is made with the new configuration in
    // place.
    mD3D->Release();
    TD3D9Config config = D3D9DefaultConfig(eD3D9AdapterNull);
    config.depthStencilFormats = {D3DFMT_D16};
    config.textureFormats = {D3DFMT_A8R8G8B8, D3DFMT_DXT5};
    config.renderTargetFormats = {D3DFMT_A8R8G8B8};
    D3D9SetConfig(config);
    mD3D = Direct3DCreate9(D3D_SDK_VERSION);
    // The cube texture row has no list of its own in the configuration and is accepted from the
    // texture formats.
    const TFormatCase cases[] = {
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16, true},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, false},
        {0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, true},
        {0, D3DRTYPE_TEXTURE, D3DFMT_DXT5, true},
        {0, D3DRTYPE_TEXTURE, D3DFMT_DXT1, false},
        {0, D3DRTYPE_TEXTURE, D3DFMT_R5G6B5, false},
        {0, D3DRTYPE_CUBETEXTURE, D3DFMT_A8R8G8B8, true},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, true},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_DXT5, false},
    };
    for (const TFormatCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " usage " << c.usage);
        const HRESULT result =
            mD3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.type, c.format);
        // A refused format is an ordinary answer, D3DERR_NOTAVAILABLE, and not an invalid call.
        // Code that probes for formats relies on the difference.
        EXPECT_EQ(result, c.accepted ? D3D_OK : D3DERR_NOTAVAILABLE);
    }
    // The match is decided by the same depth-stencil list: D16 is in it, D32 is not.
    EXPECT_EQ(mD3D->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8,
                                           D3DFMT_D16),
              D3D_OK);
    EXPECT_EQ(mD3D->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8,
                                           D3DFMT_D32),
              D3DERR_NOTAVAILABLE);
    // R8G8B8 is no display format, so nothing is accepted against it.
    EXPECT_EQ(mD3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_R8G8B8, 0, D3DRTYPE_TEXTURE,
                                      D3DFMT_A8R8G8B8),
              D3DERR_NOTAVAILABLE);
    // There is only adapter 0. Another index is a mistake by the caller, so the error is
    // D3DERR_INVALIDCALL even though the format itself would be accepted.
    EXPECT_EQ(mD3D->CheckDeviceFormat(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE,
                                      D3DFMT_A8R8G8B8),
              D3DERR_INVALIDCALL);
}

// Uses values unlike each other in every place, so that a mode, the desktop and the caps can each
// be traced back to the configured entry.
TEST_F(NullAdapterTest, ModesCapsAndDesktopComeFromTheConfiguration)
{
    mD3D->Release();
    TD3D9Config config = D3D9DefaultConfig(eD3D9AdapterNull);
    // The R5G6B5 mode sits between the two X8R8G8B8 modes, so an index that counted all modes
    // would give a different answer from one that counts only the modes of the requested format.
    config.displayModes = {{800, 600, 60, D3DFMT_X8R8G8B8},
                           {640, 480, 60, D3DFMT_R5G6B5},
                           {1024, 768, 75, D3DFMT_X8R8G8B8}};
    config.desktopMode = {1280, 1024, 60, D3DFMT_X8R8G8B8};
    config.caps.MaxTextureWidth = 512;
    config.caps.PixelShaderVersion = D3DPS_VERSION(1, 4);
    D3D9SetConfig(config);
    mD3D = Direct3DCreate9(D3D_SDK_VERSION);

    // Modes are counted and numbered within one format. For X8R8G8B8, index 0 is 800x600 and index
    // 1 is 1024x768, because the 640x480 entry is skipped. Index 2 is therefore out of range
    // although three modes are configured.
    EXPECT_EQ(mD3D->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 2u);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(mD3D->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 1, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 1024u);
    EXPECT_EQ(mode.RefreshRate, 75u);
    EXPECT_EQ(mD3D->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 2, &mode), D3DERR_INVALIDCALL);
    // The desktop mode is a setting of its own and need not be one of the listed modes: 1280x1024
    // is not among them.
    ASSERT_EQ(mD3D->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 1280u);
    D3DCAPS9 caps{};
    ASSERT_EQ(mD3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.MaxTextureWidth, 512u);
    EXPECT_EQ(D3DSHADER_VERSION_MAJOR(caps.PixelShaderVersion), 1u);
    // Only the HAL device type exists here; asking for the reference device gives "not available"
    // and not an invalid call.
    EXPECT_EQ(mD3D->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);
}

// ---- Device creation ----

struct TCreateCase
{
    // Shown in the trace of a failing case, since the parameters themselves would say little
    // there.
    const char* name;
    D3DPRESENT_PARAMETERS parameters;
    DWORD flags;
    HRESULT result;
};

// Each refused case differs from an accepted one in a single respect, so that the refusal can only
// come from the check it is named after.
TEST_F(NullAdapterTest, CreateDeviceChecksItsParameters)
{
    D3DPRESENT_PARAMETERS noDepthFormat = FullScreenParameters(D3DFMT_X8R8G8B8);
    // Automatic depth-stencil stays enabled, so an unknown format leaves nothing to create the
    // surface with.
    noDepthFormat.AutoDepthStencilFormat = D3DFMT_UNKNOWN;
    D3DPRESENT_PARAMETERS noMode = FullScreenParameters(D3DFMT_X8R8G8B8);
    // 801x600 is one pixel off the accepted 800x600. A full-screen size has to match a mode
    // exactly and is not rounded to the nearest.
    noMode.BackBufferWidth = 801;
    // Exactly one vertex processing flag has to be given: the last two cases pass none and two,
    // and both are refused.
    const DWORD hw = D3DCREATE_HARDWARE_VERTEXPROCESSING;
    const TCreateCase cases[] = {
        {"windowed", WindowedParameters(), hw, D3D_OK},
        {"full screen X8R8G8B8", FullScreenParameters(D3DFMT_X8R8G8B8), hw, D3D_OK},
        {"full screen R5G6B5", FullScreenParameters(D3DFMT_R5G6B5), hw, D3D_OK},
        {"full screen R8G8B8", FullScreenParameters(D3DFMT_R8G8B8), hw, D3DERR_INVALIDCALL},
        {"no depth format", noDepthFormat, hw, D3DERR_INVALIDCALL},
        {"no such mode", noMode, hw, D3DERR_INVALIDCALL},
        {"no vertex processing", WindowedParameters(), D3DCREATE_MULTITHREADED, D3DERR_INVALIDCALL},
        {"two vertex processings", WindowedParameters(), hw | D3DCREATE_SOFTWARE_VERTEXPROCESSING,
         D3DERR_INVALIDCALL},
    };
    for (const TCreateCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // CreateDevice writes into the structure it is given, and the cases are const, so each
        // call gets its own copy.
        D3DPRESENT_PARAMETERS parameters = c.parameters;
        // A pointer that is neither null nor valid, so the null check after a refused call proves
        // that CreateDevice wrote the output and did not just leave it alone.
        IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(1);
        EXPECT_EQ(mD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, c.flags, &parameters, &device),
                  c.result);
        if (c.result == D3D_OK)
        {
            ASSERT_NE(device, nullptr);
            EXPECT_EQ(D3D9GetDeviceAdapter(device), eD3D9AdapterNull);
            // Released at once and not kept in mDevice, because the loop makes several devices and
            // teardown frees only one.
            EXPECT_EQ(device->Release(), 0u);
        }
        else
        {
            EXPECT_EQ(device, nullptr);
        }
    }
}

// Covers the values that windowed creation works out and writes back into the caller's structure:
// zero sizes become the window size, the unknown format becomes the desktop's, and a count of zero
// becomes one.
TEST_F(NullAdapterTest, WindowedCreationFillsInTheDesktopFormatAndOneBackBuffer)
{
    D3DPRESENT_PARAMETERS parameters = WindowedParameters();
    parameters.BackBufferWidth = 0;
    parameters.BackBufferHeight = 0;
    // Creates straight into mDevice, so teardown releases it, while the filled-in parameters stay
    // readable here.
    ASSERT_EQ(mD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                 &parameters, &mDevice),
              D3D_OK);
    EXPECT_EQ(parameters.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(parameters.BackBufferCount, 1u);
    EXPECT_EQ(parameters.BackBufferWidth, D3D9GetConfig().defaultWindowWidth);
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(mDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    D3DSURFACE_DESC desc{};
    backBuffer->GetDesc(&desc);
    // The surface itself has to have the size that was reported back, not just the parameters.
    EXPECT_EQ(desc.Width, D3D9GetConfig().defaultWindowWidth);
    EXPECT_EQ(desc.Usage, D3DUSAGE_RENDERTARGET);
    backBuffer->Release();
    EXPECT_EQ(D3D9GetBehaviorFlags(mDevice), D3DCREATE_SOFTWARE_VERTEXPROCESSING);
}

// Two simulated failures at once, which have to apply in order. The first call uses up the single
// createDeviceFailures and gets the out-of-memory result. The second asks for hardware vertex
// processing and gets that setting's result. The third asks for software processing, which nothing
// blocks any more.
TEST_F(NullAdapterTest, ConfiguredCreationFailures)
{
    mD3D->Release();
    TD3D9Config config = D3D9DefaultConfig(eD3D9AdapterNull);
    // Stays in force for each hardware request, unlike createDeviceFailures, which counts down.
    config.hardwareVertexProcessingResult = D3DERR_NOTAVAILABLE;
    config.createDeviceFailures = 1;
    config.createDeviceResult = D3DERR_OUTOFVIDEOMEMORY;
    D3D9SetConfig(config);
    mD3D = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS parameters = WindowedParameters();
    EXPECT_EQ(mD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                 &parameters, &mDevice),
              D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(mD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                 &parameters, &mDevice),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(mDevice, nullptr);
    EXPECT_EQ(mD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                 &parameters, &mDevice),
              D3D_OK);
}

// ---- States ----

struct TRenderStateDefault
{
    // Values are compared as raw DWORDs, which is how Direct3D passes every render state,
    // including those that are really floats.
    D3DRENDERSTATETYPE state;
    DWORD value;
};

// Callers may rely on these defaults without setting them, so a wrong one would show up as a
// rendering difference far from its cause.
TEST_F(NullAdapterTest, StatesStartAtTheDirect3DDefaults)
{
    MakeDevice();
    // Depth testing starts enabled only because the device was made with an automatic
    // depth-stencil surface; ResetCanChangeTheBackBuffer checks the other case. The fog end is the
    // bit pattern of 1.0f: exponent 127 and an empty mantissa give 0x3F800000.
    const TRenderStateDefault defaults[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE},
        {D3DRS_ZWRITEENABLE, TRUE},
        {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_LIGHTING, TRUE},
        {D3DRS_ALPHATESTENABLE, FALSE},
        {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},
        {D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_FOGENABLE, FALSE},
        {D3DRS_FOGEND, 0x3F800000u},
        {D3DRS_AMBIENT, 0},
        {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
        {D3DRS_COLORVERTEX, TRUE},
        {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
        {D3DRS_COLORWRITEENABLE, 0xF},
    };
    for (const TRenderStateDefault& d : defaults)
    {
        // No default in the table has this value, so a getter that returned success without
        // writing would fail the comparison.
        DWORD value = 0xDEAD;
        ASSERT_EQ(mDevice->GetRenderState(d.state, &value), D3D_OK);
        EXPECT_EQ(value, d.value) << "render state " << d.state;
    }
    DWORD value = 0;
    // Only stage 0 starts out active; stage 1 is disabled, which ends the cascade there until
    // somebody sets it.
    mDevice->GetTextureStageState(0, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, DWORD(D3DTOP_MODULATE));
    mDevice->GetTextureStageState(1, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, DWORD(D3DTOP_DISABLE));
    mDevice->GetTextureStageState(0, D3DTSS_ALPHAOP, &value);
    EXPECT_EQ(value, DWORD(D3DTOP_SELECTARG1));
    // This default depends on the stage: each stage takes the coordinate set of its own number, so
    // stage 3 reads 3.
    mDevice->GetTextureStageState(3, D3DTSS_TEXCOORDINDEX, &value);
    EXPECT_EQ(value, 3u);
    mDevice->GetSamplerState(0, D3DSAMP_MINFILTER, &value);
    EXPECT_EQ(value, DWORD(D3DTEXF_POINT));
    mDevice->GetSamplerState(5, D3DSAMP_ADDRESSU, &value);
    EXPECT_EQ(value, DWORD(D3DTADDRESS_WRAP));
    D3DMATRIX world{};
    mDevice->GetTransform(D3DTS_WORLD, &world);
    EXPECT_EQ(world._11, 1.0f);
    EXPECT_EQ(world._12, 0.0f);
    D3DVIEWPORT9 viewport{};
    // Nobody has set a viewport yet, so it has to cover the whole back buffer that the device was
    // made with.
    mDevice->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, WIDTH);
    EXPECT_EQ(viewport.Height, HEIGHT);
    EXPECT_EQ(viewport.MaxZ, 1.0f);
}

// Sets each kind of state to something other than its default and reads it back, along with an
// index just outside or between the valid ones that has to be refused.
TEST_F(NullAdapterTest, EveryStateIsKeptAndReadBack)
{
    MakeDevice();
    ASSERT_EQ(mDevice->SetRenderState(D3DRS_ALPHAREF, 0x80), D3D_OK);
    DWORD value = 0;
    mDevice->GetRenderState(D3DRS_ALPHAREF, &value);
    EXPECT_EQ(value, 0x80u);
    // 300 is beyond the last render state, so it must be refused before it is used as an index.
    EXPECT_EQ(mDevice->SetRenderState(static_cast<D3DRENDERSTATETYPE>(300), 1), D3DERR_INVALIDCALL);

    mDevice->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    mDevice->GetTextureStageState(2, D3DTSS_ALPHAOP, &value);
    EXPECT_EQ(value, DWORD(D3DTOP_MODULATE));
    // Texture stages run from 0 to 7, so 8 is the first one past the end.
    EXPECT_EQ(mDevice->SetTextureStageState(8, D3DTSS_ALPHAOP, 1), D3DERR_INVALIDCALL);
    // Vertex samplers are numbered from 257, far from the pixel samplers 0 to 15, so they cannot
    // be used directly as an index into one small table.
    mDevice->SetSamplerState(D3DVERTEXTEXTURESAMPLER0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    mDevice->GetSamplerState(D3DVERTEXTEXTURESAMPLER0, D3DSAMP_MAGFILTER, &value);
    EXPECT_EQ(value, DWORD(D3DTEXF_LINEAR));

    D3DMATRIX view{};
    view._41 = 5.0f;
    view._44 = 1.0f;
    mDevice->SetTransform(D3DTS_VIEW, &view);
    D3DMATRIX back{};
    mDevice->GetTransform(D3DTS_VIEW, &back);
    EXPECT_EQ(back._41, 5.0f);
    // 5 falls in a gap between the transform states: view is 2, projection is 3, and the texture
    // matrices begin at 16.
    EXPECT_EQ(mDevice->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(5), &view),
              D3DERR_INVALIDCALL);

    D3DMATERIAL9 material{};
    material.Diffuse = {0.5f, 0.25f, 1.0f, 1.0f};
    material.Power = 8.0f;
    mDevice->SetMaterial(&material);
    D3DMATERIAL9 material2{};
    mDevice->GetMaterial(&material2);
    // A byte comparison works because the material consists of floats only, with no padding
    // between them.
    EXPECT_EQ(std::memcmp(&material, &material2, sizeof(material)), 0);

    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 0.5f, 0.0f, 1.0f};
    light.Direction = {0.0f, -1.0f, 0.0f};
    D3DLIGHT9 lightBack{};
    // Reading a light that was neither set nor enabled is an error, not a default light. Index 1
    // is used first for this check and set only afterwards.
    EXPECT_EQ(mDevice->GetLight(1, &lightBack), D3DERR_INVALIDCALL);
    mDevice->SetLight(1, &light);
    mDevice->LightEnable(1, TRUE);
    mDevice->GetLight(1, &lightBack);
    EXPECT_EQ(lightBack.Direction.y, -1.0f);
    BOOL enabled = FALSE;
    mDevice->GetLightEnable(1, &enabled);
    EXPECT_TRUE(enabled);
    // Enabling a light that was never set gives the default white light along +z.
    mDevice->LightEnable(4, TRUE);
    ASSERT_EQ(mDevice->GetLight(4, &lightBack), D3D_OK);
    EXPECT_EQ(lightBack.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(lightBack.Direction.z, 1.0f);
    EXPECT_EQ(lightBack.Diffuse.r, 1.0f);
}

// Follows one texture through the two kinds of ownership: references that callers hold and Release
// reports, and the device's binding, which keeps the object alive but is not part of the reported
// number.
TEST_F(NullAdapterTest, BoundObjectsAreHandedBackWithAReference)
{
    MakeDevice();
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(
        mDevice->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
        D3D_OK);
    ASSERT_EQ(mDevice->SetTexture(3, texture), D3D_OK);
    IDirect3DBaseTexture9* bound = nullptr;
    ASSERT_EQ(mDevice->GetTexture(3, &bound), D3D_OK);
    EXPECT_EQ(bound, texture);
    // The creator holds one reference and GetTexture added a second, so releasing it leaves 1.
    // Were the binding counted too, this would be 2.
    EXPECT_EQ(bound->Release(), 1u);
    // An empty stage hands back null, overwriting the old pointer in the variable.
    mDevice->GetTexture(4, &bound);
    EXPECT_EQ(bound, nullptr);
    // The binding keeps the texture alive after the caller lets go, until it is unbound.
    EXPECT_EQ(texture->Release(), 0u);
    // The reported count had dropped to 0, yet the binding kept the object, so GetTexture can hand
    // out a new reference and bring it back to 1.
    mDevice->GetTexture(3, &bound);
    ASSERT_EQ(bound, texture);
    EXPECT_EQ(bound->Release(), 0u);
    // Unbinding removes the last thing that keeps the texture alive; the pointers must not be used
    // after this line.
    EXPECT_EQ(mDevice->SetTexture(3, nullptr), D3D_OK);
    // Unbinding counts as a set too: one call with the texture and one with null make 2.
    EXPECT_EQ(D3D9GetCounters(mDevice).textureSets, 2u);
}

// ---- Resources ----

TEST_F(NullAdapterTest, BufferLocksGiveRealMemoryAndRecordTheirFlags)
{
    MakeDevice();
    // Locking with the discard and no-overwrite flags is meant for dynamic buffers, hence the
    // usage. Reading the bytes back later works despite the write-only flag, because the lock
    // hands out real memory.
    IDirect3DVertexBuffer9* buffer =
        MakeVertexBuffer(120, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY);
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(12, 24, &data, D3DLOCK_DISCARD), D3D_OK);
    std::memset(data, 0xAB, 24);
    TD3D9LockInfo info = D3D9GetLockInfo(buffer);
    EXPECT_TRUE(info.locked);
    EXPECT_EQ(info.lastFlags, D3DLOCK_DISCARD);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    void* whole = nullptr;
    // Offset 0 with size 0 means the whole buffer.
    ASSERT_EQ(buffer->Lock(0, 0, &whole, D3DLOCK_NOOVERWRITE), D3D_OK);
    const u8* bytes = static_cast<const u8*>(whole);
    // The first lock started at byte 12 and covered 24 bytes, so bytes 12 to 35 were written.
    // Their neighbours 11 and 36 still hold the zeros that a new buffer starts with, which shows
    // that the offset was applied.
    EXPECT_EQ(bytes[11], 0);
    EXPECT_EQ(bytes[12], 0xAB);
    EXPECT_EQ(bytes[35], 0xAB);
    EXPECT_EQ(bytes[36], 0);
    buffer->Unlock();
    info = D3D9GetLockInfo(buffer);
    EXPECT_EQ(info.lockCount, 2u);
    EXPECT_EQ(info.lastFlags, D3DLOCK_NOOVERWRITE);
    EXPECT_FALSE(info.locked);
    // 100 + 40 is 140, past the 120 bytes of the buffer. The refused lock leaves the buffer
    // unlocked, so the Unlock that follows has nothing to end and is refused as well.
    EXPECT_EQ(buffer->Lock(100, 40, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(buffer->Unlock(), D3DERR_INVALIDCALL);
    D3DVERTEXBUFFER_DESC desc{};
    buffer->GetDesc(&desc);
    EXPECT_EQ(desc.Size, 120u);
    EXPECT_EQ(desc.FVF, D3DFVF_XYZ);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    // The device counts across all its resources, and only locks that succeeded: the two above,
    // not the refused one.
    EXPECT_EQ(D3D9GetCounters(mDevice).locks, 2u);
    buffer->Release();
}

TEST_F(NullAdapterTest, BufferCreationChecks)
{
    MakeDevice();
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    // A buffer of no bytes is refused rather than created empty.
    EXPECT_EQ(mDevice->CreateVertexBuffer(0, 0, 0, D3DPOOL_MANAGED, &vertices, nullptr),
              D3DERR_INVALIDCALL);
    // Dynamic usage and the managed pool exclude each other; the length is fine here, so only the
    // combination can be the reason.
    EXPECT_EQ(
        mDevice->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC, 0, D3DPOOL_MANAGED, &vertices, nullptr),
        D3DERR_INVALIDCALL);
    // An index buffer takes the 16-bit or the 32-bit index format and no other.
    EXPECT_EQ(
        mDevice->CreateIndexBuffer(64, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &indices, nullptr),
        D3DERR_INVALIDCALL);
    // Arms exactly one failure. The next creation uses it up although its arguments are valid, and
    // the one after that succeeds.
    D3D9FailCreations(mDevice, 1, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(mDevice->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr),
              D3DERR_OUTOFVIDEOMEMORY);
    ASSERT_EQ(mDevice->CreateIndexBuffer(64, 0, D3DFMT_INDEX32, D3DPOOL_MANAGED, &indices, nullptr),
              D3D_OK);
    D3DINDEXBUFFER_DESC desc{};
    indices->GetDesc(&desc);
    EXPECT_EQ(desc.Format, D3DFMT_INDEX32);
    indices->Release();
}

struct TLevelCase
{
    // The levelWidth and pitch fields are the expected results for the given level; pitch is in
    // bytes for one row of pixels, or one row of 4x4 blocks for the DXT formats.
    D3DFORMAT format;
    UINT width;
    UINT height;
    UINT level;
    UINT levelWidth;
    INT pitch;
};

TEST_F(NullAdapterTest, TextureLevelsHaveTheirSizesAndPitches)
{
    MakeDevice();
    // Width is halved per level and never falls below 1: 64 wide at level 6 is 1 pixel, or 4
    // bytes. DXT rows count blocks: 64 pixels are 16 blocks, giving 128 bytes at 8 per DXT1 block
    // and 256 at 16 per DXT5 block. At level 5 the 2 remaining pixels still take one whole block,
    // 16 bytes.
    const TLevelCase cases[] = {
        {D3DFMT_A8R8G8B8, 64, 32, 0, 64, 256}, {D3DFMT_A8R8G8B8, 64, 32, 6, 1, 4},
        {D3DFMT_R5G6B5, 16, 16, 1, 8, 16},     {D3DFMT_R8G8B8, 8, 8, 0, 8, 24},
        {D3DFMT_DXT1, 64, 64, 0, 64, 128},     {D3DFMT_DXT5, 64, 64, 0, 64, 256},
        {D3DFMT_DXT5, 64, 64, 5, 2, 16},
    };
    for (const TLevelCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " level " << c.level);
        IDirect3DTexture9* texture = nullptr;
        // Asking for 0 levels requests the whole chain down to 1x1, which the level count check
        // then compares with FullMipCount.
        ASSERT_EQ(mDevice->CreateTexture(c.width, c.height, 0, 0, c.format, D3DPOOL_MANAGED,
                                         &texture, nullptr),
                  D3D_OK);
        EXPECT_EQ(texture->GetLevelCount(), FullMipCount(c.width, c.height));
        D3DSURFACE_DESC desc{};
        ASSERT_EQ(texture->GetLevelDesc(c.level, &desc), D3D_OK);
        EXPECT_EQ(desc.Width, c.levelWidth);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(c.level, &locked, nullptr, 0), D3D_OK);
        EXPECT_EQ(locked.Pitch, c.pitch);
        // A level can be locked only once at a time. The refused second lock does not disturb the
        // first, whose Unlock still succeeds.
        EXPECT_EQ(texture->LockRect(c.level, &locked, nullptr, 0), D3DERR_INVALIDCALL);
        EXPECT_EQ(texture->UnlockRect(c.level), D3D_OK);
        texture->Release();
    }
}

TEST_F(NullAdapterTest, TextureContentsPersistAndSubRectanglesAddress)
{
    MakeDevice();
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(
        mDevice->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
        D3D_OK);
    D3DLOCKED_RECT locked{};
    // In the order left, top, right, bottom: the first pixel of the locked part is at x 4, y 2.
    const RECT rect{4, 2, 8, 6};
    ASSERT_EQ(texture->LockRect(0, &locked, &rect, 0), D3D_OK);
    static_cast<u32*>(locked.pBits)[0] = 0x11223344u;
    texture->UnlockRect(0);
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // The row is 16 pixels long, so the pixel at x 4, y 2 has index 2 * 16 + 4 = 36 in the whole
    // level. Finding the value there proves both that the rectangle offset the pointer and that
    // contents survive an unlock.
    EXPECT_EQ(static_cast<const u32*>(locked.pBits)[2 * 16 + 4], 0x11223344u);
    texture->UnlockRect(0);
    EXPECT_EQ(D3D9GetLockInfo(texture, 0).lastFlags, D3DLOCK_READONLY);
    // The right edge of 17 is one past the width of 16. The rectangle is refused and not clipped.
    const RECT outside{8, 8, 17, 9};
    EXPECT_EQ(texture->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    // A level shares its texture's references.
    EXPECT_EQ(texture->Release(), 1u);
    EXPECT_EQ(level->Release(), 0u);
}

struct TTextureCreateCase
{
    const char* name;
    UINT width;
    UINT height;
    DWORD usage;
    D3DFORMAT format;
    D3DPOOL pool;
    HRESULT result;
};

// The refused cases each break one rule: a zero or excessive size, a usage that the managed pool
// does not allow, a DXT size that is no multiple of 4 (30 is not), or a format outside the
// configured list.
TEST_F(NullAdapterTest, TextureCreationChecks)
{
    MakeDevice();
    const TTextureCreateCase cases[] = {
        {"managed", 256, 256, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3D_OK},
        {"dynamic", 256, 256, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3D_OK},
        {"render target", 256, 256, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
         D3D_OK},
        {"zero size", 0, 256, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {"too large", 8192, 8192, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {"dynamic managed", 64, 64, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
         D3DERR_INVALIDCALL},
        {"managed render target", 64, 64, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
         D3DERR_INVALIDCALL},
        {"unaligned DXT", 30, 30, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {"refused format", 64, 64, 0, D3DFMT_A8L8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
    };
    for (const TTextureCreateCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(mDevice->CreateTexture(c.width, c.height, 1, c.usage, c.format, c.pool, &texture,
                                         nullptr),
                  c.result);
        // The pointer started as null, so it is set only if a texture was really made, even when
        // the result was not the expected one.
        if (texture != nullptr)
        {
            texture->Release();
        }
    }
}

// Pool alone does not decide whether a texture can be locked: both textures here are in the
// default pool, and only the dynamic one opens its memory.
TEST_F(NullAdapterTest, DefaultPoolTexturesLockOnlyWhenDynamic)
{
    MakeDevice();
    IDirect3DTexture9* target = nullptr;
    IDirect3DTexture9* dynamic = nullptr;
    ASSERT_EQ(mDevice->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                     D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    ASSERT_EQ(mDevice->CreateTexture(32, 32, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                     &dynamic, nullptr),
              D3D_OK);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(target->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(dynamic->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), D3D_OK);
    dynamic->UnlockRect(0);
    target->Release();
    dynamic->Release();
}

TEST_F(NullAdapterTest, CubeTexturesHaveSixFacesOfLevels)
{
    MakeDevice();
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(
        mDevice->CreateCubeTexture(16, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr),
        D3D_OK);
    // An edge of 16 gives levels of 16, 8, 4, 2 and 1.
    EXPECT_EQ(cube->GetLevelCount(), 5u);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 1, &locked, nullptr, 0), D3D_OK);
    // Level 1 is 8 pixels wide at 4 bytes each.
    EXPECT_EQ(locked.Pitch, 32);
    cube->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 1);
    // Lock records are numbered face by face, with all levels of a face together. Negative z is
    // face 5, so its level 1 is entry 5 * 5 + 1 = 26. Entry 0 staying at zero shows that the faces
    // do not share a record.
    EXPECT_EQ(D3D9GetLockInfo(cube, D3DCUBEMAP_FACE_NEGATIVE_Z * 5 + 1).lockCount, 1u);
    EXPECT_EQ(D3D9GetLockInfo(cube, 0).lockCount, 0u);
    IDirect3DSurface9* face = nullptr;
    ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_Y, 2, &face), D3D_OK);
    D3DSURFACE_DESC desc{};
    face->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 4u);
    face->Release();
    EXPECT_EQ(cube->Release(), 0u);
}

struct TDeclarationCase
{
    const char* name;
    // Includes the closing D3DDECL_END element, which both creation and the read-back count depend
    // on.
    std::vector<D3DVERTEXELEMENT9> elements;
    bool valid;
};

// Valid declarations have to come back byte for byte. Refused ones cover two elements with the
// same usage and usage index, and a type number that Direct3D does not define. A colour under a
// texture coordinate usage is allowed, as type and usage are independent.
TEST_F(NullAdapterTest, VertexDeclarationsAreCheckedAndReadBack)
{
    MakeDevice();
    const TDeclarationCase cases[] = {
        {"position, normal, uv",
         {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
          {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
          {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
          D3DDECL_END()},
         true},
        {"colour as a texture coordinate",
         {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
          {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_TEXCOORD, 0},
          {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 1},
          D3DDECL_END()},
         true},
        {"usage twice",
         {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
          {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
          D3DDECL_END()},
         false},
        {"unknown type", {{0, 0, 40, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()}, false},
    };
    for (const TDeclarationCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        IDirect3DVertexDeclaration9* declaration = nullptr;
        const HRESULT result = mDevice->CreateVertexDeclaration(c.elements.data(), &declaration);
        EXPECT_EQ(result, c.valid ? D3D_OK : D3DERR_INVALIDCALL);
        if (declaration == nullptr)
        {
            // Nothing was created, so there is nothing to read back or release.
            continue;
        }
        UINT count = 0;
        // With a null array, GetDeclaration only reports the number of elements, the end marker
        // included. That number sizes the array for the second call.
        declaration->GetDeclaration(nullptr, &count);
        ASSERT_EQ(count, c.elements.size());
        std::vector<D3DVERTEXELEMENT9> back(count);
        declaration->GetDeclaration(back.data(), &count);
        // The element structure is packed without padding, so comparing bytes compares exactly the
        // fields.
        EXPECT_EQ(std::memcmp(back.data(), c.elements.data(), count * sizeof(D3DVERTEXELEMENT9)),
                  0);
        EXPECT_EQ(declaration->Release(), 0u);
    }
}

struct TFvfCase
{
    DWORD fvf;
    UINT size;
};

// Needs no device, because the size follows from the format bits alone.
TEST(FvfVertexSize, CountsEveryPart)
{
    // Position takes 12 bytes, or 16 with w or rhw; normal 12, diffuse 4, and a coordinate set 8
    // unless a size is given. So position, diffuse and one set make 12 + 4 + 8 = 24. With two
    // sets, where set 1 has a single float, it is 12 + 8 + 4 = 24. Two blend weights add 8.
    // Without a position the result is 0.
    const TFvfCase cases[] = {
        {D3DFVF_XYZ, 12},
        {D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, 24},
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 32},
        {D3DFVF_XYZRHW | D3DFVF_DIFFUSE, 20},
        {D3DFVF_XYZW | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE4(0), 32},
        {D3DFVF_XYZ | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE1(1), 24},
        {D3DFVF_XYZB2 | D3DFVF_NORMAL, 32},
        {D3DFVF_DIFFUSE, 0},
    };
    for (const TFvfCase& c : cases)
    {
        EXPECT_EQ(FvfVertexSize(c.fvf), c.size) << std::hex << c.fvf;
    }
}

// ---- Draws and clears ----

class NullDrawTest : public NullAdapterTest
{
protected:
    // The base has to run first, since making a device needs its Direct3D object. The bindings set
    // here are what the draw tests rely on, and the buffer sizes give their limits: 8 vertices and
    // 12 indices.
    void SetUp() override
    {
        NullAdapterTest::SetUp();
        MakeDevice();
        // Eight vertices of 12 bytes each.
        mVertices = MakeVertexBuffer(12 * 8, D3DPOOL_MANAGED);
        // 24 bytes hold twelve 16-bit indices, enough for exactly four triangles.
        ASSERT_EQ(mDevice->CreateIndexBuffer(2 * 12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &mIndices,
                                             nullptr),
                  D3D_OK);
        mDevice->SetStreamSource(0, mVertices, 0, 12);
        mDevice->SetIndices(mIndices);
        // Draws need a vertex format to be accepted; DrawsOutsideTheBuffersAreRefused removes it
        // to show that.
        mDevice->SetFVF(D3DFVF_XYZ);
    }

    void TearDown() override
    {
        // Only the references held by the test are dropped here, while the device still exists.
        // Its own bindings may keep the buffers until the base teardown releases it.
        mVertices->Release();
        mIndices->Release();
        NullAdapterTest::TearDown();
    }

    IDirect3DVertexBuffer9* mVertices = nullptr;
    IDirect3DIndexBuffer9* mIndices = nullptr;
};

// The accepted draws go right up to the end of the buffers, so they also fix the limits as
// inclusive.
TEST_F(NullDrawTest, DrawsAreCountedInsideAScene)
{
    // Valid apart from coming before BeginScene, so the missing scene is the reason for the
    // refusal.
    EXPECT_EQ(mDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 8, 0, 2), D3DERR_INVALIDCALL);
    ASSERT_EQ(mDevice->BeginScene(), D3D_OK);
    EXPECT_EQ(mDevice->BeginScene(), D3DERR_INVALIDCALL);
    // Four triangles take all twelve indices.
    EXPECT_EQ(mDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 8, 0, 4), D3D_OK);
    // A strip of 4 triangles needs 6 vertices, so starting at vertex 2 it ends with vertex 7, the
    // last in the buffer.
    EXPECT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 2, 4), D3D_OK);
    EXPECT_EQ(mDevice->EndScene(), D3D_OK);
    EXPECT_EQ(mDevice->EndScene(), D3DERR_INVALIDCALL);
    const TD3D9Counters counters = D3D9GetCounters(mDevice);
    EXPECT_EQ(counters.drawCalls, 2u);
    // Primitives are summed over both draws, 4 + 4. The rejected calls are the draw outside the
    // scene, the nested BeginScene and the second EndScene.
    EXPECT_EQ(counters.primitives, 8u);
    EXPECT_EQ(counters.beginScenes, 1u);
    EXPECT_EQ(counters.rejectedCalls, 3u);
}

struct TDrawCheckCase
{
    const char* name;
    INT baseVertex;
    UINT numVertices;
    UINT startIndex;
    UINT primitives;
};

TEST_F(NullDrawTest, DrawsOutsideTheBuffersAreRefused)
{
    // The buffers hold 12 indices and 8 vertices. Starting at index 6, three triangles need
    // indices up to 6 + 9 = 15. A base vertex of 4 with 8 vertices reaches 12. Each of the two
    // leaves the other limit respected.
    const TDrawCheckCase cases[] = {
        {"indices past the end", 0, 8, 6, 3},
        {"vertices past the end", 4, 8, 0, 1},
        {"no primitives", 0, 8, 0, 0},
    };
    mDevice->BeginScene();
    for (const TDrawCheckCase& c : cases)
    {
        EXPECT_EQ(mDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, c.baseVertex, 0, c.numVertices,
                                                c.startIndex, c.primitives),
                  D3DERR_INVALIDCALL)
            << c.name;
    }
    // With no vertex format the device cannot tell what a vertex is, so the draw is refused even
    // though it lies within the buffer.
    mDevice->SetFVF(0);
    EXPECT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    mDevice->EndScene();
    EXPECT_EQ(D3D9GetCounters(mDevice).drawCalls, 0u);
}

// Drawing from the caller's memory replaces stream 0 and the indices, so the buffers bound by
// SetUp are gone afterwards. Code that mixes both ways of drawing has to bind its buffers again.
TEST_F(NullDrawTest, DrawsFromMemoryLeaveStreamZeroAndTheIndicesUnbound)
{
    const float triangle[9] = {};
    const u16 indices[3] = {0, 1, 2};
    mDevice->BeginScene();
    ASSERT_EQ(mDevice->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, indices, D3DFMT_INDEX16,
                                              triangle, 12),
              D3D_OK);
    mDevice->EndScene();
    // The outputs start with values that cannot be right, so a getter that wrote nothing would be
    // noticed.
    IDirect3DVertexBuffer9* stream = reinterpret_cast<IDirect3DVertexBuffer9*>(1);
    UINT offset = 1;
    UINT stride = 1;
    mDevice->GetStreamSource(0, &stream, &offset, &stride);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(stride, 0u);
    IDirect3DIndexBuffer9* bound = reinterpret_cast<IDirect3DIndexBuffer9*>(1);
    mDevice->GetIndices(&bound);
    EXPECT_EQ(bound, nullptr);
}

TEST_F(NullAdapterTest, ClearsFillTheTargetWithinTheViewport)
{
    MakeDevice();
    ASSERT_EQ(mDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                             D3DCOLOR_XRGB(10, 20, 30), 1.0f, 0),
              D3D_OK);
    // Covers x 0 to 7 and y 0 to 3. Clear without rectangles fills only the viewport, so the rest
    // must keep the first colour.
    const D3DVIEWPORT9 corner{0, 0, 8, 4, 0.0f, 1.0f};
    ASSERT_EQ(mDevice->SetViewport(&corner), D3D_OK);
    mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(0, 255, 0, 0), 1.0f, 0);
    std::vector<u32> pixels;
    UINT width = 0;
    UINT height = 0;
    ASSERT_TRUE(D3D9ReadRenderTarget(mDevice, &pixels, &width, &height));
    ASSERT_EQ(width, WIDTH);
    ASSERT_EQ(height, HEIGHT);
    // X8R8G8B8 reads back opaque.
    EXPECT_EQ(pixels[0], 0xFFFF0000u);
    EXPECT_EQ(pixels[3 * WIDTH + 7], 0xFFFF0000u);
    EXPECT_EQ(pixels[3 * WIDTH + 8], 0xFF0A141Eu);
    EXPECT_EQ(pixels[4 * WIDTH], 0xFF0A141Eu);
    // 60 + 8 is 68, past the width of 64; the viewport is refused and not cut down to fit.
    const D3DVIEWPORT9 tooWide{60, 0, 8, 4, 0.0f, 1.0f};
    EXPECT_EQ(mDevice->SetViewport(&tooWide), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3D9GetCounters(mDevice).clears, 2u);
}

// Depth and stencil clears of each depth format: what each pixel of the area becomes, the
// parts not cleared kept, the pixels outside the area untouched.
TEST(NullAdapterDepthFill, EachFormatTakesTheClearedPartsAndKeepsTheOthers)
{
    // The before and after values are whole pixels as they lie in memory; 16-bit formats use only
    // the low half.
    struct TCase
    {
        D3DFORMAT format;
        bool depth;
        bool stencil;
        u32 before;
        u32 after;
    };
    // Depth is cleared to 0.5 and stencil to 0xAB. For D24S8, 0.5 of 0xFFFFFF cut to a whole
    // number is 0x7FFFFF in the upper 24 bits, with the stencil in the low byte. D24X4S4 takes
    // only the low four stencil bits, B, and keeps the unused 7. D32F stores 0.5 as a float,
    // 0x3F000000. Formats without stencil ignore a stencil clear.
    const TCase cases[] = {
        {D3DFMT_D24S8, true, false, 0x12345678u, 0x7FFFFF78u},
        {D3DFMT_D24S8, false, true, 0x12345678u, 0x123456ABu},
        {D3DFMT_D24S8, true, true, 0x12345678u, 0x7FFFFFABu},
        {D3DFMT_D24X4S4, true, true, 0x12345678u, 0x7FFFFF7Bu},
        {D3DFMT_D32, true, false, 0x12345678u, 0x7FFFFFFFu},
        {D3DFMT_D32F_LOCKABLE, true, true, 0x12345678u, 0x3F000000u},
        {D3DFMT_D32F_LOCKABLE, false, true, 0x12345678u, 0x12345678u},
        {D3DFMT_D16, true, false, 0x1234u, 0x7FFFu},
        {D3DFMT_D16, false, true, 0x1234u, 0x1234u},
        {D3DFMT_D15S1, true, true, 0x1234u, 0x3FFFu},
    };
    constexpr UINT SIZE = 4;
    // Right and bottom are exclusive: columns 1 and 2 of rows 1 to 3 are filled. Uncleared pixels
    // lie on every side but the bottom, so an overrun to the left, right or top is noticed.
    const RECT area{1, 1, 3, 4};
    for (const TCase& c : cases)
    {
        // Made directly with no device behind it, so the fill can be tested apart from Clear and
        // its checks.
        CSurface surface(nullptr, SIZE, SIZE, c.format, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL,
                         true);
        const u32 bytes = GetFormatInfo(c.format).bytes;
        for (size_t at = 0; at < surface.mMemory.size(); at += bytes)
        {
            // Copies just the bytes of one pixel, so the same loop serves 16-bit and 32-bit
            // formats.
            std::memcpy(&surface.mMemory[at], &c.before, bytes);
        }
        FillSurfaceDepth(&surface, area, c.depth, 0.5f, c.stencil, 0xAB);
        for (UINT y = 0; y < SIZE; ++y)
        {
            for (UINT x = 0; x < SIZE; ++x)
            {
                // Starts at zero because a 16-bit pixel fills only two of the four bytes, and the
                // comparison uses all of them.
                u32 value = 0;
                std::memcpy(&value, &surface.mMemory[y * surface.mPitch + x * bytes], bytes);
                const bool inside = LONG(x) >= area.left && LONG(x) < area.right &&
                                    LONG(y) >= area.top && LONG(y) < area.bottom;
                EXPECT_EQ(value, inside ? c.after : c.before)
                    << "format " << c.format << " at " << x << ", " << y;
            }
        }
    }
}

TEST_F(NullAdapterTest, ClearingAStencilThatIsNotThereIsRefused)
{
    D3DPRESENT_PARAMETERS parameters = WindowedParameters();
    parameters.AutoDepthStencilFormat = D3DFMT_D16;
    MakeDevice(parameters);
    // D16 has no stencil bits. The whole call is refused, not reduced to its depth part, which
    // would succeed alone as the next call shows.
    EXPECT_EQ(mDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(mDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    // With no depth surface bound, even a plain depth clear has nothing to work on.
    mDevice->SetDepthStencilSurface(nullptr);
    EXPECT_EQ(mDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
}

// Draws the path from a texture used as target, through a copy in system memory, to pixels that
// can be read. The target itself lies in the default pool and is not dynamic, so it cannot be
// locked directly.
TEST_F(NullAdapterTest, RenderTargetsAndTheirDataCopies)
{
    MakeDevice();
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(mDevice->CreateTexture(16, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                     D3DPOOL_DEFAULT, &texture, nullptr),
              D3D_OK);
    IDirect3DSurface9* level = nullptr;
    texture->GetSurfaceLevel(0, &level);
    ASSERT_EQ(mDevice->SetRenderTarget(0, level), D3D_OK);
    D3DVIEWPORT9 viewport{};
    // Setting target 0 resets the viewport to the size of the new target, so the clear that
    // follows covers all of it.
    mDevice->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 16u);
    EXPECT_EQ(viewport.Height, 8u);
    mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80402010u, 1.0f, 0);
    IDirect3DSurface9* copy = nullptr;
    // Same size and format as the target, in system memory, as GetRenderTargetData requires.
    ASSERT_EQ(mDevice->CreateOffscreenPlainSurface(16, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                                   nullptr),
              D3D_OK);
    ASSERT_EQ(mDevice->GetRenderTargetData(level, copy), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Here the alpha of 0x80 survives, since A8R8G8B8 stores it, unlike the X8R8G8B8 back buffer.
    EXPECT_EQ(static_cast<const u32*>(locked.pBits)[5], 0x80402010u);
    copy->UnlockRect();
    // Target 0 can be replaced but never removed, and a replacement must have been created as a
    // render target, which the plain copy was not.
    EXPECT_EQ(mDevice->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(mDevice->SetRenderTarget(0, copy), D3DERR_INVALIDCALL);
    IDirect3DSurface9* backBuffer = nullptr;
    mDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    // Takes the texture's level off the device before it is released, so that the device no longer
    // keeps it.
    mDevice->SetRenderTarget(0, backBuffer);
    backBuffer->Release();
    copy->Release();
    level->Release();
    EXPECT_EQ(texture->Release(), 0u);
}

TEST_F(NullAdapterTest, FrontBufferDataIsTheLastPresentedFrame)
{
    MakeDevice();
    mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(1, 2, 3), 1.0f, 0);
    ASSERT_EQ(mDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Drawn but not presented, so this colour must not appear in the front buffer data.
    mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(9, 9, 9), 1.0f, 0);
    IDirect3DSurface9* capture = nullptr;
    ASSERT_EQ(mDevice->CreateOffscreenPlainSurface(WIDTH, HEIGHT, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH,
                                                   &capture, nullptr),
              D3D_OK);
    ASSERT_EQ(mDevice->GetFrontBufferData(0, capture), D3D_OK);
    D3DLOCKED_RECT locked{};
    capture->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    // Index WIDTH + 1 is the pixel at x 1, y 1. It shows the colour of the presented frame, with
    // alpha opaque.
    EXPECT_EQ(static_cast<const u32*>(locked.pBits)[WIDTH + 1], 0xFF010203u);
    capture->UnlockRect();
    capture->Release();
    EXPECT_EQ(D3D9GetCounters(mDevice).presents, 1u);
}

// ---- Lost device ----

TEST_F(NullAdapterTest, ALostDeviceAnswersLostThenNotResetUntilReset)
{
    MakeDevice();
    // The 2 is how many times TestCooperativeLevel says "lost" before it changes to "not reset".
    // The Present in between does not use one up.
    D3D9ForceDeviceLost(mDevice, 2);
    EXPECT_EQ(mDevice->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(mDevice->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(mDevice->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(mDevice->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(mDevice->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Draws while lost succeed and draw nothing.
    mDevice->BeginScene();
    const float triangle[9] = {};
    mDevice->SetFVF(D3DFVF_XYZ);
    EXPECT_EQ(mDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, 12), D3D_OK);
    mDevice->EndScene();
    // The draw reported success, but a lost device does not count it, so callers can finish their
    // frame without special handling.
    EXPECT_EQ(D3D9GetCounters(mDevice).drawCalls, 0u);

    D3D9SetResetFailures(mDevice, 1);
    // Reset with the parameters in use keeps the device as it was, apart from its state.
    D3DPRESENT_PARAMETERS parameters = D3D9GetPresentParameters(mDevice);
    EXPECT_EQ(mDevice->Reset(&parameters), D3DERR_DEVICELOST);
    // A failed Reset leaves the device waiting for another attempt, so a caller can simply try
    // again.
    EXPECT_EQ(mDevice->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(mDevice->Reset(&parameters), D3D_OK);
    EXPECT_EQ(mDevice->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(mDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // The counters outlive the Reset. Only the last Present counts, as the one on the lost device
    // failed.
    const TD3D9Counters counters = D3D9GetCounters(mDevice);
    EXPECT_EQ(counters.resets, 1u);
    EXPECT_EQ(counters.failedResets, 1u);
    EXPECT_EQ(counters.presents, 1u);
}

// Releases the held resources step by step and shows that Reset is refused as long as even one is
// left.
TEST_F(NullAdapterTest, ResetWaitsForEveryDefaultPoolResourceToBeReleased)
{
    MakeDevice();
    IDirect3DVertexBuffer9* managed = MakeVertexBuffer(64, D3DPOOL_MANAGED);
    IDirect3DVertexBuffer9* stream = MakeVertexBuffer(64, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC);
    IDirect3DTexture9* target = nullptr;
    mDevice->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                           &target, nullptr);
    IDirect3DSurface9* backBuffer = nullptr;
    mDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    mDevice->SetStreamSource(0, stream, 0, 12);
    mDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The dynamic buffer, the render target and the back buffer reference count; the managed
    // buffer does not. A back buffer reference is easy to forget, since nobody created it
    // explicitly.
    EXPECT_EQ(D3D9HeldDefaultPoolResources(mDevice), 3u);

    D3D9ForceDeviceLost(mDevice, 0);
    D3DPRESENT_PARAMETERS parameters = D3D9GetPresentParameters(mDevice);
    EXPECT_EQ(mDevice->Reset(&parameters), D3DERR_INVALIDCALL);
    target->Release();
    backBuffer->Release();
    // Two of the three are gone, but the test still holds the vertex buffer.
    EXPECT_EQ(mDevice->Reset(&parameters), D3DERR_INVALIDCALL);
    // Still bound to stream 0, but no longer held by the caller: Reset goes ahead and unbinds it.
    EXPECT_EQ(stream->Release(), 0u);
    EXPECT_EQ(D3D9HeldDefaultPoolResources(mDevice), 0u);
    // The earlier refusals did no harm: the same call works as soon as nothing is held.
    ASSERT_EQ(mDevice->Reset(&parameters), D3D_OK);
    DWORD cull = 0;
    mDevice->GetRenderState(D3DRS_CULLMODE, &cull);
    // Reset puts states back to their defaults, so the setting from before is lost and the caller
    // has to apply its states again.
    EXPECT_EQ(cull, DWORD(D3DCULL_CCW));
    IDirect3DVertexBuffer9* bound = reinterpret_cast<IDirect3DVertexBuffer9*>(1);
    UINT offset = 0;
    UINT stride = 0;
    mDevice->GetStreamSource(0, &bound, &offset, &stride);
    EXPECT_EQ(bound, nullptr);
    // Managed resources live through it untouched.
    void* data = nullptr;
    EXPECT_EQ(managed->Lock(0, 0, &data, 0), D3D_OK);
    managed->Unlock();
    managed->Release();
}

// Resets a device that was never lost, which is how a change of size or depth buffer is made.
TEST_F(NullAdapterTest, ResetCanChangeTheBackBuffer)
{
    MakeDevice();
    D3DPRESENT_PARAMETERS parameters = WindowedParameters();
    parameters.BackBufferWidth = 32;
    parameters.BackBufferHeight = 16;
    // Leaves the new setup without a depth surface, which also changes the default of the depth
    // test state.
    parameters.EnableAutoDepthStencil = FALSE;
    ASSERT_EQ(mDevice->Reset(&parameters), D3D_OK);
    D3DVIEWPORT9 viewport{};
    mDevice->GetViewport(&viewport);
    // The viewport follows the new back buffer, not the 64 pixels from before.
    EXPECT_EQ(viewport.Width, 32u);
    DWORD zEnable = 1;
    mDevice->GetRenderState(D3DRS_ZENABLE, &zEnable);
    EXPECT_EQ(zEnable, DWORD(D3DZB_FALSE));
    IDirect3DSurface9* depth = reinterpret_cast<IDirect3DSurface9*>(1);
    // Having no depth surface is reported as "not found", and the output is still set to null.
    EXPECT_EQ(mDevice->GetDepthStencilSurface(&depth), D3DERR_NOTFOUND);
    EXPECT_EQ(depth, nullptr);
}

// Releasing the device in the wrong order must not break resources that are still held. They keep
// their memory and can be locked, but no longer lead back to a device.
TEST_F(NullAdapterTest, ResourcesOutliveTheirDevice)
{
    MakeDevice();
    IDirect3DVertexBuffer9* leaked = MakeVertexBuffer(64, D3DPOOL_MANAGED);
    IDirect3DTexture9* texture = nullptr;
    mDevice->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
    // The texture is bound when the device goes away, so the device has to give up its binding
    // without freeing what the test still holds.
    mDevice->SetTexture(0, texture);
    // Zero although two resources are alive: they do not hold the device.
    EXPECT_EQ(mDevice->Release(), 0u);
    // Keeps teardown from releasing the device a second time.
    mDevice = nullptr;
    void* data = nullptr;
    EXPECT_EQ(leaked->Lock(0, 0, &data, 0), D3D_OK);
    leaked->Unlock();
    IDirect3DDevice9* gone = nullptr;
    // The resource must know that its device is gone and refuse, rather than hand out a dangling
    // pointer.
    EXPECT_EQ(leaked->GetDevice(&gone), D3DERR_INVALIDCALL);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    texture->UnlockRect(0);
    EXPECT_EQ(leaked->Release(), 0u);
    EXPECT_EQ(texture->Release(), 0u);
}
} // namespace
