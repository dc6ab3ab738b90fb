// The movie display control: where a full-screen movie goes on the back buffer, a named movie
// drawn the right way up on the GL adapter from its UI file, and playing, stopping, looping and
// the end event of full-screen and inset displays, with the sound track in place of the music.
#include "common/sound_files.h"
#include "kernel/sound.h"
#include "movie_fixture.h"
#include "ui/ui_movie_display.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
using TClock = std::chrono::steady_clock;
// The longest UpdateUntil waits, so that a movie that never finishes fails a check instead of
// hanging the run.
constexpr auto PATIENCE = std::chrono::seconds(10);

struct TFitCase
{
    float screenWidth, screenHeight, videoWidth, videoHeight;
    TMovieArea expected;
};

// The movie is scaled by the smaller of the width and height ratios and centred on the other axis,
// so bars appear on one pair of sides at most.
class FitMovieToScreenTest : public ::testing::TestWithParam<TFitCase>
{
};

TEST_P(FitMovieToScreenTest, KeepsTheVideosAspectCentred)
{
    const TFitCase& c = GetParam();
    const TMovieArea area =
        FitMovieToScreen(c.screenWidth, c.screenHeight, c.videoWidth, c.videoHeight);
    EXPECT_FLOAT_EQ(area.left, c.expected.left);
    EXPECT_FLOAT_EQ(area.top, c.expected.top);
    EXPECT_FLOAT_EQ(area.width, c.expected.width);
    EXPECT_FLOAT_EQ(area.height, c.expected.height);
}

// First case: 1680 / 320 = 5.25 but 1050 / 240 = 4.375, so the height decides; the width is 320 *
// 4.375 = 1400 and the left edge (1680 - 1400) / 2 = 140. In the last case the width decides: 800
// / 320 = 2.5, 180 * 2.5 = 450, top 75.
INSTANTIATE_TEST_SUITE_P(
    Screens, FitMovieToScreenTest,
    ::testing::Values(TFitCase{1680, 1050, 320, 240, {140, 0, 1400, 1050}}, // 16:10, 4:3 video
                      TFitCase{1280, 1024, 320, 240, {0, 32, 1280, 960}},   // 5:4
                      TFitCase{1024, 768, 640, 480, {0, 0, 1024, 768}},     // the same shape
                      TFitCase{800, 600, 320, 180, {0, 75, 800, 450}}));    // 16:9 video

// The handler is a plain function without a context of its own, so the count is static. It
// outlives a test, which is why the fixture's constructor sets it back to 0.
int& Events()
{
    static int events = 0;
    return events;
}

// Counts whatever event it is handed without looking at it, so the tests check how many are sent,
// not which.
bool CountEvent(TUIEvent*)
{
    ++Events();
    return true;
}

class MovieDisplayTest : public ::testing::Test
{
protected:
    MovieDisplayTest() : mHeadless("SDL_VIDEODRIVER", "offscreen") { Events() = 0; }

    // The path returned is in the world's folder; a second call with the same name overwrites the
    // first movie.
    std::string Movie(const test::TMovieFixture& fixture, const char* name = "clip.avi")
    {
        const std::string path = mWorld.Folder() / name;
        test::WriteMovieFixture(path, fixture);
        return path;
    }

