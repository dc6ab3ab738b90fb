// The light the engine's effects read, as globals the lighting set-up of a screen writes (the
// battle's and the army list's): the world light for models, the squad light for the squad pass.
// The device's own ambient colour (CVDevice::mAmbientColour) and its Direct3D lights 0 and 1 are
// written by the same set-up; these copies are what shader constants are made from.
#pragma once

#include "kernel/types.h"

class IDirect3DCubeTexture9;

constexpr u32 LIGHT_VECTOR_SIZE = 3;

// The world light, read by the model effects.
extern float gLightDirection[LIGHT_VECTOR_SIZE];
extern float gLightColour[LIGHT_VECTOR_SIZE];
extern float gAmbientColour[LIGHT_VECTOR_SIZE];
extern float gFillLightColour[LIGHT_VECTOR_SIZE];

// The camera position the battle view writes each frame, and the environment cube that model and
// squad effects receive as "gLightCube" (null until the squad manager or a battle sets one), and
// the static cube it normally is: the squad manager's, then the one loaded for a battle map.
extern float gViewPosition[LIGHT_VECTOR_SIZE];
extern IDirect3DCubeTexture9* gEnvMap;
extern IDirect3DCubeTexture9* gStaticEnvMap;

// The squad light, read by the squad pass.
extern float gSquadLightDirection[LIGHT_VECTOR_SIZE];
extern float gSquadLightColour[LIGHT_VECTOR_SIZE];
extern float gSquadFillLightColour[LIGHT_VECTOR_SIZE];
extern float gSquadAmbientColour[LIGHT_VECTOR_SIZE];
// 0x00RRGGBB ambient of the squad pass, and the device light it uses (-1: none, the squads are
// lit like the world).
extern u32 gSquadAmbient;
extern s32 gSquadLightIndex;
