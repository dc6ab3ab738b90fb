// GrannyMesh geometry and pose queries against values worked out by hand: the one index list,
// mesh counts and look-ups, a rigid mesh's mean position and transform, FX points by name
// prefix, and posed vertices in world space.
#include "granny_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr float EPSILON = 1e-4f;

class GrannyQueriesTest : public test::GrannyTest
{
protected:
    // Two quads ("First", "Second"), a hidden one and two rigid attachment points of one name
    // prefix on nodes at known places.
    GrannyMesh* Props()
    {
        // AddStaticMesh and AddNode each make a root here, and each root becomes a model of its
        // own, so "Second" is mModels[1]. The final true loads without device buffers; the queries
        // work from the copies in memory.
        CGltfWriter writer;
        writer.AddStaticMesh("First", test::Quad(), "A.tga");
        const float at[3] = {10.0f, 0.0f, 0.0f};
        writer.AddMesh(writer.AddNode("Second", -1, at), "Second", {test::Quad()});
        writer.AddStaticMesh("#Hidden", test::Quad(), "A.tga");
        const float tip1[3] = {1.0f, 2.0f, 3.0f};
        const float tip12[3] = {4.0f, 5.0f, 6.0f};
        writer.AddMesh(writer.AddNode("#Tip1", -1, tip1), "#Tip1", {test::Quad(0.5f)});
        writer.AddMesh(writer.AddNode("#TIP12", -1, tip12), "#TIP12", {test::Quad(0.5f)});
        return LoadBytes(writer.Encode(), true);
    }
};

TEST_F(GrannyQueriesTest, TheIndexListFollowsTheVertexOrderWithSwappedCorners)
{
    GrannyMesh* props = Props();
    const u16* indices = props->GetIndices16();
    EXPECT_EQ(props->GetIndices16(), indices) << "built once";
    ASSERT_EQ(props->mDrawIndexCount, 12u);
    // A quad's triangles (0, 1, 2) and (0, 2, 3) become (0, 2, 1) and (0, 3, 2). The second quad's
    // indices are raised by the four vertices before it, so 0, 2, 1 turns into 4, 6, 5. Hidden
    // meshes add neither vertices nor indices.
    const u16 expected[12] = {0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6};
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ(indices[i], expected[i]) << i;
    }
}

TEST_F(GrannyQueriesTest, MeshesAreCountedAndFoundWithHiddenOnesFoundToo)
{
    GrannyMesh* props = Props();
    // Three of the five meshes are hidden and not counted. FindMesh ignores case and returns null
    // for an unknown name, so callers have to check its result.
    EXPECT_EQ(props->CountMeshes(), 2u);
    ASSERT_NE(props->FindMesh("#hidden"), nullptr);
    EXPECT_STREQ(props->FindMesh("#hidden")->grannyMesh->Name, "#Hidden");
    EXPECT_EQ(props->FindMesh("second"), &props->mModels[1].meshes[0]);
    EXPECT_EQ(props->FindMesh("Third"), nullptr);
}

TEST_F(GrannyQueriesTest, ARigidMeshsPositionIsItsMeanVertexInThePose)
{
    GrannyMesh* props = Props();
    float position[3] = {-1, -1, -1};
    // The quad is centred on its node, so the mean of its four corners is the node's place, x =
    // 10.
    props->GetMeshPosition(props->FindMesh("Second"), 0.0f, position);
    EXPECT_NEAR(position[0], 10.0f, EPSILON);
    EXPECT_NEAR(position[1], 0.0f, EPSILON);
    float transform[16];
    props->GetMeshTransform(props->FindMesh("Second"), 0.0f, transform);
    EXPECT_NEAR(transform[0], 1.0f, EPSILON) << "rigid vertices are moved into model space, so "
                                                "the bone's composite is the identity at rest";
    EXPECT_NEAR(transform[12], 0.0f, EPSILON);
    // The copy has the same contents but another address. Records are recognised by address within
    // the model's own arrays, so the query finds no owner and leaves the output as it was.
    TGrannyMeshRec stranger = props->mModels[0].meshes[0];
    float untouched[3] = {7, 7, 7};
    props->GetMeshPosition(&stranger, 0.0f, untouched);
    EXPECT_EQ(untouched[0], 7.0f) << "a record of no model of the object";
}

