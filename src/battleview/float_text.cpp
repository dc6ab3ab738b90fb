// The battle's floating messages: where each one stands over its life, and their drawing through
// the UI manager's text surface.
#include "battleview/float_text.h"

#include "battleview/battle_display.h"

#include "kernel/shell_state.h"
#include "platform/d3d9/d3d9.h"
#include "platform/gdi/gdi.h"
#include "ui/ui_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Ages in seconds at which each phase ends, each sum built on the one before: pop 0.5, hold 2.0,
// slide 2.6, list and tail together 15.6. UpdateForScreen picks the first end above a text's age,
// so these must stay in rising order.
constexpr float POP_END = FLOAT_TEXT_POP;
constexpr float HOLD_END = POP_END + FLOAT_TEXT_HOLD;
constexpr float SLIDE_END = HOLD_END + FLOAT_TEXT_SLIDE;
constexpr float LIST_END =
    POP_END + FLOAT_TEXT_HOLD + FLOAT_TEXT_SLIDE + FLOAT_TEXT_LIST + FLOAT_TEXT_TAIL;
// The arc is five sixths of pi. The sine peaks at age 0.3 (scale 3) and is 0.5 at age 0.5, so the
// pop ends at 1 + 2 * 0.5 = 2, equal to HOLD_SCALE, and the hold starts without a jump.
constexpr float POP_ARC = 2.6179938f; // the sine's arc: the scale rises to 3 and settles at 2
constexpr float HOLD_SCALE = 2.0f;
constexpr float MIN_LIST_X = 2.0f;
constexpr u32 WHITE_TEXT = 0x00ffffff;
} // namespace

CFloatText::CFloatText() : mItems(), mCount(0) {}

// Slot 0 is the newest text, so the array stays in order of age; the expiry test in
// UpdateForScreen relies on this.
void CFloatText::Add(const CWideString* text, u32 font, bool transient, u32 colour)
{
    // Shifts all slots whatever the count; with 16 texts held, the one in slot 15 is overwritten.
    memmove(&mItems[1], &mItems[0], sizeof(SFloatTextItem) * (MAX_FLOAT_TEXTS - 1));
    mCount = mCount < MAX_FLOAT_TEXTS ? mCount + 1 : MAX_FLOAT_TEXTS;
    SFloatTextItem& item = mItems[0];
    // After the shift slot 0 still holds the previous newest text. Clearing it sets the age to 0
    // and also fills the text with zeros, which ends the string copied below.
    item = SFloatTextItem{};
    item.colour = colour != 0 || gUIManager == nullptr ? colour : gUIManager->mBattleMessageColour;
    const char16_t* from = text != nullptr ? text->GetText() : u"";
    u32 length = 0;
    // Stops at 127 characters, so the last one stays zero; a longer message is cut.
    while (length + 1 < FLOAT_TEXT_CHARS && from[length] != 0)
    {
        item.text[length] = from[length];
        ++length;
    }
    item.centring = 1.0f;
    item.scale = 1.0f;
    item.font = font;
    item.transient = transient ? 1 : 0;
    // Without fonts the width and height stay 0 and the text takes no room in either stack.
    if (gUIManager != nullptr && gUIManager->mFonts != nullptr)
    {
        CWideString copy;
        copy.Set(item.text);
        RECT rect{0, 0, 0, 0};
        gUIManager->MeasureText(DT_CALCRECT, &copy, &rect, s32(font));
        item.width = float(rect.right - rect.left);
        item.height = float(rect.bottom - rect.top);
    }
}

void CFloatText::Update(float dt)
{
    UpdateForScreen(dt, gScreenWidth, gScreenHeight);
}

