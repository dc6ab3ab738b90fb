// Fuzzes the font table reader ("system\font.txt"): each chunk makes a GDI font and a D3DX font
// of a fontconfig face on a render device of the null adapter. Every font it keeps is found by
// its name and measures a text.
#include "fuzz_device.h"
#include "fuzz_support.h"
#include "kernel/shell_state.h"
#include "kernel/wide_string.h"
#include "ui/font_manager.h"

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr u32 FUZZ_DEVICE_EDGE = 64;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzing();
    const std::string root = MakeFuzzFolder();
    mkdir((root + "/system").c_str(), 0700);
    if (chdir(root.c_str()) != 0)
    {
        abort();
    }
    gScreenWidth = 1024;
    gScreenHeight = 768;
    MakeFuzzDevice(D3D9DefaultConfig(eD3D9AdapterNull), FUZZ_DEVICE_EDGE, FUZZ_DEVICE_EDGE);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WriteFuzzFile("system/font.txt", data, size);
    RunFuzzBody(
        []()
        {
            CFontManager fonts("system\\font.txt");
            const CWideString text("Vandre");
            for (u32 i = 0; i < fonts.mFonts.NumElements(); ++i)
            {
                const s32 found = fonts.FindFont(fonts.mFonts[i].mIdName);
                if (found < 0 || u32(found) > i)
                {
                    abort();
                }
                s32 width = 0;
                s32 height = 0;
                fonts.MeasureText(s32(i), &text, nullptr, &width, &height);
            }
        });
    return 0;
}
