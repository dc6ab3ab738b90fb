// The kept box of an alpha-tested region: every texel with alpha inside it, grown by the reach
// of bilinear filtering and held to the region; none for a transparent region; texels beyond an
// edge of the image count as the sampler would read them there (wrapped or clamped). The alpha
// of a locked texture is read on the null adapter.
#include "engine/null_device.h"
#include "scenery/alpha_outline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
constexpr s32 SIZE = 16;

// A square alpha image (SIZE texels across unless said) with the given texels opaque.
struct TFixture
{
    explicit TFixture(s32 size = SIZE) : wide(size), alpha(size * size, 0) {}
    TAlphaImage Image() const { return {alpha.data(), 1, wide, wide, wide}; }
    void Set(s32 x, s32 y) { alpha[y * wide + x] = 255; }
    // Texels x0 to x1 across and y0 to y1 down, both ends kept.
    void Fill(s32 x0, s32 x1, s32 y0, s32 y1)
    {
        for (s32 y = y0; y <= y1; ++y)
        {
            for (s32 x = x0; x <= x1; ++x)
            {
                Set(x, y);
            }
        }
    }

    s32 wide;
    std::vector<u8> alpha;
};

float Texels(float u)
{
    return u * SIZE;
}
} // namespace

TEST(AlphaOutlineTest, TheKeptBoxHoldsEveryTexelWithAlphaGrownByTheFiltersReach)
{
    const struct
    {
        std::vector<std::pair<s32, s32>> opaque;
        float region[4]; // u0 v0 u1 v1 in texels
        bool kept;
        float box[4]; // in texels
    } cases[] = {
        // One texel in the middle of the whole image: it and one texel round it.
        {{{7, 8}}, {0, 0, 16, 16}, true, {6, 7, 9, 10}},
        // Two texels far apart span the box between them.
        {{{3, 4}, {11, 6}}, {0, 0, 16, 16}, true, {2, 3, 13, 8}},
        // The region's corners given the other way round.
        {{{7, 8}}, {16, 16, 0, 0}, true, {6, 7, 9, 10}},
        // Held to the region: a texel at its edge keeps the box within it.
        {{{4, 4}}, {4, 4, 8, 8}, true, {4, 4, 6, 6}},
        // The texel just beyond the region is read by the samples at its edge.
        {{{8, 5}}, {4, 4, 8, 8}, true, {7, 4, 8, 7}},
        // Texels farther beyond are out of every sample's reach.
        {{{9, 5}}, {4, 4, 8, 8}, false, {}},
        {{{10, 5}}, {4, 4, 8, 8}, false, {}},
        // Nothing opaque: nothing kept.
        {{}, {0, 0, 16, 16}, false, {}},
        // The last column, read by wrapping at the image's first column.
        {{{15, 5}}, {0, 0, 4, 8}, true, {0, 4, 1, 7}},
    };
    for (const auto& c : cases)
    {
        TFixture fixture;
        for (const auto& [x, y] : c.opaque)
        {
            fixture.Set(x, y);
        }
        float box[4] = {};
        const bool kept = KeptBox(fixture.Image(), c.region[0] / SIZE, c.region[1] / SIZE,
                                  c.region[2] / SIZE, c.region[3] / SIZE, box);
        ASSERT_EQ(kept, c.kept) << c.opaque.size() << " texels, region " << c.region[0];
        if (!kept)
        {
            continue;
        }
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_FLOAT_EQ(Texels(box[i]), c.box[i])
                << "coordinate " << i << " of region " << c.region[0] << ", " << c.region[1];
        }
    }
}

