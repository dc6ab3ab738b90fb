// CRain: rain falling round the camera, 2048 drops in a box 2000 world units across under it,
// each a thin streak 200 units high turned across the line of sight and fading toward its top.
// The battle view makes it when the scenario or a battle script asks for rain, moves it each UI
// tick (Update) and draws it in its world pass (Render). Drops keep world heights; only their x
// and z follow the camera. The drops draw from the shared cosmetic generator gRandomSeed.
#pragma once

#include "engine/custom_render_voxtar.h"
#include "kernel/types.h"

class CVDevice;
class IDirect3DVertexBuffer9;

constexpr u32 RAIN_DROPS = 2048;
constexpr u32 RAIN_VERTEX_SIZE = 16;
constexpr float RAIN_SPREAD = 1000.0f;
constexpr float RAIN_TOP = 3500.0f;
constexpr float RAIN_BOTTOM = -400.0f;
constexpr float RAIN_FALL = 64.0f;
constexpr float RAIN_STREAK_HEIGHT = 200.0f;
constexpr float RAIN_HALF_WIDTH = 0.6f;

struct TRainDrop
{
    float x; // offset from the centre
    float y; // world height
    float z;
};

class CRain : public CVCustomRenderVoxtar
{
public:
    // centre: the camera position (x and z are used); yaw: the camera yaw in degrees.
    CRain(CVDevice* device, const float* centre, const float* yaw);
    ~CRain() override;
    CRain(const CRain&) = delete;
    CRain& operator=(const CRain&) = delete;

    void Update();
    void Render() override;

    CVDevice* mDevice;
    const float* mCentre;
    const float* mYaw;
    TRainDrop mDrops[RAIN_DROPS];
    IDirect3DVertexBuffer9* mVertexBuffer = nullptr;
    float mSpread = RAIN_SPREAD;

private:
    void Scatter(TRainDrop* drop);
    bool Fill();
};
