// The UI manager's standard popups (text entry, confirmation, error), the check that runs once
// every UI file is loaded, the common handler of the popups' buttons, the switches and helpers
// that reach a control by its name, and the two box helpers: the nine-part frame and the
// outline.
#include "kernel/report.h"
#include "ui/ui_button.h"
#include "ui/ui_display.h"
#include "ui/ui_edit_box.h"
#include "ui/ui_image.h"
#include "ui/ui_list_box.h"
#include "ui/ui_manager.h"
#include "ui/ui_progress_bar.h"

#include <algorithm>

// Runs the text entry, confirmation and error popups and lets callers reach controls by name.
// GetString and Confirm show a screen and store a callback; CommonUIHandler later matches the
// pressed button by name, calls that callback and closes the popup. Each of the two has a single
// callback slot, so a new request must wait until the previous one is closed. ValidateUI has to
// run before the first Confirm, because it measures the button spread used there. The helpers that
// depend on a control's type check it before casting, and a missing name is tolerated.
TReturnToMainMenuHook gReturnToMainMenuHook = nullptr;

namespace
{
// The popup controls the program cannot start without, in the order they are checked.
constexpr const char* REQUIRED_POPUP_CONTROLS[] = {
    "GETSTRING", "GETSTRINGCANCEL", "GETSTRINGOK", "GETSTRINGEDITBOX",
    "ERROR",     "ERRORTEXT",       "DISCONNECTOK"};
// These are the bits of Confirm's flags: 3 keeps both buttons, and a clear bit hides that button's
// back control.
constexpr u8 CONFIRM_OK_BUTTON = 0x1;
constexpr u8 CONFIRM_CANCEL_BUTTON = 0x2;

// The centre of a control in x.
s32 CentreX(CUIObject* control)
{
    return control->Left() + control->Width() / 2;
}

void CentreOn(CUIObject* button, s32 x)
{
    // MoveBy takes a distance, so the target is turned into a difference: a centre at 120 bound
    // for 150 moves by 30. Repeating the call moves nothing, so buttons do not drift from one
    // popup to the next.
    button->MoveBy(x - CentreX(button), 0);
}
} // namespace

void CUIManager::ValidateCommandsTree(CUIObject* control)
{
    control->ValidateCommands();
    for (CUIObject* child = control->mFirstChild; child != nullptr; child = child->mNextSibling)
    {
        ValidateCommandsTree(child);
    }
}

void CUIManager::ValidateUI()
{
    // This covers each screen in the list, whether or not it is being shown.
    for (TUIScreen* screen = mScreens; screen != nullptr; screen = screen->next)
    {
        ValidateCommandsTree(screen->root);
    }
    for (const char* name : REQUIRED_POPUP_CONTROLS)
    {
        // The confirmation's controls are not in this list, which is why the code that uses them
        // checks for null.
        if (FindObject(name) == nullptr)
        {
            FatalError("Failed to find needed UI object %s", name);
        }
    }
    // The confirmation's two buttons keep the spread of their file about the middle.
    CUIObject* okButton = FindObject("CONFIRMOK");
    CUIObject* cancelButton = FindObject("CONFIRMCANCEL");
    if (okButton != nullptr && cancelButton != nullptr)
    {
        // With OK centred at 200 and Cancel at 320 the spread is 60, and a text centred at 260
        // puts them back at 200 and 320. It must be measured before any Confirm, since a popup
        // with one button moves that button to the middle. The sign keeps the order of the
        // buttons.
        mConfirmSpread = (CentreX(cancelButton) - CentreX(okButton)) / 2;
    }
}

void CUIManager::GetString(const CWideString* prompt, const CWideString* initial,
                           TGetStringCallback callback)
{
    // The assertion's text is the one the log shows: kept as written.
    // clang-format off
    VASSERT(mGetStringCallback == NULL);
    // clang-format on
    ShowScreen("GETSTRING");
    if (CUIObject* display = FindObject("GETSTRING"))
    {
        // The cast below is valid only for a display, so a control of another type keeps its text.
        if (display->mType == eUITypeDisplay)
        {
            static_cast<CUIDisplay*>(display)->mText.Assign(*prompt);
        }
    }
    // The callback's return value decides whether the popup closes; see CommonUIHandler.
    mGetStringCallback = callback;
    if (CUIObject* box = FindObject("GetStringEditBox"))
    {
        SetFocus(box);
    }
    SetTextByName("GETSTRINGEDITBOX", initial);
}

