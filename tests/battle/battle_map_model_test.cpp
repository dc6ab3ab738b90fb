// The battle map's model: the ground mesh copy taken from its GROUND mesh, the GROUND, SKY and
// WATER meshes found by name with their techniques and draw passes, a model without baked
// colours, the lowest height of each mesh after the lowering, the map's particle effect started
// on the model's FX points and warmed up, and the parameters of the map effect.
#include "battle/battle_map.h"
#include "engine/frame.h"
#include "engine/granny_mesh.h"
#include "engine/mesh.h"
#include "engine/node_visitor.h"
#include "engine/particle_buffer.h"
#include "engine/particle_manager.h"
#include "engine/texture.h"
#include "map_folder_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
using test::H;
using test::W;

// A ground rising 1 unit every 16 along x from height 20, red on its western half.
test::TGroundMesh SlopedGround()
{
    // Vertices stand 8 squares, or 256 units, apart. Column 40 lies at x 1280, so its height is 20
    // + 1280 / 16 = 100 before any lowering; the tests below rest on that figure. The middle
    // column itself counts as red.
    return test::GridGround(
        W / 8, H / 8, 8 * MAP_SQUARE_SIZE, [](float x, float) { return 20.0f + x / 16; },
        [](float x, float) { return x <= 32.0f * W / 2 ? 0x00FF0000u : 0x000000FFu; });
}

class BattleMapModelTest : public test::MapFolderTest
{
protected:
    void SetUp() override
    {
        test::MapFolderTest::SetUp();
        Write("data/battle/maps/size_test.txt", "144 136");
        mModel.ground = SlopedGround();
    }
    // Encodes the model as it stands at the call, so a test must finish changing mModel, and write
    // any further map files, before calling this.
    void Load()
    {
        WriteMap(".gr2", mModel.Encode());
        mMap.Create("test");
    }
    // Usable only after Load(), since it goes through the loaded model. Names are looked up in
    // upper case, whatever case the model was written with: "rock" is found as "ROCK".
    TGrannyMeshRec* Mesh(const char* name) const
    {
        return mMap.mModel->mGrannyMesh->FindMesh(name);
    }

    test::TMapModel mModel;
};

using BattleMapModelDeathTest = BattleMapModelTest;
} // namespace

TEST_F(BattleMapModelTest, HeightCacheIsCastFromTheModelsGround)
{
    Load();
    ASSERT_NE(mMap.mModel, nullptr);
    ASSERT_NE(mMap.mGroundMesh, nullptr);
    // One vertex for each corner of the grid: the copy shares vertices between triangles as the
    // source mesh does.
    EXPECT_EQ(mMap.mGroundMesh->mVertexCount, u32((W / 8 + 1) * (H / 8 + 1)));
    // Lowered by the lowest corner, 20.
    EXPECT_FLOAT_EQ(mMap.mHeights[test::Corner(mMap, 0, 3)], 0.0f);
    // Corner (40, 7) was cast at 100 and went down by 20. GetHeight gives one unit more than the
    // grid, hence 81 on the next line, while the ray meets the ground itself at 80. Rows run along
    // -z, so row 7 is z -224.
    EXPECT_NEAR(mMap.mHeights[test::Corner(mMap, 40, 7)], 80.0f, 1e-3f);
    EXPECT_NEAR(CBattleMap::GetHeight(32 * 40, -32 * 7), 81.0f, 1e-3f);
    EXPECT_NEAR(mMap.RayHitsGround(32 * 40, -32 * 7), 80.0f, 1e-3f);
    EXPECT_EQ(mMap.mColours[test::Corner(mMap, 16, 5)], 0x00FF0000u);
    EXPECT_EQ(mMap.mColours[test::Corner(mMap, 136, 5)], 0x000000FFu);
    // The cache written holds the heights as cast, before the lowering.
    float height = 0;
    // The heights follow the header directly as 4-byte floats in corner order. The bytes are
    // copied out because their address need not be aligned for a float. The result is 80 + 20 =
    // 100.
    memcpy(&height,
           ReadMap("test.mdf").data() + sizeof(TMapCacheHeader) + 4 * test::Corner(mMap, 40, 7), 4);
    EXPECT_NEAR(height, 100.0f, 1e-3f);
}

