// The shell's known folders. The Documents folder is $XDG_DOCUMENTS_DIR as user-dirs.dirs names
// it, else $HOME/Documents; it is created when missing, since Windows always has one.
#pragma once

#include "platform/win32/win32_types.h"

constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_FLAG_CREATE = 0x8000;
constexpr DWORD SHGFP_TYPE_CURRENT = 0;

// Writes the folder's path (at most MAX_PATH bytes with the terminator) into path.
HRESULT SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path);
