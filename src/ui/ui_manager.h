// CUIManager: the one UI manager, gUIManager. It owns every screen of the program and decides
// which are on screen, runs the UI clock and routes window messages to controls, and draws the
// screens, the tooltip, the fade and the cursor, with the text paths the controls use.
//
// Screens and levels: a screen is one tree of controls (a UI definition file, or built in code)
// registered as a TUIScreen. Sixteen levels each hold at most one shown screen; level 0 carries
// the full-screen screens, higher levels overlays and popups, drawn over the lower ones and
// served input first. A MODAL screen makes every lower level inactive and deaf to input.
//
// Transitions: showing a level-0 screen while fades are on starts a fade. The counter runs from
// -5 to 5, one step a UI tick; the picture fades to black until 0, where the hides and shows
// recorded per level meanwhile are carried out, and fades back in until 5. While it runs every
// window message is swallowed, and every show or hide is only recorded for the midpoint (a
// later request for a level replaces an earlier one).
//
// The UI clock: Update runs at most one 33 ms UI tick per frame (a long frame does not make up
// missed ticks); the tick steps the transition and is what control animations count. F9 pauses
// the UI; while paused each F8 press runs one tick.
//
// The work is split by what it serves: screens and look-ups (ui_manager.cpp), the frame update
// and input (ui_manager_input.cpp), gamepad selection (ui_manager_pad.cpp), drawing
// (ui_manager_draw.cpp) and text (ui_manager_text.cpp).
#pragma once

#include "kernel/types.h"
#include "kernel/wide_string.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9math.h"
#include "ui/ui_object.h"

class CFontManager;
class CParticleManager;
class CUIEditBox;
class CVCamera;
class CVDevice;
class CVFrame;
class CVFrameTree;
class CVScene;
class CVTexture;
class ID3DXEffect;
struct TEffectInstance;
struct TListBoxItem;

constexpr s32 MAX_UI_LAYERS = 16;
constexpr u32 UI_SCREEN_MODAL = 0x1;
constexpr u32 UI_SCREEN_DPAD = 0x2;
// HideScreenById's id for every screen.
constexpr s32 UI_ALL_SCREENS = -999;
// A pending show or hide slot that holds nothing.
constexpr s32 UI_NOTHING_PENDING = -2;
constexpr s32 UI_NO_TRANSITION = -1000;
constexpr s32 UI_TRANSITION_STEPS = 5;
constexpr u32 UI_TICK_MS = 33;
constexpr float UI_TICK_SECONDS = 1.0f / 30.0f;
// Pixels a press must move before a drag starts.
constexpr s32 UI_DRAG_THRESHOLD = 5;
constexpr u32 UI_TEXT_TILES = 16;
constexpr u32 UI_TEXT_TILE_SIZE = 256;
constexpr s32 UI_TOOLTIP_MAX_WIDTH = 512;
constexpr s32 UI_TOOLTIP_BORDER = 8;
// The tooltip's offset from the mouse, in reference units.
constexpr s32 UI_TOOLTIP_MOUSE_OFFSET = 32;
constexpr u32 UI_DEFAULT_TOOLTIP_COLOUR = 0xffddee99;
constexpr u32 UI_DEFAULT_MESSAGE_COLOUR = 0xffffffff;
constexpr u32 UI_STATS_COLOUR = 0xffff2020;
constexpr u32 UI_CLEAR_COLOUR = 0xff000000;
constexpr float UI_TEXTURE_LOD_BIAS = -0.5f;
constexpr s32 UI_BLOOM_SIZE = 256;
constexpr s32 UI_DEFAULT_BLOOM_SHARPNESS = 5;
constexpr s32 UI_DEFAULT_BLOOM_BLUR = 4;
constexpr float UI_BLOOM_MAGNITUDE = 0.008f;
// The UI camera and its projection: with the eye 2000 units before the plane z = 0, that plane
// spans the 1024 x 768 reference screen.
constexpr float UI_CAMERA_FIELD_OF_VIEW = 45.0f;
constexpr float UI_CAMERA_NEAR = 100.0f;
constexpr float UI_CAMERA_FAR = 40000.0f;
constexpr float UI_CAMERA_DISTANCE = 2000.0f;
constexpr float UI_PROJECTION_WIDTH = 512.0f;
constexpr float UI_PROJECTION_HEIGHT = 384.0f;
constexpr float UI_PROJECTION_NEAR = 1000.0f;
constexpr float UI_PROJECTION_FAR = 40000.0f;
// Depth and reciprocal w of screen-space quads.
constexpr float UI_SPRITE_DEPTH = 0.1f;
constexpr float UI_SPRITE_RHW = 1.0f;
constexpr u32 UI_GREY_VERTEX_COLOUR = 0xffa6e98f;
constexpr u32 UI_GREY_FACTOR = 0x80ffffff;
// The text calls' tab length, in average character widths.
constexpr s32 UI_TAB_LENGTH = 14;

