// A battle comes onto the display in two calls behind the loading screen: LoadBattle reads and
// builds everything that does not wait for the other player (the scenario, the battle map, the
// battle script, the combat object, the scenery, the scenario's squads of the enemy), and
// InitBattle, polled until it answers 1, finishes once both armies are present (tile textures,
// the deploy message, the camera's start, the deployment of both sides, the environment cube).
// The loading bar and the processor's float control word are set here too, and the blood layer is
// cleared.
#include "battleview/battle_display.h"

#include "battle/battle_map.h"
#include "battle/battle_mp.h"
#include "battle/battle_script_handler.h"
#include "battle/battle_squad.h"
#include "battle/combat.h"
#include "battleview/battle_game_hooks.h"
#include "engine/camera.h"
#include "engine/device.h"
#include "engine/image_files.h"
#include "engine/lights.h"
#include "engine/particle_buffer.h"
#include "engine/particle_manager.h"
#include "engine/scene.h"
#include "engine/texture_cache.h"
#include "gamedata/game_limits.h"
#include "gamedata/side_data.h"
#include "gamedata/side_def.h"
#include "kernel/battle_sounds.h"
#include "kernel/file_buffer.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"
#include "kernel/script.h"
#include "kernel/shell_state.h"
#include "kernel/sound.h"
#include "kernel/string_store.h"
#include "kernel/tweak.h"
#include "net/gmessage.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9tex.h"
#include "platform/win32/time.h"
#include "scenery/blood_render.h"
#include "scenery/damage_marks.h"
#include "scenery/grass_fx.h"
#include "scenery/lighting.h"
#include "scenery/smoke_sprites.h"
#include "scenery/speed_tree_cull_engine.h"
#include "scenery/speed_tree_forest.h"
#include "scenery/tree_placement.h"
#include "ui/ui_manager.h"
#include "ui/ui_progress_bar.h"

#include <cstdio>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "platform/win32/crt.h"

