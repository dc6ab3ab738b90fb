// The fixed-width integer types of every field that is stored, sent or laid out byte by byte.
// They sit below the platform stand-ins, which use them for what crosses a file, the wire or a
// driver; the core library's kernel/types.h passes them on to everything above.
#pragma once

#include <cstdint>

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef uint64_t u64;
typedef int8_t s8;
typedef int16_t s16;
typedef int32_t s32;
typedef int64_t s64;

// The names assertion texts use for the 32-bit integers.
typedef int32_t s4;
typedef uint32_t u4;
