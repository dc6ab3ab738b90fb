// The projected shadows and the tree pass of the battle display.
//
// One render target of the battle map takes every shadow of a frame: it is cleared to white,
// the squads (through the squad renderer's shadow hook), the map model's "?" meshes and the trees
// are drawn into it in the shadow colour, flattened onto the ground plane along the world light
// and seen from the shadow camera of the frame, and its border is cleared again so that lookups
// clamped beyond the shadow camera's view find no shadow. The ground and grass then project it.
// Every pass here does nothing while projected shadows are off or the map has no such target.
//
// The tree pass draws the forest with the battle camera's right-handed projection; the forest
// calls back around its own shadow pass, which this file points at a texture of the trees'
// shadows alone, laid over the shadow texture at the end of the pass. While the shadow camera,
// the light and the forest's cull stay the same that texture is kept and laid over again, and
// the forest draws nothing.
#include "battleview/battle_display.h"

#include "battle/battle_map.h"
#include "engine/camera.h"
#include "engine/device.h"
#include "engine/frame.h"
#include "engine/granny_mesh.h"
#include "engine/scene.h"
#include "engine/squad.h"
#include "engine/squad_shadow_keeper.h"
#include "engine/squad_effect.h"
#include "engine/texture.h"
#include "kernel/shell_state.h"
#include "platform/d3d9/d3d9.h"
#include "scenery/lighting.h"
#include "scenery/speed_tree_forest.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{
constexpr u32 SHADOW_COLOUR_EDGE = 4;
constexpr D3DCOLOR NO_SHADOW = 0xFFFFFFFF;
constexpr u32 SHADOW_VERTEX_STRIDE = 12;
constexpr float SHADOW_WIDTH_FACTOR = 0.6f;
constexpr float SHADOW_HEIGHT_FACTOR = 0.36f;
constexpr float DEGREES_TO_RADIANS = 3.14159265f / 180.0f;
constexpr float OVERVIEW_HALF_SQUARE = 16.0f;
constexpr float OVERVIEW_NEAR = 5.0f;
constexpr float OVERVIEW_FAR = 40000.0f;
constexpr DWORD TREE_SAMPLERS = 8;
constexpr char SHADOW_CASTER_PREFIX = '?';
constexpr float CHANNEL_SCALE = 1.0f / 255.0f;
// What reads the shadow texture (the ground, the grass and the men) stands between the lowest
// ground and this height above the highest.
constexpr float SHADOW_READER_TOP = 600.0f;
// Texels kept round the part of the shadow texture that can be read, for the filtered lookups.
constexpr LONG SHADOW_READ_MARGIN = 2;
// A point this close to the shadow camera's plane (or behind it) reads the texture anywhere.
constexpr float SHADOW_MIN_W = 1e-3f;
constexpr u32 FRUSTUM_CORNERS = 8;
// The kept trees' shadows are clear where no tree falls; a tree's texel keeps the alpha that
// passed the forest's alpha test, so any alpha above 0 marks it.
constexpr D3DCOLOR NO_TREE_SHADOW = 0x00FFFFFF;
constexpr DWORD TREE_SHADOW_ALPHA_REF = 0;
constexpr u32 LAY_QUAD_CORNERS = 4;
constexpr float PIXEL_CENTRE = 0.5f;

struct TLayVertex
{
    float x, y, z, rhw;
    float u, v;
};
constexpr DWORD LAY_FVF = D3DFVF_XYZRHW | D3DFVF_TEX1;

// Render and texture-stage states that a pass sets for itself and gives back as it found them.
class CSavedStates
{
public:
    explicit CSavedStates(IDirect3DDevice9* d3d) : mD3D(d3d) {}
    ~CSavedStates()
    {
        for (u32 i = mRenderCount; i-- > 0;)
        {
            mD3D->SetRenderState(mRender[i].first, mRender[i].second);
        }
        for (u32 i = mStageCount; i-- > 0;)
        {
            mD3D->SetTextureStageState(mStage[i].stage, mStage[i].type, mStage[i].value);
        }
        for (u32 i = mSamplerCount; i-- > 0;)
        {
            mD3D->SetSamplerState(0, mSampler[i].first, mSampler[i].second);
        }
    }
    CSavedStates(const CSavedStates&) = delete;
    CSavedStates& operator=(const CSavedStates&) = delete;

