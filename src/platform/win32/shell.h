// The shell's known folders, and opening a document in the program the desktop chooses. The
// Documents folder is $XDG_DOCUMENTS_DIR as user-dirs.dirs names it, else $HOME/Documents; it is
// created when missing, since Windows always has one. ShellExecuteA's "open" runs xdg-open with
// the file or address as its one argument (no shell reads it); the caller decides what may be
// opened.
#pragma once

#include "platform/win32/win32_types.h"

constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_FLAG_CREATE = 0x8000;
constexpr DWORD SHGFP_TYPE_CURRENT = 0;

// Writes the folder's path (at most MAX_PATH bytes with the terminator) into path.
HRESULT SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path);

constexpr int SHELL_EXECUTE_FAILED = 2;
constexpr int SHELL_EXECUTE_STARTED = 42;
constexpr const char* SHELL_OPEN_PROGRAM = "xdg-open";

// Starts the desktop's opener for file (only the verb "open" or none); more than 32 when it was
// started. Parameters and folder are not used.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR folder,
                        int show);
