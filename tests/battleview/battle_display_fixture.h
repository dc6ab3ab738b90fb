// The battle view tests' world: the bundled data folder (or a copy of it made of links, where a
// test needs files of its own in place of the bundled ones) as the working folder, a render
// device on the null adapter, the texture cache, the core texts, the sound manager with sound
// off, the rule tables, and the UI manager with one screen holding the three template controls
// the battle display takes at its construction. Fixtures build the display on this and load the
// bundled scenarios into it.
#pragma once

#include "battle/battle_map.h"
#include "battle/battle_squad.h"
#include "battle/combat.h"
#include "battle/terrain_types.h"
#include "battleview/battle_display.h"
#include "battleview/battle_game_hooks.h"
#include "common/test_support.h"
#include "engine/device.h"
#include "engine/texture_cache.h"
#include "gamedata/card_table.h"
#include "gamedata/rule_files.h"
#include "gamedata/side_data.h"
#include "gamedata/squad_template.h"
#include "gl_device.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "kernel/sound.h"
#include "kernel/string_store.h"
#include "kernel/tweak.h"
#include "log_capture.h"
#include "null_device.h"
#include "platform/win32/path_resolver.h"
#include "scenery/lighting.h"
#include "ui/ui_loader.h"
#include "ui/ui_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

namespace test
{
inline const std::string gBundledData = VANDRE_DATA_DIR;

constexpr const char* FORD_CROSSING = "data\\campaigns\\northmarch\\scenarios\\ford_crossing.WSS";

// A copy of the data folder made of symbolic links: every entry of the bundled folder is linked,
// except along the paths of the files the test writes itself, whose folders are made real.
class DataOverlay
{
public:
    explicit DataOverlay(const std::vector<std::string>& ownFiles)
    {
        std::set<std::string> realFolders;
        for (const std::string& file : ownFiles)
        {
            for (std::filesystem::path p = std::filesystem::path(file).parent_path(); !p.empty();
                 p = p.parent_path())
            {
                realFolders.insert(p.string());
            }
            mOwn.insert(file);
        }
        Mirror("", realFolders);
    }
    const std::string& Path() const { return mFolder.Path(); }
    void Write(const std::string& file, const std::string& text)
    {
        WriteWholeFile(mFolder / file, text);
    }
    void Copy(const std::string& from, const std::string& to)
    {
        std::filesystem::copy_file(gBundledData + "/" + from, mFolder / to,
                                   std::filesystem::copy_options::overwrite_existing);
    }

private:
    void Mirror(const std::string& relative, const std::set<std::string>& realFolders)
    {
        MakeFolders(mFolder / relative);
        for (const auto& entry : std::filesystem::directory_iterator(gBundledData + "/" + relative))
        {
            const std::string name =
                (relative.empty() ? "" : relative + "/") + entry.path().filename().string();
            // A map's environment cube kept by an earlier run (the game's or another test's,
            // drawn with other settings) is never taken: each suite draws its own.
            if (mOwn.count(name) != 0 || IsEnvironmentCube(entry.path().filename().string()))
            {
                continue;
            }
            if (realFolders.count(name) != 0)
            {
                Mirror(name, realFolders);
                continue;
            }
            std::filesystem::create_symlink(entry.path(), mFolder / name);
        }
    }

    static bool IsEnvironmentCube(const std::string& name)
    {
        static const std::string suffix = "_ENV.DDS";
        return name.size() >= suffix.size() &&
               strcasecmp(name.c_str() + name.size() - suffix.size(), suffix.c_str()) == 0;
    }

    TempFolder mFolder;
    std::set<std::string> mOwn;
};

// The game's managers as the battle view finds them, on a working folder.
class BattleWorld
{
public:
    static constexpr u32 TEMPLATE_ROOT_ID = 0x7e570001;
    static constexpr s32 TEMPLATE_LEVEL = 5;

