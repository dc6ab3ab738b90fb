// The frame render on the null adapter: the camera's view and projection against matrices worked
// out by hand, the order of one frame's callbacks inside the scene, the states the frame sets
// and restores, fog on and off, the clear, a lost device, and the six faces of a cube map.
#include "engine/camera.h"
#include "engine/frame.h"
#include "engine/mesh.h"
#include "engine/scene.h"
#include "engine/texture.h"
#include "null_device.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Renders frames on a null device and checks them from outside: device states and transforms are
// read back, adapter counters are compared before and after, and callbacks note what they saw.
// Render callbacks are plain function pointers, so they report through gEvents, while the cube
// map's callback gets a witness object through its void pointer. The fixture gives each of its
// tests a new device, a scene and a camera, and afterwards puts back the render globals that would
// outlive them. The camera's view matrix is tested first and needs no device.
constexpr float MATRIX_TOLERANCE = 1e-4f;

::testing::AssertionResult MatrixNear(const D3DMATRIX& actual, const D3DMATRIX& expected)
{
    // Stops at the first element that is out of tolerance, so a failure names one element even
    // when several differ. The tolerance is absolute, so a translation of 100 is held to the same
    // 1e-4 as a unit axis.
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            if (std::abs(actual.m[row][column] - expected.m[row][column]) > MATRIX_TOLERANCE)
            {
                return ::testing::AssertionFailure()
                       << "element " << row << "," << column << " is " << actual.m[row][column]
                       << ", expected " << expected.m[row][column];
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Direct3D takes fog distances as a DWORD holding the bits of a float, so the value read back is
// copied bit for bit, not converted: 0x437A0000 becomes 250.0f.
float FromBits(DWORD bits)
{
    float value = 0.0f;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

TEST(CameraTest, ViewMatrixLooksAlongTheDirection)
{
    // In the expected matrices, columns 0 to 2 hold right, up' and forward, and the fourth row
    // holds minus the eye's dot product with each of them. Looking down from (0, 100, 0), forward
    // is (0, -1, 0), so the last entry is -(100 x -1) = 100.
    const struct
    {
        D3DXVECTOR3 mPosition;
        D3DXVECTOR3 mDirection;
        D3DXVECTOR3 mUp;
        D3DMATRIX mView;
    } cases[] = {
        // Along +z from (10, 20, 30): the axes stay, the eye moves to the origin. The direction
        // and the up vector need not be unit vectors.
        {{10, 20, 30},
         {0, 0, 2},
         {0, 3, 0},
         {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -10, -20, -30, 1}}}},
        // Along +x from (5, 0, 0): right is -z, so world z maps to -x.
        {{5, 0, 0}, {1, 0, 0}, {0, 1, 0}, {{{0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, -5, 1}}}},
        // Looking down from above with +z as up: right is +x, up' is +z.
        {{0, 100, 0},
         {0, -1, 0},
         {0, 0, 1},
         {{{1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 100, 1}}}},
        // The direction parallel to the up vector: right and up' are zero and stay so.
        {{0, 7, 0}, {0, 2, 0}, {0, 1, 0}, {{{0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, -7, 1}}}},
    };
    for (const auto& c : cases)
    {
        CVCamera camera;
        camera.mPosition = c.mPosition;
        camera.mDirection = c.mDirection;
        camera.mUp = c.mUp;
        camera.BuildViewMatrix();
        EXPECT_TRUE(MatrixNear(camera.mView, c.mView))
            << "direction " << c.mDirection.x << "," << c.mDirection.y << "," << c.mDirection.z;
        // The first case shows why this matters: its direction has length 2, the matrix needs
        // length 1, and the normalized vector must not be written back to the member.
        EXPECT_EQ(camera.mDirection, c.mDirection) << "the camera keeps its own direction";
    }

    // A point 10 ahead of the eye lands on the view axis at depth 10.
    CVCamera camera;
    camera.mPosition = D3DXVECTOR3(5, 0, 0);
    camera.mDirection = D3DXVECTOR3(1, 0, 0);
    camera.BuildViewMatrix();
    D3DXVECTOR3 ahead(15, 0, 0);
    D3DXVECTOR3 seen;
    // Points are row vectors, so x = 15 is multiplied by row 0, which gives depth 15, and the
    // fourth row then adds -5, leaving 10.
    D3DXVec3TransformCoord(&seen, &ahead, &camera.mView);
    EXPECT_NEAR(seen.x, 0.0f, MATRIX_TOLERANCE);
    EXPECT_NEAR(seen.y, 0.0f, MATRIX_TOLERANCE);
    EXPECT_NEAR(seen.z, 10.0f, MATRIX_TOLERANCE);
}

// What the callbacks saw, in order.
std::vector<std::string> gEvents;

class SceneRenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mDevice.Create(test::FullScreenParams(32));
        // A fatal failure here keeps the test body from running without a device; TearDown still
        // runs.
        ASSERT_NE(mDevice->mD3DDevice, nullptr);
        gEvents.clear();
    }
    // The callback slots are emptied and the globals put back because a frame leaves gRenderScene
    // and gRenderCamera pointing at members of this fixture, which are about to be destroyed. The
    // fog values return to what they were before any scene, which other tests in the same process
    // may compare with.
    void TearDown() override
    {
        for (TRenderCallback& slot : mDevice->mPreRenderCallbacks)
        {
            slot = nullptr;
        }
        for (TRenderCallback& slot : mDevice->mPostRenderCallbacks)
        {
            slot = nullptr;
        }
        mScene.Release();
        gRenderScene = nullptr;
        gRenderDevice = nullptr;
        gRenderCamera = nullptr;
        gFogOn = 0;
        gFogStart = FOG_START_BEFORE_FIRST_SCENE;
        gFogEnd = FOG_END_BEFORE_FIRST_SCENE;
        gSquadFogStart = 0.0f;
        gSquadFogEnd = 0.0f;
    }

    DWORD State(D3DRENDERSTATETYPE state)
    {
        // The odd starting value makes a read that writes nothing show up as a mismatch, where 0
        // could pass for FALSE.
        DWORD value = 0xDEADBEEF;
        mDevice.D3D()->GetRenderState(state, &value);
        return value;
    }
    DWORD Stage(DWORD stage, D3DTEXTURESTAGESTATETYPE type)
    {
        DWORD value = 0xDEADBEEF;
        mDevice.D3D()->GetTextureStageState(stage, type, &value);
        return value;
    }
    D3DMATRIX Transform(D3DTRANSFORMSTATETYPE type)
    {
        D3DMATRIX matrix = {};
        mDevice.D3D()->GetTransform(type, &matrix);
        return matrix;
    }

    // Declared before the scene and the camera, so it is destroyed after them.
    test::NullDevice mDevice;
    CVScene mScene{0, 0, 1024, 768, 0xFF203040};
    CVCamera mCamera;
};

