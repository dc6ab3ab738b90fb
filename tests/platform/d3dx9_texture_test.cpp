// D3DX texture files on the null adapter: DDS textures and cube textures created from memory
// with their levels in place, top levels skipped, files refused, and surfaces and textures
// saved in their file formats; empty textures made with D3DX's defaults and filled from a
// function.
#include "common/test_support.h"
#include "null_adapter_fixture.h"
#include "platform/d3d9/d3d9_control.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/d3dx9/d3dx9tex.h"
#include "platform/d3dx9/dds_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <vector>

namespace
{
// A DDS file whose every byte of level data is the number of its face x 16 + level.
std::vector<u8> MakeDds(u32 edge, u32 format, u32 levels, bool cube)
{
    // The faces follow the header one after another, each with its levels from the largest to the
    // smallest, which is how a DDS file stores them. A plain texture goes through the same loop as
    // a single face 0, so its bytes are simply the level numbers.
    std::vector<u8> file = MakeDdsHeader(edge, edge, format, levels, cube);
    for (u32 face = 0; face < (cube ? DDS_CUBE_FACES : 1); ++face)
    {
        for (u32 level = 0; level < levels; ++level)
        {
            // Each level halves the edge, and a shift that reaches 0 is taken as 1: an edge of 16
            // gives 16, 8, 4, 2, 1.
            u32 size = edge >> level ? edge >> level : 1;
            // The fill value tells both face and level: face 5, level 1 is 81. Below 16 levels no
            // two pairs share a value, so a level copied from a wrong offset shows up in a single
            // byte.
            file.insert(file.end(), DdsLevelSize(format, size, size),
                        static_cast<u8>(face * 16 + level));
        }
    }
    return file;
}

// Each test gets a fresh device from SetUp and feeds it files built by MakeDds. Create loads such
// a file as a plain texture and FirstByte tells which of the file's levels ended up in a texture
// level. The tests release what they create themselves.
class D3dxTextureTest : public test::NullAdapterFixture
{
protected:
    // The base fixture is set up before the device is made. A fatal failure in MakeDevice ends
    // SetUp here, and GoogleTest then leaves out the test body, so the tests can use mDevice
    // without checking it.
    void SetUp() override
    {
        NullAdapterFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeDevice());
    }

    // Size, level count and format are left to the file. The managed pool is asked for because its
    // textures can be locked, which FirstByte needs. The mip filter is a parameter since it also
    // carries the number of top levels to skip. On success the caller owns the texture and has to
    // release it; info may be null.
    HRESULT Create(const std::vector<u8>& file, DWORD mipFilter, IDirect3DTexture9** texture,
                   D3DXIMAGE_INFO* info)
    {
        return D3DXCreateTextureFromFileInMemoryEx(
            mDevice, file.data(), static_cast<UINT>(file.size()), D3DX_DEFAULT, D3DX_DEFAULT,
            D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, mipFilter, 0, info,
            nullptr, texture);
    }

    // The first byte of a level, read back through a lock.
    static u8 FirstByte(IDirect3DTexture9* texture, u32 level)
    {
        D3DLOCKED_RECT locked;
        EXPECT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // One byte is enough because MakeDds fills a whole level with one value, so neither pitch
        // nor format matters. It is copied out before the unlock, as the pointer is good only
        // while the level is locked.
        u8 value = *static_cast<const u8*>(locked.pBits);
        texture->UnlockRect(level);
        return value;
    }
};

TEST_F(D3dxTextureTest, ImageInformationOfTheFile)
{
    // Seven levels are the whole chain of a 64 edge: 64, 32, 16, 8, 4, 2, 1.
    std::vector<u8> file = MakeDds(64, DDS_FORMAT_DXT5, 7, false);
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(file.data(), static_cast<UINT>(file.size()), &info),
              D3D_OK);
    EXPECT_EQ(info.Width, 64u);
    EXPECT_EQ(info.Height, 64u);
    EXPECT_EQ(info.MipLevels, 7u);
    EXPECT_EQ(info.Format, D3DFMT_DXT5);
    EXPECT_EQ(info.ResourceType, D3DRTYPE_TEXTURE);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);
    // This text does not begin with the DDS signature, so it has to be refused as invalid data.
    const char notDds[] = "BM not a dds file at all, just some bytes of text";
    EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(notDds, sizeof(notDds), &info), D3DXERR_INVALIDDATA);
}

