// The texture cache: keys shared by the TGA and DDS forms of a name, DDS before TGA, placeholders
// cached like good loads, square-only textures, purge levels, the folder stack, the loading pump,
// and DDS files that fit the device only after skipping their top levels.
#include "common/test_support.h"
#include "engine/texture.h"
#include "engine/texture_cache.h"
#include "image_fixtures.h"
#include "kernel/shell_state.h"
#include "log_capture.h"
#include "null_device_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Asks the texture cache for small generated images in a temporary working folder, then checks the
// texture returned and the entries left in the cache. The fixture starts the cache before each
// test and afterwards empties it, so entries, folders and the default level do not carry over.
// Tests that upload call MakeDevice first; the others pass true as the last argument of
// GetTexture, which leaves the pixels in memory. This counter is raised by the loading pump, which
// lets a test tell a load from a cache hit.
int gPumpCalls = 0;

class TextureCacheTest : public test::NullDeviceTest
{
protected:
    void SetUp() override
    {
        InitVoxtar();
        gPumpCalls = 0;
        gLoadingPump = []() { ++gPumpCalls; };
    }
    // The folder stack must be empty before ShutdownVoxtar, which asserts on it, so folders left
    // behind by a test that stopped early are popped here. The default level is a global that the
    // purge test changes, so it goes back to 0.
    void TearDown() override
    {
        PurgeTextures(PURGE_ALL_TEXTURES);
        while (gVoxtarTexCachePathStack->NumElements() > 0)
        {
            PopTexturePath();
        }
        ShutdownVoxtar();
        gLoadingPump = nullptr;
        gDefaultTextureLevel = 0;
        test::NullDeviceTest::TearDown();
    }
    void Write(const std::string& name, const std::string& bytes)
    {
        test::WriteImage(mFolder, name, bytes);
    }
    u32 Entries() const { return gVoxtarTexCache->NumElements(); }

    test::TempFolder mFolder;
    // Built from mFolder's path, so it must be declared after it; being destroyed first, it also
    // lets go of the folder before mFolder goes.
    test::ScopedWorkingFolder mWorking{mFolder.Path()};
};

TEST_F(TextureCacheTest, TgaAndDdsFormsOfANameShareOneEntry)
{
    MakeDevice();
    Write("Data/Tex/x.dds", test::MakeDdsFile(8, DDS_FORMAT_A8R8G8B8, 1));
    PushTexturePath("DATA\\TEX");
    CVTexture* dds = GetTexture("x.dds", 0, -1, false);
    // A hit despite the other case and extension: the key swaps the extension for TGA and is
    // compared without regard to case, while the entry's name stays as first requested.
    EXPECT_EQ(GetTexture("X.TGA", 0, -1, false), dds);
    EXPECT_EQ(Entries(), 1u);
    EXPECT_STREQ((*gVoxtarTexCache)[0].key, "DATA\\TEX\\x.TGA");
    EXPECT_STREQ((*gVoxtarTexCache)[0].name, "x.dds");
    PopTexturePath();
}

TEST_F(TextureCacheTest, DdsWinsOverTheTgaOfTheSameName)
{
    MakeDevice();
    Write("a.dds", test::MakeDdsFile(16, DDS_FORMAT_DXT1, 1));
    Write("a.tga", test::MakeTgaFile(4, 4, 9));
    CVTexture* texture = GetTexture("a.tga", 0, -1, false);
    // The two files differ in size so that the width tells which was read: 16 is the DDS, 4 would
    // be the TGA.
    EXPECT_EQ(texture->mWidth, 16u);
    EXPECT_NE(texture->mTexture, nullptr);
    EXPECT_EQ(texture->mPixels, nullptr);
    EXPECT_EQ(gPumpCalls, 1);
}

TEST_F(TextureCacheTest, SameFileWithAndWithoutAFolderIsTwoEntries)
{
    Write("Tex/b.tga", test::MakeTgaFile(2, 2, 1));
    Write("b.tga", test::MakeTgaFile(2, 2, 1));
    CVTexture* plain = GetTexture("b.tga", 0, -1, true);
    PushTexturePath("Tex");
    CVTexture* inFolder = GetTexture("b.tga", 0, -1, true);
    PopTexturePath();
    // The key comes from the folder and name, not the contents, so identical bytes still load
    // twice.
    EXPECT_NE(plain, inFolder);
    EXPECT_EQ(Entries(), 2u);
}