TEST_F(SceneRenderTest, ProjectionOfTheDefaultCameraIsThirtyDegreesAtFourToThree)
{
    D3DXMATRIX out;
    mCamera.SetProjection(1024, 768, &out, mDevice.operator->());
    // fov 20 x 768 x 2 / 1024 = 30 degrees; y scale = 1 / tan(15 degrees), x scale = y / (4/3);
    // depth: far / (far - near) and -near x far / (far - near) for near 5, far 4096.
    const float yScale = 3.7320508f;
    // The 1 in the third row copies view depth into w. At depth 5 the z result is 5 x 4096/4091 -
    // 5 x 4096/4091 = 0; at depth 4096 it is 4096, which divided by w = 4096 gives 1.
    const D3DMATRIX expected = {{{yScale * 0.75f, 0, 0, 0, 0, yScale, 0, 0, 0, 0, 4096.0f / 4091.0f,
                                  1, 0, 0, -5.0f * 4096.0f / 4091.0f, 0}}};
    EXPECT_TRUE(MatrixNear(out, expected));
    EXPECT_TRUE(MatrixNear(mCamera.mProjection, expected));
    EXPECT_TRUE(MatrixNear(Transform(D3DTS_PROJECTION), expected));

    // With an override the device and the camera take it; the caller still gets the perspective.
    D3DXMATRIX override;
    // The first two sizes are the width and height of the near plane, so the x scale is 2 x 1000 /
    // 512 = 3.91 against 2.80 for the camera's own perspective; the two cannot be confused within
    // the tolerance.
    D3DXMatrixPerspectiveLH(&override, 512, 384, 1000, 40000);
    // The camera holds a pointer, so the matrix has to stay alive for as long as SetProjection may
    // read it.
    mCamera.mProjectionOverride = &override;
    D3DXMATRIX again;
    mCamera.SetProjection(1024, 768, &again, mDevice.operator->());
    EXPECT_TRUE(MatrixNear(again, expected));
    EXPECT_TRUE(MatrixNear(mCamera.mProjection, override));
    EXPECT_TRUE(MatrixNear(Transform(D3DTS_PROJECTION), override));
}

