// The ASE loader on the null adapter: a scene as a 3D tool writes it parses into the expected
// frames, meshes, textures and controller keys; the token rules (case, values that run into the
// next keyword, paths, skipped blocks); the vertex split and the hierarchy of the build; and
// every bad file refused with its name and line, with nothing left behind.
#include "ase_scene_fixtures.h"
#include "common/test_support.h"
#include "engine/anim_controller.h"
#include "engine/ase_loader.h"
#include "engine/frame.h"
#include "engine/mesh.h"
#include "engine/texture.h"
#include "engine/texture_cache.h"
#include "image_fixtures.h"
#include "null_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using test::NullDevice;

constexpr float NEAR = 1e-3f;

class ASELoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mDevice.Create();
        InitVoxtar();
        test::WriteImage(mFolder, "Data/Tex/wood.tga", test::MakeTga24(4, 0x10, 0x20, 0x30));
        test::WriteImage(mFolder, "Data/Tex/stone.tga", test::MakeTga24(4, 0x40, 0x40, 0x40));
        test::WriteImage(mFolder, "Data/Tex/glass@&.tga", test::MakeTga24(4, 0xF0, 0xE0, 0xD0));
        PushTexturePath("DATA\\TEX");
    }
    void TearDown() override
    {
        FreeTree();
        PopTexturePath();
        PurgeTextures(PURGE_ALL_TEXTURES);
        ShutdownVoxtar();
    }

    CVFrame* Load(const std::string& text, bool nameFrames = true)
    {
        FreeTree();
        CVASELoader loader;
        mRoot = loader.LoadText("TEST.ASE", reinterpret_cast<const u8*>(text.data()),
                                static_cast<u32>(text.size()), nameFrames);
        return mRoot;
    }
    void FreeTree()
    {
        if (mRoot != nullptr)
        {
            mRoot->FreeMeshes();
            delete mRoot;
            mRoot = nullptr;
        }
    }
    // The cached texture of a name as the loader asked for it.
    static CVTexture* Cached(const char* name)
    {
        for (u32 i = 0; i < gVoxtarTexCache->NumElements(); ++i)
        {
            if (strcmp((*gVoxtarTexCache)[i].name, name) == 0)
            {
                return (*gVoxtarTexCache)[i].texture;
            }
        }
        return nullptr;
    }

    NullDevice mDevice;
    test::TempFolder mFolder;
    test::ScopedWorkingFolder mWorking{mFolder.Path()};
    CVFrame* mRoot = nullptr;
};

std::vector<CVFrame*> Children(const CVFrame* frame)
{
    std::vector<CVFrame*> children;
    for (CVFrame* child = frame->mChild; child != nullptr; child = child->mSibling)
    {
        children.push_back(child);
    }
    return children;
}

std::string Name(const CVFrame* frame)
{
    return frame->mName != nullptr ? frame->mName : "(none)";
}

u32 CountFrames(const CVFrame* frame)
{
    u32 count = 1;
    for (const CVFrame* child : Children(frame))
    {
        count += CountFrames(child);
    }
    return count;
}

// The world-space positions of every mesh of the tree at a time, three floats each.
std::vector<float> WorldPositions(CVFrame* root, float time)
{
    std::vector<float> data(MESH_VERTEX_DATA_FLOATS * 64, 0.0f);
    float* cursor = data.data();
    root->GetVertexData(time, &cursor);
    std::vector<float> positions;
    for (float* v = data.data(); v < cursor; v += MESH_VERTEX_DATA_FLOATS)
    {
        positions.insert(positions.end(), v, v + 3);
    }
    return positions;
}

void ExpectVector(const float* actual, float x, float y, float z, const char* what)
{
    EXPECT_NEAR(actual[0], x, NEAR) << what;
    EXPECT_NEAR(actual[1], y, NEAR) << what;
    EXPECT_NEAR(actual[2], z, NEAR) << what;
}