    // With a size the device is made on the GL adapter (an offscreen window of that size, whose
    // pictures can be read back); otherwise on the null adapter. Check Opened() with ASSERT_TRUE.
    explicit BattleWorld(const std::string& folder, const std::set<std::string>& leaveOut = {},
                         s32 glWidth = 0, s32 glHeight = 0)
        : mWorking(folder)
    {
        ClearPathCache();
        mOldTweaks.assign(gTweaks, gTweaks + MAX_TWEAKS);
        SetDefaultTweaks(gTweaks);
        gTweaks[eTweakNoSound] = 1;
        if (glWidth > 0)
        {
            mGL = std::make_unique<GLDevice>();
            mOpened = mGL->Open("battle view", glWidth, glHeight, eGLLeakChecks::ePause);
        }
        else
        {
            // As the game makes it: a lockable back buffer, for screenshots.
            TDeviceParams params = WindowedParams();
            params.lockableBackBuffer = 1;
            mDevice.Create(params);
        }
        InitVoxtar();
        gStringStore = new CStringStore("data\\text");
        gSound = new CSound();
        gSound->LoadSamples("DATA\\SFX.TXT");
        LoadTerrainTypes();
        InstallMapLighting();
        gSideData = new CSideData();
        gSideData->LoadCards(DEFAULT_CARDS_FILE);
        gUIManager = new CUIManager();
        LoadBattleScreens();
        AddTemplateScreen(leaveOut);
    }
    ~BattleWorld()
    {
        delete gUIManager;
        gUIManager = nullptr;
        delete gSideData;
        gSideData = nullptr;
        delete gSound;
        gSound = nullptr;
        delete gStringStore;
        gStringStore = nullptr;
        PurgeTextures(PURGE_ALL_TEXTURES);
        ShutdownVoxtar();
        std::copy(mOldTweaks.begin(), mOldTweaks.end(), gTweaks);
        gBattleGameHooks = {};
        ClearPathCache();
    }
    BattleWorld(const BattleWorld&) = delete;
    BattleWorld& operator=(const BattleWorld&) = delete;

    IDirect3DDevice9* D3D() { return mGL != nullptr ? mGL->D3D() : mDevice.D3D(); }
    ::testing::AssertionResult Opened() const { return mOpened; }

    // The battle's screens of the bundled UI files, with their handler, as the game reads them;
    // the templates' screen is left to AddTemplateScreen, so a test can leave templates out.
    void LoadBattleScreens()
    {
        RegisterBattleUIHandlers();
        TUILoadContext context{1, -1};
        PushTexturePath(UI_TEXTURE_FOLDER);
        for (const char* file :
             {"deploycontrols.txt", "battlesquadcontrols.txt", "battlecontrols.txt",
              "battleinfo.txt", "waiting.txt", "ingamechat.txt", "options_battle.txt",
              "options_sound.txt", "options_padhelp.txt"})
        {
            ReadUIFile(&context, (std::string(UI_FOLDER) + "\\" + file).c_str());
        }
        PopTexturePath();
    }

