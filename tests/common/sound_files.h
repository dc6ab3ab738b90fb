// Sound fixtures for the tests of the Miles stand-in and the sound manager: tone files written
// with libsndfile (WAV or MP3), a driver on OpenAL's loopback device with manually stepped timers,
// and the loudness of each side of what it renders.
#pragma once

#include "platform/miles/miles_control.h"

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace test
{
enum class ESoundFile
{
    WAV,
    MP3
};

// A sine tone of the given length; false when libsndfile cannot write it.
inline bool WriteTone(const std::string& path, ESoundFile kind, double seconds, int rate = 22050,
                      int channels = 1, double frequency = 440.0, double amplitude = 0.5)
{
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = kind == ESoundFile::WAV ? SF_FORMAT_WAV | SF_FORMAT_PCM_16
                                          : SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
    {
        return false;
    }
    sf_count_t frames = static_cast<sf_count_t>(seconds * rate);
    // Written as floats: libsndfile 1.2.0 encodes 16-bit stereo frames to MP3 wrongly.
    std::vector<float> data(static_cast<size_t>(frames) * channels);
    for (sf_count_t i = 0; i < frames; ++i)
    {
        double value = amplitude * std::sin(2.0 * M_PI * frequency * i / rate);
        for (int c = 0; c < channels; ++c)
        {
            data[i * channels + c] = static_cast<float>(value);
        }
    }
    bool written = sf_writef_float(file, data.data(), frames) == frames;
    return sf_close(file) == 0 && written;
}

// Root mean square loudness of the two sides of a stretch of stereo frames.
struct TLoudness
{
    double left = 0.0;
    double right = 0.0;
};

inline TLoudness Loudness(const std::vector<int16_t>& frames)
{
    TLoudness loudness;
    size_t count = frames.size() / 2;
    for (size_t i = 0; i < count; ++i)
    {
        loudness.left += double(frames[2 * i]) * frames[2 * i];
        loudness.right += double(frames[2 * i + 1]) * frames[2 * i + 1];
    }
    if (count > 0)
    {
        loudness.left = std::sqrt(loudness.left / count);
        loudness.right = std::sqrt(loudness.right / count);
    }
    return loudness;
}

// The amplitude of one frequency in one side (0 left, 1 right) of stereo frames, so that tones
// playing together can be told apart.
inline double ToneLevel(const std::vector<int16_t>& frames, int side, double frequency,
                        int rate = 22050)
{
    double cosine = 0.0;
    double sine = 0.0;
    size_t count = frames.size() / 2;
    for (size_t i = 0; i < count; ++i)
    {
        double phase = 2.0 * M_PI * frequency * i / rate;
        cosine += frames[2 * i + side] * std::cos(phase);
        sine += frames[2 * i + side] * std::sin(phase);
    }
    return count == 0 ? 0.0 : 2.0 * std::sqrt(cosine * cosine + sine * sine) / count;
}

// The next frames of the open loopback driver, stereo; empty when none is open.
inline std::vector<int16_t> RenderStereo(U32 frames)
{
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    if (!MilesRenderLoopback(out.data(), frames))
    {
        out.clear();
    }
    return out;
}

// OpenAL eases gain changes, starts and stops over a few milliseconds to avoid clicks: what is
// measured after a change starts once this many frames have been mixed.
constexpr U32 SETTLE_FRAMES = 1024;

// Like RenderStereo, after letting the last change settle.
inline std::vector<int16_t> RenderSettled(U32 frames)
{
    RenderStereo(SETTLE_FRAMES);
    return RenderStereo(frames);
}

// Makes the next driver open on the loopback device and timers tick only when stepped, for the
// life of the object; shuts the sound library down at the end.
class LoopbackSound
{
public:
    LoopbackSound()
    {
        MilesUseLoopback(true);
        MilesSetManualTimers(true);
    }
    ~LoopbackSound()
    {
        AIL_shutdown();
        MilesUseLoopback(false);
        MilesSetManualTimers(false);
    }
    LoopbackSound(const LoopbackSound&) = delete;
    LoopbackSound& operator=(const LoopbackSound&) = delete;
};
} // namespace test
