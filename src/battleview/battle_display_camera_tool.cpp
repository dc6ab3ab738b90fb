// The camera controls tool: replay recording and battle movies along the display's camera path.
// Its screen "CAMERACONTROLS" (opened and closed with F4 in deployment, under the MovieMode
// tweak) starts a recording, loads a replay or a camera path, starts a movie or steps the battle
// by one frame's ticks. Under MovieMode a key step adds, removes and edits key nodes taken from
// the camera and, with the path editor on, moves an edit time along the path with the mouse
// buttons. While the view is locked to the path the camera follows it at the combat tick (or
// the edit time), and a movie captures frames as the nodes' record flags say. The tool draws a
// timeline of the nodes over the screen and the path's lines in the world.
#include "battleview/battle_display.h"

#include "battle/combat.h"
#include "battleview/battle_game_hooks.h"
#include "battleview/camera_path.h"
#include "engine/camera.h"
#include "engine/device.h"
#include "engine/scene.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "kernel/string_store.h"
#include "kernel/tweak.h"
#include "platform/d3d9/d3d9.h"
#include "platform/gdi/gdi.h"
#include "platform/win32/crt.h"
#include "platform/win32/messages.h"
#include "ui/ui_loader.h"
#include "ui/ui_manager.h"

#include <cstring>
#include <vector>

namespace
{
constexpr const char* CAMERA_HANDLER = "CAMERAHANDLER";
constexpr const char* CAMERA_SCREEN = "CAMERACONTROLS";
constexpr const char* CAMERA_OBJECT = "CameraControls";
constexpr const char* RECORD_BUTTON = "CameraControlsRecord";
constexpr const char* LOAD_BUTTON = "CameraControlsLoad";
constexpr const char* LOAD_PATH_BUTTON = "CameraControlsLoadPath";
constexpr const char* MOVIE_BUTTON = "CameraControlsMovie";
constexpr const char* STEP_BUTTON = "CameraControlsStep";
constexpr const char* TEXT_CONTROL = "CameraControlsText";
constexpr const char* MOVIE_ERROR = "IDS_MOVIE_ERROR";
// The two numbers tell BattleShowLoadSave which list to open, so the replay and camera path
// buttons can share one screen.
constexpr s32 LOAD_SAVE_REPLAYS = 4;
constexpr s32 LOAD_SAVE_CAMERA_PATHS = 5;
constexpr u32 LOAD_SAVE_ALL = 0xff;
constexpr float NODE_TENSION = 1.0f;
constexpr float TENSION_STEP = 0.1f;
// The limit lies half a step above 1.0, so a tension that reaches about 1.0 through repeated
// additions of 0.1 is kept despite float rounding, and the step to about 1.1 wraps to 0.
constexpr float TENSION_WRAP = 1.05f;
constexpr float FOV_STEP = 1.0f;
// Edit-time ticks a millisecond of frame time while a mouse button scrubs: 5 per 33 ms.
constexpr float SCRUB_TICKS = 5.0f;
// This is 1/33, so frameMs * SCRUB_TICKS * SCRUB_FRAME gives whole ticks after truncation: a 20 ms
// frame gives 3.03, which becomes 3.
constexpr float SCRUB_FRAME = 0.030303031f;
constexpr u32 EASE_MASK = 3;
// The timeline in reference units of a 1024 x 768 screen.
constexpr s32 REFERENCE_WIDTH = 1024;
constexpr s32 REFERENCE_HEIGHT = 768;
constexpr s32 LINE_LEFT = 120;
constexpr s32 LINE_RIGHT = 890;
constexpr s32 LINE_LENGTH = LINE_RIGHT - LINE_LEFT;
constexpr s32 LINE_Y = 80;
constexpr s32 STEM_TOP = 40;
constexpr s32 MARK_BOTTOM = 100;
constexpr s32 RECORD_Y = 77;
constexpr s32 DEFAULT_SPAN = 10000;
constexpr u32 RED = 0xFFFF0000;
constexpr u32 WHITE = 0xFFFFFFFF;
constexpr u32 YELLOW = 0xFFFFFF00;
constexpr u32 BLUE = 0xFF0000FF;
constexpr u32 MAGENTA = 0xFFFF00FF;
constexpr u32 CYAN = 0xFF00FFFF;
constexpr s32 TENSION_FONT = 1;
// The path lines: batches of lines, and the stems above each node.
constexpr u32 PATH_LINE_BATCH = 64;
constexpr float STEM_HEIGHT = 40.0f;
constexpr float SNAP_STEM_HEIGHT = 70.0f;
// The tool's texts over the frame.
constexpr s32 CAMERA_TIME_BAND = 30;
constexpr s32 LOCKED_BAND_BOTTOM = 80;

// Null gives false and letter case is ignored, so a handler can test one source against several
// names without checks of its own.
bool Named(const CUIObject* object, const char* name)
{
    return object != nullptr && _stricmp(object->mName, name) == 0;
}

bool Held(int key)
{
    return gKeys[key].down != 0;
}

// Line lists in batches of at most 64 lines, drawn from memory.
class CPathLineBatch
{
public:
    explicit CPathLineBatch(IDirect3DDevice9* d3d) : mD3D(d3d) {}
    // A line takes two vertices, so the batch is drawn as soon as it holds 128 of them. Anything
    // short of that stays in memory until Flush.
    void Add(const float from[3], u32 fromColour, const float to[3], u32 toColour)
    {
        mVertices.push_back({from[0], from[1], from[2], fromColour});
        mVertices.push_back({to[0], to[1], to[2], toColour});
        if (mVertices.size() / 2 == PATH_LINE_BATCH)
        {
            Flush();
        }
    }
    // Draws the batch now when fewer than lines more would fit.
    void Reserve(u32 lines)
    {
        // With 63 lines waiting and 2 announced, 65 exceeds 64 and the 63 go out first, which
        // keeps the 2 together in the next batch.
        if (mVertices.size() / 2 + lines > PATH_LINE_BATCH)
        {
            Flush();
        }
    }
    // The destructor draws nothing, so the owner must call this after its last Add or the
    // remaining lines are lost. DrawPrimitiveUP is done with the vertex memory when it returns,
    // which is why the vector can be cleared and refilled at once.
    void Flush()
    {
        if (!mVertices.empty())
        {
            mD3D->DrawPrimitiveUP(D3DPT_LINELIST, UINT(mVertices.size() / 2), mVertices.data(),
                                  sizeof(TDebugLineVertex));
            mVertices.clear();
        }
    }

private:
    IDirect3DDevice9* mD3D;
    std::vector<TDebugLineVertex> mVertices;
};
} // namespace

