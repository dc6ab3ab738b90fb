// The battle display's life: its construction with the camera settings "data\3ddata.txt" and the
// level-of-detail distances "data\battle\lodsettings.txt", the textures and marker meshes it
// keeps for the whole run, its destruction, the hide of its screen and the unload of a battle,
// and the small helpers the display's other areas share.
#include "battleview/battle_display.h"

#include "battle/battle_map.h"
#include "battle/battle_mp.h"
#include "battle/battle_script_handler.h"
#include "battle/battle_squad.h"
#include "battle/combat.h"
#include "battleview/battle_game_hooks.h"
#include "battleview/camera_path.h"
#include "battleview/float_text.h"
#include "engine/camera.h"
#include "engine/device.h"
#include "engine/granny_mesh.h"
#include "engine/lights.h"
#include "engine/node_visitor.h"
#include "engine/particle_manager.h"
#include "engine/render_device.h"
#include "engine/squad.h"
#include "engine/texture.h"
#include "engine/texture_cache.h"
#include "kernel/report.h"
#include "kernel/script.h"
#include "kernel/shell_state.h"
#include "kernel/sound.h"
#include "kernel/string_store.h"
#include "platform/d3d9/d3d9.h"
#include "scenery/damage_marks.h"
#include "scenery/grass_fx.h"
#include "scenery/smoke_sprites.h"
#include "scenery/speed_tree_forest.h"
#include "scenery/tree_placement.h"
#include "ui/font_manager.h"
#include "ui/ui_loader.h"
#include "ui/ui_manager.h"

#include <cstdio>
#include <cstring>

#include "platform/win32/crt.h"

// Sets up what the battle screen keeps for the whole run and takes down what belongs to a single
// battle. The constructor writes built-in camera and distance defaults, lets two text files
// override them, then loads textures, marker meshes and control templates and publishes the object
// in gBattleDisplay. OnHide leads to UnloadBattle unless gKeepBattleLoaded is set, and the
// destructor runs the same unload before it deletes the long-lived objects. Unloading relies on
// pointers being nulled once freed, so it can run on a display with no battle. The remaining
// helpers convert between tiles, squares and world units and lead from a slot to its army squad.
CBattleDisplay* gBattleDisplay = nullptr;
u8 gKeepBattleLoaded = 0;
IDirect3DCubeTexture9* gDynamicEnvCube = nullptr;
u8 gDrawGrass = 1;
u8 gDrawTrees = 1;
u8 gDrawShadows = 1;
u8 gDrawMen = 1;
u8 gOverviewCamera = 0;

