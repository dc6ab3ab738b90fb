// The occupancy of the ground by men: a counting sort of the man list into cells of 4 x 4
// squares, built once at the start of every tick, and the queries on it.
#include "battle/combat.h"

#include "battle/battle_squad.h"
#include "kernel/report.h"

namespace
{
// After his step a man can be pushed a tenth of a square and put on his destination from within
// a tenth.
constexpr float MAN_SHIFTS_AFTER_STEP = 0.2f;
// Kept on the reach of the cell test so that rounding never leaves out a man on the edge.
constexpr float CELL_REACH_MARGIN = 0.01f;
} // namespace

s32 CCombat::CellIndexOf(const float point[2]) const
{
    // Truncation and division toward zero, as the cells were always found.
    const s32 cx = s32(point[0]) / OCCUPANCY_CELL_SQUARES;
    const s32 cy = s32(point[1]) / OCCUPANCY_CELL_SQUARES;
    if (cx < 0 || cy < 0 || cx >= mCellsAcross || cy >= mCellsDown)
    {
        return -1;
    }
    return cy * mCellsAcross + cx;
}

void CCombat::BuildOccupancy()
{
    const u32 cellCount = u32(mCellsAcross) * u32(mCellsDown);
    for (u32 c = 0; c < cellCount; ++c)
    {
        mOccupancyCells[c] = {nullptr, 0};
    }
    float radius = 0;
    for (u32 i = 0; i < mManCount; ++i)
    {
        const s32 cell = CellIndexOf(mMen[i]->mPosition);
        mManCells[i] = cell;
        if (cell >= 0)
        {
            ++mOccupancyCells[cell].mCount;
            radius = mMen[i]->mRadius > radius ? mMen[i]->mRadius : radius;
        }
    }
    mLargestRadius = radius;
    mCellSlack = radius + LargestStep() + MAN_SHIFTS_AFTER_STEP + CELL_REACH_MARGIN;
    u32 next = 0;
    for (u32 c = 0; c < cellCount; ++c)
    {
        SOccupancyCell& cell = mOccupancyCells[c];
        if (cell.mCount == 0)
        {
            continue;
        }
        cell.mFirst = &mOccupancyList[next];
        next += cell.mCount;
        VASSERT(next <= OCCUPANCY_LIST_SIZE);
        cell.mCount = 0;
    }
    for (u32 i = 0; i < mManCount; ++i)
    {
        const s32 cell = mManCells[i];
        if (cell >= 0)
        {
            SOccupancyCell& into = mOccupancyCells[cell];
            into.mFirst[into.mCount++] = mMen[i];
        }
    }
}

u32 CCombat::GetNearbyCells(const float point[2], SOccupancyCell** cells)
{
    const s32 cx = s32(point[0]) / OCCUPANCY_CELL_SQUARES;
    const s32 cy = s32(point[1]) / OCCUPANCY_CELL_SQUARES;
    u32 count = 0;
    for (s32 x = cx - 1; x <= cx + 1; ++x)
    {
        for (s32 y = cy - 1; y <= cy + 1; ++y)
        {
            if (x < 0 || y < 0 || x >= mCellsAcross || y >= mCellsDown)
            {
                continue;
            }
            SOccupancyCell* cell = &mOccupancyCells[y * mCellsAcross + x];
            if (cell->mCount != 0)
            {
                cells[count++] = cell;
            }
        }
    }
    return count;
}

void CCombat::GatherCells(const float point[2], float reach)
{
    mGatheredCount = GetNearbyCells(point, mGatheredCells);
    mGatheredManCount = 0;
    for (u32 c = 0; c < mGatheredCount; ++c)
    {
        const SOccupancyCell* cell = mGatheredCells[c];
        if (reach != NO_GATHER_REACH && !CellMayReach(cell, point, reach))
        {
            continue;
        }
        for (u32 i = 0; i < cell->mCount; ++i)
        {
            CUnit* man = cell->mFirst[i];
            const float dx = man->mPosition[0] - point[0];
            const float dy = man->mPosition[1] - point[1];
            const float within = man->mRadius + reach;
            if (!man->IsDead() && (reach == NO_GATHER_REACH || dx * dx + dy * dy < within * within))
            {
                mGatheredMen[mGatheredManCount++] = man;
            }
        }
    }
}

namespace
{
// How far a coordinate lies outside the squares of a cell column or row. Truncation toward zero
// puts the points from -4 to 4 into the first one.
float OutsideCell(float coordinate, s32 cell)
{
    const float low =
        cell == 0 ? -float(OCCUPANCY_CELL_SQUARES) : float(cell * OCCUPANCY_CELL_SQUARES);
    const float high = float((cell + 1) * OCCUPANCY_CELL_SQUARES);
    return coordinate < low ? low - coordinate : (coordinate > high ? coordinate - high : 0.0f);
}
} // namespace

bool CCombat::CellMayReach(const SOccupancyCell* cell, const float point[2], float radius) const
{
    const s32 index = s32(cell - mOccupancyCells);
    const float dx = OutsideCell(point[0], index % mCellsAcross);
    const float dy = OutsideCell(point[1], index / mCellsAcross);
    const float reach = mCellSlack + radius;
    return dx * dx + dy * dy < reach * reach;
}

bool CCombat::CellMayMeet(const SOccupancyCell* cell, const float low[2], const float high[2]) const
{
    const s32 index = s32(cell - mOccupancyCells);
    const s32 at[2] = {index % mCellsAcross, index / mCellsAcross};
    for (u32 i = 0; i < 2; ++i)
    {
        const float first =
            at[i] == 0 ? -float(OCCUPANCY_CELL_SQUARES) : float(at[i] * OCCUPANCY_CELL_SQUARES);
        const float last = float((at[i] + 1) * OCCUPANCY_CELL_SQUARES);
        if (high[i] < first - mCellSlack || low[i] > last + mCellSlack)
        {
            return false;
        }
    }
    return true;
}

float CCombat::LargestStep() const
{
    float step = 0;
    for (u32 side = 0; side < MAX_COMBAT_SIDES; ++side)
    {
        for (u32 i = 0; i < mSquadCount[side]; ++i)
        {
            const CBattleSquad* squad = mSquad[side][i];
            step = squad->mWalkStep > step ? squad->mWalkStep : step;
            step = squad->mRunStep > step ? squad->mRunStep : step;
        }
    }
    return step;
}

CUnit* CCombat::FindManAt(u32 side, float x, float y) const
{
    for (u32 i = 0; i < mSquadCount[side]; ++i)
    {
        CBattleSquad* squad = mSquad[side][i];
        for (u32 m = 0; m < squad->mNumUnits; ++m)
        {
            CUnit& man = squad->mUnits[m];
            const float dx = man.mPosition[0] - x;
            const float dy = man.mPosition[1] - y;
            if (man.IsAlive() && dx * dx + dy * dy <= man.mRadius * man.mRadius)
            {
                return &man;
            }
        }
    }
    return nullptr;
}
