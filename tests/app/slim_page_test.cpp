// The news page: a page read into its items, pages and pictures taken from the web-request
// queue and the LAUNCHER folder, links followed or opened, the page painted; and hostile pages
// (fields out of range, links that leave http, a page that includes itself, paths out of the
// folder, pictures that are no pictures) refused without harm.
#include "app/slim_page.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The hook is a plain function without a context argument, so the list lives at file scope. The
// fixture's constructor empties it, which keeps one test's links out of the next.
std::vector<std::string> gOpened;

void RecordOpened(const char* url)
{
    gOpened.push_back(url);
}

// A 24-bit uncompressed TGA, rows from the top, every pixel the colour (0xRRGGBB).
std::string SolidTga(int width, int height, u32 colour)
{
    // The header is 18 bytes and starts as all zeros, so the fields not set below (identifier
    // length, colour map, origin) are none or 0.
    std::string file(18, '\0');
    file[2] = 2;
    // Sizes are stored low byte first: a width of 300 (0x012C) becomes 0x2C, 0x01.
    file[12] = char(width & 0xFF);
    file[13] = char(width >> 8);
    file[14] = char(height & 0xFF);
    file[15] = char(height >> 8);
    file[16] = 24;
    file[17] = 0x20;
    for (int i = 0; i < width * height; ++i)
    {
        // The file wants blue, green, red, so 0x3366CC is written as CC 66 33.
        file += char(colour & 0xFF);
        file += char((colour >> 8) & 0xFF);
        file += char((colour >> 16) & 0xFF);
    }
    return file;
}

// Gives each test an empty page in a temporary working folder, a recorder in place of the browser
// and a captured log. The members depend on their order of declaration: the folder must exist
// before it becomes the working folder, and at the end the page goes first and the folder last.
class SlimPageTest : public ::testing::Test
{
protected:
    SlimPageTest() : mWorking(mFolder.Path()), mPage(nullptr)
    {
        // Page addresses are resolved relative to the working folder, so this LAUNCHER is the one
        // the page reads.
        test::MakeFolders(mFolder / "LAUNCHER");
        gOpened.clear();
        gSlimOpenLinkHook = RecordOpened;
        // Warnings go to the debugger output, standard error here.
        ::testing::internal::CaptureStderr();
    }
    ~SlimPageTest() override
    {
        // The hook is a global and would otherwise still point at the recorder after the test.
        gSlimOpenLinkHook = OpenLinkInBrowser;
        ::testing::internal::GetCapturedStderr();
        // Bodies still in the queue were allocated with malloc and belong to nobody else by now. A
        // null body, as in a failed download, is fine for free. Resetting the pointer matters as
        // much as the release: the offline test requires that no queue exists when it starts.
        if (gWebRequestQueue != nullptr)
        {
            for (u32 i = 0; i < gWebRequestQueue->mResults.NumElements(); ++i)
            {
                free(gWebRequestQueue->mResults[i].mBody);
            }
            gWebRequestQueue->Release();
            gWebRequestQueue = nullptr;
        }
    }

    // The length goes along with the text, so a zero byte inside a line reaches the parser instead
    // of ending the page early.
    void Parse(const std::string& text) { mPage.Parse(text.data(), u32(text.size())); }
    void WriteLauncherFile(const char* name, const std::string& text)
    {
        test::WriteWholeFile(mFolder / (std::string("LAUNCHER/") + name), text);
    }
    // A finished download in the queue, as the worker leaves it.
    void QueueResult(const std::string& body, u32 kind, u32 spare)
    {
        // The queue is made only on first use, so tests that never call this run without one.
        if (gWebRequestQueue == nullptr)
        {
            gWebRequestQueue = new CWebRequestQueue();
        }
        // The copy has one byte more for the closing zero, which the size given to the queue
        // doesn't count. It comes from malloc because bodies are released with free.
        char* copy = static_cast<char*>(malloc(body.size() + 1));
        memcpy(copy, body.c_str(), body.size() + 1);
        // For a picture the spare value is the serial of the image that waits for it; for a page
        // it is SLIM_NO_IMAGE.
        gWebRequestQueue->mResults.Add(TWebResult{copy, u32(body.size()), kind, SLIM_OWNER, spare});
    }
    // What was written to the debugger output since the last call.
    std::string TakeLog()
    {
        // Reading the capture also ends it, so a new one starts at once; the next call and the
        // destructor both need one running.
        std::string log = ::testing::internal::GetCapturedStderr();
        ::testing::internal::CaptureStderr();
        return log;
    }
    // This uses up the log: a second call sees only what was written after the first. To look for
    // two texts in the same output, call TakeLog once and search the result.
    bool Logged(const std::string& text) { return TakeLog().find(text) != std::string::npos; }

