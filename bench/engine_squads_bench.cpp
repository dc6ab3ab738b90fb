// A battle's squads drawn on the GL adapter, offscreen: two sides of 20 squads of 80 bundled
// soldiers with swords and shields, half of each squad walking, every rank at its own frame,
// one squad pass a frame (the bodies, then the weapons and shields), with the squad effect
// (argument 1: the attachments placed by the effect, 48 men a draw) and with the fixed-function
// pipeline (argument 0: the attachments placed on the processor). Reported: men drawn per second
// ("items_per_second"), our time per man in the squad pass outside the driver's GL functions
// ("our_ns_per_man", including the stand-in's own work; the clear and present of the frame are
// not a man's; "our_cpu_ns_per_man" the same on the thread's own clock, which a busy machine's
// other work and the driver's threads do not inflate), the driver's time per man in the whole frame
// ("driver_ns_per_man"; "driver_cpu_ns_per_man" the processor time of this thread in its GL
// functions, which leaves out its waits for the driver's own threads), the GL calls per man, which
// show that the per-batch constants leave the adapter's caches working, and the buffer storage the
// driver was asked to allocate a frame (dynamic buffers reuse theirs).
#include "bench_clock.h"
#include "bench_device.h"
#include "bench_gl_window.h"
#include "common/armed_soldier.h"
#include "d3d9_gl_calls.h"
#include "engine/addon_mesh.h"
#include "engine/granny_mesh.h"
#include "engine/squad.h"
#include "engine/squad_draw.h"
#include "engine/squad_effect.h"
#include "platform/d3d9/d3d9_control.h"
#include "platform/d3dx9/d3dx9math.h"

#include "engine/squad_cull.h"
#include <benchmark/benchmark.h>
#include <cstdlib>

#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

namespace
{
constexpr int WIDTH = 1024;
constexpr int HEIGHT = 768;
constexpr u32 SIDES = 2;
constexpr u32 SQUADS_A_SIDE = 20;
constexpr u32 MEN = 80;
constexpr u32 COLUMNS = 10;
constexpr u32 SQUAD_COLUMNS = 5;
constexpr float SPACING = 22.0f;
constexpr float SQUAD_GAP = 60.0f;
constexpr float SIDE_GAP = 200.0f;
constexpr u32 TOTAL_MEN = SIDES * SQUADS_A_SIDE * MEN;

// The hidden offscreen window, a device on it, the bundled soldier, sword and shield, and the
// squads of both sides.
class CBattleSquads
{
public:
    ~CBattleSquads()
    {
        for (CVSquad* squad : mSquads)
        {
            squad->Free();
            delete squad;
        }
        mSoldier.Free();
        LoadSquadEffect(nullptr);
    }

    // Null when all is ready, else what is missing.
    const char* Open(bool effect, bool gl, u32 level)
    {
        if (gl)
        {
            mWindow = std::make_unique<CBenchGLWindow>();
            if (const char* missing = mWindow->Open("squads", WIDTH, HEIGHT))
            {
                return missing;
            }
        }
        else
        {
            mNullDevice = std::make_unique<BenchDevice>(true);
        }
        mDevice = CVDevice::GetSystemDevice();
        return Load(effect, level);
    }

    // One frame: the men stepped on, one squad pass, presented.
    void Frame()
    {
        PlaceMen();
        memset(gRenderStats, 0, sizeof(gRenderStats));
        IDirect3DDevice9* d3d = mDevice->mD3DDevice;
        d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF405060, 1.0f, 0);
        d3d->BeginScene();
        const u64 passStart = Now();
        const u64 passThreadStart = ThreadNanoseconds();
        const u64 passCounted = GLCallNanoseconds();
        const u64 passThreadCounted = GLCallThreadNanoseconds();
        mDevice->BeginFrameStates();
        for (CVSquad* squad : mSquads)
        {
            mDevice->RenderSquad(squad);
        }
        mDevice->EndFrameStates();
        mOurNanoseconds += (Now() - passStart) - (GLCallNanoseconds() - passCounted);
        mOurThreadNanoseconds += (ThreadNanoseconds() - passThreadStart) -
                                 (GLCallThreadNanoseconds() - passThreadCounted);
        d3d->EndScene();
        // The driver's time of the present, less what its GL calls already counted.
        const u64 start = Now();
        const u64 counted = GLCallNanoseconds();
        d3d->Present(nullptr, nullptr, nullptr, nullptr);
        mPresentNanoseconds += (Now() - start) - (GLCallNanoseconds() - counted);
    }