constexpr const char* UI_DEFAULTS_FILE = "SYSTEM\\UIDEFAULTS.TXT";
constexpr const char* UI_FONT_FILE = "system\\font.txt";
constexpr const char* UI_TOOLTIP_FRAME_TEXTURE = "DATA\\UI\\TEXTURES\\TOOLTIP.TGA";
constexpr const char* UI_POPUP_FRAME_TEXTURE = "DATA\\UI\\TEXTURES\\window.tga";
constexpr const char* UI_PAD_ICON_FORMAT = "DATA\\UI\\TEXTURES\\360\\%s.tga";
constexpr const char* UI_TOOLTIP_FONT = "TOOLTIPFONT";
constexpr const char* UI_BLOOM_EFFECT = "DATA\\GFX\\bloom.fx";
constexpr const char* UI_EFFECTS_FILE = "DATA\\UI\\UI.FXF";
constexpr u32 UI_EFFECT_SLOTS = 64;
constexpr u32 UI_EFFECT_PARTICLES = 8192;
// The cursor models: "DATA\UI\MOUSE\%s.gr2", with that folder as the texture folder; only
// cursor 0 has one.
constexpr const char* UI_CURSOR_FOLDER = "DATA\\UI\\MOUSE";
constexpr const char* UI_CURSOR_MODEL_FORMAT = "DATA\\UI\\MOUSE\\%s.gr2";
constexpr const char* UI_CURSOR_NAME = "mouse";
// The chat line's edit box.
constexpr u32 UI_CHAT_EDIT_BOX_ID = 0xed17b076;
constexpr s32 UI_CHAT_MAX_LENGTH = 200;
// A saved viewport's maximum depth once it has been restored.
constexpr float UI_VIEWPORT_USED = -999.0f;
// Emitter slots SetSlotVectors places one at a time.
constexpr s32 UI_EFFECT_EMITTER_SLOTS = 8;

// Told when its screen is shown and hidden.
class CUIScreenHandler
{
public:
    virtual ~CUIScreenHandler() = default;
    virtual void OnScreenShown(s32 unused) = 0;
    virtual void OnScreenHidden(s32 unused) = 0;
};

struct TUIScreen
{
    CUIObject* root; // owned
    u32 flags;       // UI_SCREEN_MODAL, UI_SCREEN_DPAD
    s32 level;
    CUIScreenHandler* handler;
    TUIScreen* next;
    CUIObject* firstPadControl;
    u8 noDraw; // updated but not drawn
};

struct TUILevel
{
    TUIScreen* screen;
    CVFrame* frame; // parents the 3D models of the level's controls
};

struct TUIPending
{
    s32 show;
    s32 hide;
};

// An 8-bit text coverage image, owned by whoever asked for it.
struct TUITextImage
{
    u8* pixels;
    s32 width;
    s32 height;
};

