// The UI manager's frame update, its clock and the routing of window messages: keys to the
// focus, hotkeys and the active edit box; the mouse to the drag machine, the focus and the
// control under the point; the hover state.
#include "engine/particle_manager.h"
#include "kernel/shell_state.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"
#include "ui/font_manager.h"
#include "ui/gamepad.h"
#include "ui/ui_edit_box.h"
#include "ui/ui_manager.h"

#include <cstdlib>

namespace
{
// Runs the interface once per frame and feeds it window messages. Update sets the clock, updates
// the screens from the highest level down and then polls the pad and the cursor. HandleMessage
// offers a message to the chat box and the focus before splitting what is left into a key path and
// a mouse path. The searches for a control walk the levels the same way and stop after a modal
// screen, so nothing beneath one is hit, typed into or reached by a hotkey. mFocus serves two
// purposes: it is the first target for input and also the control being dragged.
constexpr UINT FIRST_MOUSE_MESSAGE = WM_MOUSEMOVE;
constexpr UINT LAST_MOUSE_MESSAGE = 0x020D;
constexpr int VK_F8 = VK_F1 + 7;
constexpr int VK_F9 = VK_F1 + 8;
constexpr u32 MS_PER_SECOND = 1000;

bool IsKeyMessage(UINT message)
{
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR ||
           message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
}

bool IsEditBox(CUIObject* control)
{
    return control->mType == eUITypeEditBox || control->mType == eUITypeIMEEditBox;
}

// The innermost, youngest control of the tree under the point that takes the mouse.
CUIObject* HitTree(CUIObject* control, s32 x, s32 y)
{
    // Children are asked before the control's own rectangle is tested, so a child that lies
    // outside its parent can still be hit. Among siblings the first hit in list order wins.
    for (CUIObject* child = control->mFirstChild; child != nullptr; child = child->mNextSibling)
    {
        if (CUIObject* hit = HitTree(child, x, y))
        {
            return hit;
        }
    }
    if (!control->HitTest(x, y) || !control->IsVisible())
    {
        return nullptr;
    }
    bool hasTooltip = false;
    for (const CWideString& line : control->mLines)
    {
        hasTooltip = hasTooltip || !line.IsEmpty();
    }
    // A plain visible control gives null, which lets the point pass to a later sibling, the parent
    // or a lower screen. A tooltip line or a drag strip is enough to stop it, even on a control
    // that cannot be selected. Disabled controls are not filtered here; HandleMouseMessage checks
    // for them.
    return control->IsSelectable() || hasTooltip || control->mDragStrip != 0 ? control : nullptr;
}

CUIObject* FirstEditBox(CUIObject* control)
{
    // Unlike IsEditBox, this accepts only the plain edit box type. A parent that fails the test
    // does not end the search, as its children are still visited.
    if (control->mType == eUITypeEditBox && control->IsEnabled() && control->IsVisible())
    {
        return control;
    }
    for (CUIObject* child = control->mFirstChild; child != nullptr; child = child->mNextSibling)
    {
        if (CUIObject* found = FirstEditBox(child))
        {
            return found;
        }
    }
    return nullptr;
}

// The first control of the tree (pre-order) that takes the key as its first hotkey, or its second
// when second is set; hidden and disabled controls take no key.
CUIObject* FirstWithHotkey(CUIObject* control, s32 key, bool second)
{
    if ((second ? control->mHotkey2 : control->mHotkey) == key && control->IsVisible() &&
        control->IsEnabled())
    {
        return control;
    }
    for (CUIObject* child = control->mFirstChild; child != nullptr; child = child->mNextSibling)
    {
        if (CUIObject* found = FirstWithHotkey(child, key, second))
        {
            return found;
        }
    }
    return nullptr;
}
} // namespace

u32 CUIManager::GetTime() const
{
    if (mHighResClock && mClockFrequency != 0)
    {
        LARGE_INTEGER counter{};
        QueryPerformanceCounter(&counter);
        // Multiplying in 64 bits before dividing keeps the milliseconds: 25,000,000 counts at
        // 10,000,000 per second give 2500, where dividing first would give 2000. The zero test
        // above guards this division.
        return static_cast<u32>(static_cast<u64>(counter.QuadPart) * MS_PER_SECOND /
                                mClockFrequency);
    }
    return timeGetTime();
}

