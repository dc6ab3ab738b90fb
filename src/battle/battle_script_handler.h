// CBattleScriptHandler: the functions battle scripts (".BSF") and card scripts (".CSF") call. A
// script asks for a function's number and parameter count while it compiles (FindFunction) and
// runs calls by number (CallFunction); the numbers, names and counts of the table are what
// compiled scripts rely on. The functions query and change the battle model of gCombat, and reach
// the battle view and the campaign through gBattleScriptHooks (battle_script_hooks.h). The
// handler also holds the gold scripts add to the battle's prize.
//
// Scripts name squads by side x 100 + the squad's index in its side of the combat object; ids
// 900 to 999 name the n-th squad the scenario placed on side 0 and 1000 to 1099 that of side 1.
// An id that names no squad is no error: the function does nothing and gives 0. Bad values for
// indices, states, aggression and sides are fatal script errors headed by the call being run.
#pragma once

#include "kernel/script_function_handler.h"
#include "kernel/types.h"

#include <cstdio>

class CBattleSquad;

enum eBattleScriptFunction
{
    eBsGetSquadOnTile,
    eBsGetSquadType,
    eBsGetSquadState,
    eBsGetSquadMen,
    eBsGetSquadMaxMen,
    eBsGetSquadAggression,
    eBsGetSquadInMelee,
    eBsGetSquadFiredOn,
    eBsGetSquadX,
    eBsGetSquadY,
    eBsGetSquadDistanceFrom,
    eBsGetSquadWaiting,
    eBsGetSquadData,
    eBsAddSquadMorale,
    eBsAddSquadMaxMorale,
    eBsForceSquadReact,
    eBsDamageSquad,
    eBsRemoveSquad,
    eBsSetSquadWaiting,
    eBsSetSquadCanShoot,
    eBsSetSquadState,
    eBsSetSquadAggression,
    eBsSetSquadTarget,
    eBsSetSquadPriorityTarget,
    eBsSetSquadData,
    eBsSetSquadRunning,
    eBsGetSideDestroyedCount,
    eBsGetSideStartingSquads,
    eBsGetSideOnTile,
    eBsGetSideLost,
    eBsGetActiveSquadCount,
    eBsGetActiveSquad,
    eBsAddSideMorale,
    eBsRand,
    eBsGetTick,
    eBsAddGold,
    eBsSetTilePassability,
    eBsGetQuestVariable,
    eBsSetQuestVariable,
    eBsEndMission,
    eBsSetWeatherEffectEnabled,
    eBsLog,
    eBsShowText,
    eBsShowTileEffect,
    eBsShowSquadEffect,
    eBsRemoveTileEffect,
    eBsRemoveSquadEffect,
    eBsRewardSquadSkill,
    eBsRewardSquadAddon,
    eBsRewardSetWon,
    eBsGetSquadActive,
    eBsGetFirstFixedSquad,
    eBsGetFixedSquadCount,
    eBsGetFirstFixedSquadFromSide,
    eBsGetFixedSquadCountFromSide,
    eBsAddTempSquadSkill,
    eBsRemoveTempSquadSkill,
    eBsAddReward,
    eBsGetWinner,
    eBsGetMySide,
    eBsShowMessage,
    eBsMoveCamera,
    eBsPauseBattle,
    MAX_BattleScript,
};

constexpr u32 BATTLE_SCRIPT_NAME_SIZE = 32;
constexpr u32 BATTLE_SCRIPT_DOC_SIZE = 128;
// The call text: a name and " %d" for each of up to eight arguments.
constexpr u32 BATTLE_SCRIPT_CALL_TEXT_SIZE = 256;
// Squad ids: side x this + index; 900 and 1000 start the scenario-placed squads of each side.
constexpr s32 SCRIPT_SIDE_ID_STEP = 100;
constexpr s32 SCRIPT_FIXED_SIDE_0 = 9;
constexpr s32 SCRIPT_FIXED_SIDE_1 = 10;
constexpr const char* BATTLE_SCRIPT_DOCS_FILE = "AUTODOCS\\BATTLESCRIPT.TXT";

struct TBattleScriptFunction
{
    char name[BATTLE_SCRIPT_NAME_SIZE];
    u32 paramCount;
    char doc[BATTLE_SCRIPT_DOC_SIZE]; // "(parameters) description"
};

// The function table in number order, ended by the row "MAX_BattleScript".
extern const TBattleScriptFunction gBattleScriptFunctions[MAX_BattleScript + 1];

class CBattleScriptHandler : public CScriptFunctionHandler
{
public:
    s32 mGold; // added by AddGold; the battle view resets it at each battle load
    char mCallText[BATTLE_SCRIPT_CALL_TEXT_SIZE];

    // Writes the function list to the per-user folder when the AutoDocs tweak is set.
    CBattleScriptHandler();
    ~CBattleScriptHandler() override = default;

    int CallFunction(int index, int* args, int count) override;
    int FindFunction(const char* name, int* paramCount) override;

    // The squad a script id names, or null.
    static CBattleSquad* GetSquadFromId(s32 id);

private:
    s32 RunFunction(int index, const s32* args);
    // The function groups (battle_script_functions*.cpp); each gives the call's result.
    s32 RunSquadQuery(int index, const s32* args);
    s32 RunSquadChange(int index, const s32* args);
    s32 RunSideFunction(int index, const s32* args);
    s32 RunBattleFunction(int index, const s32* args);
    s32 RunViewFunction(int index, const s32* args);
    s32 GetActiveSquad(s32 side, s32 index);
    // Stops the program with the call text and the reason.
    [[noreturn]] void Fail(const char* reason) const;
    // The side of an argument that must be 0 or 1; another is fatal with the reason.
    s32 CheckSide(s32 side, const char* reason) const;
    // The text of a text argument; a number in its place warns and reads as an empty text.
    const char* TextArgument(const s32* args, u32 position) const;
};

// The script id of a squad of gCombat: side x 100 + its index in its side.
s32 ScriptSquadId(const CBattleSquad* squad);
// The index in its side of the side's first squad the scenario placed (-1 when none), and how
// many the scenario placed there.
s32 FirstFixedSquad(u32 side);
s32 FixedSquadCount(u32 side);

// Writes the AutoDocs function list to an open file.
void WriteBattleScriptDocs(FILE* file);