namespace
{
constexpr const char* PARTICLE_FOLDER = "DATA\\UI\\BATTLEMESH";
constexpr const char* BATTLE_EFFECTS_FILE = "DATA\\UI\\BATTLEMESH\\BATTLE.FXF";
constexpr const char* SQUAD_EFFECTS_FILE = "DATA\\UI\\BATTLEMESH\\SQUAD.FXF";
constexpr u32 BATTLE_EFFECT_SLOTS = 64;
constexpr u32 SQUAD_EFFECT_SLOTS = 2048;
constexpr u32 EFFECT_PARTICLES = 16384;
constexpr const char* DUST_CHUNK = "DUST";
constexpr const char* DUST_TEXTURE_TAG = "TEXTURE";
constexpr s32 FOREST_RANDOM_INSTANCES = 10;
constexpr const char* AMBIENT_SOUND_FILE = "DATA\\BATTLE\\MAPS\\%s.SFX";
constexpr const char* SCRIPT_EXTENSION = ".BSF";
constexpr const char* ENV_CUBE_FILE = "DATA\\BATTLE\\MAPTEXTURES\\%s_ENV.DDS";
constexpr u32 ENV_CUBE_EDGE = 512;
constexpr float ENV_CUBE_LIFT = 10.0f;
// Room for a file name made of the map's name and a folder.
constexpr u32 MAP_PATH_SIZE = MAP_NAME_SIZE + 64;
// The number is the side's colour index and the string is the away suffix or nothing: for colour 3
// the first kind gives TILE3.TGA, or TILE3A.TGA for the alternate look.
constexpr const char* TILE_TEXTURE_FORMATS[TILE_TEXTURE_KINDS] = {
    "DATA\\UI\\TEXTURES\\BATTLE\\TILE%d%s.TGA", "DATA\\UI\\TEXTURES\\BATTLE\\TILE_SHAKEN%d%s.TGA",
    "DATA\\UI\\TEXTURES\\BATTLE\\TILE_ROUTED%d%s.TGA"};
constexpr const char* AWAY_SUFFIX = "A";
constexpr const char* WAITING_SCREEN = "Waiting";
constexpr const char* MP_BAR = "BattleMPBar";
constexpr const char* LOADING_BAR = "LoadingBattleBar";
constexpr const char* DEPLOY_TEXT_FONT = "SmoothFont";
constexpr const char* DEPLOY_TEXT = "IDS_DEPLOYPHASETEXT";
constexpr u32 DEPLOY_TEXT_TICKS = 150;
constexpr float HALF_TURN = 180.0f;
constexpr float FULL_TURN = 360.0f;
constexpr u8 CHAT_ENTER_OPENS = 1;
constexpr s32 SCRIPT_START_TICK = -1;
// Loading bar steps of the load and the start.
constexpr s32 BAR_MAP = 15;
// The steps are percentages and have to rise in the order LoadBattle, CreateTrees and InitBattle
// reach them, or the bar would jump back.
constexpr s32 BAR_COMBAT = 20;
constexpr s32 BAR_SIDES = 25;
constexpr s32 BAR_SCENARIO = 35;
constexpr s32 BAR_FOREST = 45;
constexpr s32 BAR_TREES = 50;
constexpr s32 BAR_GRASS = 80;

// The file name of a path without its folder and extension, cut to the buffer; its whole length.
u32 ScenarioNameOf(const char* path, char* name, u32 size)
{
    const char* start = path;
    for (const char* p = path; *p != 0; ++p)
    {
        if (*p == '\\' || *p == '/')
        {
            start = p + 1;
        }
    }
    const char* dot = strrchr(start, '.');
    // The dot is looked for after the last separator, so one in a folder name is not taken for the
    // extension. The length is that of the uncut name, which lets LoadScenario refuse a name
    // snprintf has shortened: 40 characters in a 32-byte buffer are stored as 31 but answered as
    // 40.
    const u32 length = u32(dot != nullptr ? dot - start : strlen(start));
    snprintf(name, size, "%.*s", int(length), start);
    return length;
}

} // namespace

// Both LoadBattle and InitBattle call this, since the register may change between them. On other
// processors it does nothing.
void ResetFPUControlWord()
{
#if defined(__x86_64__) || defined(__i386__)
    // The battle model's arithmetic runs on SSE: rounding to nearest with every exception masked
    // is what both machines of a two-player battle must share.
    const u32 csr = _mm_getcsr();
    // Only the rounding field and the exception masks are forced; the remaining bits, such as the
    // sticky exception flags, keep their values. Comparing first saves the write and the debug
    // line when nothing has to change.
    const u32 wanted = (csr & ~u32(_MM_ROUND_MASK)) | _MM_MASK_MASK | _MM_ROUND_NEAREST;
    if (csr != wanted)
    {
        DebugPrint("HAVING TO RESET FPU");
        _mm_setcsr(wanted);
    }
#endif
}

// Clamps the value to 0 to 100, then updates and renders the UI itself, because LoadBattle does
// its work in one call and the bar would otherwise not move until it returned. UI code run from
// here meets a battle that is only partly built. Without the bar control the screen is still
// redrawn.
void CBattleDisplay::SetLoadingBar(s32 percent)
{
    if (gUIManager == nullptr)
    {
        return;
    }
    CUIObject* bar = gUIManager->FindObject(LOADING_BAR);
    if (bar != nullptr && bar->mType == eUITypeProgressBar)
    {
        static_cast<CUIProgressBar*>(bar)->mValue =
            percent < 0 ? 0 : (percent > 100 ? 100 : percent);
    }
    gUIManager->Update();
    gUIManager->Render();
    Sleep(0);
}

// The blood of an earlier battle or of the army list's squad display.
void ClearBlood()
{
    if (gBloodRender == nullptr)
    {
        return;
    }
    // Runs from the last element to the first, so a removal does not shift those still to be
    // visited. The test before the decrement ends the loop at 0 although the index is unsigned,
    // and an empty list is passed over.
    for (u32 i = gBloodRender->mHits.NumElements(); i-- > 0;)
    {
        gBloodRender->mHits.RemoveAt(i);
    }
    gBloodRender->mDrops->mCount = 0;
}

