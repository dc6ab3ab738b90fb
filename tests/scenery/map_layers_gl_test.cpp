// The battle's layers over a bundled map on the GL adapter. The grass effect and its depth
// variant compile; riverford's ground is drawn from a low camera without and then with its
// grass, as the battle's world pass draws them: the grass covers the near ground, and beyond the
// fog's end it has faded into the fog with the ground. Then a whole world pass of the layers on
// the map: grass, a wounded man's blood, dust, rain and damage marks. The read-backs are saved
// beside the test program ("grass_riverford.png", "grass_riverford_bare.png",
// "battle_riverford.png", "battle_riverford_bare.png") for looking at.
#include "battle/map_world.h"
#include "common/test_support.h"
#include "engine/frame.h"
#include "engine/gl_device.h"
#include "engine/granny_mesh.h"
#include "engine/log_capture.h"
#include "engine/scene.h"
#include "engine/squad.h"
#include "kernel/game_random.h"
#include "kernel/tweak.h"
#include "platform/d3dx9/d3dx9effect.h"
#include "scenery/blood_render.h"
#include "scenery/damage_marks.h"
#include "scenery/grass_fx.h"
#include "scenery/lighting.h"
#include "scenery/rain.h"
#include "scenery/smoke_sprites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int WIDTH = 320;
constexpr int HEIGHT = 240;
constexpr u32 CLEAR = 0xFFFF00FF;
const float IDENTITY43[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

class MapLayersGLTest : public ::testing::Test
{
protected:
    // The map is loaded once for the suite, as loading it is the slow part under the
    // sanitizers.
    static void SetUpTestSuite()
    {
        sWorking = std::make_unique<test::ScopedWorkingFolder>(VANDRE_DATA_DIR);
        sLog = std::make_unique<test::LogCapture>();
        sGL = std::make_unique<test::GLDevice>();
        if (!sGL->Open("map layers", WIDTH, HEIGHT, test::eGLLeakChecks::ePause))
        {
            return;
        }
        test::OpenMapWorld();
        sMap.Create("riverford");
    }
    static void TearDownTestSuite()
    {
        test::CloseMapWorld(sMap);
        sGL.reset();
        sLog.reset();
        sWorking.reset();
    }
    void SetUp() override { ASSERT_NE(sMap.mModel, nullptr); }
    void TearDown() override { gTweaks[eTweakMovieDepthRender] = 0; }

    // Where a frame looks from and how far: the camera over side 1's deployment area, looking
    // along +z (a yaw of 0) at a point ahead on the ground, the fog ending before the view
    // does. The view reaches no further than it must, which keeps the software rasteriser's
    // frame short.
    struct TView
    {
        float height;
        float ahead;
        float fogStart;
        float fogEnd;
        float reach;
    };
    void SetCamera(IDirect3DDevice9* d3d, float yaw, const TView& frame)
    {
        const float cx = 16.0f * sMap.mWidth;
        const float eyeZ = -32.0f * (sMap.mHeight - MAP_BORDER_SQUARES - 16);
        const D3DXVECTOR3 eye(cx, CBattleMap::GetHeight(cx, eyeZ) + frame.height, eyeZ);
        const D3DXVECTOR3 at(cx, CBattleMap::GetHeight(cx, eyeZ + frame.ahead), eyeZ + frame.ahead);
        const D3DXVECTOR3 up(0, 1, 0);
        D3DXMATRIX view;
        D3DXMATRIX projection;
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, 0.9f, float(WIDTH) / HEIGHT, 10, frame.reach);
        d3d->SetTransform(D3DTS_VIEW, &view);
        d3d->SetTransform(D3DTS_PROJECTION, &projection);
        gFogStart = frame.fogStart;
        gFogEnd = frame.fogEnd;
        d3d->SetRenderState(D3DRS_FOGCOLOR, sMap.mLighting->mFogColourPacked);
        d3d->SetRenderState(D3DRS_FOGSTART, *reinterpret_cast<const DWORD*>(&gFogStart));
        d3d->SetRenderState(D3DRS_FOGEND, *reinterpret_cast<const DWORD*>(&gFogEnd));
        d3d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
        d3d->SetRenderState(D3DRS_FOGENABLE, TRUE);
        mYaw = yaw;
        mEye = eye;
        D3DXMatrixMultiply(&mViewProjection, &view, &projection);
    }
    // The pixel a world point is drawn at.
    void Project(float x, float y, float z, int* px, int* py) const
    {
        D3DXVECTOR4 clip;
        const D3DXVECTOR3 point(x, y, z);
        D3DXVec3Transform(&clip, &point, &mViewProjection);
        *px = int((clip.x / clip.w * 0.5f + 0.5f) * WIDTH);
        *py = int((0.5f - clip.y / clip.w * 0.5f) * HEIGHT);
    }
    std::vector<u32> Draw(const char* png, CGrassFX* grass,
                          const std::function<void()>& layers = nullptr, u32 clear = CLEAR)
    {
        IDirect3DDevice9* d3d = sGL->D3D();
        GrannyMesh* model = sMap.mModel->mGrannyMesh;
        std::vector<u32> pixels = test::DrawAndReadBack(
            d3d, clear,
            [&]
            {
                model->Render(IDENTITY43, GRANNY_RENDER_GROUP_DEFAULT, nullptr);
                model->Render(IDENTITY43, 2, nullptr);
                model->Render(IDENTITY43, 3, nullptr);
                if (grass != nullptr)
                {
                    grass->SetViewYaw(mYaw);
                    grass->Render();
                }
                if (layers)
                {
                    layers();
                }
            });
        EXPECT_TRUE(
            test::SaveRenderTargetPNG(d3d, std::string(VANDRE_TEST_BINARY_DIR) + "/" + png));
        return pixels;
    }

    static std::unique_ptr<test::ScopedWorkingFolder> sWorking;
    static std::unique_ptr<test::LogCapture> sLog;
    static std::unique_ptr<test::GLDevice> sGL;
    static CBattleMap sMap;
    float mYaw = 0.0f;
    D3DXVECTOR3 mEye;
    D3DXMATRIX mViewProjection;
};

