// GrannyMesh effects: one D3DX effect a model, its 16 named technique slots (family base 0
// plain, 4 normal-mapped, 8 normal-mapped without a normal map, 12 vertex-lit; +2 prelit, +1
// alpha) and 16 slots for custom techniques that meshes ask for by a bracketed name ("[Water]
// Lake") or that users force, the rule that picks a group's slot, and the per-model constants.
#include "engine/granny_mesh.h"

#include "engine/device.h"
#include "engine/lights.h"
#include "engine/scene.h"
#include "engine/texture.h"
#include "kernel/fast_math.h"
#include "kernel/report.h"
#include "platform/d3dx9/d3dx9math.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Turns a mesh and its texture into a technique slot. LoadEffect resolves this table into
// mTechniques index for index, then gives bracketed mesh names the slots from 16 up;
// ChooseTechnique later reaches a row by adding a family base and variants, so the row order is
// part of the arithmetic. Plain 0 + prelit 2 + alpha 1 gives 3, DefaultAlphaPrelit. Rows 6 and 7
// repeat the names of 4 and 5, so a normal-mapped group with a normal map gets the same technique
// whether it is unlit or not.
const char NAMED_TECHNIQUES[GRANNY_NAMED_TECHNIQUES][GRANNY_TECHNIQUE_NAME_SIZE] = {
    "Default",
    "DefaultAlpha",
    "DefaultPrelit",
    "DefaultAlphaPrelit",
    "NormalMapped",
    "NormalMappedAlpha",
    "NormalMapped",
    "NormalMappedAlpha",
    "NormalMappedNoNormal",
    "NormalMappedNoNormalAlpha",
    "NormalMappedNoNormalPrelit",
    "NormalMappedNoNormalAlphaPrelit",
    "VertexLit",
    "VertexLitAlpha",
    "VertexLitPrelit",
    "VertexLitPrelitAlpha",
};

constexpr u32 FAMILY_PLAIN = 0;
constexpr u32 FAMILY_NORMAL_MAPPED = 4;
// An offset, not a base like its neighbours: 4 + 4 reaches the rows that start at 8.
constexpr u32 FAMILY_NO_NORMAL_MAP = 4; // added to the normal-mapped family
constexpr u32 FAMILY_VERTEX_LIT = 12;
constexpr u32 PRELIT_VARIANT = 2;
constexpr u32 ALPHA_VARIANT = 1;
constexpr s32 ALPHA_PASS = 1;
// Effects are compiled for debugging when vertex processing is forced into software.
constexpr DWORD SOFTWARE_PROCESSING_FLAGS = 5;

// A parameter the effect does not declare is skipped, so SetShaderConstants can offer one list of
// constants to effects that use different parts of it.
void SetVectorParameter(ID3DXEffect* effect, const char* name, const float* xyz, float w)
{
    D3DXHANDLE handle = effect->GetParameterByName(nullptr, name);
    if (handle != nullptr)
    {
        D3DXVECTOR4 value(xyz[0], xyz[1], xyz[2], w);
        effect->SetVector(handle, &value);
    }
}

void SetFloatParameter(ID3DXEffect* effect, const char* name, float value)
{
    D3DXHANDLE handle = effect->GetParameterByName(nullptr, name);
    if (handle != nullptr)
    {
        effect->SetFloat(handle, value);
    }
}
} // namespace

