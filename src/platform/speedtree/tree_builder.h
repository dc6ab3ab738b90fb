// The tree generator behind CSpeedTreeRT::Compute: grows one tree of a species description and
// a seed into the runtime's geometry record and bounding box. The same description, seed and
// size always give the same tree, bit for bit: it draws only from its own generator.
#pragma once

#include "platform/speedtree/speedtree_rt.h"
#include "platform/speedtree/spt_file.h"

struct TTreeBuildParams
{
    u32 seed = 0;
    float height = 0.0f; // the tree's height in world units
    int numWindMatrices = 1;
    bool flipTexCoords = false;
};

// Fills every part of the geometry and the box (min x, y, z, max x, y, z).
void BuildTree(const TSptDescription& tree, const TTreeBuildParams& params,
               SSpeedTreeGeometry* geometry, float* box);
