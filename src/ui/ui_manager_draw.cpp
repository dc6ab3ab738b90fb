// The UI manager's drawing: its device resources, the screens level by level, the tooltip of
// the control under the mouse, the transition's fade, the statistics overlay, and the
// screen-space quads, lines and frames that controls draw with.
#include "engine/camera.h"
#include "engine/device.h"
#include "engine/frame.h"
#include "engine/granny_mesh.h"
#include "engine/particle_manager.h"
#include "engine/render_device.h"
#include "engine/scene.h"
#include "engine/texture.h"
#include "engine/texture_cache.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "platform/d3dx9/d3dx9core.h"
#include "platform/win32/time.h"
#include "ui/font_manager.h"
#include "ui/gamepad.h"
#include "ui/ui_edit_box.h"
#include "ui/ui_loader.h"
#include "ui/ui_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
// CreateDeviceParts builds the camera, the frame tree and, given a Direct3D device, the scene, and
// registers a callback that leads to DrawScreens. Render publishes these objects in the gRender
// globals, refills the scene's frame list and renders it; DrawScreens then paints from back to
// front, ending with the fade and the cursor. Quads of every kind pass through DrawSprite, which
// sets up the device states or, on request, keeps the caller's. Most device states are left
// changed after a draw, so each drawing method sets those it depends on. ReleaseDeviceParts
// withdraws the globals and the callback before their objects go.
constexpr DWORD SPRITE_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr DWORD LINE_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
// Direct3D 9 puts pixel centres on whole coordinates, so a quad moved back by half a pixel lines
// its texels up with the pixels.
constexpr float PIXEL_OFFSET = 0.5f;
constexpr float DEGREES_TO_RADIANS = 3.14159265f / 180.0f;
constexpr u32 FPS_PERIOD_MS = 1000;
// The alpha byte is zero here because DrawFade ORs the computed alpha into it.
constexpr u32 FADE_COLOUR = 0x00000000;
constexpr u32 OPAQUE_WHITE = 0xffffffff;
constexpr u32 ALPHA_SHIFT = 24;
// Texture-coordinate cuts of the nine-part frame.
constexpr float FRAME_INNER = 0.25f;
constexpr float FRAME_OUTER = 0.75f;

// The field order must match SPRITE_FVF: transformed position with rhw, diffuse colour, one
// texture coordinate pair. The device reads the raw bytes by that layout.
struct TSpriteVertex
{
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};

// Laid out to match LINE_FVF, which has no texture coordinates.
struct TLineVertex
{
    float x, y, z, rhw;
    D3DCOLOR colour;
};

// Only reports the failure; the caller goes on drawing.
void LogFailedCall(HRESULT result)
{
    if (result != D3D_OK)
    {
        DebugPrint("Failed D3D call: %X", static_cast<unsigned>(result));
    }
}

// The stage-0 and blending states of a plain sprite.
void SetSpriteStates(IDirect3DDevice9* d3d, CVTexture* texture, bool additive)
{
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    // Without a texture there is nothing to modulate, so colour and alpha come from the vertex
    // alone.
    if (texture == nullptr)
    {
        d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    }
    // Blending depends on the texture format. A quad with no texture, or with one that is not
    // 8888, is drawn opaque whatever alpha its colour carries.
    const bool blend = texture != nullptr && texture->mFormat == ePixelFormat8888;
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, blend ? TRUE : FALSE);
    if (blend)
    {
        // Additive sprites use ONE and ONE, so their alpha does not weaken what they add.
        d3d->SetRenderState(D3DRS_SRCBLEND, additive ? D3DBLEND_ONE : D3DBLEND_SRCALPHA);
        d3d->SetRenderState(D3DRS_DESTBLEND, additive ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
    }
}

