// Controls of the Miles stand-in that Miles itself does not have, for tests: a driver that mixes
// into OpenAL's loopback device, so that what plays can be rendered on demand and measured, and
// timers that tick when the test says so instead of on their own thread.
#pragma once

#include "platform/miles/mss.h"

// When set, the next AIL_open_digital_driver opens a loopback device in the format asked for
// instead of the system's output. No worker feeds its streams: the render does.
void MilesUseLoopback(bool loopback);

// Mixes the next frames of the open loopback driver into out (interleaved, as many channels as
// the driver has, 16-bit), feeding its streams as the mix goes. False, and nothing written,
// when no loopback driver is open.
bool MilesRenderLoopback(int16_t* out, U32 frames);

// When set, timers started afterwards run no thread; MilesStepTimers calls each started timer's
// callback once, on the calling thread.
void MilesSetManualTimers(bool manual);
void MilesStepTimers();
