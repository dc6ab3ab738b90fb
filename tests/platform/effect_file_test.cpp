// The effect-file parser: parameters with their types, arrays and values, GLSL programs lifted
// out whole, techniques and passes with their render states, and the error lines of bad files.
#include "platform/d3dx9/effect_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
const char* const GOOD_EFFECT = R"(// A textured, optionally blended effect.
float4x4 gWorldViewProj;
float4 gColour = {1, 0.5, 0.25, 1};
float gTime = 2.5;
float4x4 gBones[3];
texture gDiffuse;
textureCUBE gEnvironment;

GLSL_VERTEX MainVS
{
    layout(location = 0) in vec3 inPosition; // a comment with a } brace
    void main()
    {
        /* { not counted */
        gl_Position = vec4(inPosition, 1.0) * gWorldViewProj;
    }
}

GLSL_PIXEL MainPS
{
    out vec4 outColour;
    void main() { outColour = gColour; }
}

technique Default
{
    pass P0
    {
        VertexShader = MainVS;
        PixelShader = MainPS;
        ZWriteEnable = false;
        AlphaBlendEnable = TRUE;
        SrcBlend = SrcAlpha;
        DestBlend = invsrcalpha;
        AlphaRef = 0x80;
        AlphaFunc = GreaterEqual;
        CullMode = None;
    }
    pass P1 { Lighting = 0; }
}
technique Low { pass Only { VertexShader = MainVS; PixelShader = MainPS; } }
)";

TEST(EffectFileTest, ParsesParametersProgramsAndTechniques)
{
    TEffectFile effect;
    std::string error;
    ASSERT_TRUE(ParseEffectFile(GOOD_EFFECT, strlen(GOOD_EFFECT), "good.fx", &effect, &error))
        << error;

    ASSERT_EQ(effect.parameters.size(), 6u);
    const TEffectParameter& colour = effect.parameters[effect.FindParameter("gColour")];
    EXPECT_EQ(colour.type, eEffectFloat4);
    EXPECT_EQ(colour.initial, (std::vector<float>{1.0f, 0.5f, 0.25f, 1.0f}));
    // A scalar may be given without braces and still yields a list of one value.
    EXPECT_EQ(effect.parameters[effect.FindParameter("gTime")].initial, std::vector<float>{2.5f});
    const TEffectParameter& bones = effect.parameters[effect.FindParameter("gBones")];
    EXPECT_EQ(bones.type, eEffectFloat4x4);
    EXPECT_EQ(bones.arraySize, 3u);
    // A parameter declared without a value has an empty list, not zeros.
    EXPECT_TRUE(bones.initial.empty());
    // Parameters keep their order in the file, so index 5 is the sixth one, gEnvironment.
    EXPECT_EQ(effect.parameters[5].type, eEffectTextureCube);
    EXPECT_EQ(effect.FindParameter("gMissing"), -1);
    EXPECT_EQ(effect.FindParameter("gcolour"), -1) << "parameter names keep their case";

    ASSERT_EQ(effect.programs.size(), 2u);
    EXPECT_TRUE(effect.programs[0].vertex);
    EXPECT_FALSE(effect.programs[1].vertex);
    EXPECT_EQ(effect.programs[0].line, 10u);
    const std::string& vs = effect.programs[0].source;
    // Comments stay in the lifted source, but their braces don't count. If they did, the closing
    // one after inPosition would end the body early.
    EXPECT_NE(vs.find("/* { not counted */"), std::string::npos);
    EXPECT_NE(vs.find("gl_Position = vec4(inPosition, 1.0) * gWorldViewProj;"), std::string::npos);
    EXPECT_EQ(vs.find("GLSL_PIXEL"), std::string::npos) << "the body ends at its own brace";
    // The source is precisely what lies between the outer braces, including the newline after the
    // first.
    EXPECT_EQ(effect.programs[1].source, "\n    out vec4 outColour;\n"
                                         "    void main() { outColour = gColour; }\n");

    ASSERT_EQ(effect.techniques.size(), 2u);
    EXPECT_EQ(effect.FindTechnique("Low"), 1);
    const TEffectTechnique& main = effect.techniques[0];
    ASSERT_EQ(main.passes.size(), 2u);
    // Both fields index the one program list, which vertex and pixel programs share in file order,
    // so the pixel program is 1 here and not 0.
    EXPECT_EQ(main.passes[0].vertexProgram, 0);
    EXPECT_EQ(main.passes[0].pixelProgram, 1);
    // D3DRS_ZWRITEENABLE, ALPHABLENDENABLE, SRCBLEND, DESTBLEND, ALPHAREF, ALPHAFUNC, CULLMODE.
    const std::vector<std::pair<u32, u32>> expected = {{14, 0},    {27, 1}, {19, 5}, {20, 6},
                                                       {24, 0x80}, {25, 7}, {22, 1}};
    // The pass has nine assignments. The two shaders go to the program fields, which leaves seven
    // states, kept in file order.
    ASSERT_EQ(main.passes[0].states.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(main.passes[0].states[i].state, expected[i].first) << i;
        EXPECT_EQ(main.passes[0].states[i].value, expected[i].second) << i;
    }
    // -1 stands for no program; a pass may set states alone.
    EXPECT_EQ(main.passes[1].vertexProgram, -1);
    ASSERT_EQ(main.passes[1].states.size(), 1u);
    EXPECT_EQ(main.passes[1].states[0].state, 137u); // D3DRS_LIGHTING
}

