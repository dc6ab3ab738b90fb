// Rays against the ground triangles, the cell index of the vertical rays, and the clipping of a
// triangle to a rectangle.
#include "battle/ground_triangles.h"

#include <algorithm>
#include <cmath>

#include "battle/battle_map.h"

namespace
{
// Cells along one side of the index, at most.
constexpr u32 MAX_INDEX_CELLS_PER_SIDE = 4096;
// Room for a polygon while it is clipped: rounding can make a cut add more than one vertex.
constexpr int CLIP_BUFFER_VERTICES = 16;

// A triangle's extent on the ground plane; height is left out, since vertical rays and order tiles
// are placed by x and z alone.
struct TBounds
{
    float minX, maxX, minZ, maxZ;
};

TBounds FaceBounds(const TGroundTriangles& ground, u32 face)
{
    // The inverted infinities let the first corner set all four bounds; a coordinate that is not a
    // number fails the comparisons and leaves them as they are.
    TBounds bounds = {INFINITY, -INFINITY, INFINITY, -INFINITY};
    for (u32 corner = 0; corner < 3; ++corner)
    {
        const float* p = ground.positions + 3 * ground.faces[3 * face + corner];
        bounds.minX = std::min(bounds.minX, p[0]);
        bounds.maxX = std::max(bounds.maxX, p[0]);
        bounds.minZ = std::min(bounds.minZ, p[2]);
        bounds.maxZ = std::max(bounds.maxZ, p[2]);
    }
    return bounds;
}

// The exact test behind FindVerticalHit. The face number is written only on a hit, so the caller
// must not read the hit after a false return.
bool VerticalRayHits(const TGroundTriangles& ground, u32 face, float x, float z, TGroundHit* hit)
{
    const D3DXVECTOR3 origin(x, GROUND_RAY_START_HEIGHT, z);
    const D3DXVECTOR3 down(0.0f, -1.0f, 0.0f);
    const D3DXVECTOR3 p0 = GroundCorner(ground, face, 0);
    const D3DXVECTOR3 p1 = GroundCorner(ground, face, 1);
    const D3DXVECTOR3 p2 = GroundCorner(ground, face, 2);
    if (!D3DXIntersectTri(&p0, &p1, &p2, &origin, &down, &hit->u, &hit->v, nullptr))
    {
        return false;
    }
    hit->face = face;
    return true;
}

u32 Channel(u32 colour, int shift)
{
    return (colour >> shift) & 0xFF;
}

u32 BlendChannel(const u32* colours, const TGroundHit& hit, int shift)
{
    const float c0 = static_cast<float>(Channel(colours[0], shift));
    const float c1 = static_cast<float>(Channel(colours[1], shift));
    const float c2 = static_cast<float>(Channel(colours[2], shift));
    const float value = c0 + hit.u * (c1 - c0) + hit.v * (c2 - c0);
    return static_cast<u32>(std::clamp(static_cast<s32>(value), 0, 255));
}

// The cell of a position given in cells, kept within count cells (not a number: cell 0).
u32 CellNumber(float position, u32 count)
{
    const float cell = std::floor(position);
    // Negated so that a value that is not a number, which fails every comparison, also leaves here
    // and never reaches the cast.
    if (!(cell >= 0.0f))
    {
        return 0;
    }
    // Compared as a float before the cast, so a huge position cannot overflow it. A point on the
    // far edge has position count and belongs to the last cell.
    return cell >= static_cast<float>(count - 1) ? count - 1 : static_cast<u32>(cell);
}

// The extent of the ground along one axis, at least 1 (also for bounds that are not numbers).
double Extent(float low, float high)
{
    // The floor of 1 keeps the cell sizes and the width to depth ratio from dividing by zero when
    // the ground is a line or a point on the plane.
    const double extent = static_cast<double>(high) - low;
    return extent >= 1.0 ? extent : 1.0;
}

// The coordinate a clipping pass cuts along: x for the first two passes, z for the last two.
float Axis(const D3DXVECTOR3& p, bool alongX)
{
    return alongX ? p.x : p.z;
}

// One Sutherland-Hodgman pass: keeps the side of the boundary where sign x (axis - boundary)
// is at least 0.
int ClipPass(const D3DXVECTOR3* in, int count, D3DXVECTOR3* out, bool alongX, float boundary,
             float sign)
{
    int written = 0;
    for (int i = 0; i < count && written < CLIP_BUFFER_VERTICES; ++i)
    {
        const D3DXVECTOR3& p = in[i];
        // The last vertex pairs with the first, which closes the polygon; with no vertices the
        // loop never runs, so there is no remainder by zero.
        const D3DXVECTOR3& q = in[(i + 1) % count];
        const float sideP = sign * (Axis(p, alongX) - boundary);
        const float sideQ = sign * (Axis(q, alongX) - boundary);
        if (sideP >= 0.0f)
        {
            out[written++] = p;
        }
        // Only an edge that strictly crosses the boundary is cut. A vertex lying on it has been
        // kept by the test above and would otherwise be written twice.
        if (((sideP > 0.0f && sideQ < 0.0f) || (sideP < 0.0f && sideQ > 0.0f)) &&
            written < CLIP_BUFFER_VERTICES)
        {
            const float t = (boundary - Axis(p, alongX)) / (Axis(q, alongX) - Axis(p, alongX));
            // The cut's coordinate along the axis is then set to the boundary itself, so rounding
            // in t cannot leave the vertex a little outside the rectangle or open a gap between
            // neighbouring tiles.
            D3DXVECTOR3 cut(p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), p.z + t * (q.z - p.z));
            (alongX ? cut.x : cut.z) = boundary;
            out[written++] = cut;
        }
    }
    return written;
}
} // namespace

