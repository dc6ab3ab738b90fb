// Squads of the bundled soldier with swords and shields drawn on the GL adapter, offscreen,
// through a whole squad pass: with the bundled squad effect and with the fixed-function pipeline
// (the processor places the weapons and shields for both; one test also draws them through the
// effect's copies). Every man is seen at his place, the weapons and shields are seen beside the
// bodies, and both ways draw the same figures. The read-backs are saved as PNG files beside the
// test program for looking at.
#include "common/armed_soldier.h"
#include "engine/addon_mesh.h"
#include "engine/granny_mesh.h"
#include "engine/lights.h"
#include "engine/render_device.h"
#include "engine/squad.h"
#include "engine/squad_cull.h"
#include "engine/squad_effect.h"
#include "engine/squad_shadow_keeper.h"
#include "engine/texture_cache.h"
#include "gl_device.h"
#include "granny_fixtures.h"
#include "platform/d3dx9/d3dx9math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int WIDTH = 320;
constexpr int HEIGHT = 240;
constexpr u32 BACKGROUND = 0xFF203040;
constexpr u32 SQUADS = 4;
constexpr u32 MEN = 24;
constexpr u32 COLUMNS = 6;
constexpr float SPACING = 22.0f;
constexpr float MAN_HEIGHT = 30.0f;

class SquadGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mGL.Open("squads", WIDTH, HEIGHT, test::eGLLeakChecks::eKeep));
        InitVoxtar();
        mWorking = std::make_unique<test::ScopedWorkingFolder>(test::gGeneratedData);
        mSoldier.Load();
        for (u32 s = 0; s < SQUADS; ++s)
        {
            CVSquad* squad = mSoldier.MakeSquad(MEN, s);
            mSquads.push_back(squad);
        }
        SetCamera();
        PlaceMen(0);
    }
    void TearDown() override
    {
        for (CVSquad* squad : mSquads)
        {
            squad->Free();
            delete squad;
        }
        mSoldier.Free();
        LoadSquadEffect(nullptr);
        mWorking.reset();
        PurgeTextures(PURGE_ALL_TEXTURES);
        mGL.Close();
        ShutdownVoxtar();
    }

    void SetCamera(const D3DXVECTOR3& eye = D3DXVECTOR3(130.0f, 190.0f, -190.0f),
                   const D3DXVECTOR3& at = D3DXVECTOR3(130.0f, 0.0f, 110.0f))
    {
        IDirect3DDevice9* d3d = mGL.D3D();
        const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
        D3DXMatrixLookAtLH(&mView, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&mProjection, 0.9f, float(WIDTH) / float(HEIGHT), 1.0f, 2000.0f);
        d3d->SetTransform(D3DTS_VIEW, &mView);
        d3d->SetTransform(D3DTS_PROJECTION, &mProjection);
        D3DLIGHT9 light = {};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {0.9f, 0.85f, 0.8f, 1.0f};
        light.Direction = {-0.4f, -0.7f, 0.6f};
        d3d->SetLight(0, &light);
        d3d->LightEnable(0, TRUE);
        d3d->SetRenderState(D3DRS_AMBIENT, 0xFF606060);
        const float direction[3] = {-0.4f, -0.7f, 0.6f};
        for (int i = 0; i < 3; ++i)
        {
            mOldLight[i] = gSquadLightDirection[i];
            gSquadLightDirection[i] = direction[i];
        }
    }

    // The squads side by side, each a block of COLUMNS men across, facing the camera; half of
    // the men walk, each at his own frame.
    void PlaceMen(u32 tick)
    {
        for (u32 s = 0; s < SQUADS; ++s)
        {
            CVSquad* squad = mSquads[s];
            for (u32 i = 0; i < MEN; ++i)
            {
                const u32 slot = (i / COLUMNS) % 2;
                squad->mPositions[i * 3] =
                    static_cast<float>(s % 2) * 150.0f + SPACING * static_cast<float>(i % COLUMNS);
                squad->mPositions[i * 3 + 1] = 0.0f;
                squad->mPositions[i * 3 + 2] =
                    static_cast<float>(s / 2) * 120.0f + SPACING * static_cast<float>(i / COLUMNS);
                squad->mFacings[i] = 180.0f;
                squad->mStates[i] = static_cast<s8>(slot + 1);
                squad->mFrames[i] = (tick + i) % squad->mAnimFrames[slot];
            }
        }
    }

    void Arm(bool armed)
    {
        for (CVSquad* squad : mSquads)
        {
            mSoldier.Arm(squad, armed);
        }
    }

    // One squad pass of every squad (each after beforeSquad with its index, then afterSquads,
    // unless null), read back and saved as name.png (unless name is null).
    std::vector<u32> Draw(const char* name, void (*afterSquads)() = nullptr,
                          void (*beforeSquad)(u32) = nullptr)
    {
        CVDevice* device = mGL.Device();
        std::vector<u32> pixels = test::DrawAndReadBack(mGL.D3D(), BACKGROUND,
                                                        [&]
                                                        {
                                                            device->BeginFrameStates();
                                                            for (u32 i = 0; i < mSquads.size(); ++i)
                                                            {
                                                                if (beforeSquad != nullptr)
                                                                {
                                                                    beforeSquad(i);
                                                                }
                                                                device->RenderSquad(mSquads[i]);
                                                            }
                                                            if (afterSquads != nullptr)
                                                            {
                                                                afterSquads();
                                                            }
                                                            device->EndFrameStates();
                                                        });
        if (name != nullptr)
        {
            EXPECT_TRUE(test::SaveRenderTargetPNG(mGL.D3D(), std::string(VANDRE_TEST_BINARY_DIR) +
                                                                 "/" + name + ".png"));
        }
        return pixels;
    }

    // The pixel a world point is drawn at, or false when it is off the view.
    bool Project(const float* p, int* x, int* y) const
    {
        D3DXVECTOR4 clip;
        const D3DXVECTOR4 point(p[0], p[1], p[2], 1.0f);
        D3DXMATRIX viewProjection;
        D3DXMatrixMultiply(&viewProjection, &mView, &mProjection);
        D3DXVec4Transform(&clip, &point, &viewProjection);
        if (clip.w <= 0.0f)
        {
            return false;
        }
        *x = static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * WIDTH);
        *y = static_cast<int>((0.5f - clip.y / clip.w * 0.5f) * HEIGHT);
        return *x >= 0 && *x < WIDTH && *y >= 0 && *y < HEIGHT;
    }

    static bool Covered(u32 pixel) { return (pixel & 0xFFFFFF) != (BACKGROUND & 0xFFFFFF); }

    // Men with something drawn in a small box around their chest.
    u32 MenSeen(const std::vector<u32>& pixels) const
    {
        u32 seen = 0;
        for (CVSquad* squad : mSquads)
        {
            for (u32 i = 0; i < MEN; ++i)
            {
                float chest[3] = {squad->mPositions[i * 3], MAN_HEIGHT,
                                  squad->mPositions[i * 3 + 2]};
                int x = 0;
                int y = 0;
                if (!Project(chest, &x, &y))
                {
                    continue;
                }
                bool found = false;
                for (int dy = -2; dy <= 2 && !found; ++dy)
                {
                    for (int dx = -2; dx <= 2 && !found; ++dx)
                    {
                        const int px = x + dx;
                        const int py = y + dy;
                        found = px >= 0 && px < WIDTH && py >= 0 && py < HEIGHT &&
                                Covered(pixels[static_cast<size_t>(py * WIDTH + px)]);
                    }
                }
                seen += found ? 1 : 0;
            }
        }
        return seen;
    }

    // Men with pixels that differ between the two images within a man's width of them.
    u32 MenChanged(const std::vector<u32>& a, const std::vector<u32>& b) const
    {
        u32 changed = 0;
        for (CVSquad* squad : mSquads)
        {
            for (u32 i = 0; i < MEN; ++i)
            {
                const float* at = &squad->mPositions[i * 3];
                const float chest[3] = {at[0], MAN_HEIGHT, at[2]};
                int x = 0;
                int y = 0;
                if (!Project(chest, &x, &y))
                {
                    continue;
                }
                int differing = 0;
                for (int dy = -12; dy <= 8; ++dy)
                {
                    for (int dx = -7; dx <= 7; ++dx)
                    {
                        const int px = x + dx;
                        const int py = y + dy;
                        if (px >= 0 && px < WIDTH && py >= 0 && py < HEIGHT)
                        {
                            const size_t n = static_cast<size_t>(py * WIDTH + px);
                            differing += a[n] != b[n] ? 1 : 0;
                        }
                    }
                }
                changed += differing >= 3 ? 1 : 0;
            }
        }
        return changed;
    }

    static int CoveredCount(const std::vector<u32>& pixels)
    {
        int count = 0;
        for (u32 pixel : pixels)
        {
            count += Covered(pixel) ? 1 : 0;
        }
        return count;
    }
    static int SilhouetteDifference(const std::vector<u32>& a, const std::vector<u32>& b)
    {
        int count = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        {
            count += Covered(a[i]) != Covered(b[i]) ? 1 : 0;
        }
        return count;
    }

    test::LogCapture mLog;
    test::GLDevice mGL;
    std::unique_ptr<test::ScopedWorkingFolder> mWorking;
    test::TArmedSoldier mSoldier;
    std::vector<CVSquad*> mSquads;
    D3DXMATRIX mView;
    D3DXMATRIX mProjection;
    float mOldLight[3] = {};
};

