// The squad sounds of a tick: each squad that fights, charges, walks, runs or shoots offers one
// sample; the three nearest the listener keep channels 1 to 3 (a fighting squad takes the third
// channel from a farther one that only walks), and a sound marked to hold keeps its channel until
// it ends. Samples are picked by the game-wide generator, never the battle's.
#include "battle/combat.h"

#include "battle/battle_squad.h"
#include "battle/battle_view_hooks.h"
#include "gamedata/addon_def.h"
#include "gamedata/army.h"
#include "gamedata/side_data.h"
#include "gamedata/squad_template.h"
#include "kernel/battle_sounds.h"
#include "kernel/fast_math.h"
#include "kernel/game_random.h"

#include <algorithm>

// Chooses which squads are heard in a tick and hands their samples to the hooks. UpdateSquadSounds
// gathers at most one candidate per squad, cuts the list to the number of channels, matches it
// against what the channels still hold from earlier ticks, and only then fills the free ones. The
// channel fields in mBattleSounds carry the state from tick to tick. PlaySampleAt stands apart,
// with its own hook and channels for sounds at a point.
TPlaySquadSoundHook gPlaySquadSoundHook = nullptr;
TPlayPointSoundHook gPlayPointSoundHook = nullptr;

namespace
{
constexpr s32 NO_SOUND_KIND = -1;
constexpr s32 NO_SAMPLE = -1;
constexpr float SOUND_DISTANCE_SCALE = 1000.0f;

struct SSoundCandidate
{
    CBattleSquad* squad;
    float distance;
    u32 hold;
    s32 sample;
    s32 kind;
    bool playing;
};

// The order of candidates: nearer first, distances within a thousandth of a square alike.
int CompareSoundDistance(const SSoundCandidate& a, const SSoundCandidate& b)
{
    return FastTruncate((a.distance - b.distance) * SOUND_DISTANCE_SCALE);
}

bool IsMeleeSound(s32 kind)
{
    return kind == eSoundFight || kind == eSoundCharge;
}

// The kind of sound a squad makes this tick, with its hold flag, or NO_SOUND_KIND.
s32 GetSoundKind(CBattleSquad* squad, u32* hold)
{
    *hold = 0;
    s32 kind = NO_SOUND_KIND;
    // A squad in melee gives no walking or running sound even while its men move; without a clash
    // or a fighting man it is silent unless it shoots.
    if (squad->IsInMelee())
    {
        if (squad->mClashTrigger)
        {
            kind = eSoundCharge;
            *hold = SOUND_SOURCE_HOLD;
        }
        else if (squad->IsAnyManFighting())
        {
            kind = eSoundFight;
        }
    }
    else if (squad->CountMovingMen() > 0)
    {
        kind = squad->mRunning ? eSoundRun : eSoundWalk;
    }
    // A shot overrides the kind chosen above. The flag is used up here, so one shot is not heard
    // again next tick; without a fire target it stays set.
    if (squad->mFireTarget != nullptr && squad->mShotFlag)
    {
        kind = eSoundShoot;
        *hold = SOUND_SOURCE_HOLD;
        squad->mShotFlag = false;
    }
    // Cleared even if it led to no sound, so a clash outside melee is not heard late. As the flags
    // are used up, a second call in the same tick could give another kind.
    squad->mClashTrigger = false;
    return kind;
}

s32 PickSoundSample(const CBattleSquad* squad, s32 kind)
{
    const u32 weapon = squad->mArmySquad->mAddons[eatWeapon];
    // The weapon number is one-based with 0 for none, so 3 reads add-on 2. A weapon without sounds
    // falls through to the template's samples, which also keeps the modulo off zero.
    if (kind == eSoundShoot && weapon != 0)
    {
        const TAddonDef* addon = gSideData->GetAddon(eatWeapon, weapon - 1);
        if (addon->mSoundCount > 0)
        {
            return addon->mSoundIds[GameRandom() % addon->mSoundCount];
        }
    }
    return gSideData->GetRandomSample(squad->mTemplate, u32(kind));
}
} // namespace

