// The battle's small layers on the GL adapter, in one frame over a dark clear: rain streaks
// round the camera, a puff of dust sprites (on the battle's smoke page), a kill icon and a
// number of damage marks added onto the picture, and billboards facing the camera. The read-back
// is saved beside the test program ("battle_layers.png") for looking at; each layer must have
// changed the pixels where it stands. Dust spread far beyond the view reads back the same with
// the sprites out of view left out as with every sprite drawn.
#include "common/test_support.h"
#include "engine/gl_device.h"
#include "engine/texture_cache.h"
#include "kernel/game_random.h"
#include "platform/d3d9/d3d9_control.h"
#include "scenery/billboard_list.h"
#include "scenery/damage_marks.h"
#include "scenery/rain.h"
#include "scenery/smoke_sprites.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
constexpr int WIDTH = 320;
constexpr int HEIGHT = 240;
constexpr u32 CLEAR = 0xFF101820;
const char* const SMOKE_PAGE = "DATA\\UI\\BATTLEMESH\\BATTLESMOKE.TGA";

// The camera 1000 units south of the origin and 100 above it, looking north (+z) at a height.
const D3DXVECTOR3 EYE(0, 100, -1000);
struct TLookNorth
{
    D3DXMATRIX view;
    D3DXMATRIX projection;
};
TLookNorth LookNorth(float atHeight)
{
    const D3DXVECTOR3 at(0, atHeight, 0);
    const D3DXVECTOR3 up(0, 1, 0);
    TLookNorth look;
    D3DXMatrixLookAtLH(&look.view, &EYE, &at, &up);
    D3DXMatrixPerspectiveFovLH(&look.projection, 0.8f, float(WIDTH) / HEIGHT, 10, 20000);
    return look;
}

// How many pixels of a rectangle differ from the clear colour.
int Changed(const std::vector<u32>& pixels, int x0, int y0, int x1, int y1)
{
    int changed = 0;
    for (int y = y0; y < y1; ++y)
    {
        for (int x = x0; x < x1; ++x)
        {
            changed += (pixels[y * WIDTH + x] & 0xFFFFFF) != (CLEAR & 0xFFFFFF);
        }
    }
    return changed;
}
} // namespace

TEST(BattleLayersGLTest, EachLayerIsDrawnFacingTheCamera)
{
    test::ScopedWorkingFolder working(VANDRE_DATA_DIR);
    test::GLDevice gl;
    ASSERT_TRUE(gl.Open("layers", WIDTH, HEIGHT, test::eGLLeakChecks::ePause));
    InitVoxtar();
    {
        IDirect3DDevice9* d3d = gl.D3D();
        TLookNorth look = LookNorth(100);
        D3DXMATRIX& view = look.view;
        D3DXMATRIX& projection = look.projection;
        gRandomSeed = 99;
        float centre[3] = {EYE.x, EYE.y, EYE.z};
        float yaw = 0.0f;
        auto rain = std::make_unique<CRain>(gl.Device(), centre, &yaw);
        auto dust = std::make_unique<CSmokeSprites>(SMOKE_PAGE, 64);
        for (int i = 0; i < 24; ++i)
        {
            TDustSprite sprite = {};
            sprite.x = -250.0f + 8.0f * (i % 6);
            sprite.y = 40.0f + 6.0f * (i / 6);
            sprite.size = 30 * 128;
            sprite.sizeFactor = 256;
            sprite.life = 220;
            dust->AddSprite(sprite);
        }
        auto marks = std::make_unique<CDamageMarks>();
        TDamageMark kill = {0, 160, 0, 1.0f, 25.0f, 0, 0, eDamageMarkYellow, 100, 0, 0};
        TDamageMark losses = kill;
        losses.x = 120;
        losses.number = PackDamageNumber(427);
        marks->AddMark(kill);
        marks->AddMark(losses);
        marks->Update();
        auto billboards = std::make_unique<CBillboardList>();
        CVTexture* page = GetTexture(SMOKE_PAGE, 0, -1, false);
        AddBillboard(billboards.get(), {260, 60, 0, 40, page, 0xFFFF8040});
        const std::vector<u32> pixels =
            test::DrawAndReadBack(d3d, CLEAR,
                                  [&]
                                  {
                                      d3d->SetTransform(D3DTS_VIEW, &view);
                                      d3d->SetTransform(D3DTS_PROJECTION, &projection);
                                      rain->Render();
                                      dust->Render(gl.Device(), &view);
                                      marks->Render(gl.Device(), &view);
                                      billboards->Render(gl.Device(), &view);
                                  });
        EXPECT_TRUE(test::SaveRenderTargetPNG(d3d, std::string(VANDRE_TEST_BINARY_DIR) +
                                                       "/battle_layers.png"));
        ASSERT_EQ(pixels.size(), size_t(WIDTH * HEIGHT));
        // Dust on the left, the marks above the middle, the billboard on the right.
        EXPECT_GT(Changed(pixels, 40, 100, 120, 180), 200);
        EXPECT_GT(Changed(pixels, 140, 40, 220, 100), 50);
        EXPECT_GT(Changed(pixels, 230, 90, 300, 160), 200);
        // Rain: faint streaks all over, above the horizon too.
        EXPECT_GT(Changed(pixels, 0, 0, WIDTH, 40), 20);
        rain.reset();
        dust.reset();
        marks.reset();
        billboards.reset();
        PurgeTextures(PURGE_ALL_TEXTURES);
    }
    ShutdownVoxtar();
}

