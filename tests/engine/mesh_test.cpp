// Plain meshes on the null adapter: resizing and the ranges it drops, the uploaded layout and
// indices, groups of equal face textures, materials and overrides at draw time, fog and
// lighting switches, vertex data with and without morph frames, and uploads that reuse or free
// their buffers instead of adding new ones (also across a device restore).
#include "common/test_support.h"
#include "engine/device.h"
#include "engine/index_buffer_store.h"
#include "engine/matrix43.h"
#include "engine/mesh.h"
#include "engine/scene.h"
#include "engine/texture.h"
#include "engine/vertex_buffer_store.h"
#include "null_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
using test::NullDevice;

// A strip of quads along x, two faces each, every vertex with a normal and texture coordinates.
void MakeStrip(CVMesh* mesh, u32 quads, u32 streams = MESH_STREAM_TEXCOORDS | MESH_STREAM_NORMALS)
{
    // Quads share their edges, so there are quads + 1 columns of two vertices: 2 quads make 6
    // vertices and 4 faces. Vertex i stands at (i / 2, i % 2, 0), so vertex 3 is (1, 1, 0).
    u32 vertices = 2 * (quads + 1);
    // The sizes come first, since the streams filled below are made by these calls.
    ASSERT_TRUE(mesh->SetVertexCount(vertices, streams));
    ASSERT_TRUE(mesh->SetFaceCount(2 * quads));
    for (u32 i = 0; i < vertices; ++i)
    {
        float* p = mesh->mPositionStream + 3 * i;
        p[0] = static_cast<float>(i / 2);
        p[1] = static_cast<float>(i % 2);
        p[2] = 0.0f;
        // A stream that was not asked for stays null, so each optional one is tested before it is
        // filled.
        if (mesh->mNormalStream != nullptr)
        {
            const float n[3] = {0.0f, 0.0f, -1.0f};
            memcpy(mesh->mNormalStream + 3 * i, n, sizeof(n));
        }
        if (mesh->mTexCoordStream != nullptr)
        {
            mesh->mTexCoordStream[2 * i] = p[0];
            mesh->mTexCoordStream[2 * i + 1] = p[1];
        }
    }
    for (u32 q = 0; q < quads; ++q)
    {
        // Quad q uses the vertices 2q to 2q + 3 and shares the first two with the quad before it:
        // for q = 1 the faces are (2, 3, 4) and (3, 5, 4).
        const u16 a = static_cast<u16>(2 * q);
        const u16 faces[6] = {a,
                              static_cast<u16>(a + 1),
                              static_cast<u16>(a + 2),
                              static_cast<u16>(a + 1),
                              static_cast<u16>(a + 3),
                              static_cast<u16>(a + 2)};
        memcpy(mesh->mFaces + 6 * q, faces, sizeof(faces));
        // Cleared explicitly, because a strip made again in the same mesh would otherwise keep the
        // textures of the faces it already had.
        mesh->mFaceTextures[2 * q] = nullptr;
        mesh->mFaceTextures[2 * q + 1] = nullptr;
    }
}

CVMatrix43 Identity()
{
    CVMatrix43 m;
    m.SetIdentity();
    return m;
}

// A quarter turn about y (x goes to -z), then a move by (10, 20, 30).
CVMatrix43 QuarterTurnAndMove()
{
    CVMatrix43 world = Identity();
    // With row vectors a point (x, y, z) ends at (z + 10, y + 20, 30 - x), so (1, 1, 0) goes to
    // (10, 21, 29). A direction takes only the turn: (0, 0, -1) becomes (-1, 0, 0).
    world.m[0][0] = 0.0f;
    world.m[0][2] = -1.0f;
    world.m[2][0] = 1.0f;
    world.m[2][2] = 0.0f;
    world.m[3][0] = 10.0f;
    world.m[3][1] = 20.0f;
    world.m[3][2] = 30.0f;
    return world;
}