void CUIManager::Update()
{
    if (TakeKeyPress(VK_F9))
    {
        mPaused = mPaused ? 0 : 1;
    }
    mTicked = 0;
    // During movie capture the clock advances by exactly one tick per frame, however long the
    // frame took to draw, so an unpaused capture ticks on each frame.
    const u32 now = mCaptureMovieFrames ? mLastFrameTime + UI_TICK_MS : GetTime();
    // When the clock stands still or steps back, the previous frame time is kept; the unsigned
    // subtraction would otherwise yield zero or a huge value.
    if (now > mLastFrameTime)
    {
        mFrameTime = now - mLastFrameTime;
    }
    bool tick = false;
    if (!mPaused)
    {
        // A clock that has wrapped or stepped back counts as due, and mLastTickTime restarts from
        // the new value. At most one tick runs per frame: a long frame does not catch up, because
        // mLastTickTime is set to now and not advanced by one step.
        tick = now < mLastTickTime || now - mLastTickTime >= UI_TICK_MS;
    }
    else
    {
        // While paused, a tick runs only on an F8 press, which steps the interface one tick at a
        // time. Controls are still updated in between, with ticked false.
        tick = TakeKeyPress(VK_F8);
    }
    if (tick)
    {
        ++mTickCount;
        mLastTickTime = now;
        mTicked = 1;
        StepTransition();
        if (mEffects != nullptr)
        {
            mEffects->Update(UI_TICK_SECONDS);
        }
    }
    mFrameSeconds = static_cast<float>(mFrameTime) * 0.001f;
    mLastFrameTime = now;

    bool active = true;
    for (s32 level = MAX_UI_LAYERS - 1; level >= 0; --level)
    {
        TUIScreen* screen = mLevels[level].screen;
        if (screen == nullptr)
        {
            continue;
        }
        screen->root->Update(active, mTicked != 0);
        for (CUIObject* child = screen->root->mFirstChild; child != nullptr;
             child = child->mNextSibling)
        {
            UpdateTree(child, active, mTicked != 0);
        }
        // The flag is cleared after the modal screen's own update, so that screen still runs as
        // active and only the levels beneath it are told they are not.
        if ((screen->flags & UI_SCREEN_MODAL) != 0)
        {
            active = false;
        }
    }
    if (TakeKeyPress('Q') && gKeys[VK_SHIFT].down)
    {
        mShowStats = mShowStats ? 0 : 1;
    }
    // A pad that comes into use finds the top screen's default button selected.
    const bool padActive = gGamepad.IsAnyPadActive();
    if (padActive && !mPadWasActive)
    {
        // The old selection must go first: SelectButton asserts when it is given a zero direction
        // while a selection exists.
        mPadSelection = nullptr;
        SelectButton(0, 0);
    }
    mPadWasActive = padActive ? 1 : 0;
    if (mNavigationOn)
    {
        ReadPad();
    }
    // Without a mouse position there is no control under the pointer, and the cursor falls back to
    // 0.
    CUIObject* under =
        gMousePos != nullptr ? ObjectAtPoint(POINT{gMousePos->x, gMousePos->y}) : nullptr;
    mCursor = under != nullptr ? (under->GetCursor() & UI_CURSOR_MASK) : 0;
    // Presses are cleared only after ReadPad has had its turn, so a press is not acted on again in
    // the next frame.
    gGamepad.ClearPresses();
    // The loading pump is exactly the sound update and the peer channel's pump.
    if (gLoadingPump != nullptr)
    {
        gLoadingPump();
    }
}

void CUIManager::ReadPad()
{
    // Opposite presses do not cancel out: right overrides left and down overrides up. Left with up
    // gives (-1, -1), which SelectButton flips in y and scales to about (-0.707, 0.707).
    s32 dx = 0;
    s32 dy = 0;
    if (gGamepad.ButtonPressed(egpDPadLeft))
    {
        dx = -1;
    }
    if (gGamepad.ButtonPressed(egpDPadRight))
    {
        dx = 1;
    }
    if (gGamepad.ButtonPressed(egpDPadUp))
    {
        dy = -1;
    }
    if (gGamepad.ButtonPressed(egpDPadDown))
    {
        dy = 1;
    }
    if (dx != 0 || dy != 0)
    {
        SelectButton(dx, dy);
    }
    // This comes after the move, so a direction and A pressed in the same frame press the newly
    // selected button. The selection may have been hidden or disabled since it was chosen, hence
    // the two checks.
    if (gGamepad.ButtonPressed(egpButtonA) && mPadSelection != nullptr &&
        mPadSelection->IsEnabled() && mPadSelection->IsVisible())
    {
        mPadSelection->Press(0);
    }
}