TEST(EffectFileTest, SamplersNameATextureAndCarryTheirSamplerStates)
{
    // Mixes the accepted spellings: a texture named in angle brackets or in parentheses, and
    // states and values in differing case.
    const char* text = R"(
texture gColour;
textureCUBE gSky;
float4 gTint;
sampler gColourSampler = sampler_state
{
    Texture = <gColour>;
    AddressU = Clamp;
    addressv = MIRROR;
    MinFilter = Linear;
    MipFilter = None;
    MipMapLodBias = -1.5;
    BorderColor = 0xFF00FF00;
};
samplerCUBE gSkySampler = sampler_state { Texture = (gSky); };
technique T { pass P { } }
)";
    TEffectFile effect;
    std::string error;
    ASSERT_TRUE(ParseEffectFile(text, strlen(text), "s.fx", &effect, &error)) << error;
    const TEffectParameter& colour = effect.parameters[effect.FindParameter("gColourSampler")];
    EXPECT_EQ(colour.type, eEffectSampler2D) << "a plain sampler takes its texture's kind";
    // A sampler refers to its texture by index into the parameter list.
    EXPECT_EQ(colour.texture, effect.FindParameter("gColour"));
    // The bias is a float stored as its raw bits in the u32 value, not converted to an integer.
    // memcpy takes the same bits for the comparison: -1.5 becomes 0xBFC00000.
    float bias = -1.5f;
    u32 biasBits;
    memcpy(&biasBits, &bias, sizeof(biasBits));
    // D3DSAMP_ADDRESSU, ADDRESSV, MINFILTER, MIPFILTER, MIPMAPLODBIAS, BORDERCOLOR.
    const std::vector<std::pair<u32, u32>> expected = {{1, 3}, {2, 2},        {6, 2},
                                                       {7, 0}, {8, biasBits}, {4, 0xFF00FF00u}};
    // Texture is not counted as a state, so seven assignments give six entries.
    ASSERT_EQ(colour.samplerStates.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(colour.samplerStates[i].state, expected[i].first) << i;
        EXPECT_EQ(colour.samplerStates[i].value, expected[i].second) << i;
    }
    const TEffectParameter& sky = effect.parameters[effect.FindParameter("gSkySampler")];
    EXPECT_EQ(sky.type, eEffectSamplerCube);
    EXPECT_TRUE(sky.samplerStates.empty());
    // Samplers take the device samplers in file order; their textures take none.
    EXPECT_EQ(effect.parameters[effect.FindParameter("gColour")].sampler, NO_EFFECT_SAMPLER);
    EXPECT_EQ(effect.parameters[effect.FindParameter("gSky")].sampler, NO_EFFECT_SAMPLER);
    // Although gColour and gSky are declared earlier, they use up no unit, so the first sampler
    // still gets 0.
    EXPECT_EQ(colour.sampler, 0u);
    EXPECT_EQ(sky.sampler, 1u);
}