namespace
{
constexpr float BATTLE_CAMERA_FIELD_OF_VIEW = 20.0f;
constexpr float BATTLE_CAMERA_NEAR = 30.0f;
constexpr float BATTLE_CAMERA_FAR = 40000.0f;
constexpr float DEFAULT_ZOOM = 0.5f;
constexpr float PAN_STEP = 28.0f;
constexpr float PAN_SPEED = 2.0f;
constexpr float ZOOM_SPEED = 0.02f;
constexpr float TURN_SPEED = 2.0f;
// Near view direction, far view direction, near distance, far distance.
constexpr float DEFAULT_CAMERA_KEYS[CAMERA_KEY_VALUES] = {0.0f,   -0.27f, 0.96f,  0.0f,
                                                          -0.63f, 0.77f,  970.0f, 3500.0f};
// The three distances part four levels of detail. ReadLodSettings may replace them one by one.
constexpr u32 DEFAULT_LOD_DISTANCES[LOD_DISTANCES] = {250, 500, 750};
constexpr u32 MINIMAP_SIZE = 256;
constexpr u32 MINIMAP_IMAGE_FLAGS = eTextureDynamic | eTextureUnlit;

constexpr const char* CAMERA_FILE = "data\\3ddata.txt";
constexpr const char* LOD_FILE = "data\\battle\\lodsettings.txt";
constexpr const char* BATTLE_TEXTURES = "data\\ui\\textures\\battle\\%s";
// The row is the kind index of mRouteTextures and %d takes the step, so kind 1 at step 2 loads
// ROUTEBLOCK2.TGA. Reordering the rows would swap the route pictures.
constexpr const char* ROUTE_TEXTURE_FORMATS[ROUTE_TEXTURE_KINDS] = {
    "DATA\\UI\\TEXTURES\\BATTLE\\ROUTE%d.TGA", "DATA\\UI\\TEXTURES\\BATTLE\\ROUTEBLOCK%d.TGA",
    "DATA\\UI\\TEXTURES\\BATTLE\\FADEROUTE%d.TGA"};
constexpr const char* SELECT_BOX_TEXTURE = "data\\ui\\textures\\dep_sel_selbox.tga";
constexpr const char* MINIMAP_EYE_TEXTURE = "DATA\\UI\\TEXTURES\\MINIMAP_EYE.TGA";
constexpr const char* MARKER_FOLDER = "DATA\\UI\\3D\\BATTLE";
constexpr const char* MARKER_FILE_FORMAT = "DATA\\UI\\3D\\BATTLE\\%s.GR2";
// Must stay in the order of eMarkerMesh, because LoadMarkerMeshes uses one index for both: entry
// 6, CARDEFFECT, is loaded as eMarkerCardEffect.
constexpr const char* MARKER_NAMES[eMarkerMeshCount] = {"FLANKED",    "ARROW_RANGE", "DESTROYED",
                                                        "SHAKEN",     "ROUTED",      "ROUTEDOFFMAP",
                                                        "CARDEFFECT", "AGGRESSIVE",  "DEFENSIVE"};
// The marker meshes that play their animation once.
constexpr eMarkerMesh ONE_SHOT_MARKERS[] = {eMarkerFlanked, eMarkerDestroyed,  eMarkerShaken,
                                            eMarkerRouted,  eMarkerCardEffect, eMarkerRoutedOffMap};
constexpr const char* CARD_PICTURE_MESH = "Box11";
constexpr const char* SQUAD_TEMPLATE = "BATTLESQUADTEMPLATE";
constexpr const char* CARD_TEMPLATE = "BATTLECARDTEMPLATE";
constexpr const char* TOOLTIP_TEMPLATE = "TOOLTIPTEMPLATE";
constexpr const char* DEPLOY_HANDLER = "DEPLOYHANDLER";
constexpr const char* WAITING_SCREEN = "Waiting";
constexpr const char* SQUAD_CONTROLS_SCREEN = "battlesquadcontrols";

CVTexture* LoadBattleTexture(const char* name)
{
    char path[MAX_PATH];
    snprintf(path, sizeof(path), BATTLE_TEXTURES, name);
    return GetTexture(path, 0, -1, false);
}

// Prefers the device of the render device holder and falls back to the system device while the
// holder or its device is missing. CreateMinimap still tests the result for null.
CVDevice* DisplayDevice()
{
    if (gRenderDeviceHolder != nullptr && gRenderDeviceHolder->device != nullptr)
    {
        return gRenderDeviceHolder->device;
    }
    return CVDevice::GetSystemDevice();
}

// A template control taken out of its screen, held by the display.
CUIObject* TakeTemplate(const char* name)
{
    CUIObject* control = gUIManager != nullptr ? gUIManager->FindObject(name) : nullptr;
    if (control != nullptr)
    {
        // Once unlinked, the template belongs to the display, whose destructor deletes it.
        control->Unlink();
    }
    return control;
}
} // namespace

// Scales the tile's centre from squares to world units and negates the second coordinate, since
// world z runs against square y. With 32 units to a square, tile (0, 0) has its centre at square
// 68 both ways, which gives x = 2176 and z = -2176.
void GetTileCentreWorld(const STilePoint& tile, float* x, float* z)
{
    float centre[2];
    GetTileCentre(tile, centre);
    *x = centre[0] * float(MAP_SQUARE_SIZE);
    *z = -centre[1] * float(MAP_SQUARE_SIZE);
}