    test::TempFolder mFolder;
    test::ScopedWorkingFolder mWorking;
    CSlimPage mPage;
};

TEST_F(SlimPageTest, ReadsEveryKindOfLine)
{
    Parse("slim_file header words are skipped\n"
          "/ a comment: TEXT 0 0 1 1 [x] Face 10\n"
          "\n"
          "   TEXT 10 20 100 30 [three words here] [DejaVu Sans] 14 BOLD #FF8000 stray\r\n"
          "LINK #http://example.org/news 5 6 70 8 [Read more] Sans -12 CENTER ITALICS\n"
          "text 1 2 3 4 plain Serif 9 RIGHT UNDERLINE\n"
          "META visits 42\n"
          "IMAGE 7 8 FILE://LAUNCHER//NONE.TGA\n"
          "UNKNOWN 1 2 3\n"
          "TEXT 0 0 5 5 [last line without a break] Sans 8");
    // TEXT, LINK, lower-case text and the last line make four; the comment, the blank line,
    // UNKNOWN and the word "stray" add nothing and spoil nothing.
    ASSERT_EQ(mPage.NumTexts(), 4u);
    ASSERT_EQ(mPage.NumImages(), 1u);
    // Newest first.
    const TSlimText* last = mPage.mTexts;
    EXPECT_STREQ(last->mText, "last line without a break");
    const TSlimText* plain = last->mNext;
    EXPECT_STREQ(plain->mText, "plain");
    EXPECT_TRUE(plain->mRight && plain->mUnderline && !plain->mCentre);
    const TSlimText* link = plain->mNext;
    EXPECT_STREQ(link->mLink, "#http://example.org/news");
    EXPECT_EQ(link->mFontHeight, -12);
    EXPECT_TRUE(link->mUnderline && link->mCentre && link->mItalic) << "links are underlined";
    const TSlimText* first = link->mNext;
    EXPECT_STREQ(first->mText, "three words here");
    EXPECT_STREQ(first->mFace, "DejaVu Sans");
    EXPECT_EQ(first->mLink, nullptr);
    // RGB puts red in the lowest byte, so #FF8000 is held as 0x0080FF.
    EXPECT_EQ(first->mColour, RGB(0xFF, 0x80, 0x00)) << "#RRGGBB in GDI's order";
    EXPECT_TRUE(first->mBold);
    EXPECT_EQ(first->mX, 10);
    EXPECT_EQ(first->mHeight, 30);
    EXPECT_EQ(mPage.mImages->mX, 7);
    EXPECT_EQ(mPage.mImages->mY, 8);
    // The tags are global and the fixture doesn't reset them, so only a lower bound and the newest
    // entry can be checked.
    ASSERT_GE(gSlimMetaTagCount, 1u);
    EXPECT_STREQ(gSlimMetaTags[gSlimMetaTagCount - 1].mName, "visits");
    EXPECT_EQ(gSlimMetaTags[gSlimMetaTagCount - 1].mValue, 42);
}

TEST_F(SlimPageTest, TextsThatAreNoPageChangeNothing)
{
    Parse("SLIM_FILE\nTEXT 1 1 10 10 kept Sans 10\n");
    // Empty, one letter short, the header not at the very start, and another first word. The count
    // must stay at 1, which shows that such a text neither adds items nor clears those already
    // there.
    for (const char* text : {"", "SLIM_FIL", "<html>SLIM_FILE\nTEXT 1 1 10 10 x Sans 10",
                             "HELLO\nTEXT 1 1 10 10 x Sans 10"})
    {
        Parse(text);
    }
    EXPECT_EQ(mPage.NumTexts(), 1u);
}

