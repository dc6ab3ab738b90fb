// The render device's creation on the null adapter: the full-screen format order at each depth,
// the depth-format lists and the stencil flag, hardware then software vertex processing, the
// bounded full-screen retries, the windowed path, the shared buffers and the teardown.
#include "engine/index_buffer_store.h"
#include "engine/texture_format.h"
#include "engine/vertex_buffer_store.h"
#include "null_device.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace
{
using test::CountInLog;
using test::FullScreenParams;
using test::NullConfig;
using test::NullDevice;
using test::WindowedParams;

// The order here is not the order of preference. The same list gives D24S8 when stencil is asked
// for and D32 when it is not, so the choice comes from the device's own lists.
const std::vector<D3DFORMAT> ALL_DEPTHS = {
    D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D15S1,        D3DFMT_D24FS8,       D3DFMT_D16,
    D3DFMT_D32,   D3DFMT_D24X8,   D3DFMT_D16_LOCKABLE, D3DFMT_D32F_LOCKABLE};

// Only these formats can be full-screen back buffers or adapter formats (the desktop takes the
// last of them), so the depth checks of the others fail.
TD3D9Config WithBackBuffers(std::vector<D3DFORMAT> formats)
{
    TD3D9Config config = NullConfig();
    // The last format is read before the list is moved away on the next line. The list must not be
    // empty, as back() has no meaning on an empty vector.
    config.desktopMode.Format = formats.back();
    config.backBufferFormats = std::move(formats);
    return config;
}

TD3D9Config WithDepths(std::vector<D3DFORMAT> formats)
{
    TD3D9Config config = NullConfig();
    // An empty list is allowed here and stands for an adapter that accepts no depth format at all.
    config.depthStencilFormats = std::move(formats);
    return config;
}

// One row of the back-buffer test: the depth asked for, what the adapter offers, and which format
// must win.
struct TFormatCase
{
    const char* name;
    u8 bitsPerPixel;
    std::vector<D3DFORMAT> backBuffers;
    D3DFORMAT expected; // unknown: the creation fails
};

// Named in the test list by its case name (a stable name for CTest).
void PrintTo(const TFormatCase& c, std::ostream* os)
{
    *os << c.name;
}

class DeviceFormatTest : public ::testing::TestWithParam<TFormatCase>
{
};

TEST_P(DeviceFormatTest, FullScreenFormatOrder)
{
    const TFormatCase& c = GetParam();
    // This only sets the adapter up; the device itself is made by Create on the next line.
    NullDevice device(WithBackBuffers(c.backBuffers));
    device.Create(FullScreenParams(c.bitsPerPixel));
    EXPECT_TRUE(device.Log().Has("MIS: Setting Disp Mode"));
    if (c.expected == D3DFMT_UNKNOWN)
    {
        EXPECT_EQ(device->mD3DDevice, nullptr);
        EXPECT_TRUE(device.Log().Has("Failed to set display mode\n"));
        // A failed creation has to put the global parameters back to zero, not leave the values it
        // was asked for.
        EXPECT_EQ(gDeviceParams.bitsPerPixel, 0);
        EXPECT_EQ(gDeviceParams.width, 0u);
        return;
    }
    ASSERT_NE(device->mD3DDevice, nullptr);
    // The chosen format is checked in the device's own field, in what Direct3D received and in the
    // parameters kept on the device, as the three must agree.
    EXPECT_EQ(device->mBackBufferFormat, c.expected);
    D3DPRESENT_PARAMETERS params = D3D9GetPresentParameters(device.D3D());
    EXPECT_EQ(params.BackBufferFormat, c.expected);
    EXPECT_EQ(params.BackBufferCount, 2u);
    EXPECT_EQ(params.SwapEffect, D3DSWAPEFFECT_FLIP);
    EXPECT_FALSE(params.Windowed);
    EXPECT_EQ(device->mPresentParams.BackBufferFormat, c.expected);
    EXPECT_EQ(gDeviceParams.bitsPerPixel, c.bitsPerPixel);
}

// Each case drops the format that won the one before, so the next in order has to be taken:
// R8G8B8, X8R8G8B8, then A8R8G8B8 at 32 bits, and R5G6B5, then X1R5G5B5 at 16. A depth of 16 does
// not fall back to a 32-bit format, and 24 fails even though R8G8B8 is on offer.
INSTANTIATE_TEST_SUITE_P(
    Depths, DeviceFormatTest,
    ::testing::Values(
        TFormatCase{
            "R8G8B8First", 32, {D3DFMT_R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8}, D3DFMT_R8G8B8},
        TFormatCase{"ThenX8R8G8B8", 32, {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8}, D3DFMT_X8R8G8B8},
        TFormatCase{"ThenA8R8G8B8", 32, {D3DFMT_A8R8G8B8}, D3DFMT_A8R8G8B8},
        TFormatCase{"R5G6B5First", 16, {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5}, D3DFMT_R5G6B5},
        TFormatCase{"ThenX1R5G5B5", 16, {D3DFMT_X1R5G5B5}, D3DFMT_X1R5G5B5},
        TFormatCase{"SixteenWithoutAFormat", 16, {D3DFMT_A8R8G8B8}, D3DFMT_UNKNOWN},
        TFormatCase{"TwentyFourFails", 24, {D3DFMT_R8G8B8, D3DFMT_X8R8G8B8}, D3DFMT_UNKNOWN}),
    [](const ::testing::TestParamInfo<TFormatCase>& info) { return info.param.name; });

// One row of the depth test. stencilAfter is the flag once the creation is over, which can differ
// from the stencil that was asked for.
struct TDepthCase
{
    const char* name;
    bool stencil;
    std::vector<D3DFORMAT> accepted;
    D3DFORMAT expected;
    bool stencilAfter;
};

// Named in the test list by its case name (a stable name for CTest).
void PrintTo(const TDepthCase& c, std::ostream* os)
{
    *os << c.name;
}

class DeviceDepthTest : public ::testing::TestWithParam<TDepthCase>
{
};

TEST_P(DeviceDepthTest, DepthFormatListsAndTheStencilFlag)
{
    const TDepthCase& c = GetParam();
    NullDevice device(WithDepths(c.accepted));
    device.Create(FullScreenParams(32, c.stencil));
    ASSERT_NE(device->mD3DDevice, nullptr);
    D3DPRESENT_PARAMETERS params = D3D9GetPresentParameters(device.D3D());
    EXPECT_EQ(params.AutoDepthStencilFormat, c.expected);
    // The flag is compared as a truth value, since only whether it is set matters here.
    EXPECT_EQ(gDeviceParams.stencil != 0, c.stencilAfter);
    // The flag is cleared before the presentation flags are made.
    EXPECT_EQ((params.Flags & D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL) != 0, c.stencilAfter);
}

// With stencil asked for and only D32 and D16 accepted, D16 is taken and the flag drops, because
// the format has no stencil bits. The last case shows the reverse: D15S1 is chosen from the other
// list and the flag stays off, although that format does have a stencil bit.
INSTANTIATE_TEST_SUITE_P(
    Lists, DeviceDepthTest,
    ::testing::Values(
        TDepthCase{"StencilPrefersD24S8", true, ALL_DEPTHS, D3DFMT_D24S8, true},
        TDepthCase{"FourthStencilFormatKeepsTheFlag",
                   true,
                   {D3DFMT_D16, D3DFMT_D24FS8},
                   D3DFMT_D24FS8,
                   true},
        TDepthCase{"D16ClearsTheFlag", true, {D3DFMT_D32, D3DFMT_D16}, D3DFMT_D16, false},
        TDepthCase{
            "LockableLastClearsTheFlag", true, {D3DFMT_D32F_LOCKABLE}, D3DFMT_D32F_LOCKABLE, false},
        TDepthCase{"NoStencilPrefersD32", false, ALL_DEPTHS, D3DFMT_D32, false},
        TDepthCase{"NoStencilTakesD15S1BeforeD24S8",
                   false,
                   {D3DFMT_D24S8, D3DFMT_D15S1},
                   D3DFMT_D15S1,
                   false}),
    [](const ::testing::TestParamInfo<TDepthCase>& info) { return info.param.name; });

TEST(DeviceTest, ChooseDepthFormatGivesUnknownWithoutACandidate)
{
    {
        // The inner scope destroys this device before the next one is made, because only one
        // device may exist at a time.
        NullDevice device;
        device.Create();
        ASSERT_NE(device->mD3DDevice, nullptr);
        // The format asked about need not be the one the device is running with; the choice
        // depends on the argument and on what the adapter accepts.
        EXPECT_EQ(device->ChooseDepthFormat(D3DFMT_R5G6B5), D3DFMT_D32);
    }
    NullDevice none(WithDepths({}));
    none.Create();
    // With nothing accepted, the result is the unknown format and not a guess, so callers can tell
    // that no format was found.
    EXPECT_EQ(none->ChooseDepthFormat(D3DFMT_X8R8G8B8), D3DFMT_UNKNOWN);
}

TEST(DeviceTest, ARetryRoundUsesTheListWithoutStencil)
{
    // Round one takes D16 from the stencil list and clears the flag; its device creation fails
    // twice (hardware, software), so round two chooses from the list without stencil: D32.
    TD3D9Config config = WithDepths({D3DFMT_D16, D3DFMT_D32});
    // Exactly one round's worth of failures, as a round makes two attempts. The third attempt is
    // round two's hardware one, and it succeeds.
    config.createDeviceFailures = 2;
    NullDevice device(config);
    device.Create(FullScreenParams(32, true));
    ASSERT_NE(device->mD3DDevice, nullptr);
    D3DPRESENT_PARAMETERS params = D3D9GetPresentParameters(device.D3D());
    EXPECT_EQ(params.AutoDepthStencilFormat, D3DFMT_D32);
    // The discard flag follows the stencil flag, which round one already cleared, so it is absent
    // although the caller asked for stencil.
    EXPECT_EQ(params.Flags & D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL, 0u);
    // Only round one falls back to software, hence a single line.
    EXPECT_EQ(CountInLog("Failed HW VP - trying SW"), 1);
    EXPECT_TRUE(device.Log().Has("This device does not support the queried technique. "));
}

TEST(DeviceTest, FullScreenRetriesAreBounded)
{
    TD3D9Config config = NullConfig();
    // Far more failures than the rounds can use up, so only the bound on the rounds can end the
    // creation.
    config.createDeviceFailures = 1000;
    config.createDeviceResult = D3DERR_OUTOFVIDEOMEMORY;
    NullDevice device(config);
    device.Create(FullScreenParams(32));
    EXPECT_EQ(device->mD3DDevice, nullptr);
    EXPECT_EQ(CountInLog("Failed HW VP - trying SW"), static_cast<int>(DEVICE_CREATE_ROUNDS));
    // A round fails twice, in hardware and in software, but the error text is logged once per
    // round.
    EXPECT_EQ(CountInLog("Direct3D does not have enough display memory"),
              static_cast<int>(DEVICE_CREATE_ROUNDS));
    EXPECT_TRUE(device.Log().Has("Failed to set display mode\n"));
    EXPECT_EQ(gDeviceParams.bitsPerPixel, 0);
    EXPECT_FALSE(device.Log().Has("MIS: Done Init 3D Device"));
}

TEST(DeviceTest, PresentAfterAFailedCreationDoesNothing)
{
    TD3D9Config config = NullConfig();
    config.createDeviceFailures = 1000;
    NullDevice device(config);
    // A depth of 24 has no full-screen format, so this creation fails for that reason as well as
    // through the configured failures.
    device.Create(FullScreenParams(24));
    ASSERT_EQ(device->mD3DDevice, nullptr);
    // There is no Direct3D device to present with, so this must return without using the null
    // pointer and without marking the device as lost.
    device->Present();
    EXPECT_EQ(device->mD3DDevice, nullptr);
    EXPECT_FALSE(device->mDeviceLost);
}

TEST(DeviceTest, TheLastFormatIsTriedEvenWithoutADepthFormat)
{
    // No depth format pairs with any 32-bit format: A8R8G8B8 is still used, and a device the
    // adapter refuses ends the creation after the bounded rounds instead of looping for ever.
    NullDevice device(WithDepths({}));
    device.Create(FullScreenParams(32));
    EXPECT_EQ(device->mD3DDevice, nullptr);
    // A8R8G8B8 is the last of the 32-bit order, so the search passed over the two before it for
    // want of a depth format.
    EXPECT_EQ(device->mBackBufferFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(CountInLog("Failed HW VP - trying SW"), static_cast<int>(DEVICE_CREATE_ROUNDS));
    EXPECT_TRUE(device.Log().Has("Failed to set display mode\n"));
}

// One row of the vertex-processing test. hardwareResult is what the adapter answers to a hardware
// attempt, and swLogLines counts the fallback messages expected.
struct TVertexProcessingCase
{
    const char* name;
    bool forceSoftware;
    HRESULT hardwareResult;
    DWORD expectedProcessing;
    int swLogLines;
};

// Named in the test list by its case name (a stable name for CTest).
void PrintTo(const TVertexProcessingCase& c, std::ostream* os)
{
    *os << c.name;
}

class DeviceVertexProcessingTest : public ::testing::TestWithParam<TVertexProcessingCase>
{
};

TEST_P(DeviceVertexProcessingTest, HardwareThenSoftware)
{
    const TVertexProcessingCase& c = GetParam();
    TD3D9Config config = NullConfig();
    config.hardwareVertexProcessingResult = c.hardwareResult;
    NullDevice device(config);
    TDeviceParams params = FullScreenParams(32);
    params.softwareVertexProcessing = c.forceSoftware;
    device.Create(params);
    ASSERT_NE(device->mD3DDevice, nullptr);
    DWORD flags = D3D9GetBehaviorFlags(device.D3D());
    // Masking with both bits checks that the expected one is set and that the other is not.
    EXPECT_EQ(flags & (D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_SOFTWARE_VERTEXPROCESSING),
              c.expectedProcessing);
    EXPECT_NE(flags & D3DCREATE_MULTITHREADED, 0u);
    EXPECT_EQ(CountInLog("Failed HW VP - trying SW"), c.swLogLines);
}

// In the forced case the hardware attempt would have succeeded, yet software is used and the
// fallback line is logged once. That line therefore does not prove that a hardware attempt failed.
INSTANTIATE_TEST_SUITE_P(
    Paths, DeviceVertexProcessingTest,
    ::testing::Values(TVertexProcessingCase{"Hardware", false, D3D_OK,
                                            D3DCREATE_HARDWARE_VERTEXPROCESSING, 0},
                      TVertexProcessingCase{"HardwareFails", false, D3DERR_NOTAVAILABLE,
                                            D3DCREATE_SOFTWARE_VERTEXPROCESSING, 1},
                      TVertexProcessingCase{"SoftwareForcedStillLogs", true, D3D_OK,
                                            D3DCREATE_SOFTWARE_VERTEXPROCESSING, 1}),
    [](const ::testing::TestParamInfo<TVertexProcessingCase>& info) { return info.param.name; });

TEST(DeviceTest, WindowedUsesTheDesktopFormatAndNeverRetries)
{
    TD3D9Config config = NullConfig();
    // A 16-bit desktop differs from the 32-bit formats of the full-screen tests, so a match shows
    // that the format was taken from the desktop.
    config.desktopMode.Format = D3DFMT_R5G6B5;
    NullDevice device(config);
    device.Create(WindowedParams());
    ASSERT_NE(device->mD3DDevice, nullptr);
    EXPECT_TRUE(device.Log().Has("VoxtarInitStart Is Windowed"));
    EXPECT_FALSE(device.Log().Has("MIS: Setting Disp Mode"));
    EXPECT_EQ(device->mBackBufferFormat, D3DFMT_R5G6B5);
    D3DPRESENT_PARAMETERS params = device->mPresentParams;
    EXPECT_TRUE(params.Windowed);
    EXPECT_EQ(params.SwapEffect, D3DSWAPEFFECT_DISCARD);
    // Asked for as unknown and 0 x 0, filled in from the desktop and the window.
    EXPECT_EQ(params.BackBufferFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(params.BackBufferWidth, config.defaultWindowWidth);
    EXPECT_EQ(params.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_EQ(params.AutoDepthStencilFormat, D3DFMT_D32);
    // This device has to go before the next one is constructed, since two at once trip the
    // single-device assertion.
    device.Destroy();

    // Two failures (hardware and software) end a windowed creation; a third try would succeed.
    config.createDeviceFailures = 2;
    config.createDeviceResult = D3DERR_INVALIDCALL;
    NullDevice failing(config);
    failing.Create(WindowedParams());
    EXPECT_EQ(failing->mD3DDevice, nullptr);
    EXPECT_TRUE(failing.Log().Has("Failed to set display mode\n"));
    EXPECT_TRUE(failing.Log().Has("The method call is invalid. "));
    // One fallback line means one round. A second round would have used the third attempt and
    // succeeded.
    EXPECT_EQ(CountInLog("Failed HW VP - trying SW"), 1);
    // The flag was 1 on request, so 0 shows that the failed creation reset the parameters in the
    // windowed case too.
    EXPECT_EQ(gDeviceParams.windowed, 0);
}

TEST(DeviceTest, NoDirect3DObjectIsAFailedCreation)
{
    TD3D9Config config = NullConfig();
    // Here even the Direct3D object cannot be made, so the creation fails before there is an
    // adapter to ask about formats.
    config.failDirect3DCreate = true;
    NullDevice device(config);
    device.Create(FullScreenParams(32));
    EXPECT_EQ(device->mD3D, nullptr);
    EXPECT_EQ(device->mD3DDevice, nullptr);
    EXPECT_TRUE(device.Log().Has("Failed to set display mode\n"));
    EXPECT_EQ(gDeviceParams.bitsPerPixel, 0);
}

TEST(DeviceTest, StartUpLogAndCapabilities)
{
    TD3D9Config config = NullConfig();
    config.caps.MaxTextureWidth = 2048;
    config.caps.MaxTextureHeight = 1024;
    // The version macros put the major number above the minor one and a marker in the high word:
    // 0xFFFF for pixel shaders and 0xFFFE for vertex shaders. That makes 2.0 into 0xFFFF0200 and
    // 1.1 into 0xFFFE0101 in the checks below.
    config.caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
    config.caps.VertexShaderVersion = D3DVS_VERSION(1, 1);
    NullDevice device(config);
    device.Create(FullScreenParams(32));
    ASSERT_NE(device->mD3DDevice, nullptr);
    EXPECT_EQ(CVDevice::GetSystemDevice(), device.operator->());
    EXPECT_EQ(device->mMaxTextureWidth, 2048u);
    EXPECT_EQ(device->mMaxTextureHeight, 1024u);
    EXPECT_EQ(device->mPixelShaderVersion, 0xFFFF0200u);
    EXPECT_EQ(device->mVertexShaderVersion, 0xFFFE0101u);
    EXPECT_NE(device->mVertexDecs, nullptr);
    const std::string& log = test::LogCapture::Text();
    size_t at = 0;
    for (const char* line :
         {"VoxtarInitStart", "MIS: Found DD", "MIS: IsHW", "MIS: SetCoop", "MIS: Setting Disp Mode",
          "MIS: Done Init 3D Device", "MIS: SDRS", "MIS: Tex Enum", "MIS: Init Decal Render"})
    {
        // Each search starts where the last line was found, so the lines have to appear in this
        // order; other lines may stand between them.
        size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line;
        at = found;
    }
}

TEST(DeviceTest, SharedBuffersAndTheQuadIndexPattern)
{
    NullDevice device;
    device.Create();
    struct
    {
        IDirect3DVertexBuffer9* buffer;
        UINT size;
        DWORD fvf;
    } const buffers[] = {
        {device->mQuadVB, 213888, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1},
        {device->mSquadStreamA, 917504, 0},
        {device->mSquadStreamB, 196608, D3DFVF_XYZ},
    };
    for (const auto& b : buffers)
    {
        ASSERT_NE(b.buffer, nullptr);
        D3DVERTEXBUFFER_DESC desc = {};
        b.buffer->GetDesc(&desc);
        EXPECT_EQ(desc.Size, b.size);
        EXPECT_EQ(desc.FVF, b.fvf);
        EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
        EXPECT_EQ(desc.Usage, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY);
    }
    EXPECT_EQ(device->mResetRegistry.mVertexBuffers.NumElements(), 3u);
    // The record keeps the address of the device's field and not just the buffer, so the field
    // itself can be reached through the registry.
    EXPECT_EQ(device->mResetRegistry.mVertexBuffers[0].holder, &device->mQuadVB);

    TIndexRange* quads = device->mQuadIndexRange;
    ASSERT_NE(quads, nullptr);
    // Six indices for each of 2228 quads.
    EXPECT_EQ(quads->mCount, 13368u);
    EXPECT_EQ(quads->mStore->mFlags, INDEX_FLAG_16BIT);
    EXPECT_FALSE(quads->mLocked);
    void* data = nullptr;
    ASSERT_EQ(quads->mStore->mIndexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    // Offset and size 0 lock the whole store, so the range's start has to be added. It counts
    // indices, and the pointer is already typed as 16-bit.
    const u16* indices = static_cast<const u16*>(data) + quads->mStart;
    // The first two quads, one in the middle and the last one. The highest index is 4 * 2227 + 3 =
    // 8911, which fits in 16 bits.
    for (u32 q : {0u, 1u, 1000u, 2227u})
    {
        const u16 b = static_cast<u16>(4 * q);
        // Two triangles share the diagonal from the first corner to the third. For quad 1 the base
        // is 4 and the indices are 4, 6, 5, 4, 7, 6.
        const u16 want[6] = {b, static_cast<u16>(b + 2), static_cast<u16>(b + 1),
                             b, static_cast<u16>(b + 3), static_cast<u16>(b + 2)};
        for (u32 i = 0; i < 6; ++i)
        {
            EXPECT_EQ(indices[6 * q + i], want[i]) << "quad " << q << " index " << i;
        }
    }
    quads->mStore->mIndexBuffer->Unlock();
}

TEST(DeviceTest, TeardownRestoresTheParametersAndAllowsANewDevice)
{
    NullDevice device;
    device.Create(FullScreenParams(32, true));
    EXPECT_EQ(gDeviceParams.bitsPerPixel, 32);
    // Neither range is given back, so the teardown has to cope with ranges that are still
    // allocated.
    device->AllocVB(D3DFVF_XYZ, 10);
    device->AllocIB(0, 10);
    device.Destroy();
    EXPECT_EQ(CVDevice::GetSystemDevice(), nullptr);
    EXPECT_EQ(gDeviceParams.bitsPerPixel, 0);
    EXPECT_EQ(gDeviceParams.stencil, 0);
    EXPECT_EQ(gDeviceParams.multithreaded, 0);
    // The shared buffers left the registry through the device's own release.
    EXPECT_FALSE(device.Log().Has("Still elements in VB"));

    // The same holder makes a second device at another depth. Getting R5G6B5, the first of the
    // 16-bit order, shows that nothing of the 32-bit setup is left over.
    device.Create(FullScreenParams(16));
    EXPECT_NE(device->mD3DDevice, nullptr);
    EXPECT_EQ(device->mBackBufferFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(CVDevice::GetSystemDevice(), device.operator->());
}

TEST(DeviceTest, AcceptedTextureFormatsAreListedLastFirst)
{
    TD3D9Config config = NullConfig();
    config.textureFormats = {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A4R4G4B4};
    NullDevice device(config);
    device.Create();
    std::vector<u32> listed;
    // The list is singly linked and ends in null. It comes out as the reverse of the configured
    // order, so the format accepted last is at the head.
    for (const TTextureFormat* f = device->mTextureFormats; f; f = f->next)
    {
        listed.push_back(f->format);
    }
    EXPECT_EQ(listed, (std::vector<u32>{D3DFMT_A4R4G4B4, D3DFMT_R5G6B5, D3DFMT_A8R8G8B8}));
    EXPECT_EQ(device->mTextureFormats->alphaBits, 4u);
}

TEST(DeviceTest, ReleaseVBDropsTheRecordOfItsHolder)
{
    NullDevice device;
    device.Create();
    IDirect3DVertexBuffer9* mine = nullptr;
    // The buffer is made directly on Direct3D, so the device knows nothing of it until it is
    // registered by hand.
    ASSERT_EQ(device.D3D()->CreateVertexBuffer(240, D3DUSAGE_DYNAMIC, D3DFVF_XYZ, D3DPOOL_DEFAULT,
                                               &mine, nullptr),
              D3D_OK);
    // Registration takes the address of the pointer, so that variable has to stay alive for as
    // long as its record does.
    CVDevice::RegisterVB(&device->mResetRegistry, &mine);
    KernelArray<TVBRecord>& records = device->mResetRegistry.mVertexBuffers;
    ASSERT_EQ(records.NumElements(), 4u);
    // Only the holder was passed in, so the length, usage, format and pool must have been read
    // from the buffer. The three shared buffers come first, which puts this record at index 3.
    EXPECT_EQ(records[3].length, 240u);
    EXPECT_EQ(records[3].usage, D3DUSAGE_DYNAMIC);
    EXPECT_EQ(records[3].fvf, D3DFVF_XYZ);
    EXPECT_EQ(records[3].pool, static_cast<u32>(D3DPOOL_DEFAULT));
    // The result is the number of references left. The release also clears the caller's pointer
    // and drops its record, leaving the three shared buffers.
    EXPECT_EQ(device->ReleaseVB(&mine), 0u);
    EXPECT_EQ(mine, nullptr);
    EXPECT_EQ(records.NumElements(), 3u);
    EXPECT_EQ(D3D9HeldDefaultPoolResources(device.D3D()), 3u);
}

// Each text is compared in full, with its trailing newline. A code that has no text of its own is
// printed in hexadecimal instead.
TEST(DeviceTest, LogD3DErrorTexts)
{
    struct
    {
        HRESULT result;
        const char* text;
    } const cases[] = {
        {D3DERR_NOTAVAILABLE, "This device does not support the queried technique. \n"},
        {D3DERR_OUTOFVIDEOMEMORY,
         "Direct3D does not have enough display memory to perform the operation. \n"},
        {D3DERR_DEVICELOST, "The device has been lost but cannot be reset at this time. "
                            "Therefore, rendering is not possible. \n"},
        {D3DERR_INVALIDCALL, "The method call is invalid. For example, a method's parameter may "
                             "have an invalid value. \n"},
        {static_cast<HRESULT>(0x8007000Eu), "Unknown Error 8007000E\n"},
    };
    for (const auto& c : cases)
    {
        // A new capture for each case keeps the earlier texts out, so the whole log can be
        // compared for equality.
        test::LogCapture log;
        LogD3DError(c.result);
        EXPECT_EQ(test::LogCapture::Text(), c.text);
    }
}

TEST(DeviceDeathTest, ASecondDeviceIsAnAssertion)
{
    NullDevice device;
    device.Create();
    // The statement runs in a child process, so the assertion ends that process only and the first
    // device lives on in this one.
    EXPECT_DEATH(CVDevice second(WindowedParams()), "ERROR\nmSingleDevice == NULL\n");
}
} // namespace
