// The news page: reading a page text into items, fetching pages and pictures, painting and links.
#include "app/slim_page.h"

#include "engine/pcx.h"
#include "engine/texture.h"
#include "engine/tga.h"
#include "kernel/file_buffer.h"
#include "kernel/report.h"
#include "platform/win32/crt.h"
#include "platform/win32/shell.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

// Turns a small line-based page language into lists of texts and pictures, and draws them on a
// panel. Navigate empties the lists and requests a page; Poll, which has to be called repeatedly,
// takes finished results and hands them to Parse or TakePicture. Parsing can request further pages
// and pictures, which arrive in later results and join the same lists. Pictures find their item by
// serial number, so one that arrives after its page was cleared is dropped. Paint draws what has
// arrived so far, and Click follows links back into Navigate or out to the browser.
TSlimMetaTag gSlimMetaTags[SLIM_MAX_META_TAGS];
u32 gSlimMetaTagCount = 0;
TSlimOpenLinkHook gSlimOpenLinkHook = OpenLinkInBrowser;

namespace
{
// The counts include the keyword. For TEXT and LINK they are minimums, as flags may follow; the
// other keywords need exactly this many.
constexpr u32 TEXT_TOKENS = 8;
constexpr u32 LINK_TOKENS = 9;
constexpr u32 IMAGE_TOKENS = 4;
constexpr u32 INCLUDE_TOKENS = 2;
constexpr u32 META_TOKENS = 3;
constexpr u32 COLOUR_DIGITS = 6;
constexpr u8 PCX_MANUFACTURER = 0x0A;
// DT_NOPREFIX keeps an ampersand in a page's text as a character instead of an underline mark.
constexpr UINT TEXT_FORMAT = DT_WORDBREAK | DT_NOPREFIX;

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// The copy comes from malloc and belongs to the item that stores it; Clear releases it with free.
char* CopyText(const char* text)
{
    const size_t length = strlen(text) + 1;
    char* copy = static_cast<char*>(malloc(length));
    memcpy(copy, text, length);
    return copy;
}

// A number of a page line within -limit..limit (0..limit when not signed); atoi's reading of
// what is no number (0) is kept.
bool ReadNumber(const char* token, s32 limit, bool signedValue, s32* value)
{
    // strtol sets errno on overflow but does not reset it, so an old ERANGE would refuse a good
    // number. Trailing text is ignored: "12px" reads as 12, and "-5" passes only for a signed
    // value.
    errno = 0;
    const long read = strtol(token, nullptr, 10);
    if (errno == ERANGE || read > limit || read < (signedValue ? -limit : 0))
    {
        return false;
    }
    *value = s32(read);
    return true;
}

bool IsFaceName(const char* face)
{
    const size_t length = strlen(face);
    if (length == 0 || length > SLIM_MAX_FACE_LENGTH)
    {
        return false;
    }
    // The cast matters where char is signed: an accented letter would be negative there and fail
    // the comparison with the space.
    return std::all_of(face, face + length,
                       [](char c) { return static_cast<unsigned char>(c) >= ' ' && c != 0x7F; });
}

// "#RRGGBB" as a GDI colour (0x00BBGGRR); false for any other token.
bool ReadColour(const char* token, COLORREF* colour)
{
    // The length is checked first, so the digit test stays inside the token.
    if (token[0] != '#' || strlen(token + 1) != COLOUR_DIGITS ||
        !std::all_of(token + 1, token + 1 + COLOUR_DIGITS,
                     [](char c) { return isxdigit(static_cast<unsigned char>(c)) != 0; }))
    {
        return false;
    }
    // "#FF8000" reads as 0xFF8000; red 0xFF, green 0x80 and blue 0 then become the GDI value
    // 0x000080FF, with red in the lowest byte.
    const u32 rgb = u32(strtoul(token + 1, nullptr, 16));
    *colour = RGB(BYTE(rgb >> 16), BYTE(rgb >> 8), BYTE(rgb));
    return true;
}

void ReadFlags(char* const* tokens, u32 first, u32 count, TSlimText* text)
{
    for (u32 i = first; i < count; ++i)
    {
        const char* flag = tokens[i];
        if (_stricmp(flag, "BOLD") == 0)
        {
            text->mBold = 1;
        }
        else if (_stricmp(flag, "ITALICS") == 0)
        {
            text->mItalic = 1;
        }
        else if (_stricmp(flag, "UNDERLINE") == 0)
        {
            text->mUnderline = 1;
        }
        else if (_stricmp(flag, "CENTER") == 0)
        {
            text->mCentre = 1;
        }
        else if (_stricmp(flag, "RIGHT") == 0)
        {
            text->mRight = 1;
        }
        else
        {
            // A word that is no known flag is tried as a colour. When it is not one either, the
            // colour stays as it was; of several colours the last wins.
            ReadColour(flag, &text->mColour);
        }
    }
}

bool StartsWithNoCase(const char* text, const char* start)
{
    return _strnicmp(text, start, strlen(start)) == 0;
}

// A decoded picture as 0x00RRGGBB pixels (malloc), or null.
u32* DecodeTgaPicture(const u8* data, u32 length, s32* width, s32* height)
{
    // Zeroed, so that mPixels is null unless the decoder sets it.
    CVTexture texture{};
    if (!DecodeTGA(data, length, &texture) || texture.mPixels == nullptr)
    {
        return nullptr;
    }
    const u32 bytes = BytesPerPixel(texture.mFormat);
    u32* pixels = nullptr;
    // Other pixel sizes and pictures over the side limit leave pixels null; the decoder's buffer
    // is still freed below.
    if ((bytes == 3 || bytes == 4 || bytes == 2) && texture.mWidth <= SLIM_MAX_IMAGE_SIDE &&
        texture.mHeight <= SLIM_MAX_IMAGE_SIDE)
    {
        const size_t count = size_t(texture.mWidth) * texture.mHeight;
        // At least one pixel is allocated, so an empty picture does not depend on what malloc
        // returns for size 0.
        pixels = static_cast<u32*>(malloc(std::max<size_t>(count, 1) * sizeof(u32)));
        for (size_t i = 0; i < count; ++i)
        {
            const u8* from = texture.mPixels + i * bytes;
            if (bytes == 2)
            {
                // 0x5550: five bits each of red, green and blue.
                const u32 v = u32(from[0]) | (u32(from[1]) << 8);
                // Five bits widen to eight by repeating the top bits at the bottom: 31 becomes 248
                // + 7 = 255 and 16 becomes 128 + 4 = 132, so full white stays full white.
                const u32 r = (v >> 10) & 0x1F, g = (v >> 5) & 0x1F, b = v & 0x1F;
                pixels[i] =
                    ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
            }
            else
            {
                // The bytes lie in the order blue, green, red; a fourth byte is dropped.
                pixels[i] = (u32(from[2]) << 16) | (u32(from[1]) << 8) | from[0];
            }
        }
        *width = s32(texture.mWidth);
        *height = s32(texture.mHeight);
    }
    free(texture.mPixels);
    return pixels;
}

u32* DecodePcxPicture(const u8* data, u32 length, s32* width, s32* height)
{
    // The reader takes the header's kind as given (it reads data files); a picture from outside
    // is checked for it first.
    if (length < PCX_HEADER_BYTES)
    {
        return nullptr;
    }
    const TPcxHeader header = ReadPcxHeader(data);
    // Eight bits in all means one palette index per pixel. The maximums are compared with the
    // minimums before the subtraction, which would wrap as unsigned. A side is maximum - minimum +
    // 1, so 0 to 99 is 100 pixels and a side equal to the limit still passes.
    if (header.Id != PCX_ID_VALUE || header.bitsPerPixel * header.planes != 8 ||
        header.xMax < header.xMin || header.yMax < header.yMin ||
        u32(header.xMax - header.xMin) >= SLIM_MAX_IMAGE_SIDE ||
        u32(header.yMax - header.yMin) >= SLIM_MAX_IMAGE_SIDE)
    {
        return nullptr;
    }
    TPcxImage image{};
    if (!DecodePCX(&image, data, length, "news page picture") || image.pixels == nullptr)
    {
        return nullptr;
    }
    u32* pixels = nullptr;
    if (image.width <= SLIM_MAX_IMAGE_SIDE && image.height <= SLIM_MAX_IMAGE_SIDE)
    {
        const size_t count = size_t(image.width) * image.height;
        pixels = static_cast<u32*>(malloc(std::max<size_t>(count, 1) * sizeof(u32)));
        for (size_t i = 0; i < count; ++i)
        {
            // Each byte picks a palette entry, whose top byte is cleared to give 0x00RRGGBB.
            pixels[i] = image.palette[image.pixels[i]] & 0x00FFFFFFu;
        }
        *width = s32(image.width);
        *height = s32(image.height);
    }
    free(image.pixels);
    return pixels;
}
} // namespace

