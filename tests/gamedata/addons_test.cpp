// Weapons and shields: every tag of an addon chunk, its two models, icon, texture name and
// numbered texture variants, the names it resolves against the tables read before, and the
// faults that stop the program.
#include "engine/addon_mesh.h"
#include "engine/null_device.h"
#include "engine/texture_list.h"
#include "gltf_writer.h"
#include "kernel/parser_file.h"
#include "model_shapes.h"
#include "rule_fixture.h"
#include "tga_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The render device the addon models are loaded into; made before the rule tables and the
// texture cache, gone after them.
struct TAddonDevice
{
    TAddonDevice() { mDevice.Create(); }
    test::NullDevice mDevice;
};

// The order of the bases matters: TAddonDevice is built first and destroyed last, so swapping the
// two would leave the models without a device at one end or the other.
class AddonTest : public TAddonDevice, public test::RuleTest
{
protected:
    // These are the tables that the TYPE, SKILL and ANIM tags of a chunk are resolved against, so
    // they must be in place before Load runs LoadAddons.
    AddonTest()
    {
        // Type indices count separately for weapons and shields: SPEAR is 0, Blade 1 and BLADE 2,
        // then ROUND starts again at 0. The two blades differ in case on purpose.
        Write("data/addontypes.txt", "WEAPON SPEAR\nWEAPON Blade\nWEAPON BLADE\nSHIELD ROUND\n");
        // The row is called GUARD EQUIPMENT, yet the tag "SKILL guard" is expected to find it as
        // skill 0, without the second word and in another case.
        Write("data/skills.csv", "Skills\nBonus,Attack\nGUARD EQUIPMENT,2\n");
        // FOOT becomes animation set 0 and SHIELDED set 1.
        Write("data/animations.txt", "[FOOT]\nWAIT 0 0 0 IDLE\n[SHIELDED]\nWAIT 0 0 0 GUARD\n");
        MakeStrings("IDS_ADDON_PIKE,Pike\nIDS_ADDON_TARGE,Targe\n");
        CSideData& sides = Sides();
        sides.LoadSkills();
        sides.LoadAnimationSets(ANIMATIONS_FILE);
    }
    // This body runs before the destructors of both bases, so the rule tables are released while
    // the device and the rest of RuleTest still stand.
    ~AddonTest() override { mSides.reset(); }

    // The near and far models and the icon of a file name in the addon folder, the models'
    // texture "<texture>.tga", and that texture's numbered variants.
    void WriteModels(const std::string& file, const std::string& texture, int variants = 0)
    {
        TGltfPrimitive shape;
        AddBox(&shape, TBox{}, false);
        const std::string model = StaticModel(texture, shape);
        Write("data/battle/addons/" + file + "_0.gr2", model);
        Write("data/battle/addons/" + file + "_1.gr2", model);
        const std::string image = EncodeTga(MakeImage(8, 0xFF808080u));
        Write("data/battle/addons/" + texture + ".tga", image);
        Write("data/battle/addons/" + file + "_ICON.tga", image);
        for (int v = 0; v < variants; ++v)
        {
            Write("data/battle/addons/" + texture + "_" + std::to_string(v) + ".tga", image);
        }
    }
    // Reads the weapons, then the shields, from the given texts.
    CSideData& Load(const std::string& weapons, const std::string& shields = "")
    {
        Write("data/weapons.txt", weapons);
        Write("data/shields.txt", shields);
        CSideData& sides = Sides();
        sides.mAddonFolderList = new CTextureList(ADDON_FOLDER_PATTERN);
        sides.mAddonFiles[eatWeapon] = new CParserFile(WEAPONS_FILE, true);
        sides.mAddonFiles[eatShield] = new CParserFile(SHIELDS_FILE, true);
        sides.LoadAddons(eatWeapon);
        sides.LoadAddons(eatShield);
        return sides;
    }
};

using AddonDeathTest = AddonTest;

