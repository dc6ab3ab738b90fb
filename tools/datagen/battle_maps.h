// The battle map generator's ground mesh, shared with the benchmarks: the GROUND mesh of a
// bundled map as its generator makes it.
#pragma once

#include <cstdint>
#include <vector>

class CLandscape;
class CLighting;

struct TMeshData
{
    std::vector<float> positions; // x, y, z a vertex, world coordinates
    std::vector<float> diffuse;   // r, g, b a vertex, 0 to 1, lit
    std::vector<uint16_t> indices;
};

// A vertex every two squares at the landscape's height, coloured by its surface lit by the
// map's world light; two triangles a cell.
TMeshData MakeGroundMesh(const CLandscape& land, const CLighting& lighting);
