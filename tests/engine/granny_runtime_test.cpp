// The Granny runtime over glTF binaries: what a generated file holds, the files it refuses and
// why, world poses against the keyframes, weighted blends of controls, loop counts and clocks,
// skinning by the blended bone matrices, level-of-detail freezing, morph curves, animations
// bound across files by bone name, and the binding cache.
#include "granny_fixtures.h"
#include "platform/granny/granny.h"
#include "platform/granny/tiny_gltf_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr float PI = 3.14159265f;
constexpr float EPSILON = 1e-4f;

// Owns one file read from memory and frees it when it goes out of scope. The tests pass temporary
// strings, so the bytes last only until the constructor returns. Whatever is reached through
// Info() belongs to the file, so objects that use it, such as a CPosed, are declared after the
// TFile and are therefore destroyed before it.
struct TFile
{
    explicit TFile(const std::string& bytes, const char* name = "fixture.gr2")
        : file(GrannyReadEntireFileFromMemory(static_cast<granny_int32x>(bytes.size()),
                                              bytes.data(), name))
    {
    }
    ~TFile() { GrannyFreeFile(file); }
    granny_file_info* Info() const { return GrannyGetFileInfo(file); }
    // Null when the reader refused the bytes, which is what the refusal tests check for. The other
    // tests need it set before they go through Info().
    granny_file* file;
};

// Compares names exactly, case included, and returns the first match in bone order, or null when
// no bone has the name.
const granny_bone* FindBone(const granny_skeleton* skeleton, const char* name)
{
    for (granny_int32 b = 0; b < skeleton->BoneCount; ++b)
    {
        if (strcmp(skeleton->Bones[b].Name, name) == 0)
        {
            return &skeleton->Bones[b];
        }
    }
    return nullptr;
}

granny_int32 BoneIndex(const granny_skeleton* skeleton, const char* name)
{
    // The index is the distance of the found bone from the start of the bone array, so the bone
    // must exist: the null that FindBone returns for an unknown name has no meaningful distance.
    return static_cast<granny_int32>(FindBone(skeleton, name) - skeleton->Bones);
}

// Poses the first model of a file with one control at a clock.
class CPosed
{
public:
    // A loop count of 0 repeats the animation without end, so a clock exactly at its end wraps to
    // its start. Tests that want the last key pass 1, which holds the end. The animation may come
    // from another file than the model, as long as both files outlive this object.
    CPosed(granny_file_info* info, const granny_animation* animation, float clock,
           granny_int32x loops = 0)
        : mModel(info->Models[0]), mInstance(GrannyInstantiateModel(mModel)),
          mLocal(GrannyNewLocalPose(mModel->Skeleton->BoneCount)),
          mWorld(GrannyNewWorldPose(mModel->Skeleton->BoneCount))
    {
        mControl = GrannyPlayControlledAnimation(0.0f, animation, mInstance);
        GrannySetControlLoopCount(mControl, loops);
        Sample(clock, 0.0f);
    }
    // The control is not freed by itself. The binding cache test relies on freeing the instance
    // being enough to leave the control's binding unused.
    ~CPosed()
    {
        GrannyFreeModelInstance(mInstance);
        GrannyFreeLocalPose(mLocal);
        GrannyFreeWorldPose(mWorld);
    }
    // Moves the model's clock and rebuilds both poses, so one object can be sampled repeatedly. An
    // allowed error of 0 keeps the bones animated; a larger one leaves bones of smaller reach at
    // rest, as the level-of-detail test shows.
    void Sample(float clock, float allowedError)
    {
        GrannySetModelClock(mInstance, clock);
        float identity[16];
        // Despite its name the matrix holds the model's initial placement, so the world poses
        // include that placement. The blending test passes no matrix at all instead.
        GrannyBuildCompositeTransform4x4(&mModel->InitialPlacement, identity);
        GrannySampleModelAnimationsAcceleratedLOD(mInstance, mModel->Skeleton->BoneCount, identity,
                                                  mLocal, mWorld, allowedError);
    }
    const float* World(const char* bone) const
    {
        // Sixteen floats: the images of the x, y and z axes start at 0, 4 and 8, and the position
        // is at 12 to 14. They lie inside mWorld, so the next sampling changes them. The name must
        // be one of the skeleton's bones.
        return GrannyGetWorldPose4x4(mWorld, BoneIndex(mModel->Skeleton, bone));
    }

    // Must stay the first member: members are initialised in the order they are declared, and the
    // instance and both poses are made from mModel.
    const granny_model* mModel;
    granny_model_instance* mInstance;
    granny_local_pose* mLocal;
    granny_world_pose* mWorld;
    granny_control* mControl;
};

// The runtime's messages in the captured log while the object lives.
class CRuntimeLog
{
public:
    // The capture mLog is a member, so it already exists when the callback is installed here. The
    // lambda captures nothing, as a plain function pointer requires, and therefore appends through
    // the static LogCapture::Text().
    CRuntimeLog()
    {
        granny_log_callback callback = {[](granny_log_message_type, granny_log_message_origin,
                                           const char*, granny_int32x, const char* message, void*)
                                        { test::LogCapture::Text() += message; },
                                        nullptr};
        GrannySetLogCallback(&callback);
    }
    // Runs before mLog is destroyed, so the runtime stops sending messages before the capture goes
    // away.
    ~CRuntimeLog() { GrannySetLogCallback(nullptr); }
    bool Has(const std::string& part) const { return mLog.Has(part); }
    std::string Text() const { return test::LogCapture::Text(); }

private:
    test::LogCapture mLog;
};

// The path is relative to the folder of generated data, with forward slashes. Code that already
// holds a full path from a directory iterator calls test::ReadWholeFile directly instead.
std::string ReadGenerated(const std::string& relative)
{
    return test::ReadWholeFile(test::gGeneratedData + "/" + relative);
}

