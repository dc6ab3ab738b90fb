// Formations: the arrangement of a squad's men, from "data\formations.csv". A formation is a grid
// of width x height places, row by row; each place holds the number of the man standing there (0
// first) or 255 for an empty place. The battle simulation places a squad's men by their numbers;
// a man whose number is not in the grid has no place.
#pragma once

#include "kernel/types.h"

constexpr int MAX_FORMATIONS = 32;
// The name field with its terminator.
constexpr u32 MAX_NAME_LENGTH = 64;
// Width and height are each below this.
constexpr u32 MAX_FORMATION_SIZE = 64;
constexpr u32 FORMATION_VALUES_C = 7;
// The grid byte of an empty place.
constexpr u8 FORMATION_EMPTY_PLACE = 255;
// FindFormation's result for a name that is not in the table.
constexpr int FORMATION_NOT_FOUND = -10;

struct TFormationDef
{
    u8 mWidth;
    u8 mHeight;
    u8 mValueE;                       // kept from the file, not used
    bool mFlagD;                      // kept from the file, not used
    char mName[MAX_NAME_LENGTH];      // upper case
    s32 mValuesC[FORMATION_VALUES_C]; // kept from the file, not used
    u8* mData;                        // width x height man numbers, owned
};