void PreSlot0(CVDevice* device)
{
    gEvents.push_back("pre0");
    // What a screen might leave behind: blending on, depth writes off, lighting off.
    device->mD3DDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->mD3DDevice->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    // Goes through CVDevice and not straight to Direct3D, so that the device's cached mLightingOn
    // changes too; the test later checks that the cache came back to 1.
    device->SetLighting(false);
}
// Only records that it ran. The lost-device test also uses it, in slot 0, so the number in the
// event is a label and not proof of the slot.
void PreSlot2(CVDevice*)
{
    gEvents.push_back("pre2");
}
void PreSlot3(CVDevice*)
{
    gEvents.push_back("pre3");
}
void PostSlot1(CVDevice* device)
{
    // Each variable starts at the opposite of what the test expects, so a read that fails cannot
    // look like a restored state.
    DWORD blend = 1;
    DWORD zWrite = 0;
    DWORD lighting = 0;
    device->mD3DDevice->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    device->mD3DDevice->GetRenderState(D3DRS_ZWRITEENABLE, &zWrite);
    device->mD3DDevice->GetRenderState(D3DRS_LIGHTING, &lighting);
    gEvents.push_back("post1 blend " + std::to_string(blend) + " zwrite " + std::to_string(zWrite) +
                      " lighting " + std::to_string(lighting));
}
void PostSlot3(CVDevice*)
{
    gEvents.push_back("post3");
}

// Whether another thread (as the movie renderer's would) finds the device lock free.
bool LockFreeForOtherThreads(CVDevice* device)
{
    bool free = false;
    // The question has to be asked from a second thread: callbacks run on the rendering thread,
    // and a recursive mutex would let its owner in again and report it free.
    std::thread other(
        [&]()
        {
            // A try never waits. A blocking lock would hang here, because the rendering thread
            // would hold the mutex while it waits in join.
            free = pthread_mutex_trylock(&device->mDeviceLock.mMutex) == 0;
            if (free)
            {
                // Unlocked on the thread that locked it, as pthread mutexes require.
                pthread_mutex_unlock(&device->mDeviceLock.mMutex);
            }
        });
    other.join();
    return free;
}

// Records where in the frame a callback runs: the scenes begun and the clears so far, the
// globals, the device lock.
void Witness(CVDevice* device)
{
    // The counters are read during the callback, so they tell which device calls came before it;
    // reading them after the frame would lose that order.
    const TD3D9Counters counters = D3D9GetCounters(device->mD3DDevice);
    gEvents.push_back("witness begun " + std::to_string(counters.beginScenes) + " cleared " +
                      std::to_string(counters.clears) + " device " +
                      (gRenderDevice == device ? "set" : "unset") +
                      (LockFreeForOtherThreads(device) ? " unlocked" : " locked"));
}

