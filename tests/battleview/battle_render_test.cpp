// The battle frame render on the null adapter: the order of its passes in each phase, with the
// HUD off, for the overview shot and for depth rendering; the squad shadow hook installed only
// while shadows are on and cleared at the end of the frame; the render globals restored; the
// fades of the deploy message and of the far-zoom icons; the ground shadow matrix; what stays
// away under the results screen; the trees' shadows kept while the view stays.
#include "battle_display_fixture.h"

#include "engine/camera.h"
#include "engine/device.h"
#include "engine/lights.h"
#include "engine/scene.h"
#include "engine/squad.h"
#include "engine/texture.h"
#include "platform/d3d9/d3d9_control.h"
#include "scenery/lighting.h"
#include "scenery/speed_tree_forest.h"
#include "ui/ui_button.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace
{
std::vector<std::string> gPasses;
TSquadShadowHook gHookInWorldPass = nullptr;

void RecordPass(const char* pass)
{
    gPasses.push_back(pass);
    if (std::string(pass) == "world")
    {
        gHookInWorldPass = gSquadShadowHook;
    }
}

class RenderTest : public test::BattleDisplayTest
{
protected:
    void SetUp() override
    {
        test::BattleDisplayTest::SetUp();
        LoadBattle();
        gBattlePassHook = RecordPass;
        mDisplay->mZoom = 0.9f;
    }
    void TearDown() override
    {
        gBattlePassHook = nullptr;
        gOverviewCamera = 0;
        gDrawShadows = 1;
        test::BattleDisplayTest::TearDown();
    }

    std::vector<std::string> Frame()
    {
        gPasses.clear();
        IDirect3DDevice9* d3d = sWorld->D3D();
        d3d->BeginScene();
        mDisplay->Render(0);
        d3d->EndScene();
        return gPasses;
    }
};

using TPasses = std::vector<std::string>;

TEST_F(RenderTest, DeploymentDrawsEveryLayerInOrder)
{
    EXPECT_EQ(Frame(), (TPasses{"path camera", "camera", "shadow clear", "shadow set-up", "world",
                                "bloom", "order display", "banners", "far icons", "minimap",
                                "deploy message", "float texts", "debug"}));
    // Without the deploy message's ticks the message is not drawn.
    mDisplay->mDeployTextTicks = 0;
    EXPECT_EQ(Frame(), (TPasses{"path camera", "camera", "shadow clear", "shadow set-up", "world",
                                "bloom", "order display", "banners", "far icons", "minimap",
                                "float texts", "debug"}));
}

TEST_F(RenderTest, RunningBattleDrawsNoOrderDisplayOrDeployMessage)
{
    mDisplay->ResumeBattle(false);
    EXPECT_EQ(Frame(),
              (TPasses{"path camera", "camera", "shadow clear", "shadow set-up", "world", "bloom",
                       "banners", "far icons", "minimap", "float texts", "debug"}));
}

TEST_F(RenderTest, HiddenHudLeavesTheScreenLayersOut)
{
    mDisplay->mPhase = eBattlePhasePaused;
    mDisplay->mHudOn = 0;
    mDisplay->mEditorMode = 1;
    EXPECT_EQ(Frame(), (TPasses{"path camera", "camera", "shadow clear", "shadow set-up", "world",
                                "bloom", "banners", "minimap", "editor", "debug"}));
}

// Under the results screen the field's own layers, the squad panel and the field's tooltip stay
// away: the screen stands over an empty frame.
TEST_F(RenderTest, TheResultsScreenLeavesTheBattlesLayersOut)
{
    mDisplay->RefreshSquadButtons(true);
    ASSERT_NE(mDisplay->mSquadButtons[0], nullptr);
    ASSERT_TRUE(mDisplay->mSquadButtons[0]->IsVisible());
    mDisplay->ResumeBattle(false);
    mDisplay->ShowResults();
    ASSERT_GE(mDisplay->mResultsState, 0);
    EXPECT_EQ(Frame(), (TPasses{"path camera", "camera", "shadow clear", "shadow set-up", "world",
                                "bloom", "debug"}));
    for (CUIObject* button : mDisplay->mSquadButtons)
    {
        EXPECT_TRUE(button == nullptr || !button->IsVisible());
    }
    mDisplay->mLines[0].Set(u"Grass");
    mDisplay->UpdateHoverInfo();
    EXPECT_TRUE(mDisplay->mLines[0].IsEmpty());
}

// The count-up's frames run no hover update, and the UI draws a control's hooks whether it is
// shown or not: the tooltip the field had at the battle's end and the state of a fallen squad's
// button (its skull) must not stand over the results all the same, nor the row of card buttons.
TEST_F(RenderTest, TheResultsScreenKeepsNeitherTheFieldsTooltipNorTheSquadButtonsStates)
{
    mDisplay->ResumeBattle(false); // makes the running battle's buttons
    CUIObject* button = mDisplay->mSquadButtons[0];
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->mDrawHook, nullptr);
    mDisplay->mSlots[mDisplay->mOwnSide][button->mUserValue].squad->mDestroyed = true;
    IDirect3DDevice9* d3d = sWorld->D3D();
    auto hookDraws = [&]
    {
        d3d->BeginScene();
        const u32 before = D3D9GetCounters(d3d).drawCalls;
        button->mDrawHook(button, 1);
        const u32 after = D3D9GetCounters(d3d).drawCalls;
        d3d->EndScene();
        return after - before;
    };
    EXPECT_GT(hookDraws(), 0u) << "a shown button of a fallen squad draws its skull";
    mDisplay->SetString(CWideString("Fields"), 0);
    auto cardButtonsShown = [&]
    {
        u32 shown = 0;
        for (const SCardSlot& slot : mDisplay->mCardSlots[mDisplay->mOwnSide])
        {
            shown += slot.button != nullptr && slot.button->IsVisible() ? 1 : 0;
        }
        return shown;
    };
    ASSERT_GT(cardButtonsShown(), 0u);

    mDisplay->ShowResults();

    EXPECT_TRUE(mDisplay->mLines[0].IsEmpty());
    EXPECT_EQ(hookDraws(), 0u);
    EXPECT_EQ(cardButtonsShown(), 0u) << "the card row stood above the results' frame";
}

