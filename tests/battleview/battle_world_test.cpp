// The world pass's squads on a bundled battle (null adapter): the level of detail of each man by
// his distance from the eye, men out of view kept out of the draw, a template with fewer levels
// drawn by the finer ones, movie recording; the render data of a slot; the kill marks; the rain.
#include "battle_display_fixture.h"

#include "battle/unit.h"
#include "battleview/squad_manager.h"
#include "engine/camera.h"
#include "engine/particle_buffer.h"
#include "engine/squad.h"
#include "engine/texture.h"
#include "engine/tga.h"
#include "gamedata/side_def.h"
#include "kernel/shell_state.h"
#include "scenery/blood_render.h"
#include "scenery/damage_marks.h"
#include "scenery/rain.h"

#include <cmath>
#include <vector>

namespace
{
const float SQUARE = float(MAP_SQUARE_SIZE);
const u32 LOD_DISTANCES_USED[LOD_DISTANCES] = {250, 500, 750};

TEST(ManLodTest, TheLevelFollowsTheDistancesAndTheView)
{
    struct TCase
    {
        bool inView;
        u32 distance;
        u32 lod;
    };
    const TCase cases[] = {
        {true, 0, 0},   {true, 250, 0}, {true, 251, 1}, {true, 500, 1},   {true, 501, 2},
        {true, 750, 2}, {true, 751, 3}, {false, 0, 3},  {false, 9000, 3},
    };
    for (const TCase& c : cases)
    {
        EXPECT_EQ(ChooseManLod(c.inView, c.distance, LOD_DISTANCES_USED), c.lod)
            << c.distance << (c.inView ? " in view" : " out of view");
    }
}

class WorldPassTest : public test::BattleDisplayTest
{
protected:
    void SetUp() override
    {
        test::BattleDisplayTest::SetUp();
        LoadBattle();
        memcpy(mDisplay->mLodDistances, LOD_DISTANCES_USED, sizeof(LOD_DISTANCES_USED));
        mSlot = Deployed(0).front();
        ASSERT_GE(mSlot->squad->mNumUnits, u32(eManCount));
        gTweaks[eTweakQuickStart] = 1;
        gSquadManager = new CSquadManager();
        BuildRender(mSlot);
        // The camera on the ground at the map's middle, looking along +x.
        mOrigin[0] = float(mDisplay->mBattleMap->mWidth) / 2;
        mOrigin[1] = float(mDisplay->mBattleMap->mHeight) / 2;
        CVCamera* camera = mDisplay->mCamera;
        camera->mPosition = D3DXVECTOR3(
            mOrigin[0] * SQUARE, mDisplay->mBattleMap->GetSquareHeight(mOrigin[0], mOrigin[1]),
            -mOrigin[1] * SQUARE);
        camera->mDirection = D3DXVECTOR3(1.0f, 0.0f, 0.0f);
        camera->mUp = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
        // Ahead of the eye at each level's distance, behind it, and beside it.
        const float places[eManCount][2] = {{100, 0}, {375, 0},  {625, 0},
                                            {900, 0}, {-200, 0}, {0, 600}};
        for (u32 m = 0; m < eManCount; ++m)
        {
            CUnit& man = mSlot->squad->mUnits[m];
            man.mPosition[0] = mOrigin[0] + places[m][0] / SQUARE;
            man.mPosition[1] = mOrigin[1] + places[m][1] / SQUARE;
        }
    }
    void TearDown() override
    {
        gUIManager->mCaptureMovieFrames = 0;
        gDrawMen = 1;
        test::BattleDisplayTest::TearDown();
        delete gSquadManager;
        gSquadManager = nullptr;
    }

    // The squad under test carries its template's weapon and shield and is drawn with the unit
    // meshes, which load when it is built; the battle's other squads have none.
    void BuildRender(SBattleDisplaySlot* slot)
    {
        CArmySquad* armySquad = mDisplay->ArmySquadOf(slot);
        const CSquadTemplate* squadTemplate = gSideData->GetSquadTemplate(armySquad->mTemplate);
        for (u32 kind = 0; kind < eatMaxKalderAddons; ++kind)
        {
            armySquad->mAddons[kind] = u32(squadTemplate->mDefaultAddons[kind] + 1);
        }
        mDisplay->BuildSlotRender(slot, armySquad->mDecor);
    }

    void DrawSquads()
    {
        IDirect3DDevice9* d3d = sWorld->D3D();
        d3d->BeginScene();
        mDisplay->DrawSquads();
        d3d->EndScene();
    }

