// Species files for the tree tests: a small broadleaf and a small conifer written as text, and
// a folder of them (with a wind file) in a temporary folder that the tests load as a model folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace test
{
// A small round tree with two branch levels and two leaf cards; one bark texture.
inline std::string SmallBroadleafText()
{
    return "[TREE]\nSEED 5\nSIZE 300\n"
           "[TRUNK]\nRADIUS 10\nSIDES 6\nSEGMENTS 3\n"
           "[BRANCHES]\nLEVELS 2\nCOUNT 5\nCHILDREN 2\n"
           "[LEAVES]\nPER_TIP 3\nSIZE 40\nCARD 0 0.5 0.5 1\nCARD 0.5 0.5 1 1\n"
           "[LOD]\nBRANCH_LEVELS 3\nLEAF_LEVELS 2\n"
           "[BILLBOARD]\nIMAGES 4\nREGION 0 0 1 0.5\n"
           "[TEXTURES]\nBRANCH bark.tga\nCOMPOSITE leaves.tga\nBILLBOARD billboards.tga\n";
}

// A conifer with fronds and no leaves.
inline std::string SmallConiferText()
{
    return "[TREE]\nSEED 9\nSIZE 400\n"
           "[TRUNK]\nRADIUS 8\nSIDES 5\nSEGMENTS 4\n"
           "[BRANCHES]\nLEVELS 1\nCOUNT 6\nCONICAL 1\n"
           "[FRONDS]\nLEVEL 1\nREGION 0 0 0.5 0.5\n"
           "[LEAVES]\nPER_TIP 0\n"
           "[LOD]\nBRANCH_LEVELS 2\nFROND_LEVELS 2\n"
           "[BILLBOARD]\nIMAGES 2\nREGION 0 0.5 1 1\n"
           "[TEXTURES]\nBRANCH bark.tga\nCOMPOSITE leaves.tga\n";
}

inline std::string WindText()
{
    return "NUM_WIND_MATRICES 3\nNUM_LEAF_ANGLES 4\nMAX_BEND 5\n";
}

inline void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}
} // namespace test