TEST_F(D3dxTextureTest, EveryFormatLoadsWithItsWholeMipChain)
{
    for (u32 format :
         {DDS_FORMAT_A8R8G8B8, DDS_FORMAT_X8R8G8B8, DDS_FORMAT_R5G6B5, DDS_FORMAT_A1R5G5B5,
          DDS_FORMAT_A4R4G4B4, DDS_FORMAT_DXT1, DDS_FORMAT_DXT3, DDS_FORMAT_DXT5})
    {
        IDirect3DTexture9* texture = nullptr;
        D3DXIMAGE_INFO info{};
        // The five levels of a 16 edge run down to 1x1, so for the DXT formats the last levels are
        // smaller than one 4x4 block and still need a whole block of data.
        ASSERT_EQ(Create(MakeDds(16, format, 5, false), D3DX_DEFAULT, &texture, &info), D3D_OK)
            << format;
        EXPECT_EQ(texture->GetLevelCount(), 5u);
        D3DSURFACE_DESC desc;
        texture->GetLevelDesc(0, &desc);
        // The file's format number is compared directly with the D3DFORMAT value, so the
        // DDS_FORMAT constants have to keep the same numbers as Direct3D.
        EXPECT_EQ(static_cast<u32>(desc.Format), format);
        EXPECT_EQ(desc.Width, 16u);
        for (u32 level = 0; level < 5; ++level)
        {
            EXPECT_EQ(FirstByte(texture, level), level) << format << " level " << level;
        }
        texture->Release();
    }
}

TEST_F(D3dxTextureTest, SkippedTopLevelsMakeTheTextureOfALowerLevel)
{
    std::vector<u8> file = MakeDds(2048, DDS_FORMAT_DXT1, 12, false);
    IDirect3DTexture9* texture = nullptr;
    D3DXIMAGE_INFO info{};
    // The skip count travels inside the mip filter argument. Two levels skipped turn the 2048 edge
    // into 512 and the 12 levels into 10, and the image information describes what is left, not
    // the file's own top level.
    ASSERT_EQ(Create(file, D3DX_SKIP_DDS_MIP_LEVELS(2, D3DX_FILTER_NONE), &texture, &info), D3D_OK);
    EXPECT_EQ(info.Width, 512u);
    EXPECT_EQ(info.Height, 512u);
    EXPECT_EQ(info.MipLevels, 10u);
    EXPECT_EQ(texture->GetLevelCount(), 10u);
    EXPECT_EQ(FirstByte(texture, 0), 2); // the file's third level
    texture->Release();

    // More skipped levels than the file has: its last level is kept.
    std::vector<u8> single = MakeDds(8, DDS_FORMAT_A8R8G8B8, 1, false);
    ASSERT_EQ(Create(single, D3DX_SKIP_DDS_MIP_LEVELS(3, D3DX_FILTER_NONE), &texture, &info),
              D3D_OK);
    EXPECT_EQ(info.Width, 8u);
    texture->Release();
}

TEST_F(D3dxTextureTest, RefusedFilesMakeNoTexture)
{
    // One byte short of its level data, the file has a valid header but cannot fill its only
    // level.
    std::vector<u8> cut = MakeDds(16, DDS_FORMAT_A8R8G8B8, 1, false);
    cut.resize(cut.size() - 1);
    // This file is complete, but it holds a cube, which the call for plain textures has to refuse.
    std::vector<u8> cube = MakeDds(8, DDS_FORMAT_A8R8G8B8, 1, true);
    for (const std::vector<u8>* file : {&cut, &cube})
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(Create(*file, D3DX_DEFAULT, &texture, nullptr), D3DXERR_INVALIDDATA);
        // The pointer was null before the call, so this shows that a refused file hands out no
        // texture.
        EXPECT_EQ(texture, nullptr);
    }
}

