// AVI movie files written with FFmpeg's libraries: video drawn frame by frame, MPEG-4 for the
// bundled movies or a lossless codec for test fixtures, and an optional mono 16-bit PCM sound
// track. The encoders run single-threaded with FFmpeg's bit-exact flags, so a clip always
// gives the same bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum eMovieCodec
{
    eMovieCodecMpeg4,
    eMovieCodecLossless,
};

struct TMovieClip
{
    int width = 320;
    int height = 240;
    int framesPerSecond = 15;
    int frameCount = 0;
    // Fills one frame: width x height colours 0x00RRGGBB, top row first.
    std::function<void(int frame, std::vector<uint32_t>* pixels)> draw;
    // The sound track, -1 to 1 at soundRate; empty for a silent movie.
    std::vector<float> sound;
    int soundRate = 22050;
    eMovieCodec codec = eMovieCodecMpeg4;
};

// The whole ".avi" file; empty, with the reason in error, when it cannot be encoded.
std::string EncodeAvi(const TMovieClip& clip, std::string* error);
