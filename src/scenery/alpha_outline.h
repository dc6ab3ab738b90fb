// The part of an alpha-tested texture's region that a draw can keep. The trees are drawn with
// an alpha test and no blending, and the software rasteriser shades every pixel of a card or a
// billboard quad, the transparent margins too; drawing over a tighter outline of the image, with
// the texture coordinates to match, keeps exactly what the test keeps and shades less.
//
// A texel whose alpha is 0 never passes the test (its reference is 0 or more, the comparison
// "greater"), and bilinear filtering reads the texels within one texel of a sample, so the
// outline holds every texel with alpha, grown by that reach. The alpha is read once at load from
// the texture itself, so the outline holds for whatever the texture holds.
#pragma once

#include "kernel/types.h"

class IDirect3DTexture9;

// Whether the forest, as it loads, cuts what it draws to the outlines of its images' alpha (on;
// a comparison of the pictures with and without turns it off).
extern bool gTreeAlphaOutlines;

// The alpha of an image: the byte of texel (x, y) at mAlpha[y * mPitch + x * mStep]; a texel
// passes the alpha test from mReference up (the trees' test keeps any alpha above 0).
struct TAlphaImage
{
    const u8* mAlpha = nullptr;
    s32 mStep = 0;
    s32 mPitch = 0;
    s32 mWidth = 0;
    s32 mHeight = 0;
    u32 mReference = 1;
};

// The alpha of a texture of one level, locked for reading while this lives; empty (Image() null)
// when the texture has more levels, cannot be locked or is not of 8-bit alpha with 8-bit colour.
class CTextureAlpha
{
public:
    explicit CTextureAlpha(IDirect3DTexture9* texture);
    ~CTextureAlpha();
    CTextureAlpha(const CTextureAlpha&) = delete;
    CTextureAlpha& operator=(const CTextureAlpha&) = delete;

    const TAlphaImage* Image() const { return mLocked ? &mImage : nullptr; }

private:
    IDirect3DTexture9* mTexture = nullptr;
    TAlphaImage mImage;
    bool mLocked = false;
};

// The box, in texture coordinates (u0, v0, u1, v1 with u0 < u1, v0 < v1), within the region of
// texture coordinates from (u0, v0) to (u1, v1) (either order), outside which no sample taken in
// the region can have alpha. False when none can (the region is wholly transparent).
bool KeptBox(const TAlphaImage& image, float u0, float v0, float u1, float v1, float box[4]);

// The rows of an image's kept outline: from its top to its bottom, three rows, each its left and
// right and its height, as shares of the image from its corner 0 (u0, v0) to its corner 2 (u1,
// v1). Between the rows the outline's sides are straight: a hexagon, by most two trapezoids one
// on the other, that holds every sample of the region that can have alpha.
constexpr s32 OUTLINE_ROWS = 3;
struct TOutlineRow
{
    float mLeft = 0.0f;
    float mRight = 1.0f;
    float mHeight = 0.0f;
};

// The outline as above of one or more regions of the same image (u0, v0, u1, v1 each), laid on
// each other in their shares: it holds every sample of each that can have alpha. False (the
// rows left as they were) when no sample can have alpha.
bool KeptOutline(const TAlphaImage& image, const float (*regions)[4], s32 count,
                 TOutlineRow rows[OUTLINE_ROWS]);