// Gives each test a null device with an open scene and two textures to tell materials apart. A
// mesh local to a test body is destroyed before TearDown runs, so it gives back its ranges while
// the device still exists.
class MeshTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mDevice.Create();
        for (CVTexture& texture : mTextures)
        {
            texture = CVTexture{};
            texture.mWidth = texture.mHeight = 4;
            texture.mFormat = ePixelFormat8888;
            // Made on the adapter directly, since the tests need only a distinct pointer to bind,
            // not pixels. Managed textures survive a device reset, which the reset test relies on;
            // ones in the default pool would have to be released first.
            mDevice.D3D()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                         &texture.mTexture, nullptr);
        }
        // These are globals, so a value left by an earlier test would change what Render does with
        // fog.
        gRenderScene = nullptr;
        gFogOn = false;
        // Draws reach the adapter only inside a scene.
        mDevice.D3D()->BeginScene();
    }
    void TearDown() override
    {
        mDevice.D3D()->EndScene();
        for (CVTexture& texture : mTextures)
        {
            texture.mTexture->Release();
        }
    }

    // The counters are running totals. Tests take them before and after a step and compare the
    // difference.
    TD3D9Counters Counters() const { return D3D9GetCounters(mDevice.D3D()); }
    IDirect3DBaseTexture9* StageTexture() const
    {
        IDirect3DBaseTexture9* texture = nullptr;
        mDevice.D3D()->GetTexture(0, &texture);
        if (texture != nullptr)
        {
            // GetTexture adds a reference, which is given back at once. The pointer returned is
            // only for comparison; mTextures holds the reference that keeps the texture alive.
            texture->Release();
        }
        return texture;
    }
    // Reads the adapter's own state, so tests can check it beside the engine's record of it, such
    // as gFogOn or mLightingOn.
    DWORD RenderState(D3DRENDERSTATETYPE state) const
    {
        DWORD value = 0;
        mDevice.D3D()->GetRenderState(state, &value);
        return value;
    }

    // The arrow operator reaches the engine's device, D3D() the adapter below it.
    NullDevice mDevice;
    CVTexture mTextures[2];
};

TEST_F(MeshTest, FacesOfEqualTexturesFormGroups)
{
    CVMesh mesh;
    MakeStrip(&mesh, 2);
    CVTexture* a = &mTextures[0];
    CVTexture* b = &mTextures[1];
    CVTexture* textures[4] = {a, a, b, a};
    memcpy(mesh.mFaceTextures, textures, sizeof(textures));
    mesh.Upload();
    ASSERT_EQ(mesh.mGroupCount, 3u);
    // Each entry is a face count and a first face. Groups are runs of neighbouring faces, not one
    // per texture: a, a, b, a gives a group of two, then b, then a again.
    const TMeshGroup expected[3] = {{2, 0}, {1, 2}, {1, 3}};
    for (u32 g = 0; g < 3; ++g)
    {
        EXPECT_EQ(mesh.mGroups[g].faceCount, expected[g].faceCount) << "group " << g;
        EXPECT_EQ(mesh.mGroups[g].firstFace, expected[g].firstFace) << "group " << g;
    }

    TD3D9Counters before = Counters();
    mesh.Render(Identity(), nullptr);
    EXPECT_EQ(Counters().drawCalls - before.drawCalls, 3u);
    EXPECT_EQ(Counters().primitives - before.primitives, 4u);
    EXPECT_EQ(Counters().rejectedCalls, before.rejectedCalls);
    // The groups are drawn in face order, so the texture of the last one is left bound.
    EXPECT_EQ(StageTexture(), a->mTexture);
}

TEST_F(MeshTest, UploadWritesTheLayoutOfItsStreams)
{
    CVMesh mesh;
    MakeStrip(&mesh, 1, MESH_STREAM_TEXCOORDS | MESH_STREAM_NORMALS | MESH_STREAM_COLOURS);
    for (u32 i = 0; i < mesh.mVertexCount; ++i)
    {
        // A different colour for each vertex, so reading the wrong vertex back shows.
        mesh.mColourStream[i] = 0xFF000000u + i;
    }
    // Vertex 3 and the six indices are read back by position, so no reordering may take place.
    mesh.mFlags |= MESH_FLAG_NOOPTIMISE;
    mesh.Upload();
    ASSERT_NE(mesh.mVertexRange, nullptr);
    ASSERT_NE(mesh.mIndexRange, nullptr);
    CVVertexBufferStore* store = mesh.mVertexRange->mStore;
    EXPECT_EQ(store->mFVF, u32(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1));
    // Position 12 bytes, normal 12, colour 4 and one pair of texture coordinates 8.
    ASSERT_EQ(store->mStride, 36u);
    EXPECT_EQ(mesh.mIndexRange->mCount, 6u);
    EXPECT_EQ(mesh.mIndexRange->mStore->mFlags & INDEX_FLAG_16BIT, INDEX_FLAG_16BIT);

    // The lock gives the start of the mesh's own range, so vertex 3 begins 108 bytes in.
    const u8* vertex = static_cast<const u8*>(CVVertexRange::Lock(mesh.mVertexRange)) + 36 * 3;
    float values[8];
    u32 colour = 0;
    // The colour sits between the floats at byte 24, so the vertex is copied in three parts:
    // position and normal, colour, then texture coordinates from byte 28.
    memcpy(values, vertex, 24);
    memcpy(&colour, vertex + 24, 4);
    memcpy(values + 6, vertex + 28, 8);
    CVVertexRange::Unlock(mesh.mVertexRange);
    const float expected[8] = {1, 1, 0, 0, 0, -1, 1, 1};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(values[i], expected[i]) << "float " << i;
    }
    EXPECT_EQ(colour, 0xFF000003u);

    CVIndexRange::Lock(mesh.mIndexRange);
    // Unlike the vertex lock above, this goes through the base of the whole store, so the range's
    // start, counted in indices, has to be added. The indices are copied out before the unlock
    // ends the pointer's use.
    const u16* base = reinterpret_cast<const u16*>(mesh.mIndexRange->mStore->mLockedBase);
    std::vector<u16> indices(base + mesh.mIndexRange->mStart, base + mesh.mIndexRange->mStart + 6);
    CVIndexRange::Unlock(mesh.mIndexRange);
    EXPECT_EQ(indices, (std::vector<u16>{0, 1, 2, 1, 3, 2}));
}