D3DXVECTOR3 GroundCorner(const TGroundTriangles& ground, u32 face, u32 corner)
{
    return D3DXVECTOR3(ground.positions + 3 * ground.faces[3 * face + corner]);
}

float GroundHitHeight(const TGroundTriangles& ground, const TGroundHit& hit)
{
    const float y0 = GroundCorner(ground, hit.face, 0).y;
    const float y1 = GroundCorner(ground, hit.face, 1).y;
    const float y2 = GroundCorner(ground, hit.face, 2).y;
    return y0 + hit.u * (y1 - y0) + hit.v * (y2 - y0);
}

u32 GroundHitColour(const TGroundTriangles& ground, const TGroundHit& hit)
{
    // Needs ground.colours to be set, as it is read here without a test for null.
    const u16* face = ground.faces + 3 * hit.face;
    const u32 colours[3] = {ground.colours[face[0]], ground.colours[face[1]],
                            ground.colours[face[2]]};
    return (BlendChannel(colours, hit, 16) << 16) | (BlendChannel(colours, hit, 8) << 8) |
           BlendChannel(colours, hit, 0);
}

CGroundRayIndex::CGroundRayIndex(const TGroundTriangles& ground)
{
    // With no triangles the default bounds stay, whose maximum lies below their minimum, so CellOf
    // turns away every point and the single start is never searched.
    if (ground.faceCount == 0)
    {
        mCellStarts.assign(1, 0);
        return;
    }
    mMinX = mMinZ = INFINITY;
    mMaxX = mMaxZ = -INFINITY;
    for (u32 face = 0; face < ground.faceCount; ++face)
    {
        const TBounds bounds = FaceBounds(ground, face);
        mMinX = std::min(mMinX, bounds.minX);
        mMaxX = std::max(mMaxX, bounds.maxX);
        mMinZ = std::min(mMinZ, bounds.minZ);
        mMaxZ = std::max(mMaxZ, bounds.maxZ);
    }
    const double width = Extent(mMinX, mMaxX);
    const double depth = Extent(mMinZ, mMaxZ);
    const double cells = std::max(1.0, double(ground.faceCount) / GROUND_INDEX_FACES_PER_CELL);
    // Makes the cells about square: columns to rows as width to depth, with their product near the
    // wanted count. For 200 triangles over 400 by 100 units, 100 cells are wanted, giving 20
    // columns, 5 rows and cells of 20 by 20.
    const double columns = std::sqrt(cells * width / depth);
    mColumns = static_cast<u32>(std::clamp(columns, 1.0, double(MAX_INDEX_CELLS_PER_SIDE)));
    mRows = static_cast<u32>(std::clamp(cells / mColumns, 1.0, double(MAX_INDEX_CELLS_PER_SIDE)));
    mCellWidth = static_cast<float>(width / mColumns);
    mCellDepth = static_cast<float>(depth / mRows);

    // Two passes: count each cell's triangles, then place them in index order.
    mCellStarts.assign(size_t(mColumns) * mRows + 1, 0);
    for (int pass = 0; pass < 2; ++pass)
    {
        // In the second pass this copy of the finished starts moves on as faces are placed, while
        // mCellStarts itself stays fixed for the searches.
        std::vector<u32> cursor(mCellStarts.begin(), mCellStarts.end() - 1);
        for (u32 face = 0; face < ground.faceCount; ++face)
        {
            const TBounds bounds = FaceBounds(ground, face);
            // Rows and columns come from the same functions that FindVerticalHit uses for a point.
            // They never decrease as the coordinate grows, so a point inside these bounds always
            // falls in one of the cells listed here. Both passes must visit the same cells, or the
            // lists would overrun their places.
            for (u32 row = RowOf(bounds.minZ); row <= RowOf(bounds.maxZ); ++row)
            {
                for (u32 column = ColumnOf(bounds.minX); column <= ColumnOf(bounds.maxX); ++column)
                {
                    const u32 cell = row * mColumns + column;
                    if (pass == 0)
                    {
                        // Counted one place further on, so that the running sum below turns counts
                        // into starts: cells with 2, 0 and 3 triangles hold 0, 2, 0, 3 and become
                        // 0, 2, 2, 5.
                        ++mCellStarts[cell + 1];
                    }
                    else
                    {
                        mCellFaces[cursor[cell]++] = face;
                    }
                }
            }
        }
        if (pass == 0)
        {
            for (size_t cell = 1; cell < mCellStarts.size(); ++cell)
            {
                mCellStarts[cell] += mCellStarts[cell - 1];
            }
            mCellFaces.resize(mCellStarts.back());
        }
    }
}

