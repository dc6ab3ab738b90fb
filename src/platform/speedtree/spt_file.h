// The ".spt" species file of the tree runtime: our own text description of one kind of tree,
// from which the tree generator (tree_builder.cpp) grows its trunk, branches, fronds, leaves and
// billboard. docs/trees.md says how to write one.
//
// The file is lines of "KEY value ..." under "[SECTION]" headers; '#' starts a comment. Species
// files come from modders as well as from the bundled data, so the reader takes nothing on
// trust: the file's size, its line length, every number and every texture name is bounded, a
// key it does not know or a value out of range refuses the whole file with the file name, line
// and reason, and the product limits keep any accepted file within a fixed number of vertices.
#pragma once

#include <cstddef>
#include <string>

// Limits of a species file.
constexpr size_t SPT_MAX_FILE_BYTES = 64 * 1024;
constexpr size_t SPT_MAX_LINE = 255;
constexpr size_t SPT_MAX_TEXTURE_NAME = 63;
constexpr int SPT_MAX_LEAF_CARDS = 4;
constexpr int SPT_MAX_LODS = 4;
constexpr int SPT_MAX_BRANCH_LEVELS = 2;
constexpr int SPT_MAX_BRANCHES = 48;
constexpr int SPT_MAX_CHILDREN = 12;
constexpr int SPT_MAX_LEAVES_PER_TIP = 32;
constexpr int SPT_MAX_BILLBOARD_IMAGES = 16;
constexpr int SPT_MAX_SIDES = 16;
constexpr int SPT_MAX_SEGMENTS = 16;
// Whole-tree limits, checked on the products of the counts.
constexpr int SPT_MAX_TIPS = 256;
constexpr int SPT_MAX_TREE_LEAVES = 4096;
constexpr int SPT_LIGHT_SCALARS = 8;

// The branch texture layers a species may name, in the runtime's layer order.
enum eSptBranchLayer
{
    eSptBranchDiffuse = 0,
    eSptBranchDetail = 1,
    eSptBranchNormal = 2,
    eSptBranchLayers = 3,
};

// A rectangle of a texture atlas, in texture coordinates with t rising from the image's bottom.
struct TSptRegion
{
    float u0 = 0.0f;
    float v0 = 0.0f;
    float u1 = 1.0f;
    float v1 = 1.0f;
};

struct TSptColour
{
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
};

struct TSptDescription
{
    // [TREE]
    int seed = 0;
    float size = 400.0f; // height in world units
    float sizeVariance = 0.0f;
    // [TRUNK]
    float trunkRadius = 12.0f;
    float trunkTaper = 0.4f; // top radius over base radius
    int trunkSides = 8;
    int trunkSegments = 6;
    float trunkBend = 0.1f;   // sideways wander, a fraction of the height
    float crownStart = 0.35f; // height fraction where the branches begin
    float barkRepeat = 3.0f;  // bark texture repeats along the trunk
    // [BRANCHES]
    int branchLevels = 2;
    int branchCount = 12;
    int childCount = 4;
    float branchLength = 0.45f; // longest first-level branch, a fraction of the height
    float childLength = 0.45f;  // a fraction of the parent branch
    float branchAngle = 60.0f;  // degrees from the vertical
    float childAngle = 45.0f;   // degrees from the parent
    float droop = 0.1f;         // downward bend of a branch, a fraction of its length
    float conical = 0.0f;       // 0: round crown, 1: branches shorten toward the top
    float branchRadius = 0.35f; // first-level radius over the trunk's at the same height
    int branchSides = 5;
    // [FRONDS]
    int frondLevel = 0;      // branch level that carries fronds, 0 for none
    float frondWidth = 0.3f; // a fraction of the branch length
    TSptRegion frondRegion;
    // [LEAVES]
    int leavesPerTip = 0;
    float leafSize = 60.0f;
    float leafAspect = 1.0f; // height over width
    float leafSpread = 40.0f;
    int leafCardCount = 0;
    TSptRegion leafRegions[SPT_MAX_LEAF_CARDS];
    int leafMesh = 0; // 1: the leaves are folded meshes, not camera-facing cards
    float rockScale = 1.0f;
    float rustleScale = 1.0f;
    // [LOD]
    int branchLods = 3;
    int frondLods = 2;
    int leafLods = 3;
    // [BILLBOARD]
    int billboardImages = 8;
    TSptRegion billboardRegion;
    int billboardAlpha = 84;
    // [MATERIAL]
    TSptColour branchDiffuse;
    TSptColour branchAmbient;
    TSptColour frondDiffuse;
    TSptColour frondAmbient;
    TSptColour leafDiffuse;
    TSptColour leafAmbient;
    float shininess = 5.0f;
    float lightScalars[SPT_LIGHT_SCALARS] = {1, 1, 1, 1, 0.5f, 1, 1, 0.5f};
    float leafLightingAdjust = 0.5f;
    // [TEXTURES]: file names without folders
    std::string branchTextures[eSptBranchLayers];
    std::string compositeDiffuse;
    std::string compositeNormal;
    std::string billboardDiffuse;
    std::string billboardNormal;
    std::string selfShadow;
};

// Reads a species file's text; false with the reason (naming the file and line) in *error.
bool ReadSptText(const char* text, size_t length, const char* fileName, TSptDescription* out,
                 std::string* error);
// Reads a species file from a game path; false with the reason in *error.
bool ReadSptFile(const char* path, TSptDescription* out, std::string* error);
