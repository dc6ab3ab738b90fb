// The control base: tree links, flags, tooltip lines, events and commands.
#include "ui/ui_object.h"

#include "kernel/parser_file.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "kernel/sound.h"
#include "ui/font_manager.h"
#include "ui/gamepad.h"
#include "ui/ui_manager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// Indexed by eUIType, so the order must follow the enum. The last entry names the limit itself,
// and FindUIType stops before it.
const char* const gUITypeNames[eUITypeMax + 1] = {
    "OBJECT",      "BUTTON",       "EDITBOX", "IMEEDITBOX",   "DISPLAY",
    "TEXT",        "GAMEVIEW",     "LISTBOX", "SQUADDISPLAY", "IMAGE",
    "PROGRESSBAR", "MOVIEDISPLAY", "WHEEL",   "LOBBY",        "MAX_TYPE"};

// Indexed by eUICommand in the same way, with the limit's name last.
const char* const gUICommandNames[eUICommandMax + 1] = {"ENABLE", "DISABLE", "PRESS",
                                                        "MAX_UI_COMMANDS"};

namespace
{
constexpr s32 NO_SOUND = -1;
constexpr s32 DEFAULT_FONT = -1;
constexpr s32 NO_GAMEPAD_BUTTON = -1;
constexpr const char* CLEAR_OPTION = "CLEAR";

// Init calls this for every control, so the fallback lets controls be created before there is a
// manager.
u32 TooltipColour()
{
    return gUIManager != nullptr ? gUIManager->mTooltipColour : UI_DEFAULT_TOOLTIP_COLOUR;
}

// The control named anywhere in the registered screens, roots first.
CUIObject* FindInScreens(const char* name)
{
    return gUIManager != nullptr ? gUIManager->FindObject(name) : nullptr;
}

// One tooltip line laid out: its text, colour, font and box.
struct TTooltipLine
{
    // Borrowed from the control or the caller, for the length of one DrawTooltip call.
    const CWideString* text;
    u32 colour;
    s32 font;
    RECT box;
};
} // namespace

// Init clears the links, so it has to run before the control is attached. A new child goes to the
// front: children created as A, B, C are walked as C, B, A.
CUIObject::CUIObject(u32 id, CUIObject* parent) : mHandlers(0, KERNEL_ARRAY_DEFAULT_STEP)
{
    Init(id);
    if (parent != nullptr)
    {
        mNextSibling = parent->mFirstChild;
        parent->mFirstChild = this;
        mParent = parent;
    }
}

// Leaves the parent's list before the children go, so the parent keeps no pointer to a dead
// control. Deleting a control deletes its whole subtree.
CUIObject::~CUIObject()
{
    FreeCommands();
    Unlink();
    while (mFirstChild != nullptr)
    {
        delete mFirstChild; // each child unlinks itself
    }
}

// Overwrites the command list and the tree links without releasing them, so it is only fit for a
// newly constructed control.
void CUIObject::Init(u32 id)
{
    mDragStrip = 0;
    mVisible = 1;
    mHovered = 0;
    mFocused = 0;
    mHideWithGamepad = 0;
    mGamepadButton = NO_GAMEPAD_BUTTON;
    mGamepadButton2 = NO_GAMEPAD_BUTTON;
    mType = eUITypeObject;
    mHotkey = 0;
    mHotkey2 = 0;
    mUserValue = 0;
    mEnabled = 1;
    // An empty rectangle: HitTest fails for every point until SetRect gives a real one.
    mRect = RECT{-1, -1, -1, -1};
    memset(mName, 0, sizeof(mName));
    mCommands = nullptr;
    mCursor = 0;
    for (u32 line = 0; line < UI_TOOLTIP_LINES; ++line)
    {
        mLineColours[line] = TooltipColour();
        mLineOffsets[line] = 0;
        mLineFonts[line] = DEFAULT_FONT;
    }
    mPressSound = NO_SOUND;
    mFocusSound = NO_SOUND;
    mDrawHook = nullptr;
    mParent = nullptr;
    mFirstChild = nullptr;
    mNextSibling = nullptr;
    mId = id;
    mGamepadSelectable = 0;
}

