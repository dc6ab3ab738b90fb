// CUIGameView: the "GAMEVIEW" control, the 3D campaign map. While a campaign is loaded it owns
// the campaign's map data (gCampaign) and shows its areas with markers for their quests; the
// player moves the camera (screen edges, W A S D, the wheel for the zoom), points at areas (the
// tooltip lists the area's description and quests), clicks an area with quests (the camera
// glides there and the first quest's text opens in the quest panel), steps through the areas
// with quests (Page Up, Page Down), and after quests have changed the camera visits every area
// that offers a new quest (the reveal).
//
// Map positions are pixels of the campaign's area image (x right, y down); map point (x, y) is
// the world point (x, ground height, -y).
//
// The control's state, input, update and camera are campaign_map_view.cpp; the terrain mesh,
// ground heights and picking campaign_map_terrain.cpp; the drawing campaign_map_render.cpp; the
// quest panel quest_panel.cpp and the two-player campaign messages campaign_sync.cpp.
//
// What the view needs of the game object (the selected quest, the pending transition, the
// shared random value, the skirmish set-up, completing a quest) it reaches through
// gCampaignMapGameHooks, which the game object installs; a hook left null does nothing.
#pragma once

#include "campaign/campaign.h"
#include "engine/camera.h"
#include "kernel/kernel_array.h"
#include "kernel/types.h"
#include "ui/ui_object.h"

class CQuest;
class CVTexture;
class CVMesh;
class GrannyMesh;
class IDirect3DVertexBuffer9;
struct TUIControlSetup;

constexpr float GAMEVIEW_FIELD_OF_VIEW = 11.0f;
constexpr float GAMEVIEW_NEAR = 20.0f;
constexpr float GAMEVIEW_FAR = 8192.0f;
constexpr float GAMEVIEW_START_ZOOM = 0.47f;
constexpr u32 GAMEVIEW_BLACK = 0xFF000000u;
// The dynamic buffer of the boundary ribbon and the clouds: vertices of 24 bytes, and the
// triangles a draw takes.
constexpr u32 GAMEVIEW_VERTEX_COUNT = 49176;
constexpr u32 GAMEVIEW_VERTEX_SIZE = 24;
constexpr u32 GAMEVIEW_TRIANGLES_PER_DRAW = 8196;
constexpr u32 GAMEVIEW_MARKER_COUNT = 6;
constexpr u32 GAMEVIEW_MAX_CLOUDS = 64;
constexpr u32 GAMEVIEW_AREAS = 256;
constexpr u32 GAMEVIEW_MESSAGE_BUFFER_SIZE = 512;
constexpr float GAMEVIEW_WAVE_STEP = 2.0f;
// Scrolling: map units per 33 ms, and the screen border that scrolls.
constexpr float GAMEVIEW_SCROLL_STEP = 4.0f;
constexpr s32 GAMEVIEW_SCROLL_BORDER = 15;
constexpr float GAMEVIEW_FRAME_MS = 33.0f;
// The glide: map units a millisecond.
constexpr float GAMEVIEW_GLIDE_SPEED = 4.0f * 0.03f;
// Selecting an area looks at a point this far above (north of) its centre.
constexpr float GAMEVIEW_TARGET_OFFSET = 10.0f;
// The wheel's zoom per unit of wheel delta.
constexpr float GAMEVIEW_WHEEL_ZOOM = 0.0002f;
// The camera's distance from its point at the nearest and the farthest zoom.
constexpr float GAMEVIEW_NEAR_DISTANCE = 200.0f;
constexpr float GAMEVIEW_FAR_DISTANCE = 500.0f;
// The camera looks along (0, -0.351592, 0.648408) with up (0, 0.648408, 0.351592).
constexpr float GAMEVIEW_VIEW_DOWN = 0.351592f;
constexpr float GAMEVIEW_VIEW_AHEAD = 0.648408f;
// A heights image value times this is the world height of the ground without a map model.
constexpr float GAMEVIEW_HEIGHT_SCALE = 0.2f;

