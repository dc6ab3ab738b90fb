// What the parts of the Miles stand-in share: the one lock over all of its state, the driver
// record with its handles and streams, and the decoded-image cache.
#pragma once

#include "platform/miles/mss.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <sndfile.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct _SAMPLE
{
    ALuint source = 0;
    // The decoded image in use: the cached buffer of an AIL_file_read image, or ownBuffer.
    ALuint buffer = 0;
    // A buffer this handle decoded from an image it was handed directly.
    ALuint ownBuffer = 0;
    S32 loopCount = 1;
    F32 volume = 1.0f;
    F32 pan = 0.5f;
    // Raw sample data loaded buffer by buffer (AIL_load_sample_buffer): the format and rate of
    // the data, the two buffers and whether each waits in the source's queue.
    S32 rawFormat = DIG_F_MONO_16;
    S32 rawRate = 22050;
    ALuint rawBuffers[MILES_RAW_BUFFERS] = {};
    bool rawQueued[MILES_RAW_BUFFERS] = {};
};

struct _STREAM
{
    HDIGDRIVER driver = nullptr;
    ALuint source = 0;
    std::vector<ALuint> buffers;
    SNDFILE* file = nullptr;
    S32 channels = 0;
    S32 rate = 0;
    S32 loopCount = 1;
    S32 loopsPlayed = 0;
    sf_count_t framesThisLoop = 0;
    bool started = false;
    // The file has given its last frame for the last loop.
    bool drained = false;
    F32 volume = 1.0f;
    F32 pan = 0.5f;
};

struct _DIG_DRIVER
{
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool loopback = false;
    S32 channels = 2;
    std::vector<std::unique_ptr<_SAMPLE>> samples;
    std::vector<std::unique_ptr<_STREAM>> streams;
    std::thread feeder;
    std::condition_variable feederWake;
    bool feederStop = false;
};

// The handle when the list owns it, else null: handles are checked before they are followed.
template <typename T> T* FindOwned(const std::vector<std::unique_ptr<T>>& owned, T* handle)
{
    auto found = std::find_if(owned.begin(), owned.end(),
                              [handle](const auto& item) { return item.get() == handle; });
    return found == owned.end() ? nullptr : handle;
}

// Deletes a handle the list owns.
template <typename T> void EraseOwned(std::vector<std::unique_ptr<T>>& owned, T* handle)
{
    owned.erase(std::find_if(owned.begin(), owned.end(),
                             [handle](const auto& item) { return item.get() == handle; }));
}

// Every entry point takes this lock; the helpers below expect it held.
std::mutex& MilesLock();
// The open driver, or null.
HDIGDRIVER MilesDriver();
void MilesSetError(const char* text);

// Whether the block came from AIL_file_read (and is not freed yet).
bool MilesIsFileImage(const void* block);
// The number of bytes of a block from AIL_file_read, or 0 when it is not one.
size_t MilesImageSize(const void* block);
// The decoded buffer cached for a block from AIL_file_read (0 when none yet), and setting it.
ALuint MilesCachedBuffer(const void* block);
void MilesCacheBuffer(const void* block, ALuint buffer);
// Deletes every cached buffer (the driver is closing).
void MilesDropCachedBuffers();

// Decodes a whole sound-file image into a new mono 16-bit OpenAL buffer; 0 when it is not a
// sound file libsndfile reads.
ALuint MilesDecodeImage(const void* image, size_t size);
// Deletes the raw-data buffers of a handle that is going away.
void MilesDropRawBuffers(HSAMPLE sample);
// Stops and unhooks every handle of the driver playing the buffer.
void MilesDetachBuffer(HDIGDRIVER driver, ALuint buffer);

// Places a source at the direction of a pan value and sets its gain.
void MilesApplyVolumePan(ALuint source, F32 volume, F32 pan);

// The volume and pan of a live sample handle or stream (null: none), set and read back.
template <typename T> void SetVolumePan(T* handle, F32 volume, F32 pan)
{
    if (handle != nullptr)
    {
        handle->volume = volume;
        handle->pan = pan;
        MilesApplyVolumePan(handle->source, volume, pan);
    }
}

template <typename T> void GetVolumePan(const T* handle, F32* volume, F32* pan)
{
    if (volume != nullptr)
    {
        *volume = handle != nullptr ? handle->volume : 0.0f;
    }
    if (pan != nullptr)
    {
        *pan = handle != nullptr ? handle->pan : 0.5f;
    }
}

// Tops up every started stream's queue and restarts a source that ran dry.
void MilesServiceStreams(HDIGDRIVER driver);
void MilesCloseStreamLocked(HSTREAM stream);
void MilesStopTimers();
