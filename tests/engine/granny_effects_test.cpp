// GrannyMesh effects on the null adapter: the named technique table, custom techniques from
// mesh names and from calls with their shared slots and limits, the technique rule per group,
// the per-model constants, and the effects that cannot be loaded.
#include "engine/lights.h"
#include "engine/scene.h"
#include "engine/texture.h"
#include "granny_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Builds small models and effect files in a temporary folder, loads them on the null adapter and
// reads the model's fields back to see which technique each mesh group got. EffectText turns the
// name table into effect source, SetUp saves two such files, and WithMeshes makes the models that
// the tests pass to LoadEffect, AddCustomTechnique, ChooseTechnique or SetShaderConstants. Slots 0
// to 15 belong to the named techniques and slots 16 to 31 to the custom ones. The light and fog
// globals outlive a test, so the one that changes them puts them back.
const char* const NAMED[] = {"Default",
                             "DefaultAlpha",
                             "DefaultPrelit",
                             "DefaultAlphaPrelit",
                             "NormalMapped",
                             "NormalMappedAlpha",
                             "NormalMappedNoNormal",
                             "NormalMappedNoNormalAlpha",
                             "NormalMappedNoNormalPrelit",
                             "NormalMappedNoNormalAlphaPrelit",
                             "VertexLit",
                             "VertexLitAlpha",
                             "VertexLitPrelit",
                             "VertexLitPrelitAlpha"};

// An effect file with the named techniques (less one) and some custom ones, each a single pass.
std::string EffectText(const std::string& without, const std::vector<std::string>& custom)
{
    // These globals let the constants test look parameters up by name; a parameter missing here
    // could not be read back.
    std::string text = "float4 gViewDepthProj;\nfloat gOneOverFogEndMinusStart;\nfloat gFogEnd;\n"
                       "textureCUBE gLightCube;\nfloat4 gViewPosition;\nfloat4 gLightVector;\n"
                       "float4 gLightColour;\nfloat4 gFillLightColour;\nfloat4 gAmbient;\n";
    std::vector<std::string> names(std::begin(NAMED), std::end(NAMED));
    names.insert(names.end(), custom.begin(), custom.end());
    for (const std::string& name : names)
    {
        // Whole names are compared, so leaving out NormalMappedNoNormalAlphaPrelit still keeps
        // NormalMappedNoNormalAlpha.
        if (name != without)
        {
            text += "technique " + name + " { pass P0 { ZEnable = true; } }\n";
        }
    }
    return text;
}

// Adds the effect files and the model builders to the base fixture. The returned models belong to
// mModels of the base, which frees them in TearDown before the texture cache and the device, so
// tests hold plain pointers and must not delete them.
class GrannyEffectsTest : public test::GrannyTest
{
protected:
    void SetUp() override
    {
        test::GrannyTest::SetUp();
        std::vector<std::string> custom = {"Water", "Sky"};
        // Seventeen names are one more than the sixteen custom slots. Custom16 must really exist
        // in the effect, since a null technique is ignored and would never reach the limit.
        for (int i = 0; i < 17; ++i)
        {
            custom.push_back("Custom" + std::to_string(i));
        }
        // The tests ask for this file as GFX\MODEL.FX, so their loads only work when letter case
        // and slash direction make no difference.
        Write("Gfx/model.fx", EffectText("", custom));
        Write("Gfx/lacking.fx", EffectText("NormalMappedNoNormalAlphaPrelit", {}));
    }
    // Gives each name its own static mesh of the same shape, in the order of the list. LoadBytes
    // numbers the files by the models made so far, so the first one of a test is fixture0.gr2.
    GrannyMesh* WithMeshes(const std::vector<std::string>& names, const TGltfPrimitive& shape)
    {
        CGltfWriter writer;
        for (const std::string& name : names)
        {
            writer.AddStaticMesh(name, shape, "QUAD.tga");
        }
        return LoadBytes(writer.Encode());
    }
    GrannyMesh* WithMeshes(const std::vector<std::string>& names)
    {
        return WithMeshes(names, test::Quad());
    }
    // Relies on the meshes arriving in mModels in the order they were written, so that i is also
    // the index into the list of names. Only the first group is read, as each mesh has a single
    // material.
    s32 TechniqueOf(GrannyMesh* model, u32 i) const
    {
        return model->mModels[i].meshes[0].technique;
    }
};