// Copies of one mesh: the source's texture coordinates and faces repeated, each copy's faces on
// its own vertices; a placed copy's vertices moved and turned under its world matrix; only the
// copies asked for sent and drawn, in one draw; and no more copies than 16-bit indices reach.
TEST_F(MeshTest, CopiesOfAMeshArePlacedApartAndDrawnTogether)
{
    CVMesh source;
    MakeStrip(&source, 1);
    source.mFaceTextures[0] = source.mFaceTextures[1] = &mTextures[0];
    source.Upload();
    CVMesh copies;
    ASSERT_TRUE(copies.MakeCopies(source, 3));
    ASSERT_EQ(copies.mVertexCount, 12u);
    ASSERT_EQ(copies.mFaceCount, 6u);
    for (u32 i = 0; i < 6; ++i)
    {
        // The source has 4 vertices and 6 indices, so copy 1 begins at index 6 and its vertex
        // numbers are 4 higher; its faces are 2 and 3.
        EXPECT_EQ(copies.mFaces[6 + i], source.mFaces[i] + 4) << i;
        EXPECT_EQ(copies.mFaceTextures[2 + i / 3], &mTextures[0]);
    }
    // Vertex 9 is vertex 1 of copy 2, as 2 * 4 + 1 = 9; the u coordinates are compared.
    EXPECT_EQ(copies.mTexCoordStream[2 * 9], source.mTexCoordStream[2 * 1]);
    // Copy 1 is placed before the upload, which sends the first two of the three copies, so the
    // vertices read back below include the placed one.
    copies.PlaceCopy(source, 1, QuarterTurnAndMove());
    copies.UploadCopies(source, 2);
    ASSERT_NE(copies.mVertexRange, nullptr);
    const u32 stride = copies.mVertexRange->mStore->mStride;
    // Position, normal and texture coordinates: 12 + 12 + 8 bytes, with no colour.
    ASSERT_EQ(stride, 32u);
    float vertex[6];
    const u8* base = static_cast<const u8*>(CVVertexRange::Lock(copies.mVertexRange));
    // Vertex 7 is vertex 3 of copy 1. The six floats are its position and normal.
    memcpy(vertex, base + 7 * stride, sizeof(vertex));
    CVVertexRange::Unlock(copies.mVertexRange);
    // Source vertex 3 is (1, 1, 0) with the normal (0, 0, -1).
    const float expected[6] = {10.0f, 21.0f, 29.0f, -1.0f, 0.0f, 0.0f};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_FLOAT_EQ(vertex[i], expected[i]) << "float " << i;
    }
    const TD3D9Counters before = Counters();
    copies.RenderCopies(Identity(), source, 2);
    EXPECT_EQ(Counters().drawCalls - before.drawCalls, 1u);
    // Two copies of two faces each; the third copy is left out of the draw.
    EXPECT_EQ(Counters().primitives - before.primitives, 4u);
    EXPECT_EQ(StageTexture(), mTextures[0].mTexture);

    CVMesh tooMany;
    // At 4 vertices a copy, this is one copy more than the limit holds. The refused mesh stays
    // empty, and the last line shows that the limit itself is accepted.
    EXPECT_FALSE(tooMany.MakeCopies(source, MESH_MAX_VERTICES / 4 + 1));
    EXPECT_EQ(tooMany.mVertexCount, 0u);
    EXPECT_EQ(tooMany.mFaceCount, 0u);
    EXPECT_TRUE(tooMany.MakeCopies(source, MESH_MAX_VERTICES / 4));
}

