// The wide string's exact buffer sizes, its formatting and the wide and narrow conversions.
#include "kernel/wide_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Reads the text up to its first zero unit and ignores mLength, so a comparison through this
// helper also shows that the terminator is in place. The tests check mLength and mCapacity
// separately.
std::u16string Text(const CWideString& text)
{
    return std::u16string(text.GetText());
}

TEST(WideString, DefaultHasAnEmptyBufferAndSetNullHasNone)
{
    // A default string owns a buffer holding just the terminator. The capacity counts that
    // terminator, so it is 1 while the length is 0.
    CWideString empty;
    ASSERT_NE(empty.mText, nullptr);
    EXPECT_EQ(empty.mText[0], 0);
    EXPECT_EQ(empty.mCapacity, 1u);
    EXPECT_EQ(empty.mLength, 0u);

    // The string starts with text so that Set(nullptr) has a buffer to give up. The result differs
    // from the default string in its pointer and capacity, yet the two compare equal and it still
    // counts as empty.
    CWideString none("abc");
    none.Set(nullptr);
    EXPECT_EQ(none.mText, nullptr);
    EXPECT_EQ(none.mCapacity, 0u);
    EXPECT_EQ(none.mLength, 0u);
    EXPECT_EQ(WideStringCompare(empty, none), 0);
    EXPECT_TRUE(none.IsEmpty());
}

TEST(WideString, NarrowBytesWidenOneToOne)
{
    // The byte E9 is negative where char is signed. Widening it with its sign would give 0xFFE9,
    // so the check for 0x00E9 shows that the byte is taken as unsigned.
    CWideString text("caf\xE9");
    EXPECT_EQ(text.mLength, 4u);
    EXPECT_EQ(text.mCapacity, 5u);
    EXPECT_EQ(text.mText[3], 0x00E9);
    // A null narrow pointer means two things: the constructor makes an empty string with a
    // one-unit buffer, while SetChars leaves no buffer at all.
    CWideString null(static_cast<const char*>(nullptr));
    EXPECT_EQ(null.mCapacity, 1u);
    text.SetChars(nullptr);
    EXPECT_EQ(text.mText, nullptr);
}

TEST(WideString, AssignFromAllocatedEmptyLeavesNoBufferThenAppendSizesExactly)
{
    CWideString empty;
    CWideString copy;
    // After this assignment the capacity is 1 although the pointer is null, so a capacity above
    // zero does not prove that a buffer exists. The append then counts on from it: 1 + 3 = 4.
    copy.Assign(empty);
    EXPECT_EQ(copy.mText, nullptr);
    EXPECT_EQ(copy.mLength, 0u);
    EXPECT_EQ(copy.mCapacity, 1u);
    copy.Append(u"abc");
    EXPECT_EQ(copy.mCapacity, 4u);
    EXPECT_EQ(copy.mLength, 3u);
    EXPECT_EQ(Text(copy), u"abc");
}

TEST(WideString, AppendGrowsByExactlyTheAppendedLength)
{
    struct TStep
    {
        const char16_t* mAppend;
        u32 mCapacity;
        u32 mLength;
    };
    CWideString text;
    text.Clear();
    // All steps run on the same string, so the figures are running totals. The lengths go 2, 2, 5,
    // 6 and the capacity is one more each time, with no spare room kept for later appends.
    const TStep steps[] = {{u"ab", 3, 2}, {u"", 3, 2}, {u"cde", 6, 5}, {u"f", 7, 6}};
    for (const TStep& step : steps)
    {
        char16_t* before = text.mText;
        text.Append(step.mAppend);
        EXPECT_EQ(text.mCapacity, step.mCapacity);
        EXPECT_EQ(text.mLength, step.mLength);
        if (step.mAppend[0] == 0)
        {
            EXPECT_EQ(text.mText, before) << "an empty append keeps the buffer";
        }
    }
    EXPECT_EQ(Text(text), u"abcdef");
    CWideString tail("gh");
    text.AppendString(tail);
    EXPECT_EQ(Text(text), u"abcdefgh");
    EXPECT_EQ(text.mCapacity, 9u);
}

TEST(WideString, GrowKeepsTheText)
{
    CWideString text("hi");
    // The argument is added to the present capacity and is not a new total: "hi" has capacity 3,
    // and 3 + 10 = 13.
    text.Grow(10);
    EXPECT_EQ(text.mCapacity, 13u);
    EXPECT_EQ(text.mLength, 2u);
    EXPECT_EQ(Text(text), u"hi");
}

TEST(WideString, FormatSizesTheBufferExactly)
{
    struct TCase
    {
        std::u16string mExpected;
        CWideString mText;
    };
    CWideString a;
    // The result has 8 + 5 + 2 + 4 = 19 characters, and the terminator makes the capacity 20.
    a.Format(u"%s has %d men", u"Spearmen", 40);
    EXPECT_EQ(Text(a), u"Spearmen has 40 men");
    EXPECT_EQ(a.mLength, 19u);
    EXPECT_EQ(a.mCapacity, 20u);

    CWideString b;
    // %s takes a wide string, while %S and %hs take narrow ones. %05.1f rounds 3.14159 to 3.1 and
    // pads it with zeros to five places, giving 003.1.
    b.Format(u"[%5d|%-4s|%S|%hs|%c|%x|%05.1f|%%]", 42, u"ab", "nar", "row", u'Z', 255, 3.14159);
    EXPECT_EQ(Text(b), u"[   42|ab  |nar|row|Z|ff|003.1|%]");

    // The string holds text beforehand, so this shows that an empty format replaces the old text
    // and leaves a buffer with just the terminator.
    CWideString c("old");
    c.Format(u"");
    EXPECT_EQ(c.mLength, 0u);
    EXPECT_EQ(c.mCapacity, 1u);
}

