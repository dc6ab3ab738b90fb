// CUIWheel: a radial menu. Its items are buttons, its children, placed evenly on a circle
// around the wheel's centre (the bottom-right corner of its one-unit rectangle), the first at the
// top and the others clockwise. The wheel turns so that its selected item comes to the top, can
// bob the selected item, and swaps its whole set of items with a two-stage animation: the old
// items fold back into the top place, then the new ones fan out clockwise from it. A press of
// an item travels up to the wheel, which makes that item the selected one and stops the event;
// the gamepad's left stick turns the selection round, its A (and optionally B) button presses
// the selected item.
//
// Angles are degrees, clockwise from the top. On a screen that is not 4:3 the circle becomes an
// ellipse, as the reference layout scales.
#pragma once

#include "kernel/kernel_array.h"
#include "ui/ui_object.h"

class CUIButton;
struct TUIControlSetup;

constexpr u32 UI_WHEEL_FIRST_ITEM_ID = 0xE000;
constexpr float UI_WHEEL_DEFAULT_RADIUS = 10.0f;
// The argument of the event that selects an item (from the stick or Select).
constexpr s32 UI_WHEEL_SELECT_ARG = 16;
// The swap animation runs from -10 (fold-in) through 0 to 10 (fan-out), a unit per 33 ms.
constexpr float UI_WHEEL_PHASE = 10.0f;
constexpr float UI_WHEEL_PHASE_PER_MS = 0.03f;
constexpr float UI_WHEEL_MAX_PHASE_STEP = 2.0f;
// Turning: 6 x 0.03 degrees a millisecond, 180 a second; the stick turns as fast at full travel.
constexpr float UI_WHEEL_TURN_PER_MS = 6.0f * 0.03f;
// The selected item's bob: up to 10 reference units, sin(tick x 0.14) squared.
constexpr float UI_WHEEL_BOB_RATE = 0.14f;
constexpr s32 UI_WHEEL_BOB_HEIGHT = 10;

struct TWheelItem
{
    CUIButton* button; // a child of the wheel
    u32 value;
    float angle;     // where it is shown, animated
    float baseAngle; // its place on the circle
    u32 index;
};

class CUIWheel : public CUIObject
{
public:
    CUIWheel(CUIObject* parent, u32 id, s32 x, s32 y, s32 width, s32 height);
    ~CUIWheel() override;

    void Update(bool active, bool ticked) override;
    void Render(s32 unused) override;
    bool HandleEvent(TUIEvent* event) override;

    // A new item button with the texture and the tooltip; returns its index.
    s32 AddItem(const CWideString* tooltip, const char* texture, u32 value);
    // Starts a new set of items, with the swap animation or at once.
    void Open(bool animate);
    void Select(u32 index);
    void PressItem(u32 index, s32 argument);
    TWheelItem* FindItem(u32 buttonId);
    // Places the item's button at the shown angle.
    void Place(const TWheelItem& item, float angle);
    static CUIObject* FromFile(TUIControlSetup& setup);

    u32 mFirstItemId;
    u8 mAnyItemSelectable;
    u8 mFixed;
    u8 mPressesKeepSelection;
    u8 mBobSelected;
    float mWheelAngle;
    u32 mNextItemId;
    s32 mSelected;
    float mRadius;
    s32 mItemWidth;
    s32 mItemHeight;
    float mPhase;
    float mSavedAngle;
    u8 mAnimating;
    u8 mSkipStep;
    u8 mGamepadPress;
    u8 mGamepadPress2;
    KernelArray<TWheelItem> mItems;
    KernelArray<TWheelItem> mOldItems;

private:
    void ReadPad(float frameMs, float* turn);
    void StepSwap(float frameMs);
    void TurnToSelection(float frameMs);
    void DeleteButtons(KernelArray<TWheelItem>* items);
    float Relative(float angle) const;
};
