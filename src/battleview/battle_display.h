// CBattleDisplay: the battle screen. One UI object named "BATTLEDISPLAY", made once by the game
// object and kept for the whole run (gBattleDisplay), owns everything a battle shows: the battle
// map, the combat object, the camera, the squad slots, the scenery layers, the HUD's controls and
// the per-battle effects. A battle is loaded into it in two calls (LoadBattle, then InitBattle
// polled until both armies are present), runs and is drawn through the two per-frame virtual
// operations (Update once a frame, Render once a frame), and is unloaded when the screen is
// hidden. Between two battles the object keeps its textures, marker meshes, camera, templates,
// float-text pool and camera path; everything that UnloadBattle frees is per battle.
//
// The model never includes the view: the view reaches the battle model only through its
// interface (CCombat, CBattleSquad, CBattleMap) and the hooks it installs. The view's slot of a
// squad (SBattleDisplaySlot) extends the model's slot, so the order tiles, which name their
// occupant by slot, lead back to the view's record.
//
// Areas of the display live in files of their own, all declaring their operations here:
//   battle_display.cpp         construction, destruction, hide and unload, small shared helpers
//   battle_display_load.cpp    LoadBattle, InitBattle, the loading bar, the environment cube
//   battle_display_update.cpp  the per-frame update: keys, model ticks, events, sound
//   battle_display_render.cpp  the frame render's passes in their order, far-zoom squad icons,
//                              the deploy message and the debug texts
//   battle_display_slots.cpp   squad slots, deployment, phases
//   battle_display_orders.cpp  mouse selection and orders
// and the camera, world pass, HUD, markers, cards, results, replays and tools in theirs.
//
// Units: battle-world x = square x x 32, z = -(square y x 32), y up; order tile (x, y) covers
// squares 64 + 8x to 72 + 8x across and likewise down.
#pragma once

#include "battle/battle_mp_view.h"
#include "battle/battle_squad_slot.h"
#include "battle/squad_order.h"
#include "battle/tile_point.h"
#include "campaign/scenario.h"
#include "gamedata/army.h"
#include "kernel/kernel_array.h"
#include "kernel/types.h"
#include "kernel/wide_string.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win32/win32_types.h"
#include "scenery/billboard_list.h"
#include "ui/ui_object.h"

#include <vector>

class CBattleMP;
class CBattleSquad;
class CCameraPath;
struct SCameraNode;
class CCombat;
class CDamageMarks;
class CFloatText;
class CGrassFX;
class CMissile;
class CParticleManager;
class CRain;
class CBattleScriptHandler;
class CScript;
class CSmokeSprites;
class CUnit;
class CVCamera;
class CVDevice;
class CVFrame;
class CVMesh;
class CVFxPointVisitor;
class CVSquad;
class CUIButton;
class CVTexture;
class GrannyMesh;
struct SBattleCommand;
struct TCardDef;
class IDirect3DCubeTexture9;
class IDirect3DSurface9;
class IDirect3DVertexBuffer9;
struct TScriptVariable;
struct TTreeList;
struct TUITextImage;

constexpr u32 BATTLE_DISPLAY_ID = 32768;
constexpr const char* BATTLE_DISPLAY_NAME = "BATTLEDISPLAY";
constexpr u32 DISPLAY_SIDES = 2;
constexpr u32 DISPLAY_SLOTS = 20; // a side's squad slots, one per army squad
constexpr u32 LOD_LEVELS = 4;
constexpr u32 LOD_DISTANCES = 3;
constexpr u32 CAMERA_KEY_VALUES = 8;
constexpr u32 DISPLAY_CARD_SLOTS = 8;
constexpr u32 BATTLE_PARTICLE_MANAGERS = 3;
constexpr u32 SCENARIO_NAME_MAX = 51;
constexpr u32 START_PATH_SIZE = 260;
constexpr u32 POST_BATTLE_TAG_SIZE = 64;
// Room for why a battle load was refused: the scenario path and the reader's reason.
constexpr u32 BATTLE_PROBLEM_SIZE = START_PATH_SIZE + SCENARIO_PROBLEM_SIZE + 32;
constexpr u32 ROUTE_TEXTURE_KINDS = 3;
constexpr u32 ROUTE_TEXTURE_STEPS = 6;
constexpr u32 TILE_TEXTURE_KINDS = 3; // normal, shaken, routed
constexpr u32 NO_RESULT = 0xff;
constexpr s32 NO_SELECTION = -1;
constexpr s32 NO_REPLAY = -1;
constexpr s32 NO_RESULTS = -1;
constexpr s32 NO_CARD = -1;
// The results screen's figures: kills, casualties and the squads ordered, shaken and routed.
constexpr u32 RESULT_SQUAD_STATES = 3;
constexpr u32 RESULT_FIGURES = 5;
constexpr u32 MAX_MARKERS = 64;
constexpr u32 MAX_MARKER_MESHES = 32;
constexpr u32 MARKER_MESH_NAME_SIZE = 32;
// A marker's flags: it loops; it shows a played card (side in bit 7, slot from bit 8); it
// animates, and runs its effect, also while the battle stands; a battle script placed it.
constexpr u32 MARKER_LOOP = 0x1;
constexpr u32 MARKER_CARD = 0x10;
constexpr u32 MARKER_ALWAYS = 0x20;
constexpr u32 MARKER_CARD_SIDE_SHIFT = 7;
constexpr u32 MARKER_CARD_SLOT_SHIFT = 8;
constexpr u32 MARKER_SCRIPT = 0xf0u << 8;
// A tile marker stands on its tile's centre, in squares from the tile's first square.
constexpr s32 MARKER_TILE_CENTRE = 68;

// The display's phases.
enum eBattlePhase : u32
{
    eBattlePhaseDeploy = 0,
    eBattlePhaseRunning = 1,
    eBattlePhasePaused = 2,
};

// The map editor's modes.
enum eEditorMode : u32
{
    eEditorOff = 0,
    eEditorGrass = 1,
    eEditorTrees = 2,
    eEditorPassability = 3,
};

// The three particle managers of a battle.
enum eBattleParticles : u32
{
    eParticlesModelTime = 0, // "BATTLE.FXF", advanced per model tick
    eParticlesUITime = 1,    // "BATTLE.FXF", advanced per UI tick
    eParticlesSquad = 2,     // "SQUAD.FXF", per model tick
};

// The feedback and card meshes of "DATA\UI\3D\BATTLE", in the order they are loaded.
enum eMarkerMesh : u32
{
    eMarkerFlanked,
    eMarkerArrowRange,
    eMarkerDestroyed,
    eMarkerShaken,
    eMarkerRouted,
    eMarkerRoutedOffMap,
    eMarkerCardEffect,
    eMarkerAggressive,
    eMarkerDefensive,
    eMarkerMeshCount
};