// The centre stack grows down from a third of the screen, the list from the top; the oldest
// text is placed first.
void CFloatText::UpdateForScreen(float dt, s32 width, s32 height)
{
    float centreY = float(height / 3);
    float listY = 0.0f;
    // Goes from the oldest text to the newest, so each one is placed below the older ones already
    // counted in centreY or listY.
    for (s32 i = s32(mCount) - 1; i >= 0; --i)
    {
        SFloatTextItem& item = mItems[i];
        if (item.age < POP_END)
        {
            item.x = float(width) * 0.5f;
            // startY follows the centre position through pop and hold, so the slide starts from
            // wherever the text last stood.
            item.y = item.startY = centreY;
            item.scale = 1.0f + 2.0f * std::sin(item.age / FLOAT_TEXT_POP * POP_ARC);
            centreY += item.height * item.scale;
        }
        else if (item.age < HOLD_END)
        {
            item.y = item.startY = centreY;
            centreY += item.height * item.scale;
            item.scale = HOLD_SCALE;
        }
        else if (item.age < SLIDE_END)
        {
            // f runs from 0 to 1 over the slide. At age 2.3 on a screen 1024 wide, f is 0.5: scale
            // 1.5, x 256, centring 0.5, and y halfway between startY and the next free list row.
            const float f = (item.age - HOLD_END) / FLOAT_TEXT_SLIDE;
            const float g = 1.0f - f;
            item.scale = HOLD_SCALE * g + f;
            item.x = std::max(float(width / 2) * g, MIN_LIST_X);
            item.y = item.startY * g + listY * f;
            item.centring = g;
        }
        else if (item.age < LIST_END)
        {
            // Just y is set here, so the column closes up when an older text goes; x, scale and
            // centring stay as the last slide step left them.
            item.y = listY;
            listY += item.height * item.scale;
        }
        // Ages advance after placing, so a new text gets its first position at age 0.
        item.age += dt;
    }
    // The last slot is the oldest, so it alone is tested; at most one text expires this way per
    // update.
    if (mCount > 0 && mItems[mCount - 1].age >= LIST_END)
    {
        --mCount;
    }
    // Runs after ageing, so a transient text goes in the same update in which it reaches 2.0
    // seconds and does not start to slide. The index stays put after a removal because the next
    // text has moved into that slot.
    for (u32 i = 0; i < mCount;)
    {
        if (mItems[i].transient && mItems[i].age >= HOLD_END)
        {
            RemoveAt(i);
        }
        else
        {
            ++i;
        }
    }
}

// The index must be below mCount, or the unsigned size wraps. For the last text zero bytes are
// moved.
void CFloatText::RemoveAt(u32 index)
{
    memmove(&mItems[index], &mItems[index + 1], sizeof(SFloatTextItem) * (mCount - index - 1));
    --mCount;
}

void CFloatText::Render()
{
    if (gUIManager == nullptr || gUIManager->D3D() == nullptr || gUIManager->mFonts == nullptr)
    {
        return;
    }
    IDirect3DDevice9* d3d = gUIManager->D3D();
    d3d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d3d->SetRenderState(D3DRS_LIGHTING, FALSE);
    for (u32 i = 0; i < mCount; ++i)
    {
        const SFloatTextItem& item = mItems[i];
        // With x 512, width 100, scale 2 and centring 1 the left edge is 412; with centring 0 it
        // is x itself, so the text passes smoothly from centred to left-aligned.
        const s32 left = s32(item.x - item.width * item.scale * item.centring * 0.5f);
        const s32 top = s32(item.y);
        CWideString text;
        text.Set(item.text);
        RECT surface{0, 0, s32(item.width) + 1, s32(item.height) + 1};
        // Rendered in white at scale 1, then drawn with the item's colour and scale, so the
        // surface needs just the measured size plus a pixel.
        gUIManager->RenderTextToSurface(&surface, s32(item.font), &text, 0, WHITE_TEXT, 0);
        gUIManager->DrawTextSurface(left, top, &surface, true, item.colour, item.scale);
    }
    // Sets depth testing on and culling to counter-clockwise, whatever they were on entry.
    d3d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
}

// The display's side of the messages.
void CBattleDisplay::AddFloatText(const CWideString* text, s32 font, bool transient, u32 colour)
{
    // A negative font number becomes font 0, since the list holds it unsigned.
    if (mFloatTexts != nullptr)
    {
        mFloatTexts->Add(text, u32(font < 0 ? 0 : font), transient, colour);
    }
}

void CBattleDisplay::UpdateFloatTexts(float seconds)
{
    if (mFloatTexts != nullptr)
    {
        mFloatTexts->Update(seconds);
    }
}

void CBattleDisplay::RenderFloatTexts()
{
    if (mFloatTexts != nullptr)
    {
        mFloatTexts->Render();
    }
}

void CBattleDisplay::ClearFloatTexts()
{
    if (mFloatTexts != nullptr)
    {
        mFloatTexts->Clear();
    }
}
