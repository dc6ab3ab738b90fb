// CUIProgressBar: a framed bar filled to a value from 0 to 100, with a caption over it. A click
// on the bar area reports the value under the mouse as an event {id, 0, value} (the screen's
// handler sets the bar; the bar never changes its own value), and a UI particle effect can
// follow the end of the fill: each of its emitters' two points stands at the fill's end (FX
// point 1) or at the bar's left end (any other point). A bar area without width takes no
// clicks.
#pragma once

#include "ui/ui_object.h"

class CVTexture;
struct TUIControlSetup;

constexpr s32 UI_PROGRESS_MAX = 100;
constexpr s32 UI_PROGRESS_FRAME_CORNER = 8;
// The emitter point that stands at the end of the fill; the others stand at the bar's left.
constexpr u32 UI_PROGRESS_FILL_POINT = 1;
// Depth of the effect's points in the UI scene.
constexpr float UI_PROGRESS_EFFECT_DEPTH = 0.1f;

class CUIProgressBar : public CUIObject
{
public:
    CUIProgressBar(CUIObject* parent, u32 id, const RECT* rect, const char* background);
    ~CUIProgressBar() override;

    void Render(s32 unused) override;
    void SetText(const CWideString* text) override;
    bool OnMouse(UINT message, s32 x, s32 y, WPARAM wParam, LPARAM lParam) override;
    bool IsSelectable() override { return true; }

    // Attaches, replaces or (with -1) removes the UI effect following the bar.
    void SetEffect(s32 definition);
    // The right edge of the fill.
    s32 FillRight() const;
    static CUIObject* FromFile(TUIControlSetup& setup);

    s32 mBarLeft;
    s32 mBarTop;
    s32 mBarWidth; // a width, not a right edge
    s32 mBarBottom;
    CVTexture* mBackground;
    CVTexture* mBarTexture;
    CWideString mText;
    s32 mValue;
    s32 mFont;
    s32 mEffectDefinition;
    s32 mRunningEffect;

private:
    void PlaceEffect();
};
