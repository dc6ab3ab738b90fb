// The effect object: creation from a file or from memory, handles, values and passes.
#include "platform/d3dx9/effect.h"

#include "platform/d3dx9/d3dx9math.h"
#include "platform/d3dx9/effect_programs.h"
#include "platform/win32/crt.h"

#include <cstdio>
#include <cstring>

namespace
{
// The largest effect file read.
constexpr long MAX_EFFECT_FILE_BYTES = 4 * 1024 * 1024;

// Load errors handed back through ID3DXBuffer: the text with its terminating zero.
class CTextBuffer : public ID3DXBuffer
{
public:
    // The end pointer goes one past the text to take in the terminating zero, so GetBufferSize
    // counts it too: a 5-character message reports 6 bytes.
    explicit CTextBuffer(const std::string& text)
        : mText(text.c_str(), text.c_str() + text.size() + 1)
    {
    }
    ULONG AddRef() override { return ++mReferences; }
    // The object frees itself with the last reference, so it must live on the heap, and the result
    // comes from a local because the member is gone by then.
    ULONG Release() override
    {
        ULONG left = --mReferences;
        if (left == 0)
        {
            delete this;
        }
        return left;
    }
    void* GetBufferPointer() override { return mText.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(mText.size()); }

private:
    std::vector<char> mText;
    ULONG mReferences = 1;
};

// The caller owns the buffer's single reference and must release it. When no errors pointer was
// given, the text is dropped.
void ReportError(ID3DXBuffer** errors, const std::string& text)
{
    if (errors != nullptr)
    {
        *errors = new CTextBuffer(text);
    }
}

// Takes the length from the end of the file, then reads it all in one go. It fails on a seek
// error, a file over the limit or a short read; an empty file succeeds with empty text. No
// terminating zero is added, so the length must travel with the text.
bool ReadEffectText(const char* fileName, std::vector<char>* text)
{
    FILE* file = fopen(fileName, "rb");
    if (file == nullptr)
    {
        return false;
    }
    bool ok = fseek(file, 0, SEEK_END) == 0;
    long size = ok ? ftell(file) : -1;
    ok = size >= 0 && size <= MAX_EFFECT_FILE_BYTES && fseek(file, 0, SEEK_SET) == 0;
    if (ok)
    {
        text->resize(static_cast<size_t>(size));
        ok = fread(text->data(), 1, text->size(), file) == text->size();
    }
    fclose(file);
    return ok;
}

// Starting values: the file's, or zeros.
std::vector<float> InitialValues(const TEffectParameter& parameter)
{
    if (!parameter.initial.empty())
    {
        return parameter.initial;
    }
    // An array size of 0 marks a plain parameter, which counts as one element. A type of 16 floats
    // with array size 3 gets 48 zeros, and that length is later the limit in SetFloats.
    u32 elements = parameter.arraySize == 0 ? 1 : parameter.arraySize;
    return std::vector<float>(static_cast<size_t>(EffectTypeFloats(parameter.type)) * elements,
                              0.0f);
}
} // namespace

// Takes its own reference on the device and starts with one reference to itself, owned by the
// creator. Values, versions and textures run parallel to mFile.parameters, one entry each, so a
// single parameter index serves all of them. Handles are addresses of elements inside mFile, so
// its parameter and technique vectors must not be resized afterwards. No programs exist until
// BuildPrograms runs.
CD3DXEffect::CD3DXEffect(IDirect3DDevice9* device, TEffectFile file, const std::string& fileName)
    : mReferences(1), mDevice(device), mFile(std::move(file)), mFileName(fileName),
      mTechnique(mFile.techniques.empty() ? -1 : 0), mBegun(false), mPass(-1), mPrograms(nullptr)
{
    mDevice->AddRef();
    for (const TEffectParameter& parameter : mFile.parameters)
    {
        mValues.push_back(InitialValues(parameter));
        mVersions.push_back(1);
        mTextures.push_back(nullptr);
    }
}

CD3DXEffect::~CD3DXEffect()
{
    // The programs were made with the device, so they go before the effect's reference to it is
    // dropped.
    DestroyEffectPrograms(mPrograms);
    for (IDirect3DBaseTexture9* texture : mTextures)
    {
        if (texture != nullptr)
        {
            texture->Release();
        }
    }
    mDevice->Release();
}

