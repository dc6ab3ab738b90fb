// The synthesis kit and the in-memory encoders (libsndfile's virtual file interface writing
// into a string).
#include "sound_synth.h"

#include "datagen.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

namespace
{
// Encodes float frames into WAV or MP3 bytes held in a string, and supplies the signal parts that
// make such frames. EncodeWav and EncodeMp3 only choose a format; Encode hands libsndfile five
// callbacks that share one TMemoryOut, so the library's seeks and writes land in the caller's
// string. The filters carry state from one Step to the next, so each signal needs its own filter
// object and its samples in time order.
constexpr double PI = 3.14159265358979323846;

struct TMemoryOut
{
    // Borrowed from the caller of Encode; it must stay alive until sf_close returns.
    std::string* data;
    sf_count_t offset;
};

sf_count_t OutLength(void* user)
{
    return static_cast<sf_count_t>(static_cast<TMemoryOut*>(user)->data->size());
}

sf_count_t OutSeek(sf_count_t offset, int whence, void* user)
{
    TMemoryOut* out = static_cast<TMemoryOut*>(user);
    sf_count_t size = static_cast<sf_count_t>(out->data->size());
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? out->offset : size;
    // A seek may pass the end; OutWrite then grows the string to reach it.
    out->offset = std::max<sf_count_t>(base + offset, 0);
    return out->offset;
}

sf_count_t OutRead(void* buffer, sf_count_t count, void* user)
{
    TMemoryOut* out = static_cast<TMemoryOut*>(user);
    sf_count_t size = static_cast<sf_count_t>(out->data->size());
    // At or past the end this gives 0, which libsndfile takes as end of file.
    sf_count_t taken = std::clamp<sf_count_t>(size - out->offset, 0, count);
    memcpy(buffer, out->data->data() + out->offset, static_cast<size_t>(taken));
    out->offset += taken;
    return taken;
}

sf_count_t OutWrite(const void* buffer, sf_count_t count, void* user)
{
    TMemoryOut* out = static_cast<TMemoryOut*>(user);
    size_t end = static_cast<size_t>(out->offset + count);
    // Grow only: when the encoder seeks back to rewrite its header, the bytes after it must
    // survive.
    if (out->data->size() < end)
    {
        out->data->resize(end);
    }
    memcpy(out->data->data() + out->offset, buffer, static_cast<size_t>(count));
    out->offset += count;
    return count;
}

sf_count_t OutTell(void* user)
{
    return static_cast<TMemoryOut*>(user)->offset;
}

bool Encode(const std::vector<float>& frames, int channels, int format, std::string* image)
{
    image->clear();
    SF_VIRTUAL_IO io = {OutLength, OutSeek, OutRead, OutWrite, OutTell};
    TMemoryOut out = {image, 0};
    SF_INFO info = {};
    info.samplerate = SYNTH_RATE;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &out);
    if (file == nullptr)
    {
        return DataGenError(std::string("libsndfile cannot encode: ") + sf_strerror(nullptr));
    }
    // Floats, not 16-bit frames: libsndfile 1.2.0 encodes 16-bit stereo frames to MP3 wrongly.
    sf_count_t count = static_cast<sf_count_t>(frames.size()) / channels;
    bool written = sf_writef_float(file, frames.data(), count) == count;
    // The close comes first in the test so that the handle is released even after a short write.
    if (sf_close(file) != 0 || !written)
    {
        return DataGenError("libsndfile failed to write a sound");
    }
    return true;
}
} // namespace

CSynthLowPass::CSynthLowPass(double cutoff)
    : mAlpha(1.0 - std::exp(-2.0 * PI * cutoff / SYNTH_RATE))
{
}

CSynthResonator::CSynthResonator(double centre, double bandwidth)
{
    // The pole radius stays below 1 for a positive bandwidth, which keeps the filter stable; a
    // narrower band brings it nearer 1 and rings longer.
    double radius = std::exp(-PI * bandwidth / SYNTH_RATE);
    mA1 = 2.0 * radius * std::cos(2.0 * PI * centre / SYNTH_RATE);
    mA2 = -radius * radius;
    mGain = 1.0 - radius;
}

double CSynthResonator::Step(double in)
{
    double y = mGain * in + mA1 * mY1 + mA2 * mY2;
    mY2 = mY1;
    mY1 = y;
    return y;
}

double SynthEnvelope(double t, double attack, double decay)
{
    if (t < 0.0)
    {
        return 0.0;
    }
    if (t < attack)
    {
        return t / attack;
    }
    return std::exp(-(t - attack) / decay);
}

double SynthSaw(double phase)
{
    // Four harmonics: bright enough for horns and voices, no aliasing at these pitches.
    double value = 0.0;
    for (int harmonic = 1; harmonic <= 4; ++harmonic)
    {
        value += std::sin(2.0 * PI * harmonic * phase) / harmonic;
    }
    // The four terms peak near 1.53, so the scale holds the result within about 0.84.
    return value * 0.55;
}

bool EncodeWav(const std::vector<float>& frames, int channels, std::string* image)
{
    return Encode(frames, channels, SF_FORMAT_WAV | SF_FORMAT_PCM_16, image);
}

bool EncodeMp3(const std::vector<float>& frames, int channels, std::string* image)
{
    return Encode(frames, channels, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, image);
}

uint32_t SynthSeed(const std::string& name)
{
    uint32_t hash = 2166136261u;
    for (unsigned char c : name)
    {
        // FNV-1a: xor before multiply, wrapping at 32 bits, so a name gives the same seed on every
        // platform.
        hash = (hash ^ c) * 16777619u;
    }
    return hash;
}

std::vector<std::string> ReadListNames(const std::string& text)
{
    std::vector<std::string> names;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string word;
        // A blank line fails the read; "horn // loud" gives "horn", and "//horn" is skipped.
        if (words >> word && word.rfind("//", 0) != 0)
        {
            names.push_back(word);
        }
    }
    return names;
}