// The record the game object fills (zeroed first) and hands to the battle load, which copies it
// whole.
struct SBattleStartInfo
{
    char mScenarioPath[START_PATH_SIZE];        // "%s\scenarios\%s.WSS"
    char mPostBattleText[POST_BATTLE_TAG_SIZE]; // "%s_POST%d", or empty
    u32 mSide;                                  // 1 for a two-player guest, else 0
};

// The display's slot of one squad: the model's slot (the squad, its army index, side, in-use,
// fixed and commandable flags: mPlacedByScenario is the slot's fixed flag, mScenarioCommand
// whether the player may command it) and what the view keeps about the squad.
struct SBattleDisplaySlot : SBattleSquadSlot
{
    CVSquad* mRender[LOD_LEVELS]; // one render squad per level of detail, null when missing
    float mPosition[2];           // the banner's ground position, squares
    CVTexture* mIcon;             // "DATA\UI\TEXTURES\ICONS\%s.TGA" of the template's icon
    u32 mIndex;                   // slot index within the side
    s32 mBannerMan;               // man carrying the banner, -1 none yet
    STilePoint mTile;             // tile it stands on or wants; (-1, -1) while pushed aside
    STilePoint mPendingTile;      // where a pushed-aside squad returns
    u32 mFlankedTicks;
    u8 mNewSelection;            // selected afresh on the map: its next order replaces its route
    u8 mPending;                 // pushed aside by a drag, mPendingTile valid
    CVFxPointVisitor* mFxPoints; // one visitor per man
    u32 mFxPointCount;
    CVTexture* mBannerTexture;
    CVTexture* mBannerTextureW; // shown while shaken or routed

    bool IsFixed() const { return mPlacedByScenario; }
    bool CanControl() const { return mScenarioCommand; }
    // Frees the per-man visitors and the render squads and clears the in-use flag.
    void Release();

    static SBattleDisplaySlot* FromModel(SBattleSquadSlot* slot)
    {
        return static_cast<SBattleDisplaySlot*>(slot);
    }
};

// A reward the battle script gave one squad: a skill (kind -1) or a weapon (0), shield (1) or
// upgrade (2) group, paid to the own side's army squad of that index when the battle is won.
struct SSquadReward
{
    u32 mArmyIndex;
    s32 mKind;
    u32 mValue;
};
constexpr s32 SQUAD_REWARD_SKILL = -1;

// One of a side's eight card slots in battle.
struct SCardSlot
{
    const TCardDef* card; // the deck's card, null for an empty deck slot
    CScript* script;      // the running card script, owned; null when none runs
    CUIButton* button;    // the own side's "CARDSLOT%d", owned by the UI tree
    CVTexture* texture;   // the card's picture
    u8 played;
    u8 playable;
};

// A marker mesh a battle script named, loaded on first use.
struct SBattleMarkerMesh
{
    GrannyMesh* mesh; // owned
    char name[MARKER_MESH_NAME_SIZE];
};

// An animated mesh shown on an order tile or above a squad.
struct SBattleMarker
{
    CBattleSquad* squad; // the squad it rides on, null for a tile marker
    GrannyMesh* mesh;    // not owned
    float time;          // animation time, seconds
    s32 tileX;
    s32 tileY;
    float worldX; // ground position in squares, the tile's centre
    float worldY;
    u32 flags;                  // MARKER_*
    s32 effect;                 // running particle effect, -1 none
    CVFxPointVisitor* fxPoints; // owned; the FX points of the mesh for the effect
    u8 remove;                  // marked for removal after the drawing pass
};

// A vertex of the squad debug lines: position and colour.
struct TDebugLineVertex
{
    float x, y, z;
    u32 colour;
};

// A squad named in replays and two-player messages: side | slot index << 16.
inline u32 MakeSquadDesc(u32 side, u32 index)
{
    return side | (index << 16);
}
inline u32 SquadDescSide(u32 desc)
{
    return desc & 0xffff;
}
inline u32 SquadDescIndex(u32 desc)
{
    return desc >> 16;
}

// One change of a squad's orders, aggression or running flag in a replay, the same 660 bytes in
// memory and in a replay file (little-endian): the combat tick it took effect at, the squad's side
// and slot, its order list (an attack order's target as the squad descriptor), the order count,
// the aggression and the running flag.
constexpr u32 REPLAY_ORDERS = 32;
// More records than a replay file may hold: its reader refuses the file.
constexpr u32 MAX_REPLAY_RECORDS = 65536;
struct SReplayRecord
{
    u32 mTick;
    u32 mSide;
    u32 mSlot;
    SSquadOrder mOrders[REPLAY_ORDERS];
    u32 mOrderCount;
    u8 mAggression;
    u8 mRunning;
    u8 mPad[2];
};
static_assert(sizeof(SReplayRecord) == 660, "the replay record's layout is the file's");

// What a replay's orders must fit: the battle map's order tiles across and down.
struct TReplayLimits
{
    s32 tilesAcross;
    s32 tilesDown;
};

// Reads a replay file's bytes into records, checking its size against its record count, and
// every record's side, slot, order count, aggression, running flag, order tiles and attack
// targets; false with the reason, and no records, for a file that fails any check.
bool ParseReplay(const u8* data, size_t size, const TReplayLimits& limits,
                 std::vector<SReplayRecord>* records, char* reason, u32 reasonSize);

// What a pass into the projected-shadow texture replaced: the target, the depth surface and the
// viewport, with the shadow texture's surface it bound.
struct TShadowTargetState
{
    IDirect3DSurface9* shadow;
    IDirect3DSurface9* target;
    IDirect3DSurface9* depth;
    D3DVIEWPORT9 viewport;
};

// What the trees' shadows of a tree shadow pass depend on: the shadow camera and the light, the
// shadow colour, the texels drawn, and the forest's cull (which alone changes what it draws).
struct TTreeShadowKey
{
    float texMatrix[16];
    float projection[16];
    float colour[3];
    RECT read;
    u32 scissor;
    u32 width;
    u32 height;
    u32 cullCount;
    const void* forest;
};

// One camera line of an input recording (type 1): the look-at point, yaw and zoom.
struct TCameraRecord
{
    u32 type;
    float lookAt[3];
    float yaw;
    float zoom;
};

// The camera's curve between a near value a and a far value b at t = zoom: a cubic Hermite whose
// tangents are both half the difference of the end values.
float CameraHermite(float t, float a, float b);

// The squad button's two bars in screen pixels: their left and right ends, the stamina bar's top
// and both bars' height, the stamina fill and its colour, and the four morale fills (maximum,
// current, shaken and rout thresholds).
struct TSquadBars
{
    s32 x0, x1;
    s32 staminaTop;
    s32 height;
    s32 staminaFill;
    u32 staminaColour;
    s32 moraleFill[4];
};