// The event carries only an id, so the source object is looked up first. Without a display or a
// source the result is false; otherwise it is true, even when the source matches none of the
// tool's buttons.
bool CameraHandler(TUIEvent* event)
{
    CUIObject* source =
        gUIManager != nullptr ? gUIManager->FindObjectById(event->mSource) : nullptr;
    if (gBattleDisplay == nullptr || source == nullptr)
    {
        return false;
    }
    return gBattleDisplay->HandleCameraControls(source);
}

void RegisterCameraHandler()
{
    // The lookup first makes repeated calls harmless: the name is registered once.
    if (FindUIHandler(CAMERA_HANDLER) == nullptr)
    {
        RegisterUIHandler(CAMERA_HANDLER, CameraHandler);
    }
}

// The index is checked against the current node count on each call, because nodes can be removed
// while a selection is held. -1 means no selection, and code that indexes mNodes with
// mSelectedNode must ask here first.
bool CBattleDisplay::IsNodeSelected() const
{
    return mCameraPath != nullptr && mSelectedNode >= 0 &&
           u32(mSelectedNode) < mCameraPath->mNodes.size();
}

void CBattleDisplay::ResetCameraTool()
{
    mStepRequest = 0;
    mPathEditor = 0;
    mMovie = 0;
    mPreview = 0;
    mScrubMode = 0;
    mSelectedNode = -1;
    mCameraToolOn = 0;
    mPathCamera = 0;
}

