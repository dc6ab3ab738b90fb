// The grass layer's loading, its tufts from the grass grid and its drawing.
#include "scenery/grass_fx.h"

#include "battle/battle_map.h"
#include "engine/device.h"
#include "engine/index_buffer_store.h"
#include "engine/scene.h"
#include "engine/texture.h"
#include "engine/texture_cache.h"
#include "engine/view_planes.h"
#include "kernel/fast_math.h"
#include "kernel/file_buffer.h"
#include "kernel/game_random.h"
#include "kernel/report.h"
#include "kernel/tweak.h"
#include "platform/d3dx9/d3dx9effect.h"
#include "platform/speedtree/speed_wind.h"
#include "platform/win32/files.h"
#include "platform/win32/time.h"
#include "scenery/alpha_outline.h"
#include "scenery/speed_tree_forest.h"
#include "scenery/ui_ticks.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// Turns the map's grass grid into one textured quad per grassy square and draws the blocks of them
// that the view reaches. Construction loads the effect, the grass types and the atlas and measures
// how much of each picture passes the alpha test; BuildGeometry must then run before Render has
// anything to draw. It writes the tufts block by block, so that a block is one stretch of the
// vertex buffer. Render reads the camera from the device, finds the stretches in view and draws
// them in batches that share one index pattern. A type count of zero turns the layer off.
float gGrassRenderCycles = 0.0f;

namespace
{
constexpr float DEGREES_TO_RADIANS = 0.017453292f;
// A quadrant is half the atlas wide and high and holds two by two pictures, each a quarter of the
// atlas across.
constexpr float QUADRANT_PICTURE = 0.25f;
constexpr float MIP_BIAS = -0.5f;
constexpr DWORD ALPHA_REFERENCE = 128;
constexpr u32 UI_TICKS_PER_WIND_STEP = 3;
constexpr float WIND_BEND_OFFSET = 0.2f;
constexpr float WIND_SCALE = 0.5f;
constexpr double CYCLES_PER_MILLION = 1000000.0;
// Room for the folders and the suffix round a map's name.
constexpr size_t GRASS_PATH_EXTRA = 64;

// A texel's alpha byte in A8R8G8B8.
constexpr s32 ALPHA_BYTE = 3;
constexpr s32 TEXEL_BYTES = 4;

// One vertex takes 32 bytes. The four texture coordinate floats carry the side offset, the bend, u
// and v in the order AddTuft writes them, so the vertex struct, this table and the effect must
// change together.
const D3DVERTEXELEMENT9 GRASS_ELEMENTS[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 28, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    D3DDECL_END()};

u32 Byte(float value)
{
    // The value is cut towards zero and then taken modulo 256: 40.7 gives 40 and 300 gives 44.
    // Going through s32 keeps a small negative value defined, which a direct conversion to u32
    // would not.
    return u32(s32(value)) & 0xFF;
}

// An atlas coordinate as a byte. The right and bottom pictures end half a texel past 1, which
// on an atlas of 128 texels or less would wrap to 0 and stretch the tuft back across the atlas:
// the byte stops at 255.
u32 AtlasByte(float coordinate)
{
    return std::min<u32>(u32(s32(255.0f * coordinate)), 255);
}

// An atlas coordinate as the corner packing has always drawn it, in whole 255ths.
float AtlasCoordinate(float coordinate)
{
    return float(AtlasByte(coordinate)) / 255.0f;
}

// The side offset the corner packing has always drawn: 100 +- the width cut to a whole byte.
float QuantisedSide(float side)
{
    // With the bias of 100, a width of 12.5 gives sides of -13 and 12, as 87.5 and 112.5 are both
    // cut down. A side of 156 or more would wrap round.
    return float(Byte(GRASS_SIDE_BIAS + side)) - GRASS_SIDE_BIAS;
}

float Mix(float a, float b, float t)
{
    return a + (b - a) * t;
}

// The atlas quadrant of a grass type: its own for 1 to 3, and 1 to 3 in turn beyond.
s32 QuadrantOf(s32 type)
{
    // Types 4, 5, 6 and 7 use quadrants 1, 2, 3 and 1.
    return type <= 3 ? type : (type - 1) % 3 + 1;
}

void SetVector(ID3DXEffect* effect, const char* name, const D3DXVECTOR4& value)
{
    D3DXHANDLE handle = effect->GetParameterByName(nullptr, name);
    if (handle != nullptr)
    {
        effect->SetVector(handle, &value);
    }
}

void SetMatrix(ID3DXEffect* effect, const char* name, const D3DXMATRIX& value)
{
    D3DXHANDLE handle = effect->GetParameterByName(nullptr, name);
    if (handle != nullptr)
    {
        effect->SetMatrix(handle, &value);
    }
}

void SetFloat(ID3DXEffect* effect, const char* name, float value)
{
    D3DXHANDLE handle = effect->GetParameterByName(nullptr, name);
    if (handle != nullptr)
    {
        effect->SetFloat(handle, value);
    }
}

// The eight wind vectors of the frame: the forest's wind turned up and down by its bend angle
// at eight rates.
void WindVectors(D3DXVECTOR4 out[GRASS_WIND_VECTORS])
{
    const float t = float(UITickCount()) / float(UI_TICKS_PER_WIND_STEP);
    const float bend = gTreeWindBendAngle;
    for (u32 i = 0; i < GRASS_WIND_VECTORS; ++i)
    {
        // Vector i swings i times as fast as vector 1, whose full cycle takes 1080 UI ticks, three
        // for each of 360 degrees. Vector 0 has an angle of 0 and so keeps the wind's own
        // direction.
        const float s = FastSin(float(i) * t * DEGREES_TO_RADIANS);
        float w[3] = {gTreeWindVector[0], gTreeWindVector[1], gTreeWindVector[2]};
        const float axis[3] = {w[2], 0.0f, -w[0]};
        RotateAboutAxis(w, axis, s * bend * DEGREES_TO_RADIANS);
        // The offset makes the sway lopsided: as s goes from -1 to 1, the angle goes from -0.8 to
        // 1.2 times the bend, so the push one way is stronger than the other.
        const float k = WIND_SCALE * FastSin((s + WIND_BEND_OFFSET) * bend * DEGREES_TO_RADIANS);
        out[i] = D3DXVECTOR4(k * w[0], k * w[1], k * w[2], 1.0f);
    }
}
} // namespace

