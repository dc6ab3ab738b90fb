// What the effect runtime (and any other code that draws with GL programs of its own) may use
// of the GL adapter. Everything else about OpenGL stays inside the adapter.
//
// Conventions of the adapter that a caller's program must follow:
// - Vertex attributes have fixed names and locations (GLAttributeName): the device binds the
//   current FVF or declaration's elements to them: POSITION 0 to "inPosition", NORMAL 0 to
//   "inNormal", COLOR 0 and 1 to "inColor0" and "inColor1" (D3DCOLOR arrives as RGBA 0..1),
//   TEXCOORD n to "inTexCoord<n>" (n < 8), BLENDWEIGHT, BLENDINDICES, TANGENT and BINORMAL to
//   "inBlendWeight", "inBlendIndices", "inTangent", "inBinormal". Call BindGLAttributeNames on a
//   program before linking it. Unused inputs may be declared as vec4 of any of those names.
// - A vertex program computes a Direct3D clip-space position (row vectors, depth 0..w) and hands
//   it through D3DClipToGL (D3D_CLIP_FUNCTION_GLSL, to be pasted into the program's source)
//   with the uniform "uClipAdjust", which the device sets: targets keep Direct3D's top row
//   first, depth is mapped to GL's -w..w, Direct3D 9's pixel centres are kept, and x and y are
//   scaled to the device's guard band (GL_GUARD_BAND_FACTOR).
// - Textures are stored with their first (top) row at t = 0, so Direct3D texture coordinates
//   are used unchanged.
// - The device keeps a mirror of what it last sent to its context (bindings, raster states,
//   uniforms of its own programs) and sends only what changed. Bind textures through
//   GLBindTexture, which keeps the mirror true; code that binds GL objects or sets GL state by
//   itself (glUseProgram, glBindTexture, glBindFramebuffer, glEnable, ...) calls
//   GLInvalidateState afterwards, and GLForgetProgram before it deletes a program the device
//   has drawn with.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/types.h"

#include <string>

constexpr const char* D3D_CLIP_FUNCTION_GLSL =
    "vec4 D3DClipToGL(vec4 p, vec4 adjust)\n"
    "{\n"
    "    return vec4((p.x + adjust.x * p.w) * adjust.z, (-p.y + adjust.y * p.w) * adjust.z,\n"
    "                2.0 * p.z - p.w, p.w);\n"
    "}\n";

// The attribute name of a fixed location 0..15 (null beyond).
const char* GLAttributeName(u32 location);
// Binds every fixed attribute name of a GL program (before it is linked).
void BindGLAttributeNames(u32 program);

// The most of a driver's compile or link log that is kept.
constexpr u32 GL_INFO_LOG_SIZE = 2048;
// Compiles one GLSL stage of the given kind; 0 on failure, with the driver's log added to *log.
u32 CompileGLShader(u32 kind, const std::string& source, std::string* log);
// Links a vertex and a fragment shader with the fixed attribute names bound, and deletes the
// shaders; 0 on failure, with the driver's log added to *log.
u32 LinkGLProgram(u32 vertexShader, u32 fragmentShader, std::string* log);

// Makes the device's GL context current on the calling thread; false for a device that is not
// the GL adapter's (the null adapter: nothing to compile).
bool GLMakeCurrent(IDirect3DDevice9* device);

// The GL texture name of a texture of the GL adapter, with its memory uploaded; *target is
// GL_TEXTURE_2D or GL_TEXTURE_CUBE_MAP. 0 for anything else. The upload may bind the texture on
// the active unit (through the device's mirror).
u32 GLTextureName(IDirect3DBaseTexture9* texture, u32* target);
// Binds a texture of the device (uploaded first when its memory changed), or nothing with null,
// to a texture unit below MAX_GL_PROGRAM_TEXTURES, for a caller's program.
void GLBindTexture(IDirect3DDevice9* device, u32 unit, IDirect3DBaseTexture9* texture);
// The caller has changed GL bindings or states itself: the device sends everything again.
void GLInvalidateState(IDirect3DDevice9* device);

// The device states a caller's program takes over from the fixed-function pipeline, as GLSL to
// paste into its source (D3DStatesGLSL gives each stage its pieces in order). The device sets
// the uniforms before every draw of a program that declares them:
//   uD3DFog        fog start, end and density, and the fog mode (D3DFOGMODE: the table mode
//                  when it is set, else the vertex mode, LINEAR when neither is)
//   uD3DFogColor   the fog colour; its alpha is 1 while D3DRS_FOGENABLE is on, 0 while off
//   uD3DAlphaTest  the alpha-test function (D3DCMPFUNC, 0 while the test is off) and reference
// A vertex program computes its fog factor with D3DFogFactor (view-space depth in, 1.0 = no fog
// out) or by itself, as a Direct3D 9 vertex shader writes oFog; a pixel program hands its colour
// and that factor to D3DPixel, which runs the device's alpha test (discarding the pixel) and
// blends in the fog colour while fog is on.
constexpr const char* D3D_FOG_FORMULA_GLSL =
    "float D3DFogFor(int mode, float depth, vec3 fog)\n"
    "{\n"
    "    if (mode == 1) return clamp(exp(-fog.z * depth), 0.0, 1.0);\n"
    "    if (mode == 2) return clamp(exp(-(fog.z * depth) * (fog.z * depth)), 0.0, 1.0);\n"
    "    if (mode == 3) return clamp((fog.y - depth) / (fog.y - fog.x), 0.0, 1.0);\n"
    "    return 1.0;\n"
    "}\n";
