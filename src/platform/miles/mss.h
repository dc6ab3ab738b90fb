// The subset of the Miles Sound System interface the game calls: the digital driver, sample
// handles playing whole sound-file images from memory, streams playing music and voice-over from
// files, and the timer service. Behind it OpenAL Soft mixes and libsndfile decodes.
//
// The driver is one OpenAL device and context at the frequency, sample size and channel count
// asked for. A sample handle is one OpenAL source; an image handed to a handle is decoded once
// into an OpenAL buffer (mono, so that pan places it), cached while the image lives. A stream is
// a source fed with a queue of buffers decoded from its file; Miles feeds streams in the
// background, and so does this layer: a worker thread on a real device, the loopback render on a
// test device (miles_control.h). Pan runs from 0.0 (left) to 1.0 (right) and becomes a direction
// relative to the listener; volumes are gains from 0.0 to 1.0. Every call is safe from any thread;
// handles are only ever used from the thread that owns the sound, as in the game.
#pragma once

#include <cstdint>

typedef int32_t S32;
typedef uint32_t U32;
typedef float F32;

typedef struct _DIG_DRIVER* HDIGDRIVER;
typedef struct _SAMPLE* HSAMPLE;
typedef struct _STREAM* HSTREAM;
typedef S32 HTIMER;

typedef void (*AILTIMERCB)(uintptr_t user);

// Sample and stream status, as AIL_sample_status and AIL_stream_status report it.
constexpr U32 SMP_FREE = 0x0001;
constexpr U32 SMP_DONE = 0x0002;
constexpr U32 SMP_PLAYING = 0x0004;
constexpr U32 SMP_STOPPED = 0x0008;

// Formats of raw sample data (AIL_set_sample_type).
constexpr S32 DIG_F_MONO_8 = 0;
constexpr S32 DIG_F_MONO_16 = 1;
constexpr S32 DIG_F_STEREO_8 = 2;
constexpr S32 DIG_F_STEREO_16 = 3;
// A handle fed raw data has this many buffers (AIL_sample_buffer_ready, AIL_load_sample_buffer).
constexpr S32 MILES_RAW_BUFFERS = 2;

// What AIL_register_timer gives when no timer is left.
constexpr HTIMER AIL_NO_TIMER = -1;

char* AIL_set_redist_directory(const char* directory);
S32 AIL_startup();
// Closes the driver with its handles and streams and stops every timer; safe to call again.
void AIL_shutdown();
// The text of the last failure.
const char* AIL_last_error();

HDIGDRIVER AIL_open_digital_driver(U32 frequency, S32 bits, S32 channels, U32 flags);
void AIL_close_digital_driver(HDIGDRIVER driver);

HTIMER AIL_register_timer(AILTIMERCB callback);
void AIL_set_timer_user(HTIMER timer, uintptr_t user);
void AIL_set_timer_period(HTIMER timer, U32 microseconds);
void AIL_start_timer(HTIMER timer);
void AIL_stop_timer(HTIMER timer);
void AIL_release_timer_handle(HTIMER timer);

// The whole file in memory: into dest when given (AIL_file_size bytes), else into a block of
// its own, freed with AIL_mem_free_lock. Null when the file cannot be read.
void* AIL_file_read(const char* filename, void* dest);
S32 AIL_file_size(const char* filename);
void AIL_mem_free_lock(void* block);

HSAMPLE AIL_allocate_sample_handle(HDIGDRIVER driver);
void AIL_release_sample_handle(HSAMPLE sample);
U32 AIL_sample_status(HSAMPLE sample);
// 1 plays once, n plays n times, 0 loops until ended.
void AIL_set_sample_loop_count(HSAMPLE sample, S32 count);
void AIL_set_sample_volume_pan(HSAMPLE sample, F32 volume, F32 pan);
void AIL_sample_volume_pan(HSAMPLE sample, F32* volume, F32* pan);
// Non-zero when the image (a whole sound file, WAV in the game) is accepted.
S32 AIL_set_sample_file(HSAMPLE sample, const void* fileImage, S32 block);
void AIL_start_sample(HSAMPLE sample);
void AIL_end_sample(HSAMPLE sample);

// Raw sample data played as it comes, a buffer at a time (a movie's sound): the data's format
// (DIG_F_*) and rate; the index of a buffer that may be loaded next, or -1 while both still
// wait to be played; loading a buffer queues its bytes behind the other one and starts the
// handle when it is not playing. AIL_end_sample stops it and frees both buffers.
void AIL_set_sample_type(HSAMPLE sample, S32 format, U32 flags);
void AIL_set_sample_playback_rate(HSAMPLE sample, S32 rate);
S32 AIL_sample_buffer_ready(HSAMPLE sample);
void AIL_load_sample_buffer(HSAMPLE sample, U32 buffer, const void* data, U32 bytes);

HSTREAM AIL_open_stream(HDIGDRIVER driver, const char* filename, S32 streamMemory);
void AIL_close_stream(HSTREAM stream);
void AIL_set_stream_loop_count(HSTREAM stream, S32 count);
void AIL_start_stream(HSTREAM stream);
U32 AIL_stream_status(HSTREAM stream);
void AIL_set_stream_volume_pan(HSTREAM stream, F32 volume, F32 pan);
void AIL_stream_volume_pan(HSTREAM stream, F32* volume, F32* pan);
