// CUnit: one man of a battle squad, a small circular body on the ground that walks to a
// destination (his place in the formation, or where he meets an enemy man), steers round friendly
// men in his way and refuses steps into other men while his squad fights, and turns toward where
// he goes or whom he fights. The men live inside their squad, 80 at most.
//
// Each tick the combat object runs three passes over every man of every squad still in the
// battle, each pass over all squads before the next: PlanMove (the step toward the destination,
// and the steering gathered from neighbours), MoveWithCollisions (the step taken, with collision
// tests and pushes) and UpdateFacing (the turn). Neighbours come from the occupancy cells the
// combat object builds at the start of the tick, so every man sees the others where they stood
// before the passes. Everything is single-precision arithmetic with the table square root and
// trigonometry, and every visiting order and tie rule is fixed: both machines of a two-player
// battle must move every man alike.
#pragma once

#include "kernel/fast_math.h"
#include "kernel/types.h"

#include <cmath>
#include <cstddef>

class CAnimationSet;
class CBattleSquad;
class CSteeringTurns;
struct SBodiesAtTarget;

constexpr u32 MAX_BLOCKER_BODIES = 80; // the men of a full squad

// A man who can stand in the way of another of his squad: where he stands, his radius and his
// squared distance from the man whose ways are tested.
struct SBlockerBody
{
    float position[2];
    float radius;
    float distance;
};

// The other men of a man's squad, not dead, the largest radius of them, and how many of them
// touch his body: those lie on every way from him.
struct SBlockerBodies
{
    SBlockerBody body[MAX_BLOCKER_BODIES];
    s32 count;
    float largestRadius;
    s32 touching;
};

enum eUnitState : u8
{
    eUnitAlive = 0,
    eUnitDying = 1, // the death animation plays; he still blocks others
    eUnitDead = 2,
};

// What the first try of a step proves of the tries after it, a bit each: that every shorter
// try of a refused step is refused, and that every push out of the bodies he stands in from
// the target of a step let through is refused, either way.
constexpr u32 REFUSED_RETRIES = 1;
constexpr u32 REFUSED_PUSHES = 2;

constexpr float UNIT_START_TURN_RATE = 0.5f;
// Squares a steering man looks ahead at least (his body's width where that is more), but no
// further than his destination.
constexpr float MIN_LOOK_AHEAD = 2.0f;
constexpr u32 KILL_MARK_NEW = 0x80;   // the battle view reads and clears it
constexpr u32 KILL_MARK_TICKS = 0x7f; // the mark's countdown
constexpr u32 KILL_MARK_DEATH_TICKS = 7;
constexpr s32 ANIM_BLEND_FULL = 1000; // the weight of an animation just blended out
constexpr s32 ANIM_BLEND_STEP = 50;   // lost each tick
constexpr s32 SHOT_JUST_FIRED = -1;   // mShotWait until the shoot animation ends
// The hidden-addon masks: a shooter carries only his missile weapon, a broken man nothing.
constexpr u8 HIDE_WEAPON = 1;
constexpr u8 HIDE_WEAPON_AND_SHIELD = 3;

// The size of the processor's cache line: each man starts on one.
constexpr u32 UNIT_CACHE_LINE = 64;

// A man's fields lie in three cache lines by the passes of the tick that read them. The first
// holds all that the occupancy build, the plan and the step of every man read, and what the
// melee view and the neighbour searches read of the men round him; the second what his turn and
// his action step read besides; the third what only a thrown man's flight, a change of
// animation, a new formation and the battle view read.
class alignas(UNIT_CACHE_LINE) CUnit
{
public:
    // The first line: the occupancy build, the plan and the step.
    float mPosition[2];    // squares
    float mVelocity[2];    // the step planned for this tick, squares per tick
    float mAvoid[2];       // steering gathered this tick
    float mDestination[2]; // where he walks to
    CBattleSquad* mSquad;
    CUnit* mTarget; // the enemy man he goes for or fights
    float mRadius;  // squares
    // The eight-lane passes gather his state as the low byte of a word: the word lies in this
    // line.
    u8 mState; // eUnitState
    u8 mMoving;
    u16 mNearEntry; // his entry in the combat object's near list, NO_NEAR_ENTRY unlisted
    u8 mStartDelay;
    u8 mRegroupDelay; // ticks he keeps colliding and stays off his place after a melee
    u8 mColliding;    // the last step was refused
    u8 mOverlapping;  // he stood inside another man at the start of the step
    u8 mEngaged;      // in a melee exchange with mTarget
    u8 mThrown;       // flying after a throw
    u8 mJitter[2];