// The edge of an order tile nearest a world point: 1 the x-1 edge, 2 the y+1 edge, 3 the x+1
// edge, 4 the y-1 edge.
u32 TileEdgeAt(s32 worldX, s32 worldZ, const STilePoint& tile);

// The battle screens' handler "DEPLOYHANDLER": the event goes to the battle display with its
// source control; false when either cannot be found.
bool DeployHandler(TUIEvent* event);
// Registers it once; before the UI files are read.
void RegisterBattleUIHandlers();
// The retreat's confirmation: OK retreats.
void RetreatConfirmCallback(bool ok);
// The stance toggle's next aggression, onward (left button) or back (right button).
u32 NextAggression(u32 aggression, bool onward, bool wavered);

// One piece of a drawn route: its tile, its shape (0 along y, 1 along x, corners 2 to 5) and
// its set (0 open, 1 barred or held, 2 within missile range of the target).
struct TRoutePiece
{
    STilePoint tile;
    u32 shape;
    u32 kind;
};

// The route piece of the current tile between the previous and the next tile of a path.
u32 RoutePieceShape(const STilePoint& previous, const STilePoint& current, const STilePoint& next);
// The alpha of a waypoint icon: between 31 and 95, out of step per squad.
u32 WaypointIconAlpha(u32 uiTick, u32 slotIndex);

// A minimap texel of a squad: its colour's red, green and blue raised by 5 while shaken and 9
// while routed, each at most 15.
u16 LiftMinimapColour(u16 colour, u32 state);
// The minimap's rectangle in the reference layout: at most 100 x 100 in the lower right corner,
// shaped like the order-tile grid and centred in its box.
RECT MinimapBox(s32 tilesAcross, s32 tilesDown);

// qsort orders, farthest from the camera first by whole squares: of records that open with a
// point in squares, and of slot pointers by their squads' positions.
int CompareByCameraDistance(const void* a, const void* b);
int CompareSlotsByCameraDistance(const void* a, const void* b);

// The squad panel's draw hook: after a squad button is drawn, its overlays.
void BattleSquadButtonDrawHook(CUIObject* button, s32 phase);

// The level of detail a man is drawn at: 0 within the first distance, 1 and 2 beyond the first
// and second, 3 beyond the third or out of view; always 0 while a movie is recorded.
u32 ChooseManLod(bool inView, u32 distance, const u32 lodDistances[LOD_DISTANCES]);

// The centre of an order tile in world units.
void GetTileCentreWorld(const STilePoint& tile, float* x, float* z);

class CBattleDisplay : public CUIObject, public IBattleMPView
{
public:
    // battle_display.cpp
    CBattleDisplay(u32 id, const RECT* rect);
    ~CBattleDisplay() override;
    void Update(bool active, bool ticked) override;
    void Render(s32 unused) override;
    void OnHide() override;
    bool OnMouse(UINT message, s32 x, s32 y, WPARAM wParam, LPARAM lParam) override;
    bool IsSelectable() override { return true; }

    void UnloadBattle();
    void ShowText(const char* tag, s32 font);
    const float* GetCameraSquare();
    bool IsSelectedSlot(const SBattleDisplaySlot* slot) const;
    bool IsTwoPlayer() const { return mLockStep != nullptr; }
    CArmySquad* ArmySquadOf(const SBattleDisplaySlot* slot);

    // battle_display_mp.cpp: the two-player battle's lock-step layer, made with the battle when
    // the game plays one, and the layer's questions.
    void CreateLockStep();
    void FreeLockStep();
    void SendArmyToPeer();
    bool UpdateLockStep(bool ticked);
    SBattleSquadSlot* MPSlot(u32 side, u32 index) override;
    CArmy* MPArmy(u32 side) override;
    void MPSetPeerArmy(const CArmy& army) override;
    void MPPauseBattle() override;
    void MPResumeBattle() override;
    bool MPIsPaused() override;
    bool MPExecuteCommand(const SBattleCommand& command) override;
    bool MPMoveDeployedSquad(u32 side, u32 slot, s32 tileX, s32 tileY, s32 swapSlot) override;
    void MPEndSquadDrag(u32 side) override;
    void MPPauseRefused() override;
    void MPShowIndicators(eWaitingState state, u32 uiTick, s32 credit) override;
    u32 MPFramesPerSecond() override;
    u32 MPUITick() override;
    bool MPOfferChatLine(const void* message, s32 size) override;

    // battle_display_load.cpp. LoadBattle is false, with the reason in mProblem and nothing
    // loaded, when the scenario is refused.
    bool LoadBattle(const SBattleStartInfo* info);
    s32 InitBattle();
    void SetLoadingBar(s32 percent);
    void RenderEnvFace();
    void RenderFoggedWorld();
    static void OnSquadEffectEnd(u32 userWord);

    // battle_display_update.cpp
    void RunModelTicks(bool ticked);
    void DrainCombatEvents();
    void UpdateSound(bool ticked);

    // battle_display_render.cpp
    void DrawFarSquadIcons();
    void DrawFarSquadIcon(const float position[3], u32 desc, const D3DXMATRIX& viewProjection,
                          s32 size, u32 colour);
    void ComputeShadowMatrices();
    void SetWorldFog(bool on);

    // battle_display_slots.cpp
    void CreateBattleSquad(u32 side, u32 index, u32 armyIndex);
    bool PlaceSquad(u32 side, u32 index, bool chooseOnly);
    bool CanPlaceSquad(u32 side, u32 index, const STilePoint& tile);
    SBattleDisplaySlot* FindSlotAtTile(const STilePoint& tile);
    void AutoDeploySide(u32 side);
    void AddScenarioSquads(u32 side);
    void SetupScenario(CScenario* scenario);
    void RemoveSideSquads(u32 side);
    void RequestToggleDeploy(u32 index);
    void ToggleDeploySquad(u32 side, u32 index, bool force);
    void ApplySquadStats(const CArmySquad* armySquad, SBattleDisplaySlot* slot);
    void ApplyPendingPlacements(u32 side);
    void EndSquadDrag(u32 side);
    void StartBattle();
    void ResumeBattle(bool fromPeer);
    void PauseBattle(bool fromPeer);
    void SetPaused(bool pause);
    void RebuildPlayerSquads();
    void SelectValidSquad();
    void RemoveSquad(CBattleSquad* squad);
    u32 GetSquadDescFromPointer(const CBattleSquad* squad);
    SBattleDisplaySlot* GetSlotFromDesc(u32 desc);

