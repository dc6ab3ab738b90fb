// The rule-file tests' common ground: a working folder for the rule files, a per-user folder for
// the documentation files, the texture cache, a string store, the battle simulation's squad and
// terrain types, and side data whose readers run one at a time on small fixture files.
#pragma once

#include "app/user_folder.h"
#include "common/test_support.h"
#include "engine/log_capture.h"
#include "engine/texture_cache.h"
#include "gamedata/battle_types.h"
#include "gamedata/side_data.h"
#include "kernel/string_store.h"
#include "kernel/tweak.h"
#include "kernel/user_file_hook.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace test
{
// The squad types and terrains the fixtures name.
struct TTypeNames
{
    char mSquadTypes[4][32] = {"SPEAR", "HORSE", "BOW", "SWORD"};
    struct
    {
        char mName[32];
        int mPadding[8];
    } mTerrains[4] = {{"GRASS", {}}, {"FOREST", {}}, {"Forest", {}}, {"MARSH", {}}};
};

class RuleTest : public ::testing::Test
{
protected:
    RuleTest()
    {
        MakeFolders(UserFolder() + "/AUTODOCS");
        gUserFileOpener = OpenUserFile;
        gBattleTypeTables = {mTypes.mSquadTypes[0],       32, 4, mTypes.mTerrains[0].mName,
                             sizeof(mTypes.mTerrains[0]), 4};
        mOldAutoDocs = gTweaks[eTweakAutoDocs];
        gTweaks[eTweakAutoDocs] = 0;
        InitVoxtar();
    }
    ~RuleTest() override
    {
        mSides.reset();
        delete gStringStore;
        gStringStore = nullptr;
        PurgeTextures(PURGE_ALL_TEXTURES);
        ShutdownVoxtar();
        gTweaks[eTweakAutoDocs] = mOldAutoDocs;
        gBattleTypeTables = {};
        gUserFileOpener = nullptr;
    }

    std::string UserFolder() const { return mHome.Documents() + "/VDR"; }
    // Writes a file below the working folder ("data/skills.csv").
    void Write(const std::string& name, const std::string& text) const
    {
        WriteWholeFile(mFolder / name, text);
    }
    // Empty tables, with the squad types copied in as the constructor copies them.
    CSideData& Sides()
    {
        if (!mSides)
        {
            mSides = std::make_unique<CSideData>(TEmptyRuleTables{});
            for (u32 i = 0; i < gBattleTypeTables.mSquadTypeCount; ++i)
            {
                strcpy(mSides->mSquadTypeNames[i], SquadTypeNameAt(gBattleTypeTables, i));
            }
            mSides->mNumSquadTypes = gBattleTypeTables.mSquadTypeCount;
        }
        return *mSides;
    }
    // A string store of the given texts ("TAG,text" lines) in data\text.
    void MakeStrings(const std::string& lines)
    {
        std::u16string wide = u"\xFEFF";
        for (char c : lines)
        {
            wide += static_cast<char16_t>(c);
        }
        std::string bytes(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
        Write("data/text/Text0.txt", bytes);
        gStringStore = new CStringStore("data\\text");
    }
    // Whether the texture cache holds an entry whose name is this.
    static bool Cached(const std::string& name)
    {
        for (u32 i = 0; i < gVoxtarTexCache->NumElements(); ++i)
        {
            if (name == (*gVoxtarTexCache)[i].name)
            {
                return true;
            }
        }
        return false;
    }

    TempHome mHome;
    TempFolder mFolder;
    ScopedWorkingFolder mWorking{mFolder.Path()};
    LogCapture mLog;
    TTypeNames mTypes;
    std::unique_ptr<CSideData> mSides;
    int mOldAutoDocs = 0;
};
} // namespace test