// Returns the edges of the texels that pass the alpha reference as fractions of the picture, 0
// being its left and top. For a picture from u 0.25 to 0.5 with kept texels from 0.3 to 0.45, left
// is 0.2 and right 0.8. A picture with none gives equal edges, which MeasureCuts tests for. The
// picture must have some width and height, as both are divided by.
TGrassCut CutToAlpha(const u8* texels, u32 pitch, u32 width, u32 height, float u0, float u1,
                     float v0, float v1, u32 reference)
{
    const TAlphaImage image{texels + ALPHA_BYTE, TEXEL_BYTES, s32(pitch), s32(width), s32(height),
                            reference};
    float box[4];
    if (!KeptBox(image, u0, v0, u1, v1, box))
    {
        return TGrassCut{0.0f, 0.0f, 0.0f, 0.0f};
    }
    return TGrassCut{(box[0] - u0) / (u1 - u0), (box[2] - u0) / (u1 - u0),
                     (box[1] - v0) / (v1 - v0), (box[3] - v0) / (v1 - v0)};
}

CGrassFX::CGrassFX(CVDevice* device, CBattleMap* map) : mDevice(device), mMap(map)
{
    LoadEffect();
    IDirect3DDevice9* d3d = device->mD3DDevice;
    const u32 squares = u32(map->mWidth) * u32(map->mHeight);
    // One tuft for each square is the most BuildGeometry can write, so it needs no check for room.
    d3d->CreateVertexBuffer(GRASS_TUFT_BYTES * squares, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED,
                            &mVertexBuffer, nullptr);
    d3d->CreateVertexDeclaration(GRASS_ELEMENTS, &mVertexDeclaration);
    u32 seed = GetTickCount();
    for (s32& value : mRandom)
    {
        seed = seed * 214013u + 2531011u;
        value = s32((seed >> 16) & 255);
    }
    // The shared generator carries on from the table's last step, so making the grass layer also
    // reseeds it for its other users.
    gRandomSeed = seed;
    mRandomIndex = 0;
    LoadTypes();
}

