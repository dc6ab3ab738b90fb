// The resources of the Direct3D stand-in, shared by both adapters. Every resource keeps its
// contents in memory: a lock hands out that memory, and an unlock marks it changed (a version
// number and, for buffers, the changed byte range), which the GL adapter uploads before the
// next draw that reads it. The null adapter keeps the memory and nothing else.
//
// Reference counts: mRefs are the caller's references (AddRef/Release), mBinds the device's
// bindings; a resource is destroyed when both are 0. Surfaces of a texture share the texture's
// counts. Adapters attach their own objects (GL names) through mAdapterObject.
#pragma once

#include "platform/aligned_allocator.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_control.h"
#include "platform/types.h"

#include <memory>
#include <vector>

class CStateDevice;
struct TTextureStorage;

// Adapter-side data of a resource, dropped when the resource or the device goes.
class CAdapterObject
{
public:
    virtual ~CAdapterObject() = default;
};

// Resource types beyond Direct3D's own, for objects that are not resources.
constexpr D3DRESOURCETYPE RTYPE_DECLARATION = static_cast<D3DRESOURCETYPE>(100);

class CResourceCore
{
public:
    CResourceCore(CStateDevice* device, D3DRESOURCETYPE type, D3DPOOL pool, DWORD usage);
    virtual ~CResourceCore();
    CResourceCore(const CResourceCore&) = delete;
    CResourceCore& operator=(const CResourceCore&) = delete;

    ULONG CoreAddRef();
    ULONG CoreRelease();
    HRESULT CoreGetDevice(IDirect3DDevice9** device);
    // The device's own hold on a bound (or owned) resource.
    void Bind();
    void Unbind();
    u32 PublicRefs() const;
    // A default-pool resource that keeps Reset from succeeding while the caller holds it.
    bool BlocksReset() const;
    // The device is going away: forget it and drop the adapter objects.
    virtual void Detach();
    // The levels of a texture or cube texture; null for any other resource.
    virtual TTextureStorage* TextureStorage() { return nullptr; }
    // Marks the contents changed.
    void Touch();

    CStateDevice* mDevice;
    D3DRESOURCETYPE mType;
    D3DPOOL mPool;
    DWORD mUsage;
    CResourceCore* mContainer = nullptr; // the texture that owns this surface
    bool mImplicit = false;              // a swap-chain surface owned by the device
    u32 mVersion = 1;                    // changes whenever the contents change
    std::unique_ptr<CAdapterObject> mAdapterObject;

private:
    void DestroyIfUnused();

    u32 mRefs = 1;
    u32 mBinds = 0;
};

template <class Interface> class TResource : public Interface, public CResourceCore
{
public:
    using CResourceCore::CResourceCore;
    ULONG AddRef() override { return CoreAddRef(); }
    ULONG Release() override { return CoreRelease(); }
    HRESULT GetDevice(IDirect3DDevice9** device) override { return CoreGetDevice(device); }
};

// The lock bookkeeping of one lockable piece of memory.
struct TLockState
{
    TD3D9LockInfo info;
    void Locked(DWORD flags);
};

class CSurface : public TResource<IDirect3DSurface9>
{
public:
    CSurface(CStateDevice* device, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
             DWORD usage, bool lockable);

    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;
    HRESULT GetDC(HDC* dc) override;
    HRESULT ReleaseDC(HDC dc) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }

    u32 Pitch() const { return mPitch; }
    bool IsRenderTarget() const { return (mUsage & D3DUSAGE_RENDERTARGET) != 0; }
    bool IsDepthStencil() const { return (mUsage & D3DUSAGE_DEPTHSTENCIL) != 0; }

    UINT mWidth;
    UINT mHeight;
    D3DFORMAT mFormat;
    bool mLockable;
    u32 mPitch;
    std::vector<u8> mMemory;
    TLockState mLock;
    // The adapter has drawn into the surface since its memory was last brought up to date.
    bool mAdapterNewer = false;
    // Face and level inside the container.
    u32 mFace = 0;
    u32 mLevel = 0;
    HDC mDC = nullptr; // the context GetDC handed out, until ReleaseDC
};

// The levels (and faces) of a texture or cube texture, each level a surface.
struct TTextureStorage
{
    UINT width = 0;
    UINT height = 0;
    UINT levels = 0;
    UINT faces = 1;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    std::vector<std::unique_ptr<CSurface>> surfaces; // face x levels + level

