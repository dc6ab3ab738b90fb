// The battle-script functions that the battle view carries out: the scripts' floating texts,
// their effect markers and the rewards, installed with the battle's other hooks while a battle
// is loaded.
#include "battleview/battle_display.h"

#include "battle/battle_script_hooks.h"
#include "kernel/script_helper.h"

#include <cstdio>

namespace
{
constexpr size_t NUMBER_TAG_SIZE = 16;

// The text's tag comes as a string constant ("IDS_..."); a bare number stands for itself as
// the tag, which the string store then reports missing.
void ShowText(s32 tagWord, s32 font)
{
    const char* tag = ScriptStringText(tagWord);
    char number[NUMBER_TAG_SIZE];
    if (tag == nullptr)
    {
        snprintf(number, sizeof(number), "%d", tagWord);
        tag = number;
    }
    gBattleDisplay->ShowText(tag, font);
}

void ShowEffect(const char* name, s32 x, s32 y, s32 flags, CBattleSquad* squad)
{
    gBattleDisplay->ShowEffect(name, x, y, u32(flags), squad);
}

void RemoveEffect(const char* name, s32 x, s32 y, s32 flags, CBattleSquad* squad)
{
    gBattleDisplay->RemoveEffect(name, x, y, u32(flags), squad);
}

void RewardSquadSkill(CBattleSquad* squad, const char* skill)
{
    gBattleDisplay->RewardSquadSkill(squad, skill);
}

void RewardSquadAddon(CBattleSquad* squad, s32 type, s32 group)
{
    gBattleDisplay->RewardSquadAddon(squad, type, u32(group));
}

void RewardSetWon(s32 reward, s32 won)
{
    gBattleDisplay->RewardSetWon(reward, won);
}

void AddTempSquadSkill(CBattleSquad* squad, const char* skill)
{
    gBattleDisplay->AddTempSquadSkill(squad, skill);
}

void RemoveTempSquadSkill(CBattleSquad* squad, const char* skill)
{
    gBattleDisplay->RemoveTempSquadSkill(squad, skill);
}

void AddReward(s32 textNumber, const char* skill, s32 gold, s32 weapon, s32 shield, s32 upgrade,
               const char* card)
{
    gBattleDisplay->AddReward(textNumber, skill, gold, weapon, shield, upgrade, card);
}
} // namespace

void InstallScriptViewHooks(bool on)
{
    gBattleScriptHooks.showText = on ? ShowText : nullptr;
    gBattleScriptHooks.showEffect = on ? ShowEffect : nullptr;
    gBattleScriptHooks.removeEffect = on ? RemoveEffect : nullptr;
    gBattleScriptHooks.rewardSquadSkill = on ? RewardSquadSkill : nullptr;
    gBattleScriptHooks.rewardSquadAddon = on ? RewardSquadAddon : nullptr;
    gBattleScriptHooks.rewardSetWon = on ? RewardSetWon : nullptr;
    gBattleScriptHooks.addTempSquadSkill = on ? AddTempSquadSkill : nullptr;
    gBattleScriptHooks.removeTempSquadSkill = on ? RemoveTempSquadSkill : nullptr;
    gBattleScriptHooks.addReward = on ? AddReward : nullptr;
}