TEST_F(RenderTest, OverviewTakesOneShotOfTheMap)
{
    gOverviewCamera = 1;
    // The shot is taken after the world pass; the overview ends with it, so the frame's later
    // layers are drawn as in any frame.
    EXPECT_EQ(Frame(), (TPasses{"path camera", "camera", "shadow clear", "shadow set-up", "world",
                                "overview shot", "bloom", "order display", "banners", "far icons",
                                "minimap", "deploy message", "float texts", "debug"}));
    EXPECT_EQ(gOverviewCamera, 0);
    EXPECT_TRUE(test::PathExists(sData->Path() + "/riverford.tga"));
    // The next frame takes none.
    const TPasses next = Frame();
    EXPECT_EQ(std::count(next.begin(), next.end(), "overview shot"), 0);
    std::remove((sData->Path() + "/riverford.tga").c_str());
}

TEST_F(RenderTest, DepthRenderingDrawsNoBloom)
{
    gTweaks[eTweakMovieDepthRender] = 1;
    const TPasses passes = Frame();
    EXPECT_EQ(std::count(passes.begin(), passes.end(), "bloom"), 0);
}

TEST_F(RenderTest, ShadowHookOnlyWhileShadowsAreOn)
{
    gDrawShadows = 1;
    Frame();
    EXPECT_EQ(gHookInWorldPass, BattleSquadShadowHook);
    EXPECT_EQ(gSquadShadowHook, nullptr);
    gDrawShadows = 0;
    Frame();
    EXPECT_EQ(gHookInWorldPass, nullptr);
    EXPECT_EQ(gSquadShadowHook, nullptr);
}