TEST_F(MeshTest, ResizingKeepsValuesAndDropsTheRanges)
{
    CVMesh mesh;
    MakeStrip(&mesh, 1, 0);
    EXPECT_EQ(mesh.mNormalStream, nullptr);
    mesh.Upload();
    ASSERT_NE(mesh.mVertexRange, nullptr);

    // The same count without streams: nothing changes, the ranges stay.
    ASSERT_TRUE(mesh.SetVertexCount(4, 0));
    EXPECT_NE(mesh.mVertexRange, nullptr);

    // The same count with streams: positions kept, the streams made, the ranges released.
    ASSERT_TRUE(mesh.SetVertexCount(4, MESH_STREAM_TEXCOORDS | MESH_STREAM_NORMALS));
    // The new streams change the vertex layout, so the old range no longer fits. The index range
    // goes with it, although the faces are the same.
    EXPECT_EQ(mesh.mVertexRange, nullptr);
    EXPECT_EQ(mesh.mIndexRange, nullptr);
    EXPECT_NE(mesh.mNormalStream, nullptr);
    EXPECT_NE(mesh.mTexCoordStream, nullptr);
    // Floats 9 and 10 are the x and y of vertex 3, which is (1, 1, 0).
    EXPECT_EQ(mesh.mPositionStream[9], 1.0f);
    EXPECT_EQ(mesh.mPositionStream[10], 1.0f);

    // A resized mesh draws nothing until it is uploaded again.
    TD3D9Counters before = Counters();
    mesh.Render(Identity(), nullptr);
    EXPECT_EQ(Counters().drawCalls, before.drawCalls);

    // A count of zero is a valid request that frees the streams, not a failure.
    ASSERT_TRUE(mesh.SetVertexCount(0, 0));
    EXPECT_EQ(mesh.mPositionStream, nullptr);
    EXPECT_EQ(mesh.mNormalStream, nullptr);
    EXPECT_EQ(mesh.VertexCount(), 0u);
}

TEST_F(MeshTest, AddedFacesHaveNoTextureUntilTheirUserSetsOne)
{
    CVTexture* texture = &mTextures[0];
    CVMesh mesh;
    ASSERT_TRUE(mesh.SetVertexCount(3, 0));
    ASSERT_TRUE(mesh.SetFaceCount(1));
    EXPECT_EQ(mesh.mFaceTextures[0], nullptr);
    // The OR of three indices is 0 only if all three are.
    EXPECT_EQ(mesh.mFaces[0] | mesh.mFaces[1] | mesh.mFaces[2], 0);
    mesh.mFaceTextures[0] = texture;
    mesh.mFaces[1] = 2;
    // Growing keeps the faces there were; the new ones are (0, 0, 0) without a texture.
    ASSERT_TRUE(mesh.SetFaceCount(4));
    EXPECT_EQ(mesh.mFaceTextures[0], texture);
    EXPECT_EQ(mesh.mFaces[1], 2);
    for (u32 face = 1; face < 4; ++face)
    {
        EXPECT_EQ(mesh.mFaceTextures[face], nullptr) << face;
        EXPECT_EQ(mesh.mFaces[3 * face] | mesh.mFaces[3 * face + 1] | mesh.mFaces[3 * face + 2], 0)
            << face;
    }
    // Drawn without an override, the first face binds its texture and the unfilled ones none.
    mesh.Upload();
    // Face 0 has its texture and faces 1 to 3 have none, so they form two groups. The untextured
    // one is drawn last and must unbind the texture of the first, not inherit it.
    ASSERT_EQ(mesh.mGroupCount, 2u);
    mesh.Render(Identity(), nullptr);
    EXPECT_EQ(StageTexture(), nullptr);
}

TEST_F(MeshTest, ANewVertexCountDropsTheMorphFrames)
{
    CVMesh mesh;
    ASSERT_TRUE(mesh.SetVertexCount(2, MESH_STREAM_NORMALS));
    // Three frames of two vertices, each with a position and a normal.
    const std::vector<float> morph(3 * 2 * MESH_VERTEX_DATA_FLOATS, 1.0f);
    ASSERT_TRUE(mesh.SetMorphFrames(morph.data(), 3));
    // New streams at the same count keep them; another count drops them.
    ASSERT_TRUE(mesh.SetVertexCount(2, MESH_STREAM_TEXCOORDS));
    EXPECT_EQ(mesh.mMorphFrameCount, 3u);
    ASSERT_TRUE(mesh.SetVertexCount(5, 0));
    // The frames are laid out for two vertices; with five, the same data would be read at wrong
    // offsets.
    EXPECT_EQ(mesh.mMorphFrameCount, 0u);
    EXPECT_EQ(mesh.mMorphData, nullptr);
}

TEST_F(MeshTest, AnImpossibleSizeIsRefusedAndLeavesTheMeshEmpty)
{
    CVMesh mesh;
    MakeStrip(&mesh, 1);
    // At 12 bytes a position this needs 0x300000000 bytes, whose low 32 bits are 0, so a size
    // wrapped to 32 bits would look like an empty request. The four vertices the mesh had are gone
    // after the refusal.
    EXPECT_FALSE(mesh.SetVertexCount(0x40000000u, 0));
    EXPECT_EQ(mesh.VertexCount(), 0u);
    EXPECT_EQ(mesh.mPositionStream, nullptr);
    // At 6 bytes a face this is also beyond 32 bits, and again the old contents are not kept.
    EXPECT_FALSE(mesh.SetFaceCount(0xF0000000u));
    EXPECT_EQ(mesh.FaceCount(), 0u);
    EXPECT_EQ(mesh.mFaces, nullptr);
}