    // battle_display_orders.cpp
    void OnLeftClick(u32 kind);
    void AddOrder();
    void ClearSelectedOrders();
    bool DeleteOrderAtTile(const STilePoint& tile);
    u32 FindOrderAtTile(const STilePoint& tile);
    SBattleDisplaySlot* FindSquadSlotAtTile(const STilePoint& tile);
    void SelectSquadAtTile(const STilePoint& tile);
    void SelectSquadByIndex(u32 side, u32 index);
    void JumpToSquad(u32 side, u32 index);
    static RECT GetOrderTileRect(s32 x, s32 y);
    void UpdateSquadDrag();

    // Operations of the display's other areas that the ones above call.
    // battle_display_camera.cpp
    void UpdateCamera();
    void UpdateCameraInput(float frameScale, bool ticked);
    void UpdateOpeningZoom();
    void ChangeZoom(float step);
    void MoveCameraTarget(float sideStep, float forwardStep);
    void MoveCamera(s32 tileX, s32 tileY, float zoom, u32 steps);
    void ApplyCameraRecord(const TCameraRecord& record);
    // The scrolling of the screen-edge bands and W A S D, and the turn of the top corners.
    void ReadScrollInput(float* side, float* forward, float* turn, bool* edgeTurn);
    // battle_display_pad.cpp: the gamepad's sticks and its squad commands.
    void ReadPadSticks(float* side, float* forward, float* turn, float* zoom);
    void RunPadCommands();
    void PadSelectNext(s32 step);
    STilePoint LookAtTile() const;
    void PadOrderToLookAt();
    // The world pass, the squads' render data, lighting and shadows.
    void DrawWorld(bool envPass);
    void BuildSlotRender(SBattleDisplaySlot* slot, u8 appearance);
    void AddKillMark(CUnit* man, u32 kind);
    void SetWeatherEffectEnabled(bool on);
    void ApplyLighting();
    void ClearShadowTexture();
    void CreateShadowColourTexture();
    // battle_display_world.cpp
    void DrawSquads();
    void DrawSquadMen(SBattleDisplaySlot* slot, u32 entry, CUnit* man);
    // battle_display_shadows.cpp
    void SetShadowColour(u32 colour);
    void DrawSquadShadow(CVSquad* squad, IDirect3DVertexBuffer9* streamB, u32 men, s32 slot);
    void DrawSquadShadowBatch(CVSquad* squad, IDirect3DVertexBuffer9* streamB, u32 men, s32 slot);
    void DrawKeptSquadShadows();
    void DrawMapShadowCasters(CVFrame* frame);
    void DrawShadowCasters(CVFrame* model);
    void ClearShadowBorder();
    void PrepareTrees();
    void DrawTrees(u32 passes);
    // The texels of a shadow texture of the size that this frame's view can read; false when any
    // may be read.
    bool ShadowReadRect(u32 width, u32 height, RECT* rect) const;
    IDirect3DSurface9* TreeShadowCacheSurface(u32 width, u32 height);
    void LayTreeShadows(const RECT* read);
    // Called by the forest around its shadow pass: true when the shadow texture is bound.
    bool BeginTreeShadowPass();
    void EndTreeShadowPass();
    // battle_display_hud.cpp
    void UpdateHoverInfo();
    void BuildSquadSummary(const SBattleDisplaySlot* slot);
    void FormatSquadTooltip(const SBattleDisplaySlot* slot, CWideString* out);
    void UpdateSquadButtonTooltips();
    void RefreshSquadButtons(bool rebuild);
    void DrawSquadButtonState(CUIObject* button);
    TSquadBars MeasureSquadBars(const SBattleDisplaySlot& slot, const RECT& rect, s32 screenWidth);
    void RefreshOrderToggles();
    void SelectSquad(s32 index, bool silent);
    void PickSquadAtTile(const STilePoint& tile);
    void ClearLastHoveredSlot();
    void HideHud();
    void ShowHud();
    void MakeDeployText(const char* font, const CWideString* text);
    void LoadBannerTextures();
    void MoveDeployedSquad(const STilePoint& tile, SBattleDisplaySlot* moving,
                           SBattleDisplaySlot* partner);
    s32 TerrainAtTile(const STilePoint& tile) const;
    // battle_display_events.cpp: a press on a battle screen's button; true when it is taken.
    bool HandleUIEvent(TUIEvent* event, CUIObject* source);
    void Retreat();
    void QueueRetreat();
    // battle_display_route.cpp
    void DrawOrderDisplay();
    void DrawTileMarker(s32 x, s32 y, CVTexture* texture, s32 bounceSide);
    void DrawSquadRoute(SBattleDisplaySlot* slot);
    void DrawRouteLeg(const SSquadOrder& order, SBattleDisplaySlot* slot, bool blocked);
    // The route pieces of the leg in the shared path tiles; their count.
    u32 BuildRouteLeg(const SSquadOrder& order, const SBattleDisplaySlot* slot, bool blocked,
                      TRoutePiece* pieces);
    void DrawRangeRing(SBattleDisplaySlot* slot, u32 growth);
    float RangeRingRadius(const SBattleDisplaySlot* slot);
    // A vertical ribbon mWallHeight high along the ground between two points in squares.
    void DrawGroundWall(const D3DXVECTOR3& from, const D3DXVECTOR3& to);
    CVTexture* CursorTileTexture();
    // The floating texts.
    // battle_display_minimap.cpp. A click (1 the left button) inside the drawn minimap moves
    // the camera there and is taken.
    void DrawMinimap();
    bool MinimapClick(u32 button);
    void FillMinimap(u16* texels, u32 pitch);
    u16 MinimapSideColour(u32 side) const;
    void MinimapPoint(float worldX, float worldZ, float* sx, float* sy) const;
    void AddFloatText(const CWideString* text, s32 font, bool transient, u32 colour);
    void UpdateFloatTexts(float seconds);
    void RenderFloatTexts();
    void ClearFloatTexts();
    // Markers, cards and results.
    void FindInescapableTiles();
    void AddFeedbackMarker(CBattleSquad* squad, u32 mesh);
    void StartManEffect(CBattleSquad* squad, CUnit* man, const float point[3], u32 value);
    void OnManEffectEnd(u32 userWord);
    void UpdateTileBounce();
    void FreeScriptMarkers();
    void FreeScriptMarkerMeshes();
    // Rebuilds the own side's card slots and buttons, deleting the buttons first when asked; the
    // buttons beyond the usable slots stay visible with showAll.
    void CreateCardSlots(bool freeFirst, bool showAll);
    void HighlightArmedCard();
    void RunCardScripts();
    void PlayArmedCard();
    void FreeCardSlots();
    void ShowEndBattle();
    void UpdateResults();
    void SnapshotArmy();
    // battle_display_results.cpp
    void ApplyCasualties();
    // The peer's battle-result command: false, changing nothing, for a winner that is no side.
    bool ExecuteResultCommand(const SBattleCommand& command);
    void ShowResults();
    // Runs the count-up to its end at once (a results button pressed early).
    void FinishResults();
    void SetResultsBar(const char* name, u32 value, u32 fullScale, s32 percent);
    void ApplyResults();
    void SendUsageReport();
    // battle_results_handler.cpp: the end screens' buttons.
    void EndBattleOK();
    void PostBattleTextOK();
    // A results button: finishes the count-up while it runs, else leaves for the campaign map
    // or the army list.
    void LeaveResults(bool toArmyList);
    // battle_display_cards.cpp
    void LoadCardTextures(u32 side);
    // Plays the card of a side's slot on the tile cursor, or with a lock-step command on its
    // tile; false when its placement rules refuse the tile.
    bool PlayCard(u32 side, u32 index, const SBattleCommand* command);
    void SetDeckFromArmy(const CArmy* army);
    // The executors of the peer's deck and card-play commands: false, changing nothing, when the
    // command names a side, slot or card the side's deck does not hold.
    bool ExecuteDeckCommand(const SBattleCommand& command);
    bool ExecuteCardCommand(const SBattleCommand& command);
    // A press of the own card slot's button (0 the left mouse button).
    void PressCardSlot(u32 index, s32 mouseButton);
    bool IsCardPlayableNow(const TCardDef& card) const;
    bool IsCardTargetAllowed(const TCardDef& card, const SBattleDisplaySlot* target) const;
    // battle_display_markers.cpp: the battle scripts' effect markers (flags: 1 loop, + 32
    // animate while the battle stands; for removal 0 now, else at the end of the current loop),
    // card-effect markers and the per-man effects.
    void ShowEffect(const char* name, s32 tileX, s32 tileY, u32 flags, CBattleSquad* squad);
    void RemoveEffect(const char* name, s32 tileX, s32 tileY, u32 flags, CBattleSquad* squad);
    // False when the name is refused or its file is missing, or the table is full.
    bool LoadMarkerMesh(const char* name);
    void AddCardMarker(u32 side, u32 index, const STilePoint& tile, CBattleSquad* squad);
    void StartMarkerEffect(u32 index, u32 flags);
    void StopMarkerEffect(u32 index);
    void DrawMarkers();
    void AgeMarker(SBattleMarker* marker, float seconds);
    void CopyManFxPoints(const float points[][3], CVSquad* render, u32 man);
    void DrawSquadDebugLines();
    void AddSquadDebugLines(const CBattleSquad& squad, std::vector<TDebugLineVertex>* lines);
    // battle_display_rewards.cpp
    void AddTempSquadSkill(CBattleSquad* squad, const char* skill);
    void RemoveTempSquadSkill(CBattleSquad* squad, const char* skill);
    void RewardSquadSkill(CBattleSquad* squad, const char* skill);
    void RewardSquadAddon(CBattleSquad* squad, s32 type, u32 group);
    void RewardSetWon(s32 index, s32 won);
    void AddReward(s32 textNumber, const char* skill, s32 gold, s32 weapon, s32 shield, s32 upgrade,
                   const char* card);
    s32 VictoryPot() const;
    void DropRepeatRewards();
    void ApplyWonBattle();
    // Banners and projectiles, replays, camera paths and tools, the map editor.
    void LoadProjectileMesh();
    void FreeProjectileMesh();
    void DrawBannersAndMarkers();
    // battle_display_banners.cpp
    void DrawBanners();
    // The deployed squads' slots into order, farthest from the camera first (by whole squares
    // of their squads' positions); their count.
    u32 SlotsFarthestFirst(SBattleDisplaySlot* order[DISPLAY_SIDES * DISPLAY_SLOTS]);
    void DrawProjectiles();
    void DrawProjectileCopies();
    // The arrow frame turned along the missile's flight and moved to it.
    void PlaceProjectile(const CMissile& missile);
    // One dust sprite at a man's ground point in squares, from the model's hook.
    void SpawnDust(const float point[2]);
    bool FindBannerMan(SBattleDisplaySlot* slot, float target[2]);
    void MoveBanner(SBattleDisplaySlot* slot);
    CVTexture* BannerTexture(const SBattleDisplaySlot& slot) const;
    void DrawBanner(SBattleDisplaySlot* slot, const float eye[2]);
    // battle_display_replay.cpp
    void RecordReplay();
    void PlayReplay();
    void SaveReplay();
    // Loads a replay of the per-user folder into the battle being deployed; false, with nothing
    // of it applied and the reason logged with the name (and given in problem), for a file that
    // cannot be read or is refused.
    bool LoadReplay(const char* name, char* problem = nullptr, u32 problemSize = 0);
    void RecordSquad(u32 side, u32 index, const CBattleSquad& squad);
    void ApplyReplayRecord(const SReplayRecord& record);
    bool ReplayFitsBattle(const std::vector<SReplayRecord>& records, char* reason,
                          u32 reasonSize) const;
    // battle_display_camera_tool.cpp: the camera controls tool. A press of one of its screen's
    // buttons (always taken); the key step under the MovieMode tweak (frame time in ms); the
    // path camera; the tool's text control, every frame; its texts and timeline over the frame;
    // the path's lines in the world.
    bool HandleCameraControls(CUIObject* source);
    void UpdateCameraTool(float frameMs, bool ticked);
    void ApplyCameraPath();
    void UpdateCameraToolText();
    void DrawCameraToolTexts();
    void DrawCameraTimeline();
    void DrawCameraPathLines();
    // The path editor takes a button press (setting its scrub mode); a release ends its scrub.
    bool CameraToolTakesMouse(UINT message);
    bool TakeCameraToolPauseRequest();
    void ResetCameraTool();
    void StartPathMovie();
    void RunCameraToolKeys();
    void JumpToNode(bool forward);
    void CameraToNode(SCameraNode* node) const;
    bool IsNodeSelected() const;
    s32 TimelineSpan() const;
    void DrawNodeTension(const SCameraNode& node, s32 x);
    // battle_display_editor.cpp: the map editor of debug mode.
    void ApplyEditorBrush();
    void HandleEditorKeys();
    void DrawEditorTexts();
    void RunBrushKeys();
    void RunPassabilityKeys();
    void SaveEditorGrid();
    void PaintGrass(s32 cx, s32 cy);
    void PlaceTree(float x, float z, bool keep);
    void FormatEditorModeLine(CWideString* text) const;

