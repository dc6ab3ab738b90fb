// A battle forest drawn on the GL adapter offscreen at 1024 x 768: the bundled species, 5,000
// trees in a wood of 100 x 50 places (jittered, mixed species), the camera flying low over it
// and turning a little every frame so that every frame culls. Each frame advances the wind,
// culls and draws both parts of pass 0 (the shadow pass needs the battle view's shadow target),
// then presents. Reported: frames a second ("items_per_second"), the cull's time a frame
// ("cull_us_per_frame") and the draw calls a frame ("draws_per_frame").
#include "bench_clock.h"
#include "bench_gl_window.h"
#include "scenery/forest_fixture.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include <unistd.h>

namespace
{
constexpr int WIDTH = 1024;
constexpr int HEIGHT = 768;
constexpr int COLUMNS = 100;
constexpr int ROWS = 50;
constexpr float SPACING = 150.0f;

class CForestScene
{
public:
    ~CForestScene()
    {
        if (gSpeedTreeForest != nullptr)
        {
            test::CloseForest();
        }
    }

    // Null when all is ready, else what is missing.
    const char* Open()
    {
        if (const char* missing = mWindow.Open("forest", WIDTH, HEIGHT))
        {
            return missing;
        }
        if (chdir(VANDRE_DATA_DIR) != 0)
        {
            return "no data folder";
        }
        if (test::OpenForest(mWindow.D3D()) == nullptr)
        {
            return "no forest";
        }
        PlaceWood();
        return nullptr;
    }

    void Frame(u32 frame)
    {
        // Flying along the wood's long side, looking ahead and a little down.
        const float x = 200.0f + 10.0f * static_cast<float>(frame % 300);
        test::ForestCamera camera = {
            {x, 700.0f, -600.0f}, {x + 3000.0f, 0.0f, 2500.0f}, 0.9f, float(WIDTH) / HEIGHT};
        IDirect3DDevice9* d3d = mWindow.D3D();
        d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF8CB4DC, 1.0f, 0);
        d3d->BeginScene();
        gSpeedTreeForest->AdvanceWind(frame / 30.0f);
        const u64 start = Now();
        camera.CullOnly();
        mCullNanoseconds += Now() - start;
        gSpeedTreeForest->mDrawCalls = 0;
        gSpeedTreeForest->Render(gForestSettings.mPartMask);
        mDraws += static_cast<u64>(gSpeedTreeForest->mDrawCalls);
        d3d->EndScene();
        d3d->Present(nullptr, nullptr, nullptr, nullptr);
    }

    u64 mCullNanoseconds = 0;
    u64 mDraws = 0;

private:
    // A wood of mixed species in the layer's frame, jittered off its grid.
    void PlaceWood()
    {
        std::vector<TTreePlacement> trees;
        for (int r = 0; r < ROWS; ++r)
        {
            for (int c = 0; c < COLUMNS; ++c)
            {
                const float jitter = IntegerNoise(c, r, 77) * SPACING * 0.4f;
                // Placements are in the game's frame: game x is the layer's z.
                trees.push_back({r * SPACING + jitter, c * SPACING - jitter, (c * 7 + r * 3) % 3,
                                 IntegerNoise(c, r, 5) * 6.28f,
                                 1.0f + 0.3f * IntegerNoise(c, r, 9)});
            }
        }
        gSpeedTreeForest->PlaceTrees(trees.data(), static_cast<s32>(trees.size()));
    }

    CBenchGLWindow mWindow;
};

void BM_ForestFrame(benchmark::State& state)
{
    CForestScene scene;
    if (const char* missing = scene.Open())
    {
        state.SkipWithError(missing);
        return;
    }
    scene.Frame(0);
    scene.mCullNanoseconds = 0;
    scene.mDraws = 0;
    u32 frame = 1;
    for (auto _ : state)
    {
        scene.Frame(frame++);
    }
    const double frames = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    state.counters["cull_us_per_frame"] =
        static_cast<double>(scene.mCullNanoseconds) / 1000.0 / frames;
    state.counters["draws_per_frame"] = static_cast<double>(scene.mDraws) / frames;
    state.counters["trees"] = static_cast<double>(gSpeedTreeForest->mInstances.size());
}
BENCHMARK(BM_ForestFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);
} // namespace
