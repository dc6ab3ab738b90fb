// Kernel-object handles: every HANDLE the stand-in gives out for a kernel object (a mutex, and
// whatever else joins) points at a TKernelObject, and CloseHandle releases it.
#pragma once

#include "platform/win32/win32_types.h"

struct TKernelObject
{
    virtual ~TKernelObject() = default;
};

// Releases a kernel object; FALSE (ERROR_INVALID_HANDLE) for a null or invalid handle.
BOOL CloseHandle(HANDLE handle);

constexpr DWORD ERROR_INVALID_HANDLE = 6;
