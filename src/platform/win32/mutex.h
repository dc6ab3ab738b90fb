// Named mutexes, as the single-instance guard uses them. A named mutex is an exclusive lock
// (flock) on a lock file named after it in the user's runtime folder ($XDG_RUNTIME_DIR, else the
// temporary folder with the user id in the name), so it is per user, like a session's named
// mutex, and it is released by the system when the process ends, however it ends. Waiting on
// the handle takes the lock when it is free.
//
// CreateMutexA gives a handle even when another process holds the name; GetLastError then says
// ERROR_ALREADY_EXISTS, and the caller closes the handle. Only the first creator holds the lock.
#pragma once

#include "platform/win32/thread.h"
#include "platform/win32/win32_types.h"

struct SECURITY_ATTRIBUTES;

// Null when the lock file cannot be made; the name may hold any characters.
HANDLE CreateMutexA(SECURITY_ATTRIBUTES* security, BOOL initialOwner, LPCSTR name);
