// The minimap in the lower right corner: one texel of the display's 256 x 256 A4R4G4B4 texture
// per order tile, every deployed squad's tile in its side's minimap colour (brighter when shaken
// or routed), the map turned with the camera and an eye sprite where the camera looks. A left
// click on it moves the camera's look-at point there.
#include "battleview/battle_display.h"

#include "battle/battle_map.h"
#include "battle/battle_squad.h"
#include "engine/device.h"
#include "engine/texture.h"
#include "gamedata/side_data.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "platform/d3d9/d3d9.h"
#include "ui/ui_manager.h"

#include <algorithm>
#include <cmath>

namespace
{
// Redraws the battlefield into a small texture, shows it as a sprite turned by the camera yaw, and
// converts points both ways between world and screen. DrawMinimap also stores the screen box in
// mMinimapRect as centre x, centre y, width and height. MinimapPoint reads that to place the eye,
// and MinimapClick reads it to undo the turn, so the rectangle must be filled before a click can
// hit. The two rotations have to stay exact inverses, and both conversions flip the sign of world
// z, which is negative down the map.
constexpr u32 MINIMAP_TEXELS = 256;
constexpr u16 EMPTY_TILE = 0x8000; // half-transparent black
constexpr u32 SHAKEN_LIFT = 5;
constexpr u32 ROUTED_LIFT = 9;
// The box is laid out in UI reference coordinates; DrawMinimap scales the result to the screen.
constexpr s32 BOX_SIZE = 100;
constexpr s32 BOX_LEFT = 890;
constexpr s32 BOX_TOP = 570;
constexpr s32 EYE_SCALE = 5;
constexpr float PLAYABLE_ORIGIN = 2048.0f; // the map border in world units
constexpr float TILE_WORLD = 256.0f;
constexpr float DEGREES_TO_RADIANS = 0.017453292f;
constexpr u32 WHITE = 0xffffffff;
constexpr u32 MINIMAP_LEFT_BUTTON = 1;

float ClampTo(float value, float low, float high)
{
    return value < low ? low : (value > high ? high : value);
}
} // namespace

// Raises red, green and blue by the same amount and keeps the alpha nibble. With 0xF48C, a shaken
// squad gives 0xF9DF and a routed one 0xFDFF; other states return the colour unchanged.
u16 LiftMinimapColour(u16 colour, u32 state)
{
    const u32 lift =
        state == eSquadRouted ? ROUTED_LIFT : (state == eSquadShaken ? SHAKEN_LIFT : 0);
    u16 out = colour & 0xf000;
    for (u32 shift = 0; shift < 12; shift += 4)
    {
        // The cap at 0xf stops a bright channel from carrying into its neighbour: 0xC + 5 would be
        // 0x11.
        const u32 nibble = std::min<u32>(((colour >> shift) & 0xf) + lift, 0xf);
        out = u16(out | (nibble << shift));
    }
    return out;
}

// Fits the map's proportions into the square, the longer side taking the full size and the shorter
// one centred. 80 x 40 tiles give w = 100 and h = 50, so the box runs from (890, 595) to (990,
// 645).
RECT MinimapBox(s32 tilesAcross, s32 tilesDown)
{
    s32 w = BOX_SIZE;
    s32 h = BOX_SIZE;
    if (tilesAcross > tilesDown)
    {
        h = tilesDown * BOX_SIZE / tilesAcross;
    }
    else if (tilesDown > 0)
    {
        // Square maps also come here and keep the full width; the test on tilesDown avoids a
        // division by zero when both counts are 0.
        w = tilesAcross * BOX_SIZE / tilesDown;
    }
    const s32 left = BOX_LEFT + (BOX_SIZE - w) / 2;
    const s32 top = BOX_TOP + (BOX_SIZE - h) / 2;
    return RECT{left, top, left + w, top + h};
}

