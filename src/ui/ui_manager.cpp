// The UI manager's construction, its screens and levels, transitions and look-ups.
#include "ui/ui_manager.h"

#include "engine/device.h"
#include "engine/frame.h"
#include "engine/granny_mesh.h"
#include "engine/particle_manager.h"
#include "engine/scene.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "platform/win32/time.h"
#include "ui/font_manager.h"
#include "ui/gamepad.h"
#include "ui/ui_edit_box.h"

#include <cstdlib>
#include <cstring>

// Keeps the registered screens in one linked list and up to sixteen shown ones in mLevels, and
// moves screens between hidden and shown. Names are resolved to controls by FindObject, and a
// control's id then picks the screen whose root carries it. Showing and hiding either act at once
// or, while mTransition is running, are stored in mPending until StepTransition reaches the middle
// of the fade. The constructor and destructor set the order in which fonts, effects, controls and
// device parts come and go. Shown screens, focus and pad selection are shared state, so a change
// to one path usually touches the others.
CUIManager* gUIManager = nullptr;
TShowTutorialHook gShowTutorialHook = nullptr;
TChatSendHook gChatSendHook = nullptr;

namespace
{
// Same order as the colours array in ReadDefaults, which pairs the two by index; a new colour
// needs an entry in both.
constexpr const char* DEFAULT_COLOUR_KEYS[] = {"TOOLTIPCOLOUR", "BATTLEMESSAGECOLOUR",
                                               "DEPLOYMESSAGECOLOUR", "UIMESSAGECOLOUR"};

bool AnyPadActive()
{
    return gGamepad.IsAnyPadActive();
}
} // namespace

CUIManager::CUIManager()
{
    mWindow = gMainWindow;
    mTooltipColour = UI_DEFAULT_TOOLTIP_COLOUR;
    mBattleMessageColour = UI_DEFAULT_MESSAGE_COLOUR;
    mDeployMessageColour = UI_DEFAULT_MESSAGE_COLOUR;
    mUIMessageColour = UI_DEFAULT_MESSAGE_COLOUR;
    mTutorialEnabled = 0;
    mTooltipArea = RECT{};
    mDragState = eUIDragIdle;
    mDragPoint[0] = mDragPoint[1] = 0;
    mResizeDrag = 0;
    mChatOpen = mChatMode = mChatTyping = 0;
    mChatEditBox = nullptr;
    mGetStringCallback = nullptr;
    mConfirmCallback = nullptr;
    mConfirmSpread = 0;
    mScreens = nullptr;
    // Both pending slots start at -2, the empty mark, since 0 would be taken as an id to show or
    // hide.
    for (s32 level = 0; level < MAX_UI_LAYERS; ++level)
    {
        mLevels[level] = TUILevel{nullptr, nullptr};
        mPending[level] = TUIPending{UI_NOTHING_PENDING, UI_NOTHING_PENDING};
    }
    mDevice = nullptr;
    mScene = nullptr;
    mCamera = nullptr;
    mRootFrame = nullptr;
    mCursor = 0;
    for (CVFrame*& mesh : mCursorMeshes)
    {
        mesh = nullptr;
    }
    mFocus = nullptr;
    mHover = nullptr;
    mCursorAndTooltips = 1;
    mTextSurface = nullptr;
    mTooltipFrameTexture = nullptr;
    for (CVTexture*& tile : mTextTiles)
    {
        tile = nullptr;
    }
    mNextTile = 0;
    mDefaultTooltipFont = 0;
    mFonts = nullptr;
    mFrameTime = UI_TICK_MS;
    mFrameSeconds = UI_TICK_MS * 0.001f;
    mTickCount = 0;
    mTicked = 0;
    mSavedViewport = D3DVIEWPORT9{};
    mPopupFrameTexture = nullptr;
    for (CVTexture*& icon : mPadIcons)
    {
        icon = nullptr;
    }
    mFpsStart = timeGetTime();
    mFrameCount = 0;
    mFramesPerSecond = 0;
    mBloomTextures[0] = mBloomTextures[1] = nullptr;
    mBloomSharpness = UI_DEFAULT_BLOOM_SHARPNESS;
    mBloomBlur = UI_DEFAULT_BLOOM_BLUR;
    mBloomEffect = nullptr;
    mPadSelection = nullptr;
    mBestCandidate = nullptr;
    mBestScore = -1.0f;
    mOrigin[0] = mOrigin[1] = 0.0f;
    mDirection[0] = mDirection[1] = 0.0f;
    mTransition = UI_NO_TRANSITION;
    mFadesOn = 0;
    mNavigationOn = 0;
    mPadWasActive = 0;
    mEffects = nullptr;
    mPaused = 0;
    mShowStats = 0;
    mCaptureMovieFrames = 0;
    LARGE_INTEGER frequency{};
    // A failed query leaves the zero-initialised frequency at 0, so the high-resolution clock is
    // switched on only with a usable frequency.
    mHighResClock = QueryPerformanceFrequency(&frequency) && frequency.QuadPart != 0 ? 1 : 0;
    mClockFrequency = static_cast<u64>(frequency.QuadPart);
    // The global mouse position belongs to the manager; the destructor deletes it.
    gMousePos = new TMousePos{0, 0};

    CreateDeviceParts();
    mFonts = new CFontManager(UI_FONT_FILE);
    // Both stamps start from one reading, so no time lies between the last frame and the last
    // tick.
    mLastFrameTime = GetTime();
    mLastTickTime = mLastFrameTime;
    mDefaultTooltipFont = mFonts->FindFont(UI_TOOLTIP_FONT);
    // Must follow the default colours set above, as a key absent from the file leaves its colour
    // untouched.
    ReadDefaults();
    CreateEffects();
}

