// Building the cell grid, the frustum, culling and the billboard buffers.
#include "scenery/speed_tree_cull_engine.h"

#include "kernel/report.h"
#include "scenery/speed_tree_forest.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

// Sorts tree instances into a grid of ground cells and decides, cull by cull, which are drawn as
// geometry and which as billboards. Build makes the grid and the shared buffers, SetCamera derives
// the view's ground rectangle and planes, and Cull uses both, so they run in that order. Cull
// marks the visible cells, sets each near tree's culled flag and level of detail, sorts the cells,
// then fills the billboard buffers from those results. NextCellWithModel and NextInstance
// afterwards walk the list Cull left. One scratch array serves all the billboard writes, so each
// batch is uploaded before the next is written.
u8 gTreesDrawAll = 0;
u8 gBattleNoShaders = 0;

namespace
{
constexpr float PI = 3.14159265f;
constexpr float CULL_RADIUS_SCALE = 1.1f;
// A cell without trees has no heights to grow from, so Build gives it this range; its centre then
// lies at 49.5 and its radius stays finite.
constexpr float EMPTY_CELL_LOW = -1.0f;
constexpr float EMPTY_CELL_HIGH = 100.0f;

constexpr s32 BILLBOARD_FLOATS = BILLBOARD_VERTICES * BILLBOARD_VERTEX_FLOATS;

float Distance(const float* a, const float* b)
{
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    return IdvApproxSqrt(dx * dx + dy * dy + dz * dz);
}

// Boxes hold the three low coordinates, then the three high ones. Starting from an empty box, the
// first point sets both ends.
void GrowBox(float* box, const float* point)
{
    for (int i = 0; i < 3; ++i)
    {
        box[i] = std::min(box[i], point[i]);
        box[3 + i] = std::max(box[3 + i], point[i]);
    }
}
} // namespace

// The box starts empty so that it can be grown point by point; centre and radius hold FLT_MAX
// until Build computes them.
SCullCell::SCullCell()
{
    IdvSetEmptyBox(mBounds);
    mCentre[0] = mCentre[1] = mCentre[2] = FLT_MAX;
    mRadius = FLT_MAX;
}

// The bounds start empty because Build grows them tree by tree when its caller gives no box.
CSpeedTreeCullEngine::CSpeedTreeCullEngine()
{
    IdvSetEmptyBox(mBounds);
}

CSpeedTreeCullEngine::~CSpeedTreeCullEngine()
{
    Clear();
}

// Cells are stored row by row: with 10 columns, row 2 and column 3 give cell 23.
SCullCell& CSpeedTreeCullEngine::CellAt(s32 row, s32 col)
{
    VASSERT(m_pCells);
    VASSERT(row < m_nNumCellRows);
    VASSERT(col < m_nNumCellCols);
    const s32 index = row * m_nNumCellCols + col;
    VASSERT(index < m_nNumCells);
    return m_pCells[index];
}

// Maps a ground point to its cell, clamping points outside the bounds to the border cells. Cull
// relies on this, since the view's rectangle often reaches past the grid. A side of no width gives
// row or column 0.
void CSpeedTreeCullEngine::CellOf(float x, float z, s32* row, s32* col) const
{
    const float width = mBounds[3] - mBounds[0];
    const float depth = mBounds[5] - mBounds[2];
    // The far edge needs its own case: with 10 columns, 0.25 gives column 2, but 1.0 would give
    // column 10, one past the last, and is turned into 9.
    const float u = width > 0.0f ? std::clamp((x - mBounds[0]) / width, 0.0f, 1.0f) : 0.0f;
    const float v = depth > 0.0f ? std::clamp((z - mBounds[2]) / depth, 0.0f, 1.0f) : 0.0f;
    *col = u < 1.0f ? static_cast<s32>(m_nNumCellCols * u) : m_nNumCellCols - 1;
    *row = v < 1.0f ? static_cast<s32>(m_nNumCellRows * v) : m_nNumCellRows - 1;
}

