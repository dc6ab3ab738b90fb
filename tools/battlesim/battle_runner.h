// The headless battle: a battle script's map, armies and squads set up as the battle view sets
// up a battle (each deployed army squad added to the combat object with its stats, placed on its
// tile and linked to a display slot of its own), then the model's ticks with the script's orders
// given before the ticks they name. Every line the run prints goes to one output function:
//
//   battle <map> seed <seed> squads <side 0> <side 1>
//   <tick> event <kind> squad <side>.<army squad> [man <index>] value <value>
//   <tick> checksum <16 hex digits>        after every CHECKSUMEVERY ticks
//   end <tick> winner <0, 1 or none> checksum <16 hex digits>
//
// The run stops when a side has won or after the script's last tick. The same script prints the
// same lines in every run, process and build.
#pragma once

#include "battle/battle_map.h"
#include "battle/battle_squad_slot.h"
#include "battle/combat.h"
#include "battle/tile_point.h"
#include "battle_script.h"
#include "gamedata/army.h"

#include <functional>
#include <memory>
#include <string>

constexpr const char* DEFAULT_BATTLE_SCRIPT = "DATA\\BATTLESIM\\DEFAULT.TXT";

typedef std::function<void(const std::string& line)> TBattleOutput;

class CBattleRunner
{
public:
    // Reads the script and its armies and sets the battle up on its map. The game data
    // (CHeadlessData) must exist.
    explicit CBattleRunner(const char* scriptPath);
    ~CBattleRunner();
    CBattleRunner(const CBattleRunner&) = delete;
    CBattleRunner& operator=(const CBattleRunner&) = delete;

    // Runs the battle to its end, printing as it goes.
    void Run(const TBattleOutput& output);
    // One tick with the orders due before it, its events and, when due, its checksum; false
    // once the battle has ended.
    bool Tick(const TBattleOutput& output);

    CCombat& Combat() { return *mCombat; }
    CBattleMap& Map() { return mMap; }
    const TBattleScript& Script() const { return mScript; }
    CBattleSquad* Squad(u32 side, u32 armySquad) const;

private:
    void LoadArmy(u32 side);
    void Deploy(const TScriptSquad& placement);
    void GiveOrders(u32 tick);
    void GiveOrder(const TScriptOrder& order);
    void PrintEvents(const TBattleOutput& output);
    std::string Name(const CBattleSquad* squad) const;

    TBattleScript mScript;
    CArmy mArmies[SCRIPT_SIDES];
    SBattleSquadSlot mSlots[SCRIPT_SIDES][MAX_ARMY_SQUADS];
    CBattleMap mMap;
    std::unique_ptr<CCombat> mCombat;
    bool mEnded;
};

// The lines of a whole run of the script, one string.
std::string RunBattleScript(const char* scriptPath);

// Adds an army squad to the battle on a tile as the battle view deploys it: added with its
// template's default formation, linked to its display slot (which the caller keeps), given its
// deploy order, aggression, running flag, steps, morale and trample values from its stats and
// template, placed on the tile's centre and holding the tile. The tile must be clear.
CBattleSquad* DeployArmySquad(CCombat& combat, SBattleSquadSlot& slot, CArmySquad& armySquad,
                              u32 side, u32 armyIndex, STilePoint tile, float facing);
