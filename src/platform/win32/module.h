// Run-time libraries, as LoadLibraryA and GetProcAddress give them. The libraries the game loads
// at run time are stand-ins built into the program: "dbghelp.dll" is the only one. Names match
// without regard to case; any other name fails with ERROR_MOD_NOT_FOUND.
#pragma once

#include "platform/win32/win32_types.h"

typedef HINSTANCE HMODULE;
typedef void (*FARPROC)();

constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;

HMODULE LoadLibraryA(LPCSTR name);
// The entry point of that name; null (ERROR_PROC_NOT_FOUND) when the library has none.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);