// Frees what the slot owns and nulls each pointer, so a repeated call finds nothing to free. The
// icon and banner textures are left alone, and so is the squad pointer, which ReleaseSlots clears.
void SBattleDisplaySlot::Release()
{
    delete[] mFxPoints;
    mFxPoints = nullptr;
    mFxPointCount = 0;
    for (CVSquad*& render : mRender)
    {
        if (render != nullptr)
        {
            render->Free();
            delete render;
            render = nullptr;
        }
    }
    mInUse = false;
}

// The slots, buttons, meshes and particle managers start zeroed here. UnloadBattle, ReleaseSlots
// and the Release of a slot tell from null pointers what there is to free, so a display that never
// loaded a battle can be hidden or destroyed.
CBattleDisplay::CBattleDisplay(u32 id, const RECT* rect)
    : CUIObject(id, nullptr), mCamera(nullptr), mBattleMap(nullptr), mPhase(eBattlePhaseDeploy),
      mOwnSide(0), mOtherSide(1), mDevice(nullptr), mDragging(0), mDragSlot(nullptr), mDragOrder(0),
      mRightOrder(0), mSelectedSquad(NO_SELECTION), mSelectionTicks(0), mRingTicks(0),
      mCameraYaw(0.0f), mBaseFacing(0.0f), mZoom(DEFAULT_ZOOM), mPanStep(PAN_STEP), mCameraKeys(),
      mCameraDirection(), mLookAt(), mFreeLookDirection{0.0f, 0.0f, 1.0f}, mCombat(nullptr),
      mLodDistances(), mViewSidePlanes(), mStartInfo(), mGrass(nullptr), mTickAccumulator(0.0f),
      mTicksThisFrame(0), mBattleClock(0.0f), mShadowTexture(nullptr), mGroundShadowMatrix(),
      mShadowView(), mShadowProjection(), mShadowScale(0.0f), mShadowViewPitch(0.0f),
      mCameraPitch(0.0f), mEditorMode(0), mBrushType(0), mBrushTreeScale(0), mBrushSize(0),
      mEditorMessageTicks(0), mEditorMessage(nullptr), mTreePlacements(nullptr),
      mSquadTemplate(nullptr), mCardTemplate(nullptr), mToolTipTemplate(nullptr), mSquadButtons(),
      mResult(NO_RESULT), mEndCountdown(-1), mOpeningZoom(0), mHudOn(1), mCameraToolOn(0),
      mRecordingReplay(0), mPanSpeed(PAN_SPEED), mZoomSpeed(ZOOM_SPEED), mTurnSpeed(TURN_SPEED),
      mSlots(), mCursorTile{0, 0}, mOrderFacing(0), mSelectBoxTexture(nullptr), mRouteTextures(),
      mSelectTileTexture(nullptr), mMissileTexture(nullptr), mUnitSelectedTexture(nullptr),
      mUnitIconSelectedTexture(nullptr), mDeployTileTexture(nullptr),
      mDeployTileEnemyTexture(nullptr), mWaypointTexture(nullptr),
      mWaypointSelectedTexture(nullptr), mShowSquadTexture(nullptr), mShakenTexture(nullptr),
      mRoutedTexture(nullptr), mDeadTexture(nullptr), mTileTextures(), mMinimapTexture(nullptr),
      mMinimapEyeTexture(nullptr), mResumeCount(0), mCursorPos(), mGlideX(0.0f), mGlideZ(0.0f),
      mGlideZoom(0.0f), mGlideSteps(0), mGliding(0), mSquadDebugLines(0), mEditorTileDisplay(1),
      mInescapableTiles(0), mDamageMarks(nullptr), mDeployTextTicks(0), mDeployText(nullptr),
      mOrderDrag(0), mMarkerMeshes(), mCardPictureSlot(nullptr), mRain(nullptr),
      mProjectiles(nullptr), mFloatTexts(nullptr), mMarkerCount(0), mMarkerMeshCount(0),
      mScriptHandler(new CBattleScriptHandler()), mBattleScript(nullptr), mWonVariable(nullptr),
      mCardCount(0), mArmedCard(NO_CARD), mResultsState(NO_RESULTS), mParticles(), mDust(nullptr),
      mArmySnapshot(), mReplayCursor(NO_REPLAY), mMinimapRect(), mCameraPath(nullptr),
      mLockStep(nullptr)
{
    mRect = *rect;
    ScaleRectToScreen(&mRect, this);
    // The camera has to exist before ReadCameraFile, which writes the file's last number straight
    // into its field of view.
    mCamera = new CVCamera();
    mCamera->mFieldOfView = BATTLE_CAMERA_FIELD_OF_VIEW;
    mCamera->mNear = BATTLE_CAMERA_NEAR;
    mCamera->mFar = BATTLE_CAMERA_FAR;
    mDevice = DisplayDevice();
    LoadOrderDisplayTextures();
    // Defaults go in before the file is read, so a missing or short file leaves usable values. The
    // level-of-detail distances below follow the same order.
    memcpy(mCameraKeys, DEFAULT_CAMERA_KEYS, sizeof(mCameraKeys));
    ReadCameraFile();
    memcpy(mLodDistances, DEFAULT_LOD_DISTANCES, sizeof(mLodDistances));
    ReadLodSettings();
    CreateShadowColourTexture();
    LoadMarkerMeshes();
    gBattleDisplay = this;
    FindTemplates();
    // The handler is looked up by name, so it must have been registered before the display is
    // made; otherwise the display goes on without it.
    TUIHandler handler = FindUIHandler(DEPLOY_HANDLER);
    if (handler != nullptr)
    {
        AddHandler(handler);
    }
    mDamageMarks = new CDamageMarks();
    mFloatTexts = new CFloatText();
    // The player's shadow option is read once, here. The flag is a global that can be switched
    // later without changing the option.
    gDrawShadows = BattleShadowsOption() ? 1 : 0;
    CreateMinimap();
    mCameraPath = new CCameraPath();
}

