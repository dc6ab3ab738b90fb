// The light globals with the values they hold until a lighting set-up first runs.
#include "engine/lights.h"

// Holds the light state as plain shared data, with no code to guard or update it. The world light
// starts white, over half-grey ambient and with a black fill light.
float gLightDirection[LIGHT_VECTOR_SIZE] = {0.0f, 1.0f, 0.0f};
float gLightColour[LIGHT_VECTOR_SIZE] = {1.0f, 1.0f, 1.0f};
float gAmbientColour[LIGHT_VECTOR_SIZE] = {0.5f, 0.5f, 0.5f};
float gFillLightColour[LIGHT_VECTOR_SIZE] = {0.0f, 0.0f, 0.0f};
float gViewPosition[LIGHT_VECTOR_SIZE] = {0.0f, 0.0f, 0.0f};
IDirect3DCubeTexture9* gEnvMap = nullptr;
IDirect3DCubeTexture9* gStaticEnvMap = nullptr;

// Not of unit length: (1, 1, -1) measures about 1.73.
float gSquadLightDirection[LIGHT_VECTOR_SIZE] = {1.0f, 1.0f, -1.0f};
float gSquadLightColour[LIGHT_VECTOR_SIZE] = {1.0f, 1.0f, 1.0f};
float gSquadFillLightColour[LIGHT_VECTOR_SIZE] = {1.0f, 1.0f, 1.0f};
float gSquadAmbientColour[LIGHT_VECTOR_SIZE] = {0.25f, 0.25f, 0.25f};
u32 gSquadAmbient = 0;
s32 gSquadLightIndex = -1;