CGrassFX::~CGrassFX()
{
    if (mVertexBuffer != nullptr)
    {
        mVertexBuffer->Release();
    }
    if (mIndexRange != nullptr)
    {
        mDevice->FreeIB(mIndexRange);
    }
    if (mVertexDeclaration != nullptr)
    {
        mVertexDeclaration->Release();
    }
    if (mEffect != nullptr)
    {
        mDevice->RemoveEffect(mEffect);
    }
    if (mGrassTexture != nullptr)
    {
        ReleaseTexture(mGrassTexture);
    }
}

void CGrassFX::LoadEffect()
{
    // The tweaks are read at load, not per frame. Without an effect the layer still builds its
    // tufts, but Render skips the drawing.
    const bool depth = gTweaks[eTweakMovieDepthRender] != 0;
    if (!mDevice->LoadEngineEffect(depth ? GRASS_DEPTH_EFFECT_FILE : GRASS_EFFECT_FILE, 0,
                                   &mEffect))
    {
        return;
    }
    mTechnique = mEffect->GetTechniqueByName("Grass");
    if (mTechnique == nullptr)
    {
        FatalError("GrannyMesh::Failed to find GRASS technique");
    }
    if (depth)
    {
        SetFloat(mEffect, "gDepthValue", float(gTweaks[eTweakMovieDepthValue]));
    }
}

void CGrassFX::LoadTypes()
{
    char path[MAP_NAME_SIZE + GRASS_PATH_EXTRA];
    snprintf(path, sizeof(path), GRASS_TYPES_FILE, mMap->mName);
    u32 size = 0;
    u8* text = ReadFileWithPadding(path, 1, &size);
    if (text == nullptr)
    {
        return;
    }
    std::string reason;
    const bool read =
        ReadGrassTypes(reinterpret_cast<const char*>(text), size, mTypes, &mTypeCount, &reason);
    free(text);
    if (!read)
    {
        FatalError("The grass types file %s cannot be used: %s", path, reason.c_str());
    }
    if (mTypeCount == 0)
    {
        return;
    }
    // Without its atlas the grass would show the placeholder picture: the map has no grass.
    snprintf(path, sizeof(path), GRASS_TEXTURE_PATH, mMap->mName);
    FILE* atlas = WinFileOpen(path, "rb");
    if (atlas == nullptr)
    {
        LogWarning("The grass atlas %s is missing: map %s has no grass", path, mMap->mName);
        mTypeCount = 0;
        return;
    }
    fclose(atlas);
    char name[MAP_NAME_SIZE + GRASS_PATH_EXTRA];
    snprintf(name, sizeof(name), GRASS_TEXTURE_FILE, mMap->mName);
    PushTexturePath(MAP_TEXTURE_FOLDER);
    mGrassTexture = GetTexture(name, 0, -1, false);
    PopTexturePath();
    // The half texel comes from the width and serves v too, which takes the atlas to be square. At
    // 256 texels quadrant 3 starts at about 0.502 both ways.
    const float halfTexel = 0.5f / float(std::max<u32>(mGrassTexture->mWidth, 1));
    for (u32 k = 0; k < 4; ++k)
    {
        mQuadrantU[k] = 0.5f * float(k & 1) + halfTexel;
        mQuadrantV[k] = 0.5f * float(k >> 1) + halfTexel;
    }
    MeasureCuts();
}