// A node holding one triangle at (x, y, z), (x + 1, y, z), (x, y + 1, z) in the file's space,
// with its world transform a move to (x, y, z).
std::string TriangleNode(const std::string& name, const std::string& parent, float x, float y,
                         float z)
{
    char position[96];
    snprintf(position, sizeof(position), "%.4f\t%.4f\t%.4f", x, y, z);
    char second[96];
    snprintf(second, sizeof(second), "%.4f\t%.4f\t%.4f", x + 1, y, z);
    char third[96];
    snprintf(third, sizeof(third), "%.4f\t%.4f\t%.4f", x, y + 1, z);
    std::string text = "*GEOMOBJECT {\n\t*NODE_NAME \"" + name + "\"\n";
    if (!parent.empty())
    {
        text += "\t*NODE_PARENT \"" + parent + "\"\n";
    }
    text +=
        "\t*NODE_TM {\n\t\t*TM_ROW0 1.0000\t0.0000\t0.0000\n\t\t*TM_ROW1 0.0000\t1.0000\t0.0000\n"
        "\t\t*TM_ROW2 0.0000\t0.0000\t1.0000\n\t\t*TM_ROW3 " +
        std::string(position) + "\n\t\t*TM_POS " + position +
        "\n\t}\n\t*MESH {\n\t\t*MESH_NUMVERTEX 3\n\t\t*MESH_NUMFACES 1\n"
        "\t\t*MESH_VERTEX_LIST {\n\t\t\t*MESH_VERTEX 0\t" +
        position + "\n\t\t\t*MESH_VERTEX 1\t" + second + "\n\t\t\t*MESH_VERTEX 2\t" + third +
        "\n\t\t}\n\t\t*MESH_FACE_LIST {\n\t\t\t*MESH_FACE 0: A: 0 B: 1 C: 2\n\t\t}\n\t}\n}\n";
    return text;
}

