// The executable's entry: the program takes no command-line arguments and runs WinMain. The
// termination signals are routed to the window first thing, and reports written before the
// per-user folder is known go to "error.log" in the working folder; message boxes shown without
// a display are logged there too.
#include "app/user_folder.h"
#include "app/win_main.h"
#include "platform/win32/win32.h"

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>

// Memory that the GL driver keeps past its own shut-down is the driver's, not the game's: the
// leak checker of a sanitizer build leaves it out. The driver stays loaded, so that the leak
// checker still knows whose memory it is at exit.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libEGL_mesa\nleak:libSDL2\nleak:libGLX_mesa\n";
}

// The driver is built without frame pointers: only the full unwinder reaches its frames.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

namespace
{
struct TPinnedDrivers
{
    TPinnedDrivers() { dlopen("libEGL_mesa.so.0", RTLD_LAZY | RTLD_LOCAL); }
} gPinnedDrivers;
} // namespace
#endif

int main()
{
    RouteTerminationSignals();
    InstallErrorLogWriter();
    gMessageBoxLogHook = WriteErrorLog;
    char commandLine[] = "";
    return WinMain(nullptr, nullptr, commandLine, SW_SHOWDEFAULT);
}
