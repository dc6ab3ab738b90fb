// Fault signals to exception records, over sigaction and sigaltstack.
#include "platform/dbghelp/fault_signals.h"

#include "platform/dbghelp/dbghelp.h"
#include "platform/win32/debug.h"

#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <csignal>

namespace
{
// The handler takes these four, and RouteFaultSignals installs it for each. SIGSEGV and SIGBUS
// share one path in ExceptionCode; the other two have cases of their own.
constexpr int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// The main thread keeps its reserve stack until the process ends.
CReserveStack* gMainReserveStack = nullptr;

// The constructor and the destructor both add this to the stack size, so the length unmapped
// equals the length mapped.
size_t GuardSize()
{
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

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

// Adds the margin on both sides instead of subtracting it, as an unsigned subtraction would wrap
// for a small address. A null dereference (address 0) fails the first test because 65536 is far
// below any stack pointer; a push that faults 8 bytes below the stack pointer passes both.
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

// Runs on the reserve stack of the faulting thread. The record and context are locals, so the
// pointers given to the filter hold only during its call, and the filter's return value is
// ignored.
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

// Members are filled in only after sigaltstack has succeeded; on either failure mInstalled stays
// false and the destructor does nothing.
CReserveStack::CReserveStack()
    : mMapping(nullptr), mInstalled(false), mPreviousBase(nullptr), mPreviousSize(0),
      mPreviousFlags(SS_DISABLE)
{
    const size_t guard = GuardSize();
    void* mapping = mmap(nullptr, guard + FAULT_RESERVE_STACK_SIZE, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED)
    {
        return;
    }
    // The stack grows down: the guard page lies below it.
    mprotect(mapping, guard, PROT_NONE);
    stack_t reserve{};
    reserve.ss_sp = static_cast<unsigned char*>(mapping) + guard;
    reserve.ss_size = FAULT_RESERVE_STACK_SIZE;
    stack_t previous{};
    if (sigaltstack(&reserve, &previous) != 0)
    {
        munmap(mapping, guard + FAULT_RESERVE_STACK_SIZE);
        return;
    }
    mMapping = mapping;
    mInstalled = true;
    mPreviousBase = previous.ss_sp;
    mPreviousSize = previous.ss_size;
    // The old flags may also report SS_ONSTACK, which is a state and not a setting, so only the
    // disabled bit is kept. With no earlier stack, that bit is what switches the alternate stack
    // off again.
    mPreviousFlags = previous.ss_flags & SS_DISABLE;
}

CReserveStack::~CReserveStack()
{
    if (!mInstalled)
    {
        return;
    }
    stack_t previous{};
    previous.ss_sp = mPreviousBase;
    previous.ss_size = mPreviousSize;
    previous.ss_flags = mPreviousFlags;
    // The old stack goes back before the memory is unmapped; the other order would leave a moment
    // in which a signal runs on unmapped memory.
    sigaltstack(&previous, nullptr);
    munmap(mMapping, GuardSize() + FAULT_RESERVE_STACK_SIZE);
}

void RouteFaultSignals()
{
    // A second call keeps the first stack and merely installs the handlers again.
    if (gMainReserveStack == nullptr)
    {
        gMainReserveStack = new CReserveStack();
    }
    struct sigaction action
    {
    };
    action.sa_sigaction = FaultHandler;
    // SA_SIGINFO selects the three-argument handler that receives the fault address and registers;
    // without SA_ONSTACK the reserve stack would go unused.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : FAULT_SIGNALS)
    {
        sigaction(signal, &action, nullptr);
    }
}
