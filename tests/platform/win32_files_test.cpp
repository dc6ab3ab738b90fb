// The Win32 file stand-in: case-blind paths, wildcard searches and text-mode reads.
#include "common/test_support.h"
#include "platform/win32/win32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Checks that paths written with backslashes and any letter case reach the right files on disk.
// SetUp builds a small tree of mixed-case names in a temporary folder, so a resolved path shows
// whether the spelling on disk was found. The tests call ResolvePath and MatchWildcard directly,
// then go through the search, folder, delete and fopen calls that take the same kind of path. The
// path cache outlives a single test, so SetUp clears it once the tree exists.
class Win32FilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::WriteWholeFile(mRoot / "data/sub/File.txt", "hello");
        test::WriteWholeFile(mRoot / "data/Other.DAT", "x");
        test::MakeFolders(mRoot / "data/Folder");
        test::WriteWholeFile(mRoot / "data/.hidden", "");
        ClearPathCache();
    }

    test::TempFolder mRoot;
};

struct TResolveCase
{
    const char* mGamePath;
    const char* mExpected;
};

TEST_F(Win32FilesTest, ResolvesGamePathsWithoutRegardToCase)
{
    // The relative paths below are looked up from the working folder, so it must be the root for
    // as long as the test runs.
    test::ScopedWorkingFolder inRoot(mRoot.Path());
    // Parts that exist take their spelling from disk, and parts that do not keep the one given:
    // DATA\NEW\Made.TXT becomes data/NEW/Made.TXT. Doubled backslashes collapse to one slash,
    // while a leading dot is kept.
    const TResolveCase cases[] = {
        {"DATA\\Sub\\FILE.TXT", "data/sub/File.txt"},
        {"data/sub/file.txt", "data/sub/File.txt"},
        {"Data\\\\SUB\\File.Txt", "data/sub/File.txt"},
        {"DATA\\other.dat", "data/Other.DAT"},
        {"DATA\\NEW\\Made.TXT", "data/NEW/Made.TXT"},
        {"DATA\\sub\\Missing.txt", "data/sub/Missing.txt"},
        {".\\DATA\\FOLDER", "./data/Folder"},
    };
    for (const TResolveCase& entry : cases)
    {
        EXPECT_EQ(ResolvePath(entry.mGamePath), entry.mExpected) << entry.mGamePath;
    }
}

TEST_F(Win32FilesTest, ResolvesAbsolutePaths)
{
    std::string gamePath = mRoot.Path() + "\\DATA\\SUB\\file.TXT";
    EXPECT_EQ(ResolvePath(gamePath.c_str()), mRoot / "data/sub/File.txt");
}

TEST_F(Win32FilesTest, CacheFollowsRenamedFiles)
{
    test::ScopedWorkingFolder inRoot(mRoot.Path());
    EXPECT_EQ(ResolvePath("DATA\\SUB\\FILE.TXT"), "data/sub/File.txt");
    // Renames behind the cache, which still holds File.txt from the line above. The next lookup
    // must notice the stale name and search the folder again.
    ASSERT_EQ(rename("data/sub/File.txt", "data/sub/fILE.txt"), 0);
    EXPECT_EQ(ResolvePath("DATA\\SUB\\FILE.TXT"), "data/sub/fILE.txt");
}

