// Sample handles: one OpenAL source each, playing a decoded image once, a number of times (the
// buffer queued that often) or endlessly, or raw data loaded into its two buffers as it comes.
// A handle is checked against the open driver's list on every call, so a handle used after the
// driver closed is ignored rather than followed.
#include "platform/miles/miles_internal.h"

#include <AL/alext.h>

#include <algorithm>
#include <cstring>

namespace
{
// Most sample handles one driver hands out.
constexpr size_t MAX_SAMPLE_HANDLES = 64;
// Most plays queued for one start with a loop count above 1.
constexpr S32 MAX_QUEUED_LOOPS = 1024;
// "RIFF", a 32-bit size of what follows, then the form.
constexpr size_t RIFF_HEADER_SIZE = 8;

// The handle when it belongs to the open driver, else null.
HSAMPLE Live(HSAMPLE sample)
{
    HDIGDRIVER driver = MilesDriver();
    return driver == nullptr ? nullptr : FindOwned(driver->samples, sample);
}

// The size a RIFF image gives itself, or 0 when the image is not one.
size_t RiffImageSize(const void* image)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(image);
    if (memcmp(bytes, "RIFF", 4) != 0)
    {
        return 0;
    }
    uint32_t size =
        bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<uint32_t>(bytes[7]) << 24;
    return static_cast<size_t>(size) + RIFF_HEADER_SIZE;
}

void Unhook(HSAMPLE sample)
{
    alSourceStop(sample->source);
    alSourcei(sample->source, AL_BUFFER, 0);
    std::fill(std::begin(sample->rawQueued), std::end(sample->rawQueued), false);
}

// Takes the raw buffers the source has played out of its queue.
void UnqueuePlayedRaw(HSAMPLE sample)
{
    ALint processed = 0;
    alGetSourcei(sample->source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i)
    {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(sample->source, 1, &buffer);
        for (S32 n = 0; n < MILES_RAW_BUFFERS; ++n)
        {
            if (sample->rawBuffers[n] == buffer && buffer != 0)
            {
                sample->rawQueued[n] = false;
            }
        }
    }
}

ALenum RawFormat(S32 format)
{
    switch (format)
    {
    case DIG_F_MONO_8:
        return AL_FORMAT_MONO8;
    case DIG_F_STEREO_8:
        return AL_FORMAT_STEREO8;
    case DIG_F_STEREO_16:
        return AL_FORMAT_STEREO16;
    default:
        return AL_FORMAT_MONO16;
    }
}

void DropOwnBuffer(HSAMPLE sample)
{
    if (sample->ownBuffer != 0)
    {
        alDeleteBuffers(1, &sample->ownBuffer);
        sample->ownBuffer = 0;
    }
}

// The buffer of an image: decoded once for a block from AIL_file_read, else for this handle.
ALuint BufferOfImage(HSAMPLE sample, const void* image)
{
    // A block of ours knows its size, an empty file's too; only other memory says its own.
    if (MilesIsFileImage(image))
    {
        const size_t size = MilesImageSize(image);
        ALuint buffer = MilesCachedBuffer(image);
        if (buffer == 0)
        {
            buffer = MilesDecodeImage(image, size);
            MilesCacheBuffer(image, buffer);
        }
        return buffer;
    }
    sample->ownBuffer = MilesDecodeImage(image, RiffImageSize(image));
    return sample->ownBuffer;
}
} // namespace

HSAMPLE AIL_allocate_sample_handle(HDIGDRIVER driver)
{
    std::lock_guard<std::mutex> hold(MilesLock());
    if (driver == nullptr || driver != MilesDriver() ||
        driver->samples.size() >= MAX_SAMPLE_HANDLES)
    {
        MilesSetError("no sample handle left");
        return nullptr;
    }
    auto sample = std::make_unique<_SAMPLE>();
    alGetError();
    alGenSources(1, &sample->source);
    if (alGetError() != AL_NO_ERROR)
    {
        MilesSetError("OpenAL has no source left");
        return nullptr;
    }
    alSourcei(sample->source, AL_SOURCE_RELATIVE, AL_TRUE);
    MilesApplyVolumePan(sample->source, sample->volume, sample->pan);
    driver->samples.push_back(std::move(sample));
    return driver->samples.back().get();
}

void AIL_release_sample_handle(HSAMPLE sample)
{
    std::lock_guard<std::mutex> hold(MilesLock());
    if (Live(sample) == nullptr)
    {
        return;
    }
    Unhook(sample);
    alDeleteSources(1, &sample->source);
    DropOwnBuffer(sample);
    MilesDropRawBuffers(sample);
    EraseOwned(MilesDriver()->samples, sample);
}

