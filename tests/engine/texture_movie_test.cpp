// Movie textures on the null adapter: generated movies play into the renderer's texture frame
// by frame, a paused graph shows the frame of a known time, movies end or loop, missing and
// broken files are refused with their names, and the renderer sizes its texture and copies
// frames as the device needs.
#include "common/sound_files.h"
#include "common/test_support.h"
#include "movie_fixture.h"
#include "null_device.h"
#include "platform/win32/user.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace
{
using TClock = std::chrono::steady_clock;
// Longest a test waits for a movie that should have got there long before.
constexpr auto PATIENCE = std::chrono::seconds(10);

// The hook lambda captures nothing, so it reaches the recorded messages through this function. The
// record outlives each test, which is why the fixture's constructor clears it.
std::vector<std::string>& Boxes()
{
    static std::vector<std::string> boxes;
    return boxes;
}

class TextureMovieTest : public ::testing::Test
{
protected:
    TextureMovieTest() : mHeadless("SDL_VIDEODRIVER", "offscreen")
    {
        Boxes().clear();
        gMessageBoxLogHook = [](const char* text) { Boxes().push_back(text); };
    }
    ~TextureMovieTest() override
    {
        // The movie is closed while the hook is still in place, and before any member is
        // destroyed.
        mMovie.Close();
        gMessageBoxLogHook = nullptr;
    }

    void SetUp() override
    {
        TD3D9Config config = test::NullConfig();
        // Without the power-of-two requirement the renderer makes its texture the size of the
        // video, as the 20 by 10 case of TextureRendererSizes shows.
        config.caps.TextureCaps &= ~D3DPTEXTURECAPS_POW2;
        mDevice = std::make_unique<test::NullDevice>(config);
        mDevice->Create();
    }

    // Writes the generated movie into the test's own folder and returns its full path; a second
    // movie in the same test needs another name if the first is still wanted.
    std::string Movie(const test::TMovieFixture& fixture, const std::string& name = "clip.avi")
    {
        const std::string path = mFolder / name;
        test::WriteMovieFixture(path, fixture);
        return path;
    }

    // Reads back which frame of the fixture the texture holds; PlayUntil takes a negative result
    // as no recognisable frame.
    int Shown(const test::TMovieFixture& fixture)
    {
        return test::ShownMovieFrame(mDevice->operator->(), mMovie.Renderer(), fixture);
    }

    // Polls the movie as its owner does, recording each frame the texture shows, until the
    // condition holds or the patience runs out.
    template <typename TDone>
    std::vector<int> PlayUntil(const test::TMovieFixture& fixture, TDone done)
    {
        std::vector<int> shown;
        const auto deadline = TClock::now() + PATIENCE;
        // The condition is tested before the first poll, so it must accept an empty list. Running
        // out of time is not reported, so each caller has to check afterwards that its condition
        // was really met.
        while (!done(shown) && TClock::now() < deadline)
        {
            mMovie.Poll();
            const int frame = Shown(fixture);
            // Only a change from the last recorded frame is added: 0, 0, 1, 1, 2 becomes 0, 1, 2.
            // A jump back such as 5 to 0 is also a change, and the looping test relies on that.
            if (frame >= 0 && (shown.empty() || shown.back() != frame))
            {
                shown.push_back(frame);
            }
            // Short against the tenth of a second that a frame of the default fixture lasts, so
            // frames are seldom missed.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return shown;
    }

    test::TempFolder mFolder;
    test::ScopedEnv mHeadless;
    std::unique_ptr<test::NullDevice> mDevice;
    // Declared last, so it is built after the environment variable is set and destroyed before the
    // device its texture belongs to.
    CTextureMovie mMovie;
};

TEST_F(TextureMovieTest, AMoviePlaysItsFramesIntoTheTexture)
{
    const test::TMovieFixture fixture;
    ASSERT_EQ(mMovie.Open(Movie(fixture).c_str()), S_OK);
    EXPECT_EQ(mMovie.mPlaying, 1);
    EXPECT_EQ(mMovie.mFinished, 0);
    CTextureRenderer* renderer = mMovie.Renderer();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->mVideoWidth, fixture.width);
    EXPECT_EQ(renderer->mVideoHeight, fixture.height);
    EXPECT_EQ(renderer->mTextureFormat, D3DFMT_X8R8G8B8);

    const std::vector<int> shown =
        PlayUntil(fixture, [](const std::vector<int>& s) { return s.size() >= 3; });
    // Also catches the case where PlayUntil gave up at its deadline with fewer frames.
    ASSERT_GE(shown.size(), 3u) << "the texture should change from frame to frame";
    for (size_t i = 1; i < shown.size(); ++i)
    {
        // The numbers must rise but may skip: 0, 2, 3 passes, since a poll can come too late to
        // see a frame.
        EXPECT_GT(shown[i], shown[i - 1]) << "frames come in order";
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(TextureMovieTest, APausedGraphShowsTheFrameOfTheTimeItWasSetTo)
{
    const test::TMovieFixture fixture;
    ASSERT_EQ(mMovie.Open(Movie(fixture).c_str()), S_OK);
    struct TCase
    {
        double time;
        int frame;
    };
    // Ten frames a second: the frame whose interval holds the time.
    const TCase cases[] = {{0.45, 4}, {0.0, 0}, {0.71, 7}, {0.2, 2}};
    // At ten frames a second 0.45 s falls into the interval from 0.4 to 0.5 and shows frame 4,
    // while 0.2 s lies on an edge and belongs to the frame that starts there. The times go both
    // forwards and backwards, so a frame left over from the case before cannot pass.
    for (const TCase& c : cases)
    {
        // The graph is stopped before its position is set, and the pause then brings the frame of
        // the new position to the renderer without running on from it.
        ASSERT_EQ(mMovie.mControl->Stop(), S_OK);
        ASSERT_EQ(mMovie.mPosition->put_CurrentPosition(c.time), S_OK);
        ASSERT_EQ(mMovie.mControl->Pause(), S_OK);
        OAFilterState state = State_Stopped;
        // Pausing a DirectShow graph can finish after Pause has returned. GetState waits up to
        // 10000 ms for the change, and the texture is read only once it is complete.
        ASSERT_EQ(mMovie.mControl->GetState(10000, &state), S_OK);
        EXPECT_EQ(state, State_Paused);
        EXPECT_EQ(Shown(fixture), c.frame) << "at " << c.time << " s";
    }
}

TEST_F(TextureMovieTest, AMovieThatDoesNotLoopFinishesAndALoopingOneRewinds)
{
    const test::TMovieFixture fixture{24, 16, 20, 6};
    const std::string path = Movie(fixture);

    ASSERT_EQ(mMovie.Open(path.c_str()), S_OK);
    // Taken after Open has returned, so the time spent building the graph does not count towards
    // the playing time checked below.
    const auto started = TClock::now();
    // The recorded frames are ignored here; only the movie's own flag ends the wait.
    PlayUntil(fixture, [this](const std::vector<int>&) { return mMovie.mFinished != 0; });
    ASSERT_EQ(mMovie.mFinished, 1);
    EXPECT_GE(TClock::now() - started, std::chrono::milliseconds(250)) << "not before its end";
    EXPECT_EQ(Shown(fixture), fixture.frameCount - 1) << "the last frame stays";
    mMovie.Close();
    EXPECT_EQ(mMovie.mGraph, nullptr);
    EXPECT_EQ(mMovie.mRenderer, nullptr);

    // The same object is used again after Close, this time with looping set before the movie is
    // opened.
    mMovie.mLoop = 1;
    ASSERT_EQ(mMovie.Open(path.c_str()), S_OK);
    // Done once the movie has gone back from a later frame to an earlier one, twice.
    const std::vector<int> shown = PlayUntil(fixture,
                                             [](const std::vector<int>& s)
                                             {
                                                 // A rewind is any fall in the frame number: 0, 3, 5,
                                                 // 0, 4, 1 holds two of them, 5 to 0 and 4 to 1.
                                                 int rewinds = 0;
                                                 for (size_t i = 1; i < s.size(); ++i)
                                                 {
                                                     rewinds += s[i] < s[i - 1] ? 1 : 0;
                                                 }
                                                 return rewinds >= 2;
                                             });
    // Counted again from the result, because PlayUntil also returns when its time is up.
    int rewinds = 0;
    for (size_t i = 1; i < shown.size(); ++i)
    {
        rewinds += shown[i] < shown[i - 1] ? 1 : 0;
    }
    EXPECT_GE(rewinds, 2);
    // Going back to the start must not raise the finished flag, even for an owner that polls all
    // the time.
    EXPECT_EQ(mMovie.mFinished, 0);
    EXPECT_EQ(mMovie.mPlaying, 1);
}

TEST_F(TextureMovieTest, AMissingFileIsRefusedWithoutAMessageBox)
{
    test::LogCapture log;
    const std::string path = mFolder / "absent.avi";
    // A missing file is told apart from a broken one: it has its own result code and leaves its
    // name in the log, but shows no message box.
    EXPECT_EQ(mMovie.Open(path.c_str()), VFW_E_NOT_FOUND);
    EXPECT_EQ(mMovie.mPlaying, 0);
    EXPECT_EQ(mMovie.mGraph, nullptr);
    EXPECT_EQ(mMovie.mRenderer, nullptr);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(log.Has("absent.avi"));
    // Both calls run on a movie whose Open failed, so they have to cope with a null graph and a
    // null renderer.
    mMovie.Poll();
    mMovie.Close();
}

TEST_F(TextureMovieTest, ABrokenFileIsRefusedWithItsNameAndAMessage)
{
    const test::TMovieFixture fixture;
    const std::string whole = test::ReadWholeFile(Movie(fixture, "whole.avi"));
    struct TCase
    {
        const char* name;
        std::string bytes;
    };
    // The last case needs its explicit length of 24 because the text contains zero bytes. Its
    // sizes agree with its contents: 0x10 is the 16 bytes after the first eight, and 4 covers just
    // "hdrl". The literal is split before "AVI" because a hex escape would otherwise swallow the A
    // as another digit.
    const TCase cases[] = {
        {"empty.avi", std::string()},
        {"text.avi", std::string("This is not a movie at all, only some text.\n")},
        {"header.avi", whole.substr(0, 200)},
        {"riff.avi", std::string("RIFF\x10\x00\x00\x00"
                                 "AVI LIST\x04\x00\x00\x00hdrl",
                                 24)},
    };
    for (const TCase& c : cases)
    {
        // The log capture and the list of boxes start afresh for each file, so a message from an
        // earlier case cannot satisfy a later one.
        test::LogCapture log;
        Boxes().clear();
        const std::string path = mFolder / c.name;
        test::WriteWholeFile(path, c.bytes);
        const HRESULT result = mMovie.Open(path.c_str());
        EXPECT_TRUE(FAILED(result)) << c.name;
        EXPECT_EQ(mMovie.mPlaying, 0) << c.name;
        EXPECT_TRUE(log.Has(c.name)) << c.name;
        // Exactly one box, and an assertion because the next check reads element 0.
        ASSERT_EQ(Boxes().size(), 1u) << c.name;
        EXPECT_NE(Boxes()[0].find("Could not add source filter to graph!  hr=0x"),
                  std::string::npos)
            << Boxes()[0];
        // All cases share one mMovie, so it is closed before the next file is opened.
        mMovie.Close();
    }
}

TEST_F(TextureMovieTest, AFileCutShortPlaysWhatItHoldsAndEnds)
{
    const test::TMovieFixture fixture;
    const std::string whole = test::ReadWholeFile(Movie(fixture, "whole.avi"));
    const std::string path = mFolder / "cut.avi";
    // The headers and about half of the frames, without the index.
    test::WriteWholeFile(path, whole.substr(0, whole.size() / 2));
    ASSERT_EQ(mMovie.Open(path.c_str()), S_OK);
    PlayUntil(fixture, [this](const std::vector<int>&) { return mMovie.mFinished != 0; });
    // Shows that the wait ended because the data ran out and not because the patience did.
    EXPECT_EQ(mMovie.mFinished, 1);
}

TEST_F(TextureMovieTest, TheSoundTrackPlaysThroughTheOpenDigitalDriver)
{
    // Set up before the sound library starts. It is local to the test while mMovie belongs to the
    // fixture, so the movie has to be closed before the test returns.
    test::LoopbackSound loopback;
    ASSERT_EQ(AIL_startup(), 1);
    ASSERT_NE(AIL_open_digital_driver(22050, 16, 2, 0), nullptr) << AIL_last_error();
    test::TMovieFixture fixture;
    // Twenty frames at ten a second give two seconds of tone to listen for.
    fixture.frameCount = 20;
    fixture.toneFrequency = 660.0;
    ASSERT_EQ(mMovie.Open(Movie(fixture).c_str()), S_OK);
    double level = 0.0;
    const auto deadline = TClock::now() + PATIENCE;
    while (level < 1000.0 && TClock::now() < deadline)
    {
        // Keeps the highest level of any slice rendered so far, because the first slices may come
        // before the tone has started.
        level = std::max(level, test::ToneLevel(test::RenderStereo(2205), 0, 660.0));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(level, 1000.0) << "the movie's tone is heard";
    mMovie.Close();
    EXPECT_LT(test::Loudness(test::RenderSettled(2205)).left, 2.0) << "closing stops it";
}

struct TSizeCase
{
    s32 width;
    s32 height;
    bool powerOfTwo;
    s32 pitch;
    s32 textureWidth;
    s32 textureHeight;
};

class TextureRendererSizes : public ::testing::TestWithParam<TSizeCase>
{
};

TEST_P(TextureRendererSizes, TheTextureFitsTheVideoAsTheDeviceNeeds)
{
    const TSizeCase& c = GetParam();
    TD3D9Config config = test::NullConfig();
    // Replaces all texture capabilities, so the power-of-two flag is the only one a case can have.
    config.caps.TextureCaps = c.powerOfTwo ? D3DPTEXTURECAPS_POW2 : 0;
    test::NullDevice device(config);
    device.Create();

    HRESULT result = E_FAIL;
    CTextureRenderer* renderer = new CTextureRenderer(nullptr, &result);
    // Objects of the DirectShow base classes start with no references. This one makes the Release
    // at the end destroy the renderer.
    renderer->AddRef();
    ASSERT_EQ(result, S_OK);
    CMediaType type;
    // The format block belongs to the media type, which frees it. Only the width and height in it
    // are filled in here.
    VIDEOINFOHEADER* info =
        reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    type.majortype = MEDIATYPE_Video;
    type.subtype = MEDIASUBTYPE_RGB24;
    type.formattype = FORMAT_VideoInfo;
    info->bmiHeader.biWidth = c.width;
    info->bmiHeader.biHeight = -c.height; // a top-down type: the size is the same
    EXPECT_EQ(renderer->CheckMediaType(&type), S_OK);
    // Accepting the type is what creates the texture, so the size members and mTexture are read
    // only after this call.
    ASSERT_EQ(renderer->SetMediaType(&type), S_OK);
    EXPECT_EQ(renderer->mVideoHeight, c.height);
    EXPECT_EQ(renderer->mVideoPitch, c.pitch);
    EXPECT_EQ(renderer->mTextureWidth, c.textureWidth);
    EXPECT_EQ(renderer->mTextureHeight, c.textureHeight);
    // Asks the texture itself, so the renderer's size members cannot be right while the surface
    // differs.
    D3DSURFACE_DESC description = {};
    ASSERT_EQ(renderer->mTexture->GetLevelDesc(0, &description), D3D_OK);
    EXPECT_EQ(description.Width, UINT(c.textureWidth));
    EXPECT_EQ(description.Height, UINT(c.textureHeight));
    // Direct3D 9 keeps a system memory copy of managed textures, so they need not be recreated
    // after a device reset.
    EXPECT_EQ(description.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(renderer->mTexture->GetLevelCount(), 1u);
    // Done while the device is still alive, since the renderer holds a texture made from it.
    renderer->Release();
}

// The pitch is three bytes a pixel rounded up to a multiple of four: 21 pixels take 63 bytes and
// get 64. Where the device needs powers of two, 320 by 240 grows to 512 by 256 and a height of 3
// to 4, while 256 stays. One pixel becomes 2, so a side of 1 is not used.
INSTANTIATE_TEST_SUITE_P(Cases, TextureRendererSizes,
                         ::testing::Values(TSizeCase{320, 240, true, 960, 512, 256},
                                           TSizeCase{20, 10, false, 60, 20, 10},
                                           TSizeCase{21, 10, false, 64, 21, 10},
                                           TSizeCase{1, 1, true, 4, 2, 2},
                                           TSizeCase{256, 3, true, 768, 256, 4}));

TEST(TextureRenderer, OnlyTwentyFourBitVideoIsAccepted)
{
    HRESULT result = E_FAIL;
    CTextureRenderer* renderer = new CTextureRenderer(nullptr, &result);
    renderer->AddRef();
    CMediaType type;
    type.majortype = MEDIATYPE_Video;
    type.subtype = MEDIASUBTYPE_RGB24;
    type.formattype = FORMAT_VideoInfo;
    EXPECT_EQ(renderer->CheckMediaType(&type), S_OK);
    // Any identifier other than RGB24 would do for the subtype; the audio type is simply at hand.
    type.subtype = MEDIATYPE_Audio;
    EXPECT_EQ(renderer->CheckMediaType(&type), E_FAIL);
    type.subtype = MEDIASUBTYPE_RGB24;
    type.majortype = MEDIATYPE_Audio;
    EXPECT_EQ(renderer->CheckMediaType(&type), E_FAIL);
    // The major type is still audio here, yet the result changes from E_FAIL to E_INVALIDARG, so
    // the format type is judged before the major type.
    type.formattype = MEDIATYPE_Video;
    EXPECT_EQ(renderer->CheckMediaType(&type), E_INVALIDARG);
    renderer->Release();
}

// A bottom-up frame of three-byte pixels, and what each copy makes of one pixel.
std::vector<u8> FrameOf(s32 width, s32 height, s32 pitch)
{
    // The bytes between the last pixel and the pitch keep 0xEE, so a copy that strays into the row
    // padding produces wrong colours.
    std::vector<u8> frame(size_t(pitch) * height, 0xEE);
    for (s32 y = 0; y < height; ++y)
    {
        for (s32 x = 0; x < width; ++x)
        {
            // The test below makes the same call for its expected values. Passing the row as the
            // first argument as well makes the rows differ more.
            const u32 colour = test::MoviePixel(y, x, y);
            u8* pixel = &frame[size_t(y) * pitch + size_t(x) * 3];
            // Blue lies in the low byte of the colour and comes first in memory.
            pixel[0] = u8(colour);
            pixel[1] = u8(colour >> 8);
            pixel[2] = u8(colour >> 16);
        }
    }
    return frame;
}

TEST(TextureRenderer, TheThirtyTwoBitCopyHandlesEveryWidthAndKeepsTheRestOfTheRow)
{
    constexpr s32 HEIGHT = 3;
    constexpr u32 UNTOUCHED = 0x12345678;
    // Widths 1 to 11 leave every possible remainder after division by four or eight, so a copy
    // that handles several pixels at once has to finish each kind of left-over.
    for (s32 width = 1; width <= 11; ++width)
    {
        // Rounds the row up to a multiple of four: width 5 needs 15 bytes and gets 16.
        const s32 pitch = (width * 3 + 3) & ~3;
        const std::vector<u8> frame = FrameOf(width, HEIGHT, pitch);
        // Two spare pixels at the end of each target row reveal a copy that writes past the width.
        const s32 targetWidth = width + 2;
        std::vector<u32> texture(size_t(targetWidth) * HEIGHT, UNTOUCHED);
        CopyFrameX8R8G8B8(frame.data(), pitch, width, HEIGHT, reinterpret_cast<u8*>(texture.data()),
                          targetWidth * 4);
        for (s32 y = 0; y < HEIGHT; ++y)
        {
            for (s32 x = 0; x < targetWidth; ++x)
            {
                // Row y of the frame is expected in row y of the texture, so the copy does not
                // flip the picture. The alpha byte is filled with 0xFF.
                const u32 expected =
                    x < width ? 0xFF000000u | test::MoviePixel(y, x, y) : UNTOUCHED;
                EXPECT_EQ(texture[size_t(y) * targetWidth + x], expected)
                    << "width " << width << " at " << x << "," << y;
            }
        }
    }
}

TEST(TextureRenderer, TheSixteenBitCopyKeepsFiveBitsOfEachChannel)
{
    // Two pixels of three bytes and two bytes of padding, which make up the pitch of 8.
    const u8 frame[8] = {0x07, 0x0F, 0xFF, /* blue green red */ 0x80, 0x40, 0x08, 0, 0};
    u16 texture[2] = {};
    CopyFrameA1R5G5B5(frame, 8, 2, 1, reinterpret_cast<u8*>(texture), 4);
    // Each channel loses its low three bits: blue 0x07 becomes 0, green 0x0F becomes 1 and red
    // 0xFF becomes 0x1F. With the alpha bit set the pixel is 0xFC20; the second one comes to
    // 0x8510 in the same way.
    EXPECT_EQ(texture[0], 0x8000 | (0x1F << 10) | (0x01 << 5) | 0x00);
    EXPECT_EQ(texture[1], 0x8000 | (0x01 << 10) | (0x08 << 5) | 0x10);
}
} // namespace
