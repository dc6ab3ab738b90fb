// Texture lists: a folder listed once with only its TGA and DDS names kept, variants counted by
// number, and variants loaded through the cache with a bad index falling back to variant 0.
#include "common/test_support.h"
#include "engine/texture_cache.h"
#include "engine/texture_list.h"
#include "image_fixtures.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class TextureListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each name tests one rule of the listing: both endings in either case, two endings to
        // drop, and a name too short to have an ending. All of them hold TGA bytes, so only the
        // name can decide.
        for (const char* name :
             {"SPEAR_0.tga", "SPEAR_1.DDS", "SPEAR_2.bmp", "readme.txt", "a", "SHIELD.TGA"})
        {
            test::WriteImage(mFolder, std::string("Data/Battle/Addons/") + name,
                             test::MakeTgaFile(2, 2, 1));
        }
        // A folder whose name ends like an image; it must not appear in the list.
        test::MakeFolders(mFolder / "Data/Battle/Addons/Sub.tga");
        InitVoxtar();
        PushTexturePath("DATA\\BATTLE\\ADDONS");
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order, with the textures purged before the shutdown.
        PopTexturePath();
        PurgeTextures(PURGE_ALL_TEXTURES);
        ShutdownVoxtar();
    }
    // The caller's name of the texture's cache entry.
    static std::string CachedName(const CVTexture* texture)
    {
        // Finds the entry by pointer, so a texture that is not in the cache gives an empty name
        // and fails the comparison.
        for (u32 i = 0; i < gVoxtarTexCache->NumElements(); ++i)
        {
            if ((*gVoxtarTexCache)[i].texture == texture)
            {
                return (*gVoxtarTexCache)[i].name;
            }
        }
        return "";
    }

    test::TempFolder mFolder;
    // Declared after mFolder because it needs its path, and therefore destroyed before it.
    test::ScopedWorkingFolder mWorking{mFolder.Path()};
};

TEST_F(TextureListTest, KeepsOnlyImageNamesWithoutTheirEndings)
{
    CTextureList list("DATA\\BATTLE\\ADDONS\\*.*");
    std::vector<std::string> names;
    for (u32 i = 0; i < list.mTextures->NumElements(); ++i)
    {
        names.push_back((*list.mTextures)[i].cFileName);
    }
    // Comparing whole vectors also fixes the count and the order, which differs from the order the
    // files were written in.
    EXPECT_EQ(names, (std::vector<std::string>{"SHIELD", "SPEAR_0", "SPEAR_1"}));
}

TEST_F(TextureListTest, CountsNumberedVariantsWithoutRegardToCase)
{
    CTextureList list("DATA\\BATTLE\\ADDONS\\*.*");
    int count = 0;
    // Numbers 0 and 1 are found; SPEAR_2 was a BMP and never entered the list, so the count stops
    // at 2.
    while (list.Exists("spear", count))
    {
        ++count;
    }
    EXPECT_EQ(count, 2);
    // SHIELD has no number, so it does not count as variant 0.
    EXPECT_FALSE(list.Exists("SHIELD", 0));
}

TEST_F(TextureListTest, LoadsVariantsThroughTheCache)
{
    CTextureList list("DATA\\BATTLE\\ADDONS\\*.*");
    EXPECT_EQ(CachedName(list.LoadTexture("SPEAR", 0, 2)), "SPEAR_0.TGA");
    // With a count of 0 the bare name is loaded, without a number.
    EXPECT_EQ(CachedName(list.LoadTexture("SHIELD", 0, 0)), "SHIELD.TGA");
    test::LogCapture log;
    CVTexture* bad = list.LoadTexture("SPEAR", 5, 2);
    EXPECT_EQ(CachedName(bad), "SPEAR_0.TGA");
    EXPECT_TRUE(log.Has("WARNING!!!  BAD TEXTURE INDEX 5 (of 2) - THIS IS A PROBLEM..."));
}

TEST(TextureListDeathTest, MissingListIsAnAssertion)
{
    CTextureList list("nowhere\\*.*");
    // Deleted before the pointer is cleared so that the list does not leak. The death test runs
    // Exists in a child process, so the parent goes on and destroys the object with a null
    // mTextures.
    delete list.mTextures;
    list.mTextures = nullptr;
    EXPECT_DEATH(list.Exists("A", 0), test::LiteralRegex("mTextures"));
}
} // namespace
