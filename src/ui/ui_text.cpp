// The text control: its picture prefix, its cached text image and its two ways of drawing.
#include "ui/ui_text.h"

#include <algorithm>

#include "engine/texture.h"
#include "engine/texture_cache.h"
#include "kernel/parser_file.h"
#include "kernel/shell_state.h"
#include "ui/ui_loader.h"
#include "ui/ui_manager.h"

#include <cstring>
#include <memory>

namespace
{
constexpr char16_t PREFIX_OPEN = u'{';
constexpr char16_t PREFIX_CLOSE = u'}';
constexpr const char* PICTURE_EXTENSION = ".tga";
constexpr u32 ALPHA_SHIFT = 24;
constexpr u32 RGB_MASK = 0x00FFFFFFu;

// Index of the prefix's closing brace, or 0 when the text has no prefix.
u32 PrefixEnd(const CWideString& text)
{
    // For "{PORTRAIT}Hello" the result is 9. Since the opening brace takes index 0, a closing
    // brace can't be there, which leaves 0 free to mean no prefix. An unclosed brace also counts
    // as no prefix.
    if (text.mLength == 0 || text.mText[0] != PREFIX_OPEN)
    {
        return 0;
    }
    for (u32 i = 1; i < text.mLength; ++i)
    {
        if (text.mText[i] == PREFIX_CLOSE)
        {
            return i;
        }
    }
    return 0;
}

// The prefix's picture name (characters above 0xFF as blanks) with its extension; false for a
// name that would leave the texture folder, which is then no picture name at all.
bool PictureName(const CWideString& text, u32 end, char* name, size_t size)
{
    size_t length = 0;
    // Stops one short of the buffer's size to keep room for the terminator. A name cut off here is
    // then too long for the extension and is refused below.
    for (u32 i = 1; i < end && length + 1 < size; ++i)
    {
        const char16_t c = text.mText[i];
        if (c == u'\\' || c == u'/' || c == u':')
        {
            return false;
        }
        name[length++] = c > 0xFF ? ' ' : char(c);
    }
    name[length] = 0;
    // The extension and terminator need 5 bytes, so a 260-byte buffer takes names of up to 255
    // characters.
    if (strstr(name, "..") != nullptr || length + strlen(PICTURE_EXTENSION) + 1 > size)
    {
        return false;
    }
    strcat(name, PICTURE_EXTENSION);
    return true;
}
} // namespace

CUIText::CUIText(CUIObject* parent, u32 id, const RECT* rect) : CUIObject(id, parent)
{
    Init(rect);
}

CUIText::~CUIText()
{
    CUIManager::FreeTextImage(mTextImage);
}

// Meant for a newly built control: it sets mTextImage to null without freeing an image already
// held.
void CUIText::Init(const RECT* rect)
{
    RECT scaled = *rect;
    ScaleRectToScreen(&scaled, nullptr);
    SetRect(&scaled);
    mTextRect = scaled;
    mFont = 0;
    mColour = UI_TEXT_DEFAULT_COLOUR;
    mBorderColour = 0;
    mAlpha = UI_TEXT_OPAQUE;
    mBackground = nullptr;
    mDefaultBackground = nullptr;
    mTextImage = nullptr;
    mCentred = mBoxMode = mBoxAnchored = 0;
    mVCentred = 0;
    mTextDrop = 0;
    mType = eUITypeText;
}

void CUIText::MoveBy(s32 dx, s32 dy)
{
    // The text rectangle is kept apart from the control's own, which the base class moves; both
    // must shift by the same amount.
    MoveRect(&mTextRect, dx, dy);
    CUIObject::MoveBy(dx, dy);
}

CUIObject* CUIText::FromFile(TUIControlSetup& setup)
{
    CParserFile& file = *setup.file;
    const RECT rect{setup.x, setup.y, setup.x + setup.width, setup.y + setup.height};
    // Held until it is handed back, so that a fault in a later key frees it.
    std::unique_ptr<CUIText> text(new CUIText(setup.parent, setup.id, &rect));
    text->mFont = setup.font;
    text->mColour = setup.colour;
    const TUIArea area = ReadUIArea(setup, "TEXT");
    text->mTextRect = RECT{area.left, area.top, area.left + area.width, area.top + area.height};
    ScaleRectToScreen(&text->mTextRect, nullptr);
    text->RebuildImage();
    // The default background has to be in place before SetText, which starts from it and may then
    // put a prefix's picture over it.
    text->SetBackground(setup.texture, true);
    bool centred = false;
    file.GetBool(setup.chunk, "CENTER", &centred);
    text->mCentred = centred ? 1 : 0;
    bool vcentred = false;
    file.GetBool(setup.chunk, "VCENTER", &vcentred);
    text->mVCentred = vcentred ? 1 : 0;
    file.GetHex(setup.chunk, "BORDER", &text->mBorderColour);
    // Comes after the centring flags because SetText builds the image, and RebuildImage reads both
    // flags.
    if (setup.text != nullptr)
    {
        text->SetText(setup.text);
    }
    return text.release();
}