// Each picture's cut over every level of the atlas: a level the sampler may pick keeps its own
// passing texels. An atlas whose texels cannot be read as A8R8G8B8 keeps whole pictures.
void CGrassFX::MeasureCuts()
{
    IDirect3DTexture9* texture = mGrassTexture != nullptr ? mGrassTexture->mTexture : nullptr;
    for (auto& pictures : mCuts)
    {
        for (TGrassCut& cut : pictures)
        {
            // With a texture the cut starts inside out, left 1 and right 0, so the first level
            // with kept texels replaces it and later ones can only widen it.
            cut = texture != nullptr ? TGrassCut{1.0f, 0.0f, 1.0f, 0.0f} : TGrassCut{};
        }
    }
    const u32 levels = texture != nullptr ? texture->GetLevelCount() : 0;
    for (u32 level = 0; level < levels; ++level)
    {
        D3DSURFACE_DESC desc{};
        D3DLOCKED_RECT locked{};
        if (FAILED(texture->GetLevelDesc(level, &desc)) || desc.Format != D3DFMT_A8R8G8B8 ||
            FAILED(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY)))
        {
            // One unreadable level throws away the cuts of the earlier levels too: a cut that left
            // out a level could trim texels which that level would draw. Nothing is locked here,
            // as the lock comes last in the test.
            for (auto& pictures : mCuts)
            {
                std::fill(std::begin(pictures), std::end(pictures), TGrassCut{});
            }
            return;
        }
        for (u32 q = 0; q < GRASS_QUADRANTS; ++q)
        {
            for (u32 p = 0; p < GRASS_PICTURES; ++p)
            {
                const float u = mQuadrantU[q] + QUADRANT_PICTURE * float(p & 1);
                const float v = mQuadrantV[q] + QUADRANT_PICTURE * float(p >> 1);
                // Measured between the same byte-rounded edges that AddTuft puts in the vertices,
                // so the fractions fit the quad as drawn.
                const TGrassCut cut = CutToAlpha(
                    static_cast<const u8*>(locked.pBits), u32(locked.Pitch), desc.Width,
                    desc.Height, AtlasCoordinate(u), AtlasCoordinate(u + QUADRANT_PICTURE),
                    AtlasCoordinate(v), AtlasCoordinate(v + QUADRANT_PICTURE), ALPHA_REFERENCE);
                TGrassCut& all = mCuts[q][p];
                // A level with no kept texels has all its edges at 0; merging it would stretch the
                // cut to the picture's left and top.
                if (cut.left < cut.right)
                {
                    all = TGrassCut{std::min(all.left, cut.left), std::max(all.right, cut.right),
                                    std::min(all.top, cut.top), std::max(all.bottom, cut.bottom)};
                }
            }
        }
        texture->UnlockRect(level);
    }
    for (auto& pictures : mCuts)
    {
        for (TGrassCut& cut : pictures)
        {
            // No level keeps a texel: the picture draws nothing.
            cut = cut.left > cut.right ? TGrassCut{0.0f, 0.0f, 0.0f, 0.0f} : cut;
        }
    }
}

bool CGrassFX::LockVertices(void** data)
{
    if (mVertexBuffer == nullptr)
    {
        return false;
    }
    if (SUCCEEDED(mVertexBuffer->Lock(0, 0, data, 0)))
    {
        return true;
    }
    DebugPrint("FAILED LOCK....");
    return SUCCEEDED(mVertexBuffer->Lock(0, 0, data, 0));
}

void CGrassFX::StartBlocks()
{
    mBlocksAcross = (mMap->mWidth + GRASS_CULL_BLOCK - 1) / GRASS_CULL_BLOCK;
    mBlocksDown = (mMap->mHeight + GRASS_CULL_BLOCK - 1) / GRASS_CULL_BLOCK;
    const size_t blocks = size_t(mBlocksAcross) * size_t(mBlocksDown);
    // The extra entry lets the tufts of any block, the last included, be read as running from its
    // own start up to the next one's.
    mBlockStarts.assign(blocks + 1, 0);
    // A block without tufts keeps its low above its high, and FindRunsInView skips it by that
    // sign.
    mBlockLow.assign(blocks, FLT_MAX);
    mBlockHigh.assign(blocks, -FLT_MAX);
    mRuns.clear();
}

