// What the battle-script function set asks of the battle view and the campaign above the battle
// model: markers, texts, rewards, the camera, the pause, the rain, popups and the campaign's quest
// variables. The battle view installs the hooks while a battle is loaded; tests and the headless
// battle runner install their own. A function whose hook is missing does nothing more than its
// part in the model (GetMySide answers side 0, and a quest variable is never found).
#pragma once

#include "kernel/types.h"

class CBattleSquad;

struct TBattleScriptHooks
{
    // A feedback text on screen: the text's tag (a string constant's word) and a font number.
    void (*showText)(s32 stringId, s32 font);
    // A named particle effect on an order tile (squad null) or on a squad; flags 1 loop, 0 play
    // once, + 32 animate while paused. RemoveEffect's flags: 0 stop now, 1 at the end of the loop.
    void (*showEffect)(const char* name, s32 x, s32 y, s32 flags, CBattleSquad* squad);
    void (*removeEffect)(const char* name, s32 x, s32 y, s32 flags, CBattleSquad* squad);
    void (*rewardSquadSkill)(CBattleSquad* squad, const char* skill);
    // type 0 weapon, 1 shield, 2 upgrade.
    void (*rewardSquadAddon)(CBattleSquad* squad, s32 type, s32 mask);
    void (*rewardSetWon)(s32 reward, s32 won);
    // A skill active at once for this battle only, and its removal.
    void (*addTempSquadSkill)(CBattleSquad* squad, const char* skill);
    void (*removeTempSquadSkill)(CBattleSquad* squad, const char* skill);
    void (*addReward)(s32 stringId, const char* skill, s32 gold, s32 weaponMask, s32 shieldMask,
                      s32 upgradeMask, const char* card);
    // The squad has left the battle by the script: its display slot is released.
    void (*removeSquad)(CBattleSquad* squad);
    // Glides the camera to an order tile; zoom from 0 to 1.
    void (*moveCamera)(s32 x, s32 y, float zoom, s32 steps);
    void (*setPaused)();
    void (*setWeatherEffectEnabled)(bool on);
    // A popup screen with the text of a string id and a picture (an empty name: none).
    void (*showMessage)(const char* popup, s32 stringId, const char* image);
    // The side the local player commands.
    s32 (*getMySide)();
    // The campaign's quest variables, names compared without regard to case; false when there is
    // no variable of that name (or no campaign).
    bool (*getQuestVariable)(const char* name, s32* value);
    bool (*setQuestVariable)(const char* name, s32 value);
};

extern TBattleScriptHooks gBattleScriptHooks;
