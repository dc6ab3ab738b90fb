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
#include "battle/terrain_types.h"
#include "gamedata/animation_set.h"
#include "gamedata/army.h"
#include "gamedata/side_data.h"
#include "gamedata/squad_template.h"
#include "gamedata/stats.h"
#include "kernel/random.h"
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
    eTargetTemplate, // a second plain template, for stats of its own
};

// The terrains of the test rules: open ground, and rough ground where every type fights at half.
enum eTestTerrain : u8
{
    eOpenTerrain,
    eRoughTerrain,
};
constexpr s32 ROUGH_PERCENT = 50;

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

// The battle generator's draws from a seed, as CCombat::Random makes them.
inline std::vector<u32> Draws(u32 seed, u32 count)
{
    std::vector<u32> draws;
    for (u32 i = 0; i < count; ++i)
    {
        draws.push_back(RandomValue(RandomStep(&seed)));
    }
    return draws;
}

// The same as percentage rolls (CCombat::RandomPercent).
inline std::vector<s32> Rolls(u32 seed, u32 count)
{
    std::vector<s32> rolls;
    for (u32 draw : Draws(seed, count))
    {
        rolls.push_back(s32(draw % 101));
    }
    return rolls;
}

// Up to eight percentage rolls, without the heap (the searches below try many seeds).
struct TRolls
{
    static constexpr u32 MOST = 8;
    s32 r[MOST];
    s32 operator[](u32 i) const { return r[i]; }
};

// The first of a run of hashed seeds whose first count percentage rolls satisfy the test: a
// fixed seed that makes a chance's boundary show.
template <typename TTest> u32 SeedWhoseRolls(u32 count, TTest test)
{
    // Seeds in any arithmetic run give related rolls; hashed ones do not.
    for (u32 i = 1;; ++i)
    {
        u32 seed = i;
        seed = (seed ^ (seed >> 16)) * 0x7feb352du;
        seed = (seed ^ (seed >> 15)) * 0x846ca68bu;
        seed ^= seed >> 16;
        TRolls rolls;
        u32 state = seed;
        for (u32 k = 0; k < count && k < TRolls::MOST; ++k)
        {
            rolls.r[k] = s32(RandomValue(RandomStep(&state)) % 101);
        }
        if (test(rolls))
        {
            return seed;
        }
    }
}

// The seed after count draws.
inline u32 DrawSeed(u32 seed, u32 count)
{
    for (u32 i = 0; i < count; ++i)
    {
        RandomStep(&seed);
    }
    return seed;
}

// Its members are public so that tables of cases can set a test's battle up.
class CombatTest : public ::testing::Test
{
public:
    explicit CombatTest(s32 tilesAcross = 10, s32 tilesDown = 10)
    {
        SetDefaultTweaks(gTweaks);
        mRules = std::make_unique<CSideData>(TEmptyRuleTables{});
        gSideData = mRules.get();
        AddTemplates();
        AddFormations();
        AddTerrains();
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
        memcpy(gTerrainTypes, mSavedTerrains, sizeof(gTerrainTypes));
    }

    CSquadTemplate* Template(u32 index) { return mRules->mSquadTemplates[index]; }

    // Puts the tile on a terrain of the test rules.
    void SetTerrain(STilePoint tile, u8 terrain)
    {
        const s32 border = MAP_BORDER_SQUARES / TERRAIN_CELL_SQUARES;
        mMap.mTerrain[(tile.y + border) * mMap.GetTerrainWidth() + tile.x + border] = terrain;
    }

    // A squad of that template and men on a tile, deployed and placed as the battle view does,
    // with its morale at its Morale stat. Squads obey their orders only; a test makes one
    // computer-controlled itself.
    CBattleSquad* AddSquad(u32 side, STilePoint tile, u32 templateIndex = eFootTemplate,
                           u32 men = 8, float facing = 0, u32 formation = eBlockFormation)
    {
        CArmySquad& army = mArmySquads.emplace_back();
        army.mTemplate = templateIndex;
        army.mMen = men;
        army.mAnimationSet = mAnimations;
        float centre[2];
        GetTileCentre(tile, centre);
        CBattleSquad* squad = mCombat->AddSquad(side, false, &army, DEFAULT_MAN_RADIUS, centre,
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
        squad->mMorale = army.GetStat(eStatMorale);
        squad->mMaxMorale = squad->mMorale;
        squad->PlaceAt(centre, facing);
        mCombat->EnterTile(tile, squad);
        return squad;
    }

    // A squad whose men stand on their places, at rest.
    CBattleSquad* SettledSquad(u32 side, STilePoint tile, u32 templateIndex = eFootTemplate,
                               u32 men = 4)
    {
        CBattleSquad* squad = AddSquad(side, tile, templateIndex, men);
        Settle(squad);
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

    // The animations every test squad's men play: one variant of each kind but two of dying
    // (knocked down, shot), with the frame counts and action frames below.
    static constexpr u16 TEST_FRAMES = 10;
    static constexpr s16 TEST_ACTION_FRAME = 5;
    static constexpr u16 TEST_DYING_FRAMES = 6;
    static CAnimationSet MakeAnimations()
    {
        CAnimationSet set;
        for (u32 kind = 0; kind < eAnimMaxKinds; ++kind)
        {
            const u32 variants = kind == eAnimDying ? 2 : 1;
            set.mCounts[kind] = variants;
            for (u32 v = 0; v < variants; ++v)
            {
                CAnimSetEntry& entry = set.mEntries[kind * MAX_ANIM_VARIANTS + v];
                entry.mFrameCount = kind == eAnimDying ? TEST_DYING_FRAMES : TEST_FRAMES;
                entry.mActionFrame = TEST_ACTION_FRAME;
                entry.mDeathMask = s16(1 << v);
                entry.mName[0] = char('A' + kind);
            }
        }
        return set;
    }

    std::unique_ptr<CSideData> mRules;
    CAnimationSet mAnimations = MakeAnimations();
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
        AddTemplate();
    }

    void AddTerrains()
    {
        memcpy(mSavedTerrains, gTerrainTypes, sizeof(gTerrainTypes));
        memset(gTerrainTypes, 0, sizeof(gTerrainTypes));
        for (u32 t = eOpenTerrain; t <= eRoughTerrain; ++t)
        {
            STerrainType& terrain = gTerrainTypes[t];
            for (s32& value : terrain.mTypeValues)
            {
                value = t == eOpenTerrain ? TERRAIN_FACTOR_NEUTRAL : ROUGH_PERCENT;
            }
            terrain.mMissileFactor = t == eOpenTerrain ? TERRAIN_FACTOR_NEUTRAL : ROUGH_PERCENT;
            terrain.mTrampleFactor = t == eOpenTerrain ? TERRAIN_FACTOR_NEUTRAL : ROUGH_PERCENT;
        }
    }

    STerrainType mSavedTerrains[MAX_TERRAIN_TYPES];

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
