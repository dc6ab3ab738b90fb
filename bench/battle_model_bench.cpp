// The battle model on the largest bundled map: a full battle of two sides of 20 squads of 80 men
// marching at each other through the map and meeting, timed as model ticks a second on one core
// (the goal is at least 3,000, a hundred times real time); and the path search of a squad across
// the order-tile grid round the other squads, timed per path (the goal is 20 microseconds).
#include "battle/battle_squad.h"
#include "battle/path_tiles.h"
#include "battle_runner.h"
#include "gamedata/side_data.h"
#include "headless_data.h"
#include "map_landscapes.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

namespace
{
constexpr u32 SQUADS_A_SIDE = 20;
constexpr u32 MEN_A_SQUAD = 80;
constexpr u32 BATTLE_TICKS = 900; // 30 model seconds: the armies march and meet
constexpr u32 BATTLE_SEED = 21825;
constexpr const char* SQUAD_TEMPLATES[2] = {"ALDER_SPEARMEN", "NORD_SPEARMEN"};

// The largest bundled map by area.
const TMapRecipe& LargestRecipe()
{
    const TMapRecipe* largest = &gMapRecipes[0];
    for (int i = 1; i < gMapRecipeCount; ++i)
    {
        if (gMapRecipes[i].width * gMapRecipes[i].height > largest->width * largest->height)
        {
            largest = &gMapRecipes[i];
        }
    }
    return *largest;
}

// The game data and the map, loaded once for every benchmark of the program.
class CBenchWorld
{
public:
    CBenchWorld()
    {
        std::filesystem::current_path(VANDRE_DATA_DIR);
        mData = std::make_unique<CHeadlessData>();
        mMap.Create(LargestRecipe().name);
        const TMapRecipe& recipe = LargestRecipe();
        const std::unique_ptr<CLandscape> land =
            recipe.make(recipe.width, recipe.height, recipe.seed);
        for (u32 side = 0; side < 2; ++side)
        {
            mDeployment[side] = land->Deployment(int(side));
            CArmy& army = mArmies[side];
            army.mSquadCount = SQUADS_A_SIDE;
            for (u32 i = 0; i < SQUADS_A_SIDE; ++i)
            {
                army.mSquads[i].mTemplate =
                    u32(gSideData->FindSquadTemplate(SQUAD_TEMPLATES[side]));
                army.mSquads[i].mMen = MEN_A_SQUAD;
            }
        }
    }

    // A new battle: both armies deployed in their areas, each squad ordered to the far side of
    // the map, column by column.
    std::unique_ptr<CCombat> NewBattle()
    {
        for (s32 i = 0; i < mMap.GetOrderTileWidth() * mMap.GetOrderTileHeight(); ++i)
        {
            mMap.mOrderTiles[i].squad = nullptr;
        }
        std::unique_ptr<CCombat> combat = std::make_unique<CCombat>();
        combat->mSeed = BATTLE_SEED;
        combat->SetBattleMap(&mMap);
        combat->mRetreatDirection[1] = 1;
        for (u32 side = 0; side < 2; ++side)
        {
            const TTileRect& area = mDeployment[side];
            const TTileRect& far = mDeployment[1 - side];
            const s32 columns = area.x1 - area.x0 + 1;
            for (u32 i = 0; i < SQUADS_A_SIDE; ++i)
            {
                const STilePoint tile = {area.x0 + s32(i) % columns, area.y0 + s32(i) / columns};
                CBattleSquad* squad =
                    DeployArmySquad(*combat, mSlots[side][i], mArmies[side].mSquads[i], side, i,
                                    tile, side == 0 ? 0.0f : 180.0f);
                squad->AddMoveOrder({tile.x, side == 0 ? far.y0 : far.y1}, false);
            }
        }
        combat->PlaceDeployedSquads();
        return combat;
    }

    CBattleMap mMap;

private:
    std::unique_ptr<CHeadlessData> mData;
    CArmy mArmies[2];
    SBattleSquadSlot mSlots[2][MAX_ARMY_SQUADS];
    TTileRect mDeployment[2];
};

CBenchWorld& World()
{
    static CBenchWorld world;
    return world;
}

void BM_FullBattleTicks(benchmark::State& state)
{
    CBenchWorld& world = World();
    u64 ticks = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<CCombat> combat = world.NewBattle();
        state.ResumeTiming();
        for (u32 tick = 0; tick < BATTLE_TICKS; ++tick)
        {
            benchmark::DoNotOptimize(combat->Update());
        }
        ticks += BATTLE_TICKS;
        state.PauseTiming();
        combat.reset();
        state.ResumeTiming();
    }
    state.counters["ticks"] = benchmark::Counter(double(ticks), benchmark::Counter::kIsRate);
    state.counters["men"] = double(2 * SQUADS_A_SIDE * MEN_A_SQUAD);
}
BENCHMARK(BM_FullBattleTicks)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PathAcrossTheMap(benchmark::State& state)
{
    CBenchWorld& world = World();
    std::unique_ptr<CCombat> combat = world.NewBattle();
    // Half-way through the march both armies crowd the way.
    for (u32 tick = 0; tick < BATTLE_TICKS / 2; ++tick)
    {
        combat->Update();
    }
    const CBattleSquad* mover = combat->mSquad[0][0];
    const s32 width = world.mMap.GetOrderTileWidth();
    const s32 height = world.mMap.GetOrderTileHeight();
    u32 goal = 0;
    for (auto _ : state)
    {
        // Goals along the far edge, one after another.
        const STilePoint to = {s32(goal++ % u32(width)), height - 1};
        LineOfTiles(mover->mCurrentTile, to, 0);
        benchmark::DoNotOptimize(combat->FindPath(mover));
    }
}
BENCHMARK(BM_PathAcrossTheMap)->Unit(benchmark::kMicrosecond);
} // namespace