TEST_F(GrannyEffectsTest, NamedSlotsHoldTheTableOfTechniques)
{
    GrannyMesh* model = WithMeshes({"Plain"});
    model->LoadEffect("GFX\\MODEL.FX");
    ASSERT_NE(model->mEffect, nullptr);
    // Runs parallel to NAMED: entry 6, NormalMappedNoNormal, belongs in slot 8. Slots 6 and 7 are
    // skipped because no name stands for them; they repeat slots 4 and 5, as checked below. A
    // change to the order of either list must be made in both.
    const u32 slotOf[] = {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15};
    for (u32 i = 0; i < 14; ++i)
    {
        EXPECT_EQ(model->mTechniques[slotOf[i]], model->mEffect->GetTechniqueByName(NAMED[i]))
            << NAMED[i];
    }
    EXPECT_EQ(model->mTechniques[6], model->mTechniques[4]) << "prelit normal-mapped is drawn lit";
    EXPECT_EQ(model->mTechniques[7], model->mTechniques[5]);
    // The file does contain Water, Sky and the rest, but no mesh asked for them: custom slots fill
    // on demand and not from what the effect offers.
    EXPECT_EQ(model->mTechniques[16], nullptr);
    EXPECT_EQ(mDevice->mResetRegistry.mEffects.NumElements(), 1u);
    // Loading null is how an effect is dropped, and its entry in the device's reset registry has
    // to go with it.
    model->LoadEffect(nullptr);
    EXPECT_EQ(model->mEffect, nullptr);
    EXPECT_EQ(mDevice->mResetRegistry.mEffects.NumElements(), 0u);
}

TEST_F(GrannyEffectsTest, BracketedMeshNamesShareCustomSlotsByName)
{
    GrannyMesh* model =
        WithMeshes({"[Water]Lake", "[Water]Pond", "[Sky]Dome", "#[Sky]Hidden", "Plain"});
    // Slots are handed out as names turn up: Water takes 16 for Lake, Pond finds it there, and Sky
    // takes 17.
    model->LoadEffect("GFX\\MODEL.FX");
    EXPECT_EQ(TechniqueOf(model, 0), 16);
    EXPECT_EQ(TechniqueOf(model, 1), 16);
    EXPECT_EQ(TechniqueOf(model, 2), 17);
    EXPECT_EQ(TechniqueOf(model, 3), 0) << "hidden meshes ask for nothing";
    EXPECT_EQ(TechniqueOf(model, 4), 0);
    EXPECT_EQ(model->mTechniques[16], model->mEffect->GetTechniqueByName("Water"));
    EXPECT_EQ(model->mTechniques[17], model->mEffect->GetTechniqueByName("Sky"));

    // A call finds the slot a name took, and takes the first free slot for another.
    GrannyMesh* plain = model;
    // Index 4 is the mesh Plain, despite the variable's name. It starts at 0, so the move to 17
    // can only come from the call below.
    TGrannyMeshRec* dome = &plain->mModels[4].meshes[0];
    plain->AddCustomTechnique(dome, plain->mEffect->GetTechniqueByName("Sky"));
    EXPECT_EQ(dome->technique, 17);
    // Slots 16 and 17 are taken by Water and Sky, which leaves 18 as the first free one.
    plain->AddCustomTechnique(dome, plain->mEffect->GetTechniqueByName("Custom0"));
    EXPECT_EQ(dome->technique, 18);
    plain->AddCustomTechnique(dome, nullptr);
    EXPECT_EQ(dome->technique, 18) << "a technique the effect lacks changes nothing";
}

TEST_F(GrannyEffectsTest, ASeventeenthCustomTechniqueStopsTheProgram)
{
    GrannyMesh* model = WithMeshes({"Plain"});
    model->LoadEffect("GFX\\MODEL.FX");
    TGrannyMeshRec* mesh = &model->mModels[0].meshes[0];
    // The one group moves along from slot 16 to 31. The slots it leaves stay taken, so the next
    // new technique finds none although only one is in use.
    for (int i = 0; i < 16; ++i)
    {
        model->AddCustomTechnique(
            mesh, model->mEffect->GetTechniqueByName(("Custom" + std::to_string(i)).c_str()));
        EXPECT_EQ(mesh->technique, 16 + i);
    }
    // The death test runs the call in a child process, so the model here is not harmed by the
    // stop.
    EXPECT_DEATH(model->AddCustomTechnique(mesh, model->mEffect->GetTechniqueByName("Custom16")),
                 test::LiteralRegex("Could not add Custom Technique in Granny Mesh file "
                                    "fixture0.gr2, too many custom techs"));
}

