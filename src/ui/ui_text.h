// CUIText: a block of word-wrapped text over an optional background picture. The text is
// rendered once with GDI into an 8-bit coverage image (ui_manager.h) and drawn from it, tinted,
// every frame: changing it is costly, showing it cheap. A text that begins with a picture name
// in braces ("{PORTRAIT}Hello") shows that picture, from "DATA\UI\TEXTURES", as its background
// until the text changes; the background then returns to the default one ("FILE").
//
// With "VCENTER" the block of lines stands in the middle of its rectangle, as a dialog's
// question does.
//
// In box mode the text is drawn as a tooltip-style box that sizes itself, at the text
// rectangle's top-left corner, or hanging from its bottom-right corner when anchored; the
// control's rectangle then follows the box drawn.
#pragma once

#include "ui/ui_object.h"

class CVTexture;
struct TUIControlSetup;
struct TUITextImage;

// DT_CENTER and DT_WORDBREAK of the text image.
constexpr UINT UI_TEXT_CENTRED_FORMAT = 0x01;
constexpr UINT UI_TEXT_WRAP_FORMAT = 0x10;
constexpr u32 UI_TEXT_DEFAULT_COLOUR = 0x00FFFFFF;
constexpr s32 UI_TEXT_OPAQUE = 255;
// An anchored box ends this far right of the text rectangle.
constexpr s32 UI_TEXT_BOX_ANCHOR_MARGIN = 8;

class CUIText : public CUIObject
{
public:
    CUIText(CUIObject* parent, u32 id, const RECT* rect);
    ~CUIText() override;

    void Render(s32 unused) override;
    void SetText(const CWideString* text) override;
    // The lines move with the control.
    void MoveBy(s32 dx, s32 dy) override;

    // Copies and scales the rectangle, makes it the text rectangle too, and the defaults.
    void Init(const RECT* rect);
    // With a name: that background (and the default too when makeDefault); without: clears
    // both when makeDefault, else the background returns to the default.
    void SetBackground(const char* name, bool makeDefault);
    void RebuildImage();
    static CUIObject* FromFile(TUIControlSetup& setup);

    RECT mTextRect;
    CWideString mText;
    s32 mFont;
    u32 mColour;
    u32 mBorderColour;
    s32 mAlpha;
    CVTexture* mBackground;
    CVTexture* mDefaultBackground;
    TUITextImage* mTextImage;
    u8 mCentred;
    u8 mVCentred;  // "VCENTER": the block of lines stands in the middle of the text rectangle
    s32 mTextDrop; // how far down the lines are drawn for that
    u8 mBoxMode;
    u8 mBoxAnchored;

private:
    void RenderBox();
};

// The text after a "{...}" prefix, or the text itself when it has none.
const char16_t* SkipColourCode(const char16_t* text);
