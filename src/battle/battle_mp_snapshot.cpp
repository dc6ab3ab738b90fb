// The lock-step layer's snapshots for the out-of-sync check: with the MP_TEST tweak set, after
// every model tick an image of both sides' squads goes to the own model's check and, compressed
// in pieces, to the peer's; a snapshot from the peer is expanded and checked against the own.
#include "battle/battle_mp.h"

#include "battle/battle_squad_slot.h"
#include "battle/combat.h"
#include "battle/out_of_sync.h"
#include "kernel/report.h"
#include "kernel/tweak.h"
#include "kernel/zlibres.h"

#include <cstring>

static_assert(MP_CHUNK_BUFFER_SIZE == SNAPSHOT_IMAGE_SIZE + 256);
static_assert(MP_SNAPSHOT_CAPACITY == 2 * SNAPSHOT_IMAGE_SIZE);

namespace
{
// The program-wide buffers of a snapshot: the image, and the blob going out or coming in.
u8* SnapshotBuffer()
{
    static std::unique_ptr<u8[]> buffer(new u8[MP_SNAPSHOT_CAPACITY]);
    return buffer.get();
}

u8* SnapshotImage()
{
    static std::unique_ptr<u8[]> image(new u8[SNAPSHOT_IMAGE_SIZE]);
    return image.get();
}
} // namespace

void CBattleMP::BuildSnapshot(u8* image, u32 modelTick)
{
    u8* record = image;
    for (u32 side = 0; side < MP_SIDES; ++side)
    {
        for (u32 i = 0; i < MP_SQUAD_SLOTS; ++i, record += SNAPSHOT_SQUAD_BYTES)
        {
            const SBattleSquadSlot* slot = mView->MPSlot(side, i);
            const bool used = slot != nullptr && slot->mInUse && slot->squad != nullptr;
            WriteSnapshotSquad(*mCombat, used ? slot->squad : nullptr, record);
        }
    }
    memcpy(record, &modelTick, sizeof(modelTick));
}

void CBattleMP::SendSquadSnapshot(u32 modelTick)
{
    if (gTweaks[eTweakMP_TEST] == 0 || mCombat == nullptr)
    {
        return;
    }
    u8* image = SnapshotImage();
    BuildSnapshot(image, modelTick);
    mCombat->CheckSyncSquadData(modelTick, image);
    const u32 size = CompressResource(image, SNAPSHOT_IMAGE_SIZE, SnapshotBuffer(),
                                      MP_SNAPSHOT_CAPACITY, BLOB_DEFAULT_LEVEL);
    if (size > MP_CHUNK_BUFFER_SIZE)
    {
        LogWarning(
            "A snapshot of tick %u packs into %u bytes, more than the peer collects; not sent",
            modelTick, size);
        return;
    }
    SendBlob(SnapshotBuffer(), size, LOCKSTEP_SNAPSHOT_PIECE, LOCKSTEP_SNAPSHOT_LAST_PIECE);
}

bool CBattleMP::ReceiveSnapshot()
{
    const u32 blobSize = mChunkFill;
    mChunkFill = 0;
    const u32 announced = BlobRawSize(mChunkBuffer.get(), blobSize);
    if (announced != SNAPSHOT_IMAGE_SIZE)
    {
        return ProtocolError("a snapshot blob announcing bytes", announced);
    }
    u8* image = SnapshotImage();
    const eBlobResult result =
        DecompressResource(mChunkBuffer.get(), blobSize, image, SNAPSHOT_IMAGE_SIZE);
    if (result != eBlobOK)
    {
        LogWarning("The peer's snapshot blob is bad: %s", BlobResultText(result));
        return ProtocolError("a snapshot blob of bytes", blobSize);
    }
    if (mCombat != nullptr)
    {
        mCombat->CheckSyncSquadData(SnapshotImageTick(image), image);
    }
    return true;
}