    // Fields, in the order of the display's record.
    CVCamera* mCamera;
    CBattleMap* mBattleMap; // null while no battle is loaded
    CArmy mArmies[DISPLAY_SIDES];
    u32 mPhase; // eBattlePhase
    u32 mOwnSide;
    u32 mOtherSide;
    CVDevice* mDevice; // not owned
    // Drag state: a squad (order 0 in deployment) or a waypoint of the selected squad.
    u8 mDragging;
    SBattleDisplaySlot* mDragSlot;
    u32 mDragOrder;
    u8 mRightOrder; // a right press on the map waits for its release to add an order
    s32 mSelectedSquad;
    u32 mSelectionTicks;
    u32 mRingTicks;    // range-ring growth, reset on a new selection
    float mCameraYaw;  // degrees, [0, 360)
    float mBaseFacing; // 0, or 180 for the joining side of a two-player battle
    float mZoom;       // 0 nearest to 1 farthest
    float mPanStep;
    // Near view direction (x, y, z), far view direction (x, y, z), near distance, far distance.
    float mCameraKeys[CAMERA_KEY_VALUES];
    float mCameraDirection[3];
    float mLookAt[3];
    float mFreeLookDirection[3];
    CCombat* mCombat;
    u32 mLodDistances[LOD_DISTANCES];
    D3DXVECTOR3 mViewSidePlanes[2];
    SBattleStartInfo mStartInfo;
    CGrassFX* mGrass;
    float mTickAccumulator;
    u32 mTicksThisFrame;
    float mBattleClock; // seconds since the load, 1/30 a UI tick
    CVTexture* mShadowTexture;
    D3DXMATRIX mGroundShadowMatrix;
    D3DXMATRIX mShadowView;
    D3DXMATRIX mShadowProjection;
    float mShadowScale;
    float mShadowViewPitch;
    float mCameraPitch;
    u32 mEditorMode; // 0 off, 1 grass, 2 trees, 3 passability
    u32 mBrushType;
    u32 mBrushTreeScale;
    u32 mBrushSize;
    u32 mEditorMessageTicks;
    CWideString* mEditorMessage;
    TTreeList* mTreePlacements;
    CUIObject* mSquadTemplate;
    CUIObject* mCardTemplate;
    CUIObject* mToolTipTemplate;
    CUIObject* mSquadButtons[DISPLAY_SLOTS];
    u32 mResult; // winning side, NO_RESULT while undecided
    s32 mEndCountdown;
    u8 mOpeningZoom;
    u8 mHudOn;
    u8 mCameraToolOn;
    u8 mRecordingReplay;
    float mPanSpeed;
    float mZoomSpeed;
    float mTurnSpeed;
    CScenario mScenario;
    SBattleDisplaySlot mSlots[DISPLAY_SIDES][DISPLAY_SLOTS];
    // The order tile under the mouse, kept by the hover update: a card is dropped there.
    STilePoint mCursorTile;
    u32 mOrderFacing;
    // The order display's textures, loaded at construction.
    CVTexture* mSelectBoxTexture;
    CVTexture* mRouteTextures[ROUTE_TEXTURE_KINDS][ROUTE_TEXTURE_STEPS]; // ROUTE, BLOCK, FADE
    CVTexture* mSelectTileTexture;
    CVTexture* mMissileTexture;
    CVTexture* mUnitSelectedTexture;
    CVTexture* mUnitIconSelectedTexture;
    CVTexture* mDeployTileTexture;
    CVTexture* mDeployTileEnemyTexture;
    CVTexture* mWaypointTexture;
    CVTexture* mWaypointSelectedTexture;
    CVTexture* mShowSquadTexture;
    CVTexture* mShakenTexture;
    CVTexture* mRoutedTexture;
    CVTexture* mDeadTexture;
    CVTexture* mTileTextures[DISPLAY_SIDES][TILE_TEXTURE_KINDS];
    CVTexture* mMinimapTexture; // owned
    CVTexture* mMinimapEyeTexture;
    u32 mResumeCount;
    s32 mCursorPos[2];
    // Camera glide toward a point and zoom.
    float mGlideX;
    float mGlideZ;
    float mGlideZoom;
    u32 mGlideSteps;
    u8 mGliding;
    u8 mSquadDebugLines;
    u8 mEditorTileDisplay;
    u8 mInescapableTiles;
    CDamageMarks* mDamageMarks;
    u32 mDeployTextTicks;
    TUITextImage* mDeployText;
    u8 mOrderDrag;
    GrannyMesh* mMarkerMeshes[eMarkerMeshCount];
    CVTexture** mCardPictureSlot; // Box11's texture of the card-effect mesh
    CRain* mRain;
    CVFrame* mProjectiles;
    // The arrow mesh copied for as many missiles as one draw takes; null when the arrow is not
    // one mesh of one texture (each missile is then drawn on its own).
    CVMesh* mProjectileCopies = nullptr;
    // Set: every missile is drawn on its own, as the depth render needs (tests compare the two).
    u8 mDrawMissilesApart = 0;
    // Clear: the copies take every missile, in view or not (tests compare the two).
    u8 mCullMissilesToView = 1;
    // The farthest point of the arrow from its placement.
    float mProjectileRadius = 0.0f;
    CWideString mInfoText;
    CFloatText* mFloatTexts;
    u32 mMarkerCount;
    u32 mMarkerMeshCount;
    CBattleScriptHandler* mScriptHandler; // the battle and card scripts' functions; owned
    CScript* mBattleScript;
    TScriptVariable* mWonVariable; // "$$WON_" and the scenario name
    u32 mCardCount;
    s32 mArmedCard;
    s32 mResultsState; // NO_RESULTS while no results count-up runs
    CParticleManager* mParticles[BATTLE_PARTICLE_MANAGERS];
    CSmokeSprites* mDust;
    CBillboardList mBillboards;
    // The skill set of every army squad before the battle, per side.
    u8 mArmySnapshot[DISPLAY_SIDES][DISPLAY_SLOTS][SKILL_SET_BYTES];
    s32 mReplayCursor;
    s32 mMinimapRect[4];
    // The hover state: the order tile, its edge nearest the cursor (1 the x-1 edge, 2 the y+1
    // edge, 3 the x+1 edge, 4 the y-1 edge; 0 before the cursor was over a tile), the slot on it
    // and the selected squad's waypoint on it (0 none).
    // The battle draws before its first hover update (while it fades in), so they start clear.
    STilePoint mHoverTile = {0, 0};
    u32 mHoverEdge = 0;
    SBattleDisplaySlot* mHoverSlot = nullptr;
    u32 mHoverOrder = 0;
    // Why the last battle load was refused, and the loaded scenario's name.
    char mProblem[BATTLE_PROBLEM_SIZE];
    char mScenarioName[SCENARIO_NAME_MAX + 1];
    CCameraPath* mCameraPath;
    CBattleMP* mLockStep; // null in a single-player battle
    // The projected shadows: the solid shadow-colour texture the casters are drawn with (owned)
    // and its colour, the shadow camera's direction of the frame, and the targets the tree shadow
    // pass replaced.
    CVTexture* mShadowColourTexture = nullptr;
    u32 mShadowColour = 0;
    D3DXVECTOR3 mShadowDirection = D3DXVECTOR3(0.0f, -1.0f, 0.0f);
    TShadowTargetState mTreeShadowTarget = {};
    // The depth surface of the tree shadow passes (the shadow texture's size, kept across frames)
    // and the depth test it replaced: flattened crowns lie many leaves deep, and a leaf whose texel
    // is shadowed already is turned away before it is shaded, which leaves the same picture.
    IDirect3DSurface9* mTreeShadowDepth = nullptr;
    // The device whose reset registry holds mTreeShadowDepth's holder while it is made.
    CVDevice* mTreeShadowDepthDevice = nullptr;
    DWORD mTreeShadowDepthFunc = 0;
    // The trees' shadows of the last tree shadow pass in a texture of their own (clear where no
    // tree falls), laid over the shadow texture again while nothing they show has moved: the
    // forest flattens billboards, which do not sway, so a still camera and light give the same
    // texels. Valid while its key holds; the surface is held through a pass that redraws it.
    // The key is that of the last pass (held once a pass has run since the texture was made):
    // a pass whose key differs draws straight into the shadow texture.
    CVTexture* mTreeShadowCache = nullptr;
    IDirect3DSurface9* mTreeShadowCacheSurface = nullptr;
    TTreeShadowKey mTreeShadowKey = {};
    bool mTreeShadowKeyHeld = false;
    bool mTreeShadowCacheValid = false;
    // The overview's orthographic projection, the camera's override while it is on.
    D3DXMATRIX mOverviewProjection = {};
    // The HUD's hover state beyond the tile: the terrain type under the cursor (-2 none this
    // frame), the last squad hovered, and the summary last built of a squad.
    s32 mHoverTerrain = -2;
    SBattleDisplaySlot* mLastHoveredSlot = nullptr;
    CWideString mSquadSummary;
    // The deploy message's measured width and height.
    s32 mDeployTextSize[2] = {};
    // The height of the ground walls above the ground, set by their caller.
    float mWallHeight = 0.0f;
    // The results screen's figures per side, the larger of the two sides' per figure, and
    // whether its buttons may leave it.
    u32 mResultKills[DISPLAY_SIDES] = {};
    u32 mResultCasualties[DISPLAY_SIDES] = {};
    u32 mResultSquadStates[DISPLAY_SIDES][RESULT_SQUAD_STATES] = {};
    u32 mResultFullScale[RESULT_FIGURES] = {};
    u8 mResultsDone = 0;
    // The battle script's rewards for single squads.
    KernelArray<SSquadReward> mSquadRewards;
    // The card slots of both sides.
    SCardSlot mCardSlots[DISPLAY_SIDES][DISPLAY_CARD_SLOTS] = {};
    // The script markers' meshes and the markers shown.
    SBattleMarkerMesh mScriptMarkerMeshes[MAX_MARKER_MESHES] = {};
    SBattleMarker mMarkers[MAX_MARKERS] = {};
    // The replay recorded or loaded, and per squad slot what was last recorded of it.
    std::vector<SReplayRecord> mReplayRecords;
    SReplayRecord mReplayCopies[DISPLAY_SIDES][DISPLAY_SLOTS] = {};
    // The camera controls tool: the path editor and its edit time (model ticks) and selected node
    // (-1 none), the mouse scrub (0 none, 1 back, 2 forward), the view locked to the path, a
    // movie and its preview (no capture), a step request, the path's lines.
    u8 mPathEditor = 0;
    float mEditTime = 0.0f;
    s32 mSelectedNode = -1;
    u32 mScrubMode = 0;
    u8 mPathCamera = 0;
    u8 mMovie = 0;
    u8 mPreview = 0;
    u8 mStepRequest = 0;
    u8 mPathLines = 0;

private:
    // battle_display.cpp
    void LoadOrderDisplayTextures();
    void ReadCameraFile();
    void ReadLodSettings();
    void LoadMarkerMeshes();
    void FreeMarkerMeshes();
    void FindTemplates();
    void CreateMinimap();
    void FreeBattleMap();
    void HideSquadControls();
    void ReleaseSlots();
    u32 LivingMen(const SBattleDisplaySlot* slot) const;
    bool HasLivingMen(const SBattleDisplaySlot* slot) const;
    // battle_display_load.cpp
    void ClearBattleState();
    void CreateParticleManagers();
    bool LoadScenario(const SBattleStartInfo* info);
    void LoadBattleScript();
    void CreateCombat();
    void LoadTileTextures();
    void RunScriptStartTick();
    void DeploySides();
    void CentreOnFirstSquad();
    void MakeEnvironmentCube();
    void RenderEnvironmentCache(const char* path);
    void ReleaseDynamicEnvCube();
    void CreateTrees();
    void CreateDust();
    void CreateGrass();
    // battle_display_hooks.cpp
    void InstallBattleHooks();
    void RemoveBattleHooks();
    // battle_display_update.cpp
    bool RunUITickSteps();
    void RunActiveInput(float elapsed, float frameScale, bool ticked);
    void RunSquadKeys();
    void RunDebugKeys(bool active);
    void RunRunningPhase();
    u32 RunModelTick();
    void WriteCameraRecord();
    // battle_display_render.cpp
    void RenderDynamicEnvironment();
    static void RenderEnvFaceCallback(void* display);
    void RenderShadowSetUp();
    void SaveOverviewShot();
    void RestoreFixedFunction();
    void DrawDeployMessage();
    void DrawDebugTexts();
    // battle_display_world.cpp
    void DrawWorldLayers();
    void FillSquadEntries();
    void RenderSquadLevels();
    void RenderSlotLevels(SBattleDisplaySlot* slot);
    void FillManEntry(CVSquad* render, u32 entry, CUnit* man, const D3DXVECTOR3& position,
                      bool inView);
    // battle_display_shadows.cpp
    CVTexture* ShadowTarget() const;
    bool BeginShadowTarget(TShadowTargetState* saved);
    IDirect3DSurface9* TreeShadowDepth(IDirect3DSurface9* shadow);
    void ReleaseTreeShadowDepth();
    void ReleaseTreeShadowCache();
    void EndShadowTarget(TShadowTargetState* saved);
    void SetShadowPassStates();
    void RestoreCameraTransforms();
    void TreeProjection(D3DXMATRIX* projection) const;
    void SetTreeSightTarget();
    // battle_display_hud.cpp
    bool HoverPickedPoint(CWideString* squadText, CWideString* terrainText);
    void LayOutSquadButton(u32 entry, const SBattleDisplaySlot& slot, RECT rect);
    void DrawSquadBars(const SBattleDisplaySlot& slot, const RECT& rect);
    void SetSquadButtonTooltip(u32 k, const SBattleDisplaySlot& slot);
    void CountFlankAttackers(SBattleDisplaySlot& slot);
    void SetHudShown(bool shown);
    // battle_display_events.cpp
    void SquadButtonPressed(u32 index, bool rightButton);
    bool HandleNamedSource(TUIEvent* event, CUIObject* source);
    SBattleDisplaySlot* SelectedInUseSlot();
    // battle_display_route.cpp
    void DrawDeployZones();
    void DrawWaypointIcons();
    SSquadOrder PendingOrder(const SBattleDisplaySlot* slot);
    void DrawWallVertices(const void* vertices, u32 count);
    // battle_display_minimap.cpp
    void DrawMinimapEye();
    // battle_display_camera.cpp
    float OrbitEyeHeight(float eyeX, float eyeZ);
    void SetOverviewCamera();
    void TiltFreeCamera(float angle);
    void StepGlide();
    // battle_display_slots.cpp
    bool UsesAwayDecor() const;
    void TakeOffMap(SBattleDisplaySlot* slot);
    void PlaceScenarioSquad(u32 side, u32 index, const TScenarioSquad& settings);
    void BuildSkirmishEnemy(CScenario* scenario);
    void RestoreSquadSettings(CBattleSquad* squad, u32 aggression, bool running,
                              const SSquadOrder* orders, u32 orderCount);
    // battle_display_orders.cpp
    void OnLeftPress();
    void FollowPointer(s32 x, s32 y);
    void OnWheel(s32 delta);
    bool IsMouseOverControl() const;
    SBattleDisplaySlot* SelectedOrderSlot();
    void DragDeployedSquad();
    // battle_display_results.cpp
    void ShowRewardPanel(u32 n, bool won);
    void AppendUpgradeNames(CWideString* text, u32 group);
    void SetRewardIcon(u32 n, u32 icon, const char* image, bool quarter, const CWideString& tip);
    // battle_display_cards.cpp
    void BuildCardSlot(u32 i, bool showAll);
    SBattleDisplaySlot* CardTargetSlot(const STilePoint& tile);
    void StartCardScript(u32 side, u32 index, const STilePoint& tile,
                         const SBattleDisplaySlot* target);
    // battle_display_markers.cpp
    SBattleMarker* AppendMarker();
    void RemoveMarker(u32 index);
    void AddSquadMarker(CBattleSquad* squad, GrannyMesh* mesh, u32 flags);
    CParticleManager* MarkerEffects(u32 flags);
    void MarkerGround(const SBattleMarker& marker, float* x, float* y) const;
    void DrawMarker(SBattleMarker* marker, const float eye[2], bool ticked);
    // battle_display_rewards.cpp
    CArmySquad* RewardedArmySquad(CBattleSquad* squad);
    void SetTempSquadSkill(CBattleSquad* squad, const char* skill, bool owned);
};