TEST_F(SquadGLTest, AFrameOfSquadsShowsEveryManArmedWithAndWithoutTheEffect)
{
    Arm(true);
    const std::vector<u32> fixed = Draw("squads_fixed_function");
    EXPECT_EQ(MenSeen(fixed), SQUADS * MEN);
    LoadSquadEffect("DATA\\GFX\\shaders.fx");
    ASSERT_NE(gSquadEffect, nullptr) << mLog.Text();
    const std::vector<u32> armed = Draw("squads_effect_armed");
    EXPECT_EQ(MenSeen(armed), SQUADS * MEN);
    EXPECT_LT(SilhouetteDifference(fixed, armed), CoveredCount(fixed) / 20)
        << "the same posed bodies and attachments";
    // Each man's weapon and shield change the picture around him.
    Arm(false);
    const std::vector<u32> bodies = Draw("squads_effect_bodies");
    EXPECT_GE(MenChanged(bodies, armed), SQUADS * MEN * 9 / 10);
    EXPECT_GT(CoveredCount(armed), CoveredCount(bodies));
    EXPECT_FALSE(mLog.Has("Failed D3D call"));
}

TEST_F(SquadGLTest, TheDepthEffectDrawsTheSameFiguresInGreysThatLightenWithDepth)
{
    Arm(true);
    LoadSquadEffect("DATA\\GFX\\shaders.fx");
    const std::vector<u32> shaded = Draw("squads_effect_for_depth");
    LoadSquadEffect("DATA\\GFX\\depth_shaders.fx");
    ASSERT_NE(gSquadEffect, nullptr) << mLog.Text();
    // The greys spread over the depth of the view.
    gSquadEffect->SetFloat(gSquadEffect->GetParameterByName(nullptr, "gDepthValue"), 600.0f);
    const std::vector<u32> depth = Draw("squads_depth");
    EXPECT_LT(SilhouetteDifference(shaded, depth), CoveredCount(shaded) / 20);
    for (u32 pixel : depth)
    {
        if (Covered(pixel))
        {
            ASSERT_EQ((pixel >> 16) & 0xFF, pixel & 0xFF) << std::hex << pixel;
            ASSERT_EQ((pixel >> 8) & 0xFF, pixel & 0xFF) << std::hex << pixel;
        }
    }
    // The nearest man of the front squad is darker than the farthest of the back one.
    auto greyAt = [&](const CVSquad* squad, u32 man)
    {
        const float chest[3] = {squad->mPositions[man * 3], MAN_HEIGHT,
                                squad->mPositions[man * 3 + 2]};
        int x = 0;
        int y = 0;
        EXPECT_TRUE(Project(chest, &x, &y));
        return depth[static_cast<size_t>(y * WIDTH + x)] & 0xFF;
    };
    EXPECT_LT(greyAt(mSquads[0], 2) + 20, greyAt(mSquads[2], MEN - 3));
}
} // namespace

