// Fuzzes the sound decoder of the Miles stand-in with sound files as the game reads them: as a
// sample image (read whole with AIL_file_read, decoded into one buffer and played) and as a
// stream (decoded a buffer at a time while it plays, looping). The driver mixes into OpenAL's
// loopback device, so every input is decoded and mixed for real without a sound card.
#include "fuzz_support.h"
#include "platform/miles/miles_control.h"
#include "platform/miles/mss.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
constexpr U32 DRIVER_FREQUENCY = 22050;
// Frames mixed for each input: a few of the stream's buffers.
constexpr U32 MIXED_FRAMES = 16384;
constexpr U32 MIX_STEP_FRAMES = 1024;
constexpr S32 STREAM_LOOPS = 2;

HDIGDRIVER gDriver = nullptr;
HSAMPLE gSample = nullptr;
std::string gFile;

void Mix()
{
    std::vector<int16_t> out(MIX_STEP_FRAMES * 2);
    for (U32 mixed = 0; mixed < MIXED_FRAMES; mixed += MIX_STEP_FRAMES)
    {
        MilesRenderLoopback(out.data(), MIX_STEP_FRAMES);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzing();
    gFile = MakeFuzzFolder() + "/input.wav";
    MilesUseLoopback(true);
    MilesSetManualTimers(true);
    AIL_startup();
    gDriver = AIL_open_digital_driver(DRIVER_FREQUENCY, 16, 2, 0);
    gSample = gDriver != nullptr ? AIL_allocate_sample_handle(gDriver) : nullptr;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (gSample == nullptr || !WriteFuzzFile(gFile, data, size))
    {
        return 0;
    }
    void* image = AIL_file_read(gFile.c_str(), nullptr);
    if (image != nullptr)
    {
        if (AIL_set_sample_file(gSample, image, 0) != 0)
        {
            AIL_start_sample(gSample);
            Mix();
            AIL_end_sample(gSample);
        }
        // The sample lets go of the image's buffer before the image goes.
        AIL_set_sample_file(gSample, nullptr, 0);
        AIL_mem_free_lock(image);
    }
    if (HSTREAM stream = AIL_open_stream(gDriver, gFile.c_str(), 0))
    {
        AIL_set_stream_loop_count(stream, STREAM_LOOPS);
        AIL_start_stream(stream);
        Mix();
        AIL_close_stream(stream);
    }
    return 0;
}