void CUIManager::UpdateTree(CUIObject* control, bool active, bool ticked)
{
    control->Update(active, ticked);
    for (CUIObject* child = control->mFirstChild; child != nullptr; child = child->mNextSibling)
    {
        // The next sibling is read after the child's update returns, so an Update must not destroy
        // its own control.
        UpdateTree(child, active, ticked);
    }
}

void CUIManager::SetFocus(CUIObject* control)
{
    // The assertion's text is the one the log shows.
    if (control == nullptr)
    {
        AssertFailed("focus", __FILE__, __LINE__);
    }
    // A control that cannot be selected leaves the present focus untouched.
    if (control == mFocus || !control->IsSelectable())
    {
        return;
    }
    if (mFocus != nullptr)
    {
        // The old control is told first, and mFocus changes only after both calls, so it still
        // names the old control while LoseFocus and GainFocus run.
        mFocus->LoseFocus();
    }
    control->GainFocus();
    mFocus = control;
}

void CUIManager::ReleaseFocus()
{
    if (mFocus != nullptr)
    {
        mFocus->LoseFocus();
    }
    mFocus = nullptr;
    // The mouse capture is given up even when no control had the focus.
    ReleaseCapture();
}

CUIObject* CUIManager::ObjectAtPoint(POINT point) const
{
    for (s32 level = MAX_UI_LAYERS - 1; level >= 0; --level)
    {
        TUIScreen* screen = mLevels[level].screen;
        if (screen == nullptr)
        {
            continue;
        }
        if (CUIObject* hit = HitTree(screen->root, point.x, point.y))
        {
            return hit;
        }
        if ((screen->flags & UI_SCREEN_MODAL) != 0)
        {
            break;
        }
    }
    return nullptr;
}

CUIObject* CUIManager::FindActiveEditBox() const
{
    for (s32 level = MAX_UI_LAYERS - 1; level >= 0; --level)
    {
        TUIScreen* screen = mLevels[level].screen;
        if (screen == nullptr)
        {
            continue;
        }
        if (CUIObject* found = FirstEditBox(screen->root))
        {
            return found;
        }
        if ((screen->flags & UI_SCREEN_MODAL) != 0)
        {
            break;
        }
    }
    return nullptr;
}

bool CUIManager::DispatchHotkey(s32 key)
{
    // Key 0 is refused because it would match any control whose hotkey field holds 0.
    if (key == 0)
    {
        return false;
    }
    for (s32 level = MAX_UI_LAYERS - 1; level >= 0; --level)
    {
        TUIScreen* screen = mLevels[level].screen;
        if (screen == nullptr)
        {
            continue;
        }
        // Within one screen a first hotkey beats any second hotkey, but a second hotkey on a
        // higher screen still beats a first hotkey on a lower one.
        CUIObject* found = FirstWithHotkey(screen->root, key, false);
        if (found == nullptr)
        {
            found = FirstWithHotkey(screen->root, key, true);
        }
        if (found != nullptr)
        {
            found->OnHotkey();
            return true;
        }
        if ((screen->flags & UI_SCREEN_MODAL) != 0)
        {
            break;
        }
    }
    return false;
}

void CUIManager::UpdateHover(s32 x, s32 y)
{
    CUIObject* under = ObjectAtPoint(POINT{x, y});
    if (under == mHover)
    {
        return;
    }
    // MouseLeave is sent only if the old control passes IsInShownTree, since its screen may have
    // closed while it was hovered. mHover is replaced either way.
    if (mHover != nullptr && IsInShownTree(mHover, nullptr))
    {
        mHover->MouseLeave();
    }
    mHover = under;
    if (mHover != nullptr)
    {
        mHover->MouseEnter();
    }
}