TEST_F(SlimPageTest, TooFewParamsIsAWarningAndOddCountsAreIgnored)
{
    // TEXT has six parameters here and LINK seven, one short of the smallest form that the other
    // tests get accepted.
    Parse("SLIM_FILE\nTEXT 1 2 3 4 text Sans\nLINK t 1 2 3 4 text Sans\n"
          "IMAGE 1 2\nINCLUDE a b\nMETA name\n");
    EXPECT_EQ(mPage.NumTexts(), 0u);
    EXPECT_EQ(mPage.NumImages(), 0u);
    // Taken once for both searches, since taking it empties it.
    const std::string log = TakeLog();
    EXPECT_NE(log.find("WARNING: Too Few Params for TEXT"), std::string::npos) << log;
    EXPECT_NE(log.find("WARNING: Too Few Params for LINK"), std::string::npos) << log;
}

TEST_F(SlimPageTest, AHostileLineIsRefusedWhole)
{
    const std::string longText(SLIM_MAX_TOKEN_LENGTH + 1, 'x');
    const std::string longLink(WEB_URL_SIZE, 'l');
    // The literal with \x01 is split because the hex escape would otherwise swallow the letters
    // "Fa" of "Face". The case with a zero byte gives its length, 28, since the string would end
    // at the zero without it.
    const std::string cases[] = {
        "TEXT 99999 0 10 10 x Sans 10",
        "TEXT 0 -99999 10 10 x Sans 10",
        "TEXT 0 0 -5 10 x Sans 10",
        "TEXT 0 0 10 99999999999999999999 x Sans 10",
        "TEXT 0 0 10 10 x Sans 5000",
        "TEXT 0 0 10 10 x [A face name far longer than any font's] 10",
        "TEXT 0 0 10 10 x [Bad\x01"
        "Face] 10",
        "TEXT 0 0 10 10 [" + longText + "] Sans 10",
        "LINK " + longLink + " 0 0 10 10 x Sans 10",
        std::string("TEXT 0 0 10 10 [a\0b] Sans 10", 28),
        "IMAGE 0 70000 FILE://LAUNCHER//X.TGA",
    };
    for (const std::string& line : cases)
    {
        Parse("SLIM_FILE\n" + line + "\n");
        // The page is never cleared between cases, so one accepted line also makes every later
        // case fail; look at the first failure.
        EXPECT_EQ(mPage.NumTexts() + mPage.NumImages(), 0u) << line;
        EXPECT_TRUE(Logged("WARNING: News page:")) << "a refusal is a warning: " << line;
    }
}

TEST_F(SlimPageTest, APageHoldsAtMostItsBoundOfItems)
{
    std::string page = "SLIM_FILE\n";
    for (u32 i = 0; i < SLIM_MAX_TEXTS + 10; ++i)
    {
        page += "TEXT 0 0 10 10 x Sans 10\n";
    }
    for (u32 i = 0; i < SLIM_MAX_IMAGES + 10; ++i)
    {
        page += "IMAGE 0 0 NOWHERE\n";
    }
    Parse(page);
    EXPECT_EQ(mPage.NumTexts(), SLIM_MAX_TEXTS);
    EXPECT_EQ(mPage.NumImages(), SLIM_MAX_IMAGES);
}

TEST_F(SlimPageTest, TokensPastTheSixteenthAreDropped)
{
    // TEXT is the first token, the four numbers, x, Sans and 10 bring the count to 8, and a to h
    // fill it to 16, so BOLD is the seventeenth.
    Parse("SLIM_FILE\nTEXT 0 0 10 10 x Sans 10 a b c d e f g h BOLD\n");
    ASSERT_EQ(mPage.NumTexts(), 1u);
    EXPECT_FALSE(mPage.mTexts->mBold) << "the seventeenth token";
}

TEST_F(SlimPageTest, AnUnclosedBracketRunsToTheEnd)
{
    // The open bracket swallows the line break and the second TEXT line as part of one token. That
    // token is no known option, so the first text still stands, without the second.
    Parse("SLIM_FILE\nTEXT 0 0 10 10 x Sans 10 [BOLD\nTEXT 1 1 1 1 y Sans 1\n");
    ASSERT_EQ(mPage.NumTexts(), 1u);
    EXPECT_STREQ(mPage.mTexts->mText, "x");
}