// Makes the grid over the caller's instances. The cells keep pointers into that array, so it must
// stay in place for as long as the grid is used. Arguments that are refused leave an earlier grid
// untouched, because the test comes before the release.
bool CSpeedTreeCullEngine::Build(STreeInstance* instances, s32 count, s32 rows, s32 cols,
                                 s32 models, const float* box)
{
    if (rows <= 1 || cols <= 1 || count <= 0 || models <= 0 || instances == nullptr)
    {
        return false;
    }
    // The old cells must go before the counts change, since ReleaseCells destroys and frees them
    // by the old m_nNumCells.
    ReleaseCells();
    m_nNumCellRows = rows;
    m_nNumCellCols = cols;
    m_nNumCells = rows * cols;
    mModelCount = models;
    // The memory comes raw from the tree allocator, so each cell is constructed in place here and
    // destroyed by hand in ReleaseCells.
    m_pCells = static_cast<SCullCell*>(TreeAlloc(sizeof(SCullCell) * m_nNumCells));
    for (s32 i = 0; i < m_nNumCells; ++i)
    {
        new (&m_pCells[i]) SCullCell();
    }
    if (!IdvIsBoxUnset(box))
    {
        memcpy(mBounds, box, sizeof(mBounds));
    }
    else
    {
        for (s32 i = 0; i < count; ++i)
        {
            float modelBox[6];
            instances[i].mModel->GetBoundingBox(modelBox);
            const float* p = instances[i].mPosition;
            const float low[3] = {p[0] + modelBox[0], p[1] + modelBox[1], p[2] + modelBox[2]};
            const float high[3] = {p[0] + modelBox[3], p[1] + modelBox[4], p[2] + modelBox[5]};
            GrowBox(mBounds, low);
            GrowBox(mBounds, high);
        }
    }
    const float width = mBounds[3] - mBounds[0];
    const float depth = mBounds[5] - mBounds[2];
    for (s32 r = 0; r < rows; ++r)
    {
        for (s32 c = 0; c < cols; ++c)
        {
            SCullCell& cell = CellAt(r, c);
            cell.mRow = r;
            cell.mCol = c;
            // Only the ground sides are set; the heights stay empty until trees grow them. With a
            // width of 1000 and 10 columns, column 3 runs from 300 to 400 past the low edge.
            cell.mBounds[0] = mBounds[0] + c * width / cols;
            cell.mBounds[3] = cell.mBounds[0] + width / cols;
            cell.mBounds[2] = mBounds[2] + r * depth / rows;
            cell.mBounds[5] = cell.mBounds[2] + depth / rows;
        }
    }
    for (s32 i = 0; i < count; ++i)
    {
        STreeInstance& instance = instances[i];
        s32 row = 0;
        s32 col = 0;
        // A tree belongs to the one cell its position falls in, however far its crown reaches over
        // the border.
        CellOf(instance.mPosition[0], instance.mPosition[2], &row, &col);
        SCullCell& cell = CellAt(row, col);
        cell.mInstances.push_back(&instance);
        float modelBox[6];
        instance.mModel->GetBoundingBox(modelBox);
        const float s = instance.mScale;
        // The larger of the two sides is taken for both directions: a model box from -2 to 5 at
        // scale 1.5 reaches 7.5 each way.
        const float reachX = std::max(fabsf(modelBox[0]), fabsf(modelBox[3])) * s;
        const float reachZ = std::max(fabsf(modelBox[2]), fabsf(modelBox[5])) * s;
        const float* p = instance.mPosition;
        const float low[3] = {p[0] - reachX, p[1] + modelBox[1] * s, p[2] - reachZ};
        const float high[3] = {p[0] + reachX, p[1] + modelBox[4] * s, p[2] + reachZ};
        // Growing the cell by its trees makes neighbouring boxes overlap, but keeps an overhanging
        // crown inside the sphere that stands for its cell in the cull.
        GrowBox(cell.mBounds, low);
        GrowBox(cell.mBounds, high);
        // The margin lets cells be visited whose trees reach into the view from outside the
        // frustum's rectangle: the largest horizontal reach of any tree.
        mFrustumMargin = std::max(mFrustumMargin, IdvApproxSqrt(reachX * reachX + reachZ * reachZ));
    }
    mLargestCell = 0;
    for (s32 i = 0; i < m_nNumCells; ++i)
    {
        SCullCell& cell = m_pCells[i];
        cell.mFirstInstance.assign(models, -1);
        // Ordering by address restores the order of the caller's array. The walk by model needs
        // each model's trees side by side in a cell, which holds when that array is grouped by
        // model.
        std::sort(cell.mInstances.begin(), cell.mInstances.end());
        s32 previous = -1;
        for (s32 k = 0; k < static_cast<s32>(cell.mInstances.size()); ++k)
        {
            const s32 model = cell.mInstances[k]->mModel->m_nModelIndex;
            // Only the start of a run is recorded: models 0, 0, 2, 2, 2 give starts 0 for model 0
            // and 2 for model 2, while model 1 keeps -1, meaning none in this cell.
            if (model != previous && model >= 0 && model < models)
            {
                cell.mFirstInstance[model] = k;
            }
            previous = model;
        }
        if (cell.mInstances.empty())
        {
            cell.mBounds[1] = EMPTY_CELL_LOW;
            cell.mBounds[4] = EMPTY_CELL_HIGH;
        }
        cell.mCentre[0] = (cell.mBounds[0] + cell.mBounds[3]) * 0.5f;
        cell.mCentre[1] = (cell.mBounds[1] + cell.mBounds[4]) * 0.5f;
        cell.mCentre[2] = (cell.mBounds[2] + cell.mBounds[5]) * 0.5f;
        // The distance from the centre to the high corner is half the box's diagonal, so the
        // sphere encloses the whole box, with a tenth to spare.
        cell.mRadius = Distance(cell.mCentre, cell.mBounds + 3) * CULL_RADIUS_SCALE;
        // Render buffers pass from cell to cell, so each is made large enough for the fullest one.
        mLargestCell = std::max(mLargestCell, static_cast<s32>(cell.mInstances.size()));
    }
    // Room for every instance at once, which FillShadowBillboards may need and which covers any
    // single cell too.
    mBillboardScratch = TreeArrayNew<float>(count * BILLBOARD_FLOATS);
    mShadowBillboards = MakeBillboardBuffer(count);
    mShadowBillboardCount = 0;
    MakeBillboardTriangles(count);
    return true;
}

