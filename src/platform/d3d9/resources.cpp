// Resources of the Direct3D stand-in: reference counts, memory, locks and descriptions.
#include "platform/d3d9/resources.h"

#include "platform/d3d9/format_info.h"
#include "platform/d3d9/state_device.h"
#include "platform/gdi/gdi.h"

#include <algorithm>

// ---- CResourceCore ----

CResourceCore::CResourceCore(CStateDevice* device, D3DRESOURCETYPE type, D3DPOOL pool, DWORD usage)
    : mDevice(device), mType(type), mPool(pool), mUsage(usage)
{
}

CResourceCore::~CResourceCore() = default;

// An object inside a container, such as a texture's level, passes its references on, so holding
// one level keeps the whole texture alive and the count returned is the container's.
ULONG CResourceCore::CoreAddRef()
{
    if (mContainer != nullptr)
    {
        return mContainer->CoreAddRef();
    }
    return ++mRefs;
}

ULONG CResourceCore::CoreRelease()
{
    if (mContainer != nullptr)
    {
        return mContainer->CoreRelease();
    }
    // An object can live on with no references while it is bound. A further release then returns 0
    // instead of wrapping the unsigned count around.
    if (mRefs == 0)
    {
        return 0;
    }
    // The count is copied before DestroyIfUnused, which may delete this object; reading mRefs
    // afterwards would touch freed memory.
    const ULONG left = --mRefs;
    DestroyIfUnused();
    return left;
}