bool CD3DXEffect::BuildPrograms(std::string* error)
{
    return CreateEffectPrograms(mDevice, *this, mFileName, &mPrograms, error);
}

ULONG CD3DXEffect::AddRef()
{
    return ++mReferences;
}

ULONG CD3DXEffect::Release()
{
    ULONG left = --mReferences;
    if (left == 0)
    {
        delete this;
    }
    return left;
}

// A handle is the address of a parameter in mFile, found by comparing addresses. It is never
// dereferenced, so null or a handle from another effect simply gives -1, which the setters turn
// into D3DERR_INVALIDCALL.
s32 CD3DXEffect::ParameterIndex(D3DXHANDLE handle) const
{
    for (size_t i = 0; i < mFile.parameters.size(); ++i)
    {
        if (handle == reinterpret_cast<D3DXHANDLE>(&mFile.parameters[i]))
        {
            return static_cast<s32>(i);
        }
    }
    return -1;
}

s32 CD3DXEffect::TechniqueIndex(D3DXHANDLE handle) const
{
    for (size_t i = 0; i < mFile.techniques.size(); ++i)
    {
        if (handle == reinterpret_cast<D3DXHANDLE>(&mFile.techniques[i]))
        {
            return static_cast<s32>(i);
        }
    }
    return -1;
}

D3DXHANDLE CD3DXEffect::GetTechniqueByName(LPCSTR name)
{
    s32 index = name == nullptr ? -1 : mFile.FindTechnique(name);
    return index < 0 ? nullptr : reinterpret_cast<D3DXHANDLE>(&mFile.techniques[index]);
}

D3DXHANDLE CD3DXEffect::GetParameterByName(D3DXHANDLE parent, LPCSTR name)
{
    // Only top-level parameters can be looked up, so any parent handle gives null.
    s32 index = parent != nullptr || name == nullptr ? -1 : mFile.FindParameter(name);
    return index < 0 ? nullptr : reinterpret_cast<D3DXHANDLE>(&mFile.parameters[index]);
}

HRESULT CD3DXEffect::SetTechnique(D3DXHANDLE technique)
{
    s32 index = TechniqueIndex(technique);
    // The technique is fixed between Begin and End, because BeginPass reads the pass list through
    // mTechnique and the pass count handed out by Begin belongs to it.
    if (index < 0 || mBegun)
    {
        return D3DERR_INVALIDCALL;
    }
    mTechnique = index;
    return D3D_OK;
}

D3DXHANDLE CD3DXEffect::GetCurrentTechnique()
{
    return mTechnique < 0 ? nullptr : reinterpret_cast<D3DXHANDLE>(&mFile.techniques[mTechnique]);
}

// Opens the sequence Begin, BeginPass, EndPass, End. It fails for a file without techniques, where
// mTechnique is -1, and when called again before End. The pass count is optional and the flags
// argument is ignored.
HRESULT CD3DXEffect::Begin(UINT* passes, DWORD)
{
    if (mTechnique < 0 || mBegun)
    {
        return D3DERR_INVALIDCALL;
    }
    mBegun = true;
    if (passes != nullptr)
    {
        *passes = static_cast<UINT>(mFile.techniques[mTechnique].passes.size());
    }
    return D3D_OK;
}

HRESULT CD3DXEffect::BeginPass(UINT pass)
{
    // One pass at a time: mPass is -1 between passes, and the last valid pass is one below the
    // technique's pass count. Testing mBegun first also ensures that mTechnique is a valid index
    // here.
    if (!mBegun || mPass >= 0 || pass >= mFile.techniques[mTechnique].passes.size())
    {
        return D3DERR_INVALIDCALL;
    }
    mPass = static_cast<s32>(pass);
    // The file's render states go straight to the device without the old values being saved.
    for (const TEffectState& state : mFile.techniques[mTechnique].passes[pass].states)
    {
        mDevice->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state.state), state.value);
    }
    // Between OnLostDevice and a successful OnResetDevice there are no programs, and a pass then
    // only sets its render states.
    if (mPrograms != nullptr)
    {
        UseEffectPass(mPrograms, *this, static_cast<u32>(mTechnique), pass);
    }
    return D3D_OK;
}

