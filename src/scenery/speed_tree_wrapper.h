// CSpeedTreeWrapper: one loaded tree model. It loads and computes one species file through the
// tree runtime, copies the model's branch, frond, leaf-card and leaf-mesh geometry into the
// forest's four shared geometry buffers, records in SDrawData where each level of detail of
// each part lies in them, builds the billboard vertex template and the 360-degree billboard
// image coordinates, and loads its branch textures through the engine's texture cache.
//
// STreeInstance is the forest's record of one placed tree; the cull engine fills its culled flag
// and, through STreeInstance::SetLod, its levels of detail.
#pragma once

#include "platform/speedtree/speedtree_rt.h"
#include "scenery/idv_effect.h"
#include "scenery/idv_geometry_buffer.h"

#include <string>

class CSpeedWind;
struct TAlphaImage;
class CSpeedTreeWrapper;

// Floats of one billboard vertex and vertices of one billboard: the two ends of each of its three
// rows (its image's outline), drawn as the four triangles between the rows.
constexpr int BILLBOARD_VERTEX_FLOATS = 15;
constexpr int BILLBOARD_VERTICES = 6;
constexpr int BILLBOARD_TRIANGLES = 4;
constexpr u16 BILLBOARD_TRIANGLE_CORNERS[3 * BILLBOARD_TRIANGLES] = {0, 1, 3, 0, 3, 2,
                                                                     2, 3, 5, 2, 5, 4};
// The branch vertex is 76 bytes, the frond vertex 48, the leaf-card 60 and the leaf-mesh 84.
constexpr int BRANCH_VERTEX_SIZE = 76;
constexpr int FROND_VERTEX_SIZE = 48;
constexpr int LEAF_CARD_VERTEX_SIZE = 60;
constexpr int LEAF_MESH_VERTEX_SIZE = 84;
constexpr int BILLBOARD_VERTEX_SIZE = 60;

struct STreeMaterial
{
    float mAmbient[4] = {1, 1, 1, 1};
    float mDiffuse[4] = {1, 1, 1, 1};
    float mSpecular[4] = {1, 1, 1, 1};
    float mEmissive[4] = {1, 1, 1, 1};
    float mPower = 5.0f;
};

struct STreeInstance
{
    CSpeedTreeWrapper* mModel = nullptr;
    float mPosition[3] = {};
    float mCullCentreHeight = 0.0f;
    float mRotation = 0.0f;
    float mRotationTrig[4] = {0.0f, 1.0f, 0.0f, 0.0f}; // sine, cosine, minus sine, 0
    float mScale = 1.0f;
    float mWindMatrixOffset = 0.0f;
    u8 mCulled = 0;
    // The level-of-detail block that SetLod writes.
    float mLodValue = 1.0f;
    s8 mBranchLod = 0;
    float mBranchAlpha = 84.0f;
    s8 mFrondLod = 0;
    float mFrondAlpha = 84.0f;
    s8 mLeafLods[2] = {0, -1};
    float mLeafAlphas[2] = {84.0f, 84.0f};
    u8 mBillboard = 0;
    float mBillboardFade = 0.0f;

    void SetLod(float lod);
};

struct SDrawData
{
    SDrawData() = default;
    ~SDrawData();
    SDrawData(const SDrawData&) = delete;
    SDrawData& operator=(const SDrawData&) = delete;

    s32 mBranchVertexBase = -1;
    // Each level's strip of the runtime is drawn as the triangle list of its triangles without
    // the degenerate ones that join its tubes: the start and length of that list.
    s32* m_pBranchIndexDataStart = nullptr;
    s32* m_pBranchStripLengths = nullptr;
    s32 mFrondVertexBase = -1;
    s32* m_pFrondIndexDataStart = nullptr;
    s32* m_pFrondStripLengths = nullptr;
    s32 mLeafLodCount = 0;
    s32* m_pLeafCardVertexDataStart = nullptr;
    s32* m_pLeafCardVertexDataLengths = nullptr;
    s32 mLeafMeshVertexBase = -1;
    s32* m_pLeafMeshIndexDataStart = nullptr;
    s32* m_pLeafMeshTriListLengths = nullptr;
    float* m_pTexCoords360 = nullptr;
    s32 mNum360Images = 0;
    float mBoundingRadius = 0.0f;
    s32 mBranchLodCount = 0;
    s32 mFrondLodCount = 0;
};

