// Processes over posix_spawn and waitpid; the current process and thread; the working folder,
// the executable's path and environment variables; the fatal application exit.
#include "platform/win32/process.h"

#include "platform/win32/path_resolver.h"
#include "platform/win32/thread.h"
#include "platform/win32/time.h"
#include "platform/win32/user.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Starts and watches child programs, and answers questions about the calling process.
// CreateProcessA splits the command line, resolves the program's path, spawns it and keeps the pid
// in a CProcessObject. Wait and GetExitCodeProcess both ask that object's ExitCode, which collects
// the child once and remembers the result. Handles are CWin32Object pointers, except the two
// pseudo handles, which are plain numbers with no object behind them.
extern char** environ;

namespace
{
HANDLE const CURRENT_PROCESS = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
HANDLE const CURRENT_THREAD = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
constexpr DWORD PROCESS_POLL_MS = 10;
constexpr int SIGNAL_EXIT_BASE = 128;

int gComCount = 0;

// A started program; the handle reaps it once it has ended.
class CProcessObject : public CWin32Object
{
public:
    explicit CProcessObject(pid_t pid) : mPid(pid) {}

    DWORD Wait(DWORD milliseconds) override
    {
        // The child is checked before the time, so a wait of 0 is a plain poll. Time is counted in
        // whole sleeps: a wait of 15 gives up once 20 has been counted.
        DWORD waited = 0;
        while (ExitCode() == STILL_ACTIVE)
        {
            if (milliseconds != INFINITE && waited >= milliseconds)
            {
                return WAIT_TIMEOUT;
            }
            Sleep(PROCESS_POLL_MS);
            waited += PROCESS_POLL_MS;
        }
        return WAIT_OBJECT_0;
    }

    // Closing frees only this object; a child that is still running goes on.
    void Close() override { delete this; }

    // STILL_ACTIVE (259) can serve as the "running" mark because an exit status is at most 255 and
    // 128 plus a signal number stays below that too.
    DWORD ExitCode()
    {
        // A child can be collected only once, and its pid may then be given to another process, so
        // later calls must use the stored code and not ask the system again.
        if (mDone)
        {
            return mExitCode;
        }
        int status = 0;
        if (waitpid(mPid, &status, WNOHANG) != mPid)
        {
            return STILL_ACTIVE;
        }
        mDone = true;
        // A child killed by SIGKILL (9) reports 128 + 9 = 137, as a shell would. A child that
        // itself exits with 137 looks the same.
        mExitCode = WIFEXITED(status) ? DWORD(WEXITSTATUS(status))
                                      : DWORD(SIGNAL_EXIT_BASE + WTERMSIG(status));
        return mExitCode;
    }

private:
    pid_t mPid;
    bool mDone = false;
    DWORD mExitCode = STILL_ACTIVE;
};

// A handle that only has to be closed: a process's thread, a duplicated thread handle.
class CPlainObject : public CWin32Object
{
public:
    // No thread is tracked behind this handle, so the call returns at once, whatever time is
    // given.
    DWORD Wait(DWORD) override { return WAIT_TIMEOUT; }
    void Close() override { delete this; }
};

// Runs of blanks give no empty words, and null text gives no words at all. Quotes are ordinary
// characters: "a b" in quotes becomes two words, each with one quote mark left on it.
std::vector<std::string> SplitWords(const char* text)
{
    std::vector<std::string> words;
    std::string word;
    for (; text != nullptr && *text != 0; ++text)
    {
        if (*text == ' ' || *text == '\t')
        {
            if (!word.empty())
            {
                words.push_back(word);
            }
            word.clear();
        }
        else
        {
            word.push_back(*text);
        }
    }
    if (!word.empty())
    {
        words.push_back(word);
    }
    return words;
}

// Copies text into the buffer as the Win32 string getters do.
DWORD CopyOut(const std::string& text, LPSTR buffer, DWORD size)
{
    // For "/tmp" (4 characters), a size of 4 writes nothing and returns 5, the room needed; a size
    // of 5 writes the text and returns 4. A result below the size given therefore means that the
    // text was copied.
    if (buffer == nullptr || size <= text.size())
    {
        return static_cast<DWORD>(text.size() + 1);
    }
    memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}
} // namespace

HANDLE GetCurrentProcess()
{
    return CURRENT_PROCESS;
}

