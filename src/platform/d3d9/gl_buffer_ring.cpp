// The ring of regions behind a dynamic buffer on the GL adapter.
#include "platform/d3d9/gl_buffer_ring.h"

#include <algorithm>
#include <cstring>

namespace
{
// How long one wait for a fence lasts before it is tried again.
constexpr GLuint64 FENCE_WAIT_NANOSECONDS = 1000000000u;

u64 AlignUp(u64 bytes)
{
    const u64 alignment = CGLBufferRing::REGION_ALIGNMENT;
    return (bytes + alignment - 1) / alignment * alignment;
}
} // namespace

u64 CGLBufferRing::Create(GLenum binding, const u8* memory, u32 length)
{
    mLength = length;
    const u64 copy = std::max<u64>(AlignUp(length), REGION_ALIGNMENT);
    mSize =
        std::clamp<u64>(RING_BYTES / copy * copy, MIN_RING_COPIES * copy, MAX_RING_COPIES * copy);
    mBase = 0;
    mExtent = length;
    mLapStart = 0;
    mLastFence = 0;
    mPassed = 0;
    glBufferData(binding, GLsizeiptr(mSize), nullptr, GL_DYNAMIC_DRAW);
    glBufferSubData(binding, 0, GLsizeiptr(length), memory);
    return mSize;
}

u32 CGLBufferRing::Write(GLenum binding, const u8* memory, u32 begin, u32 end, eWrite kind)
{
    const u32 waits = mWaits;
    if (kind == eWriteDiscarded)
    {
        NextRegion();
    }
    Copy(binding, memory, begin, end, kind != eWriteInPlace);
    mExtent = std::max<u64>(mExtent, end);
    return mWaits - waits;
}

void CGLBufferRing::Release(bool contextAlive)
{
    for (const TFence& fence : mFences)
    {
        if (contextAlive)
        {
            glDeleteSync(fence.sync);
        }
    }
    mFences.clear();
}

void CGLBufferRing::NextRegion()
{
    const u64 end = mLapStart + mBase + mExtent;
    if (end - mLastFence >= mSize / FENCES_A_LAP)
    {
        Fence();
    }
    u64 next = AlignUp(mBase + mExtent);
    if (next + mLength > mSize)
    {
        mLapStart += mSize;
        next = 0;
    }
    mBase = next;
    mExtent = 0;
    // The region overwrites the previous lap from its own start on.
    const u64 start = mLapStart + mBase;
    if (start + mLength > mSize)
    {
        WaitForReadsBelow(start + mLength - mSize);
    }
}

void CGLBufferRing::WaitForReadsBelow(u64 position)
{
    if (position <= mPassed)
    {
        return;
    }
    auto covering = std::find_if(mFences.begin(), mFences.end(),
                                 [&](const TFence& fence) { return fence.position >= position; });
    if (covering == mFences.end())
    {
        // No fence lies past the stretch: one now covers every draw so far.
        Fence();
        covering = mFences.end() - 1;
    }
    ++mWaits;
    GLenum state = glClientWaitSync(covering->sync, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
    while (state == GL_TIMEOUT_EXPIRED)
    {
        state =
            glClientWaitSync(covering->sync, GL_SYNC_FLUSH_COMMANDS_BIT, FENCE_WAIT_NANOSECONDS);
    }
    // The fences before it were passed first; so is every draw below its position, which
    // spares the regions that follow a wait until they reach past it.
    mPassed = covering->position;
    for (auto fence = mFences.begin(); fence != covering + 1; ++fence)
    {
        glDeleteSync(fence->sync);
    }
    mFences.erase(mFences.begin(), covering + 1);
}

void CGLBufferRing::Fence()
{
    const u64 position = mLapStart + mBase + mExtent;
    mFences.push_back(TFence{glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0), position});
    mLastFence = position;
}

void CGLBufferRing::Copy(GLenum binding, const u8* memory, u32 begin, u32 end, bool unsynchronised)
{
    if (end <= begin)
    {
        return;
    }
    const GLintptr at = GLintptr(mBase + begin);
    const GLsizeiptr bytes = GLsizeiptr(end - begin);
    void* target = unsynchronised ? glMapBufferRange(binding, at, bytes,
                                                     GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT |
                                                         GL_MAP_INVALIDATE_RANGE_BIT)
                                  : nullptr;
    if (target == nullptr)
    {
        glBufferSubData(binding, at, bytes, memory + begin);
        return;
    }
    std::memcpy(target, memory + begin, size_t(bytes));
    glUnmapBuffer(binding);
}
