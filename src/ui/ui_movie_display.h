// CUIMovieDisplay ("MOVIEDISPLAY"): a control that plays a video file into a movie texture
// (engine/texture_movie.h) and draws it in its rectangle, optionally with a sound track in
// place of the music for the length of the movie.
//
// A display named by its UI file's "MOVIE" key starts that movie, looping, each time its screen
// is shown; CUIMovieDisplay::Play starts any file, with the loop flag as it is, and a music file
// that replaces the game's music until the screen is hidden. A display that is the root of its
// screen is a full-screen movie: it keeps the video's aspect ratio on the whole back buffer with
// black bars, consumes every mouse message, and asks its screen to end by sending the event
// {its id, 0, 0} on every update once the movie is over or while Space or Escape is held, and at
// each mouse press. A display inside a screen ignores the mouse and sends nothing.
#pragma once

#include "platform/win32/win32_types.h"
#include "ui/ui_object.h"

class CTextureMovie;
struct TUIControlSetup;

// Where a full-screen movie of the video's size goes on a screen of the given size: the largest
// rectangle of the video's aspect ratio that fits, centred.
struct TMovieArea
{
    float left;
    float top;
    float width;
    float height;
};
TMovieArea FitMovieToScreen(float screenWidth, float screenHeight, float videoWidth,
                            float videoHeight);

class CUIMovieDisplay : public CUIObject
{
public:
    // Play-state bits.
    static constexpr u8 PLAY_STARTED = 1;
    static constexpr u8 PLAY_WITH_MUSIC = 2;

    // The rectangle is in the reference layout; a display without a parent is full screen.
    CUIMovieDisplay(u32 id, const RECT* rect, CUIObject* parent);
    ~CUIMovieDisplay() override;

    void Update(bool active, bool ticked) override;
    void Render(s32 unused) override;
    void OnShow(s32 unused) override;
    void OnHide() override;
    bool OnMouse(UINT message, s32 x, s32 y, WPARAM wParam, LPARAM lParam) override;
    bool IsSelectable() override;

    // The movie shown with the screen; a name of MAX_PATH characters or more is an assertion.
    void SetMovieName(const char* movieName);
    // Plays the movie, with the music file (or null) in place of the game's music.
    void Play(const char* movie, const char* music);
    static CUIObject* FromFile(TUIControlSetup& setup);

    char mMovieName[MAX_PATH];
    CTextureMovie* mMovie; // owned
    u8 mPlayState;
    bool mFullScreen;

private:
    void Start(const char* movie);
    void Stop();
};
