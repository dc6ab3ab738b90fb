// The tree runtime's model object: loading a species file, computing its tree through the
// generator, and answering the layer's questions about it; the shared camera and the allocator.
#include "platform/speedtree/speedtree_rt.h"

#include "platform/speedtree/spt_file.h"
#include "platform/speedtree/tree_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// Owns the parsed description and grown geometry of a tree model and answers questions about them.
// LoadTree reads the description, Compute grows geometry from it, and GetGeometry copies parts
// out, with the billboard's alpha test set from the current LOD. The getters for materials, maps
// and lighting read the description directly, so they need a successful LoadTree first. The
// allocator, byte count, texture flip, last error and camera are shared by all models.
constexpr float RADIANS_TO_DEGREES = 57.2957795f;
constexpr size_t ALLOCATION_ALIGNMENT = 16;
constexpr float DEFAULT_ALPHA_TEST = 84.0f;

CSpeedTreeAllocator* gAllocator = nullptr;
s64 gAllocatedBytes = 0;
bool gTextureFlip = false;
std::string gCurrentError;
float gCameraPosition[3] = {0.0f, 0.0f, 0.0f};
float gCameraDirection[3] = {0.0f, 0.0f, -1.0f};

// Placement-new and explicit destruction through the runtime's allocator.
template <typename T> T* NewObject()
{
    void* block = SpeedTreeAlloc(sizeof(T));
    return new (block) T();
}
template <typename T> void DeleteObject(T*& object)
{
    // Taking the pointer by reference lets it be nulled, so a second call does nothing. The size
    // must equal the one NewObject asked for, or the byte count drifts.
    if (object != nullptr)
    {
        object->~T();
        SpeedTreeFree(object, sizeof(T));
        object = nullptr;
    }
}

void CopyMaterial(const TSptColour& diffuse, const TSptColour& ambient, float shininess,
                  float* material)
{
    // The caller's array must hold SPEEDTREE_MATERIAL_FLOATS values: diffuse from 0, ambient from
    // 3, fixed values from 6 and shininess at 12.
    const float values[SPEEDTREE_MATERIAL_FLOATS] = {
        diffuse.r, diffuse.g, diffuse.b, ambient.r, ambient.g, ambient.b, 0.1f,
        0.1f,      0.1f,      0.0f,      0.0f,      0.0f,      shininess};
    memcpy(material, values, sizeof(values));
}

// Level index for a LOD value: the whole tree at 1 (nearer than the near distance), the other
// levels sharing the values below 1 evenly, the last down to 0.
int LodIndex(float lod, int count)
{
    // No levels gives -1, the same answer GetLodValues uses for a part that is not shown.
    if (count <= 0)
    {
        return -1;
    }
    if (lod >= 1.0f || count == 1)
    {
        return 0;
    }
    // With 4 levels, 0.9 gives 1, 0.5 gives 2 and 0.2 gives 3. At 0 the sum is 4, which the clamp
    // brings back to the last level, 3.
    return std::clamp(1 + static_cast<int>((1.0f - lod) * (count - 1)), 1, count - 1);
}
} // namespace

bool CSpeedTreeRT::mDropToBillboards = false;

void* SpeedTreeAlloc(size_t size)
{
    // malloc may return null for zero bytes, which would look like a failure below, so it is asked
    // for at least one.
    void* block = gAllocator != nullptr ? gAllocator->Alloc(size, ALLOCATION_ALIGNMENT)
                                        : malloc(size == 0 ? 1 : size);
    if (block == nullptr)
    {
        throw std::bad_alloc();
    }
    gAllocatedBytes += static_cast<s64>(size);
    return block;
}

void SpeedTreeFree(void* block, size_t size)
{
    if (block == nullptr)
    {
        return;
    }
    // The size is taken on trust and must match the allocation; a null block has already returned
    // without touching the count.
    gAllocatedBytes -= static_cast<s64>(size);
    if (gAllocator != nullptr)
    {
        gAllocator->Free(block);
    }
    else
    {
        free(block);
    }
}

s64 SpeedTreeAllocatedBytes()
{
    return gAllocatedBytes;
}
void SpeedTreeCountBytes(s64 delta)
{
    gAllocatedBytes += delta;
}

const char* SpeedTreeLayerName(int layer)
{
    static const char* const NAMES[SPEEDTREE_TEXTURE_LAYERS] = {
        "Diffuse", "Detail", "Normal", "Height", "Specular", "User 1", "User 2", "Shadow"};
    return layer >= 0 && layer < SPEEDTREE_TEXTURE_LAYERS ? NAMES[layer] : "Unknown";
}

