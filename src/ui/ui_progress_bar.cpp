// The progress bar: its frames, its clicks and the effect at the end of its fill.
#include "ui/ui_progress_bar.h"

#include "engine/particle_manager.h"
#include "engine/texture_cache.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "ui/ui_loader.h"
#include "ui/ui_manager.h"

#include <algorithm>
#include <memory>

namespace
{
constexpr u32 OPAQUE_WHITE = 0xFFFFFFFF;
constexpr UINT WM_LBUTTONDBLCLK_ = 0x0203;
constexpr UINT WM_RBUTTONDBLCLK_ = 0x0206;
// DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP: the number stands in the middle of the bar
// (without DT_VCENTER it hung from the frame's top edge).
constexpr DWORD CAPTION_FORMAT = 0x125;

// Null while there is no UI manager or it holds no particle manager, so callers test the result
// before using it.
CParticleManager* UIEffects()
{
    return gUIManager != nullptr ? gUIManager->mEffects : nullptr;
}
} // namespace

// Takes the rectangle in reference coordinates and stores it in screen pixels. The bar area starts
// out as the whole control; FromFile then replaces it with the area read from the file. A null
// background leaves the control without a frame picture.
CUIProgressBar::CUIProgressBar(CUIObject* parent, u32 id, const RECT* rect, const char* background)
    : CUIObject(id, parent), mBackground(nullptr), mBarTexture(nullptr), mValue(0), mFont(0),
      mEffectDefinition(-1), mRunningEffect(-1)
{
    RECT scaled = *rect;
    ScaleRectToScreen(&scaled, nullptr);
    SetRect(&scaled);
    mBarLeft = scaled.left;
    mBarTop = scaled.top;
    mBarWidth = scaled.right - scaled.left;
    mBarBottom = scaled.bottom;
    if (background != nullptr)
    {
        PushTexturePath(UI_TEXTURE_FOLDER);
        mBackground = GetTexture(background, 0, -1, false);
        PopTexturePath();
    }
    mType = eUITypeProgressBar;
}

CUIProgressBar::~CUIProgressBar()
{
    // -1 means no effect is running. An effect that is still running is stopped here, because this
    // control holds its handle.
    if (mRunningEffect != -1 && UIEffects() != nullptr)
    {
        UIEffects()->StopEffect(mRunningEffect);
    }
}

CUIObject* CUIProgressBar::FromFile(TUIControlSetup& setup)
{
    CParserFile& file = *setup.file;
    const char* barTexture = nullptr;
    if (!file.GetString(setup.chunk, "BARTEXTURE", &barTexture))
    {
        FatalError("Missing Bar Texture in control %s in file %s", setup.name, setup.path);
    }
    const RECT rect{setup.x, setup.y, setup.x + setup.width, setup.y + setup.height};
    // Held until it is handed back, so that a fault in a later key frees it.
    std::unique_ptr<CUIProgressBar> bar(
        new CUIProgressBar(setup.parent, setup.id, &rect, setup.texture));
    bar->mFont = setup.font;
    bar->mBarTexture = GetTexture(barTexture, 0, -1, false);
    // The width passes through the scaling in the right field, so it comes out as a width and goes
    // into mBarWidth without a subtraction. This holds only while the scaling is a plain
    // multiplication with no offset. The bottom, by contrast, is a real edge.
    const TUIArea keys = ReadUIArea(setup, "BAR");
    // Scaled as a rectangle whose third field is the width.
    RECT area{keys.left, keys.top, keys.width, keys.top + keys.height};
    ScaleRectToScreen(&area, nullptr);
    bar->mBarLeft = area.left;
    bar->mBarTop = area.top;
    bar->mBarWidth = area.right;
    bar->mBarBottom = area.bottom;
    return bar.release();
}

void CUIProgressBar::SetText(const CWideString* text)
{
    if (text != nullptr)
    {
        mText.Assign(*text);
    }
    else
    {
        mText.Clear();
    }
}

s32 CUIProgressBar::FillRight() const
{
    // Multiplying before dividing keeps the precision: with left 100, width 250 and value 33 this
    // gives 100 + 8250 / 100 = 182. The value is not clamped, so one above UI_PROGRESS_MAX would
    // reach past the bar area.
    return mBarLeft + mBarWidth * mValue / UI_PROGRESS_MAX;
}

