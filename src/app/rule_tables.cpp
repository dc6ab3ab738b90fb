// Making and freeing the rule tables.
#include "app/rule_tables.h"

#include "battle/terrain_types.h"
#include "gamedata/side_data.h"

void CreateRuleTables()
{
    LoadTerrainTypes();
    gSideData = new CSideData();
}

void FreeRuleTables()
{
    delete gSideData;
    gSideData = nullptr;
}
