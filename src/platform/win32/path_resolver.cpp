// Case-blind path resolution over the Linux file system.
#include "platform/win32/path_resolver.h"

#include <dirent.h>
#include <sys/stat.h>

#include <map>
#include <mutex>
#include <vector>

namespace
{
std::mutex gPathCacheLock;
// Key: the resolved folder, normalised, + '/' + lower-cased component; value: the component's
// spelling on disk.
std::map<std::string, std::string> gPathCache;
// Far more names than a data set holds; paths that wander the whole file system (through links
// that lead back into themselves) start the cache over rather than grow it for ever.
constexpr size_t PATH_CACHE_MAX_ENTRIES = 65536;

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerAscii(const std::string& text)
{
    std::string lower(text);
    for (char& c : lower)
    {
        c = LowerAscii(c);
    }
    return lower;
}

bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

std::string Join(const std::string& folder, const std::string& name)
{
    if (folder.empty())
    {
        return name;
    }
    if (folder.back() == '/')
    {
        return folder + name;
    }
    return folder + "/" + name;
}

// The folder written without "." components, empty ones or a name followed by "..", so that
// every way of writing one folder shares its cache entries. Only the key is normalised: the
// folder itself is read as written, and a cached spelling is checked against it before use.
std::string NormalFolder(const std::string& folder)
{
    const bool absolute = !folder.empty() && folder[0] == '/';
    std::vector<std::string> kept;
    size_t start = 0;
    while (start <= folder.size())
    {
        size_t end = folder.find('/', start);
        end = end == std::string::npos ? folder.size() : end;
        const std::string part = folder.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
        {
            continue;
        }
        if (part == ".." && !kept.empty() && kept.back() != "..")
        {
            kept.pop_back();
        }
        else if (part != ".." || !absolute)
        {
            kept.push_back(part);
        }
    }
    std::string normal = absolute ? "/" : "";
    for (size_t i = 0; i < kept.size(); ++i)
    {
        normal += (i > 0 ? "/" : "") + kept[i];
    }
    return normal;
}

// The spelling on disk of one component inside a resolved folder, or empty when none matches.
std::string FindComponent(const std::string& folder, const std::string& component)
{
    std::string key = NormalFolder(folder) + "/" + LowerAscii(component);
    {
        std::lock_guard<std::mutex> hold(gPathCacheLock);
        auto found = gPathCache.find(key);
        if (found != gPathCache.end())
        {
            if (Exists(Join(folder, found->second)))
            {
                return found->second;
            }
            gPathCache.erase(found);
        }
    }
    std::string match;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr)
    {
        return match;
    }
    std::string wanted = LowerAscii(component);
    while (dirent* entry = readdir(dir))
    {
        if (LowerAscii(std::string(entry->d_name)) == wanted)
        {
            // Several names may differ only in case; take the smallest for a stable answer.
            if (match.empty() || std::string(entry->d_name) < match)
            {
                match = entry->d_name;
            }
        }
    }
    closedir(dir);
    if (!match.empty())
    {
        std::lock_guard<std::mutex> hold(gPathCacheLock);
        if (gPathCache.size() >= PATH_CACHE_MAX_ENTRIES)
        {
            gPathCache.clear();
        }
        gPathCache[key] = match;
    }
    return match;
}
} // namespace

std::string ResolvePath(const char* path)
{
    if (path == nullptr)
    {
        return std::string();
    }
    std::string result;
    std::string component;
    bool resolving = true;
    const char* cursor = path;
    if (*cursor == '/' || *cursor == '\\')
    {
        result = "/";
        while (*cursor == '/' || *cursor == '\\')
        {
            ++cursor;
        }
    }
    auto flush = [&]()
    {
        if (component.empty())
        {
            return;
        }
        std::string next = Join(result, component);
        if (resolving && component != "." && component != ".." && !Exists(next))
        {
            std::string onDisk = FindComponent(result, component);
            if (onDisk.empty())
            {
                resolving = false;
            }
            else
            {
                next = Join(result, onDisk);
            }
        }
        result = next;
        component.clear();
    };
    for (; *cursor != 0; ++cursor)
    {
        if (*cursor == '/' || *cursor == '\\')
        {
            flush();
            continue;
        }
        component += *cursor;
    }
    flush();
    return result;
}

void ClearPathCache()
{
    std::lock_guard<std::mutex> hold(gPathCacheLock);
    gPathCache.clear();
}

size_t PathCacheSize()
{
    std::lock_guard<std::mutex> hold(gPathCacheLock);
    return gPathCache.size();
}

bool MatchWildcard(const char* pattern, const char* name)
{
    if (pattern[0] == '*' && pattern[1] == '.' && pattern[2] == '*' && pattern[3] == 0)
    {
        return true;
    }
    // Iterative match with back-tracking to the last star.
    const char* starPattern = nullptr;
    const char* starName = nullptr;
    while (*name != 0)
    {
        if (*pattern == '*')
        {
            starPattern = ++pattern;
            starName = name;
        }
        else if (*pattern == '?' || (*pattern != 0 && LowerAscii(*pattern) == LowerAscii(*name)))
        {
            ++pattern;
            ++name;
        }
        else if (starPattern != nullptr)
        {
            pattern = starPattern;
            name = ++starName;
        }
        else
        {
            return false;
        }
    }
    while (*pattern == '*')
    {
        ++pattern;
    }
    return *pattern == 0;
}
