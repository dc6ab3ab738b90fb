// Scenarios: the set-up of one battle, read from a scenario file ("%s\scenarios\%s.WSS" in a
// campaign folder): the battle map, the enemy side, the gold and rewards for winning, rain, the
// camera's orientation, the deploy zones, and the scenario's own squads of both sides with their
// starting waypoints and behaviour. Quest battles name their scenario; the battle load reads it
// into the battle display's scenario and the skirmish set-up reads one to show its army limits.
//
// A scenario file comes from outside (campaign folders are what modders ship), so every count,
// index and name in it is checked where it is read: a fault refuses the whole scenario with the
// file's name and the reason, and the record is left empty. What can only be checked against the
// battle map (deploy tiles and waypoints on its order tiles, squads starting on tiles of their
// own) is checked by CheckTiles once the map is loaded.
#pragma once

#include "gamedata/army.h"
#include "kernel/types.h"

constexpr u32 SCENARIO_SIDES = 2;
// The records hold this many squads a side and waypoints a squad.
constexpr u32 MAX_SCENARIO_SQUADS = MAX_ARMY_SQUADS;
constexpr u32 MAX_SCENARIO_WAYPOINTS = 6;
constexpr u32 MAX_SCENARIO_REWARDS = 4;
constexpr u32 SCENARIO_MAP_NAME_SIZE = 128;
constexpr u32 SCENARIO_SKIRMISH_VALUES = 2;
// A map has at most this many order tiles, so no deploy zone needs more entries.
constexpr u32 MAX_SCENARIO_DEPLOY_TILES = 4096;
// Room for the reason a scenario is refused, its file name included.
constexpr u32 SCENARIO_PROBLEM_SIZE = 512;
// Reward groups are bit numbers of 32-bit masks.
constexpr s32 MAX_REWARD_GROUP = 31;
// Deploy-zone bytes: no zone, side 0's, side 1's.
constexpr u8 DEPLOY_ZONE_NONE = 0;
constexpr u8 MAX_DEPLOY_ZONE = 2;
constexpr s32 DEFAULT_SCENARIO_SIDE = 1;
constexpr s32 DEFAULT_SCENARIO_AGGRESSION = 1;

// The settings of one scenario squad.
struct TScenarioSquad
{
    s32 mWaypoints[MAX_SCENARIO_WAYPOINTS][2]; // x, y in squares of the battle map
    u16 mWaypointCount;
    // The third, fourth and fifth value of each waypoint, passed to the battle as read; the
    // fifth of the first waypoint is the squad's starting facing.
    s32 mWaypointValueA[MAX_SCENARIO_WAYPOINTS];
    s32 mWaypointValueB[MAX_SCENARIO_WAYPOINTS];
    s32 mWaypointFacing[MAX_SCENARIO_WAYPOINTS];
    s32 mRun; // running when not 0
    s32 mWait;
    s32 mAggression;
    s32 mCanControl; // the player may command the squad when not 0
};

// One end-of-battle reward.
struct TScenarioReward
{
    s32 mSkill;      // skill index, -1 none
    s32 mTextNumber; // its text is "IDS_REWARD" followed by this
    s32 mGold;
    s32 mWeaponGroup;
    s32 mShieldGroup;
    s32 mUpgradeGroup;
    s32 mCard; // card index + 1, 0 none
    u8 mWon;
    u8 mFirstWinOnly;
};

struct TDeployTile
{
    s32 x; // order tile
    s32 y;
    u8 zone; // DEPLOY_ZONE_NONE, 1 side 0, 2 side 1
};

class CScenario
{
public:
    s32 mGold;
    s32 mEnemySide; // index into the sides
    u8 mRain;
    u8 mForceAway;
    u8 mSkirmish;
    s32 mSkirmishData[SCENARIO_SKIRMISH_VALUES]; // the army-size limits of side 0 and side 1
    char mMapName[SCENARIO_MAP_NAME_SIZE];
    CArmy mArmies[SCENARIO_SIDES]; // the scenario squads of side 0 (the player) and side 1
    TScenarioSquad mSquads[SCENARIO_SIDES * MAX_SCENARIO_SQUADS]; // side s, squad k: s * 20 + k
    TScenarioReward mRewards[MAX_SCENARIO_REWARDS];
    u32 mRewardCount;
    s32 mCamera;               // orientation of the battle map view, 0 to 3
    TDeployTile* mDeployTiles; // owned
    s32 mDeployTileCount;

    CScenario();
    ~CScenario();
    CScenario(const CScenario&) = delete;
    CScenario& operator=(const CScenario&) = delete;

    // Empties the record and reads the scenario file. A file that cannot be read or that breaks
    // the format or the rules is refused: false, the record left empty, and the file's name with
    // the reason in problem (size bytes).
    bool Load(const char* path, char* problem, u32 size);

    // Checks the scenario against a battle map of the given order tiles: every deploy tile and
    // every waypoint on the map, every scenario squad starting on a tile of its own. False with
    // the reason in problem when it does not fit.
    bool CheckTiles(s32 tilesWide, s32 tilesHigh, char* problem, u32 size) const;

    // The settings of squad k of a side.
    TScenarioSquad& Squad(u32 side, u32 k) { return mSquads[side * MAX_SCENARIO_SQUADS + k]; }
    const TScenarioSquad& Squad(u32 side, u32 k) const
    {
        return mSquads[side * MAX_SCENARIO_SQUADS + k];
    }

private:
    void Clear();
    bool CheckStartTile(u32 side, u32 k, char* problem, u32 size) const;
};

// The order tile a waypoint in squares stands on, as the battle places squads: (v - 64) / 8,
// divided toward zero.
s32 WaypointTile(s32 squares);