constexpr const char* GAMEVIEW_LIMITS_FILE = "%s\\limits.txt";
constexpr const char* GAMEVIEW_HEIGHT_CACHE = "%s\\heights.dat";
constexpr const char* GAMEVIEW_MAP_TEXTURE = "%s\\map.tga";
constexpr const char* GAMEVIEW_CLOUDS_TEXTURE = "%s\\clouds.tga";
constexpr const char* GAMEVIEW_MARKER_TEXTURES = "DATA\\UI\\TEXTURES";
constexpr const char* AREA_DESCRIPTION_FORMAT = "IDS_AREADESC%d";
// The marker meshes, in the order of eGameViewMarker.
constexpr const char* GAMEVIEW_MARKER_FILES[GAMEVIEW_MARKER_COUNT] = {
    "DATA\\UI\\3D\\NewInfo.gr2",
    "DATA\\UI\\3D\\QuestInfo.gr2",
    "DATA\\UI\\3D\\QuestBattle.gr2",
    "DATA\\UI\\3D\\NewBattle.gr2",
    "DATA\\UI\\3D\\sunbeam_vertexalpha.gr2",
    "DATA\\UI\\3D\\territory_glow.gr2"};

enum eGameViewMarker : u32
{
    eMarkerNewInfo,
    eMarkerQuestInfo,
    eMarkerQuestBattle,
    eMarkerNewBattle,
    eMarkerSunbeam,
    eMarkerTerritoryGlow,
};

// The limits of limits.txt, in file order.
enum eGameViewLimit : u32
{
    eLimitLeft,
    eLimitRight,
    eLimitTop,
    eLimitBottom,
    eLimitZoomMin,
    eLimitZoomMax,
    eLimitCount
};
constexpr const char* GAMEVIEW_LIMIT_KEYS[eLimitCount] = {"LEFT",   "RIGHT",   "TOP",
                                                          "BOTTOM", "ZOOMMIN", "ZOOMMAX"};
constexpr float GAMEVIEW_LIMIT_DEFAULTS[eLimitCount] = {0.0f, 100.0f, 0.0f, 76.0f, 0.0f, 1.0f};

// One drifting cloud.
struct TCampaignCloud
{
    float x;        // map units
    float height;   // world height
    float y;        // map units; world z = -y
    float halfSize; // map units
    float speed;    // map units a UI tick
    s32 kind;       // 0 to 6: its cell of the cloud atlas
};

// What the view asks of the game object.
struct TCampaignMapGameHooks
{
    // The quest the panel shows becomes the selected quest, with no battle chosen yet.
    void (*selectQuest)(CQuest* quest);
    CQuest* (*selectedQuest)();
    void (*setTransition)(s32 transition);
    u32 (*sharedRandom)();
    void (*setSharedRandom)(u32 value);
    // The skirmish choices and the go button for the selected quest.
    void (*showSkirmishScenario)();
    void (*completeSelectedQuest)();
    // The screens' common confirmation of leaving for the main menu.
    void (*quitConfirm)(bool ok);
};
extern TCampaignMapGameHooks gCampaignMapGameHooks;

class CUIGameView : public CUIObject
{
public:
    explicit CUIGameView(u32 id);
    ~CUIGameView() override;

    void Update(bool active, bool ticked) override;
    void Render(s32 unused) override;
    void OnShow(s32 unused) override;
    bool OnMouse(UINT message, s32 x, s32 y, WPARAM wParam, LPARAM lParam) override;
    bool IsSelectable() override { return true; }

    static CUIObject* FromFile(TUIControlSetup& setup);

    // The campaign's map (campaign_map_view.cpp). LoadCampaign is false, with nothing loaded,
    // for a campaign the campaign object refuses (the reason is logged and, with a buffer, kept
    // there).
    bool LoadCampaign(const char* name, char* problem = nullptr, u32 problemSize = 0);
    // A campaign is loaded into the view (gCampaign may also be one the view has not loaded).
    bool HasCampaign() const
    {
        return mCampaignLoaded != 0 && gCampaign == mLoadedCampaign && gCampaign != nullptr &&
               gCampaign->mWidth == mMapWidth && gCampaign->mHeight == mMapHeight;
    }
    void UnloadCampaign();
    void LoadLimits();
    void PlaceCamera();
    void SelectPendingArea();
    void CycleArea(s32 step, bool consume);
    // The area is chosen as a click on it chooses it: the camera glides there and its first
    // quest's text opens; chosen again while selected, it is the area to come back to.
    void ChooseArea(s32 area);
    void BuildAreaOrder(bool reset);
    // The camera glides to the area (its centre, less the target offset).
    void TargetArea(s32 area);
    bool AreaHasQuests(s32 area) const;
    bool IsRevealing() const { return mReveal != 0; }

    // Terrain and picking (campaign_map_terrain.cpp).
    void BuildTerrain(bool rebuildHeights);
    float GetGroundHeight(float x, float z) const;
    void PickGround(s32 pointerX, s32 pointerY);
    void SnapHoveredPixel();