// The quad's four corners in strip order, moved by half a pixel and turned about the centre.
void BuildQuad(const RECT& rect, u32 colour, float u0, float v0, float u1, float v1, float angle,
               TSpriteVertex* out)
{
    const float left = float(rect.left) - PIXEL_OFFSET;
    const float top = float(rect.top) - PIXEL_OFFSET;
    const float right = float(rect.right) - PIXEL_OFFSET;
    const float bottom = float(rect.bottom) - PIXEL_OFFSET;
    // Top left, top right, bottom left, bottom right: the order in which a strip of two triangles
    // covers the rectangle.
    const float corners[4][4] = {
        {left, top, u0, v0}, {right, top, u1, v0}, {left, bottom, u0, v1}, {right, bottom, u1, v1}};
    const float cx = (left + right) * 0.5f;
    const float cy = (top + bottom) * 0.5f;
    const float s = std::sin(angle * DEGREES_TO_RADIANS);
    const float c = std::cos(angle * DEGREES_TO_RADIANS);
    for (int i = 0; i < 4; ++i)
    {
        float x = corners[i][0];
        float y = corners[i][1];
        // An angle of zero skips the arithmetic, so unturned quads keep their exact edges.
        if (angle != 0.0f)
        {
            // Screen y grows downwards, so a positive angle turns clockwise: at 90 degrees a point
            // 10 to the right of the centre ends 10 below it.
            const float dx = x - cx;
            const float dy = y - cy;
            x = cx + dx * c - dy * s;
            y = cy + dx * s + dy * c;
        }
        out[i] = {x, y, UI_SPRITE_DEPTH, UI_SPRITE_RHW, colour, corners[i][2], corners[i][3]};
    }
}

// The caller owns the texture. The 8888 format makes SetSpriteStates blend it.
CVTexture* MakeDynamicTexture(CVDevice* device, u32 size)
{
    CVTexture* texture = new CVTexture{};
    texture->Create(size, size, ePixelFormat8888);
    texture->mFlags = eTextureDynamic;
    device->CreateTexture(texture, true);
    return texture;
}

// The device's scene callback: the UI's screens.
void DrawUIScreens(CVDevice*)
{
    if (gUIManager != nullptr)
    {
        gUIManager->DrawScreens();
    }
}

// Frees the texture's contents, then the object, and nulls the caller's pointer so that a repeated
// call does nothing.
void FreeTexture(CVTexture*& texture)
{
    if (texture != nullptr)
    {
        texture->Free();
        delete texture;
        texture = nullptr;
    }
}
} // namespace

// Null means there is nothing to draw on; most drawing methods here test this and return.
IDirect3DDevice9* CUIManager::D3D() const
{
    return mDevice != nullptr ? mDevice->mD3DDevice : nullptr;
}

// The camera and the frame tree are built even without a Direct3D device, so code that attaches
// frames to a level still finds them. The scene, cursor, callback and text surfaces need the
// device and come after the early return.
void CUIManager::CreateDeviceParts()
{
    D3DXMatrixPerspectiveLH(&mProjection, UI_PROJECTION_WIDTH, UI_PROJECTION_HEIGHT,
                            UI_PROJECTION_NEAR, UI_PROJECTION_FAR);
    mDevice = CVDevice::GetSystemDevice();
    IDirect3DDevice9* d3d = D3D();
    if (d3d != nullptr)
    {
        for (s32 i = 0; i < egpMaxButtons; ++i)
        {
            char name[MAX_PATH];
            snprintf(name, sizeof(name), UI_PAD_ICON_FORMAT, gGamepadButtonNames[i]);
            mPadIcons[i] = GetTexture(name, 0, -1, false);
        }
        CreateBloom();
    }
    mCamera = new CVCamera();
    mCamera->mFieldOfView = UI_CAMERA_FIELD_OF_VIEW;
    mCamera->mNear = UI_CAMERA_NEAR;
    mCamera->mFar = UI_CAMERA_FAR;
    mCamera->mPosition = D3DXVECTOR3(0.0f, 0.0f, -UI_CAMERA_DISTANCE);
    mCamera->mDirection = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
    mCamera->mUp = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
    mRootFrame = new CVFrameTree();
    for (TUILevel& level : mLevels)
    {
        // The level frames hang under the root, so ReleaseDeviceParts deletes only the tree and
        // clears these pointers.
        level.frame = CVFrame::InitChild(mRootFrame->mRoot);
    }
    // The camera holds a pointer to the member, not a copy, so later changes to mProjection reach
    // it.
    mCamera->mProjectionOverride = &mProjection;
    if (d3d == nullptr)
    {
        return;
    }
    mScene = new CVScene(0, 0, gDeviceParams.width, gDeviceParams.height, UI_CLEAR_COLOUR);
    LoadCursor(0, UI_CURSOR_NAME);
    mDevice->mPreRenderCallbacks[0] = DrawUIScreens;
    if (d3d->CreateOffscreenPlainSurface(UINT(gScreenWidth), UINT(gScreenHeight), D3DFMT_X8R8G8B8,
                                         D3DPOOL_SYSTEMMEM, &mTextSurface, nullptr) != D3D_OK)
    {
        // A failed creation leaves null and setup goes on; ReleaseDeviceParts tests for it.
        mTextSurface = nullptr;
    }
    mTooltipFrameTexture = GetTexture(UI_TOOLTIP_FRAME_TEXTURE, 0, -1, false);
    for (CVTexture*& tile : mTextTiles)
    {
        tile = MakeDynamicTexture(mDevice, UI_TEXT_TILE_SIZE);
    }
    mPopupFrameTexture = GetTexture(UI_POPUP_FRAME_TEXTURE, 0, -1, false);
    mDevice->mTextureLODBias = UI_TEXTURE_LOD_BIAS;
}

