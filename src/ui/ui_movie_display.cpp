// The movie display control.
#include "ui/ui_movie_display.h"

#include "engine/texture_movie.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "kernel/sound.h"
#include "ui/ui_loader.h"
#include "ui/ui_manager.h"

#include <cstring>
#include <memory>

namespace
{
constexpr u32 OPAQUE_BLACK = 0xFF000000u;
constexpr u32 OPAQUE_WHITE = 0xFFFFFFFFu;
// Describes TMovieVertex to Direct3D, so the two must change together: position, then diffuse
// colour, then one pair of texture coordinates.
constexpr DWORD MOVIE_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
// Corners sit half a pixel up and left, on the pixels' centres.
constexpr float PIXEL_CENTRE = 0.5f;

struct TMovieVertex
{
    // XYZRHW positions are already in screen pixels, and no transform is applied to them.
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
static_assert(sizeof(TMovieVertex) == 28, "XYZRHW, DIFFUSE and one pair of coordinates");

// A handler reached from here may act on the screen at once, so the callers touch no member after
// this call.
void SendEndEvent(CUIObject* control)
{
    TUIEvent event{control->mId, 0, 0};
    CUIObject::SendEvent(control, &event);
}

// Windows sends a double-click message in place of the second button-down, so without these a
// quick second press would go unnoticed.
bool IsPress(UINT message)
{
    return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_LBUTTONDBLCLK ||
           message == WM_RBUTTONDBLCLK;
}
} // namespace

// Starts from the full width and switches to the full height when the screen is wider in shape
// than the video. A 1280x720 video on 1024x768 becomes 1024x576 at top 96; a 640x480 one on
// 1920x1080 becomes 1440x1080 at left 240. No size may be zero.
TMovieArea FitMovieToScreen(float screenWidth, float screenHeight, float videoWidth,
                            float videoHeight)
{
    float width = screenWidth;
    float height = screenWidth * videoHeight / videoWidth;
    if (screenWidth / screenHeight > videoWidth / videoHeight)
    {
        height = screenHeight;
        width = screenHeight * videoWidth / videoHeight;
    }
    return TMovieArea{(screenWidth - width) * 0.5f, (screenHeight - height) * 0.5f, width, height};
}

CUIMovieDisplay::CUIMovieDisplay(u32 id, const RECT* rect, CUIObject* parent)
    : CUIObject(id, parent), mMovieName{}, mMovie(new CTextureMovie()), mPlayState(0),
      mFullScreen(parent == nullptr)
{
    RECT scaled = *rect;
    // Scales a copy, so the caller's rectangle stays in the reference layout.
    ScaleRectToScreen(&scaled, nullptr);
    SetRect(&scaled);
    mType = eUITypeMovieDisplay;
}

CUIMovieDisplay::~CUIMovieDisplay()
{
    delete mMovie;
}

// The constructor has already linked the display under setup.parent; if it is freed early, the
// base destructor unlinks it again.
CUIObject* CUIMovieDisplay::FromFile(TUIControlSetup& setup)
{
    const RECT rect{setup.x, setup.y, setup.x + setup.width, setup.y + setup.height};
    // Held until it is handed back, so that a fault in a later key frees it.
    std::unique_ptr<CUIMovieDisplay> display(new CUIMovieDisplay(setup.id, &rect, setup.parent));
    const char* movie = nullptr;
    // The key is optional: without it the name stays empty and OnShow starts nothing.
    if (setup.file->GetString(setup.chunk, "MOVIE", &movie) && movie != nullptr)
    {
        display->SetMovieName(movie);
    }
    return display.release();
}

void CUIMovieDisplay::SetMovieName(const char* movieName)
{
    // At most 259 characters leave room for the terminator in the 260 of mMovieName.
    VASSERT(strlen(movieName) < MAX_PATH);
    strcpy(mMovieName, movieName);
}

// Closes the previous movie first, so one movie object serves every file. The loop flag is left
// for the caller to set beforehand.
void CUIMovieDisplay::Start(const char* movie)
{
    mMovie->Close();
    mMovie->Open(movie);
}

// Leaves mPlayState alone, so that OnHide still knows after a movie's natural end that music has
// to be brought back.
void CUIMovieDisplay::Stop()
{
    // Closed, the movie has nothing left to poll or draw.
    mMovie->Close();
    mMovie->mPlaying = 0;
}

// The music bit is set even without a sound system; OnHide tests gSound again before using it.
// With null music the game's own music plays on.
void CUIMovieDisplay::Play(const char* movie, const char* music)
{
    mPlayState = PLAY_STARTED;
    if (music != nullptr)
    {
        if (gSound != nullptr)
        {
            gSound->FadeOutMusic();
        }
        mPlayState |= PLAY_WITH_MUSIC;
    }
    Start(movie);
    if (music != nullptr && gSound != nullptr)
    {
        gSound->PlayMusicFile(music);
    }
}

void CUIMovieDisplay::OnShow(s32)
{
    if (mMovieName[0] == 0)
    {
        return;
    }
    mMovie->mLoop = 1;
    // A plain assignment, which also drops a music bit left by an earlier Play.
    mPlayState = PLAY_STARTED;
    Start(mMovieName);
}

void CUIMovieDisplay::OnHide()
{
    // Zero means that nothing was started since the last hiding, so there is no movie to stop and
    // no music to restore.
    if (mPlayState == 0)
    {
        return;
    }
    Stop();
    if ((mPlayState & PLAY_WITH_MUSIC) != 0 && gSound != nullptr)
    {
        gSound->StopMusic();
        gSound->PlayMusic(gSound->mCurrentTrack);
    }
    mPlayState = 0;
}

bool CUIMovieDisplay::IsSelectable()
{
    return mFullScreen;
}

// Polling comes first: a movie found finished is stopped, and the test below then sees mPlaying at
// 0 and sends the end event in the same update.
void CUIMovieDisplay::Update(bool, bool)
{
    if (mMovie->mPlaying != 0)
    {
        mMovie->Poll();
        if (mMovie->mFinished != 0)
        {
            Stop();
        }
    }
    if (mFullScreen &&
        (mMovie->mPlaying == 0 || gKeys[VK_SPACE].down != 0 || gKeys[VK_ESCAPE].down != 0))
    {
        SendEndEvent(this);
    }
}

bool CUIMovieDisplay::OnMouse(UINT message, s32, s32, WPARAM, LPARAM)
{
    if (!mFullScreen)
    {
        return false;
    }
    if (IsPress(message))
    {
        SendEndEvent(this);
    }
    // Moves and releases are consumed as well, not only presses.
    return true;
}

void CUIMovieDisplay::Render(s32)
{
    CTextureRenderer* renderer = mMovie->Renderer();
    IDirect3DDevice9* d3d = gUIManager != nullptr ? gUIManager->D3D() : nullptr;
    if (mMovie->mPlaying == 0 || renderer == nullptr || renderer->mTexture == nullptr ||
        d3d == nullptr || !IsVisible())
    {
        return;
    }
    d3d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    // Blackens the control's whole rectangle first; what the picture leaves uncovered shows as the
    // bars.
    gUIManager->DrawSprite(nullptr, &mRect, OPAQUE_BLACK, 0.0f, 0.0f, 1.0f, 1.0f, false, 0.0f,
                           false);
    TMovieArea area{float(mRect.left), float(mRect.top), float(mRect.right - mRect.left),
                    float(mRect.bottom - mRect.top)};
    // Only a full-screen movie keeps its proportions; inside a screen the picture is stretched to
    // the control's rectangle.
    if (mFullScreen)
    {
        area = FitMovieToScreen(float(gScreenWidth), float(gScreenHeight),
                                float(renderer->mVideoWidth), float(renderer->mVideoHeight));
    }
    const float left = area.left - PIXEL_CENTRE;
    const float top = area.top - PIXEL_CENTRE;
    const float right = left + area.width;
    const float bottom = top + area.height;
    const float textureWidth = float(renderer->mTextureWidth);
    const float textureHeight = float(renderer->mTextureHeight);
    // The video may fill only part of its texture. For 640 columns in a 1024 wide texture, u runs
    // from 0.5/1024 to 639.5/1024, the centres of the first and last columns.
    const float u0 = 0.5f / textureWidth;
    const float u1 = float(renderer->mVideoWidth) / textureWidth - 0.5f / textureWidth;
    // The frames' rows are stored bottom-up: the quad turns them over.
    const float vTop = float(renderer->mVideoHeight) / textureHeight + 0.5f / textureHeight;
    const float vBottom = -0.5f / textureHeight;
    // Strip order: top left, top right, bottom left, bottom right make two triangles.
    const TMovieVertex quad[4] = {
        {left, top, UI_SPRITE_DEPTH, UI_SPRITE_RHW, OPAQUE_WHITE, u0, vTop},
        {right, top, UI_SPRITE_DEPTH, UI_SPRITE_RHW, OPAQUE_WHITE, u1, vTop},
        {left, bottom, UI_SPRITE_DEPTH, UI_SPRITE_RHW, OPAQUE_WHITE, u0, vBottom},
        {right, bottom, UI_SPRITE_DEPTH, UI_SPRITE_RHW, OPAQUE_WHITE, u1, vBottom},
    };
    d3d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d3d->SetTexture(0, renderer->mTexture);
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    // Alpha comes from the opaque vertex colour, so the frame's own alpha byte has no effect.
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d3d->SetFVF(MOVIE_FVF);
    const HRESULT result = d3d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TMovieVertex));
    // A failed draw is only logged, so the depth test is still switched back on below.
    if (result != D3D_OK)
    {
        DebugPrint("Failed D3D call: %X", unsigned(result));
    }
    d3d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
}
