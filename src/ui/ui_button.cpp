// The button: its state sheet, highlight, caption, gamepad icon and presses.
#include "ui/ui_button.h"

#include "engine/texture.h"
#include "engine/texture_cache.h"
#include "kernel/parser_file.h"
#include "kernel/shell_state.h"
#include "kernel/sound.h"
#include "platform/gdi/gdi.h"
#include "platform/win32/window.h"
#include "ui/gamepad.h"
#include "ui/ui_loader.h"
#include "ui/ui_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace
{
// Turns mouse, pad, hotkey and Escape input into presses of a button and draws the button's
// current state. FromFile builds it from a UI chunk; afterwards Update reads the pad flags and
// advances the highlight counter, while OnMouse tracks a hold from button down to release. These
// routes all end in Press, which runs the commands, plays the sound and sends the event. Render
// picks the sheet cell and also starts or stops the highlight counter, so Update and Render share
// that animation state.
constexpr float CELL = 0.5f;
constexpr u32 OPAQUE_WHITE = 0xffffffff;
// Keeps the low six bits of the tick counter, so a caption's pulse lasts 64 ticks.
constexpr u32 FLASH_PERIOD_MASK = 63;
// How much of its opacity a disabled button's caption keeps.
constexpr u32 DISABLED_TEXT_ALPHA_PERCENT = 45;
constexpr float PI = 3.14159265f;
constexpr UINT WM_LBUTTONDBLCLK_ = 0x0203;
constexpr UINT WM_RBUTTONDBLCLK_ = 0x0206;

bool IsPadButton(s32 button)
{
    return button >= 0 && button < egpMaxButtons;
}

// Without a UI manager, no transition counts as running.
bool TransitionRunning()
{
    return gUIManager != nullptr && gUIManager->mTransition != UI_NO_TRANSITION;
}

// A disabled button's caption: its colour at a fraction of its opacity.
u32 DimmedColour(u32 colour)
{
    // Integer arithmetic rounds down: opaque 255 becomes 255 * 45 / 100 = 114, so 0xFFFFFFFF turns
    // into 0x72FFFFFF.
    const u32 alpha = (colour >> 24) * DISABLED_TEXT_ALPHA_PERCENT / 100;
    return (colour & 0x00ffffffu) | (alpha << 24);
}

u32 TickCounter()
{
    return gUIManager != nullptr ? gUIManager->mTickCount : 0;
}
} // namespace

CUIButton::CUIButton(CUIObject* parent, u32 id, s32 x, s32 y, s32 width, s32 height,
                     const char* texture)
    : CUIObject(id, parent)
{
    // The position and size arrive in reference coordinates, and mRect holds the scaled result.
    RECT rect{x, y, x + width, y + height};
    ScaleRectToScreen(&rect, nullptr);
    SetRect(&rect);
    // The button's own sheet is looked up in whatever texture folder is current, before the UI
    // folder is pushed for the two shared textures. Each push needs its pop, or later lookups
    // would search the wrong folder.
    mTexture = texture != nullptr ? GetTexture(texture, 0, -1, false) : nullptr;
    PushTexturePath(UI_TEXTURE_FOLDER);
    mHighlightTexture = GetTexture(UI_BUTTON_HIGHLIGHT_TEXTURE, 0, -1, false);
    mSelectionTexture = GetTexture(UI_BUTTON_SELECTION_TEXTURE, 0, -1, false);
    PopTexturePath();
    // Colour 0 means no highlight at all, since Render tests it first. A counter of -1 means the
    // animation is stopped.
    mHighlightColour = 0;
    mHighlightFrames = 0;
    mHighlightSize = UI_BUTTON_DEFAULT_HIGHLIGHT_SIZE;
    mHighlightSpin = 1.0f;
    mHighlightCounter = -1;
    mFollowX = mFollowY = 0;
    mHighlightAdditive = mHighlightAlways = mFollow = mFlashing = 0;
    mFont = 0;
    mTextColour = OPAQUE_WHITE;
    mHeld = mSelected = mGreyed = 0;
    mType = eUITypeButton;
}

CUIButton::~CUIButton() = default;