// Frees what Build and the culls made. A render buffer is either in the map or on the free list,
// not both, so each is deleted once; the cells only borrow theirs.
void CSpeedTreeCullEngine::ReleaseCells()
{
    for (auto& entry : mRenderBuffersInUse)
    {
        delete entry.first;
    }
    mRenderBuffersInUse.clear();
    for (CIdvRenderBuffer* buffer : mFreeRenderBuffers)
    {
        delete buffer;
    }
    mFreeRenderBuffers.clear();
    if (m_pCells != nullptr)
    {
        for (s32 i = 0; i < m_nNumCells; ++i)
        {
            m_pCells[i].~SCullCell();
        }
        TreeFree(m_pCells, sizeof(SCullCell) * m_nNumCells);
        m_pCells = nullptr;
    }
    TreeArrayDelete(mBillboardScratch);
    delete mShadowBillboards;
    mShadowBillboards = nullptr;
    mShadowBillboardCount = 0;
    if (mBillboardTriangles != nullptr)
    {
        mBillboardTriangles->Release();
        mBillboardTriangles = nullptr;
    }
    mVisibleCells.clear();
}

void CSpeedTreeCullEngine::Clear()
{
    // This must precede the reset of the counts, which ReleaseCells still needs to destroy the
    // cells and to give their size to TreeFree.
    ReleaseCells();
    m_nNumCellRows = m_nNumCellCols = m_nNumCells = -1;
    mModelCount = -1;
    mCurrentModel = -1;
    mInstancePosition = 0;
    mVisiblePosition = 0;
    mFrustumMargin = 0.0f;
}

