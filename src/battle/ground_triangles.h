// The ground of a battle map as its rays and tile overlays see it: a list of triangles with
// world-space corners and 0x00RRGGBB vertex colours, the plain copy of the map model's GROUND
// mesh. These are the geometric operations on it: the vertical ray that gives the ground's
// height and colour under a point, the screen ray of picking, and the clipping of the ground
// triangles to the order tiles.
//
// Rays try the triangles in index order and stop at the first hit, so where triangles overlap
// the lowest-numbered one wins. CGroundRayIndex keeps that order while sparing a vertical ray
// the triangles that lie elsewhere: it sorts the triangles into a grid of cells over the ground
// by their x and z bounds, each cell listing, in index order, every triangle whose closed bounds
// reach into it. A triangle whose bounds hold the point of a ray lies in the cell that holds the
// point, so searching that cell's list finds the same first hit as trying every triangle.
#pragma once

#include "kernel/types.h"
#include "platform/d3dx9/d3dx9math.h"

#include <vector>

struct TGroundTriangles
{
    const float* positions; // x, y, z a vertex, world coordinates
    const u32* colours;     // 0x00RRGGBB a vertex, or null
    const u16* faces;       // three vertex indices a triangle
    u32 faceCount;
};

// Where a ray met the ground: the triangle, and the barycentric weights of its second and
// third corner (point = V0 + u (V1 - V0) + v (V2 - V0)).
struct TGroundHit
{
    u32 face;
    float u;
    float v;
};

// The cells a vertical ray searches.
class CGroundRayIndex
{
public:
    // Sorts the triangles into about one cell per GROUND_INDEX_FACES_PER_CELL triangles.
    explicit CGroundRayIndex(const TGroundTriangles& ground);

    // The first triangle in index order that a vertical ray through (x, z) meets.
    bool FindVerticalHit(const TGroundTriangles& ground, float x, float z, TGroundHit* hit) const;

private:
    bool CellOf(float x, float z, u32* column, u32* row) const;
    u32 ColumnOf(float x) const;
    u32 RowOf(float z) const;

    float mMinX = 0.0f;
    float mMinZ = 0.0f;
    float mMaxX = -1.0f;
    float mMaxZ = -1.0f;
    float mCellWidth = 1.0f;
    float mCellDepth = 1.0f;
    u32 mColumns = 0;
    u32 mRows = 0;
    std::vector<u32> mCellStarts; // mColumns x mRows + 1 offsets into mCellFaces
    std::vector<u32> mCellFaces;
};

constexpr u32 GROUND_INDEX_FACES_PER_CELL = 2;
// Where the vertical ray starts, high above any ground.
constexpr float GROUND_RAY_START_HEIGHT = 1000000.0f;

// Corner i of a triangle.
D3DXVECTOR3 GroundCorner(const TGroundTriangles& ground, u32 face, u32 corner);
// The height at a hit, blended from the triangle's corner heights.
float GroundHitHeight(const TGroundTriangles& ground, const TGroundHit& hit);
// The colour at a hit, blended channel by channel and truncated.
u32 GroundHitColour(const TGroundTriangles& ground, const TGroundHit& hit);

// The first triangle in index order that the ray meets, with the point it meets it at.
bool IntersectGround(const TGroundTriangles& ground, const D3DXVECTOR3& origin,
                     const D3DXVECTOR3& direction, D3DXVECTOR3* point);

// Clips a triangle to the rectangle left <= x <= right, bottom <= z <= top of the x-z plane,
// heights interpolated along the cut edges; the polygon's vertex count (at most
// CLIPPED_TRIANGLE_MAX_VERTICES, fewer than 3 when the triangle misses the rectangle).
constexpr int CLIPPED_TRIANGLE_MAX_VERTICES = 7;
int ClipTriangleToRect(const D3DXVECTOR3* triangle, D3DXVECTOR3* polygon, float left, float bottom,
                       float right, float top);

// Clips every ground triangle to the order tiles its x and z bounds reach, tile (x, y) being
// the square from (2048 + 256 x, -(2048 + 256 y)) to 256 units further along x and -z, and calls
// the visitor with the tile's number (y x tilesWide + x) and each polygon of 3 or more vertices,
// in triangle order.
typedef void (*TTilePolygonVisitor)(void* context, s32 tileX, s32 tileY, const D3DXVECTOR3* polygon,
                                    int count);
void ClipGroundToOrderTiles(const TGroundTriangles& ground, s32 tilesWide, s32 tilesHigh,
                            TTilePolygonVisitor visitor, void* context);
