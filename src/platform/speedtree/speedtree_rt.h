// The tree runtime: one CSpeedTreeRT per tree model, with the calls the tree layer makes of it
// (src/scenery/speed_tree_*.h). It stands in for a closed tree-model runtime and is our own: a
// model is a species file (spt_file.h) from which Compute grows the tree with the generator of
// tree_builder.cpp, deterministically for the file and the seed, and hands out its geometry by
// part, its bounding box, materials, texture names and levels of detail.
//
// Every allocation of the runtime, and of the tree layer's lists, goes through the allocator the
// layer installs (CSpeedTreeRT::SetAllocator); the runtime keeps the count of bytes outstanding.
// Texture coordinates are generated with t rising from the image's bottom; with the static flip
// on, Compute negates t, which under wrapped addressing reads the image top row first.
#pragma once

#include "platform/types.h"

#include <cstddef>
#include <limits>
#include <new>
#include <string>
#include <vector>

struct TSptDescription;

// The layer's allocator, installed before anything else of the tree layer runs.
class CSpeedTreeAllocator
{
public:
    virtual ~CSpeedTreeAllocator() = default;
    virtual void* Alloc(size_t size, size_t alignment) = 0;
    virtual void Free(void* block) = 0;
};

// Memory of the runtime through the installed allocator (malloc and free without one); a
// failure raises std::bad_alloc. The byte count rises and falls with the sizes given.
void* SpeedTreeAlloc(size_t size);
void SpeedTreeFree(void* block, size_t size);
// The bytes allocated through SpeedTreeAlloc and not yet freed.
s64 SpeedTreeAllocatedBytes();
void SpeedTreeCountBytes(s64 delta);

// A standard allocator over SpeedTreeAlloc, for the runtime's and the layer's lists.
template <typename T> struct CSpeedTreeStlAllocator
{
    typedef T value_type;
    CSpeedTreeStlAllocator() = default;
    template <typename U> CSpeedTreeStlAllocator(const CSpeedTreeStlAllocator<U>&) {}
    T* allocate(size_t n)
    {
        if (n > std::numeric_limits<size_t>::max() / sizeof(T))
        {
            throw std::bad_alloc();
        }
        return static_cast<T*>(SpeedTreeAlloc(n * sizeof(T)));
    }
    void deallocate(T* block, size_t n) { SpeedTreeFree(block, n * sizeof(T)); }
    template <typename U> bool operator==(const CSpeedTreeStlAllocator<U>&) const { return true; }
    template <typename U> bool operator!=(const CSpeedTreeStlAllocator<U>&) const { return false; }
};
template <typename T> using TreeVector = std::vector<T, CSpeedTreeStlAllocator<T>>;

// Geometry parts of GetGeometry's mask.
constexpr int SpeedTree_BranchGeometry = 1;
constexpr int SpeedTree_FrondGeometry = 2;
constexpr int SpeedTree_LeafGeometry = 4;
constexpr int SpeedTree_BillboardGeometry = 8;
constexpr int SpeedTree_AllGeometry = 15;

// The runtime's texture layers of the branches, as it names them.
constexpr int SPEEDTREE_TEXTURE_LAYERS = 8;
const char* SpeedTreeLayerName(int layer);

// The runtime's bounds.
constexpr int SPEEDTREE_MATERIAL_FLOATS = 13;
constexpr int SPEEDTREE_LIGHT_SCALARS = 8;
// The wind matrices a tree's vertices refer to, at most.
constexpr int SPEEDTREE_MAX_WIND_MATRICES = 16;

struct SSpeedTreeGeometry
{
    // Branches or fronds: per level of detail a list of strips over one vertex list.
    struct SIndexed
    {
        int mNumLods = 0;
        TreeVector<TreeVector<TreeVector<s32>>> mStrips; // [lod][strip][index]
        int mVertexCount = 0;
        TreeVector<float> mCoords;         // 3 a vertex
        TreeVector<float> mNormals;        // 3 a vertex
        TreeVector<float> mWindWeights[2]; // 1 a vertex each
        TreeVector<u8> mWindMatrixIndices[2];
        TreeVector<float> mTexCoords;        // diffuse s, t
        TreeVector<float> mSelfShadowCoords; // s, t; empty when the part has none
    };
    struct SCard
    {
        float mWidth = 0.0f;
        float mHeight = 0.0f;
        float mPivot[2] = {0.5f, 0.5f};
        float mAngleOffsets[2] = {0.0f, 0.0f}; // degrees
        float mTexCoords[8] = {};              // s, t of corners 0 to 3
        // The optional mesh: a card with one is a mesh leaf.
        int mMeshVertexCount = 0;
        TreeVector<float> mMeshCoords;    // 3 a vertex
        TreeVector<float> mMeshTexCoords; // 2 a vertex
        TreeVector<float> mMeshNormals;   // 3 a vertex
        TreeVector<s32> mMeshIndices;
    };
    struct SLeafLod
    {
        int mLeafCount = 0;
        float mLeafAngleScalars[2] = {1.0f, 1.0f};
        TreeVector<u8> mCardIndices;
        TreeVector<float> mCentres;   // 3 a leaf
        TreeVector<float> mScalars;   // 1 a leaf
        TreeVector<float> mNormals;   // 12 a leaf: one per corner
        TreeVector<float> mBinormals; // 12 a leaf: the second frame vector per corner
        TreeVector<float> mTangents;  // 12 a leaf: the third frame vector per corner
        TreeVector<float> mWindWeights[2];
        TreeVector<u8> mWindMatrixIndices[2];
        TreeVector<SCard> mCards;
    };
    struct SBillboard
    {
        float mWidth = 0.0f;
        float mHeight = 0.0f;
        int mNumImages = 0;
        TreeVector<float> mTexCoords;  // 8 an image: s, t of corners 0 to 3
        float mAlphaTestValue = 84.0f; // 0 to 255
    };