// Derives everything Cull tests against. The field of view, aspect, far distance and frustum
// margin are read here, so a change to any of them takes effect only at the next call.
void CSpeedTreeCullEngine::SetCamera(const float* position, const float* view,
                                     const float* projection)
{
    memcpy(mCameraPosition, position, sizeof(mCameraPosition));
    const float(*v)[4] = reinterpret_cast<const float(*)[4]>(view);
    for (int i = 0; i < 3; ++i)
    {
        // The camera's axes in the world are the columns of the view matrix's rotation. The third
        // points back towards the viewer, which is why the far centre below is found by
        // subtracting it.
        mRight[i] = v[i][0];
        mUp[i] = v[i][1];
        mForward[i] = v[i][2];
    }
    float farCentre[3];
    for (int i = 0; i < 3; ++i)
    {
        farCentre[i] = position[i] - mForward[i] * mFar;
    }
    // The field of view is the full vertical angle in degrees, so dividing by 360 halves it as
    // well as converting it. At 40 degrees and a far distance of 1000, the half height is tan 20 x
    // 1000, about 364.
    const float h = tanf(mFieldOfView * PI / 360.0f) * mFar;
    const float w = tanf(mAspect * mFieldOfView * PI / 360.0f) * mFar;
    static const float SIGNS[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    // The eye and the four far corners span the whole view pyramid, so the box around them covers
    // all the ground the view can reach.
    memcpy(mFrustumPoints[0], position, sizeof(float) * 3);
    for (int p = 0; p < 4; ++p)
    {
        for (int i = 0; i < 3; ++i)
        {
            mFrustumPoints[p + 1][i] =
                farCentre[i] + mRight[i] * w * SIGNS[p][0] + mUp[i] * h * SIGNS[p][1];
        }
    }
    IdvSetEmptyBox(mFrustumRect);
    for (const float* point : mFrustumPoints)
    {
        GrowBox(mFrustumRect, point);
    }
    // Only the ground sides are widened; Cull looks up cells by x and z and does not use the
    // heights.
    mFrustumRect[0] -= mFrustumMargin;
    mFrustumRect[2] -= mFrustumMargin;
    mFrustumRect[3] += mFrustumMargin;
    mFrustumRect[5] += mFrustumMargin;
    CIdvMatrix viewMatrix;
    CIdvMatrix projectionMatrix;
    memcpy(viewMatrix.m, view, sizeof(viewMatrix.m));
    memcpy(projectionMatrix.m, projection, sizeof(projectionMatrix.m));
    const CIdvMatrix m = CIdvMatrix::Multiply(viewMatrix, projectionMatrix);
    // Column c4 +/- c3, c4 -/+ c1, c4 +/- c2: near, far, right, left, bottom, top.
    static const int COLUMNS[6] = {2, 2, 0, 0, 1, 1};
    static const float SIDES[6] = {1, -1, -1, 1, 1, -1};
    for (int p = 0; p < 6; ++p)
    {
        float length = 0.0f;
        for (int i = 0; i < 4; ++i)
        {
            // Points are row vectors here, so clip coordinates come from the matrix's columns, and
            // a plane is the fourth column plus or minus another. The result is positive on the
            // inner side.
            mPlanes[p][i] = m.m[i][3] + SIDES[p] * m.m[i][COLUMNS[p]];
        }
        length = sqrtf(mPlanes[p][0] * mPlanes[p][0] + mPlanes[p][1] * mPlanes[p][1] +
                       mPlanes[p][2] * mPlanes[p][2]);
        // Dividing by the normal's length turns the plane's value into a distance in world units,
        // which SphereOutside compares with a radius.
        if (length > 0.0f)
        {
            for (float& value : mPlanes[p])
            {
                value /= length;
            }
        }
    }
}

// A sphere is outside once it lies wholly behind one plane: with radius 10, a distance of -12 is
// outside and -8 is not. One near a corner of the frustum may pass without being in view, which
// costs drawing but loses no tree.
bool CSpeedTreeCullEngine::SphereOutside(const float* centre, float radius) const
{
    for (const float* plane : mPlanes)
    {
        if (plane[0] * centre[0] + plane[1] * centre[1] + plane[2] * centre[2] + plane[3] < -radius)
        {
            return true;
        }
    }
    return false;
}

// The point is copied, so a moving target has to be set again before each cull.
void CSpeedTreeCullEngine::SetSightTarget(const float* point)
{
    memcpy(mSightTarget, point, sizeof(mSightTarget));
    mHasSightTarget = 1;
}

void CSpeedTreeCullEngine::ClearSightTarget()
{
    mHasSightTarget = 0;
}

// Whether the sphere comes nearer the segment from the eye to the sight target than its radius.
bool CSpeedTreeCullEngine::SphereHidesSightTarget(const float* centre, float radius) const
{
    if (!mHasSightTarget)
    {
        return false;
    }
    float line[3];
    float toCentre[3];
    float length = 0.0f;
    float along = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        line[i] = mSightTarget[i] - mCameraPosition[i];
        toCentre[i] = centre[i] - mCameraPosition[i];
        // Both sums stay squared or unnormalised, so no square root is needed: their quotient is
        // the fraction of the way along the line.
        length += line[i] * line[i];
        along += line[i] * toCentre[i];
    }
    // Clamping keeps the nearest point on the segment, so a tree behind the eye or beyond the
    // target is measured to that end. When eye and target coincide, the test is whether the eye
    // itself is in the sphere.
    const float t = length > 0.0f ? std::clamp(along / length, 0.0f, 1.0f) : 0.0f;
    float distance = 0.0f;
    // For a line of 100 along x and a centre at 40 along and 3 aside, t is 0.4 and the squared
    // distance 9; a radius of 5, squared 25, hides the target.
    for (int i = 0; i < 3; ++i)
    {
        const float d = toCentre[i] - t * line[i];
        distance += d * d;
    }
    return distance < radius * radius;
}

