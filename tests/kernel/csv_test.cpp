// CSV tables: line reading, cell splitting with quotes and trimming, the cell array, and fields.
#include "common/test_support.h"
#include "kernel/csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Checks the two ways of reading CSV text. ReadCSVLine copies a line into a buffer, and
// SplitCSVLine cuts such a buffer into the cells of a TCSVRow that can be reused until
// FreeCSVCells releases it; NextCSVField instead walks a text field by field, across line ends.
// Split copies its text into a writable buffer and copies the cells out before freeing the row.
std::vector<std::string> Split(const std::string& text)
{
    std::string line = text;
    TCSVRow row;
    SplitCSVLine(line.data(), row);
    std::vector<std::string> cells(row.mCells, row.mCells + row.mCellCount);
    FreeCSVCells(row);
    return cells;
}

TEST(ReadCSVLine, UpperCasesAndSkipsEmptyLines)
{
    const char* text = "a,\"b,c\",d\r\n\r\n\n\nname,x\n";
    char line[CSV_LINE_BUFFER];
    const char* cursor = ReadCSVLine(text, line, CSV_LINE_BUFFER);
    EXPECT_STREQ(line, "A,\"B,C\",D");
    ASSERT_NE(cursor, nullptr);
    // Null means that no further line follows, not that nothing was read: the buffer still holds
    // the last line.
    EXPECT_EQ(ReadCSVLine(cursor, line, CSV_LINE_BUFFER), nullptr);
    EXPECT_STREQ(line, "NAME,X");
}

TEST(ReadCSVLine, EmptyFirstLineAndLastLineWithoutEnd)
{
    char line[CSV_LINE_BUFFER];
    const char* text = "\n\nlast";
    const char* cursor = ReadCSVLine(text, line, CSV_LINE_BUFFER);
    EXPECT_STREQ(line, "");
    // An empty first line is returned as such, but the empty one after it is skipped, so the
    // cursor stands on "last".
    EXPECT_EQ(cursor, text + 2);
    EXPECT_EQ(ReadCSVLine(cursor, line, CSV_LINE_BUFFER), nullptr);
    EXPECT_STREQ(line, "LAST");
}

TEST(ReadCSVLineDeathTest, LongestLineIsReadAndOneMoreStops)
{
    std::vector<char> line(CSV_LINE_BUFFER);
    // One place of the buffer is kept for the closing zero.
    std::string longest(CSV_LINE_BUFFER - 1, 'x');
    ReadCSVLine(longest.c_str(), line.data(), CSV_LINE_BUFFER);
    EXPECT_EQ(std::string(line.data()), std::string(CSV_LINE_BUFFER - 1, 'X'));
    std::string tooLong(CSV_LINE_BUFFER, 'x');
    EXPECT_DEATH(ReadCSVLine(tooLong.c_str(), line.data(), CSV_LINE_BUFFER),
                 test::LiteralRegex("Trying to read too long a line from a CSV file..."));
}

TEST(SplitCSVLine, QuotesAndTrimming)
{
    // Quotes count only at the very start of a cell: with a blank before them they stay in the
    // text. Blanks are trimmed inside quotes too.
    struct TCase
    {
        const char* line;
        std::vector<std::string> cells;
    } cases[] = {
        {"A,\"B,C\",D", {"A", "B,C", "D"}},
        {"  word \t,   ,x", {"word", "", "x"}},
        {" \"B\" ,Y", {"\"B\"", "Y"}},
        {"\"  padded  \"", {"padded"}},
        {"", {""}},
        {",", {"", ""}},
        {"\"\",Z", {"", "Z"}},
    };
    for (const TCase& c : cases)
    {
        EXPECT_EQ(Split(c.line), c.cells) << c.line;
    }
}

TEST(SplitCSVLine, CellArrayGrowsByItsStepAndIsReused)
{
    TCSVRow row;
    auto split = [&row](u32 cells)
    {
        // One comma fewer than the cells wanted, each cell being empty.
        std::string line(cells - 1, ',');
        SplitCSVLine(line.data(), row);
        return row.mCells;
    };
    char** first = split(40);
    // The array grows to the needed count plus 32: 40 gives 72, which still holds 50, and 80 gives
    // 112.
    EXPECT_EQ(row.mCellCapacity, 72u);
    EXPECT_EQ(split(50), first);
    EXPECT_EQ(row.mCellCapacity, 72u);
    EXPECT_EQ(row.mCellCount, 50u);
    split(80);
    EXPECT_EQ(row.mCellCapacity, 112u);
    FreeCSVCells(row);
    EXPECT_EQ(row.mCells, nullptr);
    EXPECT_EQ(row.mCellCapacity, 0u);
}

TEST(SplitCSVLineDeathTest, MalformedQuotesStop)
{
    EXPECT_DEATH(Split("A,\"B\"C,D"),
                 test::LiteralRegex("Found  in string B\"C but not at the end..."));
    EXPECT_DEATH(Split("A,\"B,C"), test::LiteralRegex("Failed to close a string - or something.  "
                                                      "It's a bad line:\nA,\"B,C"));
}

TEST(NextCSVField, QuotedNamesCommasAndTheEnd)
{
    std::string text = "\"Wedge, deep\",3,x\n\"\",last";
    char* cursor = text.data();
    EXPECT_STREQ(NextCSVField(&cursor), "Wedge, deep");
    // The cursor is left past the comma, on the next field.
    EXPECT_EQ(*cursor, '3');
    EXPECT_STREQ(NextCSVField(&cursor), "3");
    EXPECT_STREQ(NextCSVField(&cursor), "x");
    EXPECT_STREQ(NextCSVField(&cursor), "") << "an empty quoted field is the empty text";
    EXPECT_STREQ(NextCSVField(&cursor), "last");
    EXPECT_EQ(*cursor, 0) << "a field at the end of the text stops there";
    // At the end each call gives empty text, so only *cursor tells the end from an empty field.
    EXPECT_STREQ(NextCSVField(&cursor), "");
}

TEST(NextCSVFieldDeathTest, ThirdQuoteIsAnAssertion)
{
    // A doubled quote is not read as an escaped one.
    std::string text = "\"a\"\"b,c";
    char* cursor = text.data();
    EXPECT_DEATH(NextCSVField(&cursor), test::LiteralRegex("inQuotes <= 1"));
}
} // namespace
