// A movie's sound on the Miles stand-in's open digital driver: one sample handle fed with the
// decoded 16-bit samples through its two raw-data buffers. The media thread pushes what it
// decodes and services the handle while it waits for its frames; samples wait here until a
// buffer is free. Without an open driver the movie is silent and nothing is kept.
#pragma once

#include "platform/miles/mss.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CMovieSound
{
public:
    CMovieSound() = default;
    ~CMovieSound();
    CMovieSound(const CMovieSound&) = delete;
    CMovieSound& operator=(const CMovieSound&) = delete;

    // Takes a sample handle for data of this rate and channel count (1 or 2); false without
    // an open driver or a free handle.
    bool Open(int32_t rate, int32_t channels);
    void Close();
    bool IsOpen() const { return mSample != nullptr; }

    // Interleaved samples to play after what is waiting.
    void Push(const std::vector<int16_t>& samples);
    // Loads every free buffer with what waits (a buffer's worth, or the rest at the end).
    void Service(bool atEnd);
    // Forgets what waits and stops what plays (a seek or a stop).
    void Flush();

private:
    HSAMPLE mSample = nullptr;
    size_t mBufferSamples = 0;
    std::vector<int16_t> mWaiting;
    size_t mWaitingStart = 0;
};
