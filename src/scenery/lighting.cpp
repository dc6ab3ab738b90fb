// The environment lighting file: reading its chunks into the lights, fog, shadow, bloom and fill
// values, with the defaults for whatever the file leaves out.
#include "scenery/lighting.h"

#include "battle/battle_map.h"
#include "kernel/parser_file.h"

#include <cmath>
#include <cstring>

namespace
{
// Scales the vector to length 1; a zero vector stays zero.
void NormaliseDirection(float* v)
{
    float length = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length != 0.0f)
    {
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    }
}

void SetVector(float* v, float x, float y, float z)
{
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

// A directional Direct3D light of the definition's colour (alpha 0) and direction.
void FillD3DLight(D3DLIGHT9* light, const TLightDefinition& definition)
{
    memset(light, 0, sizeof(*light));
    light->Type = D3DLIGHT_DIRECTIONAL;
    light->Diffuse = {definition.mColour[0], definition.mColour[1], definition.mColour[2], 0.0f};
    light->Direction = {definition.mDirection[0], definition.mDirection[1],
                        definition.mDirection[2]};
}

u32 PackChannel(float value)
{
    return static_cast<u32>(static_cast<s32>(255.0f * value)) & 0xFF;
}
} // namespace

u32 PackLightColour(const float* rgb)
{
    return (PackChannel(rgb[0]) << 16) | (PackChannel(rgb[1]) << 8) | PackChannel(rgb[2]);
}

void TLightDefinition::Read(CParserFile* file, CParserChunk* chunk)
{
    SetVector(mDirection, 0.0f, 1.0f, 0.0f);
    SetVector(mAmbient, 0.0f, 0.0f, 0.0f);
    SetVector(mColour, 1.0f, 1.0f, 1.0f);
    if (chunk != nullptr)
    {
        file->GetVector(chunk, "DIRECTION", mDirection);
        file->GetVector(chunk, "AMBIENT", mAmbient);
        file->GetVector(chunk, "COLOUR", mColour);
    }
    NormaliseDirection(mDirection);
}

CLighting::CLighting(const char* fileName)
{
    memset(static_cast<void*>(this), 0, sizeof(*this));
    mBloomSharpness = DEFAULT_BLOOM_SHARPNESS;
    mBloomBlur = DEFAULT_BLOOM_BLUR;
    mFogColourPacked = DEFAULT_FOG_COLOUR_PACKED;
    mShadowColour = 0;
    SetVector(mFogColour, DEFAULT_FOG_COLOUR, DEFAULT_FOG_COLOUR, DEFAULT_FOG_COLOUR);
    mFogStart = DEFAULT_FOG_START;
    mFogEnd = DEFAULT_FOG_END;

    mFile = new CParserFile(fileName, false);
    mWorldLight = new TLightDefinition;
    mWorldLight->Read(mFile, mFile->FindChunk("WORLDLIGHT"));
    mSquadLight = new TLightDefinition;
    mSquadLight->Read(mFile, mFile->FindChunk("SQUADLIGHT"));

    FillD3DLight(&mWorldD3DLight, *mWorldLight);
    FillD3DLight(&mSquadD3DLight, *mSquadLight);
    mWorldAmbient = PackLightColour(mWorldLight->mAmbient);
    mSquadAmbient = PackLightColour(mSquadLight->mAmbient);

    ReadFog();
    ReadGlobals();
}

CLighting::~CLighting()
{
    delete mFile;
    delete mWorldLight;
    delete mSquadLight;
}

void CLighting::ReadFog()
{
    CParserChunk* fog = mFile->FindChunk("FOG");
    if (fog == nullptr)
    {
        return;
    }
    mFile->GetFloat(fog, "START", &mFogStart);
    mFile->GetFloat(fog, "END", &mFogEnd);
    mFile->GetVector(fog, "COLOUR", mFogColour);
    mFogColourPacked = PackLightColour(mFogColour);
}

void CLighting::ReadGlobals()
{
    CParserChunk* global = mFile->mGlobalChunk;
    float shadow[LIGHTING_VECTOR_SIZE];
    if (mFile->GetVector(global, "SHADOWCOLOUR", shadow))
    {
        mShadowColour = PackLightColour(shadow);
    }
    mFile->GetInt(global, "BLOOMSHARPNESS", &mBloomSharpness);
    mFile->GetInt(global, "BLOOMBLUR", &mBloomBlur);
    mFile->GetVector(global, "FILLCOLOUR", mFillColour);
}

namespace
{
CLighting* CreateMapLighting(const char* fileName)
{
    return new CLighting(fileName);
}

void DeleteMapLighting(CLighting* lighting)
{
    delete lighting;
}
} // namespace

void InstallMapLighting()
{
    gCreateLightingHook = CreateMapLighting;
    gDeleteLightingHook = DeleteMapLighting;
}
