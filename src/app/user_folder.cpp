// Per-user folder paths and the error-log writer.
#include "app/user_folder.h"

#include "kernel/report.h"
#include "kernel/user_file_hook.h"
#include "platform/win32/win32.h"

#include <cstring>

// Builds paths in the VDR folder under the user's documents, opens, creates and replaces files
// there, and writes the error log. An empty path stands for failure, and OpenUserFile and
// CreateUserFolder test for it before touching the disk. The log goes to the working folder until
// SetUserErrorLogPath redirects it.
char gErrorLogPath[MAX_PATH] = "error.log";

namespace
{
// The last handle the log was opened with; never cleared on close, so it says whether the log
// was opened before in this run.
FILE* gErrorLogFile = nullptr;

void DocumentsFolder(char* folder)
{
    if (SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK)
    {
        folder[0] = 0;
    }
}

// Formats into a MAX_PATH buffer; a path that does not fit becomes empty.
void ComposePath(char* path, const char* format, const char* first, const char* second)
{
    int length = _snprintf(path, MAX_PATH, format, first, second);
    if (length < 0)
    {
        path[0] = 0;
    }
}
} // namespace

void GetUserFilePath(const char* name, char* path)
{
    char documents[MAX_PATH];
    DocumentsFolder(documents);
    ComposePath(path, "%s\\VDR\\%s", documents, name);
}

FILE* OpenUserFile(const char* name, const char* mode)
{
    char path[MAX_PATH];
    GetUserFilePath(name, path);
    if (path[0] == 0)
    {
        return nullptr;
    }
    return fopen(path, mode);
}

void CreateUserFolder(bool topLevel, const char* name)
{
    char path[MAX_PATH];
    if (topLevel)
    {
        char documents[MAX_PATH];
        DocumentsFolder(documents);
        ComposePath(path, "%s\\%s", documents, name);
    }
    else
    {
        GetUserFilePath(name, path);
    }
    if (path[0] != 0)
    {
        // Makes only the last folder of the path, so VDR must exist before a folder inside it. An
        // existing folder is left as it is.
        CreateDirectoryA(path, nullptr);
    }
}

void WriteErrorLog(const char* text)
{
    // The first write of a run empties the old log, later ones append. The previous handle is
    // already closed and is only compared with null.
    gErrorLogFile = fopen(gErrorLogPath, gErrorLogFile == nullptr ? "w" : "a+");
    if (gErrorLogFile == nullptr)
    {
        return;
    }
    fprintf(gErrorLogFile, "%s", text);
    fflush(gErrorLogFile);
    // Closing after each write keeps the text on disk if the program dies later.
    fclose(gErrorLogFile);
}

void SetUserErrorLogPath()
{
    GetUserFilePath(ERROR_LOG_NAME, gErrorLogPath);
    InstallErrorLogWriter();
}

void InstallErrorLogWriter()
{
    gErrorLogWriter = WriteErrorLog;
    gUserFileOpener = OpenUserFile;
}

void ResetErrorLog()
{
    // The file stays untouched until the next write, which then opens it with "w".
    gErrorLogFile = nullptr;
}

bool CommitUserFile(const char* temporaryName, const char* name, bool written)
{
    char temporary[MAX_PATH];
    char target[MAX_PATH];
    GetUserFilePath(temporaryName, temporary);
    GetUserFilePath(name, target);
    // An incomplete temporary file never replaces the target. The caller must have closed it,
    // since Windows refuses to move a file that fopen still holds.
    if (written && MoveFileExA(temporary, target, MOVEFILE_REPLACE_EXISTING))
    {
        return true;
    }
    DeleteFileA(temporary);
    return false;
}
