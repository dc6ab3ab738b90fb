// CSlimPage: the launcher's news panel, a small page of positioned texts, links and pictures in a
// text format of its own (a "SLIM_FILE" page), fetched through the web-request queue under the
// news owner tag and painted into the panel with GDI.
//
// A page is a text that starts with "SLIM_FILE" (any case). It is read line by line; blank lines
// and lines that start with '/' are skipped, the header line too. A line is split into at most
// SLIM_MAX_TOKENS tokens at white space (later tokens are dropped); a token that opens with '['
// runs to the next ']' and may hold blanks and line breaks. The first token is the keyword:
//
//     TEXT x y width height text face size [flags]
//     LINK target x y width height text face size [flags]   always underlined
//     IMAGE x y URL                                           a picture at x, y
//     INCLUDE URL                                             a page whose items join this one
//     META name value                                         a meta tag; nothing reads it
//
// Flags: BOLD, ITALICS, UNDERLINE, CENTER, RIGHT and #RRGGBB (the text colour; white without).
// Texts are kept newest first and drawn in that order, so the earlier of two overlapping texts
// ends on top; pictures are drawn first, in file order.
//
// A page comes from outside, so every field is bounded: a line with a coordinate, size, face,
// text or target out of its range is refused with a warning and adds nothing, a page holds at
// most SLIM_MAX_TEXTS texts and SLIM_MAX_IMAGES pictures, and at most SLIM_MAX_INCLUDES pages are
// included after one navigation (a page that includes itself stops there). A link marked with
// '#' opens in the system's browser only when it is an http or https address. Pictures are TGA
// or PCX files decoded by the engine's checked readers. A "FILE://" address names a file of the
// "LAUNCHER" folder under the working folder and nothing else (no "..", no drive, no other
// folder); it is read at once and taken in by the next Poll like a download.
//
// A picture download names its image by a serial number, not by address: a picture that arrives
// after the page was cleared finds no image and is dropped.
#pragma once

#include "kernel/types.h"
#include "net/web_request_queue.h"
#include "platform/gdi/gdi.h"

#include <vector>

constexpr u32 SLIM_OWNER = WEB_OWNER_NEWS;
constexpr u32 SLIM_KIND_PAGE = 1;
constexpr u32 SLIM_KIND_PICTURE = 2;
constexpr u32 SLIM_NO_IMAGE = 0xFFFFFFFFu;
constexpr s32 SLIM_PANEL_WIDTH = 345;
constexpr s32 SLIM_PANEL_HEIGHT = 423;
constexpr const char* SLIM_HEADER = "SLIM_FILE";
constexpr u32 SLIM_HEADER_LENGTH = 9;
constexpr u32 SLIM_MAX_TOKENS = 16;
// Bounds on what a page may hold.
constexpr u32 SLIM_MAX_TOKEN_LENGTH = 2048;
constexpr u32 SLIM_MAX_FACE_LENGTH = 31;
constexpr s32 SLIM_MAX_COORD = 4096;
constexpr s32 SLIM_MAX_FONT_HEIGHT = 200;
constexpr u32 SLIM_MAX_TEXTS = 256;
constexpr u32 SLIM_MAX_IMAGES = 64;
constexpr u32 SLIM_MAX_INCLUDES = 8;
constexpr u32 SLIM_MAX_IMAGE_SIDE = 1024;
constexpr u32 SLIM_MAX_META_TAGS = 64;
constexpr u32 SLIM_META_NAME_CHARS = 27;
constexpr COLORREF SLIM_DEFAULT_COLOUR = 0x00FFFFFF;
constexpr const char* SLIM_LOCAL_SCHEME = "FILE://";
constexpr const char* SLIM_LOCAL_FOLDER = "LAUNCHER";
constexpr const char* SLIM_TOO_FEW_PARAMS = "Too Few Params for %s";
constexpr const char* SLIM_TOO_MANY_META = "Too many OnlineMetaTags";

