// The GL adapter's device. Its OpenGL drawing is not in yet: until it is, the adapter refuses
// to come up with D3DERR_NOTAVAILABLE, so callers see a failed creation rather than a device
// that draws nothing.
#include "platform/d3d9/direct3d.h"
#include "platform/d3d9/state_device.h"

namespace
{
class CGLDevice : public CStateDevice
{
public:
    using CStateDevice::CStateDevice;

protected:
    HRESULT AdapterInit() override { return D3DERR_NOTAVAILABLE; }
};
} // namespace

CStateDevice* NewGLDevice(CDirect3D9* direct3D, DWORD behaviorFlags,
                          const D3DPRESENT_PARAMETERS& parameters)
{
    return new CGLDevice(direct3D, eD3D9AdapterGL, behaviorFlags, parameters);
}
