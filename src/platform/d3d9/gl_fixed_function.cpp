// Generated GLSL for the fixed-function pipeline and its program cache.
#include "platform/d3d9/gl_fixed_function.h"

#include "platform/d3d9/gl_access.h"

#include <algorithm>
#include <functional>

namespace
{
// Turns Direct3D 9 fixed-function state into GLSL programs and keeps one built program per
// distinct state. MakeFixedFunctionKey packs the states that alter the code into bit fields, and
// the two source generators work from that key alone, so equal keys give equal text. Both stages
// ask the same helpers, UsesSpecular and StageCoordinateSize, which values cross between them,
// which keeps their declarations matched. CFixedFunctionCache::Get looks a key up and, on a miss,
// generates, compiles and links, then records the uniform locations. The alpha test, compile and
// link helpers are also open to callers with shaders of their own.
constexpr u32 ARGUMENT_MASK = 0x3F;
// An argument takes six bits: the low four select the source, and the two above are the complement
// (0x10) and alpha-replicate (0x20) modifiers. Every argument field of a stage word is therefore
// six bits wide.
constexpr u32 SELECT_MASK = 0x0F;

// Bit positions of the general word.
constexpr u32 KEY_PRETRANSFORMED = 1u << 0;
constexpr u32 KEY_LIGHTING = 1u << 1;
constexpr u32 KEY_NORMAL = 1u << 2;
constexpr u32 KEY_DIFFUSE = 1u << 3;
constexpr u32 KEY_SPECULAR = 1u << 4;
constexpr u32 KEY_COLORVERTEX = 1u << 5;
constexpr u32 KEY_DIFFUSE_SOURCE = 6;
constexpr u32 KEY_AMBIENT_SOURCE = 8;
constexpr u32 KEY_EMISSIVE_SOURCE = 10;
constexpr u32 KEY_FOG = 12;
constexpr u32 KEY_SPECULAR_ENABLE = 1u << 18;
constexpr u32 KEY_NORMALIZE = 1u << 19;
// Four bits each for the stage count, the light count and the alpha function, which fill the word
// up to bit 31. The light count is capped at 8 and the alpha function at D3DCMP_ALWAYS (8), so
// neither spills out of its field.
constexpr u32 KEY_STAGE_COUNT = 20;
constexpr u32 KEY_LIGHT_COUNT = 24;
constexpr u32 KEY_ALPHA_FUNCTION = 28;

// Bit positions of a stage word.
constexpr u32 STAGE_COLOR_OP = 0;
// Each offset is the previous one plus that field's width: the operation takes bits 0 to 4, this
// argument 5 to 10, the next starts at 11. Widening a field means moving all that follow it, and
// the widths passed to Field.
constexpr u32 STAGE_COLOR_ARG1 = 5;
constexpr u32 STAGE_COLOR_ARG2 = 11;
constexpr u32 STAGE_ALPHA_OP = 17;
constexpr u32 STAGE_ALPHA_ARG1 = 22;
constexpr u32 STAGE_ALPHA_ARG2 = 28;
constexpr u32 STAGE_TEXCOORD = 34;
constexpr u32 STAGE_TEXTURE_KIND = 37;
constexpr u32 STAGE_TRANSFORM_COUNT = 39;
constexpr u32 STAGE_PROJECTED = 42;
constexpr u32 STAGE_COLOR_ARG0 = 43;
constexpr u32 STAGE_ALPHA_ARG0 = 49;
constexpr u32 STAGE_SET_SIZE = 55; // components of the coordinate set, less one

// A set the layout lacks is padded as a two-part one.
constexpr u32 ABSENT_SET_SIZE = 2;

// Works in 64 bits so that one reader serves both the general word and the stage words. With shift
// 5 and bits 6 the mask is 63, which gives bits 5 to 10.
u32 Field(u64 word, u32 shift, u32 bits)
{
    return u32((word >> shift) & ((u64(1) << bits) - 1));
}

u32 FogMode(const DWORD* rs)
{
    if (!rs[D3DRS_FOGENABLE])
    {
        return D3DFOG_NONE;
    }
    const DWORD table = rs[D3DRS_FOGTABLEMODE];
    // Table fog wins over vertex fog when both are set, and either one ends up computed per
    // vertex. The mask holds the mode to the two bits it has in the key.
    return (table != D3DFOG_NONE ? table : rs[D3DRS_FOGVERTEXMODE]) & 3;
}

u64 StageWord(const DWORD* ss, u32 textureKind, const TVertexOffer& offer)
{
    // The mask keeps the set within 0 to 7, so it is a valid index into texcoordSizes and fits its
    // three-bit field.
    const u32 set = ss[D3DTSS_TEXCOORDINDEX] & 7;
    const u32 setSize = offer.texcoordSizes[set] != 0 ? offer.texcoordSizes[set] : ABSENT_SET_SIZE;
    const DWORD transform = ss[D3DTSS_TEXTURETRANSFORMFLAGS];
    // Each value is masked to its field's width before the shift, as a stray high bit would
    // corrupt the neighbouring field. The cast to u64 comes first because many of the shifts pass
    // bit 31.
    u64 word = u64(ss[D3DTSS_COLOROP] & 0x1F) << STAGE_COLOR_OP;
    word |= u64(ss[D3DTSS_COLORARG1] & ARGUMENT_MASK) << STAGE_COLOR_ARG1;
    word |= u64(ss[D3DTSS_COLORARG2] & ARGUMENT_MASK) << STAGE_COLOR_ARG2;
    word |= u64(ss[D3DTSS_ALPHAOP] & 0x1F) << STAGE_ALPHA_OP;
    word |= u64(ss[D3DTSS_ALPHAARG1] & ARGUMENT_MASK) << STAGE_ALPHA_ARG1;
    word |= u64(ss[D3DTSS_ALPHAARG2] & ARGUMENT_MASK) << STAGE_ALPHA_ARG2;
    word |= u64(set) << STAGE_TEXCOORD;
    word |= u64(textureKind & 3) << STAGE_TEXTURE_KIND;
    word |= u64(transform & 7) << STAGE_TRANSFORM_COUNT;
    word |= u64((transform & D3DTTFF_PROJECTED) != 0 ? 1 : 0) << STAGE_PROJECTED;
    word |= u64(ss[D3DTSS_COLORARG0] & ARGUMENT_MASK) << STAGE_COLOR_ARG0;
    word |= u64(ss[D3DTSS_ALPHAARG0] & ARGUMENT_MASK) << STAGE_ALPHA_ARG0;
    // Only a transform reads the set's size; without one it would only split the cache.
    word |= (transform & 7) != 0 ? u64(std::min(setSize, 4u) - 1) << STAGE_SET_SIZE : 0;
    return word;
}

std::string Num(u32 value)
{
    return std::to_string(value);
}

// GLSL for a material colour from its source state.
std::string MaterialSource(u32 source, const char* material, bool diffuse, bool specular)
{
    // A vertex colour is used only when the layout has it; otherwise the material's own colour
    // stands in, so the shader does not light with an attribute the draw never supplied.
    if (source == D3DMCS_COLOR1 && diffuse)
    {
        return "aColor0";
    }
    if (source == D3DMCS_COLOR2 && specular)
    {
        return "aColor1";
    }
    return material;
}

std::string VertexLighting(const TFixedFunctionKey& key)
{
    const u32 g = key.general;
    const bool diffuse = (g & KEY_DIFFUSE) != 0;
    const bool specular = (g & KEY_SPECULAR) != 0;
    const bool colorVertex = (g & KEY_COLORVERTEX) != 0;
    // With D3DRS_COLORVERTEX off, the source states are ignored and all three colours come from
    // the material uniforms.
    auto source = [&](u32 shift, const char* material)
    {
        return colorVertex ? MaterialSource(Field(g, shift, 2), material, diffuse, specular)
                           : std::string(material);
    };
    std::string code;
    code += "    vec4 md = " + source(KEY_DIFFUSE_SOURCE, "uMaterialDiffuse") + ";\n";
    code += "    vec4 ma = " + source(KEY_AMBIENT_SOURCE, "uMaterialAmbient") + ";\n";
    code += "    vec4 me = " + source(KEY_EMISSIVE_SOURCE, "uMaterialEmissive") + ";\n";
    // Without a normal, n is zero, so each light's dot product is zero and only the emissive and
    // ambient terms remain.
    code += (g & KEY_NORMAL) != 0 ? "    vec3 n = uNormalMatrix * aNormal.xyz;\n"
                                  : "    vec3 n = vec3(0.0);\n";
    if ((g & KEY_NORMALIZE) != 0 && (g & KEY_NORMAL) != 0)
    {
        // Normalizing a zero vector is undefined in GLSL, so a zero normal is passed through
        // unchanged.
        code += "    n = length(n) > 0.0 ? normalize(n) : n;\n";
    }
    // The light count is written in as a literal, so the loop runs exactly as often as the key
    // says. The direction is negated because it points away from the light: a normal of (0, 0, -1)
    // under a light shining along (0, 0, 1) gives a dot product of 1. Alpha comes from the diffuse
    // source alone and takes no part in the lighting.
    code +=
        "    vec3 lit = me.rgb + ma.rgb * uGlobalAmbient.rgb;\n"
        "    for (int i = 0; i < " +
        Num(Field(g, KEY_LIGHT_COUNT, 4)) +
        "; ++i)\n"
        "    {\n"
        "        lit += ma.rgb * uLightAmbient[i].rgb;\n"
        "        lit += md.rgb * uLightDiffuse[i].rgb * max(dot(n, -uLightDirection[i]), 0.0);\n"
        "    }\n"
        "    vDiffuse = clamp(vec4(lit, md.a), 0.0, 1.0);\n";
    return code;
}

// Whether a program reads the specular colour: for the specular add, or a stage's argument.
bool UsesSpecular(const TFixedFunctionKey& key)
{
    if ((key.general & KEY_SPECULAR_ENABLE) != 0)
    {
        return true;
    }
    const u32 ARGUMENTS[] = {STAGE_COLOR_ARG0, STAGE_COLOR_ARG1, STAGE_COLOR_ARG2,
                             STAGE_ALPHA_ARG0, STAGE_ALPHA_ARG1, STAGE_ALPHA_ARG2};
    // Looks at all six arguments even if the stage's operation ignores some of them. That can
    // declare a varying nobody needs, but it cannot miss one that the generated fragment code
    // names.
    for (u32 i = 0; i < Field(key.general, KEY_STAGE_COUNT, 4); ++i)
    {
        for (u32 argument : ARGUMENTS)
        {
            if ((Field(key.stages[i], argument, 6) & SELECT_MASK) == D3DTA_SPECULAR)
            {
                return true;
            }
        }
    }
    return false;
}

std::string VertexFog(u32 mode)
{
    return mode != D3DFOG_NONE ? "    vFog = D3DFogFor(" + Num(mode) + ", eye.z, uFog);\n" : "";
}

// Components of a stage's texture coordinate that its lookup reads: none without a texture,
// three for a cube, four for a projected one, else two. The interpolated values are no more
// than that, which the rasteriser is spared.
u32 StageCoordinateSize(u64 stage)
{
    const u32 kind = Field(stage, STAGE_TEXTURE_KIND, 2);
    if (kind == 0)
    {
        return 0;
    }
    if (kind == 2)
    {
        return 3;
    }
    // The projected flag counts only with a transform of at least two components, since the
    // divisor is the last component the transform keeps. FragmentStage tests the same condition;
    // if the two differed, it would read a component that the varying lacks.
    const bool projected = Field(stage, STAGE_PROJECTED, 1) != 0;
    return projected && Field(stage, STAGE_TRANSFORM_COUNT, 3) >= 2 ? 4 : 2;
}

std::string CoordinateType(u32 size)
{
    return size == 4 ? "vec4" : "vec" + Num(size);
}

std::string StageTexcoord(u64 stage, u32 index)
{
    const u32 size = StageCoordinateSize(stage);
    if (size == 0)
    {
        // A stage without a texture has no vStage output, so no assignment may be written for it
        // either.
        return "";
    }
    const std::string set = "aTexCoord" + Num(Field(stage, STAGE_TEXCOORD, 3));
    const u32 count = Field(stage, STAGE_TRANSFORM_COUNT, 3);
    // Indexed by the size from StageCoordinateSize, which is 2, 3 or 4 here. Size 4 needs no
    // swizzle, as the whole vector is passed on.
    const char* const PARTS[] = {"", "", ".xy", ".xyz", ""};
    const std::string out = "    vStage" + Num(index);
    if (count == 0)
    {
        return out + " = " + set + PARTS[size] + ";\n";
    }
    // The set enters the transform with 1 after its last component and 0 in the rest; what comes
    // out keeps the transform's count of components.
    const char* const INPUTS[] = {"", "vec4(%.x, 1.0, 0.0, 0.0)", "vec4(%.xy, 1.0, 0.0)",
                                  "vec4(%.xyz, 1.0)", "%"};
    // The key holds the set's size less one, so the index runs from 1 to 4 and always meets an
    // entry with a placeholder. A two-part set (u, v) enters as (u, v, 1, 0), which lets the
    // matrix translate it through its third column.
    std::string input = INPUTS[Field(stage, STAGE_SET_SIZE, 2) + 1];
    input.replace(input.find('%'), 1, set);
    const char* const KEPT[] = {"", "vec4(1.0, 0.0, 0.0, 0.0)", "vec4(1.0, 1.0, 0.0, 0.0)",
                                "vec4(1.0, 1.0, 1.0, 0.0)", "vec4(1.0)"};
    // The mask zeroes what lies beyond the transform's count: with count 2, (s, t, r, q) becomes
    // (s, t, 0, 0). The min keeps a three-bit count above 4 inside the table.
    return out + " = (uTextureMatrix[" + Num(index) + "] * " + input + " * " +
           KEPT[std::min(count, 4u)] + ")" + PARTS[size] + ";\n";
}

// Builds the text from the inside out: source, alpha replication, complement, then the swizzle for
// the colour or alpha channel. 0x32 is texture (2) with both modifiers and gives "(vec4(1.0) -
// vec4(tex.a)).rgb". The names tex, current and temp must be in scope where the text lands, as
// they are inside FragmentStage's block.
std::string Argument(u32 argument, bool alpha)
{
    std::string value;
    switch (argument & SELECT_MASK)
    {
    case D3DTA_DIFFUSE:
        value = "vDiffuse";
        break;
    case D3DTA_CURRENT:
        value = "current";
        break;
    case D3DTA_TEXTURE:
        value = "tex";
        break;
    case D3DTA_TFACTOR:
    case D3DTA_CONSTANT:
        value = "uTextureFactor";
        break;
    case D3DTA_SPECULAR:
        value = "vSpecular";
        break;
    case D3DTA_TEMP:
        value = "temp";
        break;
    default:
        value = "vec4(1.0)";
    }
    if ((argument & D3DTA_ALPHAREPLICATE) != 0)
    {
        value = "vec4(" + value + ".a)";
    }
    if ((argument & D3DTA_COMPLEMENT) != 0)
    {
        // The brackets let the swizzle apply to the whole difference, and let Operation join
        // arguments without regard to precedence.
        value = "(vec4(1.0) - " + value + ")";
    }
    return value + (alpha ? ".a" : ".rgb");
}

// Returns an expression, not a statement; the operands are finished text from Argument. The
// swizzle tells the colour form from the alpha form where the two differ. Results may leave 0 to 1
// here, because FragmentStage clamps them afterwards.
std::string Operation(u32 op, const std::string& a0, const std::string& a1, const std::string& a2,
                      const char* swizzle)
{
    const std::string s(swizzle);
    switch (op)
    {
    case D3DTOP_SELECTARG1:
        return a1;
    case D3DTOP_SELECTARG2:
        return a2;
    case D3DTOP_MODULATE2X:
        return "2.0 * " + a1 + " * " + a2;
    case D3DTOP_MODULATE4X:
        return "4.0 * " + a1 + " * " + a2;
    case D3DTOP_ADD:
        return a1 + " + " + a2;
    case D3DTOP_ADDSIGNED:
        return a1 + " + " + a2 + " - 0.5";
    case D3DTOP_ADDSIGNED2X:
        return "2.0 * (" + a1 + " + " + a2 + " - 0.5)";
    case D3DTOP_SUBTRACT:
        return a1 + " - " + a2;
    case D3DTOP_ADDSMOOTH:
        // Adds the second operand scaled by the room the first leaves: 0.5 and 0.5 give 0.5 + 0.5
        // * 0.5 = 0.75.
        return a1 + " + " + a2 + " * (1.0 - " + a1 + ")";
    case D3DTOP_BLENDDIFFUSEALPHA:
        // GLSL's mix returns its first operand at factor 0, so the arguments are swapped: at alpha
        // 1 the result is argument 1, at alpha 0 argument 2. The other blends and LERP follow the
        // same order.
        return "mix(" + a2 + ", " + a1 + ", vDiffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA:
        return "mix(" + a2 + ", " + a1 + ", tex.a)";
    case D3DTOP_BLENDFACTORALPHA:
        return "mix(" + a2 + ", " + a1 + ", uTextureFactor.a)";
    case D3DTOP_BLENDCURRENTALPHA:
        return "mix(" + a2 + ", " + a1 + ", current.a)";
    case D3DTOP_MULTIPLYADD:
        return a0 + " + " + a1 + " * " + a2;
    case D3DTOP_LERP:
        return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    case D3DTOP_DOTPRODUCT3:
        // The signed dot product of the two, in every channel.
        return s == "rgb"
                   ? "vec3(clamp(dot(" + a1 + " * 2.0 - 1.0, " + a2 + " * 2.0 - 1.0), 0.0, 1.0))"
                   : "clamp((" + a1 + " * 2.0 - 1.0) * (" + a2 + " * 2.0 - 1.0), 0.0, 1.0)";
    // Plain MODULATE comes here, as does any operation without a case of its own.
    default:
        return a1 + " * " + a2;
    }
}

std::string FragmentStage(u64 stage, u32 index)
{
    const std::string n = Num(index);
    const u32 kind = Field(stage, STAGE_TEXTURE_KIND, 2);
    // Each stage gets its own braces, so tex, rgb and a can be declared again by the next one,
    // while current carries the result from stage to stage.
    std::string code = "    {\n";
    if (kind == 0)
    {
        code += "        vec4 tex = vec4(1.0);\n";
    }
    else
    {
        const bool projected = Field(stage, STAGE_PROJECTED, 1) != 0;
        const u32 count = Field(stage, STAGE_TRANSFORM_COUNT, 3);
        std::string coordinate = "vStage" + n;
        if (kind == 2)
        {
            coordinate += ".xyz";
        }
        else if (projected && count >= 2)
        {
            // Divides by the last component the transform kept: count 3 gives "vStage0.xy /
            // vStage0.z" for stage 0. The division is done per pixel, as dividing at the vertices
            // would not interpolate correctly.
            const char* divisor = count == 2 ? "y" : count == 3 ? "z" : "w";
            coordinate += ".xy / " + coordinate + "." + divisor;
        }
        else
        {
            coordinate += ".xy";
        }
        code += "        vec4 tex = texture(uTexture" + n + ", " + coordinate + ");\n";
    }
    const u32 colorOp = Field(stage, STAGE_COLOR_OP, 5);
    const u32 alphaOp = Field(stage, STAGE_ALPHA_OP, 5);
    code += "        vec3 rgb = " +
            Operation(colorOp, Argument(Field(stage, STAGE_COLOR_ARG0, 6), false),
                      Argument(Field(stage, STAGE_COLOR_ARG1, 6), false),
                      Argument(Field(stage, STAGE_COLOR_ARG2, 6), false), "rgb") +
            ";\n";
    if (alphaOp == D3DTOP_DISABLE)
    {
        // A disabled alpha operation leaves the incoming alpha as it was, while the colour
        // operation still applies.
        code += "        float a = current.a;\n";
    }
    else
    {
        code += "        float a = " +
                Operation(alphaOp, Argument(Field(stage, STAGE_ALPHA_ARG0, 6), true),
                          Argument(Field(stage, STAGE_ALPHA_ARG1, 6), true),
                          Argument(Field(stage, STAGE_ALPHA_ARG2, 6), true), "a") +
                ";\n";
    }
    // The assignment waits until both rgb and a are computed, so the alpha operation still sees
    // the previous stage's current.
    code += "        current = clamp(vec4(rgb, a), 0.0, 1.0);\n    }\n";
    return code;
}

// The enabled directional lights the pipeline lights with.
u32 DirectionalLights(const TDeviceState& state)
{
    u32 count = 0;
    for (const auto& entry : state.lights)
    {
        count += entry.second.enabled && entry.second.light.Type == D3DLIGHT_DIRECTIONAL ? 1 : 0;
    }
    // The cap matches the size of the light uniform arrays' cached values and keeps the count
    // within its four-bit key field.
    return count < MAX_FF_LIGHTS ? count : MAX_FF_LIGHTS;
}
} // namespace

