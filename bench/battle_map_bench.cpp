// Height queries and vertical ground rays on the largest bundled battle map: its height cache
// from the assembled data folder and its GROUND mesh as the generator makes it. The rays are
// timed through the map's cell index and, for comparison, by trying every ground triangle the
// way an unindexed search would; the whole height-cache rebuild is timed too.
#include "battle/battle_map.h"
#include "battle/ground_triangles.h"
#include "battle_maps.h"
#include "map_landscapes.h"
#include "scenery/lighting.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int POINT_COUNT = 4096;

// The largest bundled map by area.
const TMapRecipe& LargestRecipe()
{
    const TMapRecipe* largest = &gMapRecipes[0];
    for (int i = 1; i < gMapRecipeCount; ++i)
    {
        if (gMapRecipes[i].width * gMapRecipes[i].height > largest->width * largest->height)
        {
            largest = &gMapRecipes[i];
        }
    }
    return *largest;
}

// The map with its height cache and ground mesh, made once for every benchmark.
class CBenchMap
{
public:
    CBenchMap()
    {
        const TMapRecipe& recipe = LargestRecipe();
        const std::filesystem::path old = std::filesystem::current_path();
        std::filesystem::current_path(VANDRE_DATA_DIR);
        snprintf(mMap.mName, sizeof(mMap.mName), "%s", recipe.name);
        mMap.LoadHeightCache();
        const std::string environment = std::string("data\\battle\\maps\\") + recipe.name + ".txt";
        const CLighting lighting(environment.c_str());
        const std::unique_ptr<CLandscape> land =
            recipe.make(recipe.width, recipe.height, recipe.seed);
        const TMeshData mesh = MakeGroundMesh(*land, lighting);
        mMap.BuildGroundMesh(uint32_t(mesh.positions.size() / 3), mesh.positions.data(),
                             mesh.diffuse.data(), uint32_t(mesh.indices.size()),
                             mesh.indices.data());
        std::filesystem::current_path(old);
        gBattleMap = &mMap;
        // Points spread over the whole map, in squares.
        uint32_t seed = 12345;
        for (int i = 0; i < POINT_COUNT; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            const float sx = float(seed >> 8) / 16777216.0f * float(mMap.mWidth);
            seed = seed * 1664525u + 1013904223u;
            const float sy = float(seed >> 8) / 16777216.0f * float(mMap.mHeight);
            mPoints.push_back({sx, sy});
        }
    }
    ~CBenchMap() { mMap.Free(); }

    CBattleMap mMap;
    std::vector<std::pair<float, float>> mPoints;
};

CBenchMap& BenchMap()
{
    static CBenchMap map;
    return map;
}

// Runs the query at every point of the map and counts the points.
template <typename TQuery> void RunQuery(benchmark::State& state, TQuery query)
{
    CBenchMap& bench = BenchMap();
    for (auto _ : state)
    {
        float sum = 0;
        for (const auto& [sx, sy] : bench.mPoints)
        {
            sum += query(bench.mMap, sx, sy);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * POINT_COUNT);
}

void BM_GetSquareHeight(benchmark::State& state)
{
    RunQuery(state,
             [](CBattleMap& map, float sx, float sy) { return map.GetSquareHeight(sx, sy); });
}
BENCHMARK(BM_GetSquareHeight);

void BM_GetHeightAtWorldPoint(benchmark::State& state)
{
    RunQuery(state, [](CBattleMap&, float sx, float sy)
             { return CBattleMap::GetHeight(sx * MAP_SQUARE_SIZE, -sy * MAP_SQUARE_SIZE); });
}
BENCHMARK(BM_GetHeightAtWorldPoint);

void BM_GetSquareColour(benchmark::State& state)
{
    RunQuery(state,
             [](CBattleMap& map, float sx, float sy)
             {
                 u32 colour = 0;
                 map.GetSquareColour(sx, sy, &colour);
                 return float(colour & 0xFF);
             });
}
BENCHMARK(BM_GetSquareColour);

void BM_CastGroundRay(benchmark::State& state)
{
    RunQuery(state,
             [](CBattleMap& map, float sx, float sy)
             {
                 u32 colour = 0;
                 return map.CastGroundRay(sx * MAP_SQUARE_SIZE, -sy * MAP_SQUARE_SIZE, &colour);
             });
}
BENCHMARK(BM_CastGroundRay);

// The same rays by trying every triangle in index order, with the bound test first.
void BM_VerticalRayEveryTriangle(benchmark::State& state)
{
    CBenchMap& bench = BenchMap();
    const TGroundTriangles ground = bench.mMap.GroundTriangles();
    const int rays = 64;
    for (auto _ : state)
    {
        int hits = 0;
        for (int i = 0; i < rays; ++i)
        {
            const float x = bench.mPoints[i].first * MAP_SQUARE_SIZE;
            const float z = -bench.mPoints[i].second * MAP_SQUARE_SIZE;
            const D3DXVECTOR3 origin(x, GROUND_RAY_START_HEIGHT, z);
            const D3DXVECTOR3 down(0, -1, 0);
            for (u32 face = 0; face < ground.faceCount; ++face)
            {
                const D3DXVECTOR3 p0 = GroundCorner(ground, face, 0);
                const D3DXVECTOR3 p1 = GroundCorner(ground, face, 1);
                const D3DXVECTOR3 p2 = GroundCorner(ground, face, 2);
                if ((p0.x > x && p1.x > x && p2.x > x) || (p0.x < x && p1.x < x && p2.x < x) ||
                    (p0.z > z && p1.z > z && p2.z > z) || (p0.z < z && p1.z < z && p2.z < z))
                {
                    continue;
                }
                if (D3DXIntersectTri(&p0, &p1, &p2, &origin, &down, nullptr, nullptr, nullptr))
                {
                    ++hits;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * rays);
}
BENCHMARK(BM_VerticalRayEveryTriangle);

// The whole height cache of the map cast again: (W + 1) x (H + 1) rays.
void BM_BuildHeightCache(benchmark::State& state)
{
    CBenchMap& bench = BenchMap();
    for (auto _ : state)
    {
        bench.mMap.BuildHeightCache();
        benchmark::DoNotOptimize(bench.mMap.mHeights[0]);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(bench.mMap.mWidth + 1) *
                            (bench.mMap.mHeight + 1));
}
BENCHMARK(BM_BuildHeightCache)->Unit(benchmark::kMillisecond);
} // namespace
