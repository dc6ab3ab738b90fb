// The engine's effects: made through the device so that each one is in the reset registry (told
// of a lost and a reset device), refused while the device has no shaders, and removed again
// through the device.
#include "engine/device.h"
#include "kernel/report.h"
#include "platform/d3dx9/d3dx9effect.h"

HRESULT CVDevice::CreateEffect(const char* fileName, const D3DXMACRO* defines,
                               ID3DXInclude* include, DWORD flags, ID3DXEffectPool* pool,
                               ID3DXEffect** effect, ID3DXBuffer** errors)
{
    *effect = nullptr;
    if (errors != nullptr)
    {
        *errors = nullptr;
    }
    if (mNoShaders)
    {
        return D3DERR_INVALIDCALL;
    }
    HRESULT result = D3DXCreateEffectFromFileA(mD3DDevice, fileName, defines, include, flags, pool,
                                               effect, errors);
    if (SUCCEEDED(result))
    {
        mResetRegistry.mEffects.Add(*effect);
    }
    return result;
}

bool CVDevice::LoadEngineEffect(const char* fileName, DWORD flags, ID3DXEffect** effect)
{
    ID3DXBuffer* errors = nullptr;
    CreateEffect(fileName, nullptr, nullptr, flags, nullptr, effect, &errors);
    if (errors != nullptr)
    {
        DebugPrint("%s", static_cast<const char*>(errors->GetBufferPointer()));
        errors->Release();
    }
    if (*effect == nullptr)
    {
        DebugPrint("Failed to load effect...");
        return false;
    }
    return true;
}

void CVDevice::RemoveEffect(ID3DXEffect* effect)
{
    if (effect == nullptr)
    {
        return;
    }
    KernelArray<ID3DXEffect*>& effects = mResetRegistry.mEffects;
    u32 count = effects.NumElements();
    effects.RemoveValue(effect);
    if (effects.NumElements() == count)
    {
        LogWarning("*** Failed to find Effect to remove...");
    }
    effect->Release();
}
