// Fuzzes the news page reader with arbitrary page texts (pages come from the online service or
// any server a page links to), then paints the page and clicks over it. The first byte picks a
// picture for the page's first image, decoded from the rest: nothing in a page may end the
// program.
#include "app/slim_page.h"
#include "fuzz_support.h"

#include <cstdlib>
#include <vector>

namespace
{
TSlimOpenLinkHook gIgnoreLinks = [](const char*) {};
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzing();
    gSlimOpenLinkHook = gIgnoreLinks;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
    {
        return 0;
    }
    static std::vector<u32> pixels(size_t(SLIM_PANEL_WIDTH) * SLIM_PANEL_HEIGHT);
    bool clean = RunFuzzBody(
        [&]()
        {
            CSlimPage page(nullptr);
            page.Parse(reinterpret_cast<const char*>(data + 1), u32(size - 1));
            if ((data[0] & 1) != 0 && page.mImages != nullptr)
            {
                page.TakePicture(page.mImages->mSerial, data + 1, u32(size - 1));
            }
            HDC dc = CreateMemoryDC(pixels.data(), SLIM_PANEL_WIDTH, SLIM_PANEL_HEIGHT,
                                    SLIM_PANEL_WIDTH * 4);
            page.Paint(dc);
            DeleteMemoryDC(dc);
            page.Click(data[0], data[0] * 2, false);
        });
    if (!clean)
    {
        abort();
    }
    return 0;
}