void CGrassFX::BuildGeometry()
{
    // Clearing the count and the blocks first means that an early return leaves nothing to draw,
    // rather than the old tufts.
    mTuftCount = 0;
    StartBlocks();
    void* data = nullptr;
    if (mTypeCount == 0 || !LockVertices(&data))
    {
        return;
    }
    TGrassVertex* out = static_cast<TGrassVertex*>(data);
    s32 unknownSquares = 0;
    for (s32 by = 0; by < mBlocksDown; ++by)
    {
        for (s32 bx = 0; bx < mBlocksAcross; ++bx)
        {
            const size_t block = size_t(by) * size_t(mBlocksAcross) + size_t(bx);
            mBlockStarts[block] = mTuftCount;
            const s32 rowEnd = std::min(mMap->mHeight, (by + 1) * GRASS_CULL_BLOCK);
            const s32 columnEnd = std::min(mMap->mWidth, (bx + 1) * GRASS_CULL_BLOCK);
            for (s32 r = by * GRASS_CULL_BLOCK; r < rowEnd; ++r)
            {
                for (s32 c = bx * GRASS_CULL_BLOCK; c < columnEnd; ++c)
                {
                    out = AddTuft(r, c, block, out, &unknownSquares);
                }
            }
        }
    }
    mBlockStarts.back() = mTuftCount;
    mVertexBuffer->Unlock();
    if (unknownSquares != 0)
    {
        LogWarning("%d squares of map %s name a grass type beyond its %d types and have no grass",
                   unknownSquares, mMap->mName, mTypeCount);
    }
    // The indices do not depend on the grass, so a rebuild keeps them. After a failed allocation
    // the next build tries again.
    if (mIndexRange == nullptr)
    {
        FillIndices();
    }
}

// The tuft of square (r, c) of the block, if it has grass, written at out; the place after it.
TGrassVertex* CGrassFX::AddTuft(s32 r, s32 c, size_t block, TGrassVertex* out, s32* unknownSquares)
{
    // Every square's own starting point in the random table.
    const u32 a = 1099u * u32(r) + 21u * u32(c);
    // The start depends on r, c and the table alone, so a square keeps its draws through rebuilds,
    // whatever its neighbours hold. The unsigned products may overflow, which simply wraps.
    const u32 b = 188321u * u32(r) + a;
    const u32 h = (a << 13) ^ b;
    const u32 q = (13u * h * h + 27u) * h;
    const u32 e = u32(mRandom[(13u - q) & 63]) * u32(r);
    mRandomIndex = s32((u32(c) * (34u * e - 59u) + 30u * u32(r)) & 127);
    const s32 g = mMap->mGrass[size_t(r) * size_t(mMap->mWidth) + size_t(c)];
    if (g == 0)
    {
        return out;
    }
    if (g > mTypeCount)
    {
        ++*unknownSquares;
        return out;
    }
    s32 draws[4];
    for (s32& draw : draws)
    {
        // The four draws give the picture's column, its row, the jitter across and the jitter
        // down, so changing their order changes how the field looks.
        draw = mRandom[mRandomIndex];
        mRandomIndex = (mRandomIndex + 1) & 63;
    }
    const s32 quadrant = QuadrantOf(g);
    // Numbered as in MeasureCuts, bit 0 the column and bit 1 the row, so that mCuts yields this
    // picture's own cut.
    const u32 picture = u32(draws[0] & 1) | (u32(draws[1] & 1) << 1);
    const float u = mQuadrantU[quadrant] + QUADRANT_PICTURE * float(draws[0] & 1);
    const float v = mQuadrantV[quadrant] + QUADRANT_PICTURE * float(draws[1] & 1);
    // Draws of 0 and 255 put the tuft half of GRASS_JITTER to either side of the square's centre.
    const float sx = float(c) + 0.5f + GRASS_JITTER * (float(draws[2]) / 255.0f - 0.5f);
    const float sy = float(r) + 0.5f + GRASS_JITTER * (float(draws[3]) / 255.0f - 0.5f);
    u32 colour = 0;
    const float height = mMap->GetSquareColour(sx, sy, &colour);
    const float x = float(MAP_SQUARE_SIZE) * sx;
    const float z = -float(MAP_SQUARE_SIZE) * sy;
    const u32 ground = 0xFF000000u | colour;
    const TGrassType& type = mTypes[g - 1];
    const TGrassCut cut = mCutToAlpha ? mCuts[quadrant][picture] : TGrassCut{};
    // The whole picture's quad, and the cut's corners on it.
    const float left = QuantisedSide(-type.width);
    const float right = QuantisedSide(type.width);
    const float u0 = AtlasCoordinate(u);
    const float u1 = AtlasCoordinate(u + QUADRANT_PICTURE);
    const float v0 = AtlasCoordinate(v);
    const float v1 = AtlasCoordinate(v + QUADRANT_PICTURE);
    const float bend = float(Byte(type.height));
    // The four corners share x and z and differ in their side offset, so a new view direction
    // needs no new vertices: the effect gets the facing as gGrassVector.
    const float sides[2] = {Mix(left, right, cut.left), Mix(left, right, cut.right)};
    const float us[2] = {Mix(u0, u1, cut.left), Mix(u0, u1, cut.right)};
    // Top and bottom: the rise over the ground, the bend and v at each.
    const float rises[2] = {type.height * (1.0f - cut.top), type.height * (1.0f - cut.bottom)};
    // Rise and bend shrink together, so a cut corner bends as that height of the whole picture
    // would. With a height of 40, a top of 0.25 and a bottom of 1, both are 30 at the top and 0 at
    // the ground.
    const float bends[2] = {bend * (1.0f - cut.top), bend * (1.0f - cut.bottom)};
    const float vs[2] = {Mix(v0, v1, cut.top), Mix(v0, v1, cut.bottom)};
    *out++ = {x, height + rises[1], z, sides[0], bends[1], us[0], vs[1], ground};
    *out++ = {x, height + rises[0], z, sides[0], bends[0], us[0], vs[0], ground};
    *out++ = {x, height + rises[0], z, sides[1], bends[0], us[1], vs[0], ground};
    *out++ = {x, height + rises[1], z, sides[1], bends[1], us[1], vs[1], ground};
    ++mTuftCount;
    mBlockLow[block] = std::min(mBlockLow[block], height);
    mBlockHigh[block] = std::max(mBlockHigh[block], height);
    return out;
}