std::unique_ptr<test::ScopedWorkingFolder> MapLayersGLTest::sWorking;
std::unique_ptr<test::LogCapture> MapLayersGLTest::sLog;
std::unique_ptr<test::GLDevice> MapLayersGLTest::sGL;
CBattleMap MapLayersGLTest::sMap;

// The sum of the differences of two colours' channels.
int Difference(u32 a, u32 b)
{
    int difference = 0;
    for (int shift = 0; shift < 24; shift += 8)
    {
        difference += std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
    }
    return difference;
}

// The share of the pixels in the rectangle around (x, y) that differ between two pictures by
// more than a little.
float ChangedAround(const std::vector<u32>& a, const std::vector<u32>& b, int x, int y, int half)
{
    int changed = 0;
    int pixels = 0;
    for (int py = std::max(0, y - half); py < std::min(HEIGHT, y + half); ++py)
    {
        for (int px = std::max(0, x - half); px < std::min(WIDTH, x + half); ++px)
        {
            changed += Difference(a[py * WIDTH + px], b[py * WIDTH + px]) > 24;
            ++pixels;
        }
    }
    return pixels > 0 ? float(changed) / float(pixels) : 0.0f;
}

// The share of the pixels in rows y0 to y1 that differ between two pictures by more than a
// little.
float ChangedShare(const std::vector<u32>& a, const std::vector<u32>& b, int y0, int y1,
                   int least = 25)
{
    int changed = 0;
    for (int i = y0 * WIDTH; i < y1 * WIDTH; ++i)
    {
        changed += Difference(a[i], b[i]) >= least;
    }
    return float(changed) / float((y1 - y0) * WIDTH);
}
} // namespace