// The front end's tutorial popups: shows the popup bound to the control once; true when one
// was shown. Null until the front end installs it.
typedef bool (*TShowTutorialHook)(u32 controlId, bool pressed);
extern TShowTutorialHook gShowTutorialHook;

// Receives the chat line's text when Enter is pressed; an empty text, every frame while the
// line is open, only asks the owner to place its lines.
typedef void (*TChatSendHook)(const CWideString& text);
extern TChatSendHook gChatSendHook;

// The open text entry's callback: true closes the popup.
typedef bool (*TGetStringCallback)(bool ok, CWideString* text);
// The pending confirmation's callback.
typedef void (*TConfirmCallback)(bool ok);
// The game object's way back to the main menu, for the disconnect notice; null until it exists.
typedef void (*TReturnToMainMenuHook)();
extern TReturnToMainMenuHook gReturnToMainMenuHook;

// The handler of the popups' buttons, registered as "COMMONUI": it answers the open text entry
// or confirmation and closes it, and ends a lost two-player game. It never stops the event.
bool CommonUIHandler(TUIEvent* event);

enum eUIDragState : s32
{
    eUIDragIdle,
    eUIDragArmed,
    eUIDragRunning
};

class CUIManager
{
public:
    // Builds everything with the render device, when there is one: fonts from "system\font.txt",
    // colours from "SYSTEM\UIDEFAULTS.TXT" (both required), the textures and text surfaces.
    CUIManager();
    ~CUIManager();
    CUIManager(const CUIManager&) = delete;
    CUIManager& operator=(const CUIManager&) = delete;

    // Screens and levels (ui_manager.cpp).
    void AddScreen(CUIObject* root, s32 level, u32 flags);
    TUIScreen* FindScreenById(u32 rootId) const;
    void ShowScreen(const char* name);
    void ShowScreenById(s32 id, bool immediate);
    void HideScreen(const char* name);
    void HideScreenById(s32 id);
    void HideAllScreens();
    void ClearLevels(s32 first);
    bool IsScreenShown(const char* name);
    void SetScreenHandler(const char* name, CUIScreenHandler* handler);
    CUIObject* FindObject(const char* name) const;
    CUIObject* FindObjectById(u32 id) const;
    bool IsInShownTree(CUIObject* control, CUIObject* start) const;
    // A modal screen is shown above the control's screen: the keys are that popup's.
    bool IsUnderModalScreen(CUIObject* control) const;
    void ShowTree(CUIObject* control);
    void HideTree(CUIObject* control);
    void StartTransition();
    // One step of the transition, once a UI tick.
    void StepTransition();
    void SetTextByName(const char* name, const CWideString* text);
    void SetButtonFlashByName(const char* name, bool on);
    // Sets an image's texture and its source rectangle (the whole texture when none is given);
    // the control found, or null.
    CUIObject* SetImageByName(const char* name, CVTexture* texture, const RECT* source);
    // The value clamped to 0 to 100, and the text when one is given.
    void SetProgressByName(const char* name, s32 value, const CWideString* text);
    // The selection of a list box, -1 when there is no such list.
    s32 GetListSelectionByName(const char* name);
    // The selected item of a list box, or null.
    TListBoxItem* GetListItemByName(const char* name);
    bool ShowTutorialFor(u32 controlId, bool pressed);
    // The topmost occupied level, or -1.
    s32 TopLevel() const;
    void SetLevelNoDraw(s32 level, bool noDraw);

