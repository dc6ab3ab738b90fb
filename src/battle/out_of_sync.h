// The out-of-sync checks of a two-player battle: both machines run the same model, and any
// difference in a random draw or a squad field makes them drift apart. The lock-step layer
// reports, for selected ticks, the battle generator's seed of both machines and, with the
// MP_TEST tweak set, snapshot images of both sides' squads; the combat object pairs up the two
// reports of one tick, compares them, and at the first difference logs it and tells the player
// once, through the hook the battle view installs. The battle goes on.
//
// A snapshot image is a fixed-width little-endian record that two machines of any build write
// alike: for side 0 and then side 1, one squad record per squad slot of the battle view (an empty
// slot gives an all-zero record), then the u32 tick. A squad record is its fields as 32-bit words
// with every reference replaced by a name the same on both machines (a squad's reference, a man's
// index in his squad) and the fields only the renderer writes left 0: the squad's own fields
// first, then all its orders and path tiles, then its men at fixed places.
#pragma once

#include "kernel/types.h"

class CBattleSquad;
class CCombat;

// One seed report waiting for its partner.
struct TSyncSeed
{
    u32 tick;
    u32 seed;
};
static_assert(sizeof(TSyncSeed) == 8);

constexpr u32 SNAPSHOT_SIDES = 2;
constexpr u32 SNAPSHOT_SLOTS = 20;
// The words of a squad's own fields, its orders (the count, then five words an order), its path
// (the count, then two words a tile) and its men's formation places, then each man's words.
constexpr u32 SNAPSHOT_SQUAD_WORDS = 96;
constexpr u32 SNAPSHOT_ORDER_WORDS = 1 + 32 * 5;
constexpr u32 SNAPSHOT_PATH_WORDS = 1 + 64 * 2;
constexpr u32 SNAPSHOT_SLOT_ORDER_WORDS = 80;
constexpr u32 SNAPSHOT_MAN_WORDS = 40;
constexpr u32 SNAPSHOT_MEN = 80;
constexpr u32 SNAPSHOT_MEN_OFFSET = 4 * (SNAPSHOT_SQUAD_WORDS + SNAPSHOT_ORDER_WORDS +
                                         SNAPSHOT_PATH_WORDS + SNAPSHOT_SLOT_ORDER_WORDS);
constexpr u32 SNAPSHOT_MAN_BYTES = 4 * SNAPSHOT_MAN_WORDS;
constexpr u32 SNAPSHOT_SQUAD_BYTES = SNAPSHOT_MEN_OFFSET + SNAPSHOT_MEN * SNAPSHOT_MAN_BYTES;
// The squad record's word that holds its men count.
constexpr u32 SNAPSHOT_MEN_COUNT_WORD = 0;
constexpr u32 SNAPSHOT_IMAGE_SIZE = SNAPSHOT_SIDES * SNAPSHOT_SLOTS * SNAPSHOT_SQUAD_BYTES + 4;
// The differing bytes a difference of two images logs.
constexpr u32 SNAPSHOT_LOGGED_BYTES = 12;

constexpr const char* OUT_OF_SYNC_TEXT = "An out of sync has been detected.";
constexpr const char* OUT_OF_SYNC_SQUAD_TEXT =
    "An out of sync has been detected.  Squad data different.";

// Tells the player of the first difference (the battle view shows the confirmation popup).
typedef void (*TOutOfSyncHook)(const char* text);
extern TOutOfSyncHook gOutOfSyncHook;

// Writes a squad's record of a snapshot image (SNAPSHOT_SQUAD_BYTES), all zero for null.
void WriteSnapshotSquad(const CCombat& combat, const CBattleSquad* squad, u8* record);
// The tick at the end of an image.
u32 SnapshotImageTick(const u8* image);
