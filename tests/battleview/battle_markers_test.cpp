// Battle markers on the bundled ford crossing: the feedback markers of the model's events (and
// none while feedback is hidden), script markers on tiles and squads with their meshes loaded
// once, their removal now or at the end of the loop, the table limits, the markers' ageing by
// phase and flags, the HUD switch, and the scan for tiles that cannot be left.
#include "battle_display_fixture.h"

#include "battle/combat_event.h"
#include "engine/granny_mesh.h"

#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr const char* SCRIPT_MESH = "GLOW";

class MarkersTest : public test::BattleDisplayTest
{
protected:
    void SetUp() override
    {
        test::BattleDisplayTest::SetUp();
        LoadBattle();
    }

    CBattleSquad* OwnSquad(u32 n = 0) { return Deployed(0)[n]->squad; }
};

TEST_F(MarkersTest, ModelEventsPutFeedbackMarkersOnTheirSquads)
{
    struct
    {
        u32 event;
        u32 mesh;
    } cases[] = {{eEventSquadShaken, eMarkerShaken},
                 {eEventSquadRouted, eMarkerRouted},
                 {eEventSquadDestroyed, eMarkerDestroyed},
                 {eEventSquadLeftMap, eMarkerRoutedOffMap}};
    for (const auto& c : cases)
    {
        mDisplay->mCombat->AddEvent(c.event, OwnSquad(), nullptr, 0);
    }
    mDisplay->DrainCombatEvents();
    ASSERT_EQ(mDisplay->mMarkerCount, 4u);
    for (u32 i = 0; i < 4; ++i)
    {
        EXPECT_EQ(mDisplay->mMarkers[i].squad, OwnSquad());
        EXPECT_EQ(mDisplay->mMarkers[i].mesh, mDisplay->mMarkerMeshes[cases[i].mesh]);
        EXPECT_EQ(mDisplay->mMarkers[i].flags, 0u);
    }

    gTweaks[eTweakHideFeedback] = 1;
    mDisplay->AddFeedbackMarker(OwnSquad(), eMarkerShaken);
    gTweaks[eTweakHideFeedback] = 0;
    gBattleGameHooks.hideFeedbackOption = [] { return true; };
    mDisplay->AddFeedbackMarker(OwnSquad(), eMarkerShaken);
    EXPECT_EQ(mDisplay->mMarkerCount, 4u);
}

TEST_F(MarkersTest, ScriptMarkersStandOnTheTileCentreAndShareTheirMesh)
{
    mDisplay->ShowEffect(SCRIPT_MESH, 3, 5, 1, nullptr);
    mDisplay->ShowEffect("glow", 4, 5, 0, nullptr);
    ASSERT_EQ(mDisplay->mMarkerCount, 2u);
    EXPECT_EQ(mDisplay->mMarkerMeshCount, 1u);
    const SBattleMarker& marker = mDisplay->mMarkers[0];
    EXPECT_EQ(marker.flags, 1u | MARKER_SCRIPT);
    EXPECT_EQ(marker.squad, nullptr);
    EXPECT_FLOAT_EQ(marker.worldX, 3 * 8 + 68.0f);
    EXPECT_FLOAT_EQ(marker.worldY, 5 * 8 + 68.0f);
    EXPECT_EQ(marker.mesh, mDisplay->mMarkers[1].mesh);
    EXPECT_EQ(marker.mesh, mDisplay->mScriptMarkerMeshes[0].mesh);
}

TEST_F(MarkersTest, RemovalNowOrAtTheEndOfTheLoop)
{
    mDisplay->ShowEffect(SCRIPT_MESH, 0, 0, 1, OwnSquad(0));
    mDisplay->ShowEffect(SCRIPT_MESH, 0, 0, 1, OwnSquad(1));
    mDisplay->ShowEffect(SCRIPT_MESH, 2, 2, 0, nullptr);
    mDisplay->AddFeedbackMarker(OwnSquad(0), eMarkerShaken);
    mDisplay->AddCardMarker(0, 0, STilePoint{2, 2}, nullptr);
    ASSERT_EQ(mDisplay->mMarkerCount, 5u);

    // Another name, or feedback and card markers, are never matched.
    mDisplay->RemoveEffect("SMOKE", 0, 0, 0, OwnSquad(0));
    mDisplay->RemoveEffect(SCRIPT_MESH, 9, 9, 0, nullptr);
    EXPECT_EQ(mDisplay->mMarkerCount, 5u);

    mDisplay->RemoveEffect(SCRIPT_MESH, 2, 2, 0, nullptr);
    EXPECT_EQ(mDisplay->mMarkerCount, 4u);
    for (u32 i = 0; i < mDisplay->mMarkerCount; ++i)
    {
        EXPECT_FALSE(mDisplay->mMarkers[i].squad == nullptr &&
                     (mDisplay->mMarkers[i].flags & MARKER_SCRIPT) != 0);
    }

    // With flags 1 the looping marker loses its flags and ends with its loop; a second call
    // no longer finds it.
    mDisplay->RemoveEffect(SCRIPT_MESH, 0, 0, 1, OwnSquad(1));
    u32 ending = MAX_MARKERS;
    for (u32 i = 0; i < mDisplay->mMarkerCount; ++i)
    {
        if (mDisplay->mMarkers[i].squad == OwnSquad(1))
        {
            ending = i;
        }
    }
    ASSERT_NE(ending, MAX_MARKERS);
    EXPECT_EQ(mDisplay->mMarkers[ending].flags, 0u);
    mDisplay->RemoveEffect(SCRIPT_MESH, 0, 0, 0, OwnSquad(1));
    EXPECT_EQ(mDisplay->mMarkerCount, 4u);
    mDisplay->RemoveEffect(SCRIPT_MESH, 0, 0, 0, OwnSquad(0));
    EXPECT_EQ(mDisplay->mMarkerCount, 3u);
}

