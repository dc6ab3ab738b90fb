// The battle map object: its creation, the load in its fixed order, the grids' allocation and
// release, the order-tile records and the shadow map.
#include "battle/battle_map.h"

#include "battle/ground_triangles.h"
#include "engine/device.h"
#include "engine/particle_manager.h"
#include "engine/texture.h"
#include "engine/texture_cache.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "kernel/tweak.h"
#include "platform/win32/crt.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Builds one battle map in a fixed order and releases the memory that goes with it. Create clears
// the resource pointers and runs Load, whose steps lean on earlier ones: the model and its meshes
// come before the height cache, the cache settles mWidth and mHeight through Allocate, and only
// then can LoadGrids fill the other grids. Free undoes the load. gBattleMap is set at the end of
// Create, so while a map is loading it still holds its earlier value.
CBattleMap* gBattleMap = nullptr;
TCreateLightingHook gCreateLightingHook = nullptr;
TDeleteLightingHook gDeleteLightingHook = nullptr;

namespace
{
// Keeps sound and the peer channel running between the steps of the load.
void PumpLoading()
{
    if (gLoadingPump != nullptr)
    {
        gLoadingPump();
    }
}

template <typename T> T* AllocateGrid(size_t count)
{
    // calloc may return null for zero bytes, which the assertion would take for a failure, so an
    // empty grid still gets one element. The zero fill is what makes new order tile records start
    // at zero.
    T* grid = static_cast<T*>(calloc(count > 0 ? count : 1, sizeof(T)));
    VASSERT(grid != nullptr);
    return grid;
}

// Nulling the caller's pointer makes a second release do nothing; Allocate relies on this when it
// releases grids that do not exist yet.
template <typename T> void FreeGrid(T*& grid)
{
    free(grid);
    grid = nullptr;
}

void FreeOwnedTexture(CVTexture*& texture)
{
    if (texture != nullptr)
    {
        texture->Free();
        delete texture;
        texture = nullptr;
    }
}
} // namespace

CBattleMap::CBattleMap()
{
    // Zeroing the whole object works only while the class has no virtual functions and no members
    // that set up their own state. It gives the grid pointers the null that the first Allocate
    // needs, since Create does not clear them.
    memset(static_cast<void*>(this), 0, sizeof(*this));
}

CBattleMap::~CBattleMap() = default;

void CBattleMap::Create(const char* name)
{
    mParticles = nullptr;
    mFxPoints = nullptr;
    mLighting = nullptr;
    mShadowMap = nullptr;
    mModel = nullptr;
    mGroundMesh = nullptr;
    mColourTexture = nullptr;
    mTerrainTexture = nullptr;
    mWashTexture = nullptr;
    mWaterTexture = nullptr;
    mOrderTileMeshes = nullptr;
    mGroundIndex = nullptr;
    PushTexturePath(MAP_TEXTURE_FOLDER);
    Load(name);
    PopTexturePath();
    gBattleMap = this;
}

void CBattleMap::Load(const char* name)
{
    ReleaseModel();
    _snprintf(mName, sizeof(mName), "%s", name);
    PumpLoading();

    char path[MAX_PATH];
    _snprintf(path, sizeof(path), MAP_ENVIRONMENT_FILE, mName);
    if (gCreateLightingHook != nullptr)
    {
        mLighting = gCreateLightingHook(path);
    }
    PumpLoading();

    LoadModel();
    PumpLoading();
    LoadParticles();
    PumpLoading();
    SetUpMeshes();
    PumpLoading();
    EvaluateFxPoints();
    WarmUpParticles();
    PumpLoading();

    // Must follow SetUpMeshes, because a rebuild casts rays at the ground mesh copy, and precede
    // LowerMap, because a rebuilt cache is saved with its heights not yet lowered.
    LoadHeightCache();
    PumpLoading();
    LowerMap();
    FindMeshMinimumHeights();
    PumpLoading();

    _snprintf(path, sizeof(path), MAP_COLOUR_TEXTURE, mName);
    mColourTexture = GetTexture(path, 0, -1, false);
    mWashTexture = mColourTexture;
    PumpLoading();

    if (gShadowMapEnabled)
    {
        CreateShadowMap();
        PumpLoading();
    }
    LoadGrids();
    PumpLoading();
    BuildOrderTileMeshes();
    PumpLoading();
}

void CBattleMap::Free()
{
    delete mParticles;
    mParticles = nullptr;
    delete mFxPoints;
    mFxPoints = nullptr;
    FreeOwnedTexture(mTerrainTexture);
    FreeOrderTileMeshes();
    FreeOwnedTexture(mShadowMap);
    if (mLighting != nullptr)
    {
        if (gDeleteLightingHook != nullptr)
        {
            gDeleteLightingHook(mLighting);
        }
        mLighting = nullptr;
    }
    ReleaseModel();
    FreeGrids();
}

