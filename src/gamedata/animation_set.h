// Animation sets: which animations of a squad's model its men play in each state. A file line
// "<kind> <unused> <action frame> <death mask> <name>" gives one animation of a kind. The side data
// keeps the sets of "DATA\ANIMATIONS.TXT"; every army squad holds one more, rebuilt from its
// template and weapon whenever the squad is prepared for display, inside the army record, so the
// layout is fixed: 64 entries (kind x 8 + variant), the per-kind counts and the name.
#pragma once

#include "kernel/types.h"

// The states a set gives animations for, in the order of the file tags and entries.
enum eAnimKind
{
    eAnimWait,
    eAnimWalk,
    eAnimFight,
    eAnimShoot,
    eAnimDying,
    eAnimRouting,
    eAnimCharging,
    eAnimH2HWait,
    eAnimMaxKinds
};

constexpr u32 MAX_ANIM_VARIANTS = 8;
constexpr u32 MAX_ANIM_ENTRIES = eAnimMaxKinds * MAX_ANIM_VARIANTS;
// Name fields with their terminators.
constexpr u32 ANIM_ENTRY_NAME_SIZE = 16;
constexpr u32 ANIM_SET_NAME_SIZE = 32;

// The file tag and the display name of each kind.
extern const char* const gAnimKindTags[eAnimMaxKinds];
extern const char* const gAnimKindNames[eAnimMaxKinds];

class CAnimSetEntry
{
public:
    u16 mReserved;    // always 0
    u16 mFrameCount;  // 0 in the side data; the battle view fills a squad's copy
    s16 mActionFrame; // the frame at which a blow lands or a shot leaves, -1 until set
    s16 mDeathMask;   // the death kinds a dying animation shows, 0 until set
    char mName[ANIM_ENTRY_NAME_SIZE]; // the animation's name in the model, upper case; empty: free

    CAnimSetEntry();
};

class CAnimationSet
{
public:
    CAnimSetEntry mEntries[MAX_ANIM_ENTRIES];
    u32 mCounts[eAnimMaxKinds];
    char mName[ANIM_SET_NAME_SIZE];

    CAnimationSet();
};

static_assert(sizeof(CAnimSetEntry) == 24);
static_assert(sizeof(CAnimationSet) == 1600);