// The cursor folder is on the texture path only while the mesh loads, and each push needs its pop.
// The index is used as given and must lie within mCursorMeshes.
void CUIManager::LoadCursor(s32 index, const char* name)
{
    char path[MAX_PATH];
    snprintf(path, sizeof(path), UI_CURSOR_MODEL_FORMAT, name);
    PushTexturePath(UI_CURSOR_FOLDER);
    CVFrame* frame = new CVFrame();
    frame->mGrannyMesh = new GrannyMesh(path, false, false, false);
    // The UI scene has no lights of its own.
    frame->mGrannyMesh->mFlags |= GRANNY_FLAG_UNLIT;
    PopTexturePath();
    mCursorMeshes[index] = frame;
}

// Without a device mEffects is not set here, and DrawEffects skips a null manager.
void CUIManager::CreateEffects()
{
    if (D3D() == nullptr)
    {
        return;
    }
    PushTexturePath(UI_TEXTURE_FOLDER);
    mEffects = new CParticleManager(UI_EFFECT_SLOTS, UI_EFFECTS_FILE, nullptr, UI_EFFECT_PARTICLES);
    PopTexturePath();
}

void CUIManager::ReleaseTextTiles()
{
    for (CVTexture*& tile : mTextTiles)
    {
        FreeTexture(tile);
    }
}

// Each global is cleared only if it still points at this manager's object, so one set by other
// code is left alone. The bloom and the text tiles have release methods of their own.
void CUIManager::ReleaseDeviceParts()
{
    if (gRenderRootFrame == mRootFrame)
    {
        gRenderRootFrame = nullptr;
    }
    if (gRenderCamera == mCamera)
    {
        gRenderCamera = nullptr;
    }
    if (gRenderScene == mScene)
    {
        gRenderScene = nullptr;
    }
    delete mRootFrame;
    mRootFrame = nullptr;
    // These frames belonged to the tree just deleted; the pointers would otherwise dangle.
    for (TUILevel& level : mLevels)
    {
        level.frame = nullptr;
    }
    delete mCamera;
    mCamera = nullptr;
    if (mScene != nullptr)
    {
        // The slot is emptied only if it still holds this callback, so a later owner keeps its
        // own.
        if (mDevice != nullptr && mDevice->mPreRenderCallbacks[0] == DrawUIScreens)
        {
            mDevice->mPreRenderCallbacks[0] = nullptr;
        }
        mScene->Release();
        delete mScene;
        mScene = nullptr;
    }
    if (mTextSurface != nullptr)
    {
        mTextSurface->Release();
        mTextSurface = nullptr;
    }
}

void CUIManager::Render()
{
    const u32 now = timeGetTime();
    // timeGetTime wraps to zero after about 49.7 days; the period then restarts instead of being
    // measured across the wrap.
    if (now < mFpsStart)
    {
        mFpsStart = now;
        mFrameCount = 0;
    }
    else if (now - mFpsStart >= FPS_PERIOD_MS)
    {
        // The raw count of the elapsed period is shown unscaled, so a period that ran to 1020 ms
        // reports the frames of all 1020 ms.
        mFramesPerSecond = mFrameCount;
        mFpsStart = now;
        mFrameCount = 0;
    }
    if (mScene != nullptr)
    {
        // Set again on every frame, before anything is rendered, since other code may have pointed
        // these globals at its own scene.
        gRenderScene = mScene;
        gRenderDevice = mDevice;
        gRenderCamera = mCamera;
        gRenderRootFrame = mRootFrame;
        mCamera->BuildViewMatrix();
        // The list is emptied before the tree is added; otherwise the frames of earlier calls
        // would stay in it.
        mScene->mFrames.mArrayCount = 0;
        mRootFrame->mRoot->AddToRenderList();
        mScene->Render(mCamera, mRootFrame);
        if (gRenderDeviceHolder != nullptr && gRenderDeviceHolder->success)
        {
            mDevice->Present();
        }
    }
    // Counted even when there is no scene, so the figure is the rate of calls to Render.
    ++mFrameCount;
}

