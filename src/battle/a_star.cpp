// The open-list heap and the A* search over order tiles.
#include "battle/a_star.h"

#include "battle/battle_map.h"
#include "kernel/fast_math.h"
#include "kernel/report.h"

namespace
{
// The cost of entering a tile by its marks >> 6: a soft mark counts before a hard one.
constexpr s32 SOFT_ENTRY_COST = ASTAR_STEP_COST * ASTAR_SOFT_FACTOR;
constexpr s32 HARD_ENTRY_COST = ASTAR_STEP_COST * ASTAR_HARD_FACTOR;
// The index is the mark byte shifted right by 6: no mark costs 16, 0x40 costs 48, 0x80 costs
// 16000, and both marks together (index 3) cost 48 again.
constexpr s32 ENTRY_COSTS[4] = {ASTAR_STEP_COST, SOFT_ENTRY_COST, HARD_ENTRY_COST, SOFT_ENTRY_COST};
// FindPath tests a map byte directly against a step's bar and pairs the steps with its offsets by
// index, so neither the bits nor the order may change alone.
static_assert(GRID_STEPS[0].bar == ePassBlockUp && GRID_STEPS[1].bar == ePassBlockDown &&
                  GRID_STEPS[2].bar == ePassBlockRight && GRID_STEPS[3].bar == ePassBlockLeft,
              "the steps' bars are the passability bits");
static_assert(BLOCK_SOFT == 1 << 6 && BLOCK_HARD == 1 << 7, "the marks are the top two bits");
} // namespace

// Entry 0 is never used, which keeps the parent of i at i / 2 and its children at 2i and 2i + 1;
// hence one element more than sizeMax.
CHeap::CHeap(u32 sizeMax)
    : mA(new SAStarNode*[sizeMax + 1]), mKeys(new s32[sizeMax + 1]), mN(0), mSizeMax(sizeMax)
{
}

CHeap::~CHeap()
{
    delete[] mA;
    delete[] mKeys;
}

// Moves dearer or equal parents down one level until the new node's place is free, then writes it
// once. Each moved node gets its new heapIndex, which Update relies on.
void CHeap::Push(SAStarNode* node)
{
    VASSERT(mA);
    VASSERT(node);
    ++mN;
    // clang-format off
    VASSERT(mN <= mSizeMax);
    // clang-format on
    SAStarNode** const a = mA;
    s32* const keys = mKeys;
    const s32 key = node->f;
    u32 i = mN;
    // A new node rises above equal keys.
    while (i > 1 && keys[i / 2] >= key)
    {
        a[i] = a[i / 2];
        keys[i] = keys[i / 2];
        a[i]->heapIndex = i;
        i /= 2;
    }
    a[i] = node;
    keys[i] = key;
    node->heapIndex = i;
}

// Takes the root, then lets the last entry sink from the top while the cheaper child is no dearer
// than it. With keys 3, 5, 4, 9 it returns 3; 9 sinks past 4 and leaves 4, 5, 9. The returned
// node's heapIndex is stale from then on.
SAStarNode* CHeap::Pop()
{
    VASSERT(mA);
    // clang-format off
    VASSERT(mN > 0);
    // clang-format on
    SAStarNode** const a = mA;
    s32* const keys = mKeys;
    SAStarNode* top = a[1];
    const u32 n = --mN;
    const s32 key = keys[n + 1];
    u32 i = 1;
    for (;;)
    {
        u32 child = 2 * i;
        if (child > n)
        {
            break;
        }
        // The right child only when strictly cheaper.
        child += u32(child < n && keys[child + 1] < keys[child]);
        if (key < keys[child])
        {
            break;
        }
        a[i] = a[child];
        keys[i] = keys[child];
        a[i]->heapIndex = i;
        i = child;
    }
    if (n > 0)
    {
        a[i] = a[n + 1];
        keys[i] = key;
        a[i]->heapIndex = i;
    }
    return top;
}

CAStar::CAStar(s32 width, s32 height, const u8* mapData)
    : ASTHE_WIDTH(width), ASTHE_HEIGHT(height), mMapData(mapData),
      mOpen(u32(width) * u32(height) + 1), mNodes(nullptr), mResult(nullptr), mDistances(nullptr),
      mGeneration(0), mGuide(nullptr), mGuideCount(0), mRuns(), mRunCount(0)
{
    VASSERT(width > 0 && width <= ASTAR_MAX_SIDE);
    VASSERT(height > 0 && height <= ASTAR_MAX_SIDE);
    const u32 count = u32(width) * u32(height);
    mNodes = new SAStarNode[count];
    mDistances = new u16[count];
    for (s32 y = 0; y < height; ++y)
    {
        for (s32 x = 0; x < width; ++x)
        {
            // A tile in the top left corner gets the up and left bars; in a grid one tile wide
            // each tile gets both left and right.
            const u8 edges =
                u8((y == 0 ? ePassBlockUp : 0) | (y == height - 1 ? ePassBlockDown : 0) |
                   (x == width - 1 ? ePassBlockRight : 0) | (x == 0 ? ePassBlockLeft : 0));
            mNodes[y * width + x] = {0, 0, u8(x), u8(y), 0, 0, 0, 0, edges, 0};
            // The longest offset, 255 by 255, comes to about 5769, so the table's 16-bit entries
            // are wide enough.
            mDistances[y * width + x] = u16(DistanceEstimate(x, y));
        }
    }
}

