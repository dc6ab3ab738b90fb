// Loading one tree model and copying its parts into the forest's buffers.
#include "scenery/speed_tree_wrapper.h"

#include "engine/texture.h"
#include "engine/texture_cache.h"
#include "platform/speedtree/speed_wind.h"
#include "scenery/alpha_outline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// Loads a tree model and lays its parts out as vertices and indices for drawing. LoadTree comes
// first: it computes the model and fills the materials, light scalars and branch textures. The
// Setup methods then append branches, fronds, leaf cards and mesh leaves to the buffers they are
// given, noting in mDrawData where each level of detail starts and how long it is. Leaf cards are
// unindexed runs of six vertices, while the other three go through the index list.
// STreeInstance::SetLod works separately, asking the model which levels and alpha values one
// instance should use.
constexpr float DEGREES_TO_RADIANS = 0.017453292f;
// The billboard's corners: the two ends of its three rows, top to foot.
constexpr int BILLBOARD_CORNERS[BILLBOARD_VERTICES] = {0, 1, 2, 3, 4, 5};
// The two triangles share the diagonal from corner 0 to corner 2. The cards are drawn without
// indices, so those two corners are written twice.
constexpr int LEAF_CORNERS[6] = {0, 1, 2, 0, 2, 3};

// The square of a leaf card that its alpha test can keep, from a to b along both of its sides, in
// units of its width and height from corner 2 (0) to corner 0 (1). A square on the diagonal of
// corners 0 and 2, along which the card is cut into its two triangles, keeps each of its own
// two triangles inside one of the card's, so that what they interpolate (the light from the
// corners' normals, the texture coordinates, the fog) is what the whole card interpolates there.
struct TCardCrop
{
    // The defaults describe the whole card, which is what KeptCardSquare returns when it cannot
    // crop.
    float a = 0.0f;
    float b = 1.0f;
};

// Together with CropCornerY this puts corner 0 at (b, b), 1 at (a, b), 2 at (a, a) and 3 at (b,
// a), so corners 0 and 2 stay on the diagonal.
float CropCornerX(const TCardCrop& crop, int corner)
{
    return corner == 0 || corner == 3 ? crop.b : crop.a;
}
float CropCornerY(const TCardCrop& crop, int corner)
{
    return corner < 2 ? crop.b : crop.a;
}

// Whether a card's corners take their texture coordinates along its sides: s by corner 0's and
// 2's column, t by their row (corner 1 in 2's column and 0's row, corner 3 the other way).
bool AlongSides(const float* t)
{
    return t[2] == t[4] && t[3] == t[1] && t[6] == t[0] && t[7] == t[5];
}

// Falls back to the whole card without an alpha image, for a mesh card, for texture coordinates
// that do not run along the sides, or when KeptBox gives no box. Equal coordinates at corners 0
// and 2 are turned away as well, because share would divide by zero.
TCardCrop KeptCardSquare(const SSpeedTreeGeometry::SCard& card, const TAlphaImage* alpha)
{
    const float* t = card.mTexCoords;
    float box[4];
    if (alpha == nullptr || card.mMeshVertexCount > 0 || !AlongSides(t) || t[0] == t[4] ||
        t[1] == t[5] || !KeptBox(*alpha, t[4], t[5], t[0], t[1], box))
    {
        return {};
    }
    // The box as shares of the card from corner 2 to corner 0.
    auto share = [](float value, float from, float to) { return (value - from) / (to - from); };
    // With t[4] = 0.5 and t[0] = 1.0, a box from 0.6 to 0.9 gives the shares 0.2 and 0.8.
    const float x0 = share(box[0], t[4], t[0]);
    const float x1 = share(box[2], t[4], t[0]);
    const float y0 = share(box[1], t[5], t[1]);
    const float y1 = share(box[3], t[5], t[1]);
    TCardCrop crop;
    // One range serves both axes, or the result would not be a square on the diagonal: x shares
    // 0.2 to 0.8 and y shares 0.1 to 0.7 give a = 0.1 and b = 0.8. Taking the extremes of all four
    // also copes with mirrored texture coordinates, where the shares come out in reverse order.
    crop.a = std::clamp(std::min({x0, x1, y0, y1}), 0.0f, 1.0f);
    crop.b = std::clamp(std::max({x0, x1, y0, y1}), 0.0f, 1.0f);
    return crop;
}