bool CSpeedTreeCullEngine::IsInstanceCulled(const STreeInstance& instance) const
{
    // Drawing all trees overrides the sight target as well as the frustum.
    if (gTreesDrawAll)
    {
        return false;
    }
    const float centre[3] = {instance.mPosition[0], instance.mCullCentreHeight,
                             instance.mPosition[2]};
    const float radius = instance.mModel->mDrawData.mBoundingRadius * instance.mScale;
    // The frustum test gets the margin so that trees are not dropped at the edge of the view; the
    // sight test uses the plain radius, so fewer trees are removed from the middle of it.
    return SphereOutside(centre, radius * CULL_RADIUS_SCALE) ||
           SphereHidesSightTarget(centre, radius);
}

// Sets each tree's culled flag and level of detail. Cull calls it for near cells only, so trees in
// far cells keep values from an earlier cull; the geometry walk and the shadow billboards
// therefore skip far cells.
void CSpeedTreeCullEngine::ComputeLods(SCullCell* cell)
{
    VASSERT(cell->m_eCullStatus != CULLED_COMPLETE);
    for (STreeInstance* instance : cell->mInstances)
    {
        instance->mCulled = IsInstanceCulled(*instance) ? 1 : 0;
        float lod = 0.0f;
        if (!gBattleNoShaders)
        {
            const float d = Distance(mCameraPosition, instance->mPosition);
            const float range = mLodFar - mLodNear;
            // Falls from 1 at the near distance to 0 at the far one: with 300 and 1000, a tree at
            // 650 gets 0.5. When the two distances leave no range, it becomes a step at the near
            // distance.
            lod = range > 0.0f ? 1.0f - (d - mLodNear) / range : (d < mLodNear ? 1.0f : 0.0f);
            lod = std::clamp(lod, 0.0f, 1.0f);
        }
        instance->SetLod(lod);
    }
}

