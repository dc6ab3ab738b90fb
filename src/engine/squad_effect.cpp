// The squad effect's loading and per-frame constants, and the states around a squad pass
// (CVDevice::BeginFrameStates and CVDevice::EndFrameStates).
#include "engine/squad_effect.h"

#include "engine/device.h"
#include "engine/lights.h"
#include "engine/render_device.h"
#include "engine/scene.h"
#include "engine/squad_poses.h"
#include "kernel/fast_math.h"
#include "kernel/report.h"

#include <cstring>

// Owns the shared squad effect and its handle table, and sets the device up around a squad pass. A
// load replaces the effect and looks up its techniques and parameters by name into the table; the
// per-frame constants are then sent through those handles. BeginFrameStates reads the device's
// view and projection through SetSquadShaderConstants, so the camera must be set before it. Each
// begin needs its matching end, which closes the pose pass and puts the lights back.
ID3DXEffect* gSquadEffect = nullptr;
TSquadEffectHandles gSquadEffectHandles = {};
float gSquadMipBias = 0.0f;
float gSquadViewPosition[3] = {0.0f, 0.0f, 0.0f};
D3DXMATRIX gSkinMatrices[SQUAD_ADDON_COPIES];
D3DXVECTOR4 gTweakVectors[SQUAD_ADDON_COPIES] = {};

