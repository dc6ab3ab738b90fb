// CVCamera: an eye in the world. The scene render builds its view matrix from position,
// direction and up vector, and gives the device the perspective projection of its field of view
// (or the override matrix, when one is set); the record keeps both matrices as last built.
#pragma once

#include "kernel/types.h"
#include "platform/d3dx9/d3dx9math.h"

class CVDevice;

constexpr float CAMERA_DEFAULT_FIELD_OF_VIEW = 20.0f;
constexpr float CAMERA_DEFAULT_NEAR = 5.0f;
constexpr float CAMERA_DEFAULT_FAR = 4096.0f;
// Degrees to radians in single precision, as the projection converts its angle.
constexpr float CAMERA_DEGREES_TO_RADIANS = 0.0174533f;

class CVCamera
{
public:
    CVCamera();

    // The left-handed view along the direction: right = up x direction, up' = direction x
    // right, each axis normalised unless it is zero (a direction parallel to the up vector gives
    // a degenerate view, which nothing stops).
    void BuildViewMatrix();
    // Writes the perspective of the field of view for a width x height view into out: vertical
    // angle = field of view x height x 2 / width degrees, aspect width / height, the camera's
    // near and far. The device's projection and mProjection take the override when one is set,
    // else that perspective.
    void SetProjection(u32 width, u32 height, D3DXMATRIX* out, CVDevice* device);

    float mFieldOfView; // degrees; the vertical angle used is 2 x this x height / width
    float mNear;
    float mFar;
    D3DXVECTOR3 mPosition;
    D3DXVECTOR3 mDirection; // viewing direction, not a target point
    D3DXVECTOR3 mUp;
    D3DXMATRIX mView;
    D3DXMATRIX mProjection;          // the projection last given to the device
    D3DXMATRIX* mProjectionOverride; // given to the device instead of the perspective, when set
};