// The normal at (x, y) of a card, as its triangle (0, 1, 2 above the diagonal, 0, 2, 3 below)
// interpolates the normals of its corners 0 (1, 1), 1 (0, 1), 2 (0, 0) and 3 (1, 0).
void CardNormalAt(const float (*n)[3], float x, float y, float* out)
{
    // The weights sum to 1 in either triangle: (0.25, 0.75) lies in the upper one and takes 0.25,
    // 0.5 and 0.25 of corners 0, 1 and 2. On the diagonal both cases agree, as w1 and w3 are 0
    // there. The blend is not brought back to unit length, so that it equals what the whole card
    // would interpolate.
    const bool upper = y >= x;
    const float w0 = upper ? x : y;
    const float w1 = upper ? y - x : 0.0f;
    const float w2 = upper ? 1.0f - y : 1.0f - x;
    const float w3 = upper ? 0.0f : x - y;
    for (int i = 0; i < 3; ++i)
    {
        out[i] = w0 * n[0][i] + w1 * n[1][i] + w2 * n[2][i] + w3 * n[3][i];
    }
}

// The runtime array holds four colours of three floats, in the order diffuse, ambient, specular,
// emissive, followed by the power at index 12.
void CopyMaterial(const float* runtime, STreeMaterial* material)
{
    for (int i = 0; i < 3; ++i)
    {
        material->mDiffuse[i] = runtime[i];
        material->mAmbient[i] = runtime[3 + i];
        material->mSpecular[i] = runtime[6 + i];
        material->mEmissive[i] = runtime[9 + i];
    }
    material->mPower = runtime[12];
}

// Raises a layer's size and the position size to what the caller appends itself.
void UseLayer(CIdvImmediateModeBuffer* buffer, int layer, s32 size)
{
    buffer->mLayerSizes[layer] = std::max(buffer->mLayerSizes[layer], size);
}

void Append(TreeVector<float>* list, std::initializer_list<float> values)
{
    list->insert(list->end(), values);
}

// The packed wind value k (0 or 1) of leaf i.
float PackLeafWind(const SSpeedTreeGeometry::SLeafLod& leaves, s32 i, int k, s32 matrices)
{
    return PackWindValue(leaves.mWindMatrixIndices[k][i], leaves.mWindWeights[k][i], matrices);
}

// The vector of unit length along v (v itself when it has none).
void Unit(const float* v, float* out)
{
    const float length = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const float scale = length > 0.0f ? 1.0f / length : 1.0f;
    for (int i = 0; i < 3; ++i)
    {
        out[i] = v[i] * scale;
    }
}

// A leaf's light share, from its scalar.
float LeafShade(float scalar)
{
    // Maps a scalar of 0 to 0.75 and of 1 to 1, so within that range a leaf loses at most a
    // quarter of its light.
    return 0.75f + 0.25f * scalar;
}

// A mesh leaf's frame: its rows x and z are (tangent, normal, binormal) of the leaf's first
// corner across x and across z, row y their cross product. A mesh point m rocks about its x
// axis by the leaf's angle r and then goes through the frame; as the frame is fixed, that is
// still + cos r x withCosine + sin r x withSine, the three parts worked out here once.
struct TLeafFrame
{
    float rows[3][3];

    TLeafFrame(const float* normal, const float* binormal, const float* tangent)
    {
        const float x[3] = {tangent[0], normal[0], binormal[0]};
        const float z[3] = {tangent[2], normal[2], binormal[2]};
        // Row y is z cross x, so the y components of the three vectors are never read. With
        // tangent (1, 0, 0), normal (0, 1, 0) and binormal (0, 0, 1) this gives y = (0, 1, 0), and
        // the frame leaves points as they are.
        const float y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2],
                            z[0] * x[1] - z[1] * x[0]};
        for (int i = 0; i < 3; ++i)
        {
            rows[0][i] = x[i];
            rows[1][i] = y[i];
            rows[2][i] = z[i];
        }
    }
    // Column c of the frame times s, added to out.
    void AddColumn(int c, float s, float* out) const
    {
        for (int r = 0; r < 3; ++r)
        {
            out[r] += rows[r][c] * s;
        }
    }
    void RockParts(const float* m, float* still, float* withCosine, float* withSine) const
    {
        for (int i = 0; i < 3; ++i)
        {
            still[i] = withCosine[i] = withSine[i] = 0.0f;
        }
        // Rocking by r turns m into (m0, m1 cos r - m2 sin r, m1 sin r + m2 cos r). Each term goes
        // to the column of its axis: m1 sits in column 1 with the cosine and in column 2 with the
        // sine, m2 in column 2 with the cosine and in column 1 with the negative sine. AddColumn
        // accumulates, which is why the outputs are cleared first.
        AddColumn(0, m[0], still);
        AddColumn(1, m[1], withCosine);
        AddColumn(2, m[2], withCosine);
        AddColumn(2, m[1], withSine);
        AddColumn(1, -m[2], withSine);
    }
    // The mesh normal through the frame, of unit length (the rocking leaves it as it is).
    void Normal(const float* n, float* out) const
    {
        float turned[3];
        for (int r = 0; r < 3; ++r)
        {
            turned[r] = rows[r][0] * n[0] + rows[r][1] * n[1] + rows[r][2] * n[2];
        }
        Unit(turned, out);
    }
};

