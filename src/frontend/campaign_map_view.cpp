// The campaign map view's state, its input and update, the camera and its glide, the area order
// of cycling and of the reveal, and the camera limits of "limits.txt".
#include "frontend/campaign_map_view.h"

#include "campaign/campaign.h"
#include "campaign/quest_manager.h"
#include "engine/device.h"
#include "engine/granny_mesh.h"
#include "engine/mesh.h"
#include "engine/scene.h"
#include "engine/texture.h"
#include "engine/texture_cache.h"
#include "engine/tga.h"
#include "frontend/front_end.h"
#include "kernel/fast_math.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "kernel/string_store.h"
#include "kernel/tweak.h"
#include "platform/win32/crt.h"
#include "platform/win32/files.h"
#include "platform/win32/window.h"
#include "ui/chat_line.h"
#include "ui/gamepad.h"
#include "ui/ui_list_box.h"
#include "ui/ui_loader.h"
#include "ui/ui_manager.h"
#include "ui/ui_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

TCampaignMapGameHooks gCampaignMapGameHooks = {};

namespace
{
// Position, colour and one texture coordinate pair take 12 + 4 + 8 = 24 bytes. What is written to
// the vertex buffer must follow this layout and order.
constexpr DWORD GAMEVIEW_FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr float PI = 3.14159265f;
// Stands for "nothing pending" in mPendingArea. It differs from the 0 that GetAreaAt gives for a
// pixel of no area.
constexpr s32 NO_AREA = -1;
// The in-game chat: Enter opens its line.
constexpr u8 CHAT_ENTER_OPENS = 1;
// Controls that OnShow hides in a skirmish or two-player game and shows again otherwise.
constexpr const char* HIDDEN_IN_SKIRMISH[] = {"QuestArmyListButtonBack", "QuestCardButtonBack"};
constexpr size_t TOOLTIP_LINE_SIZE = 64;

// Tests by opening for reading, so a file that is there but cannot be opened counts as missing.
bool FileExists(const char* path)
{
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
    {
        return false;
    }
    fclose(file);
    return true;
}

// The last write of a file; false when it cannot be read.
bool LastWrite(const char* path, FILETIME* time)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE)
    {
        return false;
    }
    FindClose(search);
    *time = found.ftLastWriteTime;
    return true;
}

// Joins the two halves so that the high one decides first. Equal times are not later, so a height
// cache stamped the same as its model is rebuilt.
bool IsLater(const FILETIME& a, const FILETIME& b)
{
    const u64 first = (u64(a.dwHighDateTime) << 32) | a.dwLowDateTime;
    const u64 second = (u64(b.dwHighDateTime) << 32) | b.dwLowDateTime;
    return first > second;
}

CFrontEnd* FrontEnd()
{
    return gFrontEnd;
}

bool IsTwoPlayer()
{
    return FrontEnd() != nullptr && FrontEnd()->mTwoPlayer;
}

// True in any game that is not two-player, and without a front end. It guards the choosing of an
// area by click or pad, which in a two-player game is left to side 0.
bool IsLocalSide0()
{
    return FrontEnd() == nullptr || !FrontEnd()->mTwoPlayer || FrontEnd()->mLocalSide0;
}

// The limits come from a file and may be crossed, a case in which std::clamp is undefined. With
// low 50 and high 30, a value of 10 becomes 50 and then 30.
float ClampBetween(float value, float low, float high)
{
    // A low limit above the high one leaves the high one: the later test wins.
    if (value < low)
    {
        value = low;
    }
    if (value > high)
    {
        value = high;
    }
    return value;
}

// What lies beyond the map's edges, which a camera near an edge looks out over: the colour of
// the painted map's top left pixel (open sea on a map that an island fills), or black without a
// painted map.
u32 MapEdgeColour(const char* folder)
{
    char path[MAX_PATH];
    _snprintf(path, sizeof(path), GAMEVIEW_MAP_TEXTURE, folder);
    if (!FileExists(path))
    {
        return GAMEVIEW_BLACK;
    }
    CVTexture image{};
    LoadTGA(&image, path);
    u8 r = 0;
    u8 g = 0;
    u8 b = 0;
    u8 a = 0;
    // The colour has to be read before Free gives up the image.
    GetPixel(&image, 0, 0, &r, &g, &b, &a);
    image.Free();
    return D3DCOLOR_XRGB(r, g, b);
}

// The root of the control's screen.
const CUIObject* ScreenRoot(const CUIObject* control)
{
    while (control->mParent != nullptr)
    {
        control = control->mParent;
    }
    return control;
}