// Units are handed out in file order to samplers and to textures that no sampler names. Here a
// gets 0, b gets none because s names it, s gets 1 and c gets 2. Since s comes after b, b's unit
// can't be settled until the later declarations are known.
TEST(EffectFileTest, TexturesNoSamplerNamesTakeUnitsInFileOrderWithTheSamplers)
{
    const char* text = "texture a;\ntexture b;\nsampler s = sampler_state { Texture = <b>; };\n"
                       "texture c;\ntechnique T { pass P { } }";
    TEffectFile effect;
    std::string error;
    ASSERT_TRUE(ParseEffectFile(text, strlen(text), "x", &effect, &error)) << error;
    const u32 expected[] = {0, NO_EFFECT_SAMPLER, 1, 2};
    for (u32 i = 0; i < 4; ++i)
    {
        EXPECT_EQ(effect.parameters[i].sampler, expected[i]) << effect.parameters[i].name;
    }
}

TEST(EffectFileTest, AFileSamplesThroughAtMostSixteenUnits)
{
    std::string text;
    // Fills every unit with a plain texture, t0 to t15, one to a line.
    for (u32 i = 0; i < MAX_EFFECT_SAMPLERS; ++i)
    {
        text += "texture t" + std::to_string(i) + ";\n";
    }
    const std::string fits = text + "technique T { pass P { } }";
    TEffectFile effect;
    std::string error;
    EXPECT_TRUE(ParseEffectFile(fits.data(), fits.size(), "x", &effect, &error)) << error;
    // A sampler of one of them takes that texture's unit over.
    const std::string shared =
        text + "sampler s = sampler_state { Texture = <t0>; };\n" + "technique T { pass P { } }";
    // There are 17 parameters but only 16 units in use, as t0 gives up its own. The same effect
    // object is parsed into again, so what the previous parse left there must not count as already
    // declared.
    EXPECT_TRUE(ParseEffectFile(shared.data(), shared.size(), "x", &effect, &error)) << error;
    const std::string over = text + "texture t16;\ntechnique T { pass P { } }";
    EXPECT_FALSE(ParseEffectFile(over.data(), over.size(), "x", &effect, &error));
    EXPECT_EQ(error, "x(17): error: 't16' is one sampler more than the 16 a file may have");
}

// One bad file and the whole error line it must give. Both pointers are to string literals, so the
// table needs no storage of its own.
struct TBadEffect
{
    const char* text;
    const char* error;
};

class EffectFileErrorTest : public ::testing::TestWithParam<TBadEffect>
{
};

// Runs once for each table entry. The message is compared in full, so the file name as passed in,
// the line number and the wording are all fixed by the table, and a reworded message must be
// changed there too.
TEST_P(EffectFileErrorTest, ReportsFileLineAndReason)
{
    TEffectFile effect;
    std::string error;
    const TBadEffect& bad = GetParam();
    EXPECT_FALSE(ParseEffectFile(bad.text, strlen(bad.text), "DATA\\BAD.FX", &effect, &error));
    EXPECT_EQ(error, bad.error);
}

