// The start screen's handler and contents.
#include "app/start_screen.h"

#include "app/options.h"
#include "kernel/string_store.h"
#include "platform/win32/message_queue.h"
#include "ui/ui_edit_box.h"
#include "ui/ui_list_box.h"
#include "ui/ui_loader.h"
#include "ui/ui_manager.h"

#include <cstdio>

namespace
{
// Connects the start screen's widgets to the program's state. An event from the quit button leads
// through a confirmation popup to the end of the message loop, and an event from the player box
// copies its text into gOptions. Filling the screen runs the other way, from the string store and
// gOptions into the widgets, so it needs the screen loaded. Both directions share the limit
// OPTIONS_USER_NAME_CHARS, which counts the terminator.
constexpr u32 CONFIRM_BOTH_BUTTONS = 0xFF;

void QuitConfirmed(bool ok)
{
    if (ok)
    {
        PostQuitMessage(0);
    }
}

// The player's name, kept terminated in the options.
void StoreName(const CWideString& text)
{
    if (gOptions == nullptr)
    {
        return;
    }
    u32 i = 0;
    // The i + 1 test keeps the last place for the terminator: with a limit of 16, at most 15
    // characters are copied.
    for (; i < text.mLength && i + 1 < u32(OPTIONS_USER_NAME_CHARS); ++i)
    {
        gOptions->mUserName[i] = text.mText[i];
    }
    // Zeroes the whole tail, so a shorter name leaves nothing of a longer one behind it.
    for (; i < u32(OPTIONS_USER_NAME_CHARS); ++i)
    {
        gOptions->mUserName[i] = 0;
    }
}

bool StartScreenHandler(TUIEvent* event)
{
    CUIObject* source = gUIManager->FindObjectById(event->mSource);
    // A pending callback means a confirmation is already open, and a second question must not
    // replace it.
    if (CUIObject::IsNamed(source, START_SCREEN_QUIT_BUTTON) &&
        gUIManager->mConfirmCallback == nullptr)
    {
        CWideString question;
        question.Set(gStringStore != nullptr ? gStringStore->GetString("IDS_TITLE_QUIT_CONFIRM")
                                             : u"?");
        gUIManager->Confirm(&question, QuitConfirmed, CONFIRM_BOTH_BUTTONS);
    }
    else if (CUIObject::IsNamed(source, START_SCREEN_PLAYER_BOX))
    {
        StoreName(static_cast<CUIEditBox*>(source)->mText);
    }
    return false;
}
} // namespace

void RegisterStartScreenHandlers()
{
    // Looking the name up first keeps a repeated call from registering a handler twice.
    if (FindUIHandler("COMMONUI") == nullptr)
    {
        RegisterUIHandler("COMMONUI", CommonUIHandler);
    }
    if (FindUIHandler(START_SCREEN_HANDLER) == nullptr)
    {
        RegisterUIHandler(START_SCREEN_HANDLER, StartScreenHandler);
    }
}

void FillStartScreen()
{
    CUIObject* list = gUIManager->FindObject(START_SCREEN_NEWS_LIST);
    if (list != nullptr && list->mType == eUITypeListBox && gStringStore != nullptr)
    {
        CUIListBox* news = static_cast<CUIListBox*>(list);
        news->mWrapMode = 1;
        // The tidings outgrow the list: their lines keep clear of the bar.
        news->mAlwaysScrollBar = 1;
        for (u32 i = 0; i < START_SCREEN_NEWS_COUNT; ++i)
        {
            char tag[32];
            snprintf(tag, sizeof(tag), "IDS_TITLE_NEWS%u", i);
            CWideString line;
            line.Set(gStringStore->GetString(tag));
            news->AddItem(line, i, 0, nullptr, nullptr);
        }
    }
    CUIObject* box = gUIManager->FindObject(START_SCREEN_PLAYER_BOX);
    if (box != nullptr && box->mType == eUITypeEditBox)
    {
        CUIEditBox* name = static_cast<CUIEditBox*>(box);
        // Leaves out the terminator's place, matching what StoreName can keep.
        name->mMaxLength = OPTIONS_USER_NAME_CHARS - 1;
        if (gOptions != nullptr)
        {
            CWideString text;
            text.Set(gOptions->mUserName);
            name->SetText(&text);
        }
    }
}
