// The bundled data set as the campaign tests read it: the bundled rule tables loaded once for a
// suite, and the campaign folders and files of the assembled data folder.
#pragma once

#include "bundled_rules_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/crt.h"

namespace test
{
inline const std::string gBundledData = VANDRE_DATA_DIR;

class BundledData : public ::BundledRules
{
protected:
    // Whether the game path names a file of the data folder.
    static bool Exists(const std::string& path)
    {
        FILE* file = fopen(path.c_str(), "rb");
        if (file != nullptr)
        {
            fclose(file);
        }
        return file != nullptr;
    }
    // The campaign folders of the data set, by their names under "data\campaigns".
    static std::vector<std::string> Campaigns()
    {
        std::vector<std::string> names;
        for (const auto& entry :
             std::filesystem::directory_iterator(gBundledData + "/data/campaigns"))
        {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
    // The files of a folder of the data set with the ending, by their names.
    static std::vector<std::string> Files(const std::string& folder, const std::string& ending)
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry :
             std::filesystem::directory_iterator(gBundledData + "/" + folder, error))
        {
            if (entry.path().extension() == ending)
            {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }
};
} // namespace test
