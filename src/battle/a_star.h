// The A* search over the order-tile grid. The combat object owns one CAStar for its battle map,
// built once with the grid's size and the blocking map: one byte per tile holding the tile's
// passability bars (which bar leaving the tile in a direction) and two marks of the path search,
// 0x40 for a tile held by a squad that is moving away (cheap to wait behind) and 0x80 for one
// held by a squad that stays (very dear, yet never impassable). A search may be given guide
// points, the straight line of tiles it replaces; every step then also costs the squared distance
// in tiles to the nearest guide point, so of two detours the one nearer the line wins.
//
// Nothing is allocated or cleared per search: each node carries its costs, the step that reached
// it, and its open and closed marks, which compare with a generation byte that rises by one per
// search; only when it wraps are the marks cleared. Each node also holds the steps that would
// leave the grid as bars of its own, and the straight distances are looked up in a table of all
// the grid's offsets, built once. The open list is a binary heap keyed by the
// total cost, 1-based; a node whose cost drops while it is open keeps its place in the heap, as
// both machines of a two-player battle must search alike.
#pragma once

#include "battle/tile_point.h"
#include "kernel/types.h"

constexpr s32 ASTAR_MAX_SIDE = 256; // nodes keep their coordinates in bytes
constexpr u8 BLOCK_SOFT = 0x40;     // held by a squad that is moving away
constexpr u8 BLOCK_HARD = 0x80;     // held by a squad that stays
constexpr s32 ASTAR_STEP_COST = 16;
constexpr s32 ASTAR_SOFT_FACTOR = 3;
constexpr s32 ASTAR_HARD_FACTOR = 1000;

// The four steps between order tiles in the order the searches take them (up, down, right,
// left), each with the passability bit that bars it (ePassBlockUp, ePassBlockDown,
// ePassBlockRight and ePassBlockLeft of battle_map.h).
struct SGridStep
{
    s8 dx, dy;
    u8 bar;
};
inline constexpr SGridStep GRID_STEPS[4] = {{0, -1, 1}, {0, 1, 4}, {1, 0, 2}, {-1, 0, 8}};

struct SAStarNode
{
    s32 f; // total cost
    s32 g; // cost so far
    u8 x;
    u8 y;
    s8 dx; // the step that reached the node, (0, 0) for the start
    s8 dy;
    u8 openMark = 0;   // the generation of the search that holds the node open
    u8 closedMark = 0; // the generation of the search that closed the node
    u8 edgeBars = 0;   // the steps that leave the grid
    u32 heapIndex = 0; // the node's place in the open list while it is open
};

// The heap keeps a copy of each node's total cost beside it, so that the sift-down compares
// costs that lie together; Update refreshes the copy after the node's cost changed.
class CHeap
{
public:
    SAStarNode** mA; // 1-based
    s32* mKeys;      // mKeys[i] is mA[i]->f
    u32 mN;
    u32 mSizeMax;

    explicit CHeap(u32 sizeMax);
    ~CHeap();
    CHeap(const CHeap&) = delete;
    CHeap& operator=(const CHeap&) = delete;

    void Push(SAStarNode* node);
    SAStarNode* Pop();
    // The node's cost changed while it is open; it keeps its place.
    void Update(const SAStarNode* node) { mKeys[node->heapIndex] = node->f; }
    void Clear() { mN = 0; }
    bool IsEmpty() const { return mN == 0; }
};

class CAStar
{
public:
    s32 ASTHE_WIDTH;
    s32 ASTHE_HEIGHT;
    const u8* mMapData; // the blocking map, not owned
    CHeap mOpen;
    SAStarNode* mNodes;
    SAStarNode* mResult; // the goal when it was reached, else null
    u16* mDistances;     // DistanceEstimate by |dy| * width + |dx|
    u8 mGeneration;
    const STilePoint* mGuide;
    u32 mGuideCount;

    CAStar(s32 width, s32 height, const u8* mapData);
    ~CAStar();
    CAStar(const CAStar&) = delete;
    CAStar& operator=(const CAStar&) = delete;

    // Whether the goal was reached; the chain of steps back from mResult is the path.
    bool FindPath(s32 startX, s32 startY, s32 goalX, s32 goalY, const STilePoint* guide,
                  u32 guideCount);
    SAStarNode* GetNode(s32 x, s32 y);
    void BeginSearch();
    // The cost of the step from n to its neighbour m, or -1 when n's bars forbid it.
    s32 StepCost(const SAStarNode* n, const SAStarNode* m) const;
    s32 Heuristic(const SAStarNode* a, const SAStarNode* goal, bool guide) const;

private:
    // The guide points as straight runs of neighbouring tiles, so that the nearest guide point
    // is found per run rather than per point; the result is the same.
    struct SGuideRun
    {
        s32 x0, y0, x1, y1; // first and last tile, x0 <= x1 and y0 <= y1
    };
    static constexpr u32 MAX_GUIDE_RUNS = 64;
    SGuideRun mRuns[MAX_GUIDE_RUNS];
    u32 mRunCount;

    void BuildGuideRuns();
    s32 GuideDistance(s32 x, s32 y) const;
    s32 GuideTerm(s32 x, s32 y) const; // the guide distance, 0 without guide points
    // The cost of entering a tile with these marks, and the straight distance to the goal.
    static s32 EntryCost(u8 marks);
    static s32 DistanceEstimate(s32 dx, s32 dy);
    s32 TableDistance(const SAStarNode* a, const SAStarNode* goal) const;
    u32 IndexOf(const SAStarNode* node) const;
};
