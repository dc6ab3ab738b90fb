// The battle's floating messages: newest first, at most 16 with the oldest pushed out, the
// transient ones gone after their hold, the stacking of texts added together, the slide to the
// left-hand list and the end of a text's life.
#include "battleview/float_text.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
constexpr s32 W = 1024;
constexpr s32 H = 768;
constexpr float TICK = 1.0f / 30.0f;

// Add puts the new text at index 0, so mItems[0] is the one just added. Its size is then
// overwritten with fixed numbers, so that the stacking checks can work from a known height.
void AddText(CFloatText* texts, const std::string& text, bool transient = false,
             float height = 20.0f)
{
    CWideString wide(text.c_str());
    texts->Add(&wide, 0, transient, 0xff112233);
    texts->mItems[0].width = 100.0f;
    texts->mItems[0].height = height;
}

std::u16string TextOf(const SFloatTextItem& item)
{
    return std::u16string(item.text);
}

// Runs whole ticks until the running total reaches the asked time, so the real age can overshoot
// by about a tick. Checks made after it therefore keep some distance from the moment they test.
// Calls add up: 1.9 and then 0.2 leave a text about 2.1 seconds old.
void Age(CFloatText* texts, float seconds)
{
    for (float t = 0.0f; t < seconds; t += TICK)
    {
        texts->UpdateForScreen(TICK, W, H);
    }
}

TEST(FloatTextTest, ASeventeenthTextPushesTheOldestOut)
{
    CFloatText texts;
    for (int i = 0; i < 17; ++i)
    {
        AddText(&texts, "text " + std::to_string(i));
    }
    // Seventeen texts numbered 0 to 16 go in. "text 0" is the one dropped, which leaves 16 at the
    // front and 1 in the last slot.
    EXPECT_EQ(texts.mCount, 16u);
    EXPECT_EQ(TextOf(texts.mItems[0]), u"text 16");
    EXPECT_EQ(TextOf(texts.mItems[15]), u"text 1");
    EXPECT_EQ(texts.mItems[0].colour, 0xff112233u);
    EXPECT_FLOAT_EQ(texts.mItems[0].centring, 1.0f);
}

TEST(FloatTextTest, ALongTextKeeps127Characters)
{
    CFloatText texts;
    AddText(&texts, std::string(300, 'x'));
    // TextOf reads up to the terminating null, so the length also shows that the cut text is still
    // terminated.
    EXPECT_EQ(TextOf(texts.mItems[0]).size(), 127u);
}

TEST(FloatTextTest, ATransientTextGoesAfterItsHold)
{
    CFloatText texts;
    AddText(&texts, "kept");
    AddText(&texts, "brief", true);
    // The two ages, about 1.9 and 2.1 seconds, bracket the hold. The kept text is just as old and
    // must outlive it.
    Age(&texts, 1.9f);
    EXPECT_EQ(texts.mCount, 2u);
    Age(&texts, 0.2f);
    ASSERT_EQ(texts.mCount, 1u);
    EXPECT_EQ(TextOf(texts.mItems[0]), u"kept");
}

TEST(FloatTextTest, TextsAddedTogetherStackBelowEachOtherOldestOnTop)
{
    CFloatText texts;
    AddText(&texts, "first");
    AddText(&texts, "second");
    AddText(&texts, "third");
    texts.UpdateForScreen(TICK, W, H);
    texts.UpdateForScreen(TICK, W, H);
    const SFloatTextItem& oldest = texts.mItems[2];
    const SFloatTextItem& middle = texts.mItems[1];
    const SFloatTextItem& newest = texts.mItems[0];
    // H / 3 is an integer division, 768 / 3 = 256, and x is the middle of the screen, 512.
    EXPECT_FLOAT_EQ(oldest.y, float(H / 3));
    EXPECT_FLOAT_EQ(oldest.x, W * 0.5f);
    // The step down is the drawn height, not the plain one. With a height of 20 and a scale above
    // 1, the next text starts more than 20 below.
    EXPECT_NEAR(middle.y, oldest.y + oldest.height * oldest.scale, 0.01f);
    EXPECT_NEAR(newest.y, middle.y + middle.height * middle.scale, 0.01f);
    EXPECT_GT(oldest.scale, 1.0f);
}

TEST(FloatTextTest, ATextPopsHoldsSlidesToTheListAndEnds)
{
    CFloatText texts;
    AddText(&texts, "message");
    Age(&texts, 1.0f);
    EXPECT_FLOAT_EQ(texts.mItems[0].scale, 2.0f);
    EXPECT_FLOAT_EQ(texts.mItems[0].x, W * 0.5f);
    // The ages are cumulative: about 1 second for the hold at full size, 3 for the list, then 15.5
    // with the text still there and 15.7 with it gone.
    Age(&texts, 2.0f);
    // In the list: at the left edge, scale 1, left-aligned, at the top.
    EXPECT_NEAR(texts.mItems[0].x, 2.0f, 0.01f);
    EXPECT_NEAR(texts.mItems[0].scale, 1.0f, 0.1f);
    EXPECT_NEAR(texts.mItems[0].centring, 0.0f, 0.1f);
    EXPECT_NEAR(texts.mItems[0].y, 0.0f, 0.01f);
    Age(&texts, 12.5f);
    EXPECT_EQ(texts.mCount, 1u);
    Age(&texts, 0.2f);
    EXPECT_EQ(texts.mCount, 0u);
}
} // namespace
