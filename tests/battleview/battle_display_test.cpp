// The battle display's construction with its two settings files, its templates and marker
// meshes, the hover state it starts with, the hide that keeps or unloads a battle, a second
// unload, and the small shared helpers.
#include "battle_display_fixture.h"

#include "battle/battle_script_handler.h"
#include "battle/battle_script_hooks.h"
#include "battle/battle_view_hooks.h"
#include "battleview/float_text.h"
#include "engine/camera.h"
#include "engine/granny_mesh.h"
#include "engine/texture.h"
#include "kernel/battle_sounds.h"
#include "kernel/script.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{
// The display built on a data folder whose two settings files the test writes (an empty text
// leaves the file out).
struct TSettingsCase
{
    const char* camera;
    const char* lod;
    float keys[CAMERA_KEY_VALUES]; // near dir x y z, far dir x y z, near and far distance
    float zoom;
    float fieldOfView;
    u32 lod0, lod1, lod2;
};

const TSettingsCase SETTINGS_CASES[] = {
    // Neither file: every default.
    {"", "", {0, -0.27f, 0.96f, 0, -0.63f, 0.77f, 970, 3500}, 0.5f, 20, 250, 500, 750},
    // Two numbers change the near and far distances only.
    {"800 4000\n", "", {0, -0.27f, 0.96f, 0, -0.63f, 0.77f, 800, 4000}, 0.5f, 20, 250, 500, 750},
    // All eight, in their order; the level-of-detail line.
    {"900 3000 -0.3 0.9 -0.7 0.7 0.25 30\n",
     "100 200 300\n",
     {0, -0.3f, 0.9f, 0, -0.7f, 0.7f, 900, 3000},
     0.25f,
     30,
     100,
     200,
     300},
    // A number that does not read ends the file; the rest keep their defaults. Two distances
    // of three: the third keeps its default.
    {"960 x 1 2\n",
     "120 240\n",
     {0, -0.27f, 0.96f, 0, -0.63f, 0.77f, 960, 3500},
     0.5f,
     20,
     120,
     240,
     750},
};

class DisplaySettings : public ::testing::TestWithParam<TSettingsCase>
{
};

TEST_P(DisplaySettings, FilesSetCameraKeysZoomFieldOfViewAndDistances)
{
    const TSettingsCase& c = GetParam();
    test::DataOverlay data({"data/3ddata.txt", "data/battle/lodsettings.txt"});
    if (c.camera[0] != 0)
    {
        data.Write("data/3ddata.txt", c.camera);
    }
    if (c.lod[0] != 0)
    {
        data.Write("data/battle/lodsettings.txt", c.lod);
    }
    test::BattleWorld world(data.Path());
    const RECT rect{0, 0, 1024, 768};
    CBattleDisplay display(BATTLE_DISPLAY_ID, &rect);
    for (u32 i = 0; i < CAMERA_KEY_VALUES; ++i)
    {
        EXPECT_FLOAT_EQ(display.mCameraKeys[i], c.keys[i]) << i;
    }
    EXPECT_FLOAT_EQ(display.mZoom, c.zoom);
    EXPECT_FLOAT_EQ(display.mCamera->mFieldOfView, c.fieldOfView);
    EXPECT_FLOAT_EQ(display.mCamera->mNear, 30.0f);
    EXPECT_FLOAT_EQ(display.mCamera->mFar, 40000.0f);
    EXPECT_EQ(display.mLodDistances[0], c.lod0);
    EXPECT_EQ(display.mLodDistances[1], c.lod1);
    EXPECT_EQ(display.mLodDistances[2], c.lod2);
}

INSTANTIATE_TEST_SUITE_P(Files, DisplaySettings, ::testing::ValuesIn(SETTINGS_CASES));

class DisplayTest : public test::BattleDisplayTest
{
};

