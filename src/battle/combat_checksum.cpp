// A checksum of the battle model's state: every field that a tick reads or writes, hashed as the
// state words of combat_state_fields.h. Two runs with the same seed, squads and orders give the
// same checksum after every tick, whatever the process, the build or the addresses.
#include "battle/combat.h"

#include "battle/battle_squad.h"
#include "battle/combat_state_fields.h"

namespace
{
constexpr u64 FNV_OFFSET = 0xcbf29ce484222325ull;
constexpr u64 FNV_PRIME = 0x100000001b3ull;

class CStateHash : public CStateSink
{
public:
    void Add(u32 value) override
    {
        for (int i = 0; i < 4; ++i)
        {
            mHash = (mHash ^ ((value >> (8 * i)) & 0xff)) * FNV_PRIME;
        }
    }
    u64 Value() const { return mHash; }

private:
    u64 mHash = FNV_OFFSET;
};

void HashSquad(CStateHash& hash, const CCombat& combat, const CBattleSquad& squad)
{
    AddSquadFields(hash, combat, squad);
    for (u32 i = 0; i < squad.mNumUnits; ++i)
    {
        hash.Add(squad.mSlotOrder[i]);
    }
    AddOrderFields(hash, squad);
    for (u32 i = 0; i < squad.mNumUnits; ++i)
    {
        AddManFields(hash, combat, squad.mUnits[i], true);
    }
}

void HashMissile(CStateHash& hash, const CCombat& combat, const CMissile& missile)
{
    hash.AddFloats(missile.mPosition, 3);
    hash.AddFloats(missile.mVelocity, 3);
    hash.AddFloats(missile.mStart, 3);
    hash.AddFloats(missile.mDirection, 3);
    hash.AddFloat(missile.mFlightTime);
    hash.Add(StateManName(combat, missile.mShooter));
    hash.Add(combat.GetSquadRef(missile.mTarget));
    hash.Add(missile.mFlags);
}
} // namespace

u64 CCombat::GetStateChecksum() const
{
    CStateHash hash;
    hash.Add(mTick);
    hash.Add(mWinner);
    hash.Add(mSeed);
    hash.AddFloats(mRetreatDirection, 2);
    hash.Add(mManCount);
    for (u32 side = 0; side < MAX_COMBAT_SIDES; ++side)
    {
        hash.Add(mSquadCount[side]);
        for (u32 i = 0; i < mSquadCount[side]; ++i)
        {
            HashSquad(hash, *this, *mSquad[side][i]);
        }
    }
    hash.Add(mMissileCount);
    for (u32 i = 0; i < mMissileCount; ++i)
    {
        HashMissile(hash, *this, mMissiles[i]);
    }
    hash.Add(mEventCount);
    for (u32 i = 0; i < mEventCount; ++i)
    {
        const SCombatEvent& event = mEvents[i];
        hash.Add(event.mType);
        hash.Add(GetSquadRef(event.mSquad));
        hash.Add(StateManName(*this, event.mMan));
        hash.AddFloat(event.mX);
        hash.AddFloat(event.mHeight);
        hash.AddFloat(event.mY);
        hash.Add(event.mValue);
    }
    return hash.Value();
}
