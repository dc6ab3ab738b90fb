// The frame render on the GL adapter, offscreen: what a pre-render callback draws is covered by
// what a post-render callback draws nearer the eye, under the camera's view and projection; with
// the scene's fog on both fade toward the fog colour by their depth, with it off they keep their
// own colours; the listed frames are drawn between the two; a scene that does not clear keeps
// the last frame's picture. The read-backs are saved as PNG beside the test program for looking
// at.
#include "engine/camera.h"
#include "engine/device.h"
#include "engine/frame.h"
#include "engine/granny_mesh.h"
#include "engine/mesh.h"
#include "engine/scene.h"
#include "engine/texture.h"
#include "engine/texture_cache.h"
#include "gl_device.h"
#include "granny_fixtures.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int WIDTH = 64;
constexpr int HEIGHT = 48;
constexpr D3DCOLOR CLEAR_COLOUR = 0xFF102040;
constexpr D3DCOLOR FAR_COLOUR = 0xFFE02020;   // the pre-render quad, 100 ahead
constexpr D3DCOLOR NEAR_COLOUR = 0xFF20E020;  // the post-render quad, 50 ahead, left half
constexpr D3DCOLOR FRAME_COLOUR = 0xFF2040E0; // a listed frame's mesh, 75 ahead, right half
constexpr DWORD FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;

struct TVertex
{
    float x, y, z;
    D3DCOLOR colour;
};

// A quad facing the camera at depth z, from x0 to x1, tall enough to fill the view.
void DrawQuad(CVDevice* device, float x0, float x1, float z, D3DCOLOR colour)
{
    IDirect3DDevice9* d3d = device->mD3DDevice;
    device->SetMaterial(nullptr, true);
    device->SetLighting(false);
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d3d->SetTransform(D3DTS_WORLD, &gIdentityMatrix);
    d3d->SetFVF(FVF);
    const TVertex quad[4] = {
        {x0, 200, z, colour}, {x1, 200, z, colour}, {x0, -200, z, colour}, {x1, -200, z, colour}};
    d3d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TVertex));
    // Stage 0 back to texture times colour, as the frame render leaves it for what follows.
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
}

void DrawFarQuad(CVDevice* device)
{
    DrawQuad(device, -400, 400, 100, FAR_COLOUR);
}

void DrawNearQuad(CVDevice* device)
{
    DrawQuad(device, -400, 0, 50, NEAR_COLOUR);
}

// The channels of a colour mixed toward the fog colour: fraction f of the colour kept.
u32 Fogged(u32 colour, u32 fog, float f)
{
    u32 result = 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8)
    {
        const float c = float((colour >> shift) & 0xFF);
        const float g = float((fog >> shift) & 0xFF);
        result |= u32(g + (c - g) * f + 0.5f) << shift;
    }
    return result;
}

class SceneGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mGL.Open("scene test", WIDTH, HEIGHT, test::eGLLeakChecks::eKeep));
        mDevice = mGL.Device();
        mDevice->mPreRenderCallbacks[1] = DrawFarQuad;
        mDevice->mPostRenderCallbacks[2] = DrawNearQuad;
        mCamera.mFieldOfView = 45.0f;
        mCamera.mNear = 1.0f;
        mCamera.mFar = 1000.0f;
    }

    void TearDown() override
    {
        mScene.Release();
        mGL.Close();
        gFogOn = 0;
        gFogStart = FOG_START_BEFORE_FIRST_SCENE;
        gFogEnd = FOG_END_BEFORE_FIRST_SCENE;
        gSquadFogStart = 0.0f;
        gSquadFogEnd = 0.0f;
    }

    // The read-back, saved as name.png beside the test program.
    std::vector<u32> ReadBack(const char* name)
    {
        std::vector<u32> pixels;
        UINT width = 0, height = 0;
        EXPECT_TRUE(D3D9ReadRenderTarget(mDevice->mD3DDevice, &pixels, &width, &height));
        EXPECT_EQ(width, UINT(WIDTH));
        EXPECT_TRUE(test::SaveRenderTargetPNG(
            mDevice->mD3DDevice, std::string(VANDRE_TEST_BINARY_DIR) + "/" + name + ".png"));
        return pixels;
    }
    static u32 Left(const std::vector<u32>& pixels) { return pixels[(HEIGHT / 2) * WIDTH + 8]; }
    static u32 Right(const std::vector<u32>& pixels)
    {
        return pixels[(HEIGHT / 2) * WIDTH + WIDTH - 8];
    }

    test::LogCapture mLog;
    test::GLDevice mGL;
    CVDevice* mDevice = nullptr;
    CVScene mScene{0, 0, WIDTH, HEIGHT, CLEAR_COLOUR};
    CVCamera mCamera;
};

