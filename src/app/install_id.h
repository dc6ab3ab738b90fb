// The installation identifier, gSerialString: the text the online service's requests carry (as
// "serial_num" and "serial") to tell one installation from another. It is made once, from the
// system's random source, and kept in "INSTALL.TXT" in the per-user folder, written whole under a
// temporary name. The identifier goes into request addresses as it is, so a file that holds
// anything but its hexadecimal digits is replaced by a fresh identifier.
#pragma once

#include "kernel/types.h"

constexpr u32 SERIAL_DIGITS = 32;
constexpr const char* SERIAL_FILE = "INSTALL.TXT";
constexpr const char* SERIAL_TEMP_FILE = "INSTALL.TXT.NEW";

extern char gSerialString[SERIAL_DIGITS + 1];

// Reads the identifier from its file, or makes one and writes it there.
void LoadSerialString();
