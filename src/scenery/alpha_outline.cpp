// The kept part of an alpha-tested texture's region (see alpha_outline.h).
#include "scenery/alpha_outline.h"

#include "platform/d3d9/d3d9.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The texels beyond a sample's texel that bilinear filtering reads, with a texel's margin.
constexpr s32 FILTER_REACH = 1;
constexpr s32 BYTES_PER_TEXEL = 4;
constexpr s32 ALPHA_BYTE = 3;

// Whether a sample may read alpha from texel (x, y), which may lie beyond the image: wrapped
// or clamped to its edge, as the sampler's address mode has it.
bool HasAlpha(const TAlphaImage& image, s32 x, s32 y)
{
    auto at = [&](s32 column, s32 row)
    { return image.mAlpha[row * image.mPitch + column * image.mStep] != 0; };
    const s32 wrappedX = ((x % image.mWidth) + image.mWidth) % image.mWidth;
    const s32 wrappedY = ((y % image.mHeight) + image.mHeight) % image.mHeight;
    const s32 clampedX = std::clamp(x, 0, image.mWidth - 1);
    const s32 clampedY = std::clamp(y, 0, image.mHeight - 1);
    return at(wrappedX, wrappedY) || at(clampedX, clampedY);
}
} // namespace

bool gTreeAlphaOutlines = true;

CTextureAlpha::CTextureAlpha(IDirect3DTexture9* texture) : mTexture(texture)
{
    // A texture of more levels is read at its smaller ones too, whose alpha reaches farther.
    D3DSURFACE_DESC desc{};
    if (texture == nullptr || texture->GetLevelCount() != 1 ||
        FAILED(texture->GetLevelDesc(0, &desc)) || desc.Format != D3DFMT_A8R8G8B8 ||
        desc.Width == 0 || desc.Height == 0)
    {
        return;
    }
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
    {
        return;
    }
    mLocked = true;
    mImage.mAlpha = static_cast<const u8*>(locked.pBits) + ALPHA_BYTE;
    mImage.mStep = BYTES_PER_TEXEL;
    mImage.mPitch = locked.Pitch;
    mImage.mWidth = static_cast<s32>(desc.Width);
    mImage.mHeight = static_cast<s32>(desc.Height);
}

CTextureAlpha::~CTextureAlpha()
{
    if (mLocked)
    {
        mTexture->UnlockRect(0);
    }
}

