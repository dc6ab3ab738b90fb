// The forest's shared textures, its 360-degree billboard coordinates and its two effects with
// their defines, techniques and constants.
#include "scenery/speed_tree_forest.h"

#include "engine/texture.h"
#include "engine/texture_cache.h"
#include "kernel/tweak.h"
#include "platform/d3dx9/d3dx9effect.h"
#include "platform/win32/files.h"
#include "scenery/alpha_outline.h"

#include <algorithm>
#include <cstdio>

namespace
{
// Indexed by the technique enum: LoadEffects stores the technique found under name t at
// mTechniques[e][t], and the drawing code picks it by enum value, so a name moved here must move
// there too.
const char* const TECHNIQUE_NAMES[FOREST_TECHNIQUES] = {
    "Branches",    "Fronds",      "LeafCards",     "LeafMeshes",
    "Billboards1", "Billboards2", "BillboardPairs"};

// The kinds of texture the whole forest shares. The values index CONFLICT_NAMES and the paths that
// PickCompositeMaps fills, and eSharedMaps, kept last, is their count.
enum eSharedMap
{
    eLeafDiffuse,
    eLeafNormal,
    eBillboardDiffuse,
    eBillboardNormal,
    eSelfShadow,
    eSharedMaps,
};

const char* const CONFLICT_NAMES[eSharedMaps] = {"diffuse leaf", "normal leaf", "diffuse billboard",
                                                 "normal-map billboard", "self-shadow"};

// Gives a model's own file name for one kind of map. Slots 0 and 2 of a bank's map arrays hold the
// diffuse and the normal map, the same slots LoadTextures fills in the layer arrays. A kind
// without a case of its own yields the self-shadow map.
std::string BankName(const SSpeedTreeMapBank& bank, int kind)
{
    switch (kind)
    {
    case eLeafDiffuse:
        return bank.mCompositeMaps[0];
    case eLeafNormal:
        return bank.mCompositeMaps[2];
    case eBillboardDiffuse:
        return bank.mBillboardMaps[0];
    case eBillboardNormal:
        return bank.mBillboardMaps[2];
    default:
        return bank.mSelfShadowMap;
    }
}

// Tests a path by opening it for reading and closing it at once, so that a map which is named but
// cannot be opened is passed over instead of being chosen.
bool Readable(const std::string& path)
{
    FILE* file = WinFileOpen(path.c_str(), "r");
    if (file == nullptr)
    {
        return false;
    }
    fclose(file);
    return true;
}

// Fills a slot from the path, or with the default texture when no model gave a readable one. A
// null warning makes that fallback silent, as for the leaf normal map.
void LoadShared(const std::string& path, CIdvTexture* slot, const char* warning)
{
    if (!path.empty())
    {
        slot->mName = path;
        slot->mTexture = GetTexture(path.c_str(), 0, -1, false)->mTexture;
        return;
    }
    slot->LoadDefault();
    if (warning != nullptr)
    {
        IdvWarning(warning, "");
    }
}
} // namespace

// Packs the models' image coordinates into one array, four floats an image, in the order of
// mModels. With two models of 8 images each it holds 64 floats, and the second model's images
// start at image 8. CutBillboardImages walks the models the same way and relies on this order.
void CSpeedTreeForest::Gather360TexCoords()
{
    m360TexCoords.clear();
    for (const CSpeedTreeWrapper* model : mModels)
    {
        const s32 floats = model->mDrawData.mNum360Images * 4;
        // A model without images or coordinates adds nothing and takes up no image numbers.
        if (floats > 0 && model->mDrawData.m_pTexCoords360 != nullptr)
        {
            m360TexCoords.insert(m360TexCoords.end(), model->mDrawData.m_pTexCoords360,
                                 model->mDrawData.m_pTexCoords360 + floats);
        }
    }
}

