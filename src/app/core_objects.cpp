// Creation and deletion of the core objects, and the loading pump.
#include "app/core_objects.h"

#include "app/developer_tools.h"
#include "app/install_id.h"
#include "app/main_window.h"
#include "app/options.h"
#include "app/user_folder.h"
#include "battle/battle_map.h"
#include "kernel/shell_state.h"
#include "kernel/sound.h"
#include "kernel/string_store.h"
#include "lobby/online_service.h"
#include "net/gmessage.h"
#include "scenery/lighting.h"
#include "scenery/ui_ticks.h"
#include "ui/ui_manager.h"

namespace
{
// Creates and deletes the long-lived core objects and wires lower layers to the application
// through function-pointer hooks. InitCoreObjects installs hooks that read gUIManager and
// gMainWindow only when they are called, so they can be set before either exists; until there is a
// UI manager, its hooks answer zero or false. LoadingPump likewise skips the sound or message
// object while it is null. FreeCoreObjects releases the string store and the options but leaves
// the hooks installed.
HWND StringErrorOwner()
{
    return gMainWindow;
}

// The battle map's water moves with the UI manager's ticks.
u32 UITickTime()
{
    return gUIManager != nullptr ? gUIManager->mLastTickTime : 0;
}

// The grass sways with the UI manager's tick counter and the blood ages with its ticks.
u32 UITickCounter()
{
    return gUIManager != nullptr ? gUIManager->mTickCount : 0;
}

bool UITicked()
{
    return gUIManager != nullptr && gUIManager->mTicked != 0;
}
} // namespace

void LoadingPump()
{
    if (gSound != nullptr)
    {
        gSound->Update();
    }
    if (gGMessage != nullptr)
    {
        gGMessage->Update();
    }
}

void InitCoreObjects()
{
    gOptions = new COptions();
    LoadSerialString();
    // Runs after LoadSerialString, because it passes on gSerialString as it stands at this moment.
    SetServiceSerial(gSerialString);
    char onlineUserPath[MAX_PATH];
    GetUserFilePath(ONLINE_USER_FILE, onlineUserPath);
    LoadOnlineSettings(&gOnlineSettings, ONLINE_SYSTEM_FILE, onlineUserPath);
    ResetKeyTable();
    gLoadingPump = LoadingPump;
    gDebugLogHook = FillDebugConsoleList;
    gConsoleScreenHook = ShowDebugConsole;
    InstallMapLighting();
    gMapTickTimeHook = UITickTime;
    gUITickCountHook = UITickCounter;
    gUITickedHook = UITicked;
    gStringErrorOwnerHook = StringErrorOwner;
    // The owner-window hook is set before the store is constructed, so it is already in place
    // during the constructor.
    gStringStore = new CStringStore(CORE_STRINGS_FOLDER);
    if (gDebugMode)
    {
        gStringStore->WriteDuplicates(CORE_STRINGS_REPORT);
    }
}

void FreeCoreObjects()
{
    if (gStringStore != nullptr)
    {
        delete gStringStore;
        // Clearing the pointer makes a second call skip this step.
        gStringStore = nullptr;
    }
    if (gOptions != nullptr)
    {
        gOptions->Save();
        delete gOptions;
        gOptions = nullptr;
    }
}
