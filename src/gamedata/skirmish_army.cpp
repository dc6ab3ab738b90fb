// The skirmish army builder: in a skirmish battle against the computer, the enemy army is filled
// with squads drawn at random from the template armies "DATA\SKIRMISH\ARMY%d.SAV", within a gold
// and level budget set by the army size and the skirmish difficulty. The draws come from the
// battle's generator, so the enemy army follows the battle's seed.
#include "gamedata/army.h"
#include "gamedata/game_limits.h"
#include "gamedata/side_data.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"

#include <cstdio>
#include <memory>

namespace
{
constexpr u32 MAX_SKIRMISH_TEMPLATES = 16;
constexpr u32 SKIRMISH_PATH_SIZE = 64;
// Attempts beyond one per pool squad.
constexpr u32 EXTRA_ATTEMPTS = 50;
constexpr s64 PERCENT = 100;

// The difficulty's percentage of the limits.
s64 DifficultyPercent(s32 difficulty)
{
    switch (difficulty)
    {
    case 1:
        return 150;
    case 2:
        return 200;
    default:
        return 100;
    }
}

u32 CountEnemyTiles(const TBattleSetup& battle)
{
    u32 count = 0;
    for (u32 i = 0; i < battle.mDeploymentTileCount; ++i)
    {
        count += battle.mDeploymentMarks[i] == ENEMY_DEPLOYMENT_MARK ? 1 : 0;
    }
    return count;
}

// The template armies, in load order, and how many squads they hold together.
struct TSkirmishPool
{
    CArmy mArmies[MAX_SKIRMISH_TEMPLATES];
    u32 mArmyCount = 0;
    u32 mSquadCount = 0;

    const CArmySquad& Squad(u32 pick) const
    {
        for (u32 a = 0;; ++a)
        {
            if (pick < mArmies[a].mSquadCount)
            {
                return mArmies[a].mSquads[pick];
            }
            pick -= mArmies[a].mSquadCount;
        }
    }
};

void LoadPool(TSkirmishPool& pool)
{
    for (u32 n = 0; n < MAX_SKIRMISH_TEMPLATES; ++n)
    {
        char path[SKIRMISH_PATH_SIZE];
        snprintf(path, sizeof(path), "DATA\\SKIRMISH\\ARMY%u.SAV", n);
        CParserFile file(path, false);
        CParserChunk* chunk = file.mOpened ? file.FindChunk("ARMY") : nullptr;
        if (chunk != nullptr &&
            pool.mArmies[pool.mArmyCount].Read(file, chunk, nullptr, 0, eArmyAsAuthored))
        {
            pool.mSquadCount += pool.mArmies[pool.mArmyCount++].mSquadCount;
        }
    }
    if (pool.mArmyCount == 0)
    {
        FatalError("Failed to find any template armies for Skirmish mode...");
    }
}
} // namespace

void CSideData::BuildSkirmishArmy(const TBattleSetup& battle, u32 squadCount)
{
    u32 tiles = CountEnemyTiles(battle);
    if (tiles == 0)
    {
        return;
    }
    const CArmy& player = *battle.mArmies[0];
    int size = BattleArmySize(battle.mSkirmishData[1], player.mArmySize);
    size = size < 0 ? 0 : size;
    s64 percent = DifficultyPercent(gGameLimits->mSkirmishDifficulty);
    s64 gold = percent * gGameLimits->mGoldLimits[size] / PERCENT;
    s64 levels = percent * gGameLimits->mLevelLimits[size] / PERCENT;

    std::unique_ptr<TSkirmishPool> pool(new TSkirmishPool());
    LoadPool(*pool);
    std::unique_ptr<CArmy> enemy(new CArmy(*battle.mArmies[1]));
    enemy->mSide = static_cast<u32>(gGameLimits->mEnemySide);
    DebugPrint("BUILDING SKIRMISH ARMY:\nENEMY: %s\nDIFFICULTY: %d\nGOLD = %d, LEVELS = %d",
               GetSide(enemy->mSide)->mName, static_cast<int>(percent), static_cast<int>(gold),
               static_cast<int>(levels));
    u32 limit = squadCount < MAX_ARMY_SQUADS ? squadCount : MAX_ARMY_SQUADS;
    while (enemy->mSquadCount < tiles && enemy->mSquadCount < limit && pool->mSquadCount > 0)
    {
        u32 r0 = battle.mBattleRandom();
        bool accepted = false;
        for (u32 i = 0; i < pool->mSquadCount + EXTRA_ATTEMPTS && !accepted; ++i)
        {
            u32 r = i < EXTRA_ATTEMPTS ? battle.mBattleRandom() : r0 + i;
            const CArmySquad& squad = pool->Squad(r % pool->mSquadCount);
            const CSquadTemplate* kind = GetSquadTemplate(squad.mTemplate);
            s64 cost = squad.GetCost();
            if (cost <= gold && (kind->mRecruitingSides & (1u << enemy->mSide)) != 0 &&
                static_cast<s64>(squad.mLevel) <= levels)
            {
                gold -= cost;
                levels -= squad.mLevel;
                enemy->mSquads[enemy->mSquadCount++] = squad;
                accepted = true;
            }
        }
        if (!accepted)
        {
            break;
        }
    }
    *battle.mArmies[1] = *enemy;
}
