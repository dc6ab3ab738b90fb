// Armies: up to 20 squads and a header of name, side, gold, cards, deck, recruit masks and
// flags. Campaign saves, the game object's editing copies, the skirmish templates, the battle's
// two armies and the scenarios' armies are all CArmy values, copied whole; a two-player battle
// sends the record to the peer whole, so its layout is a wire format, fixed byte for byte and
// little-endian. A squad's first 224 bytes (its head) are what the text form stores; the
// animation set after it is rebuilt from the squad's template and weapon whenever the squad is
// prepared for display, and its bytes carry no meaning once an army is stored or sent.
//
// A record that comes from a file or from the peer is outside input: FindArmyProblem checks a
// whole record against the rule tables (counts, indices, text terminations) before it is used.
#pragma once

#include "gamedata/addon_def.h"
#include "gamedata/animation_set.h"
#include "gamedata/bonus_def.h"
#include "gamedata/card_table.h"
#include "kernel/types.h"

#include <cstddef>
#include <cstdio>

class CParserChunk;
class CParserFile;
class CSideData;

constexpr u32 MAX_ARMY_SQUADS = 20;
// Wide characters of a squad's title, the terminator included.
constexpr u32 SQUAD_NAME_CHARS = 48;
constexpr u32 ARMY_NAME_BYTES = 96;
constexpr u32 SKILL_SET_BYTES = MAX_KALDER_BONUSES / 8;
constexpr u32 RECRUIT_MASKS = 3;
constexpr u32 DECK_SLOTS = 8;
constexpr u32 ARMY_SIZES = 3;
// The bytes of a squad that the text form stores.
constexpr u32 SQUAD_HEAD_BYTES = 224;
// Why a record is refused; the problem a reader reports names the file before it.
constexpr u32 ARMY_REASON_SIZE = 160;
constexpr u32 ARMY_PROBLEM_SIZE = 448;
// A squad levels no further than this; the experience curve stops there.
constexpr u32 MAX_SQUAD_LEVEL = 1000;
// Experience stops growing here, far beyond any level's need on a sane curve; the count then
// also reads the same as a signed number.
constexpr u32 MAX_SQUAD_EXPERIENCE = 0x7FFFFFFF;

// The squad flags byte.
constexpr u8 SQUAD_FLAG_LEVELLED = 0x01;
constexpr u8 SQUAD_FLAG_NEW_WEAPON = 0x02;
constexpr u8 SQUAD_FLAG_NEW_SHIELD = 0x04;
constexpr u8 SQUAD_FLAG_SKILL_POINTS = 0x08;

// Whose squads an army holds: those its own side fields (a player's army, a save, an army file,
// the peer's army), or any the author of the data set laid out (a scenario's armies, whose
// allies and garrisons are of any side and size, and the skirmish builder's template armies,
// which it gives only to a side that fields their squads).
enum EArmyFielding
{
    eArmyFieldedBySide,
    eArmyAsAuthored,
};

class CArmySquad
{
public:
    char16_t mName[SQUAD_NAME_CHARS]; // title, 0-terminated
    u32 mTemplate;                    // index into the squad templates
    u32 mExperience;
    u32 mReserved104[2];
    u32 mMen; // the wounded included
    u32 mLevel;
    u8 mSkills[SKILL_SET_BYTES]; // bit (b mod 8) of byte b / 8: owns skill b
    u8 mReserved152[16];
    u32 mRecruitMasks[RECRUIT_MASKS]; // the army's masks when it was bought
    u8 mDecor;       // the side's DECOR when bought; the high four bits pick addon textures
    u8 mWounded;     // men lost in battle and waiting to be healed
    u8 mSkillPoints; // unspent
    u8 mFlags;       // SQUAD_FLAG_*
    u8 mReserved184[32];
    u32 mAddons[eatMaxKalderAddons]; // per kind: index within the kind + 1, 0 none
    CAnimationSet mAnimationSet;     // rebuilt for display, never stored

    CArmySquad();

    void SetBonus(u32 bonus);
    void ClearBonus(u32 bonus);
    // Inline: a stat of the squad asks it of every skill the rules know.
    bool HasBonus(u32 bonus) const
    {
        return bonus < MAX_KALDER_BONUSES && (mSkills[bonus / 8] & (1u << (bonus % 8))) != 0;
    }

