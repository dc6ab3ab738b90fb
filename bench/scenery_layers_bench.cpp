// The grass and the rain of a bundled map in a battle frame, on the GL adapter offscreen at
// 1024 x 768: riverford loaded as the battle loads it, its grass built once, the rain round a
// camera that flies over the field at the battle camera's height, turning as it goes. Each frame
// draws the map's ground, moves the rain one tick and draws grass and rain, then presents.
// Reported: frames a second ("items_per_second") and the processor time our thread spends in
// the grass and rain calls a frame ("grass_cpu_us", "rain_cpu_us", "layers_cpu_us"). On the GL
// adapter that time includes what the software GL driver does on the calling thread (it shades
// the vertices there; its rasteriser threads are not counted); BM_GrassAndRainCalls runs the
// same frames on the null adapter, which keeps the states and buffers and draws nothing: our
// own processor time a frame. BM_GrassBuild times the grass geometry's build.
#include "battle/battle_map.h"
#include "bench_clock.h"
#include "bench_device.h"
#include "bench_gl_window.h"
#include "engine/frame.h"
#include "engine/granny_mesh.h"
#include "scenery/grass_fx.h"
#include "scenery/lighting.h"
#include "scenery/rain.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include <unistd.h>

namespace
{
constexpr int WIDTH = 1024;
constexpr int HEIGHT = 768;
constexpr const char* MAP = "riverford";
const float IDENTITY43[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

class CLayerScene
{
public:
    ~CLayerScene()
    {
        mRain.reset();
        mGrass.reset();
        mMap.Free();
        gBattleMap = nullptr;
    }

    // Null when all is ready, else what is missing.
    const char* Open(bool gl)
    {
        if (gl)
        {
            mWindow = std::make_unique<CBenchGLWindow>();
            if (const char* missing = mWindow->Open("layers", WIDTH, HEIGHT))
            {
                return missing;
            }
        }
        else
        {
            mNullDevice = std::make_unique<BenchDevice>(true);
        }
        if (chdir(VANDRE_DATA_DIR) != 0)
        {
            return "no data folder";
        }
        InstallMapLighting();
        mMap.Create(MAP);
        mGrass = std::make_unique<CGrassFX>(CVDevice::GetSystemDevice(), &mMap);
        mGrass->BuildGeometry();
        if (mGrass->mTuftCount == 0 || mGrass->mEffect == nullptr)
        {
            return "no grass";
        }
        mRain = std::make_unique<CRain>(CVDevice::GetSystemDevice(), mEye, &mYaw);
        return nullptr;
    }

    void Frame(u32 frame)
    {
        // Over the field at 400 units, flying along x and turning a little.
        const float cx = 16.0f * float(mMap.mWidth);
        const float cz = -16.0f * float(mMap.mHeight);
        mYaw = 20.0f * std::sin(float(frame) * 0.01f);
        const float yaw = mYaw * 0.017453292f;
        const float x = cx - 1500.0f + 5.0f * float(frame % 600);
        mEye[0] = x;
        mEye[1] = CBattleMap::GetHeight(x, cz) + 400.0f;
        mEye[2] = cz;
        const D3DXVECTOR3 eye(mEye[0], mEye[1], mEye[2]);
        const D3DXVECTOR3 at(x + 1200.0f * std::sin(yaw), mEye[1] - 400.0f,
                             cz + 1200.0f * std::cos(yaw));
        const D3DXVECTOR3 up(0, 1, 0);
        D3DXMATRIX view;
        D3DXMATRIX projection;
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, 0.9f, float(WIDTH) / HEIGHT, 20, 20000);
        IDirect3DDevice9* d3d = CVDevice::GetSystemDevice()->mD3DDevice;
        d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF8CB4DC, 1.0f, 0);
        d3d->BeginScene();
        d3d->SetTransform(D3DTS_VIEW, &view);
        d3d->SetTransform(D3DTS_PROJECTION, &projection);
        mMap.mModel->mGrannyMesh->Render(IDENTITY43, GRANNY_RENDER_GROUP_DEFAULT, nullptr);
        mMap.mModel->mGrannyMesh->Render(IDENTITY43, 2, nullptr);
        const u64 start = ThreadNanoseconds();
        mGrass->SetViewYaw(mYaw);
        mGrass->Render();
        const u64 grassDone = ThreadNanoseconds();
        mRain->Update();
        mRain->Render();
        const u64 rainDone = ThreadNanoseconds();
        mGrassNanoseconds += grassDone - start;
        mRainNanoseconds += rainDone - grassDone;
        d3d->EndScene();
        d3d->Present(nullptr, nullptr, nullptr, nullptr);
    }

    u64 mGrassNanoseconds = 0;
    u64 mRainNanoseconds = 0;
    std::unique_ptr<CGrassFX> mGrass;

private:
    std::unique_ptr<CBenchGLWindow> mWindow;
    std::unique_ptr<BenchDevice> mNullDevice;
    CBattleMap mMap;
    std::unique_ptr<CRain> mRain;
    float mEye[3] = {};
    float mYaw = 0.0f;
};

void RunFrames(benchmark::State& state, bool gl)
{
    CLayerScene scene;
    if (const char* missing = scene.Open(gl))
    {
        state.SkipWithError(missing);
        return;
    }
    scene.Frame(0);
    scene.mGrassNanoseconds = 0;
    scene.mRainNanoseconds = 0;
    u32 frame = 1;
    for (auto _ : state)
    {
        scene.Frame(frame++);
    }
    const double frames = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    state.counters["grass_cpu_us"] = double(scene.mGrassNanoseconds) / 1000.0 / frames;
    state.counters["rain_cpu_us"] = double(scene.mRainNanoseconds) / 1000.0 / frames;
    state.counters["layers_cpu_us"] =
        double(scene.mGrassNanoseconds + scene.mRainNanoseconds) / 1000.0 / frames;
    state.counters["tufts"] = double(scene.mGrass->mTuftCount);
}

void BM_GrassAndRainFrame(benchmark::State& state)
{
    RunFrames(state, true);
}
BENCHMARK(BM_GrassAndRainFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_GrassAndRainCalls(benchmark::State& state)
{
    RunFrames(state, false);
}
BENCHMARK(BM_GrassAndRainCalls)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_GrassBuild(benchmark::State& state)
{
    CLayerScene scene;
    if (const char* missing = scene.Open(false))
    {
        state.SkipWithError(missing);
        return;
    }
    for (auto _ : state)
    {
        scene.mGrass->BuildGeometry();
    }
    state.counters["tufts"] = double(scene.mGrass->mTuftCount);
}
BENCHMARK(BM_GrassBuild)->Unit(benchmark::kMillisecond);
} // namespace