// Every way of writing a folder shares its cached matches: dotted paths add no entries.
TEST_F(Win32FilesTest, DotsInAPathAddNoCacheEntries)
{
    test::ScopedWorkingFolder inRoot(mRoot.Path());
    ASSERT_EQ(ResolvePath("DATA\\SUB\\FILE.TXT"), "data/sub/File.txt");
    ASSERT_EQ(ResolvePath("DATA\\FOLDER"), "data/Folder");
    // Counted after both folders have been looked up by plain paths, so any growth below would
    // come from the dotted spellings.
    const size_t entries = PathCacheSize();
    ASSERT_GT(entries, 0u);
    const TResolveCase cases[] = {
        {"DATA\\.\\SUB\\.\\FILE.TXT", "data/./sub/./File.txt"},
        {"DATA\\SUB\\..\\SUB\\FILE.TXT", "data/sub/../sub/File.txt"},
        {"DATA\\FOLDER\\..\\.\\SUB\\FILE.TXT", "data/Folder/.././sub/File.txt"},
        {".\\.\\DATA\\SUB\\FILE.TXT", "././data/sub/File.txt"},
    };
    for (const TResolveCase& entry : cases)
    {
        EXPECT_EQ(ResolvePath(entry.mGamePath), entry.mExpected) << entry.mGamePath;
    }
    std::string dotted = "DATA";
    for (int i = 0; i < 40; ++i)
    {
        // Alternates between a doubled separator with a dot and a step into SUB and back. The path
        // grows for 40 rounds yet names the same data folder throughout.
        dotted += i % 2 == 0 ? "\\\\." : "\\SUB\\..";
        EXPECT_EQ(ResolvePath((dotted + "\\SUB\\FILE.TXT").c_str()).substr(0, 4), "data");
    }
    EXPECT_EQ(PathCacheSize(), entries);
    ResolvePath((mRoot.Path() + "\\.\\DATA\\.\\SUB\\FILE.TXT").c_str());
    // An absolute path may add entries of its own, so the count is taken again before a second
    // absolute spelling is tried.
    const size_t withAbsolute = PathCacheSize();
    ResolvePath((mRoot.Path() + "\\DATA\\SUB\\..\\.\\SUB\\FILE.TXT").c_str());
    EXPECT_EQ(PathCacheSize(), withAbsolute);
}

TEST(Win32Wildcard, MatchesAsAFolderSearchDoes)
{
    struct TCase
    {
        const char* mPattern;
        const char* mName;
        bool mMatches;
    };
    // The pattern must cover the whole name, so *.TXT rejects a.txt.bak. As in a Windows folder
    // search, *.* also accepts a name without a dot; * accepts an empty name, and ? stands for
    // exactly one character.
    const TCase cases[] = {
        {"*.*", "noext", true},          {"*.TXT", "a.txt", true},
        {"*.TXT", "a.txt.bak", false},   {"quest*.txt", "QUEST1.TXT", true},
        {"quest*.txt", "quests", false}, {"?.sav", "1.SAV", true},
        {"?.sav", "12.sav", false},      {"*", "", true},
        {"a*b*c", "aXXbYYc", true},      {"a*b*c", "aXXbYY", false},
    };
    for (const TCase& entry : cases)
    {
        EXPECT_EQ(MatchWildcard(entry.mPattern, entry.mName), entry.mMatches)
            << entry.mPattern << " / " << entry.mName;
    }
}

std::vector<std::string> Search(const std::string& pattern)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA record;
    HANDLE search = FindFirstFileA(pattern.c_str(), &record);
    if (search == INVALID_HANDLE_VALUE)
    {
        return names;
    }
    // FindFirstFileA has already filled the record with the first match, so it is stored before
    // FindNextFileA is asked for more.
    do
    {
        names.push_back(record.cFileName);
    } while (FindNextFileA(search, &record));
    FindClose(search);
    return names;
}

TEST_F(Win32FilesTest, SearchListsMatchesSortedWithoutRegardToCase)
{
    // The vectors are compared element by element, so the order counts too. Folder and sub have no
    // dot but match *.*, and the dot entries and the hidden file are listed as well.
    std::vector<std::string> expected = {".", "..", ".hidden", "Folder", "Other.DAT", "sub"};
    EXPECT_EQ(Search(mRoot.Path() + "\\DATA\\*.*"), expected);
    EXPECT_EQ(Search(mRoot.Path() + "\\DATA\\*.dat"), std::vector<std::string>{"Other.DAT"});
}