void CUIManager::Confirm(const CWideString* text, TConfirmCallback callback, u8 flags)
{
    // The assertion's text is the one the log shows: kept as written.
    // clang-format off
    VASSERT(mConfirmCallback == NULL);
    // clang-format on
    ShowScreen("Confirm");
    // Everything is made visible first, because an earlier confirmation may have hidden one of the
    // button backs. Hiding must follow this call or it would be undone.
    SetVisibleByName("Confirm", true, true);
    if ((flags & CONFIRM_OK_BUTTON) == 0)
    {
        SetVisibleByName("ConfirmOKBack", false, true);
    }
    if ((flags & CONFIRM_CANCEL_BUTTON) == 0)
    {
        SetVisibleByName("ConfirmCancelBack", false, true);
    }
    PlaceConfirmButtons((flags & CONFIRM_OK_BUTTON) != 0, (flags & CONFIRM_CANCEL_BUTTON) != 0);
    SetTextByName("CONFIRMTEXT", text);
    mConfirmCallback = callback;
}

void CUIManager::PlaceConfirmButtons(bool ok, bool cancel)
{
    CUIObject* text = FindObject("CONFIRMTEXT");
    CUIObject* okButton = FindObject("CONFIRMOK");
    CUIObject* cancelButton = FindObject("CONFIRMCANCEL");
    // If any of the three is missing, the buttons stay where they are.
    if (text == nullptr || okButton == nullptr || cancelButton == nullptr)
    {
        return;
    }
    const s32 middle = CentreX(text);
    if (ok && cancel)
    {
        CentreOn(okButton, middle - mConfirmSpread);
        CentreOn(cancelButton, middle + mConfirmSpread);
    }
    else if (ok || cancel)
    {
        // A lone button goes to the middle of the text; with neither button, nothing moves.
        CentreOn(ok ? okButton : cancelButton, middle);
    }
}

void CUIManager::CloseConfirm()
{
    HideScreen("CONFIRM");
    // The callback is dropped without being called, which frees the slot for the next Confirm.
    mConfirmCallback = nullptr;
}

void CUIManager::ShowError(const CWideString* text)
{
    CUIObject* error = FindObject("ERROR");
    // The load-time check makes the error popup present.
    // clang-format off
    VASSERT(error);
    // clang-format on
    SetTextByName("ERRORTEXT", text);
    ShowScreen("ERROR");
}

bool CommonUIHandler(TUIEvent* event)
{
    CUIManager* ui = gUIManager;
    // The event carries only an id, so an event whose control no longer exists ends here.
    CUIObject* source = ui != nullptr ? ui->FindObjectById(event->mSource) : nullptr;
    if (source == nullptr)
    {
        return false;
    }
    CUIObject* box = ui->FindObject("GETSTRINGEDITBOX");
    CWideString empty;
    // The callback gets a pointer to the box's own text, or to a local empty string if there is no
    // such box, so it must copy whatever it wants to keep.
    CWideString* text = box != nullptr && box->mType == eUITypeEditBox
                            ? &static_cast<CUIEditBox*>(box)->mText
                            : &empty;
    bool closeTextEntry = false;
    bool closeConfirm = false;
    if (CUIObject::IsNamed(source, "GETSTRINGOK") && ui->mGetStringCallback != nullptr)
    {
        // Returning false keeps the popup open and the callback in place, so a rejected entry can
        // be corrected and sent again.
        closeTextEntry = ui->mGetStringCallback(true, text);
    }
    if (CUIObject::IsNamed(source, "GETSTRINGCANCEL") && ui->mGetStringCallback != nullptr)
    {
        closeTextEntry = ui->mGetStringCallback(false, text);
    }
    if (CUIObject::IsNamed(source, "CONFIRMOK"))
    {
        if (ui->mConfirmCallback != nullptr)
        {
            ui->mConfirmCallback(true);
        }
        // Unlike the text entry, a confirmation closes whatever its callback does, and even
        // without one.
        closeConfirm = true;
    }
    if (CUIObject::IsNamed(source, "DISCONNECTOK"))
    {
        // Screens are hidden before the hook runs, so a screen the hook shows is not hidden again
        // by this call.
        ui->HideAllScreens();
        if (gReturnToMainMenuHook != nullptr)
        {
            gReturnToMainMenuHook();
        }
    }
    if (CUIObject::IsNamed(source, "CONFIRMCANCEL"))
    {
        if (ui->mConfirmCallback != nullptr)
        {
            ui->mConfirmCallback(false);
        }
        closeConfirm = true;
    }
    if (closeTextEntry)
    {
        ui->HideScreen("GETSTRING");
        // The slot is emptied only after the callback has returned, so a callback must not call
        // GetString itself: the assertion there would find it still set. The same holds for
        // Confirm below.
        ui->mGetStringCallback = nullptr;
    }
    if (closeConfirm)
    {
        ui->HideScreen("CONFIRM");
        ui->mConfirmCallback = nullptr;
    }
    // False is returned even when a button was acted on.
    return false;
}

