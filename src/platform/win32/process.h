// The process calls of the Win32 stand-in: the current process and thread, starting another
// program and reading its exit code, the working folder, the executable's path, environment
// variables, and the fatal application exit. A started program runs with posix_spawn; its
// command line is split at blanks (no quoting), and the program path goes through ResolvePath.
#pragma once

#include "platform/win32/win32_types.h"

struct SECURITY_ATTRIBUTES;

constexpr DWORD DUPLICATE_SAME_ACCESS = 0x2;
// The exit status of a process ended by FatalAppExitA: the low byte of STATUS_FATAL_APP_EXIT.
constexpr int FATAL_APP_EXIT_STATUS = 0x15;
// Room for an environment variable's value that GetEnvironmentVariableA copies.
constexpr DWORD ENVIRONMENT_VALUE_LIMIT = 32767;

struct STARTUPINFOA
{
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    BYTE* lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};

struct PROCESS_INFORMATION
{
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};

// Pseudo handles that stand for the caller; they need no closing.
HANDLE GetCurrentProcess();
// The process's identifier, unique among the running processes.
DWORD GetCurrentProcessId();
HANDLE GetCurrentThread();
// A real handle to the calling thread from its pseudo handle (other sources are refused); the
// handle is closed with CloseHandle.
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target,
                     DWORD access, BOOL inherit, DWORD options);

// Starts the program (applicationName, or the first word of the command line) with the words of
// the command line as its arguments. The security, creation flags, environment and folder
// arguments are not used: the child inherits the caller's. The process handle reports the
// exit code; the thread handle only exists to be closed.
BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, SECURITY_ATTRIBUTES* processSecurity,
                    SECURITY_ATTRIBUTES* threadSecurity, BOOL inheritHandles, DWORD flags,
                    LPVOID environment, LPCSTR folder, STARTUPINFOA* startup,
                    PROCESS_INFORMATION* information);
// STILL_ACTIVE while the process runs, then its exit status (or 128 + signal).
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);

// The working folder; the length written, or the size needed (terminator included) when the
// buffer is too small, or 0 on failure.
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);
// The executable's path (module null or the program itself); the length written, cut to fit.
DWORD GetModuleFileNameA(HINSTANCE module, LPSTR buffer, DWORD size);
// The variable's value; 0 when it is not set, else as GetCurrentDirectoryA counts.
DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);

// Shows the text in a message box (logged instead without a display) and ends the process at
// once with FATAL_APP_EXIT_STATUS, running no exit routines.
[[noreturn]] void FatalAppExitA(UINT action, LPCSTR text);

// COM: only counted; nothing in the stand-ins needs an apartment.
HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();
