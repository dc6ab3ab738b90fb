// Decodes a sound-file image held in memory through libsndfile's virtual file interface into one
// mono 16-bit OpenAL buffer. Samples are mixed down to one channel so that the handle's pan can
// place them; every format libsndfile reads is accepted, as Miles accepts what its decoders read.
#include "platform/miles/miles_internal.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Longest sample accepted, in frames: ten minutes at 48 kHz. Longer sounds are streams.
constexpr sf_count_t MAX_SAMPLE_FRAMES = 48000 * 600;

struct TMemoryFile
{
    const unsigned char* data;
    sf_count_t size;
    sf_count_t offset;
};

sf_count_t MemoryLength(void* user)
{
    return static_cast<TMemoryFile*>(user)->size;
}

sf_count_t MemorySeek(sf_count_t offset, int whence, void* user)
{
    TMemoryFile* file = static_cast<TMemoryFile*>(user);
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file->offset : file->size;
    file->offset = std::clamp<sf_count_t>(base + offset, 0, file->size);
    return file->offset;
}

sf_count_t MemoryRead(void* out, sf_count_t count, void* user)
{
    TMemoryFile* file = static_cast<TMemoryFile*>(user);
    sf_count_t taken = std::min(count, file->size - file->offset);
    memcpy(out, file->data + file->offset, static_cast<size_t>(taken));
    file->offset += taken;
    return taken;
}

sf_count_t MemoryWrite(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t MemoryTell(void* user)
{
    return static_cast<TMemoryFile*>(user)->offset;
}

// The frames of the file mixed down to one channel; false when the file gives none.
bool ReadMono(SNDFILE* file, const SF_INFO& info, std::vector<short>& mono)
{
    if (info.channels < 1 || info.frames <= 0 || info.frames > MAX_SAMPLE_FRAMES)
    {
        return false;
    }
    std::vector<short> frames(static_cast<size_t>(info.frames) * info.channels);
    sf_count_t read = sf_readf_short(file, frames.data(), info.frames);
    if (read <= 0)
    {
        return false;
    }
    mono.resize(static_cast<size_t>(read));
    for (size_t i = 0; i < mono.size(); ++i)
    {
        int sum = 0;
        for (int c = 0; c < info.channels; ++c)
        {
            sum += frames[i * info.channels + c];
        }
        mono[i] = static_cast<short>(sum / info.channels);
    }
    return true;
}
} // namespace

ALuint MilesDecodeImage(const void* image, size_t size)
{
    if (image == nullptr || size == 0)
    {
        return 0;
    }
    SF_VIRTUAL_IO io = {MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
    TMemoryFile memory = {static_cast<const unsigned char*>(image), static_cast<sf_count_t>(size),
                          0};
    SF_INFO info = {};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (file == nullptr)
    {
        MilesSetError("not a sound file");
        return 0;
    }
    std::vector<short> mono;
    bool decoded = ReadMono(file, info, mono);
    sf_close(file);
    if (!decoded)
    {
        MilesSetError("sound file holds no frames");
        return 0;
    }
    ALuint buffer = 0;
    alGetError();
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, mono.data(),
                 static_cast<ALsizei>(mono.size() * sizeof(short)), info.samplerate);
    if (alGetError() != AL_NO_ERROR)
    {
        alDeleteBuffers(1, &buffer);
        MilesSetError("OpenAL refused the sample");
        return 0;
    }
    return buffer;
}
