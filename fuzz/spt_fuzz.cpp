// Fuzzes the tree species reader and the wind file reader with arbitrary text: a species file is
// refused with a reason or read, and a species that is read is grown by the tree generator within
// its limits; a wind file is refused or read, and a read wind is advanced once.
#include "fuzz_support.h"
#include "platform/speedtree/speed_wind.h"
#include "platform/speedtree/spt_file.h"
#include "platform/speedtree/tree_builder.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
// The most vertices any accepted species may grow: a generous bound of the reader's limits.
constexpr size_t MAX_GROWN_FLOATS = 4u * 1024 * 1024;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    TSptDescription tree;
    std::string error;
    if (ReadSptText(text, size, "fuzz.spt", &tree, &error))
    {
        TTreeBuildParams params;
        params.seed = static_cast<u32>(size);
        params.height = tree.size;
        params.numWindMatrices = 4;
        params.flipTexCoords = true;
        SSpeedTreeGeometry geometry;
        float box[6];
        BuildTree(tree, params, &geometry, box);
        size_t floats = geometry.mBranches.mCoords.size() + geometry.mFronds.mCoords.size();
        for (const SSpeedTreeGeometry::SLeafLod& lod : geometry.mLeaves)
        {
            floats += lod.mCentres.size() * 4;
        }
        if (floats > MAX_GROWN_FLOATS || !std::isfinite(box[4]))
        {
            abort();
        }
    }
    else if (error.rfind("fuzz.spt(", 0) != 0)
    {
        abort();
    }
    CSpeedWind wind;
    if (wind.LoadText(text, size, &error))
    {
        wind.SetStrength(0.5f);
        wind.Advance(1.0f, true, false, nullptr);
        for (int i = 0; i < wind.GetNumWindMatrices(); ++i)
        {
            if (wind.GetWindMatrix(i) == nullptr)
            {
                abort();
            }
        }
    }
    return 0;
}