CSpeedTreeRT::CSpeedTreeRT() = default;

CSpeedTreeRT::~CSpeedTreeRT()
{
    DeleteObject(mGeometry);
    DeleteObject(mDescription);
}

void CSpeedTreeRT::SetAllocator(CSpeedTreeAllocator* allocator)
{
    // Blocks are freed through whichever allocator is installed at that moment, so changing it
    // while blocks are outstanding would hand them to the wrong one.
    gAllocator = allocator;
}
CSpeedTreeAllocator* CSpeedTreeRT::GetAllocator()
{
    return gAllocator;
}
void CSpeedTreeRT::SetTextureFlip(bool flip)
{
    gTextureFlip = flip;
}
bool CSpeedTreeRT::GetTextureFlip()
{
    return gTextureFlip;
}
const char* CSpeedTreeRT::GetCurrentError()
{
    // The text belongs to a shared string: a later failure of any model replaces it, and a success
    // does not clear it. Copy it to keep it.
    return gCurrentError.c_str();
}

void CSpeedTreeRT::SetNumWindMatrices(int count)
{
    // Takes effect at the next Compute, which passes the count to the generator.
    mNumWindMatrices = std::clamp(count, 1, SPEEDTREE_MAX_WIND_MATRICES);
}

bool CSpeedTreeRT::LoadTree(const char* fileName)
{
    // The file is read into a fresh description, so a failed read leaves the model with its
    // earlier one.
    TSptDescription* description = NewObject<TSptDescription>();
    std::string error;
    if (!ReadSptFile(fileName, description, &error))
    {
        gCurrentError = error;
        DeleteObject(description);
        return false;
    }
    // Only the description is swapped. Geometry, box and level counts still belong to the previous
    // tree until Compute runs.
    DeleteObject(mDescription);
    mDescription = description;
    return true;
}

void CSpeedTreeRT::SetTreeSize(float size, float variance)
{
    mSize = size;
    mSizeVariance = variance;
}

bool CSpeedTreeRT::Compute(const float* transform, u32 seed, bool compositeStrips)
{
    (void)transform;
    (void)compositeStrips;
    if (mDescription == nullptr)
    {
        gCurrentError = "Compute() called before a tree was loaded";
        return false;
    }
    // Zero counts as an override here; only a negative value falls back to the file's.
    const float size = mSize >= 0.0f ? mSize : mDescription->size;
    const float variance = mSizeVariance >= 0.0f ? mSizeVariance : mDescription->sizeVariance;
    // The variance draws from the seed alone, so one seed always gives one height.
    const u32 mixed = seed * 2246822519u + 3266489917u;
    // Dropping 8 bits leaves 24, which a float holds exactly, and the scale maps them to -1 up to
    // just below 1. A size of 10 with a variance of 2 thus gives heights from 8 to just under 12.
    const float unit = static_cast<float>(mixed >> 8) * (2.0f / 16777216.0f) - 1.0f;
    TTreeBuildParams params;
    params.seed = seed;
    // The floor keeps a large variance from giving a flat or negative tree: size 10, variance 20
    // and unit -1 would give -10, and becomes 1.
    params.height = std::max(size * 0.1f, size + variance * unit);
    params.numWindMatrices = mNumWindMatrices;
    // The flip is fixed into the coordinates here, so changing it later does not affect geometry
    // already computed.
    params.flipTexCoords = gTextureFlip;
    // The old geometry goes before the new is grown, so the two are never held together.
    DeleteObject(mGeometry);
    mGeometry = NewObject<SSpeedTreeGeometry>();
    BuildTree(*mDescription, params, mGeometry, mBox);
    // These copies are what the level getters and GetLodValues use. Before the first Compute they
    // are 0, so the levels come out as -1.
    mLodCounts[0] = mGeometry->mBranches.mNumLods;
    mLodCounts[1] = mGeometry->mFronds.mNumLods;
    mLodCounts[2] = static_cast<int>(mGeometry->mLeaves.size());
    return true;
}

void CSpeedTreeRT::GetBoundingBox(float* box) const
{
    memcpy(box, mBox, sizeof(mBox));
}

void CSpeedTreeRT::GetBranchMaterial(float* material) const
{
    CopyMaterial(mDescription->branchDiffuse, mDescription->branchAmbient, mDescription->shininess,
                 material);
}

void CSpeedTreeRT::GetFrondMaterial(float* material) const
{
    CopyMaterial(mDescription->frondDiffuse, mDescription->frondAmbient, mDescription->shininess,
                 material);
}