void OpenLinkInBrowser(const char* url)
{
    // The shell opens programs and files as readily as web addresses; Follow therefore tests the
    // target with IsBrowserLink before it calls the hook.
    ShellExecuteA(nullptr, "open", url, nullptr, nullptr, SW_SHOWNORMAL);
}

bool IsBrowserLink(const char* url)
{
    if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://"))
    {
        return false;
    }
    const size_t length = strlen(url);
    // The length must leave room for the terminator in a buffer of WEB_URL_SIZE. Spaces and
    // control characters are refused, while bytes above 0x7F pass.
    return length < WEB_URL_SIZE && std::all_of(url, url + length,
                                                [](char c)
                                                {
                                                    const unsigned char u =
                                                        static_cast<unsigned char>(c);
                                                    return u > ' ' && u != 0x7F;
                                                });
}

// Rebuilds the path from its parts instead of copying the address. With F as the local folder,
// "F//img/a.tga" after the scheme becomes "F\img\a.tga"; path is written only on success.
bool LocalPagePath(const char* url, char* path, u32 size)
{
    if (!StartsWithNoCase(url, SLIM_LOCAL_SCHEME))
    {
        return false;
    }
    std::string joined;
    u32 parts = 0;
    const char* at = url + strlen(SLIM_LOCAL_SCHEME);
    while (*at != '\0')
    {
        const size_t length = strcspn(at, "/\\");
        const std::string part(at, length);
        at += length;
        // Steps over the separator but not over the terminator, which ends the loop.
        at += *at != '\0' ? 1 : 0;
        if (part.empty())
        {
            continue;
        }
        // Dots could climb out of the folder and a colon could name a drive, so either refuses the
        // whole address. The first part must be the local folder, in any case of letters.
        if (part == "." || part == ".." || part.find(':') != std::string::npos ||
            (parts == 0 && _stricmp(part.c_str(), SLIM_LOCAL_FOLDER) != 0))
        {
            return false;
        }
        joined += (parts++ == 0 ? "" : "\\") + part;
    }
    // The folder alone is one part and names no file. The size test keeps a byte for the
    // terminator.
    if (parts < 2 || joined.size() >= size)
    {
        return false;
    }
    memcpy(path, joined.c_str(), joined.size() + 1);
    return true;
}

