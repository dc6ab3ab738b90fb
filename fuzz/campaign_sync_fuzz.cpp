// Fuzzes the campaign messages of a two-player campaign: each input is a message received from
// the peer, checked and carried out by the campaign map view of a small campaign with the quest
// panel's controls. Messages come from outside: nothing in them may end the program or reach
// outside the campaign's areas and the panel's controls; a bad one is a protocol error.
#include "datagen.h"
#include "frontend/campaign_map_view.h"
#include "frontend/campaign_sync.h"
#include "image_writers.h"
#include "ui/ui_loader.h"
#include "ui_fuzz_world.h"

#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr int FUZZ_MAP_SIZE = 16;
CUIGameView* gView = nullptr;

void WriteText(const std::string& path, const std::string& text)
{
    WriteFuzzFile(path, text.data(), text.size());
}

// Areas 1 to 4 in the four quarters, flat ground, a quest in each of the first two.
void WriteCampaign()
{
    const std::filesystem::path folder = "data/campaigns/@fuzz";
    std::filesystem::create_directories(folder);
    std::vector<uint8_t> areas(FUZZ_MAP_SIZE * FUZZ_MAP_SIZE);
    std::vector<uint32_t> heights(areas.size(), 0xFF000010u);
    for (int y = 0; y < FUZZ_MAP_SIZE; ++y)
    {
        for (int x = 0; x < FUZZ_MAP_SIZE; ++x)
        {
            areas[size_t(y) * FUZZ_MAP_SIZE + x] =
                uint8_t(1 + (x >= FUZZ_MAP_SIZE / 2) + 2 * (y >= FUZZ_MAP_SIZE / 2));
        }
    }
    WriteText((folder / "areas.pcx").string(),
              EncodePcx(FUZZ_MAP_SIZE, FUZZ_MAP_SIZE, areas, std::vector<uint32_t>(256)));
    WriteText((folder / "heights.tga").string(),
              EncodeTga(FUZZ_MAP_SIZE, FUZZ_MAP_SIZE, heights, false));
    WriteText((folder / "map.tga").string(),
              EncodeTga(FUZZ_MAP_SIZE, FUZZ_MAP_SIZE, heights, false));
    WriteText((folder / "quest1.txt").string(), "[CAMP]\nSTRING IDS_C\nAREA 1\n"
                                                "[FORD]\nSTRING IDS_F\nAREA 2\nBATTLE ford\n");
    WriteText((folder / "VARIABLES.TXT").string(), "");
}

void WriteScreens()
{
    // The popups the loader requires.
    WriteText("data/ui/popup_getstring.txt",
              "[GETSTRING]\nTYPE OBJECT\nLEVEL 12\n[GETSTRINGEDITBOX]\nTYPE EDITBOX\n"
              "[GETSTRINGOK]\nTYPE BUTTON\n[GETSTRINGCANCEL]\nTYPE BUTTON\n");
    WriteText("data/ui/popup_error.txt",
              "[ERROR]\nTYPE OBJECT\nLEVEL 14\n[ERRORTEXT]\nTYPE TEXT\n");
    WriteText("data/ui/popup_disconnect.txt",
              "[DISCONNECT]\nTYPE OBJECT\nLEVEL 15\n[DISCONNECTOK]\nTYPE BUTTON\n");
    WriteText("data/ui/gameview.txt", "[GAMEVIEW]\nTYPE GAMEVIEW\nLEVEL 0\n");
    const std::string button = "TYPE BUTTON\nX 10\nY 10\nWIDTH 40\nHEIGHT 40\n";
    WriteText("data/ui/questtextdisplay.txt",
              "[QUESTTEXTDISPLAY]\nTYPE OBJECT\nLEVEL 5\nHANDLER QUESTHANDLER\n"
              "[QUESTTEXTBOX]\nTYPE TEXT\nX 10\nY 10\nWIDTH 200\nHEIGHT 100\n"
              "[QUESTTEXTQUIT]\n" +
                  button + "[QUESTTEXTGO]\n" + button + "[QUESTTEXTNEXTBUTTON]\n" + button +
                  "[QUESTTEXTPREVBUTTON]\n" + button);
    WriteText("data/ui/skirmishscenario.txt",
              "[SKIRMISHSCENARIO]\nTYPE OBJECT\nLEVEL 6\nHANDLER QUESTHANDLER\n"
              "[SKIRMISHSCENARIOEASY]\n" +
                  button + "[SKIRMISHSCENARIOMEDIUM]\n" + button + "[SKIRMISHSCENARIOHARD]\n" +
                  button + "[SKIRMISHSCENARIOLOAD]\n" + button);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    MakeUIFuzzWorld();
    WriteCampaign();
    WriteScreens();
    RegisterGameViewMaker();
    RegisterUIHandler("QUESTHANDLER", QuestHandler);
    TUILoadContext context{};
    LoadUI(&context, UI_FOLDER);
    gView = FindGameView();
    if (gView == nullptr || !gView->LoadCampaign("@fuzz"))
    {
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const s32 length =
        size > GAMEVIEW_MESSAGE_BUFFER_SIZE ? s32(GAMEVIEW_MESSAGE_BUFFER_SIZE) : s32(size);
    RunFuzzBody(
        [&]()
        {
            char problem[CAMPAIGN_SYNC_PROBLEM_SIZE];
            gView->HandleCampaignMessage(data, length, problem, sizeof(problem));
            gView->Update(true, true);
        });
    return 0;
}
