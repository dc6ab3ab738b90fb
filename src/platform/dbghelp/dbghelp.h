// The debug-help library stand-in: the symbol handler and stack walk that the crash reporter
// uses, over glibc's backtrace and dladdr, with source lines from the debug information of the
// program's own files through elfutils' libdwfl. "dbghelp.dll" is a built-in module of the
// Win32 stand-in (LoadLibraryA finds it, GetProcAddress gives these functions by name).
//
// A walk starts from a context record: StackWalk64 takes one backtrace of the calling thread on
// its first call for a zeroed frame record, finds the context's program counter in it (for a
// fault, the frame the signal interrupted) and hands out that frame and each of its callers in
// turn; the outermost frame has return address 0. A caller's program counter is its return
// address less one byte, inside its call, so that its symbol and line are those of the call.
// Symbols are the dynamic symbols that dladdr sees, so the program is linked with its symbols
// exported; names are the raw (mangled) ones, which UnDecorateSymbolName turns into readable
// names.
//
// SymInitialize reads the process's module map; SymGetLineFromAddr64 then gives the source
// file, line and the line's first address from the module's DWARF line table (a module mapped
// later is found by reading the map again). A module without line records (a build without
// debug information, a system library) fails with ERROR_INVALID_ADDRESS. Separate debug files
// are never searched or fetched: the look-up runs inside a fault handler.
#pragma once

#include "platform/win32/win32_types.h"

typedef uint64_t DWORD64;

constexpr DWORD IMAGE_FILE_MACHINE_I386 = 0x014C;
constexpr DWORD IMAGE_FILE_MACHINE_AMD64 = 0x8664;

constexpr DWORD SYMOPT_UNDNAME = 0x00000002;
constexpr DWORD SYMOPT_DEFERRED_LOADS = 0x00000004;
constexpr DWORD SYMOPT_LOAD_LINES = 0x00000010;

constexpr DWORD UNDNAME_COMPLETE = 0x0000;
constexpr DWORD UNDNAME_NAME_ONLY = 0x1000;

// Frames a walk can hand out; a deeper stack ends there.
constexpr int STACK_WALK_MAX_FRAMES = 1024;

// The registers of a thread that the crash reporter reads (x86-64 names).
struct CONTEXT
{
    DWORD64 Rip;
    DWORD64 Rsp;
    DWORD64 Rbp;
};

enum ADDRESS_MODE
{
    AddrMode1616,
    AddrMode1632,
    AddrModeReal,
    AddrModeFlat
};

struct ADDRESS64
{
    DWORD64 Offset;
    WORD Segment;
    ADDRESS_MODE Mode;
};

struct KDHELP64
{
    DWORD64 Reserved[16];
};

struct STACKFRAME64
{
    ADDRESS64 AddrPC;
    ADDRESS64 AddrReturn;
    ADDRESS64 AddrFrame;
    ADDRESS64 AddrStack;
    ADDRESS64 AddrBStore;
    void* FuncTableEntry;
    DWORD64 Params[4];
    BOOL Far;
    BOOL Virtual;
    DWORD64 Reserved[3];
    KDHELP64 KdHelp;
};

struct IMAGEHLP_SYMBOL64
{
    DWORD SizeOfStruct;
    DWORD64 Address;
    DWORD Size;
    DWORD Flags;
    DWORD MaxNameLength;
    CHAR Name[1];
};
static_assert(sizeof(IMAGEHLP_SYMBOL64) == 32, "the symbol record's fixed part");

struct IMAGEHLP_LINE64
{
    DWORD SizeOfStruct;
    void* Key;
    DWORD LineNumber;
    CHAR* FileName;
    DWORD64 Address;
};

struct IMAGEHLP_MODULE64
{
    DWORD SizeOfStruct;
    DWORD64 BaseOfImage;
    DWORD ImageSize;
    CHAR ModuleName[32];
    CHAR ImageName[256];
};

typedef BOOL (*PREAD_PROCESS_MEMORY_ROUTINE64)(HANDLE process, DWORD64 base, void* buffer,
                                               DWORD size, DWORD* read);
typedef void* (*PFUNCTION_TABLE_ACCESS_ROUTINE64)(HANDLE process, DWORD64 base);
typedef DWORD64 (*PGET_MODULE_BASE_ROUTINE64)(HANDLE process, DWORD64 address);
typedef DWORD64 (*PTRANSLATE_ADDRESS_ROUTINE64)(HANDLE process, HANDLE thread, ADDRESS64* address);

// The caller's registers, as at its return from this call.
void RtlCaptureContext(CONTEXT* context);

BOOL SymInitialize(HANDLE process, LPCSTR searchPath, BOOL invadeProcess);
BOOL SymCleanup(HANDLE process);
DWORD SymGetOptions();
DWORD SymSetOptions(DWORD options);
BOOL StackWalk64(DWORD machine, HANDLE process, HANDLE thread, STACKFRAME64* frame, void* context,
                 PREAD_PROCESS_MEMORY_ROUTINE64 readMemory,
                 PFUNCTION_TABLE_ACCESS_ROUTINE64 functionTableAccess,
                 PGET_MODULE_BASE_ROUTINE64 getModuleBase,
                 PTRANSLATE_ADDRESS_ROUTINE64 translateAddress);
void* SymFunctionTableAccess64(HANDLE process, DWORD64 base);
DWORD64 SymGetModuleBase64(HANDLE process, DWORD64 address);
BOOL SymGetModuleInfo64(HANDLE process, DWORD64 address, IMAGEHLP_MODULE64* module);
DWORD64 SymLoadModule64(HANDLE process, HANDLE file, LPCSTR imageName, LPCSTR moduleName,
                        DWORD64 base, DWORD size);
// The symbol that holds the address: its raw name (cut to MaxNameLength), start and the
// distance of the address from it; ERROR_INVALID_ADDRESS when no symbol holds it.
BOOL SymGetSymFromAddr64(HANDLE process, DWORD64 address, DWORD64* displacement,
                         IMAGEHLP_SYMBOL64* symbol);
BOOL SymGetLineFromAddr64(HANDLE process, DWORD64 address, DWORD* displacement,
                          IMAGEHLP_LINE64* line);
// The readable form of a raw name (a name that is not mangled stays as it is); with
// UNDNAME_NAME_ONLY without its parameter list. The length written.
DWORD UnDecorateSymbolName(LPCSTR name, LPSTR output, DWORD maxLength, DWORD flags);
