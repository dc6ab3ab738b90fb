// A hilly, vertex-coloured ground grid drawn on the GL adapter, offscreen, whole and sorted into
// blocks: from every view the blocks give the read-back of the whole mesh pixel for pixel, and
// the driver gets fewer triangles where some of the ground lies out of view (none where none
// is seen, all where all is).
#include "engine/texture_cache.h"
#include "gl_device.h"
#include "granny_fixtures.h"
#include "platform/d3d9/d3d9_control.h"
#include "platform/d3dx9/d3dx9math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr int SIZE = 128;
constexpr u32 BACKGROUND = 0xFF203040;
constexpr int QUADS = 48;
constexpr float QUAD_EDGE = 2.0f;
constexpr float BLOCK_EDGE = 8.0f;
constexpr u32 TRIANGLES = 2 * QUADS * QUADS;
constexpr s32 GROUND_GROUP = 2;
const float IDENTITY43[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// Rows of quads across x, running to -z as a battle map's do, with hills and a colour of its
// own at every vertex.
TGltfPrimitive HillyGrid()
{
    TGltfPrimitive p;
    for (int r = 0; r <= QUADS; ++r)
    {
        for (int c = 0; c <= QUADS; ++c)
        {
            const float x = float(c) * QUAD_EDGE;
            const float z = -float(r) * QUAD_EDGE;
            const float y = 6.0f * std::sin(x * 0.15f) * std::cos(z * 0.11f);
            p.positions.insert(p.positions.end(), {x, y, z});
            p.normals.insert(p.normals.end(), {0, 1, 0});
            p.uvs.insert(p.uvs.end(), {0, 0});
            p.colours.insert(p.colours.end(), {float(c) / QUADS, float(r) / QUADS,
                                               float((r * 7 + c * 13) % 10) / 10.0f});
        }
    }
    for (int r = 0; r < QUADS; ++r)
    {
        for (int c = 0; c < QUADS; ++c)
        {
            const u32 v = u32(r * (QUADS + 1) + c);
            const u32 below = v + QUADS + 1;
            p.indices.insert(p.indices.end(), {v, v + 1, below + 1, v, below + 1, below});
        }
    }
    return p;
}

struct TView
{
    const char* name;
    D3DXVECTOR3 eye;
    D3DXVECTOR3 at;
    bool someOutOfView;
};

class GrannyBlocksGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mGL.Open("granny blocks gl", SIZE, SIZE, test::eGLLeakChecks::eKeep));
        InitVoxtar();
        test::WriteWholeFile(mFolder / "ground.gr2",
                             test::StaticModel("GROUND", HillyGrid(), "ground.tga"));
        mModel = new GrannyMesh((mFolder.Path() + "/ground.gr2").c_str(), false, false, true);
        mGround = mModel->FindMesh("GROUND");
        ASSERT_NE(mGround, nullptr);
        mGround->renderGroup = GROUND_GROUP;
        IDirect3DDevice9* d3d = mGL.D3D();
        d3d->SetRenderState(D3DRS_LIGHTING, FALSE);
    }
    void TearDown() override
    {
        delete mModel;
        PurgeTextures(PURGE_ALL_TEXTURES);
        mGL.Close();
        ShutdownVoxtar();
    }

    // The ground seen from the view: its read-back and the triangles the draw sent.
    std::vector<u32> Draw(const TView& view, u32* triangles)
    {
        IDirect3DDevice9* d3d = mGL.D3D();
        D3DXMATRIX look;
        D3DXMATRIX projection;
        const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
        D3DXMatrixLookAtLH(&look, &view.eye, &view.at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, 0.9f, 1.0f, 1.0f, 500.0f);
        d3d->SetTransform(D3DTS_VIEW, &look);
        d3d->SetTransform(D3DTS_PROJECTION, &projection);
        const u32 before = D3D9GetCounters(d3d).primitives;
        std::vector<u32> pixels = test::DrawAndReadBack(
            d3d, BACKGROUND, [&] { mModel->Render(IDENTITY43, GROUND_GROUP, nullptr); });
        *triangles = D3D9GetCounters(d3d).primitives - before;
        EXPECT_FALSE(pixels.empty());
        return pixels;
    }
    static int Covered(const std::vector<u32>& pixels)
    {
        return test::CountCovered(pixels, BACKGROUND);
    }

    test::LogCapture mLog;
    test::GLDevice mGL;
    test::TempFolder mFolder;
    GrannyMesh* mModel = nullptr;
    TGrannyMeshRec* mGround = nullptr;
};

