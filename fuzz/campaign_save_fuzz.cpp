// Fuzzes loading a campaign save with arbitrary save text: the record's lines and army, the
// tutorial chunk (read by a stand-in of the tutorial sets) and the quest state of a small
// campaign that the load starts; a save it accepts is written back. Saves come from outside:
// nothing in them may end the program, a fault refuses the save.
#include "campaign/campaign.h"
#include "campaign/campaign_save.h"
#include "campaign/game_data.h"
#include "fuzz_support.h"
#include "image_writers.h"
#include "kernel/parser_file.h"
#include "rule_tables_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int FUZZ_AREA_SIZE = 8;
constexpr int FUZZ_TUTORIAL_ENTRIES = 8;

void WriteText(const std::string& path, const std::string& text)
{
    WriteFuzzFile(path, text.data(), text.size());
}

// A campaign that can be continued: its areas, its map model and two quests.
void WriteCampaign()
{
    const std::filesystem::path folder = "data/campaigns/@fuzz";
    std::filesystem::create_directories(folder);
    std::vector<uint8_t> areas(FUZZ_AREA_SIZE * FUZZ_AREA_SIZE);
    for (size_t i = 0; i < areas.size(); ++i)
    {
        areas[i] = static_cast<uint8_t>(1 + (i % FUZZ_AREA_SIZE) / 4);
    }
    WriteText((folder / "areas.pcx").string(),
              EncodePcx(FUZZ_AREA_SIZE, FUZZ_AREA_SIZE, areas, std::vector<uint32_t>(256)));
    WriteText((folder / "map.gr2").string(), "model");
    WriteText((folder / "quest1.txt").string(),
              "[WELCOME]\nSTRING IDS_W\nAREA 1\nRESULT Scouted = 1\n"
              "[FORD_0]\nCHAIN\nSTRING IDS_F\nAREA 2\nBATTLE ford\nPRE Scouted == 1\n");
    WriteText((folder / "VARIABLES.TXT").string(), "Scouted\n");
}

void LoadTutorial(CParserFile& file, CParserChunk* chunk)
{
    for (int i = 0; i < FUZZ_TUTORIAL_ENTRIES; ++i)
    {
        char tag[16];
        snprintf(tag, sizeof(tag), "0_%d", i);
        s32 seen = 0;
        if (!file.GetInt(chunk, tag, &seen))
        {
            return;
        }
    }
}

bool StartCampaign(const char* name)
{
    delete gCampaign;
    gCampaign = new CCampaign(name);
    return gCampaign->IsValid();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitArmyFuzzing();
    WriteCampaign();
    gTutorialSeenHooks = {nullptr, LoadTutorial, nullptr};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!WriteFuzzFile("save.LSF", data, size))
    {
        return 0;
    }
    std::unique_ptr<CGameData> record(new CGameData());
    bool clean = RunFuzzBody(
        [&]()
        {
            char problem[GAME_DATA_PROBLEM_SIZE];
            if (LoadCampaignSave("save.LSF", record.get(), StartCampaign, problem, sizeof(problem)))
            {
                record->SaveCampaign("back.LSF", record->mTitle,
                                     gCampaign != nullptr ? gCampaign->mQuestManager : nullptr);
            }
        });
    delete gCampaign;
    gCampaign = nullptr;
    if (!clean)
    {
        abort();
    }
    return 0;
}