TEST_F(AddonTest, EveryTagIsRead)
{
    // The texture is named differently from the file so that mTextureName and mFile cannot be
    // mistaken for each other.
    WriteModels("PIKE", "PIKE_STEEL", 2);
    WriteModels("TARGE", "TARGE");
    // The pike carries the full set of tags and the targe few, which shows both the values read
    // and the defaults. The names spear, foot and guard are in lower case to show that lookups
    // ignore case. BLOOD and VARIANT stand without a value, while TWOHANDED takes 1 and DUPLICATE
    // takes true; all four must come out true.
    CSideData& sides = Load("[Pike]\nFILE PIKE\nTYPE spear\nANIM foot\nSKILL guard\nCOST 25\n"
                            "MASK 6\nFIREFX 3\nIMPACTFX 4\nBLOOD\nTWOHANDED 1\nDUPLICATE true\n"
                            "VARIANT\nSFX 7\nSFX 9\n",
                            "[TARGE]\nFILE TARGE\nTYPE ROUND\nANIM SHIELDED\n");
    // An assertion rather than an expectation: with no weapon read, the pointer used below would
    // have no entry behind it.
    ASSERT_EQ(sides.mAddonCount[eatWeapon], 1u);
    const TAddonDef* pike = sides.GetAddon(eatWeapon, 0);
    // The name keeps the case of the chunk heading.
    EXPECT_STREQ(pike->mName, "Pike");
    EXPECT_STREQ(pike->mFile, "PIKE");
    EXPECT_EQ(std::u16string(pike->mDisplayName), u"Pike");
    EXPECT_EQ(pike->mAddonType, 0);
    EXPECT_EQ(pike->mAnimSet, 0);
    EXPECT_EQ(pike->mSkill, 0);
    EXPECT_EQ(pike->mCost, 25);
    EXPECT_EQ(pike->mMask, 6u);
    EXPECT_EQ(pike->mFireFx, 3);
    EXPECT_EQ(pike->mImpactFx, 4);
    EXPECT_TRUE(pike->mBlood);
    EXPECT_TRUE(pike->mTwoHanded);
    EXPECT_TRUE(pike->mDuplicate);
    EXPECT_TRUE(pike->mVariant);
    ASSERT_EQ(pike->mSoundCount, 2);
    EXPECT_EQ(pike->mSoundIds[0], 7);
    EXPECT_EQ(pike->mSoundIds[1], 9);
    EXPECT_EQ(pike->mIndex, 0u);
    EXPECT_NE(pike->mIcon, nullptr);
    // The name comes from the texture the models were written with, not from FILE.
    EXPECT_STREQ(pike->mTextureName, "PIKE_STEEL");
    for (const TAddonMesh* model : pike->mModels)
    {
        ASSERT_NE(model, nullptr);
        EXPECT_NE(model->mMesh, nullptr);
        // A model's own mVariants stays 1 although two numbered textures exist; those are counted
        // in the addon's mTextureVariants.
        EXPECT_EQ(model->mVariants, 1);
        EXPECT_EQ(model->mBloodHalves, 1);
    }
    ASSERT_EQ(sides.mAddonCount[eatShield], 1u);
    const TAddonDef* targe = sides.GetAddon(eatShield, 0);
    // ROUND is type 0 although three weapon types precede it in the file.
    EXPECT_EQ(targe->mAddonType, 0);
    EXPECT_EQ(targe->mAnimSet, 1);
    // An index of -1 stands for a tag that was not given.
    EXPECT_EQ(targe->mSkill, -1);
    EXPECT_EQ(targe->mSoundCount, 0);
    EXPECT_FALSE(targe->mTwoHanded);
    EXPECT_FALSE(targe->mVariant);
    EXPECT_TRUE(Cached("PIKE_ICON.tga"));
}

// Two addon type names of a kind that differ only in case: TYPE resolves to the later one.
TEST_F(AddonTest, TheLastAddonTypeOfTheNameWins)
{
    WriteModels("PIKE", "PIKE");
    // "blade" fits both Blade (1) and BLADE (2), and 2 is expected. Both chunks name the same
    // FILE, so two addons may share their models.
    CSideData& sides = Load("[A]\nFILE PIKE\nTYPE blade\nANIM FOOT\n"
                            "[B]\nFILE PIKE\nTYPE Spear\nANIM FOOT\n");
    EXPECT_EQ(sides.GetAddon(eatWeapon, 0)->mAddonType, 2);
    EXPECT_EQ(sides.GetAddon(eatWeapon, 1)->mAddonType, 0);
    // mIndex is the position within the addon's own kind, here the second weapon.
    EXPECT_EQ(sides.GetAddon(eatWeapon, 1)->mIndex, 1u);
}

// A shield needs no animation set of its own: it changes only the states its set lists.
TEST_F(AddonTest, AShieldWithoutAnAnimationSetIsAccepted)
{
    WriteModels("PIKE", "PIKE");
    WriteModels("TARGE", "TARGE");
    // The targe has no ANIM line, which leaves its set at -1. The same omission in a weapon stops
    // the program, as the fault table below shows.
    CSideData& sides = Load("[PIKE]\nFILE PIKE\nTYPE SPEAR\nANIM FOOT\n",
                            "[TARGE]\nFILE TARGE\nTYPE ROUND\n");
    ASSERT_EQ(sides.mAddonCount[eatShield], 1u);
    EXPECT_EQ(sides.GetAddon(eatShield, 0)->mAnimSet, -1);
}