// Leaving the back faces out of the body draws changes no pixel, whichever way the device culls
// and wherever the camera stands: above the squads, low among them with men beside and behind
// the camera's plane, and turned to see the men from their backs; with the effect and without.
TEST_F(SquadGLTest, BackFacesLeftOutOfTheBodyDrawsChangeNoPixel)
{
    struct TView
    {
        const char* name;
        D3DXVECTOR3 eye;
        D3DXVECTOR3 at;
        bool allInFront; // every man well in front of the camera's plane
    };
    const TView views[] = {
        {"above", D3DXVECTOR3(130.0f, 190.0f, -190.0f), D3DXVECTOR3(130.0f, 0.0f, 110.0f), true},
        {"among", D3DXVECTOR3(70.0f, 25.0f, 60.0f), D3DXVECTOR3(260.0f, 20.0f, 200.0f), false},
        {"behind", D3DXVECTOR3(150.0f, 120.0f, 420.0f), D3DXVECTOR3(130.0f, 0.0f, 100.0f), true},
    };
    const DWORD modes[] = {D3DCULL_CW, D3DCULL_CCW, D3DCULL_NONE};
    Arm(true);
    for (bool effect : {false, true})
    {
        LoadSquadEffect(effect ? "DATA\\GFX\\shaders.fx" : nullptr);
        for (const TView& view : views)
        {
            SetCamera(view.eye, view.at);
            for (DWORD mode : modes)
            {
                SCOPED_TRACE(std::string(view.name) + (effect ? " effect" : " fixed") + " cull " +
                             std::to_string(mode));
                mGL.D3D()->SetRenderState(D3DRS_CULLMODE, mode);
                gSquadCullBackFaces = 0;
                memset(gRenderStats, 0, sizeof(gRenderStats));
                const std::vector<u32> every = Draw(nullptr);
                EXPECT_EQ(gRenderStats[eRenderStatCulledTriangles], 0u);
                gSquadCullBackFaces = 1;
                memset(gRenderStats, 0, sizeof(gRenderStats));
                const std::vector<u32> culled = Draw(nullptr);
                const u32 left = gRenderStats[eRenderStatCulledTriangles];
                EXPECT_GT(CoveredCount(every), WIDTH * HEIGHT / 50);
                ASSERT_EQ(every.size(), culled.size());
                size_t differing = 0;
                for (size_t i = 0; i < every.size(); ++i)
                {
                    differing += every[i] != culled[i] ? 1 : 0;
                }
                EXPECT_EQ(differing, 0u);
                // About half of every closed box turns its back to the camera; the men who reach
                // behind the camera's plane keep all of theirs.
                const u32 bodies = SQUADS * MEN * mSquads.front()->mNumTriangles;
                if (mode == D3DCULL_NONE)
                {
                    EXPECT_EQ(left, 0u);
                }
                else
                {
                    EXPECT_GT(left, view.allInFront ? bodies / 4 : 0u);
                    EXPECT_LT(left, bodies * 3 / 4);
                }
            }
        }
    }
    EXPECT_FALSE(mLog.Has("Failed D3D call"));
}