    // The level whose render squad draws or culls the man, and his draw byte there; -1 and 0
    // when none holds him.
    std::pair<s32, s32> Entry(u32 man) const
    {
        for (u32 lod = 0; lod < LOD_LEVELS; ++lod)
        {
            const CVSquad* render = mSlot->mRender[lod];
            if (render != nullptr && render->mStates[man] != 0)
            {
                return {s32(lod), render->mStates[man]};
            }
        }
        return {-1, 0};
    }

    enum
    {
        eNear,
        eSecond,
        eThird,
        eFar,
        eBehind,
        eBeside,
        eManCount
    };
    SBattleDisplaySlot* mSlot = nullptr;
    float mOrigin[2] = {};
};

TEST_F(WorldPassTest, EachManIsDrawnAtTheLevelOfHisDistanceAndCulledOutOfView)
{
    for (u32 lod = 0; lod < LOD_LEVELS; ++lod)
    {
        ASSERT_NE(mSlot->mRender[lod], nullptr) << lod;
    }
    DrawSquads();
    const u32 walk = mSlot->squad->mUnits[eNear].mAnim + 1;
    const std::pair<s32, s32> expected[eManCount] = {{0, walk}, {1, walk},       {2, walk},
                                                     {3, walk}, {3, -s32(walk)}, {3, -s32(walk)}};
    for (u32 m = 0; m < eManCount; ++m)
    {
        EXPECT_EQ(Entry(m), expected[m]) << "man " << m;
        EXPECT_EQ(mSlot->squad->mUnits[m].mVisible, expected[m].second > 0 ? 1 : 0) << m;
    }
    // A man is held by one render squad only.
    for (u32 lod = 1; lod < LOD_LEVELS; ++lod)
    {
        EXPECT_EQ(mSlot->mRender[lod]->mStates[eNear], 0);
    }
    const float* at = &mSlot->mRender[0]->mPositions[eNear * 3];
    const CUnit& near = mSlot->squad->mUnits[eNear];
    EXPECT_FLOAT_EQ(at[0], near.mPosition[0] * SQUARE);
    EXPECT_FLOAT_EQ(at[2], -near.mPosition[1] * SQUARE);
    EXPECT_FLOAT_EQ(at[1],
                    mDisplay->mBattleMap->GetSquareHeight(near.mPosition[0], near.mPosition[1]));
}

TEST_F(WorldPassTest, ATemplateWithOnlyTheFinestLevelDrawsEveryManWithIt)
{
    for (u32 lod = 1; lod < LOD_LEVELS; ++lod)
    {
        mSlot->mRender[lod]->Free();
        delete mSlot->mRender[lod];
        mSlot->mRender[lod] = nullptr;
    }
    DrawSquads();
    for (u32 m = 0; m < eManCount; ++m)
    {
        const std::pair<s32, s32> entry = Entry(m);
        EXPECT_EQ(entry.first, 0) << "man " << m;
        EXPECT_EQ(entry.second > 0, m != eBehind && m != eBeside) << "man " << m;
    }
}

TEST_F(WorldPassTest, WhileAMovieIsRecordedEveryManIsDrawnAtTheFinestLevel)
{
    gUIManager->mCaptureMovieFrames = 1;
    DrawSquads();
    for (u32 m = 0; m < eManCount; ++m)
    {
        const std::pair<s32, s32> entry = Entry(m);
        EXPECT_EQ(entry.first, 0) << "man " << m;
        EXPECT_GT(entry.second, 0) << "man " << m;
    }
}

TEST_F(WorldPassTest, WithoutMenNoEntryIsFilled)
{
    gDrawMen = 0;
    DrawSquads();
    for (u32 m = 0; m < eManCount; ++m)
    {
        EXPECT_EQ(Entry(m).first, -1) << "man " << m;
    }
}

// The render squads in the order their weapons' effect points were asked for, each once.
std::vector<const CVSquad*> gDrawnSquads;
void RecordDrawnSquad(const float[SQUAD_FX_POINTS][3], CVSquad* squad, u32)
{
    if (gDrawnSquads.empty() || gDrawnSquads.back() != squad)
    {
        gDrawnSquads.push_back(squad);
    }
}

// Three squads of spearmen, whose weapons have effect points.
class SquadOrderTest : public WorldPassTest
{
protected:
    void SetUp() override
    {
        mPlayerTemplates = {"ALDER_SPEARMEN", "ALDER_SPEARMEN", "ALDER_SPEARMEN"};
        WorldPassTest::SetUp();
    }
};

TEST_F(SquadOrderTest, TheNearestSquadsAreDrawnFirst)
{
    std::vector<SBattleDisplaySlot*> slots = Deployed(0);
    ASSERT_GE(slots.size(), 3u);
    // Every man of a squad where the squad stands, ahead of the eye.
    auto place = [&](CBattleSquad* squad, float ahead)
    {
        squad->mPosition[0] = mOrigin[0] + ahead / SQUARE;
        squad->mPosition[1] = mOrigin[1];
        for (u32 m = 0; m < squad->mNumUnits; ++m)
        {
            squad->mUnits[m].mPosition[0] = squad->mPosition[0];
            squad->mUnits[m].mPosition[1] = squad->mPosition[1];
            squad->mUnits[m].mKillMark = 0;
        }
        // The weapon of a man whose mark counts down has its effect points asked for.
        squad->mUnits[0].mKillMark = KILL_MARK_DEATH_TICKS;
    };
    // The slots' first squad farthest and their second nearest, all at the finest level; every
    // squad of the other side behind the eye.
    const float distances[] = {240, 40, 140};
    for (u32 s = 0; s < 3; ++s)
    {
        if (slots[s] != mSlot)
        {
            BuildRender(slots[s]);
        }
        place(slots[s]->squad, distances[s]);
        slots[s]->mRender[0]->mFxCallback[SQUAD_WEAPON_SLOT] = RecordDrawnSquad;
    }
    for (SBattleDisplaySlot* other : Deployed(1))
    {
        other->squad->mPosition[0] = mOrigin[0] - 300 / SQUARE;
    }
    gDrawnSquads.clear();
    DrawSquads();
    const std::vector<const CVSquad*> nearFirst = {slots[1]->mRender[0], slots[2]->mRender[0],
                                                   slots[0]->mRender[0]};
    EXPECT_EQ(gDrawnSquads, nearFirst);

    // Placed the other way round (the first squad nearest), the order turns with them.
    for (u32 s = 0; s < 3; ++s)
    {
        place(slots[s]->squad, 280 - distances[s]);
    }
    gDrawnSquads.clear();
    DrawSquads();
    const std::vector<const CVSquad*> farFirst(nearFirst.rbegin(), nearFirst.rend());
    EXPECT_EQ(gDrawnSquads, farFirst);
}

// A man who has just struck a killing blow: his kill mark is new and counts its ticks down.
class BloodTest : public WorldPassTest
{
protected:
    void SetUp() override
    {
        WorldPassTest::SetUp();
        ASSERT_NE(gBloodRender, nullptr);
        mShowBlood = gShowBlood;
        gShowBlood = 1;
        gUIManager->mTicked = 1;
        while (gBloodRender->mHits.NumElements() > 0)
        {
            gBloodRender->mHits.RemoveAt(0);
        }
        gBloodRender->mDrops->mCount = 0;
    }
    void TearDown() override
    {
        gShowBlood = mShowBlood;
        gUIManager->mTicked = 0;
        WorldPassTest::TearDown();
    }
    // The blood layer's record of the near man, or null.
    const TBloodHit* Hit() const
    {
        for (u32 i = 0; i < gBloodRender->mHits.NumElements(); ++i)
        {
            const TBloodHit& hit = gBloodRender->mHits[i];
            if (hit.squad == mSlot->mRender[0] && hit.man == eNear)
            {
                return &hit;
            }
        }
        return nullptr;
    }
    u8 mShowBlood = 0;
};

TEST_F(BloodTest, AKillingBlowSpraysBloodAndItsWeaponTrailsItWhileTheMarkCountsDown)
{
    CUnit& killer = mSlot->squad->mUnits[eNear];
    killer.mKillMark = KILL_MARK_NEW | KILL_MARK_DEATH_TICKS;
    DrawSquads();
    const TBloodHit* hit = Hit();
    ASSERT_NE(hit, nullptr) << "the weapon's FX points never reached the blood layer";
    EXPECT_EQ(hit->count, 1u);
    // 10 to 25 drops and a splash from the weapon, the wound flag taken off again.
    EXPECT_GE(gBloodRender->mDrops->mCount, 11u);
    EXPECT_LE(gBloodRender->mDrops->mCount, 26u);
    EXPECT_EQ(mSlot->mRender[0]->mManFlags[eNear] & SQUAD_MAN_FRESH_WOUND, 0u);
    EXPECT_EQ(killer.mKillMark & KILL_MARK_NEW, 0u);
    // The ribbon runs between two points of the weapon, near the man.
    const float* a = hit->samples[0].points[0];
    const float* b = hit->samples[0].points[1];
    const float* at = &mSlot->mRender[0]->mPositions[eNear * 3];
    EXPECT_GT(std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]), 1.0f);
    EXPECT_LT(std::hypot(a[0] - at[0], a[1] - at[1], a[2] - at[2]), 3 * SQUARE);

    // The next ticked frames of the countdown add samples and no drops.
    const u32 drops = gBloodRender->mDrops->mCount;
    killer.mKillMark = KILL_MARK_DEATH_TICKS - 1;
    DrawSquads();
    ASSERT_EQ(Hit(), hit);
    EXPECT_EQ(hit->count, 2u);
    EXPECT_EQ(gBloodRender->mDrops->mCount, drops);

    // Once the mark has run out the weapon is no longer sampled, and no other man bleeds.
    killer.mKillMark = 0;
    DrawSquads();
    EXPECT_EQ(hit->count, 2u);
    EXPECT_EQ(gBloodRender->mHits.NumElements(), 1u);
}