INSTANTIATE_TEST_SUITE_P(
    BadFiles, EffectFileErrorTest,
    ::testing::Values(
        TBadEffect{"", "DATA\\BAD.FX(1): error: no technique in the file"},
        TBadEffect{"float4 a\n", "DATA\\BAD.FX(2): error: ';' expected, found 'end of file'"},
        TBadEffect{"float4 a = {1, 2};", "DATA\\BAD.FX(1): error: 'a' needs 4 values, has 2"},
        TBadEffect{"float a = {1, 2};",
                   "DATA\\BAD.FX(1): error: too many values for 'a' (1 wanted)"},
        TBadEffect{"texture t = 1;",
                   "DATA\\BAD.FX(1): error: texture parameter 't' cannot have a value"},
        TBadEffect{"float a[0];", "DATA\\BAD.FX(1): error: array size of 'a' must be 1 to 4096"},
        TBadEffect{"float a[4097];", "DATA\\BAD.FX(1): error: array size of 'a' must be 1 to 4096"},
        TBadEffect{"float a;\nfloat a;", "DATA\\BAD.FX(2): error: 'a' is already declared"},
        TBadEffect{"half a;", "DATA\\BAD.FX(1): error: unknown type or keyword 'half'"},
        TBadEffect{"GLSL_VERTEX V\n{ void main() {\n",
                   "DATA\\BAD.FX(1): error: program 'V' has no closing '}'"},
        TBadEffect{"technique T { }", "DATA\\BAD.FX(1): error: technique 'T' has no pass"},
        TBadEffect{"technique T { pass P { Fog = true; } }",
                   "DATA\\BAD.FX(1): error: unknown state 'Fog'"},
        TBadEffect{"technique T { pass P { SrcBlend = Less; } }",
                   "DATA\\BAD.FX(1): error: 'Less' is not a value of SrcBlend"},
        TBadEffect{"technique T { pass P { VertexShader = V; } }",
                   "DATA\\BAD.FX(1): error: 'V' is not a vertex program declared above"},
        TBadEffect{"GLSL_PIXEL P { }\ntechnique T { pass A { VertexShader = P; } }",
                   "DATA\\BAD.FX(2): error: 'P' is not a vertex program declared above"},
        TBadEffect{"GLSL_VERTEX V { }\ntechnique T {\n pass A { VertexShader = V; } }",
                   "DATA\\BAD.FX(3): error: pass 'A' needs both a vertex and a pixel program, or "
                   "neither"},
        TBadEffect{"technique T { pass P { } }\ntechnique T { pass P { } }",
                   "DATA\\BAD.FX(2): error: technique 'T' is already declared"},
        TBadEffect{"technique T { pass P { ZEnable = true; }",
                   "DATA\\BAD.FX(1): error: 'pass' expected, found ''"},
        TBadEffect{"sampler s = sampler_state { };",
                   "DATA\\BAD.FX(1): error: sampler 's' names no texture"},
        TBadEffect{"float4 c;\nsampler s = sampler_state { Texture = <c>; };",
                   "DATA\\BAD.FX(2): error: 'c' is not a texture declared above"},
        TBadEffect{"textureCUBE c;\nsampler2D s = sampler_state { Texture = <c>; };",
                   "DATA\\BAD.FX(2): error: sampler 's' is not of the kind of its texture 'c'"},
        TBadEffect{"texture t;\nsampler s = sampler_state { Texture = <t>; Filter = Linear; };",
                   "DATA\\BAD.FX(2): error: unknown sampler state 'Filter'"},
        TBadEffect{"texture t;\nsampler s = sampler_state { AddressU = Linear; };",
                   "DATA\\BAD.FX(2): error: 'Linear' is not a value of AddressU"},
        TBadEffect{"texture t;\nsampler s = sampler_state { MipMapLodBias = Clamp; };",
                   "DATA\\BAD.FX(2): error: 'Clamp' is not a value of MipMapLodBias"},
        TBadEffect{"texture t;\nsampler s = { Texture = <t>; };",
                   "DATA\\BAD.FX(2): error: sampler_state expected, found '{'"},
        TBadEffect{"texture t;\nsampler s = sampler_state { Texture = <t>;",
                   "DATA\\BAD.FX(2): error: sampler 's' has no closing '}'"}));

TEST(EffectFileTest, RefusesOverlongNamesAndTooManyStates)
{
    TEffectFile effect;
    std::string error;
    // One character over the limit, so 64 where 63 are allowed.
    std::string longName = "float " + std::string(MAX_EFFECT_NAME_LENGTH + 1, 'a') + ";";
    EXPECT_FALSE(ParseEffectFile(longName.data(), longName.size(), "x", &effect, &error));
    // Only part of the message is looked for, which spares the test from spelling out the rest
    // around the long name.
    EXPECT_NE(error.find("is longer than 63 characters"), std::string::npos) << error;

    std::string pass = "technique T { pass P {";
    // The <= writes one state more than the limit, 65 in all. They are all the same state, so
    // repeats count towards the limit as well.
    for (u32 i = 0; i <= MAX_EFFECT_PASS_STATES; ++i)
    {
        pass += " ZEnable = true;";
    }
    pass += " } }";
    EXPECT_FALSE(ParseEffectFile(pass.data(), pass.size(), "x", &effect, &error));
    EXPECT_EQ(error, "x(1): error: more than 64 states in pass 'P'");
}

TEST(EffectFileTest, StopsAtTheGivenLength)
{
    // The text after the length must not be read: a cut file is an error, not a good effect.
    const char* text = "technique T { pass P { } }";
    TEffectFile effect;
    std::string error;
    // Leaves out the last space and brace, so the technique is never closed within the length. The
    // brace is still there in memory, and a parser that ran on to the terminator would accept the
    // text.
    EXPECT_FALSE(ParseEffectFile(text, strlen(text) - 2, "x", &effect, &error));
    // The same text at its full length parses, which shows that the cut alone caused the failure.
    EXPECT_TRUE(ParseEffectFile(text, strlen(text), "x", &effect, &error)) << error;
}
} // namespace
