// The wheel: where its items stand (at two resolutions), the selection by a press, by Select
// and by the pad's stick, the turn toward the selected item and the fixed wheel, greyed items,
// and the swap animation that folds the old items in and fans the new ones out.
#include "ui/gamepad.h"
#include "ui/ui_button.h"
#include "ui/ui_wheel.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class UIWheel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mRoot = new CUIObject(1, nullptr);
        gUIManager->AddScreen(mRoot, 0, 0);
        gUIManager->ShowScreenById(1, true);
        gUIManager->mFrameTime = UI_TICK_MS;
    }
    CUIWheel* Make(s32 items)
    {
        CUIWheel* wheel = new CUIWheel(mRoot, 2, 511, 383, 40, 30); // centre (512, 384)
        wheel->mRadius = 100.0f;
        for (s32 i = 0; i < items; ++i)
        {
            wheel->AddItem(nullptr, nullptr, u32(100 + i));
        }
        return wheel;
    }
    static POINT Centre(const CUIObject* button)
    {
        return POINT{(button->mRect.left + button->mRect.right) / 2,
                     (button->mRect.top + button->mRect.bottom) / 2};
    }
    static int Children(const CUIObject* control)
    {
        int count = 0;
        for (CUIObject* child = control->mFirstChild; child != nullptr; child = child->mNextSibling)
        {
            ++count;
        }
        return count;
    }

    test::UIWorld mWorld;
    CUIObject* mRoot = nullptr;
};

TEST_F(UIWheel, FourItemsStandAboveRightBelowAndLeftOfTheCentre)
{
    CUIWheel* wheel = Make(4);
    wheel->Render(0);
    const POINT expected[] = {{512, 284}, {612, 384}, {512, 484}, {412, 384}};
    for (u32 i = 0; i < 4; ++i)
    {
        const POINT centre = Centre(wheel->mItems[i].button);
        EXPECT_NEAR(centre.x, expected[i].x, 1) << i;
        EXPECT_NEAR(centre.y, expected[i].y, 1) << i;
        EXPECT_EQ(wheel->mItems[i].button->Width(), 40);
        EXPECT_EQ(wheel->mItems[i].button->mId, UI_WHEEL_FIRST_ITEM_ID + i);
    }
}

TEST(UIWheelWide, AtAnotherResolutionTheCircleScalesOnEachAxis)
{
    test::UIWorld world;
    gScreenWidth = 1280;
    gScreenHeight = 1024;
    CUIObject root(1, nullptr);
    CUIWheel* wheel = new CUIWheel(&root, 2, 511, 383, 40, 30);
    wheel->mRadius = 100.0f;
    for (int i = 0; i < 4; ++i)
    {
        wheel->AddItem(nullptr, nullptr, 0);
    }
    wheel->Render(0);
    const POINT top = {
        (wheel->mItems[0].button->mRect.left + wheel->mItems[0].button->mRect.right) / 2,
        (wheel->mItems[0].button->mRect.top + wheel->mItems[0].button->mRect.bottom) / 2};
    const POINT right = {
        (wheel->mItems[1].button->mRect.left + wheel->mItems[1].button->mRect.right) / 2,
        (wheel->mItems[1].button->mRect.top + wheel->mItems[1].button->mRect.bottom) / 2};
    EXPECT_NEAR(right.x - wheel->mRect.right, 125, 1);
    EXPECT_NEAR(wheel->mRect.bottom - top.y, 133, 1);
    EXPECT_EQ(wheel->mItemWidth, 50);
    EXPECT_EQ(wheel->mItemHeight, 40);
}

TEST_F(UIWheel, APressSelectsTheItemAndTheWheelTurnsItToTheTop)
{
    CUIWheel* wheel = Make(4);
    wheel->mItems[2].button->Press(0);
    EXPECT_EQ(wheel->mSelected, 2);
    EXPECT_EQ(wheel->mItems[2].button->mSelected, 1);
    EXPECT_EQ(wheel->mItems[0].button->mSelected, 0);
    int frames = 0;
    while (wheel->mWheelAngle != 180.0f && frames < 100)
    {
        wheel->Update(true, true);
        ++frames;
    }
    EXPECT_EQ(wheel->mWheelAngle, 180.0f);
    EXPECT_NEAR(frames, 31, 1); // about a second of 33 ms frames
    wheel->Render(0);
    EXPECT_NEAR(Centre(wheel->mItems[2].button).y, 284, 1);
    // Select turns at once; a fixed wheel does not turn.
    wheel->Select(1);
    EXPECT_EQ(wheel->mWheelAngle, 90.0f);
    EXPECT_EQ(wheel->mSelected, 1);
    wheel->mFixed = 1;
    wheel->mItems[3].button->Press(0);
    wheel->Update(true, true);
    EXPECT_EQ(wheel->mWheelAngle, 90.0f);
    // A greyed item's press changes nothing.
    wheel->mItems[0].button->mGreyed = 1;
    wheel->mItems[0].button->Press(0);
    EXPECT_EQ(wheel->mSelected, 3);
    wheel->Select(9); // no such item
    EXPECT_EQ(wheel->mSelected, 3);
}