    // The second line: the turn and the action step.
    // The vector his wanted facing was last taken from (while mHeadingKnown) and the facing it
    // gave: the same bits give the same facing, which is then not worked out again.
    float mHeadingFrom[2];
    float mHeadingFacing;
    float mFacing; // degrees
    float mWantedFacing;
    float mTurnRate;      // the current turn half-step, degrees a tick
    float mSlotOffset[2]; // his place from the squad position, turned by the squad's facing
    u32 mFrame;
    u32 mAnim; // kind x 8 + variant
    u32 mPrevFrame;
    s32 mBlend; // weight of the previous animation, 1000 down to 0
    s32 mShotWait;
    u32 mKillMark; // bit 7 a new mark, bits 0 to 6 ticks left
    u32 mIndex;    // in his squad
    u8 mHeadingKnown;
    u8 mAiming;
    u8 mHiddenAddons; // bit k: the addon model of kind k is left out
    u8 mVisible;      // written by the battle view while it draws him

    // The third line.
    u32 mPrevAnim;
    float mFormationCell[2]; // his cell in the formation grid, centred on the squad
    float mHeight;           // world height: the ground while he stands, his flight while thrown
    float mFlightVelocity[3];

    CUnit();

    bool IsAlive() const { return mState == eUnitAlive; }
    bool IsDead() const { return mState == eUnitDead; }
    bool IsOnDestination() const;

    // The three movement passes of the tick. With turns, the turn of a man who steers round a
    // friend waits there to be worked out with others' (CSteeringTurns); without, it is taken
    // at once.
    void PlanMove(CSteeringTurns* turns = nullptr);
    // PlanMove for the men of one squad (all of them or the first count) in their order: the
    // same plans, draws and turns, what the squad is asked once for all of them, the
    // straight-line arithmetic of the walking men's steps eight at a time where the processor
    // has AVX2 (the near searches' switch). A plan reads no other man of his squad, and a man
    // of another squad only where he stands and, once planned, where he steps: the squad's
    // steps are all made before its call returns.
    static void PlanMoves(CUnit* men, u32 count, CSteeringTurns* turns);
    void MoveWithCollisions();
    // MoveWithCollisions for the men of one squad in their order, whether the squad is in a
    // melee and whether it runs asked once for all of them: no man's step changes them.
    static void MoveMenWithCollisions(CUnit* men, u32 count);
    void UpdateFacing();
    // UpdateFacing for the men of one squad in their order, without a call for each man.
    static void UpdateFacings(CUnit* men, u32 count);
    // The man's action step at the end of his squad's update (unit_action.cpp): his timers, his
    // flight when thrown, his animation clock and death, his enemy man, his part of the squad's
    // volley and the animation that shows what he does. Whether his squad may shoot is asked
    // once for all its men: only a script changes it, never a man's step.
    void Update();
    void Update(bool shoots);
    // Update for the men of one squad in their order, each man's place and death handed to the
    // melee view kept for the squad after his step (CMeleeView::ReplaceKept): the same steps,
    // without a call for each man.
    static void UpdateMen(CUnit* men, u32 count, bool shoots);
    // Switches to an animation of another kind; one of the running kind goes on. The new one
    // starts at a random frame below startRange, or at 0 when it is 0.
    void SetAnimation(u32 anim, u32 startRange);
    // A rest animation and a start frame, when the battle view makes the squad.
    void PickVariant();
    void LaunchMissile();

    // Melee, missile hits and deaths (unit_melee.cpp).
    void ChooseMeleeTarget();
    void EngageTarget();
    // Whether the man knocked his target down as he met it.
    bool Trample();
    void Fight();
    void ResolveMissileHit(CUnit* shooter, float rangeFactor);
    // The man's death; killer may be null. value goes with the event (1 for a trample), deathMask
    // chooses among the dying animations (0: any), noMark leaves the killer's kill mark alone.
    void Kill(CUnit* killer, u32 value, u32 deathMask, bool noMark);
    void Die();
    void Throw(const float direction[2], bool quiet);

