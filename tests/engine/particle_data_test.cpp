// The bundled effect files read as their owners read them (the battle display's two files with
// "DATA\UI\BATTLEMESH" as texture folder, the UI's with "DATA\UI\TEXTURES"): every definition
// known, no tag left unread, the drawn pages found, and every effect emitting; then, on the GL
// adapter, every battle effect drawn side by side for looking at.
#include "common/test_support.h"
#include "engine/camera.h"
#include "engine/particle_buffer.h"
#include "engine/particle_manager.h"
#include "engine/scene.h"
#include "engine/texture.h"
#include "engine/texture_cache.h"
#include "gl_device.h"
#include "log_capture.h"
#include "null_device_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Pairs each bundled effect file with the arguments its manager is built from and the effects and
// page size it must then have. One test walks that table on the null adapter, starting the effects
// one at a time and counting particles. The other opens a GL device, draws the battle file's
// effects through a scene callback and looks for changed pixels around each effect's projected
// place. Both push the texture folder just for the manager's construction, and both let their
// managers go before textures are purged.
struct TBundledFile
{
    const char* mFile;
    const char* mFolder;
    u32 mInstances;
    u32 mCapacity;
    u32 mPageSize;
    std::vector<std::string> mEffects;
};

// Effect names are compared by index, so they must stand in the order in which the file defines
// them.
const TBundledFile BUNDLED[] = {
    {"DATA\\UI\\BATTLEMESH\\BATTLE.FXF",
     "DATA\\UI\\BATTLEMESH",
     64,
     16384,
     256,
     {"SPARKS", "FIRE", "SMOKE", "DUSTCLOUD", "EXPLOSION", "GLOW", "HITFLASH", "BONFIRE"}},
    {"DATA\\UI\\BATTLEMESH\\SQUAD.FXF",
     "DATA\\UI\\BATTLEMESH",
     2048,
     16384,
     256,
     {"BOWSHOT", "FIREBRAND", "IMPACT", "BLAST", "TORCH", "HOLYGLOW", "DUSTKICK", "SPELLSPARKS"}},
    {"DATA\\UI\\UI.FXF",
     "DATA\\UI\\TEXTURES",
     64,
     8192,
     128,
     {"GOLDBAR", "SIDEBAR", "BURST", "GLOW", "EMBERS", "MIST"}},
};

class ParticleDataTest : public test::NullDeviceTest
{
protected:
    // The device has to exist before the engine is initialised; TearDown runs the other way round
    // and deletes the device last.
    void SetUp() override
    {
        MakeDevice();
        InitVoxtar();
    }
    void TearDown() override
    {
        PurgeTextures(PURGE_ALL_TEXTURES);
        ShutdownVoxtar();
        NullDeviceTest::TearDown();
    }

    // Both members are built before SetUp runs, so the capture covers device creation and the
    // relative DATA paths resolve from the start.
    test::LogCapture mLog;
    test::ScopedWorkingFolder mInData{VANDRE_DATA_DIR};
};

TEST_F(ParticleDataTest, EveryBundledFileLoadsWholeAndEveryEffectEmits)
{
    for (const TBundledFile& bundled : BUNDLED)
    {
        PushTexturePath(bundled.mFolder);
        CParticleManager manager(bundled.mInstances, bundled.mFile, nullptr, bundled.mCapacity);
        PopTexturePath();
        // Stops here on a mismatch, because the loop below indexes the expected names by the
        // manager's count.
        ASSERT_EQ(manager.mEffectCount, bundled.mEffects.size()) << bundled.mFile;
        for (u32 i = 0; i < manager.mEffectCount; ++i)
        {
            EXPECT_EQ(manager.mEffectDefs[i].name, bundled.mEffects[i]) << bundled.mFile;
        }
        for (CParticleBuffer* pool : {manager.mAdditive, manager.mAlpha})
        {
            // A page that cannot be found is replaced by a placeholder 32 texels wide, so the
            // width gives it away.
            EXPECT_EQ(pool->mPage->mWidth, bundled.mPageSize)
                << bundled.mFile << ": a page is missing";
            EXPECT_EQ(pool->mTiles, 4u);
        }
        for (u32 effect = 0; effect < manager.mEffectCount; ++effect)
        {
            // Clears what the previous effect left, so that its particles are not counted for this
            // one.
            manager.Reset();
            ASSERT_GE(manager.StartEffect(effect, 0), 0);
            u32 born = 0;
            for (int update = 0; update < 30; ++update)
            {
                manager.Update(PARTICLE_UPDATE_SECONDS);
                // Keeps the highest count, since a short effect may have no particles left after
                // 30 updates.
                born = std::max(born, manager.mAdditive->mCount + manager.mAlpha->mCount);
            }
            EXPECT_GT(born, 0u) << bundled.mFile << " effect " << manager.mEffectDefs[effect].name;
        }
    }
    EXPECT_FALSE(mLog.Has("Unknown Tag")) << test::LogCapture::Text();
    EXPECT_FALSE(mLog.Has("left out"));
}

