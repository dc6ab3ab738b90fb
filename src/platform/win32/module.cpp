// The table of built-in run-time libraries and their entry points.
#include "platform/win32/module.h"

#include "platform/dbghelp/dbghelp.h"
#include "platform/win32/crt.h"

#include <cstring>

namespace
{
// Answers library lookups from a fixed table of functions linked into the program, so no library
// file is opened. LoadLibraryA hands out the address of a table row as the module handle, and
// GetProcAddress and FreeLibrary find the row again by comparing addresses. Nothing is counted or
// unloaded, so a handle stays valid after FreeLibrary.
struct TExport
{
    const char* mName;
    FARPROC mEntry;
};

struct TBuiltInModule
{
    const char* mName;
    const TExport* mExports;
    size_t mExportCount;
};

// The cast drops the signature, so a caller must cast the pointer back to the function's real type
// before calling through it.
template <typename T> FARPROC Entry(T function)
{
    return reinterpret_cast<FARPROC>(function);
}

const TExport DBGHELP_EXPORTS[] = {
    {"SymCleanup", Entry(SymCleanup)},
    {"SymFunctionTableAccess64", Entry(SymFunctionTableAccess64)},
    {"SymGetLineFromAddr64", Entry(SymGetLineFromAddr64)},
    {"SymGetModuleBase64", Entry(SymGetModuleBase64)},
    {"SymGetModuleInfo64", Entry(SymGetModuleInfo64)},
    {"SymGetOptions", Entry(SymGetOptions)},
    {"SymGetSymFromAddr64", Entry(SymGetSymFromAddr64)},
    {"SymInitialize", Entry(SymInitialize)},
    {"SymSetOptions", Entry(SymSetOptions)},
    {"StackWalk64", Entry(StackWalk64)},
    {"UnDecorateSymbolName", Entry(UnDecorateSymbolName)},
    {"SymLoadModule64", Entry(SymLoadModule64)},
};

TBuiltInModule gModules[] = {
    {"dbghelp.dll", DBGHELP_EXPORTS, sizeof(DBGHELP_EXPORTS) / sizeof(DBGHELP_EXPORTS[0])},
};

// Compares the handle with each row's address and never reads through it, so a null or foreign
// handle simply gives null.
TBuiltInModule* AsModule(HMODULE module)
{
    for (TBuiltInModule& entry : gModules)
    {
        if (reinterpret_cast<HMODULE>(&entry) == module)
        {
            return &entry;
        }
    }
    return nullptr;
}
} // namespace

HMODULE LoadLibraryA(LPCSTR name)
{
    for (TBuiltInModule& entry : gModules)
    {
        if (name != nullptr && _stricmp(entry.mName, name) == 0)
        {
            return reinterpret_cast<HMODULE>(&entry);
        }
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name)
{
    TBuiltInModule* entry = AsModule(module);
    for (size_t i = 0; entry != nullptr && name != nullptr && i < entry->mExportCount; ++i)
    {
        // Entry names must match exactly, case included, unlike the library names in LoadLibraryA.
        if (strcmp(entry->mExports[i].mName, name) == 0)
        {
            return entry->mExports[i].mEntry;
        }
    }
    // An unknown module, a null name and a missing entry all end here with the same error.
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

BOOL FreeLibrary(HMODULE module)
{
    return AsModule(module) != nullptr ? TRUE : FALSE;
}
