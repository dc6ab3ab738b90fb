// CUIObject: the base of every control on screen. Controls form trees, one per screen, whose
// roots the UI manager registers (ui_manager.h). A control holds its name and id, its place in
// the tree (parent, first child, next sibling: a new child goes to the front of its parent's
// list, so a younger sibling is updated, drawn and hit-tested first), its screen rectangle, its
// visible, enabled, hovered and focused flags, up to three tooltip lines, sounds, gamepad
// buttons, the commands of its UI file and the handler functions that see its events.
//
// Events: a TUIEvent starts at its source control, goes to the control's handler functions
// (newest first) and then to its HandleEvent, then the same at each parent up to the screen
// root; the first that answers true stops it. Commands ("ENABLE", "DISABLE", "PRESS") are the
// lines a button runs in file order when it is pressed.
//
// The UI definition files lay controls out on a 1024 x 768 reference screen; ScaleRectToScreen
// maps a rectangle to the back buffer's pixels.
#pragma once

#include "kernel/kernel_array.h"
#include "kernel/types.h"
#include "kernel/wide_string.h"
#include "platform/win32/messages.h"

class CParserTokens;
class CUIObject;

// The reference layout of the UI files.
constexpr s32 UI_REFERENCE_WIDTH = 1024;
constexpr s32 UI_REFERENCE_HEIGHT = 768;
// Characters of a control name, terminator excluded.
constexpr u32 UI_NAME_LENGTH = 31;
constexpr u32 UI_NAME_SIZE = UI_NAME_LENGTH + 1;
constexpr u32 UI_TOOLTIP_LINES = 3;
// Cursor indexes run from 0 to UI_CURSOR_MASK.
constexpr s32 UI_MAX_CURSORS = 32;
constexpr s32 UI_CURSOR_MASK = UI_MAX_CURSORS - 1;

enum eUIType : s32
{
    eUITypeObject,
    eUITypeButton,
    eUITypeEditBox,
    eUITypeIMEEditBox,
    eUITypeDisplay,
    eUITypeText,
    eUITypeGameView,
    eUITypeListBox,
    eUITypeSquadDisplay,
    eUITypeImage,
    eUITypeProgressBar,
    eUITypeMovieDisplay,
    eUITypeWheel,
    eUITypeLobby,
    eUITypeMax
};
// "OBJECT" to "LOBBY", then "MAX_TYPE".
extern const char* const gUITypeNames[eUITypeMax + 1];

enum eUICommand : s32
{
    eUICommandEnable,
    eUICommandDisable,
    eUICommandPress,
    eUICommandMax
};
// "ENABLE", "DISABLE", "PRESS", then "MAX_UI_COMMANDS".
extern const char* const gUICommandNames[eUICommandMax + 1];

// An event on its way from a control to the screen root.
struct TUIEvent
{
    u32 mSource; // id of the control that sent it
    s32 mArg;
    s32 mValue;
};

// A handler function of a control: true stops the event.
typedef bool (*TUIHandler)(TUIEvent* event);
// Called around a control's drawing: phase 0 before, 1 after.
typedef void (*TUIDrawHook)(CUIObject* control, s32 phase);

// One command line of a control; the control owns it and its tokens.
struct TUICommand
{
    eUICommand type;
    CParserTokens* tokens; // the whole line: command word, target name, option
    TUICommand* next;
};

class CUIObject
{
public:
    CUIObject(u32 id, CUIObject* parent);
    // Frees the commands, unlinks the control and deletes its children.
    virtual ~CUIObject();
    CUIObject(const CUIObject&) = delete;
    CUIObject& operator=(const CUIObject&) = delete;