CUIObject* CUIButton::FromFile(TUIControlSetup& setup)
{
    CParserFile& file = *setup.file;
    // Held until it is handed back, so that a fault in a later key frees it.
    std::unique_ptr<CUIButton> button(new CUIButton(setup.parent, setup.id, setup.x, setup.y,
                                                    setup.width, setup.height, setup.texture));
    button->mFont = setup.font;
    button->mTextColour = setup.colour;
    button->mPressSound = setup.pressSound;
    if (setup.text != nullptr)
    {
        button->SetText(setup.text);
    }
    bool flag = false;
    if (file.GetBool(setup.chunk, "GAMEPADSELECTABLE", &flag))
    {
        button->mGamepadSelectable = flag ? 1 : 0;
    }
    const char* name = nullptr;
    if (file.GetString(setup.chunk, "GAMEPADBUTTON", &name))
    {
        // An unknown name stores -1, which IsPadButton rejects, so the button simply has no pad
        // button.
        button->mGamepadButton = FindGamepadButton(name);
    }
    if (file.GetString(setup.chunk, "GAMEPADBUTTON2", &name))
    {
        button->mGamepadButton2 = FindGamepadButton(name);
    }
    if (file.GetString(setup.chunk, "HITEX", &name))
    {
        button->mHighlightTexture = GetTexture(name, 0, -1, false);
    }
    file.GetHex(setup.chunk, "HICOLOUR", &button->mHighlightColour);
    // The sign selects the playback: a positive count loops, a negative one plays once and holds
    // the last frame. See HighlightCell.
    file.GetInt(setup.chunk, "HIFRAMES", &button->mHighlightFrames);
    file.GetFloat(setup.chunk, "HISIZE", &button->mHighlightSize);
    file.GetFloat(setup.chunk, "HISPIN", &button->mHighlightSpin);
    if (file.GetBool(setup.chunk, "HIADDITIVE", &flag))
    {
        button->mHighlightAdditive = flag ? 1 : 0;
    }
    bool first = false;
    file.GetBool(setup.chunk, "FIRSTPADCONTROL", &first);
    // Handed back through the setup for the caller to act on; the button itself does not keep it.
    setup.firstPadControl = first;
    return button.release();
}

void CUIButton::LoadTexture(const char* name)
{
    PushTexturePath(UI_TEXTURE_FOLDER);
    mTexture = GetTexture(name, 0, -1, false);
    PopTexturePath();
}

void CUIButton::FollowParent()
{
    if (!mFollow || mParent == nullptr)
    {
        return;
    }
    // The size is kept and only the position follows. The offsets are added to the parent's
    // rectangle as they are, without scaling, so they are in screen pixels.
    const s32 width = Width();
    const s32 height = Height();
    const RECT rect{mParent->Left() + mFollowX, mParent->Top() + mFollowY,
                    mParent->Left() + mFollowX + width, mParent->Top() + mFollowY + height};
    SetRect(&rect);
}

void CUIButton::Update(bool active, bool ticked)
{
    FollowParent();
    // Runs before the early return, so a highlight keeps animating on a button that is currently
    // not taking input.
    if (ticked && mHighlightCounter >= 0)
    {
        ++mHighlightCounter;
    }
    if (!active || !IsEnabled() || !IsVisible() || IsHiddenByGamepad())
    {
        return;
    }
    bool pressed = false;
    // The order of the tests matters. ButtonPressed clears the flag before the transition is
    // checked, so a press made during a transition is dropped instead of firing when it ends. A
    // hidden or disabled button returned above and leaves the flag for others.
    if (IsPadButton(mGamepadButton) && gGamepad.ButtonPressed(mGamepadButton) &&
        !TransitionRunning())
    {
        Press(0);
        pressed = true;
    }
    else if (mGamepadButton == egpStart && gKeys[VK_ESCAPE].pressed)
    {
        // Cleared before the transition test for the same reason: an Escape pressed during a
        // transition must not act later.
        gKeys[VK_ESCAPE].pressed = 0;
        if (!TransitionRunning())
        {
            Press(0);
            pressed = true;
        }
    }
    // The pressed test comes last so that the second button's flag is consumed even when the first
    // has already pressed. One update thus gives at most one press, and argument 1 tells the
    // second button apart.
    if (IsPadButton(mGamepadButton2) && gGamepad.ButtonPressed(mGamepadButton2) &&
        !TransitionRunning() && !pressed)
    {
        Press(1);
    }
}

