// The lock-step layer's command queue hook, null while no two-player battle runs.
#include "battle/battle_command.h"

TQueueBattleCommandHook gQueueBattleCommandHook = nullptr;
