// The three landscapes of the bundled battle maps and the recipes that name them.
#include "map_landscapes.h"

#include "map_noise.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int BORDER_SQUARES = 64;
constexpr int TILE_SQUARES = 8;

// The order tile of a square point, or -1 outside the playable area.
int TileOf(float s, int squares)
{
    // With 320 squares there are (320 - 128) / 8 = 24 tiles: s = 64 gives tile 0, s = 255.9 gives
    // 23 and s = 256 gives -1. Testing s against the border as well turns every lower tile into
    // the same -1.
    const int tile = static_cast<int>(std::floor((s - BORDER_SQUARES) / TILE_SQUARES));
    return s < BORDER_SQUARES || tile >= (squares - 2 * BORDER_SQUARES) / TILE_SQUARES ? -1 : tile;
}

// Noise from -1 to 1.
float Signed(float value)
{
    return 2.0f * value - 1.0f;
}

// The unlit colours of the ground.
const uint32_t GRASS_DARK = MapRgb(78, 112, 46);
const uint32_t GRASS_LIGHT = MapRgb(118, 146, 62);
const uint32_t MEADOW = MapRgb(128, 150, 70);
const uint32_t WHEAT = MapRgb(180, 152, 82);
const uint32_t PLOUGHED = MapRgb(118, 88, 58);
const uint32_t PASTURE = MapRgb(92, 134, 56);
const uint32_t HEDGE = MapRgb(54, 82, 36);
const uint32_t FOREST_FLOOR = MapRgb(62, 80, 40);
const uint32_t ROAD = MapRgb(156, 134, 100);
const uint32_t MUD = MapRgb(122, 104, 74);
const uint32_t MARSH = MapRgb(96, 104, 58);
const uint32_t RIVER_BED = MapRgb(86, 80, 62);
const uint32_t ROCK = MapRgb(126, 120, 112);
const uint32_t UPLAND = MapRgb(132, 136, 78);
const uint32_t SCREE = MapRgb(170, 162, 146);

// Grass colour with its patchiness.
uint32_t GrassColour(uint32_t seed, float sx, float sy)
{
    // The small numbers added to the seed here and below give each use of noise a pattern of its
    // own; sharing one would make the features line up.
    const float patch = FractalNoise(seed + 71, sx / 18, sy / 18, 3);
    return MixColour(GRASS_DARK, GRASS_LIGHT, patch);
}

// Colour with a little noise of its own, so no area is flat.
uint32_t Grain(uint32_t seed, uint32_t colour, float sx, float sy)
{
    // For noise from 0 to 1 the scale runs from 0.92 to 1.08, so a channel of 200 ends between 184
    // and 216.
    return ScaleColour(colour, 0.92f + 0.16f * ValueNoise(seed + 97, sx * 0.7f, sy * 0.7f));
}

// Farmland with a meandering river across it; the road from north to south crosses at a ford.
class CRiverFord : public CLandscape
{
public:
    using CLandscape::CLandscape;

    // The rolling ground and its 20 unit rise both fade to nothing within 8 squares of the river's
    // centre line, so the land there lies at 0 and Channel alone sets the depth of the bed.
    float Height(float sx, float sy) const override
    {
        const float d = RiverDistance(sx, sy);
        const float valley = SmoothStep(8, 70, d);
        const float rolling = 95 * FractalNoise(mSeed, sx / 75, sy / 75, 4) * valley + 20 * valley;
        return rolling + Channel(sx, d);
    }