    // Drawing (campaign_map_render.cpp).
    void DrawSelectedBoundary();
    // The boundary of the selected area as a closed walk of pixels, start pixel first and last;
    // empty for an area without a boundary (one of a single pixel).
    void TraceBoundary(s32 area, KernelArray<TAreaPixel>* points);
    bool NextBoundaryPixel(s32 area, s32 x, s32 y, s32 startX, s32 startY, s32* nextX,
                           s32* nextY) const;
    void DrawMarkers();
    void CreateClouds();
    void UpdateClouds();
    void DrawClouds();

    // The quest panel (quest_panel.cpp).
    void ShowQuestText(CQuest* quest);
    bool HandleQuestEvent(TUIEvent* event, CUIObject* source);
    void PlayQuestMovie();
    void EndQuestMovie();
    // Go on a quest without a battle: the quest is done and the panel closes.
    void CompleteQuestWithoutBattle();
    // "QUESTTEXTGO": the movie and the quest, or in a two-player game the readiness.
    void GoPressed();

    // The two-player campaign messages (campaign_sync.cpp).
    void PollCampaignMessages();
    // Checks and carries out a campaign message from the peer; false, with the reason, for a
    // protocol error.
    bool HandleCampaignMessage(const u8* data, s32 size, char* problem, u32 problemSize);
    void SendAreaSelected();
    void ForwardQuestEvent(TUIEvent* event, CUIObject* source, bool anyPlayer);

    float mCameraX;
    float mCameraY;
    CVCamera mCamera;
    float mZoom;
    u8* mVertexWrite;
    IDirect3DVertexBuffer9* mVertexBuffer; // owned, registered for a device reset
    s32 mHoveredX;
    s32 mHoveredY;
    s32 mPointerX;
    s32 mPointerY;
    s32 mMapWidth;
    s32 mMapHeight;
    CVTexture* mMapTexture; // from the texture cache
    u8* mVisitedMap;        // owned, mMapWidth * mMapHeight
    GrannyMesh* mMapModel;  // owned, or null
    CVMesh* mTerrain;       // owned
    s32 mSelectedArea;
    KernelArray<CQuest*> mAreaQuests;
    KernelArray<CQuest*> mKnownQuests;
    float mTargetX;
    float mTargetY;
    u8 mGliding;
    u8 mPressed;
    u8 mShowTextOnArrival;
    u8 mReveal;
    u8 mPeerReplay;
    s32 mPendingArea;
    GrannyMesh* mMarkers[GAMEVIEW_MARKER_COUNT]; // owned, or null when a file is missing
    float mAreaGroundHeight[GAMEVIEW_AREAS];
    TCampaignCloud mClouds[GAMEVIEW_MAX_CLOUDS];
    u32 mCloudCount;
    CVTexture* mCloudsTexture; // from the texture cache
    float mWaveTime;
    s32 mAreaOrder[GAMEVIEW_AREAS];
    u32 mAreaOrderCount;
    s32 mRevealCountdown;
    u8 mNewQuest[GAMEVIEW_AREAS];
    u8 mRevealed[GAMEVIEW_AREAS];
    u8 mMessageBuffer[GAMEVIEW_MESSAGE_BUFFER_SIZE];
    float mLimits[eLimitCount];
    u8 mBattleStarting;
    u8 mCampaignLoaded;
    const CCampaign* mLoadedCampaign; // the one LoadCampaign made
    // The colour the map is drawn over, which shows beyond its edges.
    u32 mEdgeColour = GAMEVIEW_BLACK;
    // The projection of the last render, which picking reads.
    D3DXMATRIX mProjection;
    // The tooltip the update built this frame (the area under the pointer and its quests).
    CWideString mTooltip;

private:
    void CreateResources();
    void UpdateScrolling();
    void RunPadCommands();
    void UpdateTooltip();
    void ClearTooltip();
    void UpdateGlide(bool ticked);
    void ArriveAtTarget(bool ticked);
    void StepReveal();
    void SelectFirstAreaWithQuests();
    void SortAreaOrder();
    void BuildFlatTerrain();
    void BuildModelTerrain(bool rebuildHeights);
    void ReadHeightCache();
    void WriteHeightCache();
    void FlushBoundary(u32 triangles);
    void FreeTerrain();
};

// The first GAMEVIEW control among the loaded screens, or null.
CUIGameView* FindGameView();
// Makes the type "GAMEVIEW" known to the UI file reader.
void RegisterGameViewMaker();
// The quest panel's screen handler "QUESTHANDLER": the GAMEVIEW's HandleQuestEvent with the
// event's source control; false when either is missing.
bool QuestHandler(TUIEvent* event);
