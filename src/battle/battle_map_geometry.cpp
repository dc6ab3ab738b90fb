// The battle map's geometry: the ground mesh copy and its ray index, corner heights cast from
// it, the lowering to height 0, bilinear height and colour look-ups, picking, and the order-tile
// meshes that carry the tile overlays.
#include "battle/battle_map.h"

#include "battle/ground_triangles.h"
#include "engine/camera.h"
#include "engine/mesh.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// GetHeight adds this on top of the surface; GetSquareHeight and the ray casts return the surface
// itself.
constexpr float HEIGHT_ABOVE_GROUND = 1.0f;
// Lifts the overlay vertices off the ground they are clipped from; without it the two surfaces
// would be coplanar.
constexpr float TILE_OVERLAY_RAISE = 1.0f;
constexpr u32 TILE_OVERLAY_COLOUR = 0xFFFFFFFFu;

// Packs three floats into one integer, the first channel in bits 16 to 23 and the top byte left at
// zero. Each channel is truncated, then clamped, so {1.0, 0.5, 0.0} becomes 255, 127, 0, which is
// 0x00FF7F00.
u32 PackDiffuse(const float* rgb)
{
    u32 packed = 0;
    for (int i = 0; i < 3; ++i)
    {
        const s32 channel = static_cast<s32>(255.0f * rgb[i]);
        packed = (packed << 8) | static_cast<u32>(std::clamp(channel, 0, 255));
    }
    return packed;
}

// The corner cell of a square coordinate and the weight toward the next corner; coordinates off
// the map take the nearest edge, so nothing is read outside the corner grid.
void CornerCell(float coordinate, s32 squares, s32* cell, float* fraction)
{
    // Written as a negated test so that a NaN, which fails every comparison, also becomes 0 before
    // the conversion to an integer.
    if (!(coordinate > 0.0f))
    {
        coordinate = 0.0f;
    }
    // A coordinate equal to the square count is kept, and the minimum below then picks the last
    // cell. With 40 squares, 40.0 gives cell 39 and fraction 1.0, so the corner after the cell
    // still exists; 3.25 gives cell 3 and fraction 0.25.
    if (coordinate > static_cast<float>(squares))
    {
        coordinate = static_cast<float>(squares);
    }
    *cell = std::min(static_cast<s32>(coordinate), squares - 1);
    *fraction = coordinate - static_cast<float>(*cell);
}

float Blend(float a, float b, float t)
{
    return a + t * (b - a);
}

// Blends the eight bits found at shift over four corners, given as two of the near row and then
// two of the next row. The result is truncated: halfway between 0 and 255 gives 127.
u32 BlendColourChannel(const u32* corners, float fx, float fy, int shift)
{
    float c[4];
    for (int i = 0; i < 4; ++i)
    {
        c[i] = static_cast<float>((corners[i] >> shift) & 0xFF);
    }
    const float value = Blend(Blend(c[0], c[1], fx), Blend(c[2], c[3], fx), fy);
    return static_cast<u32>(std::clamp(static_cast<s32>(value), 0, 255));
}

// The order-tile mesh pass: counts the triangles of each tile, or writes them.
struct TTileMeshPass
{
    CBattleMap* map;
    // One entry per tile. In the filling pass the same running count is also the index of the next
    // triangle to write.
    std::vector<u32>* counts;
    bool fill;
};

