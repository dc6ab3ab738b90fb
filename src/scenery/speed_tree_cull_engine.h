// CSpeedTreeCullEngine: which trees of the battle are drawn, and how. The forest's instances are
// sorted into a grid of cells over the ground; each cull tests the cells under the view's
// rectangle against the frustum as spheres, then, in cells near enough for geometry, each tree;
// near trees get their levels of detail from their distance; every visible cell keeps a vertex
// buffer of the billboards its trees show (a far cell's written once and kept while it stays in
// view). Buffers of cells that leave the view go to a free list, most recently freed first.
//
// The geometry passes walk the visible trees model by model: set the current model and the
// visible-cell position to -1, call NextCellWithModel once, then NextInstance until none.
//
// With a sight target set, a tree whose crown crosses the line from the eye to it is left out:
// an orbiting camera low among trees would otherwise look at leaves, not at what it centres on.
//
// Every cull also writes one buffer of the billboards of the trees drawn with geometry, at full
// strength: the projected-shadow pass flattens those onto the ground in place of the trees'
// leaves and branches, whose hundreds of overlapping cards a tree cost the shadow texture many
// times the fragments of its one silhouette.
#pragma once

#include "scenery/idv_geometry_buffer.h"
#include "scenery/speed_tree_wrapper.h"

#include <map>

constexpr s32 CULLED_VISIBLE = 0;
constexpr s32 CULLED_COMPLETE = 2;
constexpr s32 CULL_DISTANCE_FAR = 0;
constexpr s32 CULL_DISTANCE_NEAR = 1;

extern u8 gTreesDrawAll;
extern u8 gBattleNoShaders;

struct SCullCell
{
    s32 mRow = -1;
    s32 mCol = -1;
    float mBounds[6];
    float mCentre[3];
    float mRadius;
    s32 m_eCullStatus = CULLED_COMPLETE;
    s32 mDistanceClass = CULL_DISTANCE_NEAR;
    TreeVector<STreeInstance*> mInstances;
    TreeVector<s32> mFirstInstance;
    s32 mBillboardCount = 0;
    CIdvRenderBuffer* mRenderBuffer = nullptr;

    SCullCell();
};

class CSpeedTreeCullEngine
{
public:
    CSpeedTreeCullEngine();
    ~CSpeedTreeCullEngine();
    CSpeedTreeCullEngine(const CSpeedTreeCullEngine&) = delete;
    CSpeedTreeCullEngine& operator=(const CSpeedTreeCullEngine&) = delete;

    bool Build(STreeInstance* instances, s32 count, s32 rows, s32 cols, s32 models,
               const float* box);
    void Clear();
    void SetCamera(const float* position, const float* view, const float* projection);
    void SetSightTarget(const float* point);
    void ClearSightTarget();
    void Cull();
    bool IsInstanceCulled(const STreeInstance& instance) const;

    bool NextCellWithModel();
    STreeInstance* NextInstance();
    CIdvRenderBuffer* NextRenderBuffer();

    SCullCell* m_pCells = nullptr;
    s32 m_nNumCellRows = -1;
    s32 m_nNumCellCols = -1;
    s32 m_nNumCells = -1;
    TreeVector<SCullCell*> mVisibleCells;
    float mBounds[6];
    s32 mModelCount = -1;
    s32 mCurrentModel = -1;
    s32 mInstancePosition = 0;
    s32 mVisiblePosition = 0;
    float mFrustumMargin = 0.0f;
    float mAspect = 4.0f / 3.0f;
    float mFieldOfView = 40.0f;
    float mNear = 1.0f;
    float mFar = 1000.0f;
    float mLodNear = 300.0f;
    float mLodFar = 1000.0f;
    float mCameraPosition[3] = {};
    float mSightTarget[3] = {};
    u8 mHasSightTarget = 0;
    float mRight[3] = {};
    float mUp[3] = {};
    float mForward[3] = {};
    float mPlanes[6][4] = {};
    float mFrustumRect[6] = {};
    float mFrustumPoints[5][3] = {};
    // The render buffers in use, by buffer, with the cell that holds each.
    std::map<CIdvRenderBuffer*, SCullCell*, std::less<CIdvRenderBuffer*>,
             CSpeedTreeStlAllocator<std::pair<CIdvRenderBuffer* const, SCullCell*>>>
        mRenderBuffersInUse;
    TreeVector<CIdvRenderBuffer*> mFreeRenderBuffers;
    s32 mLargestCell = 0;
    float* mBillboardScratch = nullptr;
    // The billboards of the visible trees drawn with geometry (made by Build, room for every
    // instance), and how many the last cull wrote.
    CIdvRenderBuffer* mShadowBillboards = nullptr;
    s32 mShadowBillboardCount = 0;
    // The triangles of as many billboards, each of its six corners (made by Build).
    IDirect3DIndexBuffer9* mBillboardTriangles = nullptr;
    // Counts the culls: what the passes draw changes only with one.
    u32 mCullCount = 0;

private:
    SCullCell& CellAt(s32 row, s32 col);
    void CellOf(float x, float z, s32* row, s32* col) const;
    bool SphereOutside(const float* centre, float radius) const;
    bool SphereHidesSightTarget(const float* centre, float radius) const;
    void ComputeLods(SCullCell* cell);
    void SortVisibleCellsNearFirst();
    void RefreshRenderBuffers();
    void FillBillboards(SCullCell* cell, bool nearCell);
    void FillShadowBillboards();
    CIdvRenderBuffer* MakeBillboardBuffer(s32 billboards) const;
    void MakeBillboardTriangles(s32 billboards);
    void ReleaseCells();
};
