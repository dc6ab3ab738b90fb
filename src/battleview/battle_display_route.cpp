// The order display, drawn over the map while orders are given (deployment and the paused
// battle): the deploy zones, a marker under every squad, the selected squad's route as a chain of
// tile pieces that show whether each step can be taken and where an attack target comes into
// missile range, pulsing waypoint icons at the ends of the other own squads' routes, the cursor
// tile and the range rings. Everything lies on the order tiles' own ground-hugging meshes or is a
// camera-facing billboard; nothing here changes the battle.
#include "battleview/battle_display.h"

#include "battle/battle_map.h"
#include "battle/battle_squad.h"
#include "battle/combat.h"
#include "battle/path_tiles.h"
#include "engine/camera.h"
#include "engine/device.h"
#include "engine/granny_mesh.h"
#include "engine/mesh.h"
#include "engine/scene.h"
#include "gamedata/side_data.h"
#include "gamedata/squad_template.h"
#include "kernel/fast_math.h"
#include "kernel/report.h"
#include "kernel/tweak.h"
#include "platform/d3d9/d3d9.h"
#include "ui/ui_manager.h"

#include <algorithm>
#include <cmath>

namespace
{
// Draws the order overlay in one pass from DrawOrderDisplay, which calls the other drawing steps
// in the order in which they should blend over each other. Tile-shaped pictures all go through
// DrawTileMarker, which writes no depth, so a later marker blends over an earlier one. A route leg
// travels through the shared gPathTiles: DrawSquadRoute fills it, BuildRouteLeg turns its inner
// tiles into pieces, and DrawRouteLeg draws them before the next leg overwrites the path. Range
// rings and waypoint icons are placed from squad state and drawn as meshes and billboards.
// DrawGroundWall stands apart from that pass and streams its own vertices.
constexpr float MARKER_LIFT = 20.0f;
constexpr float WAYPOINT_ICON_LIFT = 32.0f;
constexpr float WAYPOINT_ICON_SIZE = 24.0f;
constexpr float WAYPOINT_PHASE = 17.0f;
constexpr float WAYPOINT_RATE = 0.1f;
// Twenty copies at 18 degrees close the circle exactly, so the count and RING_STEP_DEGREES must
// change together.
constexpr u32 RING_COPIES = 20;
constexpr float RING_STEP_DEGREES = 18.0f;
constexpr u32 RING_FULL = 100;
constexpr u32 RING_GROWTH = 3;
constexpr float DEGREES_TO_RADIANS = 3.14159265f / 180.0f;
constexpr s32 NO_BOUNCE = -1;
constexpr u32 ROUTE_OPEN = 0;
constexpr u32 ROUTE_BLOCKED = 1;
constexpr u32 ROUTE_IN_RANGE = 2;
constexpr float WALL_STEP = 2.0f; // squares between two wall quads
// This must stay a multiple of WALL_QUAD_VERTICES, because DrawGroundWall flushes only when the
// buffer is exactly full: 384 / 12 = 32 quads, or 128 triangles.
constexpr u32 WALL_BUFFER_VERTICES = 384;
constexpr u32 WALL_QUAD_VERTICES = 12;

// A vertex of the ground wall: position and one pair of texture coordinates.
struct TWallVertex
{
    float x, y, z;
    float u, v;
};
// The size doubles as the vertex stride and must match WALL_FVF: 12 bytes of position and 8 of
// texture coordinates.
static_assert(sizeof(TWallVertex) == 20);
constexpr DWORD WALL_FVF = D3DFVF_XYZ | D3DFVF_TEX1;

float SquareDistance(const float a[2], const float b[2])
{
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    return std::sqrt(dx * dx + dy * dy);
}
} // namespace