TEST_F(SlimPageTest, LocalAddressesStayInTheLauncherFolder)
{
    // Accepted addresses keep their spelling and case, while each run of slashes after the folder
    // becomes one backslash. Refused ones cover the bare folder, dot and dot-dot parts, other
    // folders, drive letters and another scheme.
    const struct
    {
        const char* mUrl;
        const char* mPath; // null: refused
    } cases[] = {
        {"FILE://LAUNCHER//START.TXT", "LAUNCHER\\START.TXT"},
        {"file://launcher/news/a.txt", "launcher\\news\\a.txt"},
        {"FILE://LAUNCHER\\\\PAGE.TXT", "LAUNCHER\\PAGE.TXT"},
        {"FILE://LAUNCHER", nullptr},
        {"FILE://LAUNCHER//../Config/system.txt", nullptr},
        {"FILE://LAUNCHER//./START.TXT", nullptr},
        {"FILE://../etc/passwd", nullptr},
        {"FILE:///etc/passwd", nullptr},
        {"FILE://DATA//SFX.TXT", nullptr},
        {"FILE://C:/LAUNCHER/START.TXT", nullptr},
        {"FILE://LAUNCHER//C:START.TXT", nullptr},
        {"http://LAUNCHER/START.TXT", nullptr},
    };
    for (const auto& c : cases)
    {
        char path[WEB_URL_SIZE] = {};
        EXPECT_EQ(LocalPagePath(c.mUrl, path, sizeof(path)), c.mPath != nullptr) << c.mUrl;
        if (c.mPath != nullptr)
        {
            EXPECT_STREQ(path, c.mPath) << c.mUrl;
        }
    }
}

