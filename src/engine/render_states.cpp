// The render-state cache and the default states. Most drawing is one texture with two switches,
// alpha testing and lighting: the device remembers the last material and both switches, so a
// material applied again costs nothing and a switch is only set when it changes. The cache
// survives a device reset; the default states are applied after creation and every reset.
#include "engine/device.h"
#include "engine/texture.h"
#include "kernel/report.h"

namespace
{
// Sets the Direct3D states that drawing starts from and the few that change with each material.
// SetMaterial turns a texture's flags into calls to SetAlphaTest and SetLighting, which reach the
// device only when the remembered switch differs. SetDefaultStates writes its whole set directly,
// and LockTexture gives access to a texture's pixels.
constexpr DWORD DEFAULT_ALPHA_REF = 0;
} // namespace

void CVDevice::SetMaterial(CVTexture* material, bool keepLighting)
{
    // The same pointer returns before keepLighting is looked at, so a SetLighting made in between
    // stays in force.
    if (material == mCurrentMaterial)
    {
        return;
    }
    mCurrentMaterial = material;
    // A null material turns alpha testing off and, unless keepLighting is set, lighting on; the
    // texture is then unbound.
    SetAlphaTest(material && (material->mFlags & eTextureAlphaTest));
    if (!keepLighting)
    {
        SetLighting(!material || !(material->mFlags & eTextureUnlit));
    }
    mD3DDevice->SetTexture(0, material ? material->mTexture : nullptr);
}

void CVDevice::SetAlphaTest(bool on)
{
    if (on != (mAlphaTestOn != 0))
    {
        mD3DDevice->SetRenderState(D3DRS_ALPHATESTENABLE, on ? TRUE : FALSE);
        mAlphaTestOn = on;
    }
}

void CVDevice::SetLighting(bool on)
{
    if (on != (mLightingOn != 0))
    {
        mD3DDevice->SetRenderState(D3DRS_LIGHTING, on ? TRUE : FALSE);
        mLightingOn = on;
    }
}

void CVDevice::SetDefaultStates()
{
    // White diffuse and ambient let the lights' colours through unchanged; the zeroed rest adds no
    // specular or emissive light.
    D3DMATERIAL9 material = {};
    material.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    material.Ambient = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    HRESULT result = mD3DDevice->SetMaterial(&material);
    VASSERT(result == D3D_OK);

    mD3DDevice->SetRenderState(D3DRS_ALPHAREF, DEFAULT_ALPHA_REF);
    // With the reference value 0, alpha testing drops only pixels whose alpha is 0; an alpha of 1
    // is still drawn.
    mD3DDevice->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_NOTEQUAL);
    mD3DDevice->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    mD3DDevice->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    mD3DDevice->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    mD3DDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    mD3DDevice->SetRenderState(D3DRS_FOGENABLE, FALSE);

    // Every stage is disabled first and stage 0 switched on afterwards; in the other order this
    // loop would undo it.
    for (DWORD stage = 0; stage < TEXTURE_STAGES; ++stage)
    {
        mD3DDevice->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage);
        mD3DDevice->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
        mD3DDevice->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        mD3DDevice->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        mD3DDevice->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        mD3DDevice->SetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
        mD3DDevice->SetSamplerState(stage, D3DSAMP_MIPMAPLODBIAS, 0);
    }

    mD3DDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    mD3DDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    // Colour is the texture times the current colour, which at stage 0 is the diffuse colour.
    // Alpha comes from the texture alone, so its second argument has no effect under SELECTARG1.
    mD3DDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    mD3DDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    mD3DDevice->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    mD3DDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);

    // Stage 1 gets its arguments but stays disabled, so enabling it takes only the operations. Its
    // alpha arguments are the other way round from stage 0: selecting the first passes on the
    // alpha of the stage before.
    mD3DDevice->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    mD3DDevice->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    mD3DDevice->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
    mD3DDevice->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    mD3DDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    mD3DDevice->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);

    // Keeps a scaled world matrix from changing the length of the normals, and with it the
    // brightness of lit surfaces.
    mD3DDevice->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
}

bool CVDevice::LockTexture(CVTexture* texture, DWORD flags, D3DLOCKED_RECT* locked)
{
    // The texture pointer is null between the registry's ReleaseAll and RecreateAll, for example;
    // locked is then not filled in.
    if (texture->mTexture == nullptr)
    {
        return false;
    }
    // Locks the whole of mip level 0. A failed lock is tried once more before it becomes an
    // assertion.
    HRESULT result = texture->mTexture->LockRect(0, locked, nullptr, flags);
    if (result != D3D_OK)
    {
        result = texture->mTexture->LockRect(0, locked, nullptr, flags);
    }
    VASSERT(result == D3D_OK);
    return true;
}
