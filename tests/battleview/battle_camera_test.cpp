// The battle camera on the bundled ford crossing: the near and far keys, the eye kept above the
// ground, the look-at band inside the map edges, glides by UI ticks, zooms refused during a
// glide, the opening zoom-out, camera records, the overview and the frame-time rules (scrolling
// every frame by its milliseconds, nothing on the first frame after a load).
#include "battle_display_fixture.h"

#include "engine/camera.h"

#include <cmath>

namespace
{
// Absolute tolerance for direction components, yaw, zoom and single steps of 28 units. Checks on
// eye heights and distances allow more, 0.01 and 0.5, as the numbers there run into the thousands.
constexpr float EPS = 1e-3f;

// Starts each test from a loaded battle with the camera at rest: cursor away from the edges, no
// opening zoom, look-at point in the middle of the map. Whatever moves the camera afterwards is
// then the test's own doing.
class CameraTest : public test::BattleDisplayTest
{
protected:
    void SetUp() override
    {
        test::BattleDisplayTest::SetUp();
        LoadBattle();
        // The mouse in the middle of the screen, away from the scrolling bands.
        gMousePos->x = 512;
        gMousePos->y = 400;
        mDisplay->mCursorPos[0] = 512;
        mDisplay->mCursorPos[1] = 400;
        // 33 ms is the frame the scroll, turn and zoom rates are counted in; a test that sets 66
        // expects two frames' worth of movement.
        gUIManager->mFrameTime = 33;
        // A clock of zero marks the first frame after a load, on which Update leaves the camera
        // where it is, so the key tests need it above zero.
        mDisplay->mBattleClock = 1.0f;
        // Left on, the opening zoom-out would add its own change to the zoom on UI ticks.
        mDisplay->mOpeningZoom = 0;
        CentreLookAt();
    }
    // Both flags are globals that outlive the fixture. Left set, they would make the next test's
    // camera refuse to scroll or look straight down.
    void TearDown() override
    {
        gReplaying = 0;
        gOverviewCamera = 0;
        test::BattleDisplayTest::TearDown();
    }

