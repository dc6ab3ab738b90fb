// The bundled data set's world for the front end's screen tests: the rule tables with their
// models, the sound samples (played into nothing) and the card table, and every UI file of the
// data folder, read once a suite; and the army list's skill-icon cell, which the army list takes
// out of its screen, put back for the next test's list.
#pragma once

#include "battle/terrain_types.h"
#include "frontend/armylist.h"
#include "frontend/campaign_map_view.h"
#include "frontend/front_end.h"
#include "frontend/squad_display.h"
#include "gamedata/rule_files.h"
#include "gamedata/side_data.h"
#include "kernel/sound.h"
#include "kernel/tweak.h"
#include "lobby/ui_lobby.h"
#include "ui/ui_loader.h"
#include "ui/ui_manager.h"
#include "ui_fixture.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace test
{
class BundledWorld
{
public:
    // Before the UI files: the rules and sounds; between the two the caller may load more.
    void LoadRules()
    {
        memcpy(mOldTweaks, gTweaks, sizeof(mOldTweaks));
        SetDefaultTweaks(gTweaks);
        gTweaks[eTweakQuickStart] = 1;
        gTweaks[eTweakNoSound] = 1;
        gSound = new CSound();
        gSound->LoadSamples("DATA\\SFX.TXT");
        LoadTerrainTypes();
        gSideData = new CSideData();
        gSideData->LoadCards(DEFAULT_CARDS_FILE);
    }
    void LoadScreens()
    {
        RegisterUIHandler("LOADSAVE", LoadSaveHandler);
        RegisterArmyListUI();
        RegisterSquadDisplayMaker();
        RegisterLobbyControl();
        RegisterGameViewMaker();
        RegisterUIHandler("QUESTHANDLER", QuestHandler);
        TUILoadContext context{};
        LoadUI(&context, UI_FOLDER);
    }
    void Free()
    {
        if (gUIManager != nullptr)
        {
            gUIManager->HideAllScreens();
        }
        delete gSideData;
        gSideData = nullptr;
        delete gSound;
        gSound = nullptr;
        memcpy(gTweaks, mOldTweaks, sizeof(mOldTweaks));
    }

    // The whole world over the null device, once a suite: the rules, what the caller registers
    // (before, when given), then every screen; CloseScreens undoes it.
    void OpenScreens(void (*before)() = nullptr)
    {
        mWorld = new UIWorld(eUIDevice::eNull, VANDRE_DATA_DIR);
        LoadRules();
        if (before != nullptr)
        {
            before();
        }
        LoadScreens();
    }
    void CloseScreens()
    {
        Free();
        delete mWorld;
        mWorld = nullptr;
    }

private:
    int mOldTweaks[MAX_TWEAKS];
    UIWorld* mWorld = nullptr;
};

// A front end whose per-user folder is a folder of the test's, with its own campaign save record
// and nothing behind the game object's calls.
class FolderFrontEnd : public CFrontEnd
{
public:
    explicit FolderFrontEnd(const std::string& userFolder) : mUserFolder(userFolder)
    {
        mData = new CGameData();
    }
    ~FolderFrontEnd() override { delete mData; }
    void UpdateMainMenuButtons() override {}
    void GetUserPath(const char* name, char* path) override
    {
        std::string relative(name);
        for (char& c : relative)
        {
            c = c == '\\' ? '/' : c;
        }
        snprintf(path, MAX_PATH, "%s/%s", mUserFolder.c_str(), relative.c_str());
    }
    void SetView() override {}
    void ChooseDifficulty(s32) override {}
    void ToggleCampaignLosses() override {}
    void ContinueCampaign(const char* file) override
    {
        mCalls.push_back(std::string("continue ") + file);
    }
    bool LoadCampaignSave(const char* file) override
    {
        mCalls.push_back(std::string("load ") + file);
        return mLoadAnswer;
    }

    std::string mUserFolder;
    // The calls to continue or load a campaign save, and what loading one answers.
    std::vector<std::string> mCalls;
    bool mLoadAnswer = true;
};

inline void ReturnSkillIconCell(CArmyList& list)
{
    if (list.mSkillIconTemplate == nullptr)
    {
        return;
    }
    CUIObject* parent = gUIManager->FindObject("ARMYLISTCONTROLS");
    list.mSkillIconTemplate->mParent = parent;
    list.mSkillIconTemplate->mNextSibling = parent->mFirstChild;
    parent->mFirstChild = list.mSkillIconTemplate;
    list.mSkillIconTemplate = nullptr;
}
} // namespace test
