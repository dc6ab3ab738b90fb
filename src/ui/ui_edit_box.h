// CUIEditBox: a one-field text entry. Typed characters arrive as WM_CHAR messages, one UTF-16
// unit each (the window stand-in turns text input, dead keys and input methods included, into
// them); Backspace erases the last character, Tab moves the focus to the next box of a chain,
// Enter runs the box's commands (so a "PRESS" line submits the field); Escape is left to the
// screen's hotkeys (a dialog's Cancel). A box takes typing even
// without the focus when it is the first usable one on screen (ui_manager.h). It can hold at
// most a number of characters, show stars in place of a password, wrap over several lines and
// blink its caret, an underscore after the text, 15 UI ticks on and 15 off.
//
// A character outside the basic plane comes as two units, a surrogate pair: the first is held
// until the second arrives and the two go in together, or not at all when they would not fit;
// Backspace erases a pair whole. The text therefore never holds half a character. A password
// box shows one star a character and nothing of its text ever reaches the log.
#pragma once

#include "ui/ui_object.h"

struct TUIControlSetup;

constexpr u32 UI_EDIT_BOX_DEFAULT_COLOUR = 0x00FFFFFF;
// The caret's period in UI ticks, and the ticks of it that it shows.
constexpr u32 UI_CARET_PERIOD = 30;
constexpr u32 UI_CARET_SHOWN = 15;
// Where the text starts inside the box.
constexpr s32 UI_EDIT_BOX_TEXT_INSET = 4;
// DT_WORDBREAK for a multi-line box, else DT_VCENTER | DT_SINGLELINE.
constexpr UINT UI_EDIT_BOX_MULTI_LINE_FORMAT = 0x10;
constexpr UINT UI_EDIT_BOX_SINGLE_LINE_FORMAT = 0x24;

class CUIEditBox : public CUIObject
{
public:
    CUIEditBox(CUIObject* parent, u32 id, const RECT* rect);
    ~CUIEditBox() override;

    void Render(s32 unused) override;
    // Copies the text, without applying the maximum length.
    void SetText(const CWideString* text) override;
    bool OnKey(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool OnMouse(UINT message, s32 x, s32 y, WPARAM wParam, LPARAM lParam) override;
    bool IsSelectable() override { return true; }

    // What the box shows: the text or its stars, and the caret when it blinks on.
    void ShownText(CWideString* out) const;
    static CUIObject* FromFile(TUIControlSetup& setup);

    u8 mPassword;
    CUIEditBox* mNextBox;
    CWideString mText;
    s32 mMaxLength; // characters (UTF-16 units); 0: no limit
    u32 mColour;
    s32 mFont;
    u8 mNoOutline;
    u8 mCaretAlways;
    u8 mMultiLine;

private:
    void TypeUnit(char16_t unit);
    void Append(const char16_t* units, u32 count);
    void Backspace();
    void Changed();

    // The first unit of a surrogate pair, until its second arrives; 0 when none is held.
    char16_t mPendingHigh;
};
