// The wheel: its items, placement, swap animation, turning and pad input.
#include "ui/ui_wheel.h"

#include "kernel/shell_state.h"
#include "ui/gamepad.h"
#include "ui/ui_button.h"
#include "ui/ui_loader.h"
#include "ui/ui_manager.h"

#include <cmath>

namespace
{
// The three turn constants are in degrees. PHASE_TO_FRACTION maps the swap phase, 0 to 10 in size,
// to a share of an item's angle from 0 to 1.
constexpr float FULL_TURN = 360.0f;
constexpr float HALF_TURN = 180.0f;
constexpr float QUARTER_TURN = 90.0f;
constexpr float DEGREES_TO_RADIANS = 3.14159265f / 180.0f;
constexpr float PHASE_TO_FRACTION = 0.1f;

// The angle brought into [0, 360).
float Wrap(float angle)
{
    // fmod keeps the sign of its input, so -30 stays -30 here and needs the full turn added to
    // become 330.
    angle = std::fmod(angle, FULL_TURN);
    return angle < 0.0f ? angle + FULL_TURN : angle;
}

// The angle brought into (-180, 180].
float Signed(float angle)
{
    // Used on differences between two angles, where the sign gives the shorter way round: 350
    // becomes -10, while 180 stays 180.
    angle = Wrap(angle);
    return angle > HALF_TURN ? angle - FULL_TURN : angle;
}

bool TransitionRunning()
{
    // Without a UI manager no transition counts as running, so the pad's buttons are not held
    // back.
    return gUIManager != nullptr && gUIManager->mTransition != UI_NO_TRANSITION;
}
} // namespace

CUIWheel::CUIWheel(CUIObject* parent, u32 id, s32 x, s32 y, s32 width, s32 height)
    : CUIObject(id, parent), mItems(0, KERNEL_ARRAY_DEFAULT_STEP),
      mOldItems(0, KERNEL_ARRAY_DEFAULT_STEP)
{
    RECT rect{x, y, x + 1, y + 1};
    ScaleRectToScreen(&rect, nullptr);
    SetRect(&rect);
    // The item size is turned into screen pixels once, here. The radius stays in reference units
    // and is scaled at each Place.
    mItemWidth = width * gScreenWidth / UI_REFERENCE_WIDTH;
    mItemHeight = height * gScreenHeight / UI_REFERENCE_HEIGHT;
    mRadius = UI_WHEEL_DEFAULT_RADIUS;
    mFirstItemId = mNextItemId = UI_WHEEL_FIRST_ITEM_ID;
    mSelected = 0;
    mWheelAngle = mSavedAngle = mPhase = 0.0f;
    mAnyItemSelectable = mFixed = mPressesKeepSelection = mBobSelected = 0;
    mAnimating = mSkipStep = 0;
    // The A button presses items unless switched off; the B button has to be switched on.
    mGamepadPress = 1;
    mGamepadPress2 = 0;
    mType = eUITypeWheel;
}

// The buttons are children and go with the wheel.
CUIWheel::~CUIWheel() = default;

CUIObject* CUIWheel::FromFile(TUIControlSetup& setup)
{
    CUIWheel* wheel =
        new CUIWheel(setup.parent, setup.id, setup.x, setup.y, setup.width, setup.height);
    wheel->mRadius = setup.radius;
    return wheel;
}

void CUIWheel::Place(const TWheelItem& item, float angle)
{
    // cos and sin measure from the right, the wheel from the top, hence the quarter turn. As y
    // grows downwards, angle 0 lands straight above the centre and 90 to its right.
    const float theta = (angle - QUARTER_TURN) * DEGREES_TO_RADIANS;
    const s32 cx = mRect.right;
    const s32 cy = mRect.bottom;
    const s32 left = s32(float(cx) + std::cos(theta) * float(gScreenWidth) * mRadius /
                                         float(UI_REFERENCE_WIDTH)) -
                     mItemWidth / 2;
    const s32 top = s32(float(cy) + std::sin(theta) * float(gScreenHeight) * mRadius /
                                        float(UI_REFERENCE_HEIGHT)) -
                    mItemHeight / 2;
    const RECT rect{left, top, left + mItemWidth, top + mItemHeight};
    item.button->SetRect(&rect);
}

