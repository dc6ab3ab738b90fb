// Small deterministic synthesis kit for the bundled sounds and music: a noise generator with a
// fixed algorithm (so every build writes the same files), envelopes, simple filters, and the
// encoders that turn float frames into WAV or MP3 file images with libsndfile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int SYNTH_RATE = 22050;

// The linear congruential step used across the game's data, giving -1 to 1.
class CSynthNoise
{
public:
    explicit CSynthNoise(uint32_t seed) : mSeed(seed) {}
    double Next()
    {
        mSeed = mSeed * 214013u + 2531011u;
        return ((mSeed >> 16) & 0x7fff) / 16383.5 - 1.0;
    }

private:
    uint32_t mSeed;
};

// A one-pole low-pass filter; coefficient from the cut-off frequency.
class CSynthLowPass
{
public:
    explicit CSynthLowPass(double cutoff);
    double Step(double in)
    {
        mState += mAlpha * (in - mState);
        return mState;
    }

private:
    double mAlpha;
    double mState = 0.0;
};

// A two-pole resonator (band-pass) at a centre frequency with a bandwidth, for voice formants.
class CSynthResonator
{
public:
    CSynthResonator(double centre, double bandwidth);
    double Step(double in);

private:
    double mA1, mA2, mGain;
    double mY1 = 0.0, mY2 = 0.0;
};

// An exponential decay from 1 toward 0 with the given time constant, after a linear attack.
double SynthEnvelope(double t, double attack, double decay);
// A band-limited enough sawtooth from a running phase in turns.
double SynthSaw(double phase);

// 16-bit PCM WAV and stereo-or-mono MP3 images of float frames (interleaved, -1 to 1).
// False with a message on standard error when libsndfile refuses.
bool EncodeWav(const std::vector<float>& frames, int channels, std::string* image);
bool EncodeMp3(const std::vector<float>& frames, int channels, std::string* image);

// A stable number from a name, to seed each sound's noise.
uint32_t SynthSeed(const std::string& name);

// The first word of every line of a plain list that is not blank or a "//" comment.
std::vector<std::string> ReadListNames(const std::string& text);