    void Render(D3DRENDERSTATETYPE type, DWORD value)
    {
        VASSERT(mRenderCount < MAX_STATES);
        mD3D->GetRenderState(type, &mRender[mRenderCount].second);
        mRender[mRenderCount++].first = type;
        mD3D->SetRenderState(type, value);
    }
    void Stage(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
    {
        VASSERT(mStageCount < MAX_STATES);
        TStage& saved = mStage[mStageCount++];
        saved.stage = stage;
        saved.type = type;
        mD3D->GetTextureStageState(stage, type, &saved.value);
        mD3D->SetTextureStageState(stage, type, value);
    }
    void Sampler(D3DSAMPLERSTATETYPE type, DWORD value)
    {
        VASSERT(mSamplerCount < MAX_STATES);
        mD3D->GetSamplerState(0, type, &mSampler[mSamplerCount].second);
        mSampler[mSamplerCount++].first = type;
        mD3D->SetSamplerState(0, type, value);
    }

private:
    static constexpr u32 MAX_STATES = 10;
    struct TStage
    {
        DWORD stage;
        D3DTEXTURESTAGESTATETYPE type;
        DWORD value;
    };
    IDirect3DDevice9* mD3D;
    std::pair<D3DRENDERSTATETYPE, DWORD> mRender[MAX_STATES] = {};
    TStage mStage[MAX_STATES] = {};
    std::pair<D3DSAMPLERSTATETYPE, DWORD> mSampler[MAX_STATES] = {};
    u32 mRenderCount = 0;
    u32 mStageCount = 0;
    u32 mSamplerCount = 0;
};

float Channel(u32 colour, u32 shift)
{
    return float((colour >> shift) & 0xFF) * CHANNEL_SCALE;
}

bool BeginTreeShadowHook(void* display)
{
    return static_cast<CBattleDisplay*>(display)->BeginTreeShadowPass();
}

void EndTreeShadowHook(void* display)
{
    static_cast<CBattleDisplay*>(display)->EndTreeShadowPass();
}

// A game-frame point in the tree layer's frame (x and z exchanged).
void ToForestFrame(const D3DXVECTOR3& v, float* out)
{
    out[0] = v.z;
    out[1] = v.y;
    out[2] = v.x;
}

// The lowest and highest corner heights of the map.
void GroundHeightRange(const CBattleMap& map, float* low, float* high)
{
    const size_t corners = size_t(map.mWidth + 1) * size_t(map.mHeight + 1);
    *low = 0.0f;
    *high = 0.0f;
    if (map.mHeights == nullptr || corners == 0)
    {
        return;
    }
    *low = *high = map.mHeights[0];
    for (size_t i = 1; i < corners; ++i)
    {
        *low = std::min(*low, map.mHeights[i]);
        *high = std::max(*high, map.mHeights[i]);
    }
}

// Grows the box by a point seen through the matrix into a texture of the size; false when the
// point is behind the matrix's camera, so that the whole texture may be read.
bool AddTexturePoint(const D3DXVECTOR3& point, const D3DXMATRIX& toTexture, float width,
                     float height, float* box)
{
    D3DXVECTOR4 t;
    D3DXVec3Transform(&t, &point, &toTexture);
    if (t.w < SHADOW_MIN_W)
    {
        return false;
    }
    const float u = t.x / t.w * width;
    const float v = t.y / t.w * height;
    box[0] = std::min(box[0], u);
    box[1] = std::min(box[1], v);
    box[2] = std::max(box[2], u);
    box[3] = std::max(box[3], v);
    return true;
}

// The first stage's arguments that the squads' shadow copies replace by the texture factor.
constexpr u32 SHADOW_COLOUR_ARGUMENTS = 2;
constexpr D3DTEXTURESTAGESTATETYPE SHADOW_COLOUR_ARGUMENT_STATES[SHADOW_COLOUR_ARGUMENTS] = {
    D3DTSS_COLORARG1, D3DTSS_ALPHAARG1};
struct TShadowColourArguments
{
    bool taken = false;
    DWORD values[SHADOW_COLOUR_ARGUMENTS] = {};
};

// Every texel of the shadow-colour texture is the shadow colour, so where the first stage reads
// the texture only as its first arguments (the squads' texture x current), the copies take the
// colour as the texture factor instead: the same pixels without a texture read for each, which
// was about a seventh of the software rasteriser's shading of the pass. The arguments replaced
// come back for the caller to restore.
TShadowColourArguments TakeShadowColourAsFactor(CVDevice* device, u32 colour)
{
    IDirect3DDevice9* d3d = device->mD3DDevice;
    TShadowColourArguments arguments;
    for (u32 i = 0; i < SHADOW_COLOUR_ARGUMENTS; ++i)
    {
        d3d->GetTextureStageState(0, SHADOW_COLOUR_ARGUMENT_STATES[i], &arguments.values[i]);
    }
    DWORD second[2] = {0, 0};
    d3d->GetTextureStageState(0, D3DTSS_COLORARG2, &second[0]);
    d3d->GetTextureStageState(0, D3DTSS_ALPHAARG2, &second[1]);
    arguments.taken = arguments.values[0] == D3DTA_TEXTURE &&
                      arguments.values[1] == D3DTA_TEXTURE && second[0] != D3DTA_TEXTURE &&
                      second[1] != D3DTA_TEXTURE;
    if (!arguments.taken)
    {
        return arguments;
    }
    device->SetMaterial(nullptr, true);
    d3d->SetRenderState(D3DRS_TEXTUREFACTOR, colour);
    for (const D3DTEXTURESTAGESTATETYPE state : SHADOW_COLOUR_ARGUMENT_STATES)
    {
        d3d->SetTextureStageState(0, state, D3DTA_TFACTOR);
    }
    return arguments;
}
} // namespace

void ScaleToShadowView(D3DXMATRIX* projection, float scale)
{
    projection->_11 *= SHADOW_WIDTH_FACTOR * scale;
    projection->_22 *= SHADOW_HEIGHT_FACTOR * scale;
}

