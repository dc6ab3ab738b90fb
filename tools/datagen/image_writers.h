// Image files written by the asset generators: 8-bit paletted PCX (the battle maps' terrain
// pictures) and uncompressed TGA (textures). Both return the whole file as bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// width x height palette indices, top row first, and 256 colours 0x00RRGGBB.
std::string EncodePcx(int width, int height, const std::vector<uint8_t>& pixels,
                      const std::vector<uint32_t>& palette);

// width x height colours 0xAARRGGBB, top row first; 32 bits a pixel with alpha, else 24.
std::string EncodeTga(int width, int height, const std::vector<uint32_t>& pixels, bool alpha);