// Whether a screen shown above the map's own covers the point (the quest panel, a dialog): the
// pointer is then over that screen and not over the map under it. A screen whose root has no
// area of its own, such as the row of controls along the bottom, covers only by its controls.
bool CoveredByScreenAbove(const CUIObject* view, s32 x, s32 y)
{
    const CUIObject* own = ScreenRoot(view);
    // Goes from the top level down, so each screen met before the view's own lies above it. Once
    // the own screen is reached, the levels below no longer matter.
    for (s32 level = MAX_UI_LAYERS - 1; level >= 0; --level)
    {
        const TUIScreen* screen = gUIManager->mLevels[level].screen;
        if (screen == nullptr)
        {
            continue;
        }
        if (screen->root == own)
        {
            return false;
        }
        if (screen->root->IsVisible() && screen->root->HitTest(x, y))
        {
            return true;
        }
    }
    return false;
}
} // namespace

CUIGameView::CUIGameView(u32 id) : CUIObject(id, nullptr)
{
    CreateResources();
}

// Gives the members their starting values before anything that can be skipped for want of a
// drawing device. Without a device the view still exists, with a null vertex buffer and null
// markers.
void CUIGameView::CreateResources()
{
    mCameraX = mCameraY = 0.0f;
    mCamera.mFieldOfView = GAMEVIEW_FIELD_OF_VIEW;
    mCamera.mNear = GAMEVIEW_NEAR;
    mCamera.mFar = GAMEVIEW_FAR;
    mZoom = GAMEVIEW_START_ZOOM;
    mVertexWrite = nullptr;
    mVertexBuffer = nullptr;
    mHoveredX = mHoveredY = -1;
    mPointerX = mPointerY = 0;
    mMapWidth = mMapHeight = 0;
    mMapTexture = nullptr;
    mVisitedMap = nullptr;
    mMapModel = nullptr;
    mTerrain = nullptr;
    mSelectedArea = 1;
    mTargetX = mTargetY = 0.0f;
    mGliding = mPressed = mShowTextOnArrival = mReveal = mPeerReplay = 0;
    mPendingArea = NO_AREA;
    memset(mAreaGroundHeight, 0, sizeof(mAreaGroundHeight));
    memset(mClouds, 0, sizeof(mClouds));
    mCloudCount = 0;
    mCloudsTexture = nullptr;
    mWaveTime = 0.0f;
    memset(mAreaOrder, 0, sizeof(mAreaOrder));
    mAreaOrderCount = 0;
    mRevealCountdown = 0;
    memset(mNewQuest, 0, sizeof(mNewQuest));
    memset(mRevealed, 0, sizeof(mRevealed));
    memset(mMessageBuffer, 0, sizeof(mMessageBuffer));
    std::copy(std::begin(GAMEVIEW_LIMIT_DEFAULTS), std::end(GAMEVIEW_LIMIT_DEFAULTS), mLimits);
    mBattleStarting = 0;
    mCampaignLoaded = 0;
    mLoadedCampaign = nullptr;

    // The view covers the whole reference screen, scaled to the real one.
    RECT rect{0, 0, UI_REFERENCE_WIDTH, UI_REFERENCE_HEIGHT};
    ScaleRectToScreen(&rect, this);
    SetRect(&rect);
    mType = eUITypeGameView;
    CVDevice* device = CVDevice::GetSystemDevice();
    const bool drawing = device != nullptr && device->mD3DDevice != nullptr;
    if (drawing &&
        SUCCEEDED(device->mD3DDevice->CreateVertexBuffer(
            GAMEVIEW_VERTEX_COUNT * GAMEVIEW_VERTEX_SIZE, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
            GAMEVIEW_FVF, D3DPOOL_DEFAULT, &mVertexBuffer, nullptr)))
    {
        // A buffer in the default pool has to be released before a Direct3D device can be reset,
        // hence the registry. It is given the address of the member, so the view must not move in
        // memory while registered.
        CVDevice::RegisterVB(&device->mResetRegistry, &mVertexBuffer);
    }
    PushTexturePath(GAMEVIEW_MARKER_TEXTURES);
    for (u32 i = 0; i < GAMEVIEW_MARKER_COUNT; ++i)
    {
        // Cleared for each marker, loaded or not, because the destructor deletes every entry.
        mMarkers[i] = nullptr;
        if (drawing && FileExists(GAMEVIEW_MARKER_FILES[i]))
        {
            mMarkers[i] = new GrannyMesh(GAMEVIEW_MARKER_FILES[i], false, false, false);
            mMarkers[i]->mFlags |= GRANNY_FLAG_UNLIT;
            if (i == eMarkerSunbeam || i == eMarkerTerritoryGlow)
            {
                // Light: drawn blended by its texture's alpha, after the solid markers.
                for (u32 t = 0; t < mMarkers[i]->mTextureCount; ++t)
                {
                    if (CVTexture* colour = mMarkers[i]->mTextures[t].colour)
                    {
                        colour->mFlags |= eTextureAlphaBlend;
                    }
                }
            }
        }
        else if (drawing)
        {
            LogWarning("The campaign map's marker %s is missing", GAMEVIEW_MARKER_FILES[i]);
        }
    }
    PopTexturePath();
}

