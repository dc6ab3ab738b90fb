// The edit box: its typing, its mouse and its drawing through the GDI text path.
#include "ui/ui_edit_box.h"

#include "kernel/shell_state.h"
#include "platform/win32/window.h"
#include "ui/ui_loader.h"
#include "ui/ui_manager.h"

namespace
{
// Edits a line or block of UTF-16 text and draws it with an optional caret, password stars and
// outline. OnKey sends WM_CHAR units through TypeUnit to Append and key presses to Backspace, the
// next box or the commands; each edit that changes the text ends in Changed, which sends an event
// up the tree. Surrogate pairs are handled as one character throughout, with mPendingHigh holding
// a first half until its second arrives. Render draws what ShownText makes of the text and never
// alters the text itself.
constexpr char16_t FIRST_PRINTABLE = 0x20;
constexpr char16_t HIGH_SURROGATE_FIRST = 0xD800;
constexpr char16_t LOW_SURROGATE_FIRST = 0xDC00;
constexpr char16_t SURROGATE_END = 0xE000;
constexpr char16_t PASSWORD_STAR = u'*';
constexpr char16_t CARET = u'_';
constexpr u32 OPAQUE = 0xFF000000;
constexpr UINT WM_LBUTTONDBLCLK_ = 0x0203;

bool IsHighSurrogate(char16_t unit)
{
    return unit >= HIGH_SURROGATE_FIRST && unit < LOW_SURROGATE_FIRST;
}

bool IsLowSurrogate(char16_t unit)
{
    return unit >= LOW_SURROGATE_FIRST && unit < SURROGATE_END;
}
} // namespace

CUIEditBox::CUIEditBox(CUIObject* parent, u32 id, const RECT* rect) : CUIObject(id, parent)
{
    RECT scaled = *rect;
    ScaleRectToScreen(&scaled, nullptr);
    SetRect(&scaled);
    mPassword = 0;
    mNextBox = nullptr;
    // Zero means no limit; see Append.
    mMaxLength = 0;
    mColour = UI_EDIT_BOX_DEFAULT_COLOUR;
    mFont = 0;
    mNoOutline = mCaretAlways = mMultiLine = 0;
    mPendingHigh = 0;
    mType = eUITypeEditBox;
}

CUIEditBox::~CUIEditBox() = default;

CUIObject* CUIEditBox::FromFile(TUIControlSetup& setup)
{
    const RECT rect{setup.x, setup.y, setup.x + setup.width, setup.y + setup.height};
    CUIEditBox* box = new CUIEditBox(setup.parent, setup.id, &rect);
    box->mFont = setup.font;
    box->mColour = setup.colour;
    return box;
}

void CUIEditBox::SetText(const CWideString* text)
{
    // A half typed before the replacement must not join a unit typed after it. Setting the text
    // this way sends no change event.
    mPendingHigh = 0;
    if (text != nullptr)
    {
        mText.Assign(*text);
    }
    else
    {
        mText.Clear();
    }
}

void CUIEditBox::Changed()
{
    TUIEvent event{mId, 0, 0};
    SendEvent(this, &event);
}

void CUIEditBox::Append(const char16_t* units, u32 count)
{
    // The limit counts UTF-16 units, so a pair uses two. With a limit of 5 and 4 units present, a
    // pair would make 6 and is refused whole, without an event, so it is never split.
    if (mMaxLength != 0 && mText.mLength + count > u32(mMaxLength))
    {
        return;
    }
    // Room for a pair and the terminator; a single unit leaves the second slot 0.
    char16_t text[3] = {units[0], count > 1 ? units[1] : char16_t(0), 0};
    mText.Append(text);
    Changed();
}

void CUIEditBox::TypeUnit(char16_t unit)
{
    // A character above U+FFFF comes as two messages: U+1F600 arrives as 0xD83D, then 0xDE00. The
    // first half waits here, and a second high half replaces it.
    if (IsHighSurrogate(unit))
    {
        mPendingHigh = unit;
        return;
    }
    if (IsLowSurrogate(unit))
    {
        // Half a pair with nothing before it is not a character.
        if (mPendingHigh != 0)
        {
            const char16_t pair[2] = {mPendingHigh, unit};
            mPendingHigh = 0;
            Append(pair, 2);
        }
        return;
    }
    // An ordinary unit drops an unfinished pair. Control codes below 0x20, such as those
    // Backspace, Tab and Enter also send as WM_CHAR, are not inserted; OnKey acts on their
    // WM_KEYDOWN.
    mPendingHigh = 0;
    if (unit >= FIRST_PRINTABLE)
    {
        Append(&unit, 1);
    }
}