void CSpeedTreeCullEngine::Cull()
{
    if (m_pCells == nullptr)
    {
        return;
    }
    ++mCullCount;
    for (s32 i = 0; i < m_nNumCells; ++i)
    {
        // Every cell starts as out of view and only those that pass are marked visible.
        // RefreshRenderBuffers reads the status of cells seen in earlier culls, so none may keep
        // an old mark.
        m_pCells[i].m_eCullStatus = CULLED_COMPLETE;
    }
    mVisibleCells.clear();
    s32 rowLow = 0;
    s32 colLow = 0;
    s32 rowHigh = 0;
    s32 colHigh = 0;
    CellOf(mFrustumRect[0], mFrustumRect[2], &rowLow, &colLow);
    CellOf(mFrustumRect[3], mFrustumRect[5], &rowHigh, &colHigh);
    for (s32 r = rowLow; r <= rowHigh; ++r)
    {
        for (s32 c = colLow; c <= colHigh; ++c)
        {
            SCullCell& cell = CellAt(r, c);
            // The stored radius already has its margin, so the sphere tested is about 1.21 times
            // half the box's diagonal.
            if (!gTreesDrawAll && SphereOutside(cell.mCentre, cell.mRadius * CULL_RADIUS_SCALE))
            {
                continue;
            }
            cell.m_eCullStatus = CULLED_VISIBLE;
            // The nearest point of the sphere decides: at distance 1050 with radius 60, the cell
            // begins at 990 and is near for a far distance of 1000, so trees on its near side
            // still get geometry.
            const float d = Distance(mCameraPosition, cell.mCentre);
            cell.mDistanceClass =
                d - cell.mRadius < mLodFar ? CULL_DISTANCE_NEAR : CULL_DISTANCE_FAR;
            if (cell.mDistanceClass == CULL_DISTANCE_NEAR)
            {
                ComputeLods(&cell);
            }
            mVisibleCells.push_back(&cell);
        }
    }
    // The lists and buffers follow the loop because they need the finished visible list and the
    // flags ComputeLods set.
    SortVisibleCellsNearFirst();
    RefreshRenderBuffers();
    FillShadowBillboards();
}

// The geometry passes walk the visible cells in this order: nearest first, the depth test turns
// away the leaves and branches behind a nearer crown before they are shaded. The trees are
// alpha-tested without blending, so the order leaves the picture as it is.
void CSpeedTreeCullEngine::SortVisibleCellsNearFirst()
{
    const float* eye = mCameraPosition;
    // The stable sort keeps cells at equal distances in grid order, so their order is the same
    // from one cull to the next.
    std::stable_sort(mVisibleCells.begin(), mVisibleCells.end(),
                     [eye](const SCullCell* a, const SCullCell* b)
                     { return Distance(eye, a->mCentre) < Distance(eye, b->mCentre); });
}

void CSpeedTreeCullEngine::RefreshRenderBuffers()
{
    // Buffers are taken back before any are handed out, so cells coming into view can reuse those
    // of cells that just left it.
    for (auto entry = mRenderBuffersInUse.begin(); entry != mRenderBuffersInUse.end();)
    {
        if (entry->second->m_eCullStatus == CULLED_COMPLETE)
        {
            entry->second->mRenderBuffer = nullptr;
            entry->second->mBillboardCount = 0;
            mFreeRenderBuffers.insert(mFreeRenderBuffers.begin(), entry->first);
            entry = mRenderBuffersInUse.erase(entry);
        }
        else
        {
            ++entry;
        }
    }
    for (SCullCell* cell : mVisibleCells)
    {
        if (cell->mInstances.empty())
        {
            continue;
        }
        const bool nearCell = cell->mDistanceClass == CULL_DISTANCE_NEAR;
        // A far cell's billboards do not depend on the camera, so a buffer it already holds is
        // left alone. A near cell is written again at each cull, as its trees' fades and culled
        // flags change.
        if (!nearCell && cell->mRenderBuffer != nullptr)
        {
            continue;
        }
        if (cell->mRenderBuffer == nullptr)
        {
            cell->mRenderBuffer = NextRenderBuffer();
            mRenderBuffersInUse[cell->mRenderBuffer] = cell;
        }
        FillBillboards(cell, nearCell);
    }
}