// Also frees the global gCampaign, by way of UnloadCampaign. The vertex buffer goes back through
// the device that registered it.
CUIGameView::~CUIGameView()
{
    UnloadCampaign();
    for (GrannyMesh*& marker : mMarkers)
    {
        delete marker;
        marker = nullptr;
    }
    if (CVDevice* device = CVDevice::GetSystemDevice())
    {
        device->ReleaseVB(&mVertexBuffer);
    }
}

// Takes only the id from the setup; the rectangle is set in CreateResources.
CUIObject* CUIGameView::FromFile(TUIControlSetup& setup)
{
    return new CUIGameView(setup.id);
}

void RegisterGameViewMaker()
{
    RegisterUIControlMaker(eUITypeGameView, CUIGameView::FromFile);
}

// Gives null without a UI manager, without such a control, or when the control of that name has
// another type; the type test is what makes the cast valid.
CUIGameView* FindGameView()
{
    CUIObject* control = gUIManager != nullptr ? gUIManager->FindObject("GAMEVIEW") : nullptr;
    return control != nullptr && control->mType == eUITypeGameView
               ? static_cast<CUIGameView*>(control)
               : nullptr;
}

// Loads in the order its steps depend on: campaign, limits, camera target, map model, terrain, and
// last the ground heights of the areas. On failure it copies the reason to problem, if given,
// unloads again and returns false.
bool CUIGameView::LoadCampaign(const char* name, char* problem, u32 problemSize)
{
    mKnownQuests.mArrayCount = 0;
    mAreaQuests.mArrayCount = 0;
    gCampaign = new CCampaign(name);
    if (!gCampaign->IsValid())
    {
        LogWarning("The campaign %s cannot be shown: %s", name, gCampaign->mProblem);
        if (problem != nullptr && problemSize > 0)
        {
            // Copied before UnloadCampaign, which deletes the campaign that holds the text. A
            // buffer too small gets a shortened, still terminated text.
            snprintf(problem, problemSize, "%s", gCampaign->mProblem);
        }
        UnloadCampaign();
        return false;
    }
    mCampaignLoaded = 1;
    mLoadedCampaign = gCampaign;
    mMapWidth = gCampaign->mWidth;
    mMapHeight = gCampaign->mHeight;
    // The limits come first: every camera target is held within them.
    LoadLimits();
    CreateClouds();
    // One byte for each map pixel, all starting at 0. UnloadCampaign releases it with free, so it
    // must come from the C allocator.
    mVisitedMap = static_cast<u8*>(calloc(size_t(mMapWidth) * size_t(mMapHeight), 1));
    VASSERT(mVisitedMap && "Out of memory for the campaign map");
    const TAreaPixel& first = gCampaign->mAreaCentre[1];
    mCameraX = float(first.x);
    mCameraY = float(first.y);
    mSelectedArea = 1;
    TargetArea(1);
    // The camera starts on the centre of area 1 while the target lies GAMEVIEW_TARGET_OFFSET above
    // it, so the view opens with a short glide.
    mGliding = 1;
    PlaceCamera();

    char model[MAX_PATH];
    char cache[MAX_PATH];
    _snprintf(model, sizeof(model), MAP_MODEL_FILE_FORMAT, gCampaign->mFolder);
    _snprintf(cache, sizeof(cache), GAMEVIEW_HEIGHT_CACHE, gCampaign->mFolder);
    bool rebuild = false;
    if (mMapModel == nullptr && FileExists(model))
    {
        PushTexturePath(gCampaign->mFolder);
        CVDevice* device = CVDevice::GetSystemDevice();
        mMapModel =
            new GrannyMesh(model, device == nullptr || device->mD3DDevice == nullptr, false, false);
        PopTexturePath();
        mMapModel->mFlags |= GRANNY_FLAG_UNLIT;
        FILETIME modelTime{};
        FILETIME cacheTime{};
        // The cache is used only if both times can be read and the cache is strictly later. A
        // missing cache therefore leads to a rebuild, which writes one.
        rebuild = !(LastWrite(model, &modelTime) && LastWrite(cache, &cacheTime) &&
                    IsLater(cacheTime, modelTime));
    }
    // Comes after the model is loaded, because BuildTerrain chooses the kind of ground by
    // mMapModel.
    if (mTerrain == nullptr)
    {
        BuildTerrain(rebuild);
    }
    mEdgeColour = MapEdgeColour(gCampaign->mFolder);
    char clouds[MAX_PATH];
    _snprintf(clouds, sizeof(clouds), GAMEVIEW_CLOUDS_TEXTURE, gCampaign->mFolder);
    PushTexturePath("");
    mCloudsTexture = GetTexture(clouds, 0, -1, false);
    PopTexturePath();
    for (u32 a = 0; a < GAMEVIEW_AREAS; ++a)
    {
        const TAreaPixel& centre = gCampaign->mAreaCentre[a];
        // Casts a ray at the terrain, so the terrain has to be built first. The map row is negated
        // to give world z, and a centre with no ground below it gets 0.
        mAreaGroundHeight[a] = GetGroundHeight(float(centre.x), -float(centre.y));
    }
    SelectFirstAreaWithQuests();
    return true;
}