// Gives the display its starting values before anything of the new battle is built. The slots
// become fresh default ones, so the drag that could refer to one is dropped as well. The selection
// is reset to NO_SELECTION and not to 0, because 0 is the index of a real slot.
void CBattleDisplay::ClearBattleState()
{
    ClearBlood();
    mTickAccumulator = 0.0f;
    mTicksThisFrame = 0;
    for (auto& side : mSlots)
    {
        for (SBattleDisplaySlot& slot : side)
        {
            slot = SBattleDisplaySlot{};
        }
    }
    mMarkerCount = 0;
    mDragging = 0;
    mDragSlot = nullptr;
    mDragOrder = 0;
    mRightOrder = 0;
    mShadowTexture = nullptr;
    mResultsState = NO_RESULTS;
    mResultsDone = 0;
    mSquadRewards.mArrayCount = 0;
    mArmedCard = NO_CARD;
    mCardCount = 0;
    mOrderDrag = 0;
    mMarkerMeshCount = 0;
    mDeployTextTicks = 0;
    mEditorMessageTicks = 0;
    mBattleClock = 0.0f;
    mSquadDebugLines = 0;
    mResult = NO_RESULT;
    mEndCountdown = -1;
    mSelectedSquad = NO_SELECTION;
}

// False means the battle is refused, with the reason in mProblem. The order of the steps matters:
// the scenario names the map, the combat object takes the map, and the two sides are fixed before
// the scenario is set up. After true, InitBattle has to be polled to finish the battle.
bool CBattleDisplay::LoadBattle(const SBattleStartInfo* info)
{
    ClearBattleState();
    mProblem[0] = 0;
    gArmyOverLimits = 0;
    if (gUIManager != nullptr)
    {
        gUIManager->HideScreen(WAITING_SCREEN);
        gUIManager->SetVisibleByName(MP_BAR, BattleIsTwoPlayerGame(), true);
    }
    ResetFPUControlWord();
    if (gUIManager != nullptr)
    {
        gUIManager->SetChatInput(false);
        gUIManager->mChatMode = CHAT_ENTER_OPENS;
    }
    mCursorTile = {0, 0};
    mRecordingReplay = 0;
    CreateParticleManagers();
    gBattleNoShaders = gNoShaders;
    if (mDamageMarks != nullptr)
    {
        mDamageMarks->mCount = 0;
    }
    if (!LoadScenario(info))
    {
        return false;
    }
    mBattleMap = new CBattleMap();
    mBattleMap->Create(mScenario.mMapName);
    SetLoadingBar(BAR_MAP);
    char reason[SCENARIO_PROBLEM_SIZE];
    // The scenario's tiles can be checked only now, because the size of the field comes from the
    // map. On refusal the map is freed before the combat object has been given it.
    if (!mScenario.CheckTiles(mBattleMap->GetOrderTileWidth(), mBattleMap->GetOrderTileHeight(),
                              reason, sizeof(reason)))
    {
        snprintf(mProblem, sizeof(mProblem), "Scenario %.*s is refused: %s", int(START_PATH_SIZE),
                 mStartInfo.mScenarioPath, reason);
        LogWarning("%s", mProblem);
        FreeBattleMap();
        return false;
    }
    LoadBattleScript();
    FindInescapableTiles();
    CreateCombat();
    CreateLockStep();
    SetLoadingBar(BAR_COMBAT);
    mTreePlacements = new TTreeList{nullptr, nullptr, 0, mBattleMap->mWidth, mBattleMap->mHeight};
    // LoadScenario has already forced mSide to a valid side, so the other one is simply the other
    // of 0 and 1.
    mOwnSide = mStartInfo.mSide;
    mOtherSide = mOwnSide == 0 ? 1 : 0;
    EndSquadDrag(mOwnSide);
    mDragging = 0;
    mDragSlot = nullptr;
    mDragOrder = 0;
    SetLoadingBar(BAR_SIDES);
    SetupScenario(&mScenario);
    SetLoadingBar(BAR_SCENARIO);
    if (IsTwoPlayer() && !BattleIsHost())
    {
        // The player who is not the host looks from the opposite side. The result stays from 0 up
        // to but not including 360: a facing of 90 becomes 270, while 270 would reach 450 and so
        // becomes 90. It has to be done before InitBattle copies mBaseFacing into the camera's
        // yaw.
        mBaseFacing = mBaseFacing + HALF_TURN >= FULL_TURN ? mBaseFacing - HALF_TURN
                                                           : mBaseFacing + HALF_TURN;
    }
    ApplyLighting();
    CreateShadowColourTexture();
    CreateTrees();
    LoadProjectileMesh();
    // Switched off before the scenario is asked, so that an effect left on by an earlier battle
    // does not carry over into a dry one.
    SetWeatherEffectEnabled(false);
    if (mScenario.mRain)
    {
        SetWeatherEffectEnabled(true);
    }
    CreateDust();
    mReplayRecords.clear();
    mReplayCursor = NO_REPLAY;
    ResetCameraTool();
    return true;
}

