// What the other stand-ins take from the Miles stand-in: the digital driver the program has
// open, so that a movie's sound plays through the same output as the game's.
#pragma once

#include "platform/miles/mss.h"

// The open digital driver, or null.
HDIGDRIVER MilesOpenDriver();
