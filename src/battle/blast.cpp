// Blasts: the straight line attacks of squads with a blast area (artillery). A blast leaves the
// shooting man toward the target squad, turned by a random spread, stops at the first man in its
// way and kills along a stretch behind that point, friends included (at a fraction of the
// chance). A squad may blast only at a target within the arc of its facing, and not when the
// first squad along the line is a friend. A squad without range cannot blast at all.
#include "battle/battle_map.h"
#include "battle/battle_squad.h"
#include "battle/combat.h"
#include "battle/facing.h"
#include "gamedata/army.h"
#include "gamedata/squad_template.h"
#include "gamedata/stats.h"
#include "kernel/fast_math.h"
#include "kernel/tweak.h"

namespace
{
constexpr s32 MIN_BLAST_ARC = 5; // degrees
constexpr s32 PERCENT = 100;
constexpr float PERCENT_SCALE = 0.01f;
constexpr float BLAST_PUSH = 0.45f; // how much of the shot's way a blasted man flies along
constexpr u32 BLAST_IMPACT = 1;     // the shot event's value for the blast's end
} // namespace

s32 CBattleSquad::GetBlastArc() const
{
    const s32 arc = GetTemplate()->mBlastArc;
    return arc > MIN_BLAST_ARC ? arc : MIN_BLAST_ARC;
}

bool CBattleSquad::CanBlastAt(const CBattleSquad* target) const
{
    if (GetMissileRange() <= 0)
    {
        return false;
    }
    float u[2] = {target->mPosition[0] - mPosition[0], target->mPosition[1] - mPosition[1]};
    const float length = Length2(u);
    Normalise2ByLength(u, length);
    const float difference = WrapAngle180(FacingFromDirection(u) - mFacing);
    if (FloatAbs(difference) >= float(GetBlastArc()))
    {
        return false;
    }
    for (float s = 0; s < length; s += 1.0f)
    {
        const float point[2] = {mPosition[0] + u[0] * s, mPosition[1] + u[1] * s};
        const STilePoint tile = GetTileOfPoint(point);
        if (!gCombat->IsValidTile(tile))
        {
            continue;
        }
        const CBattleSquad* holder = gCombat->GetSquadHolding(tile);
        if (holder != nullptr && holder != this)
        {
            return holder->mSide != mSide;
        }
    }
    return true;
}

void CCombat::BlastLine(CBattleSquad* target, CUnit* shooter)
{
    CBattleSquad* squad = shooter->mSquad;
    const CSquadTemplate* rules = squad->GetTemplate();
    const float range = squad->GetMissileRange();
    if (range <= 0)
    {
        return;
    }
    const float d[2] = {target->mPosition[0] - shooter->mPosition[0],
                        target->mPosition[1] - shooter->mPosition[1]};
    const s32 roll = s32(RandomPercent());
    const s32 accuracy = rules->mBlastAccuracy;
    const float spread =
        (float(accuracy * roll) * PERCENT_SCALE - float(accuracy / 2)) * RADIANS_PER_DEGREE;
    const float c = FastCos(spread);
    const float s = FastSin(spread);
    float u[2] = {d[0] * c - d[1] * s, d[0] * s + d[1] * c};
    Normalise2(u);
    const float kill = float(rules->mBlastLength * gTweaks[eTweakBlastRatio]) * PERCENT_SCALE;
    const float stretch = float(rules->mBlastLength) / range;
    const float* start = shooter->mPosition;
    const float end[2] = {start[0] + u[0] * range, start[1] + u[1] * range};
    const float line[2] = {end[0] - start[0], end[1] - start[1]};
    const float squaredRange = range * range;

    // Each man's place along the line (0 at the shooter, 1 at the range) and his offset from it.
    auto place = [&](const CUnit& man, float offset[2])
    {
        const float m[2] = {man.mPosition[0] - start[0], man.mPosition[1] - start[1]};
        const float p = Dot2(m, line) / squaredRange;
        offset[0] = man.mPosition[0] - (start[0] + line[0] * p);
        offset[1] = man.mPosition[1] - (start[1] + line[1] * p);
        return p;
    };
    float first = 1.0f;
    for (u32 i = 0; i < mManCount; ++i)
    {
        const CUnit& man = *mMen[i];
        float offset[2];
        const float p = man.IsAlive() && man.mSquad != squad ? place(man, offset) : 0.0f;
        if (p > 0 && p < 1 && Dot2(offset, offset) < kill * kill && p < first)
        {
            first = p;
        }
    }
    for (u32 i = 0; i < mManCount; ++i)
    {
        CUnit& man = *mMen[i];
        if (!man.IsAlive() || man.mSquad == squad)
        {
            continue;
        }
        float offset[2];
        const float p = place(man, offset);
        const float o2 = Dot2(offset, offset);
        if (p < first || p >= first + stretch || o2 >= kill * kill)
        {
            continue;
        }
        const s32 chance =
            (man.mSquad->mSide == squad->mSide ? gTweaks[eTweakBlastFriendly] : PERCENT) *
            rules->mBlastKillChance / PERCENT;
        if (s32(RandomPercent()) > chance)
        {
            continue;
        }
        man.Kill(shooter, 0, 0, false);
        const float push = o2 / (kill * kill);
        float away[2] = {offset[0] * push + d[0] * BLAST_PUSH,
                         offset[1] * push + d[1] * BLAST_PUSH};
        Normalise2(away);
        man.Throw(away, false);
    }
    const float reached[2] = {start[0] + line[0] * (first + stretch),
                              start[1] + line[1] * (first + stretch)};
    const float impact[3] = {reached[0], mBattleMap->GetSquareHeight(reached[0], reached[1]),
                             reached[1]};
    AddEventAt(eEventShot, squad, shooter, impact, BLAST_IMPACT);
}