// Each triangle owns its three vertices and shares none, so triangle 4 fills vertices 12 to 14.
// The mesh must already be sized for it.
void WriteTileTriangle(CVMesh* mesh, u32 triangle, const D3DXVECTOR3* corners, s32 tileX, s32 tileY)
{
    // The order tiles start inside the map's border, so tile 0 begins one border width in from the
    // edge on both axes.
    const float border = MAP_BORDER_SQUARES * float(MAP_SQUARE_SIZE);
    const float tileSize = ORDER_TILE_SQUARES * float(MAP_SQUARE_SIZE);
    for (u32 k = 0; k < 3; ++k)
    {
        const u32 vertex = 3 * triangle + k;
        float* position = mesh->mPositionStream + 3 * vertex;
        position[0] = corners[k].x;
        position[1] = corners[k].y + TILE_OVERLAY_RAISE;
        position[2] = corners[k].z;
        // The first texture coordinate runs from 0 to 1 with falling z across the tile, while the
        // second runs from 1 down to 0 with rising x.
        mesh->mTexCoordStream[2 * vertex] =
            (-corners[k].z - (border + tileSize * tileY)) / tileSize;
        mesh->mTexCoordStream[2 * vertex + 1] =
            1.0f - (corners[k].x - (border + tileSize * tileX)) / tileSize;
        mesh->mColourStream[vertex] = TILE_OVERLAY_COLOUR;
    }
    // The winding is reversed.
    mesh->mFaces[3 * triangle] = static_cast<u16>(3 * triangle);
    mesh->mFaces[3 * triangle + 1] = static_cast<u16>(3 * triangle + 2);
    mesh->mFaces[3 * triangle + 2] = static_cast<u16>(3 * triangle + 1);
    // The tile overlays are drawn with the texture their caller sets.
    mesh->mFaceTextures[triangle] = nullptr;
}

// Called by ClipGroundToOrderTiles for each clipped piece. The piece is cut into a fan around its
// first corner: five corners give triangles (0,1,2), (0,2,3) and (0,3,4), and fewer than three
// corners give none.
void VisitTilePolygon(void* context, s32 tileX, s32 tileY, const D3DXVECTOR3* polygon, int count)
{
    TTileMeshPass* pass = static_cast<TTileMeshPass*>(context);
    const u32 tile = static_cast<u32>(tileY * pass->map->GetOrderTileWidth() + tileX);
    // A reference, because the count before the increment is the slot written to. The counts must
    // therefore be zero when the filling pass starts.
    u32& triangles = (*pass->counts)[tile];
    for (int k = 0; k + 2 < count; ++k)
    {
        if (pass->fill)
        {
            const D3DXVECTOR3 fan[3] = {polygon[0], polygon[k + 1], polygon[k + 2]};
            WriteTileTriangle(pass->map->mOrderTileMeshes[tile], triangles, fan, tileX, tileY);
        }
        ++triangles;
    }
}
} // namespace

// Borrows the streams of mGroundMesh, so the result must not be used after ReleaseGroundMesh. With
// no mesh it describes zero faces, which callers can pass on like any other ground.
TGroundTriangles CBattleMap::GroundTriangles() const
{
    if (mGroundMesh == nullptr)
    {
        return TGroundTriangles{nullptr, nullptr, nullptr, 0};
    }
    return TGroundTriangles{mGroundMesh->mPositionStream, mGroundMesh->mColourStream,
                            mGroundMesh->mFaces, mGroundMesh->mFaceCount};
}

// Takes three floats per vertex for both positions and colours. The input is checked before the
// previous mesh is released, and everything is copied, so the caller keeps its arrays.
void CBattleMap::BuildGroundMesh(u32 vertexCount, const float* positions, const float* diffuse,
                                 u32 indexCount, const u16* indices)
{
    if (vertexCount > MESH_MAX_VERTICES)
    {
        Refuse("its GROUND mesh has %u vertices, more than %u", vertexCount, MESH_MAX_VERTICES);
    }
    // These indices are later used to reach into the vertex streams, so each one must name an
    // existing vertex.
    for (u32 i = 0; i < indexCount; ++i)
    {
        if (indices[i] >= vertexCount)
        {
            Refuse("its GROUND mesh names vertex %u of %u", indices[i], vertexCount);
        }
    }
    ReleaseGroundMesh();
    mGroundMesh = new CVMesh();
    // Whole triangles are kept: ten indices make three faces, and the tenth is not copied.
    const u32 faces = indexCount / 3;
    if (!mGroundMesh->SetVertexCount(vertexCount, MESH_STREAM_COLOURS) ||
        !mGroundMesh->SetFaceCount(faces))
    {
        Refuse("no memory for its GROUND mesh of %u vertices", vertexCount);
    }
    std::copy(positions, positions + 3 * size_t(vertexCount), mGroundMesh->mPositionStream);
    for (u32 i = 0; i < vertexCount; ++i)
    {
        mGroundMesh->mColourStream[i] = PackDiffuse(diffuse + 3 * size_t(i));
    }
    std::copy(indices, indices + 3 * size_t(faces), mGroundMesh->mFaces);
    // Built last, because the index is made from the finished position and face streams.
    mGroundIndex = new CGroundRayIndex(GroundTriangles());
}