CBattleDisplay::~CBattleDisplay()
{
    // The battle goes first, while the script handler, float texts and camera it may still use
    // exist.
    UnloadBattle();
    delete mScriptHandler;
    // The minimap and shadow-colour textures are made by the display itself, so it frees and
    // deletes them. The textures obtained through GetTexture are not deleted here.
    if (mMinimapTexture != nullptr)
    {
        mMinimapTexture->Free();
        delete mMinimapTexture;
    }
    FreeMarkerMeshes();
    if (mShadowColourTexture != nullptr)
    {
        mShadowColourTexture->Free();
        delete mShadowColourTexture;
    }
    delete mDamageMarks;
    delete mFloatTexts;
    delete mCameraPath;
    delete mEditorMessage;
    delete mSquadTemplate;
    delete mCardTemplate;
    delete mToolTipTemplate;
    delete mCamera;
    // Cleared only when it still names this object, so destroying one display does not unhook
    // another that has taken its place.
    if (gBattleDisplay == this)
    {
        gBattleDisplay = nullptr;
    }
}

void CBattleDisplay::LoadOrderDisplayTextures()
{
    mSelectBoxTexture = GetTexture(SELECT_BOX_TEXTURE, 0, -1, false);
    for (u32 n = 0; n < ROUTE_TEXTURE_STEPS; ++n)
    {
        for (u32 kind = 0; kind < ROUTE_TEXTURE_KINDS; ++kind)
        {
            char path[MAX_PATH];
            snprintf(path, sizeof(path), ROUTE_TEXTURE_FORMATS[kind], n);
            mRouteTextures[kind][n] = GetTexture(path, 0, -1, false);
        }
    }
    mSelectTileTexture = LoadBattleTexture("SelectTile.tga");
    mMissileTexture = LoadBattleTexture("Missile.tga");
    mUnitSelectedTexture = LoadBattleTexture("UnitSelected.tga");
    mUnitIconSelectedTexture = LoadBattleTexture("UnitIconSelected.tga");
    mDeployTileTexture = LoadBattleTexture("DeployTile.tga");
    mDeployTileEnemyTexture = LoadBattleTexture("DeployTileEnemy.tga");
    mWaypointTexture = LoadBattleTexture("Waypoint.tga");
    mWaypointSelectedTexture = LoadBattleTexture("WaypointSelected.tga");
    mShowSquadTexture = LoadBattleTexture("ShowSquad.tga");
    mShakenTexture = LoadBattleTexture("Shaken.tga");
    mRoutedTexture = LoadBattleTexture("Routed.tga");
    mDeadTexture = LoadBattleTexture("Dead.tga");
}

