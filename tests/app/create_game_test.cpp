// The render device and the game object made by the start-up on the null adapter: the
// managers made in order behind the loading screen and freed in reverse, shader model 2 or no
// shaders, the texture-size tweaks (DebugSlim over MaxTextureSize), a frame that clears and
// presents through the scene render, and the teardown; on the GL adapter the main menu drawn.
#include "app/create_game.h"
#include "app/game.h"
#include "app/main_window.h"
#include "app/options.h"
#include "common/gl_test_window.h"
#include "common/test_support.h"
#include "engine/device.h"
#include "engine/render_device.h"
#include "engine/vertex_buffer_store.h"
#include "gamedata/side_data.h"
#include "kernel/shell_state.h"
#include "kernel/sound.h"
#include "kernel/string_store.h"
#include "kernel/tweak.h"
#include "platform/d3d9/d3d9_control.h"
#include "ui/ui_manager.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The core texts, which the start-up loads before the game: the rule tables name theirs.
struct TCoreStrings
{
    // The path is relative, so the working folder must already be the data folder when this is
    // built.
    TCoreStrings() { gStringStore = new CStringStore("data\\text"); }
    ~TCoreStrings()
    {
        delete gStringStore;
        // The global is cleared as well, so that it does not point at a deleted store between
        // tests.
        gStringStore = nullptr;
    }
};

class CreateGameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Takes away the wait when a device is released, which would slow down each of the many
        // teardowns; TearDown sets the normal value again.
        gDeviceReleaseWaitMs = 0;
        // All tweaks are cleared because a test may leave its own set: the DebugSlim test does,
        // and TearDown puts back only two.
        for (int& tweak : gTweaks)
        {
            tweak = 0;
        }
        gTweaks[eTweakNoSound] = 1;
        // The squad templates' unit meshes load on first use, which these tests never make.
        gTweaks[eTweakQuickStart] = 1;
        // CreateGame itself changes these when it runs without shaders, so they are set before and
        // after every test.
        gNoShaders = 0;
        gEngineNoShaders = 0;
        gShadowMapEnabled = 1;
    }
    void TearDown() override
    {
        // Some tests have already destroyed the game by now, so DestroyGame must bear being called
        // again with nothing left to free.
        DestroyGame();
        D3D9ResetConfig();
        gDeviceReleaseWaitMs = DEVICE_RELEASE_WAIT_MS;
        gNoShaders = 0;
        gEngineNoShaders = 0;
        gShadowMapEnabled = 1;
        gTweaks[eTweakNoSound] = 0;
        gTweaks[eTweakQuickStart] = 0;
    }

    // Must be called before CreateGame, which reads the configuration. The versions are in
    // Direct3D's form, with 0xFFFF for pixel and 0xFFFE for vertex shaders above the major and
    // minor number: 0xFFFF0104 is pixel shader 1.4.
    static void UseNullAdapter(DWORD pixelShader, DWORD vertexShader)
    {
        TD3D9Config config = D3D9DefaultConfig(eD3D9AdapterNull);
        config.caps.PixelShaderVersion = pixelShader;
        config.caps.VertexShaderVersion = vertexShader;
        // With no texture tweak set, this limit is the size
        // DebugSlimCapsTexturesEvenAboveMaxTextureSize expects.
        config.caps.MaxTextureWidth = 4096;
        config.caps.MaxTextureHeight = 4096;
        D3D9SetConfig(config);
    }

    // Members are built in order and destroyed in reverse, so the folder is entered before the
    // strings load and left after they are freed. Swapping the two would break the relative path.
    test::ScopedWorkingFolder mInData{VANDRE_DATA_FOLDER};
    TCoreStrings mStrings;
};

// What stands each time a texture load pumps the sound and the network during the start-up.
struct TManagers
{
    bool ui, sound, rules, loadingShown;
};
std::vector<TManagers> gPumped;
// Kept outside the screen, which is gone by the time the test looks at the result.
TManagers gLeftWhenScreensFreed{};

void RecordManagers()
{
    // The UI manager is tested before it is asked about the screen, since a load may pump before
    // it exists.
    gPumped.push_back({gUIManager != nullptr, gSound != nullptr, gSideData != nullptr,
                       gUIManager != nullptr && gUIManager->IsScreenShown("LOADING")});
}