// The ray index goes before the mesh it was built over. Both pointers are cleared, so calling this
// again does nothing.
void CBattleMap::ReleaseGroundMesh()
{
    delete mGroundIndex;
    mGroundIndex = nullptr;
    delete mGroundMesh;
    mGroundMesh = nullptr;
}

// Converts world units to squares and reads the map in gBattleMap, which must be set. The map
// extends toward negative z, so z is negated: three squares in is z = -3 * MAP_SQUARE_SIZE.
float CBattleMap::GetHeight(float x, float z)
{
    VASSERT(gBattleMap);
    return gBattleMap->GetSquareHeight(x / MAP_SQUARE_SIZE, -z / MAP_SQUARE_SIZE) +
           HEIGHT_ABOVE_GROUND;
}

// Rows of the corner grid hold mWidth + 1 corners, one more than the squares. On a map 40 squares
// wide and several high, (2.5, 1.0) gives index 1 * 41 + 2 = 43 with weights 0.5 and 0.
CBattleMap::TCornerCell CBattleMap::FindCornerCell(float sx, float sy) const
{
    s32 ix = 0;
    s32 iy = 0;
    TCornerCell cell;
    CornerCell(sx, mWidth, &ix, &cell.fx);
    CornerCell(sy, mHeight, &iy, &cell.fy);
    cell.index = size_t(iy) * (mWidth + 1) + ix;
    return cell;
}

// Blends along x in both rows, then between the rows. Corners 0, 4 and 8, 12 with weights 0.5 and
// 0.25 give 2 and 10, and then 4.
float CBattleMap::GetSquareHeight(float sx, float sy) const
{
    const TCornerCell cell = FindCornerCell(sx, sy);
    const float* row = mHeights + cell.index;
    const float* next = row + (mWidth + 1);
    return Blend(Blend(row[0], row[1], cell.fx), Blend(next[0], next[1], cell.fx), cell.fy);
}

// Writes the colour and returns the height at the same point. Each channel is blended apart, since
// blending the packed value would carry from one channel into the next.
float CBattleMap::GetSquareColour(float sx, float sy, u32* colour) const
{
    const TCornerCell cell = FindCornerCell(sx, sy);
    const size_t index = cell.index;
    const u32 corners[4] = {mColours[index], mColours[index + 1], mColours[index + mWidth + 1],
                            mColours[index + mWidth + 2]};
    *colour = (BlendColourChannel(corners, cell.fx, cell.fy, 16) << 16) |
              (BlendColourChannel(corners, cell.fx, cell.fy, 8) << 8) |
              BlendColourChannel(corners, cell.fx, cell.fy, 0);
    return GetSquareHeight(sx, sy);
}

// False means either that no ground is loaded or that the vertical line misses it.
bool CBattleMap::FindGroundHit(float x, float z, TGroundHit* hit) const
{
    return mGroundIndex != nullptr && mGroundIndex->FindVerticalHit(GroundTriangles(), x, z, hit);
}

// On a miss the height is 0 and *colour keeps what the caller put there, which BuildHeightCache
// relies on. A null colour skips the colour look-up.
float CBattleMap::CastGroundRay(float x, float z, u32* colour)
{
    TGroundHit hit;
    if (!FindGroundHit(x, z, &hit))
    {
        DebugPrint("Really missed %f, %f...", static_cast<double>(x), static_cast<double>(z));
        return 0.0f;
    }
    const TGroundTriangles ground = GroundTriangles();
    if (colour != nullptr)
    {
        *colour = GroundHitColour(ground, hit);
    }
    return GroundHitHeight(ground, hit);
}

// Like CastGroundRay but silent on a miss. A result of 0 does not tell a miss from ground at
// height 0.
float CBattleMap::RayHitsGround(float x, float z)
{
    TGroundHit hit;
    return FindGroundHit(x, z, &hit) ? GroundHitHeight(GroundTriangles(), hit) : 0.0f;
}