bool IsOffline()
{
    DWORD flags = 0;
    const bool connected =
        InternetGetConnectedState(&flags, 0) != FALSE && (flags & INTERNET_CONNECTION_OFFLINE) == 0;
    // A missing request queue, or one without its internet handle, counts as offline whatever the
    // system reports.
    return !connected || gWebRequestQueue == nullptr || gWebRequestQueue->mInternet == nullptr;
}

// A null panel is allowed: the repaint calls test for it, and parsing and lists work without a
// window.
CSlimPage::CSlimPage(HWND panel)
    : mPanel(panel), mImages(nullptr), mTexts(nullptr), mDC(nullptr), mParseLength(0),
      mParsePosition(0), mParseData(nullptr), mTokens{}, mTokenCount(0), mWidth(SLIM_PANEL_WIDTH),
      mHeight(SLIM_PANEL_HEIGHT), mRepaintRequested(1), mLastImage(nullptr), mNextSerial(0),
      mIncludes(0)
{
}

CSlimPage::~CSlimPage()
{
    Clear();
    // Results read from local files but not yet polled still own their bodies.
    for (TWebResult& result : mLocalResults)
    {
        free(result.mBody);
    }
}

void CSlimPage::Clear()
{
    while (mTexts != nullptr)
    {
        TSlimText* next = mTexts->mNext;
        free(mTexts->mText);
        free(mTexts->mLink);
        free(mTexts->mFace);
        delete mTexts;
        mTexts = next;
    }
    while (mImages != nullptr)
    {
        TSlimImage* next = mImages->mNext;
        free(mImages->mBitmap);
        free(mImages->mPicture);
        delete mImages;
        mImages = next;
    }
    // It points into the list just freed; left set, the next AddImage would append to a deleted
    // item. The serial counter is not reset, so numbers of the old page do not return.
    mLastImage = nullptr;
}