void CGrassFX::FillIndices()
{
    mIndexRange = mDevice->AllocIB(INDEX_FLAG_16BIT | INDEX_FLAG_EXACT_SIZE, GRASS_INDEX_COUNT);
    if (mIndexRange == nullptr)
    {
        return;
    }
    const u32 flags = mIndexRange->mStore->mFlags & (INDEX_FLAG_16BIT | INDEX_FLAG_32BIT);
    if (flags != INDEX_FLAG_16BIT && flags != INDEX_FLAG_32BIT)
    {
        FatalError("Invalid Index buffer format");
    }
    // AddTuft writes the corners as bottom left, top left, top right, bottom right; the two
    // triangles share the diagonal from 0 to 2.
    static const u32 PATTERN[6] = {0, 2, 1, 0, 3, 2};
    mIndexRange->Lock();
    for (u32 t = 0; t < GRASS_BATCH_TUFTS; ++t)
    {
        for (u32 i = 0; i < 6; ++i)
        {
            // The second tuft gets 4, 6, 5, 4, 7, 6. With 16-bit indices a batch can hold at most
            // 16384 tufts, since vertex numbers must stay below 65536.
            mIndexRange->SetIndex(6 * t + i, 4 * t + PATTERN[i]);
        }
    }
    mIndexRange->Unlock();
}

void CGrassFX::SetViewYaw(float yaw)
{
    yaw = fmodf(yaw, 360.0f);
    if (yaw < 0.0f)
    {
        yaw += 360.0f;
    }
    float facing[3] = {1.0f, 0.0f, 0.0f};
    const float up[3] = {0.0f, 1.0f, 0.0f};
    // A yaw of 180 leaves the facing at (1, 0, 0). It stays in use until the next call, so a
    // turned camera needs a call before Render.
    RotateAboutAxis(facing, up, (180.0f - yaw) * DEGREES_TO_RADIANS);
    mFacing[0] = facing[0];
    mFacing[1] = facing[2];
}