namespace
{
// Writes an instance's billboard (its model's six vertices placed at the tree) at out.
void WriteBillboard(const STreeInstance& instance, float fade, float* out)
{
    // The template is copied whole first, then the fields that differ from tree to tree are
    // written over it. All the vertices get the same position, so what tells the corners apart
    // must come from the template.
    memcpy(out, instance.mModel->mBillboardTemplate, sizeof(float) * BILLBOARD_FLOATS);
    for (s32 v = 0; v < BILLBOARD_VERTICES; ++v)
    {
        float* vertex = out + v * BILLBOARD_VERTEX_FLOATS;
        vertex[0] = instance.mPosition[0];
        vertex[1] = instance.mPosition[1];
        vertex[2] = instance.mPosition[2];
        vertex[6] = instance.mRotation;
        vertex[7] = fade;
        vertex[8] = instance.mScale;
    }
}
} // namespace

// Fills the cell's buffer, which must already be assigned. A near cell writes only trees that show
// a billboard and are not culled, each at its own fade. A far cell writes every tree at full
// strength without testing it, since the buffer outlives this camera position.
void CSpeedTreeCullEngine::FillBillboards(SCullCell* cell, bool nearCell)
{
    s32 written = 0;
    for (STreeInstance* instance : cell->mInstances)
    {
        float fade = 1.0f;
        if (nearCell)
        {
            if (!instance->mBillboard)
            {
                continue;
            }
            instance->mCulled = IsInstanceCulled(*instance) ? 1 : 0;
            if (instance->mCulled)
            {
                continue;
            }
            fade = instance->mBillboardFade;
        }
        // Skipped trees leave no gaps: the slot is counted by trees written, so the count alone
        // tells how much of the buffer to draw.
        WriteBillboard(*instance, fade, mBillboardScratch + written * BILLBOARD_FLOATS);
        ++written;
    }
    cell->mBillboardCount = written;
    cell->mRenderBuffer->Upload(mBillboardScratch, written * BILLBOARD_VERTICES, 0);
}

// The trees the geometry passes draw: in a near cell, not culled, not wholly a billboard.
void CSpeedTreeCullEngine::FillShadowBillboards()
{
    s32 written = 0;
    for (const SCullCell* cell : mVisibleCells)
    {
        if (cell->mDistanceClass != CULL_DISTANCE_NEAR)
        {
            continue;
        }
        for (const STreeInstance* instance : cell->mInstances)
        {
            if (!instance->mCulled && instance->mLodValue != 0.0f)
            {
                // The fade is fixed at 1, so a tree halfway between geometry and billboard still
                // casts its whole shadow.
                WriteBillboard(*instance, 1.0f, mBillboardScratch + written * BILLBOARD_FLOATS);
                ++written;
            }
        }
    }
    mShadowBillboardCount = written;
    mShadowBillboards->Upload(mBillboardScratch, written * BILLBOARD_VERTICES, 0);
}

// Makes a buffer with room for the given number of billboards, at least one so that its size is
// not zero. The caller owns it: a cell's buffer goes into the map in use, the shadow one is kept
// by Build.
CIdvRenderBuffer* CSpeedTreeCullEngine::MakeBillboardBuffer(s32 billboards) const
{
    CIdvRenderBuffer* buffer = new CIdvRenderBuffer();
    buffer->m_nMaxCoordSize = 4;
    buffer->mLayerSizes[0] = 4;
    buffer->mLayerSizes[1] = 4;
    buffer->mLayerSizes[2] = 3;
    buffer->mVertexCount = std::max(1, billboards) * BILLBOARD_VERTICES;
    buffer->CreateVertexBuffer();
    return buffer;
}