TEST(GrannyRuntimeTest, GeneratedSoldierHoldsItsSkeletonMeshesTextureAndAnimations)
{
    TFile soldier(ReadGenerated("data/battle/units/SOLDIER_0.gr2"));
    ASSERT_NE(soldier.file, nullptr);
    granny_file_info* info = soldier.Info();
    ASSERT_EQ(info->ModelCount, 1);
    const granny_model* model = info->Models[0];
    EXPECT_STREQ(model->Name, "Root");
    // 18 bones of the body and the nodes of the skinned body and the two attachment points.
    EXPECT_EQ(model->Skeleton->BoneCount, 21);
    EXPECT_EQ(model->Skeleton->Bones[0].ParentIndex, -1);
    // A parent always has a lower index than its children, so world matrices can be built in one
    // pass from first bone to last. Bone 0 is left out because it is the root, with parent -1.
    for (granny_int32 b = 1; b < model->Skeleton->BoneCount; ++b)
    {
        EXPECT_LT(model->Skeleton->Bones[b].ParentIndex, b) << "parents come first";
    }
    ASSERT_EQ(model->MeshBindingCount, 3);
    EXPECT_STREQ(model->MeshBindings[0].Mesh->Name, "Body");
    EXPECT_STREQ(model->MeshBindings[1].Mesh->Name, "#S");
    EXPECT_STREQ(model->MeshBindings[2].Mesh->Name, "#W");
    const granny_mesh* body = model->MeshBindings[0].Mesh;
    EXPECT_FALSE(GrannyMeshIsRigid(body));
    EXPECT_TRUE(GrannyMeshIsRigid(model->MeshBindings[1].Mesh));
    EXPECT_EQ(body->BoneBindingCount, 18);
    // Three indices make a triangle, so the limit is on triangles: the body must stay below 600,
    // that is below 1800 indices.
    EXPECT_LT(GrannyGetMeshIndexCount(body) / 3, 600);
    EXPECT_EQ(GrannyGetMeshTriangleGroupCount(body), 1);
    ASSERT_EQ(info->TextureCount, 1);
    EXPECT_STREQ(info->Textures[0]->FromFileName, "SOLDIER.tga");
    EXPECT_EQ(info->Textures[0]->TextureType, GrannyColorMapTextureType);
    // The texture only names its image file; no pixels are stored in the model.
    EXPECT_EQ(info->Textures[0]->ImageCount, 0);
    // Compares pointers: the material must lead to the very texture object listed in the file, not
    // to an equal copy.
    EXPECT_EQ(GrannyGetMaterialTextureByType(body->MaterialBindings[0].Material,
                                             GrannyDiffuseColorTexture),
              info->Textures[0]);
    // The order is part of the check, since animations are also picked by index: the walk test
    // takes Animations[1] and expects WALK.
    const char* names[] = {"WAIT", "WALK",  "RUN",     "FIGHT",   "SHOOT",
                           "HIT",  "DYING", "H2HWAIT", "ROUTING", "CHARGING"};
    ASSERT_EQ(info->AnimationCount, 10);
    for (int a = 0; a < 10; ++a)
    {
        EXPECT_STREQ(info->Animations[a]->Name, names[a]);
        EXPECT_FLOAT_EQ(info->Animations[a]->TimeStep, 1.0f / 30.0f);
    }
    EXPECT_FLOAT_EQ(info->Animations[0]->Duration, 2.0f);
    EXPECT_FLOAT_EQ(info->Animations[1]->Duration, 1.0f);
}

TEST(GrannyRuntimeTest, FartherSoldierIsSimplerWithTheSameBonesAndAnimations)
{
    TFile near(ReadGenerated("data/battle/units/SOLDIER_0.gr2"));
    TFile far(ReadGenerated("data/battle/units/SOLDIER_1.gr2"));
    ASSERT_NE(far.file, nullptr);
    const granny_skeleton* a = near.Info()->Models[0]->Skeleton;
    const granny_skeleton* b = far.Info()->Models[0]->Skeleton;
    ASSERT_EQ(a->BoneCount, b->BoneCount);
    for (granny_int32 i = 0; i < a->BoneCount; ++i)
    {
        EXPECT_STREQ(a->Bones[i].Name, b->Bones[i].Name);
    }
    // Mesh 0 is the body in both files, so this compares the bodies' triangles and leaves the
    // attachment points out.
    EXPECT_LT(GrannyGetMeshIndexCount(far.Info()->Models[0]->MeshBindings[0].Mesh),
              GrannyGetMeshIndexCount(near.Info()->Models[0]->MeshBindings[0].Mesh));
    EXPECT_EQ(far.Info()->AnimationCount, near.Info()->AnimationCount);
}

// Every level of detail of a unit keeps level 0's bones, animations and attachment points, and
// the two coarsest each draw fewer triangles than the level before (a troop's level 1 is its
// level 0); a rider's horse too.
TEST(GrannyRuntimeTest, CoarserUnitLevelsAreSimplerWithTheSameBonesAnimationsAndPoints)
{
    for (const char* unit : {"SOLDIER", "ALDER_SPEARMEN", "NORD_HUNTERS", "SAREM_HORSE_ARCHERS"})
    {
        SCOPED_TRACE(unit);
        const std::string base = std::string("data/battle/units/") + unit + "_";
        TFile nearest(ReadGenerated(base + "0.gr2"));
        ASSERT_NE(nearest.file, nullptr);
        const granny_model* model0 = nearest.Info()->Models[0];
        // Holds the index count of the level before the one being checked, starting with level 0.
        granny_int32 finer = GrannyGetMeshIndexCount(model0->MeshBindings[0].Mesh);
        for (int level = 1; level <= 3; ++level)
        {
            SCOPED_TRACE(level);
            TFile coarse(ReadGenerated(base + std::to_string(level) + ".gr2"));
            ASSERT_NE(coarse.file, nullptr);
            const granny_model* model = coarse.Info()->Models[0];
            ASSERT_EQ(model->Skeleton->BoneCount, model0->Skeleton->BoneCount);
            for (granny_int32 i = 0; i < model0->Skeleton->BoneCount; ++i)
            {
                EXPECT_STREQ(model->Skeleton->Bones[i].Name, model0->Skeleton->Bones[i].Name);
            }
            EXPECT_EQ(coarse.Info()->AnimationCount, nearest.Info()->AnimationCount);
            ASSERT_EQ(model->MeshBindingCount, model0->MeshBindingCount);
            // Starts at 1 because mesh 0 is the body, whose index count is compared below. The
            // remaining meshes must match by name and in the same order.
            for (granny_int32 m = 1; m < model0->MeshBindingCount; ++m)
            {
                EXPECT_STREQ(model->MeshBindings[m].Mesh->Name, model0->MeshBindings[m].Mesh->Name);
            }
            const granny_int32 indices = GrannyGetMeshIndexCount(model->MeshBindings[0].Mesh);
            if (level >= 2)
            {
                EXPECT_LT(indices, finer);
            }
            else
            {
                EXPECT_LE(indices, finer);
            }
            // Each level is measured against its direct predecessor, so level 3 has to be simpler
            // than level 2 and not merely simpler than level 0.
            finer = indices;
        }
    }
}