// Each command owns its tokens, and the tokens own two buffers released with free. The list ends
// up null, so a second call does nothing.
void CUIObject::FreeCommands()
{
    while (mCommands != nullptr)
    {
        TUICommand* next = mCommands->next;
        if (mCommands->tokens != nullptr)
        {
            free(mCommands->tokens->mText);
            free(mCommands->tokens->mTokens);
            delete mCommands->tokens;
        }
        delete mCommands;
        mCommands = next;
    }
}

void CUIObject::Update(bool, bool) {}
void CUIObject::Render(s32) {}
s32 CUIObject::GetCursor()
{
    return mCursor;
}
void CUIObject::OnShow(s32) {}
void CUIObject::OnHide() {}
void CUIObject::SetText(const CWideString*) {}
bool CUIObject::HandleEvent(TUIEvent*)
{
    return false;
}
bool CUIObject::OnMessage(UINT, WPARAM, LPARAM)
{
    return false;
}
bool CUIObject::OnKey(UINT, WPARAM, LPARAM)
{
    return false;
}
bool CUIObject::OnMouse(UINT, s32, s32, WPARAM, LPARAM)
{
    return false;
}
void CUIObject::GainFocus()
{
    mFocused = 1;
}
void CUIObject::LoseFocus()
{
    mFocused = 0;
}

void CUIObject::MouseEnter()
{
    // The focus sound belongs to the mouse entering; GainFocus itself is silent.
    if (mFocusSound != NO_SOUND && gSound != nullptr)
    {
        gSound->PlaySample(mFocusSound);
    }
    mHovered = 1;
}

void CUIObject::MouseLeave()
{
    mHovered = 0;
}
void CUIObject::OnHotkey()
{
    TUIEvent event{mId, 0, 0};
    SendEvent(this, &event);
}
bool CUIObject::IsSelectable()
{
    return false;
}

// Null text draws the control's own non-empty lines, each in its own frame, side by side; a given
// text is drawn as a single line. For font, width and alpha, -1 means the default font, a width
// from the text up to the maximum, and the colours' own alpha.
void CUIObject::DrawTooltip(s32 x, s32 y, const CWideString* text, s32 font, const RECT* bounds,
                            s32 width, s32 alpha)
{
    if (gUIManager == nullptr)
    {
        return;
    }
    TTooltipLine lines[UI_TOOLTIP_LINES];
    u32 count = 0;
    const s32 defaultFont = gUIManager->mDefaultTooltipFont;
    if (text == nullptr)
    {
        for (u32 i = 0; i < UI_TOOLTIP_LINES; ++i)
        {
            if (!mLines[i].IsEmpty())
            {
                const s32 lineFont = mLineFonts[i] == DEFAULT_FONT ? defaultFont : mLineFonts[i];
                lines[count] = {&mLines[i], mLineColours[i], lineFont,
                                RECT{0, mLineOffsets[i], 0, 0}};
                ++count;
            }
        }
    }
    else
    {
        lines[count++] = {text, gUIManager->mTooltipColour,
                          font == DEFAULT_FONT ? defaultFont : font, RECT{}};
    }
    if (count == 0)
    {
        return;
    }
    const RECT screen{0, 0, gScreenWidth, gScreenHeight};
    const RECT& limit = bounds != nullptr ? *bounds : screen;
    const s32 maxWidth = width != -1 ? width : UI_TOOLTIP_MAX_WIDTH;
    const s32 pad = 2 * UI_TOOLTIP_BORDER;
    s32 left = 0;
    s32 bottom = 0;
    for (u32 i = 0; i < count; ++i)
    {
        TTooltipLine& line = lines[i];
        s32 textWidth = 0;
        s32 textHeight = 0;
        gUIManager->mFonts->MeasureText(line.font, line.text, nullptr, &textWidth, &textHeight);
        // The text is measured unwrapped first, so short texts get a box just wide enough; only a
        // longer one is measured again with wrapping.
        if (textWidth > maxWidth)
        {
            const RECT wrap{0, 0, maxWidth, UI_REFERENCE_WIDTH};
            gUIManager->mFonts->MeasureText(line.font, line.text, &wrap, &textWidth, &textHeight);
        }
        // A given width holds for every box, even where the text is narrower.
        if (width != -1)
        {
            textWidth = width;
        }
        // Until now the box's top has only carried the line's vertical offset, which must be read
        // before the box is overwritten.
        const s32 offset = line.box.top;
        // Each box starts where the last one ended. With a border of 4, texts 100 and 60 wide get
        // boxes from 0 to 108 and from 108 to 176.
        line.box = RECT{left, offset, left + textWidth + pad, offset + textHeight + pad};
        left = line.box.right;
        bottom = std::max(bottom, line.box.bottom);
    }
    s32 originX = x;
    s32 originY = y;
    // Moves the whole group back inside the right and bottom limits: at x 950, a group 176 wide
    // with a limit of 1024 starts at 848.
    if (originX + left > limit.right)
    {
        originX = limit.right - left;
    }
    if (originY + bottom > limit.bottom)
    {
        originY = limit.bottom - bottom;
    }
    // The given alpha goes into the top byte, so 128 makes 0x80ffffff.
    const u32 frameColour = alpha != -1 ? (u32(alpha) << 24) | 0x00ffffffu : 0xffffffffu;
    for (u32 i = 0; i < count; ++i)
    {
        TTooltipLine& line = lines[i];
        RECT box{line.box.left + originX, line.box.top + originY, line.box.right + originX,
                 line.box.bottom + originY};
        gUIManager->DrawFrame(&box, UI_TOOLTIP_BORDER, frameColour,
                              gUIManager->mTooltipFrameTexture);
        RECT inner{box.left + UI_TOOLTIP_BORDER, box.top + UI_TOOLTIP_BORDER,
                   box.right - UI_TOOLTIP_BORDER, box.bottom - UI_TOOLTIP_BORDER};
        const u32 colour =
            alpha != -1 ? (line.colour & 0x00ffffffu) | (u32(alpha) << 24) : line.colour;
        // The text surface is shared by all lines, so each is rendered at its corner and copied
        // out before the next overwrites it. It is white on black because the copy reads
        // brightness as coverage; the line's real colour is applied there.
        RECT surfaceRect{0, 0, inner.right - inner.left, inner.bottom - inner.top};
        gUIManager->RenderTextToSurface(&surfaceRect, line.font, line.text, DT_WORDBREAK,
                                        0x00ffffff, 0);
        gUIManager->DrawTextSurface(inner.left, inner.top, &surfaceRect, true, colour, 1.0f);
    }
    gUIManager->UniteTooltipArea(RECT{originX, originY, originX + left, originY + bottom});
}

