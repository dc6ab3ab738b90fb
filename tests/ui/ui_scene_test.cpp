// The UI manager's own scene: the root frame with a frame per level, the cursor model in slot 0,
// the UI particle effects (advanced once a UI tick, emptied when a full-screen screen is shown,
// placed by SetSlotVectors), and the camera views controls bracket their 3D drawing with.
#include "engine/camera.h"
#include "engine/frame.h"
#include "engine/granny_mesh.h"
#include "engine/particle_manager.h"
#include "engine/texture_cache.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

namespace
{
// The tests call the global gUIManager directly and read the outcome from its fields, from the
// running effects and from the device's transforms. Before each test the fixture replaces the
// manager's particle manager with one loaded from the text below and sets the manager's frame and
// tick times to now. Time moves only when a test advances the test clock, and an Update has to
// follow before the manager acts on it.
constexpr const char* EFFECTS = "[SPARK]\n"
                                "SizeBase 4\n"
                                "ABase 255\n"
                                "LifeBase 30\n"
                                "Emission 2\n"
                                "[$LINE]\n"
                                "PARTICLE SPARK\n"
                                "START 0\n"
                                "END 1\n"
                                "[%GLOW]\n"
                                "EMITTER LINE\n"
                                "MAXTIME 10\n"
                                "LOOPS\n";

class UIScene : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The manager's effects again, now from a file with one looping effect.
        mWorld.WriteUIFile("UI.FXF", EFFECTS);
        // mEffects dangles from here until the assignment below, so nothing that reads it may run
        // in between.
        delete gUIManager->mEffects;
        PushTexturePath(UI_TEXTURE_FOLDER);
        gUIManager->mEffects =
            new CParticleManager(UI_EFFECT_SLOTS, UI_EFFECTS_FILE, nullptr, UI_EFFECT_PARTICLES);
        PopTexturePath();
        // With both times set to now, the time spent in setup counts for nothing, and the first
        // Tick() is exactly one tick long.
        gUIManager->mLastFrameTime = gUIManager->GetTime();
        gUIManager->mLastTickTime = gUIManager->mLastFrameTime;
    }
    void Tick()
    {
        test::AdvanceClock(UI_TICK_MS);
        gUIManager->Update();
    }

    test::UIWorld mWorld;
};

TEST_F(UIScene, TheRootFrameHoldsAFramePerLevelAndTheCursorHasItsModel)
{
    ASSERT_NE(gUIManager->mRootFrame, nullptr);
    int children = 0;
    for (CVFrame* child = gUIManager->mRootFrame->mRoot->mChild; child != nullptr;
         child = child->mSibling)
    {
        ++children;
    }
    // The count rules out extra frames under the root, and the parent check below rules out a
    // level frame that hangs elsewhere.
    EXPECT_EQ(children, MAX_UI_LAYERS);
    for (const TUILevel& level : gUIManager->mLevels)
    {
        ASSERT_NE(level.frame, nullptr);
        EXPECT_EQ(level.frame->mParent, gUIManager->mRootFrame->mRoot);
    }
    ASSERT_NE(gUIManager->mCursorMeshes[0], nullptr);
    EXPECT_NE(gUIManager->mCursorMeshes[0]->mGrannyMesh->mFlags & GRANNY_FLAG_UNLIT, 0u);
}

TEST_F(UIScene, EffectsRunOnUITicksAndAFullScreenScreenEmptiesThem)
{
    CParticleManager* effects = gUIManager->mEffects;
    ASSERT_EQ(effects->mEffectCount, 1u);
    const s32 handle = effects->StartEffect(0, 0);
    // Zero is a valid handle; a negative one means that no effect was started.
    ASSERT_GE(handle, 0);
    Tick();
    EXPECT_FLOAT_EQ(effects->GetEmitter(handle)->time, UI_TICK_SECONDS);
    // 10 ms is less than a tick, so this Update must leave the emitter's time where the first tick
    // put it.
    test::AdvanceClock(10);
    gUIManager->Update(); // no tick
    EXPECT_FLOAT_EQ(effects->GetEmitter(handle)->time, UI_TICK_SECONDS);
    // A popup leaves them; a level-0 screen empties them.
    gUIManager->AddScreen(new CUIObject(1, nullptr), 3, 0);
    gUIManager->ShowScreenById(1, true);
    EXPECT_EQ(effects->mActiveCount, 1u);
    gUIManager->AddScreen(new CUIObject(2, nullptr), 0, 0);
    gUIManager->ShowScreenById(2, true);
    EXPECT_EQ(effects->mActiveCount, 0u);
    // The count is already 0 here, so a new effect has to run for the ClearLevels check to mean
    // anything.
    effects->StartEffect(0, 0);
    gUIManager->ClearLevels(0);
    EXPECT_EQ(effects->mActiveCount, 0u);
}

TEST_F(UIScene, SetSlotVectorsPlacesOneSlotOrEveryUsedOne)
{
    const s32 handle = gUIManager->mEffects->StartEffect(0, 0);
    TEffectInstance* instance = gUIManager->mEffects->GetEmitter(handle);
    ASSERT_NE(instance, nullptr);
    // The effect file names a single emitter; raising the count to 3 gives slot -1 several slots
    // to fill.
    instance->emitterCount = 3;
    const float a[3] = {1, 2, 3};
    const float b[3] = {4, 5, 6};
    const float c[3] = {7, 8, 9};
    SetSlotVectors(instance, -1, a, b);
    for (u32 slot = 0; slot < 3; ++slot)
    {
        EXPECT_FLOAT_EQ(instance->states[slot].start[2], 3.0f);
        EXPECT_FLOAT_EQ(instance->states[slot].end[0], 4.0f);
    }
    // A slot number of 0 or more changes that slot alone: slot 1 now starts at 7 while slot 0
    // keeps its 1.
    SetSlotVectors(instance, 1, c, c);
    EXPECT_FLOAT_EQ(instance->states[1].start[0], 7.0f);
    EXPECT_FLOAT_EQ(instance->states[0].start[0], 1.0f);
    // Had either call written to slot 1, its start would have gone from 7 back to 1.
    SetSlotVectors(instance, 8, a, a); // no such slot
    SetSlotVectors(instance, -2, a, a);
    EXPECT_FLOAT_EQ(instance->states[1].start[0], 7.0f);
}

TEST_F(UIScene, ACameraViewSetsTheViewAndTheEndGoesBackToTheUICamera)
{
    CVCamera camera;
    camera.mPosition = D3DXVECTOR3(10.0f, 20.0f, -30.0f);
    gUIManager->BeginCameraView(&camera, 640, 480);
    D3DXMATRIX view;
    IDirect3DDevice9* d3d = mWorld.Device()->mD3DDevice;
    d3d->GetTransform(D3DTS_VIEW, &view);
    // A view matrix moves the world opposite to the camera, so with no rotation the position (10,
    // 20, -30) gives -10 in _41 and 30 in _43.
    EXPECT_FLOAT_EQ(view._41, -10.0f);
    EXPECT_FLOAT_EQ(view._43, 30.0f);
    gUIManager->EndCameraView();
    d3d->GetTransform(D3DTS_VIEW, &view);
    EXPECT_FLOAT_EQ(view._43, UI_CAMERA_DISTANCE);
    D3DXMATRIX projection;
    d3d->GetTransform(D3DTS_PROJECTION, &projection);
    EXPECT_FLOAT_EQ(projection._11, gUIManager->mProjection._11);
}
} // namespace