    // The buffer storage the driver was asked to allocate so far.
    u64 AllocatedBufferBytes() const
    {
        return D3D9GetCounters(mDevice->mD3DDevice).bufferBytesAllocated;
    }

    u32 BodyVertices() const { return mSquads.front()->mNumVertices; }

    u64 mPresentNanoseconds = 0;
    // The squad passes' time outside the driver's GL functions, on the wall clock and on the
    // thread's own clock (which leaves out the time other threads had the processor).
    u64 mOurNanoseconds = 0;
    u64 mOurThreadNanoseconds = 0;

private:
    const char* Load(bool effect, u32 level)
    {
        if (chdir(VANDRE_DATA_DIR) != 0)
        {
            return "no data folder";
        }
        mSoldier.Load(level);
        if (effect)
        {
            LoadSquadEffect("DATA\\GFX\\shaders.fx");
            if (gSquadEffect == nullptr)
            {
                return "no squad effect";
            }
        }
        MakeSquads();
        SetCamera();
        return nullptr;
    }

    void MakeSquads()
    {
        for (u32 s = 0; s < SIDES * SQUADS_A_SIDE; ++s)
        {
            CVSquad* squad = mSoldier.MakeSquad(MEN, s);
            mSoldier.Arm(squad, true);
            mSquads.push_back(squad);
        }
    }

    void SetCamera()
    {
        IDirect3DDevice9* d3d = mDevice->mD3DDevice;
        const float across = SQUAD_COLUMNS * (COLUMNS * SPACING + SQUAD_GAP);
        const D3DXVECTOR3 eye(across * 0.5f, 1400.0f, -900.0f);
        const D3DXVECTOR3 at(across * 0.5f, 0.0f, 700.0f);
        const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
        D3DXMATRIX view;
        D3DXMATRIX projection;
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, 0.9f, float(WIDTH) / float(HEIGHT), 10.0f, 6000.0f);
        d3d->SetTransform(D3DTS_VIEW, &view);
        d3d->SetTransform(D3DTS_PROJECTION, &projection);
        D3DLIGHT9 light = {};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {0.9f, 0.85f, 0.8f, 1.0f};
        light.Direction = {-0.4f, -0.7f, 0.6f};
        d3d->SetLight(0, &light);
        d3d->LightEnable(0, TRUE);
        d3d->SetRenderState(D3DRS_AMBIENT, 0xFF606060);
    }

    // Each squad a block of ranks, the sides facing each other across a gap; the odd ranks walk,
    // every rank a frame ahead of the one before it.
    void PlaceMen()
    {
        ++mTick;
        const u32 rows = MEN / COLUMNS;
        for (u32 s = 0; s < mSquads.size(); ++s)
        {
            CVSquad* squad = mSquads[s];
            const u32 side = s / SQUADS_A_SIDE;
            const u32 place = s % SQUADS_A_SIDE;
            const float left = float(place % SQUAD_COLUMNS) * (COLUMNS * SPACING + SQUAD_GAP);
            const float front = float(place / SQUAD_COLUMNS) * (rows * SPACING + SQUAD_GAP);
            const float depth = side == 0 ? -front : SIDE_GAP + front;
            for (u32 i = 0; i < MEN; ++i)
            {
                const u32 rank = i / COLUMNS;
                const u32 slot = rank % 2;
                squad->mPositions[i * 3] = left + SPACING * float(i % COLUMNS);
                squad->mPositions[i * 3 + 1] = 0.0f;
                squad->mPositions[i * 3 + 2] =
                    side == 0 ? depth - SPACING * float(rank) : depth + SPACING * float(rank);
                squad->mFacings[i] = side == 0 ? 0.0f : 180.0f;
                squad->mStates[i] = s8(slot + 1);
                squad->mFrames[i] = (mTick + rank) % squad->mAnimFrames[slot];
            }
        }
    }

    std::unique_ptr<CBenchGLWindow> mWindow;
    std::unique_ptr<BenchDevice> mNullDevice;
    CVDevice* mDevice = nullptr;
    test::TArmedSoldier mSoldier;
    std::vector<CVSquad*> mSquads;
    u32 mTick = 0;
};