TEST_F(ASELoaderTest, SceneParsesIntoFramesMeshesAndKeys)
{
    CVFrame* root = Load(test::ASE_SCENE);
    ASSERT_NE(root, nullptr) << test::LogCapture::Text();

    // Two top-level nodes under a new unnamed root, in file order; "Arm" under "Base"; the
    // orphan whose parent name differs in case is gone.
    EXPECT_EQ(root->mName, nullptr);
    EXPECT_EQ(root->mMesh, nullptr);
    std::vector<CVFrame*> top = Children(root);
    ASSERT_EQ(top.size(), 2u);
    CVFrame* base = top[0];
    CVFrame* lamp = top[1];
    EXPECT_EQ(Name(base), "Base");
    EXPECT_EQ(Name(lamp), "Lamp");
    std::vector<CVFrame*> below = Children(base);
    ASSERT_EQ(below.size(), 1u);
    CVFrame* arm = below[0];
    EXPECT_EQ(Name(arm), "Arm");
    EXPECT_EQ(CountFrames(root), 4u);

    // Textures by file name, the path dropped; the multi-material's faces by their ids; the
    // glass sub-material alpha-tested and unlit by its name.
    CVTexture* wood = Cached("wood.tga");
    CVTexture* stone = Cached("stone.tga");
    CVTexture* glass = Cached("glass@&.tga");
    ASSERT_NE(wood, nullptr);
    ASSERT_NE(stone, nullptr);
    ASSERT_NE(glass, nullptr);
    EXPECT_NE(wood->mTexture, nullptr);
    EXPECT_EQ(glass->mFlags, u32(eTextureAlphaTest | eTextureUnlit));
    EXPECT_EQ(stone->mFlags, 0u);
    EXPECT_EQ(wood->mFlags, 0u);

    // Base: its first vertex split by two texture coordinates, five vertices.
    CVMesh* quad = base->mMesh;
    ASSERT_NE(quad, nullptr);
    ASSERT_EQ(quad->VertexCount(), 5u);
    ASSERT_EQ(quad->FaceCount(), 2u);
    EXPECT_EQ(quad->mFaceTextures[0], stone);
    EXPECT_EQ(quad->mFaceTextures[1], glass);
    const u16 faces[6] = {0, 1, 2, 3, 2, 4};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(quad->mFaces[i], faces[i]) << "index " << i;
    }
    // The texture vertex (0.25, 0.75) becomes (0.25, 0.25).
    EXPECT_NEAR(quad->mTexCoordStream[6], 0.25f, NEAR);
    EXPECT_NEAR(quad->mTexCoordStream[7], 0.25f, NEAR);
    EXPECT_NEAR(quad->mTexCoordStream[5], 0.0f, NEAR);
    // Normals exchanged into y-up and normalised.
    ExpectVector(quad->mNormalStream, 0, 1, 0, "normal 0");
    EXPECT_NE(quad->mVertexRange, nullptr) << "uploaded";

    EXPECT_EQ(arm->mMesh->mFaceTextures[0], wood);
    EXPECT_EQ(lamp->mMesh->mFaceTextures[0], wood);

    // Arm: keys at tick / 160, values exchanged into y-up, the rotation axis too.
    CVAnimController* keys = arm->GetAnimController();
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->mKind, 0u);
    ASSERT_EQ(keys->mPositionCount, 2);
    EXPECT_EQ(keys->mPositionTimes[0], 0u);
    EXPECT_EQ(keys->mPositionTimes[1], 5u);
    ExpectVector(keys->mPositions + 3, 1, 3, 2, "position key 1");
    ASSERT_EQ(keys->mRotationCount, 1);
    EXPECT_EQ(keys->mRotationTimes[0], 1u);
    const float q[4] = {0.0f, 0.0f, -0.7071f, 0.7071f};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(keys->mRotations[i], q[i], NEAR) << "rotation " << i;
    }
    ASSERT_EQ(keys->mScaleCount, 1);
    EXPECT_EQ(keys->mScaleTimes[0], 2u);
    EXPECT_EQ(keys->mLastFrame, 5u);
    // The parts made relative to the parent's.
    ExpectVector(arm->mPosition, 0, 0, 5, "relative position");

    // Lamp: samples from frame 1 on get a first entry at frame 0 holding its relative position.
    CVAnimController* samples = lamp->GetAnimController();
    ASSERT_NE(samples, nullptr);
    EXPECT_EQ(samples->mKind, ANIM_KIND_SAMPLED);
    ASSERT_EQ(samples->mPositionCount, 3);
    EXPECT_EQ(samples->mPositionTimes[0], 0u);
    EXPECT_EQ(samples->mPositionTimes[1], 1u);
    EXPECT_EQ(samples->mPositionTimes[2], 2u);
    ExpectVector(samples->mPositions, 0, 0, 0, "filled sample");
    ExpectVector(samples->mPositions + 6, 2, 0, 0, "sample 2");

    // Lamp's morph frames: one per scene frame, frame 1 from the mesh at tick 160.
    CVMesh* lampMesh = lamp->mMesh;
    ASSERT_EQ(lampMesh->mMorphFrameCount, 5u);
    ExpectVector(lampMesh->mMorphData + 9, 0, 4, 0, "frame 1 vertex 0");
    ExpectVector(lampMesh->mMorphData + 9 * 2, 0, 0, 0, "frame 2 is not filled");
}

TEST_F(ASELoaderTest, MeshesAreDrawnWhereTheFilePlacesThem)
{
    // Keyed animation moves Arm away from its file place, so the tree is read where no node
    // is animated.
    std::string scene = std::string("*SCENE {\n*SCENE_TICKSPERFRAME 160\n}\n") +
                        TriangleNode("A", "", 1, 2, 3) + TriangleNode("B", "A", 4, 5, 6) +
                        TriangleNode("C", "B", 7, 8, 9);
    CVFrame* root = Load(scene);
    ASSERT_NE(root, nullptr) << test::LogCapture::Text();
    // One top-level node is the root itself, with its file transform as its local matrix.
    EXPECT_EQ(Name(root), "A");
    ExpectVector(root->mLocal.m[3], 1, 3, 2, "root translation");
    ExpectVector(root->mMesh->mPositionStream, 0, 0, 0, "root mesh in its own space");
    ExpectVector(root->mMesh->mPositionStream + 3, 1, 0, 0, "root mesh in its own space");

    // A, then B, then C below B: every vertex in world space where the file put it, with the
    // second and third components exchanged.
    std::vector<float> world = WorldPositions(root, 0.0f);
    ASSERT_EQ(world.size(), 27u);
    const float origins[3][3] = {{1, 3, 2}, {4, 6, 5}, {7, 9, 8}};
    for (int node = 0; node < 3; ++node)
    {
        const float* o = origins[node];
        const float* v = world.data() + 9 * node;
        ExpectVector(v, o[0], o[1], o[2], "corner 0");
        ExpectVector(v + 3, o[0] + 1, o[1], o[2], "corner 1");
        ExpectVector(v + 6, o[0], o[1], o[2] + 1, "corner 2");
    }
}