s32 CUIWheel::AddItem(const CWideString* tooltip, const char* texture, u32 value)
{
    // The button starts with an empty rectangle; Place gives it the real one below.
    CUIButton* button = new CUIButton(this, mNextItemId++, 0, 0, 0, 0, texture);
    // During a swap a new item stays hidden until StepSwap begins the fan-out and shows it.
    if (mAnimating)
    {
        button->SetVisible(false, true);
    }
    if (tooltip != nullptr)
    {
        button->SetString(*tooltip, 0);
    }
    const u32 index = mItems.Add(TWheelItem{button, value, 0.0f, 0.0f, mItems.NumElements()});
    const float count = float(mItems.NumElements());
    // One more item changes the spacing of the whole circle, so the earlier items move too: three
    // stand at 0, 120 and 240, four at 0, 90, 180 and 270.
    for (u32 i = 0; i < mItems.NumElements(); ++i)
    {
        TWheelItem& item = mItems[i];
        item.angle = item.baseAngle = float(i) * FULL_TURN / count;
        Place(item, item.angle);
    }
    return s32(index);
}

void CUIWheel::DeleteButtons(KernelArray<TWheelItem>* items)
{
    for (u32 i = 0; i < items->NumElements(); ++i)
    {
        delete (*items)[i].button;
    }
    // Setting the count to zero only forgets the entries, so the buttons must be deleted before
    // it.
    items->mArrayCount = 0;
}

void CUIWheel::Open(bool animate)
{
    if (animate)
    {
        // A set still left from an earlier swap is deleted first, as mOldItems is about to take
        // over the current buttons.
        DeleteButtons(&mOldItems);
        for (u32 i = 0; i < mItems.NumElements(); ++i)
        {
            mOldItems.Add(mItems[i]);
        }
        // With nothing to fold, the phase starts at 0 and StepSwap goes straight to the fan-out.
        mPhase = mItems.NumElements() > 0 ? -UI_WHEEL_PHASE : 0.0f;
        mAnimating = mSkipStep = 1;
        // The buttons now belong to mOldItems, so the entries are dropped here without deleting
        // them. mWheelAngle is left alone, because the fold still starts from it.
        mItems.mArrayCount = 0;
    }
    else
    {
        DeleteButtons(&mItems);
        mWheelAngle = 0.0f;
    }
    mSelected = 0;
    mSavedAngle = 0.0f;
    // Ids start over, so new buttons can share ids with the old ones. FindItem looks through
    // mItems alone and cannot mix them up.
    mNextItemId = mFirstItemId;
}

void CUIWheel::Select(u32 index)
{
    if (index >= mItems.NumElements())
    {
        return;
    }
    // During the fold mWheelAngle still places the old items, so the new angle waits in
    // mSavedAngle until StepSwap reaches phase 0. Otherwise the wheel jumps to the item without
    // turning.
    if (mAnimating && mPhase < 0.0f)
    {
        mSavedAngle = mItems[index].baseAngle;
    }
    else
    {
        mWheelAngle = mItems[index].baseAngle;
    }
    // The event carries the button's id as its source, which is what HandleEvent looks up to set
    // mSelected; Select does not write mSelected itself.
    TUIEvent event{mItems[index].button->mId, UI_WHEEL_SELECT_ARG, 0};
    SendEvent(this, &event);
}

void CUIWheel::PressItem(u32 index, s32 argument)
{
    if (index >= mItems.NumElements())
    {
        return;
    }
    TUIEvent event{mItems[index].button->mId, argument, 0};
    SendEvent(this, &event);
}