void GrannyMesh::LoadEffect(const char* effectFile)
{
    ReleaseEffect();
    // The handles belong to the effect just released. Zeroing them also marks the custom slots as
    // free, which is how AddCustomTechnique finds room, so techniques added by hand must be added
    // again after a reload.
    memset(mTechniques, 0, sizeof(mTechniques));
    CVDevice* device = CVDevice::GetSystemDevice();
    if (effectFile == nullptr || device == nullptr)
    {
        return;
    }
    const DWORD flags = gDeviceParams.softwareVertexProcessing ? SOFTWARE_PROCESSING_FLAGS : 0;
    if (!device->LoadEngineEffect(effectFile, flags, &mEffect))
    {
        return;
    }
    // All 16 names must exist in the effect, even those this model would never select.
    for (u32 slot = 0; slot < GRANNY_NAMED_TECHNIQUES; ++slot)
    {
        mTechniques[slot] = mEffect->GetTechniqueByName(NAMED_TECHNIQUES[slot]);
        if (mTechniques[slot] == nullptr)
        {
            FatalError("GrannyMesh::Failed to find [%s] technique in %s", NAMED_TECHNIQUES[slot],
                       effectFile);
        }
    }
    // Names in order of first use: entry n owns slot 16 + n, so meshes that ask for the same name
    // share one slot.
    std::vector<std::string> custom;
    for (u32 i = 0; i < mModelCount; ++i)
    {
        for (u32 j = 0; j < mModels[i].numMeshes; ++j)
        {
            TGrannyMeshRec& mesh = mModels[i].meshes[j];
            const char* name = mesh.grannyMesh->Name;
            if (name[0] == '#' || strchr(name, '[') == nullptr)
            {
                continue;
            }
            const char* end = strchr(name + 1, ']');
            // "[Water] Lake" yields "Water"; with no closing bracket the rest of the name is
            // taken.
            const std::string technique(name + 1, end != nullptr ? end : name + strlen(name));
            if (technique.size() > GRANNY_MAX_CUSTOM_TECHNIQUE_NAME)
            {
                FatalError("Technique name too long in object name %s", name + 1);
            }
            u32 n = 0;
            // Leaves n at the matching entry, or at custom.size() when the name is new.
            while (n < custom.size() && custom[n] != technique)
            {
                ++n;
            }
            if (n == custom.size())
            {
                if (custom.size() == GRANNY_CUSTOM_TECHNIQUES)
                {
                    FatalError("Too many custom techniques found in Granny Mesh file %s",
                               mFileName);
                }
                mTechniques[GRANNY_NAMED_TECHNIQUES + n] =
                    mEffect->GetTechniqueByName(technique.c_str());
                if (mTechniques[GRANNY_NAMED_TECHNIQUES + n] == nullptr)
                {
                    FatalError("GrannyMesh::Failed to find [%s] technique in %s from %s",
                               technique.c_str(), effectFile, mFileName);
                }
                custom.push_back(technique);
            }
            // At least 16, so ChooseTechnique returns it before applying its rule. A zero here
            // means that no technique was asked for.
            mesh.technique = static_cast<s32>(GRANNY_NAMED_TECHNIQUES + n);
        }
    }
}

void GrannyMesh::AddCustomTechnique(TGrannyMeshRec* mesh, D3DXHANDLE technique)
{
    // A technique the effect lacks (a null handle) leaves the mesh to the rule.
    if (mEffect == nullptr || technique == nullptr)
    {
        return;
    }
    // An already known handle is shared first, so forcing one technique on many meshes uses up one
    // slot.
    for (u32 slot = GRANNY_NAMED_TECHNIQUES; slot < GRANNY_TECHNIQUE_SLOTS; ++slot)
    {
        if (mTechniques[slot] == technique)
        {
            mesh->technique = static_cast<s32>(slot);
            return;
        }
    }
    // The first empty slot lies after those LoadEffect filled from the mesh names.
    for (u32 slot = GRANNY_NAMED_TECHNIQUES; slot < GRANNY_TECHNIQUE_SLOTS; ++slot)
    {
        if (mTechniques[slot] == nullptr)
        {
            mTechniques[slot] = technique;
            mesh->technique = static_cast<s32>(slot);
            return;
        }
    }
    FatalError("Could not add Custom Technique in Granny Mesh file %s, too many custom techs",
               mFileName);
}