// A skinned mesh follows several bones, so no single bone can give its place. Each call ends only
// its child process, which is why the same model can serve both checks.
TEST_F(GrannyQueriesTest, AskingWhereASkinnedMeshIsStopsTheProgram)
{
    GrannyMesh* arm = LoadBytes(test::ArmWriter().Encode(), true);
    float out[16];
    EXPECT_DEATH(arm->GetMeshPosition(arm->FindMesh("Body"), 0.0f, out),
                 test::LiteralRegex("Cannot find the position of a non-rigid Granny mesh Body"));
    EXPECT_DEATH(arm->GetMeshTransform(arm->FindMesh("Body"), 0.0f, out),
                 test::LiteralRegex("Cannot find the transform of a non-rigid Granny mesh Body"));
}

TEST_F(GrannyQueriesTest, FxPointsTakeTheLastRigidMeshTheirNameBegins)
{
    GrannyMesh* props = Props();
    // The point's name has to begin the mesh's name, ignoring case, and hidden meshes count. Row 3
    // of the matrix holds the position.
    TFxPoint fx[2] = {{"#tip1", {}}, {"second", {}}};
    props->GetFxPoints(0.0f, 2, fx);
    // "#tip1" begins both "#Tip1" and "#TIP12": the later one wins.
    EXPECT_NEAR(fx[0].matrix[3][0], 4.0f, EPSILON);
    EXPECT_NEAR(fx[0].matrix[3][2], 6.0f, EPSILON);
    EXPECT_NEAR(fx[0].matrix[0][0], 1.0f, EPSILON);
    EXPECT_NEAR(fx[1].matrix[3][0], 10.0f, EPSILON);
}

TEST_F(GrannyQueriesTest, WorldVerticesAreThePoseBufferMovedByTheWorldMatrix)
{
    GrannyMesh* arm = LoadBytes(test::ArmWriter().Encode(), true);
    // Looping is off and both calls use time 0.5, so the two buffers hold the same pose and can be
    // compared float by float.
    arm->SetLooping(false);
    const u32 floats = arm->mDrawVertexCount * arm->mVertexDwords;
    std::vector<float> pose(floats);
    arm->DeformToBuffer(0.5f, pose.data(), 0, 0.0f, 0.0f, 0);
    std::vector<float> identity(floats);
    // A world matrix is four rows of three: the images of the x, y and z axes, then the
    // translation.
    const float identity43[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    TGrannyMeshRec* records = nullptr;
    TFxPoint tip = {"#tip", {}};
    arm->GetWorldVertices(identity43, 0.5f, identity.data(), &records, 1, &tip);
    for (u32 i = 0; i < floats; ++i)
    {
        EXPECT_NEAR(identity[i], pose[i], 1e-3f) << i;
    }
    ASSERT_NE(records, nullptr);
    EXPECT_EQ(records[0].grannyMesh, arm->FindMesh("Body")->grannyMesh);
    // The record array is allocated by the call and handed to the caller, who releases it with
    // free.
    free(records);
    EXPECT_GT(tip.matrix[3][1], 20.0f) << "the tip's point, filled on the way";

    // Moved by 100 along x and turned a quarter about y: x becomes -z.
    const float world[12] = {0, 0, -1, 0, 1, 0, 1, 0, 0, 100, 0, 0};
    std::vector<float> moved(floats);
    // Null for the records and for the FX points, with a count of 0, leaves out both optional
    // results.
    arm->GetWorldVertices(world, 0.5f, moved.data(), nullptr, 0, nullptr);
    for (u32 v = 0; v < arm->mDrawVertexCount; ++v)
    {
        // A plain vertex is eight floats long and starts with its position.
        const float* p = &pose[v * 8];
        EXPECT_NEAR(moved[v * 8 + 0], p[2] + 100.0f, 1e-3f);
        EXPECT_NEAR(moved[v * 8 + 1], p[1], 1e-3f);
        EXPECT_NEAR(moved[v * 8 + 2], -p[0], 1e-3f);
    }
}
} // namespace
