// The main menu's handler and contents.
#include "app/main_menu.h"

#include "app/campaign_editor.h"
#include "app/game.h"
#include "app/options.h"
#include "app/screen_handler_table.h"
#include "frontend/credits.h"
#include "frontend/squad_display.h"
#include "kernel/string_store.h"
#include "lobby/ui_lobby.h"
#include "platform/win32/crt.h"
#include "platform/win32/message_queue.h"
#include "ui/ui_edit_box.h"
#include "ui/ui_list_box.h"
#include "ui/ui_loader.h"
#include "ui/ui_manager.h"

#include <cstdio>

namespace
{
constexpr u32 CONFIRM_BOTH_BUTTONS = 0xFF;

// AskToQuit hands this to Confirm as the callback. Only a true answer ends the program; any other
// answer leaves the menu as it was.
void QuitConfirmed(bool ok)
{
    if (ok)
    {
        PostQuitMessage(0);
    }
}

// Ends the program without a question, unlike the way through AskToQuit. PostQuitMessage only
// queues WM_QUIT, so the handler still returns normally and the message loop ends later.
void Quit()
{
    PostQuitMessage(0);
}

// What a main menu button does when it is pressed; the buttons of screens still to come join
// this table with them.
struct TMainMenuAction
{
    const char* mButton;
    void (*mRun)();
};
void OpenArmyEditor()
{
    if (gGame != nullptr)
    {
        gGame->StartArmyEditor();
    }
}

void OpenCampaigns()
{
    if (gGame != nullptr)
    {
        gGame->FillCampaignWheel(false, false, true);
    }
}

void OpenSkirmishCampaigns()
{
    if (gGame != nullptr)
    {
        gGame->FillCampaignWheel(true, false, true);
    }
}

void ContinueCurrentCampaign()
{
    if (gGame != nullptr)
    {
        gGame->ContinueCampaign(CURRENT_CAMPAIGN_SAVE);
    }
}

// The end of a campaign, its movie or its last word, leads back to the main menu.
void LeaveEndedCampaign()
{
    if (gGame != nullptr)
    {
        gGame->ReturnToMainMenu();
        gUIManager->mCursorAndTooltips = 1;
    }
}

// The lobby takes the whole screen; leaving it shows the menu again.
void OpenLobby()
{
    gUIManager->ClearLevels(0);
    gUIManager->ShowScreen(LOBBY_SCREEN);
}

// The campaign saves to continue one of them.
void OpenCampaignSaves()
{
    if (gGame != nullptr)
    {
        gGame->ShowLoadSave(LOAD_SAVE_CAMPAIGN, LOAD_SAVE_FLAG_LOAD | LOAD_SAVE_FLAG_MAIN_MENU);
    }
}

void ShowCredits()
{
    gUIManager->ShowScreen(CREDITS_SCREEN);
}

// One row both makes a button work and keeps it enabled, because DisableIdleButtons asks the same
// table that MainMenuHandler runs from. Several buttons may share a function, but names must
// differ by more than case, since the first match wins.
constexpr TMainMenuAction MAIN_MENU_ACTIONS[] = {
    {MAIN_MENU_EXIT, Quit},
    {"MAINCAMPAIGN", OpenCampaigns},
    {"MAINSKIRMISH", OpenSkirmishCampaigns},
    {"MAINPLAY", ContinueCurrentCampaign},
    {"MAINLOAD", OpenCampaignSaves},
    {"MAINArmyEditor", OpenArmyEditor},
    {"MPArmyEditor", OpenArmyEditor},
    {"EndCampaign", LeaveEndedCampaign},
    {"EndCampaignWonDone", LeaveEndedCampaign},
    {"EndCampaignLostDone", LeaveEndedCampaign},
    {"MAINTWOPLAYERS", OpenLobby},
    {"MAINCREDITS", ShowCredits},
    {"MAINEDITOR", ShowCampaignFolderList},
    {"EDITLSLOAD", OpenChosenCampaignMap},
    {"EDITLSEXIT", CloseCampaignFolderList},
    {"EDITOREXIT", LeaveCampaignEditor},
};

// Returns a pointer into the constant table, so it stays valid for the whole run, or null when the
// button has no action.
const TMainMenuAction* FindAction(const char* button)
{
    for (const TMainMenuAction& action : MAIN_MENU_ACTIONS)
    {
        // Case is ignored because spellings differ: "MainPlay" in the header has to find the row
        // "MAINPLAY".
        if (_stricmp(action.mButton, button) == 0)
        {
            return &action;
        }
    }
    return nullptr;
}

void AskToQuit()
{
    // A callback still set means a question is waiting for its answer, so pressing Escape again
    // must not ask a second time.
    if (gUIManager->mConfirmCallback != nullptr)
    {
        return;
    }
    CWideString question;
    // Without a string store the question is a bare "?", so the player can still answer it.
    question.Set(gStringStore != nullptr ? gStringStore->GetString(MAIN_MENU_QUIT_CONFIRM) : u"?");
    gUIManager->Confirm(&question, QuitConfirmed, CONFIRM_BOTH_BUTTONS);
}

// The player's name, kept terminated in the options.
void StoreName(const CWideString& text)
{
    if (gOptions == nullptr)
    {
        return;
    }
    u32 i = 0;
    // The test on i + 1 keeps the last element free for the terminator: an array of 16 would take
    // at most 15 characters, and a longer name is cut.
    for (; i < text.mLength && i + 1 < u32(OPTIONS_USER_NAME_CHARS); ++i)
    {
        gOptions->mUserName[i] = text.mText[i];
    }
    // Clearing the whole rest ends the name and also removes what a longer earlier name left
    // behind.
    for (; i < u32(OPTIONS_USER_NAME_CHARS); ++i)
    {
        gOptions->mUserName[i] = 0;
    }
}

void FillNews()
{
    CUIObject* list = gUIManager->FindObject(MAIN_MENU_NEWS_LIST);
    // The type is checked before the cast below, since a UI file could give this name to another
    // kind of control.
    if (list == nullptr || list->mType != eUITypeListBox || gStringStore == nullptr)
    {
        return;
    }
    CUIListBox* news = static_cast<CUIListBox*>(list);
    news->mWrapMode = 1;
    // The tidings outgrow the list: their lines keep clear of the bar.
    news->mAlwaysScrollBar = 1;
    for (u32 i = 0; i < MAIN_MENU_NEWS_COUNT; ++i)
    {
        // The prefix has 14 characters and a u32 at most 10 digits, so with the terminator 25 of
        // the 32 bytes are enough.
        char tag[32];
        snprintf(tag, sizeof(tag), "IDS_TITLE_NEWS%u", i);
        CWideString line;
        line.Set(gStringStore->GetString(tag));
        news->AddItem(line, i, 0, nullptr, nullptr);
    }
}

void FillPlayerName()
{
    CUIObject* box = gUIManager->FindObject(MAIN_MENU_PLAYER_BOX);
    if (box == nullptr || box->mType != eUITypeEditBox)
    {
        return;
    }
    CUIEditBox* name = static_cast<CUIEditBox*>(box);
    // The box accepts no more than StoreName can keep with its terminator, so a typed name is not
    // cut when stored.
    name->mMaxLength = OPTIONS_USER_NAME_CHARS - 1;
    if (gOptions != nullptr)
    {
        CWideString text;
        text.Set(gOptions->mUserName);
        name->SetText(&text);
    }
}

// Walks the control and everything below it, depth first. A control that is no button is left
// alone, but its children are still visited. Buttons are only ever disabled here, never enabled
// again.
void DisableIdleButtons(CUIObject* control)
{
    if (control->mType == eUITypeButton && FindAction(control->mName) == nullptr)
    {
        control->SetEnabled(false, true);
    }
    for (CUIObject* child = control->mFirstChild; child != nullptr; child = child->mNextSibling)
    {
        DisableIdleButtons(child);
    }
}
} // namespace

