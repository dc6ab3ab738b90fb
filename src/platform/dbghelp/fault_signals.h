// Faults as structured exceptions: a segmentation fault, bus error, arithmetic fault or illegal
// instruction becomes an exception record (access violation 0xC0000005, stack overflow
// 0xC00000FD, integer or floating divide by zero, illegal instruction) with the faulting
// thread's registers as its context, handed to the unhandled-exception filter of the Win32
// stand-in. The handler runs on a reserve stack of its own (sigaltstack), so that a stack
// overflow can still be reported. When no filter is installed, or the filter returns, the fault
// ends the process the way it would have without the handler.
#pragma once

#include "platform/win32/win32_types.h"

#include <cstddef>

constexpr DWORD EXCEPTION_STACK_OVERFLOW = 0xC00000FDu;
constexpr DWORD EXCEPTION_INT_OVERFLOW = 0xC0000095u;
constexpr DWORD EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090u;
// Bytes of the reserve stack the fault handler runs on.
constexpr size_t FAULT_RESERVE_STACK_SIZE = 131072;
// A fault this close to the stack pointer is taken for a stack overflow.
constexpr uintptr_t STACK_OVERFLOW_MARGIN = 65536;

// Routes the fault signals of the calling thread to the filter; call it once the filter is
// installed, on the main thread.
void RouteFaultSignals();
