// The ring of regions behind a dynamic buffer on the GL adapter, and the uploads of buffer
// bytes from memory that it and the static buffers make.
#include "platform/d3d9/gl_buffer_ring.h"

#include "platform/d3d9/d3d9_control.h"

#include <algorithm>
#include <cstring>

namespace
{
// How long one wait for a fence lasts before it is tried again.
constexpr GLuint64 FENCE_WAIT_NANOSECONDS = 1000000000u;
// A persistent, coherent mapping for writing: the GPU sees each copy into it by the next draw.
constexpr GLbitfield PERSISTENT_FLAGS =
    GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;

bool HasBufferStorage()
{
    static const bool has =
        epoxy_gl_version() >= 44 || epoxy_has_gl_extension("GL_ARB_buffer_storage");
    return has;
}

bool Signalled(GLsync sync)
{
    const GLenum state = glClientWaitSync(sync, 0, 0);
    return state == GL_ALREADY_SIGNALED || state == GL_CONDITION_SATISFIED;
}

u64 AlignUp(u64 bytes)
{
    const u64 alignment = CGLBufferRing::REGION_ALIGNMENT;
    return (bytes + alignment - 1) / alignment * alignment;
}
} // namespace

void UploadBufferBytes(GLenum binding, GLintptr at, const u8* memory, GLsizeiptr bytes)
{
    for (GLsizeiptr done = 0; done < bytes;)
    {
        const GLsizeiptr piece = std::min<GLsizeiptr>(bytes - done, GL_UPLOAD_PIECE_BYTES);
        glBufferSubData(binding, at + done, piece, memory + done);
        done += piece;
    }
}

// ---- Frame fences ----

void CGLFrameFences::EndFrame()
{
    // The present has had the driver draw the frame, so the fences before it have as a rule
    // been passed.
    while (!mFences.empty() && Signalled(mFences.front().sync))
    {
        mFinished = mFences.front().frame;
        glDeleteSync(mFences.front().sync);
        mFences.pop_front();
    }
    mFences.push_back(TFence{glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0), mFrame});
    ++mFrame;
}

void CGLFrameFences::WaitForFrame(u64 frame)
{
    while (mFinished < frame && !mFences.empty())
    {
        Wait(mFences.front().sync);
        mFinished = mFences.front().frame;
        glDeleteSync(mFences.front().sync);
        mFences.pop_front();
    }
}

void CGLFrameFences::WaitForAll()
{
    const GLsync sync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    Wait(sync);
    glDeleteSync(sync);
    for (const TFence& fence : mFences)
    {
        glDeleteSync(fence.sync);
    }
    mFences.clear();
    mFinished = mFrame - 1;
}

void CGLFrameFences::Wait(GLsync sync)
{
    ++mWaits;
    GLenum state = glClientWaitSync(sync, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
    while (state == GL_TIMEOUT_EXPIRED)
    {
        state = glClientWaitSync(sync, GL_SYNC_FLUSH_COMMANDS_BIT, FENCE_WAIT_NANOSECONDS);
    }
}

void CGLFrameFences::Release(bool contextAlive)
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

// ---- Ring ----

u64 CGLBufferRing::Create(GLenum binding, const u8* memory, u32 length, CGLFrameFences* frames)
{
    mFrames = frames;
    mLength = length;
    const u64 copy = std::max<u64>(AlignUp(length), REGION_ALIGNMENT);
    mSize =
        std::clamp<u64>(RING_BYTES / copy * copy, MIN_RING_COPIES * copy, MAX_RING_COPIES * copy);
    mBase = 0;
    mExtent = length;
    mLapStart = 0;
    mPassed = 0;
    mMarks.clear();
    mMapped = nullptr;
    if (HasBufferStorage())
    {
        glBufferStorage(binding, GLsizeiptr(mSize), nullptr,
                        PERSISTENT_FLAGS | GL_DYNAMIC_STORAGE_BIT);
        mMapped =
            static_cast<u8*>(glMapBufferRange(binding, 0, GLsizeiptr(mSize), PERSISTENT_FLAGS));
    }
    else
    {
        glBufferData(binding, GLsizeiptr(mSize), nullptr, GL_DYNAMIC_DRAW);
    }
    UploadBufferBytes(binding, 0, memory, GLsizeiptr(length));
    return mSize;
}

u32 CGLBufferRing::Write(GLenum binding, const u8* memory, u32 begin, u32 end, eWrite kind)
{
    const u32 waits = mFrames->Waits();
    if (kind == eWriteDiscarded)
    {
        NextRegion();
    }
    Copy(binding, memory, begin, end, kind != eWriteInPlace);
    mExtent = std::max<u64>(mExtent, end);
    return mFrames->Waits() - waits;
}

void CGLBufferRing::NextRegion()
{
    // The draws of the region it leaves are made by now.
    const u64 end = mLapStart + mBase + mExtent;
    if (!mMarks.empty() && mMarks.back().frame == mFrames->Frame())
    {
        mMarks.back().position = end;
    }
    else
    {
        mMarks.push_back(TFrameMark{end, mFrames->Frame()});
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
    auto covering = std::find_if(mMarks.begin(), mMarks.end(),
                                 [&](const TFrameMark& mark) { return mark.position >= position; });
    if (covering == mMarks.end() || covering->frame == mFrames->Frame())
    {
        // The ring came round within this frame: every draw so far is waited for.
        mFrames->WaitForAll();
        mPassed = mMarks.back().position;
        mMarks.clear();
        return;
    }
    if (covering->frame > mFrames->Finished())
    {
        mFrames->WaitForFrame(covering->frame);
    }
    // Every draw below its position is done, which spares the regions that follow until they
    // reach past it.
    mPassed = covering->position;
    mMarks.erase(mMarks.begin(), covering + 1);
}

void CGLBufferRing::Copy(GLenum binding, const u8* memory, u32 begin, u32 end, bool unsynchronised)
{
    if (end <= begin)
    {
        return;
    }
    const GLintptr at = GLintptr(mBase + begin);
    const GLsizeiptr bytes = GLsizeiptr(end - begin);
    if (unsynchronised && mMapped != nullptr)
    {
        std::memcpy(mMapped + at, memory + begin, size_t(bytes));
        return;
    }
    void* target = unsynchronised ? glMapBufferRange(binding, at, bytes,
                                                     GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT |
                                                         GL_MAP_INVALIDATE_RANGE_BIT)
                                  : nullptr;
    if (target == nullptr)
    {
        UploadBufferBytes(binding, at, memory + begin, bytes);
        return;
    }
    std::memcpy(target, memory + begin, size_t(bytes));
    glUnmapBuffer(binding);
}