// Needs the ground mesh and both corner arrays in place. Runs row by row, so the entry before the
// current one is already filled when it is used as the fallback colour.
void CBattleMap::BuildHeightCache()
{
    for (s32 r = 0; r <= mHeight; ++r)
    {
        for (s32 c = 0; c <= mWidth; ++c)
        {
            const size_t index = size_t(r) * (mWidth + 1) + c;
            // A corner the ray misses keeps the colour of the corner before it.
            u32 colour = index > 0 ? mColours[index - 1] : 0;
            mHeights[index] =
                CastGroundRay(float(c * MAP_SQUARE_SIZE), -float(r * MAP_SQUARE_SIZE), &colour);
            mColours[index] = colour;
        }
    }
}

// Shifts the cached corners and the model by the same amount, so both still agree. Corners at 12,
// 15 and 20 become 0, 3 and 8. The minimum is taken over the corners alone, so ground between them
// may still end below 0.
void CBattleMap::LowerMap()
{
    const size_t corners = size_t(mWidth + 1) * (mHeight + 1);
    const float lowest = *std::min_element(mHeights, mHeights + corners);
    for (size_t i = 0; i < corners; ++i)
    {
        mHeights[i] -= lowest;
    }
    LowerModel(lowest);
}

void CBattleMap::LowerModel(float lowest)
{
    LowerModelPlacements(lowest);
    if (mGroundMesh == nullptr)
    {
        return;
    }
    // Every vertex moves by the same height and keeps its x and z, which are what FindVerticalHit
    // is asked by, and the ray index is not rebuilt here.
    for (u32 i = 0; i < mGroundMesh->mVertexCount; ++i)
    {
        mGroundMesh->mPositionStream[3 * i + 1] -= lowest;
    }
}

// Casts a ray from the camera through a screen pixel and stores the hit in mPickPoint. Without
// clamp, a hit in the border counts as a failure; with clamp, any hit succeeds and is pulled onto
// the map.
bool CBattleMap::PickPoint(const CVCamera* camera, s32 screenX, s32 screenY, bool clamp)
{
    const D3DXMATRIX& projection = camera->mProjection;
    // Turns the pixel into a view-space offset at depth 1. The left edge maps to -1 and the middle
    // to 0 before the projection's scale is divided out; y is negated because screen rows count
    // downward.
    const float nx = (2.0f * screenX / gScreenWidth - 1.0f) / projection.m[0][0];
    const float ny = -(2.0f * screenY / gScreenHeight - 1.0f) / projection.m[1][1];
    D3DXMATRIX inverse;
    D3DXMatrixInverse(&inverse, nullptr, &camera->mView);
    // The view-space vector (nx, ny, 1) turned into world space by the rotation rows of the
    // inverse view. It is not normalised.
    const D3DXVECTOR3 direction(nx * inverse.m[0][0] + ny * inverse.m[1][0] + inverse.m[2][0],
                                nx * inverse.m[0][1] + ny * inverse.m[1][1] + inverse.m[2][1],
                                nx * inverse.m[0][2] + ny * inverse.m[1][2] + inverse.m[2][2]);
    const D3DXVECTOR3 origin(inverse.m[3][0], inverse.m[3][1], inverse.m[3][2]);

    bool success = IntersectGround(GroundTriangles(), origin, direction, &mPickPoint);
    if (success && !clamp)
    {
        const float border = MAP_BORDER_SQUARES * float(MAP_SQUARE_SIZE);
        success = mPickPoint.x >= border &&
                  mPickPoint.x < float(MAP_SQUARE_SIZE) * (mWidth - MAP_BORDER_SQUARES) &&
                  -mPickPoint.z >= border &&
                  -mPickPoint.z < float(MAP_SQUARE_SIZE) * (mHeight - MAP_BORDER_SQUARES);
    }
    // Saved before the clamping below, so the point where the ray met the ground stays available.
    mPickPointUnclamped = mPickPoint;
    if (success && clamp)
    {
        const float width = float(MAP_SQUARE_SIZE) * mWidth;
        const float height = float(MAP_SQUARE_SIZE) * mHeight;
        // The far edges are exclusive, so a point on or past them lands one unit inside. With a
        // width of 640, x = 700 becomes 639; z is limited likewise on its negative side.
        mPickPoint.x = mPickPoint.x < 0.0f ? 0.0f : mPickPoint.x;
        mPickPoint.x = mPickPoint.x >= width ? width - 1.0f : mPickPoint.x;
        mPickPoint.z = mPickPoint.z > 0.0f ? 0.0f : mPickPoint.z;
        mPickPoint.z = -mPickPoint.z >= height ? 1.0f - height : mPickPoint.z;
    }
    return success;
}