namespace
{
constexpr UINT SHADOW_EDGE = 256;

// The shadow hook as the battle view draws it: each body batch's shadow copy laid flat on the
// ground along the light into a shadow texture of its own, seen from a camera above the
// squads, with the count of the copies' triangles sent.
struct TShadowPass
{
    IDirect3DTexture9* texture = nullptr;
    D3DXMATRIX flatten;
    D3DXMATRIX view;
    D3DXMATRIX projection;
    u32 triangles = 0;
    u32 batches = 0;
    u32 keptBatches = 0; // the batches kept when the visit began
};
TShadowPass* gShadowPass = nullptr;

// The pass's texture and the shadow camera above the squads; told is the product of the
// transforms the hook draws the copies through, as the squads are told of it.
bool SetUpShadowPass(IDirect3DDevice9* d3d, TShadowPass* pass, D3DXMATRIX* told)
{
    if (d3d->CreateTexture(SHADOW_EDGE, SHADOW_EDGE, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                           D3DPOOL_DEFAULT, &pass->texture, nullptr) != D3D_OK)
    {
        return false;
    }
    const D3DXVECTOR4 light(-0.4f, -0.7f, 0.6f, 0.0f);
    const D3DXPLANE ground(0.0f, 1.0f, 0.0f, 0.0f);
    D3DXMatrixShadow(&pass->flatten, &light, &ground);
    const D3DXVECTOR3 eye(130.0f, 400.0f, -60.0f);
    const D3DXVECTOR3 at(130.0f, 0.0f, 110.0f);
    const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    D3DXMatrixLookAtLH(&pass->view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&pass->projection, 0.9f, 1.0f, 1.0f, 2000.0f);
    D3DXMATRIX flatView;
    D3DXMatrixMultiply(&flatView, &pass->flatten, &pass->view);
    D3DXMatrixMultiply(told, &flatView, &pass->projection);
    return true;
}

void ClearShadowTexture(IDirect3DDevice9* d3d, const TShadowPass& pass)
{
    IDirect3DSurface9* shadow = nullptr;
    pass.texture->GetSurfaceLevel(0, &shadow);
    d3d->ColorFill(shadow, nullptr, 0xFF000000);
    shadow->Release();
}

std::vector<u32> ReadShadowTexture(IDirect3DDevice9* d3d, const TShadowPass& pass)
{
    IDirect3DSurface9* shadow = nullptr;
    pass.texture->GetSurfaceLevel(0, &shadow);
    IDirect3DSurface9* target = nullptr;
    d3d->GetRenderTarget(0, &target);
    d3d->SetRenderTarget(0, shadow);
    std::vector<u32> pixels;
    UINT width = 0;
    UINT height = 0;
    EXPECT_TRUE(D3D9ReadRenderTarget(d3d, &pixels, &width, &height));
    d3d->SetRenderTarget(0, target);
    target->Release();
    shadow->Release();
    return pixels;
}

// The shadow texels some squad's shadow fell on.
int ShadedTexels(const std::vector<u32>& texels)
{
    int shaded = 0;
    for (const u32 texel : texels)
    {
        shaded += (texel & 0xFFFFFF) != 0 ? 1 : 0;
    }
    return shaded;
}

size_t DifferingTexels(const std::vector<u32>& a, const std::vector<u32>& b)
{
    EXPECT_EQ(a.size(), b.size());
    size_t differing = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    {
        differing += a[i] != b[i] ? 1 : 0;
    }
    return differing;
}

// A test's shadow pass with the hook drawing into it, and everything it set put back at the end.
class CShadowPassScope
{
public:
    CShadowPassScope(IDirect3DDevice9* d3d, TSquadShadowHook hook)
    {
        ready = SetUpShadowPass(d3d, &pass, &told);
        gShadowPass = &pass;
        gSquadShadowHook = hook;
    }
    ~CShadowPassScope()
    {
        gSquadShadowHook = nullptr;
        gSquadShadowView.valid = false;
        gSquadCullBackFaces = 1;
        gShadowPass = nullptr;
        if (pass.texture != nullptr)
        {
            pass.texture->Release();
        }
    }
    CShadowPassScope(const CShadowPassScope&) = delete;
    CShadowPassScope& operator=(const CShadowPassScope&) = delete;