HRESULT CResourceCore::CoreGetDevice(IDirect3DDevice9** device)
{
    if (device == nullptr || mDevice == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    // The caller receives a reference of its own to the device and has to release it.
    mDevice->AddRef();
    *device = mDevice;
    return D3D_OK;
}

// Binds are counted apart from references, so an object whose last reference is released while it
// is bound stays alive until the matching Unbind. Like references, they go to the container when
// there is one.
void CResourceCore::Bind()
{
    if (mContainer != nullptr)
    {
        mContainer->Bind();
        return;
    }
    ++mBinds;
}

void CResourceCore::Unbind()
{
    if (mContainer != nullptr)
    {
        mContainer->Unbind();
        return;
    }
    if (mBinds > 0)
    {
        --mBinds;
        // The last unbind of an object without references deletes it, so a caller must not use the
        // object after Unbind unless it holds a reference.
        DestroyIfUnused();
    }
}

u32 CResourceCore::PublicRefs() const
{
    return mContainer != nullptr ? mContainer->PublicRefs() : mRefs;
}

// Only references count here: an object kept alive by binds alone does not block a reset. Vertex
// declarations do not block one either. Of the rest, implicit objects and those in the default
// pool do, while a managed texture does not.
bool CResourceCore::BlocksReset() const
{
    if (mRefs == 0 || mType == RTYPE_DECLARATION)
    {
        return false;
    }
    return mImplicit || mPool == D3DPOOL_DEFAULT;
}

// Afterwards the object can outlive its device. The null device is what the other methods test
// for: CoreGetDevice fails, locks work on memory alone, and DestroyIfUnused no longer reports to
// the device.
void CResourceCore::Detach()
{
    mAdapterObject.reset();
    mDevice = nullptr;
}

// A change to a level also raises the version of its texture, so a change anywhere in the texture
// shows in the texture's own number.
void CResourceCore::Touch()
{
    ++mVersion;
    if (mContainer != nullptr)
    {
        mContainer->Touch();
    }
}

// Both counts have to be zero. The device is told before the delete, while the pointer is still
// valid.
void CResourceCore::DestroyIfUnused()
{
    if (mRefs != 0 || mBinds != 0)
    {
        return;
    }
    if (mDevice != nullptr)
    {
        mDevice->ForgetResource(this);
    }
    // This needs an object made with new and owned by nobody else. A texture's levels belong to a
    // unique_ptr, and they stay clear of this line because their releases and unbinds go to the
    // container.
    delete this;
}

void TLockState::Locked(DWORD flags)
{
    ++info.lockCount;
    // The flags are kept because Unlock takes none: CSurface::UnlockRect reads them to tell a
    // write from a read.
    info.lastFlags = flags;
    info.locked = true;
}

// ---- CSurface ----

CSurface::CSurface(CStateDevice* device, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                   DWORD usage, bool lockable)
    : TResource(device, D3DRTYPE_SURFACE, pool, usage), mWidth(width), mHeight(height),
      mFormat(format), mLockable(lockable), mPitch(FormatRowPitch(format, width)),
      mMemory(FormatLevelSize(format, width, height))
{
}

HRESULT CSurface::GetDesc(D3DSURFACE_DESC* desc)
{
    if (desc == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    *desc = {mFormat, D3DRTYPE_SURFACE, mUsage, mPool, D3DMULTISAMPLE_NONE, 0, mWidth, mHeight};
    return D3D_OK;
}

namespace
{
constexpr LONG DXT_BLOCK = 4;

// Right and bottom are exclusive, and an empty or inverted rectangle is refused. For a compressed
// format each edge must also lie on a block boundary or on the edge of the surface: with a width
// of 10, left 4 and right 10 pass, while right 6 fails.
bool RectFits(const RECT& rect, UINT width, UINT height, bool compressed)
{
    if (rect.left < 0 || rect.top < 0 || rect.left >= rect.right || rect.top >= rect.bottom ||
        rect.right > LONG(width) || rect.bottom > LONG(height))
    {
        return false;
    }
    if (!compressed)
    {
        return true;
    }
    // Without the exception for the surface's own edge, small levels could not be locked at all:
    // the right edge of a 2x2 level is 2, which is no multiple of 4.
    auto aligned = [](LONG value, LONG edge) { return value % DXT_BLOCK == 0 || value == edge; };
    return aligned(rect.left, LONG(width)) && aligned(rect.top, LONG(height)) &&
           aligned(rect.right, LONG(width)) && aligned(rect.bottom, LONG(height));
}
} // namespace

HRESULT CSurface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    const TFormatInfo info = GetFormatInfo(mFormat);
    const RECT whole{0, 0, LONG(mWidth), LONG(mHeight)};
    const RECT area = rect != nullptr ? *rect : whole;
    // A surface takes one lock at a time, unlike a buffer, whose locks nest. Nothing has been
    // changed at this point, so a refused call leaves an existing lock as it was.
    if (locked == nullptr || !mLockable || mLock.info.locked ||
        !RectFits(area, mWidth, mHeight, info.compressed))
    {
        return mDevice != nullptr ? mDevice->Reject() : D3DERR_INVALIDCALL;
    }
    // When the adapter holds newer contents than memory, they are fetched before the caller sees
    // the pointer. A discarding lock gives up the old contents, so it skips that cost.
    if (mAdapterNewer && (flags & D3DLOCK_DISCARD) == 0 && mDevice != nullptr)
    {
        mDevice->ReadBackSurface(this);
    }
    // Compressed memory is addressed in blocks: left 4 and top 8 become column 1 and row 2, so the
    // pointer starts two pitches plus one block into the memory.
    const u32 row = info.compressed ? u32(area.top / DXT_BLOCK) : u32(area.top);
    const u32 column = info.compressed ? u32(area.left / DXT_BLOCK) : u32(area.left);
    locked->Pitch = INT(mPitch);
    // The pointer leads straight into the surface's memory and the pitch is that of the whole
    // surface, even for a partial rectangle. The caller's writes need no copy at unlock.
    locked->pBits = mMemory.data() + size_t(row) * mPitch + size_t(column) * info.bytes;
    mLock.Locked(flags);
    if (mDevice != nullptr)
    {
        mDevice->CountLock();
    }
    return D3D_OK;
}

HRESULT CSurface::UnlockRect()
{
    if (!mLock.info.locked)
    {
        return mDevice != nullptr ? mDevice->Reject() : D3DERR_INVALIDCALL;
    }
    mLock.info.locked = false;
    // After a lock that could write, memory is the newest copy, so the adapter's claim is dropped
    // and the version raised. A read-only lock leaves both alone, which avoids a needless upload.
    if ((mLock.info.lastFlags & D3DLOCK_READONLY) == 0)
    {
        mAdapterNewer = false;
        Touch();
    }
    return D3D_OK;
}

HRESULT CSurface::GetDC(HDC* dc)
{
    const bool thirtyTwoBits = mFormat == D3DFMT_X8R8G8B8 || mFormat == D3DFMT_A8R8G8B8;
    D3DLOCKED_RECT locked{};
    // LockRect comes last in the condition, so a call refused for another reason does not leave
    // the surface locked. The lock taken here is held until ReleaseDC, and other locks are refused
    // meanwhile.
    if (dc == nullptr || mDC != nullptr || !thirtyTwoBits ||
        LockRect(&locked, nullptr, 0) != D3D_OK)
    {
        return mDevice != nullptr ? mDevice->Reject() : D3DERR_INVALIDCALL;
    }
    mDC = CreateMemoryDC(locked.pBits, int(mWidth), int(mHeight), locked.Pitch);
    *dc = mDC;
    return D3D_OK;
}

HRESULT CSurface::ReleaseDC(HDC dc)
{
    if (dc == nullptr || dc != mDC)
    {
        return mDevice != nullptr ? mDevice->Reject() : D3DERR_INVALIDCALL;
    }
    // The DC is deleted while the surface is still locked, because it was made over the locked
    // memory. The lock was taken with flags 0, so the unlock counts as a write and raises the
    // version whether or not anything was drawn.
    DeleteMemoryDC(mDC);
    mDC = nullptr;
    return UnlockRect();
}

// ---- Textures ----

namespace
{
// A level surface can be locked unless it lives in the default pool without being dynamic.
bool LevelLockable(D3DPOOL pool, DWORD usage)
{
    return pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC) != 0;
}

// Surfaces are stored face by face, each from its largest level down. With 3 levels, level 1 of
// face 2 is at index 2 * 3 + 1 = 7.
void BuildStorage(TTextureStorage* storage, CStateDevice* device, CResourceCore* container,
                  UINT width, UINT height, UINT levels, UINT faces, DWORD usage, D3DFORMAT format,
                  D3DPOOL pool)
{
    storage->width = width;
    storage->height = height;
    // Zero levels asks for the full chain; the loops and later lookups use the resolved count, not
    // the argument.
    storage->levels = levels == 0 ? FullMipCount(width, height) : levels;
    storage->faces = faces;
    storage->format = format;
    for (UINT face = 0; face < faces; ++face)
    {
        UINT levelWidth = width;
        UINT levelHeight = height;
        for (UINT level = 0; level < storage->levels; ++level)
        {
            auto surface = std::make_unique<CSurface>(device, levelWidth, levelHeight, format, pool,
                                                      usage, LevelLockable(pool, usage));
            // From here on the surface's references and binds count on the texture, while the
            // storage's unique_ptr owns the surface itself.
            surface->mContainer = container;
            surface->mFace = face;
            surface->mLevel = level;
            storage->surfaces.push_back(std::move(surface));
            // Each side halves on its own and stops at 1: 8x2 is followed by 4x1, 2x1 and 1x1.
            levelWidth = std::max(1u, levelWidth / 2);
            levelHeight = std::max(1u, levelHeight / 2);
        }
    }
}

HRESULT LevelDesc(const TTextureStorage& storage, UINT level, D3DSURFACE_DESC* desc)
{
    // Face 0 answers for all faces, since BuildStorage gives every face the same sizes and format.
    CSurface* surface = storage.Surface(0, level);
    return surface != nullptr ? surface->GetDesc(desc) : D3DERR_INVALIDCALL;
}

HRESULT HandOutSurface(CSurface* surface, IDirect3DSurface9** out)
{
    if (surface == nullptr || out == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    // The caller gets a reference to release later; for a level it is counted on the texture.
    surface->AddRef();
    *out = surface;
    return D3D_OK;
}
} // namespace

template <class Interface, D3DRESOURCETYPE TYPE, UINT FACES>
TTextureResource<Interface, TYPE, FACES>::TTextureResource(CStateDevice* device, UINT width,
                                                           UINT height, UINT levels, DWORD usage,
                                                           D3DFORMAT format, D3DPOOL pool)
    : TResource<Interface>(device, TYPE, pool, usage)
{
    BuildStorage(&mStorage, device, this, width, height, levels, FACES, usage, format, pool);
}

template <class Interface, D3DRESOURCETYPE TYPE, UINT FACES>
void TTextureResource<Interface, TYPE, FACES>::Detach()
{
    CResourceCore::Detach();
    // The levels hold device pointers and adapter objects of their own, so detaching the texture
    // alone would leave them pointing at the device.
    mStorage.Detach();
}

template <class Interface, D3DRESOURCETYPE TYPE, UINT FACES>
HRESULT TTextureResource<Interface, TYPE, FACES>::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    return LevelDesc(mStorage, level, desc);
}