void CSpeedTreeRT::GetLeafMaterial(float* material) const
{
    CopyMaterial(mDescription->leafDiffuse, mDescription->leafAmbient, mDescription->shininess,
                 material);
}

void CSpeedTreeRT::GetLightShaderScalars(float* scalars) const
{
    memcpy(scalars, mDescription->lightScalars, sizeof(float) * SPEEDTREE_LIGHT_SCALARS);
}

void CSpeedTreeRT::GetMapBank(SSpeedTreeMapBank* bank) const
{
    *bank = SSpeedTreeMapBank();
    for (int layer = 0; layer < eSptBranchLayers; ++layer)
    {
        bank->mBranchMaps[layer] = mDescription->branchTextures[layer];
    }
    // Slots 0 and 2 are the layers SpeedTreeLayerName calls Diffuse and Normal; the other slots
    // stay empty from the reset above.
    bank->mCompositeMaps[0] = mDescription->compositeDiffuse;
    bank->mCompositeMaps[2] = mDescription->compositeNormal;
    bank->mBillboardMaps[0] = mDescription->billboardDiffuse;
    bank->mBillboardMaps[2] = mDescription->billboardNormal;
    bank->mSelfShadowMap = mDescription->selfShadow;
}

int CSpeedTreeRT::GetNumBranchLodLevels() const
{
    return mLodCounts[0];
}
int CSpeedTreeRT::GetNumFrondLodLevels() const
{
    return mLodCounts[1];
}
int CSpeedTreeRT::GetNumLeafLodLevels() const
{
    return mLodCounts[2];
}

float CSpeedTreeRT::GetLeafLightingAdjustment() const
{
    return mDescription->leafLightingAdjust;
}

void CSpeedTreeRT::GetGeometry(SSpeedTreeGeometry* geometry, int mask) const
{
    // Without geometry the whole record is cleared, whatever the mask. Otherwise parts outside the
    // mask keep what the caller had in them.
    if (mGeometry == nullptr)
    {
        *geometry = SSpeedTreeGeometry();
        return;
    }
    if ((mask & SpeedTree_BranchGeometry) != 0)
    {
        geometry->mBranches = mGeometry->mBranches;
    }
    if ((mask & SpeedTree_FrondGeometry) != 0)
    {
        geometry->mFronds = mGeometry->mFronds;
    }
    if ((mask & SpeedTree_LeafGeometry) != 0)
    {
        geometry->mLeaves = mGeometry->mLeaves;
    }
    if ((mask & SpeedTree_BillboardGeometry) != 0)
    {
        geometry->mBillboard = mGeometry->mBillboard;
        // Must follow the copy, which would otherwise overwrite the faded alpha test with the
        // model's base value.
        UpdateBillboardGeometry(geometry);
    }
}

void CSpeedTreeRT::UpdateBillboardGeometry(SSpeedTreeGeometry* geometry) const
{
    SSpeedTreeLodValues values;
    GetLodValues(mLod, &values);
    // The base comes from the model and not from the record passed in, so repeated calls do not
    // add up. From a base of 84, a LOD of 0.25 or more gives 255, 0.125 gives 169.5 and 0 gives
    // 84.
    const float alpha =
        mGeometry != nullptr ? mGeometry->mBillboard.mAlphaTestValue : DEFAULT_ALPHA_TEST;
    // A fading billboard raises its alpha test, so that it thins out instead of popping.
    geometry->mBillboard.mAlphaTestValue =
        alpha + (255.0f - alpha) * (1.0f - values.mBillboardFadeOut);
}

void CSpeedTreeRT::GetLodValues(float lod, SSpeedTreeLodValues* values) const
{
    *values = SSpeedTreeLodValues();
    const float clamped = std::clamp(lod, 0.0f, 1.0f);
    // Either switch, the model's own or the shared one, hides the geometry, but only once the LOD
    // has reached 0; above that the geometry stays under the fading billboard.
    const bool billboardOnly = clamped <= 0.0f && (mDropToBillboard || mDropToBillboards);
    values->mBranchLod = billboardOnly ? -1 : LodIndex(clamped, GetNumBranchLodLevels());
    values->mFrondLod = billboardOnly ? -1 : LodIndex(clamped, GetNumFrondLodLevels());
    values->mLeafLods[0] = billboardOnly ? -1 : LodIndex(clamped, GetNumLeafLodLevels());
    values->mLeafLods[1] = -1;
    if (clamped < SPEEDTREE_BILLBOARD_FADE_RANGE)
    {
        // Runs from 0 at the edge of the range to 1 at LOD 0. At 0.125 it is 0.5, which puts the
        // leaf alpha test at 169.5.
        const float fade = 1.0f - clamped / SPEEDTREE_BILLBOARD_FADE_RANGE;
        values->mBillboardFadeOut = fade;
        // The leaves thin out as the billboard comes in.
        values->mLeafAlphaTestValues[0] = DEFAULT_ALPHA_TEST + (255.0f - DEFAULT_ALPHA_TEST) * fade;
    }
}

