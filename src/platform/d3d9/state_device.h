// The device of the Direct3D stand-in as both adapters share it: it checks every call the way
// Direct3D 9 does (returning D3DERR_INVALIDCALL where Direct3D would), keeps every state and
// binding so that it can be read back, owns the swap-chain surfaces, simulates the lost device
// and counts what it was asked to do. What an adapter does with a draw, a clear or a present is
// left to its hooks: the null adapter's are the defaults here (clears fill the memory of the
// target, draws and presents do nothing); the GL adapter overrides them.
//
// Lifetime: the device is deleted when its last reference goes. Before that it unbinds every
// state, lets go of its swap-chain surfaces and detaches every resource still alive (they keep
// their memory and can still be released), and only then shuts the adapter down.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_control.h"
#include "platform/d3d9/resources.h"
#include "platform/types.h"

#include <map>
#include <set>
#include <vector>

class CDirect3D9;

constexpr u32 MAX_RENDER_STATES = 256;
constexpr u32 MAX_TEXTURE_STAGES = 8;
constexpr u32 MAX_STAGE_STATES = 33;
// Samplers 0 to 15, then the displacement-map sampler and the four vertex-texture samplers.
constexpr u32 MAX_PIXEL_SAMPLERS = 16;
constexpr u32 MAX_SAMPLERS = MAX_PIXEL_SAMPLERS + 5;
constexpr u32 MAX_SAMPLER_STATES = 14;
constexpr u32 MAX_TRANSFORMS = 512;
constexpr u32 MAX_STREAMS = 16;
constexpr u32 MAX_RENDER_TARGETS = 4;
constexpr u32 MAX_BACK_BUFFERS = 3;

struct TStreamBinding
{
    CVertexBuffer* buffer = nullptr;
    UINT offset = 0;
    UINT stride = 0;
};

struct TLightSlot
{
    D3DLIGHT9 light;
    bool enabled = false;
};

// Every state a device keeps; a Reset puts all of it back to the defaults.
struct TDeviceState
{
    DWORD renderStates[MAX_RENDER_STATES];
    DWORD stageStates[MAX_TEXTURE_STAGES][MAX_STAGE_STATES];
    DWORD samplerStates[MAX_SAMPLERS][MAX_SAMPLER_STATES];
    D3DMATRIX transforms[MAX_TRANSFORMS];
    D3DMATERIAL9 material;
    std::map<DWORD, TLightSlot> lights;
    D3DVIEWPORT9 viewport;
    RECT scissor;
    IDirect3DBaseTexture9* textures[MAX_SAMPLERS];
    TStreamBinding streams[MAX_STREAMS];
    CIndexBuffer* indices;
    CVertexDeclaration* declaration;
    DWORD fvf;
    CSurface* renderTargets[MAX_RENDER_TARGETS];
    CSurface* depthStencil;
};

// A checked draw as the adapter receives it.
struct TDrawCall
{
    D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
    UINT primitiveCount = 0;
    bool indexed = false;
    // Buffer draws.
    INT baseVertexIndex = 0;
    UINT minVertexIndex = 0;
    UINT numVertices = 0;
    UINT startIndex = 0;
    UINT startVertex = 0;
    // Draws from the caller's memory (the UP draws).
    const void* userVertices = nullptr;
    UINT userStride = 0;
    const void* userIndices = nullptr;
    D3DFORMAT userIndexFormat = D3DFMT_INDEX16;
};

// Vertices a primitive list, strip or fan of this many primitives uses.
UINT VerticesForPrimitives(D3DPRIMITIVETYPE type, UINT primitives);

class CStateDevice : public IDirect3DDevice9
{
public:
    CStateDevice(CDirect3D9* direct3D, eD3D9Adapter adapter, DWORD behaviorFlags,
                 const D3DPRESENT_PARAMETERS& parameters);

    // Makes the swap chain and brings the adapter up; a failure leaves the device to be released.
    HRESULT Init();

    // IUnknown
    ULONG AddRef() override;
    ULONG Release() override;