TEST_F(GrannyEffectsTest, EffectsThatCannotServeTheModelStopTheProgram)
{
    // All seventeen techniques exist in model.fx, so this case fails on the number of slots and
    // not on a missing name.
    std::vector<std::string> seventeen;
    for (int i = 0; i < 17; ++i)
    {
        seventeen.push_back("[Custom" + std::to_string(i) + "]Mesh");
    }
    // The second case shows how a bracket further inside a name is read: the first character is
    // dropped as if it were the bracket and the text up to the closing one is taken, so
    // Lake[Water] asks for "ake[Water". The third shows that a technique name of 64 characters is
    // already too long.
    struct
    {
        std::vector<std::string> meshes;
        const char* effect;
        std::string message;
    } cases[] = {
        {{"Plain"},
         "GFX\\LACKING.FX",
         "GrannyMesh::Failed to find [NormalMappedNoNormalAlphaPrelit] technique in "
         "GFX\\LACKING.FX"},
        {{"Lake[Water]"},
         "GFX\\MODEL.FX",
         "GrannyMesh::Failed to find [ake[Water] technique in GFX\\MODEL.FX from fixture"},
        {{"[" + std::string(64, 'x') + "]Long"},
         "GFX\\MODEL.FX",
         "Technique name too long in object name " + std::string(64, 'x')},
        {seventeen, "GFX\\MODEL.FX",
         "Too many custom techniques found in Granny Mesh file fixture"},
    };
    for (const auto& c : cases)
    {
        // Each case adds a model, so the file number grows from case to case; the messages that
        // mention the file therefore end at "fixture".
        GrannyMesh* model = WithMeshes(c.meshes);
        EXPECT_DEATH(model->LoadEffect(c.effect), test::LiteralRegex(c.message)) << c.message;
    }
}

TEST_F(GrannyEffectsTest, WithoutShadersTheModelStaysWithoutAnEffect)
{
    GrannyMesh* model = WithMeshes({"Plain"});
    mDevice->mNoShaders = 1;
    model->LoadEffect("GFX\\MODEL.FX");
    EXPECT_EQ(model->mEffect, nullptr);
    EXPECT_TRUE(mLog.Has("Failed to load effect..."));
    // With shaders allowed again, a missing file also just leaves the model without an effect,
    // while a file that loads but lacks a named technique stops the program.
    mDevice->mNoShaders = 0;
    model->LoadEffect("GFX\\MISSING.FX");
    EXPECT_EQ(model->mEffect, nullptr);
}

TEST_F(GrannyEffectsTest, TheRulePicksEachGroupsSlotFromLayoutFlagsAndTexture)
{
    GrannyMesh* plain = WithMeshes({"Plain"});
    GrannyMesh* mapped = WithMeshes({"Mapped"}, test::TangentQuad());
    TGltfPrimitive lit = test::Quad();
    // Three floats for each of the four corners; having colours is what makes this model
    // vertex-lit.
    lit.colours.assign(12, 1.0f);
    GrannyMesh* vertexLit = WithMeshes({"Lit"}, lit);
    CVTexture texture{};
    TGrannyTextureRec record = {"t.tga", &texture, nullptr, nullptr};
    CVTexture normal{};
    // Both records share one texture, so flags set on it reach either. Only this one has a normal
    // map; without it the mapped model falls back to the slots from 8 on.
    TGrannyTextureRec withNormal = {"t.tga", &texture, &normal, &normal};
    // The expected slot is a sum: 0, 4, 8 or 12 for plain, normal-mapped, mapped without a normal
    // map, or vertex-lit; 2 more when model or texture is unlit; 1 more for a blended texture in
    // pass 1. The last case gives 12 + 2 + 1 = 15.
    struct
    {
        GrannyMesh* model;
        u32 modelFlags;
        u32 textureFlags;
        const TGrannyTextureRec* record;
        s32 pass;
        u32 slot;
    } cases[] = {
        {plain, 0, 0, &record, 0, 0},
        {plain, 0, eTextureAlphaBlend, &record, 0, 0},
        {plain, 0, eTextureAlphaBlend, &record, 1, 1},
        {plain, GRANNY_FLAG_UNLIT, 0, &record, 0, 2},
        {plain, 0, eTextureUnlit, &record, 0, 2},
        // Unlit model and unlit texture: the prelit variant once, not the normal-mapped family.
        {plain, GRANNY_FLAG_UNLIT, eTextureUnlit, &record, 0, 2},
        {plain, GRANNY_FLAG_UNLIT, eTextureUnlit | eTextureAlphaBlend, &record, 1, 3},
        {mapped, 0, 0, &withNormal, 0, 4},
        {mapped, 0, eTextureAlphaBlend, &record, 1, 9},
        {mapped, GRANNY_FLAG_UNLIT, 0, &withNormal, 0, 6},
        {vertexLit, 0, 0, &record, 0, 12},
        {vertexLit, GRANNY_FLAG_UNLIT, eTextureUnlit | eTextureAlphaBlend, &record, 1, 15},
    };
    for (const auto& c : cases)
    {
        c.model->mFlags = c.modelFlags;
        texture.mFlags = c.textureFlags;
        EXPECT_EQ(c.model->ChooseTechnique(&c.model->mModels[0].meshes[0], c.record, c.pass),
                  c.slot)
            << c.model->mModels[0].meshes[0].grannyMesh->Name << " flags " << c.modelFlags << "/"
            << c.textureFlags << " pass " << c.pass;
    }
    // A custom slot wins over the rule: the flags left by the cases above would give 3 for pass 1.
    plain->mModels[0].meshes[0].technique = 17;
    EXPECT_EQ(plain->ChooseTechnique(&plain->mModels[0].meshes[0], &record, 1), 17u);
}