TWheelItem* CUIWheel::FindItem(u32 buttonId)
{
    for (u32 i = 0; i < mItems.NumElements(); ++i)
    {
        if (mItems[i].button->mId == buttonId)
        {
            // This points into the array, so it should not be kept across AddItem or Open.
            return &mItems[i];
        }
    }
    return nullptr;
}

bool CUIWheel::HandleEvent(TUIEvent* event)
{
    if (IsEnabled() && !mPressesKeepSelection)
    {
        TWheelItem* item = FindItem(event->mSource);
        if (item != nullptr && !item->button->mGreyed)
        {
            mSelected = s32(item->index);
        }
        // The flags are rewritten even if the source was unknown or greyed, so at most one button
        // is marked as selected.
        for (u32 i = 0; i < mItems.NumElements(); ++i)
        {
            mItems[i].button->mSelected = s32(i) == mSelected ? 1 : 0;
        }
    }
    return true;
}

void CUIWheel::Render(s32)
{
    // At exactly phase 0 the old set, fully folded, is still the one placed.
    const bool old = mAnimating && mPhase <= 0.0f;
    KernelArray<TWheelItem>& items = old ? mOldItems : mItems;
    // During a swap the item angles already include the wheel's turn, through Relative; taking it
    // off again would count it twice.
    const float turn = !mAnimating && !mFixed ? mWheelAngle : 0.0f;
    for (u32 i = 0; i < items.NumElements(); ++i)
    {
        const TWheelItem& item = items[i];
        // Placing afresh each frame also undoes the last frame's bob, so the MoveBy below does not
        // add up.
        Place(item, item.angle - turn);
        if (mBobSelected && !mAnimating && s32(i) == mSelected && gUIManager != nullptr)
        {
            // The square keeps the wave between 0 and 1, so the item only dips below its place. At
            // the reference height a sine of 0.5 gives 2.5, floored to 2.
            const float wave = std::sin(float(gUIManager->mTickCount) * UI_WHEEL_BOB_RATE);
            const s32 drop =
                s32(std::floor(wave * wave * float(gScreenHeight) * float(UI_WHEEL_BOB_HEIGHT) /
                               float(UI_REFERENCE_HEIGHT)));
            item.button->MoveBy(0, drop);
        }
    }
}

void CUIWheel::ReadPad(float frameMs, float* turn)
{
    *turn = 0.0f;
    // The cast turns a negative selection into a huge number, which fails the range check.
    if (mGamepadPress && gGamepad.ButtonPressed(egpButtonA) && !TransitionRunning() &&
        u32(mSelected) < mItems.NumElements() && mItems[u32(mSelected)].button->IsEnabled())
    {
        PressItem(u32(mSelected), 0);
    }
    if (mGamepadPress2 && gGamepad.ButtonPressed(egpButtonB) && !TransitionRunning())
    {
        PressItem(u32(mSelected), 1);
    }
    // Ten milliseconds at full travel give 1.8 degrees. Update also gets the value, to keep
    // TurnToSelection from working against the stick.
    const float d = frameMs * gGamepad.mLeftStick[0] * UI_WHEEL_TURN_PER_MS;
    *turn = d;
    if (d == 0.0f)
    {
        return;
    }
    const float angle = Wrap(mWheelAngle + d);
    s32 best = -1;
    float bestSquare = 0.0f;
    for (u32 i = 0; i < mItems.NumElements(); ++i)
    {
        const TWheelItem& item = mItems[i];
        if (!mAnyItemSelectable && !item.button->IsEnabled())
        {
            continue;
        }
        const float diff = Signed(item.angle - angle);
        // Only items at the new angle or ahead in the turning direction count. With items at 0,
        // 90, 180 and 270, a turn from 0 to 1.8 leaves item 0 behind and picks the one at 90.
        const bool ahead = diff == 0.0f || (diff > 0.0f) == (d > 0.0f);
        if (ahead && (best == -1 || diff * diff < bestSquare))
        {
            best = s32(i);
            bestSquare = diff * diff;
        }
    }
    if (best != -1)
    {
        // The state is complete before the event goes out, since its receiver may rebuild the
        // items.
        mSelected = best;
        mWheelAngle = angle;
        TUIEvent event{mItems[u32(best)].button->mId, UI_WHEEL_SELECT_ARG, 0};
        SendEvent(this, &event);
    }
}

