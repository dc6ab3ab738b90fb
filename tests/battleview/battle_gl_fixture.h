// The battle view's tests on the GL adapter: a suite's world opened on an offscreen GL window of
// one small frame size (the software rasteriser takes its time), a frame of the display drawn and
// read back (and saved beside the test program when named), and a world point in the pixels of
// the frame last drawn.
#pragma once

#include "battle_display_fixture.h"
#include "engine/camera.h"
#include "engine/scene.h"
#include "scenery/lighting.h"

#include <string>
#include <vector>

namespace test
{
constexpr s32 GL_FRAME_WIDTH = 320;
constexpr s32 GL_FRAME_HEIGHT = 240;
constexpr u32 GL_CLEAR = 0xFF203040;

class BattleGLTest : public BattleDisplayTest
{
protected:
    static void SetUpTestSuite()
    {
        sData = new DataOverlay({"data/battle/maptextures/" + std::string(ENV_CUBE_MARK)});
        sWorld = new BattleWorld(sData->Path(), {}, GL_FRAME_WIDTH, GL_FRAME_HEIGHT);
    }

    std::vector<u32> Frame(const char* png = nullptr)
    {
        IDirect3DDevice9* d3d = sWorld->D3D();
        std::vector<u32> pixels = DrawAndReadBack(d3d, GL_CLEAR, [&] { mDisplay->Render(0); });
        if (png != nullptr)
        {
            EXPECT_TRUE(SaveRenderTargetPNG(d3d, std::string(VANDRE_TEST_BINARY_DIR) + "/" + png));
        }
        return pixels;
    }

    // The fog the game's scene would give the map effect, for frames drawn without the scene;
    // RestoreFog brings the earlier values back.
    void UseMapFog()
    {
        mOldFog[0] = gFogStart;
        mOldFog[1] = gFogEnd;
        gFogStart = mDisplay->mBattleMap->mLighting->mFogStart;
        gFogEnd = mDisplay->mBattleMap->mLighting->mFogEnd;
    }
    void RestoreFog()
    {
        gFogStart = mOldFog[0];
        gFogEnd = mOldFog[1];
    }

    POINT OnScreen(const D3DXVECTOR3& point) const
    {
        const CVCamera* camera = mDisplay->mCamera;
        D3DXMATRIX viewProjection;
        D3DXMatrixMultiply(&viewProjection, &camera->mView, &camera->mProjection);
        D3DXVECTOR3 projected;
        D3DXVec3TransformCoord(&projected, &point, &viewProjection);
        return POINT{LONG((projected.x + 1.0f) * 0.5f * GL_FRAME_WIDTH),
                     LONG((1.0f - projected.y) * 0.5f * GL_FRAME_HEIGHT)};
    }

    float mOldFog[2] = {};
};
} // namespace test