// The forest, lit and fogged as the map's world, and the map's trees placed in it.
void CBattleDisplay::CreateTrees()
{
    gTreeLODNear = float(gTweaks[eTweakTreeLODNear]);
    gTreeLODFar = float(gTweaks[eTweakTreeLODFar]);
    const CLighting* lighting = mBattleMap->mLighting;
    TForestParams params = {};
    params.mFogStart = lighting != nullptr ? lighting->mFogStart : DEFAULT_FOG_START;
    params.mFogEnd = lighting != nullptr ? lighting->mFogEnd : DEFAULT_FOG_END;
    for (u32 i = 0; i < 3; ++i)
    {
        params.mFogColour[i] = lighting != nullptr ? lighting->mFogColour[i] : DEFAULT_FOG_COLOUR;
        params.mLightDirection[i] = gWorldLightDir[i];
    }
    params.mInstanceCount = FOREST_RANDOM_INSTANCES;
    // Without a device no forest is made and the list gets no layer, but the instances are still
    // built from the map's trees.
    IDirect3DDevice9* d3d = mDevice != nullptr ? mDevice->mD3DDevice : nullptr;
    if (d3d != nullptr)
    {
        mTreePlacements->mLayer = CreateForest(params, d3d);
    }
    SetLoadingBar(BAR_FOREST);
    BuildTreeInstances(mTreePlacements, mBattleMap->mTreeModels, mBattleMap->mTreeScales);
    SetLoadingBar(BAR_TREES);
}

// The map's grass, built once for the battle.
void CBattleDisplay::CreateGrass()
{
    // The old grass goes before the device is tested, so without a device mGrass ends as null and
    // not as the grass of another map.
    delete mGrass;
    mGrass = nullptr;
    if (mDevice == nullptr || mDevice->mD3DDevice == nullptr)
    {
        return;
    }
    mGrass = new CGrassFX(mDevice, mBattleMap);
    mGrass->BuildGeometry();
}

// The dust the men raise, when the map's environment has it and it does not rain.
void CBattleDisplay::CreateDust()
{
    CParserFile* environment =
        mBattleMap->mLighting != nullptr ? mBattleMap->mLighting->mFile : nullptr;
    CParserChunk* chunk = environment != nullptr ? environment->FindChunk(DUST_CHUNK) : nullptr;
    if (chunk == nullptr || mScenario.mRain)
    {
        return;
    }
    // Starts as null so that a DUST chunk without a TEXTURE entry can be recognised; no dust is
    // made then.
    const char* texture = nullptr;
    environment->GetString(chunk, DUST_TEXTURE_TAG, &texture);
    if (texture == nullptr)
    {
        return;
    }
    PushTexturePath(PARTICLE_FOLDER);
    mDust = new CSmokeSprites(texture, DUST_SPRITE_CAPACITY);
    PopTexturePath();
}

