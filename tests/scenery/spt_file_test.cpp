// The species file reader: a good file is read with its values, and every kind of bad file is
// refused with the file name, the line and the reason, never read in part.
#include "platform/speedtree/spt_file.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The explicit size, not a terminator, marks the end of the text, so a zero byte inside it still
// reaches the reader. The fixed name "test.spt" is what the refusal tests expect at the front of
// each message.
bool Read(const std::string& text, TSptDescription* out, std::string* error)
{
    return ReadSptText(text.data(), text.size(), "test.spt", out, error);
}
} // namespace

TEST(SptFileTest, ReadsEveryKindOfValue)
{
    TSptDescription tree;
    std::string error;
    // Stops the test on a refusal, since the values below would then mean nothing.
    ASSERT_TRUE(Read(test::SmallBroadleafText() + "[MATERIAL]\nLEAF_DIFFUSE 0.1 0.2 0.3\n"
                                                  "LIGHT_SCALARS 1 2 3 4 0.5 0.6 0.7 0.8\n",
                     &tree, &error))
        << error;
    EXPECT_EQ(tree.seed, 5);
    EXPECT_FLOAT_EQ(tree.size, 300.0f);
    EXPECT_EQ(tree.trunkSides, 6);
    EXPECT_EQ(tree.leafCardCount, 2);
    // Cards keep the order of their CARD lines: index 1 is the fixture's second, 0.5 0.5 1 1, so
    // its first number is 0.5.
    EXPECT_FLOAT_EQ(tree.leafRegions[1].u0, 0.5f);
    EXPECT_FLOAT_EQ(tree.leafDiffuse.b, 0.3f);
    EXPECT_FLOAT_EQ(tree.lightScalars[3], 4.0f);
    EXPECT_EQ(tree.branchTextures[eSptBranchDiffuse], "bark.tga");
    EXPECT_EQ(tree.billboardImages, 4);
    // Keys left out keep their defaults.
    EXPECT_FLOAT_EQ(tree.trunkTaper, TSptDescription().trunkTaper);
}

TEST(SptFileTest, CommentsAndBlankLinesAreSkipped)
{
    TSptDescription tree;
    std::string error;
    // PER_TIP 0 asks for no leaves, so this text passes without a CARD line.
    EXPECT_TRUE(Read("# a comment\n\n[TREE]   # trailing\nSIZE 200 # metres, nearly\n"
                     "[LEAVES]\nPER_TIP 0\n",
                     &tree, &error))
        << error;
    EXPECT_FLOAT_EQ(tree.size, 200.0f);
}

TEST(SptFileTest, RefusesBadFilesWithNameLineAndReason)
{
    const struct
    {
        const char* text;
        const char* reason;
    } cases[] = {
        {"[TREE]\nHEIGHT 20\n", "(2): unknown key 'HEIGHT' in [TREE]"},
        {"SIZE 20\n", "(1): unknown key 'SIZE' in []"},
        {"[TREE]\nSIZE 1e9\n", "(2): SIZE: '1e9' is not a number from 10 to 5000"},
        {"[TREE]\nSIZE nan\n", "is not a number"},
        {"[TREE]\nSIZE 300 400\n", "expected 1 value(s)"},
        {"[TRUNK]\nSIDES 4.5\n", "is not a whole number"},
        {"[TRUNK]\nSIDES 999999999999\n", "is not a whole number from 3 to 16"},
        {"[BRANCHES]\nCOUNT -1\n", "COUNT"},
        {"[TEXTURES]\nBRANCH ../../etc/passwd\n", "a texture is one bare file name"},
        {"[TEXTURES]\nBRANCH folder/bark.tga\n", "a texture is one bare file name"},
        {"[TEXTURES]\nBRANCH C:\\bark.tga\n", "a texture is one bare file name"},
        {"[LEAVES]\nCARD 0 0 1 1\nCARD 0 0 1 1\nCARD 0 0 1 1\nCARD 0 0 1 1\nCARD 0 0 1 1\n",
         "(6): CARD: more than 4 leaf cards"},
        {"[LEAVES]\nCARD 0 0 2 1\n", "CARD: '2' is not a number from 0 to 1"},
        {"[LEAVES]\nPER_TIP 3\n", "leaves without a CARD"},
        {"[BRANCHES]\nLEVELS 2\nCOUNT 48\nCHILDREN 12\n", "more than 256 branch tips"},
        {"[BRANCHES]\nLEVELS 2\nCOUNT 40\nCHILDREN 6\n[LEAVES]\nPER_TIP 32\nCARD 0 0 1 1\n",
         "more than 4096 leaves"},
        {"[BRANCHES]\nLEVELS 1\n[FRONDS]\nLEVEL 2\n", "fronds on a branch level"},
        {"[TREE\n", "a bad section header"},
    };
    for (const auto& c : cases)
    {
        // Fresh for each case, so a message left by an earlier one can't satisfy the checks.
        TSptDescription tree;
        std::string error;
        EXPECT_FALSE(Read(c.text, &tree, &error)) << c.text;
        // Searching backwards from position 0 can match only there, which makes this a prefix
        // test.
        EXPECT_EQ(error.rfind("test.spt(", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " gave " << error;
    }
}

TEST(SptFileTest, RefusesOversizedFilesLinesAndZeroBytes)
{
    TSptDescription tree;
    std::string error;
    // The fill is a single comment line that also breaks the line limit, so the expected reason
    // shows that the file size is checked first.
    EXPECT_FALSE(Read(std::string(SPT_MAX_FILE_BYTES + 1, '#'), &tree, &error));
    EXPECT_NE(error.find("larger than 64 KiB"), std::string::npos);
    // Comment text counts towards the line length.
    EXPECT_FALSE(Read("[TREE]\n#" + std::string(300, 'x') + "\n", &tree, &error));
    EXPECT_NE(error.find("(2): line longer than 255"), std::string::npos);
    // The length 15 takes in the zero byte and the newline after it; without it the string would
    // end at "SIZE 2".
    EXPECT_FALSE(Read(std::string("[TREE]\nSIZE 2\0\n", 15), &tree, &error));
    EXPECT_NE(error.find("a zero byte"), std::string::npos);
}

TEST(SptFileTest, AMissingFileIsNamed)
{
    TSptDescription tree;
    std::string error;
    EXPECT_FALSE(ReadSptFile("no/such/tree.spt", &tree, &error));
    EXPECT_NE(error.find("no/such/tree.spt"), std::string::npos);
}