void BattleSquadShadowHook(CVSquad* squad, IDirect3DVertexBuffer9* streamB, u32 men, s32 slot)
{
    if (gBattleDisplay != nullptr)
    {
        gBattleDisplay->DrawSquadShadow(squad, streamB, men, slot);
    }
}

void BattleSquadShadowBatchHook(CVSquad* squad, IDirect3DVertexBuffer9* streamB, u32 men,
                                s32 slot)
{
    if (gBattleDisplay != nullptr)
    {
        gBattleDisplay->DrawSquadShadowBatch(squad, streamB, men, slot);
    }
}

CVTexture* CBattleDisplay::ShadowTarget() const
{
    if (!gDrawShadows || mBattleMap == nullptr || mDevice == nullptr)
    {
        return nullptr;
    }
    CVTexture* texture = mBattleMap->mShadowMap;
    const bool target = texture != nullptr && texture->mTexture != nullptr &&
                        (texture->mFlags & eTextureRenderTarget) != 0;
    return target ? texture : nullptr;
}

void CBattleDisplay::SetShadowColour(u32 colour)
{
    if (mShadowColourTexture != nullptr)
    {
        mShadowColourTexture->Free();
        delete mShadowColourTexture;
        mShadowColourTexture = nullptr;
    }
    CVTexture* texture = new CVTexture();
    texture->Create(SHADOW_COLOUR_EDGE, SHADOW_COLOUR_EDGE, ePixelFormat8888);
    u32* pixels = reinterpret_cast<u32*>(texture->mPixels);
    for (u32 i = 0; i < SHADOW_COLOUR_EDGE * SHADOW_COLOUR_EDGE; ++i)
    {
        pixels[i] = colour;
    }
    if (mDevice != nullptr)
    {
        mDevice->CreateTexture(texture, false);
    }
    mShadowColourTexture = texture;
    mShadowColour = colour;
    if (gSquadEffect != nullptr && gSquadEffectHandles.mShadowColourHandle != nullptr)
    {
        const D3DXVECTOR4 value(Channel(colour, 16), Channel(colour, 8), Channel(colour, 0),
                                Channel(colour, 24));
        gSquadEffect->SetVector(gSquadEffectHandles.mShadowColourHandle, &value);
    }
}

void CBattleDisplay::CreateShadowColourTexture()
{
    const CLighting* lighting = mBattleMap != nullptr ? mBattleMap->mLighting : nullptr;
    SetShadowColour(lighting != nullptr ? lighting->mShadowColour : 0);
}

void CBattleDisplay::ClearShadowTexture()
{
    CVTexture* target = ShadowTarget();
    IDirect3DSurface9* surface = nullptr;
    if (target == nullptr || FAILED(target->mTexture->GetSurfaceLevel(0, &surface)))
    {
        return;
    }
    mDevice->mD3DDevice->ColorFill(surface, nullptr, NO_SHADOW);
    surface->Release();
}

void CBattleDisplay::ClearShadowBorder()
{
    CVTexture* target = ShadowTarget();
    IDirect3DSurface9* surface = nullptr;
    if (target == nullptr || FAILED(target->mTexture->GetSurfaceLevel(0, &surface)))
    {
        return;
    }
    const LONG w = LONG(target->mWidth);
    const LONG h = LONG(target->mHeight);
    const RECT edges[] = {{0, 0, w, 1}, {0, h - 1, w, h}, {0, 0, 1, h}, {w - 1, 0, w, h}};
    for (const RECT& edge : edges)
    {
        mDevice->mD3DDevice->ColorFill(surface, &edge, NO_SHADOW);
    }
    surface->Release();
}

// Binds the shadow texture as the only target: no depth surface. The previous target, depth
// surface and viewport are kept for EndShadowTarget.
bool CBattleDisplay::BeginShadowTarget(TShadowTargetState* saved)
{
    CVTexture* target = ShadowTarget();
    *saved = TShadowTargetState{};
    if (target == nullptr || FAILED(target->mTexture->GetSurfaceLevel(0, &saved->shadow)))
    {
        return false;
    }
    IDirect3DDevice9* d3d = mDevice->mD3DDevice;
    d3d->GetViewport(&saved->viewport);
    d3d->GetRenderTarget(0, &saved->target);
    d3d->GetDepthStencilSurface(&saved->depth);
    d3d->SetDepthStencilSurface(nullptr);
    d3d->SetRenderTarget(0, saved->shadow);
    return true;
}

void CBattleDisplay::EndShadowTarget(TShadowTargetState* saved)
{
    IDirect3DDevice9* d3d = mDevice->mD3DDevice;
    d3d->SetRenderTarget(0, saved->target);
    d3d->SetDepthStencilSurface(saved->depth);
    d3d->SetViewport(&saved->viewport);
    for (IDirect3DSurface9* surface : {saved->shadow, saved->target, saved->depth})
    {
        if (surface != nullptr)
        {
            surface->Release();
        }
    }
    *saved = TShadowTargetState{};
}