// Takes the lowest numbered area that has quests and glides to it. If there is none, area 1 is
// selected and the target set earlier stands.
void CUIGameView::SelectFirstAreaWithQuests()
{
    for (s32 a = 1; a < s32(GAMEVIEW_AREAS); ++a)
    {
        if (AreaHasQuests(a))
        {
            mSelectedArea = a;
            TargetArea(a);
            mGliding = 1;
            mPendingArea = NO_AREA;
            return;
        }
    }
    mSelectedArea = 1;
}

// Also runs when nothing is loaded: delete and free accept null, and each pointer is cleared once
// its object is gone.
void CUIGameView::UnloadCampaign()
{
    FreeTerrain();
    delete mMapModel;
    mMapModel = nullptr;
    free(mVisitedMap);
    mVisitedMap = nullptr;
    // The lists hold pointers to the campaign's quests, so they are emptied before the campaign
    // goes. Setting the count to 0 drops the pointers without deleting a quest.
    mAreaQuests.mArrayCount = 0;
    mKnownQuests.mArrayCount = 0;
    mCampaignLoaded = 0;
    mLoadedCampaign = nullptr;
    if (gCampaign != nullptr)
    {
        gCampaign->Free();
        delete gCampaign;
        gCampaign = nullptr;
    }
}

// Starts from the defaults each time, so a key taken out of the file falls back to its default
// when the L key reads the limits again.
void CUIGameView::LoadLimits()
{
    std::copy(std::begin(GAMEVIEW_LIMIT_DEFAULTS), std::end(GAMEVIEW_LIMIT_DEFAULTS), mLimits);
    if (gCampaign == nullptr)
    {
        return;
    }
    char path[MAX_PATH];
    _snprintf(path, sizeof(path), GAMEVIEW_LIMITS_FILE, gCampaign->mFolder);
    CParserFile file(path, false, eParserOutsideFile);
    if (!file.mOpened)
    {
        return;
    }
    for (u32 i = 0; i < eLimitCount; ++i)
    {
        float value = mLimits[i];
        if (file.GetFloat(file.mGlobalChunk, GAMEVIEW_LIMIT_KEYS[i], &value))
        {
            // A limit that is not a number would make both comparisons in ClampBetween false, and
            // the camera would no longer be held on that side.
            if (std::isfinite(value))
            {
                mLimits[i] = value;
            }
            else
            {
                LogWarning("%s: %s is not a number; it stays %g", path, GAMEVIEW_LIMIT_KEYS[i],
                           double(mLimits[i]));
            }
        }
    }
    if (file.HasFault())
    {
        LogWarning("%s: %s; the limits it lacks stay at their defaults", path, file.mFault);
    }
}

// Only sets the target: the camera moves once the caller also sets mGliding. An area number out of
// range leaves the old target in place.
void CUIGameView::TargetArea(s32 area)
{
    if (gCampaign == nullptr || area < 0 || area >= s32(GAMEVIEW_AREAS))
    {
        return;
    }
    const TAreaPixel& centre = gCampaign->mAreaCentre[area];
    // Within the limits the camera is held to, or it could never come to rest there and a
    // reveal would wait at that area for ever.
    mTargetX = ClampBetween(float(centre.x), mLimits[eLimitLeft], mLimits[eLimitRight]);
    // The offset puts the target above the area's centre on the map, where rows count downwards.
    mTargetY = ClampBetween(float(centre.y) - GAMEVIEW_TARGET_OFFSET, mLimits[eLimitTop],
                            mLimits[eLimitBottom]);
}

// The tests stand in the order they protect each other: the pointers first, then the range, then
// the lookups that use the number. Area 0 never has quests here, as it stands for no area.
bool CUIGameView::AreaHasQuests(s32 area) const
{
    return gCampaign != nullptr && gCampaign->mQuestManager != nullptr && area > 0 &&
           area < s32(GAMEVIEW_AREAS) && gCampaign->AreaExists(u32(area)) &&
           gCampaign->mQuestManager->GetAreaFlags(area) != 0;
}

// Places the camera from mCameraX, mCameraY and mZoom, so it has to run again after any of them
// changes for the view matrix to follow.
void CUIGameView::PlaceCamera()
{
    // Eases the zoom with a cosine: 0 gives 0, 0.25 about 0.15, 0.5 gives 0.5 and 1 gives 1, so
    // the distance changes slowly near both ends. For any zoom t stays within 0..1.
    const float t = (1.0f - cosf(PI * mZoom)) / 2.0f;
    const float distance = GAMEVIEW_NEAR_DISTANCE * (1.0f - t) + GAMEVIEW_FAR_DISTANCE * t;
    D3DXVECTOR3 forward(0.0f, -GAMEVIEW_VIEW_DOWN, GAMEVIEW_VIEW_AHEAD);
    // Uses the same two constants as forward, exchanged and with one sign changed, which makes the
    // two vectors perpendicular.
    D3DXVECTOR3 up(0.0f, GAMEVIEW_VIEW_AHEAD, GAMEVIEW_VIEW_DOWN);
    D3DXVec3Normalize(&forward, &forward);
    D3DXVec3Normalize(&up, &up);
    const D3DXVECTOR3 look(mCameraX, 0.0f, -mCameraY);
    // Steps back from the looked-at point, taken at height 0, along the view direction; the
    // ground's own height there plays no part.
    mCamera.mPosition = look - forward * distance;
    mCamera.mDirection = forward;
    mCamera.mUp = up;
    mCamera.BuildViewMatrix();
}