bool TFixedFunctionKey::operator==(const TFixedFunctionKey& other) const
{
    if (general != other.general)
    {
        return false;
    }
    // Compares every stage word, used or not. This works because MakeFixedFunctionKey leaves the
    // words past the last active stage at zero.
    for (u32 i = 0; i < MAX_TEXTURE_STAGES; ++i)
    {
        if (stages[i] != other.stages[i])
        {
            return false;
        }
    }
    return true;
}

// Mixes in the same fields that operator== compares, so equal keys hash alike. A field added to
// the key belongs in both, or two different programs would share one entry.
size_t TFixedFunctionKeyHash::operator()(const TFixedFunctionKey& key) const
{
    size_t hash = std::hash<u32>()(key.general);
    for (u64 stage : key.stages)
    {
        hash = hash * 1099511628211ull ^ std::hash<u64>()(stage);
    }
    return hash;
}

TFixedFunctionKey MakeFixedFunctionKey(const TDeviceState& state, const TVertexOffer& offer,
                                       const u32 (&textureKinds)[MAX_TEXTURE_STAGES])
{
    const DWORD* rs = state.renderStates;
    TFixedFunctionKey key;
    u32& g = key.general;
    g |= offer.pretransformed ? KEY_PRETRANSFORMED : 0;
    // Pre-transformed vertices are already in screen space, so they are never lit, and further
    // down they get no fog mode, having no camera-space depth.
    g |= rs[D3DRS_LIGHTING] && !offer.pretransformed ? KEY_LIGHTING : 0;
    g |= offer.normal ? KEY_NORMAL : 0;
    g |= offer.diffuse ? KEY_DIFFUSE : 0;
    g |= offer.specular ? KEY_SPECULAR : 0;
    g |= rs[D3DRS_COLORVERTEX] ? KEY_COLORVERTEX : 0;
    g |= (rs[D3DRS_DIFFUSEMATERIALSOURCE] & 3) << KEY_DIFFUSE_SOURCE;
    g |= (rs[D3DRS_AMBIENTMATERIALSOURCE] & 3) << KEY_AMBIENT_SOURCE;
    g |= (rs[D3DRS_EMISSIVEMATERIALSOURCE] & 3) << KEY_EMISSIVE_SOURCE;
    g |= (offer.pretransformed ? 0 : FogMode(rs)) << KEY_FOG;
    g |= rs[D3DRS_SPECULARENABLE] ? KEY_SPECULAR_ENABLE : 0;
    g |= rs[D3DRS_NORMALIZENORMALS] ? KEY_NORMALIZE : 0;
    u32 stages = 0;
    // The first disabled colour operation ends the cascade, even if later stages are enabled.
    // States of the stages after it stay out of the key and cannot split the cache. The bound is
    // tested first so that stageStates is not read past its end.
    while (stages < MAX_TEXTURE_STAGES &&
           state.stageStates[stages][D3DTSS_COLOROP] != D3DTOP_DISABLE)
    {
        key.stages[stages] = StageWord(state.stageStates[stages], textureKinds[stages], offer);
        ++stages;
    }
    g |= stages << KEY_STAGE_COUNT;
    // Reads the lighting bit set above, so it must come after it. Unlit draws record zero lights,
    // and switching lights on or off does not give them new programs.
    g |= ((g & KEY_LIGHTING) != 0 ? DirectionalLights(state) : 0) << KEY_LIGHT_COUNT;
    g |= D3DAlphaTestFunction(rs) << KEY_ALPHA_FUNCTION;
    return key;
}

