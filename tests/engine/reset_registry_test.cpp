// Presenting and the lost device on the null adapter: a lost Present, the recovery that releases
// and re-creates the registered resources once however often the reset is tried, dynamic
// textures coming back empty while managed ones are untouched, vertex-buffer holders cleared
// while released, and what the registry reports of what was left in it.
#include "engine/device.h"
#include "engine/texture.h"
#include "engine/vertex_buffer_store.h"
#include "log_capture.h"
#include "null_device_fixture.h"
#include "platform/d3dx9/d3dx9core.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace
{
// Counts what the registry tells it.
class TCountingFont : public ID3DXFont
{
public:
    // The font is a plain member or local variable, so the reference calls count nothing and can
    // never delete it.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT OnLostDevice() override
    {
        ++mLost;
        return D3D_OK;
    }
    HRESULT OnResetDevice() override
    {
        ++mReset;
        return D3D_OK;
    }
    HDC GetDC() override { return nullptr; }
    INT DrawTextW(ID3DXSprite*, const char16_t*, INT, RECT*, DWORD, D3DCOLOR) override { return 0; }
    INT DrawTextA(ID3DXSprite*, const char*, INT, RECT*, DWORD, D3DCOLOR) override { return 0; }
    int mLost = 0;
    int mReset = 0;
};

// Puts a counting font in the device's registry, so a test can tell how often resources were
// released (mLost) and re-created (mReset) while it drives the loss and recovery through Present.
class ResetRegistryTest : public test::NullDeviceTest
{
protected:
    void SetUp() override
    {
        MakeDevice();
        mDevice->mResetRegistry.mFonts.Add(&mFont);
    }
    void TearDown() override
    {
        // Taken out before the base class tears down, so the registry is not left with a pointer
        // to this fixture's member; a registry that ends with fonts in it reports them.
        mDevice->mResetRegistry.mFonts.RemoveValue(&mFont);
        test::NullDeviceTest::TearDown();
    }

    // A 4 x 4 image of one byte value, given its Direct3D texture.
    CVTexture* MakeImage(u32 flags, u8 fill)
    {
        CVTexture* texture = new CVTexture{};
        texture->Create(4, 4, ePixelFormat8888);
        memset(texture->mPixels, fill, 4 * 4 * 4);
        // The flags must be in place before the device makes the texture, because they decide
        // whether it is dynamic and whether it is listed in the registry.
        texture->mFlags = flags;
        mDevice->CreateTexture(texture, false);
        return texture;
    }
    // MakeImage fills all the bytes with one value, so the first byte is enough to tell whether
    // the picture survived.
    static u8 FirstTexel(CVTexture* texture)
    {
        D3DLOCKED_RECT locked;
        EXPECT_TRUE(CVDevice::LockTexture(texture, 0, &locked));
        u8 value = *static_cast<const u8*>(locked.pBits);
        texture->mTexture->UnlockRect(0);
        return value;
    }
    static void Destroy(CVTexture* texture)
    {
        // Free gives up the Direct3D texture and takes its entries off the registry's list; the
        // struct itself came from new in MakeImage.
        texture->Free();
        delete texture;
    }

    TCountingFont mFont;
};

TEST_F(ResetRegistryTest, LostPresentMarksTheDeviceAndReturns)
{
    // The number is how many later calls still find the device lost before a reset may be tried.
    // With 2, the first Present meets the loss and the second uses up one of the two, so no reset
    // is attempted here.
    D3D9ForceDeviceLost(D3D(), 2);
    mDevice->Present();
    EXPECT_EQ(mDevice->mDeviceLost, 1);
    mDevice->Present(); // still lost: nothing released yet
    EXPECT_EQ(mFont.mLost, 0);
    EXPECT_EQ(mDevice->mDeviceLost, 1);
}

TEST_F(ResetRegistryTest, FailedResetIsRetriedWithoutASecondRelease)
{
    test::LogCapture log;
    D3D9ForceDeviceLost(D3D(), 1);
    D3D9SetResetFailures(D3D(), 2);
    mDevice->Present(); // lost
    mDevice->Present(); // device lost answer
    for (int i = 0; i < 3; ++i)
    {
        mDevice->Present(); // two failed resets, then the good one
    }
    EXPECT_EQ(mDevice->mDeviceLost, 0);
    // Three resets were tried, but the resources were let go only before the first, and re-created
    // only after the one that worked.
    EXPECT_EQ(mFont.mLost, 1);
    EXPECT_EQ(mFont.mReset, 1);
    EXPECT_EQ(D3D9GetCounters(D3D()).resets, 1u);
    EXPECT_EQ(D3D9GetCounters(D3D()).failedResets, 2u);
    EXPECT_TRUE(log.Has("Rebuilding the Device...."));
    EXPECT_TRUE(log.Has("SUCCESS!!!! Rebuilding the Device...."));
    EXPECT_EQ(mDevice->mResetRegistry.mReleased, 0);
}

TEST_F(ResetRegistryTest, TwoLossesReleaseAndRecreateOnce)
{
    // With 0 the next Present may try a reset straight away.
    D3D9ForceDeviceLost(D3D(), 0);
    mDevice->Present();
    D3D9ForceDeviceLost(D3D(), 0); // lost again before the device could be reset
    D3D9SetResetFailures(D3D(), 1);
    mDevice->Present(); // released, reset fails
    mDevice->Present(); // reset succeeds
    EXPECT_EQ(mFont.mLost, 1);
    EXPECT_EQ(mFont.mReset, 1);
    EXPECT_EQ(mDevice->mDeviceLost, 0);
}

TEST_F(ResetRegistryTest, DynamicTexturesComeBackEmptyManagedOnesUntouched)
{
    CVTexture* dynamic = MakeImage(eTextureDynamic, 0x5A);
    CVTexture* managed = MakeImage(0, 0x6B);
    IDirect3DTexture9* managedBefore = managed->mTexture;
    ASSERT_EQ(FirstTexel(dynamic), 0x5A);
    // Only the dynamic texture is listed. Direct3D keeps a system-memory copy of managed ones and
    // restores them itself.
    ASSERT_EQ(mDevice->mResetRegistry.mTextures.NumElements(), 1u);

    D3D9ForceDeviceLost(D3D(), 0);
    mDevice->Present();
    mDevice->Present();
    ASSERT_EQ(mDevice->mDeviceLost, 0);

    ASSERT_NE(dynamic->mTexture, nullptr);
    // The new texture is not filled from the old picture, so whoever owns a dynamic texture must
    // write it again after a reset.
    EXPECT_NE(FirstTexel(dynamic), 0x5A);
    D3DSURFACE_DESC desc;
    dynamic->mTexture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(desc.Usage & D3DUSAGE_DYNAMIC, static_cast<DWORD>(D3DUSAGE_DYNAMIC));
    // The same pointer as before shows the managed texture was kept, not made afresh with equal
    // contents.
    EXPECT_EQ(managed->mTexture, managedBefore);
    EXPECT_EQ(FirstTexel(managed), 0x6B);
    Destroy(dynamic);
    Destroy(managed);
    EXPECT_EQ(mDevice->mResetRegistry.mTextures.NumElements(), 0u);
}

TEST_F(ResetRegistryTest, DynamicRenderTargetIsListedTwiceAndMadeOnce)
{
    // Taken before the target exists, so the last check can show that everything made since is
    // gone.
    u32 held = D3D9HeldDefaultPoolResources(D3D());
    CVTexture* target = MakeImage(eTextureDynamic | eTextureRenderTarget, 1);
    // Each of the two flags adds an entry for the same texture. Re-creating must therefore make it
    // at the first entry and skip the second, and Free must remove both.
    EXPECT_EQ(mDevice->mResetRegistry.mTextures.NumElements(), 2u);
    D3D9ForceDeviceLost(D3D(), 0);
    mDevice->Present();
    mDevice->Present();
    EXPECT_EQ(mDevice->mDeviceLost, 0);
    Destroy(target);
    EXPECT_EQ(mDevice->mResetRegistry.mTextures.NumElements(), 0u);
    // The one texture made again was released by Free: no second one was left behind.
    EXPECT_EQ(D3D9HeldDefaultPoolResources(D3D()), held);
}

TEST_F(ResetRegistryTest, RegisteredBufferIsClearedWhileReleasedAndMadeAgain)
{
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(D3D()->CreateVertexBuffer(96, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFVF_XYZ,
                                        D3DPOOL_DEFAULT, &buffer, nullptr),
              D3D_OK);
    // The registry is given the address of the caller's pointer, so it can clear it on release and
    // store the new buffer in it later. The variable must stay in place for as long as it is
    // registered.
    CVDevice::RegisterVB(&mDevice->mResetRegistry, &buffer);
    D3D9ForceDeviceLost(D3D(), 0);
    D3D9SetResetFailures(D3D(), 1);
    mDevice->Present();
    mDevice->Present(); // released, reset failed
    EXPECT_EQ(buffer, nullptr);
    mDevice->Present();
    ASSERT_NE(buffer, nullptr);
    D3DVERTEXBUFFER_DESC desc;
    buffer->GetDesc(&desc);
    // The old buffer was gone by then, so size and format come from the description recorded when
    // it was registered.
    EXPECT_EQ(desc.Size, 96u);
    EXPECT_EQ(desc.FVF, static_cast<DWORD>(D3DFVF_XYZ));
    EXPECT_EQ(mDevice->ReleaseVB(&buffer), 0u);
    EXPECT_EQ(buffer, nullptr);
}

TEST_F(ResetRegistryTest, OwnerGivingBackABufferWhileReleasedDropsItsRecord)
{
    IDirect3DVertexBuffer9* buffer = nullptr;
    D3D()->CreateVertexBuffer(48, 0, D3DFVF_XYZ, D3DPOOL_DEFAULT, &buffer, nullptr);
    CVDevice::RegisterVB(&mDevice->mResetRegistry, &buffer);
    // Counts are compared with this one and not with a fixed number, as the device may have
    // buffers of its own registered.
    u32 records = mDevice->mResetRegistry.mVertexBuffers.NumElements();
    mDevice->mResetRegistry.ReleaseAll();
    // The pointer is already null here, so the record has to be found by the holder's address and
    // not by the buffer.
    mDevice->ReleaseVB(&buffer); // nothing left to release twice
    EXPECT_EQ(mDevice->mResetRegistry.mVertexBuffers.NumElements(), records - 1);
    mDevice->mResetRegistry.RecreateAll(mDevice);
    // With the record dropped, re-creating must not write a new buffer into a holder whose owner
    // has given it up.
    EXPECT_EQ(buffer, nullptr);
}

TEST_F(ResetRegistryTest, UnregisteredBufferIsReleasedAllTheSame)
{
    IDirect3DVertexBuffer9* buffer = nullptr;
    D3D()->CreateVertexBuffer(48, 0, D3DFVF_XYZ, D3DPOOL_DEFAULT, &buffer, nullptr);
    // Includes the buffer just made, hence one less after the release even though no record was
    // ever there.
    u32 held = D3D9HeldDefaultPoolResources(D3D());
    u32 records = mDevice->mResetRegistry.mVertexBuffers.NumElements();
    mDevice->ReleaseVB(&buffer);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(D3D9HeldDefaultPoolResources(D3D()), held - 1);
    EXPECT_EQ(mDevice->mResetRegistry.mVertexBuffers.NumElements(), records);
}

TEST_F(ResetRegistryTest, BufferWithoutADescriptionIsNotRegistered)
{
    test::LogCapture log;
    IDirect3DVertexBuffer9* none = nullptr;
    u32 records = mDevice->mResetRegistry.mVertexBuffers.NumElements();
    CVDevice::RegisterVB(&mDevice->mResetRegistry, &none);
    EXPECT_TRUE(log.Has("*** Failed to get VB Desc ***"));
    EXPECT_EQ(mDevice->mResetRegistry.mVertexBuffers.NumElements(), records);
}

TEST_F(ResetRegistryTest, RestoreAllAsksEveryVertexRangeForARefill)
{
    test::LogCapture log;
    TVertexRange* range = mDevice->AllocVB(D3DFVF_XYZ, 16);
    ASSERT_NE(range, nullptr);
    // Cleared by hand so that the 1 seen afterwards can only come from RestoreAll.
    range->mNeedsRefill = 0;
    mDevice->RestoreAll();
    EXPECT_EQ(range->mNeedsRefill, 1);
    EXPECT_TRUE(log.Has("RESTORE ALL"));
    mDevice->FreeVB(range);
}

TEST(ResetRegistryReportTest, LeftoversAreReported)
{
    test::LogCapture log;
    CVTexture texture{};
    texture.mWidth = 64;
    texture.mHeight = 32;
    texture.mFormat = ePixelFormat4444;
    TCountingFont font;
    {
        // The inner scope ends the registry's life, and its destructor writes the report. The
        // texture and font are declared outside so that they are still alive when it reads them.
        CVResetRegistry registry;
        registry.mTextures.Add(&texture);
        registry.mFonts.Add(&font);
        registry.mVertexBuffers.Add(TVBRecord{});
    }
    EXPECT_TRUE(log.Has("Still elements in VB"));
    EXPECT_TRUE(log.Has("DR: Tex 64 32 4444"));
    EXPECT_TRUE(log.Has("Still elements in Fonts"));
}
} // namespace
