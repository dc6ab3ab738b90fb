// CVScene: one view drawn into the back buffer: its viewport and clear colour, its fog, and the
// list of frames to draw this frame (filled from the frame tree, emptied by the render). With it
// are the frame-render globals: while a scene renders they name the scene, device, camera and
// root frame in use and the fog state, for the meshes, models, squads and layers drawn inside
// it. They keep their values after the render; passes that draw outside a scene set and restore
// them themselves.
#pragma once

#include "kernel/kernel_array.h"
#include "kernel/types.h"
#include "platform/d3dx9/d3dx9math.h"

class CVCamera;
class CVDevice;
class CVFrame;
class CVFrameTree;

constexpr u32 SCENE_DEFAULT_FOG_COLOUR = 0xFFFFFFFF;
// The clear colour of a released scene: a colour no frame is meant to show.
constexpr u32 SCENE_RELEASED_CLEAR_COLOUR = 0x00FF00FF;

class CVScene
{
public:
    CVScene(u32 x, u32 y, u32 width, u32 height, u32 clearColour);
    CVScene(const CVScene&) = delete;
    CVScene& operator=(const CVScene&) = delete;

    // Frees the frame list's storage, zeroes the viewport, sets the released clear colour.
    void Release();

    // One frame, under the device lock: the frame-render globals, the camera's view, the
    // viewport, the clear, the projection, the standard states and the fog; then inside the
    // Direct3D scene the pre-render callbacks, the listed frames, the squad stage and the
    // post-render callbacks. While the device is lost nothing happens: the lock is not taken
    // and the frame list keeps its frames.
    void Render(CVCamera* camera, CVFrameTree* rootFrame);
    // Draws the listed frames in order (mesh first, then Granny model, under the frame's world
    // matrix) and empties the list.
    void RenderFrames();
    // The fog states from the scene's fog fields, and the fog copies for the shader users.
    void ApplyFog();

    u8 mClear; // clear target and depth at the start of the render
    u8 mFog;   // apply linear fog
    u32 mFogColour;
    float mFogStart;
    float mFogEnd;
    u32 mViewport[4]; // x, y, width, height in pixels
    u32 mClearColour;
    KernelArray<CVFrame*> mFrames;
};

// Fog distances of the shader users until the first scene applies its fog.
constexpr float FOG_START_BEFORE_FIRST_SCENE = 1000.0f;
constexpr float FOG_END_BEFORE_FIRST_SCENE = 10000.0f;

extern CVScene* gRenderScene;
extern CVDevice* gRenderDevice;
extern CVCamera* gRenderCamera;
extern CVFrameTree* gRenderRootFrame;
// The fog states are on; renderers that switch fog off for a material switch it back on.
extern u8 gFogOn;
extern float gFogStart;
extern float gFogEnd;
extern float gSquadFogStart;
extern float gSquadFogEnd;
// Set as the world transform by passes that draw in world space.
extern const D3DXMATRIX gIdentityMatrix;
// The frame's view x projection matrix, which the battle view sets each frame while battles are
// drawn as depth (the MovieDepthRender tweak); particles and blood take their grey from the
// clip-space depth under it. Identity until then.
extern D3DXMATRIX gDepthMatrix;
