// The device's entries into its reset registry and its texture-format list, which creation
// needs: registering and releasing the default-pool vertex buffers it and other owners make,
// and listing the accepted texture formats. The registry's release and re-creation, and the
// choice of a format for an image, live beside the registry and the format list.
#include "engine/device.h"
#include "engine/texture_format.h"
#include "kernel/report.h"

void CVDevice::RegisterVB(CVResetRegistry* registry, IDirect3DVertexBuffer9** holder)
{
    D3DVERTEXBUFFER_DESC desc = {};
    if (*holder == nullptr || FAILED((*holder)->GetDesc(&desc)))
    {
        LogWarning("*** Failed to get VB Desc ***");
        return;
    }
    registry->mVertexBuffers.Add(TVBRecord{holder, desc.Size, desc.Usage, desc.FVF, desc.Pool});
}

u32 CVDevice::ReleaseVB(IDirect3DVertexBuffer9** holder)
{
    KernelArray<TVBRecord>& records = mResetRegistry.mVertexBuffers;
    for (u32 i = 0; i < records.NumElements(); ++i)
    {
        if (records[i].holder == holder)
        {
            records.RemoveAt(i);
            break;
        }
    }
    if (*holder)
    {
        (*holder)->Release();
        *holder = nullptr;
    }
    return 0;
}

void CVDevice::EnumTextureFormats()
{
    for (const TTextureFormat& candidate : gTextureFormatCandidates)
    {
        if (SUCCEEDED(mD3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mBackBufferFormat,
                                              0, D3DRTYPE_TEXTURE,
                                              static_cast<D3DFORMAT>(candidate.format))))
        {
            mTextureFormats = PushTextureFormat(mTextureFormats, candidate);
        }
    }
}