// Only the grass's own files are needed here: riverford's types and atlas over its grids, without
// the map's model.
TEST(GrassEffectGLTest, TheGrassEffectsCompile)
{
    test::ScopedWorkingFolder working(VANDRE_DATA_DIR);
    test::LogCapture log;
    test::GLDevice gl;
    ASSERT_TRUE(gl.Open("grass effects", WIDTH, HEIGHT, test::eGLLeakChecks::ePause));
    test::OpenMapWorld();
    CBattleMap map;
    map.Allocate(MIN_MAP_SQUARES, MIN_MAP_SQUARES);
    snprintf(map.mName, sizeof(map.mName), "riverford");
    for (int depth = 0; depth < 2; ++depth)
    {
        gTweaks[eTweakMovieDepthRender] = depth;
        CGrassFX grass(gl.Device(), &map);
        ASSERT_NE(grass.mEffect, nullptr) << log.Text();
        EXPECT_EQ(grass.mTypeCount, 3);
        UINT passes = 0;
        ASSERT_EQ(grass.mEffect->SetTechnique(grass.mTechnique), D3D_OK);
        ASSERT_EQ(grass.mEffect->Begin(&passes, 0), D3D_OK);
        for (UINT pass = 0; pass < passes; ++pass)
        {
            EXPECT_EQ(grass.mEffect->BeginPass(pass), D3D_OK);
            grass.mEffect->EndPass();
        }
        grass.mEffect->End();
    }
    gTweaks[eTweakMovieDepthRender] = 0;
    EXPECT_FALSE(log.Has("error")) << log.Text();
    test::CloseMapWorld(map);
}

TEST_F(MapLayersGLTest, ABundledMapsGrassCoversTheNearGroundAndFadesInTheFog)
{
    IDirect3DDevice9* d3d = sGL->D3D();
    // Low over the grass, looking across the field into the fog.
    SetCamera(d3d, 0.0f, {120.0f, 1500.0f, 150.0f, 500.0f, 1200.0f});
    auto grass = std::make_unique<CGrassFX>(sGL->Device(), &sMap);
    grass->BuildGeometry();
    ASSERT_EQ(grass->mTypeCount, 3);
    EXPECT_GT(grass->mTuftCount, sMap.mWidth * sMap.mHeight / 2);
    const std::vector<u32> bare = Draw("grass_riverford_bare.png", nullptr);
    const std::vector<u32> grassy = Draw("grass_riverford.png", grass.get());
    // Near the camera the grass stands over much of the ground.
    EXPECT_GT(ChangedShare(bare, grassy, HEIGHT - 60, HEIGHT), 0.15f);
    // Toward the horizon, beyond the fog's end, whatever the grass draws is the fog's colour.
    int horizon = 0;
    while (horizon < HEIGHT && (bare[horizon * WIDTH + WIDTH / 2] & 0xFFFFFF) == (CLEAR & 0xFFFFFF))
    {
        ++horizon;
    }
    ASSERT_LT(horizon, HEIGHT - 80);
    const u32 fog = sMap.mLighting->mFogColourPacked;
    int unfogged = 0;
    for (int i = horizon * WIDTH; i < (horizon + 6) * WIDTH; ++i)
    {
        unfogged += Difference(bare[i], grassy[i]) >= 25 && Difference(grassy[i], fog) >= 25;
    }
    EXPECT_LT(unfogged, 6 * WIDTH / 50);
    EXPECT_GT(ChangedShare(bare, grassy, horizon, horizon + 6), 0.05f);
    EXPECT_FALSE(sLog->Has("Failed")) << sLog->Text();
}