// Up to eight numbers: near distance, far distance, near direction y and z, far direction y and
// z, zoom, field of view; a number that does not read keeps its default.
void CBattleDisplay::ReadCameraFile()
{
    FILE* file = fopen(CAMERA_FILE, "r");
    if (file == nullptr)
    {
        return;
    }
    // Lists the destinations in the order of the numbers in the file, which differs from the order
    // of mCameraKeys: the third number goes to mCameraKeys[1], the near direction's y. The x
    // parts, entries 0 and 3, are not in the file and stay 0.
    float* fields[] = {&mCameraKeys[6], &mCameraKeys[7], &mCameraKeys[1], &mCameraKeys[2],
                       &mCameraKeys[4], &mCameraKeys[5], &mZoom,          &mCamera->mFieldOfView};
    for (float* field : fields)
    {
        float value = 0.0f;
        if (fscanf(file, " %f ", &value) != 1)
        {
            // Reading stops at the first failure, because the later numbers can only be told apart
            // by position. With "900 3000 abc" the two distances are taken and the other six
            // values stay as they were.
            break;
        }
        *field = value;
    }
    fclose(file);
}

// Three distances, nearest first; the ones that do not read keep their defaults.
void CBattleDisplay::ReadLodSettings()
{
    FILE* file = fopen(LOD_FILE, "r");
    if (file == nullptr)
    {
        return;
    }
    s32 values[LOD_DISTANCES] = {};
    const s32 read = fscanf(file, " %d %d %d ", &values[0], &values[1], &values[2]);
    // The count is signed because fscanf returns a negative EOF for an empty file; the loop then
    // runs no rounds and all three defaults stay.
    for (s32 i = 0; i < read && i < s32(LOD_DISTANCES); ++i)
    {
        // Negative distances become 0. A plain cast would turn -1 into 4294967295, a distance
        // nothing lies beyond.
        mLodDistances[i] = values[i] > 0 ? u32(values[i]) : 0;
    }
    fclose(file);
}

void CBattleDisplay::LoadMarkerMeshes()
{
    // The marker folder is on the texture path only while the meshes are constructed. Each push
    // needs the matching pop below.
    PushTexturePath(MARKER_FOLDER);
    for (u32 i = 0; i < eMarkerMeshCount; ++i)
    {
        char path[MAX_PATH];
        snprintf(path, sizeof(path), MARKER_FILE_FORMAT, MARKER_NAMES[i]);
        mMarkerMeshes[i] = new GrannyMesh(path, false, false, true);
        if (i != eMarkerCardEffect)
        {
            continue;
        }
        TGrannyMeshRec* box = mMarkerMeshes[i]->FindMesh(CARD_PICTURE_MESH);
        // The material count is tested before entry 0 of the material table is used below.
        if (box == nullptr || box->numMaterials == 0)
        {
            FatalError("Failed to find Box11 in the play card mesh");
        }
        // Keeps the address of the texture pointer inside the mesh, so a card's picture can be
        // swapped by writing through it. It is valid only as long as this mesh lives.
        mCardPictureSlot = &mMarkerMeshes[i]->mTextures[box->materialTextures[0]].colour;
    }
    PopTexturePath();
    for (eMarkerMesh mesh : ONE_SHOT_MARKERS)
    {
        mMarkerMeshes[mesh]->SetLooping(false);
    }
}

void CBattleDisplay::FreeMarkerMeshes()
{
    for (GrannyMesh*& mesh : mMarkerMeshes)
    {
        delete mesh;
        mesh = nullptr;
    }
    // The slot pointed into the card-effect mesh just deleted, so it must not outlive it.
    mCardPictureSlot = nullptr;
}