    // The frame update and input (ui_manager_input.cpp).
    void Update();
    bool HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool acceptInput);
    void SetFocus(CUIObject* control);
    void ReleaseFocus();
    CUIObject* ObjectAtPoint(POINT point) const;
    CUIObject* FindActiveEditBox() const;
    bool DispatchHotkey(s32 key);
    void UpdateHover(s32 x, s32 y);
    void UpdateTree(CUIObject* control, bool active, bool ticked);
    u32 GetTime() const;
    // Opens or closes the chat line; the first opening makes its edit box.
    void SetChatInput(bool open);
    bool HandleChatKey(UINT message, WPARAM wParam, LPARAM lParam);

    // The popups, the load-time check and the switches by name (ui_manager_popups.cpp).
    void ValidateUI();
    void ValidateCommandsTree(CUIObject* control);
    void GetString(const CWideString* prompt, const CWideString* initial,
                   TGetStringCallback callback);
    void Confirm(const CWideString* text, TConfirmCallback callback, u8 flags);
    // A lone button of the confirmation stands in the middle under its text; with both, OK
    // mirrors Cancel about the middle.
    void PlaceConfirmButtons(bool ok, bool cancel);
    void CloseConfirm();
    void ShowError(const CWideString* text);
    void SetEnabledByName(const char* name, bool enabled, bool recursive);
    bool IsEnabledByName(const char* name);
    void SetVisibleByName(const char* name, bool visible, bool recursive);

    // Gamepad selection (ui_manager_pad.cpp).
    void SelectButton(s32 dx, s32 dy);

    // Drawing (ui_manager_draw.cpp).
    void Render();
    void DrawScreens();
    void RenderTree(CUIObject* control);
    void DrawSprite(CVTexture* texture, const RECT* rect, u32 colour, float u0, float v0, float u1,
                    float v1, bool keepStates, float angle, bool additive);
    void DrawSpriteGreyed(CVTexture* texture, const RECT* rect, float u0, float v0, float u1,
                          float v1);
    void DrawLine(s32 x0, s32 y0, s32 x1, s32 y1, u32 colour, bool referenceUnits);
    void DrawFrame(const RECT* rect, s32 corner, u32 colour, CVTexture* texture);
    void DrawOutline(const RECT* rect);
    void BeginCameraView(CVCamera* camera, s32 width, s32 height);
    void EndCameraView();
    void RenderBloom(s32 sharpness, s32 blur);
    void UniteTooltipArea(const RECT& box);
    // Where a point of the screen lies in the UI scene's reference units (y up, the screen's
    // centre at 0).
    static void ScreenToScene(s32 x, s32 y, float* sceneX, float* sceneY);

    // Text (ui_manager_text.cpp).
    void MeasureText(UINT format, const CWideString* text, RECT* rect, s32 font);
    void DrawTextD3D(s32 font, const CWideString* text, const RECT* rect, DWORD format, u32 colour);
    void RenderTextToSurface(RECT* rect, s32 font, const CWideString* text, UINT format, u32 colour,
                             s32 background);
    void DrawTextSurface(s32 x, s32 y, const RECT* region, bool coverage, u32 colour, float scale);
    TUITextImage* MakeTextImage(UINT format, const CWideString* text, TUITextImage* old,
                                const RECT* rect, s32 font);
    void DrawTextImage(const TUITextImage* image, s32 x, s32 y, u32 colour, u32 border,
                       float scale);
    static void FreeTextImage(TUITextImage* image);
    void SetViewport(s32 x, s32 y, s32 width, s32 height, float minZ, float maxZ);

    // The device when it came up with a Direct3D device to draw on, else null.
    IDirect3DDevice9* D3D() const;

    HWND mWindow;
    u32 mTooltipColour;
    u32 mBattleMessageColour;
    u32 mDeployMessageColour;
    u32 mUIMessageColour;
    u8 mTutorialEnabled;
    RECT mTooltipArea;
    eUIDragState mDragState;
    s32 mDragPoint[2];
    u8 mResizeDrag;
    u8 mChatOpen;
    u8 mChatMode;
    u8 mChatTyping;
    CUIEditBox* mChatEditBox;
    TUIScreen* mScreens;
    TUILevel mLevels[MAX_UI_LAYERS];
    CVDevice* mDevice;
    CVScene* mScene;
    CVCamera* mCamera;
    CVFrameTree* mRootFrame;
    D3DXMATRIX mProjection;
    s32 mCursor;
    CVFrame* mCursorMeshes[UI_MAX_CURSORS];
    CUIObject* mFocus;
    CUIObject* mHover;
    u8 mCursorAndTooltips;
    IDirect3DSurface9* mTextSurface;
    CVTexture* mTooltipFrameTexture;
    CVTexture* mTextTiles[UI_TEXT_TILES];
    u32 mNextTile;
    s32 mDefaultTooltipFont;
    CFontManager* mFonts;
    u32 mFrameTime;
    float mFrameSeconds;
    u32 mLastFrameTime;
    u32 mLastTickTime;
    u32 mTickCount;
    u8 mTicked;
    D3DVIEWPORT9 mSavedViewport;
    CVTexture* mPopupFrameTexture;
    CVTexture* mPadIcons[24];
    u32 mFpsStart;
    u32 mFrameCount;
    u32 mFramesPerSecond;
    CVTexture* mBloomTextures[2];
    s32 mBloomSharpness;
    s32 mBloomBlur;
    ID3DXEffect* mBloomEffect;
    CUIObject* mPadSelection;
    CUIObject* mBestCandidate;
    float mBestScore;
    float mOrigin[2];
    float mDirection[2];
    s32 mTransition;
    TUIPending mPending[MAX_UI_LAYERS];
    u8 mFadesOn;
    u64 mClockFrequency;
    u8 mHighResClock;
    u8 mNavigationOn;
    u8 mPadWasActive; // a pad was in use at the last update
    CParticleManager* mEffects;
    u8 mPaused;
    u8 mShowStats;
    // The game object captures movie frames: every frame is one UI tick of 33 ms.
    u8 mCaptureMovieFrames;
    TGetStringCallback mGetStringCallback;
    TConfirmCallback mConfirmCallback;
    // Half the distance between the confirmation's buttons as its file lays them out.
    s32 mConfirmSpread;

    // Reads the colours of "SYSTEM\UIDEFAULTS.TXT" (the constructor does; a colour the file does
    // not give keeps its value).
    void ReadDefaults();