// The first two managers read the same effects file but are separate objects, so effects in one do
// not use up the 64 slots of the other. The squad manager has far more slots and reports the end
// of its effects through OnSquadEffectEnd. The folder is on the texture path while the
// constructors run.
void CBattleDisplay::CreateParticleManagers()
{
    PushTexturePath(PARTICLE_FOLDER);
    mParticles[eParticlesModelTime] =
        new CParticleManager(BATTLE_EFFECT_SLOTS, BATTLE_EFFECTS_FILE, nullptr, EFFECT_PARTICLES);
    mParticles[eParticlesUITime] =
        new CParticleManager(BATTLE_EFFECT_SLOTS, BATTLE_EFFECTS_FILE, nullptr, EFFECT_PARTICLES);
    mParticles[eParticlesSquad] =
        new CParticleManager(SQUAD_EFFECT_SLOTS, SQUAD_EFFECTS_FILE, nullptr, EFFECT_PARTICLES);
    mParticles[eParticlesSquad]->mEndCallback = OnSquadEffectEnd;
    PopTexturePath();
}

// The scenario file comes from a campaign folder, outside the program: a file the reader
// refuses, or whose name is too long to make the campaign's variables of, refuses the battle
// with the reason in mProblem.
bool CBattleDisplay::LoadScenario(const SBattleStartInfo* info)
{
    // The text arrays may arrive filled to the last byte, so both copies get a final null before
    // they are used as strings. A side out of range becomes 0, since it later indexes arrays of
    // DISPLAY_SIDES entries.
    mStartInfo = *info;
    mStartInfo.mScenarioPath[sizeof(mStartInfo.mScenarioPath) - 1] = 0;
    mStartInfo.mPostBattleText[sizeof(mStartInfo.mPostBattleText) - 1] = 0;
    if (mStartInfo.mSide >= DISPLAY_SIDES)
    {
        mStartInfo.mSide = 0;
    }
    if (!mScenario.Load(mStartInfo.mScenarioPath, mProblem, sizeof(mProblem)))
    {
        LogWarning("%s", mProblem);
        return false;
    }
    if (ScenarioNameOf(mStartInfo.mScenarioPath, mScenarioName, sizeof(mScenarioName)) >
        SCENARIO_NAME_MAX)
    {
        snprintf(mProblem, sizeof(mProblem), "%s: Scenario Name is too long:  max is %d",
                 mStartInfo.mScenarioPath, int(SCENARIO_NAME_MAX));
        LogWarning("%s", mProblem);
        return false;
    }
    return true;
}

// The script lies beside the scenario under the same name. The last four characters of the path
// are overwritten, so FORD.ABC becomes FORD.BSF; this relies on an extension of a dot and three
// letters. memcpy leaves the existing final null in place, and a path shorter than four characters
// is not changed.
void CBattleDisplay::LoadBattleScript()
{
    char path[START_PATH_SIZE];
    snprintf(path, sizeof(path), "%s", mStartInfo.mScenarioPath);
    const size_t length = strlen(path);
    if (length >= strlen(SCRIPT_EXTENSION))
    {
        memcpy(path + length - strlen(SCRIPT_EXTENSION), SCRIPT_EXTENSION,
               strlen(SCRIPT_EXTENSION));
    }
    delete mBattleScript;
    mScriptHandler->mGold = 0;
    mBattleScript = LoadScriptFile(path, mScriptHandler, nullptr, true);
}

