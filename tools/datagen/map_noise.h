// Seeded noise for the generated landscapes. Everything is built from an integer hash of the
// lattice point and the seed and from polynomial blends, so a map comes out the same on every
// machine and every run.
#pragma once

#include <cstdint>

// A value in [0, 1) for the lattice point (x, y) of a seed.
float LatticeValue(uint32_t seed, int32_t x, int32_t y);
// Smooth value noise in [0, 1) with one lattice cell per unit.
float ValueNoise(uint32_t seed, float x, float y);
// Octaves of value noise, each at twice the frequency and half the weight of the one before,
// normalised back into [0, 1).
float FractalNoise(uint32_t seed, float x, float y, int octaves);
// 0 below edge0, 1 above edge1, the cubic blend between.
float SmoothStep(float edge0, float edge1, float value);
float Mix(float a, float b, float t);
// A value in [0, 1) for an integer cell, for choices that need no smoothness.
float CellRandom(uint32_t seed, int32_t x, int32_t y);
