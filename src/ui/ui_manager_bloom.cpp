// The full-screen bloom that the battle view and the squad display run over their pictures:
// the back buffer is shrunk into a 256 x 256 texture, multiplied by itself until only its
// bright parts survive, blurred (by the bloom effect's passes, or without it by shrinking and
// stretching back), and added over the render target it was taken from, whatever the size of the
// screen. The blur's effect passes set depth, blending and culling states; they are put back
// afterwards, as a state-saving effect does, so that the next frame still writes its depth.
#include "engine/device.h"
#include "engine/texture.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "kernel/tweak.h"
#include "platform/d3dx9/d3dx9effect.h"
#include "ui/ui_manager.h"

namespace
{
// RenderBloom passes one picture back and forth between two small textures: the back buffer goes
// into texture 0, the sharpened copy into texture 1, and each blur step then reads one and writes
// the other. Both blur routines therefore start from texture 1 and remember which texture was
// written last, since the blur count decides where the result ends up. CreateBloom has to run
// first; a missing effect only selects the other blur routine. Quads go through DrawSprite with
// keepStates set, so each step chooses its own blending and texture stage beforehand.
constexpr u32 OPAQUE_WHITE = 0xffffffff;
constexpr u32 BLACK = 0xff000000;
// Held, the bloom texture is shown alone instead of added.
constexpr int VK_BLOOM_VIEW = 'B';

// The caller owns the texture; ReleaseBloom frees the two made here. The format has no alpha, and
// SetSpriteStates would turn blending off for it, which is why the bloom draws keep their own
// states.
CVTexture* MakeBloomTarget(CVDevice* device)
{
    CVTexture* texture = new CVTexture{};
    texture->Create(UI_BLOOM_SIZE, UI_BLOOM_SIZE, ePixelFormat888);
    texture->mFlags = eTextureRenderTarget;
    device->CreateTexture(texture, true);
    return texture;
}

// GetSurfaceLevel adds a reference, so each surface obtained here must be handed to Release.
// Returns null if the texture has no Direct3D object or the call fails.
IDirect3DSurface9* SurfaceOf(CVTexture* texture)
{
    IDirect3DSurface9* surface = nullptr;
    if (texture->mTexture == nullptr || texture->mTexture->GetSurfaceLevel(0, &surface) != D3D_OK)
    {
        return nullptr;
    }
    return surface;
}

// Takes the pointer by reference to null it, so a second call on the same variable does nothing.
void Release(IDirect3DSurface9*& surface)
{
    if (surface != nullptr)
    {
        surface->Release();
        surface = nullptr;
    }
}

// Stage 0 passes the texture through, tinted by the vertex colour.
void SetTextureStage(IDirect3DDevice9* d3d)
{
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
}

void SetBlend(IDirect3DDevice9* d3d, bool on, D3DBLEND source, D3DBLEND dest)
{
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, on ? TRUE : FALSE);
    d3d->SetRenderState(D3DRS_SRCBLEND, source);
    d3d->SetRenderState(D3DRS_DESTBLEND, dest);
}

void SetAddressing(IDirect3DDevice9* d3d, D3DTEXTUREADDRESS mode)
{
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSU, mode);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSV, mode);
}

// Every render state an effect pass can assign.
constexpr D3DRENDERSTATETYPE PASS_STATES[] = {
    D3DRS_ZENABLE,   D3DRS_ZWRITEENABLE,    D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND,
    D3DRS_DESTBLEND, D3DRS_ALPHATESTENABLE, D3DRS_ALPHAREF,         D3DRS_ALPHAFUNC,
    D3DRS_CULLMODE,  D3DRS_FOGENABLE,       D3DRS_LIGHTING};
// Counted from the array, so a state added to PASS_STATES is saved and restored with no other
// change.
constexpr u32 PASS_STATE_COUNT = sizeof(PASS_STATES) / sizeof(PASS_STATES[0]);

// values[i] belongs to PASS_STATES[i]; the save and the restore walk both in the same order.
struct TPassStates
{
    DWORD values[PASS_STATE_COUNT];
};

TPassStates KeepPassStates(IDirect3DDevice9* d3d)
{
    TPassStates kept{};
    for (u32 i = 0; i < PASS_STATE_COUNT; ++i)
    {
        d3d->GetRenderState(PASS_STATES[i], &kept.values[i]);
    }
    return kept;
}

void RestorePassStates(IDirect3DDevice9* d3d, const TPassStates& kept)
{
    for (u32 i = 0; i < PASS_STATE_COUNT; ++i)
    {
        d3d->SetRenderState(PASS_STATES[i], kept.values[i]);
    }
}

