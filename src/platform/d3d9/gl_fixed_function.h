// The fixed-function pipeline of Direct3D 9 as generated GLSL 330 programs, one per combination
// of the states that change the code (a key), compiled on first use and cached.
//
// What is emulated: transforms with row-vector matrices; pre-transformed (XYZRHW) vertices;
// directional lights (up to MAX_FF_LIGHTS, their number part of the key, so a program lights
// exactly that many) with material, global ambient and the material-source
// states (vertex colours feeding the material when the vertex has them); linear, EXP and EXP2
// vertex fog on camera-space depth; the texture-stage cascade with the common operations
// (DISABLE, SELECTARG1/2, MODULATE/2X/4X, ADD, ADDSIGNED(2X), SUBTRACT, ADDSMOOTH, the BLEND*ALPHA
// operations), its arguments and modifiers, texture transforms (of the coordinate set with its
// own component count, padded as Direct3D does) and 2D or cube textures; the
// specular add and the alpha test (its compare function part of the key, so that a program
// without the test cannot discard, its reference a uniform). Point and spot lights and specular
// highlights are not lit.
// A stage whose texture is not set samples opaque white.
//
// Attribute locations are fixed (GL_ATTRIBUTE_* below), shared with callers' programs.
#pragma once

#include "platform/d3d9/gl_state_cache.h"
#include "platform/d3d9/state_device.h"
#include "platform/types.h"

#include <epoxy/gl.h>

#include <string>
#include <unordered_map>

constexpr u32 MAX_FF_LIGHTS = 8;
constexpr u32 MAX_TEXCOORD_SETS = 8;

constexpr GLuint GL_ATTRIBUTE_POSITION = 0;
constexpr GLuint GL_ATTRIBUTE_NORMAL = 1;
constexpr GLuint GL_ATTRIBUTE_COLOR0 = 2;
constexpr GLuint GL_ATTRIBUTE_COLOR1 = 3;
constexpr GLuint GL_ATTRIBUTE_TEXCOORD0 = 4;
constexpr GLuint GL_ATTRIBUTE_BLENDWEIGHT = 12;
constexpr GLuint GL_ATTRIBUTE_BLENDINDICES = 13;
constexpr GLuint GL_ATTRIBUTE_TANGENT = 14;
constexpr GLuint GL_ATTRIBUTE_BINORMAL = 15;
constexpr GLuint GL_ATTRIBUTE_COUNT = 16;

// The states that shape a generated program.
struct TFixedFunctionKey
{
    u32 general = 0;
    u64 stages[MAX_TEXTURE_STAGES] = {};

    bool operator==(const TFixedFunctionKey& other) const;
};

struct TFixedFunctionKeyHash
{
    size_t operator()(const TFixedFunctionKey& key) const;
};

// What the vertex layout of a draw offers the pipeline.
struct TVertexOffer
{
    bool pretransformed = false;
    bool normal = false;
    bool diffuse = false;
    bool specular = false;
    // Components of each texture coordinate set, 0 where the layout has none.
    u8 texcoordSizes[MAX_TEXCOORD_SETS] = {};
};

// The key for the device's current states; texture kinds are 0 (none), 1 (2D) or 2 (cube).
TFixedFunctionKey MakeFixedFunctionKey(const TDeviceState& state, const TVertexOffer& offer,
                                       const u32 (&textureKinds)[MAX_TEXTURE_STAGES]);

std::string FixedFunctionVertexSource(const TFixedFunctionKey& key);
std::string FixedFunctionFragmentSource(const TFixedFunctionKey& key);

struct TFixedFunctionProgram
{
    GLuint program = 0;
    u32 lights = 0; // directional lights it lights with
    GLint worldViewProjection = -1;
    GLint worldView = -1;
    GLint normalMatrix = -1;
    GLint viewport = -1;
    GLint clipAdjust = -1;
    GLint materialDiffuse = -1;
    GLint materialAmbient = -1;
    GLint materialEmissive = -1;
    GLint globalAmbient = -1;
    GLint lightDirection = -1;
    GLint lightDiffuse = -1;
    GLint lightAmbient = -1;
    GLint fog = -1;
    GLint fogColor = -1;
    GLint textureFactor = -1;
    GLint alphaTest = -1;
    GLint textureMatrix[MAX_TEXTURE_STAGES] = {};
    // What was last sent to each uniform.
    struct TSent
    {
        TGLUniformValue<16> worldViewProjection;
        TGLUniformValue<16> worldView;
        TGLUniformValue<9> normalMatrix;
        TGLUniformValue<4> viewport;
        TGLUniformValue<4> clipAdjust;
        TGLUniformValue<4> materialDiffuse;
        TGLUniformValue<4> materialAmbient;
        TGLUniformValue<4> materialEmissive;
        TGLUniformValue<4> globalAmbient;
        TGLUniformValue<MAX_FF_LIGHTS * 3> lightDirection;
        TGLUniformValue<MAX_FF_LIGHTS * 4> lightDiffuse;
        TGLUniformValue<MAX_FF_LIGHTS * 4> lightAmbient;
        TGLUniformValue<3> fog;
        TGLUniformValue<4> fogColor;
        TGLUniformValue<4> textureFactor;
        TGLUniformValue<2> alphaTest;
        TGLUniformValue<16> textureMatrix[MAX_TEXTURE_STAGES];
    } sent;
};

// Compiles and links a program from two sources with the fixed attribute locations; 0 and the
// log on failure.
GLuint BuildGLProgram(const std::string& vertex, const std::string& fragment, std::string* log);
// Binds the fixed attribute names (see gl_access.h) of a program before it is linked.
void BindAttributeNames(GLuint program);

class CFixedFunctionCache
{
public:
    ~CFixedFunctionCache();
    // The program for a key, built the first time (and then left in use); null when it cannot
    // be built.
    TFixedFunctionProgram* Get(const TFixedFunctionKey& key, CGLStateCache* state);
    // GL objects are gone with their context.
    void Forget();
    size_t Size() const { return mPrograms.size(); }

private:
    std::unordered_map<TFixedFunctionKey, TFixedFunctionProgram, TFixedFunctionKeyHash> mPrograms;
    // The last key asked for and its program, which most draws ask for again.
    TFixedFunctionKey mLastKey;
    TFixedFunctionProgram* mLastProgram = nullptr;
};
