// What tests (and the program's headless runs) control of the Direct3D stand-in: which adapter
// Direct3DCreate9 returns, what that adapter reports and accepts, failures to simulate, a lost
// device, and counters and pixels to read back.
//
// The configuration is copied into each Direct3D object when Direct3DCreate9 makes it, so a test
// sets it first. D3D9ResetConfig goes back to the default: the GL adapter reporting what the
// OpenGL 3.3 path supports. Both adapters obey the configuration the same way, so the engine's
// format choices can be tested on either.
//
// A lost device: D3D9ForceDeviceLost makes Present answer D3DERR_DEVICELOST and
// TestCooperativeLevel answer D3DERR_DEVICELOST for the given number of calls and then
// D3DERR_DEVICENOTRESET, until a Reset succeeds. Reset fails with D3DERR_DEVICELOST while
// failures set by D3D9SetResetFailures remain, and with D3DERR_INVALIDCALL while any default-pool
// resource (or a reference to the back buffer or the automatic depth surface) is still held.
// A successful Reset returns every state to its default, as Direct3D 9 does.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/types.h"

#include <vector>

enum eD3D9Adapter : u32
{
    eD3D9AdapterGL = 0,
    eD3D9AdapterNull = 1,
};

// A driver that runs its work on a thread of its own (Mesa's glthread) takes the calls queued
// for it a batch at a time, when the batch is full. A caller that works long between its draws
// (the processor's part of drawing a squad, say) would leave that thread idle with the draws
// already made waiting in the batch; the GL adapter hands the queued calls on once this long has
// passed since it last did.
constexpr u32 GL_HAND_OVER_MICROSECONDS = 1000;

struct TD3D9Config
{
    eD3D9Adapter adapter = eD3D9AdapterGL;
    // The desktop mode (GetAdapterDisplayMode; the format of windowed back buffers).
    D3DDISPLAYMODE desktopMode{1024, 768, 60, D3DFMT_X8R8G8B8};
    // Full-screen modes (EnumAdapterModes, and what a full-screen device may be created with).
    std::vector<D3DDISPLAYMODE> displayModes;
    // Formats a full-screen back buffer may have (CheckDeviceType, CreateDevice).
    std::vector<D3DFORMAT> backBufferFormats;
    // Depth-stencil formats (CheckDeviceFormat with D3DUSAGE_DEPTHSTENCIL; CheckDepthStencilMatch
    // accepts each of them with any accepted back-buffer or render-target format).
    std::vector<D3DFORMAT> depthStencilFormats;
    // Texture and cube-texture formats (CheckDeviceFormat with usage 0 or dynamic).
    std::vector<D3DFORMAT> textureFormats;
    // Formats of render-target textures and surfaces (D3DUSAGE_RENDERTARGET).
    std::vector<D3DFORMAT> renderTargetFormats;
    D3DCAPS9 caps{};
    // CreateDevice with D3DCREATE_HARDWARE_VERTEXPROCESSING fails with this result (D3D_OK: it
    // does not fail).
    HRESULT hardwareVertexProcessingResult = D3D_OK;
    // The time after which the GL adapter hands the calls it has queued on to the driver's
    // thread (GL_HAND_OVER_MICROSECONDS).
    u32 handOverMicroseconds = GL_HAND_OVER_MICROSECONDS;
    // The next this many CreateDevice calls fail with createDeviceResult.
    u32 createDeviceFailures = 0;
    HRESULT createDeviceResult = D3DERR_NOTAVAILABLE;
    // Direct3DCreate9 returns null.
    bool failDirect3DCreate = false;
    // Windowed back-buffer size when the device window is null or has no size (null adapter).
    UINT defaultWindowWidth = 640;
    UINT defaultWindowHeight = 480;
};

// The configuration of an adapter as it comes up by default.
TD3D9Config D3D9DefaultConfig(eD3D9Adapter adapter);
void D3D9SetConfig(const TD3D9Config& config);
const TD3D9Config& D3D9GetConfig();
// Back to D3D9DefaultConfig(eD3D9AdapterGL).
void D3D9ResetConfig();
// Shorthand: D3D9SetConfig(D3D9DefaultConfig(adapter)).
void D3D9SelectAdapter(eD3D9Adapter adapter);

// The primitives the GL adapter draws into one target before it flushes them to the driver: a
// part small enough that the rasteriser's threads start early, large enough that the parts'
// own cost (each a scene of its own for llvmpipe) stays small.
constexpr u32 GL_FLUSH_PRIMITIVES = 30000;

// The rasterising threads the program asks of Mesa's llvmpipe (LP_NUM_THREADS, unless the user
// set it) where the machine has more processors. llvmpipe wakes all its threads for every scene
// and waits at barriers for the slowest, and a battle frame hands it some two dozen scenes, half
// of them small (the bloom's chain, each waiting for the one before): on a shared 15-processor
// machine a battle frame took some 43 ms with 8 threads, 46 with 6, 46 with 10 and 52 with 15
// (medians of interleaved runs), the processor time of the frame falling too.
constexpr u32 GL_RASTER_THREADS = 8;

