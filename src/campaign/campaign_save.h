// Loading a campaign save so that it either succeeds whole or changes nothing. The whole file is
// read and checked into a record of its own first: the save's lines and army (its cards against
// the card file of the save's campaign, not the card table running meanwhile), a campaign name
// that names a folder of its own, the campaign's map model (a campaign is continued only with
// one), a name in every quest entry. Only then does the save replace the game's record and the
// tutorial popups' seen flags, the campaign start the game object gives is run, and the started
// campaign's quests read their state from the same file.
#pragma once

#include "kernel/types.h"

class CGameData;

// Starts the saved campaign (not as a new one): loads its map, quests and texts; false when it
// cannot be started.
typedef bool (*TStartSavedCampaign)(const char* campaign);

// Loads the campaign save at path into record and continues its campaign through start. A save
// that cannot be read or is refused leaves the record, the tutorial flags and the running
// campaign as they were: false with the file's name and the reason in problem (size bytes).
// When start fails, the save has already replaced the record: false as well.
bool LoadCampaignSave(const char* path, CGameData* record, TStartSavedCampaign start, char* problem,
                      u32 size);
