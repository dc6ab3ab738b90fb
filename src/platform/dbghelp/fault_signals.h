// Faults as structured exceptions: a segmentation fault, bus error, arithmetic fault or illegal
// instruction becomes an exception record (access violation 0xC0000005, stack overflow
// 0xC00000FD, integer or floating divide by zero, illegal instruction) with the faulting
// thread's registers as its context, handed to the unhandled-exception filter of the Win32
// stand-in. When no filter is installed, or the filter returns, the fault ends the process the
// way it would have without the handler.
//
// The handler runs on a reserve stack of the faulting thread (sigaltstack), so that a stack
// overflow can still be reported. Every thread needs one of its own: the main thread gets its
// reserve stack from RouteFaultSignals, and every other thread the program starts gets one from
// the thread start of the Win32 stand-in (StartThread), which holds a CReserveStack for the
// thread's life. The reserve stack is larger than a Windows one would be, because reading a
// compilation unit's line table for the stack trace takes about 160 KB of stack by itself; a
// guard page below it turns an overflow of the handler into a plain end of the process.
#pragma once

#include "platform/win32/win32_types.h"

#include <cstddef>

constexpr DWORD EXCEPTION_STACK_OVERFLOW = 0xC00000FDu;
constexpr DWORD EXCEPTION_INT_OVERFLOW = 0xC0000095u;
constexpr DWORD EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090u;
// Bytes of the reserve stack the fault handler runs on, on each thread.
constexpr size_t FAULT_RESERVE_STACK_SIZE = 524288;
// A fault this close to the stack pointer is taken for a stack overflow.
constexpr uintptr_t STACK_OVERFLOW_MARGIN = 65536;

// Routes the fault signals of every thread to the filter and gives the calling thread its
// reserve stack for the rest of the run; call it once the filter is installed, on the main
// thread.
void RouteFaultSignals();

// The calling thread's reserve stack while the object lives; the stack it replaced (if any)
// comes back when it goes. Made and destroyed on the same thread.
class CReserveStack
{
public:
    CReserveStack();
    ~CReserveStack();
    CReserveStack(const CReserveStack&) = delete;
    CReserveStack& operator=(const CReserveStack&) = delete;

    // False when the memory could not be had; the thread then runs without one.
    bool Installed() const { return mInstalled; }

private:
    void* mMapping;
    bool mInstalled;
    // The stack this one replaced.
    void* mPreviousBase;
    size_t mPreviousSize;
    int mPreviousFlags;
};
