// The campaign map view's tests' common ground: a UI world (the null device, or the GL one for
// the pictures) with the bundled campaign map screens and the quest panel loaded, and small
// campaign folders written under its "data\campaigns": area images drawn from rows of
// characters, a heights image, quests, texts and limits.
#pragma once

#include "campaign/campaign.h"
#include "frontend/campaign_map_view.h"
#include "image_writers.h"
#include "ui/ui_loader.h"
#include "ui/ui_manager.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace test
{
constexpr int MAP_TEXTURE_EDGE = 32;
// The bundled UI files of the campaign map, with its options and what they open.
constexpr const char* CAMPAIGN_MAP_UI_FILES[] = {
    "gameview.txt",         "questcontrols.txt", "questtextdisplay.txt", "questmovie.txt",
    "skirmishscenario.txt", "options_cam.txt",   "options_sound.txt",    "options_padhelp.txt"};

inline std::string ReadSourceFile(const std::string& relative)
{
    std::ifstream in(std::string(VANDRE_TEST_SOURCE_DIR) + "/../../" + relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class CampaignMapTest : public ::testing::Test
{
protected:
    explicit CampaignMapTest(eUIDevice device = eUIDevice::eNull) : mWorld(device)
    {
        mOldHooks = gCampaignMapGameHooks;
        gCampaignMapGameHooks = {};
        gCampaignMapGameHooks.selectQuest = [](CQuest* quest) { sSelected = quest; };
        gCampaignMapGameHooks.selectedQuest = []() { return sSelected; };
        gCampaignMapGameHooks.setTransition = [](s32 transition) { sTransition = transition; };
        gCampaignMapGameHooks.completeSelectedQuest = []() { ++sCompleted; };
        sSelected = nullptr;
        sTransition = 0;
        sCompleted = 0;
    }
    ~CampaignMapTest() override
    {
        if (gUIManager != nullptr)
        {
            gUIManager->HideAllScreens();
        }
        gCampaignMapGameHooks = mOldHooks;
    }

    // The campaign map's screens as the game has them, with the popups.
    void LoadScreens()
    {
        mWorld.WritePopupFiles();
        for (const char* file : CAMPAIGN_MAP_UI_FILES)
        {
            mWorld.WriteUIFile(file, ReadSourceFile(std::string("data/data/ui/") + file));
        }
        RegisterGameViewMaker();
        RegisterUIHandler("QUESTHANDLER", QuestHandler);
        TUILoadContext context{};
        LoadUI(&context, UI_FOLDER);
        mView = FindGameView();
        ASSERT_NE(mView, nullptr);
    }

    void Write(const std::string& name, const std::string& text) const
    {
        WriteWholeFile(mWorld.Folder() / name, text);
    }
    static std::string Folder(const std::string& campaign) { return "data/campaigns/" + campaign; }
    // An area image from rows of equal length, a base-36 digit a pixel ("0" no area).
    void WriteAreas(const std::string& campaign, const std::vector<std::string>& rows) const
    {
        std::vector<uint8_t> pixels;
        for (const std::string& row : rows)
        {
            for (char c : row)
            {
                pixels.push_back(uint8_t(std::stoi(std::string(1, c), nullptr, 36)));
            }
        }
        std::vector<uint32_t> palette(256);
        for (uint32_t i = 0; i < 256; ++i)
        {
            palette[i] = i * 0x010101u;
        }
        Write(Folder(campaign) + "/areas.pcx",
              EncodePcx(int(rows[0].size()), int(rows.size()), pixels, palette));
    }
    // A heights image of one height everywhere, and a green painted map (square, as textures
    // are).
    void WriteFlatGround(const std::string& campaign, int width, int height, uint8_t value) const
    {
        std::vector<uint32_t> heights(size_t(width) * height, 0xFF000000u | value);
        Write(Folder(campaign) + "/heights.tga", EncodeTga(width, height, heights, false));
        std::vector<uint32_t> map(size_t(MAP_TEXTURE_EDGE) * MAP_TEXTURE_EDGE, 0xFF40A040u);
        Write(Folder(campaign) + "/map.tga",
              EncodeTga(MAP_TEXTURE_EDGE, MAP_TEXTURE_EDGE, map, false));
    }
    // The campaign's texts as the game reads them: UTF-16LE with its mark.
    void WriteTexts(const std::string& campaign, const std::string& lines) const
    {
        std::u16string wide = u"\xFEFF";
        for (char c : lines)
        {
            wide += char16_t(c);
        }
        Write(Folder(campaign) + "/Text0.txt",
              std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2));
    }
    void WriteQuests(const std::string& campaign, const std::string& quests,
                     const std::string& variables = "") const
    {
        Write(Folder(campaign) + "/quest1.txt", quests);
        Write(Folder(campaign) + "/VARIABLES.TXT", variables);
    }
    // A campaign on flat ground of the rows with the quests.
    void MakeCampaign(const std::string& campaign, const std::vector<std::string>& rows,
                      const std::string& quests, const std::string& variables = "") const
    {
        WriteAreas(campaign, rows);
        WriteFlatGround(campaign, int(rows[0].size()), int(rows.size()), 10);
        WriteQuests(campaign, quests, variables);
    }

    // Frames of the view until the camera has come to rest (or the frames run out).
    void Settle(u32 frames = 400)
    {
        gUIManager->mFrameTime = UI_TICK_MS;
        for (u32 i = 0; i < frames && (mView->mGliding || mView->IsRevealing()); ++i)
        {
            mView->Update(true, true);
        }
    }

    UIWorld mWorld;
    CUIGameView* mView = nullptr;
    TCampaignMapGameHooks mOldHooks;
    static inline CQuest* sSelected = nullptr;
    static inline s32 sTransition = 0;
    static inline s32 sCompleted = 0;
};
} // namespace test