    TShadowPass pass;
    D3DXMATRIX told;
    bool ready = false;
};

// The shadow texture bound as the only target with the shadow camera's transforms, while the
// scope lasts.
class CShadowTargetScope
{
public:
    explicit CShadowTargetScope(IDirect3DDevice9* d3d) : mD3D(d3d)
    {
        for (u32 i = 0; i < 3; ++i)
        {
            d3d->GetTransform(KINDS[i], &mSaved[i]);
        }
        d3d->GetViewport(&mViewport);
        gShadowPass->texture->GetSurfaceLevel(0, &mShadow);
        d3d->GetRenderTarget(0, &mTarget);
        d3d->GetDepthStencilSurface(&mDepth);
        d3d->SetDepthStencilSurface(nullptr);
        d3d->SetRenderTarget(0, mShadow);
    }
    ~CShadowTargetScope()
    {
        mD3D->SetRenderTarget(0, mTarget);
        mD3D->SetDepthStencilSurface(mDepth);
        mD3D->SetViewport(&mViewport);
        for (u32 i = 0; i < 3; ++i)
        {
            mD3D->SetTransform(KINDS[i], &mSaved[i]);
        }
        mD3D->SetRenderState(D3DRS_ZENABLE, TRUE);
        mD3D->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        mD3D->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        CVDevice::GetSystemDevice()->SetLighting(true);
        for (IDirect3DSurface9* surface : {mShadow, mTarget, mDepth})
        {
            surface->Release();
        }
    }
    CShadowTargetScope(const CShadowTargetScope&) = delete;
    CShadowTargetScope& operator=(const CShadowTargetScope&) = delete;

private:
    static constexpr D3DTRANSFORMSTATETYPE KINDS[3] = {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION};
    IDirect3DDevice9* mD3D;
    IDirect3DSurface9* mShadow = nullptr;
    IDirect3DSurface9* mTarget = nullptr;
    IDirect3DSurface9* mDepth = nullptr;
    D3DVIEWPORT9 mViewport{};
    D3DXMATRIX mSaved[3];
};

// One batch's shadow copy, on the shadow texture already: flat, unlit, through the shadow
// camera.
void DrawShadowBatchOnTarget(CVSquad* squad, IDirect3DVertexBuffer9* streamB, u32 men, s32 slot)
{
    CVDevice* device = CVDevice::GetSystemDevice();
    IDirect3DDevice9* d3d = device->mD3DDevice;
    device->SetMaterial(nullptr, true);
    device->SetLighting(false);
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    d3d->SetTransform(D3DTS_WORLD, &gShadowPass->flatten);
    d3d->SetTransform(D3DTS_VIEW, &gShadowPass->view);
    d3d->SetTransform(D3DTS_PROJECTION, &gShadowPass->projection);
    d3d->SetRenderState(D3DRS_ZENABLE, FALSE);
    if (streamB != nullptr)
    {
        d3d->SetStreamSource(0, streamB, 0, SQUAD_STREAM_B_STRIDE);
    }
    d3d->SetVertexShader(nullptr);
    d3d->SetPixelShader(nullptr);
    d3d->SetFVF(D3DFVF_XYZ);
    const u32 before = D3D9GetCounters(d3d).primitives;
    squad->DrawShadowBatch(slot, men);
    gShadowPass->triangles += D3D9GetCounters(d3d).primitives - before;
    ++gShadowPass->batches;
}

// Every batch, the attachments' too, drawn into the shadow texture as it comes.
void DrawShadowBatch(CVSquad* squad, IDirect3DVertexBuffer9* streamB, u32 men, s32 slot)
{
    const CShadowTargetScope scope(CVDevice::GetSystemDevice()->mD3DDevice);
    DrawShadowBatchOnTarget(squad, streamB, men, slot);
}

// The bodies' copies alone, as they come.
void DrawShadowCopy(CVSquad* squad, IDirect3DVertexBuffer9* streamB, u32 men, s32 slot)
{
    if (slot < 0)
    {
        DrawShadowBatch(squad, streamB, men, slot);
    }
}
} // namespace

// Leaving out of the bodies' shadow copies the triangles that the shadow pass's cull mode drops
// changes no pixel of the shadow texture, whichever way the device culls; a copy whose hook
// draws through other transforms than those the squads were told of sends every triangle.
TEST_F(SquadGLTest, TrianglesLeftOutOfTheShadowCopiesChangeNoShadowPixel)
{
    IDirect3DDevice9* d3d = mGL.D3D();
    CShadowPassScope scope(d3d, DrawShadowCopy);
    ASSERT_TRUE(scope.ready);
    TShadowPass& pass = scope.pass;
    const D3DXMATRIX& told = scope.told;
    // The shadow texture after a squad pass, and the copies' triangles sent.
    auto shadows = [&](bool cull, const D3DXMATRIX* view, u32* triangles)
    {
        gSquadCullBackFaces = cull ? 1 : 0;
        gSquadShadowView.valid = view != nullptr;
        gSquadShadowView.transform = view != nullptr ? *view : told;
        ClearShadowTexture(d3d, pass);
        pass.triangles = 0;
        Draw(nullptr);
        *triangles = pass.triangles;
        return ReadShadowTexture(d3d, pass);
    };
    Arm(false);
    D3DXMATRIX other = told;
    other._11 = -other._11; // a mirror: the other way round culls the other side
    const u32 bodies = SQUADS * MEN * mSquads.front()->mNumTriangles;
    for (bool effect : {false, true})
    {
        LoadSquadEffect(effect ? "DATA\\GFX\\shaders.fx" : nullptr);
        for (DWORD mode : {D3DCULL_CW, D3DCULL_CCW, D3DCULL_NONE})
        {
            SCOPED_TRACE(std::string(effect ? "effect" : "fixed") + " cull " +
                         std::to_string(mode));
            d3d->SetRenderState(D3DRS_CULLMODE, mode);
            u32 all = 0;
            const std::vector<u32> every = shadows(false, &told, &all);
            EXPECT_EQ(all, bodies);
            u32 kept = 0;
            const std::vector<u32> culled = shadows(true, &told, &kept);
            EXPECT_GT(ShadedTexels(every), int(SHADOW_EDGE * SHADOW_EDGE / 50))
                << "the squads cast shadows";
            EXPECT_EQ(DifferingTexels(every, culled), 0u);
            if (mode == D3DCULL_NONE)
            {
                EXPECT_EQ(kept, bodies);
            }
            else
            {
                EXPECT_GT(kept, bodies / 4);
                EXPECT_LT(kept, bodies * 3 / 4);
            }
            // Told of other transforms than the hook's: every triangle, the same shadows.
            u32 sent = 0;
            EXPECT_EQ(shadows(true, &other, &sent), every);
            EXPECT_EQ(sent, bodies);
        }
    }
    EXPECT_FALSE(mLog.Has("Failed D3D call"));
}

