// Symbols and stack walks over glibc's backtrace, dladdr and the C++ demangler; source lines
// over elfutils' libdwfl.
#include "platform/dbghelp/dbghelp.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <unistd.h>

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

// The modules of the process with their debug information, from SymInitialize on.
Dwfl* gDwarf = nullptr;

// Debug information comes from the program's own files only: a look-up in a fault handler must
// not wait for a download or a search of the system's folders.
int NoSeparateDebugInfo(Dwfl_Module*, void**, const char*, Dwarf_Addr, const char*, const char*,
                        GElf_Word, char**)
{
    return -1;
}

const Dwfl_Callbacks DWARF_CALLBACKS = {dwfl_linux_proc_find_elf, NoSeparateDebugInfo, nullptr,
                                        nullptr};

// Reports the modules mapped now, dropping those that are gone.
void ReportModules()
{
    dwfl_report_begin(gDwarf);
    dwfl_linux_proc_report(gDwarf, getpid());
    dwfl_report_end(gDwarf, nullptr, nullptr);
}

// The line record of an address; a module loaded since the last report is looked for once more.
Dwfl_Line* FindLine(DWORD64 address)
{
    if (gDwarf == nullptr)
    {
        return nullptr;
    }
    Dwfl_Module* module = dwfl_addrmodule(gDwarf, address);
    if (module == nullptr)
    {
        ReportModules();
        module = dwfl_addrmodule(gDwarf, address);
    }
    return module != nullptr ? dwfl_module_getsrc(module, address) : nullptr;
}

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
    if (gDwarf == nullptr)
    {
        gDwarf = dwfl_begin(&DWARF_CALLBACKS);
        if (gDwarf != nullptr)
        {
            ReportModules();
        }
    }
    return TRUE;
}

BOOL SymCleanup(HANDLE)
{
    if (gDwarf != nullptr)
    {
        dwfl_end(gDwarf);
        gDwarf = nullptr;
    }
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
    // Reserved[0] holds the index of the next frame to hand out, plus one; Reserved[1] the index
    // of the frame whose address is the context's own program counter, plus one (0: none).
    if (frame->Reserved[0] == 0)
    {
        gWalkCount = backtrace(gWalkFrames, STACK_WALK_MAX_FRAMES);
        const DWORD64 caller = reinterpret_cast<DWORD64>(__builtin_return_address(0));
        const int first = FirstWalkFrame(frame->AddrPC.Offset, caller);
        frame->Reserved[0] = static_cast<DWORD64>(first) + 1;
        frame->Reserved[1] = FindWalkFrame(frame->AddrPC.Offset) == first && first >= 0
                                 ? static_cast<DWORD64>(first) + 1
                                 : 0;
    }
    const DWORD64 index = frame->Reserved[0] - 1;
    if (index >= static_cast<DWORD64>(gWalkCount))
    {
        return FALSE;
    }
    // A caller's address is where its call returns to, which may already lie on the next line
    // (or, after a call that does not return, in the next function): one byte back is inside
    // the call itself.
    const DWORD64 address = reinterpret_cast<DWORD64>(gWalkFrames[index]);
    const bool exact = frame->Reserved[1] == index + 1 || address == 0;
    frame->AddrPC.Offset = exact ? address : address - 1;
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

BOOL SymGetLineFromAddr64(HANDLE, DWORD64 address, DWORD* displacement, IMAGEHLP_LINE64* line)
{
    if (line == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Dwfl_Line* found = FindLine(address);
    Dwarf_Addr start = 0;
    int number = 0;
    const char* file = found != nullptr
                           ? dwfl_lineinfo(found, &start, &number, nullptr, nullptr, nullptr)
                           : nullptr;
    if (file == nullptr || number <= 0 || start > address)
    {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    line->Key = nullptr;
    line->LineNumber = static_cast<DWORD>(number);
    line->FileName = const_cast<CHAR*>(file);
    line->Address = start;
    if (displacement != nullptr)
    {
        *displacement = static_cast<DWORD>(address - start);
    }
    return TRUE;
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