TEST_F(ASELoaderTest, NodesWhoseParentsLoopOrAreMissingAreDropped)
{
    std::string scene = TriangleNode("Top", "", 0, 0, 0) + TriangleNode("P", "Q", 1, 0, 0) +
                        TriangleNode("Q", "P", 2, 0, 0) + TriangleNode("S", "S", 3, 0, 0) +
                        TriangleNode("Lost", "Nobody", 4, 0, 0);
    CVFrame* root = Load(scene);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Name(root), "Top");
    EXPECT_EQ(CountFrames(root), 1u);
}

TEST_F(ASELoaderTest, QuadSharesVerticesWhereTextureCoordinatesAgree)
{
    const struct
    {
        const char* secondFace; // texture vertices of face 1's corners 0, 2, 3
        u32 vertices;
    } cases[] = {{"0\t2\t3", 4}, {"4\t2\t3", 5}};
    for (const auto& entry : cases)
    {
        std::string scene = std::string("*GEOMOBJECT {\n*NODE_NAME \"Q\"\n*MESH {\n"
                                        "*MESH_NUMVERTEX 4\n*MESH_NUMFACES 2\n"
                                        "*MESH_VERTEX_LIST {\n"
                                        "*MESH_VERTEX 0 0 0 0\n*MESH_VERTEX 1 1 0 0\n"
                                        "*MESH_VERTEX 2 1 1 0\n*MESH_VERTEX 3 0 1 0\n}\n"
                                        "*MESH_FACE_LIST {\n*MESH_FACE 0: A: 0 B: 1 C: 2\n"
                                        "*MESH_FACE 1: A: 0 B: 2 C: 3\n}\n"
                                        "*MESH_NUMTVERTEX 5\n*MESH_TVERTLIST {\n"
                                        "*MESH_TVERT 0 0 0 0\n*MESH_TVERT 1 1 0 0\n"
                                        "*MESH_TVERT 2 1 1 0\n*MESH_TVERT 3 0 1 0\n"
                                        "*MESH_TVERT 4 0.5 0.5 0\n}\n"
                                        "*MESH_NUMTVFACES 2\n*MESH_TFACELIST {\n"
                                        "*MESH_TFACE 0 0 1 2\n*MESH_TFACE 1 ") +
                            entry.secondFace + "\n}\n}\n}\n";
        CVFrame* root = Load(scene);
        ASSERT_NE(root, nullptr) << test::LogCapture::Text();
        EXPECT_EQ(root->mMesh->VertexCount(), entry.vertices) << entry.secondFace;
    }
}

TEST_F(ASELoaderTest, TokenRules)
{
    // A keyword in lower case still sets vertex 3, stored as (x, z, y); the first face uses it
    // first, so it is output vertex 0.
    CVFrame* root = Load("*GEOMOBJECT {\n*NODE_NAME \"V\"\n*MESH {\n*MESH_NUMVERTEX 4\n"
                         "*MESH_NUMFACES 1\n*mesh_vertex 3 1.0 2.0 3.0\n"
                         "*MESH_FACE 0: A: 3 B: 0 C: 1 AB: 1 BC: 1 CA: 1 *MESH_SMOOTHING 2\n"
                         "}\n}\n");
    ASSERT_NE(root, nullptr);
    ExpectVector(root->mMesh->mPositionStream, 1, 3, 2, "lower-case keyword");

    // A quoted name run straight into the next keyword ends the parse there: the node has no
    // mesh, and what follows is not read; the log says where and why.
    test::LogCapture::Text().clear();
    root = Load("*GEOMOBJECT {\n*NODE_NAME \"Cut\"*NODE_TM {\n}\n*MESH {\n*MESH_NUMVERTEX 3\n}\n");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Name(root), "Cut");
    EXPECT_EQ(root->mMesh, nullptr);
    EXPECT_TRUE(mDevice.Log().Has("ASE file TEST.ASE, line 2: reading ends here: \"\"*NODE_TM\" is "
                                  "neither a \"*\" keyword nor the \"}\" of a block"))
        << test::LogCapture::Text();

    // Without nameFrames the frames have no names.
    root = Load(TriangleNode("Named", "", 0, 0, 0), false);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->mName, nullptr);
}