std::string FixedFunctionVertexSource(const TFixedFunctionKey& key)
{
    const u32 g = key.general;
    const u32 stages = Field(g, KEY_STAGE_COUNT, 4);
    // GLSL arrays have at least one element.
    const std::string lightSlots = Num(std::max(Field(g, KEY_LIGHT_COUNT, 4), 1u));
    std::string code = "#version 330 core\n";
    code += "layout(location = 0) in vec4 aPosition;\n"
            "layout(location = 1) in vec4 aNormal;\n"
            "layout(location = 2) in vec4 aColor0;\n"
            "layout(location = 3) in vec4 aColor1;\n";
    // All the sets are declared whatever the layout has, at the same fixed locations, so one
    // vertex setup suits each generated program.
    for (u32 i = 0; i < MAX_TEXCOORD_SETS; ++i)
    {
        code += "layout(location = " + Num(GL_ATTRIBUTE_TEXCOORD0 + i) + ") in vec4 aTexCoord" +
                Num(i) + ";\n";
    }
    code += "uniform mat4 uWorldViewProjection;\n"
            "uniform mat4 uWorldView;\n"
            "uniform mat3 uNormalMatrix;\n"
            "uniform vec4 uViewport;\n"
            "uniform vec4 uClipAdjust;\n"
            "uniform vec4 uMaterialDiffuse;\n"
            "uniform vec4 uMaterialAmbient;\n"
            "uniform vec4 uMaterialEmissive;\n"
            "uniform vec4 uGlobalAmbient;\n"
            "uniform vec3 uLightDirection[" +
            lightSlots + "];\n" + "uniform vec4 uLightDiffuse[" + lightSlots + "];\n" +
            "uniform vec4 uLightAmbient[" + lightSlots + "];\n" +
            "uniform vec3 uFog;\n"
            "uniform mat4 uTextureMatrix[" +
            Num(MAX_TEXTURE_STAGES) + "];\n" + "out vec4 vDiffuse;\n";
    // Only what the pixel program reads is passed on.
    const bool specular = UsesSpecular(key);
    const bool fog = Field(g, KEY_FOG, 2) != D3DFOG_NONE;
    code += specular ? "out vec4 vSpecular;\n" : "";
    code += fog ? "out float vFog;\n" : "";
    for (u32 i = 0; i < stages; ++i)
    {
        const u32 size = StageCoordinateSize(key.stages[i]);
        if (size != 0)
        {
            code += "out " + CoordinateType(size) + " vStage" + Num(i) + ";\n";
        }
    }
    // These shared snippets go in ahead of main because GLSL needs a function declared before it
    // is called.
    code += std::string(D3D_CLIP_FUNCTION_GLSL) + D3D_FOG_FORMULA_GLSL;
    code += "void main()\n{\n";
    // Undoes the viewport mapping. With a viewport of (0, 0, 640, 480), the pixel (320, 120)
    // becomes ndc (0, 0.5), y being flipped since screen rows run downwards. Multiplying by w
    // cancels the later perspective divide yet keeps interpolation perspective-correct; a zero rhw
    // falls back to w = 1.
    if ((g & KEY_PRETRANSFORMED) != 0)
    {
        // Screen pixels to clip space, depth as given, 1 / rhw as w.
        code += "    float w = aPosition.w != 0.0 ? 1.0 / aPosition.w : 1.0;\n"
                "    vec2 ndc = vec2((aPosition.x - uViewport.x) / uViewport.z * 2.0 - 1.0,\n"
                "                    1.0 - (aPosition.y - uViewport.y) / uViewport.w * 2.0);\n"
                "    gl_Position = D3DClipToGL(vec4(ndc * w, aPosition.z * w, w), uClipAdjust);\n"
                "    vec4 eye = vec4(0.0);\n";
    }
    else
    {
        code += "    vec4 position = vec4(aPosition.xyz, 1.0);\n"
                "    vec4 eye = uWorldView * position;\n"
                "    gl_Position = D3DClipToGL(uWorldViewProjection * position, uClipAdjust);\n";
    }
    // Either branch has to write vDiffuse, as the fragment program always starts its cascade from
    // it. An unlit vertex without a colour counts as opaque white.
    if ((g & KEY_LIGHTING) != 0)
    {
        code += VertexLighting(key);
    }
    else
    {
        code +=
            (g & KEY_DIFFUSE) != 0 ? "    vDiffuse = aColor0;\n" : "    vDiffuse = vec4(1.0);\n";
    }
    if (specular)
    {
        // Black stands in for a missing specular colour, so the specular add then changes nothing.
        code +=
            (g & KEY_SPECULAR) != 0 ? "    vSpecular = aColor1;\n" : "    vSpecular = vec4(0.0);\n";
    }
    code += VertexFog(Field(g, KEY_FOG, 2));
    for (u32 i = 0; i < stages; ++i)
    {
        code += StageTexcoord(key.stages[i], i);
    }
    code += "}\n";
    return code;
}