// The 8 corners of the box, farthest from the middle of its trunk line.
float BoxCornerRadius(const float* box)
{
    // Distances are taken from (0, centreY, 0) and not from the middle of the box, so a crown
    // leaning to one side gets a larger radius. A box from (-1, 0, -1) to (1, 10, 1) has centreY 5
    // and a radius near the root of 27, about 5.2.
    const float centreY = (box[1] + box[4]) * 0.5f;
    float largest = 0.0f;
    for (int corner = 0; corner < 8; ++corner)
    {
        // Bits 0, 1 and 2 of the corner number choose the low or high side in x, y and z, which
        // covers all 8 combinations.
        const float x = (corner & 1) ? box[3] : box[0];
        const float y = ((corner & 2) ? box[4] : box[1]) - centreY;
        const float z = (corner & 4) ? box[5] : box[2];
        largest = std::max(largest, IdvApproxSqrt(x * x + y * y + z * z));
    }
    return largest;
}
} // namespace

s32 TreeSwayMatrices(s32 numWindMatrices)
{
    // Vertex packing and the matrix upload both take their count from here, so they must keep
    // using the same clamp; a negative count becomes 0.
    return std::clamp(numWindMatrices, 0, TREE_SWAY_MATRICES);
}

float PackWindValue(u8 matrixIndex, float weight, s32 numWindMatrices)
{
    // Without matrices the modulo below would divide by zero, so the value is plain 0.
    if (numWindMatrices <= 0)
    {
        return 0.0f;
    }
    // The whole part is the matrix and the fraction its weight. Index 5 of 4 matrices with weight
    // 0.5 packs to 1 + 0.49 = 1.49. The 0.98 keeps a full weight at 1.98, short of 2, where it
    // would read as the next matrix with no weight.
    const u32 index = static_cast<u32>(matrixIndex) % static_cast<u32>(numWindMatrices);
    return static_cast<float>(index) + std::clamp(weight, 0.0f, 1.0f) * 0.98f;
}

s32 LeafAngleIndex(s32 leaf, s32 numLeafAngles)
{
    // Leaves share the angles in turn: leaf 10 of 8 angles uses entry 2. With no angles every leaf
    // uses entry 0, which UploadLeafAngles fills even then.
    return numLeafAngles > 0 ? leaf % numLeafAngles : 0;
}

void STreeInstance::SetLod(float lod)
{
    mLodValue = lod;
    // At zero or below only the billboard is set, at full strength. The branch, frond and leaf
    // levels keep their earlier values, so they say nothing about the instance in this state.
    if (lod <= 0.0f)
    {
        mBillboardFade = 1.0f;
        mBillboard = 1;
        return;
    }
    SSpeedTreeLodValues values;
    mModel->GetLodValues(lod, &values);
    mBranchLod = static_cast<s8>(values.mBranchLod);
    mBranchAlpha = values.mBranchAlphaTestValue;
    mFrondLod = static_cast<s8>(values.mFrondLod);
    mFrondAlpha = values.mFrondAlphaTestValue;
    for (int i = 0; i < 2; ++i)
    {
        // A negative level marks the slot as unused with -1; its alpha keeps the old value and is
        // not to be read.
        if (values.mLeafLods[i] < 0)
        {
            mLeafLods[i] = -1;
        }
        else
        {
            mLeafLods[i] = static_cast<s8>(values.mLeafLods[i]);
            mLeafAlphas[i] = values.mLeafAlphaTestValues[i];
        }
    }
    mBillboardFade = values.mBillboardFadeOut;
    mBillboard = values.mBillboardFadeOut > 0.0f ? 1 : 0;
}

