// Chunked text files: line syntax, chunks, consuming lookups, typed getters, nibble blobs and
// the faults of malformed files: fatal in a data file, kept for the reader in an outside one.
#include "common/test_support.h"
#include "kernel/parser_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Feeds small texts to a chunked text parser and checks what comes back, both for good files and
// for malformed ones. A test writes its text to a temporary folder, parses the file in the
// constructor, then asks for values by chunk and tag. Lines before the first header belong to the
// global chunk, and a lookup marks the line it returns as used, so repeated lookups walk through
// repeated tags and the order of calls matters. The malformed cases form one table that runs
// twice: once expecting the process to stop, once expecting the fault to be kept in the parser.
class ParserFileTest : public ::testing::Test
{
protected:
    // Writes the text as the file "test.txt" and returns its path.
    const char* Write(const std::string& text)
    {
        // The returned pointer belongs to mPath, so it holds until the next Write, which also
        // overwrites the same file.
        mPath = mFolder / "test.txt";
        test::WriteWholeFile(mPath, text);
        return mPath.c_str();
    }

    // The parser returns the tags as count zero-terminated strings laid end to end in one block,
    // so the walk steps by the tag's length plus one. The caller frees the block.
    std::vector<std::string> Unused(CParserFile& file, CParserChunk* chunk)
    {
        char* list = nullptr;
        u32 count = 0;
        file.GetUnusedTags(chunk, &list, &count);
        std::vector<std::string> tags;
        const char* tag = list;
        for (u32 i = 0; i < count; ++i, tag += strlen(tag) + 1)
        {
            tags.push_back(tag);
        }
        free(list);
        return tags;
    }

    test::TempFolder mFolder;
    std::string mPath;
};

using ParserFileDeathTest = ParserFileTest;

TEST_F(ParserFileTest, CommentsBlanksAndCaseOfTags)
{
    CParserFile file(Write("SPEED 10 / a remark\n"
                           "   \tname   two words  \t\n"
                           "\n"
                           "/ only a comment\n"
                           "LIMIT 5/no blank before the slash\n"
                           "\r\n"
                           "  \r  LEAD 1\r trailing after a carriage return\n"
                           "ALONE\n"),
                     true);
    ASSERT_TRUE(file.mOpened);
    CParserChunk* global = file.mGlobalChunk;
    // Five lines carry a tag; blank and comment lines are not stored. The carriage return before
    // LEAD counts as a blank, while the one after its value ends the line's text.
    ASSERT_EQ(global->mLineCount, 5u);
    EXPECT_STREQ(global->mLines[1].mTag, "NAME");
    // mLine is the line number in the file, counted from 1 with blanks and comments included, so
    // LIMIT is on 5. mIndex is the position among the stored lines, counted from 0.
    EXPECT_EQ(global->mLines[1].mLine, 2u);
    EXPECT_EQ(global->mLines[2].mLine, 5u);
    EXPECT_EQ(global->mLines[4].mIndex, 4u);

    EXPECT_STREQ(file.FindTag(global, "speed"), "10");
    EXPECT_STREQ(file.FindTag(global, "Name"), "two words");
    EXPECT_STREQ(file.FindTag(global, "LIMIT"), "5");
    EXPECT_STREQ(file.FindTag(global, "lead"), "1");
    EXPECT_STREQ(file.FindTag(global, "ALONE"), "");
    // The first lookup used up the single SPEED line, so a second finds nothing.
    EXPECT_EQ(file.FindTag(global, "SPEED"), nullptr);
}

TEST_F(ParserFileTest, RepeatedTagsAreReadInFileOrderAndListedWhenUnused)
{
    CParserFile file(Write("N 1\nN 2\nN 3\n[Other]\nA 1\nB 2\nA 3\n"), true);
    CParserChunk* global = file.mGlobalChunk;
    s32 value = 0;
    for (s32 expected : {1, 2, 3})
    {
        ASSERT_TRUE(file.GetInt(global, "N", &value));
        EXPECT_EQ(value, expected);
    }
    value = 77;
    // With the three N lines used up the getter reports a miss and leaves the caller's value
    // alone, so a default set beforehand survives.
    EXPECT_FALSE(file.GetInt(global, "N", &value));
    EXPECT_EQ(value, 77);
    EXPECT_TRUE(Unused(file, global).empty());

    CParserChunk* other = file.FindChunk("OTHER");
    ASSERT_NE(other, nullptr);
    EXPECT_STREQ(file.FindTag(other, "A"), "1");
    // The first A is used; B and the second A remain, listed in file order.
    EXPECT_EQ(Unused(file, other), (std::vector<std::string>{"B", "A"}));
}

