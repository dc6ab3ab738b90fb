// CLighting: one set of scene lighting read from an environment file. It holds the world light
// that lights the ground, trees and effects, the squad light that lights the men, the fog, the
// colour of projected shadows, the screen's bloom settings and the men's fill colour. Every
// battle map reads one from its environment file (which also carries the map's "DUST" chunk, so
// the parsed file is kept); the army list reads a second one for its squad display. The battle
// view hands the values to the device, the effects and the forest; this object only reads them.
//
// Every key and chunk is optional and the file itself may be missing: whatever is absent keeps
// its default, and no message is given.
#pragma once

#include "kernel/types.h"
#include "platform/d3d9/d3d9.h"

class CParserChunk;
class CParserFile;

constexpr u32 LIGHTING_VECTOR_SIZE = 3;
constexpr s32 DEFAULT_BLOOM_SHARPNESS = 5;
constexpr s32 DEFAULT_BLOOM_BLUR = 4;
constexpr u32 DEFAULT_FOG_COLOUR_PACKED = 0x80808080u;
constexpr float DEFAULT_FOG_COLOUR = 0.5f;
constexpr float DEFAULT_FOG_START = 3000.0f;
constexpr float DEFAULT_FOG_END = 7000.0f;

// One light as the file writes it.
struct TLightDefinition
{
    float mDirection[LIGHTING_VECTOR_SIZE]; // unit length, or zero when written as zero
    float mAmbient[LIGHTING_VECTOR_SIZE];
    float mColour[LIGHTING_VECTOR_SIZE];

    // Sets the defaults (straight up, white, no ambient), then reads "DIRECTION", "AMBIENT" and
    // "COLOUR" from the chunk when there is one, and normalises the direction.
    void Read(CParserFile* file, CParserChunk* chunk);
};

class CLighting
{
public:
    TLightDefinition* mWorldLight; // the "WORLDLIGHT" chunk
    TLightDefinition* mSquadLight; // the "SQUADLIGHT" chunk
    D3DLIGHT9 mWorldD3DLight;      // directional, diffuse and direction from the world light
    D3DLIGHT9 mSquadD3DLight;
    u32 mWorldAmbient; // 0x00RRGGBB
    u32 mSquadAmbient;
    float mFogColour[LIGHTING_VECTOR_SIZE];
    u32 mFogColourPacked; // 0x00RRGGBB once a "FOG" chunk exists
    float mFogStart;      // world units
    float mFogEnd;
    s32 mBloomSharpness;
    s32 mBloomBlur;
    u32 mShadowColour; // 0x00RRGGBB
    float mFillColour[LIGHTING_VECTOR_SIZE];
    CParserFile* mFile; // kept for the chunks other readers take ("DUST")

    // Reads the environment file; a missing file reads as an empty one.
    explicit CLighting(const char* fileName);
    ~CLighting();
    CLighting(const CLighting&) = delete;
    CLighting& operator=(const CLighting&) = delete;

private:
    void ReadFog(CParserFile* file);
    void ReadGlobals(CParserFile* file);
};

// A colour of components 0 to 1 as 0x00RRGGBB, each channel 255 x component truncated.
u32 PackLightColour(const float* rgb);

// Makes battle maps read their environment files into CLighting objects (the battle model's
// lighting hooks); the program installs it at start-up.
void InstallMapLighting();
