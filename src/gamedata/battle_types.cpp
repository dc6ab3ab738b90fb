// The published view of the battle simulation's type tables.
#include "gamedata/battle_types.h"

TBattleTypeTables gBattleTypeTables = {};
