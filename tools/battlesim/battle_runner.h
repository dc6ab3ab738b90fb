// The headless battle: a battle script's map, armies and squads set up as the battle view sets
// up a battle (each deployed army squad added to the combat object with its stats and animations,
// placed on its tile and linked to a display slot of its own), then the model's ticks with the
// script's orders given before the ticks they name. Between ticks the runner does the one thing
// the battle view does to the men: it keeps the height of every man who is not flying at the
// ground he stands on. Every line the run prints goes to one output function:
//
//   battle <map> seed <seed> squads <side 0> <side 1>
//   <tick> event <kind> squad <side>.<army squad> [man <index>] value <value>
//   <tick> checksum <16 hex digits>        after every CHECKSUMEVERY ticks
//   <tick> state <rallied or steadied> squad <side>.<army squad>   (no event tells of these)
//   <tick> mission <what>                  what the mission script asks of the battle view
//   end <tick> winner <0, 1 or none> checksum <16 hex digits>
//
// A mission script runs after every tick, before its events are printed; its EndMission ends the
// battle at the next tick. The run stops when a side has won or after the script's last tick. The
// same script prints the same lines in every run, process and build.
#pragma once

#include "battle/battle_map.h"
#include "battle/battle_script_handler.h"
#include "battle/battle_squad_slot.h"
#include "battle/combat.h"
#include "battle/tile_point.h"
#include "battle_script.h"
#include "gamedata/army.h"
#include "kernel/script.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

constexpr const char* DEFAULT_BATTLE_SCRIPT = "DATA\\BATTLESIM\\DEFAULT.TXT";

typedef std::function<void(const std::string& line)> TBattleOutput;

class CBattleRunner
{
public:
    // Reads the script and its armies and sets the battle up on its map; a script that cannot be
    // used stops the program with the reason. The game data (CHeadlessData) must exist.
    explicit CBattleRunner(const char* scriptPath);
    // An empty runner for SetUp.
    CBattleRunner();
    ~CBattleRunner();
    CBattleRunner(const CBattleRunner&) = delete;
    CBattleRunner& operator=(const CBattleRunner&) = delete;

    // Sets the battle of a read script up; false, with the reason, when its armies, squads or
    // orders cannot be used, and then the runner must not run.
    bool SetUp(const TBattleScript& script, std::string* problem);
    // Runs the battle to its end, printing as it goes.
    void Run(const TBattleOutput& output);
    // One tick with the orders due before it, its events and, when due, its checksum; false
    // once the battle has ended.
    bool Tick(const TBattleOutput& output);

    // The line that opens a run.
    void PrintHeader(const TBattleOutput& output);
    // Gives one of the script's orders now; a squad in melee is called out of it first, through
    // breakOff when one is set (a two-player battle sends that as a command).
    void GiveOrder(const TScriptOrder& order);

    CCombat& Combat() { return *mCombat; }
    CArmy& Army(u32 side) { return mArmies[side]; }
    SBattleSquadSlot* Slot(u32 side, u32 index) { return &mSlots[side][index]; }
    CBattleMap& Map() { return *mMap; }
    const TBattleScript& Script() const { return mScript; }
    CBattleSquad* Squad(u32 side, u32 armySquad) const;

    // Runs once the combat object is made, before any squad is deployed (a two-player battle
    // trades its armies there); false, with the reason, stops the set-up.
    std::function<bool(std::string* problem)> mBeforeDeploy;
    // The script's orders are given before the ticks they name; a two-player battle gives them
    // in its order phases instead.
    bool mScriptOrders = true;
    std::function<void(CBattleSquad* squad)> mBreakOff;

private:
    bool LoadArmy(u32 side, std::string* problem);
    bool Deploy(const TScriptSquad& placement, std::string* problem);
    bool CheckOrder(const TScriptOrder& order, std::string* problem) const;
    void GiveOrders(u32 tick);
    void KeepMenOnGround();
    bool LoadMission(std::string* problem);
    void RunMission(const TBattleOutput& output);
    void PrintEvents(const TBattleOutput& output);
    void PrintRallies(const TBattleOutput& output);
    std::string Name(const CBattleSquad* squad) const;

    TBattleScript mScript;
    CArmy mArmies[SCRIPT_SIDES];
    SBattleSquadSlot mSlots[SCRIPT_SIDES][MAX_ARMY_SQUADS];
    CBattleMap* mMap; // from the map cache, not owned
    std::unique_ptr<CCombat> mCombat;
    CBattleScriptHandler mMissionFunctions;
    std::unique_ptr<CScript> mMission;          // null without one
    u32 mStates[SCRIPT_SIDES][MAX_ARMY_SQUADS]; // each squad's state after the last tick
    std::vector<TScriptTweak> mSavedTweaks;     // the values the script's tweaks replaced
    bool mEnded;
};

// The lines of a whole run of the script, one string.
std::string RunBattleScript(const char* scriptPath);

// A battle map by name, loaded the first time and kept for later battles with every order tile
// free again; FreeBattleMaps frees them (the headless data does, before the render device goes).
// False, with the reason, when the map's files are missing.
CBattleMap* GetBattleMap(const std::string& name, std::string* problem);
void FreeBattleMaps();

// Adds an army squad to the battle on a tile as the battle view deploys it: its animation set
// composed, added with its template's default formation, its men given their rest animations,
// linked to its display slot (which the caller keeps), given its deploy order, aggression,
// running flag, steps, morale and trample values from its stats and template, placed on the
// tile's centre and holding the tile. The tile must be clear.
CBattleSquad* DeployArmySquad(CCombat& combat, SBattleSquadSlot& slot, CArmySquad& armySquad,
                              u32 side, u32 armyIndex, STilePoint tile, float facing);
