// A small battle for the battle model's tests, made without the data folder: rule tables holding
// a few squad templates and formations entered by hand, a battle map of a given number of order
// tiles with flat ground and open passability, and a combat object on it with a fixed seed.
// Squads are added the way the battle view deploys them: from an army squad, with a display slot
// of their own, standing on their tile with their deploy order.
#pragma once

#include "battle/battle_map.h"
#include "battle/battle_squad.h"
#include "battle/battle_squad_slot.h"
#include "battle/combat.h"
#include "battle/path_tiles.h"
#include "gamedata/army.h"
#include "gamedata/side_data.h"
#include "gamedata/squad_template.h"
#include "gamedata/stats.h"
#include "kernel/tweak.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <ostream>
#include <vector>

// Tiles in test messages.
inline std::ostream& operator<<(std::ostream& out, const STilePoint& tile)
{
    return out << "(" << tile.x << ", " << tile.y << ")";
}

namespace test
{
// The tiles in the shared path buffer.
inline std::vector<STilePoint> PathTiles()
{
    return std::vector<STilePoint>(gPathTiles, gPathTiles + gPathTileCount);
}

// The templates of the test rules.
enum eTestTemplate : u32
{
    eFootTemplate,   // walks 0.04 and runs 0.08 square a tick, tires by 20 a tick
    eFixedTemplate,  // never moves
    eArcherTemplate, // shoots 10 tiles
    eDefensiveTemplate,
    eJitterTemplate, // men stand up to half a square out of place
};

// The formations of the test rules.
enum eTestFormation : u32
{
    eBlockFormation,  // 10 wide, 8 deep, row by row
    eTwoRowFormation, // 3 wide, 2 deep: 0 1 2 / 3 4 5
    eTwiceFormation,  // man 3 listed twice
    eGapFormation,    // man 2 left out
};

constexpr float TEST_WALK_STEP = 0.04f;
constexpr float TEST_RUN_STEP = 0.08f;
constexpr s32 TEST_FATIGUE = 20;
constexpr u32 TEST_SEED = 12345;

class CombatTest : public ::testing::Test
{
protected:
    explicit CombatTest(s32 tilesAcross = 10, s32 tilesDown = 10)
    {
        SetDefaultTweaks(gTweaks);
        mRules = std::make_unique<CSideData>(TEmptyRuleTables{});
        gSideData = mRules.get();
        AddTemplates();
        AddFormations();
        mMap.Allocate(2 * MAP_BORDER_SQUARES + ORDER_TILE_SQUARES * tilesAcross,
                      2 * MAP_BORDER_SQUARES + ORDER_TILE_SQUARES * tilesDown);
        mCombat = std::make_unique<CCombat>();
        mCombat->mSeed = TEST_SEED;
        mCombat->SetBattleMap(&mMap);
        mCombat->mRetreatDirection[1] = 1;
    }
    ~CombatTest() override
    {
        mCombat.reset();
        mMap.Free();
        gSideData = nullptr;
    }

    // A squad of that template and men on a tile, deployed and placed as the battle view does.
    CBattleSquad* AddSquad(u32 side, STilePoint tile, u32 templateIndex = eFootTemplate,
                           u32 men = 8, float facing = 0, u32 formation = eBlockFormation)
    {
        CArmySquad& army = mArmySquads.emplace_back();
        army.mTemplate = templateIndex;
        army.mMen = men;
        float centre[2];
        GetTileCentre(tile, centre);
        CBattleSquad* squad = mCombat->AddSquad(side, side == 1, &army, DEFAULT_MAN_RADIUS, centre,
                                                facing, formation, templateIndex);
        SBattleSquadSlot& slot = mSlots.emplace_back();
        slot = {squad, u32(mSlots.size() - 1), side, true, false, false};
        squad->mDisplaySlot = &slot;
        squad->mDeployed = true;
        squad->mOrders[0] = SSquadOrder();
        squad->mOrders[0].mEndPoint = tile;
        squad->mOrderCount = 1;
        squad->mWalkStep = TEST_WALK_STEP;
        squad->mRunStep = TEST_RUN_STEP;
        squad->mCurrentTile = tile;
        squad->mPreviousTile = tile;
        squad->PlaceAt(centre, facing);
        mCombat->EnterTile(tile, squad);
        return squad;
    }

    // Stands every man of the squad on his place, at rest.
    static void Settle(CBattleSquad* squad)
    {
        for (u32 i = 0; i < squad->mNumUnits; ++i)
        {
            CUnit& man = squad->mUnits[i];
            man.mPosition[0] = man.mDestination[0] = squad->mPosition[0] + man.mSlotOffset[0];
            man.mPosition[1] = man.mDestination[1] = squad->mPosition[1] + man.mSlotOffset[1];
            man.mMoving = 0;
        }
    }

    void Tick(u32 count = 1)
    {
        for (u32 i = 0; i < count; ++i)
        {
            mCombat->Update();
        }
    }

    void SetPassability(s32 x, s32 y, u8 bars) { mMap.SetPassability(x, y, bars); }

    std::unique_ptr<CSideData> mRules;
    CBattleMap mMap;
    std::unique_ptr<CCombat> mCombat;
    std::deque<CArmySquad> mArmySquads;
    std::deque<SBattleSquadSlot> mSlots;

private:
    CSquadTemplate* AddTemplate()
    {
        CSquadTemplate* squad = new CSquadTemplate();
        squad->mTemplateIndex = u8(mRules->mNumSquadTemplates);
        squad->mStats[eStatSpeed] = 400;
        squad->mStats[eStatRunSpeed] = 800;
        squad->mStats[eStatFatigue] = TEST_FATIGUE;
        squad->mStats[eStatMorale] = 1000;
        squad->mPlacementRand = 0;
        mRules->mSquadTemplates[mRules->mNumSquadTemplates++] = squad;
        return squad;
    }

    void AddTemplates()
    {
        AddTemplate();
        AddTemplate()->mFixed = true;
        CSquadTemplate* archer = AddTemplate();
        archer->mCanShoot = true;
        archer->mStats[eStatMaxRange] = 10;
        AddTemplate()->mDefensive = true;
        AddTemplate()->mPlacementRand = 0.5f;
    }

    void AddFormation(u8 width, u8 height, const std::vector<u8>& places)
    {
        TFormationDef& formation = mRules->mFormations[mRules->mNumFormations++];
        formation.mWidth = width;
        formation.mHeight = height;
        formation.mData = static_cast<u8*>(malloc(places.size()));
        memcpy(formation.mData, places.data(), places.size());
    }

    void AddFormations()
    {
        std::vector<u8> block(80);
        for (u8 i = 0; i < 80; ++i)
        {
            block[i] = i;
        }
        AddFormation(10, 8, block);
        AddFormation(3, 2, {0, 1, 2, 3, 4, 5});
        AddFormation(3, 2, {0, 1, 2, 3, 4, 3});
        AddFormation(3, 2, {0, 1, 255, 3, 4, 5});
    }
};
} // namespace test