void CUIObject::SetString(const CWideString& text, u32 line)
{
    // A line number out of range is ignored, here and in the two setters below.
    if (line < UI_TOOLTIP_LINES)
    {
        mLines[line].Assign(text);
    }
}

void CUIObject::SetColour(u32 colour, u32 line)
{
    if (line < UI_TOOLTIP_LINES)
    {
        mLineColours[line] = colour;
    }
}

// The offset lowers the line's box from the top of the tooltip; a font of -1 selects the manager's
// default when drawing.
void CUIObject::SetLineStyle(s32 offset, s32 font, u32 line)
{
    if (line < UI_TOOLTIP_LINES)
    {
        mLineOffsets[line] = offset;
        mLineFonts[line] = font;
    }
}

// The right and bottom edges lie outside: a rectangle from 10 to 20 takes 10 and 19 but not 20, so
// controls side by side never both claim a point. Visibility and enabling are not considered.
bool CUIObject::HitTest(s32 x, s32 y)
{
    return x >= mRect.left && x < mRect.right && y >= mRect.top && y < mRect.bottom;
}

void CUIObject::SetEnabled(bool enabled, bool recursive)
{
    mEnabled = enabled ? 1 : 0;
    // Recursion gives every descendant the same state, and what each had before is lost.
    if (recursive)
    {
        for (CUIObject* child = mFirstChild; child != nullptr; child = child->mNextSibling)
        {
            child->SetEnabled(enabled, recursive);
        }
    }
}

bool CUIObject::IsEnabled()
{
    return mEnabled != 0;
}

void CUIObject::SetVisible(bool visible, bool recursive)
{
    mVisible = visible ? 1 : 0;
    if (recursive)
    {
        for (CUIObject* child = mFirstChild; child != nullptr; child = child->mNextSibling)
        {
            child->SetVisible(visible, recursive);
        }
    }
}

// Looks at this control's own flag alone; a hidden parent does not make its children answer false.
bool CUIObject::IsVisible()
{
    return mVisible != 0;
}

