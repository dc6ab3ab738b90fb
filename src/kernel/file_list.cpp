// Folder listing.
#include "kernel/file_list.h"

// Runs a Win32 folder search to its end and copies the records it keeps into a new list.
KernelArray<WIN32_FIND_DATAA>* GetFileList(const char* pattern, bool skipFolders)
{
    KernelArray<WIN32_FIND_DATAA>* list = new KernelArray<WIN32_FIND_DATAA>(0, 32);
    WIN32_FIND_DATAA record;
    HANDLE search = FindFirstFileA(pattern, &record);
    if (search == INVALID_HANDLE_VALUE)
    {
        return list;
    }
    do
    {
        if (record.cFileName[0] == '.')
        {
            // In a do loop, continue jumps to the condition, so a skipped record still fetches the
            // next.
            continue;
        }
        if (skipFolders && (record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        {
            continue;
        }
        list->Add(record);
    } while (FindNextFileA(search, &record));
    FindClose(search);
    return list;
}