// Levels are drawn in rising order, so a higher one covers those below. A level with no screen, or
// with noDraw set, is passed over.
void CUIManager::DrawScreens()
{
    IDirect3DDevice9* d3d = D3D();
    bool first = true;
    for (s32 level = 0; level < MAX_UI_LAYERS; ++level)
    {
        TUIScreen* screen = mLevels[level].screen;
        if (screen == nullptr || screen->noDraw)
        {
            continue;
        }
        // Depth left by a lower screen could hide models of the one above it. The flag follows
        // drawn screens, not level numbers: with only levels 2 and 5 filled, the single clear
        // comes before 5.
        if (!first && d3d != nullptr)
        {
            d3d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        }
        first = false;
        RenderTree(screen->root);
    }
    DrawEffects();
    DrawChatLine();
    if (mShowStats)
    {
        DrawStatistics();
    }
    const bool pointer = mCursorAndTooltips && !gGamepad.IsAnyPadActive();
    // Clears the depth left by the screens, so that the cursor model is not hidden behind theirs.
    if (mCursorAndTooltips && d3d != nullptr)
    {
        d3d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    }
    if (pointer)
    {
        DrawTooltipOfHover();
    }
    // Drawn after the tooltip and before the cursor, so a fade darkens the tooltip but leaves the
    // pointer visible.
    DrawFade();
    if (pointer)
    {
        DrawCursor();
    }
}

void CUIManager::DrawEffects()
{
    if (mEffects != nullptr && mCamera != nullptr)
    {
        mEffects->Render(mDevice, &mCamera->mView);
    }
}

// The box is placed and the hook called on each frame with the chat open, even if the box is then
// not drawn: when mChatMode is not 0 it shows only during typing.
void CUIManager::DrawChatLine()
{
    if (!mChatOpen || mChatEditBox == nullptr)
    {
        return;
    }
    PlaceChatBox();
    if (gChatSendHook != nullptr)
    {
        gChatSendHook(CWideString());
    }
    if (mChatMode == 0 || mChatTyping)
    {
        mChatEditBox->Render(0);
    }
}

// Moves the origin to the middle of the screen, turns y upwards and scales to reference units.
// Multiplying before the integer division keeps precision: if the reference width were 800 on a
// 1600 pixel screen, x 1200 would give 400 * 800 / 1600 = 200.
void CUIManager::ScreenToScene(s32 x, s32 y, float* sceneX, float* sceneY)
{
    *sceneX = float((x - gScreenWidth / 2) * UI_REFERENCE_WIDTH / gScreenWidth);
    *sceneY = float((gScreenHeight / 2 - y) * UI_REFERENCE_HEIGHT / gScreenHeight);
}

void CUIManager::DrawCursor()
{
    // The mask cuts the cursor number down to its slot bits before it is used as an index.
    CVFrame* frame = mCursorMeshes[mCursor & UI_CURSOR_MASK];
    if (frame == nullptr || gMousePos == nullptr)
    {
        return;
    }
    float x = 0.0f;
    float y = 0.0f;
    ScreenToScene(gMousePos->x, gMousePos->y, &x, &y);
    // Row 3 of the matrix holds the translation; z 0 puts the model on the plane the UI camera
    // faces.
    frame->mLocal.m[3][0] = x;
    frame->mLocal.m[3][1] = y;
    frame->mLocal.m[3][2] = 0.0f;
    // The model is opaque: what the text and the tooltip drew with is not its state.
    if (IDirect3DDevice9* d3d = D3D())
    {
        d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    }
    frame->Render(nullptr);
}