// Back to the frame's camera after a pass into the shadow texture.
void CBattleDisplay::RestoreCameraTransforms()
{
    IDirect3DDevice9* d3d = mDevice->mD3DDevice;
    mDevice->SetLighting(true);
    d3d->SetRenderState(D3DRS_ZENABLE, TRUE);
    d3d->SetTransform(D3DTS_WORLD, &gIdentityMatrix);
    const CVCamera* camera = gRenderCamera != nullptr ? gRenderCamera : mCamera;
    d3d->SetTransform(D3DTS_VIEW, &camera->mView);
    d3d->SetTransform(D3DTS_PROJECTION, &camera->mProjection);
}

// The flat, unlit states of a pass into the shadow texture, with the shadow camera.
void CBattleDisplay::SetShadowPassStates()
{
    IDirect3DDevice9* d3d = mDevice->mD3DDevice;
    mDevice->SetMaterial(mShadowColourTexture, true);
    // The shadow colour's alpha is 0, so an alpha test would drop every texel of the copies; the
    // trees switch the test on straight on the device, past the device's cache, which may then
    // believe it off and keep it so.
    d3d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    mDevice->mAlphaTestOn = 0;
    d3d->SetTransform(D3DTS_WORLD, &mGroundShadowMatrix);
    d3d->SetTransform(D3DTS_VIEW, &mShadowView);
    d3d->SetTransform(D3DTS_PROJECTION, &mShadowProjection);
    d3d->SetRenderState(D3DRS_ZENABLE, FALSE);
    mDevice->SetLighting(false);
}

