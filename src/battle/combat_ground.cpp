// The occupancy of the ground by men: a counting sort of the man list into cells of 4 x 4
// squares, built once at the start of every tick, and the queries on it.
#include "battle/combat.h"

#include "battle/battle_squad.h"
#include "kernel/report.h"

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
    for (u32 i = 0; i < mManCount; ++i)
    {
        const s32 cell = CellIndexOf(mMen[i]->mPosition);
        if (cell >= 0)
        {
            ++mOccupancyCells[cell].mCount;
        }
    }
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
        const s32 cell = CellIndexOf(mMen[i]->mPosition);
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

void CCombat::GatherCells(const float point[2])
{
    mGatheredCount = GetNearbyCells(point, mGatheredCells);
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