TEST_F(ASELoaderTest, QuotedValuesAreReadWhole)
{
    // A level editor's header comment names its file kind; a "*", "{" or "}" inside quotes
    // neither ends the value nor opens a block.
    test::LogCapture::Text().clear();
    CVFrame* root =
        Load("*3DSMAX_ASCIIEXPORT\t200\n*COMMENT \"AsciiExport Version  2,00 - (*.ase)\"\n" +
             TriangleNode("a{b}*c", "", 0, 0, 0));
    ASSERT_NE(root, nullptr) << test::LogCapture::Text();
    EXPECT_EQ(Name(root), "a{b}*c");
    ASSERT_NE(root->mMesh, nullptr);
    EXPECT_EQ(root->mMesh->VertexCount(), 3u);
    EXPECT_FALSE(mDevice.Log().Has("reading ends")) << test::LogCapture::Text();
    // A quote left open ends with its line.
    root = Load("*COMMENT \"open\n" + TriangleNode("Next", "", 0, 0, 0));
    ASSERT_NE(root, nullptr) << test::LogCapture::Text();
    EXPECT_EQ(Name(root), "Next");
}

TEST_F(ASELoaderTest, AMeshResizedAfterItsAnimationLosesItsMorphFrames)
{
    // The morph frames were made for the mesh's three vertices; sixty vertices later they are no
    // longer its frames (moving them into the node's space would run past them).
    const std::string scene = "*SCENE {\n*SCENE_LASTFRAME 1\n}\n*GEOMOBJECT {\n*NODE_NAME \"M\"\n"
                              "*MESH {\n*MESH_NUMVERTEX 3\n*MESH_NUMFACES 1\n}\n"
                              "*MESH_ANIMATION {\n*MESH {\n*TIMEVALUE 0\n*MESH_NUMVERTEX 3\n"
                              "*MESH_NUMFACES 1\n}\n}\n*MESH_NUMVERTEX 60\n}\n";
    CVFrame* root = Load(scene);
    ASSERT_NE(root, nullptr) << test::LogCapture::Text();
    ASSERT_NE(root->mMesh, nullptr);
    EXPECT_EQ(root->mMesh->VertexCount(), 60u);
    EXPECT_EQ(root->mMesh->mMorphFrameCount, 0u);
    EXPECT_EQ(root->mMesh->mMorphData, nullptr);
}

TEST_F(ASELoaderTest, BitmapPathsAndMaterialIds)
{
    test::WriteImage(mFolder, "Data/Tex/maps/wood.tga", test::MakeTga24(4, 1, 2, 3));
    // A material's own bitmap keeps only the back-slash path's last part and takes no flags
    // from its name; forward slashes are no separators.
    std::string scene = "*MATERIAL_LIST {\n*MATERIAL_COUNT 2\n"
                        "*MATERIAL 0 {\n*MAP_DIFFUSE {\n*BITMAP \"maps/wood.tga\"\n}\n}\n"
                        "*MATERIAL 1 {\n*MAP_DIFFUSE {\n*BITMAP \"C:\\x\\glass@&.tga\"\n}\n"
                        "*NUMSUBMTLS 3\n"
                        "*SUBMATERIAL 0 {\n*MAP_DIFFUSE {\n*BITMAP \"C:\\maps\\wood.tga\"\n}\n}\n"
                        "*SUBMATERIAL 2 {\n*MAP_DIFFUSE {\n*BITMAP \"stone.tga\"\n}\n}\n"
                        "}\n}\n"
                        "*GEOMOBJECT {\n*NODE_NAME \"M\"\n*MESH {\n*MESH_NUMVERTEX 3\n"
                        "*MESH_NUMFACES 3\n*MESH_FACE_LIST {\n"
                        "*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 1 *MESH_SMOOTHING 1 "
                        "*MESH_MTLID 2\n"
                        "*MESH_FACE 1: A: 0 B: 1 C: 2 *MESH_MTLID 7\n"
                        "*MESH_FACE 2: A: 0 B: 1 C: 2\n}\n}\n*MATERIAL_REF 1\n}\n";
    CVFrame* root = Load(scene);
    ASSERT_NE(root, nullptr) << test::LogCapture::Text();
    EXPECT_NE(Cached("maps/wood.tga"), nullptr);
    EXPECT_NE(Cached("wood.tga"), nullptr);
    CVTexture* glass = Cached("glass@&.tga");
    ASSERT_NE(glass, nullptr);
    EXPECT_EQ(glass->mFlags, 0u);
    // Face 0's id 2 picks the third sub-material; an id past the count and a missing id none.
    EXPECT_EQ(root->mMesh->mFaceTextures[0], Cached("stone.tga"));
    EXPECT_EQ(root->mMesh->mFaceTextures[1], nullptr);
    EXPECT_EQ(root->mMesh->mFaceTextures[2], nullptr);
}

