// Fuzzes the readers of the lobby's chat lines: each input is one lobby chat datagram or one
// campaign chat line of the channel (the first byte picks which); a line that is taken fits its
// buffer and is terminated.
#include "fuzz_support.h"
#include "lobby/lobby_messages.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > LOBBY_MESSAGE_BUFFER_SIZE + 1)
    {
        return 0;
    }
    const u32 id = (data[0] & 1) != 0 ? LOBBY_CAMPAIGN_CHAT_MESSAGE : LOBBY_CHAT_MESSAGE;
    RunFuzzBody(
        [&]()
        {
            constexpr u32 TEXT_UNITS = LOBBY_MESSAGE_BUFFER_SIZE / 2;
            char16_t text[TEXT_UNITS];
            if (ReadChatLine(id, data + 1, u32(size - 1), text, TEXT_UNITS) == eLobbyReadOk)
            {
                u32 length = 0;
                while (length < TEXT_UNITS && text[length] != 0)
                {
                    ++length;
                }
                if (length == TEXT_UNITS)
                {
                    abort();
                }
            }
        });
    return 0;
}