    // The screen of the battle HUD's layout templates, which each display takes out of it at
    // its construction; names left out are not made.
    void AddTemplateScreen(const std::set<std::string>& leaveOut = {})
    {
        CUIObject* root = gUIManager->FindObject("BATTLETEMPLATES");
        if (root == nullptr)
        {
            root = new CUIObject(TEMPLATE_ROOT_ID, nullptr);
            root->SetName("BATTLETEMPLATES");
            gUIManager->AddScreen(root, TEMPLATE_LEVEL, 0);
        }
        u32 id = TEMPLATE_ROOT_ID + 1;
        for (const char* name : {"BATTLESQUADTEMPLATE", "BATTLECARDTEMPLATE", "TOOLTIPTEMPLATE"})
        {
            if (leaveOut.count(name) != 0 || gUIManager->FindObject(name) != nullptr)
            {
                continue;
            }
            CUIObject* control = new CUIObject(id++, root);
            control->SetName(name);
            control->mRect = RECT{10, 700, 58, 748};
        }
    }

private:
    ScopedWorkingFolder mWorking;
    TempHome mHome;
    LogCapture mLog;
    NullDevice mDevice;
    std::unique_ptr<GLDevice> mGL;
    ::testing::AssertionResult mOpened = ::testing::AssertionSuccess();
    std::vector<int> mOldTweaks;
};

// A player army of the bundled rules: the named templates of one side, each at full strength.
inline CArmy MakeArmy(const char* side, const std::vector<const char*>& templates)
{
    CArmy army;
    army.mSide = u32(gSideData->FindSide(side));
    for (const char* name : templates)
    {
        CArmySquad& squad = army.mSquads[army.mSquadCount++];
        squad.mTemplate = u32(gSideData->FindSquadTemplate(name));
        squad.mMen = gSideData->GetSquadTemplate(squad.mTemplate)->mOrigMen;
        squad.mDecor = u8(gSideData->GetSide(army.mSide)->mDecor);
    }
    return army;
}

inline SBattleStartInfo StartInfo(const char* scenario, u32 side = 0)
{
    SBattleStartInfo info = {};
    snprintf(info.mScenarioPath, sizeof(info.mScenarioPath), "%s", scenario);
    info.mSide = side;
    return info;
}

// A battle display on the world of the bundled data, made once for a suite, and a bundled
// battle loaded into it. Each test's changes to the tweaks and the key table are undone.
class BattleDisplayTest : public ::testing::Test
{
protected:
    // The environment cubes the battles render go into a folder of the suite's own.
    static void SetUpTestSuite()
    {
        sData = new DataOverlay({"data/battle/maptextures/" + std::string(ENV_CUBE_MARK)});
        sWorld = new BattleWorld(sData->Path());
    }
    static void TearDownTestSuite()
    {
        delete sWorld;
        sWorld = nullptr;
        delete sData;
        sData = nullptr;
    }

    void SetUp() override
    {
        mTweaks.assign(gTweaks, gTweaks + MAX_TWEAKS);
        ResetKeyTable();
        MakeDisplay();
    }
    void TearDown() override
    {
        delete mDisplay;
        mDisplay = nullptr;
        std::copy(mTweaks.begin(), mTweaks.end(), gTweaks);
        ResetKeyTable();
        gBattleGameHooks = {};
    }

    void MakeDisplay()
    {
        sWorld->AddTemplateScreen();
        const RECT rect{0, 0, 1024, 768};
        mDisplay = new CBattleDisplay(BATTLE_DISPLAY_ID, &rect);
    }

    // Loads the scenario with the player's army of Aldermark foot and archers and starts it.
    void LoadBattle(const char* scenario = FORD_CROSSING)
    {
        mDisplay->mArmies[0] = MakeArmy("ALDERMARK", mPlayerTemplates);
        const SBattleStartInfo info = StartInfo(scenario);
        ASSERT_TRUE(mDisplay->LoadBattle(&info)) << mDisplay->mProblem;
        mDisplay->mArmies[0] = MakeArmy("ALDERMARK", mPlayerTemplates);
        ASSERT_EQ(mDisplay->InitBattle(), 1);
    }

    // The deployed slots of a side.
    std::vector<SBattleDisplaySlot*> Deployed(u32 side)
    {
        std::vector<SBattleDisplaySlot*> slots;
        for (SBattleDisplaySlot& slot : mDisplay->mSlots[side])
        {
            if (slot.mInUse && slot.squad != nullptr)
            {
                slots.push_back(&slot);
            }
        }
        return slots;
    }

    static constexpr const char* ENV_CUBE_MARK = "none";
    inline static DataOverlay* sData = nullptr;
    inline static BattleWorld* sWorld = nullptr;
    std::vector<int> mTweaks;
    CBattleDisplay* mDisplay = nullptr;
    std::vector<const char*> mPlayerTemplates = {"ALDER_SPEARMEN", "ALDER_SPEARMEN",
                                                 "ALDER_ARCHERS"};
};
} // namespace test