// The checks of the peer's card commands against the two armies: a deck command's side and
// values (each empty or a card of the table the army owns), a card play's side and slot (one
// holding such a card).
bool IsOwnedDeckValue(const CArmy& army, u32 value);
bool IsDeckCommandValid(const CArmy armies[DISPLAY_SIDES], const SBattleCommand& command);
bool IsCardCommandValid(const CArmy armies[DISPLAY_SIDES], const SBattleCommand& command);

// Installs (or, with false, removes) the battle-script hooks of markers and rewards.
void InstallScriptViewHooks(bool on);
// The camera controls tool's screen handler "CAMERAHANDLER": the event goes to the battle display
// with its source control; registered once, before the UI files are read.
bool CameraHandler(TUIEvent* event);
void RegisterCameraHandler();

// Installs (or removes) the model's dust hook, which feeds the display's dust layer.
void InstallDustHook(bool on);

// A world transform of four rows of three (the engine's models take this form): the axes turned
// by yaw radians about the vertical and scaled, then the translation.
void YawWorld(float yaw, float scale, float x, float y, float z, float out[12]);
// The yaw that turns a mesh's front (its +z) back toward the camera along a ground direction in
// squares from the camera to the mesh.
float FacingYaw(float dx, float dy);

// One UI tick of an order tile's marker bounce: height and vertical speed.
void BounceStep(float* height, float* speed);