std::string FixedFunctionFragmentSource(const TFixedFunctionKey& key)
{
    const u32 g = key.general;
    const u32 stages = Field(g, KEY_STAGE_COUNT, 4);
    std::string code = "#version 330 core\n"
                       "in vec4 vDiffuse;\n"
                       "uniform vec4 uTextureFactor;\n"
                       "uniform vec4 uFogColor;\n"
                       "uniform vec2 uD3DAlphaTest;\n"
                       "out vec4 fragColor;\n";
    // These inputs must follow the same conditions and types as the vertex program's outputs,
    // since an input read here without a matching output fails to link.
    code += UsesSpecular(key) ? "in vec4 vSpecular;\n" : "";
    code += Field(g, KEY_FOG, 2) != D3DFOG_NONE ? "in float vFog;\n" : "";
    for (u32 i = 0; i < stages; ++i)
    {
        const u32 kind = Field(key.stages[i], STAGE_TEXTURE_KIND, 2);
        const u32 size = StageCoordinateSize(key.stages[i]);
        if (size != 0)
        {
            code += "in " + CoordinateType(size) + " vStage" + Num(i) + ";\n";
        }
        if (kind != 0)
        {
            code += std::string("uniform ") + (kind == 2 ? "samplerCube" : "sampler2D") +
                    " uTexture" + Num(i) + ";\n";
        }
    }
    code += D3DAlphaTestGLSL(Field(g, KEY_ALPHA_FUNCTION, 4));
    code += "void main()\n{\n    vec4 current = vDiffuse;\n    vec4 temp = vec4(0.0);\n";
    for (u32 i = 0; i < stages; ++i)
    {
        code += FragmentStage(key.stages[i], i);
    }
    // The order from here on matters: the specular add follows the whole cascade, the alpha test
    // sees the cascade's alpha, and fog comes last so that it also covers the specular colour.
    if ((g & KEY_SPECULAR_ENABLE) != 0)
    {
        code += "    current.rgb = clamp(current.rgb + vSpecular.rgb, 0.0, 1.0);\n";
    }
    code += "    D3DAlphaTest(current.a);\n";
    if (Field(g, KEY_FOG, 2) != D3DFOG_NONE)
    {
        // vFog is the share of the pixel's own colour that survives: 1 leaves it unfogged, 0.25
        // leaves a quarter and takes the rest from the fog colour. Alpha is not fogged.
        code += "    current.rgb = mix(uFogColor.rgb, current.rgb, vFog);\n";
    }
    code += "    fragColor = current;\n}\n";
    return code;
}

