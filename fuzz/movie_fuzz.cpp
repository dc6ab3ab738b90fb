// Fuzzes opening a movie file: the AVI container and codec probe, the decoders' start and the
// first frames and sound blocks, on arbitrary bytes. The source bounds its own reads in time.
#include "fuzz_support.h"
#include "platform/dshow/movie_source.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
// Units decoded from each input once it opens.
constexpr int UNITS_PER_INPUT = 24;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMovieSource movie;
    if (FAILED(movie.OpenImage(data, size)) || FAILED(movie.StartDecoding()))
    {
        return 0;
    }
    TMovieFrame frame;
    std::vector<int16_t> sound;
    for (int i = 0; i < UNITS_PER_INPUT; ++i)
    {
        const eMovieUnit unit = movie.Next(&frame, &sound);
        if (unit == eMovieUnitEnd)
        {
            break;
        }
        if (unit == eMovieUnitVideo &&
            frame.pixels.size() != size_t(MoviePitch(movie.Width())) * size_t(movie.Height()))
        {
            __builtin_trap();
        }
    }
    movie.Seek(0.0);
    movie.Next(&frame, &sound);
    return 0;
}