// Fonts and effects are already gone and nulled when the screens are deleted, so a control's
// destructor can use the manager but not mFonts or mEffects. gUIManager is cleared last, and only
// if it still names this object.
CUIManager::~CUIManager()
{
    delete mChatEditBox;
    mChatEditBox = nullptr;
    delete mEffects;
    mEffects = nullptr;
    ReleaseBloom();
    delete mFonts;
    mFonts = nullptr;
    ReleaseTextTiles();
    for (CVFrame*& mesh : mCursorMeshes)
    {
        if (mesh != nullptr)
        {
            delete mesh->mGrannyMesh;
            mesh->mGrannyMesh = nullptr;
            mesh->FreeMeshes();
            delete mesh;
            mesh = nullptr;
        }
    }
    // Controls still reach the manager while their screens go.
    while (mScreens != nullptr)
    {
        TUIScreen* next = mScreens->next;
        delete mScreens->root;
        delete mScreens;
        mScreens = next;
    }
    ReleaseDeviceParts();
    // The frame-render globals last named the manager's scene.
    if (gRenderDevice == mDevice)
    {
        gRenderDevice = nullptr;
    }
    delete gMousePos;
    gMousePos = nullptr;
    if (gUIManager == this)
    {
        gUIManager = nullptr;
    }
}

void CUIManager::ReadDefaults()
{
    CParserFile file(UI_DEFAULTS_FILE, true);
    u32* colours[] = {&mTooltipColour, &mBattleMessageColour, &mDeployMessageColour,
                      &mUIMessageColour};
    for (u32 i = 0; i < 4; ++i)
    {
        file.GetHex(file.mGlobalChunk, DEFAULT_COLOUR_KEYS[i], colours[i]);
    }
}

// Takes ownership of the root. The level must be 0 to 15, as it later indexes mLevels and
// mPending. New screens go to the front of the list, so look-ups meet the latest one first. The
// screen starts hidden, with no handler.
void CUIManager::AddScreen(CUIObject* root, s32 level, u32 flags)
{
    mScreens = new TUIScreen{root, flags, level, nullptr, mScreens, nullptr, 0};
}

TUIScreen* CUIManager::FindScreenById(u32 rootId) const
{
    for (TUIScreen* screen = mScreens; screen != nullptr; screen = screen->next)
    {
        if (screen->root != nullptr && screen->root->mId == rootId)
        {
            return screen;
        }
    }
    return nullptr;
}

// The name has to be that of a screen's root. A child control's id matches no screen, so nothing
// is shown, though its tutorial may still be asked for. An unknown name becomes id 0, which loaded
// controls never have because their ids start at 1.
void CUIManager::ShowScreen(const char* name)
{
    CUIObject* control = FindObject(name);
    ShowScreenById(control != nullptr ? s32(control->mId) : 0, false);
}