TEST_F(UIWheel, TheStickSelectsTheNextItemItTurnsToward)
{
    CUIWheel* wheel = Make(4);
    gGamepad.mLeftStick[0] = 1.0f; // about 6 degrees a frame clockwise
    wheel->Update(true, true);
    EXPECT_EQ(wheel->mSelected, 1);
    EXPECT_NEAR(wheel->mWheelAngle, 5.94f, 0.01f);
    gGamepad.mLeftStick[0] = -1.0f;
    wheel->mWheelAngle = 0.0f;
    wheel->Update(true, true);
    EXPECT_EQ(wheel->mSelected, 3);
    // Disabled items are passed over unless any item may be selected.
    wheel->mItems[3].button->mEnabled = 0;
    wheel->mWheelAngle = 0.0f;
    wheel->Update(true, true);
    EXPECT_EQ(wheel->mSelected, 2);
    gGamepad.mLeftStick[0] = 0.0f;
    // The A button presses the selected item.
    static u32 pressed = 0;
    pressed = 0;
    wheel->AddHandler(
        [](TUIEvent* event)
        {
            pressed = event->mSource;
            return false;
        });
    gGamepad.mButtons[egpButtonA].mPressed = 1;
    wheel->Update(true, false);
    EXPECT_EQ(pressed, wheel->mItems[2].button->mId);
    // Inactive, the pad is not read.
    gGamepad.mButtons[egpButtonA].mPressed = 1;
    pressed = 0;
    wheel->Update(false, false);
    EXPECT_EQ(pressed, 0u);
}

TEST_F(UIWheel, ASwapFoldsTheOldItemsInThenFansTheNewOnesOut)
{
    CUIWheel* wheel = Make(5);
    wheel->Open(true);
    for (int i = 0; i < 3; ++i)
    {
        wheel->AddItem(nullptr, nullptr, 0);
    }
    EXPECT_EQ(Children(wheel), 8);
    EXPECT_EQ(wheel->mItems[0].button->mVisible, 0); // new ones start hidden
    // The first step is skipped; then the old items slide to the top.
    wheel->Update(true, true);
    EXPECT_FLOAT_EQ(wheel->mPhase, -10.0f);
    float last = wheel->mOldItems[2].angle;
    int frames = 0;
    while (wheel->mPhase < 0.0f && frames < 50)
    {
        wheel->Update(true, true);
        EXPECT_LE(wheel->mOldItems[2].angle, last);
        last = wheel->mOldItems[2].angle;
        ++frames;
    }
    EXPECT_NEAR(frames, 10, 1);
    EXPECT_FLOAT_EQ(wheel->mOldItems[2].angle, 0.0f);
    while (wheel->mAnimating && frames < 100)
    {
        wheel->Update(true, true);
        ++frames;
    }
    EXPECT_FALSE(wheel->mAnimating);
    EXPECT_EQ(Children(wheel), 3); // the old buttons are gone
    EXPECT_EQ(wheel->mOldItems.NumElements(), 0u);
    EXPECT_FLOAT_EQ(wheel->mItems[1].angle, 120.0f);
    EXPECT_EQ(wheel->mItems[1].button->mVisible, 1);
}

TEST_F(UIWheel, WithOneOldItemTheFoldIsSkippedAndWithoutAnimationAllGoesAtOnce)
{
    CUIWheel* wheel = Make(1);
    wheel->Open(true);
    wheel->AddItem(nullptr, nullptr, 0);
    wheel->AddItem(nullptr, nullptr, 0);
    wheel->Update(true, true);
    EXPECT_FLOAT_EQ(wheel->mPhase, 0.0f);
    wheel->Open(false);
    EXPECT_EQ(Children(wheel), 1); // the old item still folding is kept until the swap ends
    EXPECT_EQ(wheel->mItems.NumElements(), 0u);
    EXPECT_EQ(wheel->mNextItemId, UI_WHEEL_FIRST_ITEM_ID);
    EXPECT_EQ(wheel->FindItem(UI_WHEEL_FIRST_ITEM_ID), nullptr);
}
TEST_F(UIWheel, ItemsSetAsideWithoutAnimationAreFreedByTheNextUpdateAndNeverShownAgain)
{
    CUIWheel* wheel = Make(3);
    // A rebuild from inside an item's own event hides the items and keeps them for later.
    for (u32 i = 0; i < wheel->mItems.NumElements(); ++i)
    {
        wheel->mItems[i].button->SetVisible(false, true);
        wheel->mOldItems.Add(wheel->mItems[i]);
    }
    wheel->mItems.mArrayCount = 0;
    wheel->AddItem(nullptr, nullptr, 7);
    mRoot->SetVisible(true, true); // the screen is shown again, every child with it
    wheel->Update(true, true);
    EXPECT_EQ(wheel->mOldItems.NumElements(), 0u);
    ASSERT_EQ(Children(wheel), 1);
    EXPECT_EQ(wheel->mFirstChild, wheel->mItems[0].button);
}
} // namespace