TEST_F(BloodTest, AFrameWithoutAUITickOrWithBloodOffAddsNone)
{
    mSlot->squad->mUnits[eNear].mKillMark = KILL_MARK_NEW | KILL_MARK_DEATH_TICKS;
    gUIManager->mTicked = 0;
    DrawSquads();
    gUIManager->mTicked = 1;
    gShowBlood = 0;
    DrawSquads();
    EXPECT_EQ(Hit(), nullptr);
    EXPECT_EQ(gBloodRender->mDrops->mCount, 0u);
}

TEST_F(WorldPassTest, ASlotGetsARenderSquadPerLevelForItsLivingMen)
{
    const CArmySquad* armySquad = mDisplay->ArmySquadOf(mSlot);
    EXPECT_EQ(mSlot->mFxPointCount, mSlot->squad->mNumUnits);
    EXPECT_NE(mSlot->mFxPoints, nullptr);
    for (u32 lod = 0; lod < LOD_LEVELS; ++lod)
    {
        const CVSquad* render = mSlot->mRender[lod];
        ASSERT_NE(render, nullptr);
        EXPECT_EQ(render->mNumMen, armySquad->GetCurrentNumberOfMen());
        EXPECT_NE(render->mAttachments[SQUAD_WEAPON_SLOT], nullptr) << lod;
        EXPECT_TRUE(render->mFxCallback[SQUAD_WEAPON_SLOT] == CSquadManager::BloodCallback);
    }
    // The composed animation set went into the army squad.
    EXPECT_NE(armySquad->mAnimationSet.mEntries[0].mFrameCount, 0u);
}

