// The grass atlas of a generated battle map: the tuft pictures of grass types 1 to 3, as a DDS
// file.
#pragma once

#include <cstdint>
#include <string>

std::string GrassAtlas(uint32_t seed);