// Switches the device to another camera's view and projection. EndCameraView must follow, or
// whatever the UI scene draws next would use this camera.
void CUIManager::BeginCameraView(CVCamera* camera, s32 width, s32 height)
{
    camera->BuildViewMatrix();
    if (IDirect3DDevice9* d3d = D3D())
    {
        d3d->SetTransform(D3DTS_VIEW, &camera->mView);
        D3DXMATRIX projection;
        camera->SetProjection(u32(width), u32(height), &projection, mDevice);
    }
}

// Goes back to the UI camera with the scene's viewport size, not to the camera used before, so
// nested views do not unwind step by step.
void CUIManager::EndCameraView()
{
    if (mScene != nullptr)
    {
        BeginCameraView(mCamera, s32(mScene->mViewport[2]), s32(mScene->mViewport[3]));
    }
}

void CUIManager::DrawTooltipOfHover()
{
    if (gMousePos == nullptr)
    {
        return;
    }
    CUIObject* under = ObjectAtPoint(POINT{gMousePos->x, gMousePos->y});
    if (under == nullptr)
    {
        return;
    }
    // The offset is in reference units and scaled to the screen, so it doubles on a screen twice
    // the reference width. The multiplication comes first, so integer division does not round the
    // ratio away.
    const s32 x = gMousePos->x + gScreenWidth * UI_TOOLTIP_MOUSE_OFFSET / UI_REFERENCE_WIDTH;
    const s32 y = gMousePos->y + gScreenHeight * UI_TOOLTIP_MOUSE_OFFSET / UI_REFERENCE_HEIGHT;
    under->DrawTooltip(x, y, nullptr, -1, nullptr, -1, -1);
}

void CUIManager::DrawFade()
{
    if (mTransition == UI_NO_TRANSITION || D3D() == nullptr)
    {
        return;
    }
    // The sign of mTransition is ignored: 0 gives alpha 255, a fully black screen, and the fade
    // thins out to 0 at UI_TRANSITION_STEPS on either side. The min keeps larger values from
    // making alpha negative.
    const s32 alpha = 255 - std::min(255, std::abs(mTransition) * 255 / UI_TRANSITION_STEPS);
    const RECT screen{0, 0, gScreenWidth, gScreenHeight};
    // keepStates must be true here: for a quad without texture that branch of DrawSprite blends,
    // while the other would paint the screen solid black.
    DrawSprite(nullptr, &screen, FADE_COLOUR | (u32(alpha) << ALPHA_SHIFT), 0.0f, 0.0f, 1.0f, 1.0f,
               true, 0.0f, false);
}

void CUIManager::DrawStatistics()
{
    // Without a loaded font there is nothing to write the text with.
    if (mFonts == nullptr || mFonts->mFonts.NumElements() == 0)
    {
        return;
    }
    CWideString text;
    // The casts make each argument fit its format specifier, as a variadic call does not convert
    // them.
    text.Format(u"%d  %d : %f\n", s32(mFramesPerSecond), s32(mTickCount), double(mFrameSeconds));
    RECT rect{0, 0, UI_REFERENCE_WIDTH, UI_REFERENCE_HEIGHT};
    DrawTextD3D(0, &text, &rect, DT_LEFT | DT_TOP, UI_STATS_COLOUR);
}

// The hook runs with 0 before the control's own drawing and with 1 after it, but still ahead of
// the children. Children therefore cover their parent, and later siblings cover earlier ones. The
// control must not be null.
void CUIManager::RenderTree(CUIObject* control)
{
    if (control->mDrawHook != nullptr)
    {
        control->mDrawHook(control, 0);
    }
    control->Render(0);
    if (control->mDrawHook != nullptr)
    {
        control->mDrawHook(control, 1);
    }
    for (CUIObject* child = control->mFirstChild; child != nullptr; child = child->mNextSibling)
    {
        RenderTree(child);
    }
}

