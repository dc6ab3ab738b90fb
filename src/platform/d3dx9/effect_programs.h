// The GL side of an effect: one linked program per pass that names programs, built from the
// effect file's GLSL sources, and the upload of the effect's parameters as uniforms when a pass
// is applied. Only the GL adapter has programs; on the null adapter CreateEffectPrograms gives
// null and the effect keeps its values and applies its states alone.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/types.h"

#include <string>

class CD3DXEffect;
class CEffectPrograms;

// The programs of every pass, or null on the null adapter; false with the error line
// ("<file>(<line>): error: ...") when a program does not compile or link.
bool CreateEffectPrograms(IDirect3DDevice9* device, const CD3DXEffect& effect,
                          const std::string& fileName, CEffectPrograms** programs,
                          std::string* error);
void DestroyEffectPrograms(CEffectPrograms* programs);

// Makes the device draw with the pass's program and the effect's current values; technique and
// pass index into the effect file.
void UseEffectPass(CEffectPrograms* programs, const CD3DXEffect& effect, u32 technique, u32 pass);
// Uploads values changed inside a pass.
void CommitEffectPass(CEffectPrograms* programs, const CD3DXEffect& effect);
// Back to the device's own drawing.
void StopEffectPass(CEffectPrograms* programs);
