// The thread's last-error value.
#include "platform/win32/win32_types.h"

namespace
{
// One per thread, so failures on other threads cannot overwrite it.
thread_local DWORD gLastError = ERROR_SUCCESS;
}

DWORD GetLastError()
{
    return gLastError;
}

void SetLastError(DWORD error)
{
    gLastError = error;
}
