// The Direct3D object of the stand-in: what the adapter reports (formats, modes, caps, from the
// configuration copied when it was made) and device creation, with the checks of the
// presentation parameters that Reset repeats.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_control.h"
#include "platform/types.h"

class CStateDevice;

class CDirect3D9 : public IDirect3D9
{
public:
    explicit CDirect3D9(const TD3D9Config& config);

    ULONG AddRef() override;
    ULONG Release() override;

    UINT GetAdapterCount() override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode,
                             D3DDISPLAYMODE* displayMode) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                            D3DFORMAT backBufferFormat, BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                              DWORD usage, D3DRESOURCETYPE resourceType,
                              D3DFORMAT checkFormat) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat,
                                   D3DFORMAT depthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override;

    const TD3D9Config& Config() const { return mConfig; }
    // Checks presentation parameters and fills in what Direct3D fills in (back-buffer count,
    // windowed size and format, the device window).
    HRESULT CheckPresentParameters(D3DPRESENT_PARAMETERS* parameters, HWND focusWindow) const;
    bool AcceptsRenderTarget(D3DFORMAT format) const;
    bool AcceptsDepthStencil(D3DFORMAT format) const;
    bool AcceptsTexture(D3DFORMAT format) const;

private:
    ~CDirect3D9() override = default;
    bool IsDisplayFormat(D3DFORMAT format) const;
    bool HasMode(UINT width, UINT height, UINT refreshRate, D3DFORMAT format) const;

    TD3D9Config mConfig;
    u32 mRefs = 1;
};

// Makes the device of the GL adapter (gl_device.cpp).
CStateDevice* NewGLDevice(CDirect3D9* direct3D, DWORD behaviorFlags,
                          const D3DPRESENT_PARAMETERS& parameters);
