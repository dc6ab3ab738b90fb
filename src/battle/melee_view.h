// CMeleeView: the men among whom the men of one squad choose their enemy men, laid out flat.
//
// A man of a squad in melee chooses the enemy man of the lowest score among the living men of
// the squads attacking his squad, the score weighing each one's squared distance by the men of
// his own squad in the way (CUnit::ChooseMeleeTarget). Every man of the squad asks the same
// question of the same men, so the view lays them out once: the candidates in the attackers'
// order with their positions in arrays of their own, and the squad's own men, not dead, as the
// bodies that may stand in the way, and searches them for each man (ChooseEntry). The tests run
// four men at a time where the processor has SSE2, each lane doing the scalar test's arithmetic,
// so the choice is the same.
//
// The squad update keeps one view while its men take their steps (Begin, Replace, End): it is
// built at the first choice and kept up to date with what a man's step can change: his own place
// and death (Replace), and a candidate's fall (OnKilled). Anywhere else a choice builds the view
// for itself.
#pragma once

#include "battle/battle_squad.h"
#include "kernel/types.h"

#include <limits>

class CUnit;

constexpr u32 MAX_MELEE_CANDIDATES = MAX_SQUAD_ATTACKERS * MAX_UNITS_IN_SQUAD;
constexpr u32 MELEE_LANES = 4;   // men tested at a time with SSE2
constexpr u32 MELEE_PADDING = 8; // the arrays are padded to whole groups of this many
constexpr u32 WAY_RINGS = 32;
// Where the dead and the padding lie.
constexpr float MELEE_FAR_AWAY = std::numeric_limits<float>::infinity();

// A set of bodies that may stand in the way, packed for the test four at a time.
struct SWayBodies
{
    alignas(16) float x[MAX_UNITS_IN_SQUAD + MELEE_PADDING];
    alignas(16) float y[MAX_UNITS_IN_SQUAD + MELEE_PADDING];
    alignas(16) float radius[MAX_UNITS_IN_SQUAD + MELEE_PADDING];
    u32 count;
    // Kept in rings of squared distance, nearer rings first: where each ring's bodies end, and
    // the rings a unit of squared distance spans.
    bool inRings;
    u8 ringEnd[WAY_RINGS];
    float ringScale;
};

class CMeleeView
{
public:
    // The squad's men take their steps now; a view built for it is kept until End.
    void Begin(const CBattleSquad* squad);
    // A man of the squad has moved or died: where he stands now, and whether he still can stand
    // in anybody's way. Inline: the squad update asks it after every man's step.
    void Replace(const CUnit& man)
    {
        if (mKept && man.mSquad == mBuiltFor)
        {
            PlaceBody(man, u32(&man - man.mSquad->mUnits));
        }
    }
    // Whether a view is kept for the squad's men now, so that their steps must be replaced.
    bool IsKeptFor(const CBattleSquad* squad) const { return mKept && mBuiltFor == squad; }
    // Replace for the man of the index in the squad the view is kept for, as the squad update
    // knows them.
    void ReplaceKept(const CUnit& man, u32 index) { PlaceBody(man, index); }
    void End();
    // A man has fallen: he is nobody's candidate from now on.
    void OnKilled(const CUnit& man);

    // The view for a choice of the squad's man: the kept one, or one built now.
    void Prepare(const CBattleSquad* squad);

    // The squared distances of the candidates from the point, a candidate who has fallen since
    // the view was built at infinity; the first nearest one, or -1 without any.
    s32 MeasureCandidates(const float point[2], float* distances) const;
    // The candidate the man chooses, of the lowest score and the first in the attackers' order
    // of those alike: the candidates' squared distances from him (MeasureCandidates), the first
    // nearest one, and the entry of the man he goes for, or -1. The distances of those two are
    // at infinity after.
    s32 ChooseEntry(const CUnit& man, float* distances, s32 nearest, s32 previous) const;

    // The squad's men by index as bodies in the way, the dead at infinity.
    const SWayBodies& Bodies() const { return mBodies; }
    // The entry of a candidate, or -1 for a man who is none.
    s32 EntryOf(const CUnit& man) const;
    CUnit* Candidate(u32 entry) const { return mCandidate[entry]; }
    u32 CandidateCount() const { return mCandidateCount; }
    float LargestRadius() const { return mLargestRadius; }

private:
    // The squad's men other than the man and not dead, as the bodies that may stand in his
    // ways, in rings of their squared distances from him: the first rings cut up to the squared
    // distance ringReach2, the last holding every body beyond. How many of them touch him.
    s32 KeepBodies(const CUnit& man, float ringReach2, SWayBodies* kept) const;
    // The same bodies for the eight-lane count, in the order in which it finds the men in his
    // ways soonest (OrderBodiesWide), cut into rings up to the order orderReach; toward is the
    // offset of the nearest enemy man from him. They are not in rings of distance.
    void KeepBodiesInOrder(const CUnit& man, const float toward[2], float orderReach,
                           SWayBodies* kept) const;
    // The squad's bodies by the rings given them, nearer rings first; the ring past the last is
    // not kept.
    void SortByRings(const u32* ring, SWayBodies* kept) const;
    // The entries of the candidates that can still score no higher than the best score with the
    // men he touches in the way (the seeds, scored, set aside at infinity); how many.
    u32 KeepContenders(const float* distances, s32 touching, float bestScore,
                       u16* contenders) const;
    bool IsBuiltFor(const CBattleSquad* squad) const;
    void Build(const CBattleSquad* squad);
    // The man, by his index in the squad, as a body in the way: at infinity once dead.
    void PlaceBody(const CUnit& man, u32 index)
    {
        const bool dead = man.IsDead();
        mBodies.x[index] = dead ? MELEE_FAR_AWAY : man.mPosition[0];
        mBodies.y[index] = dead ? MELEE_FAR_AWAY : man.mPosition[1];
    }

    alignas(16) float mCandidateX[MAX_MELEE_CANDIDATES + MELEE_PADDING];
    alignas(16) float mCandidateY[MAX_MELEE_CANDIDATES + MELEE_PADDING];
    // 0, or infinity for a candidate who has fallen since the view was built.
    alignas(16) float mCandidateFallen[MAX_MELEE_CANDIDATES + MELEE_PADDING];
    CUnit* mCandidate[MAX_MELEE_CANDIDATES];
    u32 mCandidateCount = 0;
    // Each attacker's men's entries, NO_CANDIDATE for those not listed.
    u16 mEntry[MAX_SQUAD_ATTACKERS][MAX_UNITS_IN_SQUAD];
    const CBattleSquad* mAttackers[MAX_SQUAD_ATTACKERS] = {};

    SWayBodies mBodies;
    float mLargestRadius = 0;
    bool mSameRadius = false; // every man of the squad has the same radius

    const CBattleSquad* mSquad = nullptr; // the squad whose men take their steps
    const CBattleSquad* mBuiltFor = nullptr;
    bool mKept = false; // built for mSquad during its men's steps
};

extern CMeleeView gMeleeView;
// Whether the men in a way are tested eight at a time where the processor has AVX2 (the default);
// tests clear it to run the four-lane test, which counts alike.
extern bool gMeleeWideLanes;
