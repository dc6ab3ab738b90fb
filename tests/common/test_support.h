// Helpers shared by the test programs: temporary folders, a temporary HOME, the working folder,
// and reading and writing whole files.
#pragma once

#include <string>

namespace test
{
// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return mPath; }
    // The path of a name inside the folder ("a/b.txt").
    std::string operator/(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

// Sets an environment variable for the life of the object, then restores it.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();

private:
    std::string mName;
    std::string mOld;
    bool mHadOld;
};

// HOME pointed at a temporary folder with an empty XDG configuration.
class TempHome
{
public:
    TempHome();
    const std::string& Path() const { return mFolder.Path(); }
    std::string Documents() const { return mFolder.Path() + "/Documents"; }

private:
    TempFolder mFolder;
    ScopedEnv mHome;
    ScopedEnv mConfig;
};

// Changes the working folder for the life of the object.
class ScopedWorkingFolder
{
public:
    explicit ScopedWorkingFolder(const std::string& path);
    ~ScopedWorkingFolder();

private:
    std::string mOld;
};

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& contents);
void MakeFolders(const std::string& path);
bool PathExists(const std::string& path);
} // namespace test

namespace test
{
// The text as a POSIX extended regular expression that matches it literally.
std::string LiteralRegex(const std::string& text);
} // namespace test
