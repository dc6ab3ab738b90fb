// The camera's defaults, its view matrix and its projection.
#include "engine/camera.h"

#include "engine/device.h"
#include "kernel/fast_math.h"

namespace
{
// Divides the vector by its length, unless the length is 0.
void NormaliseUnlessZero(D3DXVECTOR3* v)
{
    const float length = Length3(&v->x);
    if (length != 0.0f)
    {
        v->x /= length;
        v->y /= length;
        v->z /= length;
    }
}

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
} // namespace

CVCamera::CVCamera()
    : mFieldOfView(CAMERA_DEFAULT_FIELD_OF_VIEW), mNear(CAMERA_DEFAULT_NEAR),
      mFar(CAMERA_DEFAULT_FAR), mPosition(0.0f, 0.0f, 0.0f), mDirection(0.0f, 0.0f, 1.0f),
      mUp(0.0f, 1.0f, 0.0f), mProjectionOverride(nullptr)
{
    D3DXMatrixIdentity(&mView);
    D3DXMatrixIdentity(&mProjection);
}

// The matrix is written row by row, so the three axes stand in its columns and the last row moves
// the position to the origin. With the default axes and a position of (0, 0, -10), right is (1, 0,
// 0), up is (0, 1, 0) and the last row is (0, 0, 10, 1): the world's origin lies 10 in front of
// the eye.
void CVCamera::BuildViewMatrix()
{
    D3DXVECTOR3 right;
    D3DXVECTOR3 up;
    // A copy, so that normalising it leaves mDirection at the length its owner gave it.
    D3DXVECTOR3 direction = mDirection;
    D3DXVec3Cross(&right, &mUp, &direction);
    D3DXVec3Cross(&up, &direction, &right);
    NormaliseUnlessZero(&right);
    NormaliseUnlessZero(&up);
    NormaliseUnlessZero(&direction);
    mView = D3DXMATRIX(right.x, up.x, direction.x, 0.0f, right.y, up.y, direction.y, 0.0f, right.z,
                       up.z, direction.z, 0.0f, -Dot(mPosition, right), -Dot(mPosition, up),
                       -Dot(mPosition, direction), 1.0f);
}

void CVCamera::SetProjection(u32 width, u32 height, D3DXMATRIX* out, CVDevice* device)
{
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // Width and height are both divisors, so neither may be 0. The default field of view of 20 at
    // 800 x 600 gives 20 x 600 x 2 / 800 = 30 degrees vertically.
    D3DXMatrixPerspectiveFovLH(out, mFieldOfView * h * 2.0f / w * CAMERA_DEGREES_TO_RADIANS, w / h,
                               mNear, mFar);
    const D3DXMATRIX* given = mProjectionOverride != nullptr ? mProjectionOverride : out;
    device->mD3DDevice->SetTransform(D3DTS_PROJECTION, given);
    mProjection = *given;
}
