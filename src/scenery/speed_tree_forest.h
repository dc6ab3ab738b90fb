// The forest: the trees of one battle, drawn by the tree layer over the tree runtime.
//
// At battle load the battle view calls CreateForest with the map's fog and world light; the
// forest loads every species file of "Data/TreeModels" (in the folder's name order: model byte
// n of a map's tree grid is the n-th file) and the wind of "SpeedWind.ini" beside them, copies
// every model's parts into four shared geometry buffers, loads the shared composite textures and
// the two tree effects, and holds placeholder instances until BuildTreeInstances (tree_placement.h)
// places the battle's trees through PlaceTrees. Each frame the battle view's world pass copies the
// map's fog into gForestSettings and the forest and calls PrepareForest, then draws the shadow
// pass with the shadow texture's other casters and the normal pass later with the world (the
// forest's Render one pass at a time); RenderForest does all of it at once. The battle unload
// deletes gSpeedTreeForest.
//
// The layer's frame has the game's x and z exchanged: a game point (x, y, z) is the layer point
// (z, y, x). Placements, the camera position and the light cross over swapped (the light also
// reversed). The layer's view is built as right-handed (the camera looks down its -z), so the
// projection handed to RenderForest is the right-handed form of the battle camera's
// (ForestViewAngles gives the pitch and yaw of a camera direction).
//
// Pass 0 draws the trees with the normal effect, pass 1 with the shadow effect between the
// battle view's shadow set-up and tear-down (gTreeShadowPassHooks): every tree there as its
// billboard, the trees of pass 0's geometry too (their cards' overlap cost the shadow texture
// many times the fragments of one silhouette). The set-up also fills the shadow
// globals below and the world ambient (gAmbientColour of engine/lights.h); pass 1 is skipped when
// the set-up says it bound no shadow target. Without shaders only billboards are drawn, through the
// fixed-function pipeline.
#pragma once

#include "engine/lights.h"
#include "platform/speedtree/speed_wind.h"
#include "scenery/idv_effect.h"
#include "scenery/idv_geometry_buffer.h"
#include "scenery/speed_tree_cull_engine.h"
#include "scenery/speed_tree_wrapper.h"

#include <string>

struct TTreePlacement;

// The parts of the forest's part mask.
constexpr s32 FOREST_PART_BRANCHES = 1;
constexpr s32 FOREST_PART_LEAVES = 2;
constexpr s32 FOREST_PART_FRONDS = 4;
constexpr s32 FOREST_PART_BILLBOARDS = 8;
constexpr s32 FOREST_BUFFER_RESERVE = 200;
// A leaf card is six vertices (corners 0, 1, 2, 0, 2, 3); its quad index list names the four
// distinct ones, so the rasteriser shades each corner once.
constexpr s32 LEAF_CARD_VERTICES = 6;
constexpr u16 LEAF_CARD_QUAD[LEAF_CARD_VERTICES] = {0, 1, 2, 0, 2, 5};
constexpr s32 MAX_SHORT_INDEXED_VERTICES = 65536;
constexpr s32 FOREST_LOAD_CELLS = 50;
constexpr s32 FOREST_PLACED_CELLS = 20;
constexpr float FOREST_DRAW_ALL_DISTANCE = 40000.0f;
constexpr u32 FOREST_COMPOSITE_LAYERS = 8;
constexpr s32 FOREST_EFFECTS = 2;
// Render's pass mask: pass 0 (the normal effect) and pass 1 (the shadow effect).
constexpr u32 FOREST_PASS_NORMAL = 1;
constexpr u32 FOREST_PASS_SHADOW = 2;
constexpr u32 FOREST_PASSES_ALL = FOREST_PASS_NORMAL | FOREST_PASS_SHADOW;
constexpr s32 FOREST_TECHNIQUES = 7;
constexpr s32 FOREST_BILLBOARD_TECHNIQUES = 2;
// DrawBillboards' number for the technique that draws both images of each billboard at once.
constexpr s32 FOREST_BILLBOARD_PAIRS = 3;
constexpr float FOREST_BILLBOARD_ALPHA_REF = 84.0f;
// A billboard's alpha below this share passes no test of FOREST_BILLBOARD_ALPHA_REF: the test
// compares the alpha rounded to 8 bits, which lies at the reference or below it from under a
// half of a 255th above it (a quarter spared).
constexpr float FOREST_BILLBOARD_ALPHA_CUT = (FOREST_BILLBOARD_ALPHA_REF + 0.25f) / 255.0f;
// The fixed-function billboards are built in an array of this many vertices at a time.
constexpr s32 FOREST_FIXED_BILLBOARD_VERTICES = 5000;
// The smallest squared length a direction is normalised by; shorter ones count as 0.01 long.
constexpr float FOREST_MIN_SQUARED_LENGTH = 1.1920929e-05f;