TEST_F(ASELoaderTest, SamplesFromFrameZeroGetNoExtraEntry)
{
    CVFrame* root = Load("*SCENE {\n*SCENE_TICKSPERFRAME 160\n}\n*GEOMOBJECT {\n"
                         "*NODE_NAME \"S\"\n*TM_ANIMATION {\n*CONTROL_ROT_TRACK {\n"
                         "*CONTROL_ROT_SAMPLE 0 0 0 1 0\n*CONTROL_ROT_SAMPLE 160 0 0 1 1\n}\n"
                         "*CONTROL_SCALE_TRACK {\n*CONTROL_SCALE_SAMPLE 480 2 2 2\n}\n}\n}\n");
    ASSERT_NE(root, nullptr);
    CVAnimController* c = root->GetAnimController();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->mKind, ANIM_KIND_SAMPLED);
    EXPECT_EQ(c->mRotationCount, 2);
    EXPECT_EQ(c->mRotationTimes[0], 0u);
    EXPECT_EQ(c->mRotationTimes[1], 1u);
    // The scale samples start at frame 3: frame 0 holds the node's scale.
    ASSERT_EQ(c->mScaleCount, 2);
    EXPECT_EQ(c->mScaleTimes[0], 0u);
    ExpectVector(c->mScales, 1, 1, 1, "filled scale");
    EXPECT_EQ(c->mLastFrame, 3u);
}

TEST_F(ASELoaderTest, LoadReadsAGamePath)
{
    test::WriteImage(mFolder, "Data/Models/Tri.ase", TriangleNode("T", "", 0, 0, 0));
    CVASELoader loader;
    mRoot = loader.Load("DATA\\MODELS\\TRI.ASE", true);
    ASSERT_NE(mRoot, nullptr);
    EXPECT_EQ(Name(mRoot), "T");

    CVASELoader missing;
    EXPECT_EQ(missing.Load("DATA\\MODELS\\NONE.ASE", true), nullptr);
}

// A bad file: its text, a piece of the line that is refused, and what the warning says.
struct TBadFile
{
    const char* what;
    std::string text;
    std::string badLine;
    std::string reason;
};

std::string InMesh(const std::string& body)
{
    return "*GEOMOBJECT {\n*NODE_NAME \"N\"\n*MESH {\n" + body + "}\n}\n";
}

std::string Materials(const std::string& body)
{
    return "*MATERIAL_LIST {\n*MATERIAL_COUNT 1\n*MATERIAL 0 {\n" + body + "}\n}\n" +
           TriangleNode("N", "", 0, 0, 0);
}

const std::string TRIANGLE_VERTICES = "*MESH_NUMVERTEX 3\n*MESH_NUMFACES 1\n";