namespace
{
// The copies start in place.
const bool gSkinMatricesSet = []
{
    // Static storage starts as zeros, which as a matrix would collapse a copy to a point. The flag
    // exists only to run this loop at static initialisation; the matrices are defined above it and
    // so are ready by then.
    for (D3DXMATRIX& matrix : gSkinMatrices)
    {
        D3DXMatrixIdentity(&matrix);
    }
    return true;
}();

// A row ties an effect name to the field that receives its handle, so one loop can fill the whole
// table. The message's %s takes the effect's file name.
struct TRequiredTechnique
{
    const char* name;
    D3DXHANDLE TSquadEffectHandles::*handle;
    const char* message;
};

// Looked up in this order; each one missing stops the program.
const TRequiredTechnique REQUIRED_TECHNIQUES[] = {
    {"NormalMapped", &TSquadEffectHandles::mNormalMappedTechnique,
     "Failed to find NormalMapped technique in %s"},
    {"Default", &TSquadEffectHandles::mDefaultTechnique, "Failed to find Default technique in %s"},
    {"Low", &TSquadEffectHandles::mLowTechnique, "Failed to find Low technique in %s"},
    {"Skin", &TSquadEffectHandles::mSkinTechnique, "Failed to find Skin technique in %s"},
    {"AddonLow", &TSquadEffectHandles::mAddonLowTechnique,
     "Failed to find AddonLow technique in %s"},
    {"AddonDefault", &TSquadEffectHandles::mAddonDefaultTechniques,
     "Failed to find mAddonDefaultTechniques technique in %s"},
    {"AddonNormal", &TSquadEffectHandles::mAddonNormalTechniques,
     "Failed to find mAddonNormalTechniques technique in %s"},
    {"AddonShadow", &TSquadEffectHandles::mAddonShadowTechniques,
     "Failed to find mAddonShadowTechniques technique in %s"},
};

// These have no message, because a missing parameter is accepted and leaves its handle null.
struct TNamedParameter
{
    const char* name;
    D3DXHANDLE TSquadEffectHandles::*handle;
};

const TNamedParameter PARAMETERS[] = {
    {"gWorldMatrix", &TSquadEffectHandles::mWorldMatrix},
    {"gViewDepthProj", &TSquadEffectHandles::mViewDepthProj},
    {"gOneOverFogEndMinusStart", &TSquadEffectHandles::mOneOverFogEndMinusStart},
    {"gFogEnd", &TSquadEffectHandles::mFogEnd},
    {"gLightCube", &TSquadEffectHandles::mLightCube},
    {"gViewPosition", &TSquadEffectHandles::mViewPosition},
    {"gLightVector", &TSquadEffectHandles::mLightVector},
    {"gLightColour", &TSquadEffectHandles::mLightColour},
    {"gFillLightColour", &TSquadEffectHandles::mFillLightColour},
    {"gAmbient", &TSquadEffectHandles::mAmbient},
    {"gTexture0", &TSquadEffectHandles::mTexture0},
    {"gControlTexture", &TSquadEffectHandles::mControlTexture},
    {"gNormalMap", &TSquadEffectHandles::mNormalMap},
    {"gSkinMatrix", &TSquadEffectHandles::mSkinMatrix},
    {"gTweakArray", &TSquadEffectHandles::mTweakArray},
    {"gShadowMatrix", &TSquadEffectHandles::mShadowMatrix},
};

// Direct3D takes the mip bias as a DWORD holding the float's bits: 1.0 must go in as 0x3F800000,
// where a plain cast would pass 1.
DWORD FloatBits(float value)
{
    DWORD bits = 0;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

void SetColour(D3DXHANDLE handle, const float* rgb)
{
    const D3DXVECTOR4 value(rgb[0], rgb[1], rgb[2], 1.0f);
    gSquadEffect->SetVector(handle, &value);
}
} // namespace

bool SquadEffectDraws()
{
    return gSquadEffect != nullptr && !gEngineNoShaders;
}

void LoadSquadEffect(const char* fileName)
{
    CVDevice* device = CVDevice::GetSystemDevice();
    if (gSquadEffect != nullptr)
    {
        // The old effect is handed back while the pointer still names it. Its handles mean nothing
        // to another effect, so the table is cleared too.
        device->RemoveEffect(gSquadEffect);
    }
    gSquadEffect = nullptr;
    gSquadEffectHandles = {};
    if (fileName == nullptr)
    {
        return;
    }
    if (!device->LoadEngineEffect(fileName, 0, &gSquadEffect))
    {
        return;
    }
    for (const TRequiredTechnique& technique : REQUIRED_TECHNIQUES)
    {
        D3DXHANDLE handle = gSquadEffect->GetTechniqueByName(technique.name);
        if (handle == nullptr)
        {
            FatalError(technique.message, fileName);
        }
        // The member access binds tighter than the pointer-to-member operator, so this writes the
        // field that technique.handle selects.
        gSquadEffectHandles.*technique.handle = handle;
    }
    D3DXHANDLE mShadowColourHandle = gSquadEffect->GetParameterByName(nullptr, "gShadowColour");
    VASSERT(mShadowColourHandle != NULL && "Could not find gShadowColour");
    gSquadEffectHandles.mShadowColourHandle = mShadowColourHandle;
    for (const TNamedParameter& parameter : PARAMETERS)
    {
        gSquadEffectHandles.*parameter.handle =
            gSquadEffect->GetParameterByName(nullptr, parameter.name);
    }
}

void SetSquadShaderConstants()
{
    // Only the effect is tested, not gEngineNoShaders, so the constants are also sent while
    // shaders are switched off.
    if (gSquadEffect == nullptr)
    {
        return;
    }
    const TSquadEffectHandles& h = gSquadEffectHandles;
    IDirect3DDevice9* d3d = CVDevice::GetSystemDevice()->mD3DDevice;
    D3DXMATRIX view;
    D3DXMATRIX projection;
    d3d->GetTransform(D3DTS_VIEW, &view);
    d3d->GetTransform(D3DTS_PROJECTION, &projection);
    D3DXMATRIX viewProjection;
    D3DXMatrixMultiply(&viewProjection, &view, &projection);
    // The parameter gets view times projection without a world part, in keeping with the identity
    // world transform of the pass.
    gSquadEffect->SetMatrix(h.mWorldMatrix, &viewProjection);
    // The view matrix's third column, dotted with (x, y, z, 1), gives the depth from the camera.
    // For an unturned camera at z = -10 it is (0, 0, 1, 10), so a point at z = 5 lies at depth 15.
    const D3DXVECTOR4 depth(view._13, view._23, view._33, view._43);
    gSquadEffect->SetVector(h.mViewDepthProj, &depth);
    // Dividing here once spares a division later: a fog from 100 to 500 gives 0.0025. The two
    // distances must differ.
    gSquadEffect->SetFloat(h.mOneOverFogEndMinusStart, 1.0f / (gSquadFogEnd - gSquadFogStart));
    gSquadEffect->SetFloat(h.mFogEnd, gSquadFogEnd);
    gSquadEffect->SetTexture(h.mLightCube, gEnvMap);
    SetColour(h.mViewPosition, gSquadViewPosition);
    // The global itself is kept normalised.
    const float length = Length3(gSquadLightDirection);
    // A zero direction is left alone, as it cannot be normalised. (0, -2, 0) becomes (0, -1, 0),
    // and the effect gets the opposite, (0, 1, 0), pointing to the light.
    if (length != 0.0f)
    {
        for (float& component : gSquadLightDirection)
        {
            component /= length;
        }
    }
    const D3DXVECTOR4 toLight(-gSquadLightDirection[0], -gSquadLightDirection[1],
                              -gSquadLightDirection[2], 1.0f);
    gSquadEffect->SetVector(h.mLightVector, &toLight);
    SetColour(h.mLightColour, gSquadLightColour);
    SetColour(h.mFillLightColour, gSquadFillLightColour);
    SetColour(h.mAmbient, gSquadAmbientColour);
}

void CVDevice::BeginFrameStates()
{
    gSquadPoses.BeginPass();
    if (!gFogOn && gRenderScene != nullptr && gRenderScene->mFog)
    {
        mD3DDevice->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
        mD3DDevice->SetRenderState(D3DRS_FOGENABLE, TRUE);
    }
    SetLighting(true);
    // An index of -1 means there is no squad light; light 0 and the ambient colour then stay as
    // they are, here and in EndFrameStates.
    if (gSquadLightIndex != -1)
    {
        mD3DDevice->LightEnable(0, FALSE);
        mD3DDevice->LightEnable(static_cast<DWORD>(gSquadLightIndex), TRUE);
        mD3DDevice->SetRenderState(D3DRS_AMBIENT, gSquadAmbient);
    }
    mD3DDevice->SetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, FloatBits(gSquadMipBias));
    mD3DDevice->SetTransform(D3DTS_WORLD, &gIdentityMatrix);
    SetSquadShaderConstants();
}

void CVDevice::EndFrameStates()
{
    mD3DDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    mD3DDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    mD3DDevice->SetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, FloatBits(mTextureLODBias));
    if (gSquadLightIndex != -1)
    {
        mD3DDevice->LightEnable(0, TRUE);
        mD3DDevice->LightEnable(static_cast<DWORD>(gSquadLightIndex), FALSE);
        mD3DDevice->SetRenderState(D3DRS_AMBIENT, mAmbientColour);
    }
    // Shaders left bound by the squad draws would otherwise override the fixed-function pipeline
    // in whatever draws next.
    mD3DDevice->SetVertexShader(nullptr);
    mD3DDevice->SetPixelShader(nullptr);
    gSquadPoses.EndPass();
}
