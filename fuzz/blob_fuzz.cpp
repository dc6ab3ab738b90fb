// Fuzzes the blob expander with arbitrary blobs as a peer could send them, into a record-sized
// buffer, and checks that packing the input and expanding it gives the input back.
#include "fuzz_support.h"
#include "kernel/zlibres.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// The largest record the peer sends whole: the army record.
constexpr u32 RECORD_SIZE = 37156;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<u8> record(RECORD_SIZE);
    DecompressResource(data, static_cast<u32>(size), record.data(), RECORD_SIZE);

    u32 rawSize = size < RECORD_SIZE ? static_cast<u32>(size) : RECORD_SIZE;
    std::vector<u8> blob(rawSize * 2 + 32);
    u32 blobSize = CompressResource(data, rawSize, blob.data(), static_cast<u32>(blob.size()),
                                    BLOB_DEFAULT_LEVEL);
    std::vector<u8> back(rawSize);
    if (DecompressResource(blob.data(), blobSize, back.data(), rawSize) != eBlobOK ||
        (rawSize > 0 && memcmp(back.data(), data, rawSize) != 0))
    {
        abort();
    }
    return 0;
}