bool CBattleDisplay::HandleCameraControls(CUIObject* source)
{
    // Recording and loading exclude each other on the screen: starting one hides the button of the
    // other. A second press while recording is ignored, since it would wipe the replay copies
    // gathered so far.
    if (Named(source, RECORD_BUTTON) && !mRecordingReplay)
    {
        if (gUIManager != nullptr)
        {
            gUIManager->SetVisibleByName(LOAD_BUTTON, false, true);
        }
        mRecordingReplay = 1;
        memset(mReplayCopies, 0, sizeof(mReplayCopies));
    }
    if (Named(source, LOAD_BUTTON) && mPhase == eBattlePhaseDeploy)
    {
        if (gUIManager != nullptr)
        {
            gUIManager->SetVisibleByName(RECORD_BUTTON, false, true);
        }
        BattleShowLoadSave(LOAD_SAVE_REPLAYS, LOAD_SAVE_ALL);
    }
    if (Named(source, LOAD_PATH_BUTTON))
    {
        BattleShowLoadSave(LOAD_SAVE_CAMERA_PATHS, LOAD_SAVE_ALL);
    }
    if (Named(source, MOVIE_BUTTON))
    {
        StartPathMovie();
    }
    if (Named(source, STEP_BUTTON))
    {
        // The request is set before the battle resumes, so the pass of ticks that follows already
        // finds it and TakeCameraToolPauseRequest can stop the battle again. If the battle is
        // already running, the same flag simply pauses it after its next pass.
        mStepRequest = 1;
        if (mPhase != eBattlePhaseRunning)
        {
            ResumeBattle(false);
        }
    }
    return true;
}

// A movie needs full screen with the capture tweak on, or debug mode, or a held Shift. Shift also
// turns it into a preview, which plays the path but never asks the UI manager to capture frames. A
// refused start shows the error text and changes no state.
void CBattleDisplay::StartPathMovie()
{
    const bool shift = Held(VK_SHIFT);
    const bool allowed =
        (!gWindowed && gTweaks[eTweakScreenCapture] != 0) || shift || gDebugMode != 0;
    if (!allowed)
    {
        if (gUIManager != nullptr)
        {
            CWideString text;
            text.Set(gStringStore != nullptr ? gStringStore->GetString(MOVIE_ERROR) : u"");
            gUIManager->ShowError(&text);
        }
        return;
    }
    mMovie = 1;
    mPreview = shift ? 1 : 0;
    if (!shift && gUIManager != nullptr)
    {
        gUIManager->mCaptureMovieFrames = 1;
    }
    // Leaving the path editor matters here: ApplyCameraPath would otherwise sample at the standing
    // edit time instead of the advancing combat tick, and the camera would not move along the
    // path.
    mPathEditor = 0;
    mPathCamera = 1;
    if (mPhase != eBattlePhaseRunning)
    {
        ResumeBattle(false);
    }
    mHudOn = 0;
    HideHud();
}

void CBattleDisplay::UpdateCameraTool(float frameMs, bool ticked)
{
    // During a movie F4 means stop, and the early return keeps the node keys and scrubbing from
    // changing the path while it plays.
    if (mMovie)
    {
        if (TakeKeyPress(VK_F4))
        {
            mMovie = 0;
            if (gUIManager != nullptr)
            {
                gUIManager->mCaptureMovieFrames = 0;
            }
        }
        return;
    }
    // The key test stands first so that the press is taken in any phase, though it opens or closes
    // the screen only in deployment.
    if (TakeKeyPress(VK_F4) && mPhase == eBattlePhaseDeploy && gUIManager != nullptr)
    {
        if (!mCameraToolOn)
        {
            gUIManager->SetVisibleByName(CAMERA_OBJECT, true, true);
            gUIManager->ShowScreen(CAMERA_SCREEN);
            mCameraToolOn = 1;
        }
        else
        {
            gUIManager->HideScreen(CAMERA_SCREEN);
            mCameraToolOn = 0;
        }
    }
    RunCameraToolKeys();
    if (!mPathEditor)
    {
        return;
    }
    s32 step = s32(frameMs * SCRUB_TICKS * SCRUB_FRAME);
    // Short frames would truncate to 0 and stall the scrub: 3 ms gives 0.45, raised here to 1
    // tick.
    step = step < 1 ? 1 : step;
    if (TakeKeyPress(VK_TAB))
    {
        mEditTime += 1.0f;
    }
    if (Held(VK_SHIFT))
    {
        // Shift gives fine control: the edit time moves one tick for a model tick and stands still
        // on frames without one.
        step = ticked ? 1 : 0;
    }
    const bool ctrl = Held(VK_CONTROL);
    if (mScrubMode == 1)
    {
        if (ctrl)
        {
            JumpToNode(false);
            // Ending the scrub after the jump makes one press move one node; otherwise a held
            // button would run through the nodes frame by frame.
            mScrubMode = 0;
        }
        else
        {
            mEditTime -= float(step);
        }
    }
    else if (mScrubMode == 2)
    {
        if (ctrl)
        {
            JumpToNode(true);
            mScrubMode = 0;
        }
        else
        {
            mEditTime += float(step);
        }
    }
    // Only the lower end is limited. The edit time may pass the last node, so that a new node can
    // be added there, and TimelineSpan stretches to show it.
    mEditTime = mEditTime < 0.0f ? 0.0f : mEditTime;
}

