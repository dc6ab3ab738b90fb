// A squad's formation: the men's cells from the formation grid of the rule tables, their places
// round the squad position (turned by the facing, shaken by each man's two jitter bytes), and the
// squad's placing on the ground.
#include "battle/battle_squad.h"

#include "battle/facing.h"
#include "gamedata/formation_def.h"
#include "gamedata/side_data.h"
#include "gamedata/squad_template.h"
#include "kernel/fast_math.h"
#include "kernel/report.h"

#include <cstring>

// Turns a formation of the rule tables into cells for a squad's men, and those cells into places
// on the ground. BuildFormationSlots writes its result to this one shared table, so a caller has
// to read it before the next build. LayOutFormation works from each man's mFormationCell, which
// must be filled by then, and writes offsets only; PlaceAt adds them to a point and moves the men
// there at once.
u8 gFormationOffsets[FORMATION_RESULT_ENTRIES][2];

namespace
{
constexpr u32 FIRST_MAN_ENTRY = 2;
constexpr u32 MAX_FORMATION_MEN = FORMATION_RESULT_ENTRIES - FIRST_MAN_ENTRY;
// A jitter byte of 0 to 255 as -1 to 1.
constexpr float JITTER_HALF_RANGE = 127.5f;
} // namespace

void BuildFormationSlots(u32 num, const CBattleSquad* squad)
{
    const u32 mNumFormations = gSideData->mNumFormations;
    // clang-format off
    VASSERT(num < mNumFormations);
    // clang-format on
    const TFormationDef& formation = gSideData->mFormations[num];
    u8(&formationOffsets)[FORMATION_RESULT_ENTRIES][2] = gFormationOffsets;
    // Men left without a cell keep 0xff, and the assertion below relies on the same value to
    // notice a man listed twice.
    memset(formationOffsets, NO_FORMATION_CELL, sizeof(formationOffsets));
    s32 firstColumn = -1;
    s32 lastColumn = -1;
    s32 firstRow = -1;
    s32 lastRow = -1;
    for (u32 row = 0; row < formation.mHeight; ++row)
    {
        for (u32 column = 0; column < formation.mWidth; ++column)
        {
            const u32 man = formation.mData[row * formation.mWidth + column];
            // Numbers beyond the squad's men count as empty cells, so a small squad can use a
            // large formation and its span covers only the cells it fills.
            if (man >= squad->mNumUnits || man >= MAX_FORMATION_MEN)
            {
                continue;
            }
            // clang-format off
            VASSERT(formationOffsets[man+2][0] == 0xff);
            // clang-format on
            formationOffsets[man + FIRST_MAN_ENTRY][0] = u8(column);
            formationOffsets[man + FIRST_MAN_ENTRY][1] = u8(row);
            firstColumn = firstColumn < 0 || s32(column) < firstColumn ? s32(column) : firstColumn;
            lastColumn = s32(column) > lastColumn ? s32(column) : lastColumn;
            // Rows come in rising order, so the first used row is the lowest and the latest the
            // highest. Columns start again in each row and need the comparisons.
            firstRow = firstRow < 0 ? s32(row) : firstRow;
            lastRow = s32(row);
        }
    }
    // Columns 2 to 6 give a span of 5. With no man placed both ends are -1, and the formula alone
    // would give 1 instead of 0.
    const bool any = firstColumn >= 0;
    formationOffsets[0][0] = u8(any ? lastColumn - firstColumn + 1 : 0);
    formationOffsets[0][1] = u8(any ? lastRow - firstRow + 1 : 0);
    formationOffsets[1][0] = u8(any ? firstColumn : 0);
    formationOffsets[1][1] = u8(any ? firstRow : 0);
}

void CBattleSquad::LayOutFormation()
{
    const float jitter = GetTemplate()->mPlacementRand;
    const float angle = -mFacing * RADIANS_PER_DEGREE;
    const float c = FastCos(angle);
    const float s = FastSin(angle);
    for (u32 i = 0; i < mNumUnits; ++i)
    {
        CUnit& man = mUnits[i];
        // The cell comes through mSlotOrder but the jitter from the man himself, so men who trade
        // cells keep their own scatter.
        const CUnit& slot = mUnits[mSlotOrder[i]];
        const float jx =
            (float(man.mJitter[0]) / JITTER_HALF_RANGE - 1.0f) * jitter + slot.mFormationCell[0];
        const float jy =
            (float(man.mJitter[1]) / JITTER_HALF_RANGE - 1.0f) * jitter + slot.mFormationCell[1];
        // Turns the offset by minus the facing: at a facing of 90, an offset of (0, 1) becomes
        // about (1, 0).
        man.mSlotOffset[0] = jx * c - jy * s;
        man.mSlotOffset[1] = jx * s + jy * c;
    }
}

void CBattleSquad::PlaceAt(const float point[2], float facing)
{
    // Must be set before LayOutFormation, which turns the offsets by mFacing.
    mFacing = facing;
    mAimFacing = facing;
    LayOutFormation();
    for (u32 i = 0; i < mNumUnits; ++i)
    {
        CUnit& man = mUnits[i];
        man.mPosition[0] = point[0] + man.mSlotOffset[0];
        man.mPosition[1] = point[1] + man.mSlotOffset[1];
        man.mRegroupDelay = 0;
        // The destination follows the man, or he would keep the one from his earlier place.
        if (!PointsEqual(man.mPosition, man.mDestination))
        {
            man.mDestination[0] = man.mPosition[0];
            man.mDestination[1] = man.mPosition[1];
            man.mMoving = 1;
        }
        man.mFacing = facing;
        man.mWantedFacing = facing;
    }
    mPosition[0] = point[0];
    mPosition[1] = point[1];
    mAimPoint[0] = point[0];
    mAimPoint[1] = point[1];
}

void CBattleSquad::FaceTowards(const float point[2])
{
    // A point on the squad itself gives no direction, so the old aim facing stays. mFacing is left
    // unchanged in either case.
    if (!PointsEqual(point, mPosition))
    {
        float toward[2] = {point[0] - mPosition[0], point[1] - mPosition[1]};
        Normalise2(toward);
        mAimFacing = FacingFromDirection(toward);
    }
    mAimPoint[0] = point[0];
    mAimPoint[1] = point[1];
}
