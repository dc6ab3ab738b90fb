// Fuzzes the string-store file reader with arbitrary file bytes, then looks up every tag it
// stored and one it did not, and unloads the set.
#include "fuzz_support.h"
#include "kernel/string_store.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CStringStore store("no folder of texts");
    RunFuzzBody(
        [&]()
        {
            store.LoadText("fuzz\\Text0.txt", STRING_SET_CAMPAIGN, data, static_cast<u32>(size));
            KernelArray<TStringEntry>& entries = *store.mSets[0].mEntries;
            for (u32 i = 0; i < entries.NumElements(); ++i)
            {
                std::string tag = entries[i].mTag;
                store.GetString(tag.c_str());
            }
            store.GetString("IDS_NOT_THERE");
            store.Unload(STRING_SET_CAMPAIGN);
        });
    return 0;
}
