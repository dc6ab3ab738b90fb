// The credits screen: the pages of credit lines read from the string store as the UI clock
// ticks, and their slide across the title screen's background.
#include "frontend/credits.h"

#include "engine/texture.h"
#include "engine/texture_cache.h"
#include "kernel/shell_state.h"
#include "kernel/string_store.h"
#include "platform/gdi/gdi.h"
#include "platform/win32/messages.h"
#include "ui/font_manager.h"
#include "ui/ui_manager.h"

#include <algorithm>
#include <cstdio>

namespace
{
// Plays the credits page by page from a tick counter. Update advances the counter and at one phase
// of each cycle calls StartPage, which finds the range of string-store lines that form the next
// page. Render keeps no positions of its own: it works out each line's place from the current
// phase, so the slide follows the ticks and not the frame rate. OnShow resets the counter and the
// page range, and the credits close on a key, a mouse click or a page without lines.
constexpr u32 WHITE = 0xffffffff;
constexpr u32 CREDITS_FLAGS = UI_SCREEN_MODAL;
// The slide: in from phase 2 over 25 ticks, still from 28, out from 190, gone from 216.
constexpr u32 SLIDE_IN_END = 28;
constexpr u32 SLIDE_OUT_START = 190;
constexpr u32 SLIDE_OUT_END = 216;
constexpr s32 SLIDE_STEP = 32;
// 25 steps of 32 make 800, so a line that starts 800 to the side arrives exactly at the centre.
constexpr s32 SLIDE_IN_FROM = -800;
constexpr s32 OFF_SCREEN = 20000;
constexpr s32 REFERENCE_CENTRE = UI_REFERENCE_WIDTH / 2;
// The first line's top and the line spacing on the 768-line reference screen.
constexpr s32 FIRST_LINE_TOP = 160;
constexpr s32 LINE_SPACING = 50;
constexpr u32 LINE_TAG_SIZE = 32;

void LineTag(s32 line, char* tag)
{
    snprintf(tag, LINE_TAG_SIZE, CREDITS_LINE_FORMAT, line);
}
} // namespace

CUICredits::CUICredits(u32 id, CUIObject* parent)
    : CUIObject(id, parent), mTickCount(0), mNextLine(0), mFirstLine(-1), mLineCount(0),
      mBackground(nullptr)
{
    mBackground = GetTexture(CREDITS_BACKGROUND, 0, -1, false);
    const RECT screen{0, 0, gScreenWidth, gScreenHeight};
    SetRect(&screen);
}

CUICredits::~CUICredits() = default;

// Starts over from the first line on each showing. With mLineCount at 0, Render draws only the
// background until the first page starts.
void CUICredits::OnShow(s32)
{
    mTickCount = 0;
    mNextLine = 0;
    mFirstLine = -1;
    mLineCount = 0;
}

void CUICredits::Close()
{
    if (gUIManager != nullptr)
    {
        gUIManager->HideScreenById(s32(mId));
    }
}

// Reacts to the release of either button, and reports every mouse message as handled.
bool CUICredits::OnMouse(UINT message, s32, s32, WPARAM, LPARAM)
{
    if (message == WM_LBUTTONUP || message == WM_RBUTTONUP)
    {
        Close();
    }
    return true;
}

// A page runs from the next line up to a '#' line or the end of the lines; a page without a
// line ends the credits.
void CUICredits::StartPage()
{
    mFirstLine = mNextLine;
    mLineCount = 0;
    for (;;)
    {
        char tag[LINE_TAG_SIZE];
        LineTag(mNextLine++, tag);
        TStringEntry* entry = gStringStore != nullptr ? gStringStore->FindEntry(tag) : nullptr;
        if (entry == nullptr)
        {
            if (mLineCount == 0)
            {
                Close();
            }
            return;
        }
        if (gStringStore->GetString(tag)[0] == CREDITS_PAGE_BREAK)
        {
            return;
        }
        ++mLineCount;
    }
}

