// The reason a reader of outside input refuses it, written into the caller's buffer.
#pragma once

#include "kernel/types.h"

// Formats the reason into problem (size bytes; nothing without a buffer) and returns false, so
// that a refusal reads "return RefuseWith(problem, size, ...)".
bool RefuseWith(char* problem, u32 size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