TEST(BattleLayersGLTest, DustOutOfViewIsLeftOutWithTheSamePicture)
{
    test::ScopedWorkingFolder working(VANDRE_DATA_DIR);
    test::GLDevice gl;
    ASSERT_TRUE(gl.Open("dust", WIDTH, HEIGHT, test::eGLLeakChecks::ePause));
    InitVoxtar();
    {
        IDirect3DDevice9* d3d = gl.D3D();
        TLookNorth look = LookNorth(60);
        D3DXMATRIX& view = look.view;
        D3DXMATRIX& projection = look.projection;
        // Rows of puffs from behind the camera to far ahead and across well past both sides,
        // larger further out, so that many lie across the view's edges.
        auto dust = std::make_unique<CSmokeSprites>(SMOKE_PAGE, 4096);
        for (int row = 0; row < 24; ++row)
        {
            for (int column = -20; column <= 20; ++column)
            {
                TDustSprite sprite = {};
                sprite.x = 60.0f * float(column) * (1.0f + 0.15f * float(row));
                sprite.y = 30.0f + 3.0f * float((row * 7 + column) % 11);
                sprite.z = -1300.0f + 180.0f * float(row);
                sprite.size = u16((20 + 4 * row) * 128);
                sprite.sizeFactor = 256;
                sprite.life = u8(60 + (row * 13 + column * 5) % 150);
                dust->AddSprite(sprite);
            }
        }
        u32 triangles[2] = {};
        std::vector<u32> pictures[2];
        for (int culled = 0; culled < 2; ++culled)
        {
            dust->mCullToView = culled != 0;
            const u32 before = D3D9GetCounters(d3d).primitives;
            pictures[culled] =
                test::DrawAndReadBack(d3d, CLEAR,
                                      [&]
                                      {
                                          d3d->SetTransform(D3DTS_VIEW, &view);
                                          d3d->SetTransform(D3DTS_PROJECTION, &projection);
                                          dust->Render(gl.Device(), &view);
                                      });
            triangles[culled] = D3D9GetCounters(d3d).primitives - before;
        }
        EXPECT_EQ(triangles[0], 2 * dust->mCount);
        EXPECT_GT(triangles[1], 0u);
        EXPECT_LT(triangles[1], triangles[0] / 2);
        ASSERT_EQ(pictures[0].size(), size_t(WIDTH * HEIGHT));
        EXPECT_GT(Changed(pictures[0], 0, 0, WIDTH, HEIGHT), WIDTH * HEIGHT / 8);
        EXPECT_TRUE(pictures[0] == pictures[1]);
        dust.reset();
        PurgeTextures(PURGE_ALL_TEXTURES);
    }
    ShutdownVoxtar();
}