// Picks the picture for one tile from its neighbours on the path: 0 runs straight along y, 1
// straight along x, and 2 to 5 are the corners. The result indexes the second dimension of
// mRouteTextures. The straight tests come first, so the table is reached only when both
// coordinates differ.
u32 RoutePieceShape(const STilePoint& previous, const STilePoint& current, const STilePoint& next)
{
    if (next.x == previous.x)
    {
        return 0;
    }
    if (next.y == previous.y)
    {
        return 1;
    }
    const s32 dx = next.x - previous.x;
    const s32 dy = next.y - previous.y;
    // Rows: the first step of the corner along y, along x; columns: (dx, dy) = (-1, -1),
    // (-1, +1), (+1, -1), (+1, +1).
    static const u32 CORNERS[2][4] = {{4, 2, 5, 3}, {3, 5, 2, 4}};
    // The same corner walked either way gives the same shape. From (3,3) by (3,4) to (4,4) is row
    // 0, column 3, shape 3; back from (4,4) by (3,4) to (3,3) is row 1, column 0, also shape 3.
    const u32 row = previous.x == current.x ? 0 : 1;
    const u32 column = (dx > 0 ? 2 : 0) + (dy > 0 ? 1 : 0);
    return CORNERS[row][column];
}

// Gives an alpha that swings between 31 and 95, so the icon never vanishes and never turns opaque.
// Each slot runs 1.7 radians ahead of the one before, and a full pulse takes about 63 ticks.
u32 WaypointIconAlpha(u32 uiTick, u32 slotIndex)
{
    const float a = (float(uiTick) + WAYPOINT_PHASE * float(slotIndex)) * WAYPOINT_RATE;
    // The product is zero or negative, so subtracting it adds: a sine of -1 gives 31, 0 gives 63
    // and 1 gives 95.
    return u32(31 - s32((FastSin(a) + 1.0f) * -32.0f));
}

void CBattleDisplay::DrawOrderDisplay()
{
    if (mBattleMap == nullptr || mCombat == nullptr)
    {
        return;
    }
    if (mPhase == eBattlePhaseDeploy)
    {
        DrawDeployZones();
    }
    for (u32 side = 0; side < DISPLAY_SIDES; ++side)
    {
        for (SBattleDisplaySlot& slot : mSlots[side])
        {
            if (!slot.mInUse || slot.squad == nullptr)
            {
                continue;
            }
            // A destroyed squad loses its marker but still reaches DrawSquadRoute, which decides
            // for itself what to show.
            if (!slot.squad->mDestroyed)
            {
                // The kind picks the texture within the side's set: 1 for shaken, 2 for routed and
                // 0 for every other state.
                const u32 kind = slot.squad->mState == eSquadShaken   ? 1
                                 : slot.squad->mState == eSquadRouted ? 2
                                                                      : 0;
                const STilePoint tile = slot.squad->mCurrentTile;
                DrawTileMarker(tile.x, tile.y, mTileTextures[side][kind], NO_BOUNCE);
            }
            DrawSquadRoute(&slot);
        }
    }
    if (mHoverSlot != nullptr)
    {
        DrawRangeRing(mHoverSlot, RING_FULL);
    }
    DrawWaypointIcons();
    // The hovered tile may lie off the map; DrawTileMarker then draws nothing.
    DrawTileMarker(mHoverTile.x, mHoverTile.y, CursorTileTexture(), 0);
    SBattleDisplaySlot* selected =
        mSelectedSquad >= 0 ? &mSlots[mOwnSide][mSelectedSquad] : nullptr;
    if (selected != nullptr && selected->mInUse && selected->squad != nullptr)
    {
        DrawRangeRing(selected, RING_FULL);
        // For the first 100 ticks of a selection a second ring grows out from the squad inside the
        // full one. It meets the full ring at tick 34 and coincides with it from then on.
        if (mSelectionTicks < RING_FULL)
        {
            DrawRangeRing(selected, mSelectionTicks);
        }
    }
}

void CBattleDisplay::DrawDeployZones()
{
    const s32 across = mBattleMap->GetOrderTileWidth();
    const s32 down = mBattleMap->GetOrderTileHeight();
    for (s32 y = 0; y < down; ++y)
    {
        for (s32 x = 0; x < across; ++x)
        {
            // Zone 0 belongs to nobody and other values are a side's index plus one: with mOwnSide
            // 0, zone 1 gets the own texture and any other non-zero zone the enemy's.
            const u8 zone = mBattleMap->GetOrderTile(x, y).mDeployZone;
            if (zone != 0)
            {
                DrawTileMarker(x, y,
                               zone == mOwnSide + 1 ? mDeployTileTexture : mDeployTileEnemyTexture,
                               NO_BOUNCE);
            }
        }
    }
}