TEST_F(SceneRenderTest, OneFrameRunsTheCallbacksInSlotOrderInsideTheScene)
{
    // Pre slot 0 spoils the states and post slot 1 reads them, so the frame must restore them
    // somewhere between the two. Post slots 0 and 2 are left unset and must add no event.
    mDevice->mPreRenderCallbacks[0] = PreSlot0;
    mDevice->mPreRenderCallbacks[1] = Witness;
    mDevice->mPreRenderCallbacks[2] = PreSlot2;
    mDevice->mPreRenderCallbacks[3] = PreSlot3;
    mDevice->mPostRenderCallbacks[1] = PostSlot1;
    mDevice->mPostRenderCallbacks[3] = PostSlot3;
    // Non-zero starting values, so that the zeros checked after the frame prove a reset.
    mDevice->mSquadStreamCursor = 500;
    mDevice->mSquadBatchNormalMapped = 1;
    // The counters run on from the device's creation, so every check is made against this
    // baseline.
    const TD3D9Counters before = D3D9GetCounters(mDevice.D3D());

    mScene.Render(&mCamera, nullptr);

    // One scene begun and one clear by pre slot 1 means that both BeginScene and the clear come
    // before the pre-render callbacks. The blend, depth write and lighting values in the post
    // event are the standard ones, not those left by PreSlot0.
    const std::vector<std::string> expected = {
        "pre0",
        "witness begun " + std::to_string(before.beginScenes + 1) + " cleared " +
            std::to_string(before.clears + 1) + " device set locked",
        "pre2",
        "pre3",
        "post1 blend 0 zwrite 1 lighting 1",
        "post3",
    };
    EXPECT_EQ(gEvents, expected);
    EXPECT_EQ(mDevice->mLightingOn, 1) << "the cache follows the restored lighting";
    EXPECT_EQ(mDevice->mSquadStreamCursor, 0u);
    EXPECT_EQ(mDevice->mSquadBatchNormalMapped, 0);
    // An unchanged count means the adapter refused none of the frame's calls.
    EXPECT_EQ(D3D9GetCounters(mDevice.D3D()).rejectedCalls, before.rejectedCalls);
    // The scene was ended: a new one can begin.
    EXPECT_EQ(mDevice.D3D()->BeginScene(), D3D_OK);
    EXPECT_EQ(mDevice.D3D()->EndScene(), D3D_OK);
    // Render leaves these globals set when it returns, so the scene and camera must outlive any
    // later use of them.
    EXPECT_EQ(gRenderScene, &mScene);
    EXPECT_EQ(gRenderCamera, &mCamera);
    EXPECT_EQ(gRenderRootFrame, nullptr);
    // The counterpart of "locked" in the witness event: the lock is held while the callbacks run
    // and given up before Render returns.
    EXPECT_TRUE(LockFreeForOtherThreads(mDevice.operator->()));
}

