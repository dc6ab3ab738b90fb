// The digital driver: one OpenAL device and context, opened on the system's output or on the
// loopback device, with the worker that feeds streams on a real device. Also start-up and
// shut-down, the last-error text and the loopback render.
#include "platform/miles/miles_control.h"
#include "platform/miles/miles_internal.h"
#include "platform/miles/miles_shared.h"
#include "platform/win32/thread.h"

#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

namespace
{
// How often the worker tops up the stream queues on a real device.
constexpr auto FEED_PERIOD = std::chrono::milliseconds(20);
// Frames mixed between two stream top-ups in a loopback render.
constexpr U32 LOOPBACK_CHUNK_FRAMES = 256;
constexpr double PI = 3.14159265358979323846;

// Guards the variables below and the driver's objects. It is not recursive: functions that lock it
// must not be called by code already holding it.
std::mutex gLock;
HDIGDRIVER gDriver = nullptr;
bool gStarted = false;
bool gUseLoopback = false;
std::string gLastError;
char gRedistDirectory[256] = ".";

// Filled by LoadLoopbackFunctions when a loopback device is opened, which therefore comes before
// any render.
LPALCLOOPBACKOPENDEVICESOFT gLoopbackOpen = nullptr;
LPALCISRENDERFORMATSUPPORTEDSOFT gLoopbackSupported = nullptr;
LPALCRENDERSAMPLESSOFT gLoopbackRender = nullptr;

bool LoadLoopbackFunctions()
{
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
    {
        return false;
    }
    gLoopbackOpen = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    gLoopbackSupported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
        alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
    gLoopbackRender = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
        alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    return gLoopbackOpen != nullptr && gLoopbackSupported != nullptr && gLoopbackRender != nullptr;
}

ALCenum LoopbackChannels(S32 channels)
{
    // AIL_open_digital_driver admits only 1 or 2 channels, so anything but 1 is stereo here.
    return channels == 1 ? ALC_MONO_SOFT : ALC_STEREO_SOFT;
}

// The device the driver mixes into, with the context attributes that give the format asked for.
ALCdevice* OpenDevice(bool loopback, U32 frequency, S32 bits, S32 channels,
                      std::vector<ALCint>& attributes)
{
    attributes = {ALC_FREQUENCY, static_cast<ALCint>(frequency)};
    ALCdevice* device = nullptr;
    if (loopback)
    {
        // The render hands out 16-bit frames.
        if (bits != 16 || !LoadLoopbackFunctions())
        {
            MilesSetError("OpenAL has no loopback device");
            return nullptr;
        }
        device = gLoopbackOpen(nullptr);
        if (device != nullptr && !gLoopbackSupported(device, static_cast<ALCsizei>(frequency),
                                                     LoopbackChannels(channels), ALC_SHORT_SOFT))
        {
            // The device is already open at this point and must be closed before giving up.
            alcCloseDevice(device);
            MilesSetError("loopback device refuses the format");
            return nullptr;
        }
        attributes.insert(attributes.end(), {ALC_FORMAT_CHANNELS_SOFT, LoopbackChannels(channels),
                                             ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT});
    }
    else
    {
        device = alcOpenDevice(nullptr);
    }
    if (device != nullptr && alcIsExtensionPresent(device, "ALC_SOFT_HRTF"))
    {
        // Pan is a plain left-right placement, never a head-related filter.
        attributes.insert(attributes.end(), {ALC_HRTF_SOFT, ALC_FALSE});
    }
    // OpenAL reads key and value pairs up to a zero. Loopback at 44100 Hz in stereo gives
    // frequency 44100, channels stereo, type short, the HRTF pair if supported, then 0.
    attributes.push_back(0);
    if (device == nullptr)
    {
        MilesSetError("no sound output device");
    }
    return device;
}

// Holds gLock while it services streams and gives it up only inside the wait, which is when other
// calls get their turn. The stop flag is read under the same lock.
void FeederLoop(HDIGDRIVER driver)
{
    std::unique_lock<std::mutex> hold(gLock);
    while (!driver->feederStop)
    {
        MilesServiceStreams(driver);
        driver->feederWake.wait_for(hold, FEED_PERIOD);
    }
}

// Needs gLock held, the feeder stopped and the context still current, because the OpenAL deletions
// act on the current context.
void ReleaseDriverObjects(HDIGDRIVER driver)
{
    // The loop relies on each close taking its stream out of the list.
    while (!driver->streams.empty())
    {
        MilesCloseStreamLocked(driver->streams.back().get());
    }
    for (auto& sample : driver->samples)
    {
        // Sources go before buffers, since OpenAL refuses to delete a buffer still attached to a
        // source.
        alDeleteSources(1, &sample->source);
        if (sample->ownBuffer != 0)
        {
            alDeleteBuffers(1, &sample->ownBuffer);
        }
        MilesDropRawBuffers(sample.get());
    }
    driver->samples.clear();
    MilesDropCachedBuffers();
    // A context must not be current when it is destroyed, and it must be gone before its device is
    // closed.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(driver->context);
    alcCloseDevice(driver->device);
}
} // namespace

// Lets the other sound files share this lock, as AIL_mem_free_lock does around its image table.
std::mutex& MilesLock()
{
    return gLock;
}

// Takes no lock, so the caller must hold it; MilesOpenDriver is the form for callers that do not.
HDIGDRIVER MilesDriver()
{
    return gDriver;
}

// Call with the lock held. Locking here would deadlock AIL_open_digital_driver, which reports
// errors while holding it.
void MilesSetError(const char* text)
{
    gLastError = text;
}

