// The squad manager on a small folder of its own: bundled unit meshes copied under template names
// of the test's, with as many levels of detail and texture variants as each case needs, and rule
// tables holding only those templates.
#include "battleview/squad_manager.h"
#include "common/test_support.h"
#include "engine/granny_mesh.h"
#include "engine/lights.h"
#include "engine/squad.h"
#include "engine/squad_effect.h"
#include "engine/texture_cache.h"
#include "gamedata/side_data.h"
#include "kernel/tweak.h"
#include "null_device.h"
#include "platform/win32/path_resolver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace
{
const std::string BUNDLED = VANDRE_DATA_DIR;
const std::string UNITS = "data/battle/units/";
const std::string TEXTURES = "data/battle/unittextures/";

// The test's templates: their names, the bundled troop whose meshes they copy, and the levels of
// detail given.
struct TTestTemplate
{
    const char* name;
    const char* troop;
    // Indexed by level of detail: a true at 2 gives the template a mesh file whose name ends in
    // "_2.gr2".
    bool levels[MAX_SQUAD_LOD_LEVELS];
};
const TTestTemplate TEMPLATES[] = {
    {"PAIRED", "ALDER_SPEARMEN", {true, true, true, true}}, // two texture variants
    {"PLAIN", "ALDER_ARCHERS", {true, true, true, true}},   // no numbered texture
    {"GAPPY", "ALDER_ARCHERS", {true, false, true, false}}, // levels 0 and 2 only
};
// The order must match TEMPLATES. SetUp adds the templates to the rule tables in that order, and
// the tests use these values as template indices.
enum
{
    ePaired,
    ePlain,
    eGappy,
    eTemplateCount
};

// SetUp builds a private data folder, makes it the working folder and fills the rule tables with
// the test's templates. The manager is left to each test, which makes it through LoadAll or
// directly, so that files and tweaks can be changed before it exists.
class SquadManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const TTestTemplate& t : TEMPLATES)
        {
            for (u32 lod = 0; lod < MAX_SQUAD_LOD_LEVELS; ++lod)
            {
                if (t.levels[lod])
                {
                    Copy(UNITS + t.troop + "_" + std::to_string(lod) + ".gr2",
                         UNITS + t.name + "_" + std::to_string(lod) + ".gr2");
                }
            }
        }
        // The textures keep the troop's name, while the meshes above are renamed. The manager is
        // expected to find the base name ALDER_SPEARMEN for the template PAIRED, so the template's
        // own name plays no part in it.
        for (const char* file : {"ALDER_SPEARMEN.tga", "ALDER_SPEARMEN-fx.tga", "ALDER_ARCHERS.tga",
                                 "ALDER_ARCHERS-fx.tga"})
        {
            Copy(TEXTURES + file, TEXTURES + file);
        }
        // Variants 0 and 1 of the spearmen's texture, not 2 or 3.
        Copy(TEXTURES + "ALDER_SPEARMEN_0.tga", TEXTURES + "ALDER_SPEARMEN_0.tga");
        Copy(TEXTURES + "ALDER_SPEARMEN_1.tga", TEXTURES + "ALDER_SPEARMEN_1.tga");
        Copy("data/GFX/shaders.fx", "data/GFX/shaders.fx");

        mWorking = std::make_unique<test::ScopedWorkingFolder>(mFolder.Path());
        // Paths resolved before the change of working folder would still lead to the old place, so
        // the cache is emptied here and once more when the folder is left.
        ClearPathCache();
        mDevice.Create();
        InitVoxtar();
        // The quick-start tweak is global and one test switches it on, so its value is kept and
        // put back in TearDown.
        mOldQuickStart = gTweaks[eTweakQuickStart];
        gSideData = new CSideData(TEmptyRuleTables{});
        for (const TTestTemplate& t : TEMPLATES)
        {
            CSquadTemplate* squadTemplate = new CSquadTemplate();
            strcpy(squadTemplate->mAssetFileName, t.name);
            squadTemplate->mGfxFlags = 1; // level 0 in full, the others low
            gSideData->mSquadTemplates[gSideData->mNumSquadTemplates++] = squadTemplate;
        }
    }

    void TearDown() override
    {
        // The manager goes first, while the rule tables, the textures and the device it was made
        // with still stand. After that the textures are purged before the device is destroyed.
        mManager.reset();
        delete gSideData;
        gSideData = nullptr;
        gTweaks[eTweakQuickStart] = mOldQuickStart;
        PurgeTextures(PURGE_ALL_TEXTURES);
        ShutdownVoxtar();
        mDevice.Destroy();
        mWorking.reset();
        ClearPathCache();
    }

    // Takes a path relative to the data set and one relative to the test's folder, and makes the
    // target's folders when needed. Without an overwrite option copy_file throws if the target
    // exists, so each target may be copied only once.
    void Copy(const std::string& from, const std::string& to)
    {
        test::MakeFolders(std::filesystem::path(mFolder / to).parent_path().string());
        std::filesystem::copy_file(BUNDLED + "/" + from, mFolder / to);
    }

    // The manager with every template stepped through.
    void LoadAll()
    {
        mManager = std::make_unique<CSquadManager>();
        // LoadNextTemplate does one step for each call and returns true when there is nothing left
        // to do, so the loop needs no body.
        while (!mManager->LoadNextTemplate())
        {
        }
    }

    // A render squad of men bound to a template, or null when it has no mesh at the level.
    CVSquad* Bind(u32 templateIndex, u32 lod, u32 variant, u32 men = 4)
    {
        CVSquad* squad = new CVSquad;
        squad->Init(men);
        // On failure the squad is freed here and the caller gets null. On success the caller owns
        // it and must hand it to Release.
        if (!mManager->SetupSquadRender(templateIndex, squad, lod, variant))
        {
            squad->Free();
            delete squad;
            return nullptr;
        }
        return squad;
    }

    static void Release(CVSquad* squad)
    {
        squad->Free();
        delete squad;
    }

    // The texture-cache name of a render squad's colour texture.
    static std::string TextureName(const CVSquad* squad)
    {
        const TTexCacheEntry* entry = FindTextureCacheEntry(squad->mTexture);
        // A texture that the cache doesn't know gives an empty name, which fails the comparison in
        // the test without a null being read.
        return entry != nullptr ? entry->name : "";
    }

    test::TempFolder mFolder;
    std::unique_ptr<test::ScopedWorkingFolder> mWorking;
    test::NullDevice mDevice;
    std::unique_ptr<CSquadManager> mManager;
    int mOldQuickStart = 0;
};