void CBattleDisplay::CreateCombat()
{
    delete mCombat;
    mCombat = new CCombat();
    char path[MAP_PATH_SIZE];
    snprintf(path, sizeof(path), AMBIENT_SOUND_FILE, mBattleMap->mName);
    CSound::LoadAmbientSounds(mCombat->mBattleSounds, path);
    // Both machines of a two-player battle must draw the same random numbers, so the seed cannot
    // be left to chance there; in movie mode the fixed seed makes the draws repeatable.
    if (gTweaks[eTweakMovieMode] != 0 || IsTwoPlayer())
    {
        mCombat->mSeed = FIXED_BATTLE_SEED;
    }
    mCombat->SetBattleMap(mBattleMap);
    // Comes last, when the combat object has its map and its sounds, because the hooks let the
    // model and its sounds call back into the view.
    InstallBattleHooks();
}

// Answers -1 when the other player or the connection is gone, 0 while that player's army is still
// awaited, and 1 when the battle is ready. Everything that builds comes after the waiting part, so
// polling repeats no work. Without a second player the first call goes straight through.
s32 CBattleDisplay::InitBattle()
{
    if (gGMessage != nullptr && (gGMessage->mPeerLeft || gGMessage->mDisconnected))
    {
        return -1;
    }
    if (IsTwoPlayer())
    {
        // Each poll drives the lock step before the flag is read, so that the other player's army
        // can come in between polls.
        mLockStep->Update(false);
        if (!mLockStep->mPeerArmyReceived)
        {
            return mLockStep->LinkEnded() ? -1 : 0;
        }
    }
    ResetFPUControlWord();
    LoadTileTextures();
    CWideString deployText;
    deployText.Set(gStringStore != nullptr ? gStringStore->GetString(DEPLOY_TEXT) : nullptr);
    MakeDeployText(DEPLOY_TEXT_FONT, &deployText);
    mResumeCount = 0;
    mDeployTextTicks = DEPLOY_TEXT_TICKS;
    mCameraYaw = mBaseFacing;
    mZoom = 0.0f;
    mOpeningZoom = 1;
    ApplyLighting();
    // A starting point for a side without a squad in its first slot; otherwise CentreOnFirstSquad
    // replaces x and z with the centre of that squad's tile. z is negative because the map's rows
    // run towards negative z.
    mLookAt[0] = float(mBattleMap->mWidth * s32(MAP_SQUARE_SIZE) / 4);
    mLookAt[1] = 0.0f;
    mLookAt[2] = -float(mBattleMap->mHeight * s32(MAP_SQUARE_SIZE) / 2);
    SnapshotArmy();
    RunScriptStartTick();
    // Set before RefreshSquadButtons, which shows slots not in use only in this phase. The
    // script's start run above still sees the phase from before.
    mPhase = eBattlePhaseDeploy;
    DeploySides();
    LoadBannerTextures();
    RefreshSquadButtons(true);
    CentreOnFirstSquad();
    CreateCardSlots(true, false);
    CreateGrass();
    SetLoadingBar(BAR_GRASS);
    MakeEnvironmentCube();
    // The argument calls the model's Random whatever becomes of the printed text. In a two-player
    // battle both machines must make the same calls in the same order, so this line belongs to
    // that sequence.
    DebugPrint("INIT RAND 4 %u", CCombat::Random());
    if (!IsTwoPlayer() && mScenario.mSkirmish)
    {
        for (u32 i = 0; i < mCombat->mSquadCount[1]; ++i)
        {
            mCombat->mSquad[1][i]->mSkirmish = true;
            mCombat->mSquad[1][i]->mRunning = false;
        }
    }
    if (IsTwoPlayer())
    {
        // Sent last, when everything above has been built.
        mLockStep->SendStarted();
    }
    return 1;
}

// With two players the seed is set again and the sides are deployed in the order 0, 1 and not own
// side first, so both machines make the same draws. Squads already on a side are removed
// beforehand, so that deploying does not double them. Against the computer only the own side is
// deployed here.
void CBattleDisplay::DeploySides()
{
    if (IsTwoPlayer())
    {
        mCombat->mSeed = FIXED_BATTLE_SEED;
        for (u32 side = 0; side < DISPLAY_SIDES; ++side)
        {
            RemoveSideSquads(side);
            AutoDeploySide(side);
            AddScenarioSquads(side);
        }
        return;
    }
    AutoDeploySide(mOwnSide);
    AddScenarioSquads(mOwnSide);
}