constexpr const char* D3D_STATE_UNIFORMS_GLSL = "uniform vec4 uD3DFog;\n"
                                                "uniform vec4 uD3DFogColor;\n"
                                                "uniform vec2 uD3DAlphaTest;\n";
constexpr const char* D3D_VERTEX_STATES_GLSL =
    "float D3DFogFactor(float depth)\n"
    "{\n"
    "    return uD3DFogColor.a != 0.0 ? D3DFogFor(int(uD3DFog.w), depth, uD3DFog.xyz) : 1.0;\n"
    "}\n";
constexpr const char* D3D_PIXEL_STATES_GLSL =
    "vec4 D3DApplyFog(vec4 colour, float factor)\n"
    "{\n"
    "    return uD3DFogColor.a != 0.0\n"
    "               ? vec4(mix(uD3DFogColor.rgb, colour.rgb, clamp(factor, 0.0, 1.0)), colour.a)\n"
    "               : colour;\n"
    "}\n"
    "vec4 D3DPixel(vec4 colour, float fogFactor)\n"
    "{\n"
    "    D3DAlphaTest(colour.a);\n"
    "    return D3DApplyFog(colour, fogFactor);\n"
    "}\n";

// The alpha-test function of the render states that a draw's pixel program runs: the compare
// function (D3DCMPFUNC; 0 while the test is off, and an unknown one counts as ALWAYS).
u32 D3DAlphaTestFunction(const DWORD* renderStates);
// Functions 0 to D3DCMP_ALWAYS.
constexpr u32 D3D_ALPHA_TEST_FUNCTIONS = D3DCMP_ALWAYS + 1;
// D3DAlphaTest for one compare function: Direct3D compares the alpha as an 8-bit value with the
// 8-bit reference (uD3DAlphaTest.y), and the pixel fails when the comparison does. A program is
// made for the function of its draws: a pixel program that may discard makes the software
// rasteriser write depth only after shading and shade each block in full, so a draw without the
// test runs none.
std::string D3DAlphaTestGLSL(u32 function);

// The device-state GLSL of one stage: the uniforms and the functions above, in order, the alpha
// test being that of the given compare function.
std::string D3DStatesGLSL(bool vertex, u32 alphaFunction);

// Direct3D's sampler states (D3DSAMP_*) are numbered below this.
constexpr u32 GL_SAMPLER_STATE_COUNT = 14;
// Texture units a caller's program may sample; unit n samples with the device's sampler n.
constexpr u32 MAX_GL_PROGRAM_TEXTURES = 16;

// A texture unit of a caller's program: it samples with the states of the device's sampler of
// the same number, except those whose bit is set in mask (bit n for D3DSAMP state n), which take
// the values given here instead. The device's own states are left as they are.
struct TGLProgramSampler
{
    u32 unit = 0;
    u32 mask = 0;
    DWORD values[GL_SAMPLER_STATE_COUNT] = {};
};

// A caller's program for the device's draws. While one is set, every draw binds the target,
// viewport, the vertex layout of the current declaration or FVF to the fixed attributes, and
// the device's render states (blending, depth, stencil, culling, colour writes, fill mode,
// scissor, depth bias), sets "uClipAdjust" and the device-state uniforms above when the program
// has them, and calls prepare so that the caller sets its uniforms and binds its textures
// (texture units are free for the caller); then it gives each unit listed in samplers the
// sampler states above. The texture stages are left to the caller's program. Where programFor
// is set, each draw first asks it for the program of the draw's alpha-test function
// (D3DAlphaTestFunction), which it uses in place of program (0 keeps program); it is called
// before the device binds anything for the draw, so it may build a program and call
// GLInvalidateState.
struct TGLProgramDraw
{
    u32 program = 0;
    u32 (*programFor)(void* user, u32 alphaFunction) = nullptr;
    void (*prepare)(void* user) = nullptr;
    void* user = nullptr;
    const TGLProgramSampler* samplers = nullptr;
    u32 samplerCount = 0;
};

// Sets (or, with null, ends) the caller's program for the device's draws.
void GLSetProgramDraw(IDirect3DDevice9* device, const TGLProgramDraw* draw);
// A caller's program is about to be deleted: the device forgets what it keeps about it (a new
// program may later get the same name).
void GLForgetProgram(IDirect3DDevice9* device, u32 program);
