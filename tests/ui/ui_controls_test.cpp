// The button, image, display and progress bar controls: the button's state cells (a pressed
// button differs from a hovered one), its highlight frames, presses by the mouse, the pad and
// Escape, and its flashing caption; the image's source rectangle and greyed look; the display's
// model, scene and picture files; the progress bar's fill, its clicks as values (none from a bar
// without width) and its effect. Looks are read back on the GL adapter.
#include "datagen.h"
#include "engine/frame.h"
#include "engine/granny_mesh.h"
#include "engine/particle_manager.h"
#include "engine/texture.h"
#include "engine/texture_cache.h"
#include "log_capture.h"
#include "tga_image.h"
#include "ui/gamepad.h"
#include "ui/ui_button.h"
#include "ui/ui_display.h"
#include "ui/ui_image.h"
#include "ui/ui_progress_bar.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// These four colours go to WriteQuarters in this order to make the button sheet, so the normal
// cell is top left, hovered top right, pressed bottom left and disabled bottom right.
constexpr u32 NORMAL = 0xFF102030;
constexpr u32 HOVERED = 0xFF20C040;
constexpr u32 PRESSED = 0xFFC02020;
constexpr u32 DISABLED = 0xFF808080;

// A square picture of four flat quarters: top left, top right, bottom left, bottom right.
void WriteQuarters(const std::string& path, const u32 (&colours)[4], int size = 64)
{
    TImage image = MakeImage(size, 0);
    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            // The row adds 2 and the column adds 1 to the index. With size 64, pixel (40, 10)
            // gives 0 + 1 and takes the top-right colour, while (10, 40) gives 2 + 0 and takes the
            // bottom-left one.
            image.At(x, y) = colours[(y >= size / 2 ? 2 : 0) + (x >= size / 2 ? 1 : 0)];
        }
    }
    test::WriteWholeFile(path, EncodeTga(image));
}

// What the handlers received, in order. It is a global and outlives a test, so each user clears it
// first: the button fixture stores press arguments here, the progress bar test stores click
// values.
std::vector<s32> gArguments;

bool RecordPress(TUIEvent* event)
{
    gArguments.push_back(event->mArg);
    return true;
}

// Puts one button under a shown screen. mWorld is a member, so it is constructed before SetUp runs
// and uses gUIManager.
class UIButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gArguments.clear();
        mRoot = new CUIObject(1, nullptr);
        // The handler sits on the root and not on the button, so a recorded press has also proved
        // that the event travels from the child up to its screen.
        mRoot->AddHandler(RecordPress);
        // The numbers are left, top, width and height: the button covers x 100 to 300 and y 100 to
        // 150. The point (150, 120) used below is therefore inside and (10, 10) outside.
        mButton = new CUIButton(mRoot, 2, 100, 100, 200, 50, nullptr);
        gUIManager->AddScreen(mRoot, 0, 0);
        gUIManager->ShowScreenById(1, true);
    }

    test::UIWorld mWorld;
    CUIObject* mRoot = nullptr;
    CUIButton* mButton = nullptr;
};

