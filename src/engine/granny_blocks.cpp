// Blocks of a large static mesh, such as a battle map's ground: its triangles re-sorted in the
// index buffer so that those lying in one square of the x-z plane follow each other, and the
// bounds of each square's run kept. A draw then tests each block's box against the view and
// draws every run of consecutive blocks in view with one call: the driver shades no vertex and
// sets up no triangle of the blocks it cannot see, and the picture is the one the whole mesh
// gives, since nothing of a block outside the view reaches the screen.
#include "engine/granny_mesh.h"

#include "engine/index_buffer_store.h"
#include "engine/view_planes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr u32 CORNERS = 3;
// The share of w by which a box must lie beyond a side of the view to be left out: more than
// the half-pixel shift the GL adapter applies after the projection.
constexpr float VIEW_EDGE_MARGIN = 0.01f;

struct TTriangleCell
{
    s64 row;
    s64 column;
    u32 triangle;
};

bool GroupsOverlap(const granny_tri_material_group* groups, granny_int32x count, u32 triangles)
{
    std::vector<std::pair<u32, u32>> ranges;
    for (granny_int32x k = 0; k < count; ++k)
    {
        const u32 first = u32(groups[k].TriFirst);
        const u32 end = first + u32(groups[k].TriCount);
        if (groups[k].TriFirst < 0 || groups[k].TriCount < 0 || end > triangles)
        {
            return true;
        }
        ranges.emplace_back(first, end);
    }
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i)
    {
        if (ranges[i].first < ranges[i - 1].second)
        {
            return true;
        }
    }
    return false;
}

// The square of the x-z plane that holds a triangle's centre.
TTriangleCell CellOf(const u16* indices, const float* positions, u32 triangle, float edge)
{
    float x = 0.0f;
    float z = 0.0f;
    for (u32 c = 0; c < CORNERS; ++c)
    {
        const float* p = positions + 3 * size_t(indices[3 * triangle + c]);
        x += p[0];
        z += p[2];
    }
    return TTriangleCell{s64(std::floor(z / (CORNERS * edge))),
                         s64(std::floor(x / (CORNERS * edge))), triangle};
}

void GrowBlock(TMeshBlock* block, const u16* indices, const float* positions, u32 triangle)
{
    for (u32 c = 0; c < CORNERS; ++c)
    {
        const float* p = positions + 3 * size_t(indices[3 * triangle + c]);
        for (u32 axis = 0; axis < 3; ++axis)
        {
            block->lower[axis] = std::min(block->lower[axis], p[axis]);
            block->upper[axis] = std::max(block->upper[axis], p[axis]);
        }
    }
}

TMeshBlock EmptyBlock(u32 firstTriangle)
{
    constexpr float HUGE_VALUE = std::numeric_limits<float>::max();
    return TMeshBlock{firstTriangle,
                      0,
                      {HUGE_VALUE, HUGE_VALUE, HUGE_VALUE},
                      {-HUGE_VALUE, -HUGE_VALUE, -HUGE_VALUE}};
}

// Sorts one group's triangles by their squares (rows, then columns across) into order (the
// source triangles in their new places) and appends the group's blocks.
void SortGroup(const u16* indices, const float* positions, u32 first, u32 count, float edge,
               std::vector<u32>* order, std::vector<TMeshBlock>* blocks)
{
    std::vector<TTriangleCell> cells;
    cells.reserve(count);
    for (u32 t = first; t < first + count; ++t)
    {
        cells.push_back(CellOf(indices, positions, t, edge));
    }
    std::stable_sort(cells.begin(), cells.end(),
                     [](const TTriangleCell& a, const TTriangleCell& b)
                     { return a.row != b.row ? a.row < b.row : a.column < b.column; });
    for (u32 i = 0; i < count; ++i)
    {
        const TTriangleCell& cell = cells[i];
        if (i == 0 || cell.row != cells[i - 1].row || cell.column != cells[i - 1].column)
        {
            blocks->push_back(EmptyBlock(first + i));
        }
        TMeshBlock& block = blocks->back();
        ++block.triangleCount;
        GrowBlock(&block, indices, positions, cell.triangle);
        (*order)[first + i] = cell.triangle;
    }
}
} // namespace

bool GrannyMesh::SortIntoBlocks(TGrannyMeshRec* mesh, float blockEdge)
{
    const u32 triangles = mesh->numIndices / CORNERS;
    const granny_tri_material_group* groups = GrannyGetMeshTriangleGroups(mesh->grannyMesh);
    const granny_int32x groupCount = GrannyGetMeshTriangleGroupCount(mesh->grannyMesh);
    if (mesh->bufferKind != GRANNY_BUFFER_STATIC || mesh->indexRange == nullptr || triangles == 0 ||
        !(blockEdge > 0.0f) || GroupsOverlap(groups, groupCount, triangles))
    {
        return false;
    }
    std::vector<u16> indices(mesh->numIndices);
    GrannyCopyMeshIndices(mesh->grannyMesh, sizeof(u16), indices.data());
    std::vector<float> positions(3 * size_t(GrannyGetMeshVertexCount(mesh->grannyMesh)));
    GrannyCopyMeshVertices(mesh->grannyMesh, GrannyP3VertexType, positions.data());
    std::vector<u32> order(triangles);
    for (u32 t = 0; t < triangles; ++t)
    {
        order[t] = t;
    }
    std::vector<TMeshBlock> blocks;
    for (granny_int32x k = 0; k < groupCount; ++k)
    {
        SortGroup(indices.data(), positions.data(), u32(groups[k].TriFirst),
                  u32(groups[k].TriCount), blockEdge, &order, &blocks);
    }
    std::sort(blocks.begin(), blocks.end(),
              [](const TMeshBlock& a, const TMeshBlock& b)
              { return a.firstTriangle < b.firstTriangle; });
    // The same winding as the range was loaded with (the second and third corners exchanged).
    CVIndexRange::Lock(mesh->indexRange);
    for (u32 t = 0; t < triangles; ++t)
    {
        const u16* source = &indices[CORNERS * size_t(order[t])];
        CVIndexRange::SetIndex(mesh->indexRange, CORNERS * t, source[0]);
        CVIndexRange::SetIndex(mesh->indexRange, CORNERS * t + 1, source[2]);
        CVIndexRange::SetIndex(mesh->indexRange, CORNERS * t + 2, source[1]);
    }
    CVIndexRange::Unlock(mesh->indexRange);
    mesh->blocks = std::move(blocks);
    return true;
}

void MeshBlockViewPlanes(const float* worldViewProjection, float planes[6][4])
{
    D3DXMATRIX widened(worldViewProjection);
    for (u32 row = 0; row < 4; ++row)
    {
        widened.m[row][0] /= 1.0f + VIEW_EDGE_MARGIN;
        widened.m[row][1] /= 1.0f + VIEW_EDGE_MARGIN;
    }
    ViewPlanes(widened, planes);
}

bool MeshBlockInView(const TMeshBlock& block, const float planes[6][4])
{
    return !BoxOutside(planes, block.lower, block.upper);
}