    float GetStepLength() const;
    void AvoidNeighbours(const float lookAhead[2], const float velocity[2]);
    // Near a melee (his squad has an attacker) or while regrouping men steer and collide.
    bool SteersAndCollides() const;
    // SteersAndCollides with whether his squad is in a melee known.
    bool SteersAndCollides(bool squadInMelee) const { return squadInMelee || mRegroupDelay > 0; }
    // The try of his step, and of shorter ones while they are refused, up to the last depth;
    // the first try of a step (with push) sums the pushes out of the bodies he stands in. Of a
    // first try let through, whether the bodies at its target refuse every push from there
    // (REFUSED_PUSHES), else 0.
    u32 TryMove(float* push, u32 depth);
    // What TryMove from the depth does when every try is refused, without the tests.
    void RefuseTries(float* push, u32 depth);
    // A push try, or its refusal where the first try proved it refused.
    void TryOrRefuse(bool refused)
    {
        if (refused)
        {
            RefuseTries(nullptr, 0);
        }
        else
        {
            TryMove(nullptr, 0);
        }
    }
    // The first try of a step: whether the bodies at its target refuse it (found in the near
    // list's squares round it with eight lanes, among the gathered men with four), the last of
    // them in the order of the cells deciding; those he stands in already let him through and
    // push him out of them (a refused step has no push: its shorter tries start afresh). What
    // they prove of the tries after it goes to refusedAfter.
    bool TakeBodiesAtTarget(const float target[2], float push[2], u32* refusedAfter);
    // TakeBodiesAtTarget with four lanes, among the gathered men (his entry own).
    bool TakeBodiesAtTargetFour(const float target[2], u16 own, float push[2], u32* refusedAfter);
    // Whether a gathered man other than him would stand inside his body at the point.
    bool IsAnyBodyAt(const float point[2]) const;
    // IsAnyBodyAt for a try after the first of a step, the men gathered first where the try
    // reads them (with eight lanes it reads the near list's squares round the target instead).
    bool IsAnyBodyAtTarget(const float target[2]) const;
    // Calls visit with the index of each gathered body that his body at the point would
    // overlap, in the order they were gathered, until it returns true; whether one did.
    template <typename Visit> bool VisitGatheredBodiesAt(const float point[2], Visit visit) const;
    // The bodies at the target of a first try, but his own (his entry own), four at a time.
    void FindBodiesAtTarget(const float target[2], u16 own, SBodiesAtTarget* bodies) const;
    // His entry in the near list of this tick, NO_NEAR_ENTRY when he is not listed there.
    u16 OwnNearEntry() const;
    void SnapToPoint(const float point[2]);
    // The other men of his own squad, not dead, on the straight way from him to the point.
    s32 CountBlockers(const float point[2]) const;
    // The other men of his own squad, not dead, in index order.
    void GatherBlockerBodies(SBlockerBodies* bodies) const;
    // Of the bodies gathered, those on the straight way from him to the point, counted up to
    // enough.
    s32 CountBlockersAmong(const SBlockerBodies& bodies, const float point[2], s32 enough) const;

private:
    // The start of his plan: his steering cleared, his start delay drawn and counted down and
    // whether he moves; whether he walks this tick (else his step is none). squadFixed: whether
    // his squad never moves (CBattleSquad::IsFixed).
    bool StartPlan(bool squadFixed);
    // GetStepLength with whether his squad runs (anyone of it near an enemy, running or routed)
    // known.
    float StepLength(bool squadRuns) const;
    // The body of MoveWithCollisions, inline in it and in MoveMenWithCollisions, with whether
    // his squad is in a melee and whether it runs known.
    void StepWithCollisions(bool squadInMelee, bool squadRuns);
    // AvoidNeighbours for a man who steers, with the unit of the velocity already taken; the
    // turn round a friend in his way waits in turns where they are given.
    void SteerRoundNeighbours(const float lookAhead[2], const float velocity[2],
                              const float heading[2], CSteeringTurns* turns);
    // Sets the wanted facing to the facing of the unit vector along v.
    void FaceAlong(const float v[2]);
    // The body of UpdateFacing, inline in it and in UpdateFacings; whether his squad is fixed.
    void Turn(bool squadFixed);
    // Hands the current animation to the blend, at full weight.
    void BlendOut();
    void Fly();
    // What the action steps of a squad's men ask alike, asked once for all of them: the tick,
    // whether the squad can shoot (CBattleSquad::CanShoot), whether it is cavalry and its army
    // squad's animation set. No man's step changes them.
    struct SSquadStep
    {
        u32 tick;
        bool shoots;
        bool cavalry;
        const CAnimationSet* animations;
    };
    static SSquadStep SquadStepOf(const CBattleSquad* squad, bool shoots);
    void AdvanceAnimation(const CAnimationSet& animations);
    void FollowTarget(SSquadStep step);
    // The body of Update, inline in it and in UpdateMen.
    void TakeActionStep(SSquadStep step);
    // Whether he takes part in his squad's volley this tick.
    bool FireVolley(const CAnimationSet& animations);
    void ChooseAnimation(bool inVolley, SSquadStep step);
    // An animation of the kind, its variant drawn by the battle generator; 0 without one.
    u32 RandomAnim(u32 kind) const;
    void SpawnDust() const;
    void PlaySound(u32 kind) const;
};
static_assert(offsetof(CUnit, mState) % sizeof(u32) == 0 &&
                  offsetof(CUnit, mHeadingFrom) == UNIT_CACHE_LINE &&
                  offsetof(CUnit, mPrevAnim) == 2 * UNIT_CACHE_LINE &&
                  sizeof(CUnit) == 3 * UNIT_CACHE_LINE,
              "a man's fields fill their cache lines");