TEST_F(UIButtonTest, TheMousePressesOnReleaseInsideWithTheButtonsArgument)
{
    // Pushing the mouse button down only takes the hold and the focus. The press itself is
    // reported on release, so down and up have to come in pairs.
    EXPECT_TRUE(mButton->OnMouse(WM_LBUTTONDOWN, 150, 120, 0, 0));
    EXPECT_EQ(mButton->mHeld, 1);
    EXPECT_EQ(gUIManager->mFocus, mButton);
    EXPECT_TRUE(mButton->OnMouse(WM_LBUTTONUP, 150, 120, 0, 0));
    EXPECT_TRUE(mButton->OnMouse(WM_RBUTTONDOWN, 150, 120, 0, 0));
    // The release may be at another point than the push, as long as it is still inside the button.
    EXPECT_TRUE(mButton->OnMouse(WM_RBUTTONUP, 160, 130, 0, 0));
    // Released outside: no press, the capture and focus go all the same.
    EXPECT_TRUE(mButton->OnMouse(WM_LBUTTONDOWN, 150, 120, 0, 0));
    EXPECT_TRUE(mButton->OnMouse(WM_LBUTTONUP, 10, 10, 0, 0));
    EXPECT_EQ(gUIManager->mFocus, nullptr);
    EXPECT_EQ(mButton->mHeld, 0);
    // A disabled button takes no press; a greyed one still does.
    mButton->mEnabled = 0;
    EXPECT_FALSE(mButton->OnMouse(WM_LBUTTONDOWN, 150, 120, 0, 0));
    mButton->mEnabled = 1;
    mButton->mGreyed = 1;
    EXPECT_TRUE(mButton->OnMouse(WM_LBUTTONDOWN, 150, 120, 0, 0));
    EXPECT_TRUE(mButton->OnMouse(WM_LBUTTONUP, 150, 120, 0, 0));
    // The left button reports 0 and the right one 1. The last 0 is the greyed click; the release
    // outside and the disabled click add nothing.
    EXPECT_EQ(gArguments, (std::vector<s32>{0, 1, 0}));
}

TEST_F(UIButtonTest, PadButtonsAndEscapePressOncePerPress)
{
    mButton->mGamepadButton = egpStart;
    mButton->mGamepadButton2 = egpButtonY;
    gKeys[VK_ESCAPE].pressed = 1;
    mButton->Update(true, false);
    // Update clears the key's pressed flag as it takes the press. That is why the second Update,
    // with nothing pressed anew, adds no entry.
    EXPECT_EQ(gKeys[VK_ESCAPE].pressed, 0);
    mButton->Update(true, false);
    gGamepad.mButtons[egpButtonY].mPressed = 1;
    mButton->Update(true, false);
    // During a fade Escape is consumed and the press lost.
    gKeys[VK_ESCAPE].pressed = 1;
    gUIManager->StartTransition();
    mButton->Update(true, false);
    EXPECT_EQ(gKeys[VK_ESCAPE].pressed, 0);
    // The fade is ended by hand, so that it cannot be what stops the presses in the cases that
    // follow.
    gUIManager->mTransition = UI_NO_TRANSITION;
    // Inactive or hidden by the pad, nothing presses it.
    gGamepad.mButtons[egpStart].mPressed = 1;
    mButton->Update(false, false);
    mButton->mHideWithGamepad = 1;
    gGamepad.mPads[1].mActive = 1;
    // The button is active again in this call, so hiding it for the pad is what has to hold the
    // press back. It takes both the button's own flag and a pad in use.
    mButton->Update(true, false);
    // The 0 comes from the first Escape and the 1 from the pad button in the second slot.
    EXPECT_EQ(gArguments, (std::vector<s32>{0, 1}));
}

TEST_F(UIButtonTest, HighlightFramesLoopOrHoldOnTheirGrid)
{
    // A positive frame count loops and a negative one stops on the last frame. Counter 6 of 5
    // frames gives 6 mod 5 = 1, the second cell of the top row; counter 9 of -5 stays on frame 4,
    // which is the first cell of the second row in a grid four wide.
    struct TCase
    {
        s32 frames;
        s32 counter;
        float u0, v0, size;
    };
    const TCase cases[] = {
        {5, 6, 0.25f, 0.0f, 0.25f},  // 4 x 4 grid, frame 1
        {-5, 9, 0.0f, 0.25f, 0.25f}, // held on frame 4
        {4, 5, 0.5f, 0.0f, 0.5f},    // 2 x 2 grid, frame 1
        {1, 7, 0.0f, 0.0f, 1.0f},    // the whole texture
    };
    for (const TCase& c : cases)
    {
        mButton->mHighlightFrames = c.frames;
        mButton->mHighlightCounter = c.counter;
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
        mButton->HighlightCell(&u0, &v0, &u1, &v1);
        EXPECT_FLOAT_EQ(u0, c.u0) << c.frames;
        EXPECT_FLOAT_EQ(v0, c.v0) << c.frames;
        EXPECT_FLOAT_EQ(u1 - u0, c.size) << c.frames;
    }
}

