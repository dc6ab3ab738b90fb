// Writing a save or army file so that a crash, a kill or a full disk half-way through loses
// nothing: the text goes to a temporary file beside the target, is flushed, and only a complete
// file is renamed over the old one, which stays whole until that moment. A writer that is not
// committed removes its temporary file.
#pragma once

#include "platform/win32/win32_types.h"

#include <cstdio>

// The ending of the temporary file, after the target's whole name: "3.LSF" is written as
// "3.LSF.tmp", which no listing of saves or army files matches.
constexpr const char* SAVE_TEMP_ENDING = ".tmp";

class CSaveFileWriter
{
public:
    // Opens the temporary file of the target path for writing.
    explicit CSaveFileWriter(const char* path);
    ~CSaveFileWriter();
    CSaveFileWriter(const CSaveFileWriter&) = delete;
    CSaveFileWriter& operator=(const CSaveFileWriter&) = delete;

    // The file to write into; null when the temporary file could not be opened.
    FILE* File() const { return mFile; }
    // Flushes and closes the temporary file and renames it over the target. False, with the old
    // target kept and the temporary removed, when a write failed or the rename did.
    bool Commit();

private:
    FILE* mFile;
    char mPath[MAX_PATH];
    char mTemporary[MAX_PATH];

    void Abandon();
};
