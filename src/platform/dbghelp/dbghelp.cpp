// Symbols and stack walks over glibc's backtrace, dladdr and the C++ demangler.
#include "platform/dbghelp/dbghelp.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
DWORD gSymbolOptions = SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS;

// The backtrace of the walk in progress; one walk at a time, as the crash reporter runs them.
void* gWalkFrames[STACK_WALK_MAX_FRAMES];
int gWalkCount = 0;

int FindWalkFrame(DWORD64 address)
{
    for (int i = 0; i < gWalkCount; ++i)
    {
        if (reinterpret_cast<DWORD64>(gWalkFrames[i]) == address)
        {
            return i;
        }
    }
    return -1;
}

// The frame index a walk starts at: the context's program counter, else the walker's caller.
int FirstWalkFrame(DWORD64 programCounter, DWORD64 caller)
{
    const int found = FindWalkFrame(programCounter);
    if (found >= 0)
    {
        return found;
    }
    const int callerFrame = FindWalkFrame(caller);
    return callerFrame >= 0 ? callerFrame : gWalkCount;
}

DWORD CopyName(const std::string& text, LPSTR output, DWORD maxLength)
{
    if (output == nullptr || maxLength == 0)
    {
        return 0;
    }
    const size_t kept = std::min<size_t>(text.size(), maxLength - 1);
    memcpy(output, text.data(), kept);
    output[kept] = 0;
    return static_cast<DWORD>(kept);
}

// The readable name without its parameter list (and what follows it).
std::string NameOnly(const std::string& name)
{
    int depth = 0;
    for (size_t i = 0; i < name.size(); ++i)
    {
        const char c = name[i];
        if (c == '<')
        {
            ++depth;
        }
        else if (c == '>' && depth > 0)
        {
            --depth;
        }
        else if (c == '(' && depth == 0)
        {
            static const char OPERATOR_CALL[] = "operator()";
            const size_t start = i >= 8 ? i - 8 : 0;
            if (name.compare(start, sizeof(OPERATOR_CALL) - 1, OPERATOR_CALL) == 0)
            {
                ++i;
                continue;
            }
            return name.substr(0, i);
        }
    }
    return name;
}
} // namespace

__attribute__((noinline)) void RtlCaptureContext(CONTEXT* context)
{
    if (context == nullptr)
    {
        return;
    }
    context->Rip = reinterpret_cast<DWORD64>(__builtin_return_address(0));
    context->Rbp = reinterpret_cast<DWORD64>(__builtin_frame_address(0));
    context->Rsp = context->Rbp;
}

BOOL SymInitialize(HANDLE, LPCSTR, BOOL)
{
    // Load the unwinder now, so that a walk inside a fault handler allocates nothing.
    void* frames[1];
    backtrace(frames, 1);
    return TRUE;
}

BOOL SymCleanup(HANDLE)
{
    return TRUE;
}

DWORD SymGetOptions()
{
    return gSymbolOptions;
}

DWORD SymSetOptions(DWORD options)
{
    gSymbolOptions = options;
    return gSymbolOptions;
}

__attribute__((noinline)) BOOL StackWalk64(DWORD, HANDLE, HANDLE, STACKFRAME64* frame, void*,
                                           PREAD_PROCESS_MEMORY_ROUTINE64,
                                           PFUNCTION_TABLE_ACCESS_ROUTINE64,
                                           PGET_MODULE_BASE_ROUTINE64, PTRANSLATE_ADDRESS_ROUTINE64)
{
    if (frame == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Reserved[0] holds the index of the next frame to hand out, plus one.
    if (frame->Reserved[0] == 0)
    {
        gWalkCount = backtrace(gWalkFrames, STACK_WALK_MAX_FRAMES);
        const DWORD64 caller = reinterpret_cast<DWORD64>(__builtin_return_address(0));
        frame->Reserved[0] = static_cast<DWORD64>(FirstWalkFrame(frame->AddrPC.Offset, caller)) + 1;
    }
    const DWORD64 index = frame->Reserved[0] - 1;
    if (index >= static_cast<DWORD64>(gWalkCount))
    {
        return FALSE;
    }
    frame->AddrPC.Offset = reinterpret_cast<DWORD64>(gWalkFrames[index]);
    frame->AddrReturn.Offset = index + 1 < static_cast<DWORD64>(gWalkCount)
                                   ? reinterpret_cast<DWORD64>(gWalkFrames[index + 1])
                                   : 0;
    frame->AddrPC.Mode = AddrModeFlat;
    frame->AddrReturn.Mode = AddrModeFlat;
    frame->Reserved[0] = index + 2;
    return TRUE;
}

void* SymFunctionTableAccess64(HANDLE, DWORD64)
{
    return nullptr;
}

DWORD64 SymGetModuleBase64(HANDLE, DWORD64 address)
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(address), &info) == 0)
    {
        return 0;
    }
    return reinterpret_cast<DWORD64>(info.dli_fbase);
}

BOOL SymGetModuleInfo64(HANDLE, DWORD64 address, IMAGEHLP_MODULE64* module)
{
    Dl_info info;
    if (module == nullptr || dladdr(reinterpret_cast<void*>(address), &info) == 0)
    {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    module->BaseOfImage = reinterpret_cast<DWORD64>(info.dli_fbase);
    module->ImageSize = 0;
    const std::string image = info.dli_fname != nullptr ? info.dli_fname : "";
    const size_t slash = image.find_last_of('/');
    CopyName(slash == std::string::npos ? image : image.substr(slash + 1), module->ModuleName,
             sizeof(module->ModuleName));
    CopyName(image, module->ImageName, sizeof(module->ImageName));
    return TRUE;
}

DWORD64 SymLoadModule64(HANDLE, HANDLE, LPCSTR, LPCSTR, DWORD64 base, DWORD)
{
    return base;
}

BOOL SymGetSymFromAddr64(HANDLE, DWORD64 address, DWORD64* displacement, IMAGEHLP_SYMBOL64* symbol)
{
    Dl_info info;
    if (symbol == nullptr || dladdr(reinterpret_cast<void*>(address), &info) == 0 ||
        info.dli_sname == nullptr || info.dli_saddr == nullptr)
    {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    const DWORD64 start = reinterpret_cast<DWORD64>(info.dli_saddr);
    symbol->Address = start;
    symbol->Size = 0;
    symbol->Flags = 0;
    CopyName(info.dli_sname, symbol->Name, symbol->MaxNameLength);
    if (displacement != nullptr)
    {
        *displacement = address - start;
    }
    return TRUE;
}

BOOL SymGetLineFromAddr64(HANDLE, DWORD64, DWORD*, IMAGEHLP_LINE64*)
{
    SetLastError(ERROR_INVALID_ADDRESS);
    return FALSE;
}

DWORD UnDecorateSymbolName(LPCSTR name, LPSTR output, DWORD maxLength, DWORD flags)
{
    if (name == nullptr)
    {
        return CopyName("", output, maxLength);
    }
    int status = 0;
    char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string readable = (status == 0 && demangled != nullptr) ? demangled : name;
    free(demangled);
    if ((flags & UNDNAME_NAME_ONLY) != 0)
    {
        readable = NameOnly(readable);
    }
    return CopyName(readable, output, maxLength);
}