HRESULT CD3DXEffect::CommitChanges()
{
    if (mPass < 0)
    {
        return D3DERR_INVALIDCALL;
    }
    if (mPrograms != nullptr)
    {
        CommitEffectPass(mPrograms, *this);
    }
    return D3D_OK;
}

HRESULT CD3DXEffect::EndPass()
{
    if (mPass < 0)
    {
        return D3DERR_INVALIDCALL;
    }
    if (mPrograms != nullptr)
    {
        StopEffectPass(mPrograms);
    }
    mPass = -1;
    return D3D_OK;
}

HRESULT CD3DXEffect::End()
{
    if (!mBegun)
    {
        return D3DERR_INVALIDCALL;
    }
    // Ending with a pass still open closes it first, so mPass is back at -1 for the next Begin.
    if (mPass >= 0)
    {
        EndPass();
    }
    mBegun = false;
    return D3D_OK;
}

// The common path of the float, vector and matrix setters. It may write fewer values than the
// parameter holds, leaving the rest as they were: 16 floats into a parameter of 32 change the
// first half only. More than it holds is refused with nothing written.
HRESULT CD3DXEffect::SetFloats(D3DXHANDLE parameter, const float* values, size_t count)
{
    s32 index = ParameterIndex(parameter);
    if (index < 0 || values == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    std::vector<float>& target = mValues[static_cast<size_t>(index)];
    if (target.empty() || count > target.size())
    {
        return D3DERR_INVALIDCALL;
    }
    memcpy(target.data(), values, count * sizeof(float));
    // Counted up on every successful call, even when the values are the same as before.
    ++mVersions[static_cast<size_t>(index)];
    // Inside a pass the change is committed at once, so a draw after the setter needs no
    // CommitChanges call. Outside a pass the value is only stored.
    if (mPass >= 0 && mPrograms != nullptr)
    {
        CommitEffectPass(mPrograms, *this);
    }
    return D3D_OK;
}

HRESULT CD3DXEffect::SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix)
{
    return SetMatrixArray(parameter, matrix, 1);
}

HRESULT CD3DXEffect::SetMatrixArray(D3DXHANDLE parameter, const D3DXMATRIX* matrices, UINT count)
{
    // The type is checked here because SetFloats sees only a float count and would accept 16
    // floats for any parameter large enough. It still checks for null and for too many matrices: 3
    // matrices are 48 floats, refused by an array of 2 with its 32.
    s32 index = ParameterIndex(parameter);
    if (index < 0 || mFile.parameters[static_cast<size_t>(index)].type != eEffectFloat4x4)
    {
        return D3DERR_INVALIDCALL;
    }
    return SetFloats(parameter, reinterpret_cast<const float*>(matrices),
                     static_cast<size_t>(count) * 16);
}

HRESULT CD3DXEffect::SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* vector)
{
    s32 index = ParameterIndex(parameter);
    if (index < 0 || vector == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    // A vector sets as many of its components as the parameter holds (a float3 takes x, y, z).
    u32 floats = EffectTypeFloats(mFile.parameters[static_cast<size_t>(index)].type);
    // Larger parameters take just these four floats at their start, so a vector array gets only
    // its first element set.
    return SetFloats(parameter, &vector->x, floats < 4 ? floats : 4);
}

HRESULT CD3DXEffect::SetVectorArray(D3DXHANDLE parameter, const D3DXVECTOR4* vectors, UINT count)
{
    s32 index = ParameterIndex(parameter);
    if (index < 0 || mFile.parameters[static_cast<size_t>(index)].type != eEffectFloat4)
    {
        return D3DERR_INVALIDCALL;
    }
    return SetFloats(parameter, &vectors->x, static_cast<size_t>(count) * 4);
}

HRESULT CD3DXEffect::SetFloat(D3DXHANDLE parameter, float value)
{
    return SetFloats(parameter, &value, 1);
}

HRESULT CD3DXEffect::SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture)
{
    s32 index = ParameterIndex(parameter);
    if (index < 0 || !IsEffectTexture(mFile.parameters[static_cast<size_t>(index)].type))
    {
        return D3DERR_INVALIDCALL;
    }
    IDirect3DBaseTexture9*& slot = mTextures[static_cast<size_t>(index)];
    // The new texture gains its reference before the old one loses its own. If both are the same
    // object holding its last reference, the other order would destroy it before it was stored
    // again. Null clears the slot.
    if (texture != nullptr)
    {
        texture->AddRef();
    }
    if (slot != nullptr)
    {
        slot->Release();
    }
    slot = texture;
    if (mPass >= 0 && mPrograms != nullptr)
    {
        CommitEffectPass(mPrograms, *this);
    }
    return D3D_OK;
}

