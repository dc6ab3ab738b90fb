// Presenting frames and the lost-device recovery: a lost Present marks the device lost; from
// then on each Present asks whether the device can be reset, and when it can, releases what the
// reset registry holds, resets with the parameters the device was made with and makes it all
// again. A failed Reset leaves everything released and is tried again at the next Present,
// without a second release.
#include "engine/device.h"
#include "engine/vertex_buffer_store.h"
#include "kernel/report.h"
#include "platform/win32/time.h"

namespace
{
// Pause around a rebuild, for the driver to settle.
constexpr DWORD REBUILD_PAUSE_MS = 100;
} // namespace

void CVDevice::Present()
{
    // A device whose creation failed has nothing to present.
    if (mD3DDevice == nullptr)
    {
        return;
    }
    if (!mDeviceLost)
    {
        if (mD3DDevice->Present(nullptr, nullptr, nullptr, nullptr) == D3DERR_DEVICELOST)
        {
            mDeviceLost = 1;
        }
        return;
    }
    if (mD3DDevice->TestCooperativeLevel() != D3DERR_DEVICENOTRESET)
    {
        return;
    }
    DebugPrint("Rebuilding the Device....");
    Sleep(REBUILD_PAUSE_MS);
    mResetRegistry.ReleaseAll();
    if (FAILED(mD3DDevice->Reset(&mPresentParams)))
    {
        return;
    }
    mResetRegistry.RecreateAll(this);
    mDeviceLost = 0;
    DebugPrint("SUCCESS!!!! Rebuilding the Device....");
    Sleep(REBUILD_PAUSE_MS);
    SetDefaultStates();
    // The reset put every state back to Direct3D's defaults and unbound the textures: the cache
    // follows, or the material drawn last before the loss would never be bound again.
    mCurrentMaterial = nullptr;
    mAlphaTestOn = 0;
    mLightingOn = 1;
}

void CVDevice::RestoreAll()
{
    DebugPrint("RESTORE ALL");
    for (u32 i = 0; i < mVertexBufferStores.NumElements(); ++i)
    {
        KernelArray<TVertexRange*>& ranges = mVertexBufferStores[i]->mRanges;
        for (u32 j = 0; j < ranges.NumElements(); ++j)
        {
            ranges[j]->mNeedsRefill = 1;
        }
    }
}
