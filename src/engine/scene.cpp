// Scene records, the frame-render globals' start values, and the frame render: one call of
// CVScene::Render draws the whole frame, the UI manager's screens (and through them the battle
// world) from the pre-render callbacks, the frames listed from the frame tree, the squad stage,
// and what the post-render callbacks add on top. CVDevice::RenderCubeMap, which draws the six
// faces of an environment cube through a callback, lives here too.
#include "engine/scene.h"

#include "engine/camera.h"
#include "engine/device.h"
#include "engine/frame.h"
#include "engine/granny_mesh.h"
#include "engine/mesh.h"
#include "kernel/report.h"

#include <cstring>

// Draws one view per call and publishes what is being drawn through the globals defined here.
// Render takes the device lock, fills those globals, sets transforms, states and fog, and only
// then opens the Direct3D scene in which callbacks and listed frames draw. RenderFrames uses up
// the frame list, so it has to be filled again before each render. ApplyFog writes the fog both to
// the device and to the globals. RenderCubeMap stands apart from the scene objects: it borrows the
// device's render target, view and projection and puts them back at the end.
CVScene* gRenderScene = nullptr;
CVDevice* gRenderDevice = nullptr;
CVCamera* gRenderCamera = nullptr;
CVFrameTree* gRenderRootFrame = nullptr;
u8 gFogOn = 0;
float gFogStart = FOG_START_BEFORE_FIRST_SCENE;
float gFogEnd = FOG_END_BEFORE_FIRST_SCENE;
float gSquadFogStart = 0.0f;
float gSquadFogEnd = 0.0f;
const D3DXMATRIX gIdentityMatrix(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f,
                                 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
// Has to stay below gIdentityMatrix: globals of one source file are initialised in order of
// definition, and this one copies it.
D3DXMATRIX gDepthMatrix = gIdentityMatrix;

namespace
{
// Alpha testing passes texels above half opacity.
constexpr DWORD SCENE_ALPHA_REF = 0x80;
// The far end of the depth range, so with the LESSEQUAL test anything inside the range passes over
// a fresh clear.
constexpr float CLEAR_DEPTH = 1.0f;
constexpr DWORD CLEAR_STENCIL = 0;
// The environment cube: a quarter turn per face, square, near 5, far 40000.
constexpr float CUBE_FACE_FIELD_OF_VIEW = D3DX_PI / 2.0f;
constexpr float CUBE_FACE_NEAR = 5.0f;
constexpr float CUBE_FACE_FAR = 40000.0f;
constexpr u32 CUBE_FACES = 6;

// The axis is added to the eye point to give the look-at target. The up vector must not be
// parallel to the axis, which is why the two Y faces use Z.
struct TCubeFace
{
    D3DXVECTOR3 axis;
    D3DXVECTOR3 up;
};

// The faces in Direct3D order: +X, -X, +Y, -Y, +Z, -Z.
const TCubeFace CUBE_FACE_VIEWS[CUBE_FACES] = {
    {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},  {{-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
    {{0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}}, {{0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
    {{0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}},  {{0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}},
};

// SetRenderState takes a DWORD, and the fog distances travel in it as raw float bits. 1.0f must
// arrive as 0x3F800000; a numeric cast would give 1.
DWORD FloatBits(float value)
{
    DWORD bits = 0;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Runs the slots in index order. Empty slots are skipped, so the table may have gaps.
void RunCallbacks(const TRenderCallback (&callbacks)[RENDER_CALLBACK_SLOTS], CVDevice* device)
{
    for (TRenderCallback callback : callbacks)
    {
        if (callback != nullptr)
        {
            callback(device);
        }
    }
}

// Linear filtering, depth test and writes, alpha test above half, standard blending factors,
// stage 0 texture times current, stage 1 off.
void SetStandardStates(IDirect3DDevice9* d3d)
{
    d3d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    d3d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    d3d->SetRenderState(D3DRS_ZENABLE, TRUE);
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d3d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    // The test is strictly greater: an alpha of 128 is rejected, 129 passes.
    d3d->SetRenderState(D3DRS_ALPHAREF, SCENE_ALPHA_REF);
    d3d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    // Only the factors are chosen here; this function does not switch blending itself on or off.
    d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    // Unlike colour, alpha is not multiplied: it comes from the texture alone, and the second
    // argument is ignored.
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d3d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}
} // namespace

// Fog starts off, so the distances 0 and 1 do not reach the device, but ApplyFog still copies them
// to the globals.
CVScene::CVScene(u32 x, u32 y, u32 width, u32 height, u32 clearColour)
    : mClear(1), mFog(0), mFogColour(SCENE_DEFAULT_FOG_COLOUR), mFogStart(0.0f),
      mFogEnd(1.0f), mViewport{x, y, width, height}, mClearColour(clearColour)
{
}

// Frees the list's storage but not the frames it points to. Nulling the pointer with the counts
// leaves a valid empty list and makes a second call harmless.
void CVScene::Release()
{
    delete[] mFrames.mArray;
    mFrames.mArray = nullptr;
    mFrames.mArrayCapacity = 0;
    mFrames.mArrayCount = 0;
    for (u32& value : mViewport)
    {
        value = 0;
    }
    mClearColour = SCENE_RELEASED_CLEAR_COLOUR;
}

// The camera is dereferenced and must not be null. The root frame is only published in
// gRenderRootFrame; the drawing here goes by mFrames.
void CVScene::Render(CVCamera* camera, CVFrameTree* rootFrame)
{
    VASSERT(CVDevice::GetSystemDevice());
    CVDevice* device = CVDevice::GetSystemDevice();
    // A device whose creation failed draws nothing, like a lost one.
    if (device->mDeviceLost || device->mD3DDevice == nullptr)
    {
        return;
    }
    // Nothing returns between here and LeaveCriticalSection; an early exit added in between would
    // keep the device locked.
    EnterCriticalSection(&device->mDeviceLock);
    gRenderScene = this;
    gRenderDevice = device;
    gRenderCamera = camera;
    gRenderRootFrame = rootFrame;
    gFogOn = 0;
    camera->BuildViewMatrix();

    IDirect3DDevice9* d3d = device->mD3DDevice;
    const D3DVIEWPORT9 viewport = {mViewport[0], mViewport[1], mViewport[2],
                                   mViewport[3], 0.0f,         1.0f};
    // Comes before the clear, because a Clear without rectangles covers just the current viewport.
    d3d->SetViewport(&viewport);
    if (mClear)
    {
        // Direct3D fails a Clear that asks for stencil when the depth buffer has none, hence the
        // condition.
        const DWORD flags =
            D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | (gDeviceParams.stencil ? D3DCLEAR_STENCIL : 0);
        d3d->Clear(0, nullptr, flags, mClearColour, CLEAR_DEPTH, CLEAR_STENCIL);
    }
    D3DXMATRIX projection;
    camera->SetProjection(mViewport[2], mViewport[3], &projection, device);
    d3d->SetTransform(D3DTS_VIEW, &camera->mView);
    SetStandardStates(d3d);
    ApplyFog();

    d3d->BeginScene();
    device->SetLighting(true);
    d3d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    d3d->SetRenderState(D3DRS_AMBIENT, device->mAmbientColour);
    // These callbacks run between BeginScene and EndScene, so they must not open a scene of their
    // own.
    RunCallbacks(device->mPreRenderCallbacks, device);
    RenderFrames();

    // The squad stage: the shared squad streams start over, and the squad pass's states and
    // per-frame constants are set and put back.
    device->mSquadStreamCursor = 0;
    device->mSquadBatchNormalMapped = 0;
    device->BeginFrameStates();
    device->EndFrameStates();

    // Earlier stages can leave other values behind, so the post-render callbacks get a known
    // start: opaque, depth-writing, lit.
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d3d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    device->SetLighting(true);
    RunCallbacks(device->mPostRenderCallbacks, device);
    d3d->EndScene();
    LeaveCriticalSection(&device->mDeviceLock);
}

void CVScene::RenderFrames()
{
    for (u32 i = 0; i < mFrames.NumElements(); ++i)
    {
        CVFrame* frame = mFrames[i];
        // The two tests are independent: a frame may draw both kinds of mesh, one or neither.
        if (frame->mMesh != nullptr)
        {
            frame->mMesh->Render(frame->mWorld, nullptr);
        }
        if (frame->mGrannyMesh != nullptr)
        {
            frame->mGrannyMesh->Render(&frame->mWorld.m[0][0], -1, nullptr);
        }
    }
    // Resets only the count; the storage stays for the next frame's list.
    mFrames.mArrayCount = 0;
}

void CVScene::ApplyFog()
{
    VASSERT(CVDevice::GetSystemDevice());
    IDirect3DDevice9* d3d = CVDevice::GetSystemDevice()->mD3DDevice;
    if (mFog)
    {
        gFogOn = 1;
        // Specular follows the fog flag: the other branch turns both off.
        d3d->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
        d3d->SetRenderState(D3DRS_FOGENABLE, TRUE);
        d3d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
        d3d->SetRenderState(D3DRS_FOGCOLOR, mFogColour);
        // Linear fog grows evenly between the distances: with start 1000 and end 10000, a vertex
        // at 5500 is half fogged.
        d3d->SetRenderState(D3DRS_FOGSTART, FloatBits(mFogStart));
        d3d->SetRenderState(D3DRS_FOGEND, FloatBits(mFogEnd));
    }
    else
    {
        gFogOn = 0;
        d3d->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
        d3d->SetRenderState(D3DRS_FOGENABLE, FALSE);
    }
    // Copied with fog on or off, so readers need gFogOn to know whether the distances apply.
    gSquadFogStart = mFogStart;
    gSquadFogEnd = mFogEnd;
    gFogStart = mFogStart;
    gFogEnd = mFogEnd;
}

// Points the device at each face in turn and lets the callback draw it. Nothing is cleared here,
// neither colour nor depth, so that is up to the callback. Pass insideScene as true when
// BeginScene is already in effect, since scenes cannot nest.
void CVDevice::RenderCubeMap(IDirect3DCubeTexture9* cube, TCubeMapCallback callback, void* argument,
                             const D3DXVECTOR3* eye, bool insideScene)
{
    D3DMATRIX savedView;
    D3DMATRIX savedProjection;
    IDirect3DSurface9* savedTarget = nullptr;
    mD3DDevice->GetTransform(D3DTS_VIEW, &savedView);
    mD3DDevice->GetTransform(D3DTS_PROJECTION, &savedProjection);
    // Adds a reference to the current target, given back by the Release after the loop.
    mD3DDevice->GetRenderTarget(0, &savedTarget);

    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, CUBE_FACE_FIELD_OF_VIEW, 1.0f, CUBE_FACE_NEAR,
                               CUBE_FACE_FAR);
    mD3DDevice->SetTransform(D3DTS_PROJECTION, &projection);
    const D3DXVECTOR3 from = eye != nullptr ? *eye : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    for (u32 face = 0; face < CUBE_FACES; ++face)
    {
        // One unit along the face's axis: from an eye at (10, 0, 5), face 1 looks at (9, 0, 5).
        const D3DXVECTOR3 at = from + CUBE_FACE_VIEWS[face].axis;
        D3DXMATRIX view;
        D3DXMatrixLookAtLH(&view, &from, &at, &CUBE_FACE_VIEWS[face].up);
        mD3DDevice->SetTransform(D3DTS_VIEW, &view);
        IDirect3DSurface9* surface = nullptr;
        cube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), 0, &surface);
        // Also resets the viewport to the whole face. The device holds its own reference to the
        // target, so ours can be released at once.
        mD3DDevice->SetRenderTarget(0, surface);
        if (surface != nullptr)
        {
            surface->Release();
        }
        if (!insideScene)
        {
            mD3DDevice->BeginScene();
        }
        callback(argument);
        if (!insideScene)
        {
            mD3DDevice->EndScene();
        }
    }

    // The old target goes back before our reference to it is dropped.
    mD3DDevice->SetRenderTarget(0, savedTarget);
    if (savedTarget != nullptr)
    {
        savedTarget->Release();
    }
    mD3DDevice->SetTransform(D3DTS_VIEW, &savedView);
    mD3DDevice->SetTransform(D3DTS_PROJECTION, &savedProjection);
}