// Finds the control that sent the event and tries the action table first, then the overlay root,
// then the player's edit box. The last two names are not in the table, so an action cannot hide
// them.
bool MainMenuHandler(TUIEvent* event)
{
    CUIObject* source = gUIManager->FindObjectById(event->mSource);
    // The id may no longer belong to a control, in which case there is nothing to act on.
    if (source == nullptr)
    {
        return false;
    }
    if (const TMainMenuAction* action = FindAction(source->mName))
    {
        action->mRun();
    }
    else if (CUIObject::IsNamed(source, MAIN_MENU_OVERLAY))
    {
        AskToQuit();
    }
    else if (CUIObject::IsNamed(source, MAIN_MENU_PLAYER_BOX) && source->mType == eUITypeEditBox)
    {
        StoreName(static_cast<CUIEditBox*>(source)->mText);
    }
    return false;
}

void RegisterMainMenuHandlers()
{
    RegisterScreenHandlers();
    RegisterSquadDisplayMaker();
    RegisterLobby();
}

// Call it once the screens are loaded, since controls are looked up by name. A missing one just
// skips its own part, and only buttons below the overlay are disabled.
void FillMainMenu()
{
    FillNews();
    FillPlayerName();
    if (CUIObject* menu = gUIManager->FindObject(MAIN_MENU_OVERLAY))
    {
        DisableIdleButtons(menu);
    }
}

bool MainMenuButtonLeadsSomewhere(const char* name)
{
    return FindAction(name) != nullptr;
}
