// The executable's entry: the program takes no command-line arguments and runs WinMain. The
// termination signals are routed to the window first thing, and reports written before the
// per-user folder is known go to "error.log" in the working folder; message boxes shown without
// a display are logged there too.
#include "app/user_folder.h"
#include "app/win_main.h"
#include "platform/win32/win32.h"

int main()
{
    RouteTerminationSignals();
    InstallErrorLogWriter();
    gMessageBoxLogHook = WriteErrorLog;
    char commandLine[] = "";
    return WinMain(nullptr, nullptr, commandLine, SW_SHOWDEFAULT);
}