SDrawData::~SDrawData()
{
    // These arrays belong to this object. Those that the Setup methods fill come from
    // TreeArrayNew, so they have to go back through TreeArrayDelete.
    TreeArrayDelete(m_pBranchIndexDataStart);
    TreeArrayDelete(m_pBranchStripLengths);
    TreeArrayDelete(m_pFrondIndexDataStart);
    TreeArrayDelete(m_pFrondStripLengths);
    TreeArrayDelete(m_pLeafCardVertexDataStart);
    TreeArrayDelete(m_pLeafCardVertexDataLengths);
    TreeArrayDelete(m_pLeafMeshIndexDataStart);
    TreeArrayDelete(m_pLeafMeshTriListLengths);
    TreeArrayDelete(m_pTexCoords360);
}

CSpeedTreeWrapper::CSpeedTreeWrapper() = default;
CSpeedTreeWrapper::~CSpeedTreeWrapper() = default;

// Returns an empty string on success and the error text otherwise. A failure returns at once,
// leaving the radius, materials and textures unset, so the caller has to check the text before
// going on to the Setup methods.
std::string CSpeedTreeWrapper::LoadTree(const char* fileName, s32 windMatrices, u32 seed,
                                        float size, float sizeVariance)
{
    // Stored before anything else, because LoadBranchTextures takes the texture folder from it and
    // the warnings name it.
    mFileName = fileName;
    SetNumWindMatrices(windMatrices);
    if (!CSpeedTreeRT::LoadTree(fileName))
    {
        return GetCurrentError();
    }
    printf("Loading SPT file: %s\n", fileName);
    SetBranchLightingMethod(0);
    SetLeafLightingMethod(0);
    SetFrondLightingMethod(0);
    SetBranchWindMethod(0);
    SetLeafWindMethod(0);
    SetFrondWindMethod(0);
    // A negative size or variance leaves the tree size untouched. A new size has to be set ahead
    // of Compute, which builds the tree from it.
    if (size >= 0.0f && sizeVariance >= 0.0f)
    {
        SetTreeSize(size, sizeVariance);
    }
    if (!Compute(nullptr, seed, true))
    {
        return IdvFormat("Internal Error: CSpeedTreeRT::Compute() failed for [%s]", fileName);
    }
    ComputeBoundingRadius();
    SetDropToBillboard(true);
    SetDropToBillboards(true);
    CopyMaterials();
    LoadBranchTextures();
    return "";
}

void CSpeedTreeWrapper::ComputeBoundingRadius()
{
    float box[6];
    GetBoundingBox(box);
    mDrawData.mBoundingRadius = BoxCornerRadius(box);
}

void CSpeedTreeWrapper::CopyMaterials()
{
    float runtime[SPEEDTREE_MATERIAL_FLOATS];
    GetBranchMaterial(runtime);
    CopyMaterial(runtime, &mBranchMaterial);
    GetLeafMaterial(runtime);
    CopyMaterial(runtime, &mLeafMaterial);
    GetFrondMaterial(runtime);
    CopyMaterial(runtime, &mFrondMaterial);
    // The scalars are needed here for the ambient scaling and again in SetupBillboardGeometry. The
    // materials have just been copied afresh from the runtime, so calling this method again does
    // not multiply the ambient twice.
    GetLightShaderScalars(mLightScalars);
    for (STreeMaterial* material : {&mBranchMaterial, &mFrondMaterial, &mLeafMaterial})
    {
        for (int i = 0; i < 3; ++i)
        {
            material->mAmbient[i] *= mLightScalars[4];
        }
    }
}

void CSpeedTreeWrapper::LoadBranchTextures()
{
    SSpeedTreeMapBank bank;
    GetMapBank(&bank);
    const std::string folder = FolderOf(mFileName);
    for (int layer = 0; layer < SPEEDTREE_TEXTURE_LAYERS - 1; ++layer)
    {
        // The folder stored with the map's name is dropped: the texture is looked for beside the
        // model file.
        const std::string name = StripFolder(bank.mBranchMaps[layer], "/\\");
        if (name.empty())
        {
            continue;
        }
        const std::string path = folder + name;
        // Only layers 0 and 2 are loaded. Another layer that has a name is reported and left
        // without a texture.
        if (layer == 0 || layer == 2)
        {
            mBranchTextures[layer].mName = path;
            CVTexture* texture = GetTexture(path.c_str(), 0, -1, false);
            mBranchTextures[layer].mTexture = texture->mTexture;
        }
        else
        {
            IdvWarning("This app is configured to ignore the branch detail layer '%s' for [%s]",
                       path.c_str(), mFileName.c_str());
        }
    }
}

