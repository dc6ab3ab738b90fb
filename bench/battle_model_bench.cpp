// The battle model on the largest bundled map: a full battle of two sides of 20 squads of 80 men
// whose lines close and fight it out to a winner, timed as model ticks a second of one core's
// processor time while the lines are engaged (the goal is at least 3,000, a hundred times real
// time); and the path search of a squad across the order-tile grid round the other squads, timed
// per path (the goal is 20 microseconds).
#include "battle/battle_squad.h"
#include "battle/path_tiles.h"
#include "battle_runner.h"
#include "gamedata/side_data.h"
#include "headless_data.h"
#include "map_landscapes.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <memory>

// Under callgrind (--collect-atstart=no) only the engaged ticks are counted, so that the
// instructions of a tick can be read off the profile.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define ENGAGED_COLLECT_TOGGLE() CALLGRIND_TOGGLE_COLLECT
#else
#define ENGAGED_COLLECT_TOGGLE()
#endif

namespace
{
constexpr u32 SQUADS_A_SIDE = 20;
constexpr u32 MEN_A_SQUAD = 80;
constexpr u32 MARCH_TICKS = 900; // for the path benchmark: the armies march half-way
constexpr u32 MOST_BATTLE_TICKS = 30000;
constexpr u32 ENGAGED_SQUADS = 12; // the lines count as engaged with this many squads in melee
constexpr u32 BATTLE_SEED = 21825;
constexpr s32 LINE_GAP = 3;                   // tiles between the two lines at the start
constexpr u64 CHECKSUM_SHOWN_MASK = 0xffffff; // exact in the counter's double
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
    ~CBenchWorld() { mMap.Free(); }

    // A new battle on the map, every tile free; each side's squads in a line of its own.
    std::unique_ptr<CCombat> NewBattle(bool close)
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
                const s32 x = area.x0 + s32(i) % columns;
                const s32 row = s32(i) / columns;
                // Close: both lines in the open ground of side 0's half, a few tiles apart.
                const s32 top = mDeployment[0].y0;
                const s32 y =
                    close ? (side == 0 ? top + row : top + 2 + LINE_GAP + row) : area.y0 + row;
                CBattleSquad* squad =
                    DeployArmySquad(*combat, mSlots[side][i], mArmies[side].mSquads[i], side, i,
                                    {x, y}, side == 0 ? 0.0f : 180.0f);
                squad->AddMoveOrder({x, side == 0 ? far.y0 : far.y1}, false);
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

// Never destroyed: the engine's animation caches that the map's models leave entries in can be
// gone by the time the program's statics are destroyed.
CBenchWorld& World()
{
    static CBenchWorld* world = new CBenchWorld;
    return *world;
}

u32 SquadsInMelee(const CCombat& combat)
{
    u32 count = 0;
    for (u32 side = 0; side < 2; ++side)
    {
        for (u32 i = 0; i < combat.mSquadCount[side]; ++i)
        {
            count += combat.mSquad[side][i]->IsInMelee() ? 1 : 0;
        }
    }
    return count;
}

// The processor time of the calling thread, in seconds: on a busy machine the time the core
// gives to other work is not counted against the model.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The battle fought to its end; only the ticks with the lines engaged are timed.
void BM_EngagedBattleTicks(benchmark::State& state)
{
    CBenchWorld& world = World();
    u64 engaged = 0;
    u64 ticks = 0;
    u32 kills = 0;
    u64 checksum = 0;
    for (auto _ : state)
    {
        std::unique_ptr<CCombat> combat = world.NewBattle(true);
        double seconds = 0;
        u32 winner = NO_WINNER;
        for (u32 tick = 0; tick < MOST_BATTLE_TICKS && winner == NO_WINNER; ++tick)
        {
            const bool timed = SquadsInMelee(*combat) >= ENGAGED_SQUADS;

            const double start = ThreadSeconds();
            if (timed)
            {
                ENGAGED_COLLECT_TOGGLE();
            }
            winner = combat->Update();
            if (timed)
            {
                ENGAGED_COLLECT_TOGGLE();
                seconds += ThreadSeconds() - start;
                ++engaged;
            }
            for (u32 i = 0; i < combat->mEventCount; ++i)
            {
                kills += combat->mEvents[i].mType == eEventManKilled ? 1 : 0;
            }
            combat->ClearEvents();
            ++ticks;
        }
        state.SetIterationTime(seconds);
        benchmark::DoNotOptimize(winner);
        checksum = combat->GetStateChecksum();
    }
    state.counters["engaged_ticks"] = double(engaged) / double(state.iterations());
    state.counters["ticks"] = double(ticks) / double(state.iterations());
    state.counters["kills"] = double(kills) / double(state.iterations());
    state.counters["engaged_ticks_per_s"] =
        benchmark::Counter(double(engaged), benchmark::Counter::kIsRate);
    state.counters["men"] = double(2 * SQUADS_A_SIDE * MEN_A_SQUAD);
    // The low bits of the final state's checksum: a faster model must end the battle alike.
    state.counters["checksum_low"] = double(checksum & CHECKSUM_SHOWN_MASK);
}
BENCHMARK(BM_EngagedBattleTicks)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

void BM_PathAcrossTheMap(benchmark::State& state)
{
    CBenchWorld& world = World();
    std::unique_ptr<CCombat> combat = world.NewBattle(false);
    // Half-way through the march both armies crowd the way.
    for (u32 tick = 0; tick < MARCH_TICKS / 2; ++tick)
    {
        combat->Update();
        combat->ClearEvents();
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