TEST_F(ParserFileTest, ChunksKeepTheirOrderNameAndCase)
{
    CParserFile file(
        Write("G 0\n[  Army  ] ignored after the bracket\nX 1\n[\tQ_1]\n[army]\nX 2\n"), true);
    ASSERT_EQ(file.GetChunkCount(), 3);
    EXPECT_STREQ(file.GetChunk(0)->Name(), "Army");
    EXPECT_STREQ(file.GetChunk(1)->Name(), "Q_1");
    // A header directly followed by another gives a chunk with no line array at all, so code
    // walking the lines must go by mLineCount.
    EXPECT_EQ(file.GetChunk(1)->mLines, nullptr);
    EXPECT_EQ(file.GetChunk(1)->mLineCount, 0u);
    // Names compare without regard to case, and of two chunks with the same name the first is
    // found. The later one is reached by its index.
    EXPECT_EQ(file.FindChunk("aRmY"), file.GetChunk(0));
    EXPECT_EQ(file.FindChunk(""), nullptr);
    EXPECT_EQ(file.FindChunk("missing"), nullptr);
    EXPECT_STREQ(file.FindTag(file.GetChunk(2), "X"), "2");
    EXPECT_EQ(file.mGlobalChunk->mLineCount, 1u);
}

TEST_F(ParserFileTest, BooleansVectorsAndNumbers)
{
    CParserFile file(Write("F\nF 1\nF TRUE\nF true\nF 0\nF yes\n"
                           "V 1.5 , 2 , -3\nV 4 5 6\n"
                           "U 42\nU abc\nH ff00ff\nB 300\nFL 0.25\nI 12x\nS hello there\n"),
                     true);
    CParserChunk* global = file.mGlobalChunk;
    // A bare tag, 1 and TRUE in either case read as true; other text such as "yes" reads as false,
    // without a fault.
    for (bool expected : {true, true, true, true, false, false})
    {
        // Starting from the opposite value exposes a getter that returns true but writes nothing.
        bool flag = !expected;
        ASSERT_TRUE(file.GetBool(global, "F", &flag));
        EXPECT_EQ(flag, expected);
    }
    float vector[3] = {};
    ASSERT_TRUE(file.GetVector(global, "V", vector));
    EXPECT_EQ(vector[0], 1.5f);
    EXPECT_EQ(vector[1], 2.0f);
    EXPECT_EQ(vector[2], -3.0f);
    // The second V line separates its numbers by blanks alone, which is accepted like the commas
    // of the first.
    ASSERT_TRUE(file.GetVector(global, "V", vector));
    EXPECT_EQ(vector[2], 6.0f);

    u32 unsignedValue = 0;
    EXPECT_TRUE(file.GetUnsigned(global, "U", &unsignedValue));
    EXPECT_EQ(unsignedValue, 42u);
    // True here means that the tag was found, not that its text was a number; "abc" still uses up
    // the line.
    EXPECT_TRUE(file.GetUnsigned(global, "U", &unsignedValue));
    EXPECT_EQ(unsignedValue, 42u) << "text that is no number leaves the result";
    u32 hex = 0;
    EXPECT_TRUE(file.GetHex(global, "H", &hex));
    EXPECT_EQ(hex, 0xff00ffu);

    u8 byte = 0;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(file.GetByte(global, "B", &byte));
    // The warning prints the value in hexadecimal: 300 is 12C. The byte then keeps the low eight
    // bits, 300 - 256 = 44.
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "WARNING: Reading value that is too large as byte B (12C)"),
              std::string::npos);
    EXPECT_EQ(byte, 300 & 0xFF);

    float single = 0;
    EXPECT_TRUE(file.GetFloat(global, "FL", &single));
    EXPECT_EQ(single, 0.25f);
    s32 integer = 0;
    // Reading stops at the first character that is no digit, so "12x" gives 12.
    EXPECT_TRUE(file.GetInt(global, "I", &integer));
    EXPECT_EQ(integer, 12);
    const char* text = nullptr;
    EXPECT_TRUE(file.GetString(global, "S", &text));
    EXPECT_STREQ(text, "hello there");
}

