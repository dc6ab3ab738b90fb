// The fuzzers' end hook for assertions and fatal errors.
#include "fuzz_support.h"

#include "kernel/report.h"

#include <cstdlib>

namespace
{
void EndReportedInput(const char*, const char*, int)
{
    throw TFuzzReportedEnd{};
}
} // namespace

void InitFuzzing()
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    gAssertEndHook = EndReportedInput;
}