// One index buffer serves every billboard buffer, because the pattern for the first billboards is
// the same however many follow. Without a device it stays null and Build still succeeds.
void CSpeedTreeCullEngine::MakeBillboardTriangles(s32 billboards)
{
    IDirect3DDevice9* device = IdvGetDevice();
    const s32 indices = std::max(1, billboards) * 3 * BILLBOARD_TRIANGLES;
    // The width follows the number of vertices, not of indices, since it is vertex numbers that
    // must fit into 16 bits.
    const bool wide = std::max(1, billboards) * BILLBOARD_VERTICES > MAX_SHORT_INDEXED_VERTICES;
    const UINT size = static_cast<UINT>(indices) * (wide ? 4 : 2);
    void* locked = nullptr;
    if (device == nullptr ||
        FAILED(device->CreateIndexBuffer(size, 0, wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                         D3DPOOL_MANAGED, &mBillboardTriangles, nullptr)) ||
        FAILED(mBillboardTriangles->Lock(0, 0, &locked, 0)))
    {
        return;
    }
    for (s32 i = 0; i < indices; ++i)
    {
        const s32 per = 3 * BILLBOARD_TRIANGLES;
        // The quotient picks the billboard and the remainder its corner: at six vertices each, the
        // second billboard's corners are counted from vertex 6.
        const u32 index =
            static_cast<u32>((i / per) * BILLBOARD_VERTICES + BILLBOARD_TRIANGLE_CORNERS[i % per]);
        if (wide)
        {
            static_cast<u32*>(locked)[i] = index;
        }
        else
        {
            static_cast<u16*>(locked)[i] = static_cast<u16>(index);
        }
    }
    mBillboardTriangles->Unlock();
}

// Takes from the front of the free list, where RefreshRenderBuffers puts what it frees, and makes
// a new buffer only when the list is empty.
CIdvRenderBuffer* CSpeedTreeCullEngine::NextRenderBuffer()
{
    if (!mFreeRenderBuffers.empty())
    {
        CIdvRenderBuffer* buffer = mFreeRenderBuffers.front();
        mFreeRenderBuffers.erase(mFreeRenderBuffers.begin());
        return buffer;
    }
    return MakeBillboardBuffer(mLargestCell);
}

// Moves to the next near cell that holds the current model and places the walk at its first such
// tree. The position is advanced before it is tested, so a walk starts from -1, and at the end it
// rests past the list.
bool CSpeedTreeCullEngine::NextCellWithModel()
{
    while (++mVisiblePosition < static_cast<s32>(mVisibleCells.size()))
    {
        const SCullCell* cell = mVisibleCells[mVisiblePosition];
        if (cell->mDistanceClass == CULL_DISTANCE_NEAR && mCurrentModel >= 0 &&
            mCurrentModel < static_cast<s32>(cell->mFirstInstance.size()) &&
            cell->mFirstInstance[mCurrentModel] != -1)
        {
            mInstancePosition = cell->mFirstInstance[mCurrentModel];
            return true;
        }
    }
    return false;
}

// Returns the current model's next tree that is neither culled nor without geometry, going on to
// further cells as each run ends. A cull rebuilds the visible list, so a walk must not continue
// across one.
STreeInstance* CSpeedTreeCullEngine::NextInstance()
{
    while (mVisiblePosition >= 0 && mVisiblePosition < static_cast<s32>(mVisibleCells.size()))
    {
        SCullCell* cell = mVisibleCells[mVisiblePosition];
        while (mInstancePosition < static_cast<s32>(cell->mInstances.size()))
        {
            STreeInstance* instance = cell->mInstances[mInstancePosition];
            // Trees of one model lie together, so the first tree of another model ends this cell's
            // run.
            if (instance->mModel->m_nModelIndex != mCurrentModel)
            {
                break;
            }
            // The position moves on before the tree is returned, so the next call resumes after
            // it.
            ++mInstancePosition;
            if (!instance->mCulled && instance->mLodValue != 0.0f)
            {
                return instance;
            }
        }
        if (!NextCellWithModel())
        {
            return nullptr;
        }
    }
    return nullptr;
}