TEST_F(DisplayTest, ConstructionTakesTemplatesMeshesAndDefaults)
{
    EXPECT_EQ(gBattleDisplay, mDisplay);
    EXPECT_EQ(mDisplay->mId, BATTLE_DISPLAY_ID);
    EXPECT_TRUE(mDisplay->IsSelectable());
    EXPECT_EQ(mDisplay->mPhase, u32(eBattlePhaseDeploy));
    EXPECT_EQ(mDisplay->mBattleMap, nullptr);
    EXPECT_FLOAT_EQ(mDisplay->mFreeLookDirection[2], 1.0f);
    EXPECT_FLOAT_EQ(mDisplay->mPanStep, 28.0f);
    EXPECT_FLOAT_EQ(mDisplay->mPanSpeed, 2.0f);
    EXPECT_FLOAT_EQ(mDisplay->mZoomSpeed, 0.02f);
    EXPECT_FLOAT_EQ(mDisplay->mTurnSpeed, 2.0f);
    EXPECT_TRUE(mDisplay->mHudOn);
    EXPECT_EQ(mDisplay->mArmedCard, NO_CARD);
    EXPECT_EQ(mDisplay->mReplayCursor, NO_REPLAY);
    // The templates are out of their screen and held by the display.
    ASSERT_NE(mDisplay->mSquadTemplate, nullptr);
    EXPECT_TRUE(CUIObject::IsNamed(mDisplay->mSquadTemplate, "BATTLESQUADTEMPLATE"));
    EXPECT_EQ(mDisplay->mSquadTemplate->mParent, nullptr);
    EXPECT_EQ(gUIManager->FindObject("BATTLECARDTEMPLATE"), nullptr);
    EXPECT_NE(mDisplay->mToolTipTemplate, nullptr);
    for (GrannyMesh* mesh : mDisplay->mMarkerMeshes)
    {
        EXPECT_NE(mesh, nullptr);
    }
    // The card picture goes into the texture slot of Box11's material.
    ASSERT_NE(mDisplay->mCardPictureSlot, nullptr);
    GrannyMesh* card = mDisplay->mMarkerMeshes[eMarkerCardEffect];
    EXPECT_EQ(mDisplay->mCardPictureSlot,
              &card->mTextures[card->FindMesh("Box11")->materialTextures[0]].colour);
    EXPECT_FALSE(card->mLooping);
    EXPECT_TRUE(mDisplay->mMarkerMeshes[eMarkerAggressive]->mLooping);
    ASSERT_NE(mDisplay->mMinimapTexture, nullptr);
    EXPECT_EQ(mDisplay->mMinimapTexture->mWidth, 256u);
    EXPECT_EQ(mDisplay->mMinimapTexture->mFormat, ePixelFormat4444);
}

TEST_F(DisplayTest, CameraSquareOfTheEye)
{
    mDisplay->mCamera->mPosition = D3DXVECTOR3(320.0f, 55.0f, -640.0f);
    const float* square = mDisplay->GetCameraSquare();
    EXPECT_FLOAT_EQ(square[0], 10.0f);
    EXPECT_FLOAT_EQ(square[1], 20.0f);
}

TEST_F(DisplayTest, DescriptorsNameSideAndSlot)
{
    for (u32 side = 0; side < DISPLAY_SIDES; ++side)
    {
        for (u32 index = 0; index < DISPLAY_SLOTS; ++index)
        {
            const u32 desc = MakeSquadDesc(side, index);
            EXPECT_EQ(desc, side | (index << 16));
            EXPECT_EQ(mDisplay->GetSlotFromDesc(desc), &mDisplay->mSlots[side][index]);
        }
    }
    // Descriptors come from replays and the peer: one that names no slot gives none.
    EXPECT_EQ(mDisplay->GetSlotFromDesc(MakeSquadDesc(2, 0)), nullptr);
    EXPECT_EQ(mDisplay->GetSlotFromDesc(MakeSquadDesc(0, 20)), nullptr);
    EXPECT_EQ(mDisplay->GetSlotFromDesc(0xffffffffu), nullptr);
}

TEST_F(DisplayTest, HideKeepsTheBattleOnceWhenAsked)
{
    LoadBattle();
    ASSERT_NE(mDisplay->mBattleMap, nullptr);
    gKeepBattleLoaded = 1;
    mDisplay->OnHide();
    EXPECT_NE(mDisplay->mBattleMap, nullptr);
    EXPECT_EQ(gKeepBattleLoaded, 0);
    mDisplay->OnHide();
    EXPECT_EQ(mDisplay->mBattleMap, nullptr);
    EXPECT_EQ(mDisplay->mCombat, nullptr);
    EXPECT_EQ(gCombat, nullptr);
    EXPECT_EQ(gBattleMap, nullptr);
    EXPECT_EQ(gPlaySquadSoundHook, nullptr);
    EXPECT_EQ(gBattleSoundHooks.squadPosition, nullptr);
}