TEST_F(TextureCacheTest, MissingFileGivesOneCachedPlaceholder)
{
    CVTexture* missing = GetTexture("none.tga", 0, -1, true);
    EXPECT_EQ(missing->mWidth, PLACEHOLDER_IMAGE_SIZE);
    EXPECT_EQ(missing->mHeight, PLACEHOLDER_IMAGE_SIZE);
    // The repeat passes false without a device, which works because a hit returns the entry as it
    // is; the pump count stays at 1 for the same reason.
    EXPECT_EQ(GetTexture("NONE.tga", 0, -1, false), missing);
    EXPECT_EQ(Entries(), 1u);
    EXPECT_EQ(gPumpCalls, 1);
}

TEST_F(TextureCacheTest, UploadMakesAManagedTextureAndFreesThePixels)
{
    MakeDevice();
    Write("c.tga", test::MakeTgaFile(4, 4, 7));
    Write("d.tga", test::MakeTgaFile(4, 4, 7));
    CVTexture* uploaded = GetTexture("c.tga", 0, -1, false);
    ASSERT_NE(uploaded->mTexture, nullptr);
    EXPECT_EQ(uploaded->mPixels, nullptr);
    D3DSURFACE_DESC desc;
    uploaded->mTexture->GetLevelDesc(0, &desc);
    // Direct3D keeps its own system memory copy of a managed texture, so the cache can drop its
    // pixels after the upload.
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    CVTexture* kept = GetTexture("d.tga", 0, -1, true);
    EXPECT_EQ(kept->mTexture, nullptr);
    EXPECT_NE(kept->mPixels, nullptr);
}

TEST_F(TextureCacheTest, DdsThatCannotBeDecodedFallsBackToTheTga)
{
    MakeDevice();
    std::string broken = test::MakeDdsFile(8, DDS_FORMAT_A8R8G8B8, 1);
    // Half the file still holds the whole header but too little pixel data, so the failure comes
    // in decoding; f.dds fails too, and having no TGA beside it ends as the placeholder.
    broken.resize(broken.size() / 2);
    Write("e.dds", broken);
    Write("e.tga", test::MakeTgaFile(4, 4, 3));
    Write("f.dds", "DDS but nothing more");
    test::LogCapture log;
    EXPECT_EQ(GetTexture("e.tga", 0, -1, false)->mWidth, 4u);
    EXPECT_EQ(GetTexture("f.tga", 0, -1, false)->mWidth, PLACEHOLDER_IMAGE_SIZE);
    EXPECT_TRUE(log.Has("LoadD3DXTexture::Cannot read"));
}

TEST_F(TextureCacheTest, LargeDdsSkipsTopLevelsUntilItFitsTheDevice)
{
    MakeDevice();
    mDevice->mMaxTextureWidth = 512;
    mDevice->mMaxTextureHeight = 512;
    Write("big.dds", test::MakeDdsFile(2048, DDS_FORMAT_DXT1, 12));
    CVTexture* big = GetTexture("big.tga", 0, -1, false);
    // 2048 halves to 1024 and then 512, so two levels are skipped and 10 of the 12 remain, 512
    // down to 1.
    EXPECT_EQ(big->mWidth, 512u);
    EXPECT_EQ(big->mHeight, 512u);
    EXPECT_EQ(big->mTexture->GetLevelCount(), 10u);
}

TEST_F(TextureCacheTest, OnlyDxt3AndDxt5CountAsAlpha)
{
    MakeDevice();
    const struct
    {
        const char* name;
        u32 format;
        ePixelFormat expected;
    } cases[] = {{"g1.dds", DDS_FORMAT_DXT1, ePixelFormatUnknown},
                 {"g3.dds", DDS_FORMAT_DXT3, ePixelFormat8888},
                 {"g5.dds", DDS_FORMAT_DXT5, ePixelFormat8888},
                 {"g8.dds", DDS_FORMAT_A8R8G8B8, ePixelFormatUnknown}};
    for (const auto& c : cases)
    {
        Write(c.name, test::MakeDdsFile(8, c.format, 1));
        EXPECT_EQ(GetTexture(c.name, 0, -1, false)->mFormat, c.expected) << c.name;
    }
}

TEST_F(TextureCacheTest, NonSquareTextureStopsTheProgram)
{
    Write("wide.tga", test::MakeTgaFile(64, 32, 1));
    // The death check runs the request in a child process, so this process's cache is untouched.
    EXPECT_DEATH(GetTexture("wide.tga", 0, -1, true),
                 test::LiteralRegex("Texture wide.tga is a non-square texture."));
}