TEST_F(MapLayersGLTest, TheGrassInViewDrawsTheSamePixelsAsAllOfIt)
{
    IDirect3DDevice9* d3d = sGL->D3D();
    // Low over the field, the view's sides and far end cutting through the grass.
    SetCamera(d3d, 0.0f, {120.0f, 1500.0f, 150.0f, 500.0f, 1200.0f});
    auto grass = std::make_unique<CGrassFX>(sGL->Device(), &sMap);
    grass->BuildGeometry();
    const std::vector<u32> culled = Draw("grass_riverford_in_view.png", grass.get());
    u32 drawn = 0;
    for (const TGrassRun& run : grass->mRuns)
    {
        drawn += run.count;
    }
    EXPECT_LT(drawn, u32(grass->mTuftCount) / 2);
    grass->mCullToView = 0;
    const std::vector<u32> all = Draw("grass_riverford_all.png", grass.get());
    ASSERT_EQ(grass->mRuns.size(), 1u);
    EXPECT_EQ(grass->mRuns[0].count, u32(grass->mTuftCount));
    EXPECT_GT(ChangedShare(Draw("grass_riverford_bare.png", nullptr), all, HEIGHT - 60, HEIGHT),
              0.15f);
    EXPECT_TRUE(culled == all) << "the view's cull changed the grass's pixels";
}

// Each tuft drawn over the part of its picture the alpha test can keep shows the same picture as
// its whole quad, near the camera (pictures magnified) and far (minified), turned and bent. The
// smaller quads interpolate their corners' values a rounding apart: a few pixels' colours are a
// step of a channel apart, and a texel fetch right at the alpha reference may fall either side
// of it in a very few (a margin of texels round the cut moves those, it does not remove them).
TEST_F(MapLayersGLTest, TuftsCutToTheirPicturesDrawTheSamePictureAsWholeQuads)
{
    IDirect3DDevice9* d3d = sGL->D3D();
    const TView views[] = {{40.0f, 200.0f, 1500.0f, 3000.0f, 1200.0f},
                           {120.0f, 1500.0f, 150.0f, 500.0f, 1200.0f}};
    const float yaws[] = {0.0f, 37.0f};
    auto grass = std::make_unique<CGrassFX>(sGL->Device(), &sMap);
    // The tufts' table is drawn from the clock: a fixed one gives every run the same tufts, so
    // the count of pixels flipped at the alpha reference is the same on every run too.
    u32 seed = 1;
    for (s32& value : grass->mRandom)
    {
        seed = seed * 214013u + 2531011u;
        value = s32((seed >> 16) & 255);
    }
    for (int k = 0; k < 2; ++k)
    {
        SetCamera(d3d, yaws[k], views[k]);
        grass->mCutToAlpha = 1;
        grass->BuildGeometry();
        const std::vector<u32> cut = Draw("grass_riverford_cut.png", grass.get());
        grass->mCutToAlpha = 0;
        grass->BuildGeometry();
        const std::vector<u32> whole = Draw("grass_riverford_whole.png", grass.get());
        const std::vector<u32> bare = Draw("grass_riverford_bare.png", nullptr);
        int grassy = 0;
        int stepApart = 0;
        int otherwise = 0;
        for (size_t i = 0; i < cut.size(); ++i)
        {
            grassy += whole[i] != bare[i];
            int worst = 0;
            for (int shift = 0; shift < 32; shift += 8)
            {
                worst = std::max(worst, std::abs(int((cut[i] >> shift) & 0xFF) -
                                                 int((whole[i] >> shift) & 0xFF)));
            }
            stepApart += worst == 1;
            otherwise += worst > 1;
        }
        EXPECT_GT(grassy, WIDTH * HEIGHT / 20) << "view " << k;
        EXPECT_LT(stepApart, grassy / 12) << "view " << k;
        EXPECT_LT(otherwise, grassy / 500) << "view " << k;
    }
}