U32 AIL_sample_status(HSAMPLE sample)
{
    std::lock_guard<std::mutex> hold(MilesLock());
    if (Live(sample) == nullptr)
    {
        return SMP_FREE;
    }
    ALint state = AL_STOPPED;
    alGetSourcei(sample->source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING ? SMP_PLAYING : SMP_DONE;
}

void AIL_set_sample_loop_count(HSAMPLE sample, S32 count)
{
    std::lock_guard<std::mutex> hold(MilesLock());
    if (Live(sample) != nullptr)
    {
        sample->loopCount = std::max<S32>(count, 0);
    }
}

void AIL_set_sample_volume_pan(HSAMPLE sample, F32 volume, F32 pan)
{
    std::lock_guard<std::mutex> hold(MilesLock());
    SetVolumePan(Live(sample), volume, pan);
}

void AIL_sample_volume_pan(HSAMPLE sample, F32* volume, F32* pan)
{
    std::lock_guard<std::mutex> hold(MilesLock());
    GetVolumePan(Live(sample), volume, pan);
}

S32 AIL_set_sample_file(HSAMPLE sample, const void* fileImage, S32 block)
{
    (void)block;
    std::lock_guard<std::mutex> hold(MilesLock());
    if (Live(sample) == nullptr)
    {
        return 0;
    }
    Unhook(sample);
    DropOwnBuffer(sample);
    sample->buffer = fileImage != nullptr ? BufferOfImage(sample, fileImage) : 0;
    return sample->buffer != 0 ? 1 : 0;
}

void AIL_start_sample(HSAMPLE sample)
{
    std::lock_guard<std::mutex> hold(MilesLock());
    if (Live(sample) == nullptr || sample->buffer == 0)
    {
        return;
    }
    Unhook(sample);
    if (sample->loopCount == 0)
    {
        alSourcei(sample->source, AL_LOOPING, AL_TRUE);
        alSourcei(sample->source, AL_BUFFER, static_cast<ALint>(sample->buffer));
    }
    else
    {
        alSourcei(sample->source, AL_LOOPING, AL_FALSE);
        S32 plays = std::min(sample->loopCount, MAX_QUEUED_LOOPS);
        for (S32 i = 0; i < plays; ++i)
        {
            alSourceQueueBuffers(sample->source, 1, &sample->buffer);
        }
    }
    MilesApplyVolumePan(sample->source, sample->volume, sample->pan);
    alSourcePlay(sample->source);
}

void AIL_end_sample(HSAMPLE sample)
{
    std::lock_guard<std::mutex> hold(MilesLock());
    if (Live(sample) == nullptr)
    {
        return;
    }
    if (sample->buffer == 0)
    {
        // Raw data: both buffers are free again.
        Unhook(sample);
        return;
    }
    alSourceStop(sample->source);
}

void MilesDetachBuffer(HDIGDRIVER driver, ALuint buffer)
{
    for (auto& sample : driver->samples)
    {
        if (sample->buffer == buffer)
        {
            Unhook(sample.get());
            sample->buffer = 0;
        }
    }
}

void MilesDropRawBuffers(HSAMPLE sample)
{
    for (ALuint& buffer : sample->rawBuffers)
    {
        if (buffer != 0)
        {
            alDeleteBuffers(1, &buffer);
            buffer = 0;
        }
    }
}

void AIL_set_sample_type(HSAMPLE sample, S32 format, U32 flags)
{
    (void)flags;
    std::lock_guard<std::mutex> hold(MilesLock());
    if (Live(sample) != nullptr && format >= DIG_F_MONO_8 && format <= DIG_F_STEREO_16)
    {
        sample->rawFormat = format;
    }
}

void AIL_set_sample_playback_rate(HSAMPLE sample, S32 rate)
{
    std::lock_guard<std::mutex> hold(MilesLock());
    if (Live(sample) != nullptr && rate > 0)
    {
        sample->rawRate = rate;
    }
}

S32 AIL_sample_buffer_ready(HSAMPLE sample)
{
    std::lock_guard<std::mutex> hold(MilesLock());
    if (Live(sample) == nullptr)
    {
        return -1;
    }
    UnqueuePlayedRaw(sample);
    for (S32 n = 0; n < MILES_RAW_BUFFERS; ++n)
    {
        if (!sample->rawQueued[n])
        {
            return n;
        }
    }
    return -1;
}

void AIL_load_sample_buffer(HSAMPLE sample, U32 buffer, const void* data, U32 bytes)
{
    std::lock_guard<std::mutex> hold(MilesLock());
    if (Live(sample) == nullptr || buffer >= U32(MILES_RAW_BUFFERS) || data == nullptr ||
        bytes == 0 || sample->rawQueued[buffer])
    {
        return;
    }
    if (sample->buffer != 0 || sample->ownBuffer != 0)
    {
        // The handle played a sound file before: it now plays raw data only.
        Unhook(sample);
        DropOwnBuffer(sample);
        sample->buffer = 0;
    }
    ALuint& name = sample->rawBuffers[buffer];
    if (name == 0)
    {
        alGenBuffers(1, &name);
    }
    alBufferData(name, RawFormat(sample->rawFormat), data, static_cast<ALsizei>(bytes),
                 sample->rawRate);
    alSourcei(sample->source, AL_LOOPING, AL_FALSE);
    if (alIsExtensionPresent("AL_SOFT_direct_channels"))
    {
        // Stereo data keeps its own left and right, as music streams do.
        alSourcei(sample->source, AL_DIRECT_CHANNELS_SOFT,
                  sample->rawFormat >= DIG_F_STEREO_8 ? AL_TRUE : AL_FALSE);
    }
    alSourceQueueBuffers(sample->source, 1, &name);
    sample->rawQueued[buffer] = true;
    ALint state = AL_STOPPED;
    alGetSourcei(sample->source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING)
    {
        MilesApplyVolumePan(sample->source, sample->volume, sample->pan);
        alSourcePlay(sample->source);
    }
}