const TView VIEWS[] = {
    // From a corner across the hills: the blocks behind and beside the eye are left out, and
    // near ones cross the view's sides and its near plane.
    {"across", {4.0f, 9.0f, -4.0f}, {40.0f, 0.0f, -30.0f}, true},
    // Low in the middle, looking along the rows: hills hide hills.
    {"along", {48.0f, 5.0f, -10.0f}, {48.0f, 2.0f, -60.0f}, true},
    // Close over a part of it, looking down.
    {"down", {70.0f, 25.0f, -70.0f}, {70.0f, 0.0f, -71.0f}, true},
    // From high above: every block is in view.
    {"above", {48.0f, 140.0f, -40.0f}, {48.0f, 0.0f, -48.0f}, false},
};

TEST_F(GrannyBlocksGLTest, BlocksDrawTheWholeMeshPictureWithFewerTrianglesOutOfView)
{
    std::vector<std::vector<u32>> whole;
    std::vector<u32> wholeTriangles;
    for (const TView& view : VIEWS)
    {
        u32 triangles = 0;
        whole.push_back(Draw(view, &triangles));
        wholeTriangles.push_back(triangles);
        EXPECT_EQ(triangles, TRIANGLES) << view.name;
        EXPECT_GT(Covered(whole.back()), SIZE * SIZE / 4) << view.name;
    }
    ASSERT_TRUE(mModel->SortIntoBlocks(mGround, BLOCK_EDGE));
    const size_t blocksAcross = size_t(QUADS * QUAD_EDGE / BLOCK_EDGE);
    EXPECT_EQ(mGround->blocks.size(), blocksAcross * blocksAcross);
    for (size_t i = 0; i < std::size(VIEWS); ++i)
    {
        u32 triangles = 0;
        const std::vector<u32> blocks = Draw(VIEWS[i], &triangles);
        ASSERT_EQ(blocks.size(), whole[i].size());
        EXPECT_TRUE(blocks == whole[i]) << VIEWS[i].name;
        if (VIEWS[i].someOutOfView)
        {
            EXPECT_LT(triangles, TRIANGLES * 3 / 4) << VIEWS[i].name;
            EXPECT_GT(triangles, 0u) << VIEWS[i].name;
        }
        else
        {
            EXPECT_EQ(triangles, TRIANGLES) << VIEWS[i].name;
        }
    }
    EXPECT_FALSE(mLog.Has("Failed D3D call"));
}

TEST_F(GrannyBlocksGLTest, AViewAwayFromTheGroundDrawsNoneOfItsBlocks)
{
    ASSERT_TRUE(mModel->SortIntoBlocks(mGround, BLOCK_EDGE));
    const TView away = {"away", {48.0f, 10.0f, 10.0f}, {48.0f, 10.0f, 60.0f}, true};
    u32 triangles = 0;
    EXPECT_EQ(Covered(Draw(away, &triangles)), 0);
    EXPECT_EQ(triangles, 0u);
}

TEST_F(GrannyBlocksGLTest, BlocksKeepEveryTriangleOnceAndEachInItsOwnSquare)
{
    ASSERT_TRUE(mModel->SortIntoBlocks(mGround, BLOCK_EDGE));
    u32 next = 0;
    for (const TMeshBlock& block : mGround->blocks)
    {
        EXPECT_EQ(block.firstTriangle, next);
        next += block.triangleCount;
        EXPECT_LE(block.upper[0] - block.lower[0], BLOCK_EDGE);
        EXPECT_LE(block.upper[2] - block.lower[2], BLOCK_EDGE);
    }
    EXPECT_EQ(next, TRIANGLES);
}

TEST_F(GrannyBlocksGLTest, MeshesThatCannotBeSortedAreLeftWhole)
{
    EXPECT_FALSE(mModel->SortIntoBlocks(mGround, 0.0f));
    EXPECT_TRUE(mGround->blocks.empty());
    mGround->bufferKind = GRANNY_BUFFER_DYNAMIC;
    EXPECT_FALSE(mModel->SortIntoBlocks(mGround, BLOCK_EDGE));
    EXPECT_TRUE(mGround->blocks.empty());
    mGround->bufferKind = GRANNY_BUFFER_STATIC;
}
} // namespace
