// The GL storage of a dynamic vertex or index buffer: a ring of regions, so that a discarding
// lock never makes the driver allocate (and clear) new storage.
//
// Direct3D lets a dynamic buffer be locked with D3DLOCK_DISCARD while the GPU may still read
// what was drawn from it, and then with D3DLOCK_NOOVERWRITE for the parts no pending draw
// reads. Here the GL buffer holds several copies of the Direct3D buffer (RING_BYTES' worth,
// from MIN_RING_COPIES to MAX_RING_COPIES of them): the Direct3D buffer is mapped onto one
// region of it, which starts where the previous region's writes ended. A
// discard moves the mapping to a new region, so the writes that follow touch no byte a pending
// draw reads and go in unsynchronised; a write without either flag goes in place through the
// driver, which waits for the reads it overlaps. Draws read the region through the offset
// Base() gives.
//
// When the next region would run past the end, the ring wraps to its start. Fences placed as
// the regions move on (about every quarter of the ring) tell when the GPU has finished the
// draws that read a stretch of the previous lap; a new region waits for the oldest fence past
// what it overwrites, which the GPU has normally passed long before. That takes a ring that
// holds more than the draws the GPU may still have before it: a buffer that is discarded and
// written many times a frame (the squads' streams write several megabytes a frame) laps a ring
// of a few copies within one frame, and each new region would then wait for the GPU to catch up
// with draws made moments before (on a software rasteriser, with a fence's flush each time).
// RING_BYTES holds such a buffer's writes of more than a frame; small buffers keep at most
// MAX_RING_COPIES copies.
#pragma once

#include "platform/types.h"

#include <epoxy/gl.h>

#include <deque>

class CGLBufferRing
{
public:
    // Copies of the Direct3D buffer the ring holds: as many as fill RING_BYTES, within these.
    static constexpr u32 MIN_RING_COPIES = 4;
    static constexpr u32 MAX_RING_COPIES = 64;
    static constexpr u64 RING_BYTES = 32u << 20;
    // Regions start on this many bytes (a multiple of every element size).
    static constexpr u32 REGION_ALIGNMENT = 256;
    // Fences per lap of the ring.
    static constexpr u32 FENCES_A_LAP = 4;

    // What the writes since the last upload may overlap.
    enum eWrite
    {
        eWriteDiscarded,   // anything: the buffer was discarded, a fresh region takes them
        eWriteNoOverwrite, // nothing a pending draw reads
        eWriteInPlace,     // possibly what a pending draw reads
    };

    // Allocates the ring for a Direct3D buffer of length bytes in the buffer bound to binding
    // and uploads the whole memory into its first region. The bytes it allocated.
    u64 Create(GLenum binding, const u8* memory, u32 length);
    // Uploads bytes [begin, end) of the Direct3D buffer's memory, with the buffer bound to
    // binding. The times it waited for the GPU's reads of what it reuses.
    u32 Write(GLenum binding, const u8* memory, u32 begin, u32 end, eWrite kind);
    // Where the current region starts in the GL buffer.
    u32 Base() const { return u32(mBase); }
    // Deletes the fences (with the context still alive) or forgets them.
    void Release(bool contextAlive);

private:
    // Moves to a new region and makes sure no pending draw reads it.
    void NextRegion();
    // Waits until the GPU has done every draw that reads below the absolute position.
    void WaitForReadsBelow(u64 position);
    void Fence();
    void Copy(GLenum binding, const u8* memory, u32 begin, u32 end, bool unsynchronised);

    struct TFence
    {
        GLsync sync;
        u64 position; // every draw before the fence reads below this absolute position
    };

    u64 mLength = 0;
    u64 mSize = 0;
    // The current region: its start in the GL buffer and the bytes written into it.
    u64 mBase = 0;
    u64 mExtent = 0;
    // The absolute position of the GL buffer's start: laps so far times its size.
    u64 mLapStart = 0;
    u64 mLastFence = 0;
    // Every draw that reads below this absolute position is done (the last fence waited for).
    u64 mPassed = 0;
    u32 mWaits = 0;
    std::deque<TFence> mFences;
};