TEST_F(SquadManagerTest, CountsTheNumberedTexturesOfEachTemplate)
{
    LoadAll();
    EXPECT_EQ(mManager->mCachedSquad, u32(eTemplateCount));
    EXPECT_STREQ(mManager->mTextureBaseNames[ePaired], "ALDER_SPEARMEN");
    // Only the files numbered 0 and 1 were copied. The archers have just the plain texture, which
    // doesn't count as a variant and gives 0.
    EXPECT_EQ(mManager->GetTextureCount(ePaired), 2u);
    EXPECT_EQ(mManager->GetTextureCount(ePlain), 0u);
    EXPECT_TRUE(test::CountInLog("Time to Load: ") == 1);
}

TEST_F(SquadManagerTest, ARenderSquadWearsTheVariantItAsksFor)
{
    LoadAll();
    struct TCase
    {
        u32 templateIndex;
        u32 variant;
        const char* texture;
        bool warns;
    };
    // The variant is cut to four bits before it is held against the count: 17 becomes 1 and fits,
    // while 5 stays 5, is beyond the 2 variants and falls back to the first with a warning. A
    // template without variants takes its plain texture for any of the numbers tried, with no
    // warning.
    const TCase cases[] = {
        {ePaired, 0, "ALDER_SPEARMEN_0.TGA", false},  {ePaired, 1, "ALDER_SPEARMEN_1.TGA", false},
        {ePaired, 17, "ALDER_SPEARMEN_1.TGA", false}, // only the low four bits count
        {ePaired, 5, "ALDER_SPEARMEN_0.TGA", true},   // beyond the variants: the first
        {ePlain, 0, "ALDER_ARCHERS.TGA", false},      // no variants: the plain texture
        {ePlain, 3, "ALDER_ARCHERS.TGA", false},
    };
    for (const TCase& c : cases)
    {
        // Emptied on each pass, so that the count of warnings belongs to this case alone.
        test::LogCapture::Text().clear();
        CVSquad* squad = Bind(c.templateIndex, 0, c.variant);
        ASSERT_NE(squad, nullptr);
        EXPECT_STRCASEEQ(TextureName(squad).c_str(), c.texture) << "variant " << c.variant;
        EXPECT_EQ(test::CountInLog("WARNING!!!  BAD TEXTURE INDEX 5 (of 2)"), c.warns ? 1 : 0)
            << "variant " << c.variant;
        EXPECT_TRUE(squad->mFxCallback[SQUAD_WEAPON_SLOT] == CSquadManager::BloodCallback);
        EXPECT_EQ(squad->mNumMen, 4u);
        Release(squad);
    }
}

TEST_F(SquadManagerTest, AMissingLevelLeavesItsSlotEmptyAndTheRenderSquadUntouched)
{
    LoadAll();
    EXPECT_NE(mManager->mSquads[eGappy][0], nullptr);
    EXPECT_EQ(mManager->mSquads[eGappy][1], nullptr);
    EXPECT_NE(mManager->mSquads[eGappy][2], nullptr);
    EXPECT_EQ(mManager->mSquads[eGappy][3], nullptr);

    // Made by hand and not through Bind, which would free the squad on failure. The test has to
    // look at its fields after the refused setup.
    CVSquad squad;
    squad.Init(3);
    EXPECT_FALSE(mManager->SetupSquadRender(eGappy, &squad, 1, 0));
    EXPECT_EQ(squad.mGrannyData, nullptr);
    EXPECT_EQ(squad.mTexture, nullptr);
    EXPECT_EQ(squad.mFxCallback[SQUAD_WEAPON_SLOT], nullptr);
    // A level with no mesh answers 0, the same as a name that isn't found.
    EXPECT_EQ(mManager->FindAnimation(eGappy, 1, "WALK"), 0u);
    squad.Free();
}