bool CUIManager::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                               bool acceptInput)
{
    mWindow = window;
    // While a transition runs, every message is reported as handled, so no control sees input
    // until it ends.
    if (mTransition != UI_NO_TRANSITION)
    {
        return true;
    }
    // Chat keys and the focus's OnMessage come before acceptInput is looked at, so both still get
    // their messages when it is false.
    if (mChatOpen && IsKeyMessage(message) && HandleChatKey(message, wParam, lParam))
    {
        return true;
    }
    if (mFocus != nullptr && mFocus->IsEnabled() && mFocus->OnMessage(message, wParam, lParam))
    {
        return true;
    }
    if (message == WM_MOVE || message == WM_SIZE)
    {
        // The point (-1, -1) lies outside the client area, so the hover is normally dropped until
        // the next mouse move.
        UpdateHover(-1, -1);
        return false;
    }
    if (message == WM_ACTIVATEAPP)
    {
        if (mFocus != nullptr && mFocus->IsEnabled())
        {
            // A non-zero wParam means the application is being activated. mFocus stays set while
            // another application is in front, so the same control can regain the focus later.
            wParam != 0 ? mFocus->GainFocus() : mFocus->LoseFocus();
        }
        return false;
    }
    if (IsKeyMessage(message))
    {
        return acceptInput && HandleKeyMessage(message, wParam, lParam);
    }
    if (message >= FIRST_MOUSE_MESSAGE && message <= LAST_MOUSE_MESSAGE)
    {
        return acceptInput && HandleMouseMessage(message, wParam, lParam);
    }
    return false;
}

void CUIManager::SetChatInput(bool open)
{
    mChatOpen = open ? 1 : 0;
    mChatMode = 0;
    mChatTyping = 0;
    // The box is created on the first opening and kept. Closing only resets the flags, and later
    // openings use the same box with whatever text it holds.
    if (!open || mChatEditBox != nullptr)
    {
        return;
    }
    const RECT none{0, 0, 0, 0};
    // The rectangle is empty for now; PlaceChatBox sets the real one, and it needs the box to
    // exist.
    mChatEditBox = new CUIEditBox(nullptr, UI_CHAT_EDIT_BOX_ID, &none);
    mChatEditBox->mCaretAlways = 1;
    mChatEditBox->mMultiLine = 1;
    mChatEditBox->mNoOutline = 1;
    mChatEditBox->mMaxLength = UI_CHAT_MAX_LENGTH;
    PlaceChatBox();
}

void CUIManager::PlaceChatBox()
{
    const s32 line = mFonts->GetFont(0).mLineHeight;
    // The box spans the screen's width and its bottom two text lines: with a height of 600 and
    // lines of 16, it starts at 568.
    const RECT bottom{0, gScreenHeight - 2 * line, gScreenWidth, gScreenHeight};
    mChatEditBox->SetRect(&bottom);
}

bool CUIManager::HandleChatKey(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (mChatEditBox == nullptr)
    {
        return false;
    }
    // Only the key-down of Return counts as Enter; its WM_CHAR and WM_KEYUP are treated like other
    // keys.
    const bool enter = message == WM_KEYDOWN && wParam == VK_RETURN;
    // In mode 0 the box takes keys at once. In other modes a first Enter starts typing and a
    // second one sends, and between messages the keys go on to the focus and the hotkeys.
    if (mChatMode == 0 || mChatTyping)
    {
        if (!enter)
        {
            return mChatEditBox->OnKey(message, wParam, lParam);
        }
        if (gChatSendHook != nullptr)
        {
            // The hook must run before the text is cleared below. It is also called for an empty
            // entry.
            gChatSendHook(mChatEditBox->mText);
        }
        CWideString empty;
        mChatEditBox->SetText(&empty);
        mChatTyping = 0;
        return true;
    }
    if (enter)
    {
        mChatTyping = 1;
        CWideString empty;
        mChatEditBox->SetText(&empty);
        return true;
    }
    return false;
}

bool CUIManager::HandleKeyMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A popup shown over the focus (an error over a text entry) takes the keys: Enter closes
    // it instead of sending the entry again.
    CUIObject* focus = mFocus != nullptr && !IsUnderModalScreen(mFocus) ? mFocus : nullptr;
    if (focus != nullptr && focus->IsEnabled() && focus->OnKey(message, wParam, lParam))
    {
        return true;
    }
    // A box with the focus takes every key but Escape, which goes on to the hotkeys.
    if (message == WM_KEYDOWN &&
        (focus == nullptr || !IsEditBox(focus) || wParam == WPARAM(VK_ESCAPE)) &&
        DispatchHotkey(s32(wParam)))
    {
        return true;
    }
    // A key nobody took goes to the first usable box on screen, so typing works without clicking
    // the box first. WM_CHAR gets here too, as hotkeys match only WM_KEYDOWN.
    CUIObject* editBox = FindActiveEditBox();
    return editBox != nullptr && editBox->OnKey(message, wParam, lParam);
}