    // The 35 operations after the destructor, in slot order.
    virtual void Update(bool active, bool ticked);
    virtual void Render(s32 unused);
    virtual s32 GetCursor();
    virtual void OnShow(s32 unused);
    virtual void OnHide();
    virtual void SetText(const CWideString* text);
    virtual bool HandleEvent(TUIEvent* event);
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    virtual bool OnKey(UINT message, WPARAM wParam, LPARAM lParam);
    virtual bool OnMouse(UINT message, s32 x, s32 y, WPARAM wParam, LPARAM lParam);
    virtual void GainFocus();
    virtual void LoseFocus();
    virtual void MouseEnter();
    virtual void MouseLeave();
    // A hotkey's press: the control sends its event up the tree as a press would.
    virtual void OnHotkey();
    virtual bool IsSelectable();
    // Null text: the control's own lines; font and width -1: the defaults; alpha -1: opaque.
    virtual void DrawTooltip(s32 x, s32 y, const CWideString* text, s32 font, const RECT* bounds,
                             s32 width, s32 alpha);
    virtual void SetString(const CWideString& text, u32 line);
    virtual void SetColour(u32 colour, u32 line);
    virtual void SetLineStyle(s32 offset, s32 font, u32 line);
    virtual bool HitTest(s32 x, s32 y);
    virtual void SetEnabled(bool enabled, bool recursive);
    virtual bool IsEnabled();
    virtual void SetVisible(bool visible, bool recursive);
    virtual bool IsVisible();
    virtual void Spare(s32 unused);
    virtual void ValidateCommands();
    virtual void Press(s32 argument);
    virtual s32 Width();
    virtual s32 Height();
    virtual s32 Left();
    virtual s32 Top();
    virtual void MoveBy(s32 dx, s32 dy);
    virtual void ResizeBy(s32 dx, s32 dy);
    virtual void SetRect(const RECT* rect);

    // Every field to its construction value.
    void Init(u32 id);
    // At most UI_NAME_LENGTH characters; null empties the name.
    void SetName(const char* name);
    static bool IsNamed(const CUIObject* control, const char* name);
    // This control or the first match of a pre-order walk of its children.
    CUIObject* FindObject(const char* name);
    CUIObject* FindById(u32 id);
    void Unlink();
    void AddHandler(TUIHandler handler);
    // Removes every entry of the function.
    void RemoveHandler(TUIHandler handler);
    // Appends a command at the end of the list; the control takes the tokens.
    void AddCommand(eUICommand type, CParserTokens* tokens);
    static void SendEvent(CUIObject* control, TUIEvent* event);
    static void RunCommands(CUIObject* control);
    // The hide-with-gamepad flag is set and a pad is in use.
    bool IsHiddenByGamepad() const;
    // The gamepad selection may land on the control (a button's "GAMEPADSELECTABLE").
    bool IsPadSelectable() const { return mGamepadSelectable != 0; }

    s32 mDragStrip;
    u8 mVisible;
    u8 mHovered;
    u8 mFocused;
    u8 mHideWithGamepad;
    s32 mGamepadButton;
    s32 mGamepadButton2;
    eUIType mType;
    s32 mHotkey;  // the virtual key that triggers OnHotkey; 0 none
    s32 mHotkey2; // a key that triggers it when no control takes that key as its first
    u32 mUserValue;
    u8 mEnabled;
    RECT mRect;
    char mName[UI_NAME_SIZE];
    TUICommand* mCommands;
    s32 mCursor;
    u32 mLineColours[UI_TOOLTIP_LINES];
    CWideString mLines[UI_TOOLTIP_LINES];
    s32 mLineOffsets[UI_TOOLTIP_LINES];
    s32 mLineFonts[UI_TOOLTIP_LINES];
    s32 mPressSound;
    s32 mFocusSound;
    TUIDrawHook mDrawHook;
    CUIObject* mParent;
    CUIObject* mFirstChild;
    CUIObject* mNextSibling;
    u32 mId;
    KernelArray<TUIHandler> mHandlers; // newest last
    u8 mGamepadSelectable;

private:
    void FreeCommands();
};

// Scales a rectangle of the reference layout to the back buffer; null scales the control's own.
void ScaleRectToScreen(RECT* rect, CUIObject* control);
// Moves a rectangle by (dx, dy), keeping its size.
void MoveRect(RECT* rect, s32 dx, s32 dy);

// The command of a command word, any case; eUICommandMax when there is none.
eUICommand FindUICommand(const char* word);
// The type of a type name, any case; eUITypeMax when there is none.
eUIType FindUIType(const char* name);
