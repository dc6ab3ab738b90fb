// Fuzzes the UI definition file reader: each input is one file of "data\ui" beside the popups
// every set of UI files holds, loaded into the screens of a UI manager on the null render
// device, checked and shown; the screens are taken down again after every input.
#include "ui/ui_loader.h"
#include "ui_fuzz_world.h"

#include <string>

namespace
{
std::string gFile;

// The popup controls the loader requires, one screen a file.
constexpr const char* POPUP_FILES[][2] = {
    {"popup_getstring.txt", "[GETSTRING]\nTYPE OBJECT\nLEVEL 12\n[GETSTRINGEDITBOX]\n"
                            "TYPE EDITBOX\n[GETSTRINGOK]\nTYPE BUTTON\n[GETSTRINGCANCEL]\n"
                            "TYPE BUTTON\n"},
    {"popup_error.txt", "[ERROR]\nTYPE OBJECT\nLEVEL 14\n[ERRORTEXT]\nTYPE TEXT\n"},
    {"popup_disconnect.txt", "[DISCONNECT]\nTYPE OBJECT\nLEVEL 15\n[DISCONNECTOK]\n"
                             "TYPE BUTTON\n"},
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string folder = MakeUIFuzzWorld() + "/data/ui/";
    for (const auto& file : POPUP_FILES)
    {
        const std::string text = file[1];
        WriteFuzzFile(folder + file[0], text.data(), text.size());
    }
    gFile = folder + "input.txt";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WriteFuzzFile(gFile, data, size);
    RunFuzzBody(
        []()
        {
            TUILoadContext context{};
            LoadUI(&context, UI_FOLDER);
        });
    TakeDownUIScreens();
    return 0;
}
