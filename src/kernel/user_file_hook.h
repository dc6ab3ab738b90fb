// The per-user folder belongs to the application shell, above the core library. The core
// library writes its generated files there (the tweak documentation, the duplicate-string
// report) through this hook, which the shell points at its OpenUserFile when it names the
// per-user error log. Until then nothing can be opened there.
#pragma once

#include <cstdio>

typedef FILE* (*TUserFileOpener)(const char* name, const char* mode);

extern TUserFileOpener gUserFileOpener;

// Opens a file of the per-user folder through the hook; null without one or on failure.
FILE* OpenKernelUserFile(const char* name, const char* mode);