CAStar::~CAStar()
{
    delete[] mNodes;
    delete[] mDistances;
}

SAStarNode* CAStar::GetNode(s32 x, s32 y)
{
    // clang-format off
    VASSERT(x>=0);
    VASSERT(x<ASTHE_WIDTH);
    VASSERT(y>=0);
    VASSERT(y<ASTHE_HEIGHT);
    // clang-format on
    return &mNodes[y * ASTHE_WIDTH + x];
}

void CAStar::BeginSearch()
{
    ++mGeneration;
    // The byte wraps from 255 to 0, and 0 is the value of an unmarked node. Old marks would also
    // match reused generations, so all are cleared and counting restarts at 1.
    if (mGeneration == 0)
    {
        const u32 count = u32(ASTHE_WIDTH) * u32(ASTHE_HEIGHT);
        for (u32 i = 0; i < count; ++i)
        {
            mNodes[i].openMark = 0;
            mNodes[i].closedMark = 0;
        }
        mGeneration = 1;
    }
    mResult = nullptr;
    mOpen.Clear();
}

u32 CAStar::IndexOf(const SAStarNode* node) const
{
    return u32(node - mNodes);
}

void CAStar::BuildGuideRuns()
{
    // Each run takes up at least one point, so a guide within this limit cannot overfill mRuns.
    VASSERT(mGuideCount <= MAX_GUIDE_RUNS);
    mRunCount = 0;
    u32 i = 0;
    while (i < mGuideCount)
    {
        // A run grows while each next point is one step further in the run's direction.
        u32 end = i;
        if (i + 1 < mGuideCount)
        {
            const s32 dx = mGuide[i + 1].x - mGuide[i].x;
            const s32 dy = mGuide[i + 1].y - mGuide[i].y;
            // Only a step of one tile along one axis starts a run; a repeated point, a diagonal or
            // a jump leaves the point as a run of its own. Points (1,1), (2,1), (3,1), (3,2)
            // become the run (1,1) to (3,1) and the single tile (3,2).
            if ((dx == 0) != (dy == 0) && dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1)
            {
                end = i + 1;
                while (end + 1 < mGuideCount && mGuide[end + 1].x - mGuide[end].x == dx &&
                       mGuide[end + 1].y - mGuide[end].y == dy)
                {
                    ++end;
                }
            }
        }
        const STilePoint& a = mGuide[i];
        const STilePoint& b = mGuide[end];
        // The ends are sorted per axis, because a run may lead left or up while GuideDistance
        // clamps between the lower and the higher end.
        mRuns[mRunCount++] = {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.x < b.x ? b.x : a.x,
                              a.y < b.y ? b.y : a.y};
        i = end + 1;
    }
}

s32 CAStar::GuideDistance(s32 x, s32 y) const
{
    s32 best = 0;
    for (u32 r = 0; r < mRunCount; ++r)
    {
        const SGuideRun& run = mRuns[r];
        // Clamping the tile to the run gives the run's nearest tile. For the run (2,5) to (6,5),
        // tile (8,7) clamps to (6,5) and yields 4 + 4 = 8, while (4,7) clamps to (4,5) and yields
        // 4.
        const s32 nx = x < run.x0 ? run.x0 : (x > run.x1 ? run.x1 : x);
        const s32 ny = y < run.y0 ? run.y0 : (y > run.y1 ? run.y1 : y);
        const s32 d = (x - nx) * (x - nx) + (y - ny) * (y - ny);
        if (r == 0 || d < best)
        {
            best = d;
        }
    }
    return best;
}

s32 CAStar::StepCost(const SAStarNode* n, const SAStarNode* m) const
{
    const s32 dx = s32(m->x) - s32(n->x);
    const s32 dy = s32(m->y) - s32(n->y);
    // clang-format off
    VASSERT(dx==-1 || dx==1 || dx == 0);
    VASSERT(dy==-1 || dy==1 || dy == 0);
    VASSERT(dx || dy);
    // clang-format on
    const u8 p = mMapData[IndexOf(n)];
    if ((dy == -1 && (p & ePassBlockUp)) || (dy == 1 && (p & ePassBlockDown)) ||
        (dx == 1 && (p & ePassBlockRight)) || (dx == -1 && (p & ePassBlockLeft)))
    {
        return -1;
    }
    // The guide term comes from the runs of the latest FindPath, so the result for the same two
    // tiles can differ between searches.
    return EntryCost(mMapData[IndexOf(m)]) + GuideTerm(m->x, m->y);
}