// The whole of the render target, in its own pixels.
RECT WholeTarget(IDirect3DSurface9* target)
{
    D3DSURFACE_DESC desc{};
    if (target == nullptr || target->GetDesc(&desc) != D3D_OK)
    {
        // Without a readable description the screen size stands in, so the final quad still has an
        // area to cover.
        return RECT{0, 0, gScreenWidth, gScreenHeight};
    }
    return RECT{0, 0, LONG(desc.Width), LONG(desc.Height)};
}
} // namespace

// Uses mDevice unchecked; CreateDeviceParts calls it only once a Direct3D device exists.
void CUIManager::CreateBloom()
{
    mBloomTextures[0] = MakeBloomTarget(mDevice);
    mBloomTextures[1] = MakeBloomTarget(mDevice);
    ID3DXBuffer* errors = nullptr;
    mDevice->CreateEffect(UI_BLOOM_EFFECT, nullptr, nullptr, 0, nullptr, &mBloomEffect, &errors);
    // The buffer can hold warnings even when the effect compiled, so it is printed and released
    // apart from the null check on the effect.
    if (errors != nullptr)
    {
        DebugPrint("%s", static_cast<const char*>(errors->GetBufferPointer()));
        errors->Release();
    }
    if (mBloomEffect == nullptr)
    {
        DebugPrint("Failed to load BLOOM effect...");
    }
}

// Each pointer is nulled after release, so the call can be repeated, and RenderBloom returns early
// once texture 0 is gone.
void CUIManager::ReleaseBloom()
{
    if (mBloomEffect != nullptr)
    {
        mDevice->RemoveEffect(mBloomEffect);
        mBloomEffect = nullptr;
    }
    for (CVTexture*& texture : mBloomTextures)
    {
        if (texture != nullptr)
        {
            texture->Free();
            delete texture;
            texture = nullptr;
        }
    }
}

// Covers a square target of the given size. keepStates is true, so the blending set by the caller
// decides whether the quad replaces, multiplies or adds.
void CUIManager::DrawFullTarget(CVTexture* texture, s32 size)
{
    const RECT whole{0, 0, size, size};
    DrawSprite(texture, &whole, OPAQUE_WHITE, 0.0f, 0.0f, 1.0f, 1.0f, true, 0.0f, false);
}