// Returns 0 when the test is off. An out-of-range function is taken as ALWAYS, which keeps the
// result within 0 to 8 and so within the key's four bits.
u32 D3DAlphaTestFunction(const DWORD* renderStates)
{
    const DWORD function = renderStates[D3DRS_ALPHATESTENABLE] ? renderStates[D3DRS_ALPHAFUNC] : 0;
    return function <= D3DCMP_ALWAYS ? u32(function) : u32(D3DCMP_ALWAYS);
}

std::string D3DAlphaTestGLSL(u32 function)
{
    // The comparison that keeps the pixel, by D3DCMPFUNC from LESS to GREATEREQUAL.
    const char* const KEEPS[] = {"<", "==", "<=", ">", "!=", ">="};
    std::string body;
    if (function == D3DCMP_NEVER)
    {
        body = "    discard;\n";
    }
    else if (function >= D3DCMP_LESS && function < D3DCMP_ALWAYS)
    {
        // Alpha is rounded to a whole step of 255 before comparing, so EQUAL and NOTEQUAL can
        // work: 0.5 becomes floor(128.0) = 128. The reference in uD3DAlphaTest.y is therefore on
        // the 0 to 255 scale. LESS is 2, so subtracting it maps functions 2 to 7 onto entries 0 to
        // 5.
        body = std::string("    if (!(floor(alpha * 255.0 + 0.5) ") +
               KEEPS[function - D3DCMP_LESS] + " uD3DAlphaTest.y)) discard;\n";
    }
    // The function is emitted even with an empty body, for 0 and ALWAYS, so callers can call it
    // unconditionally. A shader holding it without a discard leaves early depth testing possible.
    return "void D3DAlphaTest(float alpha)\n{\n" + body + "}\n";
}

