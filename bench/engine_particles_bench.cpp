// The particle pools' work per frame on the null adapter: 20,000 live particles advanced by one
// update and written as camera-facing squares into the shared quad buffer (drawn in batches),
// and the same population kept up by a particle manager's emitters. Reported as time per
// particle ("per_particle").
#include "bench_device.h"
#include "bench_folder.h"
#include "engine/camera.h"
#include "engine/device.h"
#include "engine/particle_buffer.h"
#include "engine/particle_manager.h"
#include "engine/texture_cache.h"
#include "platform/d3d9/d3d9_control.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

namespace
{
// Below POOL_CAPACITY by 12,768, so the refill loop of the pool benchmark can reach this count
// without filling the pool.
constexpr u32 LIVE_PARTICLES = 20000;
constexpr u32 POOL_CAPACITY = 32768;
constexpr u8 LONG_LIFE = 250;

// The device and texture cache, with a camera above the particles.
class BenchEngine
{
public:
    BenchEngine() : mDevice(true)
    {
        // Position and direction are set before BuildViewMatrix, because View() only hands out a
        // pointer to the stored matrix and computes nothing itself.
        mCamera.mPosition = D3DXVECTOR3(0, 50, -200);
        mCamera.mDirection = D3DXVECTOR3(0, -0.2f, 1);
        mCamera.BuildViewMatrix();
    }
    CVDevice* Device() const { return mDevice.Device(); }
    const D3DXMATRIX* View() const { return &mCamera.mView; }

private:
    BenchDevice mDevice;
    CVCamera mCamera;
};

// Spreads the particles by index so that they differ in place, speed, frame and age. Index 450
// gives x 50, y 6, z 2, vx -30, frame 16 and life 200. Lives run from 51 to 250, which keeps the
// deaths from all falling in one update.
TParticle LiveParticle(u32 i)
{
    TParticle p = {};
    p.x = float(i % 200);
    p.y = float(i % 37);
    p.z = float(i / 200);
    p.vx = s16(i % 64) - 32;
    p.vy = 300;
    p.gravity = -4;
    p.size = 600;
    p.sizeFactor = 258;
    p.colour = 0xFFC08040;
    p.fade[3] = -1;
    p.frame = u16((i % 16) * 8);
    p.frameStep = 1;
    p.life = u8(LONG_LIFE - i % 200);
    return p;
}

void BM_PoolUpdateAndFill(benchmark::State& state)
{
    BenchEngine engine;
    CParticleBuffer pool(POOL_CAPACITY, "FXTexturePage.DDS");
    u32 born = 0;
    for (; born < LIVE_PARTICLES; ++born)
    {
        pool.AddParticle(LiveParticle(born));
    }
    for (auto _ : state)
    {
        pool.Update();
        // Brings the pool back to exactly LIVE_PARTICLES before drawing, so the per-particle
        // figure can divide by a constant. The index born is not reset, so newcomers continue the
        // pattern and their z keeps growing.
        while (pool.mCount < LIVE_PARTICLES)
        {
            pool.AddParticle(LiveParticle(born++));
        }
        engine.Device()->mD3DDevice->BeginScene();
        pool.Render(engine.Device(), engine.View());
        engine.Device()->mD3DDevice->EndScene();
    }
    // Rate and invert together turn the total into seconds per particle: 100 iterations make
    // 2,000,000 particles, and 0.02 seconds for them would report 10 nanoseconds.
    state.counters["per_particle"] =
        benchmark::Counter(double(state.iterations()) * LIVE_PARTICLES,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PoolUpdateAndFill)->Unit(benchmark::kMicrosecond);

// Ten effects of two emitters each keep about 20,000 particles alive: 100 born per effect and
// update, living 20 updates.
const char* const STEADY_EFFECTS = R"([FLAME]
Emission 55
VelRand 1 1 1
LifeBase 18
LifeRand 4
AFadeBase -10
SizeDelta 1.01
[SMOKE]
Emission 45
Type 1
VelRand 0.5 0.2 0.5
Gravity 0.01
LifeBase 18
LifeRand 4
[$FLAME]
PARTICLE FLAME
[$SMOKE]
PARTICLE SMOKE
[%FIRE]
EMITTER FLAME
EMITTER SMOKE
)";

void BM_ManagerUpdateAndFill(benchmark::State& state)
{
    BenchEngine engine;
    const std::string folder = MakeBenchFolder();
    const std::string path = folder + "/steady.fxf";
    FILE* file = fopen(path.c_str(), "w");
    fputs(STEADY_EFFECTS, file);
    fclose(file);
    CParticleManager manager(16, path.c_str(), nullptr, POOL_CAPACITY);
    // The manager has been built from the script by now. The file goes first because rmdir removes
    // only an empty folder.
    remove(path.c_str());
    rmdir(folder.c_str());
    for (u32 i = 0; i < 10; ++i)
    {
        TEffectInstance* fire = manager.GetEmitter(manager.StartEffect(0, i));
        for (u32 slot = 0; slot < fire->emitterCount; ++slot)
        {
            // Gives both emitters of an effect the same stretch along x, 20 units long and 50
            // apart from the next effect's: effect 3 runs from 150 to 170.
            fire->states[slot].start[0] = float(i) * 50.0f;
            fire->states[slot].end[0] = float(i) * 50.0f + 20.0f;
        }
    }
    // Forty updates are twice the average life, so births and deaths balance before timing starts.
    for (int warm = 0; warm < 40; ++warm)
    {
        manager.Update(PARTICLE_UPDATE_SECONDS);
    }
    u64 particles = 0;
    for (auto _ : state)
    {
        manager.Update(PARTICLE_UPDATE_SECONDS);
        engine.Device()->mD3DDevice->BeginScene();
        manager.Render(engine.Device(), engine.View());
        engine.Device()->mD3DDevice->EndScene();
        // The population varies with the random lives, so the particles present are summed each
        // iteration instead of assuming 20,000.
        particles += manager.mAdditive->mCount + manager.mAlpha->mCount;
    }
    // The count after the last iteration only, to check that the population held near 20,000.
    state.counters["live"] = double(manager.mAdditive->mCount + manager.mAlpha->mCount);
    state.counters["per_particle"] = benchmark::Counter(
        double(particles), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ManagerUpdateAndFill)->Unit(benchmark::kMicrosecond);
} // namespace