// The texels of the shadow texture that this frame can read. The ground reads it at its own
// points, the grass and the men at their points laid flat along the light; both lie in the view
// between the lowest ground and SHADOW_READER_TOP above the highest. That part of the view is the
// frustum cut by two level planes, whose corners are the frustum's corners between the planes
// and the points where its edges cross them; the texels read lie in the box round those corners
// seen both ways. False when the whole texture may be read.
bool CBattleDisplay::ShadowReadRect(u32 width, u32 height, RECT* rect) const
{
    D3DXMATRIX viewProjection;
    D3DXMATRIX inverse;
    D3DXMatrixMultiply(&viewProjection, &mCamera->mView, &mCamera->mProjection);
    if (D3DXMatrixInverse(&inverse, nullptr, &viewProjection) == nullptr)
    {
        return false;
    }
    D3DXVECTOR3 corners[FRUSTUM_CORNERS];
    for (u32 i = 0; i < FRUSTUM_CORNERS; ++i)
    {
        const D3DXVECTOR3 clip((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f,
                               (i & 4) ? 1.0f : 0.0f);
        D3DXVec3TransformCoord(&corners[i], &clip, &inverse);
    }
    float low = 0.0f;
    float high = 0.0f;
    GroundHeightRange(*mBattleMap, &low, &high);
    high += SHADOW_READER_TOP;
    D3DXMATRIX flatToTexture;
    D3DXMatrixMultiply(&flatToTexture, &mGroundShadowMatrix, &mBattleMap->mShadowMatrix);
    const D3DXMATRIX* readers[2] = {&mBattleMap->mShadowMatrix, &flatToTexture};
    const float w = float(width);
    const float h = float(height);
    float box[4] = {w, h, 0.0f, 0.0f};
    auto add = [&](const D3DXVECTOR3& point)
    {
        return AddTexturePoint(point, *readers[0], w, h, box) &&
               AddTexturePoint(point, *readers[1], w, h, box);
    };
    for (u32 i = 0; i < FRUSTUM_CORNERS; ++i)
    {
        if (corners[i].y >= low && corners[i].y <= high && !add(corners[i]))
        {
            return false;
        }
        for (u32 bit = 1; bit < FRUSTUM_CORNERS; bit <<= 1)
        {
            if ((i & bit) != 0)
            {
                continue;
            }
            const D3DXVECTOR3& a = corners[i];
            const D3DXVECTOR3& b = corners[i | bit];
            for (const float level : {low, high})
            {
                if ((a.y - level) * (b.y - level) < 0.0f &&
                    !add(a + (b - a) * ((level - a.y) / (b.y - a.y))))
                {
                    return false;
                }
            }
        }
    }
    if (box[0] > box[2] || box[1] > box[3])
    {
        // Nothing that reads the texture is in view.
        *rect = RECT{0, 0, 0, 0};
        return true;
    }
    const auto edge = [](float value, float limit, LONG margin)
    { return LONG(std::clamp(value, 0.0f, limit)) + margin; };
    rect->left = std::max(edge(box[0], w, 0) - SHADOW_READ_MARGIN, LONG(0));
    rect->top = std::max(edge(box[1], h, 0) - SHADOW_READ_MARGIN, LONG(0));
    rect->right = std::min(edge(std::ceil(box[2]), w, SHADOW_READ_MARGIN), LONG(width));
    rect->bottom = std::min(edge(std::ceil(box[3]), h, SHADOW_READ_MARGIN), LONG(height));
    return true;
}

void CBattleDisplay::DrawSquadShadow(CVSquad* squad, IDirect3DVertexBuffer9* streamB, u32 men,
                                     s32 slot)
{
    TShadowTargetState saved;
    if (!BeginShadowTarget(&saved))
    {
        return;
    }
    DrawSquadShadowBatch(squad, streamB, men, slot);
    EndShadowTarget(&saved);
    RestoreCameraTransforms();
}

// The squads' shadow batches kept through their pass, drawn in one visit to the shadow texture.
void CBattleDisplay::DrawKeptSquadShadows()
{
    TShadowTargetState saved;
    if (squad_shadow::KeptBatches() == 0 || !BeginShadowTarget(&saved))
    {
        squad_shadow::StopKeeping();
        return;
    }
    squad_shadow::DrawKept(BattleSquadShadowBatchHook);
    EndShadowTarget(&saved);
    RestoreCameraTransforms();
}

void CBattleDisplay::DrawSquadShadowBatch(CVSquad* squad, IDirect3DVertexBuffer9* streamB,
                                          u32 men, s32 slot)
{
    SetShadowPassStates();
    IDirect3DDevice9* d3d = mDevice->mD3DDevice;
    const TShadowColourArguments arguments = TakeShadowColourAsFactor(mDevice, mShadowColour);
    if (streamB != nullptr)
    {
        d3d->SetStreamSource(0, streamB, 0, SHADOW_VERTEX_STRIDE);
    }
    d3d->SetVertexShader(nullptr);
    d3d->SetPixelShader(nullptr);
    d3d->SetFVF(D3DFVF_XYZ);
    squad->DrawShadowBatch(slot, men);
    for (u32 i = 0; arguments.taken && i < SHADOW_COLOUR_ARGUMENTS; ++i)
    {
        d3d->SetTextureStageState(0, SHADOW_COLOUR_ARGUMENT_STATES[i], arguments.values[i]);
    }
}

void CBattleDisplay::DrawMapShadowCasters(CVFrame* frame)
{
    GrannyMesh* model = frame != nullptr ? frame->mGrannyMesh : nullptr;
    TShadowTargetState saved;
    if (model == nullptr || !BeginShadowTarget(&saved))
    {
        return;
    }
    SetShadowPassStates();
    IDirect3DDevice9* d3d = mDevice->mD3DDevice;
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    for (u32 m = 0; m < model->mModelCount; ++m)
    {
        for (u32 i = 0; i < model->mModels[m].numMeshes; ++i)
        {
            TGrannyMeshRec* mesh = &model->mModels[m].meshes[i];
            const char* name = mesh->grannyMesh != nullptr ? mesh->grannyMesh->Name : nullptr;
            if (name == nullptr || name[0] != SHADOW_CASTER_PREFIX)
            {
                continue;
            }
            D3DXMATRIX placement;
            model->GetMeshTransform(mesh, 0.0f, &placement._11);
            placement._42 -= mesh->minimumHeight;
            D3DXMATRIX world;
            D3DXMatrixMultiply(&world, &placement, &mGroundShadowMatrix);
            d3d->SetTransform(D3DTS_WORLD, &world);
            model->DrawStaticMesh(m, i, false);
        }
    }
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    EndShadowTarget(&saved);
    RestoreCameraTransforms();
}

// The forest's frame before its passes: the map's fog, the camera and the shadow camera in the
// layer's frame (whose views the layer builds from a pitch and a yaw of its own convention), the
// wind and the cull.
void CBattleDisplay::PrepareTrees()
{
    const CLighting* lighting = mBattleMap->mLighting;
    if (lighting != nullptr)
    {
        gForestSettings.mFogStart = lighting->mFogStart;
        gForestSettings.mFogEnd = lighting->mFogEnd;
        memcpy(gForestSettings.mFogColour, lighting->mFogColour, sizeof(lighting->mFogColour));
        if (gSpeedTreeForest != nullptr)
        {
            gSpeedTreeForest->mFogStart = lighting->mFogStart;
            gSpeedTreeForest->mFogEnd = lighting->mFogEnd;
            memcpy(gSpeedTreeForest->mFogColour, lighting->mFogColour,
                   sizeof(lighting->mFogColour));
        }
    }
    if (gSpeedTreeForest == nullptr)
    {
        return;
    }
    D3DXMATRIX projection;
    TreeProjection(&projection);
    float eye[3];
    ToForestFrame(mCamera->mPosition, eye);
    float direction[3];
    ToForestFrame(mCamera->mDirection, direction);
    float pitch = 0.0f;
    float yaw = 0.0f;
    ForestViewAngles(direction, &pitch, &yaw);
    float shadowDirection[3];
    ToForestFrame(mShadowDirection, shadowDirection);
    float shadowPitch = 0.0f;
    float shadowYaw = 0.0f;
    ForestViewAngles(shadowDirection, &shadowPitch, &shadowYaw);
    SetTreeSightTarget();
    PrepareForest(eye, &projection._11, pitch, yaw, mBattleClock, shadowPitch);
}

// The forest's passes asked for (FOREST_PASS_NORMAL, FOREST_PASS_SHADOW) of the frame
// PrepareTrees set up.
void CBattleDisplay::DrawTrees(u32 passes)
{
    IDirect3DDevice9* d3d = mDevice->mD3DDevice;
    D3DXMATRIX saved[3];
    const D3DTRANSFORMSTATETYPE kinds[3] = {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION};
    for (u32 i = 0; i < 3; ++i)
    {
        d3d->GetTransform(kinds[i], &saved[i]);
    }
    d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    for (DWORD sampler = 0; sampler < TREE_SAMPLERS; ++sampler)
    {
        d3d->SetSamplerState(sampler, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        d3d->SetSamplerState(sampler, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    }
    if (gSpeedTreeForest != nullptr)
    {
        gTreeShadowPassHooks = TTreeShadowPassHooks{BeginTreeShadowHook, EndTreeShadowHook, this};
        gSpeedTreeForest->Render(gForestSettings.mPartMask, passes);
        gTreeShadowPassHooks = TTreeShadowPassHooks{};
    }
    // The forest sets the alpha test straight on the device; the cache follows what it left, or
    // a material drawn later without the test would keep it on.
    DWORD alphaTest = FALSE;
    if (SUCCEEDED(d3d->GetRenderState(D3DRS_ALPHATESTENABLE, &alphaTest)))
    {
        mDevice->mAlphaTestOn = alphaTest != FALSE ? 1 : 0;
    }
    for (u32 i = 0; i < 3; ++i)
    {
        d3d->SetTransform(kinds[i], &saved[i]);
    }
    d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    d3d->SetVertexShader(nullptr);
    d3d->SetPixelShader(nullptr);
}

// The battle camera's projection in the right-handed form the tree layer takes, or with the
// overview camera an orthographic view of the whole map.
void CBattleDisplay::TreeProjection(D3DXMATRIX* projection) const
{
    if (gOverviewCamera)
    {
        const float w = float(mBattleMap->mWidth) * OVERVIEW_HALF_SQUARE;
        const float h = float(mBattleMap->mHeight) * OVERVIEW_HALF_SQUARE;
        D3DXMatrixOrthoOffCenterRH(projection, -w, w, -h, h, OVERVIEW_NEAR, OVERVIEW_FAR);
        return;
    }
    const float width = float(gScreenWidth > 0 ? gScreenWidth : 1);
    const float height = float(gScreenHeight > 0 ? gScreenHeight : 1);
    const float fov = mCamera->mFieldOfView * 2.0f * height / width * DEGREES_TO_RADIANS;
    D3DXMatrixPerspectiveFovRH(projection, fov, width / height, mCamera->mNear, mCamera->mFar);
}

// The orbiting camera keeps the ground it centres on in sight: trees between the eye and the
// look-at point are left out. The free and the overview cameras see every tree.
void CBattleDisplay::SetTreeSightTarget()
{
    CSpeedTreeCullEngine& cull = gSpeedTreeForest->mCullEngine;
    if (!mHudOn || gOverviewCamera || mBattleMap == nullptr)
    {
        cull.ClearSightTarget();
        return;
    }
    const float ground = mBattleMap->GetSquareHeight(mLookAt[0] / float(MAP_SQUARE_SIZE),
                                                     -mLookAt[2] / float(MAP_SQUARE_SIZE));
    float target[3];
    ToForestFrame(D3DXVECTOR3(mLookAt[0], ground, mLookAt[2]), target);
    cull.SetSightTarget(target);
}

bool CBattleDisplay::BeginTreeShadowPass()
{
    if (!gDrawShadows)
    {
        return false;
    }
    const CLighting* lighting = mBattleMap->mLighting;
    const u32 shadowColour = lighting != nullptr ? lighting->mShadowColour : 0;
    gShadowLightColour[0] = Channel(shadowColour, 16);
    gShadowLightColour[1] = Channel(shadowColour, 8);
    gShadowLightColour[2] = Channel(shadowColour, 0);
    D3DXVECTOR3 d(0.0f, -1.0f, 0.0f);
    if (lighting != nullptr)
    {
        memcpy(gAmbientColour, lighting->mWorldLight->mAmbient, sizeof(gAmbientColour));
        d = D3DXVECTOR3(lighting->mWorldLight->mDirection);
    }
    if (D3DXVec3Length(&d) != 0.0f)
    {
        D3DXVec3Normalize(&d, &d);
    }
    gShadowLightDir[0] = d.x;
    gShadowLightDir[1] = d.y;
    gShadowLightDir[2] = d.z;
    if (ShadowTarget() == nullptr)
    {
        return false;
    }
    D3DXMATRIX projection(gSceneProjection);
    ScaleToShadowView(&projection, mHudOn ? 1.0f : mShadowScale);
    D3DXMATRIX viewProjection;
    D3DXMatrixMultiply(&viewProjection, reinterpret_cast<const D3DXMATRIX*>(gSceneView),
                       &projection);
    D3DXMatrixTranspose(reinterpret_cast<D3DXMATRIX*>(gShadowTexMatrix), &viewProjection);
    const D3DXVECTOR4 light(-d.z, -d.y, -d.x, 0.0f);
    const D3DXPLANE ground(0.0f, 1.0f, 0.0f, 0.0f);
    D3DXMatrixShadow(reinterpret_cast<D3DXMATRIX*>(gShadowProjection), &light, &ground);
    if (!BeginShadowTarget(&mTreeShadowTarget))
    {
        return false;
    }
    IDirect3DDevice9* d3d = mDevice->mD3DDevice;
    IDirect3DSurface9* depth = TreeShadowDepth(mTreeShadowTarget.shadow);
    // The crowns' shadows are many leaves deep: texels that nothing in view reads are not drawn.
    D3DSURFACE_DESC desc{};
    RECT read{};
    const bool described = SUCCEEDED(mTreeShadowTarget.shadow->GetDesc(&desc));
    const bool scissor = described && ShadowReadRect(desc.Width, desc.Height, &read);
    TTreeShadowKey key;
    memset(&key, 0, sizeof(key));
    memcpy(key.texMatrix, gShadowTexMatrix, sizeof(key.texMatrix));
    memcpy(key.projection, gShadowProjection, sizeof(key.projection));
    memcpy(key.colour, gShadowLightColour, sizeof(key.colour));
    key.read = scissor ? read : RECT{};
    key.scissor = scissor ? 1 : 0;
    key.width = desc.Width;
    key.height = desc.Height;
    key.forest = gSpeedTreeForest;
    key.cullCount = gSpeedTreeForest != nullptr ? gSpeedTreeForest->mCullEngine.mCullCount : 0;
    // While the view moves every frame's shadows differ, and keeping them would only add the
    // kept texture's clear and laying over: they go straight into the shadow texture. A frame
    // that sees what the one before saw (and the first pass) fills the kept texture.
    const bool same = mTreeShadowKeyHeld && memcmp(&key, &mTreeShadowKey, sizeof(key)) == 0;
    const bool moved = mTreeShadowKeyHeld && !same;
    IDirect3DSurface9* cache =
        described && !moved ? TreeShadowCacheSurface(desc.Width, desc.Height) : nullptr;
    // Nothing the trees' shadows show has moved: the forest draws nothing, and the kept shadows
    // are laid over the shadow texture at the end of the pass.
    const bool kept = cache != nullptr && mTreeShadowCacheValid && same;
    gTreeShadowPassHooks.mKept = kept ? 1 : 0;
    if (!kept)
    {
        mTreeShadowKey = key;
        mTreeShadowKeyHeld = true;
        mTreeShadowCacheValid = false;
    }
    if (cache != nullptr && !kept)
    {
        d3d->ColorFill(cache, nullptr, NO_TREE_SHADOW);
        d3d->SetRenderTarget(0, cache);
    }
    mTreeShadowCacheSurface = cache;
    d3d->SetDepthStencilSurface(depth);
    if (depth != nullptr && !kept)
    {
        d3d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    }
    // Every texel a tree covers takes the one shadow colour: a strictly nearer test turns away
    // the leaves behind a written one (the tree effect's passes switch the depth test on).
    d3d->GetRenderState(D3DRS_ZFUNC, &mTreeShadowDepthFunc);
    d3d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    d3d->SetRenderState(D3DRS_ZENABLE, depth != nullptr ? TRUE : FALSE);
    if (scissor)
    {
        d3d->SetScissorRect(&read);
        d3d->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    }
    mDevice->SetLighting(false);
    return true;
}

// The texture the trees' shadows are kept in, of the shadow texture's size with an alpha
// channel (made when first wanted or when the size changes); null where none can be made, and
// the trees are drawn straight into the shadow texture.
IDirect3DSurface9* CBattleDisplay::TreeShadowCacheSurface(u32 width, u32 height)
{
    if (mTreeShadowCache != nullptr &&
        (mTreeShadowCache->mWidth != width || mTreeShadowCache->mHeight != height))
    {
        ReleaseTreeShadowCache();
    }
    if (mTreeShadowCache == nullptr)
    {
        mTreeShadowCache = new CVTexture();
        memset(static_cast<void*>(mTreeShadowCache), 0, sizeof(*mTreeShadowCache));
        mTreeShadowCache->Create(width, height, ePixelFormat8888);
        mTreeShadowCache->mFlags = eTextureRenderTarget;
        mDevice->CreateTexture(mTreeShadowCache, true);
        mTreeShadowCacheValid = false;
    }
    IDirect3DTexture9* texture = mTreeShadowCache->mTexture;
    D3DSURFACE_DESC desc{};
    IDirect3DSurface9* surface = nullptr;
    if (texture == nullptr || FAILED(texture->GetLevelDesc(0, &desc)) ||
        desc.Format != D3DFMT_A8R8G8B8 || FAILED(texture->GetSurfaceLevel(0, &surface)))
    {
        return nullptr;
    }
    return surface;
}

void CBattleDisplay::ReleaseTreeShadowCache()
{
    if (mTreeShadowCacheSurface != nullptr)
    {
        mTreeShadowCacheSurface->Release();
        mTreeShadowCacheSurface = nullptr;
    }
    if (mTreeShadowCache != nullptr)
    {
        mTreeShadowCache->Free();
        delete mTreeShadowCache;
        mTreeShadowCache = nullptr;
    }
    mTreeShadowCacheValid = false;
    mTreeShadowKeyHeld = false;
}

// Lays the kept trees' shadows over the bound shadow texture, texel for texel: the texels a tree
// covers take its colour, the others keep what the squads and the map drew.
void CBattleDisplay::LayTreeShadows(const RECT* read)
{
    IDirect3DDevice9* d3d = mDevice->mD3DDevice;
    d3d->SetDepthStencilSurface(nullptr);
    d3d->SetVertexShader(nullptr);
    d3d->SetPixelShader(nullptr);
    mDevice->SetLighting(false);
    {
        CSavedStates states(d3d);
        states.Render(D3DRS_ZENABLE, FALSE);
        states.Render(D3DRS_ALPHABLENDENABLE, FALSE);
        states.Render(D3DRS_ALPHATESTENABLE, TRUE);
        states.Render(D3DRS_ALPHAREF, TREE_SHADOW_ALPHA_REF);
        states.Render(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        states.Render(D3DRS_CULLMODE, D3DCULL_NONE);
        states.Render(D3DRS_FOGENABLE, FALSE);
        states.Render(D3DRS_SCISSORTESTENABLE, read != nullptr ? TRUE : FALSE);
        states.Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        states.Stage(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        states.Stage(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        states.Stage(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        states.Stage(0, D3DTSS_TEXCOORDINDEX, 0);
        states.Stage(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        states.Stage(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        states.Sampler(D3DSAMP_MINFILTER, D3DTEXF_POINT);
        states.Sampler(D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        states.Sampler(D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        if (read != nullptr)
        {
            d3d->SetScissorRect(read);
        }
        const float w = float(mTreeShadowCache->mWidth) - PIXEL_CENTRE;
        const float h = float(mTreeShadowCache->mHeight) - PIXEL_CENTRE;
        const TLayVertex quad[LAY_QUAD_CORNERS] = {{-PIXEL_CENTRE, -PIXEL_CENTRE, 0, 1, 0, 0},
                                                   {w, -PIXEL_CENTRE, 0, 1, 1, 0},
                                                   {-PIXEL_CENTRE, h, 0, 1, 0, 1},
                                                   {w, h, 0, 1, 1, 1}};
        d3d->SetTexture(0, mTreeShadowCache->mTexture);
        d3d->SetFVF(LAY_FVF);
        d3d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TLayVertex));
        d3d->SetTexture(0, nullptr);
    }
    mDevice->SetLighting(true);
}

// The depth surface of the tree shadow pass, of the shadow texture's size. It is kept from frame
// to frame (making and dropping a surface of the texture's size took as long as a light frame)
// and given up with the battle, or to the device's reset registry when the device is lost, which
// clears the holder so that the next pass makes it again.
IDirect3DSurface9* CBattleDisplay::TreeShadowDepth(IDirect3DSurface9* shadow)
{
    D3DSURFACE_DESC wanted{};
    if (FAILED(shadow->GetDesc(&wanted)))
    {
        ReleaseTreeShadowDepth();
        return nullptr;
    }
    D3DSURFACE_DESC held{};
    if (mTreeShadowDepth != nullptr && SUCCEEDED(mTreeShadowDepth->GetDesc(&held)) &&
        held.Width == wanted.Width && held.Height == wanted.Height)
    {
        return mTreeShadowDepth;
    }
    ReleaseTreeShadowDepth();
    if (FAILED(mDevice->mD3DDevice->CreateDepthStencilSurface(wanted.Width, wanted.Height,
                                                              D3DFMT_D16, D3DMULTISAMPLE_NONE, 0,
                                                              TRUE, &mTreeShadowDepth, nullptr)))
    {
        mTreeShadowDepth = nullptr;
        return nullptr;
    }
    mTreeShadowDepthDevice = mDevice;
    mDevice->mResetRegistry.mSurfaces.Add(&mTreeShadowDepth);
    // A new surface follows a battle load or a lost device, which emptied the kept shadows too.
    mTreeShadowCacheValid = false;
    return mTreeShadowDepth;
}

void CBattleDisplay::ReleaseTreeShadowDepth()
{
    if (mTreeShadowDepthDevice != nullptr)
    {
        mTreeShadowDepthDevice->mResetRegistry.RemoveSurface(&mTreeShadowDepth);
        mTreeShadowDepthDevice = nullptr;
    }
    if (mTreeShadowDepth != nullptr)
    {
        mTreeShadowDepth->Release();
        mTreeShadowDepth = nullptr;
    }
}

void CBattleDisplay::EndTreeShadowPass()
{
    if (mTreeShadowTarget.shadow == nullptr)
    {
        return;
    }
    IDirect3DDevice9* d3d = mDevice->mD3DDevice;
    mDevice->SetLighting(true);
    d3d->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    d3d->SetRenderState(D3DRS_ZENABLE, TRUE);
    d3d->SetRenderState(D3DRS_ZFUNC, mTreeShadowDepthFunc);
    if (mTreeShadowCacheSurface != nullptr)
    {
        d3d->SetRenderTarget(0, mTreeShadowTarget.shadow);
        mTreeShadowCacheSurface->Release();
        mTreeShadowCacheSurface = nullptr;
        LayTreeShadows(mTreeShadowKey.scissor != 0 ? &mTreeShadowKey.read : nullptr);
        mTreeShadowCacheValid = true;
    }
    EndShadowTarget(&mTreeShadowTarget);
}