// The node keys, each press taken whether or not it acts.
void CBattleDisplay::RunCameraToolKeys()
{
    if (TakeKeyPress(VK_INSERT))
    {
        SCameraNode node;
        CameraToNode(&node);
        // In the path editor the node lands at the edit time, otherwise at the combat tick, the
        // same choice ApplyCameraPath makes when it samples.
        node.mTime = mPathEditor ? mEditTime : float(mCombat != nullptr ? mCombat->mTick : 0);
        node.mTension = NODE_TENSION;
        node.mEase = 0;
        node.mSnap = 0;
        node.mRecord = 1;
        mCameraPath->AddNode(node);
    }
    if (TakeKeyPress(VK_DELETE) && IsNodeSelected())
    {
        mCameraPath->mNodes.erase(mCameraPath->mNodes.begin() + mSelectedNode);
        // Erasing moves the later nodes down by one, so the old index would now name the following
        // node, or none.
        mSelectedNode = -1;
    }
    if (TakeKeyPress('C'))
    {
        mPathCamera = mPathCamera ? 0 : 1;
    }
    if (TakeKeyPress('V'))
    {
        mPathEditor = mPathEditor ? 0 : 1;
    }
    if (TakeKeyPress(VK_PRIOR) && mCamera != nullptr)
    {
        mCamera->mFieldOfView += FOV_STEP;
    }
    if (TakeKeyPress(VK_NEXT) && mCamera != nullptr && mCamera->mFieldOfView > 0.0f)
    {
        mCamera->mFieldOfView -= FOV_STEP;
    }
    if (TakeKeyPress(VK_RETURN))
    {
        mPathLines = mPathLines ? 0 : 1;
    }
    // The pointer is taken only after the insert and delete keys have run, because both change the
    // vector and could leave an earlier pointer dangling.
    SCameraNode* selected = IsNodeSelected() ? &mCameraPath->mNodes[mSelectedNode] : nullptr;
    if (TakeKeyPress('P') && selected != nullptr)
    {
        selected->mSnap = selected->mSnap ? 0 : 1;
    }
    if (TakeKeyPress('M') && selected != nullptr)
    {
        selected->mRecord = selected->mRecord ? 0 : 1;
    }
    if (TakeKeyPress('E') && selected != nullptr)
    {
        // The mask makes the value run 0, 1, 2, 3 and back to 0, since 4 & 3 is 0.
        selected->mEase = (selected->mEase + 1) & EASE_MASK;
    }
    if (TakeKeyPress(VK_END) && selected != nullptr)
    {
        selected->mTension += TENSION_STEP;
        if (selected->mTension > TENSION_WRAP)
        {
            selected->mTension = 0.0f;
        }
    }
}

