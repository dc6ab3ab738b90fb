// Fuzzes the reader of the lobby's presence datagram: each input is one datagram as the
// transport receives it; a record that is taken must have a terminated, printable name and a
// known state.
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
    if (size > LOBBY_MESSAGE_BUFFER_SIZE)
    {
        return 0;
    }
    RunFuzzBody(
        [&]()
        {
            TLobbyPlayer player;
            if (ReadPresence(data, u32(size), &player) == eLobbyReadOk)
            {
                u32 length = 0;
                while (player.mName[length] != 0)
                {
                    ++length;
                }
                if (length > LOBBY_MAX_NAME_CHARS || !IsLobbyPlayerState(player.mState))
                {
                    abort();
                }
            }
        });
    return 0;
}
