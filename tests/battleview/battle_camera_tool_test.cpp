// The camera controls tool on the bundled ford crossing with its screen read from the bundled UI
// file: the node keys (Insert replacing a node of its time, the tension's wrap), the jumps and
// the scrub of the edit time, the keys it takes under MovieMode, the timeline's span, the path
// camera driving the camera and the capture, the buttons (recording, a refused and a preview
// movie, the step), the tick line of its text control, and F4 in deployment only.
#include "battle_display_fixture.h"

#include "battleview/camera_path.h"
#include "engine/camera.h"
#include "ui/ui_text.h"

#include <string>

namespace
{
class CameraToolTest : public test::BattleDisplayTest
{
protected:
    void SetUp() override
    {
        test::BattleDisplayTest::SetUp();
        // The tool's screen and the error popup of a refused movie.
        if (gUIManager->FindObject("CAMERACONTROLS") == nullptr)
        {
            TUILoadContext context{1, -1};
            PushTexturePath(UI_TEXTURE_FOLDER);
            for (const char* file : {"cameracontrols.txt", "error.txt"})
            {
                ReadUIFile(&context, (std::string(UI_FOLDER) + "\\" + file).c_str());
            }
            PopTexturePath();
        }
        LoadBattle();
        gTweaks[eTweakMovieMode] = 1;
        mPath = mDisplay->mCameraPath;
        mPath->mNodes.clear();
        mDisplay->mEditTime = 0.0f;
    }
    void TearDown() override
    {
        gUIManager->mCaptureMovieFrames = 0;
        mPath->mNodes.clear();
        test::BattleDisplayTest::TearDown();
    }

    // One frame of the key step with a key pressed (0 none) and keys held.
    void Step(int key, float frameMs = 33.0f, bool ticked = true,
              std::initializer_list<int> held = {})
    {
        if (key != 0)
        {
            gKeys[key].pressed = 1;
        }
        for (int h : held)
        {
            gKeys[h].down = 1;
        }
        mDisplay->UpdateCameraTool(frameMs, ticked);
        for (int h : held)
        {
            gKeys[h].down = 0;
        }
    }

    void AddNodes(std::initializer_list<float> times)
    {
        for (float time : times)
        {
            SCameraNode node;
            node.mTime = time;
            mPath->AddNode(node);
        }
    }

    CUIObject* Find(const char* name) { return gUIManager->FindObject(name); }