    SIndexed mBranches;
    SIndexed mFronds;
    TreeVector<SLeafLod> mLeaves;
    SBillboard mBillboard;
};

// Names of the textures a model draws with, per layer.
struct SSpeedTreeMapBank
{
    std::string mBranchMaps[SPEEDTREE_TEXTURE_LAYERS];
    std::string mCompositeMaps[SPEEDTREE_TEXTURE_LAYERS];
    std::string mBillboardMaps[SPEEDTREE_TEXTURE_LAYERS];
    std::string mSelfShadowMap;
};

// The level-of-detail answer for one LOD value.
struct SSpeedTreeLodValues
{
    int mBranchLod = 0;
    float mBranchAlphaTestValue = 84.0f;
    int mFrondLod = 0;
    float mFrondAlphaTestValue = 84.0f;
    int mLeafLods[2] = {0, -1};
    float mLeafAlphaTestValues[2] = {84.0f, 84.0f};
    float mBillboardFadeOut = 0.0f; // 0: no billboard, 1: the billboard alone
};

// LOD values below this fade the billboard in over the geometry.
constexpr float SPEEDTREE_BILLBOARD_FADE_RANGE = 0.25f;

class CSpeedTreeRT
{
public:
    CSpeedTreeRT();
    virtual ~CSpeedTreeRT();
    CSpeedTreeRT(const CSpeedTreeRT&) = delete;
    CSpeedTreeRT& operator=(const CSpeedTreeRT&) = delete;

    static void SetAllocator(CSpeedTreeAllocator* allocator);
    static CSpeedTreeAllocator* GetAllocator();
    static void SetTextureFlip(bool flip);
    static bool GetTextureFlip();
    // The last error of any model's load or compute.
    static const char* GetCurrentError();

    void SetNumWindMatrices(int count);
    bool LoadTree(const char* fileName);
    // The description of a loaded tree (tests, tools).
    const TSptDescription* GetDescription() const { return mDescription; }
    void SetBranchLightingMethod(int method) { mLightingMethods[0] = method; }
    void SetLeafLightingMethod(int method) { mLightingMethods[1] = method; }
    void SetFrondLightingMethod(int method) { mLightingMethods[2] = method; }
    void SetBranchWindMethod(int method) { mWindMethods[0] = method; }
    void SetLeafWindMethod(int method) { mWindMethods[1] = method; }
    void SetFrondWindMethod(int method) { mWindMethods[2] = method; }
    // Overrides the file's size and variance; negative values keep the file's.
    void SetTreeSize(float size, float variance);
    // Grows the tree from the description and the seed; false when nothing is loaded.
    bool Compute(const float* transform, u32 seed, bool compositeStrips);

    void GetBoundingBox(float* box) const; // min x, y, z, max x, y, z
    void SetDropToBillboard(bool on) { mDropToBillboard = on; }
    static void SetDropToBillboards(bool on) { mDropToBillboards = on; }
    void GetBranchMaterial(float* material) const;
    void GetFrondMaterial(float* material) const;
    void GetLeafMaterial(float* material) const;
    void GetLightShaderScalars(float* scalars) const;
    void GetMapBank(SSpeedTreeMapBank* bank) const;
    int GetNumBranchLodLevels() const;
    int GetNumFrondLodLevels() const;
    int GetNumLeafLodLevels() const;
    float GetLeafLightingAdjustment() const;
    // Copies the parts of the mask into the record, the billboard as the current LOD shows it.
    void GetGeometry(SSpeedTreeGeometry* geometry, int mask) const;

    void SetLodLevel(float lod) { mLod = lod; }
    float GetLodLevel() const { return mLod; }
    // Refreshes the billboard's fade from the current LOD.
    void UpdateBillboardGeometry(SSpeedTreeGeometry* geometry) const;
    void GetLodValues(float lod, SSpeedTreeLodValues* values) const;

    void DeleteBranchGeometry();
    void DeleteFrondGeometry();
    void DeleteLeafGeometry();
    void DeleteTransientData();

    // The camera every model shares, in the layer's frame.
    static void SetCamera(const float* position, const float* direction);
    static void GetCamera(float* position, float* direction);
    // Azimuth and pitch of the camera direction, degrees.
    static void GetCameraAngles(float* azimuth, float* pitch);
    // Four normals, binormals and tangents (3 floats each) that light the billboards from the
    // current camera.
    static void GetBillboardVectors(float* normals, float* binormals, float* tangents);

private:
    TSptDescription* mDescription = nullptr;
    SSpeedTreeGeometry* mGeometry = nullptr;
    float mBox[6] = {};
    int mNumWindMatrices = 1;
    int mLightingMethods[3] = {};
    int mWindMethods[3] = {};
    float mSize = -1.0f;
    float mSizeVariance = -1.0f;
    float mLod = 1.0f;
    int mLodCounts[3] = {}; // branch, frond and leaf levels, kept past the geometry
    bool mDropToBillboard = false;
    static bool mDropToBillboards;
};