TEST_F(DisplayTest, SecondUnloadFreesNothing)
{
    LoadBattle();
    mDisplay->mRecordingReplay = 1;
    mDisplay->UnloadBattle();
    EXPECT_EQ(mDisplay->mBattleMap, nullptr);
    EXPECT_EQ(mDisplay->mCombat, nullptr);
    EXPECT_EQ(mDisplay->mBattleScript, nullptr);
    EXPECT_EQ(mDisplay->mDeployText, nullptr);
    for (CParticleManager* particles : mDisplay->mParticles)
    {
        EXPECT_EQ(particles, nullptr);
    }
    for (const auto& side : mDisplay->mSlots)
    {
        for (const SBattleDisplaySlot& slot : side)
        {
            EXPECT_FALSE(slot.mInUse);
            EXPECT_EQ(slot.squad, nullptr);
            EXPECT_EQ(slot.mFxPoints, nullptr);
        }
    }
    EXPECT_EQ(mDisplay->mRecordingReplay, 0);
    mDisplay->UnloadBattle();
    EXPECT_EQ(mDisplay->mBattleMap, nullptr);
}

TEST_F(DisplayTest, PerFrameOperationsDoNothingWithoutABattle)
{
    mDisplay->Update(true, true);
    mDisplay->Render(0);
    EXPECT_FALSE(mDisplay->OnMouse(WM_LBUTTONDOWN, 10, 10, 0, 0));
    EXPECT_EQ(mDisplay->mBattleClock, 0.0f);
}

// The battle draws while it fades in, before its first hover update: the hover state must not be
// whatever the memory held (a stale hovered slot once stopped the program in its range ring).
TEST(DisplayHoverTest, ADisplayMadeOverUsedMemoryStartsWithNothingHovered)
{
    test::BattleWorld world(test::gBundledData);
    const RECT rect{0, 0, 1024, 768};
    std::vector<unsigned char> memory(sizeof(CBattleDisplay) + alignof(CBattleDisplay));
    void* at = memory.data();
    size_t room = memory.size();
    ASSERT_NE(std::align(alignof(CBattleDisplay), sizeof(CBattleDisplay), at, room), nullptr);
    memset(at, 0xA5, sizeof(CBattleDisplay));
    auto* display = new (at) CBattleDisplay(BATTLE_DISPLAY_ID, &rect);
    EXPECT_EQ(display->mHoverSlot, nullptr);
    EXPECT_EQ(display->mHoverOrder, 0u);
    EXPECT_EQ(display->mHoverEdge, 0u);
    EXPECT_EQ(display->mHoverTile, (STilePoint{0, 0}));
    display->~CBattleDisplay();
}

// Builds a display on the data folder with the named template control left out.
void BuildDisplay(const std::string& folder, const std::string& leaveOut)
{
    test::BattleWorld world(folder, {leaveOut});
    const RECT rect{0, 0, 1024, 768};
    CBattleDisplay display(BATTLE_DISPLAY_ID, &rect);
}

TEST(DisplayDeathTest, MissingTemplateStopsTheProgram)
{
    for (const char* name : {"BATTLESQUADTEMPLATE", "BATTLECARDTEMPLATE", "TOOLTIPTEMPLATE"})
    {
        SCOPED_TRACE(name);
        EXPECT_DEATH(BuildDisplay(test::gBundledData, name),
                     std::string("Missing ") + name + " positioner");
    }
}

TEST(DisplayDeathTest, CardMeshWithoutBox11StopsTheProgram)
{
    test::DataOverlay data({"data/ui/3D/BATTLE/CARDEFFECT.GR2"});
    data.Copy("data/ui/3D/BATTLE/SHAKEN.GR2", "data/ui/3D/BATTLE/CARDEFFECT.GR2");
    EXPECT_DEATH(BuildDisplay(data.Path(), ""), "Failed to find Box11 in the play card mesh");
}
// A battle script's ShowText floats the text of its tag while the battle is loaded: a tag in
// quotes is looked up, a bare number is taken as the tag, and a font beyond the table is font 0.
TEST_F(DisplayTest, ScriptTextsFloatWhileTheBattleIsLoaded)
{
    const char* calls = "ShowText(\"IDS_DEPLOY_FIGHT\", 99)\nShowText(12, 0)\n";
    LoadBattle();
    mDisplay->mFloatTexts->Clear();
    {
        CScript script(calls, mDisplay->mScriptHandler, nullptr, false);
        script.Run();
    }
    ASSERT_EQ(mDisplay->mFloatTexts->mCount, 2u);
    const SFloatTextItem& number = mDisplay->mFloatTexts->mItems[0];
    const SFloatTextItem& tagged = mDisplay->mFloatTexts->mItems[1];
    EXPECT_EQ(std::u16string(number.text), u"Missing string: 12");
    EXPECT_EQ(std::u16string(tagged.text), u"Battle");
    EXPECT_EQ(tagged.font, 0u);
    EXPECT_EQ(tagged.transient, 0);
    mDisplay->UnloadBattle();
    EXPECT_EQ(gBattleScriptHooks.showText, nullptr) << "the hook goes with the battle";
}
} // namespace