    // Updates the display as the UI manager does each frame, until the condition holds.
    template <typename TDone> void UpdateUntil(CUIMovieDisplay& display, TDone done)
    {
        // The movie runs in real time, so the loop sleeps between updates. It returns quietly when
        // the time is up: callers must check the condition themselves.
        const auto deadline = TClock::now() + PATIENCE;
        while (!done() && TClock::now() < deadline)
        {
            display.Update(true, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Declared before mWorld, so the video driver is chosen before the world is built and the
    // setting outlasts it.
    test::ScopedEnv mHeadless;
    test::UIWorld mWorld{test::eUIDevice::eNull};
    // Full-screen and inset displays are both given this rectangle; the tests tell them apart by
    // the parent, null for a full-screen one.
    const RECT mInset{100, 100, 500, 400};
};

TEST_F(MovieDisplayTest, AFullScreenMoviePlaysAndAsksItsScreenToEndWhenOver)
{
    // 24 x 16 pixels at 20 frames a second, 6 frames: 0.3 s of film.
    const test::TMovieFixture fixture{24, 16, 20, 6};
    CUIMovieDisplay display(7, &mInset, nullptr);
    EXPECT_TRUE(display.mFullScreen);
    EXPECT_TRUE(display.IsSelectable());
    EXPECT_EQ(display.mType, eUITypeMovieDisplay);
    display.AddHandler(CountEvent);
    display.Play(Movie(fixture).c_str(), nullptr);
    EXPECT_EQ(display.mPlayState, CUIMovieDisplay::PLAY_STARTED);
    ASSERT_EQ(display.mMovie->mPlaying, 1);
    display.Update(true, true);
    EXPECT_EQ(Events(), 0) << "no end while it plays";

    UpdateUntil(display, [&]() { return display.mMovie->mPlaying == 0; });
    EXPECT_EQ(display.mMovie->mPlaying, 0);
    EXPECT_EQ(display.mMovie->mGraph, nullptr) << "a finished movie is closed";
    // UpdateUntil tests its condition before each update, so it stops right after the one that
    // closed the movie, and that update sent the first event.
    EXPECT_EQ(Events(), 1);
    display.Update(true, true);
    display.Update(false, false);
    EXPECT_EQ(Events(), 3) << "the end is asked for on every update";
}

TEST_F(MovieDisplayTest, SpaceEscapeAndTheMouseEndAFullScreenMovie)
{
    // 40 frames at 10 a second last 4 s, so the movie should not run out and add end events of its
    // own to the counts.
    const test::TMovieFixture fixture{24, 16, 10, 40};
    CUIMovieDisplay display(7, &mInset, nullptr);
    display.AddHandler(CountEvent);
    display.Play(Movie(fixture).c_str(), nullptr);
    ASSERT_EQ(display.mMovie->mPlaying, 1);
    for (int key : {VK_SPACE, VK_ESCAPE})
    {
        Events() = 0;
        gKeys[key].down = 1;
        display.Update(true, true);
        // The second flag is false here, and the held key still counts. The third update, after
        // the release, must add nothing, which leaves 2.
        display.Update(true, false);
        gKeys[key].down = 0;
        display.Update(true, true);
        EXPECT_EQ(Events(), 2) << "while the key is held, key " << key;
    }
    Events() = 0;
    for (UINT message : {WM_MOUSEMOVE, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_RBUTTONDOWN})
    {
        EXPECT_TRUE(display.OnMouse(message, 10, 10, 0, 0)) << "every mouse message is taken";
    }
    EXPECT_EQ(Events(), 2) << "a press of either button";
}

TEST_F(MovieDisplayTest, AnInsetDisplayLoopsItsNamedMovieWhileItsScreenIsShown)
{
    const test::TMovieFixture fixture{24, 16, 20, 4};
    CUIObject root(1, nullptr);
    CUIMovieDisplay* display = new CUIMovieDisplay(8, &mInset, &root);
    EXPECT_FALSE(display->mFullScreen);
    display->AddHandler(CountEvent);
    display->SetMovieName(Movie(fixture).c_str());
    display->OnShow(0);
    EXPECT_EQ(display->mMovie->mLoop, 1);
    ASSERT_EQ(display->mMovie->mPlaying, 1);
    // Three times the movie's length: it rewinds instead of finishing.
    const auto end = TClock::now() + std::chrono::milliseconds(600);
    // The condition is only a clock, so the display is updated for the whole 600 ms; 4 frames at
    // 20 a second last 200 ms.
    UpdateUntil(*display, [&]() { return TClock::now() > end; });
    EXPECT_EQ(display->mMovie->mPlaying, 1);
    EXPECT_EQ(display->mMovie->mFinished, 0);
    EXPECT_FALSE(display->OnMouse(WM_LBUTTONDOWN, 10, 10, 0, 0));
    EXPECT_FALSE(display->IsSelectable());
    EXPECT_EQ(Events(), 0) << "an inset display sends nothing";

    display->OnHide();
    EXPECT_EQ(display->mPlayState, 0);
    EXPECT_EQ(display->mMovie->mPlaying, 0);
    EXPECT_EQ(display->mMovie->mGraph, nullptr);
    display->Render(0); // nothing to draw once stopped
    display->OnShow(0);
    EXPECT_EQ(display->mMovie->mPlaying, 1) << "shown again, it starts again";
}

TEST_F(MovieDisplayTest, AMovieThatCannotBeOpenedEndsAFullScreenOneAtOnce)
{
    CUIMovieDisplay display(7, &mInset, nullptr);
    display.AddHandler(CountEvent);
    // Play reports no failure for the absent file. The next update sends the end event instead, so
    // a screen waiting for its movie is not left standing.
    display.Play((mWorld.Folder() / "absent.avi").c_str(), nullptr);
    EXPECT_EQ(display.mMovie->mPlaying, 0);
    display.Render(0);
    display.Update(true, true);
    EXPECT_EQ(Events(), 1);
}

TEST_F(MovieDisplayTest, ASoundTrackTakesTheMusicsPlaceUntilTheScreenIsHidden)
{
    test::LoopbackSound loopback;
    test::MakeFolders(mWorld.Folder() / "data/music");
    // The theme is a 330 Hz tone and the track a 550 Hz one, so a level measured at 550 Hz tells
    // the track from the music.
    ASSERT_TRUE(test::WriteTone(mWorld.Folder() / "data/music/theme.mp3", test::ESoundFile::MP3,
                                2.0, 22050, 2, 330.0));
    ASSERT_TRUE(test::WriteTone(mWorld.Folder() / "track.mp3", test::ESoundFile::MP3, 2.0, 22050, 2,
                                550.0));
    test::WriteWholeFile(mWorld.Folder() / "music.txt", "theme\n");
    CSound sound;
    gSound = &sound;
    sound.LoadMusic("music.txt");
    sound.PlayMusicNow(0);
    // The music may start on either of the two slots; the track is then looked for on the other, 1
    // - themeSlot.
    const s4 themeSlot = gMusicSlots[0].stream != nullptr ? 0 : 1;
    ASSERT_NE(gMusicSlots[themeSlot].stream, nullptr);

    const test::TMovieFixture fixture{24, 16, 10, 20};
    CUIObject root(1, nullptr);
    CUIMovieDisplay* display = new CUIMovieDisplay(8, &mInset, &root);
    display->Play(Movie(fixture).c_str(), (mWorld.Folder() / "track.mp3").c_str());
    EXPECT_EQ(display->mPlayState,
              CUIMovieDisplay::PLAY_STARTED | CUIMovieDisplay::PLAY_WITH_MUSIC);
    EXPECT_EQ(gMusicSlots[themeSlot].fadeState, eMusicFadeOut) << "the game's music fades out";
    HSTREAM track = gMusicSlots[1 - themeSlot].stream;
    ASSERT_NE(track, nullptr) << "the sound track plays on the other slot";
    EXPECT_GT(test::ToneLevel(test::RenderSettled(4410), 0, 550.0), 100.0);

    display->OnHide();
    EXPECT_EQ(display->mPlayState, 0);
    // The returning music may take over this slot, so a different stream in it also counts as
    // stopped. The handle is compared first, so the status is asked only of a stream the slot
    // still holds.
    EXPECT_EQ(gMusicSlots[1 - themeSlot].stream == track && AIL_stream_status(track) == SMP_PLAYING,
              false)
        << "the track is stopped";
    const bool themeFadesIn =
        gMusicSlots[0].fadeState == eMusicFadeIn || gMusicSlots[1].fadeState == eMusicFadeIn;
    EXPECT_TRUE(themeFadesIn) << "the game's music comes back";
    // Cleared before sound, a local, is destroyed, so that the global does not point at a dead
    // object.
    gSound = nullptr;
}

TEST(MovieDisplayGL, ANamedFullScreenMovieIsDrawnUprightBetweenBlackBars)
{
    test::ScopedEnv headless("SDL_VIDEODRIVER", "offscreen");
    test::UIWorld world(test::eUIDevice::eGL);
    ASSERT_TRUE(world.Opened());
    const test::TMovieFixture fixture{24, 16, 10, 8};
    test::WriteMovieFixture(world.Folder() / "data/ui/clip.avi", fixture);
    world.WriteUIFile("movie.txt", "[INTRO]\nTYPE MOVIEDISPLAY\nX 0\nY 0\nWIDTH 1024\nHEIGHT 768\n"
                                   "LEVEL 0\nMOVIE data\\ui\\clip.avi\n");
    world.WritePopupFiles();
    TUILoadContext context{};
    LoadUI(&context, UI_FOLDER);
    CUIMovieDisplay* display = static_cast<CUIMovieDisplay*>(gUIManager->FindObject("INTRO"));
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(display->mType, eUITypeMovieDisplay);
    gUIManager->ShowScreen("INTRO");
    gUIManager->Update();
    ASSERT_EQ(display->mMovie->mPlaying, 1);
    // Held at the frame of 0.45 s, so that the picture is known.
    CTextureMovie& movie = *display->mMovie;
    // Stopped, moved, then paused to show the frame there. At 10 frames a second, 0.45 s is the
    // middle of frame 4 (0.4 to 0.5), so a small rounding of the position cannot pick a neighbour.
    movie.mControl->Stop();
    movie.mPosition->put_CurrentPosition(0.45);
    movie.mControl->Pause();
    OAFilterState state = State_Stopped;
    // Pausing may finish later than the call returns; this waits up to 10 s, and S_OK means that
    // the change is complete.
    ASSERT_EQ(movie.mControl->GetState(10000, &state), S_OK);
    gUIManager->Render();
    std::vector<u32> pixels;
    UINT width = 0;
    UINT height = 0;
    ASSERT_TRUE(D3D9ReadRenderTarget(world.D3D(), &pixels, &width, &height));
    ASSERT_EQ(width, 1024u);
    // A 3:2 video on a 4:3 screen: 1024 x 682.7 from y 42.7, black above and below.
    const float top = (768.0f - 1024.0f * 16.0f / 24.0f) / 2.0f;
    // Screen pixels per video pixel, about 42.7, the same on both axes because the aspect is kept.
    const float texel = 1024.0f / 24.0f;
    // Alpha is masked off, since only the colour is compared.
    auto at = [&](float x, float y) { return pixels[size_t(y) * width + size_t(x)] & 0x00FFFFFFu; };
    EXPECT_EQ(at(512, 10), 0u);
    EXPECT_EQ(at(512, 758), 0u);
    // The video's rows come out the right way up: its row 0 at the top. The quad's texture
    // coordinates run half a texel in from the video's left and right and out past its top and
    // bottom, so a texel's centre is sampled a little off it: a few steps of filtering.
    for (int row : {6, 9})
    {
        for (int column : {5, 12, 18})
        {
            const u32 expected = test::MoviePixel(4, column, row);
            const u32 shown = at((column + 0.5f) * texel, top + (row + 0.5f) * texel);
            for (int shift : {0, 8, 16})
            {
                EXPECT_NEAR(int((shown >> shift) & 0xFF), int((expected >> shift) & 0xFF), 8)
                    << "row " << row << " column " << column << " channel " << shift;
            }
        }
    }
}
} // namespace
