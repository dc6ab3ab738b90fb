// Fault signals to exception records, over sigaction and sigaltstack.
#include "platform/dbghelp/fault_signals.h"

#include "platform/dbghelp/dbghelp.h"
#include "platform/win32/debug.h"

#include <signal.h>
#include <ucontext.h>

#include <csignal>

namespace
{
constexpr int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

alignas(16) unsigned char gReserveStack[FAULT_RESERVE_STACK_SIZE];

DWORD ArithmeticCode(int code)
{
    switch (code)
    {
    case FPE_INTDIV:
        return EXCEPTION_INT_DIVIDE_BY_ZERO;
    case FPE_INTOVF:
        return EXCEPTION_INT_OVERFLOW;
    case FPE_FLTDIV:
        return EXCEPTION_FLT_DIVIDE_BY_ZERO;
    default:
        return EXCEPTION_FLT_INVALID_OPERATION;
    }
}

bool NearStackPointer(uintptr_t address, uintptr_t stackPointer)
{
    return address + STACK_OVERFLOW_MARGIN >= stackPointer &&
           address <= stackPointer + STACK_OVERFLOW_MARGIN;
}

DWORD ExceptionCode(int signal, const siginfo_t* info, const CONTEXT& context)
{
    switch (signal)
    {
    case SIGFPE:
        return ArithmeticCode(info->si_code);
    case SIGILL:
        return EXCEPTION_ILLEGAL_INSTRUCTION;
    default:
        return NearStackPointer(reinterpret_cast<uintptr_t>(info->si_addr), context.Rsp)
                   ? EXCEPTION_STACK_OVERFLOW
                   : EXCEPTION_ACCESS_VIOLATION;
    }
}

CONTEXT ContextOf(const ucontext_t* machine)
{
    CONTEXT context{};
    context.Rip = static_cast<DWORD64>(machine->uc_mcontext.gregs[REG_RIP]);
    context.Rsp = static_cast<DWORD64>(machine->uc_mcontext.gregs[REG_RSP]);
    context.Rbp = static_cast<DWORD64>(machine->uc_mcontext.gregs[REG_RBP]);
    return context;
}

void FaultHandler(int signal, siginfo_t* info, void* machine)
{
    CONTEXT context = ContextOf(static_cast<const ucontext_t*>(machine));
    EXCEPTION_RECORD record{};
    record.ExceptionCode = ExceptionCode(signal, info, context);
    record.ExceptionFlags = 0;
    record.ExceptionAddress = reinterpret_cast<void*>(context.Rip);
    record.NumberParameters = 2;
    record.ExceptionInformation[1] = reinterpret_cast<uintptr_t>(info->si_addr);
    EXCEPTION_POINTERS pointers{&record, &context};
    LPTOP_LEVEL_EXCEPTION_FILTER filter = GetUnhandledExceptionFilter();
    if (filter != nullptr)
    {
        filter(&pointers);
    }
    // Not handled: the default action ends the process when the fault repeats on return.
    std::signal(signal, SIG_DFL);
}
} // namespace

void RouteFaultSignals()
{
    stack_t reserve{};
    reserve.ss_sp = gReserveStack;
    reserve.ss_size = sizeof(gReserveStack);
    sigaltstack(&reserve, nullptr);
    struct sigaction action
    {
    };
    action.sa_sigaction = FaultHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : FAULT_SIGNALS)
    {
        sigaction(signal, &action, nullptr);
    }
}
