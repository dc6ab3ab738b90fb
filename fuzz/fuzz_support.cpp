// The fuzzers' end hook for assertions and fatal errors.
#include "fuzz_support.h"

#include "kernel/report.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

// Memory that the font library and the GL driver keep for the whole process is theirs, not a
// finding (the same list the test programs use).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libEGL_mesa\nleak:libSDL2\nleak:libGLX_mesa\nleak:libfontconfig\n";
}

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

std::string MakeFuzzFolder()
{
    const std::filesystem::path temporary = std::filesystem::temp_directory_path();
    std::string pattern = (temporary / "vandre-fuzz-XXXXXX").string();
    return mkdtemp(pattern.data()) != nullptr ? pattern : temporary.string();
}

bool WriteFuzzFile(const std::string& path, const void* data, size_t size)
{
    FILE* out = ::fopen(path.c_str(), "wb");
    if (out == nullptr)
    {
        return false;
    }
    const bool written = fwrite(data, 1, size, out) == size;
    return fclose(out) == 0 && written;
}
