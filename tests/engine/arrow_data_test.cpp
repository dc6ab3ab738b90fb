// The bundled projectile model: "DATA\BATTLE\PROJECTILES\ARROW_0.ASE" loads from the data
// folder with its own texture, lies along x with its head toward -x, and drawn from the side
// on the GL adapter shows an iron head, a wooden shaft and light fletching where they belong.
// The read-back is saved beside the test program for looking at.
#include "common/test_support.h"
#include "engine/ase_loader.h"
#include "engine/frame.h"
#include "engine/mesh.h"
#include "engine/texture.h"
#include "engine/texture_cache.h"
#include "gl_device.h"
#include "platform/d3dx9/d3dx9math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Opens an offscreen GL device for each test, loads the arrow model through the ASE loader and
// takes it down again afterwards. One test reads the mesh's streams directly for texture and
// extents. The other renders the frame, then projects chosen model points with the same view and
// projection to find which read-back pixels to judge by colour.
constexpr int WIDTH = 384;
constexpr int HEIGHT = 128;
// Red is only 32 here, below green and blue, so a sample that misses the arrow fails the head,
// shaft and vane checks alike.
constexpr u32 BACKGROUND = 0xFF203040u;

struct TColour
{
    int r, g, b;
};

TColour Channels(u32 argb)
{
    // The alpha byte is dropped: 0xFF203040 gives 32, 48, 64.
    return {int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF)};
}

class ArrowDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mGL.Open("arrow", WIDTH, HEIGHT, test::eGLLeakChecks::ePause));
        InitVoxtar();
        // The model names its texture by file, so its folder must be on the path stack while Load
        // runs.
        PushTexturePath("DATA\\BATTLE\\PROJECTILES");
        CVASELoader loader;
        mArrow = loader.Load("DATA\\BATTLE\\PROJECTILES\\ARROW_0.ASE", false);
        PopTexturePath();
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp or load, when there is no model to free. The
        // model goes before the textures its faces point to, and both go while the device is still
        // open.
        if (mArrow != nullptr)
        {
            mArrow->FreeMeshes();
            delete mArrow;
        }
        PurgeTextures(PURGE_ALL_TEXTURES);
        mGL.Close();
        ShutdownVoxtar();
    }

    // The pixel a world point is drawn at.
    u32 PixelAt(const std::vector<u32>& pixels, const D3DXMATRIX& viewProjection, float x, float y,
                float z) const
    {
        D3DXVECTOR3 point(x, y, z);
        // This also divides by w, leaving x and y in -1 to 1 for points in view.
        D3DXVec3TransformCoord(&point, &point, &viewProjection);
        int column = std::clamp(int((point.x + 1.0f) * 0.5f * WIDTH), 0, WIDTH - 1);
        // Row 0 is the top, so y is flipped: with this test's camera, y = 5 projects to about 0.60
        // and lands on row 25 of 128. The clamp keeps points outside the view inside the buffer.
        int row = std::clamp(int((1.0f - point.y) * 0.5f * HEIGHT), 0, HEIGHT - 1);
        return pixels[size_t(row) * WIDTH + size_t(column)];
    }

    // Set before SetUp runs, so the relative DATA paths resolve there.
    test::ScopedWorkingFolder mInData{VANDRE_DATA_DIR};
    test::GLDevice mGL;
    CVFrame* mArrow = nullptr;
};

TEST_F(ArrowDataTest, LoadsWithItsTextureAlongX)
{
    ASSERT_NE(mArrow, nullptr) << "the arrow model did not load";
    CVMesh* mesh = mArrow->mMesh;
    ASSERT_NE(mesh, nullptr);
    EXPECT_GT(mesh->FaceCount(), 20u);
    CVTexture* texture = mesh->mFaceTextures[0];
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->mWidth, 64u) << "the generated texture, not the placeholder";
    EXPECT_NE(texture->mTexture, nullptr);

    // Starting bounds lie beyond any expected coordinate, so the first vertex replaces them.
    float low[3] = {1e9f, 1e9f, 1e9f};
    float high[3] = {-1e9f, -1e9f, -1e9f};
    for (u32 i = 0; i < mesh->VertexCount(); ++i)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            low[axis] = std::min(low[axis], mesh->mPositionStream[3 * i + axis]);
            high[axis] = std::max(high[axis], mesh->mPositionStream[3 * i + axis]);
        }
    }
    EXPECT_FLOAT_EQ(low[0], -12.0f);
    EXPECT_FLOAT_EQ(high[0], 12.0f);
    EXPECT_LT(high[1] - low[1], 4.0f);
    EXPECT_LT(high[2] - low[2], 4.0f);
}

TEST_F(ArrowDataTest, DrawnFromTheSide)
{
    ASSERT_NE(mArrow, nullptr);
    IDirect3DDevice9* d3d = mGL.D3D();
    D3DXMATRIX view;
    D3DXMATRIX projection;
    D3DXVECTOR3 eye(0, 0, -20);
    D3DXVECTOR3 at(0, 0, 0);
    D3DXVECTOR3 up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 4, float(WIDTH) / HEIGHT, 1.0f, 100.0f);
    d3d->SetTransform(D3DTS_VIEW, &view);
    d3d->SetTransform(D3DTS_PROJECTION, &projection);
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = D3DCOLORVALUE{0.6f, 0.6f, 0.6f, 1.0f};
    // Shines along +z, away from the eye, onto the side the camera sees.
    light.Direction = D3DVECTOR{0.3f, -0.4f, 1.0f};
    d3d->SetLight(0, &light);
    d3d->LightEnable(0, TRUE);
    d3d->SetRenderState(D3DRS_AMBIENT, 0xFF909090u);
    std::vector<u32> pixels =
        test::DrawAndReadBack(d3d, BACKGROUND, [&]() { mArrow->Render(nullptr); });
    // PixelAt indexes by WIDTH and HEIGHT, so a short buffer must stop the test here.
    ASSERT_EQ(pixels.size(), size_t(WIDTH * HEIGHT));
    EXPECT_TRUE(
        test::SaveRenderTargetPNG(d3d, std::string(VANDRE_TEST_BINARY_DIR) + "/bundled_arrow.png"));
    const D3DXMATRIX viewProjection = view * projection;
    TColour head = Channels(PixelAt(pixels, viewProjection, -10.5f, 0.0f, 0.0f));
    TColour shaft = Channels(PixelAt(pixels, viewProjection, 0.0f, 0.0f, 0.0f));
    TColour vane = Channels(PixelAt(pixels, viewProjection, 10.5f, 1.1f, 0.0f));
    EXPECT_EQ(PixelAt(pixels, viewProjection, 0.0f, 5.0f, 0.0f), BACKGROUND);
    // Iron: grey, about equal channels.
    EXPECT_GT(head.r, 60);
    EXPECT_LT(std::abs(head.r - head.b), 30);
    // Wood: red over green over blue.
    EXPECT_GT(shaft.r, shaft.g + 15);
    EXPECT_GT(shaft.g, shaft.b + 15);
    // Feathers: light, or their red band.
    EXPECT_GT(vane.r, 150);
}
} // namespace