void CSpeedTreeRT::DeleteBranchGeometry()
{
    if (mGeometry != nullptr)
    {
        // Assigning a fresh object gives the lists' memory back, where clearing them would keep
        // their capacity. GetGeometry then yields empty branches until the next Compute.
        mGeometry->mBranches = SSpeedTreeGeometry::SIndexed();
    }
}

void CSpeedTreeRT::DeleteFrondGeometry()
{
    if (mGeometry != nullptr)
    {
        mGeometry->mFronds = SSpeedTreeGeometry::SIndexed();
    }
}

void CSpeedTreeRT::DeleteLeafGeometry()
{
    if (mGeometry != nullptr)
    {
        mGeometry->mLeaves = TreeVector<SSpeedTreeGeometry::SLeafLod>();
    }
}

void CSpeedTreeRT::DeleteTransientData()
{
    // The counts of the levels stay known after the geometry has gone; the billboard's own
    // record stays for its fade.
    if (mGeometry != nullptr)
    {
        DeleteBranchGeometry();
        DeleteFrondGeometry();
        DeleteLeafGeometry();
    }
}

void CSpeedTreeRT::SetCamera(const float* position, const float* direction)
{
    // The direction is stored as given, without normalising; GetCameraAngles divides by its length
    // where that matters.
    memcpy(gCameraPosition, position, sizeof(gCameraPosition));
    memcpy(gCameraDirection, direction, sizeof(gCameraDirection));
}

void CSpeedTreeRT::GetCamera(float* position, float* direction)
{
    // Either pointer may be null when the caller wants just the other value.
    if (position != nullptr)
    {
        memcpy(position, gCameraPosition, sizeof(gCameraPosition));
    }
    if (direction != nullptr)
    {
        memcpy(direction, gCameraDirection, sizeof(gCameraDirection));
    }
}

void CSpeedTreeRT::GetCameraAngles(float* azimuth, float* pitch)
{
    // Azimuth 0 looks along +x and 90 along -z, so the initial direction (0, 0, -1) gives 90.
    const float* d = gCameraDirection;
    *azimuth = atan2f(-d[2], d[0]) * RADIANS_TO_DEGREES;
    // Rounding can push the ratio slightly past 1, where asinf would return NaN, hence the clamp.
    // A zero direction gives pitch 0 instead of a division by zero.
    const float length = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    *pitch =
        length > 0.0f ? asinf(std::clamp(d[1] / length, -1.0f, 1.0f)) * RADIANS_TO_DEGREES : 0.0f;
}

void CSpeedTreeRT::GetBillboardVectors(float* normals, float* binormals, float* tangents)
{
    float azimuth = 0.0f;
    float pitch = 0.0f;
    GetCameraAngles(&azimuth, &pitch);
    // Only the azimuth is used, so the vectors stay upright however steeply the camera looks. At
    // azimuth 90 the back vector is (0, 0, 1) and the right vector (1, 0, 0).
    const float a = azimuth / RADIANS_TO_DEGREES;
    // A billboard faces the camera: its normal looks back along the view, its binormal is up
    // and its tangent is the camera's right; the corners lean outward a little for roundness.
    const float back[3] = {-cosf(a), 0.0f, sinf(a)};
    const float right[3] = {sinf(a), 0.0f, cosf(a)};
    // Corners 0 and 3 lean to the camera's right, 1 and 2 to its left.
    static const float LEAN[4] = {0.5f, -0.5f, -0.5f, 0.5f};
    for (int corner = 0; corner < 4; ++corner)
    {
        float* n = normals + corner * 3;
        for (int i = 0; i < 3; ++i)
        {
            n[i] = back[i] + right[i] * LEAN[corner];
        }
        // Back and right are perpendicular unit vectors, so the length is about 1.118 at every
        // corner and the division cannot meet zero.
        const float length = sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int i = 0; i < 3; ++i)
        {
            n[i] /= length;
            binormals[corner * 3 + i] = i == 1 ? 1.0f : 0.0f;
            tangents[corner * 3 + i] = right[i];
        }
    }
}
