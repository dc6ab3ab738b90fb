// One movie file opened with FFmpeg for the graph's source filter: the AVI container probed
// with bounded reads and a time limit, its first video stream decoded into bottom-up 24-bit
// BGR rows of DirectShow's pitch, at the size the stream declared, and its first sound stream
// into interleaved 16-bit samples, mono or stereo. Only this file and its .cpp see FFmpeg.
#pragma once

#include "platform/dshow/dshow.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Largest width and height of a movie's frames.
constexpr int32_t MAX_MOVIE_SIDE = 4096;

// Bytes per row of a 24-bit frame: rows are padded to four bytes, as DirectShow lays them out.
constexpr int32_t MoviePitch(int32_t width)
{
    return (width * 3 + 3) & ~3;
}

struct TMovieFrame
{
    std::vector<uint8_t> pixels; // Height() rows of MoviePitch(Width()) bytes, bottom row first
    double start = 0.0;          // seconds from the start of the movie
    double end = 0.0;
};

enum eMovieUnit
{
    eMovieUnitVideo,
    eMovieUnitSound,
    eMovieUnitEnd,
};

class CMovieSource
{
public:
    CMovieSource();
    ~CMovieSource();
    CMovieSource(const CMovieSource&) = delete;
    CMovieSource& operator=(const CMovieSource&) = delete;

    // Opens the file at an on-disk path and reads its streams: S_OK, VFW_E_NOT_FOUND when there
    // is no such file, VFW_E_UNKNOWN_FILE_TYPE when it is no AVI file, VFW_E_INVALID_FILE_FORMAT
    // when it holds no video of a usable size.
    HRESULT OpenFile(const std::string& path);
    // The same over a file's bytes in memory, which the caller keeps while the source lives.
    HRESULT OpenImage(const void* bytes, size_t size);
    // Opens the decoders; VFW_E_CANNOT_RENDER when the video's codec cannot be decoded. A sound
    // stream that cannot be decoded leaves the movie silent.
    HRESULT StartDecoding();

    // The next frame or block of sound in file order, or the end of the movie.
    eMovieUnit Next(TMovieFrame* frame, std::vector<int16_t>* sound);
    // Goes back to the key frame at or before the time; false when the file cannot seek.
    bool Seek(double seconds);

    int32_t Width() const { return mWidth; }
    int32_t Height() const { return mHeight; }
    // Seconds a frame is shown, from the stream's frame rate.
    double FrameTime() const { return mFrameTime; }
    // Length of the movie in seconds, 0 when the file does not say.
    double Duration() const { return mDuration; }
    bool HasSound() const;
    int32_t SoundRate() const;
    int32_t SoundChannels() const; // 1 or 2
    // What went wrong last, for the log.
    const std::string& Problem() const { return mProblem; }

private:
    struct TState;
    std::unique_ptr<TState> mState;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    double mFrameTime = 0.0;
    double mDuration = 0.0;
    std::string mProblem;

    HRESULT OpenContainer();
    HRESULT Fail(HRESULT result, const std::string& problem);
};