TEST(UIControlsGL, EachButtonStateShowsItsCellOfTheSheet)
{
    test::UIWorld world(test::eUIDevice::eGL);
    ASSERT_TRUE(world.Opened());
    // The sheet has to be on disk before the button is built, because the constructor is given its
    // name.
    WriteQuarters(world.Folder() / "data/ui/TEXTURES/sheet.tga",
                  {NORMAL, HOVERED, PRESSED, DISABLED});
    // The pushed folder is needed only around the constructor; the renders below work after it has
    // been popped.
    PushTexturePath(UI_TEXTURE_FOLDER);
    CUIButton button(nullptr, 1, 100, 100, 200, 50, "sheet.tga");
    PopTexturePath();
    // Draws the button alone on black and returns the pixel at its centre, (200, 125). Pixels are
    // read after EndScene, when the drawing is complete.
    auto look = [&]()
    {
        world.D3D()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        world.D3D()->BeginScene();
        button.Render(0);
        world.D3D()->EndScene();
        return test::ReadPixels(world.D3D()).At(200, 125);
    };
    EXPECT_TRUE(test::PixelNear(look(), NORMAL));
    // The flags pile up from here on: mHovered stays set to the end. Each later look therefore
    // also checks precedence, with held over hovered, selected over hovered, and greyed or
    // disabled over selected.
    button.mHovered = 1;
    const u32 hovered = look();
    EXPECT_TRUE(test::PixelNear(hovered, HOVERED));
    button.mHeld = 1;
    const u32 pressed = look();
    EXPECT_TRUE(test::PixelNear(pressed, PRESSED));
    EXPECT_FALSE(test::PixelNear(pressed, hovered));
    button.mHeld = 0;
    button.mSelected = 1;
    EXPECT_TRUE(test::PixelNear(look(), PRESSED));
    button.mGreyed = 1;
    EXPECT_TRUE(test::PixelNear(look(), DISABLED));
    EXPECT_EQ(button.mHighlightCounter, -1);
    button.mGreyed = 0;
    // mSelected is still 1, so this shows that being disabled wins over the selected look, just as
    // being greyed does.
    button.mEnabled = 0;
    EXPECT_TRUE(test::PixelNear(look(), DISABLED));
    button.mVisible = 0;
    EXPECT_TRUE(test::PixelNear(look(), 0xFF000000));
}

