// GrannyMesh loading: the generated soldier with its records, counts, textures and first
// animation; the index ranges' swapped winding; the static and dynamic vertex buffers; hidden
// meshes; the kept file name; the three vertex layouts and the conversion without shaders; the
// texture records and their flags, normal and FX maps; and the loads that stop the program.
#include "engine/index_buffer_store.h"
#include "engine/texture.h"
#include "granny_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
class GrannyMeshTest : public test::GrannyTest
{
protected:
    // The texture folder is on the search path only while the file loads, because textures are
    // looked up during the load. Popping it afterwards keeps a later load in the same test from
    // finding textures there by accident. noBuffers is handed on to Load and leaves out the
    // device's vertex and index buffers.
    GrannyMesh* LoadSoldier(bool noBuffers = false)
    {
        PushTexturePath((test::gGeneratedData + "/data/battle/unittextures").c_str());
        GrannyMesh* soldier =
            Load(test::gGeneratedData + "/data/battle/units/SOLDIER_0.gr2", noBuffers);
        PopTexturePath();
        return soldier;
    }
};

TEST_F(GrannyMeshTest, GeneratedSoldierLoadsWithItsRecordsTextureAndFirstAnimation)
{
    GrannyMesh* soldier = LoadSoldier();
    EXPECT_EQ(soldier->mModelCount, 1u);
    EXPECT_EQ(soldier->mMaxBones, 21u);
    EXPECT_EQ(soldier->mVertexDwords, GRANNY_PLAIN_DWORDS);
    EXPECT_FALSE(soldier->mNormalMapped);
    EXPECT_FALSE(soldier->mVertexLit);
    const TGrannyModelRec& model = soldier->mModels[0];
    ASSERT_EQ(model.numMeshes, 3u);
    const TGrannyMeshRec& body = model.meshes[0];
    // 19 boxes of 24 vertices and 12 triangles; the two attachment points are hidden.
    EXPECT_EQ(body.numVertices, 19u * 24u);
    // A box has 12 triangles of 3 corners, so 36 indices, and 19 boxes make 684 indices over 456
    // vertices.
    EXPECT_EQ(body.numIndices, 19u * 36u);
    EXPECT_EQ(soldier->mDrawVertexCount, body.numVertices);
    EXPECT_EQ(soldier->mDrawIndexCount, body.numIndices);
    EXPECT_EQ(body.bufferKind, GRANNY_BUFFER_DYNAMIC);
    EXPECT_NE(body.deformer, nullptr);
    EXPECT_EQ(body.renderGroup, -1);
    // The hidden attachment points keep their records but get no geometry. Mesh indices therefore
    // still follow the file, and FindMesh can return a hidden mesh, as it does for "#w".
    for (u32 j = 1; j < 3; ++j)
    {
        EXPECT_EQ(model.meshes[j].numVertices, 0u);
        EXPECT_EQ(model.meshes[j].vertices, nullptr);
        EXPECT_EQ(model.meshes[j].indexRange, nullptr);
    }
    EXPECT_EQ(soldier->FindMesh("#w"), &model.meshes[2]);
    ASSERT_EQ(soldier->mTextureCount, 1u);
    EXPECT_STREQ(soldier->mTextures[0].sourceName, "SOLDIER.tga");
    ASSERT_NE(soldier->mTextures[0].colour, nullptr);
    EXPECT_EQ(soldier->mTextures[0].colour->mWidth, 256u) << "the generated texture, found";
    EXPECT_EQ(soldier->GetFirstTexture(), soldier->mTextures[0].colour);
    EXPECT_STREQ(soldier->GetFirstTextureSourceName(), "SOLDIER.tga");
    ASSERT_EQ(body.numMaterials, 1u);
    EXPECT_EQ(body.materialTextures[0], 0u);
    EXPECT_EQ(soldier->mAnimationCount, 10u);
    // This is an index into the file's ten animations, and loading starts the first. A model with
    // none to play holds -1 and a null control.
    EXPECT_EQ(model.animation, 0);
    EXPECT_NE(model.control, nullptr);
    EXPECT_EQ(GrannyGetControlLoopCount(model.control), 0);
    EXPECT_FLOAT_EQ(soldier->mDuration, 2.0f);
    EXPECT_FLOAT_EQ(soldier->mFrameTime, 1.0f / 30.0f);
    EXPECT_NE(soldier->mDynamicVB, nullptr);
    EXPECT_EQ(soldier->mStaticVB, nullptr);
    EXPECT_STREQ(gCurrentGrannyFile, soldier->mFileName);
}