void CGrassFX::SetEffectParameters(D3DXMATRIX* viewProjection)
{
    IDirect3DDevice9* d3d = mDevice->mD3DDevice;
    D3DXMATRIX view;
    D3DXMATRIX projection;
    // The camera comes from the device, so its transforms must be set before Render. The product
    // is handed back so that culling tests the same view that is drawn.
    d3d->GetTransform(D3DTS_VIEW, &view);
    d3d->GetTransform(D3DTS_PROJECTION, &projection);
    D3DXMatrixMultiply(viewProjection, &view, &projection);
    // The tufts are already in world space, so view times projection is all the vertices need.
    SetMatrix(mEffect, "gWorldMatrix", *viewProjection);
    SetVector(mEffect, "gGrassVector", D3DXVECTOR4(-mFacing[0], 0.0f, mFacing[1], 0.0f));
    SetVector(mEffect, "gLightColour",
              D3DXVECTOR4(gWorldLightColour[0], gWorldLightColour[1], gWorldLightColour[2], 1.0f));
    D3DXHANDLE texture = mEffect->GetParameterByName(nullptr, "gTexture");
    if (texture != nullptr && mGrassTexture != nullptr)
    {
        mEffect->SetTexture(texture, mGrassTexture->mTexture);
    }
    D3DXHANDLE shadow = mEffect->GetParameterByName(nullptr, "gShadowTexture");
    if (shadow != nullptr && mShadowTexture != nullptr)
    {
        mEffect->SetTexture(shadow, mShadowTexture->mTexture);
    }
    SetMatrix(mEffect, "gShadowTrans", mShadowTrans);
    SetMatrix(mEffect, "gShadowWorld", mShadowWorld);
    // Multiplied by a world position with a fourth component of 1, this column of the view matrix
    // gives the depth in view space.
    SetVector(mEffect, "gViewDepthProj", D3DXVECTOR4(view._13, view._23, view._33, view._43));
    const float fogRange = gFogEnd - gFogStart;
    // An equal fog start and end would divide by zero, so 0 is passed instead. Fog from 100 to 300
    // gives 0.005.
    SetFloat(mEffect, "gOneOverFogEndMinusStart", fogRange != 0.0f ? 1.0f / fogRange : 0.0f);
    SetFloat(mEffect, "gFogEnd", gFogEnd);
    D3DXVECTOR4 wind[GRASS_WIND_VECTORS];
    WindVectors(wind);
    D3DXHANDLE windHandle = mEffect->GetParameterByName(nullptr, "gWindVector");
    if (windHandle != nullptr)
    {
        mEffect->SetVectorArray(windHandle, wind, GRASS_WIND_VECTORS);
    }
}

// The runs of tufts whose blocks the view reaches: per row of blocks, from its first to its last
// block in view.
void CGrassFX::FindRunsInView(const D3DXMATRIX& viewProjection)
{
    mRuns.clear();
    if (!mCullToView)
    {
        AddRun(0, u32(mTuftCount));
        return;
    }
    // One margin, from the widest and the tallest type, serves every block, because the blocks do
    // not record which types they hold.
    float width = 0.0f;
    float height = 0.0f;
    for (s32 t = 0; t < mTypeCount; ++t)
    {
        // The side byte rounds the width down by less than a unit.
        width = std::max(width, std::fabs(mTypes[t].width) + 1.0f);
        height = std::max(height, mTypes[t].height);
    }
    const float reach = width + GRASS_WIND_REACH * height;
    const float blockSize = float(GRASS_CULL_BLOCK * MAP_SQUARE_SIZE);
    float planes[6][4];
    ViewPlanes(viewProjection, planes);
    for (s32 by = 0; by < mBlocksDown; ++by)
    {
        s32 firstBlock = -1;
        s32 lastBlock = -1;
        for (s32 bx = 0; bx < mBlocksAcross; ++bx)
        {
            const size_t block = size_t(by) * size_t(mBlocksAcross) + size_t(bx);
            if (mBlockLow[block] > mBlockHigh[block])
            {
                continue;
            }
            // Rows run towards negative z: block row by covers z from -blockSize * (by + 1) to
            // -blockSize * by, so its far row edge is the low one.
            const float low[3] = {blockSize * float(bx) - reach,
                                  mBlockLow[block] - GRASS_WIND_REACH * height,
                                  -blockSize * float(by + 1) - reach};
            const float high[3] = {blockSize * float(bx + 1) + reach,
                                   mBlockHigh[block] + (1.0f + GRASS_WIND_REACH) * height,
                                   -blockSize * float(by) + reach};
            if (!BoxOutside(planes, low, high))
            {
                // Blocks between the first and the last are drawn even when out of view: with 2, 3
                // and 5 in view, the run takes in 4 as well.
                firstBlock = firstBlock < 0 ? bx : firstBlock;
                lastBlock = bx;
            }
        }
        if (firstBlock < 0)
        {
            continue;
        }
        const size_t row = size_t(by) * size_t(mBlocksAcross);
        AddRun(u32(mBlockStarts[row + size_t(firstBlock)]),
               u32(mBlockStarts[row + size_t(lastBlock) + 1]));
    }
}