TEST(UIControlsGL, AFlashingCaptionPulsesOverSixtyFourTicks)
{
    test::UIWorld world(test::eUIDevice::eGL);
    ASSERT_TRUE(world.Opened());
    // The button's own picture is black, so any light found in its rectangle must come from the
    // caption.
    const u32 black[4] = {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
    WriteQuarters(world.Folder() / "data/ui/TEXTURES/black.tga", black);
    PushTexturePath(UI_TEXTURE_FOLDER);
    CUIButton button(nullptr, 1, 100, 100, 300, 60, "black.tga");
    PopTexturePath();
    CWideString caption("MMMMMMMM");
    button.SetText(&caption);
    button.mFlashing = 1;
    auto brightest = [&](u32 tick)
    {
        // The tick is set by hand, which fixes the phase of the pulse and keeps the result
        // independent of real time.
        gUIManager->mTickCount = tick;
        world.D3D()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        world.D3D()->BeginScene();
        button.Render(0);
        world.D3D()->EndScene();
        const test::TPixels shot = test::ReadPixels(world.D3D());
        u32 best = 0;
        for (int y = 100; y < 160; ++y)
        {
            for (int x = 100; x < 400; ++x)
            {
                // The maximum is kept instead of an average because the glyphs cover only part of
                // the rectangle. Only the lowest byte, blue, is compared.
                best = std::max(best, shot.At(x, y) & 0xFF);
            }
        }
        return best;
    };
    // The pulse is dark at multiples of 64 and brightest halfway between them, at 64 + 32 = 96.
    EXPECT_LT(brightest(64), 8u);
    EXPECT_GT(brightest(96), 240u);
    EXPECT_LT(brightest(128), 8u);
}

TEST(UIControlsGL, AnImageShowsItsSourceRectangleAndGreysIt)
{
    test::UIWorld world(test::eUIDevice::eGL);
    ASSERT_TRUE(world.Opened());
    WriteQuarters(world.Folder() / "data/ui/TEXTURES/picture.tga",
                  {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00});
    const RECT rect{100, 100, 200, 200};
    CUIImage image(nullptr, 1, &rect, "picture.tga");
    ASSERT_NE(image.mTexture, nullptr);
    // The constructor sets the source rectangle to the whole picture, which WriteQuarters makes 64
    // pixels wide by default.
    EXPECT_EQ(image.mSource.right, 64);
    image.mSource = RECT{32, 32, 64, 64}; // the bottom-right quarter
    auto look = [&]()
    {
        world.D3D()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        world.D3D()->BeginScene();
        image.Render(0);
        world.D3D()->EndScene();
        return test::ReadPixels(world.D3D()).At(150, 150);
    };
    EXPECT_TRUE(test::PixelNear(look(), 0xFFFFFF00));
    image.mGreyed = 1;
    const u32 grey = look();
    const int r = int((grey >> 16) & 0xFF);
    const int g = int((grey >> 8) & 0xFF);
    const int b = int(grey & 0xFF);
    // The chosen quarter is yellow, with red and green at 255 and blue at 0. Nearly equal channels
    // thus prove that the colour was removed, and the lower bound on red rules out a plain black
    // result.
    EXPECT_NEAR(r, g, 12);
    EXPECT_NEAR(g, b, 12);
    EXPECT_GT(r, 40);
    // No texture, nothing drawn.
    image.SetImage(nullptr);
    EXPECT_EQ(image.mSource.left, 32); // a null texture keeps the rectangle
    image.mTexture = nullptr;
    EXPECT_TRUE(test::PixelNear(look(), 0xFF000000));
}

TEST(UIControls, TheDisplayTakesAModelASceneOrAPicture)
{
    test::UIWorld world;
    GenerateCubeModel(TDataGenContext{world.Folder().Path(), world.Folder().Path()});
    const RECT rect{0, 0, 100, 100};
    // The four displays differ in the ending of the file name: a model, a scene, a picture, and a
    // kind that loads nothing and leaves both pointers null.
    CUIDisplay model(nullptr, 1, &rect, "CUBE.gr2");
    ASSERT_NE(model.mFrame, nullptr);
    ASSERT_NE(model.mFrame->mGrannyMesh, nullptr);
    EXPECT_NE(model.mFrame->mGrannyMesh->mFlags & GRANNY_FLAG_UNLIT, 0u);
    gUIManager->mFrameSeconds = 0.25f;
    model.Render(0);
    model.Render(0);
    // Each Render adds the manager's frame time: two renders of 0.25 seconds make 0.5.
    EXPECT_FLOAT_EQ(model.mAnimationTime, 0.5f);
    // The capture must exist before the display with the missing file is built, since the warning
    // comes from that constructor.
    test::LogCapture log;
    CUIDisplay missing(nullptr, 2, &rect, "none.ase");
    EXPECT_EQ(missing.mFrame, nullptr);
    EXPECT_TRUE(log.Has("WARNING: Missing file DATA\\UI\\3D\\none.ase"));
    CUIDisplay picture(nullptr, 3, &rect, "window.tga");
    EXPECT_NE(picture.mTexture, nullptr);
    EXPECT_EQ(picture.mFrame, nullptr);
    CUIDisplay other(nullptr, 4, &rect, "notes.txt");
    EXPECT_EQ(other.mTexture, nullptr);
    EXPECT_EQ(other.mFrame, nullptr);
}

TEST(UIControls, ProgressBarClicksAreValuesAndABarWithoutWidthTakesNone)
{
    test::UIWorld world;
    CUIObject* root = new CUIObject(1, nullptr);
    root->AddHandler(
        [](TUIEvent* event)
        {
            // This handler stores mValue, the clicked position, where RecordPress stores mArg.
            gArguments.push_back(event->mValue);
            return true;
        });
    gArguments.clear();
    const RECT rect{100, 100, 300, 140};
    CUIProgressBar* bar = new CUIProgressBar(root, 2, &rect, nullptr);
    bar->mBarWidth = 100; // the bar area is the left half
    gUIManager->AddScreen(root, 0, 0);
    struct TCase
    {
        s32 x;
        bool consumed;
    };
    // The bar spans x 100 to 200, so 150 gives (150 - 100) * 100 / 100 = 50. At 250 the click is
    // inside the control but past the bar: it is consumed without sending a value. At 50 it misses
    // the control and is not consumed.
    const TCase cases[] = {{100, true}, {150, true}, {200, true}, {250, true}, {50, false}};
    for (const TCase& c : cases)
    {
        EXPECT_EQ(bar->OnMouse(WM_LBUTTONDOWN, c.x, 120, 0, 0), c.consumed) << c.x;
    }
    EXPECT_FALSE(bar->OnMouse(WM_MOUSEMOVE, 150, 120, 0, 0));
    EXPECT_EQ(gArguments, (std::vector<s32>{0, 50, 100}));
    EXPECT_EQ(bar->mValue, 0); // the screen's handler sets it, not the bar
    bar->mBarWidth = 0;
    EXPECT_TRUE(bar->OnMouse(WM_RBUTTONDOWN, 150, 120, 0, 0));
    // The click on the bar of zero width was consumed, yet the count is still the three values
    // from before.
    EXPECT_EQ(gArguments.size(), 3u);
    bar->SetName("BAR");
    // The name is matched without regard to case, and the value is clamped to 0 to 100: 150
    // becomes 100 here, and -5 becomes 0 below.
    gUIManager->SetProgressByName("bar", 150, nullptr);
    EXPECT_EQ(bar->mValue, 100);
    CWideString text("Loading");
    gUIManager->SetProgressByName("BAR", -5, &text);
    EXPECT_EQ(bar->mValue, 0);
    EXPECT_EQ(std::u16string(bar->mText.GetText()), u"Loading");
}

TEST(UIControlsGL, TheFillCoversTheValuesShareOfTheBar)
{
    test::UIWorld world(test::eUIDevice::eGL);
    ASSERT_TRUE(world.Opened());
    const u32 blue[4] = {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF};
    const u32 red[4] = {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000};
    WriteQuarters(world.Folder() / "data/ui/TEXTURES/back.tga", blue);
    WriteQuarters(world.Folder() / "fill.tga", red);
    // The bar is 100 pixels wide, so one unit of value is one pixel and the counts can be compared
    // with the value directly.
    const RECT rect{100, 100, 200, 120};
    CUIProgressBar bar(nullptr, 1, &rect, "back.tga");
    bar.mBarTexture = GetTexture("fill.tga", 0, -1, false);
    // Counts over a single row, y 110, so the number of red pixels is the width of the fill. The
    // last argument of Count picks the channel, blue for the background and red for the fill.
    auto redWidth = [&](s32 value)
    {
        bar.mValue = value;
        world.D3D()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        world.D3D()->BeginScene();
        bar.Render(0);
        world.D3D()->EndScene();
        const test::TPixels shot = test::ReadPixels(world.D3D());
        // The background shows where the fill does not reach.
        EXPECT_EQ(shot.Count(100, 110, 200, 111, 128, 0x000001), 100 - value);
        return shot.Count(100, 110, 200, 111, 128, 0x010000);
    };
    EXPECT_EQ(redWidth(0), 0);
    EXPECT_EQ(redWidth(3), 3);
    EXPECT_EQ(redWidth(50), 50);
    EXPECT_EQ(redWidth(100), 100);
}

// A bar's number stands in the middle of the bar, across and down (it stood at the frame's top
// edge), on bars of several heights.
TEST(UIControlsGL, TheBarsTextIsCentredInTheBar)
{
    test::UIWorld world(test::eUIDevice::eGL);
    ASSERT_TRUE(world.Opened());
    const u32 black[4] = {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
    WriteQuarters(world.Folder() / "data/ui/TEXTURES/back.tga", black);
    for (const s32 height : {28, 40, 64})
    {
        SCOPED_TRACE(height);
        const RECT rect{100, 100, 320, 100 + height};
        CUIProgressBar bar(nullptr, 1, &rect, "back.tga");
        CWideString text;
        text.Set(u"888");
        bar.SetText(&text);
        world.D3D()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        world.D3D()->BeginScene();
        bar.Render(0);
        world.D3D()->EndScene();
        const test::TPixels shot = test::ReadPixels(world.D3D());
        // The box of the lit pixels, with -1 for none found yet. Rows are visited from the top
        // down, so the first hit gives the top and the latest one the bottom; left and right need
        // a minimum and maximum because every row starts again at the left.
        int top = -1;
        int bottom = -1;
        int left = -1;
        int right = -1;
        for (int y = rect.top; y < rect.bottom; ++y)
        {
            for (int x = rect.left; x < rect.right; ++x)
            {
                if (shot.Count(x, y, x + 1, y + 1, 128) == 1)
                {
                    top = top < 0 ? y : top;
                    bottom = y;
                    left = left < 0 ? x : std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        // Stops here if nothing was lit, as the middles below would then be worked out from the -1
        // marks.
        ASSERT_GE(top, 0) << "the text is drawn";
        // The digits' ink sits above the line's descent: within a few pixels of the middle.
        EXPECT_NEAR((top + bottom) / 2.0, (rect.top + rect.bottom - 1) / 2.0, 3.0);
        // Both boxes are compared by their last pixel inside, hence the - 1: across, the middle is
        // (100 + 320 - 1) / 2 = 209.5.
        EXPECT_NEAR((left + right) / 2.0, (rect.left + rect.right - 1) / 2.0, 2.0);
    }
}

TEST(UIControls, TheBarsEffectStartsOnceAndFollowsTheFill)
{
    test::UIWorld world;
    world.WriteUIFile("UI.FXF", "[SPARK]\nLifeBase 9\n[$TIP]\nPARTICLE SPARK\nSTART 1\nEND 0\n"
                                "[%TIP]\nEMITTER TIP\nMAXTIME 5\nLOOPS\n");
    // The effects file was written after the world was set up, so the manager's effects are
    // replaced by a new particle manager that is given the file now in place.
    delete gUIManager->mEffects;
    gUIManager->mEffects =
        new CParticleManager(UI_EFFECT_SLOTS, UI_EFFECTS_FILE, nullptr, UI_EFFECT_PARTICLES);
    const RECT rect{0, 100, 1024, 140};
    CUIProgressBar bar(nullptr, 1, &rect, nullptr);
    bar.SetEffect(0);
    const s32 running = bar.mRunningEffect;
    ASSERT_GE(running, 0);
    bar.SetEffect(0);
    // Asking again for the effect already running keeps the same instance, so a caller may repeat
    // the call without restarting it.
    EXPECT_EQ(bar.mRunningEffect, running);
    bar.mValue = 75;
    // Render is what moves the effect to the fill's end, so the instance is examined after it.
    // Positions are in a scene whose origin is the screen's centre, (512, 384), with y pointing
    // up.
    bar.Render(0);
    const TEffectInstance* instance = gUIManager->mEffects->GetEmitter(running);
    ASSERT_NE(instance, nullptr);
    EXPECT_FLOAT_EQ(instance->states[0].start[0], 256.0f); // the fill's end, 768 - 512
    EXPECT_FLOAT_EQ(instance->states[0].end[0], -512.0f);  // the bar's left end
    EXPECT_FLOAT_EQ(instance->states[0].start[1], 264.0f); // -(120 - 384)
    bar.SetEffect(-1);
    EXPECT_EQ(bar.mRunningEffect, -1);
    // Setting -1 also releases the instance in the particle manager, beyond forgetting its number
    // in the bar.
    EXPECT_EQ(gUIManager->mEffects->mActiveCount, 0u);
}
} // namespace
