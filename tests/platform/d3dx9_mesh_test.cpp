// The D3DX vertex-cache optimisation of a triangle list: the face and vertex remaps are
// permutations that keep every triangle, they lower the miss ratio of a vertex cache on a grid
// in its plain row order and in a scrambled order, 16- and 32-bit indices agree, unused vertices
// go last, and bad input is refused.
#include "kernel/types.h"
#include "platform/d3dx9/d3dx9mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <numeric>
#include <set>
#include <vector>

namespace
{
constexpr u32 GRID_QUADS = 40; // per side
constexpr u32 GRID_VERTICES = (GRID_QUADS + 1) * (GRID_QUADS + 1);
// A post-transform cache of the size many GPUs have had, first in, first out.
constexpr size_t FIFO_CACHE_SIZE = 16;

// Two triangles per quad, row by row.
std::vector<u16> GridIndices()
{
    std::vector<u16> indices;
    for (u32 y = 0; y < GRID_QUADS; ++y)
    {
        for (u32 x = 0; x < GRID_QUADS; ++x)
        {
            const u16 a = u16(y * (GRID_QUADS + 1) + x);
            const u16 b = u16(a + 1);
            const u16 c = u16(a + GRID_QUADS + 1);
            const u16 d = u16(c + 1);
            indices.insert(indices.end(), {a, b, d, a, d, c});
        }
    }
    return indices;
}

// Vertices transformed again per face: misses of a FIFO cache over the index stream.
double MissesPerFace(const std::vector<u16>& indices)
{
    std::deque<u16> cache;
    size_t misses = 0;
    for (u16 index : indices)
    {
        if (std::find(cache.begin(), cache.end(), index) != cache.end())
        {
            continue;
        }
        ++misses;
        cache.push_back(index);
        if (cache.size() > FIFO_CACHE_SIZE)
        {
            cache.pop_front();
        }
    }
    return double(misses) / double(indices.size() / 3);
}

// The faces in a scrambled order (a fixed generator, so the test is always the same).
std::vector<u16> Scrambled(const std::vector<u16>& indices)
{
    std::vector<u32> faces(indices.size() / 3);
    std::iota(faces.begin(), faces.end(), 0u);
    u32 seed = 12345;
    for (size_t i = faces.size() - 1; i > 0; --i)
    {
        seed = seed * 214013u + 2531011u;
        std::swap(faces[i], faces[(seed >> 16) % (i + 1)]);
    }
    std::vector<u16> out;
    for (u32 face : faces)
    {
        out.insert(out.end(), indices.begin() + face * 3, indices.begin() + face * 3 + 3);
    }
    return out;
}

bool IsPermutation(const std::vector<DWORD>& remap)
{
    std::vector<DWORD> sorted = remap;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i)
    {
        if (sorted[i] != i)
        {
            return false;
        }
    }
    return true;
}

// A face with its corners rotated so that the smallest comes first (the winding kept).
std::array<u32, 3> Canonical(u32 a, u32 b, u32 c)
{
    if (b < a && b < c)
    {
        return {b, c, a};
    }
    if (c < a && c < b)
    {
        return {c, a, b};
    }
    return {a, b, c};
}

std::multiset<std::array<u32, 3>> Faces(const std::vector<u16>& indices,
                                        const std::vector<DWORD>* vertexRemap)
{
    std::multiset<std::array<u32, 3>> faces;
    for (size_t i = 0; i < indices.size(); i += 3)
    {
        auto original = [&](u16 index) { return vertexRemap ? (*vertexRemap)[index] : index; };
        faces.insert(
            Canonical(original(indices[i]), original(indices[i + 1]), original(indices[i + 2])));
    }
    return faces;
}

// The mesh rebuilt by both remaps: faces in their new order, indices of the new vertices.
struct TOptimised
{
    std::vector<DWORD> faceRemap;
    std::vector<DWORD> vertexRemap;
    std::vector<u16> indices;
};

