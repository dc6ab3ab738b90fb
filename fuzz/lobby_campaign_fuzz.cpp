// Fuzzes the reader of the lobby's campaign messages on the channel: each input is one message;
// a message that is taken has a known sub-type and, where it names a campaign, a bounded folder
// name that cannot lead out of the campaign folder.
#include "fuzz_support.h"
#include "lobby/lobby_messages.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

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
            u32 subType = 0;
            char name[LOBBY_CAMPAIGN_NAME_SIZE];
            if (ReadCampaignMessage(data, u32(size), &subType, name) != eLobbyReadOk)
            {
                return;
            }
            const size_t length = strnlen(name, LOBBY_CAMPAIGN_NAME_SIZE);
            if (subType >= eCampaignSubTypeCount || length == LOBBY_CAMPAIGN_NAME_SIZE ||
                (CampaignSubTypeHasName(subType) &&
                 (strchr(name, '/') != nullptr || strchr(name, '\\') != nullptr ||
                  strstr(name, "..") != nullptr)))
            {
                abort();
            }
        });
    return 0;
}
