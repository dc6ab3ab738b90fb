// A counting layer over the GL functions the Direct3D stand-in and its raw-GL twin call: while
// installed, each call through libepoxy's function pointers adds one to a counter before it
// goes to the driver. Install it with a context current; remove it before timing, since the
// count costs a little of its own.
#pragma once

#include "kernel/types.h"

void InstallGLCallCounter();
void RemoveGLCallCounter();
u64 GLCallCount();