private:
    void CreateDeviceParts();
    void ReleaseDeviceParts();
    void ReleaseTextTiles();
    void CreateEffects();
    void SearchPadCandidates(CUIObject* control);
    bool HandleKeyMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool HandleMouseMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool RunDragMachine(UINT message, s32 x, s32 y, bool* handled);
    void StartDragIfArmed(CUIObject* control, UINT message, s32 x, s32 y, bool* armed);
    void ReadPad();
    void DrawTooltipOfHover();
    void DrawFade();
    void DrawStatistics();
    void DrawEffects();
    void DrawChatLine();
    void PlaceChatBox();
    void DrawCursor();
    void LoadCursor(s32 index, const char* name);
    void CreateBloom();
    void ReleaseBloom();
    void BloomWithEffect(IDirect3DSurface9* backBuffer, s32 blur);
    void BloomFixedFunction(IDirect3DSurface9* backBuffer, s32 blur);
    void DrawFullTarget(CVTexture* texture, s32 size);
    void FillTextTile(CVTexture* tile, const RECT& source, bool coverage, u32 colour);
    void FillImageTile(CVTexture* tile, const TUITextImage* image, const RECT& source, u32 colour);
    void BeginTextDraw();
    void EndTextDraw();
    CVTexture* NextTile();
};

extern CUIManager* gUIManager;

// Clamps a rectangle to the back buffer: left and top to [0, size - 1], right and bottom to
// [0, size].
void ClampRectToScreen(RECT* rect);

// Places a running UI effect: the two points of emitter slot 0 to 7 of the instance, or of every
// slot it uses for -1; other slots change nothing.
void SetSlotVectors(TEffectInstance* instance, s32 slot, const float* first, const float* second);