// A texture of more levels is not read: its smaller levels' alpha reaches farther.
TEST(AlphaOutlineTest, ATexturesAlphaIsReadFromItsOneLevelOfEightBitAlphaAlone)
{
    test::NullDevice device;
    device.Create();
    IDirect3DDevice9* d3d = device.D3D();
    const struct
    {
        D3DFORMAT format;
        UINT levels;
        bool read;
    } cases[] = {{D3DFMT_A8R8G8B8, 1, true},
                 {D3DFMT_A8R8G8B8, 2, false},
                 {D3DFMT_X8R8G8B8, 1, false},
                 {D3DFMT_R5G6B5, 1, false}};
    for (const auto& c : cases)
    {
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(d3d->CreateTexture(SIZE, SIZE, c.levels, 0, c.format, D3DPOOL_MANAGED, &texture,
                                     nullptr),
                  D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        memset(locked.pBits, 0, static_cast<size_t>(locked.Pitch) * SIZE);
        if (c.format == D3DFMT_A8R8G8B8)
        {
            // Texel (5, 9) opaque: alpha is the fourth byte of the texel.
            static_cast<u8*>(locked.pBits)[9 * locked.Pitch + 5 * 4 + 3] = 255;
        }
        texture->UnlockRect(0);
        {
            const CTextureAlpha alpha(texture);
            ASSERT_EQ(alpha.Image() != nullptr, c.read) << c.format << ", " << c.levels;
            if (c.read)
            {
                float box[4];
                ASSERT_TRUE(KeptBox(*alpha.Image(), 0, 0, 1, 1, box));
                EXPECT_FLOAT_EQ(Texels(box[0]), 4.0f);
                EXPECT_FLOAT_EQ(Texels(box[1]), 8.0f);
                EXPECT_FLOAT_EQ(Texels(box[2]), 7.0f);
                EXPECT_FLOAT_EQ(Texels(box[3]), 11.0f);
            }
        }
        // Unlocked again when the reader goes.
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        texture->UnlockRect(0);
        texture->Release();
    }
    EXPECT_EQ(CTextureAlpha(nullptr).Image(), nullptr);
}

namespace
{
// The outline's left and right at height t, between the rows about it.
void OutlineAt(const TOutlineRow* rows, float t, float* left, float* right)
{
    const s32 k = t <= rows[1].mHeight ? 0 : 1;
    const float span = rows[k + 1].mHeight - rows[k].mHeight;
    const float f = span > 0.0f ? (t - rows[k].mHeight) / span : 0.0f;
    *left = rows[k].mLeft + (rows[k + 1].mLeft - rows[k].mLeft) * f;
    *right = rows[k].mRight + (rows[k + 1].mRight - rows[k].mRight) * f;
}

float OutlineArea(const TOutlineRow* rows)
{
    float area = 0.0f;
    for (s32 k = 0; k + 1 < OUTLINE_ROWS; ++k)
    {
        area += (rows[k + 1].mHeight - rows[k].mHeight) *
                (rows[k].mRight - rows[k].mLeft + rows[k + 1].mRight - rows[k + 1].mLeft) * 0.5f;
    }
    return area;
}
// Expects every sample that can read a texel with alpha of the 16 x 32 region from column x0
// of the image (wide texels across) to lie inside the outline.
void ExpectHolds(const std::vector<u8>& alpha, s32 wide, s32 x0, const TOutlineRow* rows)
{
    for (s32 y = 0; y < 32; ++y)
    {
        for (s32 x = 0; x < 16; ++x)
        {
            if (alpha[y * wide + x0 + x] == 0)
            {
                continue;
            }
            // The farthest samples that still read the texel, held to the region.
            for (const float dy : {-0.49f, 1.49f})
            {
                for (const float dx : {-0.49f, 1.49f})
                {
                    const float s = std::clamp((x + dx) / 16.0f, 0.0f, 1.0f);
                    const float t = std::clamp((y + dy) / 32.0f, 0.0f, 1.0f);
                    float left = 0.0f;
                    float right = 0.0f;
                    OutlineAt(rows, t, &left, &right);
                    EXPECT_TRUE(t >= rows[0].mHeight && t <= rows[2].mHeight) << x << ", " << y;
                    EXPECT_TRUE(s >= left - 1e-5f && s <= right + 1e-5f)
                        << "texel " << x0 + x << ", " << y << " at " << s << " outside " << left
                        << " to " << right;
                }
            }
        }
    }
}
} // namespace

// A billboard's outline is three rows with straight sides between them: a wide crown over a
// narrow trunk is held by it with every sample that can read a texel with alpha, in much less
// than its box; the region given the other way round gives the same outline turned over.
TEST(AlphaOutlineTest, AnImagesOutlineHoldsEverySampleThatCanReadAlphaInLessThanItsBox)
{
    constexpr s32 WIDE = 32;
    TFixture fixture(WIDE);
    fixture.Fill(3, 12, 2, 13); // the crown
    fixture.Fill(7, 8, 14, 29); // the trunk
    const TAlphaImage image = fixture.Image();
    // The region is the left half: 16 texels across, 32 down.
    TOutlineRow rows[OUTLINE_ROWS];
    const float leftHalf[1][4] = {{0.0f, 0.0f, 0.5f, 1.0f}};
    ASSERT_TRUE(KeptOutline(image, leftHalf, 1, rows));
    for (s32 k = 0; k + 1 < OUTLINE_ROWS; ++k)
    {
        EXPECT_LE(rows[k].mHeight, rows[k + 1].mHeight);
    }
    ExpectHolds(fixture.alpha, WIDE, 0, rows);
    float box[4];
    ASSERT_TRUE(KeptBox(image, 0.0f, 0.0f, 0.5f, 1.0f, box));
    const float boxArea = (box[2] - box[0]) / 0.5f * (box[3] - box[1]);
    // Of the box's 0.70 the best such outline keeps 0.58: the crown's box on a trapezoid to the
    // trunk's foot.
    EXPECT_LT(OutlineArea(rows), 0.6f) << OutlineArea(rows) << " of " << boxArea;

    TOutlineRow turned[OUTLINE_ROWS];
    const float turnedLeft[1][4] = {{0.5f, 1.0f, 0.0f, 0.0f}};
    ASSERT_TRUE(KeptOutline(image, turnedLeft, 1, turned));
    for (s32 k = 0; k < OUTLINE_ROWS; ++k)
    {
        const TOutlineRow& row = rows[OUTLINE_ROWS - 1 - k];
        EXPECT_NEAR(turned[k].mLeft, 1.0f - row.mRight, 1e-5f) << k;
        EXPECT_NEAR(turned[k].mRight, 1.0f - row.mLeft, 1e-5f) << k;
        EXPECT_NEAR(turned[k].mHeight, 1.0f - row.mHeight, 1e-5f) << k;
    }
    // The clear right half has no outline.
    const float rightHalf[1][4] = {{0.5f, 0.0f, 1.0f, 1.0f}};
    EXPECT_FALSE(KeptOutline(image, rightHalf, 1, rows));
}

// The outline of two regions laid on each other (a billboard's two images drawn at once) holds
// the samples of each.
TEST(AlphaOutlineTest, TheOutlineOfTwoRegionsHoldsTheSamplesOfEach)
{
    constexpr s32 WIDE = 32;
    TFixture fixture(WIDE);
    fixture.Fill(3, 12, 2, 13); // a crown over a trunk in the left half
    fixture.Fill(7, 8, 14, 29);
    fixture.Fill(16 + 6, 16 + 9, 4, 20); // a post over a wide foot in the right half
    fixture.Fill(16 + 1, 16 + 14, 21, 30);
    const TAlphaImage image = fixture.Image();
    const float halves[2][4] = {{0.0f, 0.0f, 0.5f, 1.0f}, {0.5f, 0.0f, 1.0f, 1.0f}};
    TOutlineRow both[OUTLINE_ROWS];
    ASSERT_TRUE(KeptOutline(image, halves, 2, both));
    ExpectHolds(fixture.alpha, WIDE, 0, both);
    ExpectHolds(fixture.alpha, WIDE, 16, both);
    // Each alone is smaller.
    for (s32 i = 0; i < 2; ++i)
    {
        TOutlineRow one[OUTLINE_ROWS];
        ASSERT_TRUE(KeptOutline(image, &halves[i], 1, one));
        EXPECT_LT(OutlineArea(one), OutlineArea(both)) << i;
    }
}
