// Creating and presenting a Direct3D 9 device (d3d9.h): adapters, creation flags, device types,
// swap effects, presentation parameters and display modes, and the capabilities this system
// reads or reports.
#pragma once

#include "platform/d3d9/d3d9_records.h"
#include "platform/win32/win32_types.h"

#include <cstdint>

// ---- Device creation and presentation ----

constexpr UINT D3D_SDK_VERSION = 32;
constexpr UINT D3DADAPTER_DEFAULT = 0;

constexpr DWORD D3DCREATE_FPU_PRESERVE = 0x2;
constexpr DWORD D3DCREATE_MULTITHREADED = 0x4;
constexpr DWORD D3DCREATE_PUREDEVICE = 0x10;
// Direct3D 9 expects one of the three vertex-processing bits (0x20, 0x40, 0x80) at device
// creation; the other creation flags are combined with it.
constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;

enum D3DDEVTYPE : uint32_t
{
    D3DDEVTYPE_HAL = 1,
    D3DDEVTYPE_REF = 2,
    D3DDEVTYPE_SW = 3,
    D3DDEVTYPE_NULLREF = 4,
};

enum D3DSWAPEFFECT : uint32_t
{
    D3DSWAPEFFECT_DISCARD = 1,
    D3DSWAPEFFECT_FLIP = 2,
    D3DSWAPEFFECT_COPY = 3,
};

constexpr DWORD D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x1;
constexpr DWORD D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL = 0x2;

constexpr UINT D3DPRESENT_RATE_DEFAULT = 0;
// Zero has no bit to test for, so a mask of supported intervals can show ONE, TWO and IMMEDIATE
// but not this one.
constexpr UINT D3DPRESENT_INTERVAL_DEFAULT = 0;
constexpr UINT D3DPRESENT_INTERVAL_ONE = 0x1;
constexpr UINT D3DPRESENT_INTERVAL_TWO = 0x2;
constexpr UINT D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

// AutoDepthStencilFormat counts only while EnableAutoDepthStencil is nonzero, and Direct3D 9 wants
// a refresh rate of 0 for a windowed device.
struct D3DPRESENT_PARAMETERS
{
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT PresentationInterval;
};

// The field order matters to positional initialisers: {1024, 768, 60, D3DFMT_X8R8G8B8} gives
// width, height, refresh rate, format.
struct D3DDISPLAYMODE
{
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
};

// ---- Capabilities (the fields this system reads or reports) ----

#define D3DVS_VERSION(major, minor) (0xFFFE0000u | ((major) << 8) | (minor))
// The high word tells pixel (0xFFFF) from vertex (0xFFFE) versions, so compare only versions of
// one kind: 2.0 is 0xFFFF0200, below 3.0 at 0xFFFF0300.
#define D3DPS_VERSION(major, minor) (0xFFFF0000u | ((major) << 8) | (minor))
// The mask drops the high word: 0xFFFF0300 shifted right by 8 is 0xFFFF03, which leaves 3.
#define D3DSHADER_VERSION_MAJOR(version) (((version) >> 8) & 0xFF)
#define D3DSHADER_VERSION_MINOR(version) ((version)&0xFF)

constexpr DWORD D3DPTEXTURECAPS_PERSPECTIVE = 0x1;
constexpr DWORD D3DPTEXTURECAPS_POW2 = 0x2;
constexpr DWORD D3DPTEXTURECAPS_ALPHA = 0x4;
constexpr DWORD D3DPTEXTURECAPS_SQUAREONLY = 0x20;
// Read together with POW2: both bits set mean other sizes work under restrictions, POW2 alone
// means powers of two only, and neither means no such limit.
constexpr DWORD D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x100;
constexpr DWORD D3DPTEXTURECAPS_MIPMAP = 0x4000;
constexpr DWORD D3DPTEXTURECAPS_CUBEMAP = 0x10000;

constexpr DWORD D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000;

// This is a subset of Direct3D's own structure, so its layout differs and fields must be reached
// by name. Value-initialised, it reports no capabilities and a DeviceType of 0, which is no
// enumerator.
struct D3DCAPS9
{
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD Caps;
    DWORD Caps2;
    DWORD Caps3;
    DWORD PresentationIntervals;
    DWORD DevCaps;
    DWORD TextureCaps;
    DWORD TextureFilterCaps;
    DWORD TextureAddressCaps;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
    DWORD MaxTextureAspectRatio;
    DWORD MaxAnisotropy;
    DWORD MaxActiveLights;
    DWORD MaxUserClipPlanes;
    DWORD MaxPrimitiveCount;
    DWORD MaxVertexIndex;
    DWORD MaxStreams;
    DWORD MaxStreamStride;
    DWORD VertexShaderVersion;
    DWORD MaxVertexShaderConst;
    DWORD PixelShaderVersion;
    DWORD MaxTextureBlendStages;
    DWORD MaxSimultaneousTextures;
    DWORD NumSimultaneousRTs;
};

