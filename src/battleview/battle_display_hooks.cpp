// The hooks the battle view installs while a battle is loaded: the battle model's squad sounds
// go to the sound manager's positional channels, and the positional sounds find the ground
// height and a squad's position on the loaded battle map.
#include "battleview/battle_display.h"

#include "battle/battle_map.h"
#include "battle/battle_squad.h"
#include "battle/battle_view_hooks.h"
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

float GroundHeight(float x, float y)
{
    return gBattleMap != nullptr ? gBattleMap->GetSquareHeight(x, y) : 0.0f;
}

const float* SquadPosition(const void* squad)
{
    return static_cast<const CBattleSquad*>(squad)->mPosition;
}
} // namespace

void CBattleDisplay::InstallBattleHooks()
{
    gPlaySquadSoundHook = PlaySquadSound;
    gBattleSoundHooks.groundHeight = GroundHeight;
    gBattleSoundHooks.squadPosition = SquadPosition;
}

void CBattleDisplay::RemoveBattleHooks()
{
    gPlaySquadSoundHook = nullptr;
    gBattleSoundHooks = {};
}
