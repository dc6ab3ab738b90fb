// Test helpers over the C++ file system library.
#include "common/test_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test
{
TempFolder::TempFolder()
{
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string
    // and holds the real folder name only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "vandre-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
    {
        throw std::runtime_error("mkdtemp failed");
    }
    mPath = pattern;
}

TempFolder::~TempFolder()
{
    // The error_code overload reports failure without throwing; an exception leaving a destructor
    // would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : mName(name)
{
    // The old value is copied before setenv or unsetenv can invalidate getenv's pointer. mHadOld
    // tells an unset variable from an empty one, so the destructor can unset it again. A null
    // value unsets the variable for the object's life.
    const char* old = getenv(name);
    mHadOld = old != nullptr;
    if (mHadOld)
    {
        mOld = old;
    }
    if (value != nullptr)
    {
        setenv(name, value, 1);
    }
    else
    {
        unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv()
{
    if (mHadOld)
    {
        setenv(mName.c_str(), mOld.c_str(), 1);
    }
    else
    {
        unsetenv(mName.c_str());
    }
}

// Relies on the members' declaration order: mFolder exists before its path is used, and both
// variables are restored before the folder is removed.
TempHome::TempHome()
    : mHome("HOME", mFolder.Path().c_str()),
      mConfig("XDG_CONFIG_HOME", (mFolder.Path() + "/.config").c_str())
{
}

ScopedWorkingFolder::ScopedWorkingFolder(const std::string& path)
    : mOld(std::filesystem::current_path().string())
{
    std::filesystem::current_path(path);
}

ScopedWorkingFolder::~ScopedWorkingFolder()
{
    std::error_code ignored;
    std::filesystem::current_path(mOld, ignored);
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    // A file that cannot be opened yields an empty string, just as an empty file does.
    contents << in.rdbuf();
    return contents.str();
}

void WriteWholeFile(const std::string& path, const std::string& contents)
{
    std::filesystem::path target(path);
    // A bare name such as "a.txt" has an empty parent path, which create_directories would reject.
    if (target.has_parent_path())
    {
        std::filesystem::create_directories(target.parent_path());
    }
    std::ofstream out(path, std::ios::binary);
    out << contents;
}

void MakeFolders(const std::string& path)
{
    std::filesystem::create_directories(path);
}

bool PathExists(const std::string& path)
{
    return std::filesystem::exists(path);
}
} // namespace test

namespace test
{
std::string LiteralRegex(const std::string& text)
{
    std::string pattern;
    for (char c : text)
    {
        // Puts a backslash before each special character: "a.b(1)" becomes "a\.b\(1\)".
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
        {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern;
}

namespace
{
// Tests never use the machine's display or sound card: message boxes must not wait for a click
// and sound goes nowhere, whatever the shell has.
struct THeadlessTests
{
    // Runs during static initialisation through gHeadlessTests, and the final 1 replaces values
    // inherited from the shell.
    THeadlessTests()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
    }
} gHeadlessTests;
} // namespace
} // namespace test