std::vector<TBadFile> BadFiles()
{
    std::string deep;
    for (int i = 0; i < 11; ++i)
    {
        deep += "*SCENE {\n";
    }
    return {
        {"long keyword", "*GEOMOBJECT {\n*" + std::string(600, 'K') + " 1\n}\n", "*KKKK",
         "a keyword of 512 characters or more"},
        {"long value", "*GEOMOBJECT {\n*NODE_NAME \"" + std::string(600, 'n') + "\"\n}\n",
         "*NODE_NAME", "the value of NODE_NAME has 512 characters or more"},
        {"deep blocks", deep + "}", "*SCENE {\n}", "blocks nested more than 10 deep"},
        {"long texture name",
         Materials("*MAP_DIFFUSE {\n*BITMAP \"" + std::string(260, 't') + "\"\n}\n"), "*BITMAP",
         "a texture name of 260 characters or more"},
        {"too many sub-materials", Materials("*NUMSUBMTLS 129\n"), "*NUMSUBMTLS", "NUMSUBMTLS 129"},
        {"sub-material index", Materials("*NUMSUBMTLS 2\n*SUBMATERIAL 128 {\n}\n"), "*SUBMATERIAL",
         "SUBMATERIAL 128"},
        {"bitmap sub-material beyond the count",
         Materials("*NUMSUBMTLS 1\n*SUBMATERIAL 1 {\n*BITMAP \"a.tga\"\n}\n"), "*BITMAP",
         "SUBMATERIAL 1 of 1"},
        {"negative material", "*MATERIAL_LIST {\n*MATERIAL_COUNT 1\n*MATERIAL -1 {\n}\n}\n",
         "*MATERIAL -1", "MATERIAL -1 of 1"},
        {"material before its count", "*MATERIAL_LIST {\n*MATERIAL 0 {\n}\n}\n", "*MATERIAL 0",
         "a MATERIAL before MATERIAL_COUNT"},
        {"material reference",
         "*MATERIAL_LIST {\n*MATERIAL_COUNT 1\n*MATERIAL 0 {\n}\n}\n"
         "*GEOMOBJECT {\n*NODE_NAME \"N\"\n*MESH {\n*MESH_NUMVERTEX 0\n}\n*MATERIAL_REF 5\n"
         "}<\n",
         "}<", "material 5 of 1"},
        {"texture vertex index",
         InMesh("*MESH_NUMTVERTEX 2\n*MESH_TVERTLIST {\n*MESH_TVERT 2 0 0 0\n}\n"), "*MESH_TVERT 2",
         "MESH_TVERT 2 of 2"},
        {"texture face index",
         InMesh(TRIANGLE_VERTICES + "*MESH_NUMTVERTEX 1\n*MESH_TFACE 1 0 0 0\n"), "*MESH_TFACE",
         "MESH_TFACE 1 of 1 faces"},
        {"texture face corner",
         InMesh(TRIANGLE_VERTICES + "*MESH_NUMTVERTEX 1\n*MESH_TFACE 0 0 1 0\n"), "*MESH_TFACE",
         "MESH_TFACE 0 uses texture vertex 1 of 1"},
        {"texture face before the faces", InMesh("*MESH_NUMTVERTEX 1\n*MESH_TFACE 0 0 0 0\n"),
         "*MESH_TFACE", "MESH_TFACE before"},
        {"texture face count", InMesh(TRIANGLE_VERTICES + "*MESH_NUMTVFACES 2\n"),
         "*MESH_NUMTVFACES", "MESH_NUMTVFACES 2 for 1 faces"},
        {"face corner", InMesh(TRIANGLE_VERTICES + "*MESH_FACE 0: A: 0 B: 1 C: 3\n"), "*MESH_FACE",
         "face 0 uses vertex 3 of 3"},
        {"face index", InMesh(TRIANGLE_VERTICES + "*MESH_FACE 1: A: 0 B: 1 C: 2\n"), "*MESH_FACE",
         "MESH_FACE 1 of 1 faces"},
        {"vertex index", InMesh(TRIANGLE_VERTICES + "*MESH_VERTEX 3 0 0 0\n"), "*MESH_VERTEX 3",
         "MESH_VERTEX 3 of 3 vertices"},
        {"too many vertices", InMesh("*MESH_NUMVERTEX 70000\n"), "*MESH_NUMVERTEX",
         "MESH_NUMVERTEX 70000"},
        {"vertex outside a mesh", "*GEOMOBJECT {\n*MESH_VERTEX 0 0 0 0\n}\n", "*MESH_VERTEX",
         "MESH_VERTEX outside a MESH"},
        {"node part outside a node", "*TM_POS 1 2 3\n", "*TM_POS", "TM_POS outside a GEOMOBJECT"},
        {"key outside an animation", "*GEOMOBJECT {\n*CONTROL_POS_KEY 0 1 2 3\n}\n",
         "*CONTROL_POS_KEY", "CONTROL_POS_KEY outside a TM_ANIMATION"},
        {"ticks per frame", "*SCENE {\n*SCENE_TICKSPERFRAME 0\n}\n", "*SCENE_TICKSPERFRAME",
         "SCENE_TICKSPERFRAME 0"},
        {"two meshes in a node", "*GEOMOBJECT {\n*NODE_NAME \"N\"\n*MESH {\n}\n*MESH {\n}\n}\n",
         "*MESH {\n}\n}", "a second MESH in one GEOMOBJECT"},
        {"nested geometry", "*GEOMOBJECT {\n*MESH {\n*GEOMOBJECT {\n}\n}\n}\n", "*GEOMOBJECT {\n}",
         "a GEOMOBJECT inside a GEOMOBJECT"},
        {"nested mesh", "*GEOMOBJECT {\n*MESH {\n*MESH {\n}\n}\n}\n", "*MESH {\n}",
         "a MESH inside a MESH"},
        {"unclosed skipped block", "*HELPEROBJECT {\n*NODE_NAME \"H\"\n", "",
         "Failed to find Chunk End before file ended...."},
        {"stray close", "*SCENE {\n}\n}\n", "}\n", "a \"}\" that closes no block"},
        {"no geometry", "*SCENE {\n}\n", "", "no GEOMOBJECT"},
        {"only children", TriangleNode("C", "P", 0, 0, 0), "", "no GEOMOBJECT without a parent"},
        {"unquoted name", "*GEOMOBJECT {\n*NODE_NAME Plain\n}\n", "*NODE_NAME",
         "NODE_NAME needs a quoted value"},
        {"path without a file", Materials("*MAP_DIFFUSE {\n*BITMAP \"C:\\maps\\\"\n}\n"), "*BITMAP",
         "Invalid Filename in ASE"},
        {"morph mesh of another size",
         "*SCENE {\n*SCENE_LASTFRAME 2\n}\n*GEOMOBJECT {\n*NODE_NAME \"M\"\n*MESH {\n" +
             TRIANGLE_VERTICES +
             "}\n*MESH_ANIMATION {\n*MESH {\n*TIMEVALUE 0\n*MESH_NUMVERTEX 4\n}\n}<\n}\n",
         "}<", "a MESH_ANIMATION whose meshes do not match the node's mesh"},
        {"morph frame past the scene",
         "*SCENE {\n*SCENE_LASTFRAME 2\n}\n*GEOMOBJECT {\n*NODE_NAME \"M\"\n*MESH {\n"
         "*MESH_NUMVERTEX 1\n}\n*MESH_ANIMATION {\n*MESH {\n*TIMEVALUE 3\n*MESH_NUMVERTEX 1\n}"
         "\n}<\n}\n",
         "}<", "a MESH_ANIMATION mesh at frame 3 of 3 frames"},
    };
}

TEST_F(ASELoaderTest, BadFilesAreRefusedWithTheirNameAndLine)
{
    for (const TBadFile& bad : BadFiles())
    {
        SCOPED_TRACE(bad.what);
        test::LogCapture::Text().clear();
        EXPECT_EQ(Load(bad.text), nullptr);
        // The line of the piece, or the last line when the file ends first.
        size_t at = bad.badLine.empty() ? bad.text.size() : bad.text.rfind(bad.badLine);
        ASSERT_NE(at, std::string::npos);
        u32 line = 1;
        for (size_t i = 0; i < at; ++i)
        {
            line += bad.text[i] == '\n';
        }
        std::string expected = "ASE file TEST.ASE, line " + std::to_string(line) + ": ";
        EXPECT_TRUE(mDevice.Log().Has(expected + bad.reason))
            << "wanted: " << expected << bad.reason << "\nlogged: " << test::LogCapture::Text();
    }
}
} // namespace