TEST(WideString, EraseCutsTheCountAndShrinksTheBuffer)
{
    struct TCase
    {
        u32 start;
        u32 count;
        const char16_t* expected;
    };
    // A count past the end is cut: from 4 only two characters remain, so 9 acts as 2. A start at
    // the length (6) or beyond it (7) erases nothing, and neither does a count of 0.
    const TCase cases[] = {
        {0, 2, u"cdef"}, {2, 2, u"abef"}, {4, 9, u"abcd"}, {6, 1, u"abcdef"}, {7, 1, u"abcdef"},
        {0, 0, u"abcdef"},
    };
    for (const TCase& c : cases)
    {
        CWideString text("abcdef");
        text.Erase(c.start, c.count);
        EXPECT_EQ(Text(text), c.expected) << c.start << " " << c.count;
        EXPECT_EQ(text.mLength, WideLength(c.expected));
        EXPECT_EQ(text.mCapacity, text.mLength + 1);
    }
    CWideString none;
    none.Set(nullptr);
    none.Erase(0, 1);
    EXPECT_EQ(none.mText, nullptr);
}

TEST(WideString, CopiesOwnTheirBuffers)
{
    CWideString original("text");
    CWideString copy(original);
    // Different pointers alone do not show that the text is independent, so the original is
    // cleared next and the copy must keep its characters.
    EXPECT_NE(copy.mText, original.mText);
    original.Clear();
    EXPECT_EQ(Text(copy), u"text");
    // Through a reference: the assignment to itself is the case tested.
    const CWideString& self = copy;
    copy = self;
    EXPECT_EQ(Text(copy), u"text");
}

TEST(WideStringCompare, EmptySortsLast)
{
    CWideString empty;
    CWideString none;
    none.Clear();
    CWideString a("a");
    CWideString b("b");
    // With one side empty the result is exactly 1 or -1, and the empty side comes after any text.
    // Between two different texts the test relies on the sign alone.
    EXPECT_EQ(WideStringCompare(empty, a), 1);
    EXPECT_EQ(WideStringCompare(a, none), -1);
    EXPECT_EQ(WideStringCompare(empty, none), 0);
    EXPECT_LT(WideStringCompare(a, b), 0);
    EXPECT_GT(WideStringCompare(b, a), 0);
    EXPECT_EQ(WideStringCompare(a, a), 0);
}

TEST(WideToNarrow, ReplacesWideCharactersAndCuts)
{
    CWideString text;
    // U+00E9 fits in one byte and stays E9. U+0100 does not fit and becomes a space.
    text.Set(u"\u00E9x\u0100y");
    char buffer[8];
    EXPECT_EQ(WideToNarrow(buffer, 8, text), buffer);
    EXPECT_STREQ(buffer, "\xE9x y");
    // The earlier call left a terminator in the buffer. The fill removes it, so the one found
    // after the next call must come from that call.
    memset(buffer, 'q', sizeof(buffer));
    // The size includes the terminator: 3 leaves room for two characters and 1 for none.
    WideToNarrow(buffer, 3, text);
    EXPECT_STREQ(buffer, "\xE9x");
    WideToNarrow(buffer, 1, text);
    EXPECT_EQ(buffer[0], 0);
    // The previous call left a zero here, so a visible mark is needed to show that a size of 0
    // writes nothing, not even a terminator.
    buffer[0] = 'k';
    EXPECT_EQ(WideToNarrow(buffer, 0, text), nullptr);
    EXPECT_EQ(buffer[0], 'k');
}

TEST(WideToMultiByte, EncodesUtf8AndLoneSurrogatesAsQuestionMarks)
{
    char buffer[WIDE_TO_MULTIBYTE_BUFFER];
    // The lone surrogate D800 becomes a question mark, and the exclamation mark after it is kept.
    // A proper surrogate pair is joined into one four-byte sequence.
    WideToMultiByte(u"S\u00E4ve \U0001F600 \xD800!", buffer);
    EXPECT_STREQ(buffer, "S\xC3\xA4ve \xF0\x9F\x98\x80 ?!");
}

TEST(WideToMultiByte, StaysInsideItsBuffer)
{
    // Each character takes two bytes in UTF-8, so the whole text would need 4000 bytes and has to
    // be cut.
    std::u16string longText(2000, u'\u00E4');
    // The 16 extra bytes act as a guard area. The Z just past the official size would be
    // overwritten by a write that ran over by a single byte.
    char buffer[WIDE_TO_MULTIBYTE_BUFFER + 16];
    memset(buffer, 'Z', sizeof(buffer));
    WideToMultiByte(longText.c_str(), buffer);
    EXPECT_EQ(strlen(buffer), 1022u) << "511 two-byte characters fit before the terminator";
    EXPECT_EQ(buffer[WIDE_TO_MULTIBYTE_BUFFER], 'Z');
}
} // namespace
