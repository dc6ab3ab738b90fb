// CUICredits: the credits, one full-screen control that is its own screen "CREDITS" (level 4,
// modal). Over the title screen's background it shows the credit lines "IDS_CREDITS0",
// "IDS_CREDITS1", ... page by page: a line whose text begins with '#' ends a page and is not
// shown, and the lines end at the first number without a text. Every 256 UI ticks a new page
// starts; its lines slide in over 25 ticks (even lines from the left, odd ones from the right),
// stay, and slide out the other way. A click (either button's release), Space, Escape or a page
// without any line closes the screen.
#pragma once

#include "kernel/types.h"
#include "ui/ui_object.h"

class CVTexture;

constexpr u32 CREDITS_ID = 49534;
constexpr s32 CREDITS_LEVEL = 4;
constexpr const char* CREDITS_SCREEN = "CREDITS";
constexpr const char* CREDITS_LINE_FORMAT = "IDS_CREDITS%d";
constexpr const char* CREDITS_BACKGROUND = "DATA\\UI\\TEXTURES\\titlescreen_background.TGA";
constexpr const char* CREDITS_FONT = "SmoothFont";
// A credit line with this first character ends its page.
constexpr char16_t CREDITS_PAGE_BREAK = u'#';
// The page phase (the tick counter's low byte) at which a new page is read.
constexpr u32 CREDITS_PAGE_START_PHASE = 2;
constexpr u32 CREDITS_PHASE_MASK = 0xff;

class CUICredits : public CUIObject
{
public:
    CUICredits(u32 id, CUIObject* parent);
    ~CUICredits() override;

    void Update(bool active, bool ticked) override;
    void Render(s32 unused) override;
    void OnShow(s32 unused) override;
    bool OnMouse(UINT message, s32 x, s32 y, WPARAM wParam, LPARAM lParam) override;
    bool IsSelectable() override { return true; }

    // The lines' horizontal offset at a page phase, in 1024ths of the screen width.
    static s32 PhaseOffset(u32 phase);
    // Where line i of the page stands (the centre, in 1024ths of the width) at a page phase.
    static s32 LineCentre(u32 phase, s32 line);

    u32 mTickCount; // UI ticks since shown; the low byte is the page phase
    s32 mNextLine;
    s32 mFirstLine; // -1 before the first page
    s32 mLineCount;
    CVTexture* mBackground;

private:
    void StartPage();
    void Close();
};

// Makes the credits screen and adds it to the UI manager (the game object does, at start-up).
CUICredits* CreateCreditsScreen();