void CBattleMap::FreeGrids()
{
    FreeGrid(mTerrain);
    FreeGrid(mPassability);
    FreeGrid(mGrass);
    FreeGrid(mHeights);
    FreeGrid(mColours);
    FreeGrid(mTreeModels);
    FreeGrid(mTreeScales);
    FreeGrid(mOrderTiles);
}

void CBattleMap::Allocate(s32 width, s32 height)
{
    CheckMapSize(width, height);
    FreeOrderTileMeshes();
    FreeGrids();
    // The size must be stored before the counts below, since GetOrderTileWidth, GetTerrainWidth
    // and their partners compute from mWidth and mHeight.
    mWidth = width;
    mHeight = height;
    const size_t corners = size_t(width + 1) * size_t(height + 1);
    const size_t squares = size_t(width) * size_t(height);
    const size_t tiles = size_t(GetOrderTileWidth()) * size_t(GetOrderTileHeight());
    mColours = AllocateGrid<u32>(corners);
    mHeights = AllocateGrid<float>(corners);
    mGrass = AllocateGrid<u8>(squares);
    mTerrain = AllocateGrid<u8>(size_t(GetTerrainWidth()) * size_t(GetTerrainHeight()));
    mPassability = AllocateGrid<u8>(tiles);
    mTreeModels = AllocateGrid<u8>(4 * squares);
    mTreeScales = AllocateGrid<u8>(4 * squares);
    mOrderTiles = AllocateGrid<SOrderTile>(tiles);
}

void CBattleMap::CheckMapSize(s32 width, s32 height) const
{
    if (width < MIN_MAP_SQUARES || width > MAX_MAP_SQUARES || height < MIN_MAP_SQUARES ||
        height > MAX_MAP_SQUARES)
    {
        Refuse("its size %d x %d squares lies outside %d to %d squares a side", width, height,
               MIN_MAP_SQUARES, MAX_MAP_SQUARES);
    }
    // The division drops squares that do not fill a whole tile. A 640 x 640 map gives 64 x 64 =
    // 4096 tiles, just allowed; 648 x 640 gives 65 x 64 = 4160 and is refused.
    const s32 tiles = ((width - 2 * MAP_BORDER_SQUARES) / ORDER_TILE_SQUARES) *
                      ((height - 2 * MAP_BORDER_SQUARES) / ORDER_TILE_SQUARES);
    if (tiles > MAX_ORDER_TILES)
    {
        Refuse("its size %d x %d squares makes %d order tiles, more than %d", width, height, tiles,
               MAX_ORDER_TILES);
    }
}

// Records lie row by row: with 64 tiles across, tile (3, 2) is record 2 * 64 + 3 = 131.
SOrderTile& CBattleMap::GetOrderTile(s32 x, s32 y)
{
    // The log shows each condition's source text, spacing included; tools match it.
    // clang-format off
    VASSERT(x>=0 && "GetOrderTile");
    VASSERT(y>=0 && "GetOrderTile");
    VASSERT(x<GetOrderTileWidth() && "GetOrderTile");
    VASSERT(y<GetOrderTileHeight() && "GetOrderTile");
    // clang-format on
    return mOrderTiles[y * GetOrderTileWidth() + x];
}

void CBattleMap::Refuse(const char* format, ...) const
{
    char reason[LOG_BUFFER_SIZE];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(reason, sizeof(reason), format, arguments);
    va_end(arguments);
    FatalError("The battle map %s cannot be loaded: %s", mName, reason);
}

void CBattleMap::CreateShadowMap()
{
    CVDevice* device = CVDevice::GetSystemDevice();
    if (device == nullptr)
    {
        return;
    }
    mShadowMap = new CVTexture();
    memset(static_cast<void*>(mShadowMap), 0, sizeof(*mShadowMap));
    // The tweak's size is tried whatever it is; only the halved sizes must stay above
    // MIN_SHADOW_MAP_SIZE. Starting at 2048, the loop tries 2048 and 1024, then leaves for the
    // fallback because the next size, 512, is not above the minimum.
    for (u32 size = static_cast<u32>(gTweaks[eTweakShadowSize]);; size /= 2)
    {
        mShadowMap->Create(size, size, ePixelFormat565);
        mShadowMap->mFlags = eTextureRenderTarget;
        device->CreateTexture(mShadowMap, true);
        if (mShadowMap->mTexture != nullptr)
        {
            return;
        }
        mShadowMap->Free();
        if (size / 2 <= MIN_SHADOW_MAP_SIZE)
        {
            break;
        }
    }
    mShadowMap->Create(FALLBACK_SHADOW_MAP_SIZE, FALLBACK_SHADOW_MAP_SIZE, ePixelFormat565);
    u16* pixels = reinterpret_cast<u16*>(mShadowMap->mPixels);
    for (u32 i = 0; i < FALLBACK_SHADOW_MAP_SIZE * FALLBACK_SHADOW_MAP_SIZE; ++i)
    {
        pixels[i] = WHITE_565;
    }
    device->CreateTexture(mShadowMap, true);
}
