// Named mutexes over flock.
#include "platform/win32/mutex.h"

#include "platform/win32/time.h"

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
// Builds a named mutex from an exclusive flock on a file whose path is derived from the name.
// CreateMutexA makes the first attempt without blocking and wraps the outcome in a CMutex, which
// either owns the locked descriptor or holds -1 and tries again in Wait. The open descriptor is
// the ownership: closing it gives the lock up, while the lock file stays on disk.
constexpr DWORD LOCK_POLL_MS = 10;

class CMutex : public CWin32Object
{
public:
    CMutex(const std::string& path, int file) : mPath(path), mFile(file) {}
    ~CMutex() override
    {
        if (mFile >= 0)
        {
            close(mFile);
        }
    }

    DWORD Wait(DWORD milliseconds) override
    {
        // The lock is tried before the time is checked, so a wait of 0 still makes one attempt. A
        // wait of 25 tries at 0, 10, 20 and 30, then times out. A handle that already holds the
        // lock returns at once, and no count of waits is kept.
        for (DWORD waited = 0;; waited += LOCK_POLL_MS)
        {
            if (mFile >= 0 || TryLock())
            {
                return WAIT_OBJECT_0;
            }
            if (milliseconds != INFINITE && waited >= milliseconds)
            {
                return WAIT_TIMEOUT;
            }
            Sleep(LOCK_POLL_MS);
        }
    }

    void Close() override { delete this; }

private:
    bool TryLock()
    {
        // A flock belongs to the open file, so each attempt opens its own, and two handles in one
        // process exclude each other too. O_CLOEXEC keeps a started program from inheriting the
        // descriptor, which would hold the lock after this process had closed it.
        const int file = open(mPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (file >= 0 && flock(file, LOCK_EX | LOCK_NB) == 0)
        {
            mFile = file;
            return true;
        }
        if (file >= 0)
        {
            close(file);
        }
        return false;
    }

    std::string mPath;
    int mFile; // the locked file while this handle holds the mutex, else -1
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
            // The buffer fits '%', two digits and the terminator: '/' becomes "%2F". '%' itself
            // becomes "%25", so two different names cannot end up as the same file.
            snprintf(hex, sizeof(hex), "%%%02X", c);
            escaped += hex;
        }
    }
    return escaped;
}

// Processes share a mutex only if they arrive at the same path, so they must see the same
// environment variables. In the fallback folder, user 1000 and the name "a/b" give
// "/tmp/vandre-mutex-1000-a%2Fb.lock".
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

// The initial-owner flag is not read: whoever gets the lock here owns it from the start. An empty
// name is refused, as every mutex here needs a name for its file.
HANDLE CreateMutexA(SECURITY_ATTRIBUTES*, BOOL, LPCSTR name)
{
    if (name == nullptr || name[0] == 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // No link is followed and the file is the user's own, so nobody can point the lock elsewhere.
    const std::string path = LockFilePath(name);
    const int file = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (flock(file, LOCK_EX | LOCK_NB) != 0)
    {
        // Read errno before close, which may overwrite it. Only EWOULDBLOCK means that another
        // handle has the lock; other errors are real failures.
        const bool held = errno == EWOULDBLOCK;
        close(file);
        if (!held)
        {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        // Someone holds it: hand back a handle that holds nothing.
        SetLastError(ERROR_ALREADY_EXISTS);
        return static_cast<CWin32Object*>(new CMutex(path, -1));
    }
    // Cleared explicitly, because callers tell a new mutex from an existing one by the last error,
    // and an old value could mislead them.
    SetLastError(ERROR_SUCCESS);
    return static_cast<CWin32Object*>(new CMutex(path, file));
}
