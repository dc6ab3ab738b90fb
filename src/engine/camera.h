// CVCamera: an eye in the world. The scene render builds its view matrix from position,
// direction and up vector, and gives the device the perspective projection of its field of view
// (or the override matrix, when one is set); the record keeps both matrices as last built.
#pragma once

#include "platform/d3dx9/d3dx9math.h"

constexpr float CAMERA_DEFAULT_FIELD_OF_VIEW = 20.0f;
constexpr float CAMERA_DEFAULT_NEAR = 5.0f;
constexpr float CAMERA_DEFAULT_FAR = 4096.0f;

class CVCamera
{
public:
    CVCamera();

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