u32 CGroundRayIndex::ColumnOf(float x) const
{
    return CellNumber((x - mMinX) / mCellWidth, mColumns);
}

u32 CGroundRayIndex::RowOf(float z) const
{
    return CellNumber((z - mMinZ) / mCellDepth, mRows);
}

bool CGroundRayIndex::CellOf(float x, float z, u32* column, u32* row) const
{
    if (!(x >= mMinX && x <= mMaxX && z >= mMinZ && z <= mMaxZ))
    {
        return false; // outside every triangle's bounds, or not a number
    }
    *column = ColumnOf(x);
    *row = RowOf(z);
    return true;
}

bool CGroundRayIndex::FindVerticalHit(const TGroundTriangles& ground, float x, float z,
                                      TGroundHit* hit) const
{
    u32 column = 0;
    u32 row = 0;
    if (!CellOf(x, z, &column, &row))
    {
        return false;
    }
    const u32 cell = row * mColumns + column;
    // A cell's list ends where the next one starts; the extra last entry of mCellStarts closes the
    // list of the last cell.
    for (u32 i = mCellStarts[cell]; i < mCellStarts[cell + 1]; ++i)
    {
        const u32 face = mCellFaces[i];
        const TBounds bounds = FaceBounds(ground, face);
        // The bound test the rays make before the exact one.
        if (x < bounds.minX || x > bounds.maxX || z < bounds.minZ || z > bounds.maxZ)
        {
            continue;
        }
        if (VerticalRayHits(ground, face, x, z, hit))
        {
            return true;
        }
    }
    return false;
}

// Takes a ray of any direction, so it tries every triangle without the index. The hit returned is
// the first by number, not the nearest along the ray, and the point is left untouched on a miss.
bool IntersectGround(const TGroundTriangles& ground, const D3DXVECTOR3& origin,
                     const D3DXVECTOR3& direction, D3DXVECTOR3* point)
{
    for (u32 face = 0; face < ground.faceCount; ++face)
    {
        const D3DXVECTOR3 p0 = GroundCorner(ground, face, 0);
        const D3DXVECTOR3 p1 = GroundCorner(ground, face, 1);
        const D3DXVECTOR3 p2 = GroundCorner(ground, face, 2);
        float u = 0.0f;
        float v = 0.0f;
        if (D3DXIntersectTri(&p0, &p1, &p2, &origin, &direction, &u, &v, nullptr))
        {
            *point = p0 + u * (p1 - p0) + v * (p2 - p0);
            return true;
        }
    }
    return false;
}

