// Particle pools drawn on the GL adapter, offscreen, from the frame render's pre-render
// callback: additive squares add up where they overlap, alpha-blended ones mix by their alpha,
// the squares are seen from the camera, and a pool draws the same after a lost device has been
// recovered. The read-backs are saved as PNG beside the test program.
#include "common/test_support.h"
#include "engine/camera.h"
#include "engine/particle_buffer.h"
#include "engine/scene.h"
#include "engine/texture_cache.h"
#include "gl_device.h"
#include "image_fixtures.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
constexpr int SIZE = 64;
constexpr D3DCOLOR CLEAR_COLOUR = 0xFF202020;

CParticleBuffer* gDrawn[2] = {};

void DrawPools(CVDevice* device)
{
    for (CParticleBuffer* pool : gDrawn)
    {
        if (pool != nullptr)
        {
            pool->Render(device, &gRenderCamera->mView);
        }
    }
}

TParticle Square(float x, float y, u32 colour)
{
    TParticle p = {};
    p.x = x;
    p.y = y;
    p.z = 100.0f;
    p.size = 20 * 128;
    p.sizeFactor = 256;
    p.colour = colour;
    p.life = 10;
    return p;
}

class ParticleGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mGL.Open("particle test", SIZE, SIZE, test::eGLLeakChecks::eKeep));
        InitVoxtar();
        // An opaque white page: what is drawn is the particles' own colour.
        test::WriteImage(mFolder, "Fx/White.tga", test::MakeTgaFile(32, 32, 0xFF));
        mGL->mPreRenderCallbacks[0] = DrawPools;
        mCamera.mFieldOfView = 45.0f;
        mCamera.mNear = 1.0f;
        mCamera.mFar = 1000.0f;
    }
    void TearDown() override
    {
        gDrawn[0] = gDrawn[1] = nullptr;
        mScene.Release();
        PurgeTextures(PURGE_ALL_TEXTURES);
        mGL.Close();
        ShutdownVoxtar();
    }

    std::vector<u32> Frame(const char* name)
    {
        mScene.Render(&mCamera, nullptr);
        std::vector<u32> pixels;
        UINT width = 0, height = 0;
        EXPECT_TRUE(D3D9ReadRenderTarget(mGL.D3D(), &pixels, &width, &height));
        EXPECT_TRUE(test::SaveRenderTargetPNG(mGL.D3D(), std::string(VANDRE_TEST_BINARY_DIR) + "/" +
                                                             name + ".png"));
        pixels.resize(SIZE * SIZE);
        return pixels;
    }
    static u32 At(const std::vector<u32>& pixels, int x, int y) { return pixels[y * SIZE + x]; }

    test::LogCapture mLog;
    test::TempFolder mFolder;
    test::ScopedWorkingFolder mWorking{mFolder.Path()};
    test::GLDevice mGL;
    CVScene mScene{0, 0, SIZE, SIZE, CLEAR_COLOUR};
    CVCamera mCamera;
};

TEST_F(ParticleGLTest, AdditiveSquaresAddUpAndAlphaSquaresBlend)
{
    PushTexturePath("FX");
    CParticleBuffer additive(16, "white.tga");
    CParticleBuffer alpha(16, "white.tga");
    PopTexturePath();
    alpha.mAlphaBlend = 1;
    gDrawn[0] = &additive;
    gDrawn[1] = &alpha;
    // Two additive squares overlapping in the middle of the upper half, an alpha-blended one
    // below. The view is 90 degrees high: at depth 100 the picture spans -100 to 100.
    additive.AddParticle(Square(-15.0f, 50.0f, 0xFF400000));
    additive.AddParticle(Square(15.0f, 50.0f, 0xFF004000));
    alpha.AddParticle(Square(0.0f, -50.0f, 0x800000FF));
    const std::vector<u32> pixels = Frame("particles_blended");

    // y = 50 is a quarter of the way down, x = +-15 seven and a half pixels off the middle.
    EXPECT_TRUE(test::PixelNear(At(pixels, 26, 16), 0xFF602020)) << "only the red square";
    EXPECT_TRUE(test::PixelNear(At(pixels, 38, 16), 0xFF206020)) << "only the green square";
    EXPECT_TRUE(test::PixelNear(At(pixels, 32, 16), 0xFF606020)) << "both added";
    EXPECT_TRUE(test::PixelNear(At(pixels, 32, 48), 0xFF10108F)) << "half blue over the clear";
    EXPECT_TRUE(test::PixelNear(At(pixels, 2, 2), CLEAR_COLOUR));
    EXPECT_TRUE(test::PixelNear(At(pixels, 32, 32), CLEAR_COLOUR)) << "between the squares";
    EXPECT_FALSE(mLog.Has("Failed D3D call"));
}

TEST_F(ParticleGLTest, APoolDrawsTheSameAfterALostDevice)
{
    PushTexturePath("FX");
    CParticleBuffer pool(16, "white.tga");
    PopTexturePath();
    gDrawn[0] = &pool;
    pool.AddParticle(Square(0.0f, 0.0f, 0xFF30A060));
    const u32 expected = 0xFF50C080;
    EXPECT_TRUE(test::PixelNear(At(Frame("particles_before_loss"), 32, 32), expected));

    D3D9SimulateContextLoss(mGL.D3D());
    mGL->Present();
    ASSERT_EQ(mGL->mDeviceLost, 1);
    mScene.Render(&mCamera, nullptr); // skipped while lost
    mGL->Present();
    ASSERT_EQ(mGL->mDeviceLost, 0) << "recovered";
    EXPECT_TRUE(test::PixelNear(At(Frame("particles_after_loss"), 32, 32), expected));
    EXPECT_TRUE(mLog.Has("SUCCESS!!!! Rebuilding the Device...."));
}
} // namespace
