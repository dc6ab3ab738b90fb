// Formatting the reason of a refusal.
#include "campaign/problem_text.h"

#include <cstdarg>
#include <cstdio>

// Cuts a reason longer than the buffer to fit, still terminated, and does nothing but return false
// without one.
bool RefuseWith(char* problem, u32 size, const char* format, ...)
{
    if (problem != nullptr && size > 0)
    {
        va_list args;
        va_start(args, format);
        vsnprintf(problem, size, format, args);
        va_end(args);
    }
    return false;
}
