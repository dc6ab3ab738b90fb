// Sides: the nations an army belongs to, one chunk each of "DATA\SIDES.TXT".
#pragma once

#include "kernel/types.h"

constexpr u32 MAX_SIDES = 32;
constexpr u32 SIDE_NAME_SIZE = 64;

struct TSideDef
{
    char mName[SIDE_NAME_SIZE];         // the chunk name, upper case
    char mStringPrefix[SIDE_NAME_SIZE]; // STRING: prefix of its text ids ("%s_SQUAD_TITLE_%d")
    s32 mDecor;                         // DECOR
    s32 mAwayDecor;                     // AWAYDECOR
    s32 mDecorShieldMask;               // DECORSHIELDMASK, -1 when not given
    s32 mUIColourIndex;                 // UICOLOURINDEX
    u32 mSkirmishFlags;                 // SKIRMISHFLAGS
    u32 mMinimapColour;                 // MINIMAPCOLOUR, hexadecimal
    u32 mMinimapColourAway;             // MINIMAPCOLOURAWAY, hexadecimal
};