// Room on the reach of a way for the rounding of the squared distances and the table roots of
// the path test.
constexpr float WAY_REACH_ROOM = 1.01f;

// How far, squared, a body may stand from the start of a way of the squared length and still lie
// on it with the radii of both: inside either end's circle or beside the way, with room for the
// rounding of the path test. Inline: a choice of an enemy man takes it for every way he counts.
inline float WayReachSquared(float lengthSquared, float radii)
{
    const float within = (std::sqrt(lengthSquared) + radii) * WAY_REACH_ROOM;
    return within * within;
}

// Whether the circle of radius r round c touches the way from a to b: either end lies inside
// it, or c lies within r of the segment between its ends. False for a = b outside the circle.
bool LiesOnPath(const float a[2], const float b[2], const float c[2], float r);

// The way from a to b with its length and direction taken once, for testing many bodies against
// it: Holds (c, r) is LiesOnPath (a, b, c, r), step for step.
struct SWay
{
    const float* a;
    const float* b;
    float lengthSquared;
    float length;
    float along[2]; // unit(b - a)

    SWay(const float from[2], const float to[2]) : a(from), b(to)
    {
        along[0] = b[0] - a[0];
        along[1] = b[1] - a[1];
        lengthSquared = Dot2(along, along);
        length = Length2(along);
        Normalise2ByLength(along, length);
    }
    // Inline: the steering asks it of most men near a blocked man.
    bool Holds(const float c[2], float r) const
    {
        const float ca[2] = {c[0] - a[0], c[1] - a[1]};
        const float cb[2] = {c[0] - b[0], c[1] - b[1]};
        const float ca2 = Dot2(ca, ca);
        const float r2 = r * r;
        if (ca2 <= r2 || Dot2(cb, cb) <= r2)
        {
            return true;
        }
        // Most bodies a man looks at are far from his path.
        if (ca2 > PATH_REACH_ROOM * (lengthSquared + r2))
        {
            return false;
        }
        const float t = Dot2(ca, along);
        const float across[2] = {-along[1], along[0]};
        const float s = Dot2(ca, across);
        return t > 0 && t < length && s > -r && s < r;
    }

    // A body on a path lies within the path's length and the body's radius of its start, by
    // Pythagoras |c - a|^2 < L^2 + r^2 up to the rounding of the table roots (a few parts in ten
    // thousand); beyond this much more it cannot lie on the path.
    static constexpr float PATH_REACH_ROOM = 1.01f;
};

// The box round the way from a to b, widened by r and by room for the rounding of the table
// roots LiesOnPath takes: a point outside it cannot lie on the way, so most men are passed over
// before the exact test.
struct SPathBox
{
    float low[2];
    float high[2];

