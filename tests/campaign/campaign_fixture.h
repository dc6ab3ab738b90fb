// The campaign tests' common ground: the army tests' rule tables (sides NORTH and SOUTH;
// templates FOOT, HORSE and ARCHER; weapons SPEAR, PIKE and BOW; the shield ROUND; skills STRONG
// to BRACED) with two cards and a few texts, and campaign folders written under
// "data\campaigns" of the working folder: area images drawn from rows of characters, heights
// images, quest files and scenarios.
#pragma once

#include "army_fixture.h"
#include "campaign/campaign.h"
#include "image_writers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test
{
class CampaignTest : public ArmyTest
{
protected:
    CampaignTest()
    {
        Write("data/cards.txt", "[VOLLEY]\nSTRING 1\n[RALLY]\nSTRING 2\n");
        Sides().LoadCards("data\\cards.txt");
        MakeStrings("IDS_SQUADNAME0,Spears of the North\n"
                    "IDS_SQUADNAME7,Hill Archers\n");
    }
    ~CampaignTest() override
    {
        if (gCampaign != nullptr)
        {
            delete gCampaign;
            gCampaign = nullptr;
        }
    }

    // The folder of a campaign below the working folder, and a file in it.
    static std::string CampaignFolder(const std::string& campaign)
    {
        return "data/campaigns/" + campaign;
    }
    void WriteCampaignFile(const std::string& campaign, const std::string& name,
                           const std::string& text) const
    {
        Write(CampaignFolder(campaign) + "/" + name, text);
    }
    // An area image from rows of equal length: a digit or letter is its area number in base 36
    // ("0" no area, "1" area 1, "a" area 10), so that a test draws its areas as text.
    void WriteAreaImage(const std::string& campaign, const std::vector<std::string>& rows) const
    {
        std::vector<uint8_t> pixels;
        for (const std::string& row : rows)
        {
            for (char c : row)
            {
                pixels.push_back(static_cast<uint8_t>(std::stoi(std::string(1, c), nullptr, 36)));
            }
        }
        WriteAreaPixels(campaign, static_cast<int>(rows[0].size()), static_cast<int>(rows.size()),
                        pixels);
    }
    void WriteAreaPixels(const std::string& campaign, int width, int height,
                         const std::vector<uint8_t>& pixels) const
    {
        std::vector<uint32_t> palette(256);
        for (uint32_t i = 0; i < 256; ++i)
        {
            palette[i] = i * 0x010101u;
        }
        WriteCampaignFile(campaign, "areas.pcx", EncodePcx(width, height, pixels, palette));
    }
    // A heights image whose blue channel is the height given per pixel.
    void WriteHeights(const std::string& campaign, int width, int height,
                      const std::vector<uint8_t>& heights) const
    {
        std::vector<uint32_t> pixels;
        for (uint8_t h : heights)
        {
            pixels.push_back(0xFF000000u | 0x00400000u | h);
        }
        WriteCampaignFile(campaign, "heights.tga", EncodeTga(width, height, pixels, false));
    }
    // The quest files a campaign needs at the least: one quest file and the variables.
    void WriteQuests(const std::string& campaign, const std::string& quests,
                     const std::string& variables = "") const
    {
        WriteCampaignFile(campaign, "quest1.txt", quests);
        WriteCampaignFile(campaign, "VARIABLES.TXT", variables);
    }
};
} // namespace test