void CBattleDisplay::FindTemplates()
{
    mSquadTemplate = TakeTemplate(SQUAD_TEMPLATE);
    VASSERT(mSquadTemplate && "Missing BATTLESQUADTEMPLATE positioner");
    mCardTemplate = TakeTemplate(CARD_TEMPLATE);
    VASSERT(mCardTemplate && "Missing BATTLECARDTEMPLATE positioner");
    mToolTipTemplate = TakeTemplate(TOOLTIP_TEMPLATE);
    VASSERT(mToolTipTemplate && "Missing TOOLTIPTEMPLATE positioner");
}

void CBattleDisplay::CreateMinimap()
{
    mMinimapTexture = new CVTexture();
    mMinimapTexture->Create(MINIMAP_SIZE, MINIMAP_SIZE, ePixelFormat4444);
    // A 4444 texel takes two bytes, so 256 x 256 x 2 = 131072 bytes are cleared. All bits zero
    // also means zero alpha, so the map starts fully transparent.
    memset(mMinimapTexture->mPixels, 0, MINIMAP_SIZE * MINIMAP_SIZE * 2);
    mMinimapTexture->mFlags = MINIMAP_IMAGE_FLAGS;
    if (mDevice != nullptr)
    {
        mDevice->CreateTexture(mMinimapTexture, false);
    }
    mMinimapEyeTexture = GetTexture(MINIMAP_EYE_TEXTURE, 0, -1, false);
}

// Hides the waiting screen, silences the samples and unloads the battle, unless this one hide was
// asked to keep it.
void CBattleDisplay::OnHide()
{
    if (gUIManager != nullptr)
    {
        gUIManager->HideScreen(WAITING_SCREEN);
    }
    if (gSound != nullptr && (gSound->mFlags & SOUND_FLAG_SAMPLES) != 0)
    {
        gSound->StopAllSamples();
    }
    if (!gKeepBattleLoaded)
    {
        UnloadBattle();
    }
    // Reset whether or not it was set, so the flag spares a single hide and the next one unloads
    // again.
    gKeepBattleLoaded = 0;
}

// Everything of one battle, in an order that frees users before what they use; a second unload
// finds every per-battle pointer null and frees nothing.
void CBattleDisplay::UnloadBattle()
{
    FreeLockStep();
    ClearBlood();
    FreeScriptMarkers();
    ReleaseDynamicEnvCube();
    // The dynamic cube has just been released, so the environment map goes back to the cube loaded
    // for the map instead of keeping a stale pointer.
    gEnvMap = gStaticEnvMap;
    // Comes before the slots, the combat object and the map are freed, and before mRecordingReplay
    // is cleared at the end.
    SaveReplay();
    delete mDust;
    mDust = nullptr;
    FreeScriptMarkerMeshes();
    // The index is signed because the loop counts down past zero; an unsigned one would never fail
    // the test.
    for (s32 i = s32(BATTLE_PARTICLE_MANAGERS) - 1; i >= 0; --i)
    {
        delete mParticles[i];
        mParticles[i] = nullptr;
    }
    BattleResetHandOver();
    ClearFloatTexts();
    delete mBattleScript;
    mBattleScript = nullptr;
    if (mDeployText != nullptr)
    {
        CUIManager::FreeTextImage(mDeployText);
        mDeployText = nullptr;
    }
    delete gSpeedTreeForest;
    gSpeedTreeForest = nullptr;
    // The tree layer holds its own pointer to the forest, which would dangle after the delete
    // above.
    gTreeLayer.mForest = nullptr;
    ReleaseTreeShadowDepth();
    ReleaseTreeShadowCache();
    FreeProjectileMesh();
    SetWeatherEffectEnabled(false);
    HideSquadControls();
    FreeCardSlots();
    ReleaseSlots();
    for (CUIObject*& button : mSquadButtons)
    {
        delete button;
        button = nullptr;
    }
    // The hooks let the model call into the view, so they are removed before the combat object is
    // destroyed.
    RemoveBattleHooks();
    delete mCombat;
    mCombat = nullptr;
    gCombat = nullptr;
    if (gUIManager != nullptr)
    {
        gUIManager->mCursor = 0;
    }
    // The map goes after the combat object, because the battle model reads it through gCombat, as
    // AimVolley does for ground heights.
    FreeBattleMap();
    delete mGrass;
    mGrass = nullptr;
    if (mTreePlacements != nullptr)
    {
        FreeTreeList(mTreePlacements);
        delete mTreePlacements;
        mTreePlacements = nullptr;
    }
    mRecordingReplay = 0;
    mCameraToolOn = 0;
}