    void Detach();
    CSurface* Surface(UINT face, UINT level) const
    {
        return face < faces && level < levels ? surfaces[face * levels + level].get() : nullptr;
    }
};

// What a texture and a cube texture share: their levels of FACES faces, described, handed out,
// locked and unlocked alike.
template <class Interface, D3DRESOURCETYPE TYPE, UINT FACES>
class TTextureResource : public TResource<Interface>
{
public:
    TTextureResource(CStateDevice* device, UINT width, UINT height, UINT levels, DWORD usage,
                     D3DFORMAT format, D3DPOOL pool);

    DWORD GetLevelCount() override { return mStorage.levels; }
    void GenerateMipSubLevels() override { this->Touch(); }
    D3DRESOURCETYPE GetType() override { return TYPE; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    void Detach() override;
    TTextureStorage* TextureStorage() override { return &mStorage; }

    TTextureStorage mStorage;

protected:
    HRESULT HandOutLevel(UINT face, UINT level, IDirect3DSurface9** surface);
    HRESULT LockLevel(UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockLevel(UINT face, UINT level);
};

class CTexture : public TTextureResource<IDirect3DTexture9, D3DRTYPE_TEXTURE, 1>
{
public:
    CTexture(CStateDevice* device, UINT width, UINT height, UINT levels, DWORD usage,
             D3DFORMAT format, D3DPOOL pool);

    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
};

class CCubeTexture : public TTextureResource<IDirect3DCubeTexture9, D3DRTYPE_CUBETEXTURE, 6>
{
public:
    CCubeTexture(CStateDevice* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                 D3DPOOL pool);

    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level,
                              IDirect3DSurface9** surface) override;
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                     DWORD flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;
};

// The resource behind a texture or cube texture, found by its type, without a run-time cast
// (this stand-in's classes are the only ones of those interfaces); null for any other type.
CResourceCore* GetTextureCore(IDirect3DBaseTexture9* texture);
// The storage of a texture or cube texture, or null for anything else.
TTextureStorage* GetTextureStorage(IDirect3DBaseTexture9* texture);

// Memory, lock depth and the byte range changed since the adapter last looked.
struct TBufferStorage
{
    // On a cache line, so that a vertex written whole lies in as few lines as it can.
    std::vector<u8, TAlignedAllocator<u8>> memory;
    u32 lockDepth = 0;
    TLockState lock;
    u32 dirtyBegin = 0;
    u32 dirtyEnd = 0;
    bool discarded = false; // locked with D3DLOCK_DISCARD since the adapter last looked
    // Written under a lock with neither D3DLOCK_DISCARD nor D3DLOCK_NOOVERWRITE since then:
    // the writes may overlap what a pending draw reads.
    bool inPlace = false;

    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock(CResourceCore* owner);
    void ClearDirty();
};

// What a vertex buffer and an index buffer share: their memory, locked and unlocked alike.
template <class Interface, D3DRESOURCETYPE TYPE> class TBufferResource : public TResource<Interface>
{
public:
    TBufferResource(CStateDevice* device, UINT length, DWORD usage, D3DPOOL pool);

    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override { return mStorage.Unlock(this); }
    D3DRESOURCETYPE GetType() override { return TYPE; }

    TBufferStorage mStorage;
};

class CVertexBuffer : public TBufferResource<IDirect3DVertexBuffer9, D3DRTYPE_VERTEXBUFFER>
{
public:
    CVertexBuffer(CStateDevice* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);

    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

    DWORD mFvf;
};

class CIndexBuffer : public TBufferResource<IDirect3DIndexBuffer9, D3DRTYPE_INDEXBUFFER>
{
public:
    CIndexBuffer(CStateDevice* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);

    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;

    D3DFORMAT mFormat;
};

class CVertexDeclaration : public TResource<IDirect3DVertexDeclaration9>
{
public:
    CVertexDeclaration(CStateDevice* device, std::vector<D3DVERTEXELEMENT9> elements);

    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) override;

    // The elements without the end marker.
    std::vector<D3DVERTEXELEMENT9> mElements;
    // Bytes per vertex of stream 0: the end of its last element.
    u32 mStreamZeroStride = 0;
};

// Checks a declaration up to its end marker; false when it has none within MAXD3DDECLLENGTH
// elements, an unknown type or a usage given twice.
bool ParseDeclaration(const D3DVERTEXELEMENT9* elements, std::vector<D3DVERTEXELEMENT9>* out);