HRESULT CD3DXEffect::GetFloatArray(D3DXHANDLE parameter, float* values, UINT count)
{
    s32 index = ParameterIndex(parameter);
    if (index < 0 || values == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    const std::vector<float>& source = mValues[static_cast<size_t>(index)];
    // The whole parameter is copied or nothing: count is the room in the caller's array and must
    // be at least the parameter's size. A larger array keeps its extra entries unchanged.
    if (count < source.size())
    {
        return D3DERR_INVALIDCALL;
    }
    memcpy(values, source.data(), source.size() * sizeof(float));
    return D3D_OK;
}

// Only the programs are given up; values, textures and the chosen technique stay for OnResetDevice
// to build on. The pointer must become null, since that is what makes OnResetDevice rebuild and
// keeps the destructor from destroying the same programs twice.
HRESULT CD3DXEffect::OnLostDevice()
{
    DestroyEffectPrograms(mPrograms);
    mPrograms = nullptr;
    return D3D_OK;
}

HRESULT CD3DXEffect::OnResetDevice()
{
    std::string error;
    // Programs that still exist are kept, so a call without a preceding OnLostDevice does nothing.
    // When the rebuild fails, the caller gets only the error code and the message is dropped.
    if (mPrograms == nullptr && !BuildPrograms(&error))
    {
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* data, UINT length, const D3DXMACRO*,
                         ID3DXInclude*, DWORD, ID3DXEffectPool*, ID3DXEffect** effect,
                         ID3DXBuffer** errors, LPCSTR fileName)
{
    // Both outputs are cleared before any check, so a caller finds null in them after a failure,
    // apart from an error buffer set further down.
    if (effect != nullptr)
    {
        *effect = nullptr;
    }
    if (errors != nullptr)
    {
        *errors = nullptr;
    }
    if (device == nullptr || data == nullptr || effect == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    TEffectFile file;
    std::string error;
    if (!ParseEffectFile(static_cast<const char*>(data), length, fileName, &file, &error))
    {
        ReportError(errors, error);
        return D3DERR_INVALIDCALL;
    }
    CD3DXEffect* made = new CD3DXEffect(device, std::move(file), fileName);
    // Building is separate from the constructor so that it can fail with a message. Release then
    // drops the only reference, which runs the destructor and gives back the device reference. On
    // success that reference passes to the caller.
    if (!made->BuildPrograms(&error))
    {
        made->Release();
        ReportError(errors, error);
        return D3DERR_INVALIDCALL;
    }
    *effect = made;
    return D3D_OK;
}

HRESULT D3DXCreateEffectFromFileA(IDirect3DDevice9* device, LPCSTR fileName,
                                  const D3DXMACRO* defines, ID3DXInclude* include, DWORD flags,
                                  ID3DXEffectPool* pool, ID3DXEffect** effect, ID3DXBuffer** errors)
{
    std::vector<char> text;
    if (fileName == nullptr || !ReadEffectText(fileName, &text))
    {
        if (effect != nullptr)
        {
            *effect = nullptr;
        }
        ReportError(errors, std::string(fileName ? fileName : "(null)") +
                                "(0): error: cannot open the file");
        return D3DERR_INVALIDCALL;
    }
    // The text is a local that is freed on return, so the effect must be fully parsed and built
    // within this call.
    return D3DXCreateEffect(device, text.data(), static_cast<UINT>(text.size()), defines, include,
                            flags, pool, effect, errors, fileName);
}