// Draws one quad in screen pixels. With keepStates the blending and stage states of the caller
// stay in force for a textured quad; depth test, lighting and culling are set in either case. The
// rectangle is read unchecked and must not be null.
void CUIManager::DrawSprite(CVTexture* texture, const RECT* rect, u32 colour, float u0, float v0,
                            float u1, float v1, bool keepStates, float angle, bool additive)
{
    IDirect3DDevice9* d3d = D3D();
    if (d3d == nullptr)
    {
        return;
    }
    if (texture != nullptr && texture->mWidth > 0 && texture->mHeight > 0)
    {
        // Pulling the coordinates in by half a texel keeps linear filtering from reaching beyond
        // the chosen part. For a 256 texel width, 0 to 1 becomes about 0.00195 to 0.99805.
        const float halfU = 0.5f / float(texture->mWidth);
        const float halfV = 0.5f / float(texture->mHeight);
        u0 += halfU;
        u1 -= halfU;
        v0 += halfV;
        v1 -= halfV;
    }
    TSpriteVertex quad[4];
    BuildQuad(*rect, colour, u0, v0, u1, v1, angle, quad);
    // With the depth test off the quad also writes no depth, so call order alone decides what is
    // on top.
    d3d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    // Screen-space quads are never lit; the state cache is kept in step.
    d3d->SetRenderState(D3DRS_LIGHTING, FALSE);
    mDevice->mLightingOn = 0;
    d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d3d->SetTexture(0, texture != nullptr ? texture->mTexture : nullptr);
    if (!keepStates)
    {
        SetSpriteStates(d3d, texture, additive);
    }
    else if (texture == nullptr)
    {
        // A plain colour still needs its alpha blended in, as the fade does.
        d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        d3d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    d3d->SetFVF(SPRITE_FVF);
    // DrawPrimitiveUP reads the vertices during the call, so the array on the stack is enough.
    LogFailedCall(d3d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TSpriteVertex)));
    // Always switched on, whatever it was before the call; lighting and culling stay off.
    d3d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
}

// Stage 0 mixes the texture with the factor colour by the factor's alpha. Stage 1 takes the dot
// product of that and the vertex colour, which puts one value into all three channels and so gives
// grey. Alpha passes through from the texture, keeping the sprite's shape.
void CUIManager::DrawSpriteGreyed(CVTexture* texture, const RECT* rect, float u0, float v0,
                                  float u1, float v1)
{
    IDirect3DDevice9* d3d = D3D();
    if (d3d == nullptr)
    {
        return;
    }
    d3d->SetRenderState(D3DRS_TEXTUREFACTOR, UI_GREY_FACTOR);
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BLENDFACTORALPHA);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3);
    d3d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    d3d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    d3d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    const bool blend = texture != nullptr && texture->mFormat == ePixelFormat8888;
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, blend ? TRUE : FALSE);
    d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // keepStates is true so that the two stages above survive; the vertex colour here supplies the
    // weights of the dot product, not a tint.
    DrawSprite(texture, rect, UI_GREY_VERTEX_COLOUR, u0, v0, u1, v1, true, 0.0f, false);
    // Left on, stage 1 would turn later sprites grey too, since SetSpriteStates touches only stage
    // 0.
    d3d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d3d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    SetSpriteStates(d3d, texture, false);
}

// Blending and depth test are not set, so the line takes them as the previous draw left them.
void CUIManager::DrawLine(s32 x0, s32 y0, s32 x1, s32 y1, u32 colour, bool referenceUnits)
{
    IDirect3DDevice9* d3d = D3D();
    if (d3d == nullptr)
    {
        return;
    }
    if (referenceUnits)
    {
        // The two end points travel as the corners of a rectangle only to share its scaling. They
        // need not be ordered, so a line running up or to the left is valid input.
        RECT ends{x0, y0, x1, y1};
        ScaleRectToScreen(&ends, nullptr);
        x0 = ends.left;
        y0 = ends.top;
        x1 = ends.right;
        y1 = ends.bottom;
    }
    const TLineVertex line[2] = {{float(x0), float(y0), UI_SPRITE_DEPTH, UI_SPRITE_RHW, colour},
                                 {float(x1), float(y1), UI_SPRITE_DEPTH, UI_SPRITE_RHW, colour}};
    d3d->SetTexture(0, nullptr);
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d3d->SetFVF(LINE_FVF);
    LogFailedCall(d3d->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(TLineVertex)));
}