// Every weapon's and shield's far model (the squads' levels 2 and 3) keeps the near model's FX
// points and draws fewer triangles.
TEST(GrannyRuntimeTest, FarAddonModelsKeepTheirPointsWithFewerTriangles)
{
    struct TSummary
    {
        granny_int32 triangles = 0;
        std::vector<std::string> points;
    };
    // Splits a model's meshes by the first character of their names: '#' and '!' mark points,
    // whose triangles are not counted, and the rest add to the triangle count. The points are
    // sorted so that two models compare equal whatever order they store them in, while a missing,
    // extra or doubled point still shows.
    auto summary = [](const TFile& file)
    {
        TSummary s;
        const granny_file_info* info = file.Info();
        for (granny_int32 m = 0; m < info->MeshCount; ++m)
        {
            const granny_mesh* mesh = info->Meshes[m];
            if (mesh->Name[0] == '#' || mesh->Name[0] == '!')
            {
                s.points.push_back(mesh->Name);
            }
            else
            {
                s.triangles += GrannyGetMeshIndexCount(mesh) / 3;
            }
        }
        std::sort(s.points.begin(), s.points.end());
        return s;
    };
    u32 addons = 0;
    const std::string folder = "data/battle/addons/";
    for (const auto& entry :
         std::filesystem::directory_iterator(test::gGeneratedData + "/" + folder))
    {
        const std::string name = entry.path().filename().string();
        const std::string near = "_0.gr2";
        // Keeps only names that end in "_0.gr2" with something before it. The size test comes
        // first because the subtraction is unsigned and would wrap for a shorter name. For example
        // KITE_SHIELD_0.gr2 has 17 characters, 6 of them the ending, which leaves the stem
        // KITE_SHIELD and the far file KITE_SHIELD_1.gr2.
        if (name.size() <= near.size() ||
            name.compare(name.size() - near.size(), near.size(), near) != 0)
        {
            continue;
        }
        SCOPED_TRACE(name);
        const std::string stem = name.substr(0, name.size() - near.size());
        TFile nearModel(ReadGenerated(folder + name));
        TFile farModel(ReadGenerated(folder + stem + "_1.gr2"));
        ASSERT_NE(nearModel.file, nullptr);
        ASSERT_NE(farModel.file, nullptr);
        const TSummary a = summary(nearModel);
        const TSummary b = summary(farModel);
        EXPECT_EQ(b.points, a.points);
        // Without this an empty far model would pass the next check, as 0 is fewer than any near
        // model's count.
        EXPECT_GT(b.triangles, 0);
        EXPECT_LT(b.triangles, a.triangles);
        ++addons;
    }
    // Guards against a folder that is empty or nearly so, where the loop would check little or
    // nothing and still pass.
    EXPECT_GT(addons, 10u);
}

// A far shield is its two faces without the rim, and a far spear whose parts are all thin is open
// at their ends: no face of either turns the way its rim or its ends would (along the shield's
// edge, along the spear's shaft), while both faces of the shield are there.
TEST(GrannyRuntimeTest, FarShieldsAndThinPartsLeaveOffTheirEdges)
{
    struct TCase
    {
        const char* file;
        bool shield;
    };
    const TCase cases[] = {{"ROUND_SHIELD_1.gr2", true},
                           {"KITE_SHIELD_1.gr2", true},
                           {"BUCKLER_1.gr2", true},
                           {"LONG_SPEAR_1.gr2", false},
                           {"FOOT_SPEAR_1.gr2", false}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.file);
        TFile file(ReadGenerated(std::string("data/battle/addons/") + c.file));
        ASSERT_NE(file.file, nullptr);
        const granny_mesh* mesh = file.Info()->Meshes[0];
        const granny_int32x count = GrannyGetMeshVertexCount(mesh);
        ASSERT_GT(count, 0);
        // A PNT332 vertex is eight floats: position at 0 to 2, normal at 3 to 5 and texture
        // coordinates at 6 and 7.
        std::vector<float> vertices(static_cast<size_t>(count) * 8);
        GrannyCopyMeshVertices(mesh, GrannyPNT332VertexType, vertices.data());
        u32 front = 0;
        u32 back = 0;
        for (granny_int32x v = 0; v < count; ++v)
        {
            const float* normal = &vertices[static_cast<size_t>(v) * 8 + 3];
            if (c.shield)
            {
                // The faces look along z, one each way, while a rim's normals would lie across z
                // and have a z near 0.
                EXPECT_NEAR(std::fabs(normal[2]), 1.0f, EPSILON) << v;
                front += normal[2] > 0.0f ? 1 : 0;
                back += normal[2] < 0.0f ? 1 : 0;
            }
            else
            {
                // The shaft runs along y. For a unit normal, a y below 0.5 means it is more than
                // 60 degrees away from the shaft, whereas a cap closing an end would have a y near
                // 1 or -1.
                EXPECT_LT(std::fabs(normal[1]), 0.5f) << v;
            }
        }
        if (c.shield)
        {
            // More than two vertices is at least enough for one triangle. Equal counts then mean
            // that the back is as complete as the front.
            EXPECT_GT(front, 2u);
            EXPECT_EQ(front, back);
        }
    }
}