template <class Interface, D3DRESOURCETYPE TYPE, UINT FACES>
HRESULT TTextureResource<Interface, TYPE, FACES>::HandOutLevel(UINT face, UINT level,
                                                               IDirect3DSurface9** surface)
{
    return HandOutSurface(mStorage.Surface(face, level), surface);
}

template <class Interface, D3DRESOURCETYPE TYPE, UINT FACES>
HRESULT TTextureResource<Interface, TYPE, FACES>::LockLevel(UINT face, UINT level,
                                                            D3DLOCKED_RECT* locked,
                                                            const RECT* rect, DWORD flags)
{
    CSurface* surface = mStorage.Surface(face, level);
    return surface != nullptr ? surface->LockRect(locked, rect, flags) : D3DERR_INVALIDCALL;
}

template <class Interface, D3DRESOURCETYPE TYPE, UINT FACES>
HRESULT TTextureResource<Interface, TYPE, FACES>::UnlockLevel(UINT face, UINT level)
{
    CSurface* surface = mStorage.Surface(face, level);
    return surface != nullptr ? surface->UnlockRect() : D3DERR_INVALIDCALL;
}

// The template's bodies are in this source file, so the two kinds in use are instantiated here for
// other files to link against: one face for a 2D texture, six for a cube.
template class TTextureResource<IDirect3DTexture9, D3DRTYPE_TEXTURE, 1>;
template class TTextureResource<IDirect3DCubeTexture9, D3DRTYPE_CUBETEXTURE, 6>;

