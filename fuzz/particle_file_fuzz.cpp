// Fuzzes the effect definition file reader (".FXF"; battle maps bring their own) with arbitrary
// file contents, then runs what it accepted: every effect started along a segment and advanced
// long enough to emit, age and end, so the emission of odd definitions is exercised too.
#include "engine/particle_buffer.h"
#include "engine/particle_manager.h"
#include "engine/texture_cache.h"
#include "fuzz_support.h"

#include <cstdlib>
#include <string>

namespace
{
constexpr u32 INSTANCES = 8;
constexpr u32 PARTICLES = 256;
constexpr int UPDATES = 40;

std::string gPath;

void RunEffects(CParticleManager* manager)
{
    for (u32 effect = 0; effect < manager->mEffectCount; ++effect)
    {
        TEffectInstance* instance = manager->GetEmitter(manager->StartEffect(effect, effect));
        if (instance == nullptr)
        {
            continue;
        }
        for (u32 i = 0; i < instance->emitterCount; ++i)
        {
            instance->states[i].end[0] = 10.0f;
            instance->states[i].end[1] = float(i);
        }
    }
    for (int update = 0; update < UPDATES; ++update)
    {
        manager->Update(PARTICLE_UPDATE_SECONDS);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzing();
    InitVoxtar();
    gPath = MakeFuzzFolder() + "/input.fxf";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!WriteFuzzFile(gPath, data, size))
    {
        return 0;
    }
    RunFuzzBody(
        [&]()
        {
            CParticleManager manager(INSTANCES, gPath.c_str(), nullptr, PARTICLES);
            RunEffects(&manager);
        });
    // The pages named by the input, placeholders without a device, are not kept between inputs.
    PurgeTextures(PURGE_ALL_TEXTURES);
    return 0;
}