TEST(GrannyRuntimeTest, GeneratedUnitsHaveExactlyAffineInverseBindMatrices)
{
    // Validators want each matrix's bottom row (the last of every column) exactly 0, 0, 0, 1.
    u32 skins = 0;
    // Every entry in the folder is loaded as a glTF binary, so a file of another kind placed there
    // fails the test.
    for (const auto& entry :
         std::filesystem::directory_iterator(test::gGeneratedData + "/data/battle/units"))
    {
        const std::string bytes = test::ReadWholeFile(entry.path().string());
        tinygltf::TinyGLTF loader;
        tinygltf::Model model;
        std::string error;
        std::string warning;
        ASSERT_TRUE(loader.LoadBinaryFromMemory(
            &model, &error, &warning, reinterpret_cast<const unsigned char*>(bytes.data()),
            static_cast<unsigned>(bytes.size())))
            << entry.path() << error;
        for (const tinygltf::Skin& skin : model.skins)
        {
            ++skins;
            const tinygltf::Accessor& accessor = model.accessors[skin.inverseBindMatrices];
            const tinygltf::BufferView& view = model.bufferViews[accessor.bufferView];
            // The accessor's bytes start at the sum of both offsets: the view's within the buffer
            // and the accessor's within the view. The matrices are read as tightly packed, 64
            // bytes each.
            const unsigned char* data =
                model.buffers[view.buffer].data.data() + view.byteOffset + accessor.byteOffset;
            for (size_t j = 0; j < accessor.count; ++j)
            {
                float m[16];
                // Copied rather than cast, since the bytes carry no promise of float alignment.
                memcpy(m, data + j * sizeof(m), sizeof(m));
                // The matrices are stored by columns, so the bottom row sits at 3, 7, 11 and 15.
                // The comparison is exact on purpose: a rounding error such as 0.9999999 in the
                // corner has to fail.
                EXPECT_TRUE(m[3] == 0.0f && m[7] == 0.0f && m[11] == 0.0f && m[15] == 1.0f)
                    << entry.path() << " joint " << j << ": " << m[3] << " " << m[7] << " " << m[11]
                    << " " << m[15];
            }
        }
    }
    EXPECT_GT(skins, 0u);
}

// One refused file: what names the case in failure messages, bytes is the input, and reason is a
// part of the message the runtime must log.
struct TRefusal
{
    const char* what;
    std::string bytes;
    const char* reason;
};

// Half of a correct file: the header is whole but declares a total length that the remaining bytes
// do not reach.
std::string Truncated()
{
    std::string bytes = test::ArmWriter().Encode();
    return bytes.substr(0, bytes.size() / 2);
}

// The quad has four vertices, so 0 to 3 are the indices in range; the refusal case puts a 7 last
// in an otherwise ordinary list.
std::string WithIndices(std::vector<uint32_t> indices)
{
    TGltfPrimitive p = test::Quad();
    p.indices = indices;
    return test::StaticModel("Quad", p);
}

// The skin has two joints, Root and Bone, so 0 and 1 are in range and 2 is the first that is not.
// The value goes into the third vertex's first joint, which carries that vertex's full weight.
std::string WithJoint(uint16_t joint)
{
    CGltfWriter writer;
    const int root = writer.AddNode("Root", -1);
    const int bone = writer.AddNode("Bone", root);
    TGltfPrimitive p = test::Quad();
    p.joints = {0, 0, 0, 0, 1, 0, 0, 0, joint, 0, 0, 0, 1, 0, 0, 0};
    p.weights = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    writer.AddMesh(writer.AddNode("Skin", root), "Skin", {p}, writer.AddSkin({root, bone}));
    return writer.Encode();
}

// Changes the first occurrence in the raw bytes, so both strings must have the same length or the
// lengths recorded in the file would no longer fit. Turning 48 into 47 leaves a view one byte
// short of the four 12-byte vectors its accessor reads.
std::string Corrupted(const std::string& from, const std::string& to)
{
    std::string bytes = test::StaticModel("Quad", test::Quad());
    const size_t at = bytes.find(from);
    EXPECT_NE(at, std::string::npos);
    bytes.replace(at, from.size(), to);
    return bytes;
}

// The quad's glTF binary with a piece of its JSON replaced.
std::string QuadJson(const std::string& from, const std::string& to)
{
    return test::ReplaceInJson(test::StaticModel("Quad", test::Quad()), from, to);
}

// Ends with a comma because it is inserted directly before the "asset" key.
const std::string REQUIRES_DRACO = "\"extensionsRequired\":[\"KHR_draco_mesh_compression\"],";
// Opens an accessor object and leaves it open: it takes the place of the beginning of accessor 3,
// whose remaining keys and closing brace follow. The accessor itself ends up without a buffer
// view, while its sparse parts name view 3.
const std::string SPARSE_INDICES = "{\"componentType\":5125,\"sparse\":{\"count\":1,\"indices\":{"
                                   "\"bufferView\":3,\"componentType\":5125},\"values\":{"
                                   "\"bufferView\":3}}";

// The quad with a KHR_texture_transform on its colour texture.
std::string WithUvTransform(const std::string& transform)
{
    return QuadJson("\"baseColorTexture\":{\"index\":0}",
                    "\"baseColorTexture\":{\"extensions\":{\"KHR_texture_transform\":" + transform +
                        "},\"index\":0}");
}

