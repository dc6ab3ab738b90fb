// Fuzzes the reader of the UI's colours file ("SYSTEM\UIDEFAULTS.TXT") on the UI manager of the
// UI fuzz world: a colour whose key the file does not hold keeps the value it had.
#include "ui_fuzz_world.h"

#include <cctype>
#include <cstdlib>
#include <string>

namespace
{
constexpr u32 UNREAD_COLOUR = 0x12345678u;
const char* const COLOUR_KEYS[] = {"tooltipcolour", "battlemessagecolour", "deploymessagecolour",
                                   "uimessagecolour"};
std::string gFile;

std::string Lower(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    for (char& c : text)
    {
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    return text;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gFile = MakeUIFuzzWorld() + "/system/UIDEFAULTS.TXT";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WriteFuzzFile(gFile, data, size);
    u32* colours[] = {&gUIManager->mTooltipColour, &gUIManager->mBattleMessageColour,
                      &gUIManager->mDeployMessageColour, &gUIManager->mUIMessageColour};
    for (u32* colour : colours)
    {
        *colour = UNREAD_COLOUR;
    }
    if (!RunFuzzBody([]() { gUIManager->ReadDefaults(); }))
    {
        return 0;
    }
    const std::string text = Lower(data, size);
    for (size_t i = 0; i < 4; ++i)
    {
        if (*colours[i] != UNREAD_COLOUR && text.find(COLOUR_KEYS[i]) == std::string::npos)
        {
            abort();
        }
    }
    return 0;
}