TEST_F(RenderTest, RenderGlobalsAreRestored)
{
    CVCamera* camera = gRenderCamera;
    CVScene* scene = gRenderScene;
    Frame();
    EXPECT_EQ(gRenderCamera, camera);
    EXPECT_EQ(gRenderScene, scene);
    EXPECT_FLOAT_EQ(gViewPosition[0], mDisplay->mCamera->mPosition.x);
}

// The ground shadow matrix lays every point flat on y = 0 along the light.
TEST_F(RenderTest, GroundShadowMatrixFlattensAlongTheLight)
{
    Frame();
    const float* light = mDisplay->mBattleMap->mLighting->mWorldLight->mDirection;
    ASSERT_NE(light[1], 0.0f);
    const D3DXVECTOR3 point(100.0f, 50.0f, -200.0f);
    D3DXVECTOR4 flat;
    D3DXVec3Transform(&flat, &point, &mDisplay->mGroundShadowMatrix);
    const float t = point.y / light[1];
    EXPECT_NEAR(flat.y / flat.w, 0.0f, 1e-3f);
    EXPECT_NEAR(flat.x / flat.w, point.x - t * light[0], 1e-2f);
    EXPECT_NEAR(flat.z / flat.w, point.z - t * light[2], 1e-2f);
}

// The tree shadow pass draws into the shadow texture over a depth surface of its size with a
// strictly nearer test, and puts the frame's depth surface and test back. The surface is kept for
// the next passes; a lost device's registry releases it (no default-pool surface may be held at
// the reset) and the next pass makes it again.
TEST_F(RenderTest, TheTreeShadowPassTestsDepthOnASurfaceOfTheShadowTexture)
{
    gDrawShadows = 1;
    Frame();
    CVTexture* shadow = mDisplay->mBattleMap->mShadowMap;
    ASSERT_NE(shadow, nullptr);
    IDirect3DDevice9* d3d = mDisplay->mDevice->mD3DDevice;
    IDirect3DSurface9* frameDepth = nullptr;
    d3d->GetDepthStencilSurface(&frameDepth);
    d3d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    IDirect3DSurface9* kept = nullptr;
    for (int pass = 0; pass < 3; ++pass)
    {
        if (pass == 2)
        {
            // The device is lost and reset: its registry gives the surface up before the reset.
            CVResetRegistry& registry = mDisplay->mDevice->mResetRegistry;
            registry.ReleaseAll();
            EXPECT_EQ(mDisplay->mTreeShadowDepth, nullptr);
            registry.RecreateAll(mDisplay->mDevice);
        }
        ASSERT_TRUE(mDisplay->BeginTreeShadowPass());
        IDirect3DSurface9* depth = nullptr;
        ASSERT_EQ(d3d->GetDepthStencilSurface(&depth), D3D_OK);
        ASSERT_NE(depth, nullptr);
        D3DSURFACE_DESC desc{};
        depth->GetDesc(&desc);
        EXPECT_EQ(desc.Width, shadow->mWidth);
        EXPECT_EQ(desc.Height, shadow->mHeight);
        EXPECT_EQ(desc.Format, D3DFMT_D16);
        depth->Release();
        DWORD func = 0;
        d3d->GetRenderState(D3DRS_ZFUNC, &func);
        EXPECT_EQ(func, DWORD(D3DCMP_LESS));
        mDisplay->EndTreeShadowPass();
        IDirect3DSurface9* after = nullptr;
        d3d->GetDepthStencilSurface(&after);
        EXPECT_EQ(after, frameDepth);
        if (after != nullptr)
        {
            after->Release();
        }
        d3d->GetRenderState(D3DRS_ZFUNC, &func);
        EXPECT_EQ(func, DWORD(D3DCMP_LESSEQUAL));
        ASSERT_NE(mDisplay->mTreeShadowDepth, nullptr);
        if (pass == 1)
        {
            EXPECT_EQ(mDisplay->mTreeShadowDepth, kept) << "the second pass made a new surface";
        }
        kept = mDisplay->mTreeShadowDepth;
    }
    const CVResetRegistry& registry = mDisplay->mDevice->mResetRegistry;
    EXPECT_EQ(registry.mSurfaces.NumElements(), 1u);
    mDisplay->UnloadBattle();
    EXPECT_EQ(mDisplay->mTreeShadowDepth, nullptr);
    EXPECT_EQ(registry.mSurfaces.NumElements(), 0u);
    if (frameDepth != nullptr)
    {
        frameDepth->Release();
    }
}