TEST_F(Win32FilesTest, SearchReportsAttributesAndSize)
{
    WIN32_FIND_DATAA record;
    HANDLE search = FindFirstFileA((mRoot.Path() + "\\data\\SUB\\*.txt").c_str(), &record);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(record.cFileName, "File.txt");
    // The file holds "hello", five bytes.
    EXPECT_EQ(record.nFileSizeLow, 5u);
    EXPECT_EQ(record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_FALSE(FindNextFileA(search, &record));
    // Running out of matches is told apart from other failures by the error code, which is read
    // before another call can replace it.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    FindClose(search);
    EXPECT_NE(
        GetFileAttributesA((mRoot.Path() + "/DATA/FOLDER").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST_F(Win32FilesTest, SearchOfAMissingFolderFails)
{
    WIN32_FIND_DATAA record;
    EXPECT_EQ(FindFirstFileA((mRoot.Path() + "\\nowhere\\*.*").c_str(), &record),
              INVALID_HANDLE_VALUE);
    // The folder exists here but nothing in it matches, which fails in the same way as a missing
    // folder.
    EXPECT_EQ(FindFirstFileA((mRoot.Path() + "\\data\\*.none").c_str(), &record),
              INVALID_HANDLE_VALUE);
}

TEST_F(Win32FilesTest, CreateDirectoryReportsAnExistingFolder)
{
    std::string folder = mRoot.Path() + "\\DATA\\made";
    EXPECT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    EXPECT_TRUE(test::PathExists(mRoot / "data/made"));
    EXPECT_FALSE(CreateDirectoryA(folder.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Only the last part of a path is created, so missing parent folders make the call fail.
    EXPECT_FALSE(CreateDirectoryA((mRoot.Path() + "\\no\\such\\x").c_str(), nullptr));
}

std::string ReadAll(FILE* file)
{
    std::string text;
    char chunk[64];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0)
    {
        // Appends by the count returned, so a short last chunk adds no leftover bytes.
        text.append(chunk, got);
    }
    return text;
}

TEST_F(Win32FilesTest, TextModeReadsDropCarriageReturns)
{
    // Covers two line ends, a carriage return before a letter and one at the end of the file. Only
    // those directly before a newline are dropped in text mode.
    test::WriteWholeFile(mRoot / "data/crlf.txt", "one\r\ntwo\r\n\rthree\r");
    std::string gamePath = mRoot.Path() + "\\DATA\\CRLF.TXT";

    FILE* text = fopen(gamePath.c_str(), "r");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(ReadAll(text), "one\ntwo\n\rthree\r");
    // The offset counts characters after translation: "one\n" is 4 long, so reading resumes at
    // "two". In the raw file, offset 4 would be the first newline.
    fseek(text, 4, SEEK_SET);
    char line[16];
    ASSERT_NE(fgets(line, sizeof(line), text), nullptr);
    EXPECT_STREQ(line, "two\n");
    fclose(text);

    FILE* binary = fopen(gamePath.c_str(), "rb");
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(ReadAll(binary), "one\r\ntwo\r\n\rthree\r");
    fclose(binary);

    EXPECT_EQ(fopen((mRoot.Path() + "\\missing.txt").c_str(), "r"), nullptr);
}

TEST_F(Win32FilesTest, WritesCreateFilesAsNamed)
{
    std::string gamePath = mRoot.Path() + "\\DATA\\SUB\\Written.TXT";
    FILE* out = fopen(gamePath.c_str(), "wt");
    ASSERT_NE(out, nullptr);
    fputs("line\n", out);
    fclose(out);
    // The existing folders are matched without regard to case, while the new file keeps the name
    // it was given. Text mode writes the newline without adding a carriage return.
    EXPECT_EQ(test::ReadWholeFile(mRoot / "data/sub/Written.TXT"), "line\n");
    EXPECT_TRUE(DeleteFileA(gamePath.c_str()));
    // The file is already gone, so deleting it again reports failure.
    EXPECT_FALSE(DeleteFileA(gamePath.c_str()));
}
} // namespace
