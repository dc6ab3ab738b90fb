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
// A texel's middle from its corner, in texels.
constexpr float TEXEL_MIDDLE = 0.5f;
constexpr s32 BYTES_PER_TEXEL = 4;
constexpr s32 ALPHA_BYTE = 3;

// Whether a sample may read alpha from texel (x, y), which may lie beyond the image: wrapped
// or clamped to its edge, as the sampler's address mode has it.
bool HasAlpha(const TAlphaImage& image, s32 x, s32 y)
{
    auto at = [&](s32 column, s32 row)
    { return image.mAlpha[row * image.mPitch + column * image.mStep] >= image.mReference; };
    const s32 wrappedX = ((x % image.mWidth) + image.mWidth) % image.mWidth;
    const s32 wrappedY = ((y % image.mHeight) + image.mHeight) % image.mHeight;
    const s32 clampedX = std::clamp(x, 0, image.mWidth - 1);
    const s32 clampedY = std::clamp(y, 0, image.mHeight - 1);
    return at(wrappedX, wrappedY) || at(clampedX, clampedY);
}
// The first and the last texel that a sample from (or to) a texel coordinate reads: a bilinear
// sample at x reads texels floor(x - 0.5) and the one after it.
s32 FirstRead(float from)
{
    return static_cast<s32>(std::floor(from - TEXEL_MIDDLE));
}
s32 LastRead(float to)
{
    return static_cast<s32>(std::floor(to - TEXEL_MIDDLE)) + FILTER_REACH;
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
    const s32 firstX = FirstRead(x0);
    const s32 lastX = LastRead(x1);
    const s32 firstY = FirstRead(y0);
    const s32 lastY = LastRead(y1);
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
    float top = 0.0f;
    float middle = 0.0f;
    float bottom = 0.0f;
    float area = 0.0f;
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
              float rowReach, float edge, float limit, TSide* best)
{
    // The middle keeps clear of the points of the texel rows about it (those just at the split
    // are in neither end's reach).
    float middleMost = limit;
    for (const TSidePoint& p : points)
    {
        if (std::fabs(p.y - split) <= rowReach)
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

// The points each side must keep clear of: every texel row's reach of alpha at its top and its
// foot (within the region), and the outline's top and bottom.
void SidePoints(const TAlphaImage& image, float x0, float x1, float y0, float y1,
                std::vector<TSidePoint>* left, std::vector<TSidePoint>* right, float* top,
                float* bottom)
{
    const s32 firstX = FirstRead(x0);
    const s32 lastX = LastRead(x1);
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

// The points of a region's samples that can have alpha, as shares of the region from its
// corner (u0, v0) to (u1, v1), added to those of the regions before; the top and bottom
// widened to hold them.
void SharePoints(const TAlphaImage& image, const float* region, std::vector<TSidePoint>* left,
                 std::vector<TSidePoint>* right, float* top, float* bottom)
{
    const float w = static_cast<float>(image.mWidth);
    const float h = static_cast<float>(image.mHeight);
    const float u0 = region[0];
    const float v0 = region[1];
    const float u1 = region[2];
    const float v1 = region[3];
    std::vector<TSidePoint> texelLeft;
    std::vector<TSidePoint> texelRight;
    float texelTop = 0.0f;
    float texelBottom = 0.0f;
    SidePoints(image, std::min(u0, u1) * w, std::max(u0, u1) * w, std::min(v0, v1) * h,
               std::max(v0, v1) * h, &texelLeft, &texelRight, &texelTop, &texelBottom);
    auto shareS = [&](float x) { return std::clamp((x / w - u0) / (u1 - u0), 0.0f, 1.0f); };
    auto shareT = [&](float y) { return std::clamp((y / h - v0) / (v1 - v0), 0.0f, 1.0f); };
    for (size_t i = 0; i < texelLeft.size(); ++i)
    {
        // The image may run against the texels either way: its sides and rows then turn over.
        const float t = shareT(texelLeft[i].y);
        const float a = shareS(texelLeft[i].bound);
        const float b = shareS(-texelRight[i].bound);
        left->push_back({t, std::min(a, b)});
        right->push_back({t, -std::max(a, b)});
        *top = std::min(*top, t);
        *bottom = std::max(*bottom, t);
    }
}

// The outline of least area whose sides pass none of the points, within the shares 0 to 1.
bool ShareOutline(const std::vector<TSidePoint>& left, const std::vector<TSidePoint>& right,
                  float top, float bottom, float rowReach, TOutlineRow rows[OUTLINE_ROWS])
{
    bool found = false;
    float least = 0.0f;
    for (s32 i = 1; i < OUTLINE_SPLITS; ++i)
    {
        const float split = top + (bottom - top) * static_cast<float>(i) / OUTLINE_SPLITS;
        TSide l;
        TSide r;
        if (!BestSide(left, top, split, bottom, rowReach, 0.0f, 1.0f, &l) ||
            !BestSide(right, top, split, bottom, rowReach, -1.0f, 0.0f, &r))
        {
            continue;
        }
        const float area = -r.area - l.area;
        if (!found || area < least)
        {
            rows[0] = {l.top, -r.top, top};
            rows[1] = {l.middle, -r.middle, split};
            rows[2] = {l.bottom, -r.bottom, bottom};
            least = area;
            found = true;
        }
    }
    // Where the sides cross (a row without alpha), they meet between: each only moves out.
    for (s32 k = 0; found && k < OUTLINE_ROWS; ++k)
    {
        if (rows[k].mLeft > rows[k].mRight)
        {
            rows[k].mLeft = rows[k].mRight = (rows[k].mLeft + rows[k].mRight) * 0.5f;
        }
    }
    return found;
}
} // namespace

bool KeptOutline(const TAlphaImage& image, const float (*regions)[4], s32 count,
                 TOutlineRow rows[OUTLINE_ROWS])
{
    std::vector<TSidePoint> left;
    std::vector<TSidePoint> right;
    float top = 1.0f;
    float bottom = 0.0f;
    float rowReach = 0.0f;
    for (s32 i = 0; i < count; ++i)
    {
        const float* region = regions[i];
        if (region[0] == region[2] || region[1] == region[3])
        {
            return false;
        }
        SharePoints(image, region, &left, &right, &top, &bottom);
        // A texel row's height in shares of the region.
        rowReach = std::max(rowReach, 1.0f / (std::fabs(region[3] - region[1]) *
                                              static_cast<float>(image.mHeight)));
    }
    TOutlineRow found[OUTLINE_ROWS];
    if (left.empty() || top >= bottom || !ShareOutline(left, right, top, bottom, rowReach, found))
    {
        return false;
    }
    std::copy(found, found + OUTLINE_ROWS, rows);
    return true;
}