TEST_F(MeshTest, OverrideAndKeptMaterials)
{
    CVMesh mesh;
    MakeStrip(&mesh, 2);
    // The face without a texture splits the others, which gives three groups: two faces, one and
    // one.
    CVTexture* textures[4] = {&mTextures[0], &mTextures[0], nullptr, &mTextures[0]};
    memcpy(mesh.mFaceTextures, textures, sizeof(textures));
    mesh.Upload();
    ASSERT_EQ(mesh.mGroupCount, 3u);

    // Starts from no material, so that setting the override counts as a change.
    mDevice->SetMaterial(nullptr, false);
    TD3D9Counters before = Counters();
    mesh.Render(Identity(), &mTextures[1]);
    // Every group gets the override: applied once, then unchanged.
    EXPECT_EQ(Counters().textureSets - before.textureSets, 1u);
    EXPECT_EQ(StageTexture(), mTextures[1].mTexture);
    EXPECT_EQ(mDevice->mCurrentMaterial, &mTextures[1]);

    // With this flag Render sets neither the override nor the faces' own textures: whatever the
    // caller bound stays, here nothing, and all three groups are still drawn.
    mesh.mFlags |= MESH_FLAG_KEEPMATERIAL;
    mDevice->SetMaterial(nullptr, false);
    before = Counters();
    mesh.Render(Identity(), &mTextures[1]);
    EXPECT_EQ(Counters().textureSets, before.textureSets);
    EXPECT_EQ(mDevice->mCurrentMaterial, nullptr);
    EXPECT_EQ(Counters().drawCalls - before.drawCalls, 3u);
}

TEST_F(MeshTest, FogAndLightingFollowTheFlags)
{
    CVScene scene(0, 0, 64, 64, 0);
    scene.mFog = 1;
    // The global points at a scene on the stack, so it is cleared again before the scene is
    // released.
    gRenderScene = &scene;
    CVMesh mesh;
    MakeStrip(&mesh, 1);
    mesh.Upload();

    mesh.Render(Identity(), nullptr);
    // Both the engine's record and the adapter's state are checked, since a change to only one of
    // them would make later switches go wrong.
    EXPECT_TRUE(gFogOn);
    EXPECT_EQ(RenderState(D3DRS_FOGENABLE), DWORD(TRUE));
    EXPECT_EQ(mDevice->mLightingOn, 1);

    // Plain assignment, so these two are the only flags left set.
    mesh.mFlags = MESH_FLAG_NOFOG | MESH_FLAG_UNLIT;
    mesh.Render(Identity(), nullptr);
    EXPECT_FALSE(gFogOn);
    EXPECT_EQ(RenderState(D3DRS_FOGENABLE), DWORD(FALSE));
    EXPECT_EQ(RenderState(D3DRS_LIGHTING), DWORD(FALSE));
    EXPECT_EQ(mDevice->mLightingOn, 0);

    // Without fog in the scene a fogged mesh leaves the fog off.
    scene.mFog = 0;
    mesh.mFlags = 0;
    mesh.Render(Identity(), nullptr);
    EXPECT_FALSE(gFogOn);
    // The mesh is lit again: Render turns lighting back on after the unlit draw as well as off
    // before it.
    EXPECT_EQ(RenderState(D3DRS_LIGHTING), DWORD(TRUE));
    gRenderScene = nullptr;
    scene.Release();
}

TEST_F(MeshTest, DrawUsesTheCallersStates)
{
    CVMesh mesh;
    MakeStrip(&mesh, 2);
    CVTexture* textures[4] = {&mTextures[0], &mTextures[0], &mTextures[1], &mTextures[1]};
    memcpy(mesh.mFaceTextures, textures, sizeof(textures));
    mesh.Upload();
    // Set on the adapter and in the engine's record together, so that the two agree before the
    // draw.
    mDevice->mD3DDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    mDevice->mLightingOn = 0;

    TD3D9Counters before = Counters();
    // Given true, Draw binds the texture of each of its two groups, but unlike Render it leaves
    // lighting as it found it.
    mesh.Draw(true);
    EXPECT_EQ(Counters().drawCalls - before.drawCalls, 2u);
    EXPECT_EQ(StageTexture(), mTextures[1].mTexture);
    EXPECT_EQ(mDevice->mLightingOn, 0) << "lighting is the caller's";

    mDevice->SetMaterial(nullptr, true);
    // Given false, it binds no textures, so the stage stays empty as the line above left it.
    mesh.Draw(false);
    EXPECT_EQ(StageTexture(), nullptr);
}

