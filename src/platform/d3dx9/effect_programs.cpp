// Effect programs per adapter. The null adapter draws nothing, so an effect there has no
// programs: it keeps its values and applies its states. The GL adapter's programs are built
// over its context (effect_programs_gl.cpp).
#include "platform/d3dx9/effect_programs.h"

#include "platform/d3d9/d3d9_control.h"

bool CreateGlEffectPrograms(IDirect3DDevice9* device, const CD3DXEffect& effect,
                            const std::string& fileName, CEffectPrograms** programs,
                            std::string* error);

bool CreateEffectPrograms(IDirect3DDevice9* device, const CD3DXEffect& effect,
                          const std::string& fileName, CEffectPrograms** programs,
                          std::string* error)
{
    *programs = nullptr;
    if (D3D9GetDeviceAdapter(device) != eD3D9AdapterGL)
    {
        return true;
    }
    return CreateGlEffectPrograms(device, effect, fileName, programs, error);
}