// The strip 0, 1, 2, 3 with base 100 becomes (100, 101, 102) and (102, 101, 103).
void AppendStripTriangles(const TreeVector<s32>& strip, s32 base, TreeVector<s32>* list)
{
    // Written as i + 2 < size because size is unsigned: size - 2 would wrap round for a strip of
    // fewer than two entries.
    for (size_t i = 0; i + 2 < strip.size(); ++i)
    {
        // The winding flips with every triangle of a strip; the driver draws the odd ones with
        // their first two corners swapped, and so does the list.
        const size_t odd = i & 1;
        const s32 a = strip[i + odd];
        const s32 b = strip[i + 1 - odd];
        const s32 c = strip[i + 2];
        // Triangles with a repeated corner only join pieces of a strip and cover no area. Skipping
        // one does not upset the winding, which follows i and not the number of triangles written.
        if (a == b || b == c || a == c)
        {
            continue;
        }
        list->insert(list->end(), {a + base, b + base, c + base});
    }
}

// Shared by branches and fronds, which differ in two extra layers and in the members they fill.
// Each vertex must add to every layer exactly as many floats as UseLayer announced, or the layers
// fall out of step with the positions.
void CSpeedTreeWrapper::SetupIndexedPart(CIdvImmediateModeBuffer* buffer, const CSpeedWind& wind,
                                         bool branches)
{
    SSpeedTreeGeometry geometry;
    GetGeometry(&geometry, branches ? SpeedTree_BranchGeometry : SpeedTree_FrondGeometry);
    const SSpeedTreeGeometry::SIndexed& part = branches ? geometry.mBranches : geometry.mFronds;
    const bool selfShadow = !part.mSelfShadowCoords.empty();
    // Taken before the first vertex is added, since the strips count from the part's own first
    // vertex while the buffer may already hold others.
    const s32 base = buffer->NumVertices();
    (branches ? mBranchSelfShadow : mFrondSelfShadow) = selfShadow ? 1 : 0;
    (branches ? mDrawData.mBranchVertexBase : mDrawData.mFrondVertexBase) = base;
    const s32 matrices = TreeSwayMatrices(wind.GetNumWindMatrices());
    UseLayer(buffer, 0, 4);
    UseLayer(buffer, 1, 4);
    if (branches)
    {
        UseLayer(buffer, 2, 4);
        UseLayer(buffer, 3, 3);
    }
    for (s32 v = 0; v < part.mVertexCount; ++v)
    {
        const float* p = &part.mCoords[v * 3];
        float n[3];
        Unit(&part.mNormals[v * 3], n);
        // The self-shadow coordinates travel in spare fourth components, s with the position and t
        // with the normal, and are 0 when the part has none.
        const float ss = selfShadow ? part.mSelfShadowCoords[v * 2] : 0.0f;
        const float st = selfShadow ? part.mSelfShadowCoords[v * 2 + 1] : 0.0f;
        buffer->mPosition[0] = p[0];
        buffer->mPosition[1] = p[1];
        buffer->mPosition[2] = p[2];
        buffer->mPosition[3] = ss;
        buffer->Vertex(4);
        Append(&buffer->mLayers[0], {n[0], n[1], n[2], st});
        Append(&buffer->mLayers[1],
               {part.mTexCoords[v * 2], part.mTexCoords[v * 2 + 1],
                PackWindValue(part.mWindMatrixIndices[0][v], part.mWindWeights[0][v], matrices),
                PackWindValue(part.mWindMatrixIndices[1][v], part.mWindWeights[1][v], matrices)});
        if (branches)
        {
            // Layers 2 and 3 carry only zeros for branches, but they still need their floats for
            // each vertex.
            Append(&buffer->mLayers[2], {0, 0, 0, 0});
            Append(&buffer->mLayers[3], {0, 0, 0});
        }
    }
    // References to the pointers themselves, so that the arrays allocated below land in the
    // members of the chosen part.
    s32*& starts = branches ? mDrawData.m_pBranchIndexDataStart : mDrawData.m_pFrondIndexDataStart;
    s32*& lengths = branches ? mDrawData.m_pBranchStripLengths : mDrawData.m_pFrondStripLengths;
    const s32 lods = branches ? GetNumBranchLodLevels() : GetNumFrondLodLevels();
    (branches ? mDrawData.mBranchLodCount : mDrawData.mFrondLodCount) = lods;
    starts = TreeArrayNew<s32>(lods);
    lengths = TreeArrayNew<s32>(lods);
    for (s32 lod = 0; lod < lods; ++lod)
    {
        starts[lod] = static_cast<s32>(buffer->mIndices.size());
        // Only a level made of exactly one strip gets indices. Any other level keeps its start
        // with a length of 0, which draws nothing.
        const bool oneStrip = lod < part.mNumLods && part.mStrips[lod].size() == 1;
        lengths[lod] = 0;
        if (!oneStrip)
        {
            continue;
        }
        AppendStripTriangles(part.mStrips[lod][0], base, &buffer->mIndices);
        lengths[lod] = static_cast<s32>(buffer->mIndices.size()) - starts[lod];
        // The length counts indices, so anything above 2 means at least one triangle survived the
        // dropping of repeated corners.
        if (lengths[lod] > 2)
        {
            (branches ? mHasBranches : mHasFronds) = 1;
        }
    }
}

