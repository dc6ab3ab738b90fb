// CUIListBox: a scrollable column of one-line items in a framed rectangle, each with its own
// colour, icon and tooltip; one of them can be selected with the mouse. It scrolls by the arrow
// buttons of its bar (one row a frame while one is held), by dragging the bar's thumb and by the
// mouse wheel. In wrap mode the texts added are kept as source items and shown word-wrapped
// over as many rows as they need: the chat lists work that way.
//
// Rows are appended only; a list is emptied by setting its row count to 0 (Clear), which keeps
// the rows' slots and strings for the next additions. The bar is needed once the rows do not
// fit (a partly visible last row counts as one that does not); its track must be longer than
// the arrows and thumb together, else the list shows no thumb and takes none.
#pragma once

#include "kernel/kernel_array.h"
#include "ui/ui_object.h"

class CVTexture;
struct TUIControlSetup;

constexpr u32 UI_LIST_STEP = 32;
// A wrapped row holds at most this many characters.
constexpr u32 UI_LIST_MAX_WRAP_LINE = 1000;
// DT_SINGLELINE | DT_NOCLIP
constexpr DWORD UI_LIST_ITEM_FORMAT = 0x120;
// The wheel's unit of turn.
constexpr s32 UI_WHEEL_DELTA = 120;

struct TListBoxItem
{
    CWideString text;
    u32 value = 0;
    u32 colour = 0; // 0: the list's colour
    CVTexture* icon = nullptr;
    CWideString tooltip;
};

class CUIListBox : public CUIObject
{
public:
    CUIListBox(CUIObject* parent, u32 id, const RECT* rect, const RECT* textRect,
               const char* frameTexture, const char* controlTexture, const char* selectionTexture);
    ~CUIListBox() override;

    void Update(bool active, bool ticked) override;
    void Render(s32 unused) override;
    bool OnMouse(UINT message, s32 x, s32 y, WPARAM wParam, LPARAM lParam) override;
    bool IsSelectable() override { return true; }
    void MoveBy(s32 dx, s32 dy) override;
    void ResizeBy(s32 dx, s32 dy) override;
    // The four operations after the base's.
    virtual void DrawItem(s32 index, RECT* row);
    virtual s32 ItemHeight() const;
    virtual void SpareList(s32, s32, s32, s32) {}
    virtual bool SpareListQuery(s32, s32, s32, s32) { return false; }

    void SetFont(s32 font);
    // Returns the rows before the call.
    s32 AddItem(const CWideString& text, u32 value, u32 colour, CVTexture* icon,
                const CWideString* tooltip);
    // The rows again from the source items (wrap mode), for the current font and width.
    void Rebuild();
    void WrapItem(const TListBoxItem& source);
    // The folders (or the files) the pattern finds, in the system's order, dot names left out.
    void AddFiles(const char* pattern, bool foldersOnly);
    void ClampScroll();
    // No rows (and no source items); the slots are kept.
    void Clear();

    bool NeedsBar() const;
    // The first row shown and the top it is drawn at.
    s32 FirstVisible(s32* y) const;
    // The range the thumb moves over, and the scroll positions it stands for.
    s32 ThumbRange() const;
    s32 ThumbSteps() const;
    // False when the track is too short for a thumb.
    bool ThumbRect(RECT* thumb) const;
    // The row under the point, or -1.
    s32 RowAt(s32 x, s32 y) const;
    void DragThumb(s32 y);
    RECT UpArrow() const;
    RECT DownArrow() const;
    static CUIObject* FromFile(TUIControlSetup& setup);

    u8 mSelectionHighlight;
    u8 mNoScrollBar;
    u8 mDrawHidden; // drawn also while hidden (the debug console: seen, but not clicked)
    u8 mAlwaysScrollBar;
    RECT mTextRect;
    s32 mFont;
    KernelArray<TListBoxItem> mItems;
    KernelArray<TListBoxItem> mSourceItems;
    s32 mSelection;
    s32 mScroll;
    u32 mColour;
    s32 mRows;
    CVTexture* mFrameTexture;
    CVTexture* mControlTexture;
    CVTexture* mSelectionTexture;
    s32 mRowsHeight;
    s32 mBarSize;
    s32 mScrollSpeed;
    u8 mPressed;
    u8 mDragging;
    u8 mWrapMode;
    u8 mExactFit;

private:
    s32 Count() const { return s32(mItems.NumElements()); }
    void AddRow(const CWideString& text, u32 value, u32 colour, CVTexture* icon,
                const CWideString* tooltip);
    void DrawBar();
};
