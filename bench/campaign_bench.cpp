// The bundled main campaign as the campaign map uses it: every frame the map view asks the quest
// manager for the quest flags of all 255 areas (its markers) and for the quests of the area under
// the pointer (its tooltip), without caching; the area scan runs once a campaign load.
#include "campaign/campaign.h"
#include "campaign/quest_manager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace
{
constexpr s32 LAST_AREA = 255;

// The main campaign of the assembled data folder, loaded once.
CCampaign& MainCampaign()
{
    static CCampaign* campaign = []()
    {
        std::filesystem::current_path(VANDRE_DATA_DIR);
        CCampaign* loaded = new CCampaign("northmarch");
        if (!loaded->IsValid())
        {
            abort();
        }
        return loaded;
    }();
    return *campaign;
}

void BM_AreaFlagsOfEveryArea(benchmark::State& state)
{
    CQuestManager& quests = *MainCampaign().mQuestManager;
    for (auto _ : state)
    {
        u32 flags = 0;
        for (s32 area = 1; area <= LAST_AREA; ++area)
        {
            flags |= quests.GetAreaFlags(area);
        }
        benchmark::DoNotOptimize(flags);
    }
}
BENCHMARK(BM_AreaFlagsOfEveryArea);

void BM_QuestsOfOneArea(benchmark::State& state)
{
    CQuestManager& quests = *MainCampaign().mQuestManager;
    KernelArray<CQuest*> list;
    for (auto _ : state)
    {
        quests.GetAvailableQuests(2, &list);
        benchmark::DoNotOptimize(list.NumElements());
    }
}
BENCHMARK(BM_QuestsOfOneArea);

void BM_AreaScan(benchmark::State& state)
{
    CCampaign& campaign = MainCampaign();
    for (auto _ : state)
    {
        campaign.ScanAreas();
        benchmark::DoNotOptimize(campaign.mAreaCentre[1].x);
    }
}
BENCHMARK(BM_AreaScan);
} // namespace