TEST_F(BattleMapModelTest, MeshesGetTheMapTechniquesAndDrawPasses)
{
    // The mixed case and the suffix both matter: a name that merely begins with WATER is still
    // water, whereas SKYBOX below must not pass for SKY.
    mModel.others.push_back({"Water_River", test::Marker(2)});
    mModel.others.push_back({"SKYBOX", test::Marker(2)});
    Load();
    GrannyMesh* model = mMap.mModel->mGrannyMesh;
    ASSERT_NE(model->mEffect, nullptr);
    EXPECT_EQ(model->mRenderCallback, MapEffectCallback);
    TGrannyMeshRec* ground = Mesh("GROUND");
    TGrannyMeshRec* sky = Mesh("SKY");
    TGrannyMeshRec* water = Mesh("WATER_RIVER");
    // All three are dereferenced below, so a missing one has to end the test here.
    ASSERT_TRUE(ground && sky && water);
    EXPECT_EQ(ground->renderGroup, 2);
    // A mesh keeps an index into the model's technique table, not a handle, so the handle found
    // there is compared with the one the effect gives by name.
    EXPECT_EQ(model->mTechniques[ground->technique],
              model->mEffect->GetTechniqueByName("MapShader"));
    EXPECT_EQ(sky->renderGroup, GRANNY_RENDER_GROUP_DEFAULT);
    EXPECT_EQ(model->mTechniques[sky->technique], model->mEffect->GetTechniqueByName("SkyShader"));
    EXPECT_EQ(water->renderGroup, 3);
    EXPECT_EQ(model->mTechniques[water->technique],
              model->mEffect->GetTechniqueByName("WaterShader"));
    // A mesh that only begins like the sky is an ordinary mesh.
    EXPECT_EQ(Mesh("SKYBOX")->renderGroup, GRANNY_RENDER_GROUP_DEFAULT);
    EXPECT_EQ(Mesh("SKYBOX")->technique, 0);
    EXPECT_TRUE(mMap.mHasWater);
    EXPECT_NE(mMap.mWaterTexture, nullptr);
}

TEST_F(BattleMapModelTest, WithoutTheEffectMeshesKeepTheirDefaults)
{
    // Has to go before Load(), which is when the effect is read.
    std::remove((mFolder / "data/GFX/map_shaders.fx").c_str());
    // With a water mesh present, mHasWater staying false below can only come from the missing
    // effect.
    mModel.others.push_back({"WATER", test::Marker(2)});
    Load();
    EXPECT_EQ(mMap.mModel->mGrannyMesh->mEffect, nullptr);
    EXPECT_EQ(Mesh("GROUND")->renderGroup, GRANNY_RENDER_GROUP_DEFAULT);
    EXPECT_EQ(Mesh("GROUND")->technique, 0);
    EXPECT_FALSE(mMap.mHasWater);
    EXPECT_EQ(mMap.mWaterTexture, nullptr);
    EXPECT_NE(test::MapLog().find("Failed to load effect..."), std::string::npos);
}

TEST_F(BattleMapModelTest, MeshesRecordTheirLowestHeightAndUpperCaseNames)
{
    test::TModelMesh rock = {"rock", test::Marker(50)};
    // Height 50 in the mesh plus 15 from its translation, less the lowering of 20, gives the 45
    // expected below. The lowest height therefore counts the mesh's placement, not just its
    // vertices.
    rock.translation[1] = 15;
    mModel.others.push_back(rock);
    Load();
    // The model went down by the lowest corner (20) with the ground.
    TGrannyMeshRec* mesh = Mesh("ROCK");
    ASSERT_NE(mesh, nullptr);
    EXPECT_STREQ(mesh->grannyMesh->Name, "ROCK");
    EXPECT_NEAR(mesh->minimumHeight, 45.0f, 1e-3f);
    EXPECT_NEAR(Mesh("GROUND")->minimumHeight, 0.0f, 1e-3f);
    EXPECT_NEAR(Mesh("SKY")->minimumHeight, 480.0f, 1e-3f);
}

TEST_F(BattleMapModelTest, EffectFollowsTheModelsFxPoints)
{
    test::TModelMesh left = {"!0_left", test::Marker(0)};
    left.translation[0] = 2400;
    left.translation[2] = -2200;
    test::TModelMesh right = {"!1_right", test::Marker(0)};
    right.translation[0] = 2600;
    right.translation[2] = -2200;
    mModel.others.push_back(left);
    mModel.others.push_back(right);
    // The names in brackets build on one another: the % effect emits MOTES, which in turn uses the
    // particle MOTE. Only the % entry counts as an effect, so mEffectCount is 1.
    WriteMap(".fxf", "TEX0 test_fx.tga\n"
                     "TEX1 test_fx.tga\n"
                     "[MOTE]\nVelBase 0 1 0\nSizeBase 4\nABase 255\nLifeBase 200\nEmission 2\n"
                     "[$MOTES]\nPARTICLE MOTE\nSTART 0\nEND 1\n"
                     "[%MOTES]\nEMITTER MOTES\nMAXTIME 1.0\n");
    Load();
    ASSERT_NE(mMap.mParticles, nullptr);
    ASSERT_EQ(mMap.mParticles->mEffectCount, 1u);
    ASSERT_NE(mMap.mFxPoints, nullptr);
    // The model's node visitor, the map and the running instance all share one FX points object,
    // so points set while visiting the model reach the effect without a copy.
    EXPECT_EQ(mMap.mModel->mGrannyMesh->mNodeVisitor, mMap.mFxPoints);
    EXPECT_NEAR(mMap.mFxPoints->mPoints[0][0], 2400.0f, 1e-3f);
    EXPECT_NEAR(mMap.mFxPoints->mPoints[1][0], 2600.0f, 1e-3f);
    EXPECT_NEAR(mMap.mFxPoints->mPoints[1][2], -2200.0f, 1e-3f);
    ASSERT_EQ(mMap.mParticles->mActiveCount, 1u);
    EXPECT_EQ(mMap.mParticles->mInstances[0].fxPoints, mMap.mFxPoints);
    // Warmed up: particles are already out before the first frame.
    EXPECT_GT(mMap.mParticles->mAdditive->mCount + mMap.mParticles->mAlpha->mCount, 0u);
}