// Makes the pending area the selected one and glides there without opening a quest text. The
// pending area is what CycleArea left behind as the old selection, or what ChooseArea stored when
// the selected area was chosen again.
void CUIGameView::SelectPendingArea()
{
    if (mPendingArea != NO_AREA)
    {
        TargetArea(mPendingArea);
        mSelectedArea = mPendingArea;
        mGliding = 1;
        mShowTextOnArrival = 0;
        SendAreaSelected();
    }
    mPendingArea = NO_AREA;
}

void CUIGameView::Update(bool active, bool ticked)
{
    // Messages are handled even while the view is inactive, and the clouds and waves below keep
    // moving then too.
    PollCampaignMessages();
    if (ticked)
    {
        UpdateClouds();
        mWaveTime += GAMEVIEW_WAVE_STEP;
    }
    if (!active || !HasCampaign())
    {
        // Below a modal screen the map is not pointed at; its last tooltip would stay over it.
        ClearTooltip();
        return;
    }
    // Scrolling waits for the end of a glide; otherwise the two would pull the camera in different
    // directions.
    if (!mGliding)
    {
        UpdateScrolling();
    }
    // During a reveal the keys, the pad commands and the pointer are ignored. The glide below
    // still runs, because it is what drives the reveal on.
    if (!mReveal)
    {
        if (TakeKeyPress(VK_PRIOR))
        {
            CycleArea(-1, false);
        }
        if (TakeKeyPress(VK_NEXT))
        {
            CycleArea(1, false);
        }
        if (TakeKeyPress('L'))
        {
            LoadLimits();
        }
        RunPadCommands();
        if (gMousePos != nullptr)
        {
            mPointerX = gMousePos->x;
            mPointerY = gMousePos->y;
        }
        UpdateTooltip();
    }
    // Comes last, so a target set by this frame's input is already approached in this frame.
    UpdateGlide(ticked);
}

// The screen edges, W A S D and a pad's left stick. While a pad is in use the pointer is not
// drawn, so the screen edges do not scroll.
void CUIGameView::UpdateScrolling()
{
    const bool pointer = gMousePos != nullptr && !gGamepad.IsAnyPadActive();
    // Without a usable pointer the middle of the screen stands in for it, which touches none of
    // the edges.
    const s32 mouseX = pointer ? gMousePos->x : gScreenWidth / 2;
    const s32 mouseY = pointer ? gMousePos->y : gScreenHeight / 2;
    float dx = 0.0f;
    float dy = 0.0f;
    if (mouseX < GAMEVIEW_SCROLL_BORDER || gKeys[int('A')].down)
    {
        // Assigned and not added: the pointer at the left edge together with A is no faster than
        // either, and with A and D both down the later test for D wins.
        dx = -GAMEVIEW_SCROLL_STEP;
    }
    if (mouseX >= gScreenWidth - GAMEVIEW_SCROLL_BORDER || gKeys[int('D')].down)
    {
        dx = GAMEVIEW_SCROLL_STEP;
    }
    if (mouseY < GAMEVIEW_SCROLL_BORDER || gKeys[int('W')].down)
    {
        dy = -GAMEVIEW_SCROLL_STEP;
    }
    if (mouseY >= gScreenHeight - GAMEVIEW_SCROLL_BORDER || gKeys[int('S')].down)
    {
        dy = GAMEVIEW_SCROLL_STEP;
    }
    if (gGamepad.IsAnyPadActive())
    {
        dx += gGamepad.mLeftStick[0] * GAMEVIEW_SCROLL_STEP;
        // The stick's upward direction is positive while map rows grow downwards, hence the minus.
        // The stick adds to the keys.
        dy -= gGamepad.mLeftStick[1] * GAMEVIEW_SCROLL_STEP;
    }
    const float elapsed = gUIManager != nullptr ? float(gUIManager->mFrameTime) : 0.0f;
    // Scaled by the frame's time, so the speed does not depend on the frame rate: a frame of twice
    // GAMEVIEW_FRAME_MS moves the camera twice the step.
    mCameraX += dx * elapsed / GAMEVIEW_FRAME_MS;
    mCameraY += dy * elapsed / GAMEVIEW_FRAME_MS;
    mCameraX = ClampBetween(mCameraX, mLimits[eLimitLeft], mLimits[eLimitRight]);
    mCameraY = ClampBetween(mCameraY, mLimits[eLimitTop], mLimits[eLimitBottom]);
}

