// The environment lighting file: reading its chunks into the lights, fog, shadow, bloom and fill
// values, with the defaults for whatever the file leaves out.
#include "scenery/lighting.h"

#include "battle/battle_map.h"
#include "kernel/parser_file.h"

#include <cmath>
#include <cstring>
#include <memory>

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

    // Owned here until every value is read, so a reader that stops on a bad value (a fuzzer's
    // reported end) leaves nothing behind.
    std::unique_ptr<CParserFile> file = std::make_unique<CParserFile>(fileName, false);
    std::unique_ptr<TLightDefinition> world = std::make_unique<TLightDefinition>();
    world->Read(file.get(), file->FindChunk("WORLDLIGHT"));
    std::unique_ptr<TLightDefinition> squad = std::make_unique<TLightDefinition>();
    squad->Read(file.get(), file->FindChunk("SQUADLIGHT"));
    ReadFog(file.get());
    ReadGlobals(file.get());

    FillD3DLight(&mWorldD3DLight, *world);
    FillD3DLight(&mSquadD3DLight, *squad);
    mWorldAmbient = PackLightColour(world->mAmbient);
    mSquadAmbient = PackLightColour(squad->mAmbient);
    mFile = file.release();
    mWorldLight = world.release();
    mSquadLight = squad.release();
}

CLighting::~CLighting()
{
    delete mFile;
    delete mWorldLight;
    delete mSquadLight;
}

void CLighting::ReadFog(CParserFile* file)
{
    CParserChunk* fog = file->FindChunk("FOG");
    if (fog == nullptr)
    {
        return;
    }
    file->GetFloat(fog, "START", &mFogStart);
    file->GetFloat(fog, "END", &mFogEnd);
    file->GetVector(fog, "COLOUR", mFogColour);
    mFogColourPacked = PackLightColour(mFogColour);
}

void CLighting::ReadGlobals(CParserFile* file)
{
    CParserChunk* global = file->mGlobalChunk;
    float shadow[LIGHTING_VECTOR_SIZE];
    if (file->GetVector(global, "SHADOWCOLOUR", shadow))
    {
        mShadowColour = PackLightColour(shadow);
    }
    file->GetInt(global, "BLOOMSHARPNESS", &mBloomSharpness);
    file->GetInt(global, "BLOOMBLUR", &mBloomBlur);
    file->GetVector(global, "FILLCOLOUR", mFillColour);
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