void CCombat::UpdateSquadSounds()
{
    // Brings the listener into the squads' terms: map squares, with the third world coordinate
    // negated to serve as the second.
    const float listener[2] = {mBattleSounds->mListenerPos[0] / float(MAP_SQUARE_SIZE),
                               -mBattleSounds->mListenerPos[2] / float(MAP_SQUARE_SIZE)};
    SSoundCandidate candidates[MAX_COMBAT_SIDES * MAX_COMBAT_SQUADS];
    u32 count = 0;
    for (u32 side = 0; side < MAX_COMBAT_SIDES; ++side)
    {
        for (u32 i = 0; i < mSquadCount[side]; ++i)
        {
            CBattleSquad* squad = mSquad[side][i];
            u32 hold = 0;
            const s32 kind = GetSoundKind(squad, &hold);
            const s32 sample = kind == NO_SOUND_KIND ? NO_SAMPLE : PickSoundSample(squad, kind);
            if (sample == NO_SAMPLE)
            {
                continue;
            }
            const float d[2] = {squad->mPosition[0] - listener[0],
                                squad->mPosition[1] - listener[1]};
            candidates[count++] = {squad, Length2(d), hold, sample, kind, false};
        }
    }
    if (count > SQUAD_SOUND_CHANNELS)
    {
        std::stable_sort(candidates, candidates + count,
                         [](const SSoundCandidate& a, const SSoundCandidate& b)
                         { return CompareSoundDistance(a, b) < 0; });
        SSoundCandidate& third = candidates[SQUAD_SOUND_CHANNELS - 1];
        // A third candidate that is not a melee sound yields to the nearest melee one behind it.
        // Since third is a reference, the swap also ends the loop: in walk, walk, shoot, run,
        // fight, the fight replaces the shot.
        for (u32 i = SQUAD_SOUND_CHANNELS; i < count && !IsMeleeSound(third.kind); ++i)
        {
            if (IsMeleeSound(candidates[i].kind))
            {
                third = candidates[i];
            }
        }
        count = SQUAD_SOUND_CHANNELS;
    }
    for (u32 c = FIRST_SQUAD_SOUND_CHANNEL; c < FIRST_SQUAD_SOUND_CHANNEL + SQUAD_SOUND_CHANNELS;
         ++c)
    {
        TSoundSource& channel = mBattleSounds->mSources[c];
        bool kept = false;
        for (u32 i = 0; i < count; ++i)
        {
            // The sample is not compared, so a squad that goes on walking keeps its channel
            // whatever was drawn this tick. A change from walk to run does not match, and the
            // channel is freed unless held.
            if (candidates[i].squad == channel.source && candidates[i].kind == channel.soundKind)
            {
                candidates[i].playing = true;
                kept = true;
            }
        }
        if (!kept && (channel.kind & SOUND_SOURCE_HOLD) == 0)
        {
            channel.source = nullptr;
        }
    }
    // Needs the loop above to have finished, so that every freed channel can be taken. A candidate
    // that finds none free, as when a held sound occupies one, is dropped for this tick.
    for (u32 i = 0; i < count; ++i)
    {
        if (candidates[i].playing)
        {
            continue;
        }
        for (u32 c = FIRST_SQUAD_SOUND_CHANNEL;
             c < FIRST_SQUAD_SOUND_CHANNEL + SQUAD_SOUND_CHANNELS; ++c)
        {
            TSoundSource& channel = mBattleSounds->mSources[c];
            if (channel.source != nullptr)
            {
                continue;
            }
            if (gPlaySquadSoundHook != nullptr)
            {
                gPlaySquadSoundHook(mBattleSounds, candidates[i].sample, c, candidates[i].squad);
            }
            channel.soundKind = candidates[i].kind;
            channel.kind |= candidates[i].hold;
            break;
        }
    }
}

// Draws from the squad template alone; unlike PickSoundSample it ignores the weapon add-on.
void CBattleSquad::PlaySampleAt(u32 soundKind, const float* point) const
{
    if (gPlayPointSoundHook == nullptr)
    {
        return;
    }
    const s32 sample = gSideData->GetRandomSample(mTemplate, soundKind);
    if (sample != NO_SAMPLE)
    {
        gPlayPointSoundHook(gCombat->mBattleSounds, point, sample, FIRST_POINT_SOUND_CHANNEL,
                            POINT_SOUND_END_CHANNEL);
    }
}
