// The core library's way into the per-user folder.
#include "kernel/user_file_hook.h"

TUserFileOpener gUserFileOpener = nullptr;

FILE* OpenKernelUserFile(const char* name, const char* mode)
{
    return gUserFileOpener != nullptr ? gUserFileOpener(name, mode) : nullptr;
}