TEST_F(SceneGLTest, PostRenderDrawsOverPreRenderAndFogFadesByDepth)
{
    mScene.Render(&mCamera, nullptr);
    std::vector<u32> pixels = ReadBack("scene_without_fog");
    ASSERT_EQ(pixels.size(), size_t(WIDTH * HEIGHT));
    EXPECT_TRUE(test::PixelNear(Left(pixels), NEAR_COLOUR));
    EXPECT_TRUE(test::PixelNear(Right(pixels), FAR_COLOUR));

    // Linear fog from 10 to 150: the near quad keeps (150 - 50) / 140 of its colour, the far
    // one (150 - 100) / 140.
    const u32 fog = 0xFFF0F0F0;
    mScene.mFog = 1;
    mScene.mFogColour = fog;
    mScene.mFogStart = 10.0f;
    mScene.mFogEnd = 150.0f;
    mScene.Render(&mCamera, nullptr);
    pixels = ReadBack("scene_with_fog");
    EXPECT_TRUE(test::PixelNear(Left(pixels), Fogged(NEAR_COLOUR, fog, 100.0f / 140.0f)));
    EXPECT_TRUE(test::PixelNear(Right(pixels), Fogged(FAR_COLOUR, fog, 50.0f / 140.0f)));

    // Off again: the colours come back.
    mScene.mFog = 0;
    mScene.Render(&mCamera, nullptr);
    pixels = ReadBack("scene_fog_off_again");
    EXPECT_TRUE(test::PixelNear(Left(pixels), NEAR_COLOUR));
    EXPECT_TRUE(test::PixelNear(Right(pixels), FAR_COLOUR));
    EXPECT_FALSE(mLog.Has("Failed D3D call"));
}

// A plain mesh: a quad from -200 to 200 on x and y in one colour, unlit.
CVMesh* MakeColouredQuad(CVTexture* texture)
{
    CVMesh* mesh = new CVMesh;
    EXPECT_TRUE(mesh->SetVertexCount(4, MESH_STREAM_TEXCOORDS));
    EXPECT_TRUE(mesh->SetFaceCount(2));
    const float positions[12] = {-200, 200, 0, 200, 200, 0, 200, -200, 0, -200, -200, 0};
    const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const u16 faces[6] = {0, 1, 2, 0, 2, 3};
    memcpy(mesh->mPositionStream, positions, sizeof(positions));
    memcpy(mesh->mTexCoordStream, uv, sizeof(uv));
    memcpy(mesh->mFaces, faces, sizeof(faces));
    mesh->mFaceTextures[0] = mesh->mFaceTextures[1] = texture;
    mesh->mFlags = MESH_FLAG_UNLIT;
    mesh->Upload();
    return mesh;
}

// A 4 x 4 texture of one colour made on the device.
void MakeFlatTexture(CVDevice* device, CVTexture* texture, u32 colour)
{
    *texture = CVTexture{};
    texture->Create(4, 4, ePixelFormat8888);
    for (u32 i = 0; i < 16; ++i)
    {
        reinterpret_cast<u32*>(texture->mPixels)[i] = colour;
    }
    device->CreateTexture(texture, true);
}

