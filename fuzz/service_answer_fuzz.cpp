// Fuzzes the readers of the online service's answers: each input is an answer body, read as a
// login answer, a lobby list and a ping or logout status, as the lobby reads them (the body is
// bounded by its length and need not be terminated).
#include "fuzz_support.h"
#include "lobby/online_service.h"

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
    // The body as the web queue hands it over: exactly its bytes, no spare room.
    char* body = static_cast<char*>(malloc(size == 0 ? 1 : size));
    memcpy(body, data, size);
    RunFuzzBody(
        [&]()
        {
            const u32 length = u32(size);
            ReadLoginAnswer(size == 0 ? nullptr : body, length);
            ReadServiceStatus(body, length);
            KernelArray<u32> list;
            ReadLobbyList(body, length, 0x0100007F, &list);
            for (u32 i = 0; i < list.NumElements(); ++i)
            {
                char dotted[16];
                FormatIPv4(list[i], dotted);
            }
        });
    free(body);
    return 0;
}