// The texture coordinates of a mesh's vertices.
std::vector<float> TextureCoordinates(const granny_mesh* mesh)
{
    const granny_int32x count = GrannyGetMeshVertexCount(mesh);
    std::vector<float> vertices(static_cast<size_t>(count) * 8);
    GrannyCopyMeshVertices(mesh, GrannyPNT332VertexType, vertices.data());
    std::vector<float> uvs;
    // Yields u and v in turn, two floats per vertex in vertex order, so vertex v has its pair at
    // 2v and 2v + 1.
    for (granny_int32x v = 0; v < count; ++v)
    {
        uvs.push_back(vertices[v * 8 + 6]);
        uvs.push_back(vertices[v * 8 + 7]);
    }
    return uvs;
}

TEST(GrannyRuntimeTest, TextureTransformsMoveTheTextureCoordinates)
{
    // Offset (0.5, 0.25), a quarter turn and scale (2, 4): u' = 4 v + 0.5, v' = 0.25 - 2 u.
    TFile file(
        WithUvTransform("{\"offset\":[0.5,0.25],\"rotation\":1.5707963268,\"scale\":[2,4]}"));
    ASSERT_NE(file.file, nullptr);
    const std::vector<float> uvs = TextureCoordinates(file.Info()->Meshes[0]);
    const float quad[8] = {0, 1, 1, 1, 1, 0, 0, 0};
    ASSERT_EQ(uvs.size(), 8u);
    for (int v = 0; v < 4; ++v)
    {
        // The first vertex has (u, v) = (0, 1), so it moves to (4 * 1 + 0.5, 0.25 - 2 * 0) = (4.5,
        // 0.25). Different scales on the two axes make a wrong order of scaling and turning
        // visible.
        EXPECT_NEAR(uvs[v * 2], 4.0f * quad[v * 2 + 1] + 0.5f, EPSILON) << v;
        EXPECT_NEAR(uvs[v * 2 + 1], 0.25f - 2.0f * quad[v * 2], EPSILON) << v;
    }
    // A file that requires the extension is read as well; without it the coordinates stay.
    TFile required(test::ReplaceInJson(
        WithUvTransform("{\"offset\":[1,0]}"),
        "\"asset\":", "\"extensionsRequired\":[\"KHR_texture_transform\"],\"asset\":"));
    ASSERT_NE(required.file, nullptr);
    // The first vertex's u is 0 and the offset adds 1, so a result of 0 would mean that the
    // extension was accepted but not applied.
    EXPECT_FLOAT_EQ(TextureCoordinates(required.Info()->Meshes[0])[0], 1.0f);
    TFile plain(test::StaticModel("Quad", test::Quad()));
    EXPECT_EQ(TextureCoordinates(plain.Info()->Meshes[0]), std::vector<float>(quad, quad + 8));
}

TEST(GrannyRuntimeTest, AMeshWithoutPrimitivesHasNoVerticesToAskAbout)
{
    TFile file(
        QuadJson("\"primitives\":[{\"attributes\":{\"NORMAL\":1,\"POSITION\":0,\"TEXCOORD_0\":2},"
                 "\"indices\":3,\"material\":0,\"mode\":4}]",
                 "\"primitives\":[]"));
    // Such a mesh is accepted and not refused, so the queries below have to cope with a mesh that
    // has no vertex data.
    ASSERT_NE(file.file, nullptr);
    const granny_mesh* mesh = file.Info()->Meshes[0];
    EXPECT_EQ(GrannyGetMeshVertexCount(mesh), 0);
    EXPECT_EQ(GrannyGetMeshVertexType(mesh), nullptr);
    EXPECT_EQ(GrannyGetMeshVertices(mesh), nullptr);
    EXPECT_EQ(GrannyGetMeshIndexCount(mesh), 0);
    EXPECT_TRUE(GrannyMeshIsRigid(mesh));
    // The vertex type is null here, and the lookup answers -1 as for a component that is not
    // found.
    EXPECT_EQ(GrannyGetVertexComponentIndex("Position", GrannyGetMeshVertexType(mesh)), -1);
    float untouched = 7.0f;
    // The destination has room for one float, not for a vertex, so the copy must write nothing at
    // all.
    GrannyCopyMeshVertices(mesh, GrannyPNT332VertexType, &untouched);
    EXPECT_EQ(untouched, 7.0f);
}

TEST(GrannyRuntimeTest, MalformedFilesAreRefusedWithTheirNameAndReason)
{
    // The length is given because the bytes contain zeros: built from the literal alone, the
    // string would stop at the first one, after 14 bytes.
    std::string granny("\xB8\x67\xB0\xCA\xF8\x6D\xB1\x0F\x84\x72\x8C\x7E\x5E\x19\x00\x1E"
                       "\x00\x00\x00\x00\x00\x00\x00\x00",
                       24);
    const TRefusal cases[] = {
        {"text", "this is not a model", "not a glTF binary"},
        {"a Granny file", granny, "not a glTF binary"},
        {"truncated", Truncated(), "truncated"},
        {"index past the vertices", WithIndices({0, 1, 2, 0, 2, 7}), "index 7 is past"},
        {"joint past the skin", WithJoint(2), "joint 2, past its skin's 2"},
        // A longer stride in the same bytes: every accessor reaches past its view.
        {"accessor past its view", Corrupted("\"byteLength\":48", "\"byteLength\":47"),
         "reaches past its buffer view"},
        {"an extension it requires", QuadJson("\"asset\":", REQUIRES_DRACO + "\"asset\":"),
         "the file requires the extension \"KHR_draco_mesh_compression\", which is not read"},
        // The library's own check would only see the index accessor without a buffer view.
        {"a sparse index accessor",
         QuadJson("{\"bufferView\":3,\"componentType\":5125", SPARSE_INDICES),
         "accessor 3 is sparse, which is not read"},
        {"a node its own child", QuadJson("\"mesh\":0,", "\"children\":[0],\"mesh\":0,"),
         "node 0 is its own child"},
        {"a malformed texture transform", WithUvTransform("{\"scale\":[2]}"),
         "material 0: its KHR_texture_transform is malformed"},
        {"a texture transform to another set", WithUvTransform("{\"texCoord\":1}"),
         "names a texture coordinate set other than 0"},
    };
    for (const TRefusal& c : cases)
    {
        // Made before the file, because the refusal is logged while the TFile is being
        // constructed. A new one for each case keeps the messages of earlier cases from satisfying
        // this one.
        CRuntimeLog log;
        TFile file(c.bytes, "DATA\\BAD.GR2");
        // These checks do not end the test on failure, so one wrong case does not hide the ones
        // after it.
        EXPECT_EQ(file.file, nullptr) << c.what;
        EXPECT_TRUE(log.Has("DATA\\BAD.GR2: ")) << c.what << ": " << log.Text();
        EXPECT_TRUE(log.Has(c.reason)) << c.what << ": " << log.Text();
    }
}