float CUIWheel::Relative(float angle) const
{
    return Wrap(mFixed ? angle : angle - mWheelAngle);
}

void CUIWheel::StepSwap(float frameMs)
{
    // A frame longer than about 67 ms advances the phase by no more than 2, so a slow frame cannot
    // skip a whole stage.
    const float step = std::fmin(frameMs * UI_WHEEL_PHASE_PER_MS, UI_WHEEL_MAX_PHASE_STEP);
    if (mPhase < 0.0f)
    {
        mPhase += mSkipStep ? 0.0f : step;
        mSkipStep = 0;
        if (mPhase >= 0.0f || mOldItems.NumElements() < 2)
        {
            mPhase = 0.0f;
            mWheelAngle = mSavedAngle;
        }
        for (u32 i = 0; i < mOldItems.NumElements(); ++i)
        {
            TWheelItem& item = mOldItems[i];
            // Halfway, at phase -5, an item 270 degrees from the top stands at 135.
            item.angle = -mPhase * PHASE_TO_FRACTION * Relative(item.baseAngle);
        }
        return;
    }
    if (mItems.NumElements() < 2)
    {
        mPhase = UI_WHEEL_PHASE;
    }
    if (mPhase >= UI_WHEEL_PHASE)
    {
        mPhase = UI_WHEEL_PHASE;
        // Cleared before the loop below, so the final angles are the plain base angles, from which
        // Render takes off the turn again. An item at 90 on a wheel at 90 is at the top either
        // way.
        mAnimating = 0;
        DeleteButtons(&mOldItems);
    }
    for (u32 i = 0; i < mItems.NumElements(); ++i)
    {
        TWheelItem& item = mItems[i];
        const float base = mAnimating ? Relative(item.baseAngle) : item.baseAngle;
        item.angle = mPhase * PHASE_TO_FRACTION * base;
        item.button->SetVisible(true, true);
    }
    for (u32 i = 0; i < mOldItems.NumElements(); ++i)
    {
        mOldItems[i].button->SetVisible(false, true);
    }
    // The phase moves on after the angles are set, so the fan-out begins with every item at the
    // top.
    mPhase += mSkipStep ? 0.0f : step;
    mSkipStep = 0;
}

void CUIWheel::TurnToSelection(float frameMs)
{
    if (mFixed || u32(mSelected) >= mItems.NumElements())
    {
        return;
    }
    const float target = mItems[u32(mSelected)].angle;
    const float diff = Signed(target - mWheelAngle);
    if (diff == 0.0f)
    {
        return;
    }
    const float step = frameMs * UI_WHEEL_TURN_PER_MS;
    // The last step lands on the target itself; a full step would overshoot and swing back. From
    // 350 to 10 the wheel goes 20 degrees forward through the top.
    mWheelAngle = std::fabs(diff) < step ? target : Wrap(mWheelAngle + (diff > 0 ? step : -step));
}

void CUIWheel::Update(bool active, bool)
{
    const float frameMs = gUIManager != nullptr ? float(gUIManager->mFrameTime) : 0.0f;
    float turn = 0.0f;
    // Items set aside by a rebuild from inside their own events wait here, hidden, for the
    // next update: a screen shown again would show them too.
    if (!mAnimating && mOldItems.NumElements() > 0)
    {
        DeleteButtons(&mOldItems);
    }
    if (active && !mAnimating && IsEnabled())
    {
        ReadPad(frameMs, &turn);
    }
    if (mAnimating)
    {
        StepSwap(frameMs);
    }
    // mAnimating is read again here, because StepSwap may have ended the swap and an event from
    // ReadPad may have started one.
    if (!mAnimating && mItems.NumElements() > 0 && turn == 0.0f)
    {
        TurnToSelection(frameMs);
    }
}
