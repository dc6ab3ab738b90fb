// CUIImage: a part of a texture in the control's rectangle, optionally desaturated.
#pragma once

#include "ui/ui_object.h"

class CVTexture;
struct TUIControlSetup;

class CUIImage : public CUIObject
{
public:
    CUIImage(CUIObject* parent, u32 id, const RECT* rect, const char* file);
    void Render(s32 unused) override;
    // A texture resets the source rectangle to the whole of it; null keeps the rectangle.
    void SetImage(CVTexture* texture);
    static CUIObject* FromFile(TUIControlSetup& setup);

    u8 mGreyed;
    CVTexture* mTexture;
    RECT mSource; // in texels
};