// One node back or forward from the edit time: it becomes the selected node and the edit time
// its time.
void CBattleDisplay::JumpToNode(bool forward)
{
    // The searches below rely on the nodes being in ascending order of time.
    const std::vector<SCameraNode>& nodes = mCameraPath->mNodes;
    if (nodes.empty())
    {
        return;
    }
    s32 chosen = -1;
    if (forward)
    {
        for (size_t i = 0; i < nodes.size() && chosen < 0; ++i)
        {
            // The comparison is strict, so from a node's own time the jump goes on to the next:
            // with nodes at 100, 200 and 300, an edit time of 200 leads to 300. At or past the
            // last node nothing is chosen, and selection and time stay as they are.
            chosen = nodes[i].mTime > mEditTime ? s32(i) : -1;
        }
    }
    else if (mEditTime > nodes.back().mTime)
    {
        chosen = s32(nodes.size()) - 1;
    }
    else
    {
        // This finds the first node at or after the edit time and takes the one before it. With
        // nodes at 100, 200 and 300, a time of 250 leads to 200 and a time of 200 to 100. At or
        // before the first node the first is chosen, so a time of 50 moves up to 100.
        size_t first = 0;
        while (first < nodes.size() && nodes[first].mTime < mEditTime)
        {
            ++first;
        }
        chosen = first == 0 ? 0 : s32(first) - 1;
    }
    if (chosen >= 0)
    {
        mSelectedNode = chosen;
        mEditTime = nodes[chosen].mTime;
    }
}

// Only position, look direction, field of view and rotation are filled in. Time, tension, ease,
// snap and record flag remain the caller's to set, as the insert key does.
void CBattleDisplay::CameraToNode(SCameraNode* node) const
{
    for (u32 k = 0; k < 3; ++k)
    {
        node->mPosition[k] = mLookAt[k];
        node->mLook[k] = mFreeLookDirection[k];
    }
    node->mFov = mCamera != nullptr ? mCamera->mFieldOfView : 0.0f;
    node->mRotate = mCameraYaw;
}

void CBattleDisplay::ApplyCameraPath()
{
    if (!mPathCamera || mCameraPath == nullptr || mCameraPath->mNodes.empty())
    {
        return;
    }
    const float time = mPathEditor ? mEditTime : float(mCombat != nullptr ? mCombat->mTick : 0);
    SCameraNode node;
    // The node starts from the present camera, so whatever Sample leaves untouched is written back
    // below unchanged.
    CameraToNode(&node);
    mCameraPath->Sample(time, &node);
    for (u32 k = 0; k < 3; ++k)
    {
        mFreeLookDirection[k] = node.mLook[k];
        mLookAt[k] = node.mPosition[k];
    }
    mCameraYaw = node.mRotate;
    if (mCamera != nullptr)
    {
        mCamera->mFieldOfView = node.mFov;
    }
    // Capture follows the record flag of the sampled node, so one movie can skip stretches of the
    // path. A preview is excluded, or the first recorded node would switch capture on.
    if (mMovie && !mPreview && gUIManager != nullptr &&
        gUIManager->mCaptureMovieFrames != node.mRecord)
    {
        gUIManager->mCaptureMovieFrames = node.mRecord;
    }
}

void CBattleDisplay::UpdateCameraToolText()
{
    CUIObject* control = gUIManager != nullptr ? gUIManager->FindObject(TEXT_CONTROL) : nullptr;
    if (control == nullptr)
    {
        return;
    }
    CWideString text;
    text.Format(u"Tick: %d [FOV: %f]", s32(mCombat != nullptr ? mCombat->mTick : 0),
                double(mCamera != nullptr ? mCamera->mFieldOfView : 0.0f));
    control->SetText(&text);
}

// The tool's lines over the frame: the path time, the locked view, and the timeline.
void CBattleDisplay::DrawCameraToolTexts()
{
    if (gUIManager == nullptr)
    {
        return;
    }
    const RECT timeBand{0, 0, gScreenWidth, CAMERA_TIME_BAND};
    // The two bands lie one below the other, because the edit time and the locked view can be
    // shown together.
    const RECT lockedBand{0, CAMERA_TIME_BAND, gScreenWidth, LOCKED_BAND_BOTTOM};
    CWideString text;
    if (!mMovie && mPathEditor)
    {
        text.Format(u"Camera Time: %f", double(mEditTime));
        gUIManager->DrawTextD3D(0, &text, &timeBand, 0, WHITE);
    }
    if (!mMovie && mPathCamera)
    {
        text.Set(u"PATH LOCKED VIEW");
        gUIManager->DrawTextD3D(0, &text, &lockedBand, 0, WHITE);
    }
    // Only a preview shows its time; a capturing movie gets no text from here, and the timeline is
    // off during both.
    if (mMovie && mPreview)
    {
        text.Format(u"Camera Time: %f", double(mCombat != nullptr ? mCombat->mTick : 0));
        gUIManager->DrawTextD3D(0, &text, &timeBand, 0, WHITE);
    }
    DrawCameraTimeline();
}

