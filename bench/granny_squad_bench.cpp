// Posing and skinning the men of one squad on the processor, as the squad renderer does each
// frame: 80 soldiers, each posed at his own time of his animation (through control slots, so
// no control is made or freed while animations switch) and written into a pose buffer. Also
// with a blend of two animations per man, and at the farther levels' allowed error of 20. The
// counter "per_man" is the processor time of one man.
#include "engine/granny_mesh.h"
#include "engine/texture_cache.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
constexpr int SQUAD_MEN = 80;
constexpr float FRAME_SECONDS = 1.0f / 30.0f;
constexpr float FARTHER_LEVEL_ERROR = 20.0f;

class CSquadMesh
{
public:
    CSquadMesh()
    {
        InitVoxtar();
        const std::string file = std::string(VANDRE_DATA_DIR) + "/data/battle/units/SOLDIER_0.gr2";
        mMesh = new GrannyMesh(file.c_str(), true, true, true);
        mMesh->InitAnimationSlots();
        mPose.resize(static_cast<size_t>(mMesh->mDrawVertexCount) * mMesh->mVertexDwords);
    }
    ~CSquadMesh()
    {
        delete mMesh;
        PurgeTextures(PURGE_ALL_TEXTURES);
        ShutdownVoxtar();
    }

    GrannyMesh* mMesh;
    std::vector<float> mPose;
};

void PoseSquad(benchmark::State& state, float blend, float allowedError)
{
    CSquadMesh squad;
    gAnimationLODError = allowedError;
    const u32 animations = squad.mMesh->mAnimationCount;
    int frame = 0;
    for (auto _ : state)
    {
        for (int man = 0; man < SQUAD_MEN; ++man)
        {
            const u32 animation = static_cast<u32>(man) % animations;
            const float time = static_cast<float>(frame + man * 7) * FRAME_SECONDS;
            squad.mMesh->DeformToBuffer(time, squad.mPose.data(), animation, blend, time * 0.5f,
                                        (animation + 1) % animations);
        }
        benchmark::DoNotOptimize(squad.mPose.data());
        ++frame;
    }
    gAnimationLODError = 0.0f;
    state.counters["per_man"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * SQUAD_MEN,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SquadPosedAndSkinned(benchmark::State& state)
{
    PoseSquad(state, 0.0f, 0.0f);
}
BENCHMARK(BM_SquadPosedAndSkinned)->Unit(benchmark::kMicrosecond);

void BM_SquadBlendedAndSkinned(benchmark::State& state)
{
    PoseSquad(state, 0.5f, 0.0f);
}
BENCHMARK(BM_SquadBlendedAndSkinned)->Unit(benchmark::kMicrosecond);

void BM_SquadAtTheFartherLevelsError(benchmark::State& state)
{
    PoseSquad(state, 0.0f, FARTHER_LEVEL_ERROR);
}
BENCHMARK(BM_SquadAtTheFartherLevelsError)->Unit(benchmark::kMicrosecond);
} // namespace
