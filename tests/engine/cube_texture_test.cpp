// Cube textures of the engine on the null adapter: LoadCubeTexture makes a managed cube with
// every face and level of the file from a game path, leaves the caller's pointer alone when the
// file is missing and needs the device; the cube render targets of the reset registry are
// released with the lost device and made again, as the registry says, after the reset.
#include "common/test_support.h"
#include "engine/device.h"
#include "engine/image_files.h"
#include "image_fixtures.h"
#include "null_device_fixture.h"

#include <gtest/gtest.h>

namespace
{
constexpr u32 CUBE_EDGE = 8;
constexpr u32 CUBE_LEVELS = 4;

class CubeTextureTest : public test::NullDeviceTest
{
protected:
    test::TempFolder mFolder;
    test::ScopedWorkingFolder mWorking{mFolder.Path()};
};

// The first byte of a face's level, read back through a lock.
u8 FirstByte(IDirect3DCubeTexture9* cube, u32 face, u32 level)
{
    D3DLOCKED_RECT locked;
    EXPECT_EQ(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), level, &locked, nullptr,
                             D3DLOCK_READONLY),
              D3D_OK);
    const u8 value = *static_cast<const u8*>(locked.pBits);
    cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), level);
    return value;
}

TEST_F(CubeTextureTest, LoadsEveryFaceAndLevelOfTheFile)
{
    MakeDevice();
    test::WriteImage(mFolder, "Data/Gfx/Water256.dds",
                     test::MakeDdsFile(CUBE_EDGE, DDS_FORMAT_A8R8G8B8, CUBE_LEVELS, true));
    IDirect3DCubeTexture9* cube = nullptr;
    LoadCubeTexture("DATA\\GFX\\water256.dds", &cube);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetLevelCount(), CUBE_LEVELS);
    D3DSURFACE_DESC desc;
    cube->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, CUBE_EDGE);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    for (u32 face = 0; face < DDS_CUBE_FACES; ++face)
    {
        for (u32 level = 0; level < CUBE_LEVELS; ++level)
        {
            EXPECT_EQ(FirstByte(cube, face, level), face * 16 + level) << face << " " << level;
        }
    }
    cube->Release();
}

TEST_F(CubeTextureTest, AMissingOrUnreadableFileLeavesThePointerAlone)
{
    MakeDevice();
    test::WriteImage(mFolder, "Data/Gfx/flat.dds",
                     test::MakeDdsFile(CUBE_EDGE, DDS_FORMAT_A8R8G8B8, 1));
    IDirect3DCubeTexture9* const untouched = reinterpret_cast<IDirect3DCubeTexture9*>(0x10);
    for (const char* name : {"DATA\\GFX\\missing.dds", "DATA\\GFX\\flat.dds"})
    {
        IDirect3DCubeTexture9* cube = untouched;
        LoadCubeTexture(name, &cube);
        EXPECT_EQ(cube, untouched) << name << ": a plain texture is no cube";
    }
}

TEST_F(CubeTextureTest, LoadingNeedsTheDevice)
{
    test::WriteImage(mFolder, "Data/Gfx/water256.dds",
                     test::MakeDdsFile(CUBE_EDGE, DDS_FORMAT_A8R8G8B8, 1, true));
    IDirect3DCubeTexture9* cube = nullptr;
    EXPECT_DEATH(LoadCubeTexture("DATA\\GFX\\water256.dds", &cube),
                 test::LiteralRegex("CVDevice::GetSystemDevice()"));
}

TEST_F(CubeTextureTest, RegisteredCubeTargetsAreReleasedWithTheDeviceAndMadeAgain)
{
    MakeDevice();
    IDirect3DCubeTexture9* environment = nullptr;
    ASSERT_EQ(D3D()->CreateCubeTexture(RESET_CUBE_EDGE, 1, D3DUSAGE_RENDERTARGET,
                                       mDevice->mBackBufferFormat, D3DPOOL_DEFAULT, &environment,
                                       nullptr),
              D3D_OK);
    mDevice->mResetRegistry.mCubeTargets.Add(&environment);
    D3D9ForceDeviceLost(D3D(), 0);
    mDevice->Present(); // the loss
    mDevice->Present(); // released, reset, made again
    EXPECT_EQ(mDevice->mDeviceLost, 0) << "the held cube would have kept Reset from succeeding";
    ASSERT_NE(environment, nullptr);
    EXPECT_EQ(environment->GetLevelCount(), 1u);
    D3DSURFACE_DESC desc;
    environment->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, RESET_CUBE_EDGE);
    EXPECT_EQ(desc.Height, RESET_CUBE_EDGE);
    EXPECT_EQ(desc.Usage, D3DUSAGE_RENDERTARGET);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(desc.Format, mDevice->mBackBufferFormat);
    IDirect3DSurface9* face = nullptr;
    EXPECT_EQ(environment->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Z, 0, &face), D3D_OK);
    EXPECT_EQ(D3D()->SetRenderTarget(0, face), D3D_OK) << "a face is a render target again";
    IDirect3DSurface9* back = nullptr;
    D3D()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    D3D()->SetRenderTarget(0, back);
    back->Release();
    face->Release();
    mDevice->mResetRegistry.mCubeTargets.RemoveValue(&environment);
    environment->Release();
}
} // namespace