void MilesApplyVolumePan(ALuint source, F32 volume, F32 pan)
{
    // Volume and pan are both limited to 0.0 to 1.0.
    F32 gain = std::fmin(std::fmax(volume, 0.0f), 1.0f);
    F32 place = std::fmin(std::fmax(pan, 0.0f), 1.0f);
    // 0.0 is due left of the listener, 0.5 straight ahead, 1.0 due right.
    double angle = (place - 0.5) * PI;
    alSourcef(source, AL_GAIN, gain);
    // The source sits on a unit circle around a listener facing negative z: pan 0.0 gives x = -1,
    // 0.5 gives z = -1, and 0.75 gives about (0.71, 0, -0.71).
    alSource3f(source, AL_POSITION, static_cast<ALfloat>(std::sin(angle)), 0.0f,
               static_cast<ALfloat>(-std::cos(angle)));
}

char* AIL_set_redist_directory(const char* directory)
{
    std::lock_guard<std::mutex> hold(gLock);
    // The decoders are linked in, so the folder is only remembered.
    strncpy(gRedistDirectory, directory != nullptr ? directory : ".", sizeof(gRedistDirectory) - 1);
    return gRedistDirectory;
}

S32 AIL_startup()
{
    std::lock_guard<std::mutex> hold(gLock);
    gStarted = true;
    return 1;
}

const char* AIL_last_error()
{
    std::lock_guard<std::mutex> hold(gLock);
    // The text is copied so that a later MilesSetError cannot change what the caller holds. The
    // pointer is good until the next call of this function.
    static std::string copy;
    copy = gLastError;
    return copy.c_str();
}

void AIL_shutdown()
{
    MilesStopTimers();
    HDIGDRIVER driver = nullptr;
    {
        std::lock_guard<std::mutex> hold(gLock);
        driver = gDriver;
        gStarted = false;
    }
    if (driver != nullptr)
    {
        // Called after the block above has released gLock, because closing the driver locks it
        // again.
        AIL_close_digital_driver(driver);
    }
}

HDIGDRIVER AIL_open_digital_driver(U32 frequency, S32 bits, S32 channels, U32 flags)
{
    (void)flags;
    std::lock_guard<std::mutex> hold(gLock);
    // One driver at a time, and only after AIL_startup. 8 bits pass here, but OpenDevice still
    // refuses them for loopback.
    if (!gStarted || gDriver != nullptr || (channels != 1 && channels != 2) ||
        (bits != 8 && bits != 16))
    {
        MilesSetError(gDriver != nullptr ? "the digital driver is already open"
                                         : "cannot open the digital driver");
        return nullptr;
    }
    std::vector<ALCint> attributes;
    ALCdevice* device = OpenDevice(gUseLoopback, frequency, bits, channels, attributes);
    if (device == nullptr)
    {
        return nullptr;
    }
    ALCcontext* context = alcCreateContext(device, attributes.data());
    if (context == nullptr || !alcMakeContextCurrent(context))
    {
        if (context != nullptr)
        {
            alcDestroyContext(context);
        }
        alcCloseDevice(device);
        MilesSetError("cannot create a context on the sound device");
        return nullptr;
    }
    // Without distance attenuation the source position sets only direction, and loudness comes
    // from gain alone.
    alDistanceModel(AL_NONE);
    gDriver = new _DIG_DRIVER;
    gDriver->device = device;
    gDriver->context = context;
    // Kept in the driver, so a later MilesUseLoopback affects the next open and not this one.
    gDriver->loopback = gUseLoopback;
    gDriver->channels = channels;
    if (!gDriver->loopback)
    {
        // The new thread blocks on gLock until this function returns, so it first sees the driver
        // fully set up. A loopback driver has no feeder.
        gDriver->feeder = StartThread([driver = gDriver]() { FeederLoop(driver); });
    }
    return gDriver;
}

void AIL_close_digital_driver(HDIGDRIVER driver)
{
    std::thread feeder;
    {
        std::lock_guard<std::mutex> hold(gLock);
        // A null or already closed handle is ignored.
        if (driver == nullptr || driver != gDriver)
        {
            return;
        }
        driver->feederStop = true;
        driver->feederWake.notify_all();
        // The thread is moved out so that it can be joined after the lock is released; FeederLoop
        // needs the lock to leave its wait, so joining while holding it would deadlock.
        feeder = std::move(driver->feeder);
    }
    if (feeder.joinable())
    {
        feeder.join();
    }
    std::lock_guard<std::mutex> hold(gLock);
    ReleaseDriverObjects(driver);
    gDriver = nullptr;
    delete driver;
}

void MilesUseLoopback(bool loopback)
{
    std::lock_guard<std::mutex> hold(gLock);
    gUseLoopback = loopback;
}

// Needs room in out for frames times the channel count. False means that no loopback driver is
// open.
bool MilesRenderLoopback(int16_t* out, U32 frames)
{
    std::lock_guard<std::mutex> hold(gLock);
    if (gDriver == nullptr || !gDriver->loopback)
    {
        return false;
    }
    for (U32 done = 0; done < frames;)
    {
        // 600 frames are rendered as 256, 256 and 88.
        U32 count = std::min(LOOPBACK_CHUNK_FRAMES, frames - done);
        // No feeder runs for loopback, so the streams are topped up here before each chunk.
        MilesServiceStreams(gDriver);
        // Samples are interleaved, so the frame position is multiplied by the channel count: frame
        // 256 in stereo starts at sample 512.
        gLoopbackRender(gDriver->device, out + static_cast<size_t>(done) * gDriver->channels,
                        static_cast<ALCsizei>(count));
        done += count;
    }
    return true;
}

HDIGDRIVER MilesOpenDriver()
{
    std::lock_guard<std::mutex> hold(gLock);
    return gDriver;
}