// The cursor tile: the armed card's picture, the attack mark over an enemy the selected squad
// can be sent at, else the plain cursor.
CVTexture* CBattleDisplay::CursorTileTexture()
{
    // An armed card takes precedence over the attack mark. If its picture is not there, the choice
    // falls through to the squad tests below.
    if (mArmedCard != NO_CARD && mCardPictureSlot != nullptr && *mCardPictureSlot != nullptr)
    {
        return *mCardPictureSlot;
    }
    const SBattleDisplaySlot* selected =
        mSelectedSquad >= 0 ? &mSlots[mOwnSide][mSelectedSquad] : nullptr;
    const SBattleDisplaySlot* held = FindSlotAtTile(mHoverTile);
    if (selected != nullptr && selected->mInUse && held != nullptr && held->mSide != mOwnSide &&
        held->squad != nullptr && !held->squad->mDestroyed)
    {
        return mMissileTexture;
    }
    return mSelectTileTexture;
}

// Draws one order tile's mesh with the given texture. Tiles outside the map, tiles without a mesh
// and a missing device are skipped quietly, so callers need not check. A bounceSide of 0 or 1 adds
// that entry of the tile's mMarkerBounce to the height; any other value, such as NO_BOUNCE, keeps
// the marker still.
void CBattleDisplay::DrawTileMarker(s32 x, s32 y, CVTexture* texture, s32 bounceSide)
{
    if (x < 0 || y < 0 || x >= mBattleMap->GetOrderTileWidth() ||
        y >= mBattleMap->GetOrderTileHeight() || mDevice == nullptr ||
        mDevice->mD3DDevice == nullptr)
    {
        return;
    }
    CVMesh* mesh = mBattleMap->GetOrderTileMesh(x, y);
    if (mesh == nullptr)
    {
        return;
    }
    D3DXMATRIX world;
    D3DXMatrixIdentity(&world);
    // Only the height is set, since the tile's mesh already holds its place on the map.
    world._42 = MARKER_LIFT;
    if (bounceSide == 0 || bounceSide == 1)
    {
        world._42 += mBattleMap->GetOrderTile(x, y).mMarkerBounce[bounceSide];
    }
    IDirect3DDevice9* d3d = mDevice->mD3DDevice;
    d3d->SetTransform(D3DTS_WORLD, &world);
    mDevice->SetMaterial(texture, false);
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d3d->SetRenderState(D3DRS_FOGENABLE, FALSE);
    mDevice->SetLighting(false);
    // Clamping keeps filtered lookups at the picture's border from taking in the opposite edge.
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    mesh->Draw(false);
    // These are fixed values, not the ones found on entry: blending off, depth writes on, wrapped
    // addresses and an identity world matrix.
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    d3d->SetTransform(D3DTS_WORLD, &gIdentityMatrix);
}

// A squad's route is shown while it is selected, or while the cursor is on its tile and it is an
// own squad the player commands (any squad in debug mode).
void CBattleDisplay::DrawSquadRoute(SBattleDisplaySlot* slot)
{
    // The squad is used without a null test, so the caller must have checked it, as
    // DrawOrderDisplay does.
    CBattleSquad* squad = slot->squad;
    const bool selected = IsSelectedSlot(slot);
    const bool commandable = slot->mSide == mOwnSide && slot->CanControl() && !squad->mDestroyed;
    const bool hovered =
        mHoverTile == squad->mCurrentTile && (commandable || gTweaks[eTweakDebugMode] != 0);
    if (!selected && !hovered)
    {
        return;
    }
    // Order 0 marks where the route starts, so it takes a selection texture; later orders show the
    // attack or the waypoint picture.
    for (u32 j = 0; j < squad->mOrderCount; ++j)
    {
        const SSquadOrder& order = squad->GetOrderConst(j);
        CVTexture* texture = j == 0 ? (selected ? mUnitSelectedTexture : mSelectTileTexture)
                             : order.mAttack ? mMissileTexture
                                             : mWaypointTexture;
        DrawTileMarker(order.mEndPoint.x, order.mEndPoint.y, texture, 0);
    }
    // A selected or hovered squad that the player cannot command shows its order markers but no
    // legs between them.
    if (!commandable)
    {
        return;
    }
    // Each leg runs from the end of the previous order, so three orders give two legs. The three
    // calls must stay together and in this order, because the path passes between them only
    // through shared globals.
    for (u32 j = 1; j < squad->mOrderCount; ++j)
    {
        const SSquadOrder& order = squad->GetOrderConst(j);
        LineOfTiles(squad->GetOrderConst(j - 1).mEndPoint, order.mEndPoint, order.mLineShape);
        const u32 found = mCombat->FindPath(squad);
        DrawRouteLeg(order, slot, (found & CCombat::PATH_NOT_FOUND) != 0);
    }
    // Previews the leg that the held right button would add. The count must be above zero because
    // the leg starts at the last order, and an unsigned count of 0 minus 1 would wrap.
    if (selected && squad->mOrderCount > 0 && !mDragging && mRightOrder)
    {
        const SSquadOrder pending = PendingOrder(slot);
        LineOfTiles(squad->GetOrderConst(squad->mOrderCount - 1).mEndPoint, pending.mEndPoint,
                    pending.mLineShape);
        const u32 found = mCombat->FindPath(squad);
        DrawRouteLeg(pending, slot, (found & CCombat::PATH_NOT_FOUND) != 0);
    }
}

