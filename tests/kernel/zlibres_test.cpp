// Compressed blobs: the buffer bound of packing, round trips, and the refusal of bad blobs.
#include "common/test_support.h"
#include "kernel/zlibres.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The size of the army record sent whole to the peer.
constexpr u32 ARMY_RECORD_SIZE = 37156;

// Builds the same bytes on each run from a fixed seed. Every seventh byte is noise and the rest
// stay equal over stretches of 64, so the data shrinks when packed but is not trivial. The value i
// / 64 wraps round to 0 at byte 16384.
std::vector<u8> Record(u32 size)
{
    std::vector<u8> bytes(size);
    u32 seed = 12345;
    for (u32 i = 0; i < size; ++i)
    {
        // The unsigned product wraps at 32 bits, which is well defined. The output is taken from
        // bit 16 upwards because the low bits of such a generator repeat after short periods.
        seed = seed * 214013 + 2531011;
        bytes[i] = (i % 7 == 0) ? static_cast<u8>(seed >> 16) : static_cast<u8>(i / 64);
    }
    return bytes;
}

std::vector<u8> Pack(const std::vector<u8>& raw)
{
    // Twice the size plus 32 stays above the bound that CompressResource asserts, even for an
    // empty record: 32 against 0 + 12 + 4 = 16.
    std::vector<u8> blob(raw.size() * 2 + 32);
    u32 size = CompressResource(raw.data(), static_cast<u32>(raw.size()), blob.data(),
                                static_cast<u32>(blob.size()), BLOB_DEFAULT_LEVEL);
    // Cut to the bytes really written, because the tests pass blob.size() on as the size of the
    // packed data.
    blob.resize(size);
    return blob;
}

TEST(CompressedBlob, ArmyRecordRoundTrip)
{
    std::vector<u8> raw = Record(ARMY_RECORD_SIZE);
    std::vector<u8> blob(ARMY_RECORD_SIZE * 2);
    u32 size = CompressResource(raw.data(), ARMY_RECORD_SIZE, blob.data(),
                                static_cast<u32>(blob.size()), BLOB_DEFAULT_LEVEL);
    ASSERT_GT(size, BLOB_HEADER_SIZE);
    EXPECT_LT(size, ARMY_RECORD_SIZE);
    // 37156 is 0x9124, so the first four bytes are 24 91 00 00.
    EXPECT_EQ(blob[0], ARMY_RECORD_SIZE & 0xFF) << "the raw size is stored little-endian";
    EXPECT_EQ(blob[1], ARMY_RECORD_SIZE >> 8);
    EXPECT_EQ(blob[2], 0);
    EXPECT_EQ(blob[4], 0x78) << "a zlib stream follows the size";
    EXPECT_EQ(BlobRawSize(blob.data(), size), ARMY_RECORD_SIZE);

    std::vector<u8> back(ARMY_RECORD_SIZE);
    EXPECT_EQ(DecompressResource(blob.data(), size, back.data(), ARMY_RECORD_SIZE), eBlobOK);
    EXPECT_EQ(back, raw);
}

TEST(CompressedBlob, EmptyRecordRoundTrip)
{
    std::vector<u8> blob = Pack({});
    // The record has no bytes, so the output capacity is 0. This variable just supplies a valid
    // address to pass.
    u8 untouched = 0;
    EXPECT_EQ(DecompressResource(blob.data(), static_cast<u32>(blob.size()), &untouched, 0),
              eBlobOK);
}

TEST(CompressedBlobDeathTest, OutputBufferMustExceedTheBound)
{
    std::vector<u8> raw = Record(ARMY_RECORD_SIZE);
    // The bound is 37156 * 1.1 + 12 + 4 = 40887.6, so 40888 is the smallest size accepted and
    // 40887 stops the program.
    std::vector<u8> blob(40888);
    EXPECT_GT(CompressResource(raw.data(), ARMY_RECORD_SIZE, blob.data(), 40888, 6), 4u);
    // The expected text contains brackets, a star and plus signs, which a regular expression would
    // take as operators, so it is matched literally.
    EXPECT_DEATH(CompressResource(raw.data(), ARMY_RECORD_SIZE, blob.data(), 40887, 6),
                 test::LiteralRegex("outputBufferSize > rawDataSize * 1.1 + 12 + sizeof(u4)"));
    std::vector<u8> small = Record(100);
    // Here the bound comes to 126, and a buffer of exactly that size is refused because it must be
    // larger than the bound.
    EXPECT_DEATH(CompressResource(small.data(), 100, blob.data(), 126, 6), "rawDataSize");
}

TEST(CompressedBlob, BadBlobsAreReportedAndNothingIsExpandedPastTheBuffer)
{
    std::vector<u8> raw = Record(1000);
    std::vector<u8> blob = Pack(raw);
    u32 size = static_cast<u32>(blob.size());

    std::vector<u8> tooSmall(999, 0xEE);
    // The stored raw size of 1000 is compared with the capacity of 999 first, so the fill of 0xEE
    // stays whole.
    EXPECT_EQ(DecompressResource(blob.data(), size, tooSmall.data(), 999), eBlobTooLarge);
    EXPECT_EQ(tooSmall, std::vector<u8>(999, 0xEE)) << "refused before any data is expanded";

    std::vector<u8> out(2000);
    // Three bytes cannot hold the four-byte size. Five bytes off the end take away the zlib
    // checksum and one byte before it, so the stream cannot finish.
    EXPECT_EQ(DecompressResource(blob.data(), 3, out.data(), 2000), eBlobTooShort);
    EXPECT_EQ(DecompressResource(blob.data(), size - 5, out.data(), 2000), eBlobCorrupt);

    std::vector<u8> damaged = blob;
    damaged[size / 2] ^= 0x5A;
    EXPECT_EQ(DecompressResource(damaged.data(), size, out.data(), 2000), eBlobCorrupt);

    std::vector<u8> understated = blob;
    // The stream still yields 1000 bytes while the header claims 999. The output has room for
    // 2000, so the refusal comes from the mismatch and not from lack of space.
    understated[0] = static_cast<u8>(999 & 0xFF);
    understated[1] = static_cast<u8>(999 >> 8);
    EXPECT_EQ(DecompressResource(understated.data(), size, out.data(), 2000), eBlobCorrupt);

    std::vector<u8> overstated = blob;
    // The low byte is enough here: 1000 is 0x03E8 and 1001 is 0x03E9, with the same high byte.
    overstated[0] = static_cast<u8>(1001 & 0xFF);
    EXPECT_EQ(DecompressResource(overstated.data(), size, out.data(), 2000), eBlobCorrupt);
    EXPECT_STRNE(BlobResultText(eBlobCorrupt), BlobResultText(eBlobTooLarge));
}
} // namespace
