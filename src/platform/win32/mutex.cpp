// Named mutexes over flock.
#include "platform/win32/mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
struct TMutex : TKernelObject
{
    int mFile = -1;
    ~TMutex() override
    {
        if (mFile >= 0)
        {
            close(mFile);
        }
    }
};

bool IsFolder(const char* path)
{
    struct stat info
    {
    };
    return path != nullptr && path[0] != 0 && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// The name with every character outside [A-Za-z0-9._-] as %XX, so names never reach the file
// system as paths.
std::string EscapeName(const char* name)
{
    std::string escaped;
    for (const char* p = name; *p != 0; ++p)
    {
        const unsigned char c = static_cast<unsigned char>(*p);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (plain)
        {
            escaped.push_back(static_cast<char>(c));
        }
        else
        {
            char hex[4];
            snprintf(hex, sizeof(hex), "%%%02X", c);
            escaped += hex;
        }
    }
    return escaped;
}

std::string LockFilePath(const char* name)
{
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (IsFolder(runtime))
    {
        return std::string(runtime) + "/vandre-mutex-" + EscapeName(name) + ".lock";
    }
    const char* temporary = getenv("TMPDIR");
    std::string folder = IsFolder(temporary) ? temporary : "/tmp";
    return folder + "/vandre-mutex-" + std::to_string(getuid()) + "-" + EscapeName(name) + ".lock";
}
} // namespace

HANDLE CreateMutexA(SECURITY_ATTRIBUTES*, BOOL, LPCSTR name)
{
    if (name == nullptr || name[0] == 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // No link is followed and the file is the user's own, so nobody can point the lock elsewhere.
    const int file =
        open(LockFilePath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (flock(file, LOCK_EX | LOCK_NB) != 0)
    {
        const bool held = errno == EWOULDBLOCK;
        close(file);
        if (!held)
        {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        // Someone holds it: hand back a handle that holds nothing.
        SetLastError(ERROR_ALREADY_EXISTS);
        return new TMutex;
    }
    TMutex* mutex = new TMutex;
    mutex->mFile = file;
    SetLastError(ERROR_SUCCESS);
    return mutex;
}