class KillMarkTest : public test::BattleDisplayTest
{
protected:
    void SetUp() override
    {
        test::BattleDisplayTest::SetUp();
        LoadBattle();
    }
    CDamageMarks& Marks() { return *mDisplay->mDamageMarks; }
};

TEST_F(KillMarkTest, ADyingManGetsAMarkInHisSidesColourUnlessFeedbackIsHidden)
{
    CUnit* man = &Deployed(0).front()->squad->mUnits[0];
    const s32 colour = gSideData->GetSide(mDisplay->mArmies[0].mSide)->mUIColourIndex;
    Marks().mCount = 0;
    mDisplay->AddKillMark(man, 2);
    ASSERT_EQ(Marks().mCount, 1u);
    const TDamageMark& mark = Marks().mMarks[0];
    EXPECT_EQ(mark.iconCell, u32(2 * 8 + colour));
    EXPECT_FLOAT_EQ(mark.x, man->mPosition[0] * SQUARE);
    EXPECT_FLOAT_EQ(mark.z, -man->mPosition[1] * SQUARE);
    EXPECT_FLOAT_EQ(mark.y,
                    mDisplay->mBattleMap->GetSquareHeight(man->mPosition[0], man->mPosition[1]) +
                        40.0f);
    EXPECT_EQ(mark.life, 127);

    gTweaks[eTweakHideFeedback] = 1;
    mDisplay->AddKillMark(man, 2);
    gTweaks[eTweakHideFeedback] = 0;
    gBattleGameHooks.hideFeedbackOption = [] { return true; };
    mDisplay->AddKillMark(man, 2);
    EXPECT_EQ(Marks().mCount, 1u);
}