// The pad on the bare map (no screen above it takes the pad's navigation): the shoulders step
// through the areas with quests like Page Up and Page Down, and A chooses the selected area as a
// click on it does.
void CUIGameView::RunPadCommands()
{
    if (!gGamepad.IsAnyPadActive() || (gUIManager != nullptr && gUIManager->mNavigationOn))
    {
        return;
    }
    if (gGamepad.ButtonPressed(egpLeftShoulder))
    {
        CycleArea(-1, false);
    }
    if (gGamepad.ButtonPressed(egpRightShoulder))
    {
        CycleArea(1, false);
    }
    // Both sides may step through the areas with the shoulders, but choosing one is kept to side
    // 0, as in OnMouse.
    if (gGamepad.ButtonPressed(egpButtonA) && IsLocalSide0())
    {
        ChooseArea(mSelectedArea);
    }
}

// Selects an area that has quests, glides to it and asks for its quest text on arrival. Area 0 or
// an area without quests changes nothing.
void CUIGameView::ChooseArea(s32 area)
{
    if (area == 0 || !AreaHasQuests(area))
    {
        return;
    }
    TargetArea(area);
    // Must compare before the next line overwrites the selection. With area 4 selected, choosing 7
    // leaves nothing pending; choosing 7 once more makes 7 pending.
    mPendingArea = area == mSelectedArea ? area : NO_AREA;
    mSelectedArea = area;
    mGliding = 1;
    mShowTextOnArrival = 1;
    SendAreaSelected();
}

void CUIGameView::ClearTooltip()
{
    mTooltip.Clear();
    SetString(mTooltip, 0);
}

// Builds the text anew at each call: the area's description, then one line for each available
// quest. It needs gCampaign, which Update has checked through HasCampaign.
void CUIGameView::UpdateTooltip()
{
    const s32 area = gCampaign->GetAreaAt(mHoveredX, mHoveredY);
    if (area == 0 || !gCampaign->AreaExists(u32(area)) ||
        (gUIManager != nullptr && CoveredByScreenAbove(this, mPointerX, mPointerY)))
    {
        ClearTooltip();
        return;
    }
    mTooltip.Clear();
    char tag[TOOLTIP_LINE_SIZE];
    _snprintf(tag, sizeof(tag), AREA_DESCRIPTION_FORMAT, area);
    if (gStringStore != nullptr)
    {
        mTooltip.Set(SkipColourCode(gStringStore->GetString(tag)));
    }
    KernelArray<CQuest*> quests(0, 32);
    if (gCampaign->mQuestManager != nullptr)
    {
        gCampaign->mQuestManager->GetAvailableQuests(area, &quests);
    }
    for (u32 i = 0; i < quests.NumElements(); ++i)
    {
        mTooltip.Append(u"\n");
        if (gStringStore != nullptr)
        {
            mTooltip.Append(gStringStore->GetString(quests[i]->mTextId));
        }
    }
    SetString(mTooltip, 0);
}

// Moves the camera in a straight line towards the target by the distance that the frame's time
// allows, and reports when the target is within one step.
void CUIGameView::UpdateGlide(bool ticked)
{
    const float elapsed = gUIManager != nullptr ? float(gUIManager->mFrameTime) : 0.0f;
    const float step = elapsed * GAMEVIEW_GLIDE_SPEED;
    float dx = mTargetX - mCameraX;
    float dy = mTargetY - mCameraY;
    const float length = sqrtf(dx * dx + dy * dy);
    // A camera already on its target has no direction, and dividing by its length would give
    // values that are not numbers.
    if (length != 0.0f)
    {
        dx /= length;
        dy /= length;
    }
    // A step longer than the rest of the way would overshoot, so the camera is put on the target
    // instead. With no frame time the step is 0 and nothing counts as an arrival.
    if (step > length)
    {
        // Without a glide the camera stays where the player scrolled it, even close to the old
        // target. The arrival is still reported, since a reveal starts with mGliding at 0.
        if (mGliding)
        {
            mCameraX = mTargetX;
            mCameraY = mTargetY;
        }
        ArriveAtTarget(ticked);
    }
    else if (mGliding)
    {
        // The direction has length 1 by now: a target 30 right and 40 down gives (0.6, 0.8), and a
        // step of 10 moves the camera by 6 and 8.
        mCameraX += dx * step;
        mCameraY += dy * step;
    }
}