// The tree shadow pass draws only the texels that something in view reads: the ground at the
// look-at point and under the view's lower corners reads inside the part kept, the ground far
// behind the camera does not, and the part kept lies within the texture.
TEST_F(RenderTest, TheTreeShadowPassKeepsTheTexelsTheViewReads)
{
    Frame();
    const CVTexture* shadow = mDisplay->mBattleMap->mShadowMap;
    ASSERT_NE(shadow, nullptr);
    RECT read{};
    ASSERT_TRUE(mDisplay->ShadowReadRect(shadow->mWidth, shadow->mHeight, &read));
    EXPECT_GE(read.left, 0);
    EXPECT_GE(read.top, 0);
    EXPECT_LE(read.right, LONG(shadow->mWidth));
    EXPECT_LE(read.bottom, LONG(shadow->mHeight));
    const CVCamera* camera = mDisplay->mCamera;
    const auto texel = [&](const D3DXVECTOR3& point)
    {
        D3DXVECTOR4 t;
        D3DXVec3Transform(&t, &point, &mDisplay->mBattleMap->mShadowMatrix);
        return std::make_pair(t.x / t.w * float(shadow->mWidth),
                              t.y / t.w * float(shadow->mHeight));
    };
    const auto inside = [&](const std::pair<float, float>& t)
    {
        return t.first >= float(read.left) && t.first <= float(read.right) &&
               t.second >= float(read.top) && t.second <= float(read.bottom);
    };
    const CBattleMap* map = mDisplay->mBattleMap;
    const auto ground = [&](float x, float z)
    {
        return D3DXVECTOR3(
            x, map->GetSquareHeight(x / float(MAP_SQUARE_SIZE), -z / float(MAP_SQUARE_SIZE)), z);
    };
    EXPECT_TRUE(inside(texel(ground(mDisplay->mLookAt[0], mDisplay->mLookAt[2]))));
    D3DXVECTOR3 back = camera->mPosition - camera->mDirection * 20000.0f;
    EXPECT_FALSE(inside(texel(ground(back.x, back.z))));
    EXPECT_LT(LONG(read.right - read.left) * LONG(read.bottom - read.top),
              LONG(shadow->mWidth * shadow->mHeight))
        << "the whole texture is drawn";
}