// The order a right-button release on the hovered tile would add.
SSquadOrder CBattleDisplay::PendingOrder(const SBattleDisplaySlot* slot)
{
    SSquadOrder order;
    order.mEndPoint = mHoverTile;
    order.mLineShape = mHoverEdge;
    const SBattleDisplaySlot* holder = FindSlotAtTile(mHoverTile);
    // Only a living squad of another side makes this an attack; otherwise it stays a plain move to
    // the tile.
    if (holder != nullptr && holder->mSide != slot->mSide && holder->squad != nullptr &&
        !holder->squad->mDestroyed)
    {
        order.mAttack = 1;
        order.mTarget = mCombat->GetSquadRef(holder->squad);
    }
    return order;
}

void CBattleDisplay::DrawRouteLeg(const SSquadOrder& order, SBattleDisplaySlot* slot, bool blocked)
{
    // Only inner tiles become pieces, so the array is large enough as long as the path holds at
    // most MAX_PATH_TILES.
    TRoutePiece pieces[MAX_PATH_TILES];
    const u32 count = BuildRouteLeg(order, slot, blocked, pieces);
    for (u32 i = 0; i < count; ++i)
    {
        DrawTileMarker(pieces[i].tile.x, pieces[i].tile.y,
                       mRouteTextures[pieces[i].kind][pieces[i].shape], 0);
    }
}

// The pieces of the leg in gPathTiles: every inner tile with its shape and its set (open,
// barred, or within missile range of the attack's target from the first such tile on).
u32 CBattleDisplay::BuildRouteLeg(const SSquadOrder& order, const SBattleDisplaySlot* slot,
                                  bool blocked, TRoutePiece* pieces)
{
    const CBattleSquad* squad = slot->squad;
    // The reference may resolve to no squad; the leg is then drawn without any range pieces.
    const CBattleSquad* target = order.mAttack ? mCombat->GetSquadFromRef(order.mTarget) : nullptr;
    const bool shooter = target != nullptr && squad->CanShoot();
    // The stat counts order tiles, while positions and distances here are in squares, hence the
    // factor.
    const float range =
        shooter ? float(ArmySquadOf(slot)->GetStat(eStatMaxRange)) * float(ORDER_TILE_SQUARES)
                : 0.0f;
    bool inRange = false;
    // The start tile gets no piece of its own, but if the target is already in range from it, the
    // very first piece is drawn as in range.
    if (shooter && gPathTileCount > 0)
    {
        float centre[2];
        GetTileCentre(gPathTiles[0], centre);
        inRange = SquareDistance(target->mPosition, centre) - range < IN_RANGE_MARGIN;
    }
    u32 count = 0;
    // Both end tiles are left out because DrawSquadRoute marks them. Writing i + 1 < count, not i
    // < count - 1, keeps an empty path from wrapping the unsigned count.
    for (u32 i = 1; i + 1 < gPathTileCount; ++i)
    {
        const STilePoint& tile = gPathTiles[i];
        const SBattleDisplaySlot* standing = FindSlotAtTile(tile);
        // A failed path search bars the whole leg; otherwise a tile is barred by an impossible
        // step into it or by a living squad of either side standing on it.
        const bool barred =
            !mCombat->CanStepBetweenTiles(gPathTiles[i - 1], tile) || blocked ||
            (standing != nullptr && standing->squad != nullptr && !standing->squad->mDestroyed);
        TRoutePiece& piece = pieces[count++];
        piece.tile = tile;
        piece.shape = RoutePieceShape(gPathTiles[i - 1], tile, gPathTiles[i + 1]);
        piece.kind = barred ? ROUTE_BLOCKED : ROUTE_OPEN;
        // Range wins over barred, so an in-range tile no longer shows that it is blocked.
        if (order.mAttack && inRange)
        {
            piece.kind = ROUTE_IN_RANGE;
        }
        // This runs after the kind is chosen, so the tile that first comes into range keeps its
        // open or blocked picture and the next one changes. If tile 2 of 0 to 5 is the first in
        // range, pieces 3 and 4 show it. Once set, inRange stays set for the rest of the leg.
        if (shooter)
        {
            float centre[2];
            GetTileCentre(tile, centre);
            inRange =
                inRange || SquareDistance(target->mPosition, centre) <= range + IN_RANGE_MARGIN;
        }
    }
    return count;
}

