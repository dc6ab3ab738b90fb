// Fuzzes the UI definition file reader: each input is the one file of "data\ui", loaded into
// the screens of a UI manager on the null render device, checked and shown; the screens are
// taken down again after every input.
#include "ui/ui_loader.h"
#include "ui_fuzz_world.h"

#include <string>

namespace
{
std::string gFile;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gFile = MakeUIFuzzWorld() + "/data/ui/input.txt";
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