void CUIEditBox::Backspace()
{
    mPendingHigh = 0;
    if (mText.IsEmpty())
    {
        return;
    }
    // A pair is removed as a whole, since erasing only its low half would leave an invalid lone
    // surrogate.
    u32 count = 1;
    if (mText.mLength >= 2 && IsLowSurrogate(mText.mText[mText.mLength - 1]) &&
        IsHighSurrogate(mText.mText[mText.mLength - 2]))
    {
        count = 2;
    }
    mText.Erase(mText.mLength - count, count);
    Changed();
}

bool CUIEditBox::OnKey(UINT message, WPARAM wParam, LPARAM)
{
    // Escape types nothing: it stays with the screen (a dialog's Cancel).
    if (wParam == WPARAM(VK_ESCAPE) && (message == WM_KEYDOWN || message == WM_KEYUP))
    {
        return false;
    }
    if (message == WM_KEYDOWN)
    {
        switch (wParam)
        {
        case VK_BACK:
            Backspace();
            break;
        case VK_TAB:
            // The focus moves only to a visible next box; otherwise Tab does nothing but is still
            // consumed.
            if (mNextBox != nullptr && mNextBox->IsVisible() && gUIManager != nullptr)
            {
                gUIManager->SetFocus(mNextBox);
            }
            break;
        case VK_RETURN:
            RunCommands(this);
            break;
        default:
            break;
        }
    }
    else if (message == WM_CHAR)
    {
        TypeUnit(char16_t(wParam));
    }
    // Everything except Escape counts as handled, even keys that change nothing, so typing in the
    // box does not also trigger something else.
    return true;
}

bool CUIEditBox::OnMouse(UINT message, s32 x, s32 y, WPARAM, LPARAM)
{
    if (!IsEnabled() || !IsVisible())
    {
        return false;
    }
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK_)
    {
        if (gUIManager != nullptr && gUIManager->mFocus != this)
        {
            gUIManager->SetFocus(this);
        }
        if (HitTest(x, y))
        {
            SetCapture(gMainWindow);
            return true;
        }
        return false;
    }
    if (message == WM_LBUTTONUP)
    {
        // Ends the capture taken on the press. The release is still reported as not handled.
        ReleaseCapture();
    }
    return false;
}

void CUIEditBox::ShownText(CWideString* out) const
{
    out->Assign(mText);
    if (mPassword)
    {
        // One star a character: a pair is one.
        CWideString stars;
        for (u32 i = 0; i < mText.mLength; ++i)
        {
            // Skipping low halves counts each pair once: a letter followed by a pair is three
            // units but two stars.
            if (!IsLowSurrogate(mText.mText[i]))
            {
                const char16_t star[2] = {PASSWORD_STAR, 0};
                stars.Append(star);
            }
        }
        out->Assign(stars);
    }
    // The caret is shown for the first UI_CARET_SHOWN ticks of every UI_CARET_PERIOD. It is added
    // after the stars, so it is not masked in a password box.
    const u32 ticks = gUIManager != nullptr ? gUIManager->mTickCount : 0;
    if ((mFocused || mCaretAlways) && ticks % UI_CARET_PERIOD < UI_CARET_SHOWN)
    {
        const char16_t caret[2] = {CARET, 0};
        out->Append(caret);
    }
    // Gives the drawing code an empty string instead of a null pointer when there is no text and
    // no caret.
    if (out->mText == nullptr)
    {
        out->Set(u"");
    }
}

void CUIEditBox::Render(s32)
{
    if (!IsVisible() || IsHiddenByGamepad() || gUIManager == nullptr)
    {
        return;
    }
    CWideString shown;
    ShownText(&shown);
    RECT area{mRect.left + UI_EDIT_BOX_TEXT_INSET, mRect.top, mRect.right, mRect.bottom};
    const UINT format = mMultiLine ? UI_EDIT_BOX_MULTI_LINE_FORMAT : UI_EDIT_BOX_SINGLE_LINE_FORMAT;
    // The text is rendered in the default colour, and the box's own colour is applied when the
    // surface is drawn, with its alpha forced to opaque.
    gUIManager->RenderTextToSurface(&area, mFont, &shown, format, UI_EDIT_BOX_DEFAULT_COLOUR, 0);
    // Built again from mRect because area was passed by a non-const pointer, so a change made to
    // it there cannot shift the drawing.
    const RECT region{mRect.left + UI_EDIT_BOX_TEXT_INSET, mRect.top, mRect.right, mRect.bottom};
    gUIManager->DrawTextSurface(region.left, region.top, &region, true, mColour | OPAQUE, 1.0f);
    if (!mNoOutline)
    {
        gUIManager->DrawOutline(&mRect);
    }
}
