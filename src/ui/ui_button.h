// CUIButton: the control that takes presses. It draws a cell of its 2 x 2 state sheet (normal,
// hover, pressed, disabled), an optional animated highlight behind it while hovered or pressed,
// a centred caption that can pulse, and, while a pad is in use, the icon of its gamepad
// button. A press comes from the mouse (released over the button), from its gamepad buttons,
// from its hotkeys or, for a "Start" button, from the Escape key; it runs the button's commands,
// plays its sound and sends {id, argument, 0} up the tree.
#pragma once

#include "ui/ui_object.h"

class CVTexture;
struct TUIControlSetup;

// The default highlight, "DATA\\UI\\TEXTURES\\BUTTON_HI.TGA": looked up by its name in the UI's
// texture folder, which is current while the UI files load (the whole path would be looked for
// inside that folder again).
constexpr const char* UI_BUTTON_HIGHLIGHT_TEXTURE = "BUTTON_HI.TGA";
// The ring drawn round the button the pad has selected, the reference pixels it stands out of
// the button by, and the corner of its nine-part frame.
constexpr const char* UI_BUTTON_SELECTION_TEXTURE = "BUTTON_SEL.TGA";
constexpr s32 UI_BUTTON_SELECTION_MARGIN = 6;
constexpr s32 UI_BUTTON_SELECTION_CORNER = 14;
constexpr float UI_BUTTON_DEFAULT_HIGHLIGHT_SIZE = 2.0f;
constexpr float UI_BUTTON_HIGHLIGHT_TURN = 1.5f; // degrees per UI tick at spin 1
// DT_CENTER | DT_VCENTER | DT_NOCLIP
constexpr u32 UI_BUTTON_TEXT_FORMAT = 0x105;
// Side of the gamepad icon in reference pixels.
constexpr s32 UI_PAD_ICON_SIZE = 32;

class CUIButton : public CUIObject
{
public:
    CUIButton(CUIObject* parent, u32 id, s32 x, s32 y, s32 width, s32 height, const char* texture);
    ~CUIButton() override;

    void Update(bool active, bool ticked) override;
    void Render(s32 unused) override;
    void OnShow(s32 unused) override;
    void SetText(const CWideString* text) override;
    bool OnMouse(UINT message, s32 x, s32 y, WPARAM wParam, LPARAM lParam) override;
    bool IsSelectable() override { return true; }
    // Presses the button.
    void OnHotkey() override;
    void Press(s32 argument) override;

    void LoadTexture(const char* name);
    // The ring round the button while the pad has it selected.
    void DrawSelectionRing();
    void FollowParent();
    // The highlight's cell for the counter: left, top, right, bottom texture coordinates.
    void HighlightCell(float* u0, float* v0, float* u1, float* v1) const;
    // Builds a button from its UI file chunk.
    static CUIObject* FromFile(TUIControlSetup& setup);

    CVTexture* mHighlightTexture;
    CVTexture* mSelectionTexture;
    u32 mHighlightColour;
    s32 mHighlightFrames;
    float mHighlightSize;
    float mHighlightSpin;
    s32 mHighlightCounter;
    s32 mFollowX;
    s32 mFollowY;
    u8 mHighlightAdditive;
    u8 mHighlightAlways;
    u8 mFollow;
    u8 mFlashing;
    CVTexture* mTexture;
    CWideString mText;
    s32 mFont;
    u32 mTextColour;
    u8 mHeld;
    u8 mSelected;
    u8 mGreyed;
};
