// The display control: its model or picture.
#include "ui/ui_display.h"

#include "engine/ase_loader.h"
#include "engine/frame.h"
#include "engine/granny_mesh.h"
#include "engine/texture_cache.h"
#include "kernel/report.h"
#include "ui/ui_loader.h"
#include "ui/ui_manager.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
// Shows either a 3D model or a framed picture with a caption, chosen by the file's extension. The
// constructor scales the rectangle and calls LoadFile, which fills mFrame or mTexture, and Render
// draws whichever is set. The control owns the frame and frees it in its destructor.
constexpr u32 OPAQUE_WHITE = 0xFFFFFFFF;
constexpr size_t EXTENSION_LENGTH = 4;

// The last four characters of the name, or the empty text for a shorter one.
const char* Extension(const char* name)
{
    const size_t length = strlen(name);
    return length >= EXTENSION_LENGTH ? name + length - EXTENSION_LENGTH : "";
}

// Accepts null. The Granny mesh goes first and its pointer is cleared, so neither FreeMeshes nor
// the frame's destructor can meet a dangling one.
void FreeFrame(CVFrame* frame)
{
    if (frame == nullptr)
    {
        return;
    }
    delete frame->mGrannyMesh;
    frame->mGrannyMesh = nullptr;
    frame->FreeMeshes();
    delete frame;
}
} // namespace

CUIDisplay::CUIDisplay(CUIObject* parent, u32 id, const RECT* rect, const char* file)
    : CUIObject(id, parent), mFrame(nullptr), mAnimationTime(0.0f), mTexture(nullptr), mFont(0),
      mTextColour(OPAQUE_WHITE)
{
    RECT scaled = *rect;
    ScaleRectToScreen(&scaled, nullptr);
    SetRect(&scaled);
    LoadFile(file);
    mType = eUITypeDisplay;
}

CUIDisplay::~CUIDisplay()
{
    // Only the frame is freed. The texture came from GetTexture and is left alone.
    FreeFrame(mFrame);
}

CUIObject* CUIDisplay::FromFile(TUIControlSetup& setup)
{
    const RECT rect{setup.x, setup.y, setup.x + setup.width, setup.y + setup.height};
    CUIDisplay* display = new CUIDisplay(setup.parent, setup.id, &rect, setup.texture);
    display->mFont = setup.font;
    display->mTextColour = setup.colour;
    if (setup.text != nullptr)
    {
        display->mText.Assign(*setup.text);
    }
    return display;
}

void CUIDisplay::LoadFile(const char* name)
{
    if (name == nullptr)
    {
        return;
    }
    char path[MAX_PATH];
    snprintf(path, sizeof(path), UI_DISPLAY_FOLDER_FORMAT, name);
    // Extensions match in any case. With another extension nothing is loaded, and Render then
    // draws nothing.
    const char* extension = Extension(path);
    if (strcasecmp(extension, ".GR2") == 0)
    {
        mFrame = new CVFrame();
        mFrame->mGrannyMesh = new GrannyMesh(path, false, false, false);
        mFrame->mGrannyMesh->mFlags |= GRANNY_FLAG_UNLIT;
    }
    else if (strcasecmp(extension, ".ASE") == 0)
    {
        CVASELoader loader;
        mFrame = loader.Load(path, true);
        if (mFrame == nullptr)
        {
            LogWarning("Missing file %s", path);
        }
    }
    else if (strcasecmp(extension, ".TGA") == 0)
    {
        // Takes the bare name, not the 3D folder path built above, because pictures are looked up
        // as textures.
        mTexture = GetTexture(name, 0, -1, false);
    }
}

void CUIDisplay::Render(s32)
{
    if (!IsVisible() || IsHiddenByGamepad() || gUIManager == nullptr)
    {
        return;
    }
    // A model takes precedence and has no caption. Time advances after drawing, so the first frame
    // shows time 0 and the animation stands still while the control is not rendered.
    if (mFrame != nullptr)
    {
        mFrame->SetTime(mAnimationTime, true);
        mFrame->Render(nullptr);
        mAnimationTime += gUIManager->mFrameSeconds;
        return;
    }
    if (mTexture == nullptr)
    {
        return;
    }
    gUIManager->DrawFrame(&mRect, UI_DISPLAY_CORNER, OPAQUE_WHITE, mTexture);
    if (!mText.IsEmpty())
    {
        const RECT caption{mRect.left, mRect.top + UI_DISPLAY_CAPTION_TOP, mRect.right,
                           mRect.bottom};
        gUIManager->DrawTextD3D(mFont, &mText, &caption, UI_DISPLAY_CAPTION_FORMAT, mTextColour);
    }
}
