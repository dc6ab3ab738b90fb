// The temporary file, its flush and the rename over the target.
#include "campaign/save_file_writer.h"

#include "kernel/report.h"
#include "platform/win32/files.h"

#include <cstdio>
#include <cstring>

#include "platform/win32/crt.h"

CSaveFileWriter::CSaveFileWriter(const char* path) : mFile(nullptr)
{
    mPath[0] = 0;
    mTemporary[0] = 0;
    const int length = _snprintf(mTemporary, sizeof(mTemporary), "%s%s", path, SAVE_TEMP_ENDING);
    if (length < 0 || static_cast<size_t>(length) >= sizeof(mTemporary))
    {
        // mFile stays null here, so File() gives null and Commit returns false without touching
        // the target.
        LogWarning("The path %s is too long to save to", path);
        mTemporary[0] = 0;
        return;
    }
    // The longer temporary name fitted a buffer of the same size, so this prefix of it fits with
    // its terminator, which _snprintf would not add to a cut text.
    _snprintf(mPath, sizeof(mPath), "%s", path);
    mFile = fopen(mTemporary, "w");
}

CSaveFileWriter::~CSaveFileWriter()
{
    Abandon();
}

void CSaveFileWriter::Abandon()
{
    if (mFile != nullptr)
    {
        fclose(mFile);
        mFile = nullptr;
        DeleteFileA(mTemporary);
    }
}

bool CSaveFileWriter::Commit()
{
    if (mFile == nullptr)
    {
        return false;
    }
    const bool written = fflush(mFile) == 0 && ferror(mFile) == 0;
    // A statement of its own, so the handle is closed even when the flush failed; Windows refuses
    // to rename or delete the file while this handle is open.
    const bool closed = fclose(mFile) == 0;
    mFile = nullptr;
    if (!written || !closed || !MoveFileExA(mTemporary, mPath, MOVEFILE_REPLACE_EXISTING))
    {
        LogWarning("Failed to write %s; the old file is kept", mPath);
        DeleteFileA(mTemporary);
        return false;
    }
    return true;
}