class CSpeedTreeWrapper : public CSpeedTreeRT
{
public:
    CSpeedTreeWrapper();
    ~CSpeedTreeWrapper() override;
    static void* operator new(size_t size) { return TreeAlloc(size); }
    static void operator delete(void* block, size_t size) { TreeFree(block, size); }

    // "" on success, else the error text.
    std::string LoadTree(const char* fileName, s32 windMatrices, u32 seed, float size,
                         float sizeVariance);
    void SetupBranchGeometry(CIdvImmediateModeBuffer* buffer, const CSpeedWind& wind);
    void SetupFrondGeometry(CIdvImmediateModeBuffer* buffer, const CSpeedWind& wind);
    // The cards are drawn over the square of each that its alpha can keep, in the leaf atlas's
    // alpha (whole when there is none).
    void SetupLeafGeometry(CIdvImmediateModeBuffer* buffer, const CSpeedWind& wind,
                           const TAlphaImage* leafAlpha = nullptr);
    void SetupLeafMeshGeometry(CIdvImmediateModeBuffer* buffer, const CSpeedWind& wind);
    void SetupBillboardGeometry(s32 firstImage);

    std::string mFileName;
    CIdvTexture mBranchTextures[SPEEDTREE_TEXTURE_LAYERS];
    STreeMaterial mBranchMaterial;
    STreeMaterial mFrondMaterial;
    STreeMaterial mLeafMaterial;
    float mLightScalars[SPEEDTREE_LIGHT_SCALARS] = {1, 1, 1, 1, 0.5f, 1, 1, 0.5f};
    SDrawData mDrawData;
    float mBillboardTemplate[BILLBOARD_VERTICES][BILLBOARD_VERTEX_FLOATS] = {};
    u8 mHasBranches = 0;
    u8 mHasFronds = 0;
    u8 mHasLeafCards = 0;
    u8 mHasLeafMeshes = 0;
    u8 mBranchSelfShadow = 1;
    u8 mFrondSelfShadow = 1;
    float mLeafAngleScalars[2] = {1.0f, 1.0f};
    s32 m_nModelIndex = -1;

private:
    void ComputeBoundingRadius();
    void CopyMaterials();
    void LoadBranchTextures();
    void SetupIndexedPart(CIdvImmediateModeBuffer* buffer, const CSpeedWind& wind, bool branches);
};

// The tree effect bends each vertex by each of this many wind matrices and keeps the one its
// packed value and its tree's offset choose (cheaper for the software rasteriser than looking a
// matrix up by a number per vertex); a wind of more matrices sways the trees on its first ones.
constexpr s32 TREE_SWAY_MATRICES = 4;
// The wind matrices the trees sway on for a wind of that many.
s32 TreeSwayMatrices(s32 numWindMatrices);
// The two packed wind values of a vertex for a wind of that many matrices: the matrix index
// (below the count) plus the weight (0 to 1) x 0.98. A wind without matrices packs no wind.
float PackWindValue(u8 matrixIndex, float weight, s32 numWindMatrices);
// The triangles of a strip (each a triple of indices plus the base, wound as the strip draws
// it) appended to a triangle list, without those that have two equal corners: the degenerate
// triangles that join a strip's pieces cover no pixel, but each costs the software rasteriser
// as much set-up as a real one.
void AppendStripTriangles(const TreeVector<s32>& strip, s32 base, TreeVector<s32>* list);
// The leaf-angle index of leaf i: i modulo the count, 0 for a wind without leaf angles.
s32 LeafAngleIndex(s32 leaf, s32 numLeafAngles);