// A screen that notes, when the UI manager frees it, which managers are left.
class CLastScreen : public CUIObject
{
public:
    CLastScreen() : CUIObject(0xC1A55, nullptr) {}
    ~CLastScreen() override
    {
        // The loading screen plays no part in the teardown check, so its flag is simply false.
        gLeftWhenScreensFreed = {gUIManager != nullptr, gSound != nullptr, gSideData != nullptr,
                                 false};
    }
};

TEST_F(CreateGameTest, TheManagersAreMadeInOrderBehindTheLoadingScreenAndFreedInReverse)
{
    // A fresh home folder makes this a first run, on which the check for the CONFIRM screen below
    // depends.
    test::TempHome home;
    UseNullAdapter(0xFFFF0300, 0xFFFE0300);
    COptions options;
    gOptions = &options;
    gPumped.clear();
    // Set only around CreateGame, so the snapshots hold the start-up's loads and no later ones.
    gLoadingPump = RecordManagers;
    CreateGame();
    gLoadingPump = nullptr;
    // The UI comes first, its loading screen drawn before anything else is made; then the
    // sound manager; then the rule tables, whose models load their textures once the sound
    // exists.
    ASSERT_FALSE(gPumped.empty());
    EXPECT_TRUE(!gPumped.front().sound && !gPumped.front().rules);
    bool loadingDrawnFirst = false;
    bool soundBeforeRules = false;
    for (const TManagers& state : gPumped)
    {
        // Each check says that one manager implies another: no sound without the UI, and no rule
        // tables without the sound.
        EXPECT_FALSE(state.sound && !state.ui);
        EXPECT_FALSE(state.rules && !state.sound);
        // These two flags show that the stages in between were really seen. Without them the
        // checks above would also pass if every snapshot had all the managers or none.
        loadingDrawnFirst = loadingDrawnFirst || (state.loadingShown && !state.sound);
        soundBeforeRules = soundBeforeRules || (state.sound && !state.rules);
    }
    EXPECT_TRUE(loadingDrawnFirst);
    EXPECT_TRUE(soundBeforeRules);
    EXPECT_TRUE(gPumped.back().rules);
    ASSERT_NE(gGame, nullptr);
    EXPECT_NE(gGame->mData, nullptr);
    EXPECT_EQ(gGameLimits, &gGame->mLimits);
    EXPECT_NE(gGame->mHealTexture, nullptr);
    // The loading screen fades into the main menu, and a first run tells what is locked.
    EXPECT_EQ(gUIManager->mFadesOn, 1);
    // No frame has run yet, so the screens are still waiting in the pending list and not shown.
    EXPECT_EQ(gUIManager->mPending[0].show, s32(gUIManager->FindObject("MAINMENU")->mId));
    EXPECT_EQ(gUIManager->mPending[1].show, s32(gUIManager->FindObject("MAINMENUOVERLAY")->mId));
    EXPECT_EQ(gUIManager->mPending[13].show, s32(gUIManager->FindObject("CONFIRM")->mId));
    EXPECT_EQ(gUIManager->mCursorAndTooltips, 1);

    // Read now, because the game that holds it is gone after DestroyGame, which must put this
    // pointer back into gGameLimits.
    TGameLimits* const before = gGame->mOldLimits;
    // The UI manager owns the screen from here on and deletes it during DestroyGame, which is when
    // the destructor notes what is left.
    gUIManager->AddScreen(new CLastScreen(), 5, 0);
    DestroyGame();
    EXPECT_TRUE(gLeftWhenScreensFreed.ui);
    EXPECT_FALSE(gLeftWhenScreensFreed.sound) << "the sound manager goes before the UI";
    EXPECT_FALSE(gLeftWhenScreensFreed.rules) << "the rule tables go before the UI";
    EXPECT_EQ(gUIManager, nullptr);
    EXPECT_EQ(gGameLimits, before);
    // The options are a local of this test, so the global must not keep pointing at them.
    gOptions = nullptr;
}

