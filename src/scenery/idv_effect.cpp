// Effects, techniques, constants and the named-texture cache of the tree layer.
#include "scenery/idv_effect.h"

#include "engine/device.h"
#include "platform/d3dx9/d3dx9effect.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/d3dx9/d3dx9tex.h"
#include "platform/win32/files.h"

#include <cstdio>
#include <cstring>

// Wraps D3DX effects so that using a technique or constant that was not found gives a message and
// false. IdvLoadEffect fills a CIdvEffect; techniques and constants are then looked up in it and
// copy its effect pointer without a reference, so they must be fetched after the load and not used
// once the effect is destroyed. Drawing goes between a technique's Begin and End. Solid textures
// are made on the device given to IdvSetDevice, while effects are created on the system device.
// This matrix is the identity until a frame's matrix is stored in it.
CIdvMatrix gIdvModelViewProj = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

namespace
{
IDirect3DDevice9* gDevice = nullptr;

struct TCacheEntry
{
    std::string name;
    s32 references;
    IDirect3DTexture9* texture;
};
// Made on first use by TextureCache and held by pointer, so the textures are released when
// IdvFreeTextureCache is called and not by static destruction.
TreeVector<TCacheEntry>* gTextureCache = nullptr;

TreeVector<TCacheEntry>& TextureCache()
{
    if (gTextureCache == nullptr)
    {
        gTextureCache = new (TreeAlloc(sizeof(TreeVector<TCacheEntry>))) TreeVector<TCacheEntry>();
    }
    return *gTextureCache;
}

// The fill of D3DXFillTexture: one colour everywhere.
void FillSolid(D3DXVECTOR4* out, const D3DXVECTOR2*, const D3DXVECTOR2*, void* data)
{
    *out = *static_cast<const D3DXVECTOR4*>(data);
}

// Returns false so that a setter can give its result in one expression.
bool Failed(const CIdvConstant& constant, const char* setter)
{
    IdvWarning("%s() failure for [%s]", setter, constant.mDisplayName.c_str());
    return false;
}
} // namespace

void IdvSetDevice(IDirect3DDevice9* device)
{
    gDevice = device;
}
IDirect3DDevice9* IdvGetDevice()
{
    return gDevice;
}

CIdvEffect::~CIdvEffect()
{
    // An effect made through the device is also taken off it through RemoveEffect; the plain
    // Release serves only when there is no system device.
    if (mEffect != nullptr && CVDevice::GetSystemDevice() != nullptr)
    {
        CVDevice::GetSystemDevice()->RemoveEffect(mEffect);
    }
    else if (mEffect != nullptr)
    {
        mEffect->Release();
    }
    mEffect = nullptr;
}

std::string IdvLoadEffect(CIdvEffect* effect, const char* fileName, const char* const* defines,
                          u32 defineCount)
{
    effect->mFileName = fileName;
    FILE* file = WinFileOpen(fileName, "r");
    if (file == nullptr)
    {
        return IdvFormat("Shader file [%s] does not exist", fileName);
    }
    // Opened only to tell a missing file from one that does not compile; CreateEffect gets the
    // name, not the handle.
    fclose(file);
    const u32 pairs = defineCount / 2;
    // One entry more than the pairs, for the null entry that ends the list: a defineCount of 4
    // makes 2 pairs and 3 macros.
    D3DXMACRO* macros = static_cast<D3DXMACRO*>(TreeAlloc(sizeof(D3DXMACRO) * (pairs + 1)));
    for (u32 i = 0; i < pairs; ++i)
    {
        macros[i] = {defines[2 * i], defines[2 * i + 1]};
    }
    macros[pairs] = {nullptr, nullptr};
    std::string result;
    CVDevice* device = CVDevice::GetSystemDevice();
    // Without a device or with mNoShaders set nothing is created: the text stays empty and mEffect
    // keeps its value, so an empty result does not prove that there is an effect.
    if (device != nullptr && !device->mNoShaders)
    {
        ID3DXBuffer* errors = nullptr;
        ID3DXEffect* created = nullptr;
        const HRESULT made =
            device->CreateEffect(fileName, macros, nullptr, 0, nullptr, &created, &errors);
        if (SUCCEEDED(made))
        {
            effect->mEffect = created;
        }
        else
        {
            result = errors != nullptr
                         ? static_cast<const char*>(errors->GetBufferPointer())
                         : IdvFormat("D3DXCreateEffectFromFile() failed for [%s]", fileName);
            if (created != nullptr)
            {
                created->Release();
            }
        }
        if (errors != nullptr)
        {
            errors->Release();
        }
    }
    TreeFree(macros, sizeof(D3DXMACRO) * (pairs + 1));
    return result;
}

