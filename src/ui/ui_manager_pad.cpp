// Gamepad selection: the directional pad moves the selection to the nearest selectable button
// roughly in that direction on the topmost screen, when that screen takes pad navigation.
#include "kernel/fast_math.h"
#include "kernel/report.h"
#include "ui/ui_manager.h"

#include <cmath>

namespace
{
// Candidates count within about 45 degrees of the direction.
constexpr float SELECT_MIN_COSINE = 0.707f;

// A button the selection may land on: shown, enabled and pad-selectable. A first pad control
// that is not usable (its screen has not opened yet) gives way to the nearest usable button.
bool IsUsablePadControl(CUIObject* control)
{
    return control != nullptr && control->mType == eUITypeButton && control->IsVisible() &&
           control->IsEnabled() && control->IsPadSelectable();
}

// The control's centre in a space with y upwards.
void Centre(CUIObject* control, float* x, float* y)
{
    *x = static_cast<float>(control->Left() + control->Width() / 2);
    *y = -static_cast<float>(control->Top() + control->Height() / 2);
}
} // namespace

void CUIManager::SelectButton(s32 dx, s32 dy)
{
    mBestScore = -1.0f;
    mBestCandidate = nullptr;
    mOrigin[0] = mOrigin[1] = 0.0f;
    mDirection[0] = static_cast<float>(dx);
    mDirection[1] = static_cast<float>(-dy);
    if (dx != 0 || dy != 0)
    {
        const float length =
            FastSqrt(mDirection[0] * mDirection[0] + mDirection[1] * mDirection[1]);
        mDirection[0] /= length;
        mDirection[1] /= length;
    }
    if (mPadSelection != nullptr)
    {
        if (dx == 0 && dy == 0)
        {
            AssertFailed("SelectButton - needs to be called with real direction values", __FILE__,
                         __LINE__);
        }
        Centre(mPadSelection, &mOrigin[0], &mOrigin[1]);
    }
    mNavigationOn = 0;
    const s32 top = TopLevel();
    if (top < 0)
    {
        return;
    }
    TUIScreen* screen = mLevels[top].screen;
    if ((screen->flags & UI_SCREEN_DPAD) == 0)
    {
        return;
    }
    mNavigationOn = 1;
    if (dx == 0 && dy == 0 && IsUsablePadControl(screen->firstPadControl))
    {
        mBestCandidate = screen->firstPadControl;
    }
    else
    {
        SearchPadCandidates(screen->root);
    }
    if (mBestCandidate != nullptr)
    {
        mPadSelection = mBestCandidate;
    }
}

void CUIManager::SearchPadCandidates(CUIObject* control)
{
    if (control != mPadSelection && IsUsablePadControl(control))
    {
        float cx = 0.0f;
        float cy = 0.0f;
        Centre(control, &cx, &cy);
        float score = -1.0f;
        if (mPadSelection != nullptr)
        {
            const float ddx = cx - mOrigin[0];
            const float ddy = cy - mOrigin[1];
            const float distance = std::sqrt(ddx * ddx + ddy * ddy);
            if (distance != 0.0f)
            {
                const float cosine = (ddx * mDirection[0] + ddy * mDirection[1]) / distance;
                if (cosine > SELECT_MIN_COSINE)
                {
                    score = distance * distance / (cosine * cosine * cosine);
                }
            }
        }
        else
        {
            score = cx * cx + cy * cy;
        }
        if (score >= 0.0f && (mBestScore < 0.0f || score < mBestScore))
        {
            mBestScore = score;
            mBestCandidate = control;
        }
    }
    for (CUIObject* child = control->mFirstChild; child != nullptr; child = child->mNextSibling)
    {
        SearchPadCandidates(child);
    }
}
