// The control functions of d3d9_control.h over the shared device.
#include "platform/d3d9/d3d9_control.h"

#include "platform/d3d9/format_info.h"
#include "platform/d3d9/state_device.h"

#include <cstring>

TD3D9Counters D3D9GetCounters(IDirect3DDevice9* device)
{
    // AsStateDevice gives null for a device it cannot map to the shared one. The getters here then
    // answer with zeros or an empty record, and the setters do nothing.
    CStateDevice* state = AsStateDevice(device);
    return state != nullptr ? state->mCounters : TD3D9Counters{};
}

void D3D9ForceDeviceLost(IDirect3DDevice9* device, u32 lostAnswers)
{
    if (CStateDevice* state = AsStateDevice(device))
    {
        // Only these two fields are set here; D3D9SimulateContextLoss, by contrast, calls into the
        // device at once.
        state->mLost = true;
        state->mLostAnswers = lostAnswers;
    }
}

void D3D9SimulateContextLoss(IDirect3DDevice9* device)
{
    if (CStateDevice* state = AsStateDevice(device))
    {
        state->LoseContext();
    }
}

void D3D9SetResetFailures(IDirect3DDevice9* device, u32 count)
{
    if (CStateDevice* state = AsStateDevice(device))
    {
        state->mResetFailures = count;
    }
}

void D3D9FailCreations(IDirect3DDevice9* device, u32 count, HRESULT result)
{
    if (CStateDevice* state = AsStateDevice(device))
    {
        // The count and the result it goes with are set together. A second call replaces both and
        // does not add to the earlier count.
        state->mCreateFailures = count;
        state->mCreateResult = result;
    }
}

void D3D9FailVertexBufferLocks(IDirect3DDevice9* device, u32 count, HRESULT result)
{
    if (CStateDevice* state = AsStateDevice(device))
    {
        state->mLockFailures = count;
        state->mLockResult = result;
    }
}

u32 D3D9HeldDefaultPoolResources(IDirect3DDevice9* device)
{
    CStateDevice* state = AsStateDevice(device);
    return state != nullptr ? state->HeldDefaultPoolResources() : 0;
}

DWORD D3D9GetBehaviorFlags(IDirect3DDevice9* device)
{
    CStateDevice* state = AsStateDevice(device);
    return state != nullptr ? state->BehaviorFlags() : 0;
}

D3DPRESENT_PARAMETERS D3D9GetPresentParameters(IDirect3DDevice9* device)
{
    CStateDevice* state = AsStateDevice(device);
    return state != nullptr ? state->PresentParameters() : D3DPRESENT_PARAMETERS{};
}

eD3D9Adapter D3D9GetDeviceAdapter(IDirect3DDevice9* device)
{
    CStateDevice* state = AsStateDevice(device);
    // The fallback is an ordinary adapter value, so a caller cannot tell an unrecognised device
    // from one on the null adapter.
    return state != nullptr ? state->Adapter() : eD3D9AdapterNull;
}

bool D3D9PresentsWaitForRefresh(IDirect3DDevice9* device)
{
    CStateDevice* state = AsStateDevice(device);
    return state != nullptr && state->WaitsForRefresh();
}

TD3D9LockInfo D3D9GetLockInfo(IDirect3DResource9* resource, UINT subresource)
{
    // The kinds are tried in turn, since a dynamic_cast to the wrong class, or of a null resource,
    // gives null. Buffers and plain surfaces ignore the subresource; only textures use it as an
    // index.
    if (auto* buffer = dynamic_cast<CVertexBuffer*>(resource))
    {
        return buffer->mStorage.lock.info;
    }
    if (auto* buffer = dynamic_cast<CIndexBuffer*>(resource))
    {
        return buffer->mStorage.lock.info;
    }
    if (auto* surface = dynamic_cast<CSurface*>(resource))
    {
        return surface->mLock.info;
    }
    if (TTextureStorage* storage =
            GetTextureStorage(dynamic_cast<IDirect3DBaseTexture9*>(resource)))
    {
        // An index past the last surface falls through to the empty record at the end.
        if (subresource < storage->surfaces.size())
        {
            return storage->surfaces[subresource]->mLock.info;
        }
    }
    return {};
}

bool D3D9ReadRenderTarget(IDirect3DDevice9* device, std::vector<u32>* pixels, UINT* width,
                          UINT* height)
{
    CStateDevice* state = AsStateDevice(device);
    // The pointer is borrowed from the device state: no reference is added, so none is released on
    // the way out.
    CSurface* target = state != nullptr ? state->State().renderTargets[0] : nullptr;
    // A non-null target also proves that the state is non-null, which the read-back below relies
    // on. On this path the outputs are left untouched.
    if (target == nullptr || pixels == nullptr)
    {
        return false;
    }
    // Has to come before the loop, which reads the pixels from the surface's memory and not from
    // the adapter.
    state->ReadBackSurface(target);
    const u32 bytes = GetFormatInfo(target->mFormat).bytes;
    pixels->assign(size_t(target->mWidth) * target->mHeight, 0);
    for (UINT y = 0; y < target->mHeight; ++y)
    {
        // Source rows are a pitch apart while the output has no gaps. With 4 bytes a pixel, width
        // 3 and pitch 16, pixel x 2 of row 1 is read at byte 16 + 8 = 24 and stored at index 3 + 2
        // = 5.
        const u8* row = target->mMemory.data() + size_t(y) * target->mPitch;
        for (UINT x = 0; x < target->mWidth; ++x)
        {
            D3DCOLOR color = 0;
            UnpackColor(target->mFormat, row + size_t(x) * bytes, &color);
            (*pixels)[size_t(y) * target->mWidth + x] = color;
        }
    }
    // Either size may be left out by passing null.
    if (width != nullptr)
    {
        *width = target->mWidth;
    }
    if (height != nullptr)
    {
        *height = target->mHeight;
    }
    return true;
}
