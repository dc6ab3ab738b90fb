// CVDevice: the one render device of the engine. It owns the Direct3D object and device, the
// back-buffer and depth formats it chose, the device's capabilities, the vertex- and index-buffer
// stores (vertex_buffer_store.h, index_buffer_store.h), the nine vertex declarations
// (vertex_decs.h), the shared buffers of the squad renderer and the decal layers, the
// render-state cache, the reset registry of default-pool resources (reset_registry.h), the list
// of accepted texture formats (texture_format.h), the device lock and the eight callbacks the
// scene render runs. Everything reaches it through CVDevice::GetSystemDevice().
//
// Creation (CVDevice::Init) in full screen tries the back-buffer formats of the wanted depth in a
// fixed order, each with the first depth-stencil format the adapter pairs with it, and creates
// the device with hardware vertex processing, then software; a round that fails is made again
// from the start, at most DEVICE_CREATE_ROUNDS times. In a window it takes the desktop format and
// tries once. Any failure logs "Failed to set display mode\n" and puts gDeviceParams back to its
// default, which is how the caller learns of it (bits per pixel 0).
//
// The methods are grouped by what they serve: creation and teardown (device.cpp), states and
// materials (render_states.cpp), buffer ranges (device_buffers.cpp), presenting and the reset
// registry, texture formats and upload, the frame render and the squad pass in their own files.
#pragma once

#include "engine/reset_registry.h"
#include "kernel/kernel_array.h"
#include "kernel/types.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/sync.h"

class CVDevice;
class CVIndexBufferStore;
class CVSquad;
class CVTexture;
class CVVertexBufferStore;
class CVVertexDecs;
class ID3DXBuffer;
class ID3DXEffect;
class ID3DXEffectPool;
class ID3DXInclude;
struct D3DXMACRO;
struct D3DXVECTOR3;
struct TIndexRange;
struct TTextureFormat;
struct TVertexRange;

// The wanted display set-up. All zero is the default, and the state after a failed creation or
// a teardown.
struct TDeviceParams
{
    HWND window;
    u32 width;
    u32 height;
    u8 bitsPerPixel; // 16 or 32 in full screen
    u8 windowed;
    u8 stencil; // cleared when only a depth format without stencil is found
    u8 lockableBackBuffer;
    u8 multithreaded;
    u8 softwareVertexProcessing; // skip the hardware vertex-processing attempt
};

// The parameters in force.
extern TDeviceParams gDeviceParams;

typedef void (*TRenderCallback)(CVDevice* device);
// Draws one face of a cube map; called between BeginScene and EndScene.
typedef void (*TCubeMapCallback)(void* argument);

constexpr u32 RENDER_CALLBACK_SLOTS = 4;
constexpr u32 TEXTURE_STAGES = 8;
// Full-screen creation rounds before giving up.
constexpr u32 DEVICE_CREATE_ROUNDS = 4;

// The shared buffers made at start-up.
constexpr u32 QUAD_VERTEX_COUNT = 8912;
constexpr u32 QUAD_VERTEX_SIZE = 24;
constexpr DWORD QUAD_VERTEX_FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr u32 QUAD_COUNT = 2228;
constexpr u32 QUAD_INDEX_COUNT = QUAD_COUNT * 6;
constexpr u32 SQUAD_STREAM_VERTICES = 16384;
constexpr u32 SQUAD_STREAM_A_VERTEX_SIZE = 56;
// 16-bit indices of the squad bodies' culled batches: room for a few batches of the largest.
constexpr u32 SQUAD_INDEX_STREAM_INDICES = 1u << 18;
constexpr u32 SQUAD_STREAM_B_VERTEX_SIZE = 12;
constexpr DWORD SHARED_BUFFER_USAGE = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;

// Milliseconds the teardown waits after releasing Direct3D (tests shorten it).
constexpr u32 DEVICE_RELEASE_WAIT_MS = 1000;
extern u32 gDeviceReleaseWaitMs;

// The ambient light until the lighting set-up writes one: mid grey, as the light globals start.
constexpr u32 DEFAULT_AMBIENT_COLOUR = 0x00808080;

class CVDevice
{
public:
    // Copies the parameters into gDeviceParams and runs Init; a second device is an assertion.
    explicit CVDevice(const TDeviceParams& params);
    ~CVDevice();
    CVDevice(const CVDevice&) = delete;
    CVDevice& operator=(const CVDevice&) = delete;

    static CVDevice* GetSystemDevice() { return mSingleDevice; }

    // Creation and capabilities (device.cpp).
    void Init();
    // A depth-stencil format the adapter pairs with the back-buffer format, or D3DFMT_UNKNOWN.
    D3DFORMAT ChooseDepthFormat(D3DFORMAT backBufferFormat);
    void ReadCaps();
    // The quad vertex buffer with its pre-filled index range, then the two squad streams.
    void InitDecalRender();