// Tufts first to end - 1, joined to the run before when few tufts lie between them.
void CGrassFX::AddRun(u32 first, u32 end)
{
    if (end <= first)
    {
        return;
    }
    // This relies on runs arriving in rising order. Joining draws some unseen tufts to save a draw
    // call: a run ending at 100 and one starting at 110 join if the gap allowed is at least 10.
    if (!mRuns.empty() && first <= mRuns.back().first + mRuns.back().count + GRASS_MERGE_GAP)
    {
        mRuns.back().count = end - mRuns.back().first;
        return;
    }
    mRuns.push_back({first, end - first});
}

void CGrassFX::DrawBatches()
{
    IDirect3DDevice9* d3d = mDevice->mD3DDevice;
    d3d->SetVertexDeclaration(mVertexDeclaration);
    d3d->SetStreamSource(0, mVertexBuffer, 0, GRASS_VERTEX_SIZE);
    d3d->SetIndices(mIndexRange->mStore->mIndexBuffer);
    mEffect->SetTechnique(mTechnique);
    UINT passes = 0;
    mEffect->Begin(&passes, 0);
    for (UINT pass = 0; pass < passes; ++pass)
    {
        // Effect parameters are set before the pass begins; one set inside it would need
        // CommitChanges before the next draw.
        mEffect->BeginPass(pass);
        for (const TGrassRun& run : mRuns)
        {
            for (u32 drawn = 0; drawn < run.count;)
            {
                const u32 batch = std::min(GRASS_BATCH_TUFTS, run.count - drawn);
                // The base vertex moves to the batch while the indices start again from the same
                // place: a run that starts at tuft 10 begins at vertex 40.
                const HRESULT result =
                    d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, INT(4 * (run.first + drawn)), 0,
                                              4 * batch, mIndexRange->mStart, 2 * batch);
                if (FAILED(result))
                {
                    DebugPrint("Failed D3D call: %X", static_cast<u32>(result));
                }
                drawn += batch;
            }
        }
        mEffect->EndPass();
    }
    mEffect->End();
}

void CGrassFX::Render()
{
    if (mTypeCount == 0)
    {
        return;
    }
    const double start = ReadTimeStampCounter();
    if (mEffect != nullptr && mIndexRange != nullptr && mTuftCount > 0)
    {
        IDirect3DDevice9* d3d = mDevice->mD3DDevice;
        d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        d3d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d3d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        // This is the reference MeasureCuts used. A lower one here would let through texels that
        // the cuts have already trimmed off.
        d3d->SetRenderState(D3DRS_ALPHAREF, ALPHA_REFERENCE);
        d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        DWORD bias = 0;
        d3d->GetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, &bias);
        const float grassBias = MIP_BIAS;
        // SetSamplerState takes a DWORD, so the float's bits are passed as they are. The old bias
        // is read first and put back after drawing, as other drawing shares this sampler.
        d3d->SetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, *reinterpret_cast<const DWORD*>(&grassBias));
        D3DXMATRIX viewProjection;
        SetEffectParameters(&viewProjection);
        FindRunsInView(viewProjection);
        DrawBatches();
        d3d->SetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, bias);
    }
    gGrassRenderCycles = float((ReadTimeStampCounter() - start) / CYCLES_PER_MILLION);
}