// The span is the time of the last node, or the edit time if that lies further out while the
// editor is on: a last node at 500 and an edit time of 800 give 800. The default replaces 0,
// because TimelineX divides by the result.
s32 CBattleDisplay::TimelineSpan() const
{
    const std::vector<SCameraNode>& nodes = mCameraPath->mNodes;
    s32 span = nodes.empty() ? 0 : s32(nodes.back().mTime);
    if (mPathEditor && s32(mEditTime) > span)
    {
        span = s32(mEditTime);
    }
    return span == 0 ? DEFAULT_SPAN : span;
}

static s32 TimelineX(float time, s32 span)
{
    // For time 2500 in a span of 10000 this is 120 + 2500 * 770 / 10000 = 312, the fraction
    // dropped. The product is 64-bit because 32 bits would overflow beyond about 2.7 million
    // ticks.
    return LINE_LEFT + s32((s64(time) * LINE_LENGTH) / span);
}

void CBattleDisplay::DrawCameraTimeline()
{
    if (!mCameraToolOn || mMovie || gUIManager == nullptr || mCameraPath == nullptr)
    {
        return;
    }
    CUIManager* ui = gUIManager;
    ui->DrawLine(LINE_LEFT, LINE_Y, LINE_RIGHT, LINE_Y, RED, true);
    const s32 span = TimelineSpan();
    const std::vector<SCameraNode>& nodes = mCameraPath->mNodes;
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        const SCameraNode& node = nodes[i];
        const s32 x = TimelineX(node.mTime, span);
        if ((node.mEase & CAMERA_EASE_IN) != 0)
        {
            // The ease strokes slant opposite ways, rising to the right for in and falling for
            // out, so a node with both shows a cross.
            ui->DrawLine(x, 40, x + 4, 36, RED, true);
        }
        if ((node.mEase & CAMERA_EASE_OUT) != 0)
        {
            ui->DrawLine(x, 36, x + 4, 40, RED, true);
        }
        if (node.mSnap)
        {
            for (s32 y = 40; y >= 37; --y)
            {
                ui->DrawLine(x - 2, y, x + 2, y, WHITE, true);
            }
        }
        if (!node.mRecord)
        {
            ui->DrawLine(x - 2, 35, x - 2, 45, WHITE, true);
            ui->DrawLine(x + 2, 35, x + 2, 45, WHITE, true);
        }
        else if (i + 1 < nodes.size())
        {
            // The bar runs from a recorded node to the next and so marks the stretch that is
            // captured. The last node has no next one and gets no bar.
            ui->DrawLine(x, RECORD_Y, TimelineX(nodes[i + 1].mTime, span), RECORD_Y, YELLOW, true);
        }
        const bool selected = s32(i) == mSelectedNode;
        if (selected)
        {
            DrawNodeTension(node, x);
        }
        // Selection outranks the other states: a selected node is blue even when it snaps or is
        // not recorded.
        const u32 stem = selected ? BLUE : (node.mSnap || !node.mRecord ? WHITE : RED);
        ui->DrawLine(x, STEM_TOP, x, LINE_Y, stem, true);
    }
    if (mPathEditor)
    {
        const s32 x = TimelineX(mEditTime, span);
        ui->DrawLine(x, LINE_Y, x, MARK_BOTTOM, MAGENTA, true);
    }
    const u32 tick = mCombat != nullptr ? mCombat->mTick : 0;
    // The combat tick does not stretch the span, so once it lies beyond the end its mark is left
    // out instead of being drawn past the line.
    if (s64(tick) <= s64(span))
    {
        const s32 x = TimelineX(float(tick), span);
        ui->DrawLine(x, LINE_Y, x, MARK_BOTTOM, WHITE, true);
    }
}