TEST_F(GrannyMeshTest, IndexRangesHoldEachTriangleWithItsLastTwoCornersSwapped)
{
    GrannyMesh* soldier = LoadSoldier();
    const TGrannyMeshRec& body = soldier->mModels[0].meshes[0];
    std::vector<u16> source(body.numIndices);
    // The 2 asks Granny for two-byte indices, which is what the u16 vector has room for.
    GrannyCopyMeshIndices(body.grannyMesh, 2, source.data());
    ASSERT_NE(body.indexRange, nullptr);
    const CVIndexBufferStore* store = body.indexRange->mStore;
    void* data = nullptr;
    ASSERT_EQ(store->mIndexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    // The lock maps the whole store from its beginning, so the mesh's own range has to be reached
    // through mStart. The cast comes first because mStart counts indices, not bytes.
    const u16* stored = static_cast<const u16*>(data) + body.indexRange->mStart;
    // A source triangle (0, 1, 2) is stored as (0, 2, 1), which reverses its winding while keeping
    // the first corner in place.
    for (u32 t = 0; t < body.numIndices; t += 3)
    {
        EXPECT_EQ(stored[t], source[t]);
        EXPECT_EQ(stored[t + 1], source[t + 2]);
        EXPECT_EQ(stored[t + 2], source[t + 1]);
    }
    store->mIndexBuffer->Unlock();
}

TEST_F(GrannyMeshTest, UnloadingAModelFreesTheIndexStoresMadeForItsMeshes)
{
    // Every load makes an index store per mesh; loading and unloading again and again holds
    // the device's stores, with their buffers, where they were.
    LoadSoldier();
    // Clearing mModels destroys the loaded models, so pointers from LoadSoldier must not be used
    // afterwards. The count is taken after one full load and unload, so that whatever a first load
    // leaves on the device belongs to the baseline.
    mModels.clear();
    const u32 stores = mDevice->mIndexBufferStores.NumElements();
    for (int round = 0; round < 3; ++round)
    {
        GrannyMesh* soldier = LoadSoldier();
        ASSERT_NE(soldier->mModels[0].meshes[0].indexRange, nullptr);
        // Without this check the test would also pass if loading made no store at all.
        EXPECT_GT(mDevice->mIndexBufferStores.NumElements(), stores);
        mModels.clear();
        EXPECT_EQ(mDevice->mIndexBufferStores.NumElements(), stores) << round;
    }
}

TEST_F(GrannyMeshTest, RigidMeshesLiveInTheStaticBufferAndMovingOnesInTheDynamicOne)
{
    CGltfWriter writer;
    TGltfPrimitive flag = test::Quad();
    // The target holds one x, y, z offset for each of the four corners: the first two stay and the
    // last two rise by 1 in y. The weight animation makes this rigid mesh a moving one, while the
    // pole, in the same file, has nothing that changes its vertices.
    flag.targets = {{0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0}};
    const int morphing = writer.AddStaticMesh("Flag", flag, "FLAG.tga");
    writer.AddAnimation("Wave", {{morphing, "weights", {0.0f, 1.0f}, {0.0f, 1.0f}, false}});
    writer.AddStaticMesh("Pole", test::Quad(2.0f), "FLAG.tga");
    GrannyMesh* model = LoadBytes(writer.Encode());
    ASSERT_EQ(model->mModelCount, 2u);
    const TGrannyMeshRec& flagMesh = model->mModels[0].meshes[0];
    const TGrannyMeshRec& pole = model->mModels[1].meshes[0];
    EXPECT_EQ(flagMesh.bufferKind, GRANNY_BUFFER_DYNAMIC);
    // Only the two corners that the target moves get a curve. The pole has none, so the model's
    // maximum is also 2.
    EXPECT_EQ(flagMesh.numPositionCurves, 2u);
    EXPECT_EQ(model->mVertexAnimMax, 2);
    EXPECT_NE(model->mVertexAnimBuffer, nullptr);
    EXPECT_EQ(pole.bufferKind, GRANNY_BUFFER_STATIC);
    EXPECT_EQ(model->mDynamicVertexCount, 4u);
    EXPECT_EQ(model->mStaticVertexCount, 4u);
    ASSERT_NE(model->mStaticVB, nullptr);
    void* data = nullptr;
    ASSERT_EQ(model->mStaticVB->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    // The size is four vertices times the dwords of a plain vertex times four bytes per dword. The
    // static buffer holds just the pole, so its vertices begin at offset 0.
    EXPECT_EQ(memcmp(data, pole.vertices, 4 * GRANNY_PLAIN_DWORDS * 4), 0);
    model->mStaticVB->Unlock();
    ASSERT_NE(model->mDynamicVB, nullptr);
    bool registered = false;
    // The registry's record is recognised by the address of the model's own mDynamicVB member, not
    // by the buffer it points to.
    for (u32 i = 0; i < mDevice->mResetRegistry.mVertexBuffers.NumElements(); ++i)
    {
        registered =
            registered || mDevice->mResetRegistry.mVertexBuffers[i].holder == &model->mDynamicVB;
    }
    EXPECT_TRUE(registered);
    const u32 records = mDevice->mResetRegistry.mVertexBuffers.NumElements();
    // Because that record points into the model, it has to go when the model does; left behind, it
    // would refer to freed memory at the next device reset.
    mModels.clear();
    EXPECT_EQ(mDevice->mResetRegistry.mVertexBuffers.NumElements(), records - 1);
}

TEST_F(GrannyMeshTest, AFileWithoutAnimationsKeepsItsModelsAtRest)
{
    GrannyMesh* model = LoadBytes(test::StaticModel("Still", test::Quad()));
    EXPECT_EQ(model->mAnimationCount, 0u);
    EXPECT_EQ(model->mModels[0].animation, -1);
    EXPECT_EQ(model->mModels[0].control, nullptr);
    // With no animations even index 0 is out of range, so both requests must return without
    // creating a control. Posing still has to work, and gives the rest pose whatever the time.
    model->PlayAnimation(&model->mModels[0], 0, true);
    model->BlendAnimations(&model->mModels[0], 0, 0.0f, 1, 0.0f, 0.5f);
    EXPECT_EQ(model->mModels[0].control, nullptr) << "play and blend requests are ignored";
    model->UpdatePose(&model->mModels[0], 3.0f, true);
    EXPECT_EQ(GrannyGetWorldPose4x4(model->mModels[0].worldPose, 0)[0], 1.0f);
}

TEST_F(GrannyMeshTest, WithoutBuffersAModelKeepsItsVertexCopiesAndCounts)
{
    // Leaving out the buffers drops only the device side. The vertex copies stay in memory and the
    // counts are still worked out, which is what lets geometry queries run on such a model.
    GrannyMesh* soldier = LoadSoldier(true);
    const TGrannyMeshRec& body = soldier->mModels[0].meshes[0];
    EXPECT_EQ(soldier->mDynamicVB, nullptr);
    EXPECT_EQ(body.indexRange, nullptr);
    EXPECT_NE(body.vertices, nullptr);
    EXPECT_EQ(soldier->mDrawVertexCount, 19u * 24u);
    EXPECT_EQ(soldier->mDynamicVertexCount, 19u * 24u);
}

TEST_F(GrannyMeshTest, ALongFileNameIsKeptByItsLast127Characters)
{
    std::string folder;
    // The folder part is 17 characters long, so eleven repeats give 187, and "cube.gr2" makes 195.
    // The kept name then starts at character 68, which cuts the front of the path and preserves
    // the file's own name.
    while (folder.size() < 180)
    {
        folder += "folder_of_models/";
    }
    const std::string name = folder + "cube.gr2";
    Write(name, test::StaticModel("Cube", test::Quad()));
    ASSERT_GT(name.size(), 127u);
    GrannyMesh* model = Load(name);
    EXPECT_STREQ(model->mFileName, name.c_str() + name.size() - 127);
    EXPECT_STREQ(gCurrentGrannyFile, model->mFileName);
}

// In a source name '@' asks for alpha testing, '#' for alpha blending and '&' for unlit drawing.
// The whole name is searched, folders included: "alpha#/plain.tga" is blended although its texture
// is cached as plain.tga. The flags sit on the cached texture, which is shared by name, so the
// last case uses plain2.tga; a second plain.tga could get back the texture already flagged by the
// case before it.
TEST_F(GrannyMeshTest, SourceNameCharactersFlagTheCachedColourTexture)
{
    struct
    {
        const char* uri;
        const char* colourName;
        u32 flags;
    } cases[] = {
        {"art/banner@.tga", "banner@.tga", eTextureAlphaTest},
        {"glow#&.tga", "glow#&.tga", eTextureAlphaBlend | eTextureUnlit},
        {"alpha#/plain.tga", "plain.tga", eTextureAlphaBlend},
        {"plain2.tga", "plain2.tga", 0},
    };
    for (const auto& c : cases)
    {
        GrannyMesh* model = LoadBytes(test::StaticModel("Quad", test::Quad(), c.uri));
        ASSERT_NE(model->mTextures[0].colour, nullptr);
        EXPECT_EQ(model->mTextures[0].colour, GetTexture(c.colourName, 0, -1, false)) << c.uri;
        EXPECT_EQ(model->mTextures[0].colour->mFlags, c.flags) << c.uri;
        EXPECT_EQ(model->mTextures[0].normalMap, nullptr);
    }
}

// Two images of one name make "a" and "b" both resolve to record 0, the first match. The material
// without an image also gets 0, so an index of 0 does not tell whether a texture was found. The
// three materials nevertheless keep separate triangle groups.
TEST_F(GrannyMeshTest, MaterialsFindTheFirstRecordOfTheirTextureName)
{
    CGltfWriter writer;
    TGltfPrimitive a = test::Quad();
    a.material = writer.AddMaterial("a", writer.AddImage("same.tga"));
    TGltfPrimitive b = test::Quad();
    b.material = writer.AddMaterial("b", writer.AddImage("same.tga"));
    TGltfPrimitive c = test::Quad();
    c.material = writer.AddMaterial("none", -1);
    writer.AddMesh(writer.AddNode("Three", -1), "Three", {a, b, c});
    GrannyMesh* model = LoadBytes(writer.Encode());
    const TGrannyMeshRec& mesh = model->mModels[0].meshes[0];
    ASSERT_EQ(mesh.numMaterials, 3u);
    EXPECT_EQ(mesh.materialTextures[0], 0u);
    EXPECT_EQ(mesh.materialTextures[1], 0u);
    EXPECT_EQ(mesh.materialTextures[2], 0u);
    EXPECT_EQ(GrannyGetMeshTriangleGroupCount(mesh.grannyMesh), 3);
}

TEST_F(GrannyMeshTest, VertexLitModelsPackTheirColoursIntoTwentyFourByteVertices)
{
    TGltfPrimitive lit = test::Quad();
    // Three floats per corner, without alpha; the packed colour gets a full alpha of FF in its top
    // byte. The first corner becomes FF FF 7F 00 and the second, pure blue, FF 00 00 FF.
    lit.colours = {1.0f, 0.5f, 0.0f, 0, 0, 1, 0.2f, 0.2f, 0.2f, 1, 1, 1};
    GrannyMesh* model = LoadBytes(test::StaticModel("Glow", lit));
    EXPECT_TRUE(model->mVertexLit);
    EXPECT_EQ(model->mVertexDwords, GRANNY_VERTEX_LIT_DWORDS);
    const float* vertex = static_cast<const float*>(model->mModels[0].meshes[0].vertices);
    u32 colour = 0;
    // The colour is copied out as raw bits, because dword 3 holds a packed integer and reading it
    // as a float would give a meaningless number.
    memcpy(&colour, vertex + 3, 4);
    EXPECT_EQ(colour, 0xFFFF7F00u) << "R 255, G 127 (0.5 x 255 truncated), B 0";
    EXPECT_FLOAT_EQ(vertex[0], -1.0f);
    EXPECT_FLOAT_EQ(vertex[4], 0.0f);
    EXPECT_FLOAT_EQ(vertex[5], 1.0f) << "the uv follows the colour";
    // A vertex is six dwords long (position 3, colour 1, uv 2), so 6 + 3 is the colour of the
    // second vertex.
    memcpy(&colour, vertex + 6 + 3, 4);
    EXPECT_EQ(colour, 0xFF0000FFu);
}

TEST_F(GrannyMeshTest, NormalMappedModelsTakeTheirNormalAndFxMapsWhenBothExist)
{
    GrannyMesh* bare = LoadBytes(test::StaticModel("Wall", test::TangentQuad(), "art\\bare.tga"));
    EXPECT_TRUE(bare->mNormalMapped);
    EXPECT_EQ(bare->mVertexDwords, GRANNY_NORMAL_MAPPED_DWORDS);
    EXPECT_EQ(bare->mTextures[0].normalMap, nullptr) << "no bare_N.DDS: no maps, no error";
    EXPECT_EQ(bare->mTextures[0].fxMap, nullptr);

    // The map names come from the colour texture's name without its extension: wall.tga leads to
    // wall_N.DDS and wall-fx.DDS. The folder is written as "Tex" and pushed as "TEX", so finding
    // them also depends on a search that ignores case.
    Write("Tex/wall_N.DDS", "not decoded");
    Write("Tex/wall-fx.DDS", "not decoded");
    PushTexturePath("TEX");
    GrannyMesh* wall = LoadBytes(test::StaticModel("Wall", test::TangentQuad(), "wall.tga"));
    PopTexturePath();
    EXPECT_NE(wall->mTextures[0].normalMap, nullptr);
    EXPECT_NE(wall->mTextures[0].fxMap, nullptr);
    EXPECT_NE(wall->mTextures[0].normalMap, wall->mTextures[0].fxMap);
    // The normal-mapped layout is position at 0, normal at 3, tangent at 6, binormal at 9 and uv
    // at 12. Index 10 is the binormal's y: (0, 0, 1) crossed with (1, 0, 0) is (0, 1, 0).
    const float* vertex = static_cast<const float*>(wall->mModels[0].meshes[0].vertices);
    EXPECT_FLOAT_EQ(vertex[6], 1.0f) << "tangent";
    EXPECT_FLOAT_EQ(vertex[10], 1.0f) << "binormal: the normal (z) across the tangent (x)";
    EXPECT_FLOAT_EQ(vertex[12], 0.0f) << "uv";
}

TEST_F(GrannyMeshTest, ANormalMapWithoutItsFxMapStopsTheLoad)
{
    Write("Tex/wall_N.DDS", "not decoded");
    Write("wall.gr2", test::StaticModel("Wall", test::TangentQuad(), "wall.tga"));
    PushTexturePath("TEX");
    // The death test runs the load in a child process, so this process carries on with the texture
    // path still pushed and has to pop it itself.
    EXPECT_DEATH(Load("wall.gr2"),
                 test::LiteralRegex("Missing FX texture (wall-fx.DDS) when normal map found"));
    PopTexturePath();
}

TEST_F(GrannyMeshTest, WithoutShadersANormalMappedModelIsMadePlain)
{
    Write("wall_N.DDS", "not decoded");
    // The switch has to be set before the load, since that is when the vertex layout is chosen.
    // The normal map written above has no FX map beside it, yet the load goes through, because a
    // model made plain takes no maps.
    mDevice->mNoShaders = 1;
    GrannyMesh* wall = LoadBytes(test::StaticModel("Wall", test::TangentQuad(), "wall.tga"));
    EXPECT_FALSE(wall->mNormalMapped);
    EXPECT_EQ(wall->mVertexDwords, GRANNY_PLAIN_DWORDS);
    EXPECT_EQ(wall->mTextures[0].normalMap, nullptr);
    const granny_mesh* mesh = wall->mModels[0].meshes[0].grannyMesh;
    // The Granny mesh itself must be of the plain type, not just the record's vertex copy, since
    // other code reads vertices through the mesh. In the plain layout the uv moves from dword 12
    // to dword 6.
    EXPECT_TRUE(GrannyDataTypesAreEqual(GrannyGetMeshVertexType(mesh), GrannyPWNT3432VertexType));
    const float* vertex = static_cast<const float*>(wall->mModels[0].meshes[0].vertices);
    EXPECT_FLOAT_EQ(vertex[0], -1.0f);
    EXPECT_FLOAT_EQ(vertex[5], 1.0f) << "the normal survived the conversion";
    EXPECT_FLOAT_EQ(vertex[7], 1.0f) << "and the uv";
}

std::string NoVertexData()
{
    CGltfWriter writer;
    writer.AddStaticMesh("Quad", test::Quad(), "a.tga");
    // The first mesh is sound and the second has no primitives, so the message has to name the
    // mesh that failed.
    writer.AddMesh(writer.AddNode("Empty", -1), "Empty", {});
    return writer.Encode();
}

// Neither mesh is both lit and normal mapped. The two properties belong to the whole model, which
// has one vertex layout, so having them in different meshes is already a conflict. The colours are
// plain white: their presence makes a mesh vertex lit, not their values.
std::string LitAndNormalMapped()
{
    CGltfWriter writer;
    TGltfPrimitive lit = test::Quad();
    lit.colours = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    writer.AddStaticMesh("Lit", lit, "a.tga");
    writer.AddStaticMesh("Mapped", test::TangentQuad(), "b.tga");
    return writer.Encode();
}

// Without normals and uvs the vertices are smaller than the plain layout needs. The case using
// this turns shaders off, because that is when the vertices are converted to it.
std::string SmallVertices()
{
    TGltfPrimitive p = test::TangentQuad();
    p.normals.clear();
    p.uvs.clear();
    return test::StaticModel("Thin", p);
}

std::string NotAColourMap()
{
    // The material's only texture is moved from base colour to normal map, so no colour map
    // remains. The searched text has to match the writer's JSON character for character.
    return test::ReplaceInJson(test::StaticModel("Quad", test::Quad()),
                               "\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0}}",
                               "\"normalTexture\":{\"index\":0}");
}

TEST_F(GrannyMeshTest, LoadsThatCannotBeMadeStopTheProgramWithTheirMessage)
{
    struct
    {
        std::string bytes;
        bool noShaders;
        std::string message;
    } cases[] = {
        {"not a model", false, "Unable to load file \"bad.gr2\""},
        {NoVertexData(), false, "Cannot find any vertex data in mesh Empty in file bad.gr2"},
        {LitAndNormalMapped(), false,
         "Cannot have a vertex lit AND normal mapped mesh.  Makes no sense.  File bad.gr2"},
        {SmallVertices(), true, "Mesh has too little vertex space for a generic vertex."},
        {NotAColourMap(), false, "GR2 must only contain single-image ColorMapTextureType textures"},
    };
    for (const auto& c : cases)
    {
        // The cases can share one file name because each load dies in its own child process, and
        // the file and the shader switch are set anew before it.
        Write("bad.gr2", c.bytes);
        mDevice->mNoShaders = c.noShaders;
        EXPECT_DEATH(Load("bad.gr2"), test::LiteralRegex(c.message)) << c.message;
    }
}

TEST_F(GrannyMeshTest, AnEmbeddedImageIsReplacedByTheDummyTexture)
{
    // A data URI names no file that could be looked up, so the dummy texture takes its place and
    // the log tells which model was affected.
    GrannyMesh* model = LoadBytes(test::ReplaceInJson(test::StaticModel("Quad", test::Quad()),
                                                      "\"uri\":\"QUAD.tga\"",
                                                      "\"uri\":\"data:image/png;base64,AAAA\""));
    EXPECT_EQ(model->mTextures[0].colour, GetTexture("D_DUMMY.TGA", 0, -1, false));
    EXPECT_TRUE(mLog.Has("EMBEDDED TEXTURE in fixture0.gr2"));
}

TEST_F(GrannyMeshTest, FirstTextureQueriesFindNothingWithoutADrawableMeshWithMaterials)
{
    CGltfWriter writer;
    TGltfPrimitive p = test::Quad();
    // A leading '#' in a mesh name hides the mesh, unlike '#' in a texture name, which asks for
    // blending. The only mesh here is hidden, so both queries must return null instead of reading
    // a record without geometry.
    writer.AddMesh(writer.AddNode("#Hidden", -1), "#Hidden", {p});
    GrannyMesh* model = LoadBytes(writer.Encode());
    EXPECT_EQ(model->GetFirstTexture(), nullptr);
    EXPECT_EQ(model->GetFirstTextureSourceName(), nullptr);
}
} // namespace
