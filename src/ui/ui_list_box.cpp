// The list box: its rows, scrolling, word wrap, drawing and mouse.
#include "ui/ui_list_box.h"

#include "engine/texture.h"
#include "engine/texture_cache.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "platform/win32/files.h"
#include "platform/win32/user.h"
#include "platform/win32/window.h"
#include "ui/font_manager.h"
#include "ui/ui_loader.h"
#include "ui/ui_manager.h"

#include <algorithm>
#include <memory>

namespace
{
// Keeps a column of equally tall rows, of which a window starting at mScroll is drawn and clicked.
// SetFont derives the row count from the text area's height, rounding up, and mExactFit tells
// whether the last row is whole; scrolling, drawing, hit testing and the bar all build on those
// two. Mouse messages set the scroll speed, the drag flag and the selection, Update applies the
// speed, and Render clamps the scroll before drawing. In wrap mode mItems is derived from
// mSourceItems and is rebuilt after an addition or a resize.
constexpr u32 OPAQUE_WHITE = 0xFFFFFFFF;
constexpr float HALF = 0.5f;
constexpr UINT WM_LBUTTONDBLCLK_ = 0x0203;
constexpr UINT WM_MOUSEWHEEL_ = 0x020A;
constexpr s32 MEASURE_EXTENT = 4096;
constexpr char16_t SPACE = u' ';

// The folder is pushed only around the lookup, so the texture path is as before when this returns.
CVTexture* ListTexture(const char* name)
{
    PushTexturePath(UI_TEXTURE_FOLDER);
    CVTexture* texture = GetTexture(name, 0, -1, false);
    PopTexturePath();
    return texture;
}

// The right and bottom edges are outside, so two rectangles that share an edge never both claim a
// point, as with an arrow and the thumb resting against it.
bool Inside(const RECT& rect, s32 x, s32 y)
{
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// A first unit at the end of the text, or one not followed by a second unit, is no pair and counts
// as a single character.
bool IsPairStart(const CWideString& text, u32 at)
{
    return at + 1 < text.mLength && text.mText[at] >= 0xD800 && text.mText[at] < 0xDC00 &&
           text.mText[at + 1] >= 0xDC00 && text.mText[at + 1] < 0xE000;
}

// The units of the character at the index: 2 for a surrogate pair, else 1.
u32 CharacterUnits(const CWideString& text, u32 at)
{
    return IsPairStart(text, at) ? 2 : 1;
}

// The caller keeps start + count within the text. Grow has to leave room for the closing zero as
// well, which is written at index count.
CWideString Substring(const CWideString& text, u32 start, u32 count)
{
    CWideString piece;
    piece.Grow(count);
    for (u32 i = 0; i < count; ++i)
    {
        piece.mText[i] = text.mText[start + i];
    }
    piece.mText[count] = 0;
    piece.mLength = count;
    return piece;
}

// The width of count units of the text from start, in the font.
s32 MeasureWidth(const CWideString& text, u32 start, u32 count, s32 font)
{
    const CWideString piece = Substring(text, start, count);
    RECT rect{0, 0, MEASURE_EXTENT, MEASURE_EXTENT};
    gUIManager->MeasureText(0, &piece, &rect, font);
    return rect.right - rect.left;
}

// A slot, new or reused, takes the item's fields; an item without a tooltip has an empty one.
void FillItem(TListBoxItem* item, const CWideString& text, u32 value, u32 colour, CVTexture* icon,
              const CWideString* tooltip)
{
    item->text.Assign(text);
    item->value = value;
    item->colour = colour;
    item->icon = icon;
    if (tooltip != nullptr)
    {
        item->tooltip.Assign(*tooltip);
    }
    else
    {
        // Slots are reused after Clear, so without this a row could show the tooltip of the row
        // that held the slot before.
        item->tooltip.Clear();
    }
}
} // namespace

CUIListBox::CUIListBox(CUIObject* parent, u32 id, const RECT* rect, const RECT* textRect,
                       const char* frameTexture, const char* controlTexture,
                       const char* selectionTexture)
    : CUIObject(id, parent), mItems(0, UI_LIST_STEP), mSourceItems(0, UI_LIST_STEP)
{
    mSelectionHighlight = 1;
    mNoScrollBar = mAlwaysScrollBar = mDrawHidden = 0;
    RECT scaled = *rect;
    ScaleRectToScreen(&scaled, nullptr);
    SetRect(&scaled);
    mTextRect = *textRect;
    ScaleRectToScreen(&mTextRect, nullptr);
    mSelection = -1;
    mScroll = 0;
    mColour = OPAQUE_WHITE;
    mFrameTexture = ListTexture(frameTexture);
    mControlTexture = ListTexture(controlTexture);
    mSelectionTexture = ListTexture(selectionTexture);
    // The control texture holds four pictures, two by two, so one of them is half the texture
    // wide. A BARSIZE key may replace this later.
    mBarSize = mControlTexture != nullptr ? s32(mControlTexture->mWidth) / 2 : 0;
    mScrollSpeed = 0;
    mPressed = mDragging = mWrapMode = mExactFit = 0;
    mRows = mRowsHeight = 0;
    mType = eUITypeListBox;
    // Comes last because it counts the rows from mTextRect, which must be scaled by now.
    // ItemHeight is virtual, but during construction this class's own version runs.
    SetFont(0);
}

CUIListBox::~CUIListBox() = default;

CUIObject* CUIListBox::FromFile(TUIControlSetup& setup)
{
    CParserFile& file = *setup.file;
    const char* frame = nullptr;
    const char* control = nullptr;
    const char* selection = nullptr;
    if (!file.GetString(setup.chunk, "FRAMETEX", &frame))
    {
        FatalError("Missing Frame Texture in control %s in file %s", setup.name, setup.path);
    }
    if (!file.GetString(setup.chunk, "CONTROLTEX", &control))
    {
        FatalError("Missing Control Texture in control %s in file %s", setup.name, setup.path);
    }
    if (!file.GetString(setup.chunk, "SELTEX", &selection))
    {
        FatalError("Missing Selection Texture in control %s in file %s", setup.name, setup.path);
    }
    const TUIArea area = ReadUIArea(setup, "TEXT");
    const RECT rect{setup.x, setup.y, setup.x + setup.width, setup.y + setup.height};
    const RECT textRect{area.left, area.top, area.left + area.width, area.top + area.height};
    // Held until it is handed back, so that a fault in a later key frees it.
    std::unique_ptr<CUIListBox> list(
        new CUIListBox(setup.parent, setup.id, &rect, &textRect, frame, control, selection));
    // The constructor counted the rows for font 0, so they are counted again here for the
    // control's own font.
    list->SetFont(setup.font);
    list->mColour = setup.colour;
    file.GetInt(setup.chunk, "BARSIZE", &list->mBarSize);
    return list.release();
}

void CUIListBox::SetFont(s32 font)
{
    mFont = font;
    const s32 rowHeight = ItemHeight();
    const s32 height = mTextRect.bottom - mTextRect.top;
    // Rounds up so that a partly visible row counts: a height of 100 with rows of 16 gives 7 rows,
    // 112 tall, and no exact fit, while a height of 96 gives 6 rows that fit exactly. With no
    // fonts the row height is 0 and the list shows no rows.
    mRows = rowHeight > 0 ? (height + rowHeight - 1) / rowHeight : 0;
    mRowsHeight = mRows * rowHeight;
    mExactFit = mRowsHeight == height ? 1 : 0;
}

s32 CUIListBox::ItemHeight() const
{
    if (gUIManager == nullptr || gUIManager->mFonts == nullptr)
    {
        return 0;
    }
    return gUIManager->mFonts->GetFont(mFont).mLineHeight;
}

void CUIListBox::AddRow(const CWideString& text, u32 value, u32 colour, CVTexture* icon,
                        const CWideString* tooltip)
{
    FillItem(&mItems[mItems.Add()], text, value, colour, icon, tooltip);
}

s32 CUIListBox::AddItem(const CWideString& text, u32 value, u32 colour, CVTexture* icon,
                        const CWideString* tooltip)
{
    // In wrap mode this is the index of the first row the new text makes, as long as the font and
    // width have not changed since the last rebuild. An empty text then adds a source item but no
    // row.
    const s32 before = Count();
    if (!mWrapMode)
    {
        AddRow(text, value, colour, icon, tooltip);
        return before;
    }
    FillItem(&mSourceItems[mSourceItems.Add()], text, value, colour, icon, tooltip);
    Rebuild();
    return before;
}

// The selection and the scroll position stay as they were. When the area has room for a row, the
// next ClampScroll brings the scroll back to 0.
void CUIListBox::Clear()
{
    mItems.mArrayCount = 0;
    mSourceItems.mArrayCount = 0;
}

void CUIListBox::Rebuild()
{
    // Needed without wrap mode too: ResizeBy may have changed the height, and with it the number
    // of rows that fit.
    SetFont(mFont);
    if (!mWrapMode)
    {
        return; // the rows are their own sources
    }
    mItems.mArrayCount = 0;
    for (u32 i = 0; i < mSourceItems.NumElements(); ++i)
    {
        // The source lives in the other array, so the rows added to mItems while it is wrapped
        // cannot move it.
        WrapItem(mSourceItems[i]);
    }
}

// Lengthens each line by one character at a time and measures it until it is too wide, too long or
// at the text's end. With "one two three", if "one two th" is the first that is too wide, the
// space at index 7 makes the row "one two", and the next line starts at index 8.
void CUIListBox::WrapItem(const TListBoxItem& source)
{
    const CWideString& text = source.text;
    // Only a bar that is always shown takes width from the text here. One that appears when the
    // rows overflow does not change the wrapping.
    const s32 available = mTextRect.right - mTextRect.left - (mAlwaysScrollBar ? mBarSize : 0);
    u32 start = 0;
    while (start < text.mLength)
    {
        u32 length = 0;
        u32 taken = 0;
        while (true)
        {
            const u32 previous = length;
            length += CharacterUnits(text, start + length);
            const bool end = start + length >= text.mLength;
            const bool wide = MeasureWidth(text, start, length, mFont) > available;
            if (!wide && !end && length <= UI_LIST_MAX_WRAP_LINE)
            {
                continue;
            }
            // The line fits and the loop did not go on, so the end of the text was reached.
            if (!wide && length <= UI_LIST_MAX_WRAP_LINE)
            {
                taken = length; // the rest of the text fits
                break;
            }
            // Cut at the last space of the line (dropping it), else before the character that
            // did not fit; a row always takes a character.
            taken = previous > 0 ? previous : length;
            for (u32 i = length; i > 0; --i)
            {
                // A space at index 0 does not count as a break: cutting there would take nothing,
                // and the outer loop would never move on.
                if (text.mText[start + i - 1] == SPACE && i - 1 > 0)
                {
                    taken = i - 1;
                    break;
                }
            }
            // The spaces before the break go with it.
            while (taken > 1 && text.mText[start + taken - 1] == SPACE)
            {
                --taken;
            }
            break;
        }
        // Wrapped rows carry no value, icon or tooltip of their source, and their colour of 0
        // means the list's colour.
        AddRow(Substring(text, start, taken), 0, 0, nullptr, nullptr);
        start += taken;
        // Skips the spaces at the break, so that the next row does not begin with one and spaces
        // at the end of the text make no row of their own.
        while (start < text.mLength && text.mText[start] == SPACE)
        {
            ++start;
        }
    }
}

void CUIListBox::AddFiles(const char* pattern, bool foldersOnly)
{
    // The names replace the current rows and are not source items, so in wrap mode the next
    // Rebuild drops them.
    mItems.mArrayCount = 0;
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
    {
        return;
    }
    do
    {
        const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // The dot test leaves out "." and "..", which a folder search also returns, along with
        // other names that begin with a dot.
        if (found.cFileName[0] != '.' && folder == foldersOnly)
        {
            AddRow(CWideString(found.cFileName), 0, 0, nullptr, nullptr);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

bool CUIListBox::NeedsBar() const
{
    const s32 count = Count();
    // Without an exact fit only mRows - 1 rows are wholly visible. With 7 rows of 16 in a height
    // of 100, the bar is needed from the seventh item on.
    return (mExactFit && count > mRows) || (!mExactFit && count > mRows - 1) || mAlwaysScrollBar;
}

void CUIListBox::ClampScroll()
{
    const s32 count = Count();
    if (mScroll < 0 || count < mRows)
    {
        mScroll = 0;
    }
    // The last position is the one where the final item is still wholly shown: 20 items with 7
    // rows and no exact fit give 6 whole rows and a largest scroll of 14.
    const s32 shown = mExactFit ? mRows : mRows - 1;
    while (mScroll > 0 && count - mScroll < shown)
    {
        --mScroll;
    }
}

s32 CUIListBox::FirstVisible(s32* y) const
{
    s32 index = mScroll;
    *y = mTextRect.top;
    // Near the end the rows are aligned to the bottom edge instead. With 20 items, 7 rows, a
    // height of 100 and scroll 14, drawing starts at item 13, 12 pixels above the area, so item 19
    // ends on the bottom edge.
    if (mScroll + mRows > Count())
    {
        index = Count() - mRows;
        *y = mTextRect.bottom - mRowsHeight;
    }
    // Fewer items than rows would give a negative index, so a short list starts at the top.
    if (index < 0)
    {
        index = 0;
        *y = mTextRect.top;
    }
    return index;
}

s32 CUIListBox::ThumbRange() const
{
    // The track's height less two arrows and the thumb itself, each mBarSize tall: a height of 100
    // with a bar of 16 leaves 52 pixels.
    return mTextRect.bottom - 3 * mBarSize - mTextRect.top;
}

s32 CUIListBox::ThumbSteps() const
{
    // Equals the largest scroll ClampScroll allows, so the thumb reaches the bottom arrow just at
    // the end of the list: 20 items, 7 rows and no exact fit give 14.
    return Count() - mRows + (mExactFit ? 0 : 1);
}

bool CUIListBox::ThumbRect(RECT* thumb) const
{
    const s32 range = ThumbRange();
    if (range <= 0)
    {
        return false;
    }
    const s32 steps = ThumbSteps();
    // Scroll 7 of 14 steps over a range of 52 puts the thumb 26 pixels below the up arrow. Without
    // steps it rests at the top, which also avoids dividing by zero.
    const s32 offset = steps > 0 ? mScroll * range / steps : 0;
    *thumb = RECT{mTextRect.right - mBarSize, mTextRect.top + mBarSize + offset, mTextRect.right,
                  mTextRect.top + 2 * mBarSize + offset};
    return true;
}

void CUIListBox::DragThumb(s32 y)
{
    const s32 range = ThumbRange();
    if (range <= 0)
    {
        return;
    }
    // The pointer is taken as the thumb's top edge. The range test above keeps the lower limit
    // under the upper one, as clamp requires.
    y = std::clamp(y, mTextRect.top + mBarSize, mTextRect.bottom - 2 * mBarSize);
    // The reverse of ThumbRect: 26 pixels below the arrow, of a range of 52 with 14 steps, give
    // scroll 7. A negative step count of a short list is put right by ClampScroll.
    mScroll = (y - mTextRect.top - mBarSize) * ThumbSteps() / range;
    ClampScroll();
}

RECT CUIListBox::UpArrow() const
{
    return RECT{mTextRect.right - mBarSize, mTextRect.top, mTextRect.right,
                mTextRect.top + mBarSize};
}

RECT CUIListBox::DownArrow() const
{
    return RECT{mTextRect.right - mBarSize, mTextRect.bottom - mBarSize, mTextRect.right,
                mTextRect.bottom};
}

s32 CUIListBox::RowAt(s32 x, s32 y) const
{
    const s32 rowHeight = ItemHeight();
    const s32 right = mTextRect.right - (NeedsBar() ? mBarSize : 0);
    s32 top = 0;
    for (s32 index = FirstVisible(&top); index < Count() && top < mTextRect.bottom;
         ++index, top += rowHeight)
    {
        // Rows are cut to the text area, so a first row that begins above it answers only where it
        // can be seen.
        const RECT row{mTextRect.left, std::max<s32>(top, mTextRect.top), right,
                       std::min<s32>(top + rowHeight, mTextRect.bottom)};
        if (Inside(row, x, y))
        {
            return index;
        }
    }
    return -1;
}

void CUIListBox::Update(bool active, bool)
{
    if (mScrollSpeed != 0)
    {
        // Runs on each call while an arrow is held, whether the list is active or not; releasing
        // the button sets the speed back to 0.
        mScroll += mScrollSpeed;
        ClampScroll();
    }
    if (!active || gMousePos == nullptr)
    {
        return;
    }
    const s32 row = RowAt(gMousePos->x, gMousePos->y);
    if (row >= 0)
    {
        SetString(mItems[u32(row)].tooltip, 0);
    }
    else
    {
        // Takes away the tooltip of the last row once the mouse is on no row.
        SetString(CWideString(), 0);
    }
}

void CUIListBox::DrawItem(s32 index, RECT* row)
{
    const TListBoxItem& item = mItems[u32(index)];
    const u32 colour = item.colour != 0 ? item.colour : mColour;
    if (index == mSelection && mSelectionHighlight)
    {
        gUIManager->DrawSprite(mSelectionTexture, row, OPAQUE_WHITE, 0, 0, 1, 1, false, 0, false);
    }
    RECT text = *row;
    if (item.icon != nullptr)
    {
        const s32 side = row->bottom - row->top;
        // The icon is as wide as the row is tall, plus one pixel: a row 16 tall starting at 10 has
        // its icon from 10 to 27 and its text from 27.
        const RECT icon{row->left, row->top, row->left + side + 1, row->bottom};
        gUIManager->DrawSprite(item.icon, &icon, OPAQUE_WHITE, 0, 0, 1, 1, false, 0, false);
        text.left = row->left + side + 1;
    }
    gUIManager->DrawTextD3D(mFont, &item.text, &text, UI_LIST_ITEM_FORMAT, colour);
}

void CUIListBox::Render(s32)
{
    if ((!IsVisible() && mDrawHidden == 0) || gUIManager == nullptr)
    {
        return;
    }
    // Rows may have been added or cleared since the last draw, so the scroll is checked before it
    // picks the first row.
    ClampScroll();
    gUIManager->DrawSprite(mFrameTexture, &mRect, OPAQUE_WHITE, 0, 0, 1, 1, false, 0, false);
    // The viewport cuts off the rows that reach over the top or bottom edge; the text format
    // itself does not clip.
    gUIManager->SetViewport(mTextRect.left, mTextRect.top, mTextRect.right - mTextRect.left + 1,
                            mTextRect.bottom - mTextRect.top + 1, 0.0f, 1.0f);
    // A copy, so that the viewport put back after the rows does not depend on what drawing them
    // does to mSavedViewport.
    const D3DVIEWPORT9 saved = gUIManager->mSavedViewport;
    const s32 rowHeight = ItemHeight();
    s32 y = 0;
    s32 index = FirstVisible(&y);
    for (s32 drawn = 0; drawn < mRows && index < Count(); ++drawn, ++index, y += rowHeight)
    {
        RECT row{mTextRect.left, y, mTextRect.right, y + rowHeight};
        DrawItem(index, &row);
    }
    if (IDirect3DDevice9* d3d = gUIManager->D3D())
    {
        d3d->SetViewport(&saved);
    }
    gUIManager->mSavedViewport.MaxZ = UI_VIEWPORT_USED;
    if (NeedsBar() && !mNoScrollBar)
    {
        DrawBar();
    }
}

// The texture's quarters are the up arrow at the top left, the down arrow at the top right, the
// track at the bottom left and the thumb at the bottom right. The thumb is drawn last because it
// lies over the track.
void CUIListBox::DrawBar()
{
    const RECT track{mTextRect.right - mBarSize, mTextRect.top + mBarSize, mTextRect.right,
                     mTextRect.bottom - mBarSize};
    const RECT up = UpArrow();
    const RECT down = DownArrow();
    gUIManager->DrawSprite(mControlTexture, &track, OPAQUE_WHITE, 0, HALF, HALF, 1, false, 0,
                           false);
    gUIManager->DrawSprite(mControlTexture, &up, OPAQUE_WHITE, 0, 0, HALF, HALF, false, 0, false);
    gUIManager->DrawSprite(mControlTexture, &down, OPAQUE_WHITE, HALF, 0, 1, HALF, false, 0, false);
    RECT thumb{};
    if (ThumbRect(&thumb))
    {
        gUIManager->DrawSprite(mControlTexture, &thumb, OPAQUE_WHITE, HALF, HALF, 1, 1, false, 0,
                               false);
    }
}

bool CUIListBox::OnMouse(UINT message, s32 x, s32 y, WPARAM wParam, LPARAM)
{
    if (!IsEnabled() || !IsVisible())
    {
        return false;
    }
    switch (message)
    {
    case WM_MOUSEMOVE:
        // There is no hit test while dragging, so the thumb follows the pointer's height even when
        // it leaves the bar sideways.
        if (mDragging)
        {
            DragThumb(y);
            return true;
        }
        return false;
    case WM_LBUTTONDOWN:
    // Windows sends this in place of the second press of a quick pair, so without it every other
    // fast click on an arrow would be lost.
    case WM_LBUTTONDBLCLK_:
    {
        if (!HitTest(x, y))
        {
            return false;
        }
        mPressed = 1;
        // With the mouse captured, a release outside the window still arrives and ends the
        // scrolling or the drag.
        SetCapture(gMainWindow);
        gUIManager->SetFocus(this);
        RECT thumb{};
        if (NeedsBar() && mScrollSpeed == 0 && !mNoScrollBar)
        {
            if (Inside(UpArrow(), x, y))
            {
                mScrollSpeed = -1;
            }
            else if (Inside(DownArrow(), x, y))
            {
                mScrollSpeed = 1;
            }
            else if (ThumbRect(&thumb) && Inside(thumb, x, y))
            {
                mDragging = 1;
            }
            // The first step is made at once and Update makes the following ones. When no arrow
            // was hit the speed is 0 and nothing moves.
            mScroll += mScrollSpeed;
            ClampScroll();
        }
        return true;
    }
    case WM_LBUTTONUP:
    {
        // Cleared before the test of mPressed, so any release that gets here stops the scrolling.
        mScrollSpeed = 0;
        mDragging = 0;
        if (!mPressed)
        {
            return false;
        }
        mPressed = 0;
        gUIManager->ReleaseFocus();
        // The row under the release counts, not the one under the press. When the bar is needed
        // its column belongs to no row, so letting go of an arrow or the thumb there selects
        // nothing.
        const s32 row = RowAt(x, y);
        if (row >= 0)
        {
            // Set before the event goes out, so a handler that reads mSelection finds the new row.
            mSelection = row;
            TUIEvent event{mId, row, 0};
            SendEvent(this, &event);
        }
        return true;
    }
    case WM_MOUSEWHEEL_:
        if (mScrollSpeed == 0 && !mDragging)
        {
            UINT lines = 0;
            SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
            // The high word is the signed turn, positive away from the user. A turn of -120 gives
            // 1 notch, which at 3 lines a notch scrolls 3 rows down; less than a full notch gives
            // 0.
            const s32 notches = -s32(s16(u16(wParam >> 16))) / UI_WHEEL_DELTA;
            mScroll += notches * s32(lines);
            ClampScroll();
        }
        return true;
    default:
        return false;
    }
}

void CUIListBox::MoveBy(s32 dx, s32 dy)
{
    // The text area is held in screen coordinates of its own, so it has to move together with the
    // control's rectangle.
    MoveRect(&mTextRect, dx, dy);
    CUIObject::MoveBy(dx, dy);
}

void CUIListBox::ResizeBy(s32 dx, s32 dy)
{
    mTextRect.right += dx;
    mTextRect.bottom += dy;
    CUIObject::ResizeBy(dx, dy);
    // Comes after the text area has its new size, since both the row count and the wrapping are
    // worked out from it.
    Rebuild();
}