u32 CSlimPage::NumTexts() const
{
    u32 count = 0;
    for (const TSlimText* text = mTexts; text != nullptr; text = text->mNext)
    {
        ++count;
    }
    return count;
}

u32 CSlimPage::NumImages() const
{
    u32 count = 0;
    for (const TSlimImage* image = mImages; image != nullptr; image = image->mNext)
    {
        ++count;
    }
    return count;
}

void CSlimPage::Navigate(const char* url)
{
    Clear();
    // The include limit covers one navigation, with all the pages it pulls in.
    mIncludes = 0;
    Request(url, SLIM_KIND_PAGE, SLIM_NO_IMAGE);
    mRepaintRequested = 1;
    if (mPanel != nullptr)
    {
        InvalidateRect(mPanel, nullptr, TRUE);
    }
}

void CSlimPage::Request(const char* url, u32 kind, u32 spare)
{
    // An address that does not fit with its terminator is dropped before it reaches the fixed-size
    // buffers.
    if (strlen(url) >= WEB_URL_SIZE)
    {
        return;
    }
    if (StartsWithNoCase(url, SLIM_LOCAL_SCHEME))
    {
        ReadLocal(url, kind, spare);
        return;
    }
    // The prefix covers https as well. Local addresses were handled above and do not need a
    // connection.
    if (StartsWithNoCase(url, "HTTP") && IsOffline())
    {
        return;
    }
    // Pages wait in the request queue and are dropped when there is none; pictures go through
    // SendUrl. The spare value travels along and comes back with the result.
    if (kind == SLIM_KIND_PAGE)
    {
        if (gWebRequestQueue != nullptr)
        {
            gWebRequestQueue->AddRequest(url, SLIM_OWNER, kind, spare);
        }
        return;
    }
    SendUrl(url, SLIM_OWNER, kind, spare);
}

void CSlimPage::ReadLocal(const char* url, u32 kind, u32 spare)
{
    char path[WEB_URL_SIZE];
    if (!LocalPagePath(url, path, sizeof(path)))
    {
        LogWarning("News page: %s is not a file of the %s folder", url, SLIM_LOCAL_FOLDER);
        return;
    }
    u32 size = 0;
    u8* body = ReadFileWithPadding(path, 1, &size);
    // An oversized file is treated like an unreadable one: its result is still queued, with a null
    // body and length 0.
    if (body != nullptr && size > WEB_MAX_BODY_SIZE)
    {
        free(body);
        body = nullptr;
    }
    // Queued instead of handled at once, because the request may come from a line being parsed.
    // Parsing the new page here would overwrite the position and tokens of the one in progress.
    mLocalResults.push_back(TWebResult{reinterpret_cast<char*>(body), body != nullptr ? size : 0,
                                       kind, SLIM_OWNER, spare});
}

