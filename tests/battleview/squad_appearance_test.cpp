// Squad appearance on the bundled rule tables and unit meshes: the addon models and textures a
// render squad carries at each level of detail, the animation set the army squad is given, the
// animation indices in the unit mesh and the frame counts.
#include "battleview/squad_appearance.h"
#include "battleview/squad_manager.h"
#include "engine/granny_mesh.h"
#include "engine/squad.h"
#include "engine/texture_cache.h"
#include "gamedata/army.h"
#include "gamedata/bundled_rules_fixture.h"
#include "gamedata/side_data.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// One squad manager serves the whole suite, on the rule tables that BundledRules loads. Each test
// calls Make for a fresh army squad and render squad, then BuildSquadAppearance, which writes to
// both: models, textures and animation indices go to the render squad, the animation set and the
// shield's bonus to the army squad.
class SquadAppearanceTest : public BundledRules
{
protected:
    // The rule tables are loaded before the manager is made, and TearDownTestSuite undoes the two
    // in the opposite order.
    static void SetUpTestSuite()
    {
        BundledRules::SetUpTestSuite();
        gSquadManager = new CSquadManager();
    }
    static void TearDownTestSuite()
    {
        delete gSquadManager;
        gSquadManager = nullptr;
        BundledRules::TearDownTestSuite();
    }

    // The null check covers a test that stopped before Make created the render squad. The pointer
    // is not cleared here, so a test that calls this itself and goes on must set it to null.
    void TearDown() override
    {
        if (mRender != nullptr)
        {
            mRender->Free();
            delete mRender;
        }
    }

    // An army squad of the template with the named weapon and shield (empty: none), and a
    // render squad bound to its template at the level.
    void Make(const char* templateName, const char* weapon, const char* shield, u32 lod,
              u8 decor = 0)
    {
        const int index = gSideData->FindSquadTemplate(templateName);
        ASSERT_GE(index, 0) << templateName;
        // Starts from an empty squad, because a test may call Make several times and bonuses or
        // animations of the last build must not carry over.
        mSquad = CArmySquad();
        mSquad.mTemplate = u32(index);
        mSquad.mMen = 10;
        mSquad.mDecor = decor;
        mSquad.mAddons[eatWeapon] = AddonNumber(eatWeapon, weapon);
        mSquad.mAddons[eatShield] = AddonNumber(eatShield, shield);
        mRender = new CVSquad;
        mRender->Init(mSquad.mMen);
        ASSERT_TRUE(gSquadManager->SetupSquadRender(u32(index), mRender, lod, 0));
    }

    // An army squad stores an addon as its table index plus one, which keeps 0 free for "none":
    // the addon at index 0 is stored as 1.
    static u32 AddonNumber(u32 kind, const char* name)
    {
        if (name[0] == '\0')
        {
            return 0;
        }
        const int index = gSideData->FindAddon(kind, name);
        EXPECT_GE(index, 0) << name;
        return u32(index + 1);
    }

    // The name must be in the rule tables, as the result is dereferenced directly.
    static const TAddonDef& Addon(u32 kind, const char* name)
    {
        return *gSideData->GetAddonByName(kind, name);
    }

    // The name must match in case as well. When no set fits, the test is marked as failed and the
    // first set is returned, so that the caller still has a valid reference.
    static const CAnimationSet& Set(const char* name)
    {
        for (u32 s = 0; s < gSideData->mNumAnimationSets; ++s)
        {
            if (strcmp(gSideData->mAnimationSets[s].mName, name) == 0)
            {
                return gSideData->mAnimationSets[s];
            }
        }
        ADD_FAILURE() << "no animation set " << name;
        return gSideData->mAnimationSets[0];
    }

    // The entries form one flat table with MAX_ANIM_VARIANTS slots for each kind, so variant 0 of
    // a kind sits at kind * MAX_ANIM_VARIANTS and the other variants follow it.
    static u32 Entry(u32 kind, u32 variant) { return kind * MAX_ANIM_VARIANTS + variant; }