struct TForestSettings
{
    s32 mPartMask;
    float mNear;
    float mFar;
    float mFieldOfView;
    float mAspect;
    float mFogColour[4];
    float mAreaWidth;
    float mAreaDepth;
    float mFogStart;
    float mFogEnd;
    float mLightDirection[3];
    float mLightScale;
    float mLodNear;
    float mLodFar;
    s32 mInstanceCount;
};

// The parameter block of CreateForest.
struct TForestParams
{
    float mFogStart;
    float mFogEnd;
    float mFogColour[3];
    float mLightDirection[3]; // game frame
    s32 mInstanceCount;
};
static_assert(sizeof(TForestParams) == 36, "nine 4-byte values");

struct STreeModelDesc
{
    std::string mPath;
    s32 mSeed = 1;
    float mSize = -1.0f;
    float mSizeVariance = 0.0f;
};

struct STreeInstanceDesc
{
    s32 mModel = 0;
    float mPosition[3] = {};
    float mScale = 1.0f;
    float mRotation = 0.0f;
};

class CSpeedTreeForest;

// The tree-layer holder the battle keeps in its TTreeList.
struct TTreeLayer
{
    CSpeedTreeForest* mForest = nullptr;
    CSpeedTreeAllocator* mAllocator = nullptr;
    std::string mModelFolder;
};

// Around pass 1 the forest calls the battle view's shadow set-up and tear-down; Begin says
// whether it bound a shadow target (pass 1 is skipped otherwise), and sets mKept when the
// shadows the pass would draw are kept from the last one (pass 1 then draws nothing, and End
// puts the kept ones in place).
struct TTreeShadowPassHooks
{
    bool (*mBegin)(void* display) = nullptr;
    void (*mEnd)(void* display) = nullptr;
    void* mDisplay = nullptr;
    u8 mKept = 0;
};
extern TTreeShadowPassHooks gTreeShadowPassHooks;

extern TTreeLayer gTreeLayer;
extern CSpeedTreeForest* gSpeedTreeForest;
extern TForestSettings gForestSettings;
extern float gTreeLODNear;
extern float gTreeLODFar;
extern float gSceneView[16];
extern float gSceneProjection[16];
extern float gTreeWindVector[3];
extern float gCameraHeightOffset;
extern u8 gUseDepthShaders;
extern float gWorldLightDir[3];
extern float gWorldLightColour[3];
extern float gShadowLightColour[3];
extern float gShadowLightDir[3];
extern float gShadowTexMatrix[16];
extern float gShadowProjection[16];

// The tree LOD distances' defaults, which the battle load takes from the tweaks.
constexpr float DEFAULT_TREE_LOD_NEAR = 2000.0f;
constexpr float DEFAULT_TREE_LOD_FAR = 5000.0f;

TTreeLayer* CreateForest(const TForestParams& params, IDirect3DDevice9* device);
bool SetForestDefaults();
bool InitForest(IDirect3DDevice9* device);
void ScanFolder(const std::string& folder, const char* extension, bool recursive,
                TreeVector<std::string>* paths);
std::string GetFileExtension(const std::string& path);
// The frame of one battle frame: position in the layer frame, the projection, pitches and yaw
// in degrees (the yaw already + 90), the battle time in seconds.
void RenderForest(const float* position, const float* projection, float cullPitch, float yaw,
                  float time, float viewPitch);
// RenderForest's frame without its drawing (the wind, the camera and the cull), after which the
// forest's Render draws the passes one at a time.
void PrepareForest(const float* position, const float* projection, float cullPitch, float yaw,
                   float time, float viewPitch);
// The pitch and yaw that RenderForest wants for a camera looking along the direction (layer
// frame): its view looks down -z.
void ForestViewAngles(const float* direction, float* pitch, float* yaw);
// The tree effect's g_mTreeClip of a tree: its own frame to clip space, column vectors, row by
// row, for a pass whose world-to-clip matrix is worldClip.
CIdvMatrix TreeClipMatrix(const CIdvMatrix& worldClip, const STreeInstance& instance);

