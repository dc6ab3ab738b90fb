// The map editor of the main menu: a list of the campaign folders, and a campaign's map shown
// with the area-name entry.
#pragma once

// "EDITLS": the campaign folders, the first chosen, Load enabled only when there is one.
void ShowCampaignFolderList();
// Load on the list: the chosen folder's map in the editor.
void OpenChosenCampaignMap();
void CloseCampaignFolderList();
// The editor's own way out: the main menu, with nothing saved.
void LeaveCampaignEditor();
// The names typed so far, on the editor's list.
void FillAreaNameList();
