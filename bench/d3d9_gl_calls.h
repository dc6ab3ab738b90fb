// A counting layer over the GL functions the Direct3D stand-in and its raw-GL twin call: while
// installed, each call through libepoxy's function pointers adds one to a counter before it
// goes to the driver. Install it with a context current; remove it before timing, since the
// count costs a little of its own. The timed layer tells the driver's share of a frame from
// ours.
#pragma once

#include "kernel/types.h"

void InstallGLCallCounter();
// The same layer that also adds up the time spent inside the driver's functions.
void InstallGLCallTimer();
void RemoveGLCallCounter();
u64 GLCallCount();
u64 GLCallNanoseconds();
// The calling thread's processor time inside the timed functions.
u64 GLCallThreadNanoseconds();
