// Streams: a file decoded by libsndfile (WAV, MP3, OGG...) a buffer at a time into the queue of
// one OpenAL source, looping as its count says. MilesServiceStreams keeps each queue topped up;
// it runs on the driver's worker on a real device and inside the loopback render in tests.
#include "platform/miles/miles_internal.h"
#include "platform/win32/path_resolver.h"

#include <AL/alext.h>

#include <algorithm>

namespace
{
// Buffers queued per stream and frames per buffer: about 0.75 s ahead at 22050 Hz.
constexpr size_t STREAM_BUFFERS = 4;
constexpr sf_count_t STREAM_BUFFER_FRAMES = 4096;

HSTREAM Live(HSTREAM stream)
{
    HDIGDRIVER driver = MilesDriver();
    return driver == nullptr ? nullptr : FindOwned(driver->streams, stream);
}

// Reads up to one buffer of frames, starting the file over at its end while loops are left.
sf_count_t ReadFrames(HSTREAM stream, std::vector<short>& frames)
{
    frames.resize(static_cast<size_t>(STREAM_BUFFER_FRAMES) * stream->channels);
    sf_count_t filled = 0;
    while (filled < STREAM_BUFFER_FRAMES && !stream->drained)
    {
        sf_count_t read = sf_readf_short(stream->file, frames.data() + filled * stream->channels,
                                         STREAM_BUFFER_FRAMES - filled);
        if (read > 0)
        {
            filled += read;
            stream->framesThisLoop += read;
            continue;
        }
        ++stream->loopsPlayed;
        bool again = stream->loopCount == 0 || stream->loopsPlayed < stream->loopCount;
        // A file that gives no frame at all from its start would loop forever here.
        if (!again || stream->framesThisLoop == 0 || sf_seek(stream->file, 0, SEEK_SET) != 0)
        {
            stream->drained = true;
        }
        stream->framesThisLoop = 0;
    }
    return filled;
}

// Fills the buffer and queues it; false when the file had nothing more.
bool QueueNext(HSTREAM stream, ALuint buffer)
{
    std::vector<short> frames;
    sf_count_t filled = ReadFrames(stream, frames);
    if (filled == 0)
    {
        return false;
    }
    ALenum format = stream->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    alBufferData(buffer, format, frames.data(),
                 static_cast<ALsizei>(filled * stream->channels * sizeof(short)), stream->rate);
    alSourceQueueBuffers(stream->source, 1, &buffer);
    return true;
}

void ServiceStream(HSTREAM stream)
{
    ALint processed = 0;
    alGetSourcei(stream->source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i)
    {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(stream->source, 1, &buffer);
        QueueNext(stream, buffer);
    }
    ALint queued = 0;
    ALint state = AL_STOPPED;
    alGetSourcei(stream->source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(stream->source, AL_SOURCE_STATE, &state);
    if (queued > 0 && state != AL_PLAYING)
    {
        // The queue ran dry before this top-up: carry on where it stopped.
        alSourcePlay(stream->source);
    }
}

void Rewind(HSTREAM stream)
{
    alSourceStop(stream->source);
    alSourcei(stream->source, AL_BUFFER, 0);
    sf_seek(stream->file, 0, SEEK_SET);
    stream->loopsPlayed = 0;
    stream->framesThisLoop = 0;
    stream->drained = false;
}
} // namespace

HSTREAM AIL_open_stream(HDIGDRIVER driver, const char* filename, S32 streamMemory)
{
    (void)streamMemory;
    std::lock_guard<std::mutex> hold(MilesLock());
    if (driver == nullptr || driver != MilesDriver() || filename == nullptr)
    {
        MilesSetError("no driver for the stream");
        return nullptr;
    }
    SF_INFO info = {};
    SNDFILE* file = sf_open(ResolvePath(filename).c_str(), SFM_READ, &info);
    if (file == nullptr || info.channels < 1 || info.channels > 2 || info.samplerate <= 0)
    {
        if (file != nullptr)
        {
            sf_close(file);
        }
        MilesSetError("cannot open the stream's file");
        return nullptr;
    }
    auto stream = std::make_unique<_STREAM>();
    stream->driver = driver;
    stream->file = file;
    stream->channels = info.channels;
    stream->rate = info.samplerate;
    stream->buffers.resize(STREAM_BUFFERS);
    alGenSources(1, &stream->source);
    alGenBuffers(static_cast<ALsizei>(STREAM_BUFFERS), stream->buffers.data());
    alSourcei(stream->source, AL_SOURCE_RELATIVE, AL_TRUE);
    if (stream->channels == 2 && alIsExtensionPresent("AL_SOFT_direct_channels"))
    {
        // Music keeps its own left and right at full level instead of going through the
        // panner, which would colour and soften it.
        alSourcei(stream->source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    }
    MilesApplyVolumePan(stream->source, stream->volume, stream->pan);
    driver->streams.push_back(std::move(stream));
    return driver->streams.back().get();
}

void MilesCloseStreamLocked(HSTREAM stream)
{
    alSourceStop(stream->source);
    alSourcei(stream->source, AL_BUFFER, 0);
    alDeleteSources(1, &stream->source);
    alDeleteBuffers(static_cast<ALsizei>(stream->buffers.size()), stream->buffers.data());
    sf_close(stream->file);
    EraseOwned(stream->driver->streams, stream);
}

void AIL_close_stream(HSTREAM stream)
{
    std::lock_guard<std::mutex> hold(MilesLock());
    if (Live(stream) != nullptr)
    {
        MilesCloseStreamLocked(stream);
    }
}

void AIL_set_stream_loop_count(HSTREAM stream, S32 count)
{
    std::lock_guard<std::mutex> hold(MilesLock());
    if (Live(stream) != nullptr)
    {
        stream->loopCount = std::max<S32>(count, 0);
    }
}

void AIL_start_stream(HSTREAM stream)
{
    std::lock_guard<std::mutex> hold(MilesLock());
    if (Live(stream) == nullptr)
    {
        return;
    }
    Rewind(stream);
    stream->started = true;
    for (ALuint buffer : stream->buffers)
    {
        if (!QueueNext(stream, buffer))
        {
            break;
        }
    }
    alSourcePlay(stream->source);
}

U32 AIL_stream_status(HSTREAM stream)
{
    std::lock_guard<std::mutex> hold(MilesLock());
    if (Live(stream) == nullptr)
    {
        return SMP_FREE;
    }
    ALint state = AL_STOPPED;
    alGetSourcei(stream->source, AL_SOURCE_STATE, &state);
    bool playing = stream->started && (state == AL_PLAYING || !stream->drained);
    return playing ? SMP_PLAYING : SMP_DONE;
}

void AIL_set_stream_volume_pan(HSTREAM stream, F32 volume, F32 pan)
{
    std::lock_guard<std::mutex> hold(MilesLock());
    SetVolumePan(Live(stream), volume, pan);
}

void AIL_stream_volume_pan(HSTREAM stream, F32* volume, F32* pan)
{
    std::lock_guard<std::mutex> hold(MilesLock());
    GetVolumePan(Live(stream), volume, pan);
}

void MilesServiceStreams(HDIGDRIVER driver)
{
    for (auto& stream : driver->streams)
    {
        if (stream->started)
        {
            ServiceStream(stream.get());
        }
    }
}
