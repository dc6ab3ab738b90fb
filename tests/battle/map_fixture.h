// Helpers of the battle map tests: grounds made from a height function, and maps allocated
// with their corner grids filled.
#pragma once

#include "battle/battle_map.h"
#include "gltf_writer.h"
#include "kernel/types.h"

#include <functional>
#include <string>
#include <vector>

namespace test
{
// A ground mesh as the map model's GROUND mesh gives it: positions, diffuse colours of three
// floats and 16-bit indices.
struct TGroundMesh
{
    std::vector<float> positions;
    std::vector<float> diffuse;
    std::vector<u16> indices;

    u16 Vertex(float x, float y, float z, float r = 0, float g = 0, float b = 0)
    {
        positions.insert(positions.end(), {x, y, z});
        diffuse.insert(diffuse.end(), {r, g, b});
        return static_cast<u16>(positions.size() / 3 - 1);
    }
    void Face(u16 a, u16 b, u16 c) { indices.insert(indices.end(), {a, b, c}); }
    // The mesh as a model file's triangle list, with its colours when asked.
    TGltfPrimitive Primitive(bool colours = true) const
    {
        TGltfPrimitive primitive;
        primitive.positions = positions;
        if (colours)
        {
            primitive.colours = diffuse;
        }
        primitive.uvs.assign(2 * (positions.size() / 3), 0.0f);
        primitive.indices.assign(indices.begin(), indices.end());
        return primitive;
    }
    void BuildInto(CBattleMap* map) const
    {
        map->BuildGroundMesh(static_cast<u32>(positions.size() / 3), positions.data(),
                             diffuse.data(), static_cast<u32>(indices.size()), indices.data());
    }
};

// A regular grid of vertices every spacing world units over columns x rows cells from the
// world origin toward +x and -z, each vertex at height(x, z) and coloured by colour(x, z)
// (0x00RRGGBB), two triangles a cell.
inline TGroundMesh GridGround(int columns, int rows, float spacing,
                              const std::function<float(float, float)>& height,
                              const std::function<u32(float, float)>& colour)
{
    TGroundMesh mesh;
    for (int r = 0; r <= rows; ++r)
    {
        for (int c = 0; c <= columns; ++c)
        {
            const float x = spacing * c;
            const float z = -spacing * r;
            const u32 rgb = colour(x, z);
            mesh.Vertex(x, height(x, z), z, float((rgb >> 16) & 0xFF) / 255.0f,
                        float((rgb >> 8) & 0xFF) / 255.0f, float(rgb & 0xFF) / 255.0f);
        }
    }
    for (int r = 0; r < rows; ++r)
    {
        for (int c = 0; c < columns; ++c)
        {
            const u16 v = static_cast<u16>(r * (columns + 1) + c);
            const u16 below = static_cast<u16>(v + columns + 1);
            mesh.Face(v, static_cast<u16>(v + 1), static_cast<u16>(below + 1));
            mesh.Face(v, static_cast<u16>(below + 1), below);
        }
    }
    return mesh;
}

// A mesh of a map model on a node of its own at a translation.
struct TModelMesh
{
    std::string name;
    TGroundMesh mesh;
    float translation[3] = {0, 0, 0};
};

// A map model file: the ground as GROUND, a small SKY, and further meshes.
struct TMapModel
{
    TGroundMesh ground;
    std::vector<TModelMesh> others;
    bool sky = true;
    bool colours = true;

    std::string Encode() const
    {
        CGltfWriter writer;
        writer.AddStaticMesh("GROUND", ground.Primitive(colours), "test.tga");
        if (sky)
        {
            TGroundMesh dome;
            dome.Face(dome.Vertex(0, 500, 0), dome.Vertex(100, 500, 0), dome.Vertex(0, 500, -100));
            writer.AddStaticMesh("SKY", dome.Primitive(colours), "test_sky.tga");
        }
        for (const TModelMesh& other : others)
        {
            TGltfPrimitive primitive = other.mesh.Primitive(colours);
            primitive.material = writer.AddMaterial(other.name, writer.AddImage("test.tga"));
            const int node = writer.AddNode(other.name, -1, other.translation);
            writer.AddMesh(node, other.name, {primitive});
        }
        return writer.Encode();
    }
};

// A small triangle of a model mesh around its node.
inline TGroundMesh Marker(float height)
{
    TGroundMesh mesh;
    mesh.Face(mesh.Vertex(0, height, 0), mesh.Vertex(10, height + 30, 0),
              mesh.Vertex(0, height + 10, -10));
    return mesh;
}

// The corner index of column c, row r.
inline size_t Corner(const CBattleMap& map, int c, int r)
{
    return size_t(r) * (map.mWidth + 1) + c;
}
} // namespace test
