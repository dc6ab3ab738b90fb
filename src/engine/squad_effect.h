// The squad effect and the squad pass. All render squads share one effect, gSquadEffect, with
// eight named techniques: "Default", "Low" and "NormalMapped" for the bodies, "AddonDefault" and
// "AddonNormal" for the weapons and shields (48 copies a draw, each placed by its own matrix of
// "gSkinMatrix" and texture offset of "gTweakArray"), "AddonShadow" for their shadows, and
// "Skin" and "AddonLow", which a squad effect must hold though nothing draws with them.
//
// A squad pass opens with CVDevice::BeginFrameStates (lighting on, the squad light in place of
// light 0, the squads' mip bias on sampler 0, an identity world transform, then the effect's
// per-frame constants: view x projection, fog, light, environment cube), draws its squads and
// closes with CVDevice::EndFrameStates, which puts back the device's light, ambient colour and
// mip bias and leaves standard blending and no shaders bound. Without the effect (not loaded,
// or gEngineNoShaders set) the squads draw with the fixed-function pipeline.
#pragma once

#include "kernel/types.h"
#include "platform/d3dx9/d3dx9effect.h"
#include "platform/d3dx9/d3dx9math.h"

// Copies an attachment draw places.
constexpr u32 SQUAD_ADDON_COPIES = 48;

// The techniques and parameters of the loaded effect (null before a load, and those the file
// lacks).
struct TSquadEffectHandles
{
    D3DXHANDLE mDefaultTechnique;
    D3DXHANDLE mNormalMappedTechnique;
    D3DXHANDLE mLowTechnique;
    D3DXHANDLE mSkinTechnique;
    D3DXHANDLE mAddonLowTechnique;
    D3DXHANDLE mAddonDefaultTechniques;
    D3DXHANDLE mAddonNormalTechniques;
    D3DXHANDLE mAddonShadowTechniques;
    D3DXHANDLE mShadowColourHandle;
    // Set per frame.
    D3DXHANDLE mWorldMatrix;
    D3DXHANDLE mViewDepthProj;
    D3DXHANDLE mOneOverFogEndMinusStart;
    D3DXHANDLE mFogEnd;
    D3DXHANDLE mLightCube;
    D3DXHANDLE mViewPosition;
    D3DXHANDLE mLightVector;
    D3DXHANDLE mLightColour;
    D3DXHANDLE mFillLightColour;
    D3DXHANDLE mAmbient;
    // Set per batch.
    D3DXHANDLE mTexture0;
    D3DXHANDLE mControlTexture;
    D3DXHANDLE mNormalMap;
    D3DXHANDLE mSkinMatrix;
    D3DXHANDLE mTweakArray;
    D3DXHANDLE mShadowMatrix;
};

extern ID3DXEffect* gSquadEffect;
extern TSquadEffectHandles gSquadEffectHandles;

// The mip bias of the squad pass on sampler 0 (the squad manager sets -1.7) and the camera
// position the effect lights from (the UI manager's 3-D view set-up writes it).
extern float gSquadMipBias;
extern float gSquadViewPosition[3];

// The per-copy values of the attachment draws: a world matrix (identity at start-up) and the
// texture offsets and height (zero at start-up) of each copy.
extern D3DXMATRIX gSkinMatrices[SQUAD_ADDON_COPIES];
extern D3DXVECTOR4 gTweakVectors[SQUAD_ADDON_COPIES];

// Unloads the effect, then loads the file unless fileName is null. A file that does not compile
// is logged and leaves the squads on the fixed-function path; a compiled effect that lacks a
// technique or "gShadowColour" stops the program.
void LoadSquadEffect(const char* fileName);
// The effect's per-frame constants; nothing while no effect is loaded.
void SetSquadShaderConstants();
// The effect draws the squad pass: it is loaded and shaders are on.
bool SquadEffectDraws();