void CSlimPage::Poll()
{
    std::vector<TWebResult> local;
    // Handling a result can add new local results. Swapping the list out keeps this loop's
    // iterators valid and leaves the additions for the next Poll.
    local.swap(mLocalResults);
    for (TWebResult& result : local)
    {
        HandleResult(result);
        free(result.mBody);
    }
    TWebResult result{};
    while (gWebRequestQueue != nullptr && gWebRequestQueue->GetResult(SLIM_OWNER, &result))
    {
        HandleResult(result);
        // The body is freed after handling, so Parse and TakePicture copy or decode what they
        // keep.
        free(result.mBody);
    }
}

void CSlimPage::HandleResult(const TWebResult& result)
{
    if (result.mKind == SLIM_KIND_PAGE)
    {
        if (result.mBody != nullptr)
        {
            Parse(result.mBody, result.mLength);
        }
        if (mPanel != nullptr)
        {
            // No background erase is asked for, since Paint fills the whole panel itself.
            InvalidateRect(mPanel, nullptr, FALSE);
        }
    }
    else if (result.mKind == SLIM_KIND_PICTURE)
    {
        if (result.mBody != nullptr)
        {
            TakePicture(result.mSpare, reinterpret_cast<const u8*>(result.mBody), result.mLength);
        }
        if (mPanel != nullptr)
        {
            InvalidateRect(mPanel, nullptr, FALSE);
        }
    }
}

void CSlimPage::TakePicture(u32 serial, const u8* data, u32 length)
{
    TSlimImage* image = mImages;
    while (image != nullptr && image->mSerial != serial)
    {
        image = image->mNext;
    }
    // No item has this serial when the page was cleared while the picture was on its way.
    if (image == nullptr || data == nullptr || length == 0)
    {
        return;
    }
    s32 width = 0;
    s32 height = 0;
    // PCX files begin with this byte; everything else is tried as TGA.
    u32* pixels = data[0] == PCX_MANUFACTURER ? DecodePcxPicture(data, length, &width, &height)
                                              : DecodeTgaPicture(data, length, &width, &height);
    if (pixels == nullptr)
    {
        LogWarning("News page: a picture that is no readable TGA or PCX file is not drawn");
        return;
    }
    // The new pixels wait as the pending picture and belong to the item; DrawImage moves them to
    // the drawn bitmap.
    free(image->mPicture);
    image->mPicture = pixels;
    image->mPictureWidth = width;
    image->mPictureHeight = height;
}

void CSlimPage::Parse(const char* data, u32 length)
{
    if (data == nullptr || length < SLIM_HEADER_LENGTH ||
        _strnicmp(data, SLIM_HEADER, SLIM_HEADER_LENGTH) != 0)
    {
        return;
    }
    mParseData = data;
    mParseLength = length;
    mParsePosition = 0;
    // The first line that ReadLine returns is the header line itself, so it is read but not run as
    // a command.
    bool header = true;
    bool bad = false;
    while (ReadLine(&bad))
    {
        if (!header && !bad && mTokenCount > 0)
        {
            ParseLine();
        }
        else if (bad)
        {
            LogWarning("News page: a line with a token longer than %u characters is refused",
                       SLIM_MAX_TOKEN_LENGTH);
        }
        header = false;
        FreeTokens();
    }
    // The text belongs to the caller, which may free it as soon as this returns.
    mParseData = nullptr;
    mParseLength = 0;
}

void CSlimPage::FreeTokens()
{
    for (u32 i = 0; i < mTokenCount; ++i)
    {
        free(mTokens[i]);
        mTokens[i] = nullptr;
    }
    mTokenCount = 0;
}