TEST_F(GrannyEffectsTest, ConstantsComeFromTheViewFogAndLightGlobals)
{
    GrannyMesh* model = WithMeshes({"Plain"});
    model->LoadEffect("GFX\\MODEL.FX");
    D3DMATRIX view = {};
    for (int i = 0; i < 16; ++i)
    {
        // Sixteen different values tell a column from a row: the third column reads 3, 7, 11, 15,
        // and the third row would read 9 to 12.
        view.m[i / 4][i % 4] = static_cast<float>(i + 1);
    }
    mDevice->mD3DDevice->SetTransform(D3DTS_VIEW, &view);
    const float oldDirection[3] = {gLightDirection[0], gLightDirection[1], gLightDirection[2]};
    const float oldFog[2] = {gFogStart, gFogEnd};
    gFogStart = 100.0f;
    gFogEnd = 500.0f;
    // The length is 5, so normalising gives (0, -0.6, 0.8). The effect receives the opposite
    // direction, towards the light: (0, 0.6, -0.8).
    gLightDirection[0] = 0.0f;
    gLightDirection[1] = -3.0f;
    gLightDirection[2] = 4.0f;
    model->SetShaderConstants();
    auto get = [&](const char* name, int count)
    {
        std::vector<float> values(count);
        EXPECT_EQ(model->mEffect->GetFloatArray(model->mEffect->GetParameterByName(nullptr, name),
                                                values.data(), count),
                  D3D_OK);
        return values;
    };
    EXPECT_EQ(get("gViewDepthProj", 4), (std::vector<float>{3, 7, 11, 15}));
    EXPECT_FLOAT_EQ(get("gOneOverFogEndMinusStart", 1)[0], 1.0f / 400.0f);
    EXPECT_FLOAT_EQ(get("gFogEnd", 1)[0], 500.0f);
    const std::vector<float> toLight = get("gLightVector", 4);
    EXPECT_NEAR(toLight[1], 0.6f, 1e-3f);
    EXPECT_NEAR(toLight[2], -0.8f, 1e-3f);
    EXPECT_EQ(toLight[3], 1.0f);
    EXPECT_NEAR(gLightDirection[2], 0.8f, 1e-3f) << "normalised in place";
    EXPECT_EQ(get("gAmbient", 4),
              (std::vector<float>{gAmbientColour[0], gAmbientColour[1], gAmbientColour[2], 1.0f}));
    // A direction without length must come through as zeros, not as the result of a division by
    // zero.
    gLightDirection[0] = gLightDirection[1] = gLightDirection[2] = 0.0f;
    model->SetShaderConstants();
    EXPECT_EQ(get("gLightVector", 4), (std::vector<float>{0, 0, 0, 1}));
    // The checks above are all EXPECT, which carry on after a failure, so this restoring is
    // reached even then.
    for (int i = 0; i < 3; ++i)
    {
        gLightDirection[i] = oldDirection[i];
    }
    gFogStart = oldFog[0];
    gFogEnd = oldFog[1];
}
} // namespace