CTexture::CTexture(CStateDevice* device, UINT width, UINT height, UINT levels, DWORD usage,
                   D3DFORMAT format, D3DPOOL pool)
    : TTextureResource(device, width, height, levels, usage, format, pool)
{
}

HRESULT CTexture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface)
{
    // A 2D texture is stored as a single face, so its calls pass face 0.
    return HandOutLevel(0, level, surface);
}

HRESULT CTexture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    return LockLevel(0, level, locked, rect, flags);
}

HRESULT CTexture::UnlockRect(UINT level)
{
    return UnlockLevel(0, level);
}

CCubeTexture::CCubeTexture(CStateDevice* device, UINT edge, UINT levels, DWORD usage,
                           D3DFORMAT format, D3DPOOL pool)
    : TTextureResource(device, edge, edge, levels, usage, format, pool)
{
}

HRESULT CCubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level,
                                        IDirect3DSurface9** surface)
{
    return HandOutLevel(face, level, surface);
}

HRESULT CCubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked,
                               const RECT* rect, DWORD flags)
{
    return LockLevel(face, level, locked, rect, flags);
}

HRESULT CCubeTexture::UnlockRect(D3DCUBEMAP_FACES face, UINT level)
{
    return UnlockLevel(face, level);
}

void TTextureStorage::Detach()
{
    for (auto& surface : surfaces)
    {
        surface->Detach();
    }
}

// The type is asked first because a static_cast does not check it. The casts go through the
// matching interface so that the compiler can adjust the pointer on the way to CResourceCore. The
// texture must not be null; GetTextureStorage tests for that before calling.
CResourceCore* GetTextureCore(IDirect3DBaseTexture9* texture)
{
    switch (texture->GetType())
    {
    case D3DRTYPE_TEXTURE:
        return static_cast<CTexture*>(static_cast<IDirect3DTexture9*>(texture));
    case D3DRTYPE_CUBETEXTURE:
        return static_cast<CCubeTexture*>(static_cast<IDirect3DCubeTexture9*>(texture));
    default:
        return nullptr;
    }
}

