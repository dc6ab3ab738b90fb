// The Microsoft C library extensions the game calls, and its fopen. Include this header after
// the standard ones: it routes fopen through WinFileOpen (case-blind paths, text-mode reads).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <stdio.h>

#include "platform/win32/files.h"

// ASCII-only case-blind comparisons, independent of the locale.
int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, size_t count);

// Formats at most count - 1 characters and always ends the text with a 0 byte; returns the
// length written, or -1 when the text was cut, as the Microsoft routine reports it.
int _vsnprintf(char* buffer, size_t count, const char* format, va_list args);
int _snprintf(char* buffer, size_t count, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The usable size of a block from malloc.
size_t _msize(void* block);

#define fopen WinFileOpen
namespace std
{
using ::WinFileOpen;
}
