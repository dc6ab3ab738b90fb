// The map editor: the main menu lists the campaign folders; the one loaded is shown on the
// campaign map with the area-name entry of the editor's handler. The campaign save record is
// never touched: the editor's campaign plays no quest and leaves without a save, and the menu
// loads the current save behind it again.
#include "app/campaign_editor.h"

#include "app/game.h"
#include "campaign/campaign.h"
#include "kernel/report.h"
#include "ui/ui_list_box.h"
#include "ui/ui_manager.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr const char* FOLDER_SCREEN = "EDITLS";
constexpr const char* FOLDER_LIST = "EDITLSLIST";
constexpr const char* LOAD_BUTTON = "EDITLSLOAD";
constexpr const char* EDITOR_SCREEN = "EDITOR";
constexpr const char* AREA_NAME_LIST = "EDITORAREAS";
constexpr const char* EDITOR_TITLE = "EDITORTITLE";
constexpr u32 FOLDER_NAME_SIZE = 260;

CUIListBox* FindList(const char* name)
{
    CUIObject* control = gUIManager->FindObject(name);
    return control != nullptr && control->mType == eUITypeListBox
               ? static_cast<CUIListBox*>(control)
               : nullptr;
}

// A listed folder is a plain name: no separator or parent step can lead elsewhere.
bool PlainFolderName(const char* name)
{
    return name[0] != 0 && strpbrk(name, "\\/:") == nullptr && strstr(name, "..") == nullptr;
}
} // namespace

void ShowCampaignFolderList()
{
    CUIListBox* list = FindList(FOLDER_LIST);
    if (list == nullptr)
    {
        return;
    }
    gUIManager->ShowScreen(FOLDER_SCREEN);
    char pattern[FOLDER_NAME_SIZE];
    snprintf(pattern, sizeof(pattern), "%s*.*", CAMPAIGNS_FOLDER);
    list->AddFiles(pattern, true);
    list->mScroll = 0;
    list->mSelection = list->mItems.NumElements() > 0 ? 0 : -1;
    gUIManager->SetEnabledByName(LOAD_BUTTON, list->mItems.NumElements() > 0, true);
}

void OpenChosenCampaignMap()
{
    CUIListBox* list = FindList(FOLDER_LIST);
    if (list == nullptr || gGame == nullptr || list->mSelection < 0 ||
        u32(list->mSelection) >= list->mItems.NumElements())
    {
        return;
    }
    char folder[FOLDER_NAME_SIZE];
    const CWideString& name = list->mItems[u32(list->mSelection)].text;
    u32 i = 0;
    for (; i < name.mLength && i + 1 < FOLDER_NAME_SIZE; ++i)
    {
        folder[i] = char(name.mText[i]);
    }
    folder[i] = 0;
    gUIManager->HideScreen(FOLDER_SCREEN);
    if (PlainFolderName(folder))
    {
        gGame->OpenCampaignEditor(folder);
    }
}

void CloseCampaignFolderList()
{
    gUIManager->HideScreen(FOLDER_SCREEN);
}

void LeaveCampaignEditor()
{
    if (gGame != nullptr)
    {
        gGame->ReturnToMainMenu();
    }
}

void FillAreaNameList()
{
    CUIListBox* list = FindList(AREA_NAME_LIST);
    if (list == nullptr || gCampaign == nullptr)
    {
        return;
    }
    list->Clear();
    for (const TAreaName& entry : gCampaign->mAreaNames)
    {
        if (entry.mName[0] != 0)
        {
            CWideString text;
            text.Set(entry.mName);
            list->AddItem(text, entry.mArea, 0, nullptr, nullptr);
        }
    }
}

void CGame::OpenCampaignEditor(const char* folder)
{
    char problem[GAME_DATA_PROBLEM_SIZE] = "";
    if (!LoadCampaignMap(folder, problem, sizeof(problem)))
    {
        LogWarning("The campaign map cannot be edited: %s", problem);
        CWideString text;
        text.SetChars(problem);
        gUIManager->ShowError(&text);
        return;
    }
    mCampaignEditor = 1;
    gUIManager->HideAllScreens();
    gUIManager->ShowScreen(CAMPAIGN_MAP_SCREEN);
    gUIManager->ShowScreen(EDITOR_SCREEN);
    CWideString title;
    title.SetChars(folder);
    gUIManager->SetTextByName(EDITOR_TITLE, &title);
    FillAreaNameList();
}