// The constants of one effect.
struct TForestConstants
{
    CIdvConstant mTreeClip;
    CIdvConstant mAmbientLightColour;
    CIdvConstant mLightDir;
    CIdvConstant mLightDiffuse;
    CIdvConstant mTreeLightDir;
    CIdvConstant mLightBase;
    CIdvConstant mLightScale;
    CIdvConstant mFogColor;
    CIdvConstant mFogLine;
    CIdvConstant mWindMatrices;
    CIdvConstant mTreeWind;
    CIdvConstant mSelfShadowMotion;
    CIdvConstant mTreeScale;
    CIdvConstant mWindMatrixOffset;
    CIdvConstant mBranchDiffuseMap;
    CIdvConstant mBranchNormalMap;
    CIdvConstant mSelfShadowMap;
    CIdvConstant mCompositeDiffuseLeafMap;
    CIdvConstant mCompositeNormalLeafMap;
    CIdvConstant mLeafAngles;
    CIdvConstant mCameraRightClip;
    CIdvConstant mCameraUpClip;
    CIdvConstant mCameraAzimuthTrig;
    CIdvConstant mSpecialAzimuth[FOREST_BILLBOARD_TECHNIQUES];
    CIdvConstant mBillboardDiffuseMap;
    CIdvConstant mBillboardNormalMap;
    CIdvConstant m360TexCoords;
    CIdvConstant m360Outlines;
    CIdvConstant m360PairOutlines;
    CIdvConstant mBillboardAlphaCut;
    CIdvConstant mBillboardAlphaRef;
    CIdvConstant mSecondOverFirst;
    CIdvConstant mBillboardLightAdjust;
};

enum eForestTechnique
{
    eTechniqueBranches,
    eTechniqueFronds,
    eTechniqueLeafCards,
    eTechniqueLeafMeshes,
    eTechniqueBillboards1,
    eTechniqueBillboards2,
    // Both images of a billboard in one, for the shadow pass's flat colour.
    eTechniqueBillboardPairs,
};

// One leaf level of a visible tree to draw, with its alpha reference.
struct TLeafDraw
{
    const STreeInstance* mInstance;
    s32 mLod;
    DWORD mAlphaRef;
};

class CSpeedTreeForest
{
public:
    CSpeedTreeForest();
    ~CSpeedTreeForest();
    CSpeedTreeForest(const CSpeedTreeForest&) = delete;
    CSpeedTreeForest& operator=(const CSpeedTreeForest&) = delete;

    // Set-up and loading (speed_tree_forest.cpp).
    bool LoadModels(const TreeVector<std::string>& paths, float areaWidth, float areaDepth,
                    s32 instanceCount);
    bool Load(const STreeModelDesc* models, s32 modelCount, const STreeInstanceDesc* instances,
              s32 instanceCount, const float* box);
    bool InitGraphics(const std::string& modelFolder);
    void PlaceTrees(const TTreePlacement* placements, s32 count);
    void SetInstances(const STreeInstanceDesc* descriptions, s32 count);
    void GrowExtents(const STreeInstance& instance);

    // Effects and shared textures (speed_tree_forest_effects.cpp).
    void Gather360TexCoords();
    void CutBillboardImages();
    void PickCompositeMaps(const std::string& modelFolder, std::string* paths);
    void LoadTextures(const std::string& modelFolder);
    bool LoadEffects();

    // Drawing (speed_tree_forest_render.cpp).
    void Cull(const float* position, const float* projection, const float* view, bool drawAll);
    // The passes asked for, in their order; mDrawCalls counts on from PrepareForest.
    void Render(s32 partMask, u32 passes = FOREST_PASSES_ALL);
    void DrawBranches();
    void DrawFronds();
    void DrawLeafCards();
    void DrawLeafMeshes();
    void DrawBillboards(s32 technique);
    void SetSelfShadowMap(bool wanted);
    void SetCameraConstants(bool billboards, s32 technique);
    void SetBillboardLightAdjust();
    void RenderFixedBillboards();
    void DrawFixedBillboards();

    // Wind (speed_tree_forest_wind.cpp).
    void LoadWind(const std::string& path);
    void AdvanceWind(float time);
    void UploadWindMatrices();
    // The cosines and sines of the model's leaf turns in the wind (see the tree effect).
    void UploadLeafAngles(const CSpeedTreeWrapper& model);