void CUIManager::DrawFrame(const RECT* rect, s32 corner, u32 colour, CVTexture* texture)
{
    CVTexture* frame = texture != nullptr ? texture : mPopupFrameTexture;
    const LONG l = rect->left;
    const LONG t = rect->top;
    const LONG r = rect->right;
    const LONG b = rect->bottom;
    const LONG s = corner;
    struct TPiece
    {
        RECT screen;
        float u0, v0, u1, v1;
    };
    const float a = FRAME_INNER;
    const float z = FRAME_OUTER;
    const TPiece pieces[] = {
        {{l, t, l + s, t + s}, 0.0f, 0.0f, a, a},   {{r - s, t, r, t + s}, z, 0.0f, 1.0f, a},
        {{r - s, b - s, r, b}, z, z, 1.0f, 1.0f},   {{l, b - s, l + s, b}, 0.0f, z, a, 1.0f},
        {{l + s, t, r - s, t + s}, a, 0.0f, z, a},  {{l + s, b - s, r - s, b}, a, z, z, 1.0f},
        {{l, t + s, l + s, b - s}, 0.0f, a, a, z},  {{r - s, t + s, r, b - s}, z, a, 1.0f, z},
        {{l + s, t + s, r - s, b - s}, a, a, z, z},
    };
    // The pieces share their borders without overlapping, so a translucent frame shows no darker
    // seams from double blending.
    for (const TPiece& piece : pieces)
    {
        DrawSprite(frame, &piece.screen, colour, piece.u0, piece.v0, piece.u1, piece.v1, false,
                   0.0f, false);
    }
}

void CUIManager::DrawOutline(const RECT* rect)
{
    const LONG l = rect->left;
    const LONG t = rect->top;
    const LONG r = rect->right;
    const LONG b = rect->bottom;
    // The strips lie inside the rectangle, whose right and bottom edges are exclusive: with bottom
    // at 20 the lower line fills row 19. The corners are covered twice, which does not show as
    // these quads are opaque.
    const RECT edges[] = {{l, t, r, t + 1}, {l, b - 1, r, b}, {l, t, l + 1, b}, {r - 1, t, r, b}};
    for (const RECT& edge : edges)
    {
        DrawSprite(nullptr, &edge, OPAQUE_WHITE, 0.0f, 0.0f, 1.0f, 1.0f, false, 0.0f, false);
    }
}

void CUIManager::UniteTooltipArea(const RECT& box)
{
    // An empty area is replaced, not united; otherwise its zero corner would stretch the result to
    // the screen's top left. After a first box from x 100 to 200, a second from 150 to 300 gives
    // 100 to 300.
    if (mTooltipArea.right <= mTooltipArea.left || mTooltipArea.bottom <= mTooltipArea.top)
    {
        mTooltipArea = box;
        return;
    }
    mTooltipArea.left = std::min(mTooltipArea.left, box.left);
    mTooltipArea.top = std::min(mTooltipArea.top, box.top);
    mTooltipArea.right = std::max(mTooltipArea.right, box.right);
    mTooltipArea.bottom = std::max(mTooltipArea.bottom, box.bottom);
}

// Slot -1 addresses all emitters of the instance, any other valid slot just one: with three
// emitters, -1 writes 0 to 2 and slot 2 writes only 2. Both vectors must hold three floats; a null
// instance or a slot out of range is ignored.
void SetSlotVectors(TEffectInstance* instance, s32 slot, const float* first, const float* second)
{
    if (instance == nullptr || slot < -1 || slot >= UI_EFFECT_EMITTER_SLOTS)
    {
        return;
    }
    const u32 from = slot == -1 ? 0 : u32(slot);
    const u32 to = slot == -1 ? instance->emitterCount : u32(slot) + 1;
    // The second bound keeps the writes inside the states array even if emitterCount is larger.
    for (u32 i = from; i < to && i < MAX_EMITTERS_IN_EFFECT; ++i)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            instance->states[i].start[axis] = first[axis];
            instance->states[i].end[axis] = second[axis];
        }
    }
}

// Left and top stop one pixel short of the screen size because right and bottom are exclusive. On
// a 1600 pixel wide screen, 1700 to 1800 becomes 1599 to 1600, one column, while -50 to -10
// becomes 0 to 0, which is empty.
void ClampRectToScreen(RECT* rect)
{
    rect->left = std::clamp<LONG>(rect->left, 0, gScreenWidth - 1);
    rect->top = std::clamp<LONG>(rect->top, 0, gScreenHeight - 1);
    rect->right = std::clamp<LONG>(rect->right, 0, gScreenWidth);
    rect->bottom = std::clamp<LONG>(rect->bottom, 0, gScreenHeight);
}
