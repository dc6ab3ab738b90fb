// The world of the UI's fuzz targets, included by exactly one file of each: a working folder
// with the font table, the UI defaults, the string folder and the cursor model, the null render
// device, the string store and the UI manager, all made once per process; and the take-down of
// the screens an input made.
#pragma once

#include "datagen.h"
#include "engine/texture_cache.h"
#include "fuzz_device.h"
#include "fuzz_support.h"
#include "kernel/shell_state.h"
#include "kernel/string_store.h"
#include "ui/ui_manager.h"

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

// Makes the world; returns its folder (the working folder from now on).
inline std::string MakeUIFuzzWorld()
{
    InitFuzzing();
    const std::string root = MakeFuzzFolder();
    for (const char* folder : {"/system", "/data", "/data/ui", "/data/text"})
    {
        mkdir((root + folder).c_str(), 0700);
    }
    const std::string fonts = "[DEFAULT]\nNAME DejaVu Sans\nHEIGHT 16\nALIASED\n";
    const std::string defaults = "TOOLTIPCOLOUR ffddee99\n";
    WriteFuzzFile(root + "/system/font.txt", fonts.data(), fonts.size());
    WriteFuzzFile(root + "/system/UIDEFAULTS.TXT", defaults.data(), defaults.size());
    GenerateCursorModel(TDataGenContext{root, root});
    if (chdir(root.c_str()) != 0)
    {
        abort();
    }
    gScreenWidth = 1024;
    gScreenHeight = 768;
    MakeFuzzDevice(D3D9DefaultConfig(eD3D9AdapterNull), 1024, 768);
    gStringStore = new CStringStore("data\\text");
    gUIManager = new CUIManager();
    return root;
}

// Deletes every screen and forgets what pointed into them.
inline void TakeDownUIScreens()
{
    while (gVoxtarTexCachePathStack->NumElements() > 0)
    {
        PopTexturePath();
    }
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
