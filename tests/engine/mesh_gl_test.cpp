// A plain mesh on the GL adapter, offscreen: a textured quad drawn with CVMesh::Render reads
// back its texture's two halves where its texture coordinates put them, and after a lost
// context, the device's recovery and a restore it draws the same from the same buffers.
#include "engine/device.h"
#include "engine/matrix43.h"
#include "engine/mesh.h"
#include "engine/texture.h"
#include "engine/vertex_buffer_store.h"
#include "gl_device.h"
#include "log_capture.h"
#include "platform/d3d9/d3d9_control.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
constexpr int SIZE = 32;
constexpr u32 TEXTURE_SIZE = 8;
constexpr u32 LEFT_COLOUR = 0xFFE02010u;
constexpr u32 RIGHT_COLOUR = 0xFF1030D0u;

class MeshGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mGL.Open("mesh gl", SIZE, SIZE, test::eGLLeakChecks::ePause));
        mDevice = mGL.Device();
        MakeTexture();
        MakeQuad();
    }

    void TearDown() override
    {
        delete mMesh;
        mTexture.Free();
        mGL.Close();
    }

    // Left half one colour, right half another.
    void MakeTexture()
    {
        mTexture = CVTexture{};
        mTexture.Create(TEXTURE_SIZE, TEXTURE_SIZE, ePixelFormat8888);
        u32* pixels = reinterpret_cast<u32*>(mTexture.mPixels);
        for (u32 i = 0; i < TEXTURE_SIZE * TEXTURE_SIZE; ++i)
        {
            pixels[i] = i % TEXTURE_SIZE < TEXTURE_SIZE / 2 ? LEFT_COLOUR : RIGHT_COLOUR;
        }
        mDevice->CreateTexture(&mTexture, true);
        ASSERT_NE(mTexture.mTexture, nullptr);
    }

    // The whole target in clip space, u running left to right.
    void MakeQuad()
    {
        mMesh = new CVMesh;
        ASSERT_TRUE(mMesh->SetVertexCount(4, MESH_STREAM_TEXCOORDS));
        ASSERT_TRUE(mMesh->SetFaceCount(2));
        const float positions[12] = {-1, 1, 0.5f, 1, 1, 0.5f, 1, -1, 0.5f, -1, -1, 0.5f};
        const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        const u16 faces[6] = {0, 1, 2, 0, 2, 3};
        memcpy(mMesh->mPositionStream, positions, sizeof(positions));
        memcpy(mMesh->mTexCoordStream, uv, sizeof(uv));
        memcpy(mMesh->mFaces, faces, sizeof(faces));
        mMesh->mFaceTextures[0] = mMesh->mFaceTextures[1] = &mTexture;
        mMesh->mFlags = MESH_FLAG_UNLIT;
        mMesh->Upload();
        ASSERT_NE(mMesh->mVertexRange, nullptr);
    }

    // Draws the quad into a cleared target; the pixels read back.
    std::vector<u32> Draw()
    {
        IDirect3DDevice9* d3d = mDevice->mD3DDevice;
        d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        CVMatrix43 world;
        world.SetIdentity();
        return test::DrawAndReadBack(d3d, 0xFF000000u, [&]() { mMesh->Render(world, nullptr); });
    }

    void ExpectHalves(const std::vector<u32>& pixels)
    {
        ASSERT_EQ(pixels.size(), size_t(SIZE * SIZE));
        const u32* row = pixels.data() + (SIZE / 2) * SIZE;
        EXPECT_TRUE(test::PixelNear(row[SIZE / 4] & 0xFFFFFF, LEFT_COLOUR & 0xFFFFFF));
        EXPECT_TRUE(test::PixelNear(row[3 * SIZE / 4] & 0xFFFFFF, RIGHT_COLOUR & 0xFFFFFF));
    }

    test::LogCapture mLog;
    test::GLDevice mGL;
    CVDevice* mDevice = nullptr;
    CVTexture mTexture{};
    CVMesh* mMesh = nullptr;
};

TEST_F(MeshGLTest, DrawsItsTextureAndDrawsAgainAfterALostContext)
{
    ExpectHalves(Draw());
    const u32 indexStores = mDevice->mIndexBufferStores.NumElements();
    const u32 vertexStores = mDevice->mVertexBufferStores.NumElements();

    D3D9SimulateContextLoss(mDevice->mD3DDevice);
    mDevice->Present();
    ASSERT_EQ(mDevice->mDeviceLost, 1);
    mDevice->Present();
    ASSERT_EQ(mDevice->mDeviceLost, 0) << "the device did not recover";
    mDevice->RestoreAll();

    ExpectHalves(Draw());
    EXPECT_EQ(mMesh->mVertexRange->mNeedsRefill, 0);
    EXPECT_EQ(mDevice->mIndexBufferStores.NumElements(), indexStores);
    EXPECT_EQ(mDevice->mVertexBufferStores.NumElements(), vertexStores);
}
} // namespace
