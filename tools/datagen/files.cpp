// The file helpers every generator uses: reading sources, writing outputs only when they
// change, walking the source folder, and reporting.
#include "datagen.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <system_error>

namespace
{
// Every output this run has written or found up to date, as given.
std::set<std::filesystem::path>& WrittenOutputs()
{
    // Shared by WriteOutputFile, which adds to it, and RemoveStaleOutputs, which takes from it. It
    // has no lock, so outputs must be written from one thread at a time.
    static std::set<std::filesystem::path> written;
    return written;
}

std::filesystem::path ManifestPath(const TDataGenContext& context)
{
    std::filesystem::path folder = context.mOutput;
    // Appends to the last name without a separator: "out/data" gives "out/data.manifest", a
    // sibling that is not itself an output in the folder.
    folder += ".manifest";
    return folder;
}

// A manifest line names a file below the output folder, never one outside it.
bool IsInsideOutput(const std::filesystem::path& relative)
{
    if (relative.empty() || relative.is_absolute())
    {
        return false;
    }
    // One ".." part anywhere rejects the path, so callers normalise first; "a/../b" would fail
    // here although it stays inside.
    for (const std::filesystem::path& part : relative)
    {
        if (part == "..")
        {
            return false;
        }
    }
    return true;
}

// Removes the folders below the output folder that removing files has left empty.
void RemoveEmptyFolders(const std::filesystem::path& root, std::filesystem::path folder)
{
    std::error_code error;
    // Climbs until a folder still holds something. The length test ends the climb if it never
    // meets root exactly, and an error from is_empty ends it too.
    while (folder != root && folder.native().size() > root.native().size() &&
           std::filesystem::is_empty(folder, error) && !error)
    {
        std::filesystem::remove(folder, error);
        folder = folder.parent_path();
    }
}
} // namespace

bool ReadSourceFile(const std::filesystem::path& path, std::string* contents)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        return false;
    }
    // Replaces whatever the string held; an empty file succeeds with an empty string.
    contents->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteOutputFile(const std::filesystem::path& path, const std::string& contents)
{
    // Recorded before the comparison below, so an unchanged file also counts as this run's output;
    // otherwise RemoveStaleOutputs would delete it.
    WrittenOutputs().insert(path.lexically_normal());
    std::string existing;
    // The read must succeed as well as match, so a missing file with empty contents is still
    // created.
    if (ReadSourceFile(path, &existing) && existing == contents)
    {
        return true;
    }
    std::error_code error;
    // The error is not checked here: without its folder the stream fails to open, and the test
    // after close reports that.
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    // Closing flushes the buffer, so a late write failure shows in the test below.
    out.close();
    if (!out)
    {
        return DataGenError("cannot write " + path.string());
    }
    return true;
}

bool ForEachSourceFile(const TDataGenContext& context,
                       const std::function<bool(const std::filesystem::path& relative)>& visit)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(context.mSource, error))
    {
        // A false from visit is passed on without a message, so the visitor reports its own
        // failure.
        if (entry.is_regular_file() && !visit(entry.path().lexically_relative(context.mSource)))
        {
            return false;
        }
    }
    if (error)
    {
        return DataGenError("cannot list " + context.mSource.string() + ": " + error.message());
    }
    return true;
}

std::filesystem::path FindEntryAnyCase(const std::filesystem::path& folder, const std::string& name)
{
    auto lower = [](std::string text)
    {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    std::error_code error;
    // An empty folder path ends here too, so look-ups can be nested and a missing outer folder
    // yields an empty result.
    if (!std::filesystem::is_directory(folder, error))
    {
        return std::filesystem::path();
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    {
        if (lower(entry.path().filename().string()) == lower(name))
        {
            return entry.path();
        }
    }
    return std::filesystem::path();
}

bool DataGenError(const std::string& message)
{
    fprintf(stderr, "datagen: %s\n", message.c_str());
    return false;
}

bool RemoveStaleOutputs(const TDataGenContext& context)
{
    // Normalised like the recorded paths, so that the relative paths come out right:
    // "out/data/GFX/a.dds" under "out/data" becomes "GFX/a.dds".
    const std::filesystem::path root = context.mOutput.lexically_normal();
    // This run's outputs below the folder; the record of them ends with the manifest.
    std::set<std::filesystem::path> current;
    std::set<std::filesystem::path>& written = WrittenOutputs();
    for (auto it = written.begin(); it != written.end();)
    {
        const std::filesystem::path relative = it->lexically_relative(root);
        if (!IsInsideOutput(relative))
        {
            // Outputs outside this folder stay recorded; those inside are moved to current, so
            // this must run after the generators.
            ++it;
            continue;
        }
        current.insert(relative);
        it = written.erase(it);
    }
    std::string previous;
    if (ReadSourceFile(ManifestPath(context), &previous))
    {
        std::istringstream lines(previous);
        std::string line;
        while (std::getline(lines, line))
        {
            // Normalising first exposes a hidden climb: "a/../../x" becomes "../x" and is skipped.
            const std::filesystem::path relative = std::filesystem::path(line).lexically_normal();
            if (!IsInsideOutput(relative) || current.count(relative) != 0)
            {
                continue;
            }
            std::error_code error;
            // False when the file was already gone, so folders are tidied only after a real
            // removal.
            if (std::filesystem::remove(root / relative, error))
            {
                RemoveEmptyFolders(root, (root / relative).parent_path());
            }
        }
    }
    std::string manifest;
    for (const std::filesystem::path& relative : current)
    {
        manifest += relative.generic_string() + "\n";
    }
    std::ofstream out(ManifestPath(context), std::ios::binary | std::ios::trunc);
    out << manifest;
    out.close();
    if (!out)
    {
        return DataGenError("cannot write " + ManifestPath(context).string());
    }
    return true;
}
