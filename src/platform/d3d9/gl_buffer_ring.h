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
// When the next region would run past the end, the ring wraps to its start, over storage that
// draws of earlier frames read. The context's frame fences (CGLFrameFences) tell which frames
// the GPU has finished; they are read at presents only, so a ring that holds more than the
// draws the GPU may still have before it (RING_BYTES hold a frame's writes of the squads'
// streams several times over) wraps without asking the driver anything. A ring that laps within
// one frame waits for every draw made so far, once a lap.
//
// Where the driver has buffer storage, the ring is mapped once, persistently and coherently,
// and unsynchronised writes are plain copies into that mapping. So a frame's writes make no
// call into the driver, which a driver that runs its work on a thread of its own (Mesa's
// glthread) would have to finish everything queued before it for.
#pragma once

#include "platform/types.h"

#include <epoxy/gl.h>

#include <deque>

// Uploads bytes from memory into the buffer bound to binding, from offset at, in pieces of at
// most GL_UPLOAD_PIECE_BYTES.
void UploadBufferBytes(GLenum binding, GLintptr at, const u8* memory, GLsizeiptr bytes);

// The fences that end a context's presented frames.
class CGLFrameFences
{
public:
    // The frame being drawn, counting from 1.
    u64 Frame() const { return mFrame; }
    // Every draw of the frames up to this one is done.
    u64 Finished() const { return mFinished; }
    // Ends the frame after its present: reads which earlier frames the GPU has finished
    // (without waiting) and fences this one.
    void EndFrame();
    // Waits until the GPU has done every draw of that frame, an earlier one. The waits so far.
    void WaitForFrame(u64 frame);
    // Waits until the GPU has done every draw made so far.
    void WaitForAll();
    u32 Waits() const { return mWaits; }
    // Deletes the fences (with the context still alive) or forgets them.
    void Release(bool contextAlive);

private:
    struct TFence
    {
        GLsync sync;
        u64 frame;
    };
    void Wait(GLsync sync);

    u64 mFrame = 1;
    u64 mFinished = 0;
    u32 mWaits = 0;
    std::deque<TFence> mFences;
};

class CGLBufferRing
{
public:
    // Copies of the Direct3D buffer the ring holds: as many as fill RING_BYTES, within these.
    static constexpr u32 MIN_RING_COPIES = 4;
    static constexpr u32 MAX_RING_COPIES = 64;
    static constexpr u64 RING_BYTES = 32u << 20;
    // Regions start on this many bytes (a multiple of every element size).
    static constexpr u32 REGION_ALIGNMENT = 256;

    // What the writes since the last upload may overlap.
    enum eWrite
    {
        eWriteDiscarded,   // anything: the buffer was discarded, a fresh region takes them
        eWriteNoOverwrite, // nothing a pending draw reads
        eWriteInPlace,     // possibly what a pending draw reads
    };

    // Allocates the ring for a Direct3D buffer of length bytes in the buffer bound to binding
    // and uploads the whole memory into its first region; the context's frames tell when the
    // GPU is done with what it reuses. The bytes it allocated.
    u64 Create(GLenum binding, const u8* memory, u32 length, CGLFrameFences* frames);
    // Uploads bytes [begin, end) of the Direct3D buffer's memory, with the buffer bound to
    // binding. The times it waited for the GPU's reads of what it reuses.
    u32 Write(GLenum binding, const u8* memory, u32 begin, u32 end, eWrite kind);
    // Where the current region starts in the GL buffer.
    u32 Base() const { return u32(mBase); }

private:
    // Moves to a new region and makes sure no pending draw reads it.
    void NextRegion();
    // Waits until the GPU has done every draw that reads below the absolute position.
    void WaitForReadsBelow(u64 position);
    void Copy(GLenum binding, const u8* memory, u32 begin, u32 end, bool unsynchronised);

    // Every draw of the ring below this absolute position was made in that frame or before.
    struct TFrameMark
    {
        u64 position;
        u64 frame;
    };

    CGLFrameFences* mFrames = nullptr;
    u64 mLength = 0;
    u64 mSize = 0;
    // The current region: its start in the GL buffer and the bytes written into it.
    u64 mBase = 0;
    u64 mExtent = 0;
    // The absolute position of the GL buffer's start: laps so far times its size.
    u64 mLapStart = 0;
    // Every draw that reads below this absolute position is done.
    u64 mPassed = 0;
    std::deque<TFrameMark> mMarks;
    // The persistent mapping of the whole GL buffer, or null where the driver has none.
    u8* mMapped = nullptr;
};