// Shows a screen on its own level in place of the one there. The immediate flag skips both the
// recording and the fade; StepTransition passes it at the midpoint so that a recorded show really
// happens instead of starting another fade.
void CUIManager::ShowScreenById(s32 id, bool immediate)
{
    TUIScreen* screen = FindScreenById(u32(id));
    if (mTransition != UI_NO_TRANSITION && !immediate)
    {
        if (screen != nullptr)
        {
            mPending[screen->level].show = id;
        }
        return;
    }
    if (screen != nullptr)
    {
        const s32 level = screen->level;
        if (level == 0 && mEffects != nullptr)
        {
            mEffects->Reset();
        }
        // With fades on, showing screen 7 on level 0 only stores 7 in mPending[0].show; five ticks
        // later StepTransition calls back with immediate set. Returning here also keeps the
        // tutorial from being asked for before the screen is up.
        if (level == 0 && mFadesOn && !immediate)
        {
            StartTransition();
            // Has to come after StartTransition, which empties every pending slot.
            mPending[0].show = id;
            return;
        }
        // Showing a screen that is already up hides it first, so its handler and controls go
        // through a full hide and show.
        if (mLevels[level].screen != nullptr)
        {
            HideScreenById(s32(mLevels[level].screen->root->mId));
        }
        // The level is filled before the handler runs, so the handler already finds its screen
        // shown; the controls' OnShow calls come after it.
        mLevels[level].screen = screen;
        if (screen->handler != nullptr)
        {
            screen->handler->OnScreenShown(0);
        }
        ShowTree(screen->root);
        // The old selection may lie in a tree that has just been hidden, so it is dropped and,
        // with a pad in use, chosen afresh without a direction.
        mPadSelection = nullptr;
        if (AnyPadActive())
        {
            SelectButton(0, 0);
        }
    }
    ShowTutorialFor(u32(id), false);
}

void CUIManager::HideScreen(const char* name)
{
    CUIObject* control = FindObject(name);
    HideScreenById(control != nullptr ? s32(control->mId) : 0);
}

// Hides the shown screen whose root has this id, or every shown screen for UI_ALL_SCREENS. An id
// that is not on any level changes nothing.
void CUIManager::HideScreenById(s32 id)
{
    // Taken before the loop, because emptying levels would change the answer.
    const s32 top = TopLevel();
    bool topMatched = false;
    for (s32 level = MAX_UI_LAYERS - 1; level >= 0; --level)
    {
        TUIScreen* screen = mLevels[level].screen;
        if (screen == nullptr || (id != UI_ALL_SCREENS && screen->root->mId != u32(id)))
        {
            continue;
        }
        topMatched = topMatched || level == top;
        if (mTransition != UI_NO_TRANSITION)
        {
            // The id is stored as given, so UI_ALL_SCREENS recorded here hides every level at the
            // midpoint.
            mPending[level].hide = id;
            continue;
        }
        if (screen->handler != nullptr)
        {
            screen->handler->OnScreenHidden(0);
        }
        HideTree(screen->root);
        mLevels[level].screen = nullptr;
    }
    if (topMatched)
    {
        mPadSelection = nullptr;
        if (AnyPadActive())
        {
            SelectButton(0, 0);
        }
    }
}

// Also drops recorded shows; otherwise a running fade would bring a screen back at its midpoint.
void CUIManager::HideAllScreens()
{
    HideScreenById(UI_ALL_SCREENS);
    for (TUIPending& pending : mPending)
    {
        pending.show = UI_NOTHING_PENDING;
    }
}

// From level 0 the fade is started first, so the hides below are recorded and the screens stay up
// until the picture is black. From a higher level they go at once, unless a transition is already
// running.
void CUIManager::ClearLevels(s32 first)
{
    if (first == 0)
    {
        if (mEffects != nullptr)
        {
            mEffects->Reset();
        }
        StartTransition();
    }
    for (s32 level = first; level < MAX_UI_LAYERS; ++level)
    {
        if (mLevels[level].screen != nullptr)
        {
            HideScreenById(s32(mLevels[level].screen->root->mId));
        }
    }
}

bool CUIManager::IsScreenShown(const char* name)
{
    CUIObject* control = FindObject(name);
    if (control == nullptr)
    {
        return false;
    }
    for (const TUILevel& level : mLevels)
    {
        if (level.screen != nullptr && level.screen->root == control)
        {
            return true;
        }
    }
    return false;
}

// Only a root's name has an effect. The handler stays the caller's, as the destructor deletes just
// the root and the TUIScreen, so it must outlive its use here. One set while the screen is up is
// not told of that showing.
void CUIManager::SetScreenHandler(const char* name, CUIScreenHandler* handler)
{
    CUIObject* control = FindObject(name);
    if (control == nullptr)
    {
        return;
    }
    if (TUIScreen* screen = FindScreenById(control->mId))
    {
        screen->handler = handler;
    }
}

// Searches whole trees of all registered screens, shown or not.
CUIObject* CUIManager::FindObject(const char* name) const
{
    for (TUIScreen* screen = mScreens; screen != nullptr; screen = screen->next)
    {
        if (CUIObject* found = screen->root->FindObject(name))
        {
            return found;
        }
    }
    return nullptr;
}

CUIObject* CUIManager::FindObjectById(u32 id) const
{
    for (TUIScreen* screen = mScreens; screen != nullptr; screen = screen->next)
    {
        if (CUIObject* found = screen->root->FindById(id))
        {
            return found;
        }
    }
    return nullptr;
}