    // The first matching case wins. Water is tested before the road, so the crossing stays a ford
    // instead of becoming dry road. Ground within 16 squares of the river that matches nothing
    // keeps the default short grass.
    TGroundSurface Surface(float sx, float sy) const override
    {
        TGroundSurface surface;
        const float d = RiverDistance(sx, sy);
        const float height = Height(sx, sy);
        surface.colour = GrassColour(mSeed, sx, sy);
        if (height < WATER_LEVEL + 0.5f)
        {
            // Deep water starts below -12. The middle of the ford lies at -9.5 and stays passable
            // as ford terrain, while the open channel goes down to -30. Its sloping sides still
            // pass through the shallow range, so a narrow strip along each bank is ford too.
            const bool deep = WATER_LEVEL - height > FORD_DEPTH;
            surface = {RIVER_BED, uint8_t(deep ? eMapTerrainWater : eMapTerrainFord), eMapGrassNone,
                       0, eMapTreeNone};
        }
        else if (OnRoad(sx, sy))
        {
            surface = {ROAD, eMapTerrainRoad, eMapGrassNone, 0, eMapTreeNone};
        }
        else if (d < RiverHalfWidth(sx) + 3)
        {
            surface = {MUD, eMapTerrainGrass, eMapGrassNone, 0, eMapTreeNone};
        }
        else if (d < 22 && FractalNoise(mSeed + 9, sx / 14, sy / 14, 2) > 0.6f)
        {
            surface = {MARSH, eMapTerrainMarsh, eMapGrassMeadow, 0.01f, eMapTreeBush};
        }
        else if (Copse(sx, sy))
        {
            // The choice is made per block of 9 x 9 squares, so bushes come in clumps.
            const bool bush = CellRandom(mSeed + 5, int(sx / 9), int(sy / 9)) < 0.3f;
            surface = {FOREST_FLOOR, eMapTerrainForest, eMapGrassMeadow, 0.3f,
                       uint8_t(bush ? eMapTreeBush : eMapTreeBroadleaf)};
        }
        else if (d > 16)
        {
            Field(sx, sy, &surface);
        }
        surface.colour = Grain(mSeed, surface.colour, sx, sy);
        // Runs last so that no later case can put trees or rough ground back into a deployment
        // area.
        ClearForDeployment(sx, sy, &surface);
        return surface;
    }

    bool HasWater() const override { return true; }
    float WaterLevel() const override { return WATER_LEVEL; }

    void EffectPoints(float* first, float* second) const override
    {
        // Both points lie on the river's centre line, 40 squares to either side of the ford.
        const float x0 = FordX() - 40;
        const float x1 = FordX() + 40;
        first[0] = x0;
        first[1] = RiverCentre(x0);
        second[0] = x1;
        second[1] = RiverCentre(x1);
    }

    // On the 320 x 320 map these are columns 4 to 19 of rows 1 to 4 and of rows 19 to 22, 64 tiles
    // each. The river's swing of 36 squares stops short of both; that matters because
    // ClearForDeployment does not remove water.
    TTileRect Deployment(int side) const override
    {
        const int columns = (mWidth - 2 * BORDER_SQUARES) / TILE_SQUARES;
        const int rows = (mHeight - 2 * BORDER_SQUARES) / TILE_SQUARES;
        return side == 0 ? TTileRect{4, 1, columns - 5, 4}
                         : TTileRect{4, rows - 5, columns - 5, rows - 2};
    }

private:
    static constexpr float WATER_LEVEL = -6;
    static constexpr float FORD_DEPTH = 6;

