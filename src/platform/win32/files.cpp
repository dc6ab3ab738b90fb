// Win32 file and folder-search calls over POSIX.
#include "platform/win32/files.h"

#include "platform/win32/path_resolver.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Seconds between 1601-01-01 and 1970-01-01, for FILETIME values.
constexpr uint64_t FILETIME_UNIX_EPOCH_SECONDS = 11644473600ull;
// A FILETIME tick is 100 nanoseconds, which is why ToFileTime divides tv_nsec by 100.
constexpr uint64_t FILETIME_TICKS_PER_SECOND = 10000000ull;

// One open search, handed out as the HANDLE and owned by the caller until FindClose.
// FindFirstFileA takes the whole listing at once, so later changes in the folder don't disturb
// FindNextFileA.
struct TFindSearch
{
    std::vector<WIN32_FIND_DATAA> mRecords;
    size_t mNext = 0;
};

// Times before the Unix epoch work too: a tv_sec of -1 wraps when cast to unsigned, and adding the
// epoch offset wraps it back to 11644473599.
FILETIME ToFileTime(const timespec& when)
{
    uint64_t ticks = (static_cast<uint64_t>(when.tv_sec) + FILETIME_UNIX_EPOCH_SECONDS) *
                         FILETIME_TICKS_PER_SECOND +
                     static_cast<uint64_t>(when.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

DWORD AttributesOf(const struct stat& info, const char* name)
{
    DWORD attributes = 0;
    if (S_ISDIR(info.st_mode))
    {
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    }
    if ((info.st_mode & S_IWUSR) == 0)
    {
        attributes |= FILE_ATTRIBUTE_READONLY;
    }
    if (name[0] == '.' && strcmp(name, ".") != 0 && strcmp(name, "..") != 0)
    {
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    }
    // An ordinary file with no other flag is reported as an archive file, so the result is never
    // 0; a read-only file carries its own flag without the archive one.
    if (attributes == 0)
    {
        attributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    }
    return attributes;
}

bool MakeRecord(const std::string& folder, const char* name, WIN32_FIND_DATAA* record)
{
    struct stat info;
    std::string full = folder.empty() ? std::string(name) : folder + "/" + name;
    // stat follows links, so a link to nothing yields no record. The length test leaves room in
    // cFileName for the 0 byte that strcpy adds.
    if (stat(full.c_str(), &info) != 0 || strlen(name) >= MAX_PATH)
    {
        return false;
    }
    memset(record, 0, sizeof(*record));
    record->dwFileAttributes = AttributesOf(info, name);
    // stat offers no creation time; the time of the last status change takes its place.
    record->ftCreationTime = ToFileTime(info.st_ctim);
    record->ftLastAccessTime = ToFileTime(info.st_atim);
    record->ftLastWriteTime = ToFileTime(info.st_mtim);
    uint64_t size = S_ISDIR(info.st_mode) ? 0 : static_cast<uint64_t>(info.st_size);
    // The size is split in two halves: 5368709120 bytes (5 GiB) gives high 1 and low 1073741824.
    record->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    record->nFileSizeLow = static_cast<DWORD>(size);
    strcpy(record->cFileName, name);
    return true;
}

// Names equal but for case can coexist on a POSIX disk; strcmp then decides, so their order
// doesn't depend on readdir or on the unstable std::sort.
bool LessWithoutCase(const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b)
{
    int order = strcasecmp(a.cFileName, b.cFileName);
    return order != 0 ? order < 0 : strcmp(a.cFileName, b.cFileName) < 0;
}

// Splits "folder\pattern" at its last separator.
void SplitPattern(const char* pattern, std::string* folder, std::string* wildcard)
{
    const char* slash = nullptr;
    for (const char* cursor = pattern; *cursor != 0; ++cursor)
    {
        if (*cursor == '\\' || *cursor == '/')
        {
            slash = cursor;
        }
    }
    if (slash == nullptr)
    {
        // An empty folder stands for the current directory, which FindFirstFileA opens as ".".
        folder->clear();
        *wildcard = pattern;
        return;
    }
    *folder = std::string(pattern, slash == pattern ? 1 : static_cast<size_t>(slash - pattern));
    *wildcard = slash + 1;
}

// Text-mode reads: the whole file, with every "\r\n" turned into "\n", served from memory.
struct TTextFile
{
    std::string mText;
    size_t mPosition = 0;
};

// Returns 0 at the end of the text, which stdio takes as end of file. The subtraction can't wrap
// because mPosition never passes the text's size, a rule TextSeek keeps as well.
ssize_t TextRead(void* cookie, char* buffer, size_t size)
{
    TTextFile* file = static_cast<TTextFile*>(cookie);
    size_t count = std::min(size, file->mText.size() - file->mPosition);
    memcpy(buffer, file->mText.data() + file->mPosition, count);
    file->mPosition += count;
    return static_cast<ssize_t>(count);
}

// Positions count bytes of the converted text, not of the file on disk. Seeking exactly to the end
// is allowed, beyond it is refused, and the new position goes back through offset as fopencookie
// requires.
int TextSeek(void* cookie, off64_t* offset, int whence)
{
    TTextFile* file = static_cast<TTextFile*>(cookie);
    off64_t base = whence == SEEK_SET   ? 0
                   : whence == SEEK_CUR ? static_cast<off64_t>(file->mPosition)
                                        : static_cast<off64_t>(file->mText.size());
    off64_t target = base + *offset;
    if (target < 0 || target > static_cast<off64_t>(file->mText.size()))
    {
        errno = EINVAL;
        return -1;
    }
    file->mPosition = static_cast<size_t>(target);
    *offset = target;
    return 0;
}

// Runs when the caller closes the stream, which owns the TTextFile from the moment fopencookie
// succeeds.
int TextClose(void* cookie)
{
    delete static_cast<TTextFile*>(cookie);
    return 0;
}

FILE* OpenTextForReading(const std::string& path)
{
    // This must be the C library's fopen. With the macro from crt.h in force here, WinFileOpen's
    // own last call would come back to itself without end.
    FILE* raw = fopen(path.c_str(), "rb");
    if (raw == nullptr)
    {
        return nullptr;
    }
    TTextFile* file = new TTextFile;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), raw)) > 0)
    {
        file->mText.append(chunk, got);
    }
    fclose(raw);
    // Compacts in place, which works because out never overtakes in. Only a '\r' directly before
    // '\n' is dropped: "a\r\nb" shrinks from 4 bytes to 3, while a lone '\r' stays.
    size_t out = 0;
    for (size_t in = 0; in < file->mText.size(); ++in)
    {
        if (file->mText[in] == '\r' && in + 1 < file->mText.size() && file->mText[in + 1] == '\n')
        {
            continue;
        }
        file->mText[out++] = file->mText[in];
    }
    file->mText.resize(out);
    cookie_io_functions_t functions{TextRead, nullptr, TextSeek, TextClose};
    FILE* stream = fopencookie(file, "r", functions);
    // Without a stream TextClose will never run, so the text is freed here.
    if (stream == nullptr)
    {
        delete file;
    }
    return stream;
}
} // namespace

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* found)
{
    std::string folder;
    std::string wildcard;
    SplitPattern(pattern, &folder, &wildcard);
    std::string onDisk = folder.empty() ? std::string() : ResolvePath(folder.c_str());
    DIR* dir = opendir(onDisk.empty() ? "." : onDisk.c_str());
    if (dir == nullptr)
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    TFindSearch* search = new TFindSearch;
    while (dirent* entry = readdir(dir))
    {
        WIN32_FIND_DATAA record;
        // The name is matched first, so entries that don't fit cost no stat call; those MakeRecord
        // can't describe are left out.
        if (MatchWildcard(wildcard.c_str(), entry->d_name) &&
            MakeRecord(onDisk, entry->d_name, &record))
        {
            search->mRecords.push_back(record);
        }
    }
    closedir(dir);
    std::sort(search->mRecords.begin(), search->mRecords.end(), LessWithoutCase);
    if (search->mRecords.empty())
    {
        delete search;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *found = search->mRecords[0];
    // Record 0 has just been handed out, so FindNextFileA goes on from 1.
    search->mNext = 1;
    return search;
}

BOOL FindNextFileA(HANDLE handle, WIN32_FIND_DATAA* found)
{
    TFindSearch* search = static_cast<TFindSearch*>(handle);
    if (search == nullptr || handle == INVALID_HANDLE_VALUE ||
        search->mNext >= search->mRecords.size())
    {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *found = search->mRecords[search->mNext++];
    return TRUE;
}

BOOL FindClose(HANDLE handle)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
    {
        return FALSE;
    }
    delete static_cast<TFindSearch*>(handle);
    return TRUE;
}

BOOL CreateDirectoryA(LPCSTR path, SECURITY_ATTRIBUTES*)
{
    std::string onDisk = ResolvePath(path);
    if (mkdir(onDisk.c_str(), 0777) == 0)
    {
        return TRUE;
    }
    // Makes one level only: a missing parent fails as ERROR_PATH_NOT_FOUND.
    SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : ERROR_PATH_NOT_FOUND);
    return FALSE;
}

