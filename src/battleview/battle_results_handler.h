// The handler of the battle's end screens (the end-of-battle dialog, the post-battle text and
// the results screen), registered by name for their UI files.
#pragma once

struct TUIEvent;

bool BattleResultsHandler(TUIEvent* event);
// Registers "RESULTSHANDLER" once; call before the UI files are loaded.
void RegisterBattleResultsHandler();
