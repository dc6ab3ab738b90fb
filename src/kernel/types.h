// The integer types of every field that is stored, sent or laid out byte by byte: the platform's
// fixed-width types, under the name the layers above the platform include.
#pragma once

#include "platform/types.h"
