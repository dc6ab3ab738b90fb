// The map model of a generated battle map and its sky texture.
#pragma once

#include <cstdint>
#include <string>

class CLandscape;
struct TMeshData;

// The ".gr2" file (a glTF binary) of the map: GROUND, SKY and, with water, WATER meshes.
std::string EncodeMapModel(const std::string& name, const CLandscape& land,
                           const TMeshData& ground);
// The sky dome's texture file and its picture: from the horizon colour to the zenith colour
// (0x00RRGGBB) with clouds, as a TGA file.
std::string SkyTextureName(const std::string& name);
std::string SkyTexture(uint32_t seed, uint32_t horizon, uint32_t zenith);