// The trees' shadows are kept while nothing they show moves: the second frame of a still camera
// lays the kept shadows over and the forest draws no shadow pass; a turned camera draws them
// again, straight into the shadow texture, and the next still frame keeps them once more.
TEST_F(RenderTest, TheTreesShadowsAreKeptWhileTheViewStays)
{
    gDrawShadows = 1;
    Frame();
    ASSERT_NE(gSpeedTreeForest, nullptr);
    ASSERT_TRUE(mDisplay->mTreeShadowCacheValid);
    const u32 culls = gSpeedTreeForest->mCullEngine.mCullCount;
    const s32 drawn = gSpeedTreeForest->mDrawCalls;
    ASSERT_GT(gSpeedTreeForest->mCullEngine.mShadowBillboardCount +
                  s32(gSpeedTreeForest->mCullEngine.mRenderBuffersInUse.size()),
              0)
        << "no tree in view";
    Frame();
    EXPECT_EQ(gSpeedTreeForest->mCullEngine.mCullCount, culls) << "the still camera culled";
    EXPECT_LT(gSpeedTreeForest->mDrawCalls, drawn) << "the shadow pass was drawn again";
    EXPECT_TRUE(mDisplay->mTreeShadowCacheValid);
    mDisplay->mCameraYaw += 30.0f;
    Frame();
    const u32 turnedCulls = gSpeedTreeForest->mCullEngine.mCullCount;
    EXPECT_GT(turnedCulls, culls) << "the turned camera kept its cull";
    EXPECT_FALSE(mDisplay->mTreeShadowCacheValid) << "the moving view filled the kept shadows";
    EXPECT_EQ(mDisplay->mTreeShadowKey.cullCount, turnedCulls)
        << "the shadows drawn are not of the turned view";
    const s32 turnedDrawn = gSpeedTreeForest->mDrawCalls;
    Frame();
    EXPECT_EQ(gSpeedTreeForest->mCullEngine.mCullCount, turnedCulls);
    EXPECT_TRUE(mDisplay->mTreeShadowCacheValid) << "the view that stopped kept no shadows";
    EXPECT_EQ(gSpeedTreeForest->mDrawCalls, turnedDrawn) << "the shadow pass was not drawn";
    Frame();
    EXPECT_LT(gSpeedTreeForest->mDrawCalls, turnedDrawn) << "the shadow pass was drawn again";
    EXPECT_TRUE(mDisplay->mTreeShadowCacheValid);
}

TEST(RenderFades, DeployMessageFadesInHoldsAndFadesOut)
{
    const u32 cases[][2] = {{150, 0}, {121, 232}, {120, 255}, {32, 255}, {31, 248}, {1, 8}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(DeployMessageAlpha(c[0]), c[1]) << c[0];
    }
}

TEST(RenderFades, FarIconsFadeInFromZoom07)
{
    const std::pair<float, u32> cases[] = {{0.69f, 0}, {0.7f, 0}, {0.85f, 127}, {1.0f, 255}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(FarIconAlpha(c.first), c.second) << c.first;
    }
}

// The ground draws with the alpha test off (its pixels are opaque) and gives the test the trees
// left, on or off, back to the passes after it.
std::vector<std::pair<std::string, DWORD>> gWorldAlphaTests;
DWORD gAlphaTestBeforeGround = FALSE;

void RecordWorldAlphaTest(const char* pass)
{
    IDirect3DDevice9* d3d = CVDevice::GetSystemDevice()->mD3DDevice;
    if (std::string(pass) == "ground")
    {
        d3d->SetRenderState(D3DRS_ALPHATESTENABLE, gAlphaTestBeforeGround);
    }
    DWORD alphaTest = 0;
    d3d->GetRenderState(D3DRS_ALPHATESTENABLE, &alphaTest);
    gWorldAlphaTests.emplace_back(pass, alphaTest);
}

TEST_F(RenderTest, TheGroundGivesTheAlphaTestBackToThePassesAfterIt)
{
    for (const DWORD before : {DWORD(TRUE), DWORD(FALSE)})
    {
        gAlphaTestBeforeGround = before;
        gWorldAlphaTests.clear();
        gBattleWorldPassHook = RecordWorldAlphaTest;
        Frame();
        gBattleWorldPassHook = nullptr;
        const auto ground = std::find_if(gWorldAlphaTests.begin(), gWorldAlphaTests.end(),
                                         [](const auto& pass) { return pass.first == "ground"; });
        ASSERT_NE(ground, gWorldAlphaTests.end());
        ASSERT_NE(ground + 1, gWorldAlphaTests.end()) << "no pass after the ground";
        EXPECT_EQ((ground + 1)->second, before) << "at " << (ground + 1)->first;
    }
}
} // namespace