// Side 1 shows the alternate tiles when both sides would look alike or the scenario says so.
void CBattleDisplay::LoadTileTextures()
{
    s32 colour[DISPLAY_SIDES] = {};
    for (u32 side = 0; side < DISPLAY_SIDES; ++side)
    {
        colour[side] = gSideData->GetSide(mArmies[side].mSide)->mUIColourIndex;
    }
    for (u32 side = 0; side < DISPLAY_SIDES; ++side)
    {
        const bool away = side == 1 && (colour[1] == colour[0] || mScenario.mForceAway);
        for (u32 kind = 0; kind < TILE_TEXTURE_KINDS; ++kind)
        {
            char path[MAP_PATH_SIZE];
            snprintf(path, sizeof(path), TILE_TEXTURE_FORMATS[kind], colour[side],
                     away ? AWAY_SUFFIX : "");
            mTileTextures[side][kind] = GetTexture(path, 0, -1, false);
        }
    }
}

// The script's first run sees "gTick" -1; the first model tick's run sees 0.
void CBattleDisplay::RunScriptStartTick()
{
    if (mBattleScript == nullptr)
    {
        return;
    }
    // The variable is written before the count goes up, so the script reads -1 while mRunCount is
    // already 0. With the two steps swapped, the script could not tell this run from the first
    // model tick.
    mBattleScript->mRunCount = SCRIPT_START_TICK;
    if (mBattleScript->mTickVar != nullptr)
    {
        mBattleScript->mTickVar->value = mBattleScript->mRunCount;
    }
    ++mBattleScript->mRunCount;
    mBattleScript->RunBlock(mBattleScript->mRootBlock);
}

// Takes the tile from the end point of the first squad's order 0, so it must run after
// DeploySides. With no squad in the first slot nothing is selected and the camera stays where
// InitBattle put it. The selection is written directly and not through SelectSquad, so no sound is
// played for it.
void CBattleDisplay::CentreOnFirstSquad()
{
    mSelectedSquad = NO_SELECTION;
    SBattleDisplaySlot& first = mSlots[mOwnSide][0];
    if (!first.mInUse || first.squad == nullptr)
    {
        return;
    }
    const STilePoint tile = first.squad->GetOrderConst(0).mEndPoint;
    mGlideZoom = mZoom;
    GetTileCentreWorld(tile, &mLookAt[0], &mLookAt[2]);
    mGliding = 0;
    mSelectionTicks = 0;
    mSelectedSquad = first.CanControl() ? 0 : NO_SELECTION;
    mCursorTile = tile;
    SelectSquadAtTile(tile);
}

// The map's environment cube is rendered once and kept as "%s_ENV.DDS"; later battles on the
// map load it. With the DynamicEnv tweak a second cube is redrawn every frame.
void CBattleDisplay::MakeEnvironmentCube()
{
    char path[MAP_PATH_SIZE];
    snprintf(path, sizeof(path), ENV_CUBE_FILE, mBattleMap->mName);
    IDirect3DDevice9* d3d = mDevice != nullptr ? mDevice->mD3DDevice : nullptr;
    if (d3d == nullptr)
    {
        return;
    }
    // An existing file is taken as it is, so after a change to the map's looks the old DDS must be
    // deleted for a new one to be rendered.
    if (!CanOpenFile(path))
    {
        RenderEnvironmentCache(path);
    }
    ReleaseDynamicEnvCube();
    if (gStaticEnvMap != nullptr)
    {
        gStaticEnvMap->Release();
        gStaticEnvMap = nullptr;
    }
    LoadCubeTexture(path, &gStaticEnvMap);
    // gEnvMap only points at one of the two cubes. It is set to the static one first, which
    // therefore stays in use when the tweak is off or the second cube cannot be created.
    gEnvMap = gStaticEnvMap;
    if (gTweaks[eTweakDynamicEnv] == 0)
    {
        return;
    }
    if (SUCCEEDED(d3d->CreateCubeTexture(ENV_CUBE_EDGE, 1, D3DUSAGE_RENDERTARGET,
                                         mDevice->mBackBufferFormat, D3DPOOL_DEFAULT,
                                         &gDynamicEnvCube, nullptr)))
    {
        // Direct3D 9 requires resources in the default pool to be released before a device reset,
        // so the address of the global pointer is registered with the device.
        // ReleaseDynamicEnvCube takes it out again.
        mDevice->mResetRegistry.mCubeTargets.Add(&gDynamicEnvCube);
        gEnvMap = gDynamicEnvCube;
    }
}