// The weapons and shields placed on the processor lose their back faces as the bodies do: the
// frame and the shadow texture keep every pixel, whichever way the device culls and wherever the
// camera stands, and about half of the attachments' triangles are left out of their draws and of
// their shadow copies' draws.
TEST_F(SquadGLTest, BackFacesLeftOutOfTheAttachmentsChangeNoPixelOfTheFrameOrTheShadows)
{
    IDirect3DDevice9* d3d = mGL.D3D();
    CShadowPassScope scope(d3d, DrawShadowBatch);
    ASSERT_TRUE(scope.ready);
    TShadowPass& pass = scope.pass;
    gSquadShadowView.valid = true;
    gSquadShadowView.transform = scope.told;
    struct TPass
    {
        std::vector<u32> frame;
        std::vector<u32> shadow;
        u32 sent;       // triangles of the frame's draws
        u32 shadowSent; // and of the shadow copies'
    };
    auto draw = [&](bool armed, bool cull)
    {
        Arm(armed);
        gSquadCullBackFaces = cull ? 1 : 0;
        ClearShadowTexture(d3d, pass);
        pass.triangles = 0;
        const u32 before = D3D9GetCounters(d3d).primitives;
        TPass result;
        result.frame = Draw(nullptr);
        result.shadowSent = pass.triangles;
        result.sent = D3D9GetCounters(d3d).primitives - before - pass.triangles;
        result.shadow = ReadShadowTexture(d3d, pass);
        return result;
    };
    struct TView
    {
        const char* name;
        D3DXVECTOR3 eye;
        D3DXVECTOR3 at;
    };
    const TView views[] = {
        {"above", D3DXVECTOR3(130.0f, 190.0f, -190.0f), D3DXVECTOR3(130.0f, 0.0f, 110.0f)},
        {"among", D3DXVECTOR3(70.0f, 25.0f, 60.0f), D3DXVECTOR3(260.0f, 20.0f, 200.0f)},
    };
    for (bool effect : {false, true})
    {
        LoadSquadEffect(effect ? "DATA\\GFX\\shaders.fx" : nullptr);
        for (const TView& view : views)
        {
            SetCamera(view.eye, view.at);
            for (DWORD mode : {D3DCULL_CW, D3DCULL_CCW, D3DCULL_NONE})
            {
                SCOPED_TRACE(std::string(view.name) + (effect ? " effect" : " fixed") + " cull " +
                             std::to_string(mode));
                d3d->SetRenderState(D3DRS_CULLMODE, mode);
                const TPass bodies = draw(false, true);
                const TPass every = draw(true, false);
                const TPass culled = draw(true, true);
                EXPECT_EQ(DifferingTexels(every.frame, culled.frame), 0u);
                EXPECT_EQ(DifferingTexels(every.shadow, culled.shadow), 0u);
                EXPECT_GT(ShadedTexels(every.shadow), int(SHADOW_EDGE * SHADOW_EDGE / 50));
                // The bodies are culled alike with their attachments and without.
                ASSERT_GT(culled.sent, bodies.sent);
                ASSERT_GT(culled.shadowSent, bodies.shadowSent);
                const u32 partsSent = culled.sent - bodies.sent;
                const u32 partShadows = culled.shadowSent - bodies.shadowSent;
                // Every attachment triangle, as the unculled pass sends them.
                const TPass unculledBodies = draw(false, false);
                const u32 allParts = every.sent - unculledBodies.sent;
                EXPECT_EQ(every.shadowSent - unculledBodies.shadowSent, allParts);
                ASSERT_GT(allParts, 0u);
                if (mode == D3DCULL_NONE)
                {
                    EXPECT_EQ(partsSent, allParts);
                    EXPECT_EQ(partShadows, allParts);
                    continue;
                }
                EXPECT_GT(partShadows, allParts / 4);
                EXPECT_LT(partShadows, allParts * 3 / 4);
                EXPECT_GT(partsSent, allParts / 4);
                EXPECT_LT(partsSent, allParts * 3 / 4);
            }
        }
    }
    EXPECT_FALSE(mLog.Has("Failed D3D call"));
}

// An attachment's triangle planes are made from its mesh once and kept with it: a record
// loaded again with another mesh (here the sword's record given the shield) is culled by the new
// mesh's planes, so leaving its back faces out still changes no pixel.
TEST_F(SquadGLTest, AnAttachmentLoadedAgainWithAnotherMeshIsCulledByItsOwnTriangles)
{
    IDirect3DDevice9* d3d = mGL.D3D();
    d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    Arm(true);
    gSquadCullBackFaces = 1;
    Draw(nullptr);
    ASSERT_NE(mSoldier.mSword.mPlanesBuilt, 0) << "the sword's planes made by the culled pass";
    const u32 swordTriangles = AddonTriangleCount(&mSoldier.mSword);
    FreeAddonMesh(&mSoldier.mSword);
    PushTexturePath("DATA\\BATTLE\\ADDONS");
    LoadAddonMesh(&mSoldier.mSword, "DATA\\BATTLE\\ADDONS\\SHIELD_0.gr2", false);
    PopTexturePath();
    ASSERT_NE(AddonTriangleCount(&mSoldier.mSword), swordTriangles) << "the two meshes differ";
    for (bool effect : {false, true})
    {
        LoadSquadEffect(effect ? "DATA\\GFX\\shaders.fx" : nullptr);
        SCOPED_TRACE(effect ? "effect" : "fixed");
        gSquadCullBackFaces = 0;
        const std::vector<u32> every = Draw(nullptr);
        gSquadCullBackFaces = 1;
        const std::vector<u32> culled = Draw(nullptr);
        ASSERT_EQ(every.size(), culled.size());
        size_t differing = 0;
        for (size_t i = 0; i < every.size(); ++i)
        {
            differing += every[i] != culled[i] ? 1 : 0;
        }
        EXPECT_EQ(differing, 0u);
        EXPECT_EQ(mSoldier.mSword.mPlanes.Triangles(), AddonTriangleCount(&mSoldier.mSword));
    }
    EXPECT_FALSE(mLog.Has("Failed D3D call"));
}