bool CUIManager::RunDragMachine(UINT message, s32 x, s32 y, bool* handled)
{
    *handled = false;
    // The outcome is in *handled; the return value is false on every path.
    if (mDragState == eUIDragIdle)
    {
        return false;
    }
    // Any other mouse message, such as a second button, abandons the drag and is then routed as
    // usual.
    if (message != WM_MOUSEMOVE && message != WM_LBUTTONUP)
    {
        mFocus = nullptr;
        mDragState = eUIDragIdle;
        return false;
    }
    if (mDragState == eUIDragArmed)
    {
        // Crossing the threshold only changes the state. mDragPoint keeps the press position, so
        // if a press at x 100 crosses at 110 and the next message is at 112, that message moves
        // the control by the full 12.
        if (std::abs(x - mDragPoint[0]) > UI_DRAG_THRESHOLD ||
            std::abs(y - mDragPoint[1]) > UI_DRAG_THRESHOLD)
        {
            mDragState = eUIDragRunning;
        }
    }
    else
    {
        const s32 dx = x - mDragPoint[0];
        const s32 dy = y - mDragPoint[1];
        if ((dx != 0 || dy != 0) && mFocus != nullptr)
        {
            mResizeDrag ? mFocus->ResizeBy(dx, dy) : mFocus->MoveBy(dx, dy);
            // The reference point follows the mouse, so each message applies only the distance
            // since the last one.
            mDragPoint[0] = x;
            mDragPoint[1] = y;
        }
    }
    if (message == WM_LBUTTONUP)
    {
        mFocus = nullptr;
        mDragState = eUIDragIdle;
    }
    *handled = true;
    return false;
}

void CUIManager::StartDragIfArmed(CUIObject* control, UINT message, s32 x, s32 y, bool* armed)
{
    *armed = false;
    if (control->mDragStrip == 0 || message != WM_LBUTTONDOWN)
    {
        return;
    }
    const s32 strip = control->mDragStrip;
    const s32 left = control->Left();
    const s32 top = control->Top();
    // With a strip of 16 on a control at (100, 50) sized 200 by 100, a press beyond x 284 and y
    // 134 resizes, and any other press above y 66 moves. The corner is tested first, so it wins
    // where the two areas overlap.
    if (y > top + control->Height() - strip && x > left + control->Width() - strip)
    {
        mResizeDrag = 1;
    }
    else if (y - top < strip)
    {
        mResizeDrag = 0;
    }
    else
    {
        return;
    }
    // Arming moves nothing yet, so a click without a real movement leaves the control in place.
    mDragState = eUIDragArmed;
    mFocus = control;
    mDragPoint[0] = x;
    mDragPoint[1] = y;
    *armed = true;
}

bool CUIManager::HandleMouseMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    const s32 x = GET_X_LPARAM(lParam);
    const s32 y = GET_Y_LPARAM(lParam);
    bool dragHandled = false;
    RunDragMachine(message, x, y, &dragHandled);
    if (!dragHandled)
    {
        // The focus is offered the message wherever the pointer is, ahead of the control beneath
        // it.
        if (mFocus != nullptr && mFocus->IsEnabled() &&
            mFocus->OnMouse(message, x, y, wParam, lParam))
        {
            return true;
        }
        CUIObject* under = ObjectAtPoint(POINT{x, y});
        if (under != nullptr && under->IsEnabled())
        {
            bool armed = false;
            StartDragIfArmed(under, message, x, y, &armed);
            // A press that arms a drag is withheld from the control's OnMouse.
            if (!armed && under->OnMouse(message, x, y, wParam, lParam))
            {
                return true;
            }
        }
        else if (message == WM_LBUTTONDOWN)
        {
            if (mFocus != nullptr)
            {
                mFocus->LoseFocus();
            }
            mFocus = nullptr;
        }
    }
    // The hover stays frozen while a drag is armed or running.
    if (mDragState == eUIDragIdle && message == WM_MOUSEMOVE)
    {
        UpdateHover(x, y);
    }
    return false;
}