// Acts on ticks only, so the reveal's countdown counts ticks and not frames. A glide that ends
// between ticks stays marked as gliding until the next one.
void CUIGameView::ArriveAtTarget(bool ticked)
{
    if (!ticked)
    {
        return;
    }
    // A reveal takes over each arrival, so no quest text opens while it runs.
    if (mReveal)
    {
        StepReveal();
        return;
    }
    if (!mGliding)
    {
        return;
    }
    // Cleared so that one glide is handled once; with it at 0 the next call returns above.
    mGliding = 0;
    if (gCampaign->mQuestManager != nullptr)
    {
        gCampaign->mQuestManager->GetAvailableQuests(mSelectedArea, &mAreaQuests);
    }
    if (mAreaQuests.NumElements() > 0 && mShowTextOnArrival)
    {
        ShowQuestText(mAreaQuests[0]);
    }
}

// Waits out the countdown at each area, then takes the next one off the order. When the order is
// empty the reveal is over.
void CUIGameView::StepReveal()
{
    if (mRevealCountdown != 0)
    {
        --mRevealCountdown;
        return;
    }
    CycleArea(1, true);
    if (mSelectedArea >= 0 && mSelectedArea < s32(GAMEVIEW_AREAS))
    {
        mRevealed[mSelectedArea] = 1;
    }
    mRevealCountdown = gTweaks[eTweakNewQuestDelay];
    if (mAreaOrderCount == 0)
    {
        mReveal = 0;
        // Without a reset, so mNewQuest and mRevealed keep their marks. The quests shown are known
        // by now, so unless more have come up this lists all areas with quests, ready for cycling.
        BuildAreaOrder(false);
    }
}

// A click is a press and a release: the press takes the mouse and the focus, the release gives
// both back and chooses the area under the pointer.
bool CUIGameView::OnMouse(UINT message, s32 x, s32 y, WPARAM wParam, LPARAM)
{
    if (!IsEnabled() || !IsVisible())
    {
        return false;
    }
    switch (message)
    {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (!HitTest(x, y))
        {
            return false;
        }
        mPressed = 1;
        if (gUIManager != nullptr)
        {
            // With the mouse captured, the release arrives even when it happens outside the
            // window, so mPressed cannot stay set.
            SetCapture(gUIManager->mWindow);
            if (gUIManager->mFocus != this)
            {
                gUIManager->SetFocus(this);
            }
        }
        return true;
    case WM_LBUTTONUP:
    {
        if (!mPressed)
        {
            return false;
        }
        // The press is undone before the tests below can return, so a release during a reveal or
        // on the other side still frees the mouse.
        mPressed = 0;
        ReleaseCapture();
        if (gUIManager != nullptr)
        {
            gUIManager->ReleaseFocus();
        }
        if (!IsLocalSide0() || mReveal || !HasCampaign())
        {
            return true;
        }
        if (HitTest(x, y))
        {
            TUIEvent event{mId, 0, 0};
            SendEvent(this, &event);
        }
        // Uses the hovered map pixel and not x and y, as only the pick on the terrain knows which
        // area lies there.
        ChooseArea(gCampaign->GetAreaAt(mHoveredX, mHoveredY));
        return true;
    }
    case WM_MOUSEWHEEL:
        // The high word is signed: a notch towards the user arrives as 65416 and means -120, which
        // raises the zoom value and moves the camera away. The message is then left for others to
        // handle.
        mZoom -= float(static_cast<short>(HIWORD(wParam))) * GAMEVIEW_WHEEL_ZOOM;
        return false;
    default:
        return false;
    }
}

void CUIGameView::OnShow(s32)
{
    mShowTextOnArrival = 0;
    mBattleStarting = 0;
    if (gUIManager != nullptr && gUIManager->mScene != nullptr)
    {
        gUIManager->mScene->mClearColour = UI_CLEAR_COLOUR;
    }
    // Done before the test for a UI manager, so the order is rebuilt at every showing. Quests that
    // came up since the last build start a reveal here.
    BuildAreaOrder(true);
    const bool skirmish = FrontEnd() != nullptr && (FrontEnd()->mSkirmish || IsTwoPlayer());
    if (gUIManager == nullptr)
    {
        return;
    }
    for (const char* name : HIDDEN_IN_SKIRMISH)
    {
        if (CUIObject* control = gUIManager->FindObject(name))
        {
            control->SetVisible(!skirmish, true);
        }
    }
    if (IsTwoPlayer())
    {
        gUIManager->ShowScreen(CHAT_LIST_NAME);
        gUIManager->SetChatInput(false);
        gUIManager->mChatMode = CHAT_ENTER_OPENS;
        CUIObject* list = gUIManager->FindObject(CHAT_LIST_NAME);
        if (list != nullptr && list->mType == eUITypeListBox)
        {
            // A chat log: long lines wrap, the newest at the bottom.
            static_cast<CUIListBox*>(list)->mWrapMode = 1;
        }
    }
}

