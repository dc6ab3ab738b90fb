// The camera's defaults: at the origin, looking along +z with y up.
#include "engine/camera.h"

CVCamera::CVCamera()
    : mFieldOfView(CAMERA_DEFAULT_FIELD_OF_VIEW), mNear(CAMERA_DEFAULT_NEAR),
      mFar(CAMERA_DEFAULT_FAR), mPosition(0.0f, 0.0f, 0.0f), mDirection(0.0f, 0.0f, 1.0f),
      mUp(0.0f, 1.0f, 0.0f), mProjectionOverride(nullptr)
{
    D3DXMatrixIdentity(&mView);
    D3DXMatrixIdentity(&mProjection);
}