CIdvTechnique IdvGetTechnique(const CIdvEffect& effect, const char* name)
{
    CIdvTechnique technique;
    technique.mName = name;
    technique.mEffect = effect.mEffect;
    technique.mHandle =
        effect.mEffect != nullptr ? effect.mEffect->GetTechniqueByName(name) : nullptr;
    return technique;
}

// Selects the technique, then begins the effect and one pass. True leaves both open, and End must
// follow; after false no End is due, because a pass that is out of range or fails to begin closes
// the effect again here.
bool CIdvTechnique::Begin(u32 pass)
{
    bool begun = false;
    if (mEffect != nullptr && mHandle != nullptr && SUCCEEDED(mEffect->SetTechnique(mHandle)))
    {
        UINT passes = 0;
        if (SUCCEEDED(mEffect->Begin(&passes, 0)))
        {
            if (pass < passes)
            {
                begun = SUCCEEDED(mEffect->BeginPass(pass));
            }
            else
            {
                IdvError("CIdvTechnique::Begin, only %u passes defined, cannot bind pass %u",
                         passes, pass);
            }
            if (!begun)
            {
                mEffect->End();
            }
        }
    }
    if (!begun)
    {
        IdvError("CIdvTechnique::Begin() failed for [%s]", mName.c_str());
    }
    return begun;
}

bool CIdvTechnique::End()
{
    const bool ended =
        mEffect != nullptr && SUCCEEDED(mEffect->EndPass()) && SUCCEEDED(mEffect->End());
    if (!ended)
    {
        IdvError("CIdvTechnique::End() failed\n");
    }
    return ended;
}

// The display name is built even when the lookup fails, since each later setter call on the
// constant uses it in its warning.
CIdvConstant IdvGetConstant(const CIdvEffect& effect, const char* name)
{
    CIdvConstant constant;
    constant.mEffect = effect.mEffect;
    constant.mDisplayName = StripFolder(effect.mFileName, "/\\") + "::" + name;
    constant.mHandle =
        effect.mEffect != nullptr ? effect.mEffect->GetParameterByName(nullptr, name) : nullptr;
    if (constant.mHandle == nullptr)
    {
        IdvWarning("Failed to find FX constant [%s]\n", constant.mDisplayName.c_str());
    }
    return constant;
}

bool CIdvConstant::Set1f(float x) const
{
    return IsValid() ? SUCCEEDED(mEffect->SetFloat(mHandle, x)) : Failed(*this, "Set1f");
}

// SetVector takes four floats, so the components that are not given go in as zero; Set3f and
// Set3fv do the same.
bool CIdvConstant::Set2f(float x, float y) const
{
    const D3DXVECTOR4 v(x, y, 0.0f, 0.0f);
    return IsValid() ? SUCCEEDED(mEffect->SetVector(mHandle, &v)) : Failed(*this, "Set2f");
}

bool CIdvConstant::Set3f(float x, float y, float z) const
{
    const D3DXVECTOR4 v(x, y, z, 0.0f);
    return IsValid() ? SUCCEEDED(mEffect->SetVector(mHandle, &v)) : Failed(*this, "Set3f");
}

bool CIdvConstant::Set3fv(const float* p) const
{
    const D3DXVECTOR4 v(p[0], p[1], p[2], 0.0f);
    return IsValid() ? SUCCEEDED(mEffect->SetVector(mHandle, &v)) : Failed(*this, "Set3fv");
}

bool CIdvConstant::Set4f(float x, float y, float z, float w) const
{
    const D3DXVECTOR4 v(x, y, z, w);
    return IsValid() ? SUCCEEDED(mEffect->SetVector(mHandle, &v)) : Failed(*this, "Set4f");
}

bool CIdvConstant::Set4fv(const float* p) const
{
    const D3DXVECTOR4 v(p[0], p[1], p[2], p[3]);
    return IsValid() ? SUCCEEDED(mEffect->SetVector(mHandle, &v)) : Failed(*this, "Set4fv");
}

// count is in vectors, so p must hold 4 * count floats.
bool CIdvConstant::Set4fvArray(const float* p, u32 count) const
{
    return IsValid() ? SUCCEEDED(mEffect->SetVectorArray(
                           mHandle, reinterpret_cast<const D3DXVECTOR4*>(p), count))
                     : Failed(*this, "Set4f");
}

bool CIdvConstant::SetMatrix(const float* m) const
{
    return IsValid()
               ? SUCCEEDED(mEffect->SetMatrix(mHandle, reinterpret_cast<const D3DXMATRIX*>(m)))
               : Failed(*this, "SetMatrix");
}