    // Whether the army squad's set holds the other set's entries and count of a kind.
    ::testing::AssertionResult KindFrom(u32 kind, const CAnimationSet& from) const
    {
        const CAnimationSet& set = mSquad.mAnimationSet;
        if (set.mCounts[kind] != from.mCounts[kind])
        {
            return ::testing::AssertionFailure() << "count of kind " << kind;
        }
        // Compares every slot of the kind, including those past the count, so names left over from
        // another set are caught too. Frame counts are left out of the comparison.
        for (u32 v = 0; v < MAX_ANIM_VARIANTS; ++v)
        {
            if (strcmp(set.mEntries[Entry(kind, v)].mName, from.mEntries[Entry(kind, v)].mName))
            {
                return ::testing::AssertionFailure() << "entry " << v << " of kind " << kind;
            }
        }
        return ::testing::AssertionSuccess();
    }

    CArmySquad mSquad;
    CVSquad* mRender = nullptr;
};

TEST_F(SquadAppearanceTest, WeaponAndShieldAreCarriedWithTheShieldsKindsOverTheWeapons)
{
    Make("ALDER_SPEARMEN", "SPEAR", "KITE_SHIELD", 0, 0x20);
    BuildSquadAppearance(&mSquad, mRender, 0);
    const TAddonDef& spear = Addon(eatWeapon, "SPEAR");
    const TAddonDef& kite = Addon(eatShield, "KITE_SHIELD");
    EXPECT_EQ(mRender->mAttachments[eatWeapon], spear.mModels[0]);
    EXPECT_EQ(mRender->mAttachments[eatShield], kite.mModels[0]);
    // The decor given to Make was 0x20, and texture 2 is expected for it: the value of its high
    // four bits.
    EXPECT_EQ(mRender->mAttachmentTextures[eatShield],
              gSideData->GetAddonTexture(eatShield, kite.mIndex, 2));
    EXPECT_TRUE(mSquad.HasBonus(u32(kite.mSkill)));
    // The shield's set names only the close-combat wait; every other kind is the spear's.
    const CAnimationSet& shielded = Set("SHIELDED");
    // Makes sure that at least one kind is missing from the shield's set, so the loop below does
    // test the fall back to the spear's set.
    ASSERT_EQ(shielded.mCounts[eAnimWait], 0u);
    for (u32 kind = 0; kind < eAnimMaxKinds; ++kind)
    {
        EXPECT_TRUE(KindFrom(kind, shielded.mCounts[kind] != 0 ? shielded : Set("SPEAR")));
    }
}

TEST_F(SquadAppearanceTest, ATwoHandedWeaponLeavesTheShieldOff)
{
    // The shield is given to the army squad all the same, so its absence from the render squad
    // below comes from the weapon and not from the setup.
    Make("ALDER_PIKEMEN", "PIKE", "KITE_SHIELD", 0);
    BuildSquadAppearance(&mSquad, mRender, 0);
    EXPECT_EQ(mRender->mAttachments[eatWeapon], Addon(eatWeapon, "PIKE").mModels[0]);
    EXPECT_EQ(mRender->mAttachments[eatShield], nullptr);
    EXPECT_FALSE(mSquad.HasBonus(u32(Addon(eatShield, "KITE_SHIELD").mSkill)));
    // The close-combat wait is the kind that the shield's set would replace, so finding the spear
    // set's entries here shows that the shield had no say in the animations either.
    EXPECT_TRUE(KindFrom(eAnimH2HWait, Set("SPEAR")));
}

TEST_F(SquadAppearanceTest, FarLevelsCarryTheFarModels)
{
    for (u32 lod = 0; lod < MAX_SQUAD_LOD_LEVELS; ++lod)
    {
        Make("ALDER_SPEARMEN", "SPEAR", "KITE_SHIELD", lod);
        BuildSquadAppearance(&mSquad, mRender, lod);
        // Levels below FAR_ADDON_LOD use an addon's model 0, and those from it upwards use model
        // 1.
        const u32 model = lod < FAR_ADDON_LOD ? 0 : 1;
        EXPECT_EQ(mRender->mAttachments[eatWeapon], Addon(eatWeapon, "SPEAR").mModels[model])
            << "lod " << lod;
        EXPECT_EQ(mRender->mAttachments[eatShield], Addon(eatShield, "KITE_SHIELD").mModels[model])
            << "lod " << lod;
        // Make overwrites mRender, so each pass frees its own render squad first. Setting the
        // pointer to null afterwards keeps the fixture's TearDown from freeing the last one twice.
        TearDown();
        mRender = nullptr;
    }
}