    // The men who stand in battle: the men less the wounded.
    u32 GetCurrentNumberOfMen() const { return mWounded < mMen ? mMen - mWounded : 0; }

    // The rules of a squad.
    s32 GetStat(u32 stat) const;
    s32 GetBonusTagTotal(u32 bonus) const;
    bool IsBonusAllowed(u32 bonus) const;
    bool AreBonusPrerequisitesMet(u32 bonus) const;
    void AddExperience(u32 amount);
    void GainLevel();
    s32 GetCost() const;

private:
    bool BonusCounts(u32 bonus) const;
    // The first skill from one up to an end (at most MAX_KALDER_BONUSES) that the squad owns,
    // the end when none: the rules ask only those skills whether they count.
    u32 NextOwnedBonus(u32 from, u32 end) const;
};

class CArmy
{
public:
    CArmySquad mSquads[MAX_ARMY_SQUADS];
    u8 mName[ARMY_NAME_BYTES]; // kept and written as it is
    u32 mSquadCount;
    u32 mSide; // index into the sides
    u32 mSkirmishLevels;
    s32 mGold;
    u32 mCards[MAX_CARDS]; // copies owned of each card definition
    u32 mDeck[DECK_SLOTS]; // card index + 1, 0 empty
    u32 mRecruitMasks[RECRUIT_MASKS];
    s32 mArmySize; // 0 to 2: the gold and level limits that apply
    u8 mHeal;
    u8 mComp;
    u8 mScen;
    u8 mPrize;

    // Every byte zero, the squads included.
    CArmy();

    // The army's lines of the "[ARMY]" chunk; the caller writes the header and the rest of the
    // file.
    void Write(FILE* file) const;
    // Fills the record from the chunk. A record the rules refuse leaves this army as it was and
    // returns false, the problem (naming the file) logged and written to problem when given. A
    // fault of the file's form stops the program in a data file, as in every data file; in an
    // outside file (the reader's eParserOutsideFile) it is refused the same way, the fault being
    // the problem.
    bool Read(CParserFile& file, CParserChunk* chunk, char* problem = nullptr, u32 problemSize = 0,
              EArmyFielding fielding = eArmyFieldedBySide);
};

// What is wrong with the army against the rule tables, written into problem (at least
// ARMY_REASON_SIZE bytes); false when nothing is.
bool FindArmyProblem(const CSideData& rules, const CArmy& army, char* problem, u32 size,
                     EArmyFielding fielding = eArmyFieldedBySide);

static_assert(sizeof(CArmySquad) == 1824);
static_assert(offsetof(CArmySquad, mTemplate) == 96);
static_assert(offsetof(CArmySquad, mExperience) == 100);
static_assert(offsetof(CArmySquad, mMen) == 112);
static_assert(offsetof(CArmySquad, mLevel) == 116);
static_assert(offsetof(CArmySquad, mSkills) == 120);
static_assert(offsetof(CArmySquad, mRecruitMasks) == 168);
static_assert(offsetof(CArmySquad, mDecor) == 180);
static_assert(offsetof(CArmySquad, mFlags) == 183);
static_assert(offsetof(CArmySquad, mAddons) == 216);
static_assert(offsetof(CArmySquad, mAnimationSet) == SQUAD_HEAD_BYTES);
static_assert(sizeof(CArmy) == 37156);
static_assert(offsetof(CArmy, mName) == 36480);
static_assert(offsetof(CArmy, mSquadCount) == 36576);
static_assert(offsetof(CArmy, mSide) == 36580);
static_assert(offsetof(CArmy, mSkirmishLevels) == 36584);
static_assert(offsetof(CArmy, mGold) == 36588);
static_assert(offsetof(CArmy, mCards) == 36592);
static_assert(offsetof(CArmy, mDeck) == 37104);
static_assert(offsetof(CArmy, mRecruitMasks) == 37136);
static_assert(offsetof(CArmy, mArmySize) == 37148);
static_assert(offsetof(CArmy, mHeal) == 37152);
static_assert(offsetof(CArmy, mPrize) == 37155);