    // A square is 32 world units wide, so 16 per square gives half the map. World z runs against
    // the map's y, hence the minus sign. The look-at height is left alone.
    void CentreLookAt()
    {
        mDisplay->mLookAt[0] = float(mDisplay->mBattleMap->mWidth * 16);
        mDisplay->mLookAt[2] = -float(mDisplay->mBattleMap->mHeight * 16);
    }
    // Measured along the ground only; the difference in height is left out, so it comes out
    // shorter than the full distance from eye to target.
    float Distance() const
    {
        const CVCamera* camera = mDisplay->mCamera;
        const float dx = camera->mPosition.x - mDisplay->mLookAt[0];
        const float dz = camera->mPosition.z - mDisplay->mLookAt[2];
        return std::sqrt(dx * dx + dz * dz);
    }
    // Takes world units and turns them back into squares: x / 32, and z with its sign reversed.
    float GroundAt(float x, float z) const
    {
        return mDisplay->mBattleMap->GetSquareHeight(x / 32.0f, -z / 32.0f);
    }
    // The key table is global and TearDown does not clear it, so a test that holds a key must
    // release it itself.
    void Hold(int key, bool down) { gKeys[key].down = down ? 1 : 0; }
};

TEST(CameraHermiteTest, RunsFromTheNearToTheFarValue)
{
    EXPECT_FLOAT_EQ(CameraHermite(0.0f, 970.0f, 3500.0f), 970.0f);
    EXPECT_FLOAT_EQ(CameraHermite(1.0f, 970.0f, 3500.0f), 3500.0f);
    // The two tangents are equal and cancel out at the midpoint, so this value would hold whatever
    // their size. The check at a quarter is the one that pins them down.
    EXPECT_FLOAT_EQ(CameraHermite(0.5f, 0.0f, 1.0f), 0.5f);
    // Both tangents are half the difference: a quarter of the way the curve stands between the
    // smooth step (0.15625) and the straight line.
    EXPECT_FLOAT_EQ(CameraHermite(0.25f, 0.0f, 1.0f), 0.203125f);
}

TEST_F(CameraTest, TheZoomKeysGiveTheNearAndFarViews)
{
    struct TCase
    {
        // The zoom, the eye's distance from the target, and the y and z parts of the view
        // direction at yaw 0. The direction is not of unit length, so the test divides by its
        // length.
        float zoom;
        float distance;
        float y, z;
    };
    for (const TCase& c : {TCase{0.0f, 970.0f, -0.27f, 0.96f}, TCase{1.0f, 3500.0f, -0.63f, 0.77f}})
    {
        SCOPED_TRACE(c.zoom);
        mDisplay->mZoom = c.zoom;
        mDisplay->mCameraYaw = 0.0f;
        mDisplay->UpdateCamera();
        const float length = std::sqrt(c.y * c.y + c.z * c.z);
        const CVCamera* camera = mDisplay->mCamera;
        EXPECT_NEAR(camera->mDirection.x, 0.0f, EPS);
        EXPECT_NEAR(camera->mDirection.y, c.y / length, EPS);
        EXPECT_NEAR(camera->mDirection.z, c.z / length, EPS);
        // Only the level part of the distance is compared: about 933.8 units for the near view
        // (970 x 0.96 / 0.9972) and 2708.9 for the far one.
        EXPECT_NEAR(Distance(), c.distance * c.z / length, 0.5f);
        // Up is perpendicular to the view and points upward.
        EXPECT_NEAR(D3DXVec3Dot(&camera->mUp, &camera->mDirection), 0.0f, EPS);
        EXPECT_GT(camera->mUp.y, 0.0f);
    }
}

TEST_F(CameraTest, TheYawTurnsTheViewAboutTheVertical)
{
    mDisplay->mZoom = 0.0f;
    mDisplay->mCameraYaw = 90.0f;
    mDisplay->UpdateCamera();
    const CVCamera* camera = mDisplay->mCamera;
    // The quarter turn moves the whole level part of the near direction from z to x. Its sign is
    // left open here.
    EXPECT_NEAR(std::fabs(camera->mDirection.x), 0.96f / std::sqrt(0.27f * 0.27f + 0.96f * 0.96f),
                EPS);
    EXPECT_NEAR(camera->mDirection.z, 0.0f, EPS);
}

TEST_F(CameraTest, TheEyeStaysAboveTheGroundUnderItAndUnderTheTarget)
{
    const s32 w = mDisplay->mBattleMap->mWidth * 32;
    const s32 h = mDisplay->mBattleMap->mHeight * 32;
    for (float fx : {0.1f, 0.3f, 0.5f, 0.7f, 0.9f})
    {
        for (float yaw : {0.0f, 135.0f, 270.0f})
        {
            mDisplay->mZoom = 0.0f;
            mDisplay->mCameraYaw = yaw;
            // The points run along a diagonal of the map, x growing while z nears zero. They are
            // written directly, without MoveCameraTarget's limits, so the test itself keeps them
            // 1792 units from the edges at zero.
            mDisplay->mLookAt[0] = std::max(1792.0f, float(w) * fx);
            mDisplay->mLookAt[2] = -std::max(1792.0f, float(h) * (1.0f - fx));
            mDisplay->UpdateCamera();
            const D3DXVECTOR3& eye = mDisplay->mCamera->mPosition;
            const float lowest = std::max(GroundAt(eye.x, eye.z),
                                          GroundAt(mDisplay->mLookAt[0], mDisplay->mLookAt[2])) +
                                 96.0f;
            // An equality, not just a lower bound: at all these places the near view's height is
            // set by the floor, 96 units over the higher of the two grounds.
            EXPECT_NEAR(eye.y, lowest, 0.01f) << fx << " " << yaw;
            mDisplay->mZoom = 1.0f;
            mDisplay->UpdateCamera();
            const float far =
                std::max(GroundAt(mDisplay->mCamera->mPosition.x, mDisplay->mCamera->mPosition.z),
                         GroundAt(mDisplay->mLookAt[0], mDisplay->mLookAt[2])) +
                96.0f;
            // 2205 is 3500 x 0.63, the far distance times the far view's drop. The ground floor
            // takes over only where it is higher.
            EXPECT_NEAR(mDisplay->mCamera->mPosition.y, std::max(2205.0f, far), 0.01f);
        }
    }
}

TEST_F(CameraTest, TheLookAtPointStaysInsideTheMapBand)
{
    const float w = float(mDisplay->mBattleMap->mWidth * 32);
    const float h = float(mDisplay->mBattleMap->mHeight * 32);
    mDisplay->UpdateCamera();
    for (float yaw : {0.0f, 45.0f, 200.0f})
    {
        mDisplay->mCameraYaw = yaw;
        mDisplay->UpdateCamera();
        for (float side : {-1.0f, 1.0f})
        {
            for (float forward : {-1.0f, 1.0f})
            {
                // 10000 steps of 28 units are 280000 units, enough to run into the band from
                // anywhere. The band's margin of 1792 units is 56 squares.
                mDisplay->MoveCameraTarget(side * 10000.0f, forward * 10000.0f);
                EXPECT_GE(mDisplay->mLookAt[0], 1792.0f);
                EXPECT_LE(mDisplay->mLookAt[0], w - 1792.0f);
                EXPECT_GE(mDisplay->mLookAt[2], -(h - 1792.0f));
                EXPECT_LE(mDisplay->mLookAt[2], -1792.0f);
            }
        }
    }
    // The free camera of the camera tool is not held in.
    mDisplay->mHudOn = 0;
    mDisplay->UpdateCamera();
    mDisplay->MoveCameraTarget(10000.0f, 0.0f);
    // The yaw is still 200 from the loop, so the side step runs slantwise; crossing any one edge
    // of the band is enough.
    const bool outside = mDisplay->mLookAt[0] < 1792.0f || mDisplay->mLookAt[0] > w - 1792.0f ||
                         mDisplay->mLookAt[2] > -1792.0f || mDisplay->mLookAt[2] < -(h - 1792.0f);
    EXPECT_TRUE(outside);
}

TEST_F(CameraTest, APositiveSideStepMovesTheViewLeftAndForwardTowardTheViewer)
{
    mDisplay->mCameraYaw = 0.0f;
    mDisplay->UpdateCamera();
    const float x = mDisplay->mLookAt[0];
    const float z = mDisplay->mLookAt[2];
    mDisplay->MoveCameraTarget(1.0f, 0.0f);
    // With yaw 0 the camera looks along +z; its left is -x.
    EXPECT_NEAR(mDisplay->mLookAt[0], x - 28.0f, EPS);
    EXPECT_NEAR(mDisplay->mLookAt[2], z, EPS);
    // Positive forward lowers z, against the view. It is the same sign ReadScrollInput gives for
    // the bottom edge of the screen.
    mDisplay->MoveCameraTarget(0.0f, 1.0f);
    EXPECT_NEAR(mDisplay->mLookAt[2], z - 28.0f, EPS);
}

TEST_F(CameraTest, AGlideOfNStepsTakesNPlusOneUITicks)
{
    for (u32 steps : {0u, 1u, 7u})
    {
        SCOPED_TRACE(steps);
        // Each round must start away from the target tile, or the check that x has not yet been
        // reached would fail at once.
        CentreLookAt();
        mDisplay->mZoom = 0.2f;
        mDisplay->MoveCamera(10, 8, 0.8f, steps);
        float x = 0.0f;
        float z = 0.0f;
        GetTileCentreWorld(STilePoint{10, 8}, &x, &z);
        // Frames without a UI tick do not advance it.
        mDisplay->UpdateCameraInput(1.0f, false);
        EXPECT_EQ(mDisplay->mGlideSteps, steps);
        // With 1 step the first tick leaves the camera on its way and the second lands it; with 0
        // steps this loop is skipped and the single tick below lands it.
        for (u32 tick = 0; tick < steps; ++tick)
        {
            mDisplay->UpdateCameraInput(1.0f, true);
            EXPECT_TRUE(mDisplay->mGliding);
            EXPECT_NE(mDisplay->mLookAt[0], x);
        }
        mDisplay->UpdateCameraInput(1.0f, true);
        EXPECT_FALSE(mDisplay->mGliding);
        EXPECT_FLOAT_EQ(mDisplay->mLookAt[0], x);
        EXPECT_FLOAT_EQ(mDisplay->mLookAt[2], z);
        EXPECT_FLOAT_EQ(mDisplay->mZoom, 0.8f);
    }
}

TEST_F(CameraTest, ZoomIsClampedAndRefusedDuringAGlideOrAReplay)
{
    mDisplay->mZoom = 0.9f;
    mDisplay->ChangeZoom(0.5f);
    EXPECT_FLOAT_EQ(mDisplay->mZoom, 1.0f);
    mDisplay->ChangeZoom(-3.0f);
    EXPECT_FLOAT_EQ(mDisplay->mZoom, 0.0f);
    mDisplay->MoveCamera(5, 5, 0.0f, 10);
    mDisplay->ChangeZoom(0.3f);
    EXPECT_FLOAT_EQ(mDisplay->mZoom, 0.0f);
    // The glide is ended by hand so that the replay flag alone is left to refuse the zoom.
    mDisplay->mGliding = 0;
    gReplaying = 1;
    mDisplay->ChangeZoom(0.3f);
    EXPECT_FLOAT_EQ(mDisplay->mZoom, 0.0f);
}

TEST_F(CameraTest, KeysScrollTurnAndZoomByTheFrameTime)
{
    mDisplay->mZoom = 0.0f;
    mDisplay->mCameraYaw = 0.0f;
    mDisplay->UpdateCamera();
    const float x = mDisplay->mLookAt[0];
    Hold('A', true);
    Hold('E', true);
    Hold(VK_DOWN, true);
    // A frame of 66 ms counts twice as much as one of 33, ticked or not.
    gUIManager->mFrameTime = 66;
    mDisplay->Update(true, false);
    Hold('A', false);
    Hold('E', false);
    Hold(VK_DOWN, false);
    // Side step: scroll speed 2 x (zoom + 1) / 2 x 2 frames x 28 world units.
    EXPECT_NEAR(mDisplay->mLookAt[0], x - 2.0f * 0.5f * 2.0f * 28.0f, 0.01f);
    EXPECT_NEAR(mDisplay->mCameraYaw, 2.0f * 2.0f, EPS);
    EXPECT_NEAR(mDisplay->mZoom, 0.02f * 2.0f, EPS);
}

TEST_F(CameraTest, TheFirstFrameAfterALoadDoesNotMoveTheCamera)
{
    mDisplay->mBattleClock = 0.0f;
    const float x = mDisplay->mLookAt[0];
    const float zoom = mDisplay->mZoom;
    Hold('A', true);
    Hold(VK_UP, true);
    // Counted like other frames, 5000 ms would be about 151 frames of movement, and a slow load
    // would throw the view far off.
    gUIManager->mFrameTime = 5000;
    mDisplay->Update(true, false);
    Hold('A', false);
    Hold(VK_UP, false);
    EXPECT_FLOAT_EQ(mDisplay->mLookAt[0], x);
    EXPECT_FLOAT_EQ(mDisplay->mZoom, zoom);
}

TEST_F(CameraTest, ScreenEdgesScrollAndTheTopCornersTurn)
{
    struct TCase
    {
        s32 x, y;
        float side, forward, turn;
    };
    // The left and right bands scroll at y 500 but turn at y 100. At (2, 2) the top band's scroll
    // and the corner's turn come together.
    const TCase cases[] = {
        {2, 500, 1.0f, 0.0f, 0.0f},   {1020, 500, -1.0f, 0.0f, 0.0f}, {500, 760, 0.0f, 1.0f, 0.0f},
        {500, 300, 0.0f, 0.0f, 0.0f}, {2, 100, 0.0f, 0.0f, -1.0f},    {1020, 100, 0.0f, 0.0f, 1.0f},
        {500, 2, 0.0f, -1.0f, 0.0f},  {2, 2, 0.0f, -1.0f, -1.0f},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        mDisplay->mCursorPos[0] = c.x;
        mDisplay->mCursorPos[1] = c.y;
        float side = 0.0f;
        float forward = 0.0f;
        float turn = 0.0f;
        bool edgeTurn = false;
        mDisplay->ReadScrollInput(&side, &forward, &turn, &edgeTurn);
        EXPECT_EQ(side, c.side);
        EXPECT_EQ(forward, c.forward);
        EXPECT_EQ(turn, c.turn);
        EXPECT_EQ(edgeTurn, c.turn != 0.0f);
    }
    // A held A keeps the left band scrolling in the top quarter.
    Hold('A', true);
    mDisplay->mCursorPos[0] = 2;
    mDisplay->mCursorPos[1] = 100;
    float side = 0.0f;
    float forward = 0.0f;
    float turn = 0.0f;
    bool edgeTurn = false;
    mDisplay->ReadScrollInput(&side, &forward, &turn, &edgeTurn);
    Hold('A', false);
    // The key and the left band both ask for a side step, yet the result is 1 and not 2.
    EXPECT_EQ(side, 1.0f);
    EXPECT_FALSE(edgeTurn);
}

TEST_F(CameraTest, ReplayedInputNeitherScrollsNorGlidesButTurns)
{
    gReplaying = 1;
    mDisplay->mCameraYaw = 0.0f;
    mDisplay->mCursorPos[0] = 2;
    mDisplay->mCursorPos[1] = 500;
    // With 0 steps this glide would land on the very next UI tick, so finding it still under way
    // shows that the replay held it.
    mDisplay->MoveCamera(3, 3, 0.5f, 0);
    const float x = mDisplay->mLookAt[0];
    Hold('Q', true);
    mDisplay->UpdateCameraInput(1.0f, true);
    Hold('Q', false);
    EXPECT_FLOAT_EQ(mDisplay->mLookAt[0], x);
    EXPECT_TRUE(mDisplay->mGliding);
    EXPECT_NEAR(mDisplay->mCameraYaw, -2.0f, EPS);
}

TEST_F(CameraTest, TheOpeningZoomOutGrowsOnUITicksUntilFarOrCancelled)
{
    mDisplay->mPhase = eBattlePhaseDeploy;
    mDisplay->mZoom = 0.9f;
    mDisplay->mOpeningZoom = 1;
    mDisplay->Update(true, false);
    EXPECT_FLOAT_EQ(mDisplay->mZoom, 0.9f);
    mDisplay->Update(true, true);
    EXPECT_NEAR(mDisplay->mZoom, 0.92f, EPS);
    // At 0.02 a tick, four more ticks reach 1.0 from 0.92; the rest show that the zoom stays
    // there.
    for (int i = 0; i < 10; ++i)
    {
        mDisplay->Update(true, true);
    }
    EXPECT_FLOAT_EQ(mDisplay->mZoom, 1.0f);
    EXPECT_FALSE(mDisplay->mOpeningZoom);
    // A zoom key ends it at once.
    mDisplay->mZoom = 0.5f;
    mDisplay->mOpeningZoom = 1;
    Hold(VK_UP, true);
    mDisplay->Update(true, true);
    Hold(VK_UP, false);
    EXPECT_FALSE(mDisplay->mOpeningZoom);
    EXPECT_LT(mDisplay->mZoom, 0.5f);
}

TEST_F(CameraTest, OnlyCameraRecordsOfTypeOneApply)
{
    TCameraRecord record{2, {4000.0f, 0.0f, -5000.0f}, 30.0f, 0.25f};
    const float x = mDisplay->mLookAt[0];
    mDisplay->ApplyCameraRecord(record);
    EXPECT_FLOAT_EQ(mDisplay->mLookAt[0], x);
    record.type = 1;
    mDisplay->ApplyCameraRecord(record);
    EXPECT_FLOAT_EQ(mDisplay->mLookAt[0], 4000.0f);
    EXPECT_FLOAT_EQ(mDisplay->mLookAt[2], -5000.0f);
    EXPECT_FLOAT_EQ(mDisplay->mCameraYaw, 30.0f);
    EXPECT_FLOAT_EQ(mDisplay->mZoom, 0.25f);
    // The render camera follows at once.
    EXPECT_LT(mDisplay->mCamera->mPosition.z, -5000.0f + 1.0f);
}

TEST_F(CameraTest, TheOverviewLooksStraightDownOnTheWholeMap)
{
    mDisplay->mCameraYaw = 77.0f;
    gOverviewCamera = 1;
    mDisplay->UpdateCamera();
    const CVCamera* camera = mDisplay->mCamera;
    ASSERT_NE(camera->mProjectionOverride, nullptr);
    EXPECT_FLOAT_EQ(camera->mPosition.x, float(mDisplay->mBattleMap->mWidth * 16));
    EXPECT_FLOAT_EQ(camera->mPosition.z, -float(mDisplay->mBattleMap->mHeight * 16));
    EXPECT_FLOAT_EQ(camera->mDirection.y, -1.0f);
    EXPECT_FLOAT_EQ(camera->mUp.z, 1.0f);
    EXPECT_FLOAT_EQ(mDisplay->mCameraYaw, 0.0f);
    // The map's corners land on the corners of the view.
    D3DXVECTOR3 corner(float(mDisplay->mBattleMap->mWidth * 16), 0.0f, 0.0f);
    D3DXVECTOR4 projected;
    D3DXVec3Transform(&projected, &corner, camera->mProjectionOverride);
    EXPECT_NEAR(projected.x, 1.0f, EPS);
    gOverviewCamera = 0;
    mDisplay->UpdateCamera();
    EXPECT_EQ(mDisplay->mCamera->mProjectionOverride, nullptr);
}

TEST_F(CameraTest, JumpingToASquadGlidesInSevenStepsAndSelectsIt)
{
    const std::vector<SBattleDisplaySlot*> own = Deployed(0);
    ASSERT_FALSE(own.empty());
    mDisplay->JumpToSquad(0, own[0]->mIndex);
    EXPECT_TRUE(mDisplay->mGliding);
    // By the glide rule above, seven steps land on the eighth UI tick.
    EXPECT_EQ(mDisplay->mGlideSteps, 7u);
    float x = 0.0f;
    float z = 0.0f;
    // The glide aims at the centre of the squad's current tile, not at the squad's exact position.
    GetTileCentreWorld(own[0]->squad->mCurrentTile, &x, &z);
    EXPECT_FLOAT_EQ(mDisplay->mGlideX, x);
    EXPECT_FLOAT_EQ(mDisplay->mGlideZ, z);
}
} // namespace
