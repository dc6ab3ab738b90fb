// CFloatText: the battle screen's on-screen messages, at most 16, newest first. A new text pops
// up large in the middle of the screen; one that is not transient then shrinks and slides to a
// column at the left edge, stays there a while and goes; a transient one vanishes after its hold.
// A text added to a full list pushes the oldest out. The battle display owns one, updates it once
// a UI tick and draws it near the end of each frame.
#pragma once

#include "kernel/types.h"
#include "kernel/wide_string.h"

constexpr u32 MAX_FLOAT_TEXTS = 16;
constexpr u32 FLOAT_TEXT_CHARS = 128; // 127 characters and the terminator

// Seconds of a text's life: popping up, held in the middle, sliding, in the list, and the tail.
constexpr float FLOAT_TEXT_POP = 0.5f;
constexpr float FLOAT_TEXT_HOLD = 1.5f;
constexpr float FLOAT_TEXT_SLIDE = 0.6f;
constexpr float FLOAT_TEXT_LIST = 10.0f;
constexpr float FLOAT_TEXT_TAIL = 3.0f;

struct SFloatTextItem
{
    float age;           // seconds since it was added
    float width, height; // at scale 1, measured when added
    float scale;
    float x, y;     // screen pixels
    float centring; // 1 centred on x, 0 left edge at x
    float startY;   // y at the start of the slide
    u32 font;
    char16_t text[FLOAT_TEXT_CHARS];
    u8 transient;
    u32 colour; // ARGB
};

class CFloatText
{
public:
    CFloatText();
    // Colour 0 takes the UI manager's battle-message colour.
    void Add(const CWideString* text, u32 font, bool transient, u32 colour);
    // dt in seconds; width and height those of the screen.
    void Update(float dt);
    void UpdateForScreen(float dt, s32 width, s32 height);
    void Render();
    void Clear() { mCount = 0; }

    SFloatTextItem mItems[MAX_FLOAT_TEXTS];
    u32 mCount;

private:
    void RemoveAt(u32 index);
};
