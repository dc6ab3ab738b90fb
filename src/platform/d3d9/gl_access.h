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
//   first, depth is mapped to GL's -w..w, and Direct3D 9's pixel centres are kept.
// - Textures are stored with their first (top) row at t = 0, so Direct3D texture coordinates
//   are used unchanged.
#pragma once

#include "kernel/types.h"
#include "platform/d3d9/d3d9.h"

#include <string>

constexpr const char* D3D_CLIP_FUNCTION_GLSL =
    "vec4 D3DClipToGL(vec4 p, vec4 adjust)\n"
    "{\n"
    "    return vec4(p.x + adjust.x * p.w, -p.y + adjust.y * p.w, 2.0 * p.z - p.w, p.w);\n"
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
// GL_TEXTURE_2D or GL_TEXTURE_CUBE_MAP. 0 for anything else.
u32 GLTextureName(IDirect3DBaseTexture9* texture, u32* target);

// A caller's program for the device's draws. While one is set, every draw binds the target,
// viewport, the vertex layout of the current declaration or FVF to the fixed attributes, and
// the device's render states (blending, depth, stencil, culling, colour writes, fill mode,
// scissor, depth bias), sets "uClipAdjust" when the program has it, and then calls prepare so
// that the caller sets its uniforms and binds its textures (texture units are free for the
// caller). The alpha test, fog and texture stages are left to the caller's program.
struct TGLProgramDraw
{
    u32 program = 0;
    void (*prepare)(void* user) = nullptr;
    void* user = nullptr;
};

// Sets (or, with null, ends) the caller's program for the device's draws.
void GLSetProgramDraw(IDirect3DDevice9* device, const TGLProgramDraw* draw);
