// From the map's tree grids to the forest's trees.
#include "scenery/tree_placement.h"

#include "kernel/report.h"
#include "scenery/speed_tree_forest.h"

#include <algorithm>
#include <cstdlib>

namespace
{
constexpr float TWO_PI = 6.2831855f;
constexpr float NOISE_SCALE = 9.313225746e-10f;

// One input's term of the noise, in 32-bit arithmetic that wraps.
float NoiseTerm(s32 value)
{
    // The mixing stays in u32 because its products overflow 32 bits: unsigned arithmetic wraps,
    // where signed overflow would be undefined.
    const u32 v = static_cast<u32>(value);
    const u32 a = (v << 13) ^ v;
    // The mask clears the top bit, so t lies below 2^31 and the scale of 2^-30 brings it to 0 to
    // 2. For value 0, t is 1376312589 and the term about -0.28.
    const u32 t = (a * (a * a * 15731u + 789221u) - 771171059u) & 0x7FFFFFFFu;
    return 1.0f - static_cast<float>(t) * NOISE_SCALE;
}

s32 LoadedModels(const TTreeList& list)
{
    // Without a layer or forest the model count is 0, so each non-zero model byte is then out of
    // range and places no tree.
    const CSpeedTreeForest* forest = list.mLayer != nullptr ? list.mLayer->mForest : nullptr;
    return forest != nullptr ? static_cast<s32>(forest->mModels.size()) : 0;
}
} // namespace

float IntegerNoise(s32 column, s32 row, s32 seed)
{
    // The mean of three terms. The seed's term is the same for all cells, so changing a seed
    // shifts that property by one constant over the whole grid.
    return (NoiseTerm(column) + NoiseTerm(row) + NoiseTerm(seed)) * 0.33333334f;
}

// Works in two passes over the row-major grids: the first counts the usable cells to size the
// array, the second fills it. Both passes must accept the same cells, or the writes would not
// match the allocation.
void BuildTreeInstances(TTreeList* list, const u8* models, const u8* scales)
{
    const s32 n = LoadedModels(*list);
    const s32 columns = 2 * list->mWidth;
    const s32 rows = 2 * list->mHeight;
    s32 count = 0;
    for (s32 i = 0; i < columns * rows; ++i)
    {
        if (models[i] == 0)
        {
            continue;
        }
        if (models[i] <= n)
        {
            ++count;
        }
        else
        {
            LogWarning(" Out of range tree found in data");
        }
    }
    // At least one element is requested, so a grid without trees never asks for a block of size 0.
    list->mPlacements = static_cast<TTreePlacement*>(ReallocLocked(
        list->mPlacements, static_cast<u32>(std::max(count, 1)) * sizeof(TTreePlacement)));
    list->mCount = count;
    TTreePlacement* out = list->mPlacements;
    const s32 halfW = list->mWidth / 2;
    const s32 halfH = list->mHeight / 2;
    for (s32 r = 0; r < rows; ++r)
    {
        for (s32 c = 0; c < columns; ++c)
        {
            const u8 b = models[r * columns + c];
            if (b == 0 || b > n)
            {
                continue;
            }
            const u8 s = scales[r * columns + c];
            out->mRotation = IntegerNoise(c, r, TREE_ROTATION_SEED) * TWO_PI;
            // Scale byte 62 gives 2.0. Byte 0 means no scale was set, and the noise then picks one
            // between about 0.9 and 2.9.
            out->mScale =
                s != 0 ? s / TREE_SCALE_DIVISOR : IntegerNoise(c, r, TREE_SCALE_SEED) + 1.9f;
            out->mModel = b - 1;
            // Column W/2 lies at x = 0. With W = 128, column 70 gives 192 plus a jitter between -3
            // and 1.
            out->mX =
                TREE_CELL_SIZE * (c - halfW) + (IntegerNoise(c, r, TREE_X_SEED) - 0.5f) * 2.0f;
            // Rows run against z: with H = 128, row 60 gives 128 and row 68 gives -128, before the
            // jitter.
            out->mZ =
                TREE_CELL_SIZE * (halfH - r) - (IntegerNoise(c, r, TREE_Z_SEED) - 0.5f) * 2.0f;
            ++out;
        }
    }
    if (list->mLayer != nullptr && list->mLayer->mForest != nullptr)
    {
        list->mLayer->mForest->PlaceTrees(list->mPlacements, count);
    }
}

void WorldToTreeCell(float x, float z, const TTreeList& list, s32* column, s32* row)
{
    // Points far off the grid are brought within the integers first; they land on the edge.
    const float far = 1.0e8f;
    // Both the cast and the division truncate toward zero. With W = 128, x = 100 gives 3 + 64 =
    // column 67.
    const s32 c = static_cast<s32>(std::clamp(x, -far, far)) / TREE_CELL_SIZE + list.mWidth / 2;
    const s32 r = -(static_cast<s32>(std::clamp(z, -far, far)) / TREE_CELL_SIZE) + list.mHeight / 2;
    *column = std::clamp(c, 0, 2 * list.mWidth - 1);
    *row = std::clamp(r, 0, 2 * list.mHeight - 1);
}

void FreeTreeList(TTreeList* list)
{
    // Clearing the pointer and count lets the list be freed twice, since free accepts null.
    free(list->mPlacements);
    list->mPlacements = nullptr;
    list->mCount = 0;
}