TEST_F(MarkersTest, TablesStopAtTheirLimits)
{
    for (u32 i = 0; i < MAX_MARKERS + 3; ++i)
    {
        mDisplay->ShowEffect(SCRIPT_MESH, 1, 1, 1, nullptr);
    }
    EXPECT_EQ(mDisplay->mMarkerCount, MAX_MARKERS);
    mDisplay->AddFeedbackMarker(OwnSquad(), eMarkerRouted);
    EXPECT_EQ(mDisplay->mMarkerCount, MAX_MARKERS);

    mDisplay->FreeScriptMarkers();
    while (mDisplay->mMarkerMeshCount + 1 < MAX_MARKER_MESHES)
    {
        ASSERT_TRUE(mDisplay->LoadMarkerMesh(SCRIPT_MESH));
    }
    EXPECT_TRUE(mDisplay->LoadMarkerMesh("SMOKE"));
    EXPECT_EQ(mDisplay->mMarkerMeshCount, MAX_MARKER_MESHES);
    EXPECT_FALSE(mDisplay->LoadMarkerMesh("FIRE"));
    // A new name past the table shows the last mesh.
    mDisplay->ShowEffect("FIRE", 1, 1, 0, nullptr);
    EXPECT_EQ(mDisplay->mMarkerMeshCount, MAX_MARKER_MESHES);
    ASSERT_EQ(mDisplay->mMarkerCount, 1u);
    EXPECT_EQ(mDisplay->mMarkers[0].mesh,
              mDisplay->mScriptMarkerMeshes[MAX_MARKER_MESHES - 1].mesh);
}

struct TAgeCase
{
    const char* name;
    u32 flags;
    u32 phase;
    float after; // the marker's time after one second of ageing; -1 removed
};

// Script names come from the campaign's files: none may leave the marker folder, and a name
// without a file shows nothing.
TEST_F(MarkersTest, MeshNamesThatAreNoMarkerShowNothing)
{
    test::LogCapture log;
    for (const char* name : {"NO_SUCH_MESH", "..\\..\\UI\\3D\\BATTLE\\SHAKEN", "/etc/x", "C:GLOW",
                             "", "A_NAME_OF_MORE_THAN_THIRTY_ONE_CHARS"})
    {
        mDisplay->ShowEffect(name, 1, 1, 0, nullptr);
        EXPECT_EQ(mDisplay->mMarkerCount, 0u) << name;
        EXPECT_EQ(mDisplay->mMarkerMeshCount, 0u) << name;
    }
    EXPECT_TRUE(log.Has("Marker mesh DATA\\UI\\BATTLEMESH\\NO_SUCH_MESH.GR2 is missing"));
    EXPECT_TRUE(log.Has("refused"));
}

TEST_F(MarkersTest, MarkersAgeByPhaseAndFlags)
{
    const TAgeCase cases[] = {
        {"play once, paused", 0, eBattlePhasePaused, 0.0f},
        {"play once, paused, animating always", MARKER_ALWAYS, eBattlePhasePaused, 1.0f},
        {"play once, running", 0, eBattlePhaseRunning, 1.0f},
    };
    for (const TAgeCase& c : cases)
    {
        mDisplay->mPhase = c.phase;
        SBattleMarker marker = {};
        marker.mesh = mDisplay->mMarkerMeshes[eMarkerShaken];
        marker.flags = c.flags;
        marker.mesh->mDuration = 2.0f;
        mDisplay->AgeMarker(&marker, 1.0f);
        EXPECT_FLOAT_EQ(marker.time, c.after) << c.name;
        EXPECT_FALSE(marker.remove) << c.name;
    }
    // Past the animation's end: a loop starts over, a card holds while the battle stands, the
    // rest go.
    struct
    {
        u32 flags;
        u32 phase;
        float time;
        bool removed;
    } ends[] = {{MARKER_LOOP, eBattlePhaseRunning, 0.5f, false},
                {MARKER_CARD | MARKER_ALWAYS, eBattlePhasePaused, 2.0f, false},
                {MARKER_CARD | MARKER_ALWAYS, eBattlePhaseRunning, 2.5f, true},
                {0, eBattlePhaseRunning, 2.5f, true}};
    for (const auto& e : ends)
    {
        mDisplay->mPhase = e.phase;
        SBattleMarker marker = {};
        marker.mesh = mDisplay->mMarkerMeshes[eMarkerShaken];
        marker.flags = e.flags;
        marker.time = 1.5f;
        mDisplay->AgeMarker(&marker, 1.0f);
        EXPECT_FLOAT_EQ(marker.time, e.time) << e.flags;
        EXPECT_EQ(bool(marker.remove), e.removed) << e.flags;
    }
}