// Adds independent offsets to a family base. A normal-mapped model with an unlit, alpha-blended
// texture and no normal map gets 4 + 2 + 1 + 4 = 11 in the alpha pass,
// NormalMappedNoNormalAlphaPrelit.
u32 GrannyMesh::ChooseTechnique(const TGrannyMeshRec* mesh, const TGrannyTextureRec* texture,
                                s32 pass) const
{
    // A custom technique is used in both kinds of pass; the unlit, alpha and normal-map tests
    // below do not touch it.
    if (mesh->technique != 0)
    {
        return static_cast<u32>(mesh->technique);
    }
    const CVTexture* colour = texture->colour;
    u32 slot = mNormalMapped ? FAMILY_NORMAL_MAPPED : mVertexLit ? FAMILY_VERTEX_LIT : FAMILY_PLAIN;
    // Unlit once, whether the model or the texture asks for it (both together would land on
    // another family).
    if ((mFlags & GRANNY_FLAG_UNLIT) || (colour != nullptr && (colour->mFlags & eTextureUnlit)))
    {
        slot += PRELIT_VARIANT;
    }
    // Outside the alpha pass even a blended texture keeps the opaque variant, and a group without
    // a colour texture never gets the alpha one.
    if (pass == ALPHA_PASS && colour != nullptr && (colour->mFlags & eTextureAlphaBlend))
    {
        slot += ALPHA_VARIANT;
    }
    if (mNormalMapped && texture->normalMap == nullptr)
    {
        slot += FAMILY_NO_NORMAL_MAP;
    }
    return slot;
}

void GrannyMesh::SetShaderConstants()
{
    if (mEffect == nullptr)
    {
        return;
    }
    D3DXHANDLE handle = mEffect->GetParameterByName(nullptr, "gViewDepthProj");
    if (handle != nullptr)
    {
        D3DMATRIX view = {};
        CVDevice::GetSystemDevice()->mD3DDevice->GetTransform(D3DTS_VIEW, &view);
        // The third column of the view matrix. With row vectors, the dot product of (x, y, z, 1)
        // and this vector is the depth in view space; despite the parameter's name, no projection
        // enters into it.
        D3DXVECTOR4 depth(view._13, view._23, view._33, view._43);
        mEffect->SetVector(handle, &depth);
    }
    // The reciprocal of the fog range: a start of 100 and an end of 300 give 0.005.
    SetFloatParameter(mEffect, "gOneOverFogEndMinusStart", 1.0f / (gFogEnd - gFogStart));
    SetFloatParameter(mEffect, "gFogEnd", gFogEnd);
    handle = mEffect->GetParameterByName(nullptr, "gLightCube");
    if (handle != nullptr)
    {
        mEffect->SetTexture(handle, gEnvMap);
    }
    SetVectorParameter(mEffect, "gViewPosition", gViewPosition, 1.0f);
    handle = mEffect->GetParameterByName(nullptr, "gLightVector");
    if (handle != nullptr)
    {
        // The shared light direction is normalised in place, so later readers of the global see
        // the unit vector too, but this happens only for effects that declare gLightVector.
        const float length = FastSqrt(gLightDirection[0] * gLightDirection[0] +
                                      gLightDirection[1] * gLightDirection[1] +
                                      gLightDirection[2] * gLightDirection[2]);
        // A zero direction has no unit form and is passed on as it is instead of being divided by
        // zero.
        if (length != 0.0f)
        {
            for (float& c : gLightDirection)
            {
                c /= length;
            }
        }
        // The global points the way the light travels and the shader gets the way back to it: (0,
        // -2, 0) is stored as (0, -1, 0) and sent as (0, 1, 0).
        const float toLight[3] = {-gLightDirection[0], -gLightDirection[1], -gLightDirection[2]};
        SetVectorParameter(mEffect, "gLightVector", toLight, 1.0f);
    }
    SetVectorParameter(mEffect, "gLightColour", gLightColour, 1.0f);
    SetVectorParameter(mEffect, "gFillLightColour", gFillLightColour, 1.0f);
    SetVectorParameter(mEffect, "gAmbient", gAmbientColour, 1.0f);
}