namespace
{
// An image's region from its corner 0 to its corner 2, from its 360 coordinates: (s, t) at its
// corner 0, back by (ds, dt) to its corner 2.
void ImageRegion(const float* c, float* region)
{
    // For c = (0.5, 1.0, 0.25, 0.5) the region runs from (0.5, 1.0) to (0.25, 0.5).
    region[0] = c[0];
    region[1] = c[1];
    region[2] = c[0] - c[2];
    region[3] = c[1] - c[3];
}

// Appends the outline of the regions' alpha, or the whole image without it.
void AppendOutline(const TAlphaImage* alpha, const float (*regions)[4], s32 count,
                   TreeVector<float>* outlines)
{
    // Full width, 0 to 1, at the heights 0, 0.5 and 1. These rows stand as they are when there is
    // no alpha image to cut by.
    TOutlineRow rows[OUTLINE_ROWS] = {{0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.5f}, {0.0f, 1.0f, 1.0f}};
    if (alpha != nullptr)
    {
        KeptOutline(*alpha, regions, count, rows);
    }
    for (const TOutlineRow& row : rows)
    {
        // The fourth float pads the row to the four-component constant that Render uploads it as.
        outlines->insert(outlines->end(), {row.mLeft, row.mRight, row.mHeight, 0.0f});
    }
}
} // namespace

// Builds two outlines for each image: one of the image alone, and one of it together with the next
// image round the tree. It needs the 360 coordinates gathered and the diffuse billboard texture
// loaded beforehand, as it reads both.
void CSpeedTreeForest::CutBillboardImages()
{
    m360Outlines.clear();
    m360PairOutlines.clear();
    const CTextureAlpha alpha(gTreeAlphaOutlines ? mBillboardLayers[0].mTexture : nullptr);
    // A cut of 0 records that the images are whole, and Render then keeps to the separate
    // billboard draws in the normal pass.
    mBillboardAlphaCut = alpha.Image() != nullptr ? FOREST_BILLBOARD_ALPHA_CUT : 0.0f;
    // Each model's images follow the last model's, in order round the tree.
    size_t first = 0;
    for (const CSpeedTreeWrapper* model : mModels)
    {
        const size_t count = static_cast<size_t>(std::max(0, model->mDrawData.mNum360Images));
        // A model without coordinates got no room in the gathered array, so first stays where it
        // is. The second test keeps the reads below inside the array.
        if (model->mDrawData.m_pTexCoords360 == nullptr || first + count > m360TexCoords.size() / 4)
        {
            continue;
        }
        for (size_t k = 0; k < count; ++k)
        {
            float regions[2][4];
            ImageRegion(&m360TexCoords[(first + k) * 4], regions[0]);
            // The remainder closes the ring: with 8 images, image 7 is paired with image 0, and a
            // lone image is paired with itself.
            ImageRegion(&m360TexCoords[(first + (k + 1) % count) * 4], regions[1]);
            AppendOutline(alpha.Image(), regions, 1, &m360Outlines);
            AppendOutline(alpha.Image(), regions, 2, &m360PairOutlines);
        }
        first += count;
    }
}

// Chooses one file for each kind of shared map. The first model in mModels whose map can be opened
// wins, and a later model naming another readable file only causes a warning. The paths must come
// in empty, because an empty entry marks a kind as still open, and chosenBy is filled along with
// it.
void CSpeedTreeForest::PickCompositeMaps(const std::string& modelFolder, std::string* paths)
{
    const CSpeedTreeWrapper* chosenBy[eSharedMaps] = {};
    for (const CSpeedTreeWrapper* model : mModels)
    {
        SSpeedTreeMapBank bank;
        model->GetMapBank(&bank);
        for (int kind = 0; kind < eSharedMaps; ++kind)
        {
            // The folder in the model's own name is dropped and the file is looked for in
            // modelFolder, which must end in its separator because none is added.
            const std::string name = StripFolder(BankName(bank, kind), "/\\");
            const std::string path = modelFolder + name;
            if (name.empty() || !Readable(path))
            {
                continue;
            }
            if (paths[kind].empty())
            {
                paths[kind] = path;
                chosenBy[kind] = model;
            }
            else if (paths[kind] != path)
            {
                IdvWarning("Conflicting %s map reported:\n\t[%s] by [%s]\n\t[%s] by [%s]\n",
                           CONFLICT_NAMES[kind], path.c_str(), model->mFileName.c_str(),
                           paths[kind].c_str(), chosenBy[kind]->mFileName.c_str());
            }
        }
    }
}