TEST_F(ParserFileTest, TokensSplitAtBlanksAndTabs)
{
    CParserFile file(Write("T  one two\tthree  \nE\n"), true);
    CParserTokens* tokens = file.GetTokens(file.mGlobalChunk, "T");
    ASSERT_NE(tokens, nullptr);
    ASSERT_EQ(tokens->mTokenCount, 3u);
    EXPECT_STREQ(tokens->GetToken(0), "one");
    EXPECT_STREQ(tokens->GetToken(2), "three");
    // Deleting the tokens does not free their two buffers, so they are released first, while the
    // object still holds the pointers.
    free(tokens->mText);
    free(tokens->mTokens);
    delete tokens;

    // A tag without a value gives an object with no tokens, whereas a missing or used-up tag gives
    // null, as the last check shows.
    CParserTokens* empty = file.GetTokens(file.mGlobalChunk, "E");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->mTokenCount, 0u);
    free(empty->mText);
    free(empty->mTokens);
    delete empty;
    EXPECT_EQ(file.GetTokens(file.mGlobalChunk, "T"), nullptr);
}

TEST_F(ParserFileTest, BlobIsWrittenAsNibbleLinesAndReadBack)
{
    std::vector<u8> blob(300);
    for (size_t i = 0; i < blob.size(); ++i)
    {
        // The odd factor 37 runs through all 256 byte values before repeating, so 300 bytes cover
        // every pair of nibbles.
        blob[i] = static_cast<u8>(i * 37 + 0xA5);
    }
    std::string path = mFolder / "blob.txt";
    FILE* out = ::fopen(path.c_str(), "w");
    WriteBinaryTag(out, "DATA", blob.data(), static_cast<u32>(blob.size()));
    WriteBinaryTag(out, "NONE", blob.data(), 0);
    fclose(out);

    std::string text = test::ReadWholeFile(path);
    // A nibble is written as the character '0' plus its value: 5 gives '5', and 10 gives ':', the
    // character after '9'. So 0xA5 becomes "5:".
    EXPECT_EQ(text.substr(0, 7), "DATA 5:") << "0xA5 is written low nibble first";
    std::vector<size_t> lengths;
    for (size_t start = 0; start < text.size();)
    {
        size_t end = text.find('\n', start);
        lengths.push_back(end - start);
        start = end + 1;
    }
    // The 300 bytes make 600 nibbles, split as 254 + 254 + 92, each line after the five characters
    // of "DATA ". The empty blob NONE adds no line.
    EXPECT_EQ(lengths, (std::vector<size_t>{5 + 254, 5 + 254, 5 + 92}));

    CParserFile whole(path.c_str(), true);
    std::vector<u8> back(300);
    // One call joins the repeated DATA lines into a single blob.
    EXPECT_EQ(whole.GetBinary(whole.mGlobalChunk, "data", back.data(), 300), 300u);
    EXPECT_EQ(back, blob);

    // Reading uses the lines up, so each attempt needs a freshly parsed file.
    CParserFile part(path.c_str(), true);
    std::vector<u8> front(200);
    testing::internal::CaptureStderr();
    // The first line gives 127 bytes and the second the other 73; its remaining 54 are dropped
    // with the warning. The third line is never touched and stays unused.
    EXPECT_EQ(part.GetBinary(part.mGlobalChunk, "DATA", front.data(), 200), 200u);
    EXPECT_NE(
        testing::internal::GetCapturedStderr().find("WARNING: Wasted binary data when reading..."),
        std::string::npos);
    EXPECT_TRUE(std::equal(front.begin(), front.end(), blob.begin()));
    EXPECT_EQ(Unused(part, part.mGlobalChunk), (std::vector<std::string>{"DATA"}));
    EXPECT_EQ(part.mGlobalChunk->mLines[2].mUsed, 0u);

    CParserFile asksMore(path.c_str(), true);
    std::vector<u8> large(400);
    // Asking for more than the file holds is no fault: the return value tells how many bytes were
    // read.
    EXPECT_EQ(asksMore.GetBinary(asksMore.mGlobalChunk, "DATA", large.data(), 400), 300u);
}

TEST_F(ParserFileTest, MissingFileWithoutReportIsEmpty)
{
    CParserFile file((mFolder / "absent.txt").c_str(), false);
    EXPECT_FALSE(file.mOpened);
    // The global chunk exists even when no file was opened, so it can be used without a null
    // check.
    EXPECT_EQ(file.mGlobalChunk->mLineCount, 0u);
    EXPECT_EQ(file.GetChunkCount(), 0);
    CParserFile folder(mFolder.Path().c_str(), false);
    EXPECT_FALSE(folder.mOpened) << "a folder is no file";
    CParserFile empty(Write(""), true);
    // An empty file differs from a missing one by mOpened alone; both have no lines.
    EXPECT_TRUE(empty.mOpened);
    EXPECT_EQ(empty.mGlobalChunk->mLineCount, 0u);
}