void CSpeedTreeWrapper::SetupBranchGeometry(CIdvImmediateModeBuffer* buffer, const CSpeedWind& wind)
{
    SetupIndexedPart(buffer, wind, true);
}

void CSpeedTreeWrapper::SetupFrondGeometry(CIdvImmediateModeBuffer* buffer, const CSpeedWind& wind)
{
    SetupIndexedPart(buffer, wind, false);
}

void CSpeedTreeWrapper::SetupLeafGeometry(CIdvImmediateModeBuffer* buffer, const CSpeedWind& wind,
                                          const TAlphaImage* leafAlpha)
{
    SSpeedTreeGeometry geometry;
    GetGeometry(&geometry, SpeedTree_LeafGeometry);
    const s32 lods = GetNumLeafLodLevels();
    mDrawData.mLeafLodCount = lods;
    mDrawData.m_pLeafCardVertexDataStart = TreeArrayNew<s32>(lods);
    mDrawData.m_pLeafCardVertexDataLengths = TreeArrayNew<s32>(lods);
    const s32 matrices = TreeSwayMatrices(wind.GetNumWindMatrices());
    const s32 angles = wind.GetNumLeafAngles();
    buffer->mNormalEnabled = 1;
    UseLayer(buffer, 0, 4);
    UseLayer(buffer, 1, 4);
    // The arrays have room for lods entries while the geometry may list fewer levels, so the loop
    // stops at whichever ends first.
    for (s32 lod = 0; lod < lods && lod < static_cast<s32>(geometry.mLeaves.size()); ++lod)
    {
        const SSpeedTreeGeometry::SLeafLod& leaves = geometry.mLeaves[lod];
        // The first level's scalars stand for the whole model; UploadLeafAngles scales the wind's
        // angles by them.
        if (lod == 0)
        {
            mLeafAngleScalars[0] = leaves.mLeafAngleScalars[0];
            mLeafAngleScalars[1] = leaves.mLeafAngleScalars[1];
        }
        mDrawData.m_pLeafCardVertexDataStart[lod] = buffer->NumVertices();
        // Worked out once for each card rather than for each leaf, as many leaves can point to the
        // same card.
        TreeVector<TCardCrop> crops(leaves.mCards.size());
        for (size_t c = 0; c < crops.size(); ++c)
        {
            crops[c] = KeptCardSquare(leaves.mCards[c], leafAlpha);
        }
        s32 cardLeaves = 0;
        for (s32 i = 0; i < leaves.mLeafCount; ++i)
        {
            const SSpeedTreeGeometry::SCard& card = leaves.mCards[leaves.mCardIndices[i]];
            // Leaves with a mesh are left to SetupLeafMeshGeometry, which in turn skips the cards,
            // so each leaf is written by one of the two.
            if (card.mMeshVertexCount > 0)
            {
                continue;
            }
            ++cardLeaves;
            mHasLeafCards = 1;
            const float wind1 = PackLeafWind(leaves, i, 0, matrices);
            const float wind2 = PackLeafWind(leaves, i, 1, matrices);
            const float angle = card.mAngleOffsets[0] * DEGREES_TO_RADIANS;
            const float cosine = cosf(angle);
            const float sine = sinf(angle);
            const TCardCrop& crop = crops[leaves.mCardIndices[i]];
            float normals[4][3];
            for (int corner = 0; corner < 4; ++corner)
            {
                // Each leaf has 12 normal floats, three for each of its four corners.
                Unit(&leaves.mNormals[i * 12 + corner * 3], normals[corner]);
            }
            for (int corner : LEAF_CORNERS)
            {
                // The corner of the card's kept square: its offset from the centre, about the
                // card's pivot, turned by the card's own angle (the wind turns it further as it
                // draws), and its texture coordinates and normal where it lies on the card.
                const float cx = CropCornerX(crop, corner);
                const float cy = CropCornerY(crop, corner);
                // The halves cancel, leaving (cx - pivot) * width: for a width of 4 and a pivot of
                // 0.5, cx = 1 gives 2 and cx = 0 gives -2.
                const float x = (cx - 0.5f - (card.mPivot[0] - 0.5f)) * card.mWidth;
                const float y = (cy - 0.5f - (card.mPivot[1] - 0.5f)) * card.mHeight;
                // All six vertices sit at the leaf's centre; the corner's offset goes separately
                // into layer 1, where it can still be turned at draw time.
                memcpy(buffer->mPosition, &leaves.mCentres[i * 3], sizeof(float) * 3);
                buffer->mPosition[3] = static_cast<float>(corner);
                CardNormalAt(normals, cx, cy, buffer->mNormal);
                buffer->Vertex(4);
                const float* t = card.mTexCoords;
                // At cx = 0 this is corner 2's coordinate and at cx = 1 corner 0's, so a cropped
                // card shows the same piece of texture at the same place as the whole one.
                Append(&buffer->mLayers[0], {(1.0f - cx) * t[4] + cx * t[0],
                                             (1.0f - cy) * t[5] + cy * t[1], wind1, wind2});
                Append(&buffer->mLayers[1], {x * cosine - y * sine, x * sine + y * cosine,
                                             static_cast<float>(LeafAngleIndex(i, angles)),
                                             LeafShade(leaves.mScalars[i])});
            }
        }
        // Counted in vertices, six for each card leaf, unlike the branch, frond and mesh lengths,
        // which count indices.
        mDrawData.m_pLeafCardVertexDataLengths[lod] = 6 * cardLeaves;
    }
}

