// The forest's set-up: the allocator, the settings and their defaults, the scan of the model
// folder, loading the models and the wind, the shared geometry buffers, the placement of the
// battle's trees, and the forest's end.
#include "scenery/speed_tree_forest.h"

#include "battle/battle_map.h"
#include "platform/win32/files.h"
#include "platform/win32/user.h"
#include "scenery/alpha_outline.h"
#include "scenery/tree_placement.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace
{
constexpr float TWO_PI = 6.2831855f;
// The top 15-bit draw, 32767, gives exactly 1, so RandUnit's range includes both ends.
constexpr float RAND_SCALE = 1.0f / 32767.0f;
constexpr s32 WIND_OFFSET_RANGE = 10;

// The runtime's allocator: the C heap, a failure the standard bad allocation.
class CTreeAllocator : public CSpeedTreeAllocator
{
public:
    // The alignment asked for is ignored: blocks have only malloc's own alignment. Alloc never
    // returns null, since a failure leaves by exception.
    void* Alloc(size_t size, size_t alignment) override
    {
        (void)alignment;
        // malloc(0) may return null, which the test below would take for a lack of memory, so an
        // empty request asks for one byte.
        void* block = malloc(size == 0 ? 1 : size);
        if (block == nullptr)
        {
            throw std::bad_alloc();
        }
        return block;
    }
    void Free(void* block) override { free(block); }
};

CTreeAllocator gTreeAllocator;

// The C runtime's draw in 0 to 1 as the layer expects it of a 15-bit rand(): this C library's
// rand() is 31 bits wide, so its low 15 bits stand for it.
float RandUnit()
{
    return static_cast<float>(rand() & 0x7FFF) * RAND_SCALE;
}

// Waits until the message box is dismissed, then ends the process. As it never returns, InitForest
// needs no return after calling it.
[[noreturn]] void FatalTreeStop()
{
    MessageBoxA(nullptr, "FATAL ERROR - Unable to continue", "SpeedTree", MB_OK | MB_ICONERROR);
    exit(-1);
}
} // namespace

TTreeLayer gTreeLayer = {nullptr, &gTreeAllocator, std::string()};
CSpeedTreeForest* gSpeedTreeForest = nullptr;
TForestSettings gForestSettings = {};
float gTreeLODNear = DEFAULT_TREE_LOD_NEAR;
float gTreeLODFar = DEFAULT_TREE_LOD_FAR;
float gCameraHeightOffset = 500.0f;
u8 gUseDepthShaders = 0;
float gWorldLightDir[3] = {0.0f, -1.0f, 0.0f};
float gWorldLightColour[3] = {1.0f, 1.0f, 1.0f};
float gShadowLightColour[3] = {};
float gShadowLightDir[3] = {-1.0f, -1.0f, 0.0f};
float gShadowTexMatrix[16] = {};
float gShadowProjection[16] = {};
TTreeShadowPassHooks gTreeShadowPassHooks;

// Resets only the listed fields. CreateForest calls it first and then overwrites the instance
// count, the light direction, the fog distances and the first three fog colour values; the fourth
// fog value comes from here alone. The LOD distances are read from their globals at this moment,
// so a change to those must come before the call.
bool SetForestDefaults()
{
    gTreeLayer.mModelFolder = "Data/TreeModels";
    TForestSettings& s = gForestSettings;
    s.mPartMask =
        FOREST_PART_BRANCHES | FOREST_PART_LEAVES | FOREST_PART_FRONDS | FOREST_PART_BILLBOARDS;
    s.mNear = 100.0f;
    s.mFar = 40000.0f;
    s.mFieldOfView = 45.0f;
    s.mAspect = 1.3333334f;
    s.mFogColour[3] = 1.0f;
    s.mAreaWidth = 12000.0f;
    s.mAreaDepth = 12000.0f;
    s.mFogStart = 1000.0f;
    s.mFogEnd = 19000.0f;
    s.mLightDirection[0] = s.mLightDirection[1] = s.mLightDirection[2] = 0.577f;
    s.mLightScale = 1.0f;
    s.mLodNear = gTreeLODNear;
    s.mLodFar = gTreeLODFar;
    s.mInstanceCount = 300;
    return true;
}