TEST_F(TextureCacheTest, PurgeFreesLevelsUpToTheGivenOne)
{
    // A level of -1 takes the default at the time of the request: u1 gets 1 from it and u2 asks
    // for 1 outright, while o1 and o2 end at 0 the same two ways. None of the files exist, as
    // placeholders carry levels too.
    gDefaultTextureLevel = 1;
    CVTexture* unit = GetTexture("u1.tga", 0, -1, true);
    CVTexture* unit2 = GetTexture("u2.tga", 0, 1, true);
    gDefaultTextureLevel = 0;
    GetTexture("o1.tga", 0, -1, true);
    GetTexture("o2.tga", 0, 0, true);
    PurgeTextures(0);
    ASSERT_EQ(Entries(), 2u);
    EXPECT_EQ((*gVoxtarTexCache)[0].texture, unit);
    EXPECT_EQ((*gVoxtarTexCache)[1].texture, unit2);
    EXPECT_EQ((*gVoxtarTexCache)[0].level, 1);
    PurgeTextures(1);
    EXPECT_EQ(Entries(), 0u);
    // Level 5 is above those purged so far, so PURGE_ALL_TEXTURES has to reach past any ordinary
    // level used here.
    GetTexture("o1.tga", 0, 5, true);
    PurgeTextures(PURGE_ALL_TEXTURES);
    EXPECT_EQ(Entries(), 0u);
}

TEST_F(TextureCacheTest, ReleaseTextureFreesOneEntryAndIgnoresStrangers)
{
    CVTexture* a = GetTexture("ra.tga", 0, -1, true);
    CVTexture* b = GetTexture("rb.tga", 0, -1, true);
    // Lives on the stack and was never cached, so ReleaseTexture must look the pointer up before
    // freeing anything.
    CVTexture stranger{};
    ReleaseTexture(&stranger);
    EXPECT_EQ(Entries(), 2u);
    ReleaseTexture(a);
    ASSERT_EQ(Entries(), 1u);
    EXPECT_EQ((*gVoxtarTexCache)[0].texture, b);
}

TEST_F(TextureCacheTest, FolderStackRestoresFoldersInOrder)
{
    PopTexturePath(); // empty: nothing changes
    EXPECT_STREQ(gTexturePath, "");
    PushTexturePath("DATA\\UI\\TEXTURES");
    PushTexturePath("DATA\\BATTLE\\UNITTEXTURES");
    char full[TEXTURE_PATH_SIZE];
    BuildTexturePath("man.tga", full);
    EXPECT_STREQ(full, "DATA\\BATTLE\\UNITTEXTURES\\man.tga");
    PopTexturePath();
    EXPECT_STREQ(gTexturePath, "DATA\\UI\\TEXTURES");
    PopTexturePath();
    EXPECT_STREQ(gTexturePath, "");
    PopTexturePath();
    EXPECT_STREQ(gTexturePath, "");
    // With no folder pushed the name is used alone, without a leading backslash.
    BuildTexturePath("man.tga", full);
    EXPECT_STREQ(full, "man.tga");
}

TEST_F(TextureCacheTest, LongNamesKeepTheirLastCharacters)
{
    // Of 280 characters the first 25 are dropped and the last 255 kept, so the extension survives
    // to be swapped for TGA.
    std::string full(280, 'a');
    full.replace(full.size() - 4, 4, ".dds");
    char key[TEX_CACHE_NAME_SIZE];
    MakeTextureCacheKey(full.c_str(), key);
    std::string expected = full.substr(full.size() - 255);
    expected.replace(expected.size() - 3, 3, "TGA");
    EXPECT_EQ(std::string(key), expected);

    // 254 letters and ".tga" make 258 characters, so the stored name loses its first three.
    std::string name(254, 'n');
    name += ".tga";
    GetTexture(name.c_str(), 0, -1, true);
    EXPECT_EQ(std::string((*gVoxtarTexCache)[0].name), name.substr(name.size() - 255));
}

TEST_F(TextureCacheTest, ShutdownWithAFolderStillPushedIsAnAssertion)
{
    PushTexturePath("DATA");
    EXPECT_DEATH(ShutdownVoxtar(),
                 test::LiteralRegex("gVoxtarTexCachePathStack->NumElements() == 0"));
    // Only the child process died; here the folder is still pushed.
    PopTexturePath();
}

// Uses no fixture, so InitVoxtar has not been called for it and there is no cache to ask.
TEST(TextureCacheLifeTest, RequestOutsideTheEnginesLifeIsAnAssertion)
{
    EXPECT_DEATH(GetTexture("a.tga", 0, -1, true), test::LiteralRegex("gVoxtarTexCache"));
}
} // namespace