void CBattleDisplay::FreeBattleMap()
{
    if (mBattleMap == nullptr)
    {
        return;
    }
    mBattleMap->Free();
    // The global is cleared only if it names this display's map, and before the delete, so it is
    // not left pointing at freed memory.
    if (gBattleMap == mBattleMap)
    {
        gBattleMap = nullptr;
    }
    delete mBattleMap;
    mBattleMap = nullptr;
}

void CBattleDisplay::HideSquadControls()
{
    CUIObject* controls =
        gUIManager != nullptr ? gUIManager->FindObject(SQUAD_CONTROLS_SCREEN) : nullptr;
    if (controls != nullptr)
    {
        gUIManager->HideScreenById(s32(controls->mId));
    }
}

void CBattleDisplay::ReleaseSlots()
{
    for (auto& side : mSlots)
    {
        for (SBattleDisplaySlot& slot : side)
        {
            if (slot.mInUse || slot.mRender[0] != nullptr || slot.mFxPoints != nullptr)
            {
                slot.Release();
            }
            // Cleared for every slot, released or not. The squad itself is not deleted here; the
            // slot merely lets go of it before the combat object is deleted.
            slot.squad = nullptr;
        }
    }
}

// Looks the tag up in the string store and adds the result as a lasting float text. A font index
// outside the loaded fonts falls back to 0: with three fonts, both -1 and 5 become 0.
void CBattleDisplay::ShowText(const char* tag, s32 font)
{
    CWideString text;
    text.Set(gStringStore != nullptr ? gStringStore->GetString(tag) : nullptr);
    const s32 fonts = gUIManager != nullptr && gUIManager->mFonts != nullptr
                          ? s32(gUIManager->mFonts->mFonts.NumElements())
                          : 0;
    if (font < 0 || font >= fonts)
    {
        font = 0;
    }
    AddFloatText(&text, font, false, 0);
}

// Undoes the scaling and the sign change of GetTileCentreWorld: a camera at x = 2176, z = -2176
// stands over square (68, 68). The result lies in one static pair that the next call overwrites,
// so copy it to keep it.
const float* CBattleDisplay::GetCameraSquare()
{
    static float square[2];
    square[0] = mCamera->mPosition.x / float(MAP_SQUARE_SIZE);
    square[1] = -mCamera->mPosition.z / float(MAP_SQUARE_SIZE);
    return square;
}

// A slot of the other side never counts as selected, even with the same index. The sign test
// precedes the cast because NO_SELECTION, -1, would otherwise become a huge unsigned index.
bool CBattleDisplay::IsSelectedSlot(const SBattleDisplaySlot* slot) const
{
    return slot != nullptr && slot->mSide == mOwnSide && mSelectedSquad >= 0 &&
           slot->mIndex == u32(mSelectedSquad);
}

// Goes by the slot's army index and not its slot index, since the two are kept separately. The
// slot must not be null.
CArmySquad* CBattleDisplay::ArmySquadOf(const SBattleDisplaySlot* slot)
{
    return &mArmies[slot->mSide].mSquads[slot->mArmyIndex];
}

// Takes the count from the army's record of the squad, not from the squad on the map, so it does
// not need slot->squad to be set.
u32 CBattleDisplay::LivingMen(const SBattleDisplaySlot* slot) const
{
    return mArmies[slot->mSide].mSquads[slot->mArmyIndex].GetCurrentNumberOfMen();
}

bool CBattleDisplay::HasLivingMen(const SBattleDisplaySlot* slot) const
{
    return LivingMen(slot) != 0;
}
