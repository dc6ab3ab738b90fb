// Fuzzes case-blind path resolution, wildcard matching and folder searches with game paths made
// of arbitrary bytes, inside a small folder tree of its own.
#include "fuzz_support.h"
#include "kernel/file_list.h"
#include "platform/win32/win32.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
std::string gRoot;

void MakeTree()
{
    gRoot = MakeFuzzFolder();
    for (const char* folder : {"/Data", "/Data/Sub", "/Data/sub2", "/SAVES"})
    {
        mkdir((gRoot + folder).c_str(), 0777);
    }
    // The names mix upper and lower case, so a path in another case is found here only by a
    // case-blind lookup.
    for (const char* file : {"/Data/File.TXT", "/Data/Sub/a.txt", "/SAVES/1.SAV", "/.hidden"})
    {
        WriteFuzzFile(gRoot + file, "", 0);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzing();
    MakeTree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    // Cut at the first zero byte, so the search for the bar sees the same text as the C string
    // calls below.
    input = input.substr(0, strnlen(input.c_str(), input.size()));
    // "*.TXT|File.TXT" gives the pattern "*.TXT" and the name "File.TXT"; without a bar the whole
    // input serves as both.
    size_t split = input.find('|');
    std::string pattern = split == std::string::npos ? input : input.substr(0, split);
    std::string name = split == std::string::npos ? input : input.substr(split + 1);

    MatchWildcard(pattern.c_str(), name.c_str());
    std::string gamePath = gRoot + "\\" + pattern;
    ResolvePath(gamePath.c_str());
    // The parity of the input's length sets the flag, so both values are reached without spending
    // an input byte.
    RunFuzzBody([&]() { delete GetFileList(gamePath.c_str(), (size & 1) != 0); });
    return 0;
}