void CUIButton::HighlightCell(float* u0, float* v0, float* u1, float* v1) const
{
    // Frames fill a square sheet row by row, its side a power of two so that the mask below yields
    // the column. Six frames need a 4 x 4 grid, and frame 5 lies in column 1, row 1, giving u and
    // v from 0.25 to 0.5. Counter 7 loops to frame 1 with a count of 6 but holds frame 5 with -6.
    const s32 n = std::abs(mHighlightFrames);
    if (n <= 1)
    {
        *u0 = *v0 = 0.0f;
        *u1 = *v1 = 1.0f;
        return;
    }
    s32 grid = 2;
    while (grid * grid < n)
    {
        grid *= 2;
    }
    s32 frame = std::max(mHighlightCounter, 0);
    if (frame >= n)
    {
        frame = mHighlightFrames < 0 ? n - 1 : frame % n;
    }
    *u0 = float(frame & (grid - 1)) / float(grid);
    *v0 = float(frame / grid) / float(grid);
    *u1 = *u0 + 1.0f / float(grid);
    *v1 = *v0 + 1.0f / float(grid);
}

void CUIButton::Render(s32)
{
    FollowParent();
    if (!mVisible || IsHiddenByGamepad() || gUIManager == nullptr)
    {
        return;
    }
    const bool padSelected = gUIManager->mPadSelection == this && IsEnabled() && !mGreyed;
    float u = 0.0f;
    float v = 0.0f;
    // The states are tested by priority: disabled, pressed, hovered. Stopping the counter at -1
    // makes the next highlight start from frame 0, while std::max leaves a running one undisturbed
    // when hovering turns into holding.
    if (!IsEnabled() || mGreyed)
    {
        u = v = CELL;
        mHighlightCounter = -1;
    }
    else if (mHeld || mSelected)
    {
        v = CELL;
        mHighlightCounter = std::max(mHighlightCounter, 0);
    }
    else if (mHovered || padSelected)
    {
        u = CELL;
        mHighlightCounter = std::max(mHighlightCounter, 0);
    }
    else
    {
        mHighlightCounter = -1;
    }
    // Drawn before the state sheet so that it lies behind the button. An always-on highlight with
    // a stopped counter shows frame 0.
    if (mHighlightColour != 0 && (mHighlightCounter != -1 || mHighlightAlways))
    {
        const s32 cx = mRect.left + (mRect.right - mRect.left) / 2;
        const s32 cy = mRect.top + (mRect.bottom - mRect.top) / 2;
        // The longer half side sets the size, so the highlight stays square. A 100 x 40 button has
        // r = 50, and a size of 2 makes a square of side 200 around its centre.
        const s32 r = std::max(mRect.right - cx, mRect.bottom - cy);
        const s32 d = s32(float(r) * mHighlightSize);
        const RECT square{cx - d, cy - d, cx + d, cy + d};
        const float angle = float(TickCounter()) * mHighlightSpin * UI_BUTTON_HIGHLIGHT_TURN;
        float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
        HighlightCell(&u0, &v0, &u1, &v1);
        gUIManager->DrawSprite(mHighlightTexture, &square, mHighlightColour, u0, v0, u1, v1, false,
                               angle, mHighlightAdditive != 0);
    }
    gUIManager->DrawSprite(mTexture, &mRect, OPAQUE_WHITE, u, v, u + CELL, v + CELL, false, 0.0f,
                           false);
    if (padSelected && !mHeld)
    {
        DrawSelectionRing();
    }
    if (!mText.IsEmpty())
    {
        u32 colour = IsEnabled() && !mGreyed ? mTextColour : DimmedColour(mTextColour);
        if (mFlashing)
        {
            // Half a sine wave per cycle: alpha is 0 at tick 0, about 255 at tick 32 and about 9
            // at tick 63. It replaces the caption's own opacity, including the dimming above.
            const float phase = float((TickCounter() & FLASH_PERIOD_MASK) * 4) * PI / 255.0f;
            const u32 alpha = u32(std::max(0.0f, std::sin(phase) * 255.0f));
            colour = (colour & 0x00ffffffu) | (std::min<u32>(alpha, 255) << 24);
        }
        gUIManager->DrawTextD3D(mFont, &mText, &mRect, UI_BUTTON_TEXT_FORMAT, colour);
    }
    if (IsPadButton(mGamepadButton) && gGamepad.IsAnyPadActive() &&
        gUIManager->mPadIcons[mGamepadButton] != nullptr)
    {
        // Both sides scale with the screen width, so the icon stays square. It is centred
        // horizontally and starts a fifth of the button's height above the bottom edge: 10 pixels
        // up for a height of 50.
        const s32 side = UI_PAD_ICON_SIZE * gScreenWidth / UI_REFERENCE_WIDTH;
        const s32 left = mRect.left + (mRect.right - mRect.left) / 2 -
                         UI_PAD_ICON_SIZE * gScreenWidth / (2 * UI_REFERENCE_WIDTH);
        const s32 top = mRect.bottom + 20 * (mRect.top - mRect.bottom) / 100;
        const RECT icon{left, top, left + side, top + side};
        gUIManager->DrawSprite(gUIManager->mPadIcons[mGamepadButton], &icon, OPAQUE_WHITE, 0.0f,
                               0.0f, 1.0f, 1.0f, false, 0.0f, false);
    }
}