// A default-pool texture cannot be locked to be filled: the one made is released again, so
// nothing keeps the device from being reset.
TEST_F(D3dxTextureTest, TextureThatCannotBeFilledIsReleasedAndRefused)
{
    const std::vector<u8> plainFile = MakeDds(16, DDS_FORMAT_A8R8G8B8, 2, false);
    const std::vector<u8> cubeFile = MakeDds(8, DDS_FORMAT_A8R8G8B8, 2, true);
    IDirect3DTexture9* plain = nullptr;
    EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(
                  mDevice, plainFile.data(), static_cast<UINT>(plainFile.size()), D3DX_DEFAULT,
                  D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, D3DX_DEFAULT,
                  D3DX_DEFAULT, 0, nullptr, nullptr, &plain),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(plain, nullptr);
    IDirect3DCubeTexture9* cube = nullptr;
    EXPECT_EQ(D3DXCreateCubeTextureFromFileInMemoryEx(
                  mDevice, cubeFile.data(), static_cast<UINT>(cubeFile.size()), D3DX_DEFAULT,
                  D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                  nullptr, nullptr, &cube),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(cube, nullptr);
    D3DPRESENT_PARAMETERS params{};
    params.Windowed = TRUE;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    // Direct3D 9 refuses a reset while a default-pool resource is alive, so this one call checks
    // that neither the plain texture nor the cube was leaked.
    EXPECT_EQ(mDevice->Reset(&params), D3D_OK);
}

TEST_F(D3dxTextureTest, CubeTextureHasItsSixFaces)
{
    std::vector<u8> file = MakeDds(16, DDS_FORMAT_X8R8G8B8, 3, true);
    IDirect3DCubeTexture9* cube = nullptr;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemoryEx(
                  mDevice, file.data(), static_cast<UINT>(file.size()), D3DX_DEFAULT, D3DX_DEFAULT,
                  0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr,
                  &cube),
              D3D_OK);
    EXPECT_EQ(info.ResourceType, D3DRTYPE_CUBETEXTURE);
    EXPECT_EQ(cube->GetLevelCount(), 3u);
    for (u32 face = 0; face < DDS_CUBE_FACES; ++face)
    {
        D3DLOCKED_RECT locked;
        D3DCUBEMAP_FACES d3dFace = static_cast<D3DCUBEMAP_FACES>(face);
        // Level 1 is read instead of level 0 so that the byte proves both the face and the level:
        // face 0 gives 1 and face 5 gives 81. The loop index serves as the D3D face number, since
        // the file keeps its faces in that same order.
        ASSERT_EQ(cube->LockRect(d3dFace, 1, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        EXPECT_EQ(*static_cast<const u8*>(locked.pBits), face * 16 + 1);
        cube->UnlockRect(d3dFace, 1);
    }
    cube->Release();
}

TEST_F(D3dxTextureTest, SurfaceSavedAsTgaPngAndJpeg)
{
    test::TempFolder folder;
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(mDevice->CreateOffscreenPlainSurface(3, 2, D3DFMT_X8R8G8B8, D3DPOOL_SCRATCH, &surface,
                                                   nullptr),
              D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
    for (u32 row = 0; row < 2; ++row)
    {
        // Rows are found through the pitch, because a locked row may be longer than the 12 bytes
        // its three pixels take.
        u32* pixels = reinterpret_cast<u32*>(static_cast<u8*>(locked.pBits) + row * locked.Pitch);
        for (u32 x = 0; x < 3; ++x)
        {
            // Row and column each change a different colour byte, so swapped rows, columns or
            // channels would be noticed. The top byte stays 0, which lets the TGA check below see
            // that X8 is written as opaque.
            pixels[x] = 0x00102030u + row * 0x10000u + x;
        }
    }
    surface->UnlockRect();

    std::string tga = folder / "shot.tga";
    ASSERT_EQ(D3DXSaveSurfaceToFileA(tga.c_str(), D3DXIFF_TGA, surface, nullptr, nullptr), D3D_OK);
    std::string bytes = test::ReadWholeFile(tga);
    // The TGA header takes 18 bytes and the six pixels 4 bytes each, 42 in all, so the pixels are
    // stored uncompressed with nothing after them.
    ASSERT_EQ(bytes.size(), 18u + 3 * 2 * 4);
    EXPECT_EQ(bytes[2], 2);
    EXPECT_EQ(static_cast<u8>(bytes[12]), 3);
    EXPECT_EQ(static_cast<u8>(bytes[14]), 2);
    EXPECT_EQ(static_cast<u8>(bytes[16]), 32);
    EXPECT_EQ(static_cast<u8>(bytes[17]) & 0x20, 0x20); // top row first
    // Pixel (1, 1): blue, green, red, and X8 made opaque.
    const u8* p = reinterpret_cast<const u8*>(bytes.data()) + 18 + (3 + 1) * 4;
    // The pixel at (1, 1) is 0x00102030 + 0x10000 + 1 = 0x00112031, stored with its lowest byte
    // first.
    EXPECT_EQ(p[0], 0x31);
    EXPECT_EQ(p[1], 0x20);
    EXPECT_EQ(p[2], 0x11);
    EXPECT_EQ(p[3], 0xFF);

    std::string png = folder / "shot.png";
    ASSERT_EQ(D3DXSaveSurfaceToFileA(png.c_str(), D3DXIFF_PNG, surface, nullptr, nullptr), D3D_OK);
    // A PNG file starts with one byte that is not text, so the letters are looked for from the
    // second byte on.
    EXPECT_EQ(test::ReadWholeFile(png).substr(1, 3), "PNG");
    std::string jpg = folder / "shot.jpg";
    ASSERT_EQ(D3DXSaveSurfaceToFileA(jpg.c_str(), D3DXIFF_JPG, surface, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(static_cast<u8>(test::ReadWholeFile(jpg)[0]), 0xFF);
    EXPECT_FALSE(test::PathExists(jpg + ".tmp"));
    surface->Release();
}

TEST_F(D3dxTextureTest, CubeTextureSavedAsDdsReadsBackTheSame)
{
    test::TempFolder folder;
    // Two levels are fewer than the four of a full chain for an 8 edge, so the saved file has to
    // keep the texture's own level count.
    std::vector<u8> file = MakeDds(8, DDS_FORMAT_A8R8G8B8, 2, true);
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemoryEx(
                  mDevice, file.data(), static_cast<UINT>(file.size()), D3DX_DEFAULT, D3DX_DEFAULT,
                  0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                  nullptr, &cube),
              D3D_OK);
    std::string path = folder / "env.dds";
    // Another program writing the same file under the old shared temporary name does not stand
    // in the way, and nothing temporary is left beside the file.
    std::filesystem::create_directories(path + ".tmp");
    ASSERT_EQ(D3DXSaveTextureToFileA(path.c_str(), D3DXIFF_DDS, cube, nullptr), D3D_OK);
    std::string saved = test::ReadWholeFile(path);
    // The whole file is compared, header included, so the writer has to produce the very header
    // that MakeDdsHeader builds.
    EXPECT_EQ(std::vector<u8>(saved.begin(), saved.end()), file);
    // The two entries are env.dds and the env.dds.tmp folder made above; a temporary file left
    // behind would be a third.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                            std::filesystem::directory_iterator()),
              2);
    cube->Release();
}
} // namespace

namespace
{
TEST_F(D3dxTextureTest, RenderTargetCubeIsSavedThroughASystemMemoryCopy)
{
    test::TempFolder folder;
    IDirect3DCubeTexture9* cube = nullptr;
    // A default-pool render target cannot be locked directly, so saving has to take another way to
    // its pixels. Nothing was drawn into it, which is why only the parsed header fields are
    // checked below and no texel values.
    ASSERT_EQ(mDevice->CreateCubeTexture(8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                                         D3DPOOL_DEFAULT, &cube, nullptr),
              D3D_OK);
    std::string path = folder / "target.dds";
    ASSERT_EQ(D3DXSaveTextureToFileA(path.c_str(), D3DXIFF_DDS, cube, nullptr), D3D_OK);
    std::string saved = test::ReadWholeFile(path);
    TDdsImage image;
    std::string why;
    ASSERT_TRUE(ParseDdsFile(reinterpret_cast<const u8*>(saved.data()), saved.size(), &image, &why))
        << why;
    EXPECT_TRUE(image.cube);
    EXPECT_EQ(image.width, 8u);
    EXPECT_EQ(image.format, DDS_FORMAT_X8R8G8B8);
    cube->Release();
}
// The fill function of the tests: red from the texture coordinate's u, green from its v, blue
// from the texel's width, alpha from the caller's value.
void Gradient(D3DXVECTOR4* out, const D3DXVECTOR2* texCoord, const D3DXVECTOR2* texelSize,
              LPVOID data)
{
    *out = D3DXVECTOR4(texCoord->x, texCoord->y, texelSize->x, *static_cast<float*>(data));
}

TEST_F(D3dxTextureTest, CreatedTexturesTakeD3dxDefaults)
{
    // A level count of 0 or D3DX_DEFAULT means the full chain, counted on the longer side: 8x2
    // gives 8, 4, 2, 1, so four levels. An unknown format becomes A8R8G8B8. With both sides left
    // to the default the texture is 256x256, while a single missing side takes the other one's
    // size, so 0x32 becomes 32x32.
    const struct
    {
        UINT width, height, levels;
        D3DFORMAT format;
        UINT madeWidth, madeHeight, madeLevels;
        D3DFORMAT madeFormat;
    } cases[] = {
        {4, 4, 0, D3DFMT_A8R8G8B8, 4, 4, 3, D3DFMT_A8R8G8B8},
        {8, 2, D3DX_DEFAULT, D3DFMT_R5G6B5, 8, 2, 4, D3DFMT_R5G6B5},
        {16, 16, 2, D3DFMT_UNKNOWN, 16, 16, 2, D3DFMT_A8R8G8B8},
        {D3DX_DEFAULT, D3DX_DEFAULT, 1, D3DFMT_X8R8G8B8, 256, 256, 1, D3DFMT_X8R8G8B8},
        {0, 32, 1, D3DFMT_A8R8G8B8, 32, 32, 1, D3DFMT_A8R8G8B8},
    };
    for (const auto& c : cases)
    {
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(D3DXCreateTexture(mDevice, c.width, c.height, c.levels, 0, c.format,
                                    D3DPOOL_MANAGED, &texture),
                  D3D_OK);
        D3DSURFACE_DESC desc;
        texture->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Width, c.madeWidth);
        EXPECT_EQ(desc.Height, c.madeHeight);
        EXPECT_EQ(desc.Format, c.madeFormat);
        EXPECT_EQ(texture->GetLevelCount(), c.madeLevels);
        texture->Release();
    }
    EXPECT_EQ(D3DXCreateTexture(nullptr, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, nullptr),
              D3DERR_INVALIDCALL);
}

TEST_F(D3dxTextureTest, CreatedTexturesStayWithinTheDeviceMaximum)
{
    D3DCAPS9 caps;
    mDevice->GetDeviceCaps(&caps);
    IDirect3DTexture9* texture = nullptr;
    // A width of twice the maximum is cut down to the maximum and the call still succeeds, so
    // callers have to read the real size back from the texture.
    ASSERT_EQ(D3DXCreateTexture(mDevice, caps.MaxTextureWidth * 2, 8, 1, 0, D3DFMT_A8R8G8B8,
                                D3DPOOL_MANAGED, &texture),
              D3D_OK);
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, caps.MaxTextureWidth);
    texture->Release();
}

TEST_F(D3dxTextureTest, FillTextureWritesEveryTexelOfEveryLevel)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTexture(mDevice, 4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3D_OK);
    float alpha = 0.5f;
    // Gradient reads its last argument as a float without checking it, so the address of a live
    // float has to be passed.
    ASSERT_EQ(D3DXFillTexture(texture, Gradient, &alpha), D3D_OK);
    // Texel (x, y) of a w-wide level is red (x + 0.5) / w, green (y + 0.5) / w, blue 1 / w,
    // each rounded to the nearest of 255 steps.
    const struct
    {
        UINT level, x, y;
        // Texel (3, 1) of the 4-wide level 0 has red 3.5 / 4 x 255 = 223 (DF), green 1.5 / 4 x 255
        // = 96 (60) and blue 255 / 4 = 64 (40). Alpha is 127.5 rounded up to 80. On the 1x1 level
        // 2 the width of a texel is 1, so blue is full.
        D3DCOLOR expected;
    } texels[] = {
        {0, 0, 0, 0x80202040u}, {0, 3, 1, 0x80DF6040u}, {0, 1, 3, 0x8060DF40u},
        {1, 0, 0, 0x80404080u}, {1, 1, 1, 0x80BFBF80u}, {2, 0, 0, 0x808080FFu},
    };
    for (const auto& t : texels)
    {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(t.level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // The row is stepped by the pitch in bytes, and the texel is copied out with memcpy before
        // the level is unlocked.
        const u8* row = static_cast<const u8*>(locked.pBits) + t.y * locked.Pitch;
        u32 texel;
        memcpy(&texel, row + t.x * 4, sizeof(texel));
        texture->UnlockRect(t.level);
        EXPECT_EQ(texel, t.expected) << t.level << " " << t.x << " " << t.y;
    }
    texture->Release();
}

TEST_F(D3dxTextureTest, FillTexturePacksIntoTheTexturesFormatAndClamps)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTexture(mDevice, 1, 1, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &texture),
              D3D_OK);
    // The lambda captures nothing, so it converts to the plain function pointer that
    // D3DXFillTexture takes. Red lies above the 0 to 1 range and green below it.
    auto overBright = [](D3DXVECTOR4* out, const D3DXVECTOR2*, const D3DXVECTOR2*, LPVOID)
    { *out = D3DXVECTOR4(2.0f, -1.0f, 1.0f, 1.0f); };
    ASSERT_EQ(D3DXFillTexture(texture, overBright, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY);
    u16 pixel;
    memcpy(&pixel, locked.pBits, sizeof(pixel));
    texture->UnlockRect(0);
    // Clamped red is 31 in the top five bits (F800), green is 0 and blue is 31 in the low five
    // bits (001F), together F81F. Without clamping, the 2.0 and -1.0 could spill into neighbouring
    // channels.
    EXPECT_EQ(pixel, 0xF81Fu) << "red and blue full, green none";
    EXPECT_EQ(D3DXFillTexture(texture, nullptr, nullptr), D3DERR_INVALIDCALL);
    texture->Release();
}

TEST_F(D3dxTextureTest, FillTextureRefusesCompressedFormats)
{
    IDirect3DTexture9* texture = nullptr;
    // Creating the DXT1 texture succeeds. The fill function and its data are valid as well, so
    // only the compressed format can be the reason for the refusal.
    ASSERT_EQ(D3DXCreateTexture(mDevice, 4, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture),
              D3D_OK);
    float alpha = 1.0f;
    EXPECT_EQ(D3DXFillTexture(texture, Gradient, &alpha), D3DERR_INVALIDCALL);
    texture->Release();
}
} // namespace