TEST(ParticleDataGLTest, TheBattleEffectsDrawnSideBySide)
{
    test::GLDevice gl;
    ASSERT_TRUE(gl.Open("bundled effects", 512, 256, test::eGLLeakChecks::eKeep));
    test::ScopedWorkingFolder inData(VANDRE_DATA_DIR);
    InitVoxtar();
    {
        PushTexturePath("DATA\\UI\\BATTLEMESH");
        CParticleManager manager(64, "DATA\\UI\\BATTLEMESH\\BATTLE.FXF", nullptr, 16384);
        PopTexturePath();
        // Eight effects in a row, 40 units apart, each on a short upright segment.
        for (u32 effect = 0; effect < manager.mEffectCount; ++effect)
        {
            TEffectInstance* instance = manager.GetEmitter(manager.StartEffect(effect, effect));
            ASSERT_NE(instance, nullptr);
            for (u32 slot = 0; slot < instance->emitterCount; ++slot)
            {
                // Centres the row on x = 0: effect 0 stands at -140 and effect 7 at 140.
                const float x = (float(effect) - 3.5f) * 40.0f;
                instance->states[slot].start[0] = instance->states[slot].end[0] = x;
                instance->states[slot].start[1] = -30.0f;
                instance->states[slot].end[1] = -22.0f;
            }
        }
        for (int update = 0; update < 9; ++update)
        {
            manager.Update(PARTICLE_UPDATE_SECONDS);
        }
        CVCamera camera;
        camera.mPosition = D3DXVECTOR3(0, 0, -200);
        camera.mFieldOfView = 45.0f;
        camera.mNear = 1.0f;
        camera.mFar = 1000.0f;
        CVScene scene(0, 0, 512, 256, 0xFF283848);
        // The callback is a lambda without captures, so it reaches the manager through this static
        // pointer.
        static CParticleManager* drawn = nullptr;
        drawn = &manager;
        gl->mPreRenderCallbacks[0] = [](CVDevice* device)
        { drawn->Render(device, &gRenderCamera->mView); };
        scene.Render(&camera, nullptr);
        // Taken out before the manager goes out of scope, as the callback would otherwise draw
        // through a dangling pointer.
        gl->mPreRenderCallbacks[0] = nullptr;
        std::vector<u32> pixels;
        UINT width = 0, height = 0;
        ASSERT_TRUE(D3D9ReadRenderTarget(gl.D3D(), &pixels, &width, &height));
        EXPECT_TRUE(test::SaveRenderTargetPNG(gl.D3D(), std::string(VANDRE_TEST_BINARY_DIR) +
                                                            "/bundled_battle_effects.png"));
        // Something of every effect shows in its column.
        for (u32 effect = 0; effect < manager.mEffectCount; ++effect)
        {
            // The effect's place on the screen through the camera.
            const D3DXMATRIX viewProjection = camera.mView * camera.mProjection;
            // -26 is the middle of the segment from -30 to -22 set above.
            D3DXVECTOR3 place((float(effect) - 3.5f) * 40.0f, -26.0f, 0.0f);
            D3DXVec3TransformCoord(&place, &place, &viewProjection);
            // Maps -1 to 1 across the screen onto pixel columns: 0 becomes column 256 of 512.
            const u32 column = u32((place.x + 1.0f) * 0.5f * float(width));
            u32 changed = 0;
            for (u32 y = 0; y < height; ++y)
            {
                for (u32 x = column - 12; x < column + 12; ++x)
                {
                    // Must match the scene's background colour; any other pixel in the 24 columns
                    // counts as part of the effect.
                    changed += pixels[y * width + x] != 0xFF283848u ? 1 : 0;
                }
            }
            EXPECT_GT(changed, 20u) << "effect " << manager.mEffectDefs[effect].name;
        }
        scene.Release();
    }
    // Textures are released while the GL device is still open.
    PurgeTextures(PURGE_ALL_TEXTURES);
    gl.Close();
    ShutdownVoxtar();
}
} // namespace
