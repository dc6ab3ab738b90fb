// The image control.
#include "ui/ui_image.h"

#include "engine/texture.h"
#include "engine/texture_cache.h"
#include "kernel/parser_file.h"
#include "ui/ui_loader.h"
#include "ui/ui_manager.h"

#include <memory>

namespace
{
// Shows a part of a texture, given in texels, over the control's screen rectangle. The constructor
// scales the rectangle and fetches the texture, FromFile may then narrow the part from the
// definition file, and Render turns it into texture coordinates on each draw. SetImage with a
// texture resets the part, so a part has to be set after it.
constexpr u32 OPAQUE_WHITE = 0xffffffff;
}

CUIImage::CUIImage(CUIObject* parent, u32 id, const RECT* rect, const char* file)
    : CUIObject(id, parent), mGreyed(0), mTexture(nullptr), mSource{0, 0, 0, 0}
{
    RECT scaled = *rect;
    ScaleRectToScreen(&scaled, nullptr);
    SetRect(&scaled);
    if (file != nullptr)
    {
        PushTexturePath(UI_TEXTURE_FOLDER);
        SetImage(GetTexture(file, 0, -1, false));
        PopTexturePath();
    }
    mType = eUITypeImage;
}

CUIObject* CUIImage::FromFile(TUIControlSetup& setup)
{
    const RECT rect{setup.x, setup.y, setup.x + setup.width, setup.y + setup.height};
    // Held until it is handed back, so that a fault in a later key frees it.
    std::unique_ptr<CUIImage> image(new CUIImage(setup.parent, setup.id, &rect, setup.texture));
    // Width and height default to the full texture, not to what remains after the offset:
    // IMAGELEFT 64 alone on a 256 wide texture gives a part from 64 to 320.
    if (image->mTexture != nullptr)
    {
        s32 left = 0;
        s32 top = 0;
        s32 width = s32(image->mTexture->mWidth);
        s32 height = s32(image->mTexture->mHeight);
        setup.file->GetInt(setup.chunk, "IMAGELEFT", &left);
        setup.file->GetInt(setup.chunk, "IMAGETOP", &top);
        setup.file->GetInt(setup.chunk, "IMAGEWIDTH", &width);
        setup.file->GetInt(setup.chunk, "IMAGEHEIGHT", &height);
        image->mSource = RECT{left, top, left + width, top + height};
    }
    return image.release();
}

void CUIImage::SetImage(CVTexture* texture)
{
    mTexture = texture;
    if (texture != nullptr)
    {
        mSource = RECT{0, 0, s32(texture->mWidth), s32(texture->mHeight)};
    }
}

void CUIImage::Render(s32)
{
    // The zero sizes are turned away here because the coordinates below divide by them.
    if (!IsVisible() || IsHiddenByGamepad() || mTexture == nullptr || gUIManager == nullptr ||
        mTexture->mWidth == 0 || mTexture->mHeight == 0)
    {
        return;
    }
    const float w = float(mTexture->mWidth);
    const float h = float(mTexture->mHeight);
    // A part from 64 to 128 on a 256 wide texture gives u0 0.25 and u1 0.5.
    const float u0 = float(mSource.left) / w;
    const float v0 = float(mSource.top) / h;
    const float u1 = float(mSource.right) / w;
    const float v1 = float(mSource.bottom) / h;
    if (mGreyed)
    {
        gUIManager->DrawSpriteGreyed(mTexture, &mRect, u0, v0, u1, v1);
    }
    else
    {
        gUIManager->DrawSprite(mTexture, &mRect, OPAQUE_WHITE, u0, v0, u1, v1, false, 0.0f, false);
    }
}