// The variants are the numbered textures "<texture>_0", "_1", ... in the addon folder, counted
// up to the first one missing.
TEST_F(AddonTest, TheTextureVariantsAreCountedToTheFirstMissing)
{
    struct TCase
    {
        int variants;
        bool gapAfter;
        u8 counted;
    };
    // The last case writes _0, _1 and _3 but no _2, so the count must stop at 2 and not reach the
    // third texture.
    const TCase cases[] = {{0, false, 0}, {3, false, 3}, {2, true, 2}};
    std::string weapons;
    for (size_t c = 0; c < std::size(cases); ++c)
    {
        // Each case gets names of its own, so that its textures are not counted for another one.
        const std::string name = "W" + std::to_string(c);
        WriteModels(name, name, cases[c].variants);
        if (cases[c].gapAfter)
        {
            // Adding 1 to the number of variants skips the next number and so leaves the gap.
            Write("data/battle/addons/" + name + "_" + std::to_string(cases[c].variants + 1) +
                      ".tga",
                  EncodeTga(MakeImage(8, 0xFF808080u)));
        }
        // Chunks are appended in the order of the cases, so weapon c belongs to case c when the
        // counts are compared.
        weapons += "[" + name + "]\nFILE " + name + "\nTYPE SPEAR\nANIM FOOT\n";
    }
    CSideData& sides = Load(weapons);
    for (size_t c = 0; c < std::size(cases); ++c)
    {
        EXPECT_EQ(sides.GetAddon(eatWeapon, static_cast<u32>(c))->mTextureVariants,
                  cases[c].counted)
            << c;
    }
}

TEST_F(AddonTest, SevenSoundsAreAccepted)
{
    WriteModels("PIKE", "PIKE");
    std::string sounds;
    for (int i = 1; i <= 7; ++i)
    {
        // Ids of 10 to 70 cannot be confused with slot numbers 0 to 6. Seven is the most that
        // fits; an eighth sound is one of the faults below.
        sounds += "SFX " + std::to_string(i * 10) + "\n";
    }
    CSideData& sides = Load("[PIKE]\nFILE PIKE\nTYPE SPEAR\nANIM FOOT\n" + sounds);
    const TAddonDef* pike = sides.GetAddon(eatWeapon, 0);
    ASSERT_EQ(pike->mSoundCount, 7);
    EXPECT_EQ(pike->mSoundIds[0], 10);
    EXPECT_EQ(pike->mSoundIds[6], 70);
}

struct TAddonFault
{
    // Used as the test's name, so it must be unique and made of characters that GoogleTest allows
    // there.
    const char* name;
    std::string weapons;
    std::string shields;
    std::string message;
};

std::vector<TAddonFault> AddonFaults()
{
    const std::string sounds = "SFX 1\nSFX 2\nSFX 3\nSFX 4\nSFX 5\nSFX 6\nSFX 7\n";
    return {
        {"WeaponWithoutAnimationSet", "[PIKE]\nFILE PIKE\nTYPE SPEAR\n", "",
         "Missing anim set in addon PIKE.  Main weapons MUST have an anim set"},
        {"EighthSound", "[PIKE]\nFILE PIKE\nTYPE SPEAR\nANIM FOOT\n" + sounds + "SFX 8\n", "",
         "Too many SFX in PIKE"},
        {"WithoutFile", "[PIKE]\nTYPE SPEAR\nANIM FOOT\n", "", "Missing FILE in addon PIKE"},
        {"FileNamingAFolder", "[PIKE]\nFILE ..\\PIKE\nTYPE SPEAR\nANIM FOOT\n", "",
         "The name ..\\PIKE in DATA\\WEAPONS.TXT line 2 may not hold \\, / or .. (it names a "
         "file)"},
        {"WithoutType", "[PIKE]\nFILE PIKE\nANIM FOOT\n", "", "Addon PIKE is without a type"},
        {"TypeOfTheOtherKind", "", "[TARGE]\nFILE TARGE\nTYPE SPEAR\n",
         "Failed to find addon type SPEAR in TARGE"},
        {"UnknownSkill", "[PIKE]\nFILE PIKE\nTYPE SPEAR\nANIM FOOT\nSKILL PARRY\n", "",
         "Failed to find the skill [PARRY] for addon PIKE"},
        {"UnknownAnimationSet", "[PIKE]\nFILE PIKE\nTYPE SPEAR\nANIM RIDER\n", "",
         "Failed to find the anim set RIDER in addon PIKE"},
        {"EmptyCost", "[PIKE]\nFILE PIKE\nTYPE SPEAR\nANIM FOOT\nCOST\n", "",
         "Empty string trying to find value: COST"},
    };
}

class AddonFaultDeathTest : public AddonTest, public ::testing::WithParamInterface<TAddonFault>
{
};

TEST_P(AddonFaultDeathTest, StopsWithTheMessage)
{
    // Both sets of models exist, so a missing model cannot be what stops the program.
    WriteModels("PIKE", "PIKE");
    WriteModels("TARGE", "TARGE");
    // Load runs inside the death test's child process, and the tables of the test itself stay
    // unread. The message is matched literally because it may hold brackets, dots and backslashes,
    // which a regular expression would interpret.
    EXPECT_DEATH(Load(GetParam().weapons, GetParam().shields),
                 test::LiteralRegex(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(Faults, AddonFaultDeathTest, ::testing::ValuesIn(AddonFaults()),
                         [](const ::testing::TestParamInfo<TAddonFault>& info)
                         { return std::string(info.param.name); });

} // namespace