void CUIText::SetBackground(const char* name, bool makeDefault)
{
    if (name == nullptr)
    {
        if (makeDefault)
        {
            mDefaultBackground = nullptr;
        }
        // With makeDefault the default has just been cleared, so this clears the current
        // background too.
        mBackground = mDefaultBackground;
        return;
    }
    PushTexturePath(UI_TEXTURE_FOLDER);
    mBackground = GetTexture(name, 0, -1, false);
    PopTexturePath();
    if (makeDefault)
    {
        mDefaultBackground = mBackground;
    }
}

void CUIText::SetText(const CWideString* text)
{
    // Working on a copy turns null into an empty text, so both take the same path below.
    CWideString fresh;
    if (text != nullptr)
    {
        fresh.Assign(*text);
    }
    // Skips the costly rebuild when nothing changed. The stored text has lost any picture prefix,
    // so a prefixed string is compared with what remained after the erase.
    if (WideStringCompare(fresh, mText) == 0)
    {
        return;
    }
    // Drops the picture of the previous text; only a valid prefix in the new one replaces it.
    mBackground = mDefaultBackground;
    mText.Assign(fresh);
    if (mText.mText == nullptr)
    {
        mText.Set(u"");
    }
    char name[MAX_PATH];
    const u32 end = PrefixEnd(mText);
    // When the name is refused, the braces and their content stay in the text and are shown, over
    // the default background.
    if (end != 0 && PictureName(mText, end, name, sizeof(name)))
    {
        // Removes the closing brace as well: with end at 9, ten characters go and "Hello" remains.
        mText.Erase(0, end + 1);
        SetBackground(name, false);
    }
    RebuildImage();
}

// Has to run after a change to the text, the font, the centring flags or the size of the text
// rectangle. Colours, alpha and position are applied at drawing time and need no rebuild.
void CUIText::RebuildImage()
{
    if (gUIManager == nullptr)
    {
        return;
    }
    const RECT area{0, 0, mTextRect.right - mTextRect.left, mTextRect.bottom - mTextRect.top};
    const UINT format = UI_TEXT_WRAP_FORMAT | (mCentred ? UI_TEXT_CENTRED_FORMAT : 0);
    mTextImage = gUIManager->MakeTextImage(format, &mText, mTextImage, &area, mFont);
    mTextDrop = 0;
    if (mVCentred && !mText.IsEmpty())
    {
        RECT lines = area;
        gUIManager->MeasureText(format, &mText, &lines, mFont);
        mTextDrop = std::max<s32>(0, (area.bottom - (lines.bottom - lines.top)) / 2);
    }
}

void CUIText::Render(s32)
{
    if (!mVisible || IsHiddenByGamepad() || gUIManager == nullptr)
    {
        return;
    }
    if (mBoxMode)
    {
        RenderBox();
        return;
    }
    // The alpha goes into the top byte of each colour, 255 giving 0xFF000000, so mAlpha must stay
    // within 0 to 255.
    const u32 alpha = u32(mAlpha) << ALPHA_SHIFT;
    if (mBackground != nullptr)
    {
        gUIManager->DrawSprite(mBackground, &mRect, alpha | RGB_MASK, 0.0f, 0.0f, 1.0f, 1.0f, false,
                               0.0f, false);
    }
    if (mTextImage != nullptr)
    {
        // A border colour of 0 is passed on as plain 0, without the alpha that would make it
        // opaque black.
        const u32 border = mBorderColour != 0 ? alpha | mBorderColour : 0;
        gUIManager->DrawTextImage(mTextImage, mTextRect.left, mTextRect.top + mTextDrop,
                                  alpha | mColour, border, 1.0f);
    }
}

void CUIText::RenderBox()
{
    if (mText.IsEmpty())
    {
        return;
    }
    s32 x = mTextRect.left;
    s32 y = mTextRect.top;
    s32 width = -1;
    // Unanchored, the box may extend from the text rectangle's corner to the screen's far edges,
    // at the default width. Anchored, it takes the rectangle's width and its limits run from the
    // screen's origin to just past the right edge.
    RECT bounds{mTextRect.left, mTextRect.top, gScreenWidth, gScreenHeight};
    if (mBoxAnchored)
    {
        x = mTextRect.right;
        y = mTextRect.bottom;
        width = mTextRect.right - mTextRect.left;
        bounds = RECT{0, 0, mTextRect.right + UI_TEXT_BOX_ANCHOR_MARGIN, mTextRect.bottom};
    }
    // The manager's tooltip area carries the drawn box's rectangle back to this control. It is
    // cleared before, so no older area is picked up, and again afterwards, so this box does not
    // remain there as a tooltip's area.
    gUIManager->mTooltipArea = RECT{};
    DrawTooltip(x, y, &mText, mFont, &bounds, width, mAlpha);
    SetRect(&gUIManager->mTooltipArea);
    gUIManager->mTooltipArea = RECT{};
}

// Returns a pointer into the caller's string, not a copy. "{x}Hi" gives "Hi"; null, or a brace
// that is never closed, comes back unchanged.
const char16_t* SkipColourCode(const char16_t* text)
{
    if (text == nullptr || text[0] != PREFIX_OPEN)
    {
        return text;
    }
    for (const char16_t* at = text + 1; *at != 0; ++at)
    {
        if (*at == PREFIX_CLOSE)
        {
            return at + 1;
        }
    }
    return text;
}