TEST_F(SquadAppearanceTest, NoAddonsKeepsTheDefaultSet)
{
    Make("ALDER_SPEARMEN", "", "", 0);
    // Plants a weapon model first, so the null check below proves that the build clears an old
    // attachment and doesn't merely leave an empty slot alone.
    mRender->mAttachments[eatWeapon] = Addon(eatWeapon, "SPEAR").mModels[0];
    BuildSquadAppearance(&mSquad, mRender, 0);
    EXPECT_EQ(mRender->mAttachments[eatWeapon], nullptr);
    EXPECT_EQ(mRender->mAttachments[eatShield], nullptr);
    for (u32 kind = 0; kind < eAnimMaxKinds; ++kind)
    {
        // Set 0 of the rule tables is the default, and with no addons each kind must match it.
        EXPECT_TRUE(KindFrom(kind, gSideData->mAnimationSets[0]));
    }
}

TEST_F(SquadAppearanceTest, EachEntryGetsItsMeshAnimationAndFrameCount)
{
    Make("ALDER_SPEARMEN", "SPEAR", "", 0);
    // One entry the unit mesh lacks: it plays the mesh's first animation.
    CAnimationSet& spear = const_cast<CAnimationSet&>(Set("SPEAR"));
    // The rule tables are shared by the whole suite. The changed entry is put back straight after
    // the build, before any check can end the test early.
    const CAnimSetEntry saved = spear.mEntries[Entry(eAnimFight, 1)];
    strcpy(spear.mEntries[Entry(eAnimFight, 1)].mName, "NOT_IN_MESH");
    BuildSquadAppearance(&mSquad, mRender, 0);
    spear.mEntries[Entry(eAnimFight, 1)] = saved;

    GrannyMesh* mesh = gSquadManager->mSquads[mSquad.mTemplate][0]->mGrannyData->mMesh;
    const CAnimationSet& set = mSquad.mAnimationSet;
    u32 named = 0;
    for (u32 i = 0; i < MAX_ANIM_ENTRIES; ++i)
    {
        const CAnimSetEntry& entry = set.mEntries[i];
        if (entry.mName[0] == '\0')
        {
            EXPECT_EQ(mRender->mAnimFrames[i], 0u) << i;
            EXPECT_EQ(entry.mFrameCount, 0u) << i;
            continue;
        }
        ++named;
        const s32 found = mesh->FindAnimation(entry.mName);
        // FindAnimation gives a negative number for a name that the mesh lacks, and such an entry
        // must get index 0. The replaced fight entry takes this path and still needs a frame count
        // above zero.
        EXPECT_EQ(mRender->mAnimIndex[i], found >= 0 ? u32(found) : 0u) << entry.mName;
        EXPECT_GT(entry.mFrameCount, 0u) << entry.mName;
        EXPECT_EQ(entry.mFrameCount, mRender->mAnimFrames[i]) << entry.mName;
        EXPECT_EQ(mRender->mAnimBaseFrame[i], 0u);
    }
    // Guards the loop against passing on a set whose entries are nearly all empty.
    EXPECT_GT(named, 5u);
    EXPECT_EQ(mRender->mAnimIndex[Entry(eAnimFight, 1)], 0u);
    // The walk of the spear's set is the mesh's walk, with its own frame count.
    const s32 walk = mesh->FindAnimation("WALK");
    // The walk must not be animation 0, since that is also the index given to names not found and
    // the next check would then prove nothing.
    ASSERT_GT(walk, 0);
    EXPECT_EQ(mRender->mAnimIndex[Entry(eAnimWalk, 0)], u32(walk));
}
} // namespace