void CUIManager::RenderBloom(s32 sharpness, s32 blur)
{
    IDirect3DDevice9* d3d = D3D();
    if (gTweaks[eTweakNoBloom] != 0 || gNoShaders || d3d == nullptr ||
        mBloomTextures[0] == nullptr || mBloomTextures[0]->mTexture == nullptr)
    {
        return;
    }
    // -1 asks for the manager's own setting; other values are used as given.
    sharpness = sharpness == -1 ? mBloomSharpness : sharpness;
    blur = blur == -1 ? mBloomBlur : blur;
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* backBuffer = nullptr;
    d3d->GetRenderTarget(0, &target);
    d3d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    IDirect3DSurface9* first = SurfaceOf(mBloomTextures[0]);
    IDirect3DSurface9* second = SurfaceOf(mBloomTextures[1]);
    d3d->StretchRect(backBuffer, nullptr, first, nullptr, D3DTEXF_LINEAR);
    // With wrapping, linear filtering at a border would mix in texels from the opposite edge.
    SetAddressing(d3d, D3DTADDRESS_CLAMP);
    SetTextureStage(d3d);
    // Only the bright parts survive: the copy times itself, sharpness times over.
    d3d->SetRenderTarget(0, second);
    SetBlend(d3d, false, D3DBLEND_ONE, D3DBLEND_ZERO);
    DrawFullTarget(mBloomTextures[0], UI_BLOOM_SIZE);
    // Source times destination colour, with the old destination dropped. The first opaque draw
    // gives c and each further one multiplies by c, so sharpness 2 yields c cubed: 0.9 stays at
    // about 0.73 while 0.5 falls to 0.125.
    SetBlend(d3d, true, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO);
    for (s32 i = 0; i < sharpness; ++i)
    {
        DrawFullTarget(mBloomTextures[0], UI_BLOOM_SIZE);
    }
    SetBlend(d3d, false, D3DBLEND_ONE, D3DBLEND_ZERO);
    Release(first);
    Release(second);
    if (mBloomEffect != nullptr)
    {
        BloomWithEffect(target, blur);
    }
    else
    {
        BloomFixedFunction(target, blur);
    }
    Release(target);
    Release(backBuffer);
    // Blending and addressing are left at fixed values, not at what they were on entry; only the
    // render target is put back as it was found.
    SetBlend(d3d, false, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    SetAddressing(d3d, D3DTADDRESS_WRAP);
}

void CUIManager::BloomWithEffect(IDirect3DSurface9* target, s32 blur)
{
    IDirect3DDevice9* d3d = D3D();
    mBloomEffect->SetFloat(mBloomEffect->GetParameterByName(nullptr, "gMag"), UI_BLOOM_MAGNITUDE);
    D3DXHANDLE source = mBloomEffect->GetParameterByName(nullptr, "gTexture");
    CVTexture* last = mBloomTextures[1];
    // Taken before the first pass runs, so the values are those of the caller's frame plus
    // RenderBloom's own blending.
    const TPassStates kept = KeepPassStates(d3d);
    for (s32 i = 0; i < blur; ++i)
    {
        // Even steps write texture 0 and odd steps texture 1, so a texture is never source and
        // target in one step. With blur 3 the writes go 0, 1, 0 and last is texture 0; with blur 0
        // the sharpened texture 1 is shown unblurred.
        CVTexture* into = mBloomTextures[i % 2 == 0 ? 0 : 1];
        CVTexture* from = mBloomTextures[i % 2 == 0 ? 1 : 0];
        IDirect3DSurface9* surface = SurfaceOf(into);
        d3d->SetRenderTarget(0, surface);
        mBloomEffect->SetTexture(source, from->mTexture);
        UINT passes = 0;
        mBloomEffect->Begin(&passes, 0);
        for (UINT pass = 0; pass < passes; ++pass)
        {
            mBloomEffect->BeginPass(pass);
            DrawFullTarget(from, UI_BLOOM_SIZE);
            mBloomEffect->EndPass();
        }
        mBloomEffect->End();
        Release(surface);
        last = into;
    }
    // Must come before SetBlend below, because the kept values include the blending states and
    // would overwrite the additive ones.
    RestorePassStates(d3d, kept);
    d3d->SetRenderTarget(0, target);
    // A pixel shader left by a pass would override the texture stage set up for the final quad.
    d3d->SetPixelShader(nullptr);
    const bool alone = gKeys[VK_BLOOM_VIEW].down != 0;
    SetBlend(d3d, !alone, D3DBLEND_ONE, D3DBLEND_ONE);
    SetTextureStage(d3d);
    const RECT screen = WholeTarget(target);
    DrawSprite(last, &screen, OPAQUE_WHITE, 0.0f, 0.0f, 1.0f, 1.0f, true, 0.0f, false);
}

// Each step halves the picture into the top-left corner of the other texture. After two steps it
// fills 64 of 256 texels and scale is 4, so the last quad reads texture coordinates 0 to 1/4 and
// stretches that corner over the target.
void CUIManager::BloomFixedFunction(IDirect3DSurface9* target, s32 blur)
{
    IDirect3DDevice9* d3d = D3D();
    d3d->SetRenderTarget(0, target);
    s32 size = UI_BLOOM_SIZE;
    float scale = 1.0f;
    CVTexture* last = mBloomTextures[1];
    for (s32 i = 0; i < blur; ++i)
    {
        CVTexture* from = mBloomTextures[i % 2 == 0 ? 1 : 0];
        CVTexture* into = mBloomTextures[i % 2 == 0 ? 0 : 1];
        IDirect3DSurface9* source = SurfaceOf(from);
        IDirect3DSurface9* dest = SurfaceOf(into);
        if (i == blur - 1)
        {
            // The last copy covers only a corner of its texture; the fill blanks what earlier
            // steps left in the rest.
            d3d->ColorFill(dest, nullptr, BLACK);
        }
        const RECT sourceRect{0, 0, size, size};
        const RECT destRect{0, 0, size / 2, size / 2};
        d3d->StretchRect(source, &sourceRect, dest, &destRect, D3DTEXF_LINEAR);
        Release(source);
        Release(dest);
        size /= 2;
        scale *= 2.0f;
        last = into;
    }
    SetBlend(d3d, true, D3DBLEND_ONE, D3DBLEND_ONE);
    SetTextureStage(d3d);
    const RECT screen = WholeTarget(target);
    DrawSprite(last, &screen, OPAQUE_WHITE, 0.0f, 0.0f, 1.0f / scale, 1.0f / scale, true, 0.0f,
               false);
}