TEST_F(MeshTest, VertexDataInWorldSpace)
{
    CVMesh mesh;
    MakeStrip(&mesh, 1);
    const CVMatrix43 world = QuarterTurnAndMove();
    // One float more than four vertices need; its value of -99 shows a write past the end.
    std::vector<float> data(4 * MESH_VERTEX_DATA_FLOATS + 1, -99.0f);
    float* cursor = data.data();
    mesh.GetVertexData(world, &cursor, 0.0f);
    // The cursor is moved to just behind the data written, so a caller can pass it on and append
    // more.
    EXPECT_EQ(cursor, data.data() + 4 * MESH_VERTEX_DATA_FLOATS);
    // Vertex 3 is (1, 1, 0): position (10, 21, 29), normal (0, 0, -1) turned to (-1, 0, 0).
    const float expected[6] = {10, 21, 29, -1, 0, 0};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_FLOAT_EQ(data[3 * MESH_VERTEX_DATA_FLOATS + i], expected[i]) << i;
    }
    EXPECT_EQ(data.back(), -99.0f);
}

TEST_F(MeshTest, MorphFramesAreChosenByTime)
{
    CVMesh mesh;
    // The mesh has no normal stream of its own; the normals come from the morph frames.
    ASSERT_TRUE(mesh.SetVertexCount(1, 0));
    constexpr u32 FRAMES = 5;
    // Frame f has the position (f, 0, 0) and the normal (0, f, 0).
    std::vector<float> morph(FRAMES * MESH_VERTEX_DATA_FLOATS, 0.0f);
    for (u32 f = 0; f < FRAMES; ++f)
    {
        // The positions of all frames come first, then the normals of all frames. With one vertex
        // and five frames, frame 2 has its position at float 6 and the y of its normal at 15 + 6 +
        // 1 = 22.
        morph[3 * f] = static_cast<float>(f);
        morph[3 * FRAMES + 3 * f + 1] = static_cast<float>(f);
    }
    ASSERT_TRUE(mesh.SetMorphFrames(morph.data(), FRAMES));
    const struct
    {
        // Time counts in frames, is cut down to a whole frame and wraps at the frame count: 7.5
        // gives 2.5 and so frame 2, 4.99 is still frame 4, and 5 is frame 0 again. A negative time
        // gives frame 0 and does not wrap to the last.
        float time;
        float frame;
    } cases[] = {{7.5f, 2}, {-1.0f, 0}, {4.99f, 4}, {5.0f, 0}, {0.0f, 0}};
    for (const auto& entry : cases)
    {
        float out[MESH_VERTEX_DATA_FLOATS];
        float* cursor = out;
        mesh.GetVertexData(Identity(), &cursor, entry.time);
        // The output is one vertex, position then normal, so float 4 is the y of the normal.
        // Checking both shows that they come from the same frame.
        EXPECT_EQ(out[0], entry.frame) << entry.time;
        EXPECT_EQ(out[4], entry.frame) << entry.time;
    }
}

TEST_F(MeshTest, UploadWithoutDeviceOrFacesMakesNoRanges)
{
    CVMesh mesh;
    ASSERT_TRUE(mesh.SetVertexCount(3, MESH_STREAM_NORMALS));
    // There are vertices but no faces, and then not even the vertex range is made. Render and Draw
    // must both accept a mesh without ranges and draw nothing.
    mesh.Upload();
    EXPECT_EQ(mesh.mVertexRange, nullptr);
    EXPECT_EQ(mesh.mIndexRange, nullptr);
    TD3D9Counters before = Counters();
    mesh.Render(Identity(), nullptr);
    mesh.Draw(true);
    EXPECT_EQ(Counters().drawCalls, before.drawCalls);
}

TEST_F(MeshTest, UploadingAgainReusesItsRanges)
{
    CVMesh mesh;
    MakeStrip(&mesh, 3);
    // Without this flag the second upload would reorder a mesh of one group; here the repeated
    // uploads are to write the same data.
    mesh.mFlags |= MESH_FLAG_NOOPTIMISE;
    const u32 indexStores = mDevice->mIndexBufferStores.NumElements();
    mesh.Upload();
    TVertexRange* vertices = mesh.mVertexRange;
    TIndexRange* indices = mesh.mIndexRange;
    // The mesh's indices get a store of their own, so the number of stores shows whether an upload
    // added or freed one.
    EXPECT_EQ(mDevice->mIndexBufferStores.NumElements(), indexStores + 1);
    for (int i = 0; i < 5; ++i)
    {
        mesh.Upload();
    }
    // The range objects themselves are the same, so pointers kept to them stay valid over repeated
    // uploads.
    EXPECT_EQ(mesh.mVertexRange, vertices);
    EXPECT_EQ(mesh.mIndexRange, indices);
    EXPECT_EQ(mDevice->mIndexBufferStores.NumElements(), indexStores + 1);

    // A resize frees the index store made for the old indices; the next upload makes one.
    MakeStrip(&mesh, 5);
    EXPECT_EQ(mDevice->mIndexBufferStores.NumElements(), indexStores);
    mesh.Upload();
    EXPECT_EQ(mDevice->mIndexBufferStores.NumElements(), indexStores + 1);
}