    CCameraPath* mPath = nullptr;
};

TEST_F(CameraToolTest, InsertTakesTheCameraAndReplacesANodeOfItsTime)
{
    mDisplay->mLookAt[0] = 100.0f;
    mDisplay->mCameraYaw = 45.0f;
    mDisplay->mCamera->mFieldOfView = 30.0f;
    mDisplay->mPathEditor = 1;
    mDisplay->mEditTime = 12.0f;
    Step(VK_INSERT);
    ASSERT_EQ(mPath->mNodes.size(), 1u);
    SCameraNode& node = mPath->mNodes[0];
    EXPECT_EQ(node.mTime, 12.0f);
    EXPECT_EQ(node.mPosition[0], 100.0f);
    EXPECT_EQ(node.mRotate, 45.0f);
    EXPECT_EQ(node.mFov, 30.0f);
    EXPECT_EQ(node.mTension, 1.0f);
    EXPECT_EQ(node.mRecord, 1);
    // Edited, then replaced by a second Insert at the same time.
    mDisplay->mSelectedNode = 0;
    Step('P');
    Step('M');
    Step('E');
    EXPECT_EQ(node.mSnap, 1);
    EXPECT_EQ(node.mRecord, 0);
    EXPECT_EQ(node.mEase, 1u);
    Step(VK_INSERT);
    ASSERT_EQ(mPath->mNodes.size(), 1u);
    EXPECT_EQ(mPath->mNodes[0].mSnap, 0);
    EXPECT_EQ(mPath->mNodes[0].mRecord, 1);
    EXPECT_EQ(mPath->mNodes[0].mEase, 0u);
    // Ease runs 0, 1, 2, 3 in turn; Delete removes the selected node.
    for (u32 want : {1u, 2u, 3u, 0u})
    {
        Step('E');
        EXPECT_EQ(mPath->mNodes[0].mEase, want);
    }
    Step(VK_DELETE);
    EXPECT_TRUE(mPath->mNodes.empty());
    EXPECT_EQ(mDisplay->mSelectedNode, -1);
    Step(VK_DELETE);
}

TEST_F(CameraToolTest, EndWrapsTheTensionPastOne)
{
    AddNodes({0});
    mPath->mNodes[0].mTension = 1.0f;
    mDisplay->mSelectedNode = 0;
    Step(VK_END);
    EXPECT_EQ(mPath->mNodes[0].mTension, 0.0f);
    for (int i = 1; i <= 10; ++i)
    {
        Step(VK_END);
        EXPECT_NEAR(mPath->mNodes[0].mTension, 0.1f * float(i), 1e-4f);
    }
    Step(VK_END);
    EXPECT_EQ(mPath->mNodes[0].mTension, 0.0f);
    // Without a selected node the keys change nothing.
    mDisplay->mSelectedNode = 3;
    Step(VK_END);
    Step('P');
    EXPECT_EQ(mPath->mNodes[0].mTension, 0.0f);
    EXPECT_EQ(mPath->mNodes[0].mSnap, 0);
}

TEST_F(CameraToolTest, CtrlWithTheButtonsJumpsFromNodeToNode)
{
    AddNodes({0, 30, 60});
    mDisplay->mPathEditor = 1;
    struct
    {
        float editTime;
        u32 scrub;
        s32 node;
        float after;
    } cases[] = {{60, 1, 1, 30}, {30, 1, 0, 0}, {0, 1, 0, 0},   {80, 1, 2, 60},
                 {45, 1, 1, 30}, {0, 2, 1, 30}, {45, 2, 2, 60}, {60, 2, -1, 60}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.editTime);
        mDisplay->mEditTime = c.editTime;
        mDisplay->mSelectedNode = -1;
        mDisplay->mScrubMode = c.scrub;
        Step(0, 33.0f, true, {VK_CONTROL});
        EXPECT_EQ(mDisplay->mSelectedNode, c.node);
        EXPECT_EQ(mDisplay->mEditTime, c.after);
        EXPECT_EQ(mDisplay->mScrubMode, 0u);
    }
}

TEST_F(CameraToolTest, HeldButtonsScrubTheEditTime)
{
    mDisplay->mPathEditor = 1;
    mDisplay->mEditTime = 12.0f;
    mDisplay->mScrubMode = 1;
    Step(0);
    EXPECT_EQ(mDisplay->mEditTime, 7.0f);
    Step(0);
    Step(0);
    EXPECT_EQ(mDisplay->mEditTime, 0.0f) << "never below 0";
    mDisplay->mScrubMode = 2;
    Step(0, 66.0f);
    EXPECT_EQ(mDisplay->mEditTime, 10.0f);
    Step(0, 1.0f);
    EXPECT_EQ(mDisplay->mEditTime, 11.0f) << "at least one tick";
    Step(0, 33.0f, true, {VK_SHIFT});
    EXPECT_EQ(mDisplay->mEditTime, 12.0f);
    Step(0, 33.0f, false, {VK_SHIFT});
    EXPECT_EQ(mDisplay->mEditTime, 12.0f);
    mDisplay->mScrubMode = 0;
    Step(VK_TAB);
    EXPECT_EQ(mDisplay->mEditTime, 13.0f);
    // The mouse handler sets the scrub only while the path editor is on.
    EXPECT_TRUE(mDisplay->CameraToolTakesMouse(WM_RBUTTONDOWN));
    EXPECT_EQ(mDisplay->mScrubMode, 2u);
    mDisplay->CameraToolTakesMouse(WM_RBUTTONUP);
    EXPECT_EQ(mDisplay->mScrubMode, 0u);
    mDisplay->mPathEditor = 0;
    EXPECT_FALSE(mDisplay->CameraToolTakesMouse(WM_LBUTTONDOWN));
    EXPECT_EQ(mDisplay->mScrubMode, 0u);
}