TEST_F(CreateGameTest, TheDebugKeysLevelTheSelectedSquadAndAddGoldOnlyInDebugMode)
{
    UseNullAdapter(0xFFFF0300, 0xFFFE0300);
    CreateGame();
    CArmy& army = gGame->mData->mArmy;
    // Two squads with the second one selected: the first must still have no experience at the end,
    // which shows that the key reaches the selected squad alone.
    army.mSquadCount = 2;
    army.mSquads[1].mTemplate = 0;
    gGame->mSelectedSquad = 1;
    const u32 needed = gSideData->GetXPForLevel(0, 1);
    // If the level needed no experience, the L case would look the same as a key that did nothing.
    ASSERT_GT(needed, 0u);
    auto frame = [](int key, bool control)
    {
        // The press is left for Tick to clear, which the loop checks. Control is a held key, so it
        // is released by hand.
        gKeys[key].pressed = 1;
        gKeys[VK_CONTROL].down = control ? 1 : 0;
        gGame->Tick();
        gKeys[VK_CONTROL].down = 0;
    };
    // The experience and gold are running totals, as nothing is reset between the cases: the last
    // row expects twice the gold because the row before it added the first lot. Reordering the
    // rows changes what they must expect.
    const struct
    {
        u8 debug;
        int key;
        bool control;
        u32 experience;
        s32 gold;
    } cases[] = {{0, 'L', true, 0, 0},
                 {0, 'G', true, 0, 0},
                 {1, 'L', false, 0, 0},
                 {1, 'G', false, 0, 0},
                 {1, 'L', true, needed, 0},
                 {1, 'G', true, needed, DEBUG_GOLD},
                 {1, 'G', true, needed, 2 * DEBUG_GOLD}};
    for (const auto& c : cases)
    {
        gDebugMode = c.debug;
        frame(c.key, c.control);
        EXPECT_EQ(army.mSquads[1].mExperience, c.experience) << char(c.key) << int(c.debug);
        EXPECT_EQ(army.mGold, c.gold) << char(c.key) << int(c.debug);
        EXPECT_EQ(gKeys[c.key].pressed, 0) << "the frame ends the key presses";
    }
    EXPECT_EQ(army.mSquads[0].mExperience, 0u);
    // The fixture does not reset the debug mode, so the test does it.
    gDebugMode = 0;
}

TEST_F(CreateGameTest, ShaderModelTwoOrTheDeviceRunsWithoutShaders)
{
    // The last two rows each lower one version and keep the other at 3.0, so either kind below 2.0
    // is enough to turn shaders off.
    const struct
    {
        DWORD mPixel;
        DWORD mVertex;
        u8 mNoShaders;
    } cases[] = {{0xFFFF0200, 0xFFFE0200, 0},
                 {0xFFFF0300, 0xFFFE0300, 0},
                 {0xFFFF0104, 0xFFFE0300, 1},
                 {0xFFFF0300, 0xFFFE0101, 1}};
    for (const auto& c : cases)
    {
        // The last case may have left these changed, and a gNoShaders of 1 going into CreateGame
        // turns shaders off whatever the device can do.
        gNoShaders = 0;
        gEngineNoShaders = 0;
        gShadowMapEnabled = 1;
        UseNullAdapter(c.mPixel, c.mVertex);
        ASSERT_TRUE(CreateGame());
        CVDevice* device = CVDevice::GetSystemDevice();
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(gNoShaders, c.mNoShaders) << std::hex << c.mPixel << " " << c.mVertex;
        EXPECT_EQ(device->mNoShaders, c.mNoShaders);
        EXPECT_EQ(gEngineNoShaders, c.mNoShaders);
        EXPECT_EQ(gShadowMapEnabled, c.mNoShaders ? 0 : 1);
        EXPECT_NE(gSound, nullptr);
        // Each case needs a device made from its own configuration, so the game is taken down
        // before the next one.
        DestroyGame();
        EXPECT_EQ(CVDevice::GetSystemDevice(), nullptr);
        EXPECT_EQ(gSound, nullptr);
    }
}

TEST_F(CreateGameTest, TheNoShadersTweakTurnsShadersOffOnAnyDevice)
{
    UseNullAdapter(0xFFFF0300, 0xFFFE0300);
    // The device offers 3.0 for both kinds, so this flag is the only reason left to run without
    // shaders.
    gNoShaders = 1;
    CreateGame();
    EXPECT_EQ(CVDevice::GetSystemDevice()->mNoShaders, 1);
    EXPECT_EQ(gEngineNoShaders, 1);
    EXPECT_EQ(gShadowMapEnabled, 0);
}

TEST_F(CreateGameTest, DebugSlimCapsTexturesEvenAboveMaxTextureSize)
{
    // Zero leaves the device's own limit of 4096. In the third row DebugSlim brings the size down
    // to 256 although MaxTextureSize would allow 4096.
    const struct
    {
        int mMaxTextureSize;
        int mDebugSlim;
        u32 mExpected;
    } cases[] = {{0, 0, 4096}, {1024, 0, 1024}, {4096, 1, 256}, {0, 1, 256}};
    for (const auto& c : cases)
    {
        UseNullAdapter(0xFFFF0300, 0xFFFE0300);
        gTweaks[eTweakMaxTextureSize] = c.mMaxTextureSize;
        gTweaks[eTweakDebugSlim] = c.mDebugSlim;
        CreateGame();
        EXPECT_EQ(CVDevice::GetSystemDevice()->mMaxTextureWidth, c.mExpected);
        EXPECT_EQ(CVDevice::GetSystemDevice()->mMaxTextureHeight, c.mExpected);
        DestroyGame();
    }
}