TEST_F(ParserFileTest, LongestTagValueAndLineAreAccepted)
{
    std::string tag(31, 'T');
    std::string value(255, 'v');
    // The remark does not count towards the line limit of 415: the text before it has 31 + 1 + 255
    // = 287 characters, while the whole line would have 889.
    std::string comment = " /" + std::string(600, 'c');
    std::string chunk(31, 'C');
    CParserFile file(Write(tag + " " + value + comment + "\n[" + chunk + "]\n"), true);
    EXPECT_STREQ(file.FindTag(file.mGlobalChunk, tag.c_str()), value.c_str());
    EXPECT_NE(file.FindChunk(chunk.c_str()), nullptr);
}

TEST_F(ParserFileTest, ZeroByteEndsTheText)
{
    // The explicit length of 12 carries the zero byte and the text behind it into the string; a
    // plain literal would end at the zero.
    CParserFile file(Write(std::string("A 1\nB 2\0C 3\n", 12)), true);
    EXPECT_EQ(file.mGlobalChunk->mLineCount, 2u);
    EXPECT_STREQ(file.FindTag(file.mGlobalChunk, "B"), "2");
}

TEST(ParserReadLine, ReportsConsumedCharactersAndFullLength)
{
    char line[8];
    u32 length = 0;
    // The return value counts everything passed over: 2 blanks, 4 characters of text, 2 blanks, 3
    // of remark and the line break make 12. The length covers the trimmed text alone.
    EXPECT_EQ(ParserReadLine("  ab c  / x\nnext", line, &length, sizeof(line)), 12u);
    EXPECT_STREQ(line, "ab c");
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(ParserReadLine("abcdefghijk\n", line, &length, sizeof(line)), 12u);
    EXPECT_EQ(length, 11u) << "the full length tells the caller the line did not fit";
    // A buffer of 8 holds 7 characters and the closing zero.
    EXPECT_STREQ(line, "abcdefg");
    EXPECT_EQ(ParserReadLine("last", line, &length, sizeof(line)), 4u);
    // Zero characters consumed marks the end of the text; an empty line would still consume its
    // line break.
    EXPECT_EQ(ParserReadLine("", line, &length, sizeof(line)), 0u);
}

struct TFatalCase
{
    const char* name;
    std::string text;
    std::string message;
    bool inTheText = true; // a fault of the text itself, not of a value asked for
};

// Every fault of form, with the message that names it (a data file's fatal error names the file
// first).
std::vector<TFatalCase> MalformedCases()
{
    // The lengths pick the check that fails: 32 and 256 are one past the limits for a tag and a
    // value. The 256-character value makes a line of 258, still under 415, whereas 500 makes one
    // of 502 and is reported as a line. EMPTY and the short VEC are well-formed lines that fail
    // when read as a number or a vector.
    return {
        TFatalCase{"TwoWordsInHeader", "A 1\n\n[Two words]\n", "Invalid Chunk Header on line 3"},
        TFatalCase{"UnclosedHeader", "[Open\n", "Invalid Chunk Header on line 1"},
        TFatalCase{"EmptyHeader", "/ c\n[  ]\n", "Empty chunk header at line 2"},
        TFatalCase{"ChunkNameTooLong", "A 1\n[" + std::string(40, 'C') + "]\nB 2\n",
                   "Chunk name is too long on line 2: a name holds at most 31 characters"},
        TFatalCase{"TagTooLong", "A 1\n" + std::string(32, 'T') + " 1\n",
                   "Tag is too long on line 2"},
        TFatalCase{"ValueTooLong", "\n\nA " + std::string(256, 'v') + "\n",
                   "Data element of line is too long on line 3"},
        TFatalCase{"LineTooLong", "A 1\n\nB " + std::string(500, 'v') + "\n",
                   "Line 3 is too long: a line holds at most 415 characters"},
        TFatalCase{"EmptyInt", "EMPTY\n", "Empty string trying to find value: EMPTY", false},
        TFatalCase{"ShortVector", "VEC 1 2\n", "Failed to read the vector from tag VEC", false}};
}

// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
std::string CaseName(const ::testing::TestParamInfo<TFatalCase>& info)
{
    return info.param.name;
}

