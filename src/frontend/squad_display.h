// CUISquadDisplay: the "SQUADDISPLAY" control, a small 3D view inside a rectangle of a screen. On
// the army list ("ARMYLISTSQUAD") it shows one man of the selected squad with the squad's weapon
// and shield, standing on a stage model with its particle effects, lit by the army list's
// lighting; the player turns the view by dragging with the mouse. When the squad changes the
// camera glides from the old template's distance and pitch to the new one's over 20 UI ticks;
// the same template keeps the man's frame.
//
// A display whose UI definition names a rolling file (key ROLLING) runs a showcase instead:
// random templates from the file, each with its own camera and colour overlay, shown for 150 to
// 213 UI ticks and faded through black from one to the next in 37 ticks each way. A rolling
// file holds entries " %d %f %f %f %f %X %X " (template, yaw, distance, height offset, side
// offset, top and bottom colour in hexadecimal ARGB) separated by white space; it is data the
// game ships, and a file that cannot be read whole ends the program by name.
//
// The man is a render squad of exactly one man bound to the squad manager's prototype of his
// template, so the display draws through the squad pass like the battle does.
#pragma once

#include "engine/camera.h"
#include "kernel/kernel_array.h"
#include "kernel/types.h"
#include "kernel/wide_string.h"
#include "ui/ui_object.h"

class CArmySquad;
class CParticleManager;
class CVFrame;
class CVFxPointVisitor;
class CVSquad;
class CVTexture;
struct TUIControlSetup;

constexpr float SQUAD_DISPLAY_FIELD_OF_VIEW = 15.0f;
constexpr float SQUAD_DISPLAY_NEAR = 20.0f;
constexpr float SQUAD_DISPLAY_FAR = 5000.0f;
constexpr float SQUAD_DISPLAY_HEIGHT_OFFSET = -4.0f;
// The camera's glide: its share grows by this each UI tick.
constexpr float SQUAD_DISPLAY_BLEND_STEP = 0.05f;
// The animation blend after a restart runs from 1000 down by 100 a tick.
constexpr s32 SQUAD_DISPLAY_BLEND_START = 1000;
constexpr s32 SQUAD_DISPLAY_BLEND_STEP_DOWN = 100;
constexpr u32 SQUAD_DISPLAY_ANIMATIONS = 64;
// Rolling: the fade's ticks, the shortest show and the spread of its length.
constexpr s32 ROLLING_FADE_TICKS = 37;
constexpr s32 ROLLING_SHOW_TICKS = 150;
constexpr u32 ROLLING_SHOW_SPREAD = 64;
constexpr u32 ROLLING_STEP_SPREAD = 4;
// The man's effect countdown the B key starts.
constexpr s32 SQUAD_DISPLAY_EFFECT_TICKS = 134;
// The keys of the developer aids: B starts the man's effect, P held turns the man in a drag.
constexpr u32 KEY_MAN_EFFECT = 'B';
constexpr u32 KEY_TURN_MAN = 'P';
// The stage: its folder and effect capacities; its effects run this many steps before first
// seen.
constexpr const char* STAGE_FOLDER = "DATA\\UI\\3D";
constexpr u32 STAGE_EFFECT_SLOTS = 64;
constexpr u32 STAGE_EFFECT_PARTICLES = 16384;
constexpr u32 STAGE_WARM_UP_STEPS = 100;
constexpr const char* ARMY_LIST_STAGE = "armylist.gr2";
constexpr const char* ROLLING_STAGE = "rolling.gr2";
constexpr const char* ARMY_LIST_LIGHTS = "DATA\\ARMYLISTLIGHTS.TXT";

// One entry of a rolling file.
struct TRollingEntry
{
    s32 mTemplate;
    float mYaw;
    float mDistance;
    float mHeightOffset;
    float mSideOffset;
    u32 mTopColour;
    u32 mBottomColour;
};
static_assert(sizeof(TRollingEntry) == 28);

typedef void (*TSquadDisplayCallback)(bool active, bool ticked);

class CUISquadDisplay : public CUIObject
{
public:
    // The rectangle is in the 1024 x 768 reference layout.
    CUISquadDisplay(CUIObject* parent, u32 id, const RECT* rect);
    ~CUISquadDisplay() override;

    void Update(bool active, bool ticked) override;
    void Render(s32 unused) override;
    bool OnMouse(UINT message, s32 x, s32 y, WPARAM wParam, LPARAM lParam) override;
    bool IsSelectable() override { return true; }

    // Shows one man of the squad, or only the stage and backdrop with null.
    void SetSquad(const CArmySquad* squad);
    // The next animation of the man that has frames; after one round without any the man keeps
    // his pose.
    void NextAnimation();
    void LoadStage(const char* name);
    void FreeStage();
    // Switches the showcase on with the file; null switches it off.
    void LoadRolling(const char* name);
    void SetupCamera();
    u32 GetFadeColour(u32 colour) const;
    static CUIObject* FromFile(TUIControlSetup& setup);

    u8 mBloom;
    TSquadDisplayCallback mUpdateCallback;
    s32 mShownTemplate;
    CVTexture* mBackdrop;
    CVCamera mCamera;
    CVSquad* mRenderSquad; // owned
    s32 mAnimation;
    s32 mFrame;
    s32 mDragStart[2];
    float mSideOffset;
    float mHeightOffset;
    CVFrame* mStage; // owned
    float mYaw;
    float mYawAtDragStart;
    float mDistance;
    float mPitch;
    float mCameraBlend;
    float mPreviousDistance;
    float mPreviousPitch;
    s32 mShownTicksLeft;
    s32 mFadeTicksLeft;
    s32 mFadeDirection;
    s32 mRollingEntry;
    s32 mAnimationBlend;
    s32 mBlendFromFrame;
    u8 mRolling;
    u8 mDragging;
    u8 mShowingAnimationNames;
    CParticleManager* mStageEffects;  // owned
    CVFxPointVisitor* mStageFxPoints; // owned
    KernelArray<TRollingEntry> mRollingEntries;
    CWideString mSavedNameText;
    s32 mEffectCountdown; // the man's, in UI ticks
    float mManFacing;     // degrees

private:
    void StepStage();
    void StepMan(bool blend);
    void StepRolling();
    void PickRollingEntry();
    void RenderView();
    void DrawFadeOverlay();
    void ShowAnimationName();
    bool HasFrames(s32 animation) const;
};

// Makes the type "SQUADDISPLAY" known to the UI file reader, and the squad display the army
// list's 3D view.
void RegisterSquadDisplayMaker();
// Hands a squad (or null) to the named squad display; nothing when there is none.
void SetSquadDisplayByName(const char* name, const CArmySquad* squad);
// Reads the army list's lighting set, makes it current and lights squads by the world light
// alone.
void ApplyArmyListLighting();
// The unit texture variants the squad manager found for a template.
u32 UnitTextureVariantCount(u32 templateIndex);
// Parses a rolling file's text into entries; false, with the entry count reached, at the first
// entry that does not read whole.
bool ParseRollingEntries(const char* text, KernelArray<TRollingEntry>& entries);
