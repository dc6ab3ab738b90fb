// Line reading of plain text lists and the small narrow-string helpers.
#include "common/test_support.h"
#include "kernel/string_stuff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Collects the lines until ReadLine gives up. The file is opened in binary so that line ends
// arrive untranslated, and `last` receives what the failing call left in the buffer.
std::vector<std::string> ReadLines(const std::string& contents, std::string* last)
{
    test::TempFolder folder;
    test::WriteWholeFile(folder / "list.txt", contents);
    FILE* file = fopen((folder / "list.txt").c_str(), "rb");
    std::vector<std::string> lines;
    char buffer[READ_LINE_BUFFER];
    while (ReadLine(file, buffer))
    {
        lines.push_back(buffer);
    }
    *last = buffer;
    fclose(file);
    return lines;
}

// Leading blanks of a kept line survive, but a tab inside it becomes a space.
TEST(ReadLine, SkipsBlankAndCommentLines)
{
    std::string last;
    std::vector<std::string> lines =
        ReadLines("// header\n\n  \t\nfirst\n\t// indented comment\n  second\tx\nthird", &last);
    std::vector<std::string> expected = {"first\n", "  second x\n", "third"};
    EXPECT_EQ(lines, expected);
}

// The buffer starts out uninitialised, so an empty result means ReadLine itself cleared it.
TEST(ReadLine, FileOfOnlySkippedLinesEndsAtOnceWithAnEmptyBuffer)
{
    std::string last = "unset";
    EXPECT_TRUE(ReadLines("// a\n\n   \n//b\n", &last).empty());
    EXPECT_EQ(last, "");
}

// The same three blanks followed by a newline would be skipped; at the end of the file they come
// back as a line.
TEST(ReadLine, LastLineOfBlanksWithoutNewlineIsReturned)
{
    std::string last;
    std::vector<std::string> lines = ReadLines("a\n   ", &last);
    std::vector<std::string> expected = {"a\n", "   "};
    EXPECT_EQ(lines, expected);
}

// A piece holds at most 1023 characters plus the terminator: 1500 splits into 1023 and 477, and
// only the last piece has the newline.
TEST(ReadLine, LongLinesComeBackInPieces)
{
    std::string last;
    std::vector<std::string> lines = ReadLines(std::string(1500, 'x') + "\n", &last);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 1023u);
    EXPECT_EQ(lines[1], std::string(477, 'x') + "\n");
}

TEST(ReadLineDeathTest, NullFileIsAnAssertion)
{
    char buffer[READ_LINE_BUFFER];
    EXPECT_DEATH(ReadLine(nullptr, buffer), "ERROR\nf != NULL\n");
}

TEST(StrUpper, UpperCasesAsciiLettersOnly)
{
    char text[] = "Squad_12 \xE9z";
    StrUpper(text);
    EXPECT_STREQ(text, "SQUAD_12 \xE9Z");
}

// The table is passed flat with its row count and row width. A miss gives -10, and a count of 0
// finds nothing even though "TYPE" is in row 0.
TEST(FindStringInTable, MatchesWholeNamesWithCase)
{
    const char table[3][8] = {"TYPE", "COST", "MEN"};
    EXPECT_EQ(FindStringInTable("COST", table[0], 3, 8), 1);
    EXPECT_EQ(FindStringInTable("MEN", table[0], 3, 8), 2);
    EXPECT_EQ(FindStringInTable("cost", table[0], 3, 8), -10);
    EXPECT_EQ(FindStringInTable("COS", table[0], 3, 8), -10);
    EXPECT_EQ(FindStringInTable("TYPE", table[0], 0, 8), -10);
}
} // namespace
