// Scene records and the frame-render globals' start values.
#include "engine/scene.h"

CVScene* gRenderScene = nullptr;
CVDevice* gRenderDevice = nullptr;
CVCamera* gRenderCamera = nullptr;
CVFrameTree* gRenderRootFrame = nullptr;
u8 gFogOn = 0;
float gFogStart = FOG_START_BEFORE_FIRST_SCENE;
float gFogEnd = FOG_END_BEFORE_FIRST_SCENE;
float gSquadFogStart = 0.0f;
float gSquadFogEnd = 0.0f;
const D3DXMATRIX gIdentityMatrix(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f,
                                 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);

CVScene::CVScene(u32 x, u32 y, u32 width, u32 height, u32 clearColour)
    : mClear(1), mFog(0), mFogColour(SCENE_DEFAULT_FOG_COLOUR), mFogStart(0.0f),
      mFogEnd(1.0f), mViewport{x, y, width, height}, mClearColour(clearColour)
{
}

void CVScene::Release()
{
    delete[] mFrames.mArray;
    mFrames.mArray = nullptr;
    mFrames.mArrayCapacity = 0;
    mFrames.mArrayCount = 0;
    for (u32& value : mViewport)
    {
        value = 0;
    }
    mClearColour = SCENE_RELEASED_CLEAR_COLOUR;
}