// Renders into a temporary cube target, saves that as a DDS file and releases it. If the target
// cannot be created no file is written, so a later battle on the map tries again.
void CBattleDisplay::RenderEnvironmentCache(const char* path)
{
    IDirect3DCubeTexture9* cube = nullptr;
    if (FAILED(mDevice->mD3DDevice->CreateCubeTexture(ENV_CUBE_EDGE, 1, D3DUSAGE_RENDERTARGET,
                                                      D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &cube,
                                                      nullptr)))
    {
        return;
    }
    const float x = float((mBattleMap->mWidth - 2 * MAP_BORDER_SQUARES) * 16);
    const float z = -float((mBattleMap->mHeight - 2 * MAP_BORDER_SQUARES) * 16);
    // GetSquareHeight counts in squares with y positive, so world x and z are divided by the
    // square size and the sign of z is turned. The lift keeps the eye above the ground: a height
    // of 35 puts it at 45.
    const D3DXVECTOR3 eye(
        x, mBattleMap->GetSquareHeight(x / MAP_SQUARE_SIZE, -z / MAP_SQUARE_SIZE) + ENV_CUBE_LIFT,
        z);
    mDevice->RenderCubeMap(cube, RenderEnvFaceCallback, this, &eye, false);
    D3DXSaveTextureToFileA(path, D3DXIFF_DDS, cube, nullptr);
    cube->Release();
}

// The registry holds the address of the global pointer, so the entry is removed before the cube is
// released. gEnvMap is not changed here; the caller has to point it at another cube, as
// MakeEnvironmentCube does.
void CBattleDisplay::ReleaseDynamicEnvCube()
{
    if (gDynamicEnvCube == nullptr)
    {
        return;
    }
    if (mDevice != nullptr)
    {
        mDevice->mResetRegistry.mCubeTargets.RemoveValue(&gDynamicEnvCube);
    }
    gDynamicEnvCube->Release();
    gDynamicEnvCube = nullptr;
}

// The particle manager calls a function without an object, so the call is passed on through the
// global display and dropped when there is none.
void CBattleDisplay::OnSquadEffectEnd(u32 userWord)
{
    if (gBattleDisplay != nullptr)
    {
        gBattleDisplay->OnManEffectEnd(userWord);
    }
}

// Sets the world matrix and turns blending off itself, so the face does not depend on state left
// by earlier drawing. Colour and depth are both cleared, since nothing of another view may show in
// it.
void CBattleDisplay::RenderEnvFace()
{
    IDirect3DDevice9* d3d = mDevice->mD3DDevice;
    d3d->SetTransform(D3DTS_WORLD, &gIdentityMatrix);
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    RenderFoggedWorld();
}

// Fog is on only around DrawWorld, so what is drawn afterwards is not fogged. The shadow texture
// is taken from the map just before, since ClearBattleState leaves it null.
void CBattleDisplay::RenderFoggedWorld()
{
    mDevice->mD3DDevice->SetTransform(D3DTS_WORLD, &gIdentityMatrix);
    mShadowTexture = mBattleMap->mShadowMap;
    SetWorldFog(true);
    DrawWorld(true);
    SetWorldFog(false);
}