DWORD GetCurrentProcessId()
{
    return DWORD(getpid());
}

HANDLE GetCurrentThread()
{
    return CURRENT_THREAD;
}

BOOL DuplicateHandle(HANDLE, HANDLE source, HANDLE, HANDLE* target, DWORD, BOOL, DWORD)
{
    if (source != CURRENT_THREAD || target == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *target = static_cast<CWin32Object*>(new CPlainObject());
    return TRUE;
}

BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, SECURITY_ATTRIBUTES*,
                    SECURITY_ATTRIBUTES*, BOOL, DWORD, LPVOID, LPCSTR, STARTUPINFOA*,
                    PROCESS_INFORMATION* information)
{
    std::vector<std::string> words = SplitWords(commandLine);
    // The application name wins over the first word, but the words still become the arguments
    // unchanged, so the child's argument 0 is the name as written, not the resolved path.
    const std::string program = ResolvePath(
        applicationName != nullptr ? applicationName : (words.empty() ? "" : words[0].c_str()));
    if (program.empty() || information == nullptr)
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // With no command line the child still gets its program path as argument 0.
    if (words.empty())
    {
        words.push_back(program);
    }
    std::vector<char*> arguments;
    for (std::string& word : words)
    {
        // These pointers lead into the strings of words, so words must not change until the spawn
        // has returned.
        arguments.push_back(word.data());
    }
    arguments.push_back(nullptr);
    pid_t pid = 0;
    // PATH is not searched: a program name without a slash is looked for in the working folder.
    // The child gets this process's environment.
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, arguments.data(), environ) != 0)
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // The cast to the base class comes before the conversion to HANDLE because GetExitCodeProcess
    // casts the handle back to exactly that type.
    information->hProcess = static_cast<CWin32Object*>(new CProcessObject(pid));
    information->hThread = static_cast<CWin32Object*>(new CPlainObject());
    information->dwProcessId = static_cast<DWORD>(pid);
    // On Linux the first thread of a process has the process's own id.
    information->dwThreadId = static_cast<DWORD>(pid);
    return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode)
{
    // The two special values are turned away before the casts because dynamic_cast reads the
    // object. It then gives null for other kinds of handle, such as the thread handle from
    // CreateProcessA.
    CProcessObject* object =
        process != nullptr && process != INVALID_HANDLE_VALUE
            ? dynamic_cast<CProcessObject*>(static_cast<CWin32Object*>(process))
            : nullptr;
    if (object == nullptr || exitCode == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *exitCode = object->ExitCode();
    return TRUE;
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer)
{
    // With a null buffer getcwd allocates the text itself, so it must be freed after the copy is
    // made.
    char* folder = getcwd(nullptr, 0);
    if (folder == nullptr)
    {
        return 0;
    }
    const std::string text(folder);
    free(folder);
    return CopyOut(text, buffer, size);
}

DWORD GetModuleFileNameA(HINSTANCE, LPSTR buffer, DWORD size)
{
    if (buffer == nullptr || size == 0)
    {
        return 0;
    }
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
    {
        buffer[0] = 0;
        return 0;
    }
    // readlink writes no terminator, so one byte is kept for it. With a size of 10 and a path of
    // 20 characters, 9 are copied and 9 is returned.
    const size_t kept = std::min(static_cast<size_t>(length), static_cast<size_t>(size - 1));
    memcpy(buffer, path, kept);
    buffer[kept] = 0;
    return static_cast<DWORD>(kept);
}

DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size)
{
    const char* value = name != nullptr ? getenv(name) : nullptr;
    if (value == nullptr)
    {
        return 0;
    }
    // A variable that is set but empty also returns 0 when the buffer has room, the same as one
    // that is not set.
    return CopyOut(std::string(value, strnlen(value, ENVIRONMENT_VALUE_LIMIT)), buffer, size);
}

void FatalAppExitA(UINT, LPCSTR text)
{
    MessageBoxA(nullptr, text, "Fatal Application Exit", MB_OK | MB_ICONERROR);
    _exit(FATAL_APP_EXIT_STATUS);
}

HRESULT CoInitialize(LPVOID)
{
    ++gComCount;
    return S_OK;
}

void CoUninitialize()
{
    // The count stops at zero, so a surplus call does not upset later pairs.
    if (gComCount > 0)
    {
        --gComCount;
    }
}