// The order matters: the defaults go in before the caller's values, which would otherwise be lost,
// and gSpeedTreeForest is set before InitForest, which finds the forest through it and copies the
// settings into it.
TTreeLayer* CreateForest(const TForestParams& params, IDirect3DDevice9* device)
{
    // The allocator is handed over before the forest and its models are created, so that their
    // runtime memory is not taken from one allocator and given back to another.
    CSpeedTreeRT::SetAllocator(gTreeLayer.mAllocator);
    SetForestDefaults();
    gForestSettings.mInstanceCount = params.mInstanceCount;
    CSpeedTreeForest* forest = new CSpeedTreeForest();
    // Crosses into the layer's frame: x and z change places and the direction is reversed, so a
    // game direction (1, 2, 3) becomes (-3, -2, -1).
    gForestSettings.mLightDirection[0] = -params.mLightDirection[2];
    gForestSettings.mLightDirection[1] = -params.mLightDirection[1];
    gForestSettings.mLightDirection[2] = -params.mLightDirection[0];
    for (int i = 0; i < 3; ++i)
    {
        gForestSettings.mFogColour[i] = params.mFogColour[i];
    }
    gForestSettings.mFogStart = params.mFogStart;
    gForestSettings.mFogEnd = params.mFogEnd;
    gSpeedTreeForest = forest;
    InitForest(device);
    gTreeLayer.mForest = gSpeedTreeForest;
    return &gTreeLayer;
}

bool InitForest(IDirect3DDevice9* device)
{
    IdvSetDevice(device);
    CSpeedTreeRT::SetTextureFlip(true);
    CSpeedTreeForest* forest = gSpeedTreeForest;
    const TForestSettings& s = gForestSettings;
    forest->mFogStart = s.mFogStart;
    forest->mFogEnd = s.mFogEnd;
    for (int i = 0; i < 4; ++i)
    {
        forest->mFogColour[i] = s.mFogColour[i];
    }
    const float* d = s.mLightDirection;
    const float squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // The floor keeps the division below finite: a zero direction stays zero instead of becoming
    // NaN. The default 0.577 three times has a length of about 0.9994 and comes out as about
    // 0.5774 each.
    const float length = squared <= FOREST_MIN_SQUARED_LENGTH ? 0.01f : sqrtf(squared);
    for (int i = 0; i < 3; ++i)
    {
        forest->mLightDirection[i] = d[i] / length;
        forest->mLightColour[i] = gWorldLightColour[i];
    }
    forest->mLightScale = s.mLightScale;
    TreeVector<std::string> paths;
    // The position of a path in this list is the number its model is asked for by, so the order of
    // the scan must not be disturbed. Subfolders are left out.
    ScanFolder(gTreeLayer.mModelFolder, "spt", false, &paths);
    if (paths.empty())
    {
        IdvError("No SPT files were found in folder [%s]", gTreeLayer.mModelFolder.c_str());
        FatalTreeStop();
    }
    if (!forest->LoadModels(paths, s.mAreaWidth, s.mAreaDepth, s.mInstanceCount))
    {
        FatalTreeStop();
    }
    // The cull engine takes copies, so a later change to these settings does not reach it from
    // here.
    CSpeedTreeCullEngine& cull = forest->mCullEngine;
    cull.mAspect = s.mAspect;
    cull.mFieldOfView = s.mFieldOfView;
    cull.mNear = s.mNear;
    cull.mFar = s.mFar;
    cull.mLodNear = s.mLodNear;
    cull.mLodFar = s.mLodFar;
    return true;
}