TEST_F(MarkersTest, WithTheHudHiddenMarkersNeitherDrawNorAge)
{
    mDisplay->mPhase = eBattlePhaseRunning;
    mDisplay->AddFeedbackMarker(OwnSquad(), eMarkerShaken);
    mDisplay->mHudOn = 0;
    gUIManager->mTicked = 1;
    mDisplay->DrawBannersAndMarkers();
    EXPECT_EQ(mDisplay->mMarkerCount, 1u);
    EXPECT_FLOAT_EQ(mDisplay->mMarkers[0].time, 0.0f);
    mDisplay->mHudOn = 1;
    mDisplay->mMarkers[0].flags = MARKER_LOOP;
    mDisplay->DrawBannersAndMarkers();
    EXPECT_GT(mDisplay->mMarkers[0].time, 0.0f);
    gUIManager->mTicked = 0;
}

TEST_F(MarkersTest, ATileBarredOnAllSidesIsFound)
{
    CBattleMap* map = mDisplay->mBattleMap;
    // The ford's own barred tiles (in the river) are opened for the test.
    std::vector<std::pair<s32, s32>> barred;
    for (s32 y = 0; y < map->GetOrderTileHeight(); ++y)
    {
        for (s32 x = 0; x < map->GetOrderTileWidth(); ++x)
        {
            if (map->GetPassability(x, y) == 15)
            {
                barred.push_back({x, y});
                map->SetPassability(x, y, 0);
            }
        }
    }
    mDisplay->FindInescapableTiles();
    EXPECT_FALSE(mDisplay->mInescapableTiles);
    const u8 old = map->GetPassability(2, 3);
    map->SetPassability(2, 3, 15);
    mDisplay->FindInescapableTiles();
    EXPECT_TRUE(mDisplay->mInescapableTiles);
    map->SetPassability(2, 3, 7);
    mDisplay->FindInescapableTiles();
    EXPECT_FALSE(mDisplay->mInescapableTiles);
    map->SetPassability(2, 3, old);
    for (const auto& tile : barred)
    {
        map->SetPassability(tile.first, tile.second, 15);
    }
}
} // namespace

namespace
{
// Each deployed squad: its aim line (and a line to its target), and a line of 69 units for each
// living man toward his destination.
TEST_F(MarkersTest, SquadDebugLinesShowAimsAndWhereTheMenGo)
{
    CBattleSquad* squad = OwnSquad();
    squad->mTarget = Deployed(1)[0]->squad;
    CUnit& man = squad->mUnits[0];
    man.mDestination[0] = man.mPosition[0] + 3.0f;
    man.mDestination[1] = man.mPosition[1] + 4.0f;
    std::vector<TDebugLineVertex> lines;
    mDisplay->AddSquadDebugLines(*squad, &lines);
    u32 living = 0;
    for (u32 i = 0; i < squad->mNumUnits; ++i)
    {
        living += squad->mUnits[i].IsDead() ? 0 : 1;
    }
    ASSERT_EQ(lines.size(), 4 + 2 * living);
    for (u32 i = 0; i < 4; ++i)
    {
        EXPECT_EQ(lines[i].colour, 0xFFFFFF00u);
    }
    EXPECT_FLOAT_EQ(lines[1].x, squad->mAimPoint[0] * 32.0f);
    EXPECT_FLOAT_EQ(lines[3].x, squad->mTarget->mPosition[0] * 32.0f);
    const TDebugLineVertex& from = lines[4];
    const TDebugLineVertex& to = lines[5];
    EXPECT_EQ(from.colour, 0xFF00FF00u);
    EXPECT_FLOAT_EQ(from.x, man.mPosition[0] * 32.0f);
    EXPECT_NEAR(to.x - from.x, 69.0f * 3.0f / 5.0f, 1e-3f);
    EXPECT_NEAR(to.z - from.z, -69.0f * 4.0f / 5.0f, 1e-3f);
    EXPECT_FLOAT_EQ(to.y, from.y);
    squad->mTarget = nullptr;
}
} // namespace
