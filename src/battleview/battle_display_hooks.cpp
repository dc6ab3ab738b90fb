// The hooks the battle view installs while a battle is loaded: the battle model's squad and point
// sounds go to the sound manager's positional channels, the positional sounds find the ground
// height and a squad's position on the loaded battle map, the model's hit chances take the game's
// difficulty, and the battle scripts reach the campaign's quest variables.
#include "battleview/battle_display.h"

#include "battle/battle_map.h"
#include "battle/battle_script_hooks.h"
#include "battle/battle_squad.h"
#include "battle/battle_view_hooks.h"
#include "battleview/battle_game_hooks.h"
#include "campaign/campaign.h"
#include "campaign/quest_manager.h"
#include "kernel/battle_sounds.h"
#include "kernel/sound.h"

namespace
{
void PlaySquadSound(TBattleSounds* sounds, s32 sample, u32 channel, CBattleSquad* squad)
{
    if (gSound != nullptr)
    {
        gSound->PlayAtSquad(sounds, squad, sample, u8(channel));
    }
}

void PlayPointSound(TBattleSounds* sounds, const float* point, s32 sample, u32 firstChannel,
                    u32 endChannel)
{
    if (gSound != nullptr)
    {
        gSound->PlayAtPosition(sounds, point, sample, u8(firstChannel), u8(endChannel));
    }
}

float GroundHeight(float x, float y)
{
    return gBattleMap != nullptr ? gBattleMap->GetSquareHeight(x, y) : 0.0f;
}

const float* SquadPosition(const void* squad)
{
    return static_cast<const CBattleSquad*>(squad)->mPosition;
}

// Outside a campaign no quest variable exists.
bool GetQuestVariable(const char* name, s32* value)
{
    *value = 0;
    return gCampaign != nullptr && gCampaign->mQuestManager != nullptr &&
           gCampaign->mQuestManager->GetVariable(name, value);
}

bool SetQuestVariable(const char* name, s32 value)
{
    return gCampaign != nullptr && gCampaign->mQuestManager != nullptr &&
           gCampaign->mQuestManager->SetVariable(name, value);
}
} // namespace

void CBattleDisplay::InstallBattleHooks()
{
    gPlaySquadSoundHook = PlaySquadSound;
    gPlayPointSoundHook = PlayPointSound;
    gDifficultyPercentHook = BattleDifficultyPercent;
    gBattleSoundHooks.groundHeight = GroundHeight;
    gBattleSoundHooks.squadPosition = SquadPosition;
    gBattleScriptHooks.getQuestVariable = GetQuestVariable;
    gBattleScriptHooks.setQuestVariable = SetQuestVariable;
    InstallScriptViewHooks(true);
    InstallDustHook(true);
}

void CBattleDisplay::RemoveBattleHooks()
{
    gPlaySquadSoundHook = nullptr;
    gPlayPointSoundHook = nullptr;
    gDifficultyPercentHook = nullptr;
    gBattleSoundHooks = {};
    gBattleScriptHooks.getQuestVariable = nullptr;
    gBattleScriptHooks.setQuestVariable = nullptr;
    InstallScriptViewHooks(false);
    InstallDustHook(false);
}