bool KeptBox(const TAlphaImage& image, float u0, float v0, float u1, float v1, float box[4])
{
    // The region in texels, and the texels its samples can read.
    const float x0 = std::min(u0, u1) * static_cast<float>(image.mWidth);
    const float x1 = std::max(u0, u1) * static_cast<float>(image.mWidth);
    const float y0 = std::min(v0, v1) * static_cast<float>(image.mHeight);
    const float y1 = std::max(v0, v1) * static_cast<float>(image.mHeight);
    const s32 firstX = static_cast<s32>(std::floor(x0)) - FILTER_REACH - 1;
    const s32 lastX = static_cast<s32>(std::ceil(x1)) + FILTER_REACH;
    const s32 firstY = static_cast<s32>(std::floor(y0)) - FILTER_REACH - 1;
    const s32 lastY = static_cast<s32>(std::ceil(y1)) + FILTER_REACH;
    s32 minX = lastX + 1;
    s32 maxX = firstX - 1;
    s32 minY = lastY + 1;
    s32 maxY = firstY - 1;
    for (s32 y = firstY; y <= lastY; ++y)
    {
        for (s32 x = firstX; x <= lastX; ++x)
        {
            if (HasAlpha(image, x, y))
            {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    // A sample reads texel j from within its reach of the texel's middle (j + 0.5).
    const float keptX0 = std::max(x0, static_cast<float>(minX - FILTER_REACH));
    const float keptX1 = std::min(x1, static_cast<float>(maxX + 1 + FILTER_REACH));
    const float keptY0 = std::max(y0, static_cast<float>(minY - FILTER_REACH));
    const float keptY1 = std::min(y1, static_cast<float>(maxY + 1 + FILTER_REACH));
    if (maxX < minX || keptX0 >= keptX1 || keptY0 >= keptY1)
    {
        return false;
    }
    box[0] = keptX0 / static_cast<float>(image.mWidth);
    box[1] = keptY0 / static_cast<float>(image.mHeight);
    box[2] = keptX1 / static_cast<float>(image.mWidth);
    box[3] = keptY1 / static_cast<float>(image.mHeight);
    return true;
}

namespace
{
// The heights tried for the outline's middle row, and the places tried for each side there.
constexpr s32 OUTLINE_SPLITS = 24;
constexpr s32 OUTLINE_MIDDLES = 32;

// A point the outline's left side must not pass: at height y, x no more than bound.
struct TSidePoint
{
    float y;
    float bound;
};

// A left side of the outline: a chain from the top through the middle to the bottom, and twice
// the area to its left.
struct TSide
{
    float top;
    float middle;
    float bottom;
    float area;
};

// The farthest the side's end may lie when its other end is at (from, at): below every point
// between.
float FarthestEnd(const std::vector<TSidePoint>& points, float from, float at, float to,
                  float limit)
{
    float end = limit;
    for (const TSidePoint& p : points)
    {
        const bool between = from < to ? p.y > from && p.y <= to : p.y < from && p.y >= to;
        if (between)
        {
            end = std::min(end, at + (p.bound - at) * (to - from) / (p.y - from));
        }
    }
    return end;
}

// The left side through the split of most area to its left that passes no point and stays within
// the region (from edge to limit); false when none does.
bool BestSide(const std::vector<TSidePoint>& points, float top, float split, float bottom,
              float edge, float limit, TSide* best)
{
    // The middle keeps clear of the points of the texel rows about it (those just at the split
    // are in neither end's reach).
    float middleMost = limit;
    for (const TSidePoint& p : points)
    {
        if (std::fabs(p.y - split) <= 1.0f)
        {
            middleMost = std::min(middleMost, p.bound);
        }
    }
    bool found = false;
    for (s32 i = 0; i <= OUTLINE_MIDDLES; ++i)
    {
        const float middle = edge + (middleMost - edge) * static_cast<float>(i) / OUTLINE_MIDDLES;
        const float up = FarthestEnd(points, split, middle, top, limit);
        const float down = FarthestEnd(points, split, middle, bottom, limit);
        if (up < edge || down < edge)
        {
            continue;
        }
        const float area = (split - top) * (up + middle) + (bottom - split) * (middle + down);
        if (!found || area > best->area)
        {
            *best = {up, middle, down, area};
            found = true;
        }
    }
    return found;
}

// The x of the outline's side at each of its rows, mirrored back for the right side.
struct TTexelOutline
{
    float heights[OUTLINE_ROWS];
    float left[OUTLINE_ROWS];
    float right[OUTLINE_ROWS];
};

// The points each side must keep clear of: every texel row's reach of alpha at its top and its
// foot (within the region), and the outline's top and bottom.
void SidePoints(const TAlphaImage& image, float x0, float x1, float y0, float y1,
                std::vector<TSidePoint>* left, std::vector<TSidePoint>* right, float* top,
                float* bottom)
{
    const s32 firstX = static_cast<s32>(std::floor(x0)) - FILTER_REACH - 1;
    const s32 lastX = static_cast<s32>(std::ceil(x1)) + FILTER_REACH;
    const s32 firstY = static_cast<s32>(std::floor(y0)) - FILTER_REACH;
    const s32 lastY = static_cast<s32>(std::ceil(y1));
    std::vector<s32> rowMin(static_cast<size_t>(lastY - firstY + 3), lastX + 1);
    std::vector<s32> rowMax(rowMin.size(), firstX - 1);
    for (s32 y = firstY - 1; y <= lastY + 1; ++y)
    {
        for (s32 x = firstX; x <= lastX; ++x)
        {
            if (HasAlpha(image, x, y))
            {
                rowMin[y - firstY + 1] = std::min(rowMin[y - firstY + 1], x);
                rowMax[y - firstY + 1] = std::max(rowMax[y - firstY + 1], x);
            }
        }
    }
    *top = y1;
    *bottom = y0;
    for (s32 y = firstY; y <= lastY; ++y)
    {
        // The texel rows that a sample in this row reads: it and one either side.
        s32 low = lastX + 1;
        s32 high = firstX - 1;
        for (s32 k = 0; k < 3; ++k)
        {
            low = std::min(low, rowMin[y - firstY + k]);
            high = std::max(high, rowMax[y - firstY + k]);
        }
        const float from = std::max(y0, static_cast<float>(y));
        const float to = std::min(y1, static_cast<float>(y + 1));
        if (high < low || from >= to)
        {
            continue;
        }
        const float l = std::max(x0, static_cast<float>(low - FILTER_REACH));
        const float r = std::min(x1, static_cast<float>(high + 1 + FILTER_REACH));
        for (const float at : {from, to})
        {
            left->push_back({at, l});
            right->push_back({at, -r});
        }
        *top = std::min(*top, from);
        *bottom = std::max(*bottom, to);
    }
}

bool TexelOutline(const TAlphaImage& image, float x0, float x1, float y0, float y1,
                  TTexelOutline* out)
{
    std::vector<TSidePoint> left;
    std::vector<TSidePoint> right;
    float top = 0.0f;
    float bottom = 0.0f;
    SidePoints(image, x0, x1, y0, y1, &left, &right, &top, &bottom);
    if (left.empty())
    {
        return false;
    }
    bool found = false;
    float least = 0.0f;
    for (s32 i = 1; i < OUTLINE_SPLITS; ++i)
    {
        const float split = top + (bottom - top) * static_cast<float>(i) / OUTLINE_SPLITS;
        TSide l;
        TSide r;
        if (!BestSide(left, top, split, bottom, x0, x1, &l) ||
            !BestSide(right, top, split, bottom, -x1, -x0, &r))
        {
            continue;
        }
        const float area = -r.area - l.area;
        if (!found || area < least)
        {
            *out = {
                {top, split, bottom}, {l.top, l.middle, l.bottom}, {-r.top, -r.middle, -r.bottom}};
            least = area;
            found = true;
        }
    }
    // Where the sides cross (a row without alpha), they meet between: each only moves out.
    for (s32 k = 0; found && k < OUTLINE_ROWS; ++k)
    {
        if (out->left[k] > out->right[k])
        {
            out->left[k] = out->right[k] = (out->left[k] + out->right[k]) * 0.5f;
        }
    }
    return found;
}
} // namespace

bool KeptOutline(const TAlphaImage& image, float u0, float v0, float u1, float v1,
                 TOutlineRow rows[OUTLINE_ROWS])
{
    const float w = static_cast<float>(image.mWidth);
    const float h = static_cast<float>(image.mHeight);
    TTexelOutline texels;
    if (u0 == u1 || v0 == v1 ||
        !TexelOutline(image, std::min(u0, u1) * w, std::max(u0, u1) * w, std::min(v0, v1) * h,
                      std::max(v0, v1) * h, &texels))
    {
        return false;
    }
    auto shareS = [&](float x) { return std::clamp((x / w - u0) / (u1 - u0), 0.0f, 1.0f); };
    auto shareT = [&](float y) { return std::clamp((y / h - v0) / (v1 - v0), 0.0f, 1.0f); };
    for (s32 k = 0; k < OUTLINE_ROWS; ++k)
    {
        // The image's t runs against the texels' rows when v1 < v0: the rows then turn over.
        const s32 from = v1 > v0 ? k : OUTLINE_ROWS - 1 - k;
        const float a = shareS(texels.left[from]);
        const float b = shareS(texels.right[from]);
        rows[k] = {std::min(a, b), std::max(a, b), shareT(texels.heights[from])};
    }
    return true;
}