bool CIdvConstant::SetMatrixTranspose(const float* m) const
{
    CIdvMatrix matrix;
    memcpy(matrix.m, m, sizeof(matrix.m));
    const CIdvMatrix transposed = matrix.Transpose();
    return IsValid() ? SUCCEEDED(mEffect->SetMatrix(
                           mHandle, reinterpret_cast<const D3DXMATRIX*>(transposed.Data())))
                     : Failed(*this, "SetMatrix");
}

bool CIdvConstant::SetMatrixIndex(const float* m, u32 index) const
{
    // The effect stand-in sets arrays from their start: element i goes in with the elements
    // before it as the effect holds them.
    if (!IsValid())
    {
        return Failed(*this, "SetMatrixIndex");
    }
    float values[16 * SPEEDTREE_MAX_WIND_MATRICES];
    if (index >= SPEEDTREE_MAX_WIND_MATRICES ||
        FAILED(mEffect->GetFloatArray(mHandle, values, 16 * SPEEDTREE_MAX_WIND_MATRICES)))
    {
        return Failed(*this, "SetMatrixIndex");
    }
    // For index 2 this replaces floats 32 to 47, and the call below sends matrices 0 to 2. The
    // index test above keeps the copy inside values.
    memcpy(values + 16 * index, m, sizeof(float) * 16);
    return SUCCEEDED(mEffect->SetMatrixArray(mHandle, reinterpret_cast<const D3DXMATRIX*>(values),
                                             index + 1))
               ? true
               : Failed(*this, "SetMatrixIndex");
}

// Sent as it is stored, with no transpose here, so whoever writes gIdvModelViewProj must store the
// transposed form.
bool CIdvConstant::SetModelviewProjectionMatrix() const
{
    return IsValid() ? SUCCEEDED(mEffect->SetMatrix(
                           mHandle, reinterpret_cast<const D3DXMATRIX*>(gIdvModelViewProj.Data())))
                     : Failed(*this, "SetModelviewProjectionMatrix");
}

bool CIdvConstant::SetTexture(const CIdvTexture& texture) const
{
    return SetTexture(texture.mTexture);
}

bool CIdvConstant::SetTexture(IDirect3DTexture9* texture) const
{
    return IsValid() ? SUCCEEDED(mEffect->SetTexture(mHandle, texture))
                     : Failed(*this, "SetTexture");
}

bool CIdvTexture::Load(const char* name, u32 colour)
{
    mName = name;
    for (TCacheEntry& entry : TextureCache())
    {
        if (entry.name == name)
        {
            // A hit ignores colour: the first load of a name settles it. The count is not used to
            // free anything.
            ++entry.references;
            mTexture = entry.texture;
            return mTexture != nullptr;
        }
    }
    IDirect3DTexture9* texture = nullptr;
    if (gDevice == nullptr ||
        FAILED(D3DXCreateTexture(gDevice, 4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture)))
    {
        return false;
    }
    // Red is the top byte: 0xFF800000 gives 1, 0.502, 0 and 0 for red, green, blue and alpha.
    D3DXVECTOR4 rgba(((colour >> 24) & 0xFF) / 255.0f, ((colour >> 16) & 0xFF) / 255.0f,
                     ((colour >> 8) & 0xFF) / 255.0f, (colour & 0xFF) / 255.0f);
    if (FAILED(D3DXFillTexture(texture, FillSolid, &rgba)))
    {
        texture->Release();
        return false;
    }
    // Only a filled texture is cached, so a failed load is tried again the next time. The cache
    // owns the reference; mTexture borrows it.
    TextureCache().push_back({name, 1, texture});
    mTexture = texture;
    return true;
}

bool CIdvTexture::LoadDefault()
{
    return Load("white", 0xFFFFFFFF);
}

u32 IdvTextureCacheCount()
{
    return gTextureCache != nullptr ? u32(gTextureCache->size()) : 0;
}

s32 IdvTextureCacheReferences(const char* name)
{
    if (gTextureCache != nullptr)
    {
        for (const TCacheEntry& entry : *gTextureCache)
        {
            if (entry.name == name)
            {
                return entry.references;
            }
        }
    }
    return 0;
}

// Releases the textures whatever their counts, so a CIdvTexture still holding one must not be used
// afterwards.
void IdvFreeTextureCache()
{
    if (gTextureCache == nullptr)
    {
        return;
    }
    for (TCacheEntry& entry : *gTextureCache)
    {
        if (entry.texture != nullptr)
        {
            entry.texture->Release();
        }
    }
    // The vector was built in memory from TreeAlloc, so it is destroyed by hand and given back
    // with the same size. The null lets a later load start a new cache.
    gTextureCache->~TreeVector<TCacheEntry>();
    TreeFree(gTextureCache, sizeof(TreeVector<TCacheEntry>));
    gTextureCache = nullptr;
}