// Waypoint icons at the ends of the other own squads' routes, pulsing out of step.
void CBattleDisplay::DrawWaypointIcons()
{
    // The list is rebuilt on every call; without this reset the icons of earlier frames would pile
    // up.
    mBillboards.mCount = 0;
    const u32 tick = gUIManager != nullptr ? gUIManager->mTickCount : 0;
    for (SBattleDisplaySlot& slot : mSlots[mOwnSide])
    {
        CBattleSquad* squad = slot.squad;
        // The selected squad is skipped because its whole route is drawn already, and a squad with
        // a single order has no waypoint to show.
        if (!slot.mInUse || squad == nullptr || squad->mDestroyed || IsSelectedSlot(&slot) ||
            squad->mOrderCount <= 1)
        {
            continue;
        }
        float x = 0.0f;
        float z = 0.0f;
        GetTileCentreWorld(squad->GetOrderConst(squad->mOrderCount - 1).mEndPoint, &x, &z);
        // World z is the negated map y, so it is negated again to look up the ground height in
        // squares.
        const float y =
            mBattleMap->GetSquareHeight(x / float(MAP_SQUARE_SIZE), -z / float(MAP_SQUARE_SIZE)) +
            WAYPOINT_ICON_LIFT;
        const u32 alpha = WaypointIconAlpha(tick, slot.mIndex);
        // The colour is white with only the alpha changing, so the icon's own colours are kept.
        AddBillboard(&mBillboards,
                     TBillboard{x, y, z, WAYPOINT_ICON_SIZE, slot.mIcon, (alpha << 24) | 0xffffff});
    }
    const float eye[3] = {mCamera->mPosition.x, mCamera->mPosition.y, mCamera->mPosition.z};
    // The icons are translucent, so they are sorted by the eye's position before they are
    // rendered.
    SortBillboards(&mBillboards, eye);
    if (mDevice != nullptr && mDevice->mD3DDevice != nullptr)
    {
        mBillboards.Render(mDevice, &mCamera->mView);
    }
}

// Twenty arrows round a shooting squad at its missile range, or round a general at the reach of
// his morale bonus, grown to k hundredths of the radius.
void CBattleDisplay::DrawRangeRing(SBattleDisplaySlot* slot, u32 growth)
{
    const float radius = RangeRingRadius(slot);
    GrannyMesh* mesh = mMarkerMeshes[eMarkerArrowRange];
    if (radius <= 0.0f || mesh == nullptr || slot->squad == nullptr)
    {
        return;
    }
    // Growth counts three hundredths a step and stops at the full radius: 10 gives 0.3 of it, and
    // 34 or more gives all of it.
    const float drawn =
        float(std::min(RING_GROWTH * growth, RING_FULL)) / float(RING_FULL) * radius;
    for (u32 i = 0; i < RING_COPIES; ++i)
    {
        const float a = float(i) * RING_STEP_DEGREES * DEGREES_TO_RADIANS;
        const float sx = slot->squad->mPosition[0] + std::sin(a) * drawn;
        const float sy = slot->squad->mPosition[1] + std::cos(a) * drawn;
        D3DXMATRIX turn;
        // The arrow turned to face along (-cos a, 0, -sin a).
        D3DXMatrixRotationY(&turn, std::atan2(-std::cos(a), -std::sin(a)));
        // Three rows of rotation, then the position. The turn carries the mesh's z axis along the
        // ring's tangent and its x axis towards the squad.
        const float world[12] = {turn._11,
                                 turn._12,
                                 turn._13,
                                 turn._21,
                                 turn._22,
                                 turn._23,
                                 turn._31,
                                 turn._32,
                                 turn._33,
                                 sx * float(MAP_SQUARE_SIZE),
                                 mBattleMap->GetSquareHeight(sx, sy),
                                 -sy * float(MAP_SQUARE_SIZE)};
        mesh->Render(world, GRANNY_RENDER_GROUP_DEFAULT, nullptr);
    }
}

