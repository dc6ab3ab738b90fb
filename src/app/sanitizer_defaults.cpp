// What the sanitizers of a sanitizer build need to know about the GL driver, linked into the
// program and into every test program (not into the app library, which nothing would pull it
// from). Memory that the driver keeps past its own shut-down (Mesa's EGL and GLX, which SDL loads
// for every OpenGL window) is the driver's, not the game's: the leak checker leaves it out. The
// driver stays loaded, so that the leak checker still knows whose memory it is at exit. The
// font library keeps what it reads of its configuration files for the whole process.
#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libEGL_mesa\nleak:libSDL2\nleak:libGLX_mesa\nleak:libfontconfig\n";
}

// The fast unwinder for every allocation and free: the slow one walks the unwind tables of each
// frame and makes the sanitizer builds several times slower (minutes to start the program). The
// driver's allocations are still suppressed by the library of their caller.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=1";
}

namespace
{
struct TPinnedDrivers
{
    TPinnedDrivers() { dlopen("libEGL_mesa.so.0", RTLD_LAZY | RTLD_LOCAL); }
} gPinnedDrivers;
} // namespace
#endif