// The colour side 1 shows: the enemy side's away colour when it would look like side 0.
u16 CBattleDisplay::MinimapSideColour(u32 side) const
{
    const TSideDef* own = gSideData->GetSide(mArmies[side].mSide);
    // Side 0 keeps its own colour in every case, so only side 1 gives way when the two match.
    if (side == 0)
    {
        return u16(own->mMinimapColour);
    }
    const TSideDef* first = gSideData->GetSide(mArmies[0].mSide);
    if (own->mMinimapColour == first->mMinimapColour || UsesAwayDecor())
    {
        // A scenario that names no enemy side shows side 1's own away colour.
        const s32 enemy =
            mScenario.mEnemySide >= 0 && u32(mScenario.mEnemySide) < gSideData->GetNumberOfSides()
                ? mScenario.mEnemySide
                : s32(mArmies[side].mSide);
        return u16(gSideData->GetSide(u32(enemy))->mMinimapColourAway);
    }
    return u16(own->mMinimapColour);
}

// The pitch counts texels, not bytes. Only the area covered by order tiles is cleared, which is
// the part DrawMinimap's texture coordinates select.
void CBattleDisplay::FillMinimap(u16* texels, u32 pitch)
{
    const s32 across = mBattleMap->GetOrderTileWidth();
    const s32 down = mBattleMap->GetOrderTileHeight();
    for (s32 y = 0; y < down && y < s32(MINIMAP_TEXELS); ++y)
    {
        for (s32 x = 0; x < across && x < s32(MINIMAP_TEXELS); ++x)
        {
            texels[y * pitch + x] = EMPTY_TILE;
        }
    }
    // Later writes win: if two squads share a tile, side 1 covers side 0, and within a side the
    // later slot shows.
    for (u32 side = 0; side < DISPLAY_SIDES; ++side)
    {
        const u16 colour = MinimapSideColour(side);
        for (const SBattleDisplaySlot& slot : mSlots[side])
        {
            if (!slot.mInUse || slot.squad == nullptr || slot.squad->mDestroyed)
            {
                continue;
            }
            const STilePoint tile = slot.squad->mCurrentTile;
            // A squad off the order grid or beyond the texture is skipped, since its index would
            // land on another row or outside the locked memory.
            if (tile.x < 0 || tile.y < 0 || tile.x >= across || tile.y >= down ||
                tile.x >= s32(MINIMAP_TEXELS) || tile.y >= s32(MINIMAP_TEXELS))
            {
                continue;
            }
            texels[tile.y * pitch + tile.x] = LiftMinimapColour(colour, slot.squad->mState);
        }
    }
}

void CBattleDisplay::DrawMinimap()
{
    if (mBattleMap == nullptr || mMinimapTexture == nullptr || gUIManager == nullptr)
    {
        return;
    }
    D3DLOCKED_RECT locked{};
    if (CVDevice::LockTexture(mMinimapTexture, D3DLOCK_DISCARD, &locked))
    {
        // Direct3D reports the pitch in bytes, and it may exceed the row's width, so it is divided
        // by the two-byte texel size.
        FillMinimap(static_cast<u16*>(locked.pBits), u32(locked.Pitch) / sizeof(u16));
        mMinimapTexture->mTexture->UnlockRect(0);
    }
    const s32 across = mBattleMap->GetOrderTileWidth();
    const s32 down = mBattleMap->GetOrderTileHeight();
    RECT box = MinimapBox(across, down);
    ScaleRectToScreen(&box, nullptr);
    // Stored ahead of the device check, so clicks have a current rectangle even when nothing can
    // be drawn.
    mMinimapRect[0] = (box.left + box.right) / 2;
    mMinimapRect[1] = (box.top + box.bottom) / 2;
    mMinimapRect[2] = box.right - box.left;
    mMinimapRect[3] = box.bottom - box.top;
    IDirect3DDevice9* d3d = gUIManager->D3D();
    if (d3d == nullptr)
    {
        return;
    }
    // Point sampling keeps each tile a hard-edged block when the few texels are stretched; linear
    // filtering is put back at the end.
    d3d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    d3d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // The texture coordinates stop at the last order tile: 64 tiles across sample up to 64 / 256 =
    // 0.25. The angle is in degrees and must match the one MinimapPoint uses, or the eye drifts
    // off the map.
    gUIManager->DrawSprite(mMinimapTexture, &box, WHITE, 0.0f, 0.0f,
                           float(across) / float(MINIMAP_TEXELS),
                           float(down) / float(MINIMAP_TEXELS), true, -mCameraYaw, false);
    d3d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    DrawMinimapEye();
    d3d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    d3d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
}

