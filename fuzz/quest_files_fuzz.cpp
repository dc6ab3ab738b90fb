// Fuzzes the quest manager's readers with an arbitrary quest file and "VARIABLES.TXT" (the input
// split at its first zero byte), then plays the campaign: every area's flags and quests, every
// available quest completed, the quest state saved and read back into a second manager. A fault
// in the quest files stops the program with its message, as for every campaign data file, and is
// a clean end here; an assertion, a crash or a sanitizer report is a finding.
#include "campaign/quest_manager.h"
#include "fuzz_support.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
constexpr const char* CAMPAIGN_FOLDER = "data\\campaigns\\@fuzz";
constexpr s32 FUZZ_AREAS = 16;

// FatalError reports no source file; an assertion does, and is a finding.
void EndFatalErrorsOnly(const char* expression, const char* file, int line)
{
    if (file != nullptr && file[0] != 0)
    {
        fprintf(stderr, "Assertion %s at %s(%d)\n", expression, file, line);
        abort();
    }
    throw TFuzzReportedEnd{};
}

void PlayCampaign(CQuestManager& quests)
{
    KernelArray<CQuest*> offered;
    for (s32 area = 0; area < FUZZ_AREAS; ++area)
    {
        quests.GetAreaFlags(area);
        quests.GetAvailableQuests(area, &offered);
        for (u32 i = 0; i < offered.NumElements(); ++i)
        {
            offered[i]->mSeen = 1;
            quests.CompleteQuest(offered[i]);
        }
    }
    quests.HasCampaignEnded();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzing();
    gAssertEndHook = EndFatalErrorsOnly;
    const std::filesystem::path folder = MakeFuzzFolder();
    std::filesystem::create_directories(folder / "data" / "campaigns" / "@fuzz");
    std::filesystem::current_path(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string quests = input.substr(0, split);
    const std::string variables = split == std::string::npos ? "" : input.substr(split + 1);
    if (!WriteFuzzFile("data/campaigns/@fuzz/quest1.txt", quests.data(), quests.size()) ||
        !WriteFuzzFile("data/campaigns/@fuzz/VARIABLES.TXT", variables.data(), variables.size()))
    {
        return 0;
    }
    RunFuzzBody(
        [&]()
        {
            std::unique_ptr<CQuestManager> manager(new CQuestManager(CAMPAIGN_FOLDER));
            PlayCampaign(*manager);
            FILE* state = ::fopen("state.txt", "w");
            if (state == nullptr)
            {
                return;
            }
            manager->SaveState(state);
            fclose(state);
            std::unique_ptr<CQuestManager> loaded(new CQuestManager(CAMPAIGN_FOLDER));
            CParserFile saved("state.txt", true, eParserOutsideFile);
            loaded->LoadState(saved);
        });
    return 0;
}