    float FordX() const { return mWidth * 0.5f + 9; }
    float RiverCentre(float sx) const
    {
        // The centre depends on sx alone and strays at most 36 squares from the middle of the map.
        return mHeight * 0.5f + 36 * Signed(FractalNoise(mSeed + 1, sx / 70, 0.5f, 3));
    }
    float RiverHalfWidth(float sx) const { return 5 + 2.5f * ValueNoise(mSeed + 2, sx / 40, 3); }
    // Measured along the column, not square to the bank, so the river narrows where it runs at a
    // slant.
    float RiverDistance(float sx, float sy) const { return std::fabs(sy - RiverCentre(sx)); }
    // The river's bed below the banks: a deep channel, shallow at the ford.
    float Channel(float sx, float d) const
    {
        const float halfWidth = RiverHalfWidth(sx);
        if (d >= halfWidth + 2)
        {
            return 0;
        }
        // 1 within 7 squares of FordX, fading to 0 at 15 squares.
        const float ford = 1 - SmoothStep(7, 15, std::fabs(sx - FordX()));
        // At the ford the depth is 6 + 6 - 2.5 = 9.5, which is 3.5 below the water and within
        // FORD_DEPTH. Raising it past 12 would cut the crossing with deep water.
        const float depth = Mix(30, WATER_LEVEL * -1 + FORD_DEPTH - 2.5f, ford);
        const float t = std::min(d / (halfWidth + 2), 1.0f);
        // A parabola that reaches 0 at the edge of the channel, so the bed meets the bank without
        // a step.
        return -depth * (1 - t * t);
    }
    float RoadX(float sy) const
    {
        // 0 at the river, so the road crosses exactly at FordX, where the bed is shallow; it may
        // wander up to 24 squares once it is 50 squares away.
        const float away = SmoothStep(0, 50, std::fabs(sy - RiverCentre(FordX())));
        return FordX() + 24 * Signed(FractalNoise(mSeed + 3, 0.3f, sy / 55, 3)) * away;
    }
    bool OnRoad(float sx, float sy) const { return std::fabs(sx - RoadX(sy)) < 2.2f; }
    bool Copse(float sx, float sy) const
    {
        // The border outside the playable area has a lower threshold and so is more thickly
        // wooded.
        const bool border = sx < BORDER_SQUARES || sy < BORDER_SQUARES ||
                            sx > mWidth - BORDER_SQUARES || sy > mHeight - BORDER_SQUARES;
        return FractalNoise(mSeed + 4, sx / 42, sy / 42, 3) > (border ? 0.5f : 0.66f);
    }
    // The patchwork of fields, with hedgerows along their edges.
    void Field(float sx, float sy, TGroundSurface* surface) const
    {
        // Shifting the point by up to 10 squares before cutting the plane into 30 x 24 cells bends
        // the straight field edges.
        const float wx = sx + 10 * Signed(ValueNoise(mSeed + 6, sx / 30, sy / 30));
        const float wy = sy + 10 * Signed(ValueNoise(mSeed + 7, sx / 30, sy / 30));
        const float cx = wx / 30;
        const float cy = wy / 24;
        // Distance to the nearest cell edge in units of 30 squares; the row distances are scaled
        // by 24 / 30 to match. A row fraction of 0.03 becomes 0.024, which is 0.72 squares and
        // falls inside the 0.9 square hedge.
        const float edge =
            std::min({cx - std::floor(cx), std::ceil(cx) - cx, (cy - std::floor(cy)) * 24 / 30,
                      (std::ceil(cy) - cy) * 24 / 30});
        if (edge * 30 < 0.9f)
        {
            *surface = {HEDGE, eMapTerrainGrass, eMapGrassMeadow, 0.22f, eMapTreeBroadleaf};
            return;
        }
        // Drawn from the cell's whole numbers, so a field has one use throughout.
        const float kind = CellRandom(mSeed + 8, int(std::floor(cx)), int(std::floor(cy)));
        if (kind < 0.3f)
        {
            *surface = {PASTURE, eMapTerrainGrass, eMapGrassShort, 0, eMapTreeNone};
        }
        else if (kind < 0.55f)
        {
            *surface = {WHEAT, eMapTerrainFields, eMapGrassCrop, 0, eMapTreeNone};
        }
        else if (kind < 0.75f)
        {
            // Ploughed furrows.
            const float furrow = 0.9f + 0.2f * std::fabs(Signed(cx * 8 - std::floor(cx * 8)));
            *surface = {ScaleColour(PLOUGHED, furrow), eMapTerrainFields, eMapGrassNone, 0,
                        eMapTreeNone};
        }
        else
        {
            *surface = {MEADOW, eMapTerrainGrass, eMapGrassMeadow, 0.004f, eMapTreeBroadleaf};
        }
    }
};

// A valley between wooded ridges running from north to south, a track along its floor.
class CWoodValley : public CLandscape
{
public:
    using CLandscape::CLandscape;

    // The floor is nearly flat, with up to 16 units of unevenness. The ridges' noise sets in 34
    // squares from the centre line, and the main slope climbs 360 units between 44 and 129
    // squares.
    float Height(float sx, float sy) const override
    {
        const float d = std::fabs(sx - ValleyX(sy));
        const float slope = SmoothStep(FLOOR_HALF_WIDTH, FLOOR_HALF_WIDTH + 85, d);
        const float ridges = 90 * FractalNoise(mSeed, sx / 50, sy / 50, 4) *
                             SmoothStep(FLOOR_HALF_WIDTH - 10, FLOOR_HALF_WIDTH + 40, d);
        const float floor = 16 * FractalNoise(mSeed + 2, sx / 40, sy / 40, 3);
        return 360 * slope + ridges + floor;
    }