TOptimised Optimise(const std::vector<u16>& indices, u32 vertexCount)
{
    const UINT faces = UINT(indices.size() / 3);
    TOptimised result;
    result.faceRemap.assign(faces, 0xFFFFFFFFu);
    EXPECT_EQ(D3DXOptimizeFaces(indices.data(), faces, vertexCount, FALSE, result.faceRemap.data()),
              D3D_OK);
    std::vector<u16> reordered;
    for (DWORD face : result.faceRemap)
    {
        reordered.insert(reordered.end(), indices.begin() + face * 3,
                         indices.begin() + face * 3 + 3);
    }
    result.vertexRemap.assign(vertexCount, 0xFFFFFFFFu);
    EXPECT_EQ(D3DXOptimizeVertices(reordered.data(), faces, vertexCount, FALSE,
                                   result.vertexRemap.data()),
              D3D_OK);
    std::vector<u16> newIndexOf(vertexCount);
    for (u32 i = 0; i < vertexCount; ++i)
    {
        newIndexOf[result.vertexRemap[i]] = u16(i);
    }
    for (u16 index : reordered)
    {
        result.indices.push_back(newIndexOf[index]);
    }
    return result;
}

TEST(D3dxMeshTest, RemapsArePermutationsThatKeepEveryTriangle)
{
    const std::vector<u16> grid = Scrambled(GridIndices());
    const TOptimised optimised = Optimise(grid, GRID_VERTICES);
    EXPECT_TRUE(IsPermutation(optimised.faceRemap));
    EXPECT_TRUE(IsPermutation(optimised.vertexRemap));
    EXPECT_EQ(Faces(optimised.indices, &optimised.vertexRemap), Faces(grid, nullptr));
}

TEST(D3dxMeshTest, TheNewOrderLowersTheCacheMissRatioOfAGrid)
{
    for (const std::vector<u16>& grid : {GridIndices(), Scrambled(GridIndices())})
    {
        const double before = MissesPerFace(grid);
        const double after = MissesPerFace(Optimise(grid, GRID_VERTICES).indices);
        // Row order misses about once a face, a scrambled order nearly three times; a good order
        // comes near the ideal of a half for a large grid.
        EXPECT_LT(after, before);
        EXPECT_LT(after, 0.8) << "before " << before;
    }
}

TEST(D3dxMeshTest, WideIndicesGiveTheSameOrder)
{
    const std::vector<u16> grid = Scrambled(GridIndices());
    const std::vector<u32> wide(grid.begin(), grid.end());
    const UINT faces = UINT(grid.size() / 3);
    std::vector<DWORD> narrowFaces(faces);
    std::vector<DWORD> wideFaces(faces);
    ASSERT_EQ(D3DXOptimizeFaces(grid.data(), faces, GRID_VERTICES, FALSE, narrowFaces.data()),
              D3D_OK);
    ASSERT_EQ(D3DXOptimizeFaces(wide.data(), faces, GRID_VERTICES, TRUE, wideFaces.data()), D3D_OK);
    EXPECT_EQ(narrowFaces, wideFaces);
    std::vector<DWORD> narrowVertices(GRID_VERTICES);
    std::vector<DWORD> wideVertices(GRID_VERTICES);
    ASSERT_EQ(D3DXOptimizeVertices(grid.data(), faces, GRID_VERTICES, FALSE, narrowVertices.data()),
              D3D_OK);
    ASSERT_EQ(D3DXOptimizeVertices(wide.data(), faces, GRID_VERTICES, TRUE, wideVertices.data()),
              D3D_OK);
    EXPECT_EQ(narrowVertices, wideVertices);
}

TEST(D3dxMeshTest, VerticesComeInTheOrderOfFirstUseWithUnusedOnesLast)
{
    // Vertex 1 and 4 are used by no face.
    const u16 indices[] = {3, 0, 2, 2, 0, 5};
    std::vector<DWORD> remap(6, 0xFFFFFFFFu);
    ASSERT_EQ(D3DXOptimizeVertices(indices, 2, 6, FALSE, remap.data()), D3D_OK);
    EXPECT_EQ(remap, (std::vector<DWORD>{3, 0, 2, 5, 1, 4}));
}

TEST(D3dxMeshTest, BadInputIsRefused)
{
    const u16 indices[] = {0, 1, 2, 2, 1, 3};
    DWORD remap[4] = {};
    EXPECT_EQ(D3DXOptimizeFaces(indices, 2, 3, FALSE, remap), D3DERR_INVALIDCALL)
        << "index 3 of a three-vertex mesh";
    EXPECT_EQ(D3DXOptimizeVertices(indices, 2, 3, FALSE, remap), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXOptimizeFaces(indices, 2, 4, FALSE, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXOptimizeFaces(nullptr, 2, 4, FALSE, remap), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXOptimizeVertices(nullptr, 2, 4, FALSE, remap), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXOptimizeFaces(nullptr, 0, 0, FALSE, remap), D3D_OK) << "nothing to order";
}
} // namespace
