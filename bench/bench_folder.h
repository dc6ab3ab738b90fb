// A fresh folder of a benchmark's own in the system's temporary folder, for the files it reads.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// Makes the folder; aborts when it cannot, as a benchmark without its files measures nothing.
inline std::string MakeBenchFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vandre-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
    {
        abort();
    }
    return pattern;
}