// Appends a line with the display name of each addon of the kind (0 weapons, 1 shields) whose
// MASK is the group, the DUPLICATE ones left out.
void AppendRewardAddonNames(CWideString* text, u32 type, u32 group);

extern CBattleDisplay* gBattleDisplay;
// Set by the deploy screen's campaign button: the next hide keeps the battle loaded.
extern u8 gKeepBattleLoaded;
// The dynamic environment cube, null while the DynamicEnv tweak is off.
extern IDirect3DCubeTexture9* gDynamicEnvCube;
// The environment cube loaded for the battle map (engine/lights.h holds it).
extern IDirect3DCubeTexture9* gStaticEnvMap;

// Set while recorded input is replayed: the camera then takes no scrolling, glides or zooms.
extern u8 gReplaying;

// Render flags toggled by debug keys of the battle update.
extern u8 gDrawGrass;
extern u8 gDrawTrees;
extern u8 gDrawShadows;
extern u8 gDrawMen;
extern u8 gOverviewCamera;

// Called with the name of each pass of the frame render before it runs; null normally.
typedef void (*TBattlePassHook)(const char* pass);
extern TBattlePassHook gBattlePassHook;
// The same for each part of the frame's world pass (the squads, the map's model, the trees, the
// ground, the water, the grass, the layers over the ground); null normally.
extern TBattlePassHook gBattleWorldPassHook;

// A projection narrowed to the shadow camera's view of the ground, further by scale (1 with the
// HUD on).
void ScaleToShadowView(D3DXMATRIX* projection, float scale);

// The projected-shadow pass of the squads, installed as the squad renderer's shadow hook.
void BattleSquadShadowHook(CVSquad* squad, IDirect3DVertexBuffer9* streamB, u32 men, s32 slot);
// The set-up and draw of one batch, on the shadow texture already.
void BattleSquadShadowBatchHook(CVSquad* squad, IDirect3DVertexBuffer9* streamB, u32 men, s32 slot);

// The alpha of the far-zoom squad icons at a zoom.
u32 FarIconAlpha(float zoom);
// The alpha of the deploy message with ticks left of its 150.
u32 DeployMessageAlpha(u32 ticks);
// The zoom step of a wheel turn of delta for a frame of frameMs milliseconds.
float WheelZoomStep(s32 delta, u32 frameMs);

// Empties the blood layer: its ribbons and drops.
void ClearBlood();

// The processor's float control as the battle model needs it: rounding to nearest and every
// exception masked; set again (with the log line "HAVING TO RESET FPU") when something changed
// it. The model's arithmetic runs on SSE, so that is the control word checked.
void ResetFPUControlWord();