    SPathBox(const float a[2], const float b[2], float r)
    {
        // The magnitudes by their sign bits cleared, without a branch: only the sign of a zero
        // or of a NaN differs from FloatAbs's, which neither the sum nor the box keeps.
        const float room =
            PATH_BOX_ROOM *
            (r + PATH_BOX_SLACK * (std::fabs(b[0] - a[0]) + std::fabs(b[1] - a[1]) + 1.0f));
        for (u32 i = 0; i < 2; ++i)
        {
            low[i] = (a[i] < b[i] ? a[i] : b[i]) - room;
            high[i] = (a[i] < b[i] ? b[i] : a[i]) + room;
        }
    }
    bool MayHold(const float c[2]) const
    {
        // One branch for the four tests: most points tested lie outside.
        return bool(u32(c[0] >= low[0]) & u32(c[0] <= high[0]) & u32(c[1] >= low[1]) &
                    u32(c[1] <= high[1]));
    }

    static constexpr float PATH_BOX_ROOM = 1.01f;
    static constexpr float PATH_BOX_SLACK = 0.001f;
};
// The two unit directions from p that just touch the circle of radius r round c. From inside
// the circle p counts as lying on a circle 0.1 larger; from its centre along the x or y axis.
void TangentDirections(const float p[2], const float c[2], float r, float a[2], float b[2]);

// The direction a man at p with the heading turns to pass the body of radius r round c (r with
// his own radius added): of the two tangents (a, b) the first, unless the second leads more
// toward the heading by the tangents' preference.
void SteeringTurn(const float p[2], const float c[2], float r, const float heading[2],
                  float chosen[2]);

constexpr u32 STEERING_TURN_LANES = 8;

// The turns of the men who steer round a friend in their way, worked out eight at a time where
// the processor has AVX2 (the near searches' switch, UseNearWideLanes), each lane SteeringTurn's
// arithmetic to the bit; elsewhere one by one. Every man's plan is made before anybody reads a
// turn (the collision pass), and a turn reads only where the two men stand, so it can wait for
// the next seven: Add keeps one, and each full group is worked out and added to its man's
// steering; Finish works out those still waiting, before the collision pass.
// The straight steps of up to eight walking men, one man a pair of floats in each array (x
// then y): his position, his destination, the length of his step and his radius in, and his
// step, its unit vector and his look-ahead out, to the bit as PlanMove works them out.
struct SStraightSteps
{
    alignas(32) float position[2 * STEERING_TURN_LANES];
    alignas(32) float destination[2 * STEERING_TURN_LANES];
    alignas(32) float stepAndRadius[2 * STEERING_TURN_LANES];
    alignas(32) float velocity[2 * STEERING_TURN_LANES];
    alignas(32) float heading[2 * STEERING_TURN_LANES];
    alignas(32) float lookAhead[2 * STEERING_TURN_LANES];
};
// Every lane of the steps at once, with AVX2.
void StraightStepsWide(SStraightSteps* steps);

class CSteeringTurns
{
public:
    // The turn of the man round the friend of the radius who stands at the point. Inline: every
    // man who steers round a friend adds his turn.
    void Add(CUnit* man, const float at[2], float radius, const float heading[2])
    {
        mLanes.fromX[mCount] = man->mPosition[0];
        mLanes.fromY[mCount] = man->mPosition[1];
        mLanes.atX[mCount] = at[0];
        mLanes.atY[mCount] = at[1];
        mLanes.reach[mCount] = radius + man->mRadius;
        mLanes.headingX[mCount] = heading[0];
        mLanes.headingY[mCount] = heading[1];
        mMen[mCount] = man;
        if (++mCount == STEERING_TURN_LANES)
        {
            Finish();
        }
    }
    void Finish();

    // The turns waiting, one lane each.
    struct SLanes
    {
        alignas(32) float fromX[STEERING_TURN_LANES];
        alignas(32) float fromY[STEERING_TURN_LANES];
        alignas(32) float atX[STEERING_TURN_LANES];
        alignas(32) float atY[STEERING_TURN_LANES];
        alignas(32) float reach[STEERING_TURN_LANES];
        alignas(32) float headingX[STEERING_TURN_LANES];
        alignas(32) float headingY[STEERING_TURN_LANES];
    };

private:
    SLanes mLanes = {};
    CUnit* mMen[STEERING_TURN_LANES] = {};
    u32 mCount = 0;
};
