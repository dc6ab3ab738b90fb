// Fuzzes the UI definition file reader: each input is the one file of "data\ui", loaded into
// the screens of a UI manager on the null render device, checked and shown; the screens are
// taken down again after every input.
#include "datagen.h"
#include "engine/device.h"
#include "engine/texture_cache.h"
#include "fuzz_support.h"
#include "kernel/shell_state.h"
#include "kernel/string_store.h"
#include "platform/d3d9/d3d9_control.h"
#include "ui/ui_loader.h"
#include "ui/ui_manager.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string gFile;

void WriteText(const std::string& path, const std::string& text)
{
    WriteFuzzFile(path, text.data(), text.size());
}

// Deletes every screen and forgets what pointed into them.
void TakeDownScreens()
{
    for (TUILevel& level : gUIManager->mLevels)
    {
        level.screen = nullptr;
    }
    while (gUIManager->mScreens != nullptr)
    {
        TUIScreen* next = gUIManager->mScreens->next;
        delete gUIManager->mScreens->root;
        delete gUIManager->mScreens;
        gUIManager->mScreens = next;
    }
    gUIManager->mFocus = nullptr;
    gUIManager->mHover = nullptr;
    gUIManager->mPadSelection = nullptr;
    gUIManager->mTransition = UI_NO_TRANSITION;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzing();
    char pattern[] = "/tmp/vandre-fuzz-ui-XXXXXX";
    const std::string root = mkdtemp(pattern);
    for (const char* folder : {"/system", "/data", "/data/ui", "/data/text"})
    {
        mkdir((root + folder).c_str(), 0700);
    }
    WriteText(root + "/system/font.txt", "[DEFAULT]\nNAME DejaVu Sans\nHEIGHT 16\nALIASED\n");
    WriteText(root + "/system/UIDEFAULTS.TXT", "TOOLTIPCOLOUR ffddee99\n");
    // The cursor model the UI manager loads.
    GenerateCursorModel(TDataGenContext{root, root});
    gFile = root + "/data/ui/input.txt";
    if (chdir(root.c_str()) != 0)
    {
        abort();
    }
    gScreenWidth = 1024;
    gScreenHeight = 768;
    D3D9SetConfig(D3D9DefaultConfig(eD3D9AdapterNull));
    gDeviceReleaseWaitMs = 0;
    InitVoxtar();
    TDeviceParams params{};
    params.width = 1024;
    params.height = 768;
    params.bitsPerPixel = 32;
    params.windowed = 1;
    new CVDevice(params);
    gStringStore = new CStringStore("data\\text");
    gUIManager = new CUIManager();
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
    while (gVoxtarTexCachePathStack->NumElements() > 0)
    {
        PopTexturePath();
    }
    TakeDownScreens();
    return 0;
}
