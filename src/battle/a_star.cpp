// The open-list heap and the A* search over order tiles.
#include "battle/a_star.h"

#include "battle/battle_map.h"
#include "kernel/fast_math.h"
#include "kernel/report.h"

#include <cstring>

CHeap::CHeap(u32 sizeMax) : mA(new SAStarNode*[sizeMax + 1]), mN(0), mSizeMax(sizeMax) {}

CHeap::~CHeap()
{
    delete[] mA;
}

void CHeap::Push(SAStarNode* node)
{
    VASSERT(mA);
    VASSERT(node);
    ++mN;
    // clang-format off
    VASSERT(mN <= mSizeMax);
    // clang-format on
    u32 i = mN;
    // A new node rises above equal keys.
    while (i > 1 && mA[i / 2]->f >= node->f)
    {
        mA[i] = mA[i / 2];
        i /= 2;
    }
    mA[i] = node;
}

SAStarNode* CHeap::Pop()
{
    VASSERT(mA);
    // clang-format off
    VASSERT(mN > 0);
    // clang-format on
    SAStarNode* top = mA[1];
    SAStarNode* sinking = mA[mN--];
    u32 i = 1;
    for (;;)
    {
        u32 child = 2 * i;
        if (child > mN)
        {
            break;
        }
        if (child + 1 <= mN && mA[child + 1]->f < mA[child]->f)
        {
            ++child;
        }
        if (sinking->f < mA[child]->f)
        {
            break;
        }
        mA[i] = mA[child];
        i = child;
    }
    if (mN > 0)
    {
        mA[i] = sinking;
    }
    return top;
}

CAStar::CAStar(s32 width, s32 height, const u8* mapData)
    : ASTHE_WIDTH(width), ASTHE_HEIGHT(height), mMapData(mapData),
      mOpen(u32(width) * u32(height) + 1), mNodes(nullptr), mResult(nullptr), mOpenMarks(nullptr),
      mClosedMarks(nullptr), mGeneration(0), mGuide(nullptr), mGuideCount(0), mRuns(), mRunCount(0)
{
    VASSERT(width > 0 && width <= ASTAR_MAX_SIDE);
    VASSERT(height > 0 && height <= ASTAR_MAX_SIDE);
    const u32 count = u32(width) * u32(height);
    mNodes = new SAStarNode[count];
    for (s32 y = 0; y < height; ++y)
    {
        for (s32 x = 0; x < width; ++x)
        {
            SAStarNode& node = mNodes[y * width + x];
            node = {0, 0, u8(x), u8(y), 0, 0};
        }
    }
    mOpenMarks = new u8[count]();
    mClosedMarks = new u8[count]();
}

CAStar::~CAStar()
{
    delete[] mNodes;
    delete[] mOpenMarks;
    delete[] mClosedMarks;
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
    if (mGeneration == 0)
    {
        const size_t count = size_t(ASTHE_WIDTH) * size_t(ASTHE_HEIGHT);
        memset(mOpenMarks, 0, count);
        memset(mClosedMarks, 0, count);
        mGeneration = 1;
    }
    mResult = nullptr;
    mOpen.Clear();
}

u32 CAStar::IndexOf(const SAStarNode* node) const
{
    return u32(node - mNodes);
}

bool CAStar::IsOpen(const SAStarNode* node) const
{
    return mOpenMarks[IndexOf(node)] == mGeneration;
}

bool CAStar::IsClosed(const SAStarNode* node) const
{
    return mClosedMarks[IndexOf(node)] == mGeneration;
}

void CAStar::BuildGuideRuns()
{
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
    return EntryCost(mMapData[IndexOf(m)]) + GuideTerm(m->x, m->y);
}

s32 CAStar::EntryCost(u8 marks)
{
    const s32 base =
        (marks & BLOCK_SOFT) ? ASTAR_SOFT_FACTOR : ((marks & BLOCK_HARD) ? ASTAR_HARD_FACTOR : 1);
    return ASTAR_STEP_COST * base;
}

s32 CAStar::GuideTerm(s32 x, s32 y) const
{
    return mGuideCount > 0 ? GuideDistance(x, y) : 0;
}

s32 CAStar::DistanceEstimate(const SAStarNode* a, const SAStarNode* goal)
{
    const s32 dx = ASTAR_STEP_COST * (s32(a->x) - s32(goal->x));
    const s32 dy = ASTAR_STEP_COST * (s32(a->y) - s32(goal->y));
    return FastTruncate(FastSqrt(float(dx * dx + dy * dy)));
}

s32 CAStar::Heuristic(const SAStarNode* a, const SAStarNode* goal, bool guide) const
{
    return DistanceEstimate(a, goal) + (guide ? GuideTerm(a->x, a->y) : 0);
}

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
    mOpenMarks[IndexOf(start)] = mGeneration;

    // The four steps in their order, each with the bar that forbids it: StepCost and Heuristic
    // as the loop takes them, the guide term of a neighbour found once for both.
    struct SStep
    {
        s8 dx, dy;
        u8 bar;
    };
    static constexpr SStep STEPS[4] = {{0, -1, ePassBlockUp},
                                       {0, 1, ePassBlockDown},
                                       {1, 0, ePassBlockRight},
                                       {-1, 0, ePassBlockLeft}};
    while (!mOpen.IsEmpty())
    {
        SAStarNode* n = mOpen.Pop();
        const u32 from = IndexOf(n);
        mOpenMarks[from] = 0;
        if (n == goal)
        {
            mResult = n;
            return true;
        }
        const u8 bars = mMapData[from];
        for (const SStep& step : STEPS)
        {
            const s32 x = s32(n->x) + step.dx;
            const s32 y = s32(n->y) + step.dy;
            if (x < 0 || y < 0 || x >= ASTHE_WIDTH || y >= ASTHE_HEIGHT || (bars & step.bar))
            {
                continue;
            }
            const u32 to = u32(y * ASTHE_WIDTH + x);
            SAStarNode* m = &mNodes[to];
            const s32 guide = GuideTerm(x, y);
            const s32 g = n->g + EntryCost(mMapData[to]) + guide;
            const bool open = mOpenMarks[to] == mGeneration;
            if ((open || mClosedMarks[to] == mGeneration) && m->g <= g)
            {
                continue;
            }
            m->dx = step.dx;
            m->dy = step.dy;
            m->g = g;
            m->f = g + DistanceEstimate(m, goal) + guide;
            mClosedMarks[to] = 0;
            if (!open)
            {
                mOpen.Push(m);
                mOpenMarks[to] = mGeneration;
            }
        }
        mClosedMarks[from] = mGeneration;
    }
    return false;
}