struct TSlimText
{
    s32 mX;
    s32 mY;
    s32 mWidth;
    s32 mHeight;
    char* mText;
    char* mLink; // null for a TEXT line
    char* mFace;
    s32 mFontHeight;
    COLORREF mColour;
    u8 mBold;
    u8 mItalic;
    u8 mUnderline;
    u8 mCentre;
    u8 mRight;
    TSlimText* mNext;
};

struct TSlimImage
{
    // The picture in the panel's pixel form (0x00RRGGBB), made at its first paint.
    u32* mBitmap;
    s32 mBitmapWidth;
    s32 mBitmapHeight;
    // The decoded download (0x00RRGGBB), held until the first paint.
    u32* mPicture;
    s32 mPictureWidth;
    s32 mPictureHeight;
    s32 mX;
    s32 mY;
    u32 mSerial; // names the image in its download
    TSlimImage* mNext;
};

struct TSlimMetaTag
{
    char mName[SLIM_META_NAME_CHARS + 1];
    s32 mValue;
};
extern TSlimMetaTag gSlimMetaTags[SLIM_MAX_META_TAGS];
extern u32 gSlimMetaTagCount;

// Opens an http or https address in the system's browser; tests put a recorder here.
typedef void (*TSlimOpenLinkHook)(const char* url);
extern TSlimOpenLinkHook gSlimOpenLinkHook;
void OpenLinkInBrowser(const char* url);

class CSlimPage
{
public:
    explicit CSlimPage(HWND panel);
    CSlimPage(const CSlimPage&) = delete;
    CSlimPage& operator=(const CSlimPage&) = delete;
    ~CSlimPage();

    // Clears the page and asks for the page at url.
    void Navigate(const char* url);
    // Takes the finished downloads of the page's owner tag.
    void Poll();
    // Draws the page into a device context of the panel's size.
    void Paint(HDC dc);
    // True when the point (panel pixels) is over a link; a release on one follows it.
    bool Click(s32 x, s32 y, bool released);
    void Clear();
    // Adds the items of a page text to this page; a text that is not a page changes nothing.
    void Parse(const char* data, u32 length);
    // Gives the image of that serial number its picture from a downloaded file.
    void TakePicture(u32 serial, const u8* data, u32 length);

    u32 NumTexts() const;
    u32 NumImages() const;

    HWND mPanel;
    TSlimImage* mImages;
    TSlimText* mTexts;
    HDC mDC;
    u32 mParseLength;
    u32 mParsePosition;
    const char* mParseData;
    char* mTokens[SLIM_MAX_TOKENS];
    u32 mTokenCount;
    s32 mWidth;
    s32 mHeight;
    u8 mRepaintRequested;

private:
    bool ReadLine(bool* bad);
    void ReadToken(std::vector<char>* token, bool* bad);
    void FreeTokens();
    void ParseLine();
    void AddText(u32 first, bool link);
    void AddImage();
    void AddMetaTag();
    void Request(const char* url, u32 kind, u32 spare);
    void ReadLocal(const char* url, u32 kind, u32 spare);
    void HandleResult(const TWebResult& result);
    void DrawImage(HDC dc, TSlimImage* image);
    // Draws the text with a font of its own, left selected for the caller to delete; the font
    // it replaced goes to previous.
    HFONT DrawText(HDC dc, const TSlimText& text, HGDIOBJ* previous);
    void Follow(const char* target);

    TSlimImage* mLastImage;
    u32 mNextSerial;
    u32 mIncludes;
    std::vector<TWebResult> mLocalResults;
};

// True when the machine has an internet connection and the web-request queue its handle.
bool IsOffline();
// The working-folder path ("LAUNCHER\...") of a "FILE://" address; false for any other address
// or one that leaves the folder.
bool LocalPagePath(const char* url, char* path, u32 size);
// True for an address that the browser may be given: http or https, no blanks or control bytes.
bool IsBrowserLink(const char* url);