TTextureStorage* GetTextureStorage(IDirect3DBaseTexture9* texture)
{
    CResourceCore* core = texture != nullptr ? GetTextureCore(texture) : nullptr;
    return core != nullptr ? core->TextureStorage() : nullptr;
}

// ---- Buffers ----

HRESULT TBufferStorage::Lock(UINT offset, UINT size, void** data, DWORD flags)
{
    const size_t length = memory.size();
    // The size is compared with what is left after the offset, because offset + size could wrap
    // around in 32 bits. The offset is tested first, so the subtraction cannot go below zero. With
    // 100 bytes and offset 40, a size of 60 passes and 61 fails.
    if (data == nullptr || offset > length || size > length - offset)
    {
        return D3DERR_INVALIDCALL;
    }
    // A size of 0 means up to the end of the buffer: offset 40 in 100 bytes covers 40 to 100.
    const UINT end = size == 0 ? UINT(length) : offset + size;
    if ((flags & D3DLOCK_READONLY) == 0)
    {
        // An empty range is replaced, not merged, since its begin of 0 would stretch the result
        // back to the start of the buffer. Later locks widen it to one span: 40 to 60 and then 80
        // to 90 give 40 to 90, gap included.
        if (dirtyEnd <= dirtyBegin)
        {
            dirtyBegin = offset;
            dirtyEnd = end;
        }
        else
        {
            dirtyBegin = std::min(dirtyBegin, offset);
            dirtyEnd = std::max(dirtyEnd, end);
        }
        // Both flags gather over all write locks until ClearDirty. One discarding lock is enough
        // to set the first; one write lock with neither DISCARD nor NOOVERWRITE is enough to set
        // the second.
        discarded = discarded || (flags & D3DLOCK_DISCARD) != 0;
        inPlace = inPlace || (flags & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE)) == 0;
    }
    *data = memory.data() + offset;
    ++lockDepth;
    lock.Locked(flags);
    return D3D_OK;
}

HRESULT TBufferStorage::Unlock(CResourceCore* owner)
{
    if (lockDepth == 0)
    {
        return D3DERR_INVALIDCALL;
    }
    --lockDepth;
    lock.info.locked = lockDepth > 0;
    // The owner's version is raised once, when the outermost lock ends, and not for each nested
    // one. The dirty range is kept until ClearDirty, so that it can span several lock and unlock
    // pairs.
    if (lockDepth == 0 && dirtyEnd > dirtyBegin)
    {
        owner->Touch();
    }
    return D3D_OK;
}

void TBufferStorage::ClearDirty()
{
    dirtyBegin = 0;
    dirtyEnd = 0;
    discarded = false;
    inPlace = false;
}

namespace
{
// The storage's lock has already run when this is called; only its result is handled here. With a
// device, a success is counted and a failure goes through Reject, whose result the caller gets.
HRESULT CountedLock(CStateDevice* device, HRESULT result)
{
    if (device == nullptr)
    {
        return result;
    }
    if (result == D3D_OK)
    {
        device->CountLock();
        return result;
    }
    return device->Reject();
}
} // namespace

template <class Interface, D3DRESOURCETYPE TYPE>
TBufferResource<Interface, TYPE>::TBufferResource(CStateDevice* device, UINT length, DWORD usage,
                                                  D3DPOOL pool)
    : TResource<Interface>(device, TYPE, pool, usage)
{
    mStorage.memory.resize(length);
}

template <class Interface, D3DRESOURCETYPE TYPE>
HRESULT TBufferResource<Interface, TYPE>::Lock(UINT offset, UINT size, void** data, DWORD flags)
{
    CStateDevice* device = this->mDevice;
    // While mLockFailures is above zero, each vertex buffer lock uses one up and returns
    // mLockResult without touching the storage or its output pointer. With a count of 2, the first
    // two locks fail this way and the third goes through. Index buffers ignore the count.
    if (TYPE == D3DRTYPE_VERTEXBUFFER && device != nullptr && device->mLockFailures > 0)
    {
        --device->mLockFailures;
        return device->mLockResult;
    }
    return CountedLock(device, mStorage.Lock(offset, size, data, flags));
}

