// Node visitors and effect points: which names set which point, the effect number of a
// model's starred mesh name, and the visit of a posed model's meshes.
#include "engine/node_visitor.h"
#include "granny_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Feeds mesh names and places to visitors, first by hand and then through models that the glTF
// writer builds in memory. The text after a name's first exclamation mark is read as a number,
// which picks the point that takes the node's position. Without digits it reads as 0, so "!x_"
// sets point 0, while 32 and -1 set nothing. The later tests load a model and let VisitMeshes pass
// its meshes to a recording visitor or to the real one. VisitMeshes does not call Finish, which is
// left to the caller.
TEST(FxPointVisitorTest, NamesWithAPointNumberSetThatPoint)
{
    struct
    {
        const char* name;
        int point; // -1: none
    } cases[] = {{"!3_tip", 3}, {"!31", 31},   {"!32_x", -1},       {"!-1_x", -1}, {"!x_", 0},
                 {"!_", 0},     {"blade", -1}, {"hilt!7_a!3_b", 7}, {"! 5_", 5}};
    for (const auto& c : cases)
    {
        CVFxPointVisitor visitor;
        TMeshNodeInfo node = {};
        node.name = c.name;
        node.position[0] = 1.0f;
        node.position[1] = 2.0f;
        node.position[2] = 3.0f;
        visitor.Visit(&node);
        visitor.Finish();
        for (int p = 0; p < static_cast<int>(FX_POINT_COUNT); ++p)
        {
            // The visitor is new for each case, so a point the name does not pick must still read
            // 0.
            const float expected = p == c.point ? 2.0f : 0.0f;
            EXPECT_EQ(visitor.mPoints[p][1], expected) << c.name << " point " << p;
        }
    }
}

class StarNumberTest : public test::GrannyTest
{
protected:
    GrannyMesh* WithMeshes(const std::vector<std::string>& names)
    {
        CGltfWriter writer;
        for (const std::string& name : names)
        {
            writer.AddStaticMesh(name, test::Quad(), "QUAD.tga");
        }
        return LoadBytes(writer.Encode());
    }
};

TEST_F(StarNumberTest, TheFirstMeshNamingANumberAfterAnAsteriskGivesIt)
{
    // An asterisk with nothing after it is passed over, so "flag*" leaves the answer to "torch*2".
    // Other text that is no number counts as 0. A result of -1 can mean a written -1 or no number
    // at all.
    EXPECT_EQ(GrannyMesh::FindStarNumber(WithMeshes({"body", "flag*", "torch*2"})), 2);
    EXPECT_EQ(GrannyMesh::FindStarNumber(WithMeshes({"a*-1"})), -1);
    EXPECT_EQ(GrannyMesh::FindStarNumber(WithMeshes({"a*x"})), 0);
    EXPECT_EQ(GrannyMesh::FindStarNumber(WithMeshes({"plain"})), -1);
}

// Collects what a visit hands over.
class CRecordingVisitor : public CVNodeVisitor
{
public:
    // Copies the node so that it can be read after the visit; the name in the copy is still a
    // pointer to the same text.
    void Visit(const TMeshNodeInfo* node) override { mNodes.push_back(*node); }
    void Finish() override { ++mFinished; }
    std::vector<TMeshNodeInfo> mNodes;
    int mFinished = 0;
};

TEST_F(StarNumberTest, AVisitHandsOverEveryMeshAtItsPosedPlace)
{
    test::TArmNodes nodes;
    GrannyMesh* arm = LoadBytes(test::ArmWriter(&nodes).Encode());
    arm->SetLooping(false);
    arm->mTime = 1.0f; // Bend has turned Lower by 90 degrees about z
    CRecordingVisitor visitor;
    arm->VisitMeshes(&visitor, nullptr, false);
    ASSERT_EQ(visitor.mNodes.size(), 2u);
    EXPECT_STREQ(visitor.mNodes[0].name, "#Tip");
    // The tip's node lies 5 above Lower, which now points along -x.
    EXPECT_NEAR(visitor.mNodes[0].position[0], -5.0f, 1e-4f);
    EXPECT_NEAR(visitor.mNodes[0].position[1], 20.0f, 1e-4f);
    // A quarter turn about z carries the x axis onto +y, so row 0 reads 0, 1, 0.
    EXPECT_NEAR(visitor.mNodes[0].orientation[0][1], 1.0f, 1e-4f);
    for (float value : visitor.mNodes[0].orientation[3])
    {
        EXPECT_EQ(value, 0.0f);
    }
    // A skinned mesh is reported at the world matrix's translation with its axes.
    EXPECT_STREQ(visitor.mNodes[1].name, "Body");
    EXPECT_EQ(visitor.mNodes[1].position[0], 0.0f);
    const float world[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 7, 8, 9, 1};
    // Visits append, so without this the entries at 0 and 1 would still be those of the first
    // visit.
    visitor.mNodes.clear();
    arm->VisitMeshes(&visitor, world, true);
    EXPECT_EQ(visitor.mNodes[1].position[0], 7.0f);
    EXPECT_EQ(visitor.mNodes[1].position[2], 9.0f);
    EXPECT_EQ(visitor.mNodes[1].orientation[0][2], -1.0f);
    EXPECT_EQ(visitor.mFinished, 0) << "finishing is the caller's";
}

TEST_F(StarNumberTest, AnFxPointVisitorTakesThePointsOfAPosedModel)
{
    CGltfWriter writer;
    writer.AddStaticMesh("!4_flame", test::Quad(), "QUAD.tga");
    const float at[3] = {1.0f, 2.0f, 3.0f};
    // The number stands in the node's name and the mesh is plain "smoke", so point 5 is set only
    // if the visit reports the node's name.
    writer.AddMesh(writer.AddNode("!5_smoke", -1, at), "smoke", {test::Quad()});
    GrannyMesh* torch = LoadBytes(writer.Encode());
    CVFxPointVisitor visitor;
    torch->mNodeVisitor = &visitor;
    torch->VisitMeshes(torch->mNodeVisitor, nullptr, false);
    EXPECT_EQ(visitor.mPoints[4][0], 0.0f);
    EXPECT_EQ(visitor.mPoints[5][0], 1.0f);
    EXPECT_EQ(visitor.mPoints[5][2], 3.0f);
}
} // namespace