TEST_F(SlimPageTest, OnlyHttpAndHttpsGoToTheBrowser)
{
    const struct
    {
        const char* mUrl;
        bool mOpened;
    } cases[] = {
        {"http://example.org/", true},
        {"HTTPS://example.org/a?b=c", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"-http://x", false},
        {"http://exa mple.org", false},
        {"http://x\x01"
         "y",
         false},
        {"ftp://example.org", false},
        {"httpx://example.org", false},
        {"", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(IsBrowserLink(c.mUrl), c.mOpened) << c.mUrl;
    }
}

TEST_F(SlimPageTest, ALinkWithAHashOpensTheBrowserAndLeavesThePage)
{
    // The links cover y 10 to 30 and y 40 to 60, both from x 10 to 110, so the clicks at (15, 15)
    // and (15, 45) each hit one of them.
    Parse("SLIM_FILE\nLINK #https://example.org/news 10 10 100 20 news Sans 10\n"
          "LINK #file:///etc/passwd 10 40 100 20 bad Sans 10\n");
    EXPECT_TRUE(mPage.Click(15, 15, false)) << "over the link";
    EXPECT_FALSE(mPage.Click(200, 200, false));
    EXPECT_TRUE(gOpened.empty()) << "only a release follows";
    // A release returns false even over a link; true only means that the pointer rests on one.
    EXPECT_FALSE(mPage.Click(15, 15, true));
    ASSERT_EQ(gOpened.size(), 1u);
    EXPECT_EQ(gOpened[0], "https://example.org/news");
    EXPECT_EQ(mPage.NumTexts(), 2u) << "the page stays";
    mPage.Click(15, 45, true);
    EXPECT_EQ(gOpened.size(), 1u) << "a link that is no http address is not opened";
    EXPECT_TRUE(Logged("not opened"));
}

TEST_F(SlimPageTest, ALinkWithoutAHashNavigatesThePanel)
{
    WriteLauncherFile("NEXT.TXT", "SLIM_FILE\nTEXT 0 0 10 10 [next page] Sans 10\n");
    Parse("SLIM_FILE\nLINK FILE://LAUNCHER//NEXT.TXT 0 0 50 50 go Sans 10\n");
    // Set to zero first, so that the 1 below can only come from the click.
    mPage.mRepaintRequested = 0;
    EXPECT_FALSE(mPage.Click(1, 1, true));
    EXPECT_EQ(mPage.NumTexts(), 0u) << "cleared by the navigation";
    EXPECT_EQ(mPage.mRepaintRequested, 1);
    // Navigating empties the page at once, but the new one is read only by the next poll.
    mPage.Poll();
    ASSERT_EQ(mPage.NumTexts(), 1u);
    EXPECT_STREQ(mPage.mTexts->mText, "next page");
}

TEST_F(SlimPageTest, APageThatIncludesItselfStopsAtTheBound)
{
    WriteLauncherFile("LOOP.TXT", "SLIM_FILE\nINCLUDE FILE://LAUNCHER//LOOP.TXT\n"
                                  "TEXT 0 0 10 10 again Sans 10\n");
    mPage.Navigate("FILE://LAUNCHER//LOOP.TXT");
    // The five polls past the bound show that the loading has really stopped and isn't merely
    // slow.
    for (u32 i = 0; i < SLIM_MAX_INCLUDES + 5; ++i)
    {
        mPage.Poll();
    }
    // The page navigated to adds one text and each permitted include one more.
    EXPECT_EQ(mPage.NumTexts(), SLIM_MAX_INCLUDES + 1);
    EXPECT_TRUE(Logged("included pages"));
}

TEST_F(SlimPageTest, DownloadsComeFromTheQueueUnderTheNewsTag)
{
    QueueResult("SLIM_FILE\nTEXT 0 0 10 10 online Sans 10\nINCLUDE http://example.org/more\n",
                SLIM_KIND_PAGE, SLIM_NO_IMAGE);
    // A lobby result of the same kind, so that only the owner tells it from a news page.
    gWebRequestQueue->mResults.Add(TWebResult{nullptr, 0, SLIM_KIND_PAGE, WEB_OWNER_LOBBY, 0});
    mPage.Poll();
    ASSERT_EQ(mPage.NumTexts(), 1u);
    EXPECT_EQ(gWebRequestQueue->mResults.NumElements(), 1u) << "another owner's result stays";
    // An include that arrives after a navigation away joins the new page.
    WriteLauncherFile("NEW.TXT", "SLIM_FILE\nTEXT 0 0 10 10 new Sans 10\n");
    mPage.Navigate("FILE://LAUNCHER//NEW.TXT");
    QueueResult("SLIM_FILE\nTEXT 0 0 10 10 included Sans 10\n", SLIM_KIND_PAGE, SLIM_NO_IMAGE);
    // The navigation dropped "online"; this poll brings both the local page and the queued
    // include, which makes two.
    mPage.Poll();
    EXPECT_EQ(mPage.NumTexts(), 2u);
    // A failed download leaves the page as it is.
    QueueResult("", SLIM_KIND_PAGE, SLIM_NO_IMAGE);
    // Turns the entry just queued into a failed download. The copy is freed before its pointer is
    // cleared, or it would leak. The index is the last one because the lobby's result still sits
    // in front.
    free(gWebRequestQueue->mResults[gWebRequestQueue->mResults.NumElements() - 1].mBody);
    gWebRequestQueue->mResults[gWebRequestQueue->mResults.NumElements() - 1].mBody = nullptr;
    mPage.Poll();
    EXPECT_EQ(mPage.NumTexts(), 2u);
}

TEST_F(SlimPageTest, PicturesAreDecodedByTheCheckedReaders)
{
    WriteLauncherFile("PIC.TGA", SolidTga(4, 3, 0x3366CC));
    Parse("SLIM_FILE\nIMAGE 2 5 FILE://LAUNCHER//PIC.TGA\nIMAGE 0 0 FILE://LAUNCHER//NONE.TGA\n");
    mPage.Poll();
    // Images hang in page order, unlike the texts: the first is PIC.TGA and the next is the
    // missing file.
    const TSlimImage* image = mPage.mImages;
    ASSERT_NE(image->mPicture, nullptr);
    EXPECT_EQ(image->mPictureWidth, 4);
    EXPECT_EQ(image->mPictureHeight, 3);
    EXPECT_EQ(image->mPicture[0], 0x3366CCu);
    EXPECT_EQ(image->mNext->mPicture, nullptr) << "a missing file is not drawn";

    // The cut TGA announces 64 by 64 pixels, 12306 bytes with its header, but has 100. A PCX
    // header takes 128 bytes: the short one has 64, the lone one exactly 128 and no pixels. The
    // 24-bit one sets byte 65, the number of colour planes, to 3.
    const struct
    {
        const char* mWhat;
        std::string mBody;
    } bad[] = {
        {"a page", "SLIM_FILE\nTEXT"},
        {"a cut TGA", SolidTga(64, 64, 0xFFFFFF).substr(0, 100)},
        {"a short PCX", std::string("\x0A\x05\x01\x08", 4) + std::string(60, '\0')},
        {"a PCX of 24 bits", std::string("\x0A\x05\x01\x08", 4) + std::string(61, '\0') +
                                 std::string("\x03", 1) + std::string(1000, '\0')},
        {"a PCX header alone", std::string("\x0A\x05\x01\x08", 4) + std::string(124, '\0')},
        {"a TGA larger than the bound", SolidTga(SLIM_MAX_IMAGE_SIDE + 1, 1, 0)},
    };
    for (const auto& b : bad)
    {
        // The bodies go straight to the image that has no picture yet, so a null afterwards means
        // that this body was refused.
        mPage.TakePicture(image->mNext->mSerial, reinterpret_cast<const u8*>(b.mBody.data()),
                          u32(b.mBody.size()));
        EXPECT_EQ(image->mNext->mPicture, nullptr) << b.mWhat;
    }
}

TEST_F(SlimPageTest, APictureForAClearedPageIsDropped)
{
    Parse("SLIM_FILE\nIMAGE 0 0 http://example.org/a.tga\n");
    // Kept from before the clearing; the image parsed afterwards gets a different serial.
    const u32 serial = mPage.mImages->mSerial;
    mPage.Clear();
    Parse("SLIM_FILE\nIMAGE 0 0 http://example.org/b.tga\n");
    // A well-formed picture, so only its serial can be the reason for dropping it.
    const std::string picture = SolidTga(2, 2, 0xFF0000);
    QueueResult(picture, SLIM_KIND_PICTURE, serial);
    mPage.Poll();
    EXPECT_EQ(mPage.mImages->mPicture, nullptr) << "the old serial names no image of this page";
}

TEST_F(SlimPageTest, PaintDrawsPicturesAndColouredTextOnBlack)
{
    WriteLauncherFile("PIC.TGA", SolidTga(8, 8, 0x20A040));
    Parse("SLIM_FILE\nIMAGE 300 400 FILE://LAUNCHER//PIC.TGA\n"
          "TEXT 0 0 345 100 [MMMMMMMM] [DejaVu Sans] 40 BOLD #FF8000\n");
    mPage.Poll();
    // The buffer starts white, so a black pixel later proves that the panel was painted. The
    // device context draws into this memory, which must outlive it.
    std::vector<u32> pixels(size_t(SLIM_PANEL_WIDTH) * SLIM_PANEL_HEIGHT, 0x00FFFFFFu);
    HDC dc =
        CreateMemoryDC(pixels.data(), SLIM_PANEL_WIDTH, SLIM_PANEL_HEIGHT, SLIM_PANEL_WIDTH * 4);
    mPage.Paint(dc);
    DeleteMemoryDC(dc);
    // The top byte is masked off because only the colour is compared.
    auto at = [&](int x, int y)
    { return pixels[size_t(y) * SLIM_PANEL_WIDTH + size_t(x)] & 0xFFFFFF; };
    // This point lies below the text's box, which ends at y 100, and above the picture, which
    // starts at y 400.
    EXPECT_EQ(at(340, 200), 0u) << "the panel is black behind the items";
    EXPECT_EQ(at(303, 403), 0x20A040u) << "the picture at its place";
    // One pixel left of the picture's edge at x 300.
    EXPECT_EQ(at(299, 403), 0u);
    int orange = 0;
    for (int y = 0; y < 100; ++y)
    {
        for (int x = 0; x < SLIM_PANEL_WIDTH; ++x)
        {
            // Only pixels of the exact colour count, so blended letter edges are left out; the
            // limit of 100 is loose, as glyph shapes depend on the font.
            orange += at(x, y) == 0xFF8000u ? 1 : 0;
        }
    }
    EXPECT_GT(orange, 100) << "the text in its colour";
    EXPECT_NE(mPage.mImages->mBitmap, nullptr) << "the picture became the bitmap";
    EXPECT_EQ(mPage.mImages->mPicture, nullptr);
}

TEST_F(SlimPageTest, WithoutAQueueTheMachineIsOffline)
{
    // Guards the premise: a queue left behind by an earlier test would make the next check
    // meaningless.
    ASSERT_EQ(gWebRequestQueue, nullptr);
    EXPECT_TRUE(IsOffline());
}
} // namespace