// The uniforms come first because the code after them refers to them. The alpha function matters
// only to the pixel variant; the vertex variant ignores it.
std::string D3DStatesGLSL(bool vertex, u32 alphaFunction)
{
    std::string code = D3D_STATE_UNIFORMS_GLSL;
    code += D3D_FOG_FORMULA_GLSL;
    if (vertex)
    {
        return code + D3D_VERTEX_STATES_GLSL;
    }
    return code + D3DAlphaTestGLSL(alphaFunction) + D3D_PIXEL_STATES_GLSL;
}

void BindAttributeNames(GLuint program)
{
    for (GLuint location = 0; location < GL_ATTRIBUTE_COUNT; ++location)
    {
        // Names the program does not use are ignored by GL, and a layout qualifier in the shader
        // takes precedence over these bindings.
        glBindAttribLocation(program, location, GLAttributeName(location));
    }
}

// Returns 0 on failure, with the shader already deleted and GL's message appended to the log,
// which must not be null.
u32 CompileGLShader(u32 kind, const std::string& source, std::string* log)
{
    const GLuint shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE)
    {
        char buffer[GL_INFO_LOG_SIZE] = {};
        // The buffer starts zeroed and GL is told one byte less than its size, so the text is
        // always terminated.
        glGetShaderInfoLog(shader, sizeof(buffer) - 1, nullptr, buffer);
        *log += buffer;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Takes over both shaders: they are deleted whether or not the link succeeds, so the caller must
// not use them again.
u32 LinkGLProgram(u32 vertexShader, u32 fragmentShader, std::string* log)
{
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    // Attribute bindings take effect only at the next link, so this has to come before
    // glLinkProgram.
    BindAttributeNames(program);
    glLinkProgram(program);
    // Deleting an attached shader only marks it; GL frees it once the program that holds it is
    // deleted.
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE)
    {
        char buffer[GL_INFO_LOG_SIZE] = {};
        glGetProgramInfoLog(program, sizeof(buffer) - 1, nullptr, buffer);
        *log += buffer;
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

GLuint BuildGLProgram(const std::string& vertex, const std::string& fragment, std::string* log)
{
    // Both shaders are compiled before either is checked, so the log can carry the errors of both.
    const GLuint vs = CompileGLShader(GL_VERTEX_SHADER, vertex, log);
    const GLuint fs = CompileGLShader(GL_FRAGMENT_SHADER, fragment, log);
    if (vs == 0 || fs == 0)
    {
        // One of the two may be 0 here, which glDeleteShader silently ignores.
        glDeleteShader(vs);
        glDeleteShader(fs);
        return 0;
    }
    return LinkGLProgram(vs, fs, log);
}

// Frees the map alone and makes no GL call, so it needs no current context.
CFixedFunctionCache::~CFixedFunctionCache() = default;

// Tries the last key, then the map, then builds. The pointer refers to the map's own entry, which
// stays put when others are inserted, so it holds until Forget. A cached hit does not bind the
// program; only a fresh build goes through UseProgram.
TFixedFunctionProgram* CFixedFunctionCache::Get(const TFixedFunctionKey& key, CGLStateCache* state)
{
    if (mLastProgram != nullptr && key == mLastKey)
    {
        return mLastProgram;
    }
    auto found = mPrograms.find(key);
    if (found != mPrograms.end())
    {
        mLastKey = key;
        // Failed builds are stored with program 0, so a key that cannot be built returns null from
        // here on without being compiled again.
        mLastProgram = found->second.program != 0 ? &found->second : nullptr;
        return mLastProgram;
    }
    std::string log;
    TFixedFunctionProgram made;
    made.program =
        BuildGLProgram(FixedFunctionVertexSource(key), FixedFunctionFragmentSource(key), &log);
    if (made.program != 0)
    {
        const GLuint p = made.program;
        made.worldViewProjection = glGetUniformLocation(p, "uWorldViewProjection");
        made.worldView = glGetUniformLocation(p, "uWorldView");
        made.normalMatrix = glGetUniformLocation(p, "uNormalMatrix");
        made.viewport = glGetUniformLocation(p, "uViewport");
        made.clipAdjust = glGetUniformLocation(p, "uClipAdjust");
        made.materialDiffuse = glGetUniformLocation(p, "uMaterialDiffuse");
        made.materialAmbient = glGetUniformLocation(p, "uMaterialAmbient");
        made.materialEmissive = glGetUniformLocation(p, "uMaterialEmissive");
        made.globalAmbient = glGetUniformLocation(p, "uGlobalAmbient");
        made.lights = Field(key.general, KEY_LIGHT_COUNT, 4);
        made.lightDirection = glGetUniformLocation(p, "uLightDirection");
        made.lightDiffuse = glGetUniformLocation(p, "uLightDiffuse");
        made.lightAmbient = glGetUniformLocation(p, "uLightAmbient");
        made.fog = glGetUniformLocation(p, "uFog");
        made.fogColor = glGetUniformLocation(p, "uFogColor");
        made.textureFactor = glGetUniformLocation(p, "uTextureFactor");
        made.alphaTest = glGetUniformLocation(p, "uD3DAlphaTest");
        // glUniform1i writes to the program in use, so this one must be bound before the samplers
        // are set. Going through the state cache keeps its record of the bound program right.
        state->UseProgram(p);
        for (u32 i = 0; i < MAX_TEXTURE_STAGES; ++i)
        {
            const std::string index = std::to_string(i);
            made.textureMatrix[i] =
                glGetUniformLocation(p, ("uTextureMatrix[" + index + "]").c_str());
            // Stage i samples texture unit i, set once as it never changes. Stages without a
            // sampler yield location -1, which glUniform1i ignores.
            glUniform1i(glGetUniformLocation(p, ("uTexture" + index).c_str()), GLint(i));
        }
    }
    auto placed = mPrograms.emplace(key, made).first;
    mLastKey = key;
    // Points at the copy inside the map, since the local one dies on return.
    mLastProgram = made.program != 0 ? &placed->second : nullptr;
    return mLastProgram;
}

void CFixedFunctionCache::Forget()
{
    // Only the records are dropped, with no GL deletes. The pointer into the map must be cleared
    // along with it; the old key may stay, because Get checks the pointer before comparing keys.
    mPrograms.clear();
    mLastProgram = nullptr;
}