void CUIButton::DrawSelectionRing()
{
    // Margin and corner both scale with the screen height, so the ring stands out equally on all
    // sides. Multiplying before dividing keeps the fraction until the end.
    const s32 margin = UI_BUTTON_SELECTION_MARGIN * gScreenHeight / UI_REFERENCE_HEIGHT;
    const s32 corner = UI_BUTTON_SELECTION_CORNER * gScreenHeight / UI_REFERENCE_HEIGHT;
    const RECT ring{mRect.left - margin, mRect.top - margin, mRect.right + margin,
                    mRect.bottom + margin};
    gUIManager->DrawFrame(&ring, corner, OPAQUE_WHITE, mSelectionTexture);
}

void CUIButton::OnShow(s32)
{
    // The pointer may have moved since the button was last shown, so an old hover must not carry
    // over.
    mHovered = 0;
}

void CUIButton::SetText(const CWideString* text)
{
    if (text != nullptr)
    {
        mText.Assign(*text);
    }
    else
    {
        mText.Clear();
    }
}

bool CUIButton::OnMouse(UINT message, s32 x, s32 y, WPARAM, LPARAM)
{
    if (!IsVisible())
    {
        return false;
    }
    switch (message)
    {
    // Windows can send a double-click message in place of the second button down. Without those
    // cases the second of two quick clicks would not set mHeld, and its release would be ignored.
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK_:
    case WM_RBUTTONDBLCLK_:
        if (IsEnabled() && HitTest(x, y))
        {
            mHeld = 1;
            // Capture keeps the release coming here even if the pointer leaves the window, so the
            // button does not stay held.
            SetCapture(gMainWindow);
            if (gUIManager->mFocus != this)
            {
                gUIManager->SetFocus(this);
            }
            return true;
        }
        return false;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        if (IsEnabled() && mHeld)
        {
            // The hold ends wherever the release happens, but only a release over the button
            // presses it. Dragging off first cancels the click.
            mHeld = 0;
            gUIManager->ReleaseFocus();
            if (HitTest(x, y))
            {
                Press(message == WM_RBUTTONUP ? 1 : 0);
            }
            return true;
        }
        return false;
    default:
        return false;
    }
}

void CUIButton::OnHotkey()
{
    Press(0);
}

void CUIButton::Press(s32 argument)
{
    // When a tutorial is shown instead, the press is used up: no commands, sound or event.
    // Otherwise the commands run before the event goes out, and a sound of -1 means silence.
    // Argument 1 marks a right click or the second pad button.
    if (gUIManager != nullptr && gUIManager->ShowTutorialFor(mId, true))
    {
        return;
    }
    RunCommands(this);
    if (mPressSound != -1 && gSound != nullptr)
    {
        gSound->PlaySample(mPressSound);
    }
    TUIEvent event{mId, argument, 0};
    SendEvent(this, &event);
}
