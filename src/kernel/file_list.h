// GetFileList: the find records of a folder search as a list the caller owns and deletes.
#pragma once

#include "kernel/kernel_array.h"
#include "platform/win32/files.h"

// Names beginning with "." are never listed; folders are left out when skipFolders is set.
// Returns an empty list, never null, when nothing matches.
KernelArray<WIN32_FIND_DATAA>* GetFileList(const char* pattern, bool skipFolders);