class ParserFileFatalDeathTest : public ParserFileTest,
                                 public ::testing::WithParamInterface<TFatalCase>
{
protected:
    // Writes the case's text; its message.
    std::string WriteCase(std::string* message)
    {
        std::string path = Write(GetParam().text);
        *message = GetParam().message;
        return path;
    }
    // Asks for the values the cases spoil; true when both were read.
    static bool AskForValues(CParserFile& parsed)
    {
        CParserChunk* global = parsed.mGlobalChunk;
        s32 value = 0;
        float vector[3];
        // Both getters run before the results are combined; joined directly by &&, a failed first
        // one would skip the second. A merely missing tag records no fault, so a case that spoils
        // one value keeps that value's message.
        bool gotInt = parsed.GetInt(global, "EMPTY", &value);
        bool gotVector = parsed.GetVector(global, "VEC", vector);
        return gotInt && gotVector;
    }
};

using ParserFileOutsideTest = ParserFileFatalDeathTest;

TEST_P(ParserFileFatalDeathTest, StopsWithTheMessage)
{
    std::string message;
    std::string path = WriteCase(&message);
    // Parsing happens inside the statement because faults of the text stop in the constructor,
    // while spoilt values stop when they are asked for.
    EXPECT_DEATH(
        {
            CParserFile parsed(path.c_str(), true);
            AskForValues(parsed);
        },
        test::LiteralRegex("ERROR\n" + path + ": " + message + "\n(0) : Failed"));
}

INSTANTIATE_TEST_SUITE_P(Malformed, ParserFileFatalDeathTest, ::testing::ValuesIn(MalformedCases()),
                         CaseName);

// An outside file keeps the fault for its reader: a fault of the text leaves nothing read, a
// spoilt value reads as missing.
TEST_P(ParserFileOutsideTest, KeepsTheFaultAndGoesOn)
{
    std::string message;
    std::string path = WriteCase(&message);
    CParserFile parsed(path.c_str(), true, eParserOutsideFile);
    // mOpened stays true for a malformed file, so a reader has to look at the fault as well.
    EXPECT_TRUE(parsed.mOpened);
    EXPECT_FALSE(AskForValues(parsed));
    EXPECT_EQ(std::string(parsed.mFault), message);
    EXPECT_EQ(std::string(parsed.Path()), path) << "for the reader's refusal to name";
    // A fault of the text also discards the good lines before it, such as the "A 1" that opens
    // several cases. A spoilt value leaves the parsed lines in place.
    if (GetParam().inTheText)
    {
        EXPECT_EQ(parsed.GetChunkCount(), 0);
        EXPECT_EQ(parsed.mGlobalChunk->mLineCount, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Malformed, ParserFileOutsideTest, ::testing::ValuesIn(MalformedCases()),
                         CaseName);

TEST_F(ParserFileTest, AnOutsideFileKeepsItsFirstFaultAndItsGoodLines)
{
    CParserFile file(Write("EMPTY\nVEC 1 2\nGOOD 7\n"), true, eParserOutsideFile);
    // A tag without a value is valid text, so no fault exists until it is read as a number.
    EXPECT_FALSE(file.HasFault());
    s32 value = 3;
    EXPECT_FALSE(file.GetInt(file.mGlobalChunk, "EMPTY", &value));
    EXPECT_EQ(value, 3);
    float vector[3];
    EXPECT_FALSE(file.GetVector(file.mGlobalChunk, "VEC", vector));
    // The failed vector read does not replace the earlier message.
    EXPECT_STREQ(file.mFault, "Empty string trying to find value: EMPTY");
    EXPECT_TRUE(file.GetInt(file.mGlobalChunk, "GOOD", &value));
    EXPECT_EQ(value, 7);
}

TEST_F(ParserFileDeathTest, MissingFileWithReportStops)
{
    std::string path = mFolder / "absent.txt";
    EXPECT_DEATH(CParserFile(path.c_str(), true),
                 test::LiteralRegex("Could not open file " + path + " to parse"));
}

TEST_F(ParserFileDeathTest, TokenIndexPastTheEndIsAnAssertion)
{
    CParserTokens tokens("a b");
    // "a b" holds two tokens, so 2 is the first index out of range. The assertion stops a child
    // process, which leaves the tokens here intact to be freed.
    EXPECT_DEATH(tokens.GetToken(2), test::LiteralRegex("index < mTokenCount"));
    free(tokens.mText);
    free(tokens.mTokens);
}
} // namespace