// Returns what follows the last dot, without the dot and in its own case: "Oak.SPT" gives "SPT". A
// name with no dot, or with one at its end, gives an empty string.
std::string GetFileExtension(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

// Appends to the list without clearing it, in the order the file system reports the names; nothing
// is sorted here. The extension is given without its dot and compared regardless of case. A folder
// that cannot be searched is reported and adds nothing.
void ScanFolder(const std::string& folder, const char* extension, bool recursive,
                TreeVector<std::string>* paths)
{
    const std::string pattern = folder + "\\*";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
    {
        printf("Failed to scan folder [%s] with wildcard [%s]\n", folder.c_str(), pattern.c_str());
        return;
    }
    do
    {
        const std::string name = found.cFileName;
        if (strcasecmp(GetFileExtension(name).c_str(), extension) == 0)
        {
            paths->push_back(folder + "\\" + name);
        }
        else if (recursive && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                 name != "." && name != "..")
        {
            // The folder's own entry and its parent's are ruled out above; following them would
            // make the recursion endless.
            ScanFolder(folder + "\\" + name, extension, true, paths);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// The forest owns these four buffers; the destructor deletes them.
CSpeedTreeForest::CSpeedTreeForest()
    : mBranchBuffer(new CIdvImmediateModeBuffer(FOREST_BUFFER_RESERVE)),
      mFrondBuffer(new CIdvImmediateModeBuffer(FOREST_BUFFER_RESERVE)),
      mLeafCardBuffer(new CIdvImmediateModeBuffer(FOREST_BUFFER_RESERVE)),
      mLeafMeshBuffer(new CIdvImmediateModeBuffer(FOREST_BUFFER_RESERVE))
{
    // GrowExtents widens this box by minimum and maximum, so it must start empty rather than at
    // the origin, which would otherwise be counted as a tree's place.
    IdvSetEmptyBox(mExtents);
    // The choice is made once, here, so gUseDepthShaders must be set before the forest is created.
    mEffectFiles[0] =
        gUseDepthShaders ? "Data/DepthShaders/SpeedTree.fx" : "Data/Shaders/SpeedTree.fx";
    mEffectFiles[1] = "Data/Shaders/ShadowSpeedTree.fx";
}

CSpeedTreeForest::~CSpeedTreeForest()
{
    for (CSpeedTreeWrapper*& model : mModels)
    {
        delete model;
        model = nullptr;
    }
    mCullEngine.Clear();
    delete mBranchBuffer;
    delete mFrondBuffer;
    delete mLeafCardBuffer;
    delete mLeafMeshBuffer;
    // The index list is null when there were no leaf cards or it could not be created. The forest
    // holds a reference to it, which is released rather than deleted.
    if (mLeafCardQuads != nullptr)
    {
        mLeafCardQuads->Release();
    }
}

bool CSpeedTreeForest::LoadModels(const TreeVector<std::string>& paths, float areaWidth,
                                  float areaDepth, s32 instanceCount)
{
    // An empty path list would make the remainder below a division by zero.
    if (paths.empty() || instanceCount < 1)
    {
        return false;
    }
    TreeVector<STreeModelDesc> models(paths.size());
    for (size_t i = 0; i < paths.size(); ++i)
    {
        models[i].mPath = paths[i];
    }
    TreeVector<STreeInstanceDesc> placeholders(static_cast<size_t>(instanceCount));
    for (STreeInstanceDesc& placeholder : placeholders)
    {
        // The number is drawn over the paths, not over the models that load, so it can exceed the
        // last loaded model; SetInstances clamps it.
        placeholder.mModel = rand() % static_cast<int>(paths.size());
        // Scatters the trees about the origin: a width of 12000 gives 6000 down to -6000. The
        // scale below runs from 0.7 to 1.5.
        placeholder.mPosition[0] = areaWidth / 2 - RandUnit() * areaWidth;
        placeholder.mPosition[1] = 0.0f;
        placeholder.mPosition[2] = -areaDepth / 2 + RandUnit() * areaDepth;
        placeholder.mRotation = RandUnit() * TWO_PI;
        placeholder.mScale = RandUnit() * 0.8f + 0.7f;
    }
    float box[6];
    IdvSetEmptyBox(box);
    return Load(models.data(), static_cast<s32>(models.size()), placeholders.data(), instanceCount,
                box);
}

bool CSpeedTreeForest::Load(const STreeModelDesc* models, s32 modelCount,
                            const STreeInstanceDesc* instances, s32 instanceCount, const float* box)
{
    const std::string modelFolder = modelCount > 0 ? FolderOf(models[0].mPath) : std::string();
    // The wind comes before the models because LoadTree is told how many wind matrices there are.
    // A path in mWindOverride wins over the file beside the first model.
    LoadWind(!mWindOverride.empty() ? mWindOverride : modelFolder + "SpeedWind.ini");
    for (s32 i = 0; i < modelCount; ++i)
    {
        CSpeedTreeWrapper* model = new CSpeedTreeWrapper();
        const std::string error = model->LoadTree(
            models[i].mPath.c_str(), TreeSwayMatrices(m_cSpeedWind.GetNumWindMatrices()),
            static_cast<u32>(models[i].mSeed), models[i].mSize, models[i].mSizeVariance);
        // LoadTree reports failure by a non-empty text. One bad file is dropped and the rest still
        // load; only when none is left does Load fail.
        if (!error.empty())
        {
            IdvError("SPT load failure - %s", error.c_str());
            delete model;
            continue;
        }
        // The index is the place in mModels, not in the descriptions: if the second of three files
        // fails, the third becomes model 1.
        model->m_nModelIndex = static_cast<s32>(mModels.size());
        mModels.push_back(model);
    }
    if (mModels.empty())
    {
        IdvError("No SPT files loaded");
        return false;
    }
    // Needs at least one loaded model, which the test above ensures.
    SetInstances(instances, instanceCount);
    return static_cast<s32>(mInstances.size()) == instanceCount && InitGraphics(modelFolder) &&
           mCullEngine.Build(mInstances.data(), static_cast<s32>(mInstances.size()),
                             FOREST_LOAD_CELLS, FOREST_LOAD_CELLS, static_cast<s32>(mModels.size()),
                             box);
}

// One static index list serves every run of leaf cards: card k of a run is its vertices 6k to
// 6k + 5, of which 6k + 3 and 6k + 4 repeat corners 0 and 2.
void CSpeedTreeForest::CreateLeafCardQuads()
{
    s32 longest = 0;
    for (const CSpeedTreeWrapper* model : mModels)
    {
        const SDrawData& data = model->mDrawData;
        for (s32 lod = 0; lod < data.mLeafLodCount; ++lod)
        {
            longest = std::max(longest, data.m_pLeafCardVertexDataLengths[lod]);
        }
    }
    IDirect3DDevice9* device = IdvGetDevice();
    // Keeps whole cards only: 100 vertices become 96.
    longest -= longest % LEAF_CARD_VERTICES;
    if (device == nullptr || longest <= 0)
    {
        return;
    }
    // 16-bit indices reach vertex 65535, so up to 65536 vertices can use the short format at half
    // the size.
    const bool wide = longest > MAX_SHORT_INDEXED_VERTICES;
    const UINT size = static_cast<UINT>(longest) * (wide ? 4 : 2);
    IdvVerify(device->CreateIndexBuffer(size, 0, wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                        D3DPOOL_MANAGED, &mLeafCardQuads, nullptr));
    void* locked = nullptr;
    if (mLeafCardQuads == nullptr || FAILED(mLeafCardQuads->Lock(0, 0, &locked, 0)))
    {
        return;
    }
    for (s32 i = 0; i < longest; ++i)
    {
        // The card's first vertex plus the corner's offset: for i = 10 the card starts at 6 and
        // the offset is 2, giving vertex 8, where the plain list would repeat that corner as
        // vertex 10.
        const u32 index =
            static_cast<u32>(i - i % LEAF_CARD_VERTICES) + LEAF_CARD_QUAD[i % LEAF_CARD_VERTICES];
        if (wide)
        {
            static_cast<u32*>(locked)[i] = index;
        }
        else
        {
            static_cast<u16*>(locked)[i] = static_cast<u16>(index);
        }
    }
    IdvVerify(mLeafCardQuads->Unlock());
    // Set only once the list is filled, so it stays 0 after any failure above.
    mLeafCardQuadVertices = longest;
}

bool CSpeedTreeForest::InitGraphics(const std::string& modelFolder)
{
    // The textures first: the leaf cards are cut to what the leaf atlas's alpha keeps.
    LoadTextures(modelFolder);
    // The part passes share one pattern: the models add their geometry to a common buffer, which
    // is finished once after the last of them, and only if some model has that part. The models'
    // source geometry is deleted after it has been copied.
    bool any = false;
    for (CSpeedTreeWrapper* model : mModels)
    {
        model->SetupBranchGeometry(mBranchBuffer, m_cSpeedWind);
        model->DeleteBranchGeometry();
        any = any || model->mHasBranches;
    }
    if (any)
    {
        mBranchBuffer->FinishVertices();
        mBranchBuffer->FinishIndices(IDV_INDEX_32);
    }
    any = false;
    for (CSpeedTreeWrapper* model : mModels)
    {
        model->SetupFrondGeometry(mFrondBuffer, m_cSpeedWind);
        model->DeleteFrondGeometry();
        any = any || model->mHasFronds;
    }
    if (any)
    {
        mFrondBuffer->FinishVertices();
        mFrondBuffer->FinishIndices(IDV_INDEX_32);
    }
    any = false;
    {
        // The block ends the leaf image's life as soon as the cards are cut. With outlines off it
        // is given no texture.
        const CTextureAlpha leafAlpha(gTreeAlphaOutlines ? mCompositeLayers[0].mTexture : nullptr);
        for (CSpeedTreeWrapper* model : mModels)
        {
            model->SetupLeafGeometry(mLeafCardBuffer, m_cSpeedWind, leafAlpha.Image());
            any = any || model->mHasLeafCards;
        }
    }
    if (any)
    {
        // No indices are finished here: the cards are a plain triangle list, with
        // CreateLeafCardQuads supplying the shared index list.
        mLeafCardBuffer->FinishVertices();
        CreateLeafCardQuads();
    }
    any = false;
    for (CSpeedTreeWrapper* model : mModels)
    {
        model->SetupLeafMeshGeometry(mLeafMeshBuffer, m_cSpeedWind);
        // Leaf geometry is deleted only here, not after the card pass, because the mesh pass still
        // reads it.
        model->DeleteLeafGeometry();
        any = any || model->mHasLeafMeshes;
    }
    if (any)
    {
        mLeafMeshBuffer->FinishVertices();
        mLeafMeshBuffer->FinishIndices(IDV_INDEX_32);
    }
    s32 images = 0;
    for (CSpeedTreeWrapper* model : mModels)
    {
        // Each model is given the number of its first image in the shared run: if the first model
        // has 8 images, the second starts at 8.
        model->SetupBillboardGeometry(images);
        images += model->mDrawData.mNum360Images;
    }
    for (CSpeedTreeWrapper* model : mModels)
    {
        model->DeleteTransientData();
    }
    Gather360TexCoords();
    CutBillboardImages();
    // Without shaders no effects are loaded, and that counts as success.
    return gBattleNoShaders ? true : LoadEffects();
}

void CSpeedTreeForest::PlaceTrees(const TTreePlacement* placements, s32 count)
{
    // A real view matrix is not all zeros, so the view kept from before cannot equal the next
    // camera's once the trees have changed.
    std::fill(mLastView, mLastView + 16, 0.0f);
    // Cleared before SetInstances replaces the instances the engine was built from. With no
    // placements it stays cleared, and mInstances is left as it was.
    mCullEngine.Clear();
    if (count <= 0)
    {
        return;
    }
    TreeVector<STreeInstanceDesc> descriptions(static_cast<size_t>(count));
    const CBattleMap* map = gBattleMap;
    for (s32 i = 0; i < count; ++i)
    {
        const TTreePlacement& placement = placements[i];
        STreeInstanceDesc& description = descriptions[i];
        description.mModel = placement.mModel;
        description.mPosition[0] = placement.mZ;
        description.mPosition[2] = placement.mX;
        description.mRotation = placement.mRotation;
        description.mScale = placement.mScale;
        // Game x runs from 0 up and game z from 0 down, 32 units to a cell: a map of 100 by 100
        // covers x from 0 to below 3200 and z from above -3200 to 0.
        const bool onGrid = map != nullptr && placement.mX >= 0.0f &&
                            placement.mX < map->mWidth * 32.0f &&
                            placement.mZ > -(map->mHeight * 32.0f) && placement.mZ <= 0.0f;
        // Heights are looked up by the game's x and z, not the swapped ones stored above. Off the
        // grid the ground is found by ray, and without a map it is 0.
        description.mPosition[1] =
            onGrid
                ? CBattleMap::GetHeight(placement.mX, placement.mZ)
                : (map != nullptr ? gBattleMap->RayHitsGround(placement.mX, placement.mZ) : 0.0f);
    }
    SetInstances(descriptions.data(), count);
    // Groups the trees by model before the cull engine is built on them. It must follow
    // SetInstances, which sets mModel, and it gives up the order of the placements.
    std::sort(mInstances.begin(), mInstances.end(),
              [](const STreeInstance& a, const STreeInstance& b)
              { return a.mModel->m_nModelIndex < b.mModel->m_nModelIndex; });
    float box[6];
    IdvSetEmptyBox(box);
    mCullEngine.Build(mInstances.data(), static_cast<s32>(mInstances.size()), FOREST_PLACED_CELLS,
                      FOREST_PLACED_CELLS, static_cast<s32>(mModels.size()), box);
}

// Replaces the whole instance list. At least one model must be loaded, or the clamp below would
// have its upper bound under its lower one.
void CSpeedTreeForest::SetInstances(const STreeInstanceDesc* descriptions, s32 count)
{
    mInstances.assign(static_cast<size_t>(count), STreeInstance());
    const s32 models = static_cast<s32>(mModels.size());
    for (s32 i = 0; i < count; ++i)
    {
        const STreeInstanceDesc& description = descriptions[i];
        STreeInstance& instance = mInstances[i];
        // A placeholder may name a model file that failed to load: it takes the last model.
        instance.mModel = mModels[std::clamp(description.mModel, 0, models - 1)];
        std::copy(description.mPosition, description.mPosition + 3, instance.mPosition);
        instance.mScale = description.mScale;
        float box[6];
        instance.mModel->GetBoundingBox(box);
        // The middle of the model's height, scaled and raised to the tree's base: a box from 0 to
        // 20 at scale 1.5 on ground at 100 gives 115.
        instance.mCullCentreHeight =
            (box[1] + box[4]) * instance.mScale * 0.5f + instance.mPosition[1];
        float rotation = description.mRotation;
        if (rotation < 0.0f)
        {
            // fmodf keeps the sign, so one turn is added to bring the angle up: -7 becomes about
            // -0.717 and then 5.566. Positive angles are kept as they are, even beyond a full
            // turn.
            rotation = fmodf(rotation, TWO_PI) + TWO_PI;
        }
        instance.mRotation = rotation;
        instance.mRotationTrig[0] = sinf(rotation);
        instance.mRotationTrig[1] = cosf(rotation);
        instance.mRotationTrig[2] = -sinf(rotation);
        instance.mRotationTrig[3] = 0.0f;
        // Cut to a whole number from 0 to 9, or 10 on the very top draw alone, so that trees of
        // one model do not all start at the same wind matrix.
        instance.mWindMatrixOffset =
            static_cast<float>(static_cast<s32>(RandUnit() * WIND_OFFSET_RANGE));
        GrowExtents(instance);
    }
}

// Elements 0 to 2 hold the minimum and 3 to 5 the maximum. It only widens the box, so calling
// SetInstances again adds to the earlier extents.
void CSpeedTreeForest::GrowExtents(const STreeInstance& instance)
{
    float box[6];
    instance.mModel->GetBoundingBox(box);
    const float* p = instance.mPosition;
    for (int i = 0; i < 3; ++i)
    {
        mExtents[i] = std::min(mExtents[i], p[i]);
        mExtents[3 + i] = std::max(mExtents[3 + i], p[i]);
    }
    mExtents[4] = std::max(mExtents[4], p[1] + box[4]);
}