// The next line that is not blank or a comment, split into tokens; false at the end of the text.
bool CSlimPage::ReadLine(bool* bad)
{
    *bad = false;
    for (;;)
    {
        while (mParsePosition < mParseLength &&
               (IsBlank(mParseData[mParsePosition]) || IsLineEnd(mParseData[mParsePosition])))
        {
            ++mParsePosition;
        }
        if (mParsePosition >= mParseLength)
        {
            return false;
        }
        // One slash at the start of a line makes it a comment. The loop then starts again, as more
        // blank lines or comments may follow.
        if (mParseData[mParsePosition] != '/')
        {
            break;
        }
        while (mParsePosition < mParseLength && !IsLineEnd(mParseData[mParsePosition]))
        {
            ++mParsePosition;
        }
    }
    std::vector<char> token;
    while (mParsePosition < mParseLength && !IsLineEnd(mParseData[mParsePosition]))
    {
        if (IsBlank(mParseData[mParsePosition]))
        {
            ++mParsePosition;
            continue;
        }
        ReadToken(&token, bad);
        // Tokens beyond the limit are still read, so that the position reaches the end of the
        // line, but they are not stored.
        if (mTokenCount < SLIM_MAX_TOKENS)
        {
            token.push_back('\0');
            mTokens[mTokenCount] = static_cast<char*>(malloc(token.size()));
            memcpy(mTokens[mTokenCount++], token.data(), token.size());
        }
    }
    return true;
}

void CSlimPage::ReadToken(std::vector<char>* token, bool* bad)
{
    token->clear();
    // A bracketed token runs to the closing bracket and may hold blanks and line ends: [Hello
    // world] is one token. A bracket inside an unbracketed token is an ordinary character.
    const bool bracketed = mParseData[mParsePosition] == '[';
    mParsePosition += bracketed ? 1 : 0;
    while (mParsePosition < mParseLength)
    {
        const char c = mParseData[mParsePosition];
        if (bracketed ? c == ']' : (IsBlank(c) || IsLineEnd(c)))
        {
            break;
        }
        if (c == '\0')
        {
            *bad = true; // a page is text
        }
        if (token->size() < SLIM_MAX_TOKEN_LENGTH)
        {
            token->push_back(c);
        }
        else
        {
            *bad = true;
        }
        // The position advances even when the character was not kept, so an overlong token is
        // consumed whole and the next line starts in the right place.
        ++mParsePosition;
    }
    // Skips the closing bracket, unless the text ended before one came.
    mParsePosition += bracketed && mParsePosition < mParseLength ? 1 : 0;
}

void CSlimPage::ParseLine()
{
    const char* keyword = mTokens[0];
    if (_stricmp(keyword, "TEXT") == 0 || _stricmp(keyword, "LINK") == 0)
    {
        const bool link = _stricmp(keyword, "LINK") == 0;
        if (mTokenCount < (link ? LINK_TOKENS : TEXT_TOKENS))
        {
            LogWarning(SLIM_TOO_FEW_PARAMS, keyword);
            return;
        }
        // In a LINK line token 1 is the target, so the x coordinate is token 2 instead of 1.
        AddText(link ? 2 : 1, link);
    }
    else if (_stricmp(keyword, "IMAGE") == 0 && mTokenCount == IMAGE_TOKENS)
    {
        AddImage();
    }
    else if (_stricmp(keyword, "INCLUDE") == 0 && mTokenCount == INCLUDE_TOKENS)
    {
        // The limit ends a chain of pages that include themselves or each other.
        if (mIncludes >= SLIM_MAX_INCLUDES)
        {
            LogWarning("News page: more than %u included pages", SLIM_MAX_INCLUDES);
            return;
        }
        ++mIncludes;
        // The included page comes back through Poll, and its items join the current ones without a
        // Clear.
        Request(mTokens[1], SLIM_KIND_PAGE, SLIM_NO_IMAGE);
    }
    else if (_stricmp(keyword, "META") == 0 && mTokenCount == META_TOKENS)
    {
        AddMetaTag();
    }
}