    // The state cache and the default states (render_states.cpp).
    void SetMaterial(CVTexture* material, bool keepLighting);
    // Alpha testing and lighting through the cache: set only when the cache says otherwise.
    void SetAlphaTest(bool on);
    void SetLighting(bool on);
    void SetDefaultStates();
    // Locks level 0 of the image's Direct3D texture; false when it has none.
    static bool LockTexture(CVTexture* texture, DWORD flags, D3DLOCKED_RECT* locked);

    // Ranges of the shared buffer stores (device_buffers.cpp).
    TVertexRange* AllocVB(u32 fvf, u32 vertexCount);
    void FreeVB(TVertexRange* range);
    TIndexRange* AllocIB(u32 flags, u32 indexCount);
    // Frees the range, and with it the store AllocIB made for it once no range of the store is
    // left, so that an owner that replaces its indices does not keep their buffer for ever.
    void FreeIB(TIndexRange* range);
    void DrawIndexed(TVertexRange* range, s32 baseVertexIndex, u32 vertexCount, u32 startIndex,
                     u32 primitiveCount);

    // Presenting, the lost device and the reset registry.
    static void RegisterVB(CVResetRegistry* registry, IDirect3DVertexBuffer9** holder);
    u32 ReleaseVB(IDirect3DVertexBuffer9** holder);
    void Present();
    void RestoreAll();
    HRESULT CreateEffect(const char* fileName, const D3DXMACRO* defines, ID3DXInclude* include,
                         DWORD flags, ID3DXEffectPool* pool, ID3DXEffect** effect,
                         ID3DXBuffer** errors);
    // An effect of the engine's own: made with no defines, include or pool, its compiler's
    // messages printed; false (the effect left null) when it is not made.
    bool LoadEngineEffect(const char* fileName, DWORD flags, ID3DXEffect** effect);
    void RemoveEffect(ID3DXEffect* effect);

    // Texture formats and upload.
    void EnumTextureFormats();
    void CreateTexture(CVTexture* texture, bool freePixels);

    // The frame render and the squad pass.
    void RenderSquad(CVSquad* squad);
    void RenderCubeMap(IDirect3DCubeTexture9* cube, TCubeMapCallback callback, void* argument,
                       const D3DXVECTOR3* eye, bool insideScene);
    void BeginFrameStates();
    void EndFrameStates();

    static CVDevice* mSingleDevice;

    u8 mNoShaders = 0; // effects are refused while set
    TRenderCallback mPostRenderCallbacks[RENDER_CALLBACK_SLOTS] = {};
    TRenderCallback mPreRenderCallbacks[RENDER_CALLBACK_SLOTS] = {};
    u32 mSquadStreamCursor = 0;
    u8 mSquadBatchNormalMapped = 0;
    // The dynamic index buffer of the squad bodies' culled batches (made on first use, again
    // after a reset) and the index after the last batch written into it.
    IDirect3DIndexBuffer9* SquadIndexStream();
    u32 mSquadIndexCursor = 0;
    u32 mAmbientColour = DEFAULT_AMBIENT_COLOUR;
    float mTextureLODBias = 0.0f;
    IDirect3DDevice9* mD3DDevice = nullptr;
    IDirect3D9* mD3D = nullptr;
    // The full-screen format, or the desktop's in a window; texture checks are made against it.
    D3DFORMAT mBackBufferFormat = D3DFMT_UNKNOWN;
    TTextureFormat* mTextureFormats = nullptr;
    KernelArray<CVVertexBufferStore*> mVertexBufferStores;
    KernelArray<CVIndexBufferStore*> mIndexBufferStores;
    IDirect3DVertexBuffer9* mQuadVB = nullptr;
    TIndexRange* mQuadIndexRange = nullptr;
    // The render-state cache.
    u8 mAlphaTestOn = 0;
    u8 mDeviceLost = 0;
    u8 mLightingOn = 1;
    CVTexture* mCurrentMaterial = nullptr;
    D3DPRESENT_PARAMETERS mPresentParams = {};
    IDirect3DVertexBuffer9* mSquadStreamA = nullptr;
    IDirect3DVertexBuffer9* mSquadStreamB = nullptr;
    IDirect3DIndexBuffer9* mSquadIndexStream = nullptr;
    CVResetRegistry mResetRegistry;
    CRITICAL_SECTION mDeviceLock;
    // Capabilities; the application shell may lower the texture sizes.
    u32 mMaxTextureWidth = 0;
    u32 mMaxTextureHeight = 0;
    u32 mPixelShaderVersion = 0;
    u32 mVertexShaderVersion = 0;
    CVVertexDecs* mVertexDecs = nullptr;

private:
    bool CreateFullScreen(DWORD behaviour);
    bool CreateWindowed(DWORD behaviour);
    // The hardware attempt unless software processing is forced, then the software one.
    HRESULT CreateWithFallback(DWORD behaviour, D3DPRESENT_PARAMETERS* params);
    D3DFORMAT ChooseFullScreenFormat(D3DFORMAT* depthFormat);
    DWORD PresentationFlags() const;
    void FillQuadIndices();
    void CreateSharedBuffer(IDirect3DVertexBuffer9** holder, u32 length, DWORD fvf);
    void ReleaseResources();
};

// Logs the text of a Direct3D failure.
void LogD3DError(HRESULT result);