TEST(GrannyRuntimeTest, MissingFileIsRefusedByName)
{
    CRuntimeLog log;
    EXPECT_EQ(GrannyReadEntireFile("DATA\\NOWHERE.GR2"), nullptr);
    EXPECT_TRUE(log.Has("DATA\\NOWHERE.GR2: cannot be opened"));
}

TEST(GrannyRuntimeTest, WorldPoseAtATimeFollowsTheKeyframes)
{
    TFile arm(test::ArmWriter().Encode());
    ASSERT_NE(arm.file, nullptr);
    // Bend turns Lower about z from 0 to 90 degrees over one second: a quarter of 90 at 0.25.
    CPosed posed(arm.Info(), arm.Info()->Animations[0], 0.25f);
    const float angle = 22.5f * PI / 180.0f;
    const float* lower = posed.World("Lower");
    // The first three floats are where the x axis points: turned by 22.5 degrees about z it
    // becomes (0.924, 0.383, 0). Checking the sign at 1 and at 4 tells the matrix from its
    // transpose, which turns the other way.
    EXPECT_NEAR(lower[0], std::cos(angle), EPSILON);
    EXPECT_NEAR(lower[1], std::sin(angle), EPSILON);
    EXPECT_NEAR(lower[4], -std::sin(angle), EPSILON);
    EXPECT_NEAR(lower[5], std::cos(angle), EPSILON);
    EXPECT_NEAR(lower[13], test::ARM_UPPER_AT + test::ARM_LOWER_AT, EPSILON);
    // The tip, 5 above Lower, swings with it.
    const float* tip = posed.World("#Tip");
    // With 22.5 degrees the tip lands at about (-1.91, 24.62): 5 * 0.383 to the left of Lower and
    // 5 * 0.924 above it.
    EXPECT_NEAR(tip[12], -5.0f * std::sin(angle), EPSILON);
    EXPECT_NEAR(tip[13], 20.0f + 5.0f * std::cos(angle), EPSILON);
    // Held keys: Lift stays at its first key until its second (played once, it ends there).
    CPosed lifted(arm.Info(), arm.Info()->Animations[1], 0.49f, 1);
    EXPECT_NEAR(lifted.World("Upper")[13], test::ARM_UPPER_AT, EPSILON);
    lifted.Sample(0.5f, 0.0f);
    EXPECT_NEAR(lifted.World("Upper")[13], test::ARM_UPPER_AT + 4.0f, EPSILON);
}

TEST(GrannyRuntimeTest, GeneratedWalkPutsTheShinWhereItsKeysSay)
{
    TFile soldier(ReadGenerated("data/battle/units/SOLDIER_0.gr2"));
    granny_file_info* info = soldier.Info();
    // WALK halfway between its first two keys (frames 0 and 7): the thigh swung forward by 25
    // degrees, then 0; the pelvis raised by 0, then 1 (both linear).
    CPosed posed(info, info->Animations[1], 3.5f / 30.0f);
    // Frame 3.5 lies midway between keys 0 and 7, so 25 degrees becomes 12.5 and the pelvis is
    // raised by 0.5. The shin hangs 13 below the thigh's joint, which puts it at a height of 30 +
    // 0.5 - 1 - 12.69 = 16.81 and 2.81 forward.
    const float angle = -12.5f * PI / 180.0f;
    const float* shin = posed.World("L_Shin");
    EXPECT_NEAR(shin[12], 3.0f, 1e-3f);
    EXPECT_NEAR(shin[13], 30.0f + 0.5f - 1.0f - 13.0f * std::cos(angle), 1e-3f);
    EXPECT_NEAR(shin[14], -13.0f * std::sin(angle), 1e-3f);
}

