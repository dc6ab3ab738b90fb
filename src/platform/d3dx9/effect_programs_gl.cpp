// The GL adapter's effect programs.
//
// The GL adapter does not draw yet (it refuses to make a device), so no GL effect can be made:
// this is where the programs are linked over its context once it does.
#include "platform/d3dx9/effect_programs.h"

class CEffectPrograms
{
};

bool CreateGlEffectPrograms(IDirect3DDevice9*, const CD3DXEffect&, const std::string& fileName,
                            CEffectPrograms** programs, std::string* error)
{
    *programs = nullptr;
    *error = fileName + "(0): error: effects cannot be drawn on this adapter yet";
    return false;
}

void DestroyEffectPrograms(CEffectPrograms* programs)
{
    delete programs;
}

void UseEffectPass(CEffectPrograms*, const CD3DXEffect&, u32, u32) {}

void CommitEffectPass(CEffectPrograms*, const CD3DXEffect&) {}

void StopEffectPass(CEffectPrograms*) {}