void CUICredits::Update(bool, bool ticked)
{
    // Both keys are read before either press is cleared, since clearing first would lose it.
    const bool space = gKeys[VK_SPACE].pressed != 0;
    const bool escape = gKeys[VK_ESCAPE].pressed != 0;
    gKeys[VK_SPACE].pressed = 0;
    if (!space)
    {
        gKeys[VK_ESCAPE].pressed = 0;
    }
    if (space || escape)
    {
        Close();
    }
    // Keys are looked at on every call, but the phase moves only when the UI clock has ticked.
    if (!ticked)
    {
        return;
    }
    ++mTickCount;
    // The mask wraps the counter into a repeating cycle, so this matches once per cycle, just as
    // the slide in begins.
    if ((mTickCount & CREDITS_PHASE_MASK) == CREDITS_PAGE_START_PHASE)
    {
        StartPage();
    }
}

// Gives the sideways offset from the centre in reference units. Phase 2 gives -800, phase 15 gives
// 32 * 13 - 800 = -384 and phase 27 gives 0. On the way out, phase 200 gives 320.
s32 CUICredits::PhaseOffset(u32 phase)
{
    if (phase < CREDITS_PAGE_START_PHASE)
    {
        return -OFF_SCREEN;
    }
    if (phase < SLIDE_IN_END)
    {
        return SLIDE_STEP * s32(phase - CREDITS_PAGE_START_PHASE) + SLIDE_IN_FROM;
    }
    if (phase < SLIDE_OUT_START)
    {
        return 0;
    }
    if (phase < SLIDE_OUT_END)
    {
        return SLIDE_STEP * s32(phase - SLIDE_OUT_START);
    }
    return OFF_SCREEN;
}

// Odd lines are mirrored about the centre, so neighbouring lines come in from opposite sides. At
// offset -800 an even line stands 800 left of the centre and an odd one 800 right; at offset 0
// both are centred.
s32 CUICredits::LineCentre(u32 phase, s32 line)
{
    const s32 x = REFERENCE_CENTRE + PhaseOffset(phase);
    return (line & 1) != 0 ? UI_REFERENCE_WIDTH - x : x;
}

void CUICredits::Render(s32)
{
    if (gUIManager == nullptr)
    {
        return;
    }
    const s32 width = gScreenWidth;
    const s32 height = gScreenHeight;
    const RECT screen{0, 0, width, height};
    if (mBackground != nullptr)
    {
        gUIManager->DrawSprite(mBackground, &screen, WHITE, 0.0f, 0.0f, 1.0f, 1.0f, false, 0.0f,
                               false);
    }
    if (gStringStore == nullptr || gUIManager->mFonts == nullptr || mLineCount <= 0)
    {
        return;
    }
    // A negative result from FindFont falls back to font 0.
    const s32 font = std::max(0, gUIManager->mFonts->FindFont(CREDITS_FONT));
    const u32 phase = mTickCount & CREDITS_PHASE_MASK;
    for (s32 i = 0; i < mLineCount; ++i)
    {
        char tag[LINE_TAG_SIZE];
        LineTag(mFirstLine + i, tag);
        CWideString text;
        text.Set(gStringStore->GetString(tag));
        RECT size{0, 0, 0, 0};
        // DT_CALCRECT only measures; the width is needed to centre the line before it is drawn.
        gUIManager->MeasureText(DT_CALCRECT | DT_SINGLELINE, &text, &size, font);
        const s32 textWidth = size.right - size.left;
        // Multiplies before dividing, because the integer division would otherwise lose the
        // fraction. Half the text width then turns the centre into a left edge.
        const s32 left = width * LineCentre(phase, i) / UI_REFERENCE_WIDTH - textWidth / 2;
        const s32 top = height * FIRST_LINE_TOP / UI_REFERENCE_HEIGHT +
                        i * (height * LINE_SPACING / UI_REFERENCE_HEIGHT);
        const RECT place{left, top, left + textWidth, top + (size.bottom - size.top)};
        gUIManager->DrawTextD3D(font, &text, &place, DT_SINGLELINE | DT_NOCLIP, WHITE);
    }
}

// gUIManager must exist by now, as it is used without a test. The screen is named before it is
// added.
CUICredits* CreateCreditsScreen()
{
    CUICredits* credits = new CUICredits(CREDITS_ID, nullptr);
    credits->SetName(CREDITS_SCREEN);
    gUIManager->AddScreen(credits, CREDITS_LEVEL, CREDITS_FLAGS);
    return credits;
}