void CUIObject::Spare(s32) {}

// Targets are looked up by name in the registered screens, so this must run once all the screens
// that commands refer to are registered.
void CUIObject::ValidateCommands()
{
    for (TUICommand* command = mCommands; command != nullptr; command = command->next)
    {
        if (command->type < eUICommandEnable || command->type >= eUICommandMax)
        {
            FatalError("Unknown command %d in control %s", command->type, mName);
        }
        // Token 1 names the target, so at least two tokens are needed before it may be read.
        if (command->tokens == nullptr || command->tokens->mTokenCount <= 1)
        {
            FatalError("UIError in %s", mName);
        }
        const char* target = command->tokens->GetToken(1);
        if (FindInScreens(target) == nullptr)
        {
            FatalError("Cannot find UI object %s in %s", target, mName);
        }
    }
}

void CUIObject::Press(s32) {}

s32 CUIObject::Width()
{
    return mRect.right - mRect.left;
}

s32 CUIObject::Height()
{
    return mRect.bottom - mRect.top;
}

s32 CUIObject::Left()
{
    return mRect.left;
}

s32 CUIObject::Top()
{
    return mRect.top;
}

void MoveRect(RECT* rect, s32 dx, s32 dy)
{
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
}

// Children keep screen positions rather than offsets from their parent, so the whole subtree has
// to move along.
void CUIObject::MoveBy(s32 dx, s32 dy)
{
    MoveRect(&mRect, dx, dy);
    for (CUIObject* child = mFirstChild; child != nullptr; child = child->mNextSibling)
    {
        child->MoveBy(dx, dy);
    }
}

// Every descendant grows by the same amount while its left and top stay in place.
void CUIObject::ResizeBy(s32 dx, s32 dy)
{
    mRect.right += dx;
    mRect.bottom += dy;
    for (CUIObject* child = mFirstChild; child != nullptr; child = child->mNextSibling)
    {
        child->ResizeBy(dx, dy);
    }
}

// Children are not adjusted; MoveBy is the call that carries them along.
void CUIObject::SetRect(const RECT* rect)
{
    mRect = *rect;
}

// Null leaves the name empty, and a longer name is cut at UI_NAME_LENGTH characters.
void CUIObject::SetName(const char* name)
{
    memset(mName, 0, sizeof(mName));
    if (name != nullptr)
    {
        strncpy(mName, name, UI_NAME_LENGTH);
    }
}

bool CUIObject::IsNamed(const CUIObject* control, const char* name)
{
    return control != nullptr && name != nullptr && strcasecmp(control->mName, name) == 0;
}

// Searches depth first, the control before its children. Where siblings share a name, the one
// created last is found, because new children go to the front.
CUIObject* CUIObject::FindObject(const char* name)
{
    if (IsNamed(this, name))
    {
        return this;
    }
    for (CUIObject* child = mFirstChild; child != nullptr; child = child->mNextSibling)
    {
        if (CUIObject* found = child->FindObject(name))
        {
            return found;
        }
    }
    return nullptr;
}

CUIObject* CUIObject::FindById(u32 id)
{
    if (mId == id)
    {
        return this;
    }
    for (CUIObject* child = mFirstChild; child != nullptr; child = child->mNextSibling)
    {
        if (CUIObject* found = child->FindById(id))
        {
            return found;
        }
    }
    return nullptr;
}

// Only the tie to the parent and siblings is cut; the control keeps its own children. With the
// parent cleared, a second call returns at once.
void CUIObject::Unlink()
{
    if (mParent == nullptr)
    {
        return;
    }
    // Walking the links themselves lets the first child be taken out like any other.
    CUIObject** link = &mParent->mFirstChild;
    while (*link != nullptr && *link != this)
    {
        link = &(*link)->mNextSibling;
    }
    if (*link == this)
    {
        *link = mNextSibling;
    }
    mNextSibling = nullptr;
    mParent = nullptr;
}

void CUIObject::AddHandler(TUIHandler handler)
{
    mHandlers.Add(handler);
}

void CUIObject::RemoveHandler(TUIHandler handler)
{
    // Going backwards, a removal does not disturb the entries still to be visited, and a handler
    // added twice is removed twice.
    for (u32 i = mHandlers.NumElements(); i > 0; --i)
    {
        if (mHandlers[i - 1] == handler)
        {
            mHandlers.RemoveAt(i - 1);
        }
    }
}