TEST_F(CreateGameTest, AFrameClearsAndPresentsTheDevice)
{
    UseNullAdapter(0xFFFF0300, 0xFFFE0300);
    CreateGame();
    IDirect3DDevice9* device = CVDevice::GetSystemDevice()->mD3DDevice;
    ASSERT_NE(device, nullptr);
    // Drawing the loading screen in CreateGame can already add to the counters, so only the
    // differences over the two frames are compared.
    const TD3D9Counters before = D3D9GetCounters(device);
    gKeys[u8('K')].pressed = 1;
    EXPECT_TRUE(gGame->Tick());
    EXPECT_TRUE(gGame->Tick());
    const TD3D9Counters after = D3D9GetCounters(device);
    EXPECT_EQ(after.presents - before.presents, 2u);
    // Each frame: the scene's clear, and the UI's depth clear before the tooltip and cursor.
    EXPECT_EQ(after.clears - before.clears, 4u);
    EXPECT_EQ(gKeys[u8('K')].pressed, 0) << "the frame ends the key presses";
}

// The callback is a plain function without a context argument, so it reports through globals.
int gScreenDraws = 0;
u32 gScreenViewportWidth = 0;

void DrawScreens(CVDevice* device)
{
    ++gScreenDraws;
    // Zeroed first, so a failed GetViewport gives a width of 0 and not a chance value.
    D3DVIEWPORT9 viewport = {};
    device->mD3DDevice->GetViewport(&viewport);
    gScreenViewportWidth = viewport.Width;
}

TEST_F(CreateGameTest, AFrameDrawsThroughTheSceneRender)
{
    // The window's client area, which a windowed back buffer takes, is the screen size.
    TD3D9Config config = D3D9DefaultConfig(eD3D9AdapterNull);
    config.defaultWindowWidth = 800;
    config.defaultWindowHeight = 600;
    D3D9SetConfig(config);
    // The fixture does not look after the screen size, so the usual 1024 by 768 is put back at the
    // end of the test.
    gScreenWidth = 800;
    gScreenHeight = 600;
    CreateGame();
    CVDevice* device = CVDevice::GetSystemDevice();
    // This takes the first callback slot, so the counter runs in place of whatever was there.
    device->mPreRenderCallbacks[0] = DrawScreens;
    gScreenDraws = 0;
    const TD3D9Counters before = D3D9GetCounters(device->mD3DDevice);
    EXPECT_TRUE(gGame->Tick());
    EXPECT_TRUE(gGame->Tick());
    const TD3D9Counters after = D3D9GetCounters(device->mD3DDevice);
    EXPECT_EQ(gScreenDraws, 2) << "the screens draw from the frame render's callback";
    EXPECT_EQ(gScreenViewportWidth, 800u) << "the main scene covers the back buffer";
    EXPECT_EQ(after.beginScenes - before.beginScenes, 2u);
    // An unchanged count means that the device refused none of the calls made during the two
    // frames.
    EXPECT_EQ(after.rejectedCalls, before.rejectedCalls);
    gScreenWidth = 1024;
    gScreenHeight = 768;
}

TEST_F(CreateGameTest, AFailedDeviceStillRunsFrames)
{
    TD3D9Config config = D3D9DefaultConfig(eD3D9AdapterNull);
    config.failDirect3DCreate = true;
    D3D9SetConfig(config);
    // CreateGame still reports success without Direct3D. The failure shows in the holder's flag
    // and in the null D3D device, which Tick has to cope with.
    EXPECT_TRUE(CreateGame());
    ASSERT_NE(gRenderDeviceHolder, nullptr);
    EXPECT_EQ(gRenderDeviceHolder->success, 0);
    EXPECT_EQ(CVDevice::GetSystemDevice()->mD3DDevice, nullptr);
    EXPECT_EQ(gNoShaders, 1);
    EXPECT_TRUE(gGame->Tick());
    DestroyGame();
    EXPECT_EQ(gRenderDeviceHolder, nullptr);
}