void CSpeedTreeWrapper::SetupLeafMeshGeometry(CIdvImmediateModeBuffer* buffer,
                                              const CSpeedWind& wind)
{
    SSpeedTreeGeometry geometry;
    GetGeometry(&geometry, SpeedTree_LeafGeometry);
    // The number of levels comes from the geometry itself here, so the two arrays match the loop
    // exactly.
    const s32 lods = static_cast<s32>(geometry.mLeaves.size());
    mDrawData.m_pLeafMeshIndexDataStart = TreeArrayNew<s32>(lods);
    mDrawData.m_pLeafMeshTriListLengths = TreeArrayNew<s32>(lods);
    const s32 matrices = TreeSwayMatrices(wind.GetNumWindMatrices());
    const s32 angles = wind.GetNumLeafAngles();
    buffer->mNormalEnabled = 1;
    UseLayer(buffer, 0, 4);
    UseLayer(buffer, 1, 3);
    UseLayer(buffer, 2, 3);
    UseLayer(buffer, 3, 4);
    for (s32 lod = 0; lod < lods; ++lod)
    {
        const SSpeedTreeGeometry::SLeafLod& leaves = geometry.mLeaves[lod];
        mDrawData.m_pLeafMeshIndexDataStart[lod] = static_cast<s32>(buffer->mIndices.size());
        mDrawData.m_pLeafMeshTriListLengths[lod] = 0;
        for (s32 i = 0; i < leaves.mLeafCount; ++i)
        {
            const SSpeedTreeGeometry::SCard& card = leaves.mCards[leaves.mCardIndices[i]];
            if (card.mMeshVertexCount == 0)
            {
                continue;
            }
            // A fresh base for each leaf: the mesh is copied out for every leaf that uses it, and
            // its indices start at 0 each time.
            const s32 base = buffer->NumVertices();
            const float* centre = &leaves.mCentres[i * 3];
            // Only the first of the leaf's four corners supplies the frame, hence the step of 12
            // floats without a corner offset.
            const TLeafFrame frame(&leaves.mNormals[i * 12], &leaves.mBinormals[i * 12],
                                   &leaves.mTangents[i * 12]);
            const float wind1 = PackLeafWind(leaves, i, 0, matrices);
            const float wind2 = PackLeafWind(leaves, i, 1, matrices);
            const float angleIndex = static_cast<float>(LeafAngleIndex(i, angles));
            const float shade = LeafShade(leaves.mScalars[i]);
            for (s32 v = 0; v < card.mMeshVertexCount; ++v)
            {
                const float* m = &card.mMeshCoords[v * 3];
                float still[3];
                float withCosine[3];
                float withSine[3];
                frame.RockParts(m, still, withCosine, withSine);
                // The position is the leaf's centre alone. The mesh point follows in layers 1 to 3
                // as its still, cosine and sine parts, to be combined with the cosine and sine of
                // the leaf's current angle.
                memcpy(buffer->mPosition, centre, sizeof(float) * 3);
                buffer->mPosition[3] = wind1;
                frame.Normal(&card.mMeshNormals[v * 3], buffer->mNormal);
                buffer->Vertex(4);
                Append(&buffer->mLayers[0], {card.mMeshTexCoords[v * 2],
                                             card.mMeshTexCoords[v * 2 + 1], angleIndex, shade});
                Append(&buffer->mLayers[1], {still[0], still[1], still[2]});
                Append(&buffer->mLayers[2], {withCosine[0], withCosine[1], withCosine[2]});
                // The second wind value takes the spare fourth component here, as the first does
                // in the position.
                Append(&buffer->mLayers[3], {withSine[0], withSine[1], withSine[2], wind2});
            }
            for (s32 index : card.mMeshIndices)
            {
                buffer->mIndices.push_back(index + base);
            }
            // Adds up over the leaves of the level, whose indices lie one after another from the
            // start noted above.
            mDrawData.m_pLeafMeshTriListLengths[lod] += static_cast<s32>(card.mMeshIndices.size());
            if (card.mMeshIndices.size() > 2)
            {
                mHasLeafMeshes = 1;
            }
        }
    }
}