DWORD GetFileAttributesA(LPCSTR path)
{
    std::string onDisk = ResolvePath(path);
    struct stat info;
    if (stat(onDisk.c_str(), &info) != 0)
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    // The hidden flag depends on a leading dot, so AttributesOf needs the last path component and
    // not the whole path.
    const char* slash = strrchr(onDisk.c_str(), '/');
    return AttributesOf(info, slash != nullptr ? slash + 1 : onDisk.c_str());
}

BOOL DeleteFileA(LPCSTR path)
{
    std::string onDisk = ResolvePath(path);
    if (unlink(onDisk.c_str()) == 0)
    {
        return TRUE;
    }
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    return FALSE;
}

BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags)
{
    const std::string source = ResolvePath(from);
    const std::string target = ResolvePath(to);
    struct stat info;
    // rename silently replaces an existing file, so without the flag the target has to be looked
    // for first.
    if ((flags & MOVEFILE_REPLACE_EXISTING) == 0 && stat(target.c_str(), &info) == 0)
    {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (rename(source.c_str(), target.c_str()) == 0)
    {
        return TRUE;
    }
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    return FALSE;
}

FILE* WinFileOpen(const char* path, const char* mode)
{
    if (path == nullptr || mode == nullptr)
    {
        return nullptr;
    }
    std::string onDisk = ResolvePath(path);
    bool binary = strchr(mode, 'b') != nullptr;
    bool readOnly = mode[0] == 'r' && strchr(mode, '+') == nullptr;
    // Only pure text reads are converted. "r+" needs a writable stream, which the in-memory text
    // can't give, and text writes leave "\n" as it is.
    if (!binary && readOnly)
    {
        return OpenTextForReading(onDisk);
    }
    // The C library here knows only the POSIX mode letters; drop the Windows-only ones.
    char posixMode[8];
    size_t length = 0;
    // Keeps at most 7 letters so the closing 0 fits; "w+t" becomes "w+".
    for (const char* cursor = mode; *cursor != 0 && length + 1 < sizeof(posixMode); ++cursor)
    {
        if (*cursor != 't' && *cursor != 'c' && *cursor != 'n')
        {
            posixMode[length++] = *cursor;
        }
    }
    posixMode[length] = 0;
    return fopen(onDisk.c_str(), posixMode);
}