TEST_F(CameraToolTest, UnderMovieModeTheToolTakesItsKeysEveryFrame)
{
    const int keys[] = {VK_INSERT, VK_DELETE, 'C', 'V', VK_PRIOR, VK_NEXT,
                        VK_RETURN, 'P',       'M', 'E', VK_END};
    for (int key : keys)
    {
        gKeys[key].pressed = 1;
    }
    mDisplay->UpdateCameraTool(33.0f, true);
    for (int key : keys)
    {
        EXPECT_EQ(gKeys[key].pressed, 0) << key;
    }
    // V turned the path editor on, so Tab is taken too; C the path camera, Enter the lines.
    EXPECT_EQ(mDisplay->mPathEditor, 1);
    EXPECT_EQ(mDisplay->mPathCamera, 1);
    EXPECT_EQ(mDisplay->mPathLines, 1);
    gKeys[VK_TAB].pressed = 1;
    mDisplay->UpdateCameraTool(33.0f, true);
    EXPECT_EQ(gKeys[VK_TAB].pressed, 0);
    // Page Up and Page Down move the field of view, not below 0.
    mDisplay->mCamera->mFieldOfView = 0.5f;
    Step(VK_PRIOR);
    EXPECT_EQ(mDisplay->mCamera->mFieldOfView, 1.5f);
    Step(VK_NEXT);
    Step(VK_NEXT);
    EXPECT_EQ(mDisplay->mCamera->mFieldOfView, -0.5f);
    Step(VK_NEXT);
    EXPECT_EQ(mDisplay->mCamera->mFieldOfView, -0.5f);
}

TEST_F(CameraToolTest, TheTimelineSpansTheLastNodeOrTheEditTime)
{
    EXPECT_EQ(mDisplay->TimelineSpan(), 10000);
    AddNodes({0});
    EXPECT_EQ(mDisplay->TimelineSpan(), 10000);
    mDisplay->mPathEditor = 1;
    mDisplay->mEditTime = 7.5f;
    EXPECT_EQ(mDisplay->TimelineSpan(), 7);
    AddNodes({300.9f});
    EXPECT_EQ(mDisplay->TimelineSpan(), 300);
}

TEST_F(CameraToolTest, ThePathCameraFollowsThePathAndTheRecordFlags)
{
    SCameraNode first;
    first.mTime = 0;
    first.mPosition[0] = 1000.0f;
    first.mLook[1] = -0.5f;
    first.mRotate = 90.0f;
    first.mFov = 40.0f;
    first.mRecord = 0;
    mPath->AddNode(first);
    SCameraNode second = first;
    second.mTime = 100.0f;
    second.mRecord = 1;
    mPath->AddNode(second);
    mDisplay->mLookAt[0] = 5.0f;
    mDisplay->ApplyCameraPath();
    EXPECT_EQ(mDisplay->mLookAt[0], 5.0f) << "the path camera is off";
    mDisplay->mPathCamera = 1;
    mDisplay->mPathEditor = 1;
    mDisplay->mEditTime = 50.0f;
    mDisplay->ApplyCameraPath();
    EXPECT_EQ(mDisplay->mLookAt[0], 1000.0f);
    EXPECT_EQ(mDisplay->mCameraYaw, 90.0f);
    EXPECT_EQ(mDisplay->mCamera->mFieldOfView, 40.0f);
    EXPECT_FLOAT_EQ(mDisplay->mFreeLookDirection[1], -0.5f);
    // In a movie the capture follows the segment's record flag.
    mDisplay->mMovie = 1;
    gUIManager->mCaptureMovieFrames = 1;
    mDisplay->ApplyCameraPath();
    EXPECT_EQ(gUIManager->mCaptureMovieFrames, 0);
    mDisplay->mEditTime = 150.0f;
    mDisplay->ApplyCameraPath();
    EXPECT_EQ(gUIManager->mCaptureMovieFrames, 1);
    mDisplay->mPreview = 1;
    mDisplay->mEditTime = 50.0f;
    mDisplay->ApplyCameraPath();
    EXPECT_EQ(gUIManager->mCaptureMovieFrames, 1) << "a preview captures nothing";
    // F4 ends the movie and the capture; the path camera stays.
    mDisplay->mPreview = 0;
    Step(VK_F1 + 3);
    EXPECT_EQ(mDisplay->mMovie, 0);
    EXPECT_EQ(gUIManager->mCaptureMovieFrames, 0);
    EXPECT_EQ(mDisplay->mPathCamera, 1);
}

