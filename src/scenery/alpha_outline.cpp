// The kept part of an alpha-tested texture's region (see alpha_outline.h).
#include "scenery/alpha_outline.h"

#include "platform/d3d9/d3d9.h"

#include <algorithm>
#include <cmath>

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
    D3DSURFACE_DESC desc{};
    if (texture == nullptr || FAILED(texture->GetLevelDesc(0, &desc)) ||
        desc.Format != D3DFMT_A8R8G8B8 || desc.Width == 0 || desc.Height == 0)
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