// With a start, climbs the parents from the control, and the start itself counts as inside.
// Without one, repeats that test against the root of each shown screen.
bool CUIManager::IsInShownTree(CUIObject* control, CUIObject* start) const
{
    if (control == nullptr)
    {
        return false;
    }
    if (start != nullptr)
    {
        for (CUIObject* at = control; at != nullptr; at = at->mParent)
        {
            if (at == start)
            {
                return true;
            }
        }
        return false;
    }
    for (s32 level = MAX_UI_LAYERS - 1; level >= 0; --level)
    {
        if (mLevels[level].screen != nullptr && IsInShownTree(control, mLevels[level].screen->root))
        {
            return true;
        }
    }
    return false;
}

// Walks down from the top and stops at whichever comes first, the control's own screen or a modal
// one. With a modal screen on level 3, a control on level 0 gives true and one on level 5 false; a
// control of the modal screen itself also gives false. A control in no shown screen gives true if
// any modal screen is up.
bool CUIManager::IsUnderModalScreen(CUIObject* control) const
{
    for (s32 level = MAX_UI_LAYERS - 1; level >= 0; --level)
    {
        const TUIScreen* screen = mLevels[level].screen;
        if (screen == nullptr)
        {
            continue;
        }
        if (IsInShownTree(control, screen->root))
        {
            return false;
        }
        if ((screen->flags & UI_SCREEN_MODAL) != 0)
        {
            return true;
        }
    }
    return false;
}

void CUIManager::ShowTree(CUIObject* control)
{
    control->OnShow(0);
    for (CUIObject* child = control->mFirstChild; child != nullptr; child = child->mNextSibling)
    {
        ShowTree(child);
    }
}

// Focus is dropped before OnHide, so a hidden control does not keep it.
void CUIManager::HideTree(CUIObject* control)
{
    if (mFocus == control)
    {
        mFocus = nullptr;
    }
    control->OnHide();
    for (CUIObject* child = control->mFirstChild; child != nullptr; child = child->mNextSibling)
    {
        HideTree(child);
    }
}

// Clears whatever was recorded before, so requests meant for this fade must be stored after the
// call.
void CUIManager::StartTransition()
{
    mTransition = -UI_TRANSITION_STEPS;
    for (TUIPending& pending : mPending)
    {
        pending = TUIPending{UI_NOTHING_PENDING, UI_NOTHING_PENDING};
    }
}

// Counts from -5: the fifth step reaches 0 and swaps the screens, the tenth reaches 5 and ends the
// transition.
void CUIManager::StepTransition()
{
    if (mTransition == UI_NO_TRANSITION)
    {
        return;
    }
    ++mTransition;
    if (mTransition == 0)
    {
        // Marked as not running during the swap, because HideScreenById would otherwise record the
        // hides again, including the one ShowScreenById makes for the screen it replaces.
        mTransition = UI_NO_TRANSITION;
        for (TUIPending& pending : mPending)
        {
            if (pending.hide != UI_NOTHING_PENDING)
            {
                HideScreenById(pending.hide);
            }
        }
        // Shows run after all hides, or a recorded UI_ALL_SCREENS would take down a screen just
        // shown.
        for (TUIPending& pending : mPending)
        {
            if (pending.show != UI_NOTHING_PENDING)
            {
                ShowScreenById(pending.show, true);
            }
        }
        // Back to 0 so that the next ticks count the fade in.
        mTransition = 0;
    }
    else if (mTransition == UI_TRANSITION_STEPS)
    {
        mTransition = UI_NO_TRANSITION;
    }
}

void CUIManager::SetTextByName(const char* name, const CWideString* text)
{
    if (CUIObject* control = FindObject(name))
    {
        control->SetText(text);
    }
}

// False when tutorials are off or no hook is installed, the same answer as when no popup was
// shown.
bool CUIManager::ShowTutorialFor(u32 controlId, bool pressed)
{
    if (!mTutorialEnabled || gShowTutorialHook == nullptr)
    {
        return false;
    }
    return gShowTutorialHook(controlId, pressed);
}

s32 CUIManager::TopLevel() const
{
    for (s32 level = MAX_UI_LAYERS - 1; level >= 0; --level)
    {
        if (mLevels[level].screen != nullptr)
        {
            return level;
        }
    }
    return -1;
}

// The mark sits on the screen now on the level, not on the level, so it stays with that screen
// when it is hidden and shown again. A negative or empty level is ignored.
void CUIManager::SetLevelNoDraw(s32 layer, bool noDraw)
{
    // The log shows the condition's source text, spacing included; tools match it.
    // clang-format off
    VASSERT(layer < MAX_UI_LAYERS);
    // clang-format on
    if (layer >= 0 && mLevels[layer].screen != nullptr)
    {
        mLevels[layer].screen->noDraw = noDraw ? 1 : 0;
    }
}