TEST_F(SquadManagerTest, EveryLevelPlaysTheAnimationsOfLevelZero)
{
    LoadAll();
    const CVSquad* finest = mManager->mSquads[ePaired][0];
    const GrannyMesh* finestMesh = finest->mGrannyData->mMesh;
    ASSERT_GT(finestMesh->mAnimationCount, 1u);
    // Level 0 owns the animation and attachment tables and the coarser levels point at the same
    // ones. Only level 0 may therefore be marked as their owner.
    EXPECT_TRUE(finest->mGrannyData->mOwnsTables);
    EXPECT_EQ(finest->mShaderLevel, SQUAD_SHADER_FULL);
    for (u32 lod = 1; lod < MAX_SQUAD_LOD_LEVELS; ++lod)
    {
        const CVSquad* squad = mManager->mSquads[ePaired][lod];
        ASSERT_NE(squad, nullptr);
        EXPECT_EQ(squad->mGrannyData->mMesh->mAnimations, finestMesh->mAnimations);
        EXPECT_EQ(squad->mGrannyData->mMesh->mAnimationCount, finestMesh->mAnimationCount);
        EXPECT_EQ(squad->mAttachmentTables[SQUAD_WEAPON_SLOT],
                  finest->mAttachmentTables[SQUAD_WEAPON_SLOT]);
        EXPECT_FALSE(squad->mGrannyData->mOwnsTables);
        // SetUp gave the template the graphics flag 1, which is why level 0 has the full shader
        // and the others the low one.
        EXPECT_EQ(squad->mShaderLevel, SQUAD_SHADER_LOW);
    }
    const s32 walk = finestMesh->FindAnimation("WALK");
    // An unknown name gives 0, so a walk at index 0 couldn't be told from a failed search.
    ASSERT_GT(walk, 0);
    for (u32 lod = 0; lod < MAX_SQUAD_LOD_LEVELS; ++lod)
    {
        // The mesh names it "WALK", so the lower-case name shows that the manager's search ignores
        // case.
        EXPECT_EQ(mManager->FindAnimation(ePaired, lod, "walk"), u32(walk));
        EXPECT_EQ(mManager->FindAnimation(ePaired, lod, "NO_SUCH_ANIMATION"), 0u);
        EXPECT_EQ(mManager->FindAnimation(ePaired, lod, ""), 0u);
    }
}

TEST_F(SquadManagerTest, QuickStartLoadsATemplateWhenItIsFirstBound)
{
    // Set before LoadAll, so that stepping through the templates leaves their meshes unloaded, as
    // the loop below checks.
    gTweaks[eTweakQuickStart] = 1;
    LoadAll();
    for (u32 t = 0; t < eTemplateCount; ++t)
    {
        EXPECT_EQ(mManager->mSquads[t][0], nullptr);
    }
    // Binding at level 2 has to bring in the template's level 0 and its texture count as well,
    // while a template that nobody has bound stays unloaded.
    CVSquad* squad = Bind(ePaired, 2, 1);
    ASSERT_NE(squad, nullptr);
    EXPECT_NE(mManager->mSquads[ePaired][0], nullptr);
    EXPECT_EQ(mManager->mSquads[ePlain][0], nullptr);
    EXPECT_EQ(mManager->GetTextureCount(ePaired), 2u);
    EXPECT_STRCASEEQ(TextureName(squad).c_str(), "ALDER_SPEARMEN_1.TGA");
    Release(squad);
}

TEST_F(SquadManagerTest, TheConstructorLoadsTheSquadEffectAndTheMipBias)
{
    // Only the constructor runs here, with no template stepped through, so the effect and the mip
    // bias don't depend on any unit being loaded. Destroying the manager must clear the effect
    // pointer again.
    mManager = std::make_unique<CSquadManager>();
    EXPECT_NE(gSquadEffect, nullptr);
    EXPECT_FLOAT_EQ(gSquadMipBias, SQUAD_MIP_LOD_BIAS);
    mManager.reset();
    EXPECT_EQ(gSquadEffect, nullptr);
}

using SquadManagerDeathTest = SquadManagerTest;

// GoogleTest runs suites whose names end in "DeathTest" before the others, and the alias gives
// this one such a name while it keeps the same fixture.
TEST_F(SquadManagerDeathTest, AMissingLevelZeroMeshStopsTheProgram)
{
    std::filesystem::remove(mFolder / (UNITS + "PLAIN_0.gr2"));
    // Drops anything the cache holds about the file just removed, so that the search looks at the
    // folder as it is now.
    ClearPathCache();
    mManager = std::make_unique<CSquadManager>();
    // EXPECT_DEATH runs the call in a child process, so this process and its manager live on. The
    // dots in the pattern match any character and so accept either kind of path separator.
    EXPECT_DEATH(mManager->LoadTemplate(ePlain), "Missing GR2 file data.battle.units.PLAIN_0.gr2");
}
} // namespace