TEST_F(MeshTest, ARestoreRefillsTheSameBuffersOnTheNextDraw)
{
    std::vector<CVMesh> meshes(8);
    // By reference, because the ranges must belong to the meshes in the vector.
    for (CVMesh& mesh : meshes)
    {
        MakeStrip(&mesh, 2);
        mesh.Upload();
        mesh.Render(Identity(), nullptr);
    }
    // Counted after all meshes are uploaded, so growth from here on can only come from the
    // restores.
    const u32 indexStores = mDevice->mIndexBufferStores.NumElements();
    const u32 vertexStores = mDevice->mVertexBufferStores.NumElements();
    TVertexRange* first = meshes[0].mVertexRange;
    // Several rounds, so that a buffer added by each restore would add up.
    for (int focus = 0; focus < 10; ++focus)
    {
        mDevice->RestoreAll();
        // RestoreAll only marks the range; the data is written again by the mesh's next Render,
        // which clears the mark.
        EXPECT_EQ(meshes[0].mVertexRange->mNeedsRefill, 1);
        TD3D9Counters before = Counters();
        for (CVMesh& mesh : meshes)
        {
            mesh.Render(Identity(), nullptr);
        }
        EXPECT_GT(Counters().locks, before.locks) << "the buffers are written again";
        // One group a mesh, so one draw each: the refill happens within the draw and does not cost
        // a frame.
        EXPECT_EQ(Counters().drawCalls - before.drawCalls, meshes.size());
        EXPECT_EQ(Counters().rejectedCalls, before.rejectedCalls);
        EXPECT_EQ(meshes[0].mVertexRange->mNeedsRefill, 0);
    }
    EXPECT_EQ(meshes[0].mVertexRange, first);
    EXPECT_EQ(mDevice->mIndexBufferStores.NumElements(), indexStores);
    EXPECT_EQ(mDevice->mVertexBufferStores.NumElements(), vertexStores);
    meshes.clear();
    // Each of the eight meshes frees its own index store when it is destroyed.
    EXPECT_EQ(mDevice->mIndexBufferStores.NumElements(), indexStores - 8);
}

// Each face as the positions of its corners, in a canonical order, from the positions given.
std::vector<std::vector<float>> FaceCorners(const CVMesh& mesh, const float* positions)
{
    std::vector<std::vector<float>> faces;
    for (u32 f = 0; f < mesh.FaceCount(); ++f)
    {
        std::vector<float> corners;
        for (u32 c = 0; c < 3; ++c)
        {
            // The positions are a parameter so that the same faces can be looked up in a morph
            // frame as well as in the position stream.
            const float* p = positions + 3 * mesh.mFaces[3 * f + c];
            corners.insert(corners.end(), p, p + 3);
        }
        faces.push_back(corners);
    }
    // Only the faces are sorted. The corners keep their order within a face, so a triangle whose
    // winding was flipped would not compare equal.
    std::sort(faces.begin(), faces.end());
    return faces;
}