// Takes ownership of the tokens, which FreeCommands releases. Commands are appended, so they run
// in the order they were added.
void CUIObject::AddCommand(eUICommand type, CParserTokens* tokens)
{
    TUICommand* command = new TUICommand{type, tokens, nullptr};
    TUICommand** end = &mCommands;
    while (*end != nullptr)
    {
        end = &(*end)->next;
    }
    *end = command;
}

// At each level the handlers go first, newest to oldest, then the control's own HandleEvent, then
// the parent. The first to return true ends the trip.
void CUIObject::SendEvent(CUIObject* control, TUIEvent* event)
{
    for (CUIObject* at = control; at != nullptr; at = at->mParent)
    {
        // The list keeps the newest handler last.
        for (u32 i = at->mHandlers.NumElements(); i > 0; --i)
        {
            // After a false answer the control is used again, so a handler that deletes it must
            // return true.
            if (at->mHandlers[i - 1](event))
            {
                return;
            }
        }
        if (at->HandleEvent(event))
        {
            return;
        }
    }
}

// Needs a manager for the screen commands. The next command is read after the current one has run,
// so the control must survive its own commands.
void CUIObject::RunCommands(CUIObject* control)
{
    for (TUICommand* c = control->mCommands; c != nullptr; c = c->next)
    {
        // The log shows the condition's source text, spacing included; tools match it.
        // clang-format off
        VASSERT(c->tokens->mTokenCount>1);
        // clang-format on
        const char* target = c->tokens->GetToken(1);
        switch (c->type)
        {
        case eUICommandEnable:
            // The count is tested first because the third token is optional. With CLEAR the levels
            // are cleared before the target screen is shown.
            if (c->tokens->mTokenCount >= 3 &&
                strcasecmp(c->tokens->GetToken(2), CLEAR_OPTION) == 0)
            {
                gUIManager->ClearLevels(0);
            }
            gUIManager->ShowScreen(target);
            break;
        case eUICommandDisable:
            gUIManager->HideScreen(target);
            break;
        case eUICommandPress:
            // A target that is not found is skipped here; ValidateCommands is where a missing one
            // is fatal.
            if (CUIObject* pressed = FindInScreens(target))
            {
                pressed->Press(0);
            }
            break;
        default:
            FatalError("Unknown command %d in control %s", c->type, control->mName);
        }
    }
}

bool CUIObject::IsHiddenByGamepad() const
{
    return mHideWithGamepad != 0 && gGamepad.IsAnyPadActive();
}

// A null rectangle means the control's own, changed in place, so one of the two must be given.
// Multiplying before dividing keeps precision: 100 in a reference width of 800 becomes 128 on a
// 1024 screen, where dividing first would give 0. Edges are scaled rather than sizes, so
// rectangles that share an edge still share it. A second call would scale again.
void ScaleRectToScreen(RECT* rect, CUIObject* control)
{
    RECT* r = rect != nullptr ? rect : &control->mRect;
    r->left = r->left * gScreenWidth / UI_REFERENCE_WIDTH;
    r->right = r->right * gScreenWidth / UI_REFERENCE_WIDTH;
    r->top = r->top * gScreenHeight / UI_REFERENCE_HEIGHT;
    r->bottom = r->bottom * gScreenHeight / UI_REFERENCE_HEIGHT;
}

// Case is ignored. An unknown word gives eUICommandMax, which ValidateCommands and RunCommands
// both treat as fatal.
eUICommand FindUICommand(const char* word)
{
    for (s32 i = 0; i < eUICommandMax; ++i)
    {
        if (strcasecmp(word, gUICommandNames[i]) == 0)
        {
            return static_cast<eUICommand>(i);
        }
    }
    return eUICommandMax;
}

// An unknown name gives eUITypeMax, which the caller has to test for before using the result as a
// type.
eUIType FindUIType(const char* name)
{
    for (s32 i = 0; i < eUITypeMax; ++i)
    {
        if (strcasecmp(name, gUITypeNames[i]) == 0)
        {
            return static_cast<eUIType>(i);
        }
    }
    return eUITypeMax;
}
