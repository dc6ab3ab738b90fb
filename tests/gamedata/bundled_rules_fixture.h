// The bundled data set's rule tables, loaded once for all the tests of a suite the way the
// start-up loads them: a null render device, the texture cache, the core texts, the sound list
// with sound off, the terrain types, the tables and the default card file.
#pragma once

#include "battle/terrain_types.h"
#include "common/test_support.h"
#include "engine/null_device.h"
#include "engine/texture_cache.h"
#include "gamedata/card_table.h"
#include "gamedata/rule_files.h"
#include "gamedata/side_data.h"
#include "kernel/sound.h"
#include "kernel/string_store.h"
#include "kernel/tweak.h"

#include <gtest/gtest.h>

#include <string>

class BundledRules : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sWorking = new test::ScopedWorkingFolder(VANDRE_DATA_DIR);
        sDevice = new test::NullDevice();
        sDevice->Create();
        InitVoxtar();
        gStringStore = new CStringStore("data\\text");
        sOldNoSound = gTweaks[eTweakNoSound];
        gTweaks[eTweakNoSound] = 1;
        gSound = new CSound();
        gSound->LoadSamples("DATA\\SFX.TXT");
        LoadTerrainTypes();
        gSideData = new CSideData();
        sLog = sDevice->Log().Text();
        gSideData->LoadCards(DEFAULT_CARDS_FILE);
    }
    static void TearDownTestSuite()
    {
        delete gSideData;
        gSideData = nullptr;
        delete gSound;
        gSound = nullptr;
        gTweaks[eTweakNoSound] = sOldNoSound;
        delete gStringStore;
        gStringStore = nullptr;
        PurgeTextures(PURGE_ALL_TEXTURES);
        ShutdownVoxtar();
        delete sDevice;
        delete sWorking;
    }

    inline static test::ScopedWorkingFolder* sWorking = nullptr;
    inline static test::NullDevice* sDevice = nullptr;
    inline static std::string sLog;
    inline static int sOldNoSound = 0;
};