    TGroundSurface Surface(float sx, float sy) const override
    {
        TGroundSurface surface;
        const float d = std::fabs(sx - ValleyX(sy));
        const float height = Height(sx, sy);
        const float woods = FractalNoise(mSeed + 3, sx / 36, sy / 36, 4);
        const float steepness = Steepness(sx, sy);
        surface.colour = GrassColour(mSeed, sx, sy);
        if (std::fabs(sx - ValleyX(sy) - 9) < 1.6f)
        {
            surface = {ROAD, eMapTerrainRoad, eMapGrassNone, 0, eMapTreeNone};
        }
        else if (steepness > 1.1f && FractalNoise(mSeed + 4, sx / 12, sy / 12, 2) > 0.45f)
        {
            surface = {ROCK, eMapTerrainRocks, eMapGrassNone, 0, eMapTreeNone};
        }
        else if ((d > FLOOR_HALF_WIDTH - 6 && woods > 0.36f) || woods > 0.74f)
        {
            const uint8_t tree = height > 230 ? eMapTreeConifer
                                 : CellRandom(mSeed + 5, int(sx / 7), int(sy / 7)) < 0.25f
                                     ? eMapTreeBush
                                     : eMapTreeBroadleaf;
            // Woods need noise above only 0.36 on the slopes but above 0.74 on the floor, which
            // keeps the valley mostly open.
            surface = {FOREST_FLOOR, eMapTerrainForest, eMapGrassMeadow, 0.34f, tree};
            // Decided per whole square, so all points sampled in one square agree.
            if (CellRandom(mSeed + 6, int(sx), int(sy)) < 0.5f)
            {
                surface.grass = eMapGrassNone;
            }
        }
        else if (d > FLOOR_HALF_WIDTH + 8)
        {
            // The new value is built before it is assigned, so surface.colour is still the grass
            // colour here.
            surface = {MixColour(UPLAND, surface.colour, 0.4f), eMapTerrainHills, eMapGrassMeadow,
                       0.01f, eMapTreeConifer};
        }
        else if (woods < 0.3f)
        {
            surface.grass = eMapGrassMeadow;
            surface.colour = MixColour(surface.colour, MEADOW, 0.5f);
        }
        surface.colour = Grain(mSeed, surface.colour, sx, sy);
        ClearForDeployment(sx, sy, &surface);
        return surface;
    }

    void EffectPoints(float* first, float* second) const override
    {
        const float y0 = mHeight * 0.4f;
        const float y1 = mHeight * 0.6f;
        first[0] = ValleyX(y0);
        first[1] = y0;
        second[0] = ValleyX(y1);
        second[1] = y1;
    }

    TTileRect Deployment(int side) const override
    {
        // The area is 10 columns by 3 rows, 30 tiles, and follows the valley. With 352 rows of
        // squares, side 0 starts at row 1 and side 1 at row 24 of 28. Adding 1.5 samples the
        // valley at the middle of the three rows. On the 288 wide map the valley's swing keeps the
        // columns between 2 and 18, inside the 20 playable ones.
        const int rows = (mHeight - 2 * BORDER_SQUARES) / TILE_SQUARES;
        const int row = side == 0 ? 1 : rows - 4;
        const float sy = BORDER_SQUARES + TILE_SQUARES * (row + 1.5f);
        const int centre = int(std::floor((ValleyX(sy) - BORDER_SQUARES) / TILE_SQUARES));
        return {centre - 4, row, centre + 5, row + 2};
    }

private:
    static constexpr float FLOOR_HALF_WIDTH = 44;

    float ValleyX(float sy) const
    {
        return mWidth * 0.5f + 30 * Signed(FractalNoise(mSeed + 1, 0.7f, sy / 90, 3));
    }
    // Height change per square of ground, across a square.
    float Steepness(float sx, float sy) const
    {
        // Differences are taken over one square centred on the point. A rise of 40 along one axis
        // and none along the other gives 40 / 32 = 1.25, steep enough for the 1.1 rock test in
        // Surface.
        const float dx = Height(sx + 0.5f, sy) - Height(sx - 0.5f, sy);
        const float dy = Height(sx, sy + 0.5f) - Height(sx, sy - 0.5f);
        return std::sqrt(dx * dx + dy * dy) / 32;
    }
};