// Clips the ground twice: the first pass counts triangles so that each tile's mesh can be sized
// exactly, the second writes them. Both passes must see the same ground and tile grid, or the
// writes would not match the sizes.
void CBattleMap::BuildOrderTileMeshes()
{
    // The limit is MAX_ORDER_TILES; the assertion's text names it as a number.
    static_assert(MAX_ORDER_TILES == 4096);
    VASSERT(GetOrderTileWidth() * GetOrderTileHeight() <= 4096);
    FreeOrderTileMeshes();
    const u32 tiles = static_cast<u32>(GetOrderTileWidth() * GetOrderTileHeight());
    std::vector<u32> counts(tiles, 0);
    TTileMeshPass pass = {this, &counts, false};
    const TGroundTriangles ground = GroundTriangles();
    ClipGroundToOrderTiles(ground, GetOrderTileWidth(), GetOrderTileHeight(), VisitTilePolygon,
                           &pass);

    mOrderTileMeshes = new CVMesh*[tiles];
    for (u32 tile = 0; tile < tiles; ++tile)
    {
        if (3 * counts[tile] > MESH_MAX_VERTICES)
        {
            Refuse("order tile %u holds %u ground triangles, more than a mesh can", tile,
                   counts[tile]);
        }
        mOrderTileMeshes[tile] = new CVMesh();
        if (!mOrderTileMeshes[tile]->SetVertexCount(3 * counts[tile],
                                                    MESH_STREAM_TEXCOORDS | MESH_STREAM_COLOURS) ||
            !mOrderTileMeshes[tile]->SetFaceCount(counts[tile]))
        {
            Refuse("no memory for the mesh of order tile %u", tile);
        }
    }
    // The visitor uses the counts as write positions in the second pass, so they start again from
    // zero and end at the same totals.
    std::fill(counts.begin(), counts.end(), 0);
    pass.fill = true;
    ClipGroundToOrderTiles(ground, GetOrderTileWidth(), GetOrderTileHeight(), VisitTilePolygon,
                           &pass);
    for (u32 tile = 0; tile < tiles; ++tile)
    {
        mOrderTileMeshes[tile]->Upload();
    }
}

void CBattleMap::FreeOrderTileMeshes()
{
    if (mOrderTileMeshes == nullptr)
    {
        return;
    }
    // The tile count is worked out anew, so the meshes must be freed while the grid still has the
    // size it was built with.
    const u32 tiles = static_cast<u32>(GetOrderTileWidth() * GetOrderTileHeight());
    for (u32 tile = 0; tile < tiles; ++tile)
    {
        delete mOrderTileMeshes[tile];
    }
    delete[] mOrderTileMeshes;
    mOrderTileMeshes = nullptr;
}

// Tiles are stored row by row, as VisitTilePolygon numbers them. The map keeps ownership, and a
// tile with no ground under it has a mesh of zero triangles.
CVMesh* CBattleMap::GetOrderTileMesh(s32 x, s32 y)
{
    // clang-format off
    VASSERT(x>=0 && "GetOrderTileMesh");
    VASSERT(y>=0 && "GetOrderTileMesh");
    VASSERT(x<GetOrderTileWidth() && "GetOrderTileMesh");
    VASSERT(y<GetOrderTileHeight() && "GetOrderTileMesh");
    // clang-format on
    VASSERT(mOrderTileMeshes);
    return mOrderTileMeshes[y * GetOrderTileWidth() + x];
}