void CUIProgressBar::Render(s32)
{
    if (!IsVisible() || gUIManager == nullptr)
    {
        return;
    }
    gUIManager->DrawFrame(&mRect, UI_PROGRESS_FRAME_CORNER, OPAQUE_WHITE, mBackground);
    if (mValue > 0)
    {
        const s32 right = FillRight();
        // Two corners must fit side by side in the fill. A fill 10 pixels wide gets corners of 5,
        // and from 16 pixels on the full 8 is used.
        const s32 corner = std::min(UI_PROGRESS_FRAME_CORNER, (right - mBarLeft) / 2);
        const RECT fill{mBarLeft, mBarTop, right, mBarBottom};
        gUIManager->DrawFrame(&fill, corner, OPAQUE_WHITE, mBarTexture);
    }
    if (!mText.IsEmpty())
    {
        gUIManager->DrawTextD3D(mFont, &mText, &mRect, CAPTION_FORMAT, OPAQUE_WHITE);
    }
    if (mRunningEffect != -1)
    {
        // Placed again on each drawn frame, so the effect follows changes of mValue without the
        // code that sets it having to know.
        PlaceEffect();
    }
}

// Turns screen pixels into scene coordinates: origin at the screen's centre, y upwards, in units
// of the reference layout. On a 1600 x 1200 screen, a fill ending at x 1200 gives (1200 - 800) *
// 1024 / 1600 = 256, and a bar middle at y 300 gives 192.
void CUIProgressBar::PlaceEffect()
{
    CParticleManager* effects = UIEffects();
    TEffectInstance* instance = effects != nullptr ? effects->GetEmitter(mRunningEffect) : nullptr;
    // The handle may no longer lead to an instance; there is then nothing to place.
    if (instance == nullptr)
    {
        return;
    }
    const s32 middle = mBarTop + (mBarBottom - mBarTop) / 2;
    const float y =
        -float(middle - gScreenHeight / 2) * float(UI_REFERENCE_HEIGHT) / float(gScreenHeight);
    const float fill[3] = {
        float((FillRight() - gScreenWidth / 2) * UI_REFERENCE_WIDTH / gScreenWidth), y,
        UI_PROGRESS_EFFECT_DEPTH};
    const float left[3] = {float((mBarLeft - gScreenWidth / 2) * UI_REFERENCE_WIDTH / gScreenWidth),
                           y, UI_PROGRESS_EFFECT_DEPTH};
    const TEffectDef& effect = effects->mEffectDefs[instance->effect];
    for (u32 slot = 0; slot < instance->emitterCount; ++slot)
    {
        const u32 index = effect.emitters[slot];
        // The assertion's text is the one the log shows: kept as written.
        // clang-format off
        VASSERT(index<MAX_EMITTER_DEFS);
        // clang-format on
        const TEmitterDef& emitter = effects->mEmitterDefs[index];
        // Start and end are chosen separately, so an emitter with only one of them at the fill
        // point stretches along the whole filled part, while one with both there sits at its tip.
        SetSlotVectors(instance, s32(slot), emitter.start == UI_PROGRESS_FILL_POINT ? fill : left,
                       emitter.end == UI_PROGRESS_FILL_POINT ? fill : left);
    }
}

bool CUIProgressBar::OnMouse(UINT message, s32 x, s32 y, WPARAM, LPARAM)
{
    if (!IsVisible())
    {
        return false;
    }
    if (message != WM_LBUTTONDOWN && message != WM_RBUTTONDOWN && message != WM_LBUTTONDBLCLK_ &&
        message != WM_RBUTTONDBLCLK_)
    {
        return false;
    }
    if (!IsEnabled() || !HitTest(x, y))
    {
        return false;
    }
    // Maps the click to a value: 50 pixels into a bar 200 wide gives 25. A bar without width
    // yields -1, which the range test below rejects and which also avoids a division by zero.
    const s32 value = mBarWidth > 0 ? (x - mBarLeft) * UI_PROGRESS_MAX / mBarWidth : -1;
    if (value >= 0 && value <= UI_PROGRESS_MAX)
    {
        TUIEvent event{mId, 0, value};
        SendEvent(this, &event);
    }
    // A press on the control but beside the bar area sends no event, yet still counts as handled.
    return true;
}

void CUIProgressBar::SetEffect(s32 definition)
{
    CParticleManager* effects = UIEffects();
    // A different definition stops the running effect first; the reset to -1 then lets the start
    // below go ahead. Asking again for the definition already running changes nothing and does not
    // restart it.
    if (mRunningEffect != -1 && definition != mEffectDefinition)
    {
        if (effects != nullptr)
        {
            effects->StopEffect(mRunningEffect);
        }
        mRunningEffect = -1;
    }
    if (definition != -1 && (definition != mEffectDefinition || mRunningEffect == -1) &&
        effects != nullptr)
    {
        mRunningEffect = effects->StartEffect(u32(definition), 0);
    }
    // Stored even when nothing could be started. A later call with the same definition then tries
    // again, since mRunningEffect is still -1.
    mEffectDefinition = definition;
}