TEST_F(MeshTest, ASingleGroupMeshIsOptimisedOnItsSecondUploadOnly)
{
    CVMesh mesh;
    MakeStrip(&mesh, 3);
    // Faces that use the vertices from the last one down, so a first-use order moves them.
    for (u32 i = 0; i < 3 * mesh.FaceCount(); ++i)
    {
        // With 8 vertices, index k becomes 7 - k, so the first face (0, 1, 2) turns into (7, 6,
        // 5). A first-use order would put vertex 7, at x = 3, in front of vertex 0, at x = 0.
        mesh.mFaces[i] = static_cast<u16>(mesh.VertexCount() - 1 - mesh.mFaces[i]);
    }
    // Morph frame 1 has every position doubled.
    const u32 v = mesh.VertexCount();
    std::vector<float> morph(2 * v * MESH_VERTEX_DATA_FLOATS, 0.0f);
    for (u32 i = 0; i < 3 * v; ++i)
    {
        morph[i] = mesh.mPositionStream[i];
        // Frame 1's positions start after the 3 * v floats of frame 0. The normals behind them
        // stay zero, as only positions are compared.
        morph[3 * v + i] = 2.0f * mesh.mPositionStream[i];
    }
    ASSERT_TRUE(mesh.SetMorphFrames(morph.data(), 2));
    // Both lists are taken before the first upload. They hold positions, not indices, so they can
    // be compared after the vertices have been renumbered.
    const auto faces = FaceCorners(mesh, mesh.mPositionStream);
    const auto doubled = FaceCorners(mesh, mesh.mMorphData + 3 * v);
    const float firstBefore = mesh.mPositionStream[0];

    mesh.Upload();
    EXPECT_EQ(mesh.mFlags & MESH_FLAG_OPTIMISED, 0u) << "the first upload has no groups yet";
    EXPECT_EQ(mesh.mPositionStream[0], firstBefore);
    mesh.Upload();
    EXPECT_NE(mesh.mFlags & MESH_FLAG_OPTIMISED, 0u);
    EXPECT_NE(mesh.mPositionStream[0], firstBefore) << "the vertices were reordered";
    // The same triangles, in the streams and in the morph frames.
    EXPECT_EQ(FaceCorners(mesh, mesh.mPositionStream), faces);
    // The faces index the morph frames too, so the frames must be reordered along with the
    // streams; otherwise an animated mesh would join the wrong vertices.
    EXPECT_EQ(FaceCorners(mesh, mesh.mMorphData + 3 * v), doubled);

    // The third upload finds the mesh already optimised and must leave its indices alone.
    std::vector<u16> optimised(mesh.mFaces, mesh.mFaces + 3 * mesh.FaceCount());
    mesh.Upload();
    EXPECT_EQ(std::vector<u16>(mesh.mFaces, mesh.mFaces + 3 * mesh.FaceCount()), optimised);

    // Two groups, or the flag that forbids it: never optimised.
    for (u32 flags : {0u, MESH_FLAG_NOOPTIMISE})
    {
        CVMesh other;
        MakeStrip(&other, 2);
        if (flags == 0)
        {
            // Without the flag it is the last face's texture that prevents it, by making two
            // groups of three faces and one. With the flag, the mesh keeps a single group that
            // would otherwise qualify.
            other.mFaceTextures[3] = &mTextures[0];
        }
        other.mFlags = flags;
        // More than one upload is needed, since the first does not optimise even a mesh that
        // qualifies.
        for (int i = 0; i < 3; ++i)
        {
            other.Upload();
        }
        EXPECT_EQ(other.mFlags & MESH_FLAG_OPTIMISED, 0u) << flags;
    }
}

TEST_F(MeshTest, AfterAResetTheMaterialIsBoundAgain)
{
    CVMesh mesh;
    MakeStrip(&mesh, 1);
    mesh.mFaceTextures[0] = mesh.mFaceTextures[1] = &mTextures[0];
    // Unlit, so that the draw changes the lighting state from its default as well as the texture,
    // and both can be checked after the reset.
    mesh.mFlags = MESH_FLAG_UNLIT;
    mesh.Upload();
    mesh.Render(Identity(), nullptr);
    ASSERT_EQ(StageTexture(), mTextures[0].mTexture);

    // Closes the scene opened in SetUp before the device is presented and reset. It is opened
    // again further down, which also gives TearDown's EndScene its match.
    mDevice.D3D()->EndScene();
    D3D9ForceDeviceLost(mDevice.D3D(), 0);
    // One call to meet the loss and one to recover from it, as the check of mDeviceLost after them
    // requires.
    mDevice->Present();
    mDevice->Present();
    ASSERT_EQ(mDevice->mDeviceLost, 0);
    EXPECT_EQ(StageTexture(), nullptr) << "the reset unbinds the textures";
    // The reset puts lighting back to the Direct3D default, which is on.
    EXPECT_EQ(RenderState(D3DRS_LIGHTING), DWORD(TRUE));

    mDevice.D3D()->BeginScene();
    // Material and lighting are the same as in the draw before the reset. If the engine still held
    // its old record of them, it would skip both as unchanged and draw untextured and lit.
    mesh.Render(Identity(), nullptr);
    EXPECT_EQ(StageTexture(), mTextures[0].mTexture);
    EXPECT_EQ(RenderState(D3DRS_LIGHTING), DWORD(FALSE));
}

using MeshDeathTest = MeshTest;

TEST_F(MeshDeathTest, VertexDataNeedsNormals)
{
    CVMesh mesh;
    // No normals and no morph frames, so GetVertexData has nowhere to take normals from and must
    // stop at its assertion.
    MakeStrip(&mesh, 1, MESH_STREAM_TEXCOORDS);
    float out[4 * MESH_VERTEX_DATA_FLOATS];
    float* cursor = out;
    // The call runs in a child process, so the buffer and the cursor of this one are not changed.
    EXPECT_DEATH(mesh.GetVertexData(Identity(), &cursor, 0.0f),
                 test::LiteralRegex("mNormalStream && \"GetVertexData\""));
}
} // namespace