// TEXT and LINK from the token of x on: x y width height text face size [flags].
void CSlimPage::AddText(u32 first, bool link)
{
    TSlimText text{};
    text.mColour = SLIM_DEFAULT_COLOUR;
    const char* reason = nullptr;
    // All checks come before the first copy is allocated, so a refused line has nothing to free.
    if (!ReadNumber(mTokens[first], SLIM_MAX_COORD, true, &text.mX) ||
        !ReadNumber(mTokens[first + 1], SLIM_MAX_COORD, true, &text.mY) ||
        !ReadNumber(mTokens[first + 2], SLIM_MAX_COORD, false, &text.mWidth) ||
        !ReadNumber(mTokens[first + 3], SLIM_MAX_COORD, false, &text.mHeight))
    {
        reason = "a place or size out of range";
    }
    else if (!IsFaceName(mTokens[first + 5]))
    {
        reason = "a bad face name";
    }
    else if (!ReadNumber(mTokens[first + 6], SLIM_MAX_FONT_HEIGHT, true, &text.mFontHeight))
    {
        reason = "a font size out of range";
    }
    else if (link && strlen(mTokens[1]) >= WEB_URL_SIZE)
    {
        reason = "a link too long";
    }
    else if (NumTexts() >= SLIM_MAX_TEXTS)
    {
        reason = "too many texts";
    }
    if (reason != nullptr)
    {
        LogWarning("News page: %s line refused: %s", mTokens[0], reason);
        return;
    }
    ReadFlags(mTokens, first + 7, mTokenCount, &text);
    // Set after the flags, so a link is underlined with or without the UNDERLINE flag.
    text.mUnderline = link ? 1 : text.mUnderline;
    // Copies are needed because the tokens are freed once the line is done.
    text.mText = CopyText(mTokens[first + 4]);
    text.mFace = CopyText(mTokens[first + 5]);
    text.mLink = link ? CopyText(mTokens[1]) : nullptr;
    // Added at the front, so texts are painted and hit-tested in the reverse of their page order:
    // the last line comes first.
    text.mNext = mTexts;
    mTexts = new TSlimText(text);
}

void CSlimPage::AddImage()
{
    TSlimImage image{};
    if (!ReadNumber(mTokens[1], SLIM_MAX_COORD, true, &image.mX) ||
        !ReadNumber(mTokens[2], SLIM_MAX_COORD, true, &image.mY) || NumImages() >= SLIM_MAX_IMAGES)
    {
        LogWarning("News page: IMAGE line refused: a place out of range or too many pictures");
        return;
    }
    image.mSerial = mNextSerial++;
    TSlimImage* added = new TSlimImage(image);
    // Pictures are appended, unlike texts, so a later picture is drawn over an earlier one.
    if (mLastImage != nullptr)
    {
        mLastImage->mNext = added;
    }
    else
    {
        mImages = added;
    }
    mLastImage = added;
    // The request carries the serial and not a pointer, since the item may be deleted before the
    // picture arrives.
    Request(mTokens[3], SLIM_KIND_PICTURE, added->mSerial);
}

void CSlimPage::AddMetaTag()
{
    if (gSlimMetaTagCount >= SLIM_MAX_META_TAGS)
    {
        LogWarning(SLIM_TOO_MANY_META);
        return;
    }
    // The table is shared by all pages and Clear does not empty it, so tags add up over
    // navigations until it is full.
    TSlimMetaTag& tag = gSlimMetaTags[gSlimMetaTagCount++];
    strncpy(tag.mName, mTokens[1], SLIM_META_NAME_CHARS);
    // strncpy writes no terminator when the name fills the count.
    tag.mName[SLIM_META_NAME_CHARS] = '\0';
    tag.mValue = atoi(mTokens[2]);
}

