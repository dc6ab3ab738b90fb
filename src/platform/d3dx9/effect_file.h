// The text form of an effect: parameters, samplers (a texture with sampler states of its own),
// named GLSL programs and techniques whose passes name those programs and set render states.
// ParseEffectFile turns the file into a plain model that the effect object (effect.h) links into GL
// programs and applies pass by pass; the parser itself needs no device, so it is tested and fuzzed
// on its own. docs/effects.md gives the syntax.
//
// Errors come back as one line in the form the D3DX compiler reports them,
// "<file>(<line>): error: <what>", which the engine writes to its log.
#pragma once

#include "platform/types.h"

#include <cstddef>
#include <string>
#include <vector>

// Limits on what one file may declare; a file beyond them is refused with an error.
constexpr u32 MAX_EFFECT_NAME_LENGTH = 63;
constexpr u32 MAX_EFFECT_ARRAY_ELEMENTS = 4096;
constexpr u32 MAX_EFFECT_PASS_STATES = 64;
// Units one file may sample through: each sampler, and each texture no sampler names, samples
// through a device sampler of its own.
constexpr u32 MAX_EFFECT_SAMPLERS = 16;
// The unit of a texture sampled only through samplers.
constexpr u32 NO_EFFECT_SAMPLER = 0xFFFFFFFFu;

enum EEffectParamType
{
    eEffectFloat,
    eEffectFloat2,
    eEffectFloat3,
    eEffectFloat4,
    eEffectFloat4x4,
    eEffectTexture,
    eEffectTextureCube,
    // A sampler of a texture parameter with sampler states of its own (a sampler_state block).
    eEffectSampler2D,
    eEffectSamplerCube,
};

// Floats one element of the type holds (0 for the texture and sampler types).
u32 EffectTypeFloats(EEffectParamType type);
bool IsEffectTexture(EEffectParamType type);
bool IsEffectSampler(EEffectParamType type);

// One state assignment in Direct3D terms: a D3DRS_* render state of a pass, or a D3DSAMP_*
// sampler state of a sampler, with its value (a float state holds the float's bits).
struct TEffectState
{
    u32 state;
    u32 value;
};

struct TEffectParameter
{
    std::string name;
    EEffectParamType type;
    u32 arraySize; // 0: a single value, else the element count of the array
    u32 line;
    std::vector<float> initial; // empty, or every float of the parameter
    // Textures and samplers: the device sampler (and texture unit) they sample with, their
    // place in file order among the samplers and the textures no sampler names, which are
    // NO_EFFECT_SAMPLER (and no GLSL name: they are sampled through their samplers).
    u32 sampler = NO_EFFECT_SAMPLER;
    // Samplers: the texture parameter they sample and their sampler states in file order.
    s32 texture = -1;
    std::vector<TEffectState> samplerStates;
};

struct TEffectProgram
{
    std::string name;
    bool vertex; // a vertex program, else a pixel program
    u32 line;    // line of the first source line in the file
    std::string source;
};

struct TEffectPass
{
    std::string name;
    s32 vertexProgram; // index into TEffectFile::programs, -1 for none
    s32 pixelProgram;
    std::vector<TEffectState> states; // in file order
};

struct TEffectTechnique
{
    std::string name;
    std::vector<TEffectPass> passes;
};

struct TEffectFile
{
    std::vector<TEffectParameter> parameters;
    std::vector<TEffectProgram> programs;
    std::vector<TEffectTechnique> techniques;

    // Index of the named entry, or -1.
    s32 FindParameter(const char* name) const;
    s32 FindTechnique(const char* name) const;
};

// Parses an effect held in memory. On failure returns false with the error line in error; the
// model is then incomplete and must not be used.
bool ParseEffectFile(const char* text, size_t length, const char* fileName, TEffectFile* effect,
                     std::string* error);