TEST(GrannyRuntimeTest, ControlsBlendByWeightAndLoopOrHoldByTheirCount)
{
    TFile arm(test::ArmWriter().Encode());
    granny_file_info* info = arm.Info();
    CPosed posed(info, info->Animations[0], 0.0f);
    // A second control of the same animation at its end: equal weights give the middle.
    granny_control* second =
        GrannyPlayControlledAnimation(0.0f, info->Animations[0], posed.mInstance);
    // Played once, the control holds its end at clock 1. With endless looping that clock would
    // wrap to 0 and both controls would show the same unbent arm.
    GrannySetControlLoopCount(second, 1);
    GrannySetControlClock(posed.mControl, 0.0f);
    GrannySetControlClock(second, 1.0f);
    GrannySetControlWeight(posed.mControl, 0.5f);
    GrannySetControlWeight(second, 0.5f);
    // Sampled directly and not through posed.Sample, which sets one clock for the whole model,
    // while the two controls need different ones.
    GrannySampleModelAnimationsAcceleratedLOD(posed.mInstance, posed.mModel->Skeleton->BoneCount,
                                              nullptr, posed.mLocal, posed.mWorld, 0.0f);
    // Halfway between 0 and 90 degrees is 45, whose sine is about 0.707.
    EXPECT_NEAR(posed.World("Lower")[1], std::sin(PI / 4.0f), EPSILON);
    GrannySetControlActive(second, false);
    GrannySampleModelAnimationsAcceleratedLOD(posed.mInstance, posed.mModel->Skeleton->BoneCount,
                                              nullptr, posed.mLocal, posed.mWorld, 0.0f);
    // With the second control inactive, only the one at clock 0 is left, where the arm is not yet
    // bent.
    EXPECT_NEAR(posed.World("Lower")[1], 0.0f, EPSILON);

    // The animation lasts one second. Endless looping wraps both ways, so -0.25 reads as 0.75 and
    // 3.0 as 0. A finite count clamps instead: one loop holds 1.25 at 1.0 and -0.5 at 0, while
    // with two loops 1.25 is a quarter into the second pass.
    struct
    {
        granny_int32x loops;
        float clock;
        float local;
    } clocks[] = {{0, 1.25f, 0.25f}, {0, -0.25f, 0.75f}, {1, 1.25f, 1.0f},
                  {2, 1.25f, 0.25f}, {1, -0.5f, 0.0f},   {0, 3.0f, 0.0f}};
    for (const auto& c : clocks)
    {
        GrannySetControlLoopCount(second, c.loops);
        GrannySetControlClock(second, c.clock);
        EXPECT_NEAR(GrannyGetControlLocalClock(second), c.local, EPSILON)
            << c.loops << " loops at " << c.clock;
    }
    // An inactive control still belongs to the instance and is counted until it is freed.
    EXPECT_EQ(GrannyGetInstanceControlCount(posed.mInstance), 2);
    GrannyFreeControl(second);
    EXPECT_EQ(GrannyGetInstanceControlCount(posed.mInstance), 1);
}

TEST(GrannyRuntimeTest, SkinnedVerticesAreTheWeightedBoneMatricesAppliedByHand)
{
    TFile arm(test::ArmWriter().Encode());
    granny_file_info* info = arm.Info();
    CPosed posed(info, info->Animations[0], 0.5f);
    const granny_mesh* mesh = info->Models[0]->MeshBindings[1].Mesh;
    ASSERT_STREQ(mesh->Name, "Body");
    // The mesh is bound from the skeleton to itself, as it is posed by its own model's bones.
    granny_mesh_binding* binding =
        GrannyNewMeshBinding(mesh, posed.mModel->Skeleton, posed.mModel->Skeleton);
    granny_mesh_deformer* deformer =
        GrannyNewMeshDeformer(GrannyGetMeshVertexType(mesh), GrannyPNT332VertexType,
                              GrannyDeformPositionNormal, GrannyDontAllowUncopiedTail);
    ASSERT_NE(deformer, nullptr);
    const granny_int32x count = GrannyGetMeshVertexCount(mesh);
    std::vector<float> posed8(static_cast<size_t>(count) * 8);
    // The composite matrices as one flat run of floats, 16 per bone, so that bone b starts at 16 *
    // b.
    const float* composites = &GrannyGetWorldPoseComposite4x4Array(posed.mWorld)[0][0][0];
    // Maps the joint numbers stored in the vertices, which count within the mesh's own bone list,
    // to bone indices of the skeleton. Using a stored joint directly as a bone index would pick
    // the wrong matrix wherever the two orders differ.
    const granny_int32x* bones = GrannyGetMeshBindingToBoneIndices(binding);
    GrannyDeformVertices(deformer, bones, composites, count, GrannyGetMeshVertices(mesh),
                         posed8.data());
    // By hand: the stored weights (bytes) and joints, the composites of the joints' bones.
    const int stride = GrannyGetTotalObjectSize(GrannyGetMeshVertexType(mesh));
    int blended = 0;
    for (granny_int32x v = 0; v < count; ++v)
    {
        // A stored vertex begins with a 12-byte position, then four weight bytes at 12 to 15 and
        // four joint bytes at 16 to 19. The stride comes from the vertex type, since more
        // components follow.
        const u8* vertex = static_cast<const u8*>(GrannyGetMeshVertices(mesh)) + v * stride;
        float p[3];
        memcpy(p, vertex, sizeof(p));
        float expected[3] = {0.0f, 0.0f, 0.0f};
        for (int i = 0; i < 4; ++i)
        {
            // A weight byte of 255 stands for 1, so the four influences are scaled by 1/255.
            // Unused ones have weight 0 and add nothing.
            const float weight = vertex[12 + i] / 255.0f;
            float moved[3];
            test::TransformPoint(composites + 16 * bones[vertex[16 + i]], p, moved);
            for (int c = 0; c < 3; ++c)
            {
                expected[c] += weight * moved[c];
            }
        }
        // Counts vertices whose first weight is not full. Without some of these the comparison
        // would pass even if the deformer followed a single bone.
        blended += vertex[12] != 255 ? 1 : 0;
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_NEAR(posed8[v * 8 + c], expected[c], 1e-3f) << "vertex " << v;
        }
    }
    EXPECT_EQ(blended, 4 * 3) << "the elbow's four corners on three faces share two bones";
    GrannyFreeMeshDeformer(deformer);
    GrannyFreeMeshBinding(binding);
}

TEST(GrannyRuntimeTest, DeformersExistOnlyForSkinnedTypesIntoPublishedTypes)
{
    TFile arm(test::ArmWriter().Encode());
    const granny_mesh* tip = arm.Info()->Models[0]->MeshBindings[0].Mesh;
    const granny_mesh* skinned = arm.Info()->Models[0]->MeshBindings[1].Mesh;
    ASSERT_STREQ(tip->Name, "#Tip");
    // Each of the two calls differs in one argument from the call that succeeds in the skinning
    // test: here it is the source type, in the next one the target type.
    EXPECT_EQ(GrannyNewMeshDeformer(GrannyGetMeshVertexType(tip), GrannyPNT332VertexType,
                                    GrannyDeformPositionNormal, GrannyDontAllowUncopiedTail),
              nullptr);
    EXPECT_EQ(GrannyNewMeshDeformer(GrannyGetMeshVertexType(skinned), GrannyP3VertexType,
                                    GrannyDeformPositionNormal, GrannyDontAllowUncopiedTail),
              nullptr);
}