int ClipTriangleToRect(const D3DXVECTOR3* triangle, D3DXVECTOR3* polygon, float left, float bottom,
                       float right, float top)
{
    D3DXVECTOR3 a[CLIP_BUFFER_VERTICES];
    D3DXVECTOR3 b[CLIP_BUFFER_VERTICES];
    std::copy(triangle, triangle + 3, a);
    // The passes swap the two buffers, and after four of them the result is back in a. Sign 1
    // keeps what lies above the boundary, -1 what lies below it.
    int count = ClipPass(a, 3, b, true, left, 1.0f);
    count = ClipPass(b, count, a, true, right, -1.0f);
    count = ClipPass(a, count, b, false, bottom, 1.0f);
    count = ClipPass(b, count, a, false, top, -1.0f);
    // Each of the four cuts adds at most one vertex to a convex polygon, so 3 corners become 7 at
    // most; the cap protects the caller's array when rounding adds more.
    count = std::min(count, CLIPPED_TRIANGLE_MAX_VERTICES);
    std::copy(a, a + count, polygon);
    return count;
}

namespace
{
// Tiles a polygon may reach along one axis, at most; no map has that many.
constexpr float MAX_TILE_NUMBER = 1000000.0f;

// The order tile a world coordinate falls in along one axis, with the division toward zero;
// -1 for every coordinate before the first tile's far side.
s32 TileOf(float coordinate)
{
    const float tile = (coordinate - MAP_BORDER_SQUARES * float(MAP_SQUARE_SIZE)) /
                       (ORDER_TILE_SQUARES * float(MAP_SQUARE_SIZE));
    // With the 2048 border and 256 unit tiles, 2000 gives -0.19 and still counts as tile 0, where
    // clipping finds nothing. From one whole tile before the border the answer is -1, which as a
    // last tile makes the caller's range empty.
    if (!(tile > -1.0f))
    {
        return -1;
    }
    // The upper limit keeps the cast within the range of s32.
    return static_cast<s32>(std::min(tile, MAX_TILE_NUMBER));
}
} // namespace

void ClipGroundToOrderTiles(const TGroundTriangles& ground, s32 tilesWide, s32 tilesHigh,
                            TTilePolygonVisitor visitor, void* context)
{
    const float border = MAP_BORDER_SQUARES * float(MAP_SQUARE_SIZE);
    const float tileSize = ORDER_TILE_SQUARES * float(MAP_SQUARE_SIZE);
    for (u32 face = 0; face < ground.faceCount; ++face)
    {
        const D3DXVECTOR3 triangle[3] = {GroundCorner(ground, face, 0),
                                         GroundCorner(ground, face, 1),
                                         GroundCorner(ground, face, 2)};
        const TBounds bounds = FaceBounds(ground, face);
        const s32 firstX = std::max(TileOf(bounds.minX), 0);
        const s32 lastX = std::min(TileOf(bounds.maxX), tilesWide - 1);
        // Tile rows run along -z, so the greatest z gives the first row: a triangle with z from
        // -2400 to -2100 reaches rows 0 to 1.
        const s32 firstY = std::max(TileOf(-bounds.maxZ), 0);
        const s32 lastY = std::min(TileOf(-bounds.minZ), tilesHigh - 1);
        for (s32 y = firstY; y <= lastY; ++y)
        {
            for (s32 x = firstX; x <= lastX; ++x)
            {
                const float left = border + tileSize * x;
                // The top edge has the larger z, and the tile extends one tile size below it.
                const float top = -(border + tileSize * y);
                D3DXVECTOR3 polygon[CLIPPED_TRIANGLE_MAX_VERTICES];
                const int count = ClipTriangleToRect(triangle, polygon, left, top - tileSize,
                                                     left + tileSize, top);
                // The bounds can reach tiles that the triangle itself misses, and fewer than three
                // vertices enclose no area.
                if (count >= 3)
                {
                    // The polygon lives on the stack for this one tile, so a visitor that needs it
                    // later must copy it.
                    visitor(context, x, y, polygon, count);
                }
            }
        }
    }
}