namespace
{
constexpr DWORD ALL_CHANNELS = D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN |
                               D3DCOLORWRITEENABLE_BLUE | D3DCOLORWRITEENABLE_ALPHA;

// The kept batches drawn in one visit to the shadow texture, as the battle view draws them.
void DrawKeptShadows()
{
    gShadowPass->keptBatches = squad_shadow::KeptBatches();
    const CShadowTargetScope scope(CVDevice::GetSystemDevice()->mD3DDevice);
    squad_shadow::DrawKept(DrawShadowBatchOnTarget);
}
} // namespace

// The squads' shadow batches (bodies, weapons and shields) kept through the squad pass and drawn
// in one visit leave every texel of the shadow texture as drawing each batch as it comes does,
// whether the copies are culled or not, with the effect and without, for each cull mode; the
// frame's own pixels are the same too, and the render states are left as they were.
TEST_F(SquadGLTest, ShadowBatchesKeptForOneVisitLeaveTheSameShadowTexels)
{
    IDirect3DDevice9* d3d = mGL.D3D();
    CShadowPassScope scope(d3d, DrawShadowBatch);
    ASSERT_TRUE(scope.ready);
    TShadowPass& pass = scope.pass;
    const D3DXMATRIX& told = scope.told;
    // Every other squad is drawn, its shadows too, with only the red channel written: a state
    // each batch's shadow is drawn with as it was in force when the batch was written.
    auto maskEveryOther = [](u32 squad)
    {
        CVDevice::GetSystemDevice()->mD3DDevice->SetRenderState(
            D3DRS_COLORWRITEENABLE, squad % 2 == 0 ? D3DCOLORWRITEENABLE_RED : ALL_CHANNELS);
    };
    gSquadShadowView.valid = true;
    gSquadShadowView.transform = told;
    Arm(true);
    struct TPass
    {
        std::vector<u32> frame;
        std::vector<u32> shadow;
        u32 triangles;
        u32 batches;
        u32 hooked;
    };
    auto shadows = [&](bool kept)
    {
        ClearShadowTexture(d3d, pass);
        pass.triangles = 0;
        pass.batches = 0;
        pass.keptBatches = 0;
        if (kept)
        {
            squad_shadow::StartKeeping();
        }
        TPass result;
        result.frame = Draw(nullptr, kept ? DrawKeptShadows : nullptr, maskEveryOther);
        d3d->SetRenderState(D3DRS_COLORWRITEENABLE, ALL_CHANNELS);
        EXPECT_FALSE(squad_shadow::Keeping());
        result.shadow = ReadShadowTexture(d3d, pass);
        result.triangles = pass.triangles;
        result.batches = pass.batches;
        result.hooked = pass.keptBatches;
        return result;
    };
    for (bool effect : {false, true})
    {
        LoadSquadEffect(effect ? "DATA\\GFX\\shaders.fx" : nullptr);
        for (DWORD mode : {D3DCULL_CW, D3DCULL_CCW, D3DCULL_NONE})
        {
            for (u8 cull : {0, 1})
            {
                SCOPED_TRACE(std::string(effect ? "effect" : "fixed") + " cull mode " +
                             std::to_string(mode) + " culled copies " + std::to_string(cull));
                d3d->SetRenderState(D3DRS_CULLMODE, mode);
                gSquadCullBackFaces = cull;
                const TPass atOnce = shadows(false);
                const TPass kept = shadows(true);
                EXPECT_GT(ShadedTexels(atOnce.shadow), int(SHADOW_EDGE * SHADOW_EDGE / 50))
                    << "the squads cast shadows";
                // Bodies and two attachments of four squads at least.
                EXPECT_GE(atOnce.batches, 3 * SQUADS);
                EXPECT_EQ(kept.hooked, atOnce.batches) << "no batch drawn before the visit";
                EXPECT_EQ(kept.batches, atOnce.batches);
                EXPECT_EQ(kept.triangles, atOnce.triangles);
                EXPECT_EQ(DifferingTexels(kept.shadow, atOnce.shadow), 0u);
                EXPECT_EQ(kept.frame, atOnce.frame);
                DWORD after = 0;
                d3d->GetRenderState(D3DRS_CULLMODE, &after);
                EXPECT_EQ(after, mode);
            }
        }
    }
    EXPECT_FALSE(mLog.Has("Failed D3D call"));
}