TEST_F(CameraToolTest, TheButtonsRecordRefuseOrStartAMovieAndStep)
{
    mDisplay->mReplayCopies[0][0].mOrderCount = 3;
    gUIManager->SetVisibleByName("CameraControlsLoad", true, true);
    ASSERT_TRUE(Find("CameraControlsLoad")->IsVisible());
    EXPECT_TRUE(mDisplay->HandleCameraControls(Find("CameraControlsRecord")));
    EXPECT_EQ(mDisplay->mRecordingReplay, 1);
    EXPECT_EQ(mDisplay->mReplayCopies[0][0].mOrderCount, 0u);
    EXPECT_FALSE(Find("CameraControlsLoad")->IsVisible());

    // Windowed, no debug mode and no Shift: the movie is refused.
    const u8 windowed = gWindowed;
    gWindowed = 1;
    gDebugMode = 0;
    EXPECT_TRUE(mDisplay->HandleCameraControls(Find("CameraControlsMovie")));
    EXPECT_EQ(mDisplay->mMovie, 0);
    EXPECT_EQ(mDisplay->mPhase, u32(eBattlePhaseDeploy));
    EXPECT_TRUE(gUIManager->IsScreenShown("ERROR"));
    gUIManager->HideScreen("ERROR");
    // With Shift a preview runs the battle with the HUD hidden and captures nothing.
    gKeys[VK_SHIFT].down = 1;
    EXPECT_TRUE(mDisplay->HandleCameraControls(Find("CameraControlsMovie")));
    gKeys[VK_SHIFT].down = 0;
    gWindowed = windowed;
    EXPECT_EQ(mDisplay->mMovie, 1);
    EXPECT_EQ(mDisplay->mPreview, 1);
    EXPECT_EQ(mDisplay->mPathCamera, 1);
    EXPECT_EQ(mDisplay->mHudOn, 0);
    EXPECT_EQ(gUIManager->mCaptureMovieFrames, 0);
    EXPECT_EQ(mDisplay->mPhase, u32(eBattlePhaseRunning));
    // During a movie only F4 is watched.
    gKeys[VK_INSERT].pressed = 1;
    mDisplay->UpdateCameraTool(33.0f, true);
    EXPECT_TRUE(mPath->mNodes.empty());
    gKeys[VK_INSERT].pressed = 0;

    // Step in a running battle: the next pass of ticks ends in a pause.
    EXPECT_TRUE(mDisplay->HandleCameraControls(Find("CameraControlsStep")));
    const u32 tick = mDisplay->mCombat->mTick;
    mDisplay->Update(true, true);
    EXPECT_GT(mDisplay->mCombat->mTick, tick);
    EXPECT_EQ(mDisplay->mPhase, u32(eBattlePhasePaused));
    EXPECT_EQ(mDisplay->mStepRequest, 0);
}

TEST_F(CameraToolTest, TheTextControlShowsTheTickAndF4OpensTheScreenInDeployment)
{
    mDisplay->mCamera->mFieldOfView = 35.0f;
    mDisplay->UpdateCameraToolText();
    auto* text = static_cast<CUIText*>(Find("CameraControlsText"));
    ASSERT_NE(text, nullptr);
    const std::u16string shown = text->mText.GetText();
    EXPECT_EQ(shown, u"Tick: 0 [FOV: 35.000000]");

    Step(VK_F1 + 3);
    EXPECT_EQ(mDisplay->mCameraToolOn, 1);
    EXPECT_TRUE(gUIManager->IsScreenShown("CAMERACONTROLS"));
    Step(VK_F1 + 3);
    EXPECT_EQ(mDisplay->mCameraToolOn, 0);
    EXPECT_FALSE(gUIManager->IsScreenShown("CAMERACONTROLS"));
    mDisplay->ResumeBattle(false);
    Step(VK_F1 + 3);
    EXPECT_EQ(mDisplay->mCameraToolOn, 0) << "F4 opens the tool only in deployment";
}
} // namespace