void CSpeedTreeWrapper::SetupBillboardGeometry(s32 firstImage)
{
    SSpeedTreeGeometry geometry;
    GetGeometry(&geometry, SpeedTree_BillboardGeometry);
    // The level is set to 0, where the tree is all billboard, before the billboard geometry is
    // fetched.
    SetLodLevel(0.0f);
    UpdateBillboardGeometry(&geometry);
    const SSpeedTreeGeometry::SBillboard& billboard = geometry.mBillboard;
    for (int v = 0; v < BILLBOARD_VERTICES; ++v)
    {
        float* out = mBillboardTemplate[v];
        // The vertices differ only in the corner number at index 3. The light products at the end
        // need mLightScalars, so LoadTree has to have run.
        const float values[BILLBOARD_VERTEX_FLOATS] = {0.0f,
                                                       0.0f,
                                                       0.0f,
                                                       static_cast<float>(BILLBOARD_CORNERS[v]),
                                                       billboard.mWidth,
                                                       billboard.mHeight,
                                                       0.0f,
                                                       0.0f,
                                                       1.0f,
                                                       static_cast<float>(firstImage),
                                                       static_cast<float>(billboard.mNumImages),
                                                       billboard.mAlphaTestValue,
                                                       mLightScalars[0] * mLightScalars[6],
                                                       mLightScalars[0] * mLightScalars[5],
                                                       mLightScalars[7]};
        memcpy(out, values, sizeof(values));
    }
    mDrawData.mNum360Images = billboard.mNumImages;
    // With no images the template is already written, but no coordinate table is allocated and the
    // image count stays at or below 0.
    if (billboard.mNumImages <= 0)
    {
        IdvWarning("No billboard images found in [%s]", mFileName.c_str());
        return;
    }
    mDrawData.m_pTexCoords360 = TreeArrayNew<float>(billboard.mNumImages * 4);
    for (s32 i = 0; i < billboard.mNumImages; ++i)
    {
        // Eight floats for each image, two for each corner, shrink to four: corner 0 and the span
        // from corner 2 to it. With t[0] = 0.75 and t[4] = 0.25 the entry holds 0.75 and 0.5, and
        // corner 2 is found again by subtracting.
        const float* t = &billboard.mTexCoords[i * 8];
        float* out = &mDrawData.m_pTexCoords360[i * 4];
        out[0] = t[0];
        out[1] = t[1];
        out[2] = t[0] - t[4];
        out[3] = t[1] - t[5];
    }
}
