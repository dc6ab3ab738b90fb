// Known folders from the XDG user-directories file.
#include "platform/win32/shell.h"

#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

// Finds the user's Documents folder, and opens files through the desktop's opener.
// SHGetFolderPathA starts from the home folder, prefers the entry in user-dirs.dirs and falls back
// to a fixed name, and it hands the path out only once the folder is known to exist. ShellExecuteA
// shares no state with it and reports only that the opener was started, not that the file was
// opened.
extern char** environ;

namespace
{
// HOME wins over the user database; the result is empty when neither names a folder, which the
// caller treats as failure.
std::string HomeFolder()
{
    const char* home = getenv("HOME");
    if (home != nullptr && home[0] != 0)
    {
        return home;
    }
    passwd* user = getpwuid(getuid());
    return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "";
}

// The value of XDG_DOCUMENTS_DIR in user-dirs.dirs ("$HOME/..." or an absolute path), or empty.
std::string DocumentsFromUserDirs(const std::string& home)
{
    const char* config = getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored in favour of the .config folder under home.
    std::string file =
        (config != nullptr && config[0] == '/') ? std::string(config) : home + "/.config";
    file += "/user-dirs.dirs";
    FILE* stream = fopen(file.c_str(), "r");
    if (stream == nullptr)
    {
        return std::string();
    }
    std::string result;
    char line[1024];
    const char key[] = "XDG_DOCUMENTS_DIR=\"";
    while (fgets(line, sizeof(line), stream) != nullptr)
    {
        // The key must begin the line, so commented lines are passed over. It includes the opening
        // quote, so the value starts right after it.
        if (strncmp(line, key, sizeof(key) - 1) != 0)
        {
            continue;
        }
        std::string value(line + sizeof(key) - 1);
        size_t quote = value.find('"');
        if (quote == std::string::npos)
        {
            break;
        }
        value.resize(quote);
        if (value.compare(0, 5, "$HOME") == 0)
        {
            // 5 is the length of "$HOME": with a home of /home/u, "$HOME/Docs" becomes
            // "/home/u/Docs".
            result = home + value.substr(5);
        }
        else if (!value.empty() && value[0] == '/')
        {
            result = value;
        }
        // The first line with the key decides, even if its value is unusable; the result is then
        // empty and the caller falls back.
        break;
    }
    fclose(stream);
    // A value that names the home folder itself means there is no Documents folder.
    if (result == home || result == home + "/")
    {
        result.clear();
    }
    return result;
}
} // namespace

HRESULT SHGetFolderPathA(HWND, int folder, HANDLE, DWORD, LPSTR path)
{
    // Cleared first so that every failure leaves an empty string. The caller must pass a real
    // buffer of MAX_PATH bytes.
    path[0] = 0;
    // The create flag is masked off, since the folder is created with or without it.
    if ((folder & ~CSIDL_FLAG_CREATE) != CSIDL_PERSONAL)
    {
        return E_FAIL;
    }
    std::string home = HomeFolder();
    if (home.empty())
    {
        return E_FAIL;
    }
    std::string documents = DocumentsFromUserDirs(home);
    if (documents.empty())
    {
        documents = home + "/Documents";
    }
    // Equal length is refused too, because the terminator needs a byte: with MAX_PATH at 260, the
    // longest path is 259 characters.
    if (documents.size() >= static_cast<size_t>(MAX_PATH))
    {
        return E_FAIL;
    }
    // The result is not checked because this fails when the folder already exists; the stat below
    // decides. Only the last folder of the path is created.
    mkdir(documents.c_str(), 0777);
    struct stat info;
    if (stat(documents.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    {
        return E_FAIL;
    }
    memcpy(path, documents.c_str(), documents.size() + 1);
    return S_OK;
}

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR, LPCSTR, int)
{
    const auto result = [](int code) { return reinterpret_cast<HINSTANCE>(intptr_t(code)); };
    if (file == nullptr || file[0] == '\0' || (verb != nullptr && strcmp(verb, "open") != 0))
    {
        return result(SHELL_EXECUTE_FAILED);
    }
    std::string program = SHELL_OPEN_PROGRAM;
    // The spawn call takes writable strings, so the arguments are local copies.
    std::string argument = file;
    char* arguments[] = {program.data(), argument.data(), nullptr};
    // The waiting thread captures this by value, as it may outlive the call.
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, arguments, environ) != 0)
    {
        return result(SHELL_EXECUTE_FAILED);
    }
    // The opener is not waited for; a thread of its own collects its exit.
    std::thread([pid]() { waitpid(pid, nullptr, 0); }).detach();
    return result(SHELL_EXECUTE_STARTED);
}