// The screen point of a world point on the drawn minimap.
void CBattleDisplay::MinimapPoint(float worldX, float worldZ, float* sx, float* sy) const
{
    const float width = float((mBattleMap->mWidth - 2 * MAP_BORDER_SQUARES) * s32(MAP_SQUARE_SIZE));
    const float height =
        float((mBattleMap->mHeight - 2 * MAP_BORDER_SQUARES) * s32(MAP_SQUARE_SIZE));
    // Clamping keeps the eye on the map's edge while the camera looks into the border.
    const float ex = ClampTo(worldX - PLAYABLE_ORIGIN, 0.0f, width);
    const float ey = ClampTo(-worldZ - PLAYABLE_ORIGIN, 0.0f, height);
    // Offset from the box centre, because the map turns about that point. On a playable width of
    // 10240, worldX 4608 gives ex = 2560, a quarter; in a box 100 wide, dx = 25 - 50 = -25.
    const float dx =
        (width > 0.0f ? ex / width : 0.0f) * float(mMinimapRect[2]) - float(mMinimapRect[2]) * 0.5f;
    const float dy = (height > 0.0f ? ey / height : 0.0f) * float(mMinimapRect[3]) -
                     float(mMinimapRect[3]) * 0.5f;
    const float s = std::sin(-mCameraYaw * DEGREES_TO_RADIANS);
    const float c = std::cos(-mCameraYaw * DEGREES_TO_RADIANS);
    *sx = float(mMinimapRect[0]) + dx * c - dy * s;
    *sy = float(mMinimapRect[1]) + dx * s + dy * c;
}

void CBattleDisplay::DrawMinimapEye()
{
    if (mMinimapEyeTexture == nullptr)
    {
        return;
    }
    float x = 0.0f;
    float y = 0.0f;
    MinimapPoint(mLookAt[0], mLookAt[2], &x, &y);
    // Both axes use the size derived from the screen width, so the eye stays square at any aspect
    // ratio.
    const s32 half = gScreenWidth * EYE_SCALE / UI_REFERENCE_WIDTH;
    const RECT eye{s32(x) - half, s32(y) - half, s32(x) + half, s32(y) + half};
    gUIManager->DrawSprite(mMinimapEyeTexture, &eye, WHITE, 0.0f, 0.0f, 1.0f, 1.0f, false, 0.0f,
                           false);
}

// Returns true when the press was used, and the caller then does nothing more with it. The
// position comes from mCursorPos, which must already hold the press point; OnMouse sees to that
// through FollowPointer.
bool CBattleDisplay::MinimapClick(u32 button)
{
    if (button != MINIMAP_LEFT_BUTTON || mBattleMap == nullptr || mMinimapRect[2] <= 0 ||
        mMinimapRect[3] <= 0)
    {
        return false;
    }
    const float dx = float(mCursorPos[0] - mMinimapRect[0]);
    const float dy = float(mCursorPos[1] - mMinimapRect[1]);
    const float s = std::sin(mCameraYaw * DEGREES_TO_RADIANS);
    const float c = std::cos(mCameraYaw * DEGREES_TO_RADIANS);
    const float width = float(mMinimapRect[2]);
    const float height = float(mMinimapRect[3]);
    // Turns the offset by +yaw, undoing the drawn -yaw. At yaw 90 in a 100 x 100 box, a point 25
    // below the centre gives u = -25 + 50 = 25 and v = 50.
    const float u = c * dx - s * dy + width * 0.5f;
    const float v = s * dx + c * dy + height * 0.5f;
    // Tested after turning back, so the corners of the upright box that the turned map leaves free
    // do not count as hits.
    if (u < 0.0f || u >= width || v < 0.0f || v >= height)
    {
        return false;
    }
    // Share of the map to world units: 40 tiles at u / width = 0.25 give 40 * 0.25 * 256 + 2048 =
    // 4608. The look-at height, mLookAt[1], stays as it was.
    mLookAt[0] =
        float(mBattleMap->GetOrderTileWidth()) * (u / width) * TILE_WORLD + PLAYABLE_ORIGIN;
    mLookAt[2] =
        -(float(mBattleMap->GetOrderTileHeight()) * (v / height) * TILE_WORLD + PLAYABLE_ORIGIN);
    return true;
}