TEST_F(SceneRenderTest, TheFrameSetsViewViewportProjectionAndTheStandardStates)
{
    // An offset viewport with a size unlike the fixture's scene, so values left from elsewhere
    // cannot pass for the ones this frame sets.
    CVScene scene(16, 8, 640, 480, 0xFF000000);
    mCamera.mPosition = D3DXVECTOR3(10, 20, 30);
    mDevice->mAmbientColour = 0x00405060;
    scene.Render(&mCamera, nullptr);

    D3DVIEWPORT9 viewport = {};
    mDevice.D3D()->GetViewport(&viewport);
    EXPECT_EQ(viewport.X, 16u);
    EXPECT_EQ(viewport.Y, 8u);
    EXPECT_EQ(viewport.Width, 640u);
    EXPECT_EQ(viewport.Height, 480u);
    EXPECT_EQ(viewport.MinZ, 0.0f);
    EXPECT_EQ(viewport.MaxZ, 1.0f);
    const D3DMATRIX view = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -10, -20, -30, 1}}};
    EXPECT_TRUE(MatrixNear(Transform(D3DTS_VIEW), view));
    EXPECT_TRUE(MatrixNear(mCamera.mView, view));
    D3DXMATRIX projection;
    // The default field of view of 20 becomes 20 x 480 x 2 / 640 = 30 degrees for this viewport.
    D3DXMatrixPerspectiveFovLH(&projection, 30.0f * CAMERA_DEGREES_TO_RADIANS, 640.0f / 480.0f,
                               5.0f, 4096.0f);
    EXPECT_TRUE(MatrixNear(Transform(D3DTS_PROJECTION), projection));

    // With this reference and comparison, where alpha testing is on, an alpha of 0x80 is rejected
    // and 0x81 passes.
    const struct
    {
        D3DRENDERSTATETYPE mState;
        DWORD mValue;
    } states[] = {{D3DRS_ZENABLE, TRUE},
                  {D3DRS_ZWRITEENABLE, TRUE},
                  {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
                  {D3DRS_ALPHAREF, 0x80},
                  {D3DRS_ALPHAFUNC, D3DCMP_GREATER},
                  {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
                  {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
                  {D3DRS_ALPHABLENDENABLE, FALSE},
                  {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
                  {D3DRS_LIGHTING, TRUE},
                  {D3DRS_AMBIENT, 0x00405060}};
    for (const auto& s : states)
    {
        EXPECT_EQ(State(s.mState), s.mValue) << "render state " << s.mState;
    }
    // At stage 0 the current colour is the diffuse colour, so the texture is multiplied by the
    // lighting, while alpha comes from the texture alone. Disabling stage 1 ends the cascade
    // there.
    const struct
    {
        DWORD mStage;
        D3DTEXTURESTAGESTATETYPE mType;
        DWORD mValue;
    } stages[] = {{0, D3DTSS_COLORARG1, D3DTA_TEXTURE}, {0, D3DTSS_COLORARG2, D3DTA_CURRENT},
                  {0, D3DTSS_COLOROP, D3DTOP_MODULATE}, {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
                  {0, D3DTSS_ALPHAARG2, D3DTA_CURRENT}, {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
                  {1, D3DTSS_COLOROP, D3DTOP_DISABLE},  {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE}};
    for (const auto& s : stages)
    {
        EXPECT_EQ(Stage(s.mStage, s.mType), s.mValue) << "stage " << s.mStage << " " << s.mType;
    }
    for (D3DSAMPLERSTATETYPE type : {D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER})
    {
        DWORD filter = 0;
        mDevice.D3D()->GetSamplerState(0, type, &filter);
        EXPECT_EQ(filter, static_cast<DWORD>(D3DTEXF_LINEAR));
    }
    scene.Release();
}

TEST_F(SceneRenderTest, FogOnAndOff)
{
    // The scene's values must reach three places: the device's render states, gFogStart and
    // gFogEnd, and the squads' own pair of copies. Specular is switched together with fog, on here
    // and off below.
    mScene.mFog = 1;
    mScene.mFogColour = 0xFF8090A0;
    mScene.mFogStart = 250.0f;
    mScene.mFogEnd = 2500.0f;
    mScene.Render(&mCamera, nullptr);
    EXPECT_EQ(gFogOn, 1);
    EXPECT_EQ(State(D3DRS_FOGENABLE), static_cast<DWORD>(TRUE));
    EXPECT_EQ(State(D3DRS_FOGVERTEXMODE), static_cast<DWORD>(D3DFOG_LINEAR));
    EXPECT_EQ(State(D3DRS_FOGCOLOR), 0xFF8090A0u);
    EXPECT_EQ(FromBits(State(D3DRS_FOGSTART)), 250.0f);
    EXPECT_EQ(FromBits(State(D3DRS_FOGEND)), 2500.0f);
    EXPECT_EQ(State(D3DRS_SPECULARENABLE), static_cast<DWORD>(TRUE));
    for (float copy : {gFogStart, gSquadFogStart})
    {
        EXPECT_EQ(copy, 250.0f);
    }
    for (float copy : {gFogEnd, gSquadFogEnd})
    {
        EXPECT_EQ(copy, 2500.0f);
    }

    // The battle view's way: fog off again inside the frame; the copies still follow the scene.
    mScene.mFog = 0;
    mScene.mFogStart = 100.0f;
    mScene.mFogEnd = 900.0f;
    // Called by itself, outside Render, so it must bring the device and the globals up to date
    // without the rest of a frame.
    mScene.ApplyFog();
    EXPECT_EQ(gFogOn, 0);
    EXPECT_EQ(State(D3DRS_FOGENABLE), static_cast<DWORD>(FALSE));
    EXPECT_EQ(State(D3DRS_SPECULARENABLE), static_cast<DWORD>(FALSE));
    EXPECT_EQ(gFogStart, 100.0f);
    EXPECT_EQ(gSquadFogEnd, 900.0f);

    // A frame starts with the fog flag cleared and applies the scene's fog: off here.
    gFogOn = 1;
    mScene.Render(&mCamera, nullptr);
    EXPECT_EQ(gFogOn, 0);
    EXPECT_EQ(State(D3DRS_FOGENABLE), static_cast<DWORD>(FALSE));
}

TEST_F(SceneRenderTest, TheClearCanBeSwitchedOffAndResetsTheStencilWhenAsked)
{
    const TD3D9Counters before = D3D9GetCounters(mDevice.D3D());
    // Only the clear is left out; the frame still runs. That is why, after the second render, the
    // count is one above the baseline and not two.
    mScene.mClear = 0;
    mScene.Render(&mCamera, nullptr);
    EXPECT_EQ(D3D9GetCounters(mDevice.D3D()).clears, before.clears);
    mScene.mClear = 1;
    mScene.Render(&mCamera, nullptr);
    EXPECT_EQ(D3D9GetCounters(mDevice.D3D()).clears, before.clears + 1);
    EXPECT_EQ(D3D9GetCounters(mDevice.D3D()).rejectedCalls, before.rejectedCalls);
    EXPECT_EQ(gDeviceParams.stencil, 0);

    // With the stencil parameter set the clear names the stencil too: this device's depth
    // buffer has none, so the adapter refuses that clear.
    gDeviceParams.stencil = 1;
    mScene.Render(&mCamera, nullptr);
    // The parameters are global, so the flag is put back before the check, where a failure could
    // not leave it set for other tests.
    gDeviceParams.stencil = 0;
    EXPECT_EQ(D3D9GetCounters(mDevice.D3D()).rejectedCalls, before.rejectedCalls + 1);
}

TEST_F(SceneRenderTest, AStencilDeviceClearsTheStencilToo)
{
    // Replaces the device that SetUp made. D3D() is asked again afterwards because an interface
    // pointer taken earlier would belong to the destroyed device.
    mDevice.Destroy();
    mDevice.Create(test::FullScreenParams(32, true));
    ASSERT_EQ(gDeviceParams.stencil, 1);
    const TD3D9Counters before = D3D9GetCounters(mDevice.D3D());
    mScene.Render(&mCamera, nullptr);
    const TD3D9Counters after = D3D9GetCounters(mDevice.D3D());
    EXPECT_EQ(after.clears, before.clears + 1);
    // The same clear that the previous test sees refused is accepted here, because this device has
    // a stencil to clear.
    EXPECT_EQ(after.rejectedCalls, before.rejectedCalls);
}

TEST_F(SceneRenderTest, ALostDeviceSkipsTheWholeFrame)
{
    mDevice->mPreRenderCallbacks[0] = PreSlot2;
    mDevice->mPostRenderCallbacks[0] = PostSlot3;
    D3D9ForceDeviceLost(mDevice.D3D(), 5);
    // The loss is noticed through Present, which sets mDeviceLost; Render then goes by that flag.
    mDevice->Present();
    ASSERT_EQ(mDevice->mDeviceLost, 1);
    // Not a frame at all, just a non-null address to recognise in the list. It must never be
    // dereferenced, which holds only because a lost device skips drawing.
    CVFrame* listed = reinterpret_cast<CVFrame*>(&mScene);
    mScene.mFrames.Add(listed);
    // Cleared so that the check after Render shows the skipped frame did not even set the globals.
    gRenderScene = nullptr;
    const TD3D9Counters before = D3D9GetCounters(mDevice.D3D());

    mScene.Render(&mCamera, nullptr);

    EXPECT_TRUE(gEvents.empty());
    const TD3D9Counters after = D3D9GetCounters(mDevice.D3D());
    EXPECT_EQ(after.beginScenes, before.beginScenes);
    EXPECT_EQ(after.clears, before.clears);
    EXPECT_EQ(gRenderScene, nullptr);
    ASSERT_EQ(mScene.mFrames.NumElements(), 1u) << "the frame list is kept";
    EXPECT_EQ(mScene.mFrames[0], listed);
    // Drops the fake entry by setting the count alone, before TearDown releases the scene; the
    // array stays for Release to free.
    mScene.mFrames.mArrayCount = 0;
}

// A quad of two faces in the xy plane, untextured.
CVMesh* MakeQuadMesh()
{
    // The counts are set first because they size the arrays that the copies below fill, and Upload
    // comes last so that it sees the filled data. The triangles 0, 1, 2 and 0, 2, 3 share the
    // diagonal from corner 0 to corner 2. The mesh is allocated with new and handed to the caller.
    CVMesh* mesh = new CVMesh;
    mesh->SetVertexCount(4, 0);
    mesh->SetFaceCount(2);
    const float positions[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const u16 faces[6] = {0, 1, 2, 0, 2, 3};
    memcpy(mesh->mPositionStream, positions, sizeof(positions));
    memcpy(mesh->mFaces, faces, sizeof(faces));
    mesh->mFaceTextures[0] = mesh->mFaceTextures[1] = nullptr;
    mesh->Upload();
    return mesh;
}

// Finds the list through gRenderScene, so it depends on Render having set that global before the
// callbacks run.
void CountListAndDraws(CVDevice* device)
{
    gEvents.push_back(std::to_string(gRenderScene->mFrames.NumElements()) + " listed, " +
                      std::to_string(D3D9GetCounters(device->mD3DDevice).drawCalls) + " drawn");
}

TEST_F(SceneRenderTest, TheListedFramesAreDrawnBetweenThePreAndPostRenderCallbacks)
{
    CVFrameTree tree;
    CVFrame* first = CVFrame::InitChild(tree.mRoot);
    CVFrame* hidden = CVFrame::InitChild(tree.mRoot);
    CVFrame* last = CVFrame::InitChild(tree.mRoot);
    // Only the addresses of these empty textures matter: they show which frame was drawn last.
    CVTexture materials[3] = {};
    CVFrame* frames[3] = {first, hidden, last};
    for (int i = 0; i < 3; ++i)
    {
        frames[i]->mMesh = MakeQuadMesh();
        frames[i]->mMesh->mFaceTextures[0] = frames[i]->mMesh->mFaceTextures[1] = &materials[i];
    }
    // This child has a mesh like the others, so the flag alone keeps it out of the list, leaving 2
    // entries.
    hidden->mFlags = FRAME_FLAG_HIDDEN;
    // Both drawn frames are moved off the origin, so a world transform left over from either would
    // show 7 or -3 in the final check instead of 0.
    first->mLocal.m[3][0] = 7.0f;
    last->mLocal.m[3][0] = -3.0f;
    // The UI manager lists the tree's frames in its scene before it renders it.
    gRenderScene = &mScene;
    tree.mRoot->AddToRenderList();
    ASSERT_EQ(mScene.mFrames.NumElements(), 2u);
    mDevice->mPreRenderCallbacks[2] = CountListAndDraws;
    mDevice->mPostRenderCallbacks[0] = CountListAndDraws;
    const u32 drawn = D3D9GetCounters(mDevice.D3D()).drawCalls;

    mScene.Render(&mCamera, &tree);

    // Render empties the list once it has drawn it, so frames must be listed again before each
    // render; a frame skipped for a lost device keeps its list. The two faces of a quad share one
    // material, so each mesh costs one draw: 2 for the two listed.
    const std::vector<std::string> expected = {
        "2 listed, " + std::to_string(drawn) + " drawn",
        "0 listed, " + std::to_string(drawn + 2) + " drawn",
    };
    EXPECT_EQ(gEvents, expected);
    EXPECT_EQ(gRenderRootFrame, &tree);
    // The last child linked is listed first: the first one is drawn last, with its material.
    EXPECT_EQ(mDevice->mCurrentMaterial, &materials[0]);
    // The squad stage after the frames leaves the world transform at the identity.
    EXPECT_EQ(Transform(D3DTS_WORLD).m[3][0], 0.0f);
    // Frees the meshes that MakeQuadMesh allocated and the frames were given.
    tree.mRoot->FreeMeshes();
}

// Each vector gains one entry per callback, so after a full cube map the index is the face number.
// The surfaces are held without a reference and serve only for comparing addresses.
struct TCubeWitness
{
    IDirect3DDevice9* mD3D;
    std::vector<IDirect3DSurface9*> mTargets;
    std::vector<D3DMATRIX> mViews;
    std::vector<D3DMATRIX> mProjections;
    std::vector<u32> mScenesBegun;
};

void DrawCubeFace(void* argument)
{
    auto* witness = static_cast<TCubeWitness*>(argument);
    IDirect3DSurface9* target = nullptr;
    witness->mD3D->GetRenderTarget(0, &target);
    witness->mTargets.push_back(target);
    // GetRenderTarget adds a reference, which is given back at once; the surface lives on because
    // the cube texture owns it.
    target->Release();
    D3DMATRIX matrix = {};
    witness->mD3D->GetTransform(D3DTS_VIEW, &matrix);
    witness->mViews.push_back(matrix);
    witness->mD3D->GetTransform(D3DTS_PROJECTION, &matrix);
    witness->mProjections.push_back(matrix);
    witness->mScenesBegun.push_back(D3D9GetCounters(witness->mD3D).beginScenes);
}

TEST_F(SceneRenderTest, ACubeMapRendersItsSixFacesAndRestoresTheTarget)
{
    IDirect3DDevice9* d3d = mDevice.D3D();
    IDirect3DCubeTexture9* cube = nullptr;
    // Direct3D 9 allows render targets only in the default pool, so usage and pool go together.
    ASSERT_EQ(d3d->CreateCubeTexture(16, 1, D3DUSAGE_RENDERTARGET, mDevice->mBackBufferFormat,
                                     D3DPOOL_DEFAULT, &cube, nullptr),
              D3D_OK);
    IDirect3DSurface9* backBuffer = nullptr;
    d3d->GetRenderTarget(0, &backBuffer);
    // Scaled matrices that match no face's view or projection, so finding them again afterwards
    // proves they were saved and restored.
    const D3DXMATRIX view(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1);
    const D3DXMATRIX projection(3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 1, 0, 0, -1, 0);
    d3d->SetTransform(D3DTS_VIEW, &view);
    d3d->SetTransform(D3DTS_PROJECTION, &projection);

    const D3DXVECTOR3 eye(100, 50, -25);
    // A null eye means the origin. The flag tells RenderCubeMap that the caller already has a
    // scene open, which the test then has to begin and end itself.
    const struct
    {
        const D3DXVECTOR3* mEye;
        bool mInsideScene;
    } cases[] = {{nullptr, false}, {nullptr, true}, {&eye, false}};
    for (const auto& c : cases)
    {
        const D3DXVECTOR3* given = c.mEye;
        const bool inside = c.mInsideScene;
        TCubeWitness witness{d3d, {}, {}, {}, {}};
        // Taken before the test's own BeginScene. Inside a scene each face therefore sees this
        // count plus 1; outside, face 2 sees it plus 3.
        const u32 begun = D3D9GetCounters(d3d).beginScenes;
        if (inside)
        {
            d3d->BeginScene();
        }
        mDevice->RenderCubeMap(cube, DrawCubeFace, &witness, given, inside);
        if (inside)
        {
            d3d->EndScene();
        }
        ASSERT_EQ(witness.mTargets.size(), 6u);
        const D3DXVECTOR3 from = given != nullptr ? *given : D3DXVECTOR3(0, 0, 0);
        // In the order of D3DCUBEMAP_FACES: +x, -x, +y, -y, +z, -z.
        const D3DXVECTOR3 axes[6] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                     {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
        // The two y faces need another up vector, since y is parallel to their direction and would
        // give a zero right axis, as in the camera test's last case.
        const D3DXVECTOR3 ups[6] = {{0, 1, 0}, {0, 1, 0}, {0, 0, -1},
                                    {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
        D3DXMATRIX faceProjection;
        // A quarter turn with a square aspect makes the six views meet edge to edge and cover
        // every direction once.
        D3DXMatrixPerspectiveFovLH(&faceProjection, D3DX_PI / 2, 1.0f, 5.0f, 40000.0f);
        for (u32 face = 0; face < 6; ++face)
        {
            IDirect3DSurface9* surface = nullptr;
            cube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), 0, &surface);
            EXPECT_EQ(witness.mTargets[face], surface) << "face " << face;
            surface->Release();
            D3DXMATRIX faceView;
            // The target is relative to the eye: from (100, 50, -25), face 0 looks at (101, 50,
            // -25).
            const D3DXVECTOR3 at = from + axes[face];
            D3DXMatrixLookAtLH(&faceView, &from, &at, &ups[face]);
            EXPECT_TRUE(MatrixNear(witness.mViews[face], faceView)) << "face " << face;
            EXPECT_TRUE(MatrixNear(witness.mProjections[face], faceProjection));
            // Outside a scene each face has a scene of its own; inside, none is begun.
            EXPECT_EQ(witness.mScenesBegun[face], begun + (inside ? 1 : face + 1));
        }
        IDirect3DSurface9* restored = nullptr;
        d3d->GetRenderTarget(0, &restored);
        EXPECT_EQ(restored, backBuffer);
        restored->Release();
        EXPECT_TRUE(MatrixNear(Transform(D3DTS_VIEW), view));
        EXPECT_TRUE(MatrixNear(Transform(D3DTS_PROJECTION), projection));
    }
    // Counted from the device's creation over all three cases. A second BeginScene inside the
    // caller's scene would have been refused and would show here.
    EXPECT_EQ(D3D9GetCounters(d3d).rejectedCalls, 0u);
    backBuffer->Release();
    cube->Release();
}
} // namespace