// The particle manager exists even when the map has no effects file; only the FX points and the
// model's visitor are left out.
TEST_F(BattleMapModelTest, WithoutEffectsNoFxPoints)
{
    Load();
    ASSERT_NE(mMap.mParticles, nullptr);
    EXPECT_EQ(mMap.mParticles->mEffectCount, 0u);
    EXPECT_EQ(mMap.mFxPoints, nullptr);
    EXPECT_EQ(mMap.mModel->mGrannyMesh->mNodeVisitor, nullptr);
}

TEST_F(BattleMapModelTest, EffectParametersOfTheMap)
{
    Load();
    ID3DXEffect* effect = mMap.mModel->mGrannyMesh->mEffect;
    ASSERT_NE(effect, nullptr);
    // Besides filling in the effect's parameters, this call changes the device: fog is on
    // afterwards.
    mMap.SetEffectParameters(effect);
    float scale[4] = {};
    ASSERT_EQ(effect->GetFloatArray(effect->GetParameterByName(nullptr, "gWashScale"), scale, 4),
              D3D_OK);
    // The scale takes world units to 0..1 across the map: x = 32 * W times 1 / (32 * W) is 1 at
    // the far edge.
    EXPECT_FLOAT_EQ(scale[0], 1.0f / (32 * W));
    EXPECT_FLOAT_EQ(scale[1], 1.0f / (32 * H));
    DWORD fog = 0;
    D3D()->GetRenderState(D3DRS_FOGENABLE, &fog);
    EXPECT_EQ(fog, DWORD(TRUE));
}

namespace
{
struct TModelFaultCase
{
    const char* name;
    const char* meshes; // names of further meshes, blank-separated
    bool sky;
    bool colours;
    const char* message;
};

// GoogleTest finds this by argument lookup and prints the case's name in place of the raw bytes of
// the struct.
void PrintTo(const TModelFaultCase& value, std::ostream* out)
{
    *out << value.name;
}

class BattleMapModelFaultTest : public BattleMapModelTest,
                                public ::testing::WithParamInterface<TModelFaultCase>
{
};
} // namespace

TEST_P(BattleMapModelFaultTest, StopsTheLoad)
{
    const TModelFaultCase& value = GetParam();
    mModel.sky = value.sky;
    mModel.colours = value.colours;
    // Cuts the list at each blank. For "ground2" no blank is found, so the whole name is added and
    // the pointer moves to the terminator, ending the loop; an empty list adds nothing.
    for (const char* name = value.meshes; *name != 0;)
    {
        const char* end = strchr(name, ' ');
        const std::string mesh = end ? std::string(name, end) : std::string(name);
        mModel.others.push_back({mesh, test::Marker(0)});
        name = end ? end + 1 : name + strlen(name);
    }
    // The load runs in a child process, so its stop leaves this one running. The message is
    // matched literally, its dots and brackets included.
    EXPECT_DEATH(Load(), test::LiteralRegex(value.message));
}

// "ground2" clashes with GROUND because a matching beginning is enough there. The sky needs the
// whole name, in either case: "sky" is a second one, while SKYBOX cannot stand in for the one left
// out.
INSTANTIATE_TEST_SUITE_P(
    Models, BattleMapModelFaultTest,
    ::testing::Values(
        TModelFaultCase{"two grounds", "ground2", true, true,
                        "Found more than one GROUND mesh in map....!"},
        TModelFaultCase{"two skies", "sky", true, true, "Found more than one SKY mesh in map....!"},
        TModelFaultCase{"no sky", "SKYBOX", false, true,
                        "Failed to find a SKY mesh in the map test"},
        TModelFaultCase{"no baked colours", "", true, false, "mesh->HasVertexLit()"}));

// Writes a model holding only a sky in place of mModel, whose ground SetUp has already filled in.
TEST_F(BattleMapModelDeathTest, ModelWithoutAGroundStops)
{
    CGltfWriter writer;
    test::TGroundMesh dome = test::Marker(500);
    writer.AddStaticMesh("SKY", dome.Primitive(), "test_sky.tga");
    WriteMap(".gr2", writer.Encode());
    EXPECT_DEATH(mMap.Create("test"),
                 test::LiteralRegex("Failed to find a GROUND mesh in the map test"));
}