// The mean colour of the lit texels of a cell of the bundled damage-mark texture, as a unit
// vector; zero when nothing in the cell is lit.
std::vector<double> CellColour(const CVTexture& texture, u32 cell)
{
    const u32 size = texture.mWidth / 8;
    double sum[3] = {};
    for (u32 y = (cell >> 3) * size; y < ((cell >> 3) + 1) * size; ++y)
    {
        for (u32 x = (cell & 7) * size; x < ((cell & 7) + 1) * size; ++x)
        {
            u8 rgba[4];
            GetPixel(&texture, x, y, &rgba[0], &rgba[1], &rgba[2], &rgba[3]);
            for (int c = 0; c < 3; ++c)
            {
                sum[c] += rgba[c];
            }
        }
    }
    const double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    return length > 0 ? std::vector<double>{sum[0] / length, sum[1] / length, sum[2] / length}
                      : std::vector<double>{0, 0, 0};
}

// A minimap colour (A4R4G4B4) as a unit vector.
std::vector<double> MinimapColour(u32 argb4)
{
    const double rgb[3] = {double((argb4 >> 8) & 0xF), double((argb4 >> 4) & 0xF),
                           double(argb4 & 0xF)};
    const double length = std::sqrt(rgb[0] * rgb[0] + rgb[1] * rgb[1] + rgb[2] * rgb[2]);
    return {rgb[0] / length, rgb[1] / length, rgb[2] / length};
}

double Cosine(const std::vector<double>& a, const std::vector<double>& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The marks take their colour from the texture (their vertex colour is a fading grey): every
// bundled side's kill and trample marks show an icon in its minimap colour at home, and one of
// another colour on the away side.
TEST_F(KillMarkTest, EverySidesMarksShowInItsColourAtHomeAndAnotherAway)
{
    CVTexture texture = {};
    const std::string file = test::ReadWholeFile(test::gBundledData + "/data/GFX/DAMAGETEXTURE.tga");
    ASSERT_TRUE(DecodeTGA(reinterpret_cast<const u8*>(file.data()), file.size(), &texture));
    for (u32 s = 0; s < gSideData->GetNumberOfSides(); ++s)
    {
        const TSideDef* side = gSideData->GetSide(s);
        for (u32 kind = 0; kind < 2; ++kind)
        {
            const u32 home = kind * 8 + u32(side->mUIColourIndex);
            const std::vector<double> homeColour = CellColour(texture, home);
            const std::vector<double> awayColour = CellColour(texture, home + 2);
            EXPECT_GT(Cosine(homeColour, MinimapColour(side->mMinimapColour)), 0.98)
                << "side " << s << " kind " << kind;
            EXPECT_NEAR(Cosine(awayColour, awayColour), 1.0, 1e-6)
                << "no away icon: side " << s << " kind " << kind;
            EXPECT_LT(Cosine(homeColour, awayColour), 0.99) << "side " << s << " kind " << kind;
        }
    }
    texture.Free();
}

TEST_F(KillMarkTest, TheOtherSideTakesTheAwayFramesWhenTheColoursMatchOrTheScenarioSaysSo)
{
    CUnit* enemy = &Deployed(1).front()->squad->mUnits[0];
    const s32 own = gSideData->GetSide(mDisplay->mArmies[0].mSide)->mUIColourIndex;
    const s32 other = gSideData->GetSide(mDisplay->mArmies[1].mSide)->mUIColourIndex;
    Marks().mCount = 0;
    mDisplay->mScenario.mForceAway = 0;
    mDisplay->AddKillMark(enemy, 1);
    mDisplay->mScenario.mForceAway = 1;
    mDisplay->AddKillMark(enemy, 1);
    ASSERT_EQ(Marks().mCount, 2u);
    EXPECT_EQ(Marks().mMarks[0].iconCell, u32(8 + other + (own == other ? 2 : 0)));
    EXPECT_EQ(Marks().mMarks[1].iconCell, u32(8 + other + 2));
}

TEST_F(WorldPassTest, RainIsMadeOnceAndRemoved)
{
    mDisplay->SetWeatherEffectEnabled(true);
    CRain* rain = mDisplay->mRain;
    ASSERT_NE(rain, nullptr);
    mDisplay->SetWeatherEffectEnabled(true);
    EXPECT_EQ(mDisplay->mRain, rain);
    mDisplay->SetWeatherEffectEnabled(false);
    EXPECT_EQ(mDisplay->mRain, nullptr);
}
} // namespace