void CBattleDisplay::DrawNodeTension(const SCameraNode& node, s32 x)
{
    CWideString text;
    text.Format(u"%0.2f", double(node.mTension));
    // This rectangle is in screen pixels, so the reference units are scaled here. On a screen 2048
    // wide, x = 312 gives 584 to 664. Multiplying before dividing keeps the integer result exact
    // to the pixel.
    const RECT rect{
        (x - 20) * gScreenWidth / REFERENCE_WIDTH, 100 * gScreenHeight / REFERENCE_HEIGHT,
        (x + 20) * gScreenWidth / REFERENCE_WIDTH, 130 * gScreenHeight / REFERENCE_HEIGHT};
    gUIManager->DrawTextD3D(TENSION_FONT, &text, &rect, DT_LEFT | DT_TOP, WHITE);
}

void CBattleDisplay::DrawCameraPathLines()
{
    if (!mPathLines || mMovie || mCameraPath == nullptr || mCameraPath->mNodes.empty() ||
        mDevice == nullptr || mDevice->mD3DDevice == nullptr)
    {
        return;
    }
    IDirect3DDevice9* d3d = mDevice->mD3DDevice;
    // The vertices carry only position and colour, so textures, shaders and lighting are turned
    // off to let the plain colours through. The states are not put back here, and later drawing
    // must set its own.
    d3d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    d3d->SetTexture(0, nullptr);
    d3d->SetVertexShader(nullptr);
    d3d->SetPixelShader(nullptr);
    d3d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    d3d->SetRenderState(D3DRS_LIGHTING, FALSE);
    CPathLineBatch batch(d3d);
    const s32 last = s32(mCameraPath->mNodes.back().mTime);
    SCameraNode previous;
    // The path is sampled once a tick, so the cost grows with its length. A last node at 300 gives
    // samples 0 to 299 and 299 lines: four full batches, and 43 lines left for the Flush below. A
    // path whose last node is at 0 draws only the stems.
    for (s32 t = 0; t < last; ++t)
    {
        SCameraNode sample;
        mCameraPath->Sample(float(t), &sample);
        if (t > 0)
        {
            batch.Add(previous.mPosition, RED, sample.mPosition, RED);
        }
        previous = sample;
    }
    batch.Flush();
    for (const SCameraNode& node : mCameraPath->mNodes)
    {
        batch.Reserve(node.mSnap ? 2 : 1);
        const float* p = node.mPosition;
        const float stem[3] = {p[0], p[1] + STEM_HEIGHT, p[2]};
        batch.Add(p, RED, stem, CYAN);
        if (node.mSnap)
        {
            // A snapping node gets a second line on top of the first, from 40 to 70 above the
            // node, which tells it apart in the world.
            const float top[3] = {p[0], p[1] + SNAP_STEM_HEIGHT, p[2]};
            batch.Add(stem, WHITE, top, MAGENTA);
        }
    }
    batch.Flush();
}

// The path editor takes the mouse buttons: a press starts scrubbing (left back, right forward),
// a release ends it.
bool CBattleDisplay::CameraToolTakesMouse(UINT message)
{
    // A release ends the scrub even if the editor was switched off while the button was down. It
    // returns false, so the release is not claimed for the tool.
    if (message == WM_LBUTTONUP || message == WM_RBUTTONUP)
    {
        mScrubMode = 0;
        return false;
    }
    if (!mPathEditor)
    {
        return false;
    }
    // Whatever is not a left press counts as forward, so the caller must pass in button messages
    // only.
    mScrubMode = message == WM_LBUTTONDOWN ? 1 : 2;
    return true;
}

// The step request: after the next pass of model ticks the battle pauses again.
bool CBattleDisplay::TakeCameraToolPauseRequest()
{
    if (!mStepRequest)
    {
        return false;
    }
    // Reading the request clears it, so one press of the step button causes one pause.
    mStepRequest = 0;
    return true;
}
