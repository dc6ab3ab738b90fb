// CUIDisplay: a 3D model in the UI scene, or a framed picture with a caption. The file of its
// UI chunk, under "DATA\UI\3D", decides which: a ".GR2" Granny model (drawn unlit) or an ".ASE"
// scene is drawn at its own place in the UI scene, animated in real time while its screen is
// drawn; a ".TGA" picture from the texture folder is drawn as a nine-part frame over the
// control's rectangle with the caption on one line near its top.
#pragma once

#include "ui/ui_object.h"

class CVFrame;
class CVTexture;
struct TUIControlSetup;

constexpr const char* UI_DISPLAY_FOLDER_FORMAT = "DATA\\UI\\3D\\%s";
// The picture's frame corners and the caption's distance from the top.
constexpr s32 UI_DISPLAY_CORNER = 64;
constexpr s32 UI_DISPLAY_CAPTION_TOP = 8;
// DT_CENTER | DT_SINGLELINE | DT_NOCLIP
constexpr DWORD UI_DISPLAY_CAPTION_FORMAT = 0x121;

class CUIDisplay : public CUIObject
{
public:
    CUIDisplay(CUIObject* parent, u32 id, const RECT* rect, const char* file);
    // Frees the model's meshes and its frames.
    ~CUIDisplay() override;

    void Render(s32 unused) override;
    void LoadFile(const char* name);
    static CUIObject* FromFile(TUIControlSetup& setup);

    CVFrame* mFrame;
    float mAnimationTime;
    CVTexture* mTexture;
    CWideString mText;
    s32 mFont;
    u32 mTextColour;
};