void CSpeedTreeForest::LoadTextures(const std::string& modelFolder)
{
    std::string paths[eSharedMaps];
    PickCompositeMaps(modelFolder, paths);
    LoadShared(paths[eLeafDiffuse], &mCompositeLayers[0],
               "Failed to load leaf & frond diffuse composite texture [%s]");
    LoadShared(paths[eLeafNormal], &mCompositeLayers[2], nullptr);
    LoadShared(paths[eBillboardDiffuse], &mBillboardLayers[0],
               "Failed to load billboard diffuse composite texture [%s]");
    LoadShared(paths[eBillboardNormal], &mBillboardLayers[2],
               "Failed to load billboard normal-map composite texture [%s]");
    LoadShared(paths[eSelfShadow], &mSelfShadowTexture,
               "Failed to load self-shadow composite texture [%s]");
    // SetSelfShadowMap binds this texture for models whose part takes no self-shadow.
    mWhiteTexture.LoadDefault();
}

// Compiles the effects with one shared list of defines and looks up their techniques and
// constants. The wind and the 360 coordinates must be ready beforehand, since their counts go into
// the defines. An effect that fails is reported and passed over; the result is true if at least
// one loaded.
bool CSpeedTreeForest::LoadEffects()
{
    const s32 matrices = m_cSpeedWind.GetNumWindMatrices();
    const s32 angles = m_cSpeedWind.GetNumLeafAngles();
    // At least 1, so NUM_360_IMAGES is not 0 when no model has coordinates.
    const s32 images = m360TexCoords.size() < 4 ? 1 : static_cast<s32>(m360TexCoords.size() / 4);
    const std::string matrixText = IdvFormat("%d", matrices);
    const std::string angleText = IdvFormat("%d", angles);
    const std::string imageText = IdvFormat("%d", images);
    const char* anything = "Doesn't matter";
    // Names and values alternate. The list holds bare pointers, so the three text strings above
    // must outlive the calls to IdvLoadEffect.
    TreeVector<const char*> defines = {"IDV_DIRECTX9", anything, "UPVECTOR_POS_Y", anything};
    // A fog distance of -1 means no fog, and USE_FOG is then left out. The choice is made here, at
    // load time.
    if (mFogStart != -1.0f && mFogEnd != -1.0f)
    {
        defines.insert(defines.end(), {"USE_FOG", anything});
    }
    defines.insert(defines.end(),
                   {"SELF_SHADOW_LAYER", anything, "BILLBOARD_NORMAL_MAPPING", anything,
                    "NUM_WIND_MATRICES", matrixText.c_str(), "MAX_NUM_LEAF_ANGLES",
                    angleText.c_str(), "NUM_360_IMAGES", imageText.c_str()});
    // The average per model in whole numbers: 24 images on 3 models give 8 and turn the feature
    // on, while 5 on 3 give 1 and leave it off. The test for no models comes first and prevents a
    // division by zero.
    m360Supported = !mModels.empty() && images / static_cast<s32>(mModels.size()) > 1;
    if (m360Supported)
    {
        defines.insert(defines.end(), {"SUPPORT_360_BILLBOARDS", anything});
    }
    printf("Number of wind matrices: %d\n", matrices);
    printf("\n[%d] 360 billboards found\n", images);
    bool any = false;
    for (s32 e = 0; e < FOREST_EFFECTS; ++e)
    {
        const std::string error = IdvLoadEffect(&mEffects[e], mEffectFiles[e].c_str(),
                                                defines.data(), static_cast<u32>(defines.size()));
        if (!error.empty())
        {
            IdvError("Failed to load FX file [%s]: %s\n", mEffectFiles[e].c_str(), error.c_str());
            continue;
        }
        if (e == 0 && gUseDepthShaders && mEffects[0].mEffect != nullptr)
        {
            D3DXHANDLE depth = mEffects[0].mEffect->GetParameterByName(nullptr, "gDepthValue");
            mEffects[0].mEffect->SetFloat(depth,
                                          static_cast<float>(gTweaks[eTweakMovieDepthValue]));
        }
        // The effect stand-in takes no defines into its programs: the counts the programs decode
        // the packed wind with come as a parameter as well, where the effect has it.
        ID3DXEffect* made = mEffects[e].mEffect;
        if (made != nullptr)
        {
            made->SetFloat(made->GetParameterByName(nullptr, "g_fNumWindMatrices"),
                           static_cast<float>(TreeSwayMatrices(matrices)));
        }
        for (s32 t = 0; t < FOREST_TECHNIQUES; ++t)
        {
            mTechniques[e][t] = IdvGetTechnique(mEffects[e], TECHNIQUE_NAMES[t]);
        }
        LoadEffectConstants(e);
        any = true;
    }
    return any;
}

