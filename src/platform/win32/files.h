// Files and folder searches of the Win32 file API, over POSIX. Paths go through ResolvePath, so
// they may use backslashes and any case. A search delivers its names sorted without regard to
// case, the order an NTFS folder gives, so listings are the same on every machine.
#pragma once

#include "platform/win32/win32_types.h"

#include <cstdio>

struct FILETIME
{
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAA
{
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};

struct SECURITY_ATTRIBUTES;

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* found);
BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* found);
BOOL FindClose(HANDLE search);

BOOL CreateDirectoryA(LPCSTR path, SECURITY_ATTRIBUTES* security);
DWORD GetFileAttributesA(LPCSTR path);
BOOL DeleteFileA(LPCSTR path);
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
// Renames a file in one step (rename), so a reader sees the old file or the new one, never a
// mix; without MOVEFILE_REPLACE_EXISTING an existing target is refused.
BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags);

// fopen as the Windows C library does it: the path is resolved as above, and a file opened for
// reading in text mode (no 'b' in the mode) hands out its lines with "\r\n" turned into "\n".
FILE* WinFileOpen(const char* path, const char* mode);