// With the effect, weapons and shields placed on the processor and drawn with the body technique
// give the frame and the shadow texture the pixels that the effect's placed copies give them.
TEST_F(SquadGLTest, AttachmentsPlacedOnTheProcessorDrawWhatTheEffectsCopiesDraw)
{
    IDirect3DDevice9* d3d = mGL.D3D();
    CShadowPassScope scope(d3d, DrawShadowBatch);
    ASSERT_TRUE(scope.ready);
    gSquadShadowView.valid = true;
    gSquadShadowView.transform = scope.told;
    LoadSquadEffect("DATA\\GFX\\shaders.fx");
    ASSERT_NE(gSquadEffect, nullptr) << mLog.Text();
    // The effect's shadow copies take the colour the hook's fixed-function copies are drawn in.
    const D3DXVECTOR4 white(1.0f, 1.0f, 1.0f, 1.0f);
    gSquadEffect->SetVector(gSquadEffectHandles.mShadowColourHandle, &white);
    Arm(true);
    for (const CVSquad* squad : mSquads)
    {
        for (u32 slot = 0; slot < SQUAD_ATTACHMENT_SLOTS; ++slot)
        {
            EXPECT_TRUE(squad->PlacesAttachment(slot));
        }
    }
    // The frame and the shadows with the attachments placed by the squads' own choice, or each
    // squad's bodies first and then its attachments through the effect's copies.
    auto frame = [&](bool copies, std::vector<u32>* shadow, u32* batches)
    {
        ClearShadowTexture(d3d, scope.pass);
        scope.pass.batches = 0;
        CVDevice* device = mGL.Device();
        std::vector<u32> pixels = test::DrawAndReadBack(
            d3d, BACKGROUND,
            [&]
            {
                device->BeginFrameStates();
                for (CVSquad* squad : mSquads)
                {
                    TAddonMesh* attachments[SQUAD_ATTACHMENT_SLOTS];
                    memcpy(attachments, squad->mAttachments, sizeof(attachments));
                    if (copies)
                    {
                        memset(squad->mAttachments, 0, sizeof(attachments));
                    }
                    device->RenderSquad(squad);
                    memcpy(squad->mAttachments, attachments, sizeof(attachments));
                    if (copies)
                    {
                        squad->RenderAttachmentsShader();
                    }
                }
                device->EndFrameStates();
            });
        *shadow = ReadShadowTexture(d3d, scope.pass);
        *batches = scope.pass.batches;
        return pixels;
    };
    std::vector<u32> placedShadow;
    std::vector<u32> copiedShadow;
    u32 placedBatches = 0;
    u32 copiedBatches = 0;
    const std::vector<u32> placed = frame(false, &placedShadow, &placedBatches);
    const std::vector<u32> copied = frame(true, &copiedShadow, &copiedBatches);
    EXPECT_EQ(MenSeen(placed), SQUADS * MEN);
    EXPECT_GT(ShadedTexels(placedShadow), int(SHADOW_EDGE * SHADOW_EDGE / 50));
    EXPECT_EQ(placedBatches, copiedBatches);
    EXPECT_EQ(DifferingTexels(placed, copied), 0u);
    EXPECT_EQ(DifferingTexels(placedShadow, copiedShadow), 0u);
    EXPECT_FALSE(mLog.Has("Failed D3D call"));
}

namespace
{
// The mean difference of the colour channels over the pixels both images cover.
double MeanColourDifference(const std::vector<u32>& a, const std::vector<u32>& b, u32 background)
{
    double sum = 0.0;
    u32 pixels = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    {
        if ((a[i] & 0xFFFFFF) == (background & 0xFFFFFF) ||
            (b[i] & 0xFFFFFF) == (background & 0xFFFFFF))
        {
            continue;
        }
        for (u32 shift : {0u, 8u, 16u})
        {
            sum += std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF));
        }
        ++pixels;
    }
    return pixels != 0 ? sum / (3.0 * pixels) : 0.0;
}
} // namespace

// The coarser levels of the soldier draw the figure of the far one, standing and walking: every
// man is seen, the outline changes by few pixels (the coarsest level's limbs run straight from
// the shoulder and the hip, so a bent knee or elbow shows a little apart) and the colours stay,
// while each level sends fewer triangles than the one before.
TEST_F(SquadGLTest, CoarserLevelsOfTheSoldierDrawTheFarFiguresPicture)
{
    struct TLevelCase
    {
        u32 level;
        int outlineShare; // the outline may differ by at most 1 / outlineShare of the figures
        double colourDifference;
    };
    const TLevelCase cases[] = {{2, 200, 1.0}, {3, 50, 10.0}};
    auto drawLevel = [&](u32 level, u32* triangles)
    {
        for (CVSquad* squad : mSquads)
        {
            squad->Free();
            delete squad;
        }
        mSquads.clear();
        mSoldier.Free();
        mSoldier.Load(level);
        for (u32 s = 0; s < SQUADS; ++s)
        {
            mSquads.push_back(mSoldier.MakeSquad(MEN, s));
        }
        PlaceMen(7);
        memset(gRenderStats, 0, sizeof(gRenderStats));
        const std::vector<u32> pixels = Draw(("soldier_level_" + std::to_string(level)).c_str());
        *triangles = gRenderStats[eRenderStatTriangles];
        return pixels;
    };
    for (bool effect : {false, true})
    {
        LoadSquadEffect(effect ? "DATA\\GFX\\shaders.fx" : nullptr);
        u32 farTriangles = 0;
        const std::vector<u32> far = drawLevel(1, &farTriangles);
        ASSERT_EQ(MenSeen(far), SQUADS * MEN);
        u32 finer = farTriangles;
        for (const TLevelCase& c : cases)
        {
            SCOPED_TRACE("level " + std::to_string(c.level) + (effect ? " effect" : " fixed"));
            u32 triangles = 0;
            const std::vector<u32> coarse = drawLevel(c.level, &triangles);
            EXPECT_EQ(MenSeen(coarse), SQUADS * MEN);
            EXPECT_LT(SilhouetteDifference(far, coarse), CoveredCount(far) / c.outlineShare);
            EXPECT_LT(MeanColourDifference(far, coarse, BACKGROUND), c.colourDifference);
            EXPECT_LT(triangles, finer);
            finer = triangles;
        }
        EXPECT_LT(finer, farTriangles * 2 / 3);
    }
    EXPECT_FALSE(mLog.Has("Failed D3D call"));
}
