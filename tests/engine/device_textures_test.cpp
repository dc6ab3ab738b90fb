// Texture upload on the null adapter: the accepted formats listed from what the adapter takes,
// images given textures in the closest of them with their pixels copied or converted, render
// targets made without a copy and dynamic images entered in the reset registry.
#include "engine/device.h"
#include "engine/texture.h"
#include "engine/texture_format.h"
#include "null_device_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Tests make their own device, as many need an adapter that lacks one format, and share one image
// that must be freed while its device still exists.
class DeviceTexturesTest : public test::NullDeviceTest
{
protected:
    // Passing D3DFMT_UNKNOWN removes nothing, as it is not in the list, and so gives a device with
    // all eight formats.
    void MakeDeviceWithout(D3DFORMAT missing)
    {
        TD3D9Config config = D3D9DefaultConfig(eD3D9AdapterNull);
        config.textureFormats = {D3DFMT_R8G8B8,   D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8,
                                 D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
                                 D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4};
        std::erase(config.textureFormats, missing);
        MakeDevice(config);
    }
    void TearDown() override
    {
        // The image is freed before the base class takes the device down, because its texture and
        // any registry record belong to that device.
        mImage.Free();
        test::NullDeviceTest::TearDown();
    }
    // The byte count has to match width * height * bytes per pixel: the copy takes its length from
    // the vector, and a longer one would run past the image's pixels.
    void Fill(u32 width, u32 height, ePixelFormat format, const std::vector<u8>& pixels, u32 flags)
    {
        mImage.Create(width, height, format);
        memcpy(mImage.mPixels, pixels.data(), pixels.size());
        mImage.mFlags = flags;
    }
    // Valid only once the image has a texture, as the pointer is used without a check.
    D3DFORMAT MadeFormat()
    {
        D3DSURFACE_DESC desc;
        mImage.mTexture->GetLevelDesc(0, &desc);
        return desc.Format;
    }

    CVTexture mImage{};
};

TEST_F(DeviceTexturesTest, ListHoldsWhatTheAdapterAccepts)
{
    MakeDeviceWithout(D3DFMT_A4R4G4B4);
    u32 count = 0;
    for (TTextureFormat* f = mDevice->mTextureFormats; f != nullptr; f = f->next)
    {
        EXPECT_NE(f->format, static_cast<u32>(D3DFMT_A4R4G4B4));
        ++count;
    }
    // Eight formats were configured and one of them was removed.
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(mDevice->mTextureFormats->format, static_cast<u32>(D3DFMT_X4R4G4B4));
}

TEST_F(DeviceTexturesTest, ThreeByteImageIsConvertedIntoX8R8G8B8)
{
    MakeDeviceWithout(D3DFMT_UNKNOWN);
    Fill(1, 1, ePixelFormat888, {0x10, 0x20, 0x30}, 0);
    // With true the image gives up its pixels once they are in the texture; the calls below that
    // pass false keep them.
    mDevice->CreateTexture(&mImage, true);
    ASSERT_NE(mImage.mTexture, nullptr);
    EXPECT_EQ(MadeFormat(), D3DFMT_X8R8G8B8);
    EXPECT_EQ(mImage.mPixels, nullptr);
    D3DLOCKED_RECT locked;
    ASSERT_TRUE(CVDevice::LockTexture(&mImage, 0, &locked));
    u32 texel;
    memcpy(&texel, locked.pBits, 4);
    mImage.mTexture->UnlockRect(0);
    // The bytes 10, 20, 30 are read back as one little-endian value, so the first is the lowest:
    // 0x302010. The mask drops the unused top byte of X8R8G8B8.
    EXPECT_EQ(texel & 0x00FFFFFFu, 0x302010u);
}

TEST_F(DeviceTexturesTest, FormatsChosenForTheImagesCodes)
{
    // A missing format is replaced by a wider one: 4444 goes to A8R8G8B8, which keeps its alpha,
    // and 565 to X8R8G8B8, which needs none.
    const struct
    {
        D3DFORMAT missing;
        ePixelFormat code;
        D3DFORMAT made;
    } cases[] = {{D3DFMT_UNKNOWN, ePixelFormat8888, D3DFMT_A8R8G8B8},
                 {D3DFMT_A4R4G4B4, ePixelFormat4444, D3DFMT_A8R8G8B8},
                 {D3DFMT_R5G6B5, ePixelFormat565, D3DFMT_X8R8G8B8}};
    for (const auto& c : cases)
    {
        MakeDeviceWithout(c.missing);
        // Four pixels for a 2 by 2 image, at whatever size the code gives one pixel.
        Fill(2, 2, c.code, std::vector<u8>(4 * BytesPerPixel(c.code), 0x77), 0);
        mDevice->CreateTexture(&mImage, false);
        EXPECT_EQ(MadeFormat(), c.made) << std::hex << c.code;
        mImage.Free();
        // Called by hand so that the next case can make its own device. It runs once more after
        // the test, so it has to stand being repeated.
        TearDown();
    }
}

TEST_F(DeviceTexturesTest, RenderTargetGetsNoCopyAndIsRegistered)
{
    MakeDevice();
    Fill(4, 4, ePixelFormat8888, std::vector<u8>(64, 1), eTextureRenderTarget);
    mDevice->CreateTexture(&mImage, false);
    ASSERT_NE(mImage.mTexture, nullptr);
    // A texture that was never locked cannot have had the image copied into it.
    EXPECT_EQ(D3D9GetLockInfo(mImage.mTexture, 0).lockCount, 0u);
    EXPECT_NE(mImage.mPixels, nullptr);
    EXPECT_EQ(mDevice->mResetRegistry.mTextures.NumElements(), 1u);
    mImage.Free();
    // Freeing the image must also take its record away, or a later reset would work on a texture
    // that is gone.
    EXPECT_EQ(mDevice->mResetRegistry.mTextures.NumElements(), 0u);
}

TEST_F(DeviceTexturesTest, ImageWithATextureOrWithoutPixelsIsLeftAlone)
{
    MakeDevice();
    // The image is still blank here, with no pixels to upload, so no texture may be made.
    mDevice->CreateTexture(&mImage, true);
    EXPECT_EQ(mImage.mTexture, nullptr);
    Fill(2, 2, ePixelFormat8888, std::vector<u8>(16, 2), 0);
    mDevice->CreateTexture(&mImage, false);
    IDirect3DTexture9* first = mImage.mTexture;
    // This call would replace the texture and drop the pixels if it did anything. Both are
    // unchanged, so an image that already has a texture is skipped entirely.
    mDevice->CreateTexture(&mImage, true);
    EXPECT_EQ(mImage.mTexture, first);
    EXPECT_NE(mImage.mPixels, nullptr);
}
} // namespace