void CSlimPage::Paint(HDC dc)
{
    mDC = dc;
    const RECT whole{0, 0, mWidth, mHeight};
    FillRect(dc, &whole, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
    // Pictures go first and texts on top of them, with a transparent background so that the
    // picture shows between the letters.
    for (TSlimImage* image = mImages; image != nullptr; image = image->mNext)
    {
        DrawImage(dc, image);
    }
    // A font is deleted only once the context's own is selected again.
    std::vector<HFONT> fonts;
    HGDIOBJ previous = nullptr;
    for (const TSlimText* text = mTexts; text != nullptr; text = text->mNext)
    {
        HGDIOBJ before = nullptr;
        HFONT font = DrawText(dc, *text, &before);
        if (font != nullptr)
        {
            // Only the first replaced font is the context's own; later ones are fonts made in this
            // loop. Selecting it again releases the last of them for deletion.
            previous = fonts.empty() ? before : previous;
            fonts.push_back(font);
        }
    }
    if (previous != nullptr)
    {
        SelectObject(dc, previous);
    }
    for (HFONT font : fonts)
    {
        DeleteObject(font);
    }
    SetBkMode(dc, OPAQUE);
    mDC = nullptr;
}

void CSlimPage::DrawImage(HDC dc, TSlimImage* image)
{
    if (image->mBitmap == nullptr && image->mPicture != nullptr)
    {
        // Ownership of the pixels moves to mBitmap, and the pending pointer is cleared so that
        // Clear does not free them twice.
        image->mBitmap = image->mPicture;
        image->mBitmapWidth = image->mPictureWidth;
        image->mBitmapHeight = image->mPictureHeight;
        image->mPicture = nullptr;
    }
    if (image->mBitmap != nullptr)
    {
        CopyPixelsToDC(dc, image->mX, image->mY, image->mBitmapWidth, image->mBitmapHeight,
                       image->mBitmap);
    }
}

HFONT CSlimPage::DrawText(HDC dc, const TSlimText& text, HGDIOBJ* previous)
{
    // The caller deletes the font after drawing; when none can be made, the text is skipped and
    // previous stays untouched.
    HFONT font =
        CreateFontA(text.mFontHeight, 0, 0, 0, text.mBold ? FW_BOLD : FW_NORMAL, text.mItalic,
                    text.mUnderline, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, text.mFace);
    if (font == nullptr)
    {
        return nullptr;
    }
    *previous = SelectObject(dc, font);
    SetTextColor(dc, text.mColour);
    RECT place{text.mX, text.mY, text.mX + text.mWidth, text.mY + text.mHeight};
    const UINT format = TEXT_FORMAT | (text.mCentre ? DT_CENTER : 0) | (text.mRight ? DT_RIGHT : 0);
    DrawTextA(dc, text.mText, -1, &place, format);
    return font;
}

bool CSlimPage::Click(s32 x, s32 y, bool released)
{
    bool over = false;
    for (const TSlimText* text = mTexts; text != nullptr; text = text->mNext)
    {
        // Right and bottom edges lie outside: x 10 with width 20 takes 10 to 29. Where links
        // overlap, a release follows the first in list order.
        if (text->mLink == nullptr || x < text->mX || y < text->mY ||
            x >= text->mX + text->mWidth || y >= text->mY + text->mHeight)
        {
            continue;
        }
        if (released)
        {
            // Following a link may replace the items: the target goes first.
            const std::string target = text->mLink;
            Follow(target.c_str());
            // Returns at once, because the list being walked may have been freed.
            return false;
        }
        over = true;
    }
    // True means the pointer is over a link and the button was not released.
    return over;
}

void CSlimPage::Follow(const char* target)
{
    // A leading '#' marks a target for the browser and is not part of the address; other targets
    // are loaded into this panel.
    if (target[0] != '#')
    {
        Navigate(target);
        return;
    }
    if (!IsBrowserLink(target + 1))
    {
        LogWarning("News page: a link that is no http or https address is not opened");
        return;
    }
    if (gSlimOpenLinkHook != nullptr)
    {
        gSlimOpenLinkHook(target + 1);
    }
}
