// What the particle tests share: a device on the null adapter, the texture cache, a temporary
// working folder to write effect files and pages into, and managers made on them.
#pragma once

#include "common/test_support.h"
#include "engine/particle_buffer.h"
#include "engine/particle_manager.h"
#include "engine/texture_cache.h"
#include "image_fixtures.h"
#include "log_capture.h"
#include "null_device_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace test
{
class ParticleTest : public NullDeviceTest
{
protected:
    void SetUp() override
    {
        MakeDevice();
        InitVoxtar();
    }
    void TearDown() override
    {
        mManager.reset();
        PurgeTextures(PURGE_ALL_TEXTURES);
        ShutdownVoxtar();
        NullDeviceTest::TearDown();
    }

    void Write(const std::string& name, const std::string& text)
    {
        WriteImage(mFolder, name, text);
    }
    // A manager on an effect file of this text ("fx.fxf" in the working folder).
    CParticleManager* Load(const std::string& text, u32 instances = 8, u32 capacity = 64)
    {
        Write("fx.fxf", text);
        mManager = std::make_unique<CParticleManager>(instances, "fx.fxf", nullptr, capacity);
        return mManager.get();
    }

    LogCapture mLog;
    TempFolder mFolder;
    ScopedWorkingFolder mWorking{mFolder.Path()};
    std::unique_ptr<CParticleManager> mManager;
};
} // namespace test