// The GL adapter uploads buffer bytes from memory in calls of at most this many: a driver that
// runs its work on a thread of its own (Mesa's glthread) copies an upload that small into its
// queue, where a larger one makes it finish everything queued before it first.
constexpr u32 GL_UPLOAD_PIECE_BYTES = 4096;

// The GL adapter draws through a viewport up to this many times the Direct3D one, about the same
// centre, with clip-space x and y scaled down by as much and the scissor on the Direct3D
// viewport: the same window coordinates and pixels, but a vertex up to (factor - 1) / 2
// viewports beside the view is inside GL's clip volume. A driver without a guard band of its
// own (llvmpipe, with a depth buffer) then clips only what lies farther out, where it clipped
// every triangle crossing an edge of the view. A power of two, so that the scaling is exact.
constexpr int GL_GUARD_BAND_FACTOR = 4;

// What a device has been asked to do since it was created.
struct TD3D9Counters
{
    u32 drawCalls = 0;     // draws that reached the adapter
    u32 primitives = 0;    // primitives in those draws
    u32 rejectedCalls = 0; // calls refused with D3DERR_INVALIDCALL
    u32 presents = 0;      // Present calls that showed a frame
    u32 clears = 0;
    u32 beginScenes = 0;
    u32 resets = 0; // successful Reset calls
    u32 failedResets = 0;
    u32 renderStateSets = 0;
    u32 textureSets = 0;
    u32 locks = 0; // successful locks of any resource
    // Bytes of buffer storage the adapter had its driver allocate for vertex and index buffers
    // (the GL adapter; the null adapter keeps only their memory).
    u64 bufferBytesAllocated = 0;
    // Times a discarding lock of a dynamic buffer had the GL adapter wait for the GPU to finish
    // the draws that read the storage it reuses.
    u32 bufferWaits = 0;
    // Times the GL adapter handed a long run of draws into one target on to the driver.
    u32 flushes = 0;
    // Times the GL adapter handed the calls queued for the driver's thread on to it.
    u32 handOvers = 0;
    // Times the GL adapter swapped the window's buffers to show a presented frame.
    u32 swaps = 0;
};

TD3D9Counters D3D9GetCounters(IDirect3DDevice9* device);

// Makes the device lost: Present and TestCooperativeLevel answer D3DERR_DEVICELOST, the latter
// lostAnswers times before it answers D3DERR_DEVICENOTRESET.
void D3D9ForceDeviceLost(IDirect3DDevice9* device, u32 lostAnswers = 1);
// Loses the adapter's context as a driver reset would: on the GL adapter the GL context and
// every GL object go, and the device answers as lost until it is Reset (after which managed
// resources are rebuilt from their memory); on the null adapter the same as
// D3D9ForceDeviceLost(device, 0).
void D3D9SimulateContextLoss(IDirect3DDevice9* device);
// The next count Reset calls fail with D3DERR_DEVICELOST (the device stays lost).
void D3D9SetResetFailures(IDirect3DDevice9* device, u32 count);
// The next count resource creations (textures, buffers, surfaces) fail with this result.
void D3D9FailCreations(IDirect3DDevice9* device, u32 count, HRESULT result);
// The next count locks of vertex buffers fail with this result, leaving the output pointer
// untouched.
void D3D9FailVertexBufferLocks(IDirect3DDevice9* device, u32 count, HRESULT result);
// Default-pool resources the caller still holds (what keeps Reset from succeeding).
u32 D3D9HeldDefaultPoolResources(IDirect3DDevice9* device);
// The behaviour flags and presentation parameters the device was created (or last reset) with.
DWORD D3D9GetBehaviorFlags(IDirect3DDevice9* device);
D3DPRESENT_PARAMETERS D3D9GetPresentParameters(IDirect3DDevice9* device);
// Which adapter made the device.
eD3D9Adapter D3D9GetDeviceAdapter(IDirect3DDevice9* device);
// Whether the device's presents wait for the display's refresh (on the GL adapter: windowed
// devices, and full-screen ones whose interval is not IMMEDIATE).
bool D3D9PresentsWaitForRefresh(IDirect3DDevice9* device);

// The lock history of a buffer, of a texture's level (cube textures: face x levels + level) or
// of a surface.
struct TD3D9LockInfo
{
    u32 lockCount = 0;   // successful locks so far
    DWORD lastFlags = 0; // flags of the last successful lock
    bool locked = false; // locked now
};

TD3D9LockInfo D3D9GetLockInfo(IDirect3DResource9* resource, UINT subresource = 0);

// The pixels of the current render target as 0xAARRGGBB values, row-major from the top row.
// False when there is no render target.
bool D3D9ReadRenderTarget(IDirect3DDevice9* device, std::vector<u32>* pixels, UINT* width,
                          UINT* height);