TEST(GrannyRuntimeTest, LevelOfDetailFreezesBonesWhoseReachIsBelowTheError)
{
    TFile arm(test::ArmWriter().Encode());
    granny_file_info* info = arm.Info();
    // Lower reaches only the tip, 5 away; Upper reaches Lower and the tip (15).
    EXPECT_FLOAT_EQ(FindBone(info->Models[0]->Skeleton, "Lower")->LODError, 5.0f);
    // The reach adds up along the chain: 10 from Upper to Lower and 5 more to the tip.
    EXPECT_FLOAT_EQ(FindBone(info->Models[0]->Skeleton, "Upper")->LODError, 15.0f);
    CPosed posed(info, info->Animations[0], 1.0f, 1);
    EXPECT_NEAR(posed.World("Lower")[1], 1.0f, EPSILON);
    // An allowed error of 6 is above Lower's reach of 5, so its bend is dropped.
    posed.Sample(1.0f, 6.0f);
    EXPECT_NEAR(posed.World("Lower")[1], 0.0f, EPSILON) << "frozen at rest";
    // An error equal to the reach does not freeze the bone: the comparison is strict.
    posed.Sample(1.0f, 5.0f);
    EXPECT_NEAR(posed.World("Lower")[1], 1.0f, EPSILON);
}

TEST(GrannyRuntimeTest, MorphTargetsWithAWeightsChannelBecomePositionCurves)
{
    CGltfWriter writer;
    TGltfPrimitive p = test::Quad();
    p.targets = {{0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 4, 0}}; // the top two corners rise by 4
    const int node = writer.AddStaticMesh("Flag", p, "FLAG.tga");
    // The weight rises from 0 to 1 in the first second and falls back to 0 in the next, with
    // linear steps in between.
    writer.AddAnimation("Wave", {{node, "weights", {0.0f, 1.0f, 2.0f}, {0.0f, 1.0f, 0.0f}, false}});
    TFile flag(writer.Encode());
    ASSERT_NE(flag.file, nullptr);
    const granny_vertex_data* data = flag.Info()->Meshes[0]->PrimaryVertexData;
    ASSERT_EQ(data->VertexAnnotationSetCount, 1);
    const granny_vertex_annotation_set& set = data->VertexAnnotationSets[0];
    EXPECT_STREQ(set.Name, "VertexMorphCurvePosition");
    EXPECT_TRUE(GrannyDataTypesAreEqual(set.VertexAnnotationType, GrannyCurve2Type));
    EXPECT_EQ(set.VertexAnnotationCount, 2);
    ASSERT_EQ(set.VertexAnnotationIndexCount, 4);
    // Vertices the target does not move have index -1 and no curve. Just the two raised corners
    // have one, so code that follows these indices must test for -1 first.
    EXPECT_EQ(set.VertexAnnotationIndices[0], -1);
    EXPECT_EQ(set.VertexAnnotationIndices[1], -1);
    const granny_curve2* curves = reinterpret_cast<const granny_curve2*>(set.VertexAnnotations);
    float at[3];
    // At 0.5 the weight is 0.5, so the corner at height 1 stands at 1 + 0.5 * 4 = 3. The curve
    // holds whole positions and not offsets: x comes out as the corner's own 1.
    GrannyEvaluateCurveAtT(3, false, true, &curves[set.VertexAnnotationIndices[2]], true, 2.0f,
                           0.5f, at, GrannyCurveIdentityPosition);
    EXPECT_NEAR(at[0], 1.0f, EPSILON);
    EXPECT_NEAR(at[1], 1.0f + 0.5f * 4.0f, EPSILON);
    EXPECT_FLOAT_EQ(flag.Info()->Animations[0]->Duration, 2.0f);
}

TEST(GrannyRuntimeTest, AnimationsBindToAnotherFilesBonesByName)
{
    TFile a(test::ArmWriter().Encode());
    TFile b(test::ArmWriter().Encode());
    // The model comes from one file and the animation from the other, so they share no bone
    // objects and only the names can link them.
    CPosed posed(b.Info(), a.Info()->Animations[0], 1.0f, 1);
    EXPECT_NEAR(posed.World("Lower")[1], 1.0f, EPSILON);
}

TEST(GrannyRuntimeTest, BindingsAreCachedUntilUnusedAndForgottenWithTheirFile)
{
    // Clears what earlier tests left behind, and the counts below are taken relative to what
    // remains, so the result does not depend on which tests ran before.
    GrannyFlushAllUnusedAnimationBindings();
    const granny_int32x before = GrannyGetAnimationBindingCacheCount();
    {
        TFile arm(test::ArmWriter().Encode());
        {
            CPosed first(arm.Info(), arm.Info()->Animations[0], 0.0f);
            CPosed second(arm.Info(), arm.Info()->Animations[0], 0.0f);
            // Two instances of the same model playing the same animation share one binding.
            EXPECT_EQ(GrannyGetAnimationBindingCacheCount(), before + 1);
        }
        CPosed third(arm.Info(), arm.Info()->Animations[1], 0.0f);
        // The binding for Bend outlived its two users in the cache and is dropped by this flush,
        // which leaves the one that third holds.
        GrannyFlushAllUnusedAnimationBindings();
        EXPECT_EQ(GrannyGetAnimationBindingCacheCount(), before + 1) << "Lift is still used";
    }
    // No flush comes before this check: third is destroyed first, its binding stays cached but
    // unused, and freeing the file removes it.
    EXPECT_EQ(GrannyGetAnimationBindingCacheCount(), before);
}
} // namespace