TEST_F(CreateGameTest, RegainingTheFocusMarksTheBuffersForRefilling)
{
    UseNullAdapter(0xFFFF0300, 0xFFFE0300);
    CreateGame();
    EXPECT_EQ(gRenderDeviceHolder->success, 1);
    CVDevice* device = CVDevice::GetSystemDevice();
    TVertexRange* range = device->AllocVB(D3DFVF_XYZ, 16);
    ASSERT_NE(range, nullptr);
    // Cleared by hand, so that a 1 afterwards can only come from the focus message.
    range->mNeedsRefill = 0;
    // The window procedure is called directly, with no window and no message queue involved.
    MainWndProc(nullptr, WM_SETFOCUS, 0, 0);
    EXPECT_EQ(range->mNeedsRefill, 1);
    // Given back while the device still exists; TearDown destroys it next.
    device->FreeVB(range);
}
} // namespace

namespace
{
// Not part of the fixture, so it sets up the folder, strings, tweaks and adapter itself and has to
// restore the shared values at the end.
TEST(CreateGameOnGL, TheMainMenuIsDrawnInTheMainWindow)
{
    test::ScopedWorkingFolder inData(VANDRE_DATA_FOLDER);
    TCoreStrings strings;
    gDeviceReleaseWaitMs = 0;
    gTweaks[eTweakNoSound] = 1;
    gTweaks[eTweakQuickStart] = 1;
    // Set before the window and the device are made; the picture read back below must have the
    // same size.
    gScreenWidth = 320;
    gScreenHeight = 240;
    D3D9SelectAdapter(eD3D9AdapterGL);
    RegisterWindowClasses(nullptr, false);
    gMainWindow = CreateMainWindow(nullptr, false);
    ASSERT_NE(gMainWindow, nullptr);

    ASSERT_TRUE(CreateGame());
    ASSERT_EQ(gRenderDeviceHolder->success, 1);
    IDirect3DDevice9* device = CVDevice::GetSystemDevice()->mD3DDevice;
    EXPECT_EQ(D3D9GetDeviceAdapter(device), eD3D9AdapterGL);
    // The loading screen fades into the main menu.
    EXPECT_TRUE(gUIManager->IsScreenShown("LOADING"));
    EXPECT_NE(gUIManager->mTransition, UI_NO_TRANSITION);
    u32 frames = 0;
    // The limit ends the loop if the fade never finishes, so the checks below fail instead of the
    // test hanging. The sleep lets time pass between frames, at least five seconds over a
    // thousand.
    while (gUIManager->mTransition != UI_NO_TRANSITION && frames < 1000)
    {
        EXPECT_TRUE(gGame->Tick());
        Sleep(5);
        ++frames;
    }
    EXPECT_TRUE(gUIManager->IsScreenShown("MAINMENU"));
    EXPECT_TRUE(gUIManager->IsScreenShown("MAINMENUOVERLAY"));
    // This colour is unlike both colours expected below, so a match proves that the frame painted
    // over it.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF3080C0u, 1.0f, 0);
    const UINT presents = D3D9GetCounters(device).presents;
    EXPECT_TRUE(gGame->Tick());
    std::vector<u32> pixels;
    UINT width = 0, height = 0;
    ASSERT_TRUE(D3D9ReadRenderTarget(device, &pixels, &width, &height));
    EXPECT_EQ(width, 320u);
    EXPECT_EQ(height, 240u);
    ASSERT_FALSE(pixels.empty());
    // The main menu's backdrop replaces the colour cleared before: its dusk sky at the top
    // and its dark hills at the bottom (away from the top-left corner, where the mouse cursor
    // stands).
    EXPECT_TRUE(test::PixelNear(pixels[width - 1], 0xFF28325Au));
    EXPECT_TRUE(test::PixelNear(pixels.back(), 0xFF141A16u));
    EXPECT_EQ(D3D9GetCounters(device).presents, presents + 1);

    // The game goes first, since its device draws into the window.
    DestroyGame();
    DestroyWindow(gMainWindow);
    MSG message;
    // Messages left in the queue by this window are thrown away, so a later test does not receive
    // them.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
    {
    }
    // Windows refuses to unregister a class that still has a window, so this follows
    // DestroyWindow.
    UnregisterWindowClasses(nullptr, false);
    gMainWindow = nullptr;
    gScreenWidth = 1024;
    gScreenHeight = 768;
    gTweaks[eTweakNoSound] = 0;
    gTweaks[eTweakQuickStart] = 0;
    gDeviceReleaseWaitMs = DEVICE_RELEASE_WAIT_MS;
    D3D9ResetConfig();
}
} // namespace