// A rocky ridge across the map from west to east, crossed by a pass in its middle.
class CHillPass : public CLandscape
{
public:
    using CLandscape::CLandscape;

    float Height(float sx, float sy) const override
    {
        const float ridge = Ridge(sx, sy);
        // Within 10 squares of PassX this leaves 0.18 of the ridge, rising to all of it at 36
        // squares. The pass then reaches at most about 122 + 27 + 75 = 224, well below the 360 at
        // which Surface turns ground to rock.
        const float pass = 1 - 0.82f * (1 - SmoothStep(10, 36, std::fabs(sx - PassX())));
        const float peaks = 0.7f + 0.3f * FractalNoise(mSeed + 5, sx / 40, 0.3f, 3);
        const float rugged = 150 * FractalNoise(mSeed, sx / 24, sy / 24, 5) * ridge * pass;
        const float foothills = 75 * FractalNoise(mSeed + 2, sx / 80, sy / 80, 4);
        return 680 * ridge * peaks * pass + rugged + foothills;
    }

    TGroundSurface Surface(float sx, float sy) const override
    {
        TGroundSurface surface;
        const float ridge = Ridge(sx, sy);
        const float height = Height(sx, sy);
        const float woods = FractalNoise(mSeed + 3, sx / 30, sy / 30, 4);
        surface.colour = GrassColour(mSeed, sx, sy);
        if (std::fabs(sx - RoadX(sy)) < 2.0f)
        {
            surface = {ROAD, eMapTerrainRoad, eMapGrassNone, 0, eMapTreeNone};
        }
        else if (height > 360 ||
                 (ridge > 0.45f && FractalNoise(mSeed + 4, sx / 10, sy / 10, 2) > 0.6f))
        {
            // Grey rock with pale scree and dark clefts.
            const float scree = FractalNoise(mSeed + 8, sx / 7, sy / 7, 3);
            // Low noise gives ROCK darkened to 0.7, its red going from 126 to 88; high noise gives
            // the pale SCREE.
            const uint32_t rock = MixColour(ScaleColour(ROCK, 0.7f), SCREE, scree);
            surface = {MixColour(rock, UPLAND, SmoothStep(420, 300, height) * 0.5f),
                       eMapTerrainRocks, eMapGrassNone, 0, eMapTreeNone};
        }
        else if (ridge > 0.12f && ridge < 0.75f && woods > 0.55f)
        {
            // Conifers form a belt on the flanks, leaving out both the foot and the crest.
            surface = {FOREST_FLOOR, eMapTerrainForest, eMapGrassNone, 0.3f, eMapTreeConifer};
        }
        else if (ridge > 0.25f)
        {
            surface = {MixColour(UPLAND, surface.colour, 0.3f), eMapTerrainHills, eMapGrassMeadow,
                       0.008f, eMapTreeConifer};
        }
        else if (woods > 0.68f)
        {
            surface = {FOREST_FLOOR, eMapTerrainForest, eMapGrassMeadow, 0.26f, eMapTreeBroadleaf};
        }
        surface.colour = Grain(mSeed, surface.colour, sx, sy);
        ClearForDeployment(sx, sy, &surface);
        return surface;
    }

    TTileRect Deployment(int side) const override
    {
        // On the 352 x 352 map these are columns 6 to 21 of rows 1 to 4 and 23 to 26. The ridge,
        // with its 22 square swing and 42 square flank, ends before both, so they lie on the
        // foothills alone. Check this again when changing RidgeY, Ridge or the map's size.
        const int columns = (mWidth - 2 * BORDER_SQUARES) / TILE_SQUARES;
        const int rows = (mHeight - 2 * BORDER_SQUARES) / TILE_SQUARES;
        return side == 0 ? TTileRect{6, 1, columns - 7, 4}
                         : TTileRect{6, rows - 5, columns - 7, rows - 2};
    }