void CSpeedTreeForest::LoadEffectConstants(s32 e)
{
    const CIdvEffect& effect = mEffects[e];
    TForestConstants& c = mConstants[e];
    c.mTreeClip = IdvGetConstant(effect, "g_mTreeClip");
    // Render sets the ambient colour in the normal pass alone, so the handle is looked up just for
    // that effect.
    if (e == 0)
    {
        c.mAmbientLightColour = IdvGetConstant(effect, "gAmbientLightColour");
    }
    c.mLightDir = IdvGetConstant(effect, "g_vLightDir");
    c.mLightDiffuse = IdvGetConstant(effect, "g_vLightDiffuse");
    c.mTreeLightDir = IdvGetConstant(effect, "g_vTreeLightDir");
    c.mLightBase = IdvGetConstant(effect, "g_vLightBase");
    c.mLightScale = IdvGetConstant(effect, "g_vLightScale");
    c.mFogColor = IdvGetConstant(effect, "g_vFogColor");
    c.mFogLine = IdvGetConstant(effect, "g_vFogLine");
    c.mWindMatrices = IdvGetConstant(effect, "g_amWindMatrices");
    c.mTreeWind = IdvGetConstant(effect, "g_mTreeWind");
    c.mSelfShadowMotion = IdvGetConstant(effect, "g_vSelfShadowMotion");
    c.mTreeScale = IdvGetConstant(effect, "g_fTreeScale");
    c.mWindMatrixOffset = IdvGetConstant(effect, "g_fWindMatrixOffset");
    c.mBranchDiffuseMap = IdvGetConstant(effect, "g_tBranchDiffuseMap");
    c.mBranchNormalMap = IdvGetConstant(effect, "g_tBranchNormalMap");
    c.mSelfShadowMap = IdvGetConstant(effect, "g_tSelfShadowMap");
    c.mCompositeDiffuseLeafMap = IdvGetConstant(effect, "g_tCompositeDiffuseLeafMap");
    c.mCompositeNormalLeafMap = IdvGetConstant(effect, "g_tCompositeNormalLeafMap");
    c.mLeafAngles = IdvGetConstant(effect, "g_avLeafAngles");
    c.mCameraRightClip = IdvGetConstant(effect, "g_vCameraRightClip");
    c.mCameraUpClip = IdvGetConstant(effect, "g_vCameraUpClip");
    c.mCameraAzimuthTrig = IdvGetConstant(effect, "g_vCameraAzimuthTrig");
    for (int b = 0; b < FOREST_BILLBOARD_TECHNIQUES; ++b)
    {
        // The slots get the handle of the same parameter, so the slot SetCameraConstants picks for
        // a technique does not change where the angle goes.
        c.mSpecialAzimuth[b] = IdvGetConstant(effect, "g_fSpecialAzimuth");
    }
    c.mBillboardDiffuseMap = IdvGetConstant(effect, "g_tBillboardDiffuseMap");
    c.mBillboardNormalMap = IdvGetConstant(effect, "g_tBillboardNormalMap");
    c.m360TexCoords = IdvGetConstant(effect, "g_v360TexCoords");
    c.m360Outlines = IdvGetConstant(effect, "g_v360Outlines");
    c.m360PairOutlines = IdvGetConstant(effect, "g_v360PairOutlines");
    c.mBillboardAlphaCut = IdvGetConstant(effect, "g_fBillboardAlphaCut");
    c.mBillboardAlphaRef = IdvGetConstant(effect, "g_fBillboardAlphaRef");
    c.mSecondOverFirst = IdvGetConstant(effect, "g_fSecondOverFirst");
    c.mBillboardLightAdjust = IdvGetConstant(effect, "g_fBillboardLightAdjust");
}