template class TBufferResource<IDirect3DVertexBuffer9, D3DRTYPE_VERTEXBUFFER>;
template class TBufferResource<IDirect3DIndexBuffer9, D3DRTYPE_INDEXBUFFER>;

CVertexBuffer::CVertexBuffer(CStateDevice* device, UINT length, DWORD usage, DWORD fvf,
                             D3DPOOL pool)
    : TBufferResource(device, length, usage, pool), mFvf(fvf)
{
}

HRESULT CVertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc)
{
    if (desc == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    *desc = {D3DFMT_VERTEXDATA,
             D3DRTYPE_VERTEXBUFFER,
             mUsage,
             mPool,
             UINT(mStorage.memory.size()),
             mFvf};
    return D3D_OK;
}

CIndexBuffer::CIndexBuffer(CStateDevice* device, UINT length, DWORD usage, D3DFORMAT format,
                           D3DPOOL pool)
    : TBufferResource(device, length, usage, pool), mFormat(format)
{
}

HRESULT CIndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    if (desc == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    *desc = {mFormat, D3DRTYPE_INDEXBUFFER, mUsage, mPool, UINT(mStorage.memory.size())};
    return D3D_OK;
}

// ---- Vertex declarations ----

CVertexDeclaration::CVertexDeclaration(CStateDevice* device,
                                       std::vector<D3DVERTEXELEMENT9> elements)
    : TResource(device, RTYPE_DECLARATION, D3DPOOL_MANAGED, 0), mElements(std::move(elements))
{
    // The stride of stream 0 is the furthest end of its elements, whatever their order: three
    // floats at offset 0 and a four-byte colour at offset 12 give max(12, 16) = 16. Without
    // elements in stream 0 this loop leaves the stride unchanged.
    for (const D3DVERTEXELEMENT9& element : mElements)
    {
        if (element.Stream == 0)
        {
            mStreamZeroStride =
                std::max(mStreamZeroStride, u32(element.Offset) + DeclTypeSize(element.Type));
        }
    }
}

HRESULT CVertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count)
{
    if (count == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    *count = UINT(mElements.size() + 1);
    // The count includes the end marker, so a caller can pass null to learn the size first. The
    // array must then have room for that many elements, since no capacity is passed in and the
    // copy does not check.
    if (elements != nullptr)
    {
        std::copy(mElements.begin(), mElements.end(), elements);
        elements[mElements.size()] = D3DDECL_END();
    }
    return D3D_OK;
}

// Copies the elements up to the end marker, which is not stored; GetDeclaration adds it back. On
// failure the output may hold the elements accepted so far, so it is only usable when this returns
// true.
bool ParseDeclaration(const D3DVERTEXELEMENT9* elements, std::vector<D3DVERTEXELEMENT9>* out)
{
    constexpr WORD END_STREAM = 0xFF;
    constexpr WORD MAX_STREAMS = 16;
    out->clear();
    // The limit is inclusive to leave room for the marker after a declaration of full length.
    // Running out of the loop means no marker was found, and the declaration is refused.
    for (UINT i = 0; i <= MAXD3DDECLLENGTH; ++i)
    {
        const D3DVERTEXELEMENT9& element = elements[i];
        // This test has to come before the range check below, which would refuse the marker
        // because its stream number is above MAX_STREAMS.
        if (element.Stream == END_STREAM)
        {
            return element.Type == D3DDECLTYPE_UNUSED;
        }
        if (element.Stream >= MAX_STREAMS || element.Type >= D3DDECLTYPE_UNUSED ||
            element.Usage > D3DDECLUSAGE_SAMPLE)
        {
            return false;
        }
        // A usage and its index may appear once in the whole declaration, even across streams:
        // texture coordinates 0 and 1 pass, two sets numbered 0 do not.
        for (const D3DVERTEXELEMENT9& seen : *out)
        {
            if (seen.Usage == element.Usage && seen.UsageIndex == element.UsageIndex)
            {
                return false;
            }
        }
        out->push_back(element);
    }
    return false;
}
