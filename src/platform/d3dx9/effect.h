// CD3DXEffect: the effect object behind ID3DXEffect. It holds the parsed file (effect_file.h),
// the current value of every parameter and the current technique, and applies a pass in
// BeginPass: the pass's render states in file order through the device, then, on the GL
// adapter, its linked program with the parameters as uniforms of the same names, which the
// device's draws use until EndPass. Handles are the addresses of the parsed parameter and
// technique records.
#pragma once

#include "platform/d3dx9/d3dx9effect.h"
#include "platform/d3dx9/effect_file.h"

#include <string>
#include <vector>

class CEffectPrograms;

class CD3DXEffect : public ID3DXEffect
{
public:
    // Takes a reference to the device. On the GL adapter the programs are built at once; false
    // (with the error line) when one does not compile or link.
    CD3DXEffect(IDirect3DDevice9* device, TEffectFile file, const std::string& fileName);
    bool BuildPrograms(std::string* error);

    ULONG AddRef() override;
    ULONG Release() override;

    D3DXHANDLE GetTechniqueByName(LPCSTR name) override;
    D3DXHANDLE GetParameterByName(D3DXHANDLE parent, LPCSTR name) override;
    HRESULT SetTechnique(D3DXHANDLE technique) override;
    D3DXHANDLE GetCurrentTechnique() override;

    HRESULT Begin(UINT* passes, DWORD flags) override;
    HRESULT BeginPass(UINT pass) override;
    HRESULT CommitChanges() override;
    HRESULT EndPass() override;
    HRESULT End() override;

    HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) override;
    HRESULT SetMatrixArray(D3DXHANDLE parameter, const D3DXMATRIX* matrices, UINT count) override;
    HRESULT SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* vector) override;
    HRESULT SetVectorArray(D3DXHANDLE parameter, const D3DXVECTOR4* vectors, UINT count) override;
    HRESULT SetFloat(D3DXHANDLE parameter, float value) override;
    HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) override;
    HRESULT GetFloatArray(D3DXHANDLE parameter, float* values, UINT count) override;

    HRESULT OnLostDevice() override;
    HRESULT OnResetDevice() override;

    // What the programs read: the parsed file and the parameters' current values.
    const TEffectFile& File() const { return mFile; }
    const std::vector<float>& Values(u32 parameter) const { return mValues[parameter]; }
    // Changes whenever the parameter's value is set.
    u32 Version(u32 parameter) const { return mVersions[parameter]; }
    IDirect3DBaseTexture9* Texture(u32 parameter) const { return mTextures[parameter]; }

private:
    ~CD3DXEffect() override;

    // Index of the parameter or technique a handle names, or -1.
    s32 ParameterIndex(D3DXHANDLE handle) const;
    s32 TechniqueIndex(D3DXHANDLE handle) const;
    // Copies floats into a float parameter (at most its size); false for a bad handle, a
    // texture parameter or more floats than it holds.
    HRESULT SetFloats(D3DXHANDLE parameter, const float* values, size_t count);

    ULONG mReferences;
    IDirect3DDevice9* mDevice;
    TEffectFile mFile;
    std::string mFileName;
    std::vector<std::vector<float>> mValues;
    std::vector<u32> mVersions; // from 1
    std::vector<IDirect3DBaseTexture9*> mTextures;
    s32 mTechnique;
    bool mBegun;
    s32 mPass;                  // the pass begun, -1 for none
    CEffectPrograms* mPrograms; // the GL programs, null on the null adapter or while lost
};