    // IDirect3DDevice9
    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT GetDirect3D(IDirect3D9** direct3D) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow,
                    const RGNDATA* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** surface) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) override;
    HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DCubeTexture9** texture,
                              HANDLE* shared) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** buffer, HANDLE* shared) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, HANDLE* shared) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                               D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL lockable,
                               IDirect3DSurface9** surface, HANDLE* shared) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL discard,
                                      IDirect3DSurface9** surface, HANDLE* shared) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* shared) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** declaration) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget,
                                IDirect3DSurface9* destSurface) override;
    HRESULT GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destSurface) override;
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
    HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT GetMaterial(D3DMATERIAL9* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetScissorRect(const RECT* rect) override;
    HRESULT GetScissorRect(RECT* rect) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                 UINT numVertices, UINT startIndex, UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                            UINT vertexStride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                   UINT primitiveCount, const void* indexData,
                                   D3DFORMAT indexFormat, const void* vertexData,
                                   UINT vertexStride) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                            UINT stride) override;
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset,
                            UINT* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** buffer) override;

    // For resources and the control functions.
    void ForgetResource(CResourceCore* resource);
    void CountLock() { ++mCounters.locks; }
    // Default-pool resources the caller still holds.
    u32 HeldDefaultPoolResources() const;
    // Counts a refused call and returns D3DERR_INVALIDCALL.
    HRESULT Reject();
    // Brings a surface's memory up to date with what the adapter drew into it.
    virtual void ReadBackSurface(CSurface* surface);
    // Loses what the adapter holds as a driver reset would (the device becomes lost).
    virtual void LoseContext() { mLost = true; }
    // Whether each present waits for the display's refresh (the null adapter never waits).
    virtual bool WaitsForRefresh() const { return false; }

    const TD3D9Config& Config() const;
    const TDeviceState& State() const { return mState; }
    eD3D9Adapter Adapter() const { return mAdapter; }
    DWORD BehaviorFlags() const { return mBehaviorFlags; }
    const D3DPRESENT_PARAMETERS& PresentParameters() const { return mParameters; }
    CSurface* BackBuffer() const { return mBackBuffer; }
    CSurface* AutoDepth() const { return mAutoDepth; }
    bool InScene() const { return mInScene; }
    bool IsLost() const { return mLost; }

    TD3D9Counters mCounters;
    u32 mLostAnswers = 0;
    u32 mResetFailures = 0;
    u32 mCreateFailures = 0;
    HRESULT mCreateResult = D3D_OK;
    // Vertex-buffer locks still to fail (D3D9FailVertexBufferLocks), and with what.
    u32 mLockFailures = 0;
    HRESULT mLockResult = D3D_OK;
    bool mLost = false;

protected:
    // Adapter hooks; the defaults are the null adapter's.
    virtual HRESULT AdapterInit() { return D3D_OK; }
    virtual void AdapterShutdown() {}
    virtual HRESULT AdapterPresent() { return D3D_OK; }
    virtual void AdapterDraw(const TDrawCall& draw) { (void)draw; }
    virtual void AdapterClear(const RECT& area, DWORD flags, D3DCOLOR color, float z,
                              DWORD stencil);
    virtual void AdapterStretch(CSurface* source, const RECT& sourceRect, CSurface* dest,
                                const RECT& destRect, D3DTEXTUREFILTERTYPE filter);
    virtual void AdapterColorFill(CSurface* surface, const RECT& rect, D3DCOLOR color);
    // After Reset made the new swap chain.
    virtual HRESULT AdapterReset() { return D3D_OK; }
    // The adapter lost its context (the device becomes lost).
    virtual bool AdapterContextLost() { return false; }
    // Keeps the frame being presented for GetFrontBufferData.
    virtual void AdapterKeepFrontBuffer();
    // The frame last presented, in memory of the back buffer's size and format.
    virtual const std::vector<u8>& AdapterFrontBufferPixels() { return mFrontBuffer; }

    virtual ~CStateDevice();

    std::set<CResourceCore*> mResources;
    std::vector<u8> mFrontBuffer;

private:
    HRESULT CheckCreation();
    template <class T, class C> HRESULT Register(C* made, T** out);
    // For a creation that passed its checks: the failure set for testing if any, else the
    // object `make` builds, registered and handed out.
    template <class T, class Make> HRESULT CreateChecked(T** out, Make make);
    // The size and sampling checks a render target and a depth-stencil surface share.
    bool ValidDefaultSurface(UINT width, UINT height, D3DMULTISAMPLE_TYPE multiSample,
                             DWORD quality) const;
    HRESULT MakeSwapChain();
    void DropSwapChain();
    void SetDefaultState();
    void UnbindAll();
    void Teardown();
    HRESULT CheckVertexSource(UINT vertexEnd);
    HRESULT SubmitDraw(const TDrawCall& draw);
    void UnbindStreamZero();
    bool ValidSurfaceRect(const CSurface* surface, const RECT* rect, RECT* out) const;
    // A Set or Get of one record of the state: refused when the caller's record is missing or
    // the slot (null for an index out of range) is.
    template <class T> HRESULT CopyIn(const T* record, T* slot);
    template <class T> HRESULT CopyOut(const T* slot, T* record);
    // The state's slots, or null for a value out of range.
    D3DMATRIX* TransformSlot(D3DTRANSFORMSTATETYPE state);
    DWORD* RenderStateSlot(D3DRENDERSTATETYPE state);
    DWORD* StageStateSlot(DWORD stage, D3DTEXTURESTAGESTATETYPE type);
    DWORD* SamplerStateSlot(DWORD sampler, D3DSAMPLERSTATETYPE type);
    TLightSlot* FindLight(DWORD index);

    CDirect3D9* mDirect3D;
    eD3D9Adapter mAdapter;
    DWORD mBehaviorFlags;
    D3DPRESENT_PARAMETERS mParameters;
    u32 mRefs = 1;
    bool mInScene = false;
    TDeviceState mState{};
    CSurface* mBackBuffer = nullptr;
    CSurface* mAutoDepth = nullptr;
    IDirect3DVertexShader9* mVertexShader = nullptr;
    IDirect3DPixelShader9* mPixelShader = nullptr;
};

// The device behind an interface pointer of this stand-in, or null.
CStateDevice* AsStateDevice(IDirect3DDevice9* device);
// Fills a region of a surface's memory with a colour, a depth or a stencil value.
void FillSurfaceColor(CSurface* surface, const RECT& area, D3DCOLOR color);
void FillSurfaceDepth(CSurface* surface, const RECT& area, bool depth, float z, bool stencil,
                      DWORD stencilValue);