    TreeVector<CSpeedTreeWrapper*> mModels;
    TreeVector<STreeInstance> mInstances;
    float mExtents[6];
    float mLastView[16] = {};
    float mLastProjection[16] = {};
    float mLightDirection[3] = {-0.707f, 0.0f, 0.707f};
    float mLightColour[3] = {1.0f, 1.0f, 1.0f};
    float mLightScale = 1.0f;
    CIdvImmediateModeBuffer* mBranchBuffer;
    CIdvImmediateModeBuffer* mFrondBuffer;
    CIdvImmediateModeBuffer* mLeafCardBuffer;
    CIdvImmediateModeBuffer* mLeafMeshBuffer;
    // The leaf cards' quad index list for the longest run of cards of any model's level (the
    // runs draw from their start vertex as their base), or null when it could not be made: the
    // cards then draw as their triangle list.
    IDirect3DIndexBuffer9* mLeafCardQuads = nullptr;
    s32 mLeafCardQuadVertices = 0;
    CIdvTexture mCompositeLayers[FOREST_COMPOSITE_LAYERS];
    CIdvTexture mBillboardLayers[FOREST_COMPOSITE_LAYERS];
    CIdvTexture mSelfShadowTexture;
    CIdvTexture mWhiteTexture;
    TreeVector<float> m360TexCoords;
    // Per billboard image, the outline of it that the billboard atlas's alpha keeps: its three
    // rows from the top, each as (left, right, height, 0) in shares of the image from its corner
    // 0 to its corner 2; the whole image where nothing was cut. Billboards faded below
    // mBillboardAlphaCut pass no alpha test.
    TreeVector<float> m360Outlines;
    // The same per image for it and the next image round the tree laid on each other: the shadow
    // pass draws both at once over it.
    TreeVector<float> m360PairOutlines;
    float mBillboardAlphaCut = 0.0f;
    float mFogStart = 300.0f;
    float mFogEnd = 2000.0f;
    float mFogColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    u8 mSelfShadowBound = 0;
    u8 m360Supported = 0;
    CSpeedTreeCullEngine mCullEngine;
    std::string mWindOverride;
    CSpeedWind m_cSpeedWind;
    float mLastWindTime = 0.0f;
    TreeVector<const float*> m_vWindMatrices;
    TreeVector<float> mLeafRustlingAngles;
    TreeVector<float> mLeafRockingAngles;
    TreeVector<float> mLeafAngleUpload;
    float mWindTime = 0.0f;
    std::string mEffectFiles[FOREST_EFFECTS];
    CIdvEffect mEffects[FOREST_EFFECTS];
    CIdvTechnique mTechniques[FOREST_EFFECTS][FOREST_TECHNIQUES];
    s32 mCurrentEffect = 0;
    TForestConstants mConstants[FOREST_EFFECTS];
    // The current pass's matrix from the world to clip space, column vectors, row by row (the
    // shadow projection, view and projection in the shadow pass).
    CIdvMatrix mWorldClip;
    // The draws of the last Render, by part (tests and the benchmark).
    s32 mDrawCalls = 0;
    // The leaf levels of the current model's visible trees, in the order they are drawn.
    TreeVector<TLeafDraw> mLeafDraws;

private:
    void DrawIndexedPart(bool branches);
    void DrawLeaves(bool meshes);
    void GatherLeafDraws(STreeInstance* first, s32 lods);
    void DrawLeafLevel(const SDrawData& data, bool meshes, s32 lod);
    void DrawLeafCardRun(s32 start, s32 length);
    void SetInstanceConstants(const STreeInstance& instance);
    void SetWorldClip();
    // The effect's g_vLightBase and g_vLightScale for a part of that material and diffuse scale;
    // the leaves mix in their lighting adjustment (the share of the diffuse term, the rest a
    // steady 0.6).
    void SetPartLight(const STreeMaterial& material, float diffuseScale, float leafAdjust);
    // Starts the cull engine's walk of the model's visible trees: the first, or null.
    STreeInstance* FirstVisibleInstance(const CSpeedTreeWrapper& model);
    void BeginPartTechnique(eForestTechnique technique, CIdvGeometryBuffer* buffer, bool indices);
    void LoadEffectConstants(s32 effect);
    void CreateLeafCardQuads();
    const TForestConstants& Constants() const { return mConstants[mCurrentEffect]; }
};
