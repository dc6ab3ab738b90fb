// The battle model's state as a stream of 32-bit words, field by field (never raw records, whose
// padding and pointers differ between runs and builds), with squads and men named by their place
// in the battle: the state checksum hashes the words, and the snapshot images of the out-of-sync
// check store them. Two runs with the same seed, squads and orders give the same words after
// every tick, whatever the process, the build or the addresses.
#pragma once

#include "battle/tile_point.h"
#include "kernel/types.h"

class CBattleSquad;
class CCombat;
class CUnit;

// Takes the words.
class CStateSink
{
public:
    virtual void Add(u32 value) = 0;
    void AddFloat(float value);
    void AddFloats(const float* values, u32 count);
    void AddTile(const STilePoint& tile);

protected:
    ~CStateSink() = default;
};

// A man as side, squad index and man index in one word; 0xffffffff for none.
u32 StateManName(const CCombat& combat, const CUnit* man);
// A man's fields; his height only while he flies unless drawnHeight, since the battle view
// keeps a standing man's height at the ground it draws.
void AddManFields(CStateSink& sink, const CCombat& combat, const CUnit& man, bool drawnHeight);
// A squad's order count and orders, then its path count and tiles.
void AddOrderFields(CStateSink& sink, const CBattleSquad& squad);
// A squad's own fields: everything but its men's formation places, orders, path and men.
void AddSquadFields(CStateSink& sink, const CCombat& combat, const CBattleSquad& squad);