s32 CAStar::EntryCost(u8 marks)
{
    return ENTRY_COSTS[marks >> 6];
}

s32 CAStar::GuideTerm(s32 x, s32 y) const
{
    return mGuideCount > 0 ? GuideDistance(x, y) : 0;
}

s32 CAStar::DistanceEstimate(s32 dx, s32 dy)
{
    // Scaled by the plain step cost so that estimate and path cost share a unit: an offset of (3,
    // 4) becomes 48 and 64, a distance of about 80.
    const s32 x = ASTAR_STEP_COST * dx;
    const s32 y = ASTAR_STEP_COST * dy;
    return FastTruncate(FastSqrt(float(x * x + y * y)));
}

s32 CAStar::TableDistance(const SAStarNode* a, const SAStarNode* goal) const
{
    const s32 dx = s32(a->x) - s32(goal->x);
    const s32 dy = s32(a->y) - s32(goal->y);
    // The table covers offsets from 0 to the side less one on each axis, which is as far apart as
    // two tiles of the grid can be.
    return mDistances[(dy < 0 ? -dy : dy) * ASTHE_WIDTH + (dx < 0 ? -dx : dx)];
}

s32 CAStar::Heuristic(const SAStarNode* a, const SAStarNode* goal, bool guide) const
{
    return TableDistance(a, goal) + (guide ? GuideTerm(a->x, a->y) : 0);
}

// Pops the cheapest open node, tries its four neighbours and records in each the step that reached
// it, until the goal is popped or nothing is open. The start's g of 0 cannot be undercut, so its
// zero step survives and ends the walk back from mResult.
bool CAStar::FindPath(s32 startX, s32 startY, s32 goalX, s32 goalY, const STilePoint* guide,
                      u32 guideCount)
{
    BeginSearch();
    mGuide = guide;
    mGuideCount = guide != nullptr ? guideCount : 0;
    BuildGuideRuns();
    SAStarNode* goal = GetNode(goalX, goalY);
    SAStarNode* start = GetNode(startX, startY);
    start->g = 0;
    start->f = Heuristic(start, goal, false);
    start->dx = 0;
    start->dy = 0;
    mOpen.Push(start);
    const u8 generation = mGeneration;
    start->openMark = generation;

    // The four steps in their order: StepCost and Heuristic as the loop takes them, the guide
    // term of a neighbour found once for both.
    const s32 width = ASTHE_WIDTH;
    const s32 offsets[4] = {-width, width, 1, -1};
    const u8* const map = mMapData;
    while (!mOpen.IsEmpty())
    {
        SAStarNode* n = mOpen.Pop();
        // Cleared at once, since the node has left the heap: a cheaper route found later must push
        // it again rather than update a heapIndex that no longer belongs to it.
        n->openMark = 0;
        // Tested when the goal is popped, not when it is first reached, so a cheaper route can
        // still replace its step while it waits in the heap.
        if (n == goal)
        {
            mResult = n;
            return true;
        }
        const u32 from = IndexOf(n);
        // The edge bars keep the offsets below inside the grid; without them a step right from the
        // last column would land on the first tile of the next row. The two path marks share the
        // map byte but match no step's bar.
        const u8 bars = map[from] | n->edgeBars;
        const s32 nx = n->x;
        const s32 ny = n->y;
        const s32 ng = n->g;
        for (u32 s = 0; s < 4; ++s)
        {
            const SGridStep& step = GRID_STEPS[s];
            if (bars & step.bar)
            {
                continue;
            }
            const u32 to = u32(s32(from) + offsets[s]);
            SAStarNode* m = &mNodes[to];
            const s32 x = nx + step.dx;
            const s32 y = ny + step.dy;
            // The guide term is never negative: a node seen at no more than the cost without it
            // is kept without finding the term.
            const s32 entered = ng + EntryCost(map[to]);
            const bool open = m->openMark == generation;
            const bool seen = open || m->closedMark == generation;
            if (seen && m->g <= entered)
            {
                continue;
            }
            const s32 guide = GuideTerm(x, y);
            const s32 g = entered + guide;
            if (seen && m->g <= g)
            {
                continue;
            }
            m->dx = step.dx;
            m->dy = step.dy;
            m->g = g;
            const s32 ax = x < goalX ? goalX - x : x - goalX; // |x - goal x|
            const s32 ay = y < goalY ? goalY - y : y - goalY;
            // The guide term counts twice in f: once within g as a cost paid, and once beside the
            // straight distance as part of the estimate, as in Heuristic with guide set.
            m->f = g + mDistances[ay * width + ax] + guide;
            // A closed node reached at a lower cost is opened again, so its neighbours are tried
            // anew from that cost.
            m->closedMark = 0;
            if (open)
            {
                mOpen.Update(m);
            }
            else
            {
                mOpen.Push(m);
                m->openMark = generation;
            }
        }
        n->closedMark = generation;
    }
    return false;
}
