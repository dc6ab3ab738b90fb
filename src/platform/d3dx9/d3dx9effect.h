// The D3DX effect interface as the engine calls it: an effect file (effect_file.h, described in
// docs/effects.md) loaded for a device, its techniques and parameters reached by handle, values
// set between draws, and each pass of the current technique applied by BeginPass.
//
// Handles are the addresses of the effect's own parameter and technique records, so a handle
// from one effect means nothing to another; a name the effect lacks gives a null handle, and
// setting a value through a null handle is refused with D3DERR_INVALIDCALL and changes nothing.
//
// On the GL adapter each pass's programs are compiled and linked when the effect is created, so
// a GLSL error is reported as a load failure with its text; while a pass is begun, draws of the
// device run through its program, with the effect's parameters as uniforms of the same names,
// its textures sampled with the device's sampler states (or a sampler's own) and the device's
// alpha test and fog at the program's hand (docs/effects.md).
// On the null adapter nothing is compiled: the effect keeps its values and applies its states.
// OnLostDevice drops the GL programs and OnResetDevice builds them again.
#pragma once

#include "platform/d3d9/d3d9.h"

struct D3DXMATRIX;
struct D3DXVECTOR4;

typedef const char* D3DXHANDLE;

// A block of bytes handed out by D3DX: here, the text of load errors, zero-terminated.
class ID3DXBuffer : public IUnknown
{
public:
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};

struct D3DXMACRO
{
    LPCSTR Name;
    LPCSTR Definition;
};

// Include handlers and effect pools are accepted and not used: effect files include nothing
// and share no parameters.
class ID3DXInclude;
class ID3DXEffectPool;

class ID3DXEffect : public IUnknown
{
public:
    virtual D3DXHANDLE GetTechniqueByName(LPCSTR name) = 0;
    // Parent must be null: parameters are not nested.
    virtual D3DXHANDLE GetParameterByName(D3DXHANDLE parent, LPCSTR name) = 0;
    virtual HRESULT SetTechnique(D3DXHANDLE technique) = 0;
    virtual D3DXHANDLE GetCurrentTechnique() = 0;

    // Passes of the current technique into *passes; flags are not used.
    virtual HRESULT Begin(UINT* passes, DWORD flags) = 0;
    virtual HRESULT BeginPass(UINT pass) = 0;
    // Values set inside a pass reach the next draw without it; kept for the calling code.
    virtual HRESULT CommitChanges() = 0;
    virtual HRESULT EndPass() = 0;
    virtual HRESULT End() = 0;

    virtual HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) = 0;
    virtual HRESULT SetMatrixArray(D3DXHANDLE parameter, const D3DXMATRIX* matrices,
                                   UINT count) = 0;
    virtual HRESULT SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* vector) = 0;
    virtual HRESULT SetVectorArray(D3DXHANDLE parameter, const D3DXVECTOR4* vectors,
                                   UINT count) = 0;
    virtual HRESULT SetFloat(D3DXHANDLE parameter, float value) = 0;
    virtual HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) = 0;
    // The floats the parameter holds now (for tests and tools); D3DERR_INVALIDCALL when the
    // buffer is smaller than the parameter.
    virtual HRESULT GetFloatArray(D3DXHANDLE parameter, float* values, UINT count) = 0;

    virtual HRESULT OnLostDevice() = 0;
    virtual HRESULT OnResetDevice() = 0;
};

// Loads an effect file (a game path); on failure *errors, when asked for, holds the error text.
HRESULT D3DXCreateEffectFromFileA(IDirect3DDevice9* device, LPCSTR fileName,
                                  const D3DXMACRO* defines, ID3DXInclude* include, DWORD flags,
                                  ID3DXEffectPool* pool, ID3DXEffect** effect,
                                  ID3DXBuffer** errors);

// The same from text in memory; fileName only names it in error lines.
HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* data, UINT length,
                         const D3DXMACRO* defines, ID3DXInclude* include, DWORD flags,
                         ID3DXEffectPool* pool, ID3DXEffect** effect, ID3DXBuffer** errors,
                         LPCSTR fileName = "memory");