void BM_BattleSquadsFrame(benchmark::State& state)
{
    const bool gl = state.range(1) != 0;
    const auto unit = static_cast<squad_draw::eVectorUnit>(state.range(2));
    squad_draw::LimitVectorUnit(unit);
    if (squad_draw::VectorUnit() != unit)
    {
        squad_draw::LimitVectorUnit(squad_draw::eVectorUnitAVX512);
        state.SkipWithError("the processor lacks this vector unit");
        return;
    }
    CBattleSquads battle;
    if (const char* missing = battle.Open(state.range(0) != 0, gl, u32(state.range(3))))
    {
        state.SkipWithError(missing);
        return;
    }
    battle.Frame(); // programs compiled, textures uploaded
    if (gl)
    {
        InstallGLCallTimer();
    }
    const u64 calls = GLCallCount();
    const u64 driver = GLCallNanoseconds();
    const u64 driverThread = GLCallThreadNanoseconds();
    const u64 allocated = battle.AllocatedBufferBytes();
    battle.mPresentNanoseconds = 0;
    battle.mOurNanoseconds = 0;
    battle.mOurThreadNanoseconds = 0;
    for (auto _ : state)
    {
        battle.Frame();
    }
    const double men = double(state.iterations()) * TOTAL_MEN;
    if (gl)
    {
        RemoveGLCallCounter();
        const double inDriver = double(GLCallNanoseconds() - driver + battle.mPresentNanoseconds);
        state.counters["driver_ns_per_man"] = inDriver / men;
        state.counters["driver_cpu_ns_per_man"] =
            double(GLCallThreadNanoseconds() - driverThread) / men;
        state.counters["gl_calls_per_man"] = double(GLCallCount() - calls) / men;
        state.counters["buffer_bytes_allocated_per_frame"] =
            double(battle.AllocatedBufferBytes() - allocated) / double(state.iterations());
    }
    state.counters["our_ns_per_man"] = double(battle.mOurNanoseconds) / men;
    state.counters["our_cpu_ns_per_man"] = double(battle.mOurThreadNanoseconds) / men;
    state.counters["body_vertices_per_man"] = double(battle.BodyVertices());
    state.counters["poses_per_frame"] = double(gRenderStats[eRenderStatPoses]);
    state.counters["culled_triangles_per_man"] =
        double(gRenderStats[eRenderStatCulledTriangles]) / TOTAL_MEN;
    state.SetItemsProcessed(int64_t(state.iterations()) * TOTAL_MEN);
    squad_draw::LimitVectorUnit(squad_draw::eVectorUnitAVX512);
}

// Arguments: the squad effect, the GL adapter (else the null adapter, where no driver runs and
// the whole frame is our side), the widest vector unit the men are placed with (0 SSE2, 1
// AVX, 2 AVX-512; a unit the processor lacks is skipped) and the soldier's level of detail (0
// the nearest model with the full technique, 1 to 3 the farther ones with the "Low" technique,
// the far weapon and shield from 2 on). The camera stands 1,400 to 2,500 units from the men,
// where the battle view draws them at its coarsest level, so level 3 is what a battle seen this
// way costs.
BENCHMARK(BM_BattleSquadsFrame)
    ->ArgNames({"effect", "gl", "unit", "level"})
    ->Args({1, 1, 2, 0})
    ->Args({0, 1, 2, 0})
    ->Args({1, 0, 2, 0})
    ->Args({0, 0, 2, 0})
    ->Args({1, 0, 1, 0})
    ->Args({1, 0, 0, 0})
    ->Args({1, 1, 2, 1})
    ->Args({1, 0, 2, 1})
    ->Args({1, 1, 2, 2})
    ->Args({1, 1, 2, 3})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
} // namespace