TEST_F(SceneGLTest, AListedFrameIsDrawnBetweenTheCallbacksUnderItsWorldMatrix)
{
    CVTexture texture;
    MakeFlatTexture(mDevice, &texture, FRAME_COLOUR);
    CVFrameTree tree;
    CVFrame* frame = CVFrame::InitChild(tree.mRoot);
    frame->mMesh = MakeColouredQuad(&texture);
    frame->mLocal.m[3][0] = 200.0f;
    frame->mLocal.m[3][2] = 75.0f;
    gRenderScene = &mScene;
    tree.mRoot->AddToRenderList();

    mScene.Render(&mCamera, &tree);
    const std::vector<u32> pixels = ReadBack("scene_with_a_frame");
    EXPECT_TRUE(test::PixelNear(Left(pixels), NEAR_COLOUR)) << "drawn over by the post-render quad";
    EXPECT_TRUE(test::PixelNear(Right(pixels), FRAME_COLOUR)) << "drawn over the pre-render quad";
    EXPECT_EQ(mScene.mFrames.NumElements(), 0u);
    tree.mRoot->FreeMeshes();
    mDevice->SetMaterial(nullptr, false);
    texture.Free();
}

TEST_F(SceneGLTest, AFrameWithAMeshAndAModelDrawsTheMeshFirst)
{
    // The model: the same quad, textured red, at the same depth, so whichever is drawn second
    // covers the other.
    test::TempFolder folder;
    test::ScopedWorkingFolder working(folder.Path());
    InitVoxtar();
    std::string red(18, '\0');
    red[2] = 2;
    red[12] = red[14] = 4;
    red[16] = 32;
    for (int i = 0; i < 16; ++i)
    {
        red += std::string("\x10\x10\xF0\xFF", 4);
    }
    test::WriteWholeFile(folder / "QUAD.tga", red);
    test::WriteWholeFile(folder / "quad.gr2", test::StaticModel("quad", test::Quad(200.0f)));
    CVTexture texture;
    MakeFlatTexture(mDevice, &texture, FRAME_COLOUR);
    CVFrameTree tree;
    CVFrame* frame = CVFrame::InitChild(tree.mRoot);
    frame->mMesh = MakeColouredQuad(&texture);
    frame->mGrannyMesh = new GrannyMesh("quad.gr2", false, false, true);
    frame->mLocal.m[3][0] = 200.0f;
    frame->mLocal.m[3][2] = 75.0f;
    gRenderScene = &mScene;
    tree.mRoot->AddToRenderList();

    mScene.Render(&mCamera, &tree);
    const u32 right = Right(ReadBack("scene_with_a_mesh_and_a_model"));
    EXPECT_GT((right >> 16) & 0xFF, 0x40u) << std::hex << right << ": the model's red is on top";
    EXPECT_LT(right & 0xFF, 0x40u) << std::hex << right << ": the mesh's blue is covered";
    EXPECT_FALSE(mLog.Has("Failed D3D call"));
    delete frame->mGrannyMesh;
    frame->mGrannyMesh = nullptr;
    tree.mRoot->FreeMeshes();
    mDevice->SetMaterial(nullptr, false);
    texture.Free();
    PurgeTextures(PURGE_ALL_TEXTURES);
    ShutdownVoxtar();
}

TEST_F(SceneGLTest, ASceneThatDoesNotClearKeepsTheLastPicture)
{
    mDevice->mPreRenderCallbacks[1] = nullptr;
    mDevice->mPostRenderCallbacks[2] = nullptr;
    mScene.Render(&mCamera, nullptr);
    EXPECT_TRUE(test::PixelNear(test::CentrePixel(mDevice->mD3DDevice), CLEAR_COLOUR));

    mDevice->mD3DDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808000, 1.0f, 0);
    mScene.mClear = 0;
    mScene.Render(&mCamera, nullptr);
    EXPECT_TRUE(test::PixelNear(test::CentrePixel(mDevice->mD3DDevice), 0xFF808000));

    mScene.mClear = 1;
    mScene.Render(&mCamera, nullptr);
    EXPECT_TRUE(test::PixelNear(test::CentrePixel(mDevice->mD3DDevice), CLEAR_COLOUR));
}
} // namespace