// Puts the areas nearest to the selected one first. The sort is stable, so areas at equal distance
// keep the order of their numbers.
void CUIGameView::SortAreaOrder()
{
    // The clamp keeps the index within the table even if the selection is out of range.
    const TAreaPixel& from = gCampaign->mAreaCentre[std::clamp(mSelectedArea, 0, 255)];
    auto distance = [&from](s32 area)
    {
        const TAreaPixel& centre = gCampaign->mAreaCentre[area];
        const s64 dx = centre.x - from.x;
        const s64 dy = centre.y - from.y;
        // Squared distances sort the same as true ones and need no root: an offset of 30 and 40
        // gives 2500. The 64-bit offsets keep the squares from overflowing.
        return dx * dx + dy * dy;
    };
    std::stable_sort(mAreaOrder, mAreaOrder + mAreaOrderCount,
                     [&distance](s32 a, s32 b) { return distance(a) < distance(b); });
}

// Lists the areas with quests not known at the last build and starts a reveal of them; if there
// are none, it lists all areas with quests for cycling. With reset the marks of new and revealed
// areas are cleared first.
void CUIGameView::BuildAreaOrder(bool reset)
{
    mAreaOrderCount = 0;
    if (reset)
    {
        memset(mNewQuest, 0, sizeof(mNewQuest));
        memset(mRevealed, 0, sizeof(mRevealed));
    }
    if (gCampaign == nullptr || gCampaign->mQuestManager == nullptr)
    {
        return;
    }
    CQuestManager* quests = gCampaign->mQuestManager;
    KernelArray<CQuest*> available(0, 32);
    // An empty list means there is nothing to compare with, as after loading a campaign. Without
    // this test each area with quests would count as new at the first showing.
    if (mKnownQuests.NumElements() > 0)
    {
        for (s32 a = 1; a < s32(GAMEVIEW_AREAS); ++a)
        {
            if (!gCampaign->AreaExists(u32(a)))
            {
                continue;
            }
            quests->GetAvailableQuests(a, &available);
            for (u32 i = 0; i < available.NumElements(); ++i)
            {
                bool known = false;
                for (u32 k = 0; k < mKnownQuests.NumElements() && !known; ++k)
                {
                    known = mKnownQuests[k] == available[i];
                }
                if (!known)
                {
                    mNewQuest[a] = 1;
                    mAreaOrder[mAreaOrderCount++] = a;
                    // One unknown quest is enough; going on could enter the same area twice.
                    break;
                }
            }
        }
        SortAreaOrder();
    }
    if (mAreaOrderCount == 0)
    {
        for (s32 a = 1; a < s32(GAMEVIEW_AREAS); ++a)
        {
            if (AreaHasQuests(a))
            {
                mAreaOrder[mAreaOrderCount++] = a;
            }
        }
        SortAreaOrder();
    }
    else
    {
        // The reveal ends back at the area selected now: it stands last.
        mAreaOrder[mAreaOrderCount++] = mSelectedArea;
        mReveal = 1;
        mRevealCountdown = gTweaks[eTweakNewQuestDelay];
        mGliding = 0;
    }
    // Refilled only after the comparison above, which needs the old list. What is available now is
    // no longer new at the next build.
    mKnownQuests.mArrayCount = 0;
    for (s32 a = 1; a < s32(GAMEVIEW_AREAS); ++a)
    {
        if (!gCampaign->AreaExists(u32(a)))
        {
            continue;
        }
        quests->GetAvailableQuests(a, &available);
        for (u32 i = 0; i < available.NumElements(); ++i)
        {
            mKnownQuests.Add(available[i]);
        }
    }
}

// Steps through mAreaOrder and wraps at both ends: in 3, 7, 9 a step of 1 from 9 leads to 3, and a
// step of -1 from 3 leads to 9. With consume the area reached is also taken out of the order.
void CUIGameView::CycleArea(s32 step, bool consume)
{
    if (mAreaOrderCount == 0)
    {
        return;
    }
    s32 position = -1;
    for (u32 i = 0; i < mAreaOrderCount && position < 0; ++i)
    {
        if (mAreaOrder[i] == mSelectedArea)
        {
            position = s32(i);
        }
    }
    // The selection may be missing, for example after a reveal has consumed it. The first entry is
    // then taken as it is, without adding the step, or an area would be skipped.
    if (position < 0)
    {
        position = 0;
    }
    else
    {
        position += step;
        if (position >= s32(mAreaOrderCount))
        {
            position = 0;
        }
        else if (position < 0)
        {
            position = s32(mAreaOrderCount) - 1;
        }
    }
    // Keeps the area being left, so that SelectPendingArea can go back to it.
    mPendingArea = mSelectedArea;
    mSelectedArea = mAreaOrder[position];
    if (consume)
    {
        // Moves the later entries one place forward over the one taken: 4, 8, 2 without position 0
        // becomes 8, 2. std::copy allows this overlap because it copies towards the front. The
        // area was read from the order before this.
        std::copy(mAreaOrder + position + 1, mAreaOrder + mAreaOrderCount, mAreaOrder + position);
        --mAreaOrderCount;
    }
    TargetArea(mSelectedArea);
    mGliding = 1;
    mShowTextOnArrival = 0;
    SendAreaSelected();
}
