// Threads and the kernel-object calls that wait for them and close them, as Win32 gives them.
// A thread handle stays valid until CloseHandle; closing the handle of a running thread lets
// the thread run on to its end (it is detached), as on Windows. There is no SuspendThread: code
// that must stop a thread asks it to leave and then waits for it, or leaves it behind.
//
// Every thread the program starts goes through StartThread, CreateThread's threads and the
// stand-ins' own (the sound timer and feeder, media threads) alike: it gives the thread a
// reserve signal stack for its whole life, so that a fault on it, a stack overflow too, reaches
// the crash reporter like a fault on the main thread.
#pragma once

#include "platform/win32/win32_types.h"

#include <cstddef>
#include <functional>
#include <thread>

typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID argument);

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD CREATE_SUSPENDED = 0x4;
constexpr DWORD STILL_ACTIVE = 259;

// Runs body on a new thread that has a reserve signal stack of its own.
std::thread StartThread(std::function<void()> body);

// Starts the routine on a new thread at once (through StartThread); the security attributes and the
// stack size are not used. CREATE_SUSPENDED is refused (null result, ERROR_INVALID_PARAMETER).
HANDLE CreateThread(void* security, size_t stackSize, LPTHREAD_START_ROUTINE start, LPVOID argument,
                    DWORD flags, DWORD* threadId);
// WAIT_OBJECT_0 once the thread has ended, WAIT_TIMEOUT when it has not within the time.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// The routine's result once it has ended, STILL_ACTIVE before.
BOOL GetExitCodeThread(HANDLE handle, DWORD* exitCode);
BOOL CloseHandle(HANDLE handle);

// Base of the kernel objects that CloseHandle and WaitForSingleObject accept; other stand-ins
// derive from it for objects of their own.
class CWin32Object
{
public:
    virtual ~CWin32Object() = default;
    // WAIT_OBJECT_0 when signalled within the time, else WAIT_TIMEOUT.
    virtual DWORD Wait(DWORD milliseconds) = 0;
    // Gives up the handle; the object may outlive it while it is still in use.
    virtual void Close() = 0;
};