// Returns the radius in squares, or 0 for no ring. DrawRangeRing calls this before its own null
// test, so the test here is needed. Missile range comes first: a general who can shoot shows that
// and not his morale distance.
float CBattleDisplay::RangeRingRadius(const SBattleDisplaySlot* slot)
{
    if (slot->squad == nullptr)
    {
        return 0.0f;
    }
    if (slot->squad->CanShoot())
    {
        return float(ArmySquadOf(slot)->GetStat(eStatMaxRange) * s32(ORDER_TILE_SQUARES));
    }
    if (slot->squad->GetTemplate()->mIsGeneral)
    {
        return float(gTweaks[eTweakMoraleBonusDistance] * s32(ORDER_TILE_SQUARES));
    }
    return 0.0f;
}

// A ribbon standing mWallHeight above the ground from one point to another (squares), two-sided,
// drawn in batches of 128 triangles.
void CBattleDisplay::DrawGroundWall(const D3DXVECTOR3& from, const D3DXVECTOR3& to)
{
    if (mDevice == nullptr || mDevice->mD3DDevice == nullptr || mBattleMap == nullptr)
    {
        return;
    }
    IDirect3DDevice9* d3d = mDevice->mD3DDevice;
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d3d->SetFVF(WALL_FVF);
    TWallVertex vertices[WALL_BUFFER_VERTICES];
    u32 used = 0;
    const float dx = to.x - from.x;
    const float dy = to.z - from.z;
    const float length = std::sqrt(dx * dx + dy * dy);
    // The last piece is shortened to end on the target: a length of 5 gives 0 to 2, 2 to 4 and 4
    // to 5. A length of 0 never enters the loop, so the divisions by length cannot meet a zero.
    for (float start = 0.0f; start < length; start += WALL_STEP)
    {
        const float end = std::min(start + WALL_STEP, length);
        const float x0 = from.x + dx * start / length;
        const float y0 = from.z + dy * start / length;
        const float x1 = from.x + dx * end / length;
        const float y1 = from.z + dy * end / length;
        const float h0 = mBattleMap->GetSquareHeight(x0, y0);
        const float h1 = mBattleMap->GetSquareHeight(x1, y1);
        const TWallVertex a{x0 * 32.0f, h0, -y0 * 32.0f, 0.0f, 0.0f};
        const TWallVertex b{x1 * 32.0f, h1, -y1 * 32.0f, 0.0f, 0.0f};
        const TWallVertex c{x1 * 32.0f, h1 + mWallHeight, -y1 * 32.0f, 0.0f, 0.0f};
        const TWallVertex d{x0 * 32.0f, h0 + mWallHeight, -y0 * 32.0f, 0.0f, 0.0f};
        // Two triangles, then the same two wound the other way, so the wall shows from both sides
        // whatever the cull mode.
        const TWallVertex quad[WALL_QUAD_VERTICES] = {a, b, c, a, c, d, a, c, b, a, d, c};
        for (const TWallVertex& v : quad)
        {
            vertices[used++] = v;
        }
        if (used == WALL_BUFFER_VERTICES)
        {
            DrawWallVertices(vertices, used);
            used = 0;
        }
    }
    // Draws the last batch, which did not fill the buffer.
    if (used > 0)
    {
        DrawWallVertices(vertices, used);
    }
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}

// Takes a triangle list, so count must be a multiple of three. A failed draw is only reported, and
// the rest of the wall goes on.
void CBattleDisplay::DrawWallVertices(const void* vertices, u32 count)
{
    const HRESULT result = mDevice->mD3DDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, count / 3,
                                                                vertices, sizeof(TWallVertex));
    if (FAILED(result))
    {
        DebugPrint("Failed D3D call: %X", u32(result));
    }
}