void CUIManager::SetEnabledByName(const char* name, bool enabled, bool recursive)
{
    if (CUIObject* control = FindObject(name))
    {
        control->SetEnabled(enabled, recursive);
    }
}

bool CUIManager::IsEnabledByName(const char* name)
{
    CUIObject* control = FindObject(name);
    // A missing control counts as disabled.
    return control != nullptr && control->IsEnabled();
}

void CUIManager::SetVisibleByName(const char* name, bool visible, bool recursive)
{
    if (CUIObject* control = FindObject(name))
    {
        control->SetVisible(visible, recursive);
    }
}

void CUIManager::SetButtonFlashByName(const char* name, bool on)
{
    CUIObject* control = FindObject(name);
    if (control != nullptr && control->mType == eUITypeButton)
    {
        static_cast<CUIButton*>(control)->mFlashing = on ? 1 : 0;
    }
}

CUIObject* CUIManager::SetImageByName(const char* name, CVTexture* texture, const RECT* source)
{
    CUIObject* control = FindObject(name);
    if (control != nullptr && control->mType == eUITypeImage)
    {
        CUIImage* image = static_cast<CUIImage*>(control);
        image->SetImage(texture);
        // The rectangle is written after SetImage and so has the last word; null leaves mSource as
        // that call left it.
        if (source != nullptr)
        {
            image->mSource = *source;
        }
    }
    // The control is returned even if it is not an image and nothing was changed, so a non-null
    // result does not prove that the texture was set.
    return control;
}

void CUIManager::SetProgressByName(const char* name, s32 value, const CWideString* text)
{
    CUIObject* control = FindObject(name);
    if (control == nullptr || control->mType != eUITypeProgressBar)
    {
        return;
    }
    CUIProgressBar* bar = static_cast<CUIProgressBar*>(control);
    // Out-of-range values are pinned to the ends: -5 becomes 0, and anything above UI_PROGRESS_MAX
    // becomes that maximum.
    bar->mValue = std::clamp(value, 0, UI_PROGRESS_MAX);
    // A null text keeps the bar's present caption.
    if (text != nullptr)
    {
        bar->SetText(text);
    }
}

s32 CUIManager::GetListSelectionByName(const char* name)
{
    CUIObject* control = FindObject(name);
    // The result is -1 for a missing control or one that is not a list, so callers must check it
    // before using it as an index.
    return control != nullptr && control->mType == eUITypeListBox
               ? static_cast<CUIListBox*>(control)->mSelection
               : -1;
}

TListBoxItem* CUIManager::GetListItemByName(const char* name)
{
    CUIObject* control = FindObject(name);
    if (control == nullptr || control->mType != eUITypeListBox)
    {
        return nullptr;
    }
    CUIListBox* list = static_cast<CUIListBox*>(control);
    // The negative test comes first because the cast would turn -1 into a huge index. The upper
    // test catches a selection left beyond the end of a shortened list.
    if (list->mSelection < 0 || u32(list->mSelection) >= list->mItems.NumElements())
    {
        return nullptr;
    }
    // The item still belongs to the list, so the pointer should not be kept across changes to its
    // items.
    return &list->mItems[u32(list->mSelection)];
}