TEST_F(MapLayersGLTest, ABattleFrameShowsEveryLayerOnTheMap)
{
    IDirect3DDevice9* d3d = sGL->D3D();
    // The battle camera's height and tilt.
    SetCamera(d3d, 0.0f, {300.0f, 1000.0f, 900.0f, 2500.0f, 2600.0f});
    // Beyond the view's reach the picture is the fog's colour.
    const u32 fog = 0xFF000000u | sMap.mLighting->mFogColourPacked;
    gRandomSeed = 2024;
    auto grass = std::make_unique<CGrassFX>(sGL->Device(), &sMap);
    grass->BuildGeometry();
    // A wounded man 500 units ahead and to the left: a fresh wound and a ribbon of six samples
    // sweeping across him.
    const float bx = mEye.x - 80.0f;
    const float bz = mEye.z + 500.0f;
    const float by = CBattleMap::GetHeight(bx, bz) + 40.0f;
    CVSquad squad;
    squad.Init(1);
    squad.mManFlags[0] = SQUAD_MAN_FRESH_WOUND;
    auto blood = std::make_unique<CBloodRender>(sGL->Device());
    for (int i = 0; i < 6; ++i)
    {
        const float x = bx - 10.0f + 4.0f * float(i);
        float sample[BLOOD_SAMPLE_POINTS][3] = {{x, by + 12.0f, bz}, {x + 2.0f, by - 8.0f, bz}};
        blood->AddBlood(sample, &squad, 0);
        blood->Update();
    }
    // Dust kicked up 420 units ahead, further left.
    const float dx = mEye.x - 200.0f;
    const float dz = mEye.z + 420.0f;
    auto dust = std::make_unique<CSmokeSprites>("DATA\\UI\\BATTLEMESH\\dust.tga", 64);
    for (int i = 0; i < 16; ++i)
    {
        TDustSprite sprite = {};
        sprite.x = dx + 6.0f * float(i % 4);
        sprite.y = CBattleMap::GetHeight(dx, dz) + 8.0f + 4.0f * float(i / 4);
        sprite.z = dz;
        sprite.size = 12 * 128;
        sprite.sizeFactor = 256;
        sprite.life = 200;
        dust->AddSprite(sprite);
    }
    // A kill mark over the middle, far off.
    const float mx = mEye.x;
    const float mz = mEye.z + 1000.0f;
    const float my = CBattleMap::GetHeight(mx, mz) + 90.0f;
    auto marks = std::make_unique<CDamageMarks>();
    marks->AddMark({mx, my, mz, 0.5f, 14.0f, 0, 0, eDamageMarkYellow, 100, 0, 0});
    TDamageMark losses = {mx + 40.0f,      my,  mz, 0.5f, 14.0f, PackDamageNumber(38), 0,
                          eDamageMarkCyan, 100, 0,  0};
    marks->AddMark(losses);
    marks->Update();
    const float centre[3] = {mEye.x, mEye.y, mEye.z};
    auto rain = std::make_unique<CRain>(sGL->Device(), centre, &mYaw);
    for (int i = 0; i < 20; ++i)
    {
        rain->Update();
    }
    const std::vector<u32> bare = Draw("battle_riverford_bare.png", nullptr, nullptr, fog);
    const std::vector<u32> frame = Draw(
        "battle_riverford.png", grass.get(),
        [&]
        {
            D3DXMATRIX view;
            d3d->GetTransform(D3DTS_VIEW, &view);
            blood->Render();
            dust->Render(sGL->Device(), &view);
            rain->Render();
            marks->Render(sGL->Device(), &view);
        },
        fog);
    int x = 0;
    int y = 0;
    Project(bx, by, bz, &x, &y);
    EXPECT_GT(ChangedAround(bare, frame, x, y, 6), 0.3f) << x << "," << y;
    Project(dx + 9.0f, CBattleMap::GetHeight(dx, dz) + 14.0f, dz, &x, &y);
    EXPECT_GT(ChangedAround(bare, frame, x, y, 6), 0.3f) << x << "," << y;
    Project(mx, my, mz, &x, &y);
    EXPECT_GT(ChangedAround(bare, frame, x, y, 4), 0.2f) << x << "," << y;
    // Faint rain streaks over the sky too, where nothing else draws.
    EXPECT_GT(ChangedShare(bare, frame, 0, 40, 1), 0.003f);
    // The blood is red where the ribbon hangs.
    Project(bx, by, bz, &x, &y);
    const u32 red = frame[y * WIDTH + x];
    EXPECT_GT((red >> 16) & 0xFF, 2 * ((red >> 8) & 0xFF)) << std::hex << red;
    marks.reset();
    rain.reset();
    dust.reset();
    blood.reset();
    squad.Free();
    EXPECT_FALSE(sLog->Has("Failed")) << sLog->Text();
}
