// The string store: string files, sets and their order, quoting and "~", tags, missing texts
// and the duplicate report.
#include "app/user_folder.h"
#include "common/test_support.h"
#include "kernel/string_store.h"
#include "kernel/tweak.h"
#include "kernel/user_file_hook.h"
#include "kernel/wide_string.h"
#include "platform/win32/user.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The bytes of a UTF-16LE string file: the byte-order mark unless told otherwise, then the
// text (ASCII and the few wide characters the tests use).
std::string Utf16File(const std::u16string& text, bool mark = true)
{
    std::u16string all = mark ? u"\uFEFF" + text : text;
    std::string bytes;
    for (char16_t c : all)
    {
        // Low byte first: the mark U+FEFF is written as FF FE, and U+00C9 as C9 00.
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

// Global because the message box hook is a plain function pointer and cannot carry an object. Text
// is appended, so a test clears it before use.
std::string gBoxes;
void CollectBox(const char* text)
{
    gBoxes += text;
}

class StringStoreTest : public ::testing::Test
{
protected:
    StringStoreTest()
    {
        test::MakeFolders(mFolder / "text");
        test::MakeFolders(mFolder / "campaign");
    }
    // The tweak and the two hooks are process-wide; resetting them here keeps one test's debug
    // mode or collector out of the next.
    ~StringStoreTest() override
    {
        gTweaks[eTweakDebugMode] = 0;
        gMessageBoxLogHook = nullptr;
        gUserFileOpener = nullptr;
    }

    // The store finds its files by number, so number 3 in folder "text" must become
    // text/Text3.txt.
    void WriteText(const std::string& folder, int number, const std::u16string& text)
    {
        test::WriteWholeFile(mFolder / (folder + "/Text" + std::to_string(number) + ".txt"),
                             Utf16File(text));
    }
    std::string Folder(const std::string& name) const { return mFolder / name; }

    test::TempFolder mFolder;
};

using StringStoreDeathTest = StringStoreTest;

// Wraps the store's pointer so that EXPECT_EQ compares characters; two raw pointers would be
// compared by address.
std::u16string Text(const char16_t* text)
{
    return text;
}

// Inside quotes a comma is text and "~" becomes a line feed; without quotes a comma or "~" ends
// the text. Blanks around an unquoted text are dropped, and tags match in either case. Lines
// without a comma make no entry, but a tag with nothing after its comma does, with an empty text.
TEST_F(StringStoreTest, QuotingTildeAndFields)
{
    WriteText("text", 0,
              u"Heading line without a comma\r\n"
              u"IDS_PAUSE_FAIL,\"Cannot pause, sorry\"\r\n"
              u"IDS_LINES,\"one~two\"\r\n"
              u"IDS_CUT,one~two\r\n"
              u"  ids_lower ,  spaced text  \t\r\n"
              u"IDS_EMPTY,\"\"\r\n"
              u"IDS_EXTRA,first,second\r\n"
              u"IDS_WIDE,\u00c9p\u00e9e\r\n"
              u"\r\n\r\n"
              u",\r\n"
              u"IDS_BARE,\r\n");
    CStringStore store(Folder("text").c_str());
    EXPECT_EQ(Text(store.GetString("IDS_PAUSE_FAIL")), u"Cannot pause, sorry");
    EXPECT_EQ(Text(store.GetString("IDS_LINES")), u"one\ntwo");
    EXPECT_EQ(Text(store.GetString("IDS_CUT")), u"one");
    // The file has this tag in lower case after two blanks, with one blank before its comma. The
    // lookup uses upper case, no leading blanks and the same trailing blank.
    EXPECT_EQ(Text(store.GetString("IDS_LOWER ")), u"spaced text");
    EXPECT_EQ(Text(store.GetString("IDS_EMPTY")), u"");
    EXPECT_EQ(Text(store.GetString("ids_extra")), u"first");
    EXPECT_EQ(Text(store.GetString("IDS_WIDE")), u"\u00c9p\u00e9e");
    EXPECT_EQ(Text(store.GetString("IDS_BARE")), u"");
    ASSERT_EQ(store.mSets.NumElements(), 1u);
    // Eleven lines hold something, or are at least a comma; the heading and the blank lines add
    // nothing, which leaves the eight tagged ones.
    EXPECT_EQ(store.mSets[0].mEntries->NumElements(), 8u) << "a lone comma is too short";
    // The heading leaves no gap: the first tagged line is entry 0.
    EXPECT_STREQ((*store.mSets[0].mEntries)[0].mTag, "IDS_PAUSE_FAIL");
}

TEST_F(StringStoreTest, LineFeedOnlyLinesAndALastLineWithoutEnd)
{
    WriteText("text", 0, u"IDS_A,first\nIDS_B,\"quoted, too\"\n\nIDS_C,last");
    CStringStore store(Folder("text").c_str());
    EXPECT_EQ(Text(store.GetString("IDS_A")), u"first");
    EXPECT_EQ(Text(store.GetString("IDS_B")), u"quoted, too");
    EXPECT_EQ(Text(store.GetString("IDS_C")), u"last");
    EXPECT_EQ(store.mSets[0].mEntries->NumElements(), 3u);
}

// Two opposite rules meet here. Between sets the newest is asked first, so "ids_x" from Text3
// hides IDS_X from Text0; within one file the first line of a tag wins, so IDS_TWICE gives
// "first".
TEST_F(StringStoreTest, LaterFilesAndNewerSetsWin)
{
    WriteText("text", 0, u"IDS_X,zero\r\nIDS_TWICE,first\r\nIDS_TWICE,second\r\nIDS_CORE,core\r\n");
    WriteText("text", 3, u"ids_x,three\r\n");
    WriteText("campaign", 5, u"IDS_CORE,campaign\r\n");
    CStringStore store(Folder("text").c_str());
    // Each file becomes its own set. Numbers 1 and 2 do not exist, and the search still reaches 3.
    EXPECT_EQ(store.mSets.NumElements(), 2u) << "missing file numbers are skipped";
    EXPECT_EQ(Text(store.GetString("IDS_X")), u"three");
    EXPECT_EQ(Text(store.GetString("IDS_TWICE")), u"first");

    store.LoadFolder(Folder("campaign").c_str(), STRING_SET_CAMPAIGN);
    EXPECT_EQ(Text(store.GetString("IDS_CORE")), u"campaign");
    store.Unload(STRING_SET_CAMPAIGN);
    // Loading the campaign only hid the core text, so unloading it brings that text back.
    EXPECT_EQ(Text(store.GetString("IDS_CORE")), u"core");
    ASSERT_EQ(store.mSets.NumElements(), 2u);
    EXPECT_NE(std::string(store.mSets[1].mPath).find("Text3.txt"), std::string::npos);
    // One call removes both sets, since Text0 and Text3 were loaded under the same set id.
    store.Unload(STRING_SET_CORE);
    EXPECT_EQ(store.mSets.NumElements(), 0u);
}

TEST_F(StringStoreTest, MissingTagsAndNumberedTags)
{
    WriteText("text", 0, u"IDS_TERRAINTYPE2,Forest\r\n");
    CStringStore store(Folder("text").c_str());
    // The tag is built from the name and the number: "IDS_TERRAINTYPE" with 2 looks up
    // IDS_TERRAINTYPE2.
    EXPECT_EQ(Text(store.GetNumberedString("IDS_TERRAINTYPE", 2)), u"Forest");
    const char16_t* first = store.GetString("IDS_NOPE");
    EXPECT_EQ(Text(first), u"Missing string: IDS_NOPE");
    const char16_t* second = store.GetNumberedString("IDS_TERRAINTYPE", 7);
    EXPECT_EQ(first, second) << "one buffer for every miss";
    // The second miss has overwritten what the first pointer shows. A caller that keeps a missing
    // text must copy it before the next lookup that fails.
    EXPECT_EQ(Text(first), u"Missing string: IDS_TERRAINTYPE7");
}

// The same failed lookup is made twice with only the debug tweak changed, so the box can come from
// nothing else.
TEST_F(StringStoreTest, MissingTagInDebugModeShowsTheStringErrorBox)
{
    WriteText("text", 0, u"IDS_A,a\r\n");
    CStringStore store(Folder("text").c_str());
    gBoxes.clear();
    gMessageBoxLogHook = CollectBox;
    store.GetString("IDS_GONE");
    EXPECT_EQ(gBoxes, "");
    gTweaks[eTweakDebugMode] = 1;
    store.GetString("IDS_GONE");
    EXPECT_EQ(gBoxes, "MessageBox [String Error]: Missing string: IDS_GONE\n");
}

// A tag of 31 characters is the longest that loads and can be looked up. The empty file lacks the
// byte-order mark but is accepted as a set without entries, whereas BadFilesStop shows a file with
// text and no mark being refused.
TEST_F(StringStoreTest, LongestTagAndEmptyFile)
{
    std::u16string tag(31, u'T');
    WriteText("text", 0, tag + u",long\r\n");
    test::WriteWholeFile(Folder("text/Text1.txt"), "");
    CStringStore store(Folder("text").c_str());
    EXPECT_EQ(Text(store.GetString(std::string(31, 't').c_str())), u"long");
    EXPECT_EQ(store.mSets.NumElements(), 2u);
    EXPECT_EQ(store.mSets[1].mEntries->NumElements(), 0u);
}

TEST_F(StringStoreDeathTest, BadFilesStop)
{
    // One character over the limit, placed on the second line to show that the message counts
    // lines from 1.
    WriteText("text", 0, u"IDS_A,a\r\n" + std::u16string(32, u'T') + u",long\r\n");
    EXPECT_DEATH(CStringStore(Folder("text").c_str()),
                 test::LiteralRegex("Tag is too long at line 2, tags can only be up to 31 "
                                    "characters"));
    test::WriteWholeFile(Folder("campaign/Text0.txt"), Utf16File(u"IDS_A,a\r\n", false));
    // The store joins folder and file name with a backslash, and the message shows the path in
    // that form.
    std::string path = Folder("campaign") + "\\Text0.txt";
    EXPECT_DEATH(
        CStringStore(Folder("campaign").c_str()),
        test::LiteralRegex("Invalid text file, must be standard windows UNICODE: " + path));
}

// A tag of 32 characters stops at the length check and never gets as far as a "Missing string"
// text.
TEST_F(StringStoreDeathTest, OverlongLookupIsAnAssertion)
{
    WriteText("text", 0, u"IDS_A,a\r\n");
    CStringStore store(Folder("text").c_str());
    EXPECT_DEATH(store.GetString(std::string(32, 'A').c_str()),
                 test::LiteralRegex("strlen(tag)<32"));
}

// Texts are compared without case, so "Same" and "same" count as duplicates, and tags likewise, so
// ids_a in Text1 repeats IDS_A. IDS_P1 and IDS_P2 share the text "x" but are not expected in the
// report.
TEST_F(StringStoreTest, DuplicateReport)
{
    test::TempHome home;
    // The report is written below this folder in the user's documents, so it must exist first.
    test::MakeFolders(home.Documents() + "/VDR");
    gUserFileOpener = OpenUserFile;
    WriteText("text", 0, u"IDS_A,Same\r\nIDS_B,same\r\nIDS_P1,x\r\nIDS_P2,x\r\n");
    WriteText("text", 1, u"ids_a,Other\r\n");
    CStringStore store(Folder("text").c_str());
    store.WriteDuplicates("CoreStrings");
    std::string text0 = Folder("text") + "\\Text0.txt";
    std::string text1 = Folder("text") + "\\Text1.txt";
    // Each text is written after an opening quote with no closing one, and tags appear in upper
    // case even where the file has lower case.
    std::string expected = "DUP STRING\nIDS_A : file " + text0 + "\n\"Same\nIDS_B : file " + text0 +
                           "\n\"same\nDUP TAG\nIDS_A : file " + text0 + "\n\"Same\nIDS_A : file " +
                           text1 + "\n\"Other\n";
    EXPECT_EQ(test::ReadWholeFile(home.Documents() + "/VDR/Dups_CoreStrings.txt"), expected);
}
} // namespace