    void EffectPoints(float* first, float* second) const override
    {
        // One point on each side of the crest, 20 squares from it, so the effect runs through the
        // pass.
        first[0] = PassX() - 6;
        first[1] = RidgeY(PassX()) - 20;
        second[0] = PassX() + 6;
        second[1] = RidgeY(PassX()) + 20;
    }

private:
    float PassX() const { return mWidth * 0.5f + 6; }
    float RidgeY(float sx) const
    {
        return mHeight * 0.5f + 22 * Signed(FractalNoise(mSeed + 1, sx / 80, 0.2f, 3));
    }
    // 1 on the crest, 0 at its foot.
    float Ridge(float sx, float sy) const
    {
        return 1 - SmoothStep(0, 42, std::fabs(sy - RidgeY(sx)));
    }
    float RoadX(float sy) const
    {
        // The road keeps to PassX within 10 squares of the crest, where the cut is deepest, and
        // may wander up to 14 squares farther out.
        const float away = SmoothStep(10, 70, std::fabs(sy - RidgeY(PassX())));
        return PassX() + 14 * Signed(FractalNoise(mSeed + 7, 0.4f, sy / 60, 2)) * away;
    }
};

// Gives every landscape class a plain function of the same signature, which a recipe can hold as a
// pointer.
template <typename T> std::unique_ptr<CLandscape> Make(int width, int height, uint32_t seed)
{
    return std::make_unique<T>(width, height, seed);
}

} // namespace

uint32_t MapRgb(int r, int g, int b)
{
    // The parts must be 0 to 255, as a larger one would spill into its neighbour. MapRgb(78, 112,
    // 46) is 0x4E702E.
    return (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

uint32_t MixColour(uint32_t a, uint32_t b, float t)
{
    // Works on the three colour channels and leaves the top byte 0, so a caller that needs alpha
    // must add it. Fractions are cut off.
    uint32_t out = 0;
    for (int shift = 16; shift >= 0; shift -= 8)
    {
        const float value = Mix(float((a >> shift) & 0xFF), float((b >> shift) & 0xFF), t);
        out |= uint32_t(std::clamp(int(value), 0, 255)) << shift;
    }
    return out;
}

uint32_t ScaleColour(uint32_t colour, float scale)
{
    // Mixing from black multiplies each channel. A scale above 1 goes past the colour, and the
    // clamp in MixColour catches the excess: 240 at 1.08 gives 259, stored as 255.
    return MixColour(0, colour, scale);
}

void CLandscape::ClearForDeployment(float sx, float sy, TGroundSurface* surface) const
{
    const int x = TileOf(sx, mWidth);
    const int y = TileOf(sy, mHeight);
    // Deployment is virtual, so each landscape's own areas are tested; points in the border have
    // tile -1 and are left alone.
    if (x < 0 || y < 0 || !(Deployment(0).Contains(x, y) || Deployment(1).Contains(x, y)))
    {
        return;
    }
    surface->treeDensity = 0;
    // Only these three are turned into grass. Roads, fields and hills keep their terrain, and so
    // do water and ford, so a landscape must place its areas clear of deep water. The height is
    // not levelled either.
    if (surface->terrain == eMapTerrainForest || surface->terrain == eMapTerrainRocks ||
        surface->terrain == eMapTerrainMarsh)
    {
        surface->terrain = eMapTerrainGrass;
        // A fifth of the old colour remains, so the cleared ground still blends with its
        // surroundings.
        surface->colour = MixColour(surface->colour, GrassColour(mSeed, sx, sy), 0.8f);
        surface->grass = eMapGrassShort;
    }
}

// Sizes are in squares and include the 64 square border on each side, so riverford has 192 x 192
// playable squares, or 24 x 24 order tiles. Keep the playable part a multiple of 8, or the last
// squares belong to no tile.
const TMapRecipe gMapRecipes[] = {
    {"riverford", 320, 320, 0x5EED0001u, Make<CRiverFord>},
    {"woodvalley", 288, 352, 0x5EED0002u, Make<CWoodValley>},
    {"hillpass", 352, 352, 0x5EED0003u, Make<CHillPass>},
};

// Taken from the array, so a new recipe needs only its row above.
const int gMapRecipeCount = sizeof(gMapRecipes) / sizeof(gMapRecipes[0]);
