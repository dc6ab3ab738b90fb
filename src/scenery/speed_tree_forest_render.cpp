// Drawing the forest each frame: the views, the cull on a camera change, the two passes of the
// parts through their techniques, and the fixed-function billboards without shaders.
#include "scenery/speed_tree_forest.h"

#include "platform/d3dx9/d3dx9effect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The scene's view and projection as PrepareForest last stored them; until its first call both are
// identity.
float gSceneView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float gSceneProjection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

namespace
{
constexpr float PI = 3.14159265f;
constexpr float TWO_PI = 6.2831855f;
constexpr float RADIANS_TO_DEGREES = 180.0f / PI;
// Position, colour and one pair of texture coordinates, 12 + 4 + 8 = 24 bytes. The fields of
// TFixedBillboardVertex must keep this order, because Direct3D reads them by this format.
constexpr u32 FIXED_BILLBOARD_FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct TFixedBillboardVertex
{
    float x, y, z;
    u32 colour;
    float s, t;
};
static_assert(sizeof(TFixedBillboardVertex) == 24, "the fixed billboard stride");

// The fixed-function billboard is its whole quad: its corners in the order of its two triangles,
// and their offsets and texture corners.
constexpr s32 FIXED_BILLBOARD_VERTICES = 6;
// Triangles 0-1-2 and 0-2-3 share the diagonal from corner 0 to corner 2. Corners 0 and 1 lie at
// the top, where CORNER_V is 1, and corners 2 and 3 at the foot.
constexpr s32 FIXED_BILLBOARD_CORNERS[FIXED_BILLBOARD_VERTICES] = {0, 1, 2, 0, 2, 3};
constexpr float CORNER_H[4] = {0.5f, -0.5f, -0.5f, 0.5f};
constexpr float CORNER_V[4] = {1.0f, 1.0f, 0.0f, 0.0f};
constexpr float CORNER_S[4] = {0.0f, 1.0f, 1.0f, 0.0f};
constexpr float CORNER_T[4] = {0.0f, 0.0f, 1.0f, 1.0f};

IDirect3DDevice9* Device()
{
    return IdvGetDevice();
}

// Whether of two images drawn one over the other at the same depth the second shows: the depth
// test (which the billboard techniques turn on) passes equal depths.
bool SecondOverFirst()
{
    // Direct3D's default comparison, so test has a value even if the query writes none.
    DWORD test = D3DCMP_LESSEQUAL;
    Device()->GetRenderState(D3DRS_ZFUNC, &test);
    return test == D3DCMP_EQUAL || test == D3DCMP_LESSEQUAL || test == D3DCMP_GREATEREQUAL ||
           test == D3DCMP_ALWAYS;
}

void SetState(D3DRENDERSTATETYPE state, DWORD value)
{
    IdvVerify(Device()->SetRenderState(state, value));
}

// Turns a direction into unit length; a near-zero one counts as 0.01 long.
void NormaliseGuarded(float* v, int n)
{
    float squared = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        squared += v[i] * v[i];
    }
    // The floor keeps the division away from zero; a zero vector simply stays zero.
    const float length = squared <= FOREST_MIN_SQUARED_LENGTH ? 0.01f : sqrtf(squared);
    for (int i = 0; i < n; ++i)
    {
        v[i] /= length;
    }
}

// Builds a view for row vectors from angles in degrees. The added 90 cancels the 90 that
// ForestViewAngles takes off, so a level look, at pitch -90, turns nothing about x. A positive
// height offset raises the eye above the position.
CIdvMatrix BuildView(float pitch, float yaw, const float* position, float heightOffset)
{
    CIdvMatrix view;
    view.LoadIdentity();
    view.Rotate(pitch + 90.0f, 'x');
    view.Rotate(yaw, 'y');
    view.Translate(-position[0], -(position[1] + heightOffset), -position[2]);
    return view;
}
} // namespace

// Returns the matrix from a tree's own frame straight to clip space, for column vectors: the
// placement acts first, then worldClip. The trig pair holds the sine, then the cosine. With sine
// 1, cosine 0 and scale 2, the tree's point (1, 0, 0) lands at its position plus (0, 0, -2).
CIdvMatrix TreeClipMatrix(const CIdvMatrix& worldClip, const STreeInstance& instance)
{
    // The tree's frame to the world: turned about y, scaled, then placed.
    const float sine = instance.mRotationTrig[0];
    const float cosine = instance.mRotationTrig[1];
    const float scale = instance.mScale;
    const float* p = instance.mPosition;
    const CIdvMatrix place = {{{cosine * scale, 0.0f, sine * scale, p[0]},
                               {0.0f, scale, 0.0f, p[1]},
                               {-sine * scale, 0.0f, cosine * scale, p[2]},
                               {0.0f, 0.0f, 0.0f, 1.0f}}};
    return CIdvMatrix::Multiply(worldClip, place);
}

// Gives the angles BuildView takes, in degrees. The direction need not have unit length, as both
// angles come from ratios. Looking along (0, -1, -1) gives yaw 0 and a lift of 45, so pitch -45.
void ForestViewAngles(const float* direction, float* pitch, float* yaw)
{
    // The view turns the direction onto -z: first about y (removing x), then about x.
    const float dx = direction[0];
    const float dy = direction[1];
    const float dz = direction[2];
    const float turn = atan2f(dx, -dz);
    const float horizontal = sqrtf(dx * dx + dz * dz);
    const float lift = atan2f(-dy, horizontal);
    *yaw = turn * RADIANS_TO_DEGREES;
    *pitch = lift * RADIANS_TO_DEGREES - 90.0f;
}

// Prepares and draws in one call. Code that calls Render by itself must have called PrepareForest
// first.
void RenderForest(const float* position, const float* projection, float cullPitch, float yaw,
                  float time, float viewPitch)
{
    PrepareForest(position, projection, cullPitch, yaw, time, viewPitch);
    gSpeedTreeForest->Render(gForestSettings.mPartMask);
}

// Readies a frame without drawing it. Two views are built: the one stored in gSceneView uses
// viewPitch and the camera's height offset, while the one handed to Cull, from which the trees'
// own clip matrix is made, uses cullPitch and no offset.
void PrepareForest(const float* position, const float* projection, float cullPitch, float yaw,
                   float time, float viewPitch)
{
    CSpeedTreeForest* forest = gSpeedTreeForest;
    forest->mDrawCalls = 0;
    forest->AdvanceWind(time);
    CSpeedTreeCullEngine& cull = forest->mCullEngine;
    // Written ahead of the call to Cull below, so that this frame's culling finds them. Drawing
    // everything puts both distances at the same value.
    cull.mLodNear = gTreesDrawAll ? FOREST_DRAW_ALL_DISTANCE : gForestSettings.mLodNear;
    cull.mLodFar = gTreesDrawAll ? FOREST_DRAW_ALL_DISTANCE : gForestSettings.mLodFar;
    const CIdvMatrix sceneView = BuildView(viewPitch, yaw, position, gCameraHeightOffset);
    memcpy(gSceneView, sceneView.Data(), sizeof(gSceneView));
    const CIdvMatrix cullView = BuildView(cullPitch, yaw, position, 0.0f);
    memcpy(gSceneProjection, projection, sizeof(gSceneProjection));
    forest->Cull(position, projection, cullView.Data(), gTreesDrawAll != 0);
}

// Refreshes the combined matrix at each call but repeats the culling only when the view or
// projection changed, or when everything is to be drawn. A moved position needs no test of its
// own, because the view's translation contains it.
void CSpeedTreeForest::Cull(const float* position, const float* projection, const float* view,
                            bool drawAll)
{
    const bool changed = memcmp(view, mLastView, sizeof(mLastView)) != 0 ||
                         memcmp(projection, mLastProjection, sizeof(mLastProjection)) != 0;
    // Kept for the next comparison; RenderFixedBillboards also hands these two matrices to the
    // device.
    memcpy(mLastView, view, sizeof(mLastView));
    memcpy(mLastProjection, projection, sizeof(mLastProjection));
    CIdvMatrix v;
    CIdvMatrix p;
    memcpy(v.m, view, sizeof(v.m));
    memcpy(p.m, projection, sizeof(p.m));
    // View and projection are made for row vectors, so the view comes first in the product. The
    // transpose gives the column-vector form that TreeClipMatrix needs.
    gIdvModelViewProj = CIdvMatrix::Multiply(v, p).Transpose();
    if (changed || drawAll)
    {
        mCullEngine.SetCamera(position, view, projection);
        mCullEngine.Cull();
        // The third column of the view is the camera's z axis in world space. The camera set here
        // is read back when the billboards and leaf cards are drawn, so frames with an unchanged
        // camera go on using the earlier one.
        const float direction[3] = {v.m[0][2], v.m[1][2], v.m[2][2]};
        CSpeedTreeRT::SetCamera(position, direction);
    }
}

// Draws the chosen parts in the chosen passes, the normal one first and the shadow one second;
// passes is a set of FOREST_PASS flags. PrepareForest must have run, since the visible trees and
// the matrices come from it. Without shaders the fixed billboards replace all of this, and a call
// for the shadow pass alone draws nothing.
void CSpeedTreeForest::Render(s32 partMask, u32 passes)
{
    // The shadow pass flattens every tree as its billboard (see the cull engine's shadow
    // billboards), so it draws no part but the billboards.
    const s32 passMasks[FOREST_EFFECTS] = {partMask, partMask & FOREST_PART_BILLBOARDS};
    constexpr u32 FOREST_PASS_FLAGS[FOREST_EFFECTS] = {FOREST_PASS_NORMAL, FOREST_PASS_SHADOW};
    if (gBattleNoShaders)
    {
        if ((passes & FOREST_PASS_NORMAL) == 0)
        {
            return;
        }
        SetState(D3DRS_ALPHATESTENABLE, TRUE);
        RenderFixedBillboards();
        return;
    }
    for (s32 pass = 0; pass < FOREST_EFFECTS; ++pass)
    {
        if ((passes & FOREST_PASS_FLAGS[pass]) == 0)
        {
            continue;
        }
        // Set before the rest, because the methods called below choose their techniques and effect
        // by it.
        mCurrentEffect = pass;
        partMask = passMasks[pass];
        const TForestConstants& c = Constants();
        if (pass == 1)
        {
            // Cleared before mBegin runs, so a value left from an earlier frame cannot skip this
            // pass.
            gTreeShadowPassHooks.mKept = 0;
            const bool target = gTreeShadowPassHooks.mBegin != nullptr &&
                                gTreeShadowPassHooks.mBegin(gTreeShadowPassHooks.mDisplay);
            if (!target || gTreeShadowPassHooks.mKept)
            {
                // No shadow target was bound (drawing the shadow pass would paint the frame), or
                // the shadows it would draw are kept.
                if (gTreeShadowPassHooks.mEnd != nullptr)
                {
                    gTreeShadowPassHooks.mEnd(gTreeShadowPassHooks.mDisplay);
                }
                // The end hook has already been called on this path, and the shadow pass is the
                // last one, so leaving the loop loses nothing.
                break;
            }
        }
        SetState(D3DRS_ALPHATESTENABLE, TRUE);
        SetState(D3DRS_FILLMODE, D3DFILL_SOLID);
        c.mLightDiffuse.Set3fv(mLightColour);
        c.mLightDir.Set3fv(mLightDirection);
        SetWorldClip();
        if (pass == 1)
        {
            // Replaces the direction sent above: in the shadow pass this constant carries
            // gShadowLightColour.
            c.mLightDir.Set3fv(gShadowLightColour);
        }
        else
        {
            c.mFogColor.Set4fv(mFogColour);
            // The fog share falls linearly from 1 at the fog's start to 0 at its end.
            const float range = std::max(mFogEnd - mFogStart, 1.0f);
            // With fog from 100 to 300 the line is -0.005 times the distance plus 1.5, which is 1
            // at 100 and 0 at 300. The range is held at 1 or more, so equal distances cause no
            // division by zero.
            c.mFogLine.Set2f(-1.0f / range, mFogEnd / range);
            c.mAmbientLightColour.Set3fv(gAmbientColour);
        }
        UploadWindMatrices();
        // Branches drop their clockwise faces. Before the leaves culling is turned off, so leaves,
        // fronds and billboards show from both sides.
        SetState(D3DRS_CULLMODE, D3DCULL_CW);
        if (partMask & FOREST_PART_BRANCHES)
        {
            c.mSelfShadowMap.SetTexture(mSelfShadowTexture);
            // Records what was just bound, because SetSelfShadowMap compares against this flag and
            // binds nothing when the right map seems to be in place.
            mSelfShadowBound = 1;
            DrawBranches();
        }
        c.mCompositeDiffuseLeafMap.SetTexture(mCompositeLayers[0]);
        c.mCompositeNormalLeafMap.SetTexture(mCompositeLayers[2]);
        SetState(D3DRS_CULLMODE, D3DCULL_NONE);
        if (partMask & FOREST_PART_LEAVES)
        {
            DrawLeafCards();
            DrawLeafMeshes();
        }
        if (partMask & FOREST_PART_FRONDS)
        {
            // Bound again together with its flag, as the branches may have left the white texture
            // in place or may not have been drawn at all.
            c.mSelfShadowMap.SetTexture(mSelfShadowTexture);
            mSelfShadowBound = 1;
            DrawFronds();
        }
        IdvVerify(Device()->SetTexture(1, nullptr));
        if (partMask & FOREST_PART_BILLBOARDS)
        {
            c.mBillboardDiffuseMap.SetTexture(mBillboardLayers[0]);
            c.mBillboardNormalMap.SetTexture(mBillboardLayers[2]);
            SetBillboardLightAdjust();
            if (!m360TexCoords.empty())
            {
                // Four floats make one vector, so an image takes one vector of coordinates here
                // and one for each row of its outlines below.
                c.m360TexCoords.Set4fvArray(m360TexCoords.data(),
                                            static_cast<u32>(m360TexCoords.size() / 4));
                c.m360Outlines.Set4fvArray(m360Outlines.data(),
                                           static_cast<u32>(m360Outlines.size() / 4));
                c.m360PairOutlines.Set4fvArray(m360PairOutlines.data(),
                                               static_cast<u32>(m360PairOutlines.size() / 4));
            }
            c.mBillboardAlphaCut.Set1f(mBillboardAlphaCut);
            // Both images at once, as the two drawn one over the other would show them, where
            // the images are cut (and always for the shadow's one flat colour).
            if ((pass == 1 || mBillboardAlphaCut > 0.0f) && m360Supported &&
                mTechniques[pass][eTechniqueBillboardPairs].mHandle != nullptr)
            {
                c.mBillboardAlphaRef.Set1f(FOREST_BILLBOARD_ALPHA_REF);
                c.mSecondOverFirst.Set1f(SecondOverFirst() ? 1.0f : 0.0f);
                DrawBillboards(FOREST_BILLBOARD_PAIRS);
            }
            else
            {
                // Otherwise the images go down in two draws, one after the other, and the second
                // is made only where the models have several images.
                DrawBillboards(1);
                if (m360Supported)
                {
                    DrawBillboards(2);
                }
            }
        }
        if (pass == 1 && gTreeShadowPassHooks.mEnd != nullptr)
        {
            gTreeShadowPassHooks.mEnd(gTreeShadowPassHooks.mDisplay);
        }
    }
}

// Starts a technique and binds the buffer to draw from. The caller must call End on the same
// technique afterwards. Both callers wait with this until a visible tree turns up, so nothing is
// begun for a view without one.
void CSpeedTreeForest::BeginPartTechnique(eForestTechnique technique, CIdvGeometryBuffer* buffer,
                                          bool indices)
{
    mTechniques[mCurrentEffect][technique].Begin(0);
    buffer->BindVertexFormat();
    buffer->BindStream();
    if (indices)
    {
        buffer->BindIndices();
    }
    else
    {
        buffer->UnbindIndices();
    }
}

// Restarts the cull engine's walk at the model's first visible tree; the callers take null to mean
// there is none. The walk's position lives in the cull engine, so one walk must be over before the
// next begins, and NextInstance carries it on.
STreeInstance* CSpeedTreeForest::FirstVisibleInstance(const CSpeedTreeWrapper& model)
{
    mCullEngine.mCurrentModel = model.m_nModelIndex;
    mCullEngine.mVisiblePosition = -1;
    mCullEngine.NextCellWithModel();
    return mCullEngine.NextInstance();
}

// Sets the world-to-clip matrix of the current pass. SetInstanceConstants, SetCameraConstants and
// DrawBillboards read it, so this must run after mCurrentEffect is chosen and before the parts are
// drawn.
void CSpeedTreeForest::SetWorldClip()
{
    if (mCurrentEffect == 1)
    {
        // The shadow projection takes row vectors; the texture matrix is handed over as the
        // effect applies it, to column vectors.
        CIdvMatrix texture;
        CIdvMatrix projection;
        memcpy(texture.m, gShadowTexMatrix, sizeof(texture.m));
        memcpy(projection.m, gShadowProjection, sizeof(projection.m));
        // For column vectors the right-hand matrix acts first: the projection, then the texture
        // matrix on its result.
        mWorldClip = CIdvMatrix::Multiply(texture, projection.Transpose());
    }
    else
    {
        mWorldClip = gIdvModelViewProj;
    }
}

// Sends what differs from tree to tree. Call it inside a begun technique, after the model's own
// constants and before the draw, because its CommitChanges makes the model's constants take effect
// as well.
void CSpeedTreeForest::SetInstanceConstants(const STreeInstance& instance)
{
    const TForestConstants& c = Constants();
    c.mTreeClip.SetMatrix(TreeClipMatrix(mWorldClip, instance).Data());
    // The light turned back into the tree's frame.
    const float sine = instance.mRotationTrig[0];
    const float cosine = instance.mRotationTrig[1];
    const float scale = instance.mScale;
    const float* l = mLightDirection;
    // The inverse of the turn in TreeClipMatrix: with sine 1 and cosine 0 a light along (0, 0, 1)
    // in the world becomes (-1, 0, 0) for the tree. Only the direction matters, so the scale is
    // left out.
    c.mTreeLightDir.Set3f(cosine * l[0] - sine * l[2], l[1], sine * l[0] + cosine * l[2]);
    c.mTreeScale.Set1f(scale);
    const float matrices = static_cast<float>(TreeSwayMatrices(m_cSpeedWind.GetNumWindMatrices()));
    // Wraps the tree's offset into the range of the matrices: 5.5 with 4 matrices becomes 1.5, and
    // the tree then sways by matrix 1. Without matrices the offset is 0 and no remainder by zero
    // is taken.
    const float offset = matrices > 0.0f ? fmodf(instance.mWindMatrixOffset, matrices) : 0.0f;
    c.mWindMatrixOffset.Set1f(offset);
    // The tree's own sway is matrix 0 of every vertex: the offset picks its matrix for the tree.
    const s32 own = static_cast<s32>(offset);
    // Keeps a negative or too large index, or a null entry, from being uploaded.
    if (own >= 0 && own < static_cast<s32>(m_vWindMatrices.size()) &&
        m_vWindMatrices[own] != nullptr)
    {
        c.mTreeWind.SetMatrix(m_vWindMatrices[own]);
    }
    if (mEffects[mCurrentEffect].mEffect != nullptr)
    {
        // A Direct3D effect holds back parameters changed after its pass has begun until
        // CommitChanges. Without this call the draw would still use the previous tree's values.
        mEffects[mCurrentEffect].mEffect->CommitChanges();
    }
}

// Splits a part's light into a base and a scale. The leaf adjustment moves light between them: at
// 1 the whole diffuse light goes into the scale, and at 0.5 with a diffuse light of 1 the scale is
// 0.5 and the base gains 0.6 * 0.5 = 0.3 on top of its ambient terms.
void CSpeedTreeForest::SetPartLight(const STreeMaterial& material, float diffuseScale,
                                    float leafAdjust)
{
    float base[3];
    float scale[3];
    for (int i = 0; i < 3; ++i)
    {
        const float diffuse = diffuseScale * mLightColour[i] * material.mDiffuse[i];
        base[i] = material.mAmbient[i] + gAmbientColour[i] + 0.6f * (1.0f - leafAdjust) * diffuse;
        scale[i] = leafAdjust * diffuse;
    }
    const TForestConstants& c = Constants();
    c.mLightBase.Set3fv(base);
    c.mLightScale.Set3fv(scale);
}

// Swaps between the self-shadow map and the white texture only when the wish differs from what is
// bound. Inside a begun technique the swap reaches the device with the CommitChanges of the next
// SetInstanceConstants.
void CSpeedTreeForest::SetSelfShadowMap(bool wanted)
{
    const TForestConstants& c = Constants();
    if (wanted && !mSelfShadowBound)
    {
        c.mSelfShadowMap.SetTexture(mSelfShadowTexture);
    }
    else if (!wanted && mSelfShadowBound)
    {
        c.mSelfShadowMap.SetTexture(mWhiteTexture);
    }
    mSelfShadowBound = wanted ? 1 : 0;
}

// Draws one part of the models out of a buffer they share. For each model it sets the textures,
// light and shadow map, then walks the visible trees and draws the index range of each one's level
// of detail.
void CSpeedTreeForest::DrawIndexedPart(bool branches)
{
    CIdvImmediateModeBuffer* buffer = branches ? mBranchBuffer : mFrondBuffer;
    if (buffer->NumVertices() == 0 || buffer->mIndexCount == 0)
    {
        return;
    }
    const TForestConstants& c = Constants();
    const eForestTechnique technique = branches ? eTechniqueBranches : eTechniqueFronds;
    bool begun = false;
    for (CSpeedTreeWrapper* model : mModels)
    {
        STreeInstance* instance = (branches ? model->mHasBranches : model->mHasFronds)
                                      ? FirstVisibleInstance(*model)
                                      : nullptr;
        if (instance == nullptr)
        {
            continue;
        }
        if (!begun)
        {
            // Done at the first model with a visible tree; the flag makes sure that End below is
            // called just when Begin was.
            BeginPartTechnique(technique, buffer, true);
            begun = true;
        }
        const STreeMaterial& material = branches ? model->mBranchMaterial : model->mFrondMaterial;
        if (branches)
        {
            c.mBranchDiffuseMap.SetTexture(model->mBranchTextures[0]);
            c.mBranchNormalMap.SetTexture(model->mBranchTextures[2]);
        }
        // The shadow effect gets no part light. Scalar 0 applies to each part, while 1, 2 and 3
        // belong to branches, fronds and leaves.
        if (mCurrentEffect == 0)
        {
            SetPartLight(material,
                         model->mLightScalars[branches ? 1 : 2] * model->mLightScalars[0] *
                             mLightScale,
                         1.0f);
        }
        SetSelfShadowMap(branches ? model->mBranchSelfShadow : model->mFrondSelfShadow);
        const SDrawData& data = model->mDrawData;
        const s32 lods = branches ? data.mBranchLodCount : data.mFrondLodCount;
        for (; instance != nullptr; instance = mCullEngine.NextInstance())
        {
            const s32 lod = branches ? instance->mBranchLod : instance->mFrondLod;
            // A level outside the model's range means that this tree does not draw the part.
            if (lod < 0 || lod >= lods)
            {
                continue;
            }
            const s32 start =
                branches ? data.m_pBranchIndexDataStart[lod] : data.m_pFrondIndexDataStart[lod];
            const s32 length =
                branches ? data.m_pBranchStripLengths[lod] : data.m_pFrondStripLengths[lod];
            // The length counts indices, three to a triangle, so 2 or fewer make nothing to draw,
            // and 7 would give 2 triangles.
            if (length <= 2)
            {
                continue;
            }
            // Only a tree drawn sets its reference and constants: the others' never reached a
            // draw.
            const float alpha = branches ? instance->mBranchAlpha : instance->mFrondAlpha;
            // The reference loses its fraction: 84.7 becomes 84, and pixels with an alpha above 84
            // pass.
            SetState(D3DRS_ALPHAREF, static_cast<DWORD>(alpha));
            SetState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
            SetInstanceConstants(*instance);
            IdvVerify(Device()->DrawIndexedPrimitive(
                D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(buffer->NumVertices()),
                static_cast<UINT>(start), static_cast<UINT>(length / 3)));
            ++mDrawCalls;
        }
    }
    if (begun)
    {
        mTechniques[mCurrentEffect][technique].End();
    }
}

void CSpeedTreeForest::DrawBranches()
{
    DrawIndexedPart(true);
}
void CSpeedTreeForest::DrawFronds()
{
    DrawIndexedPart(false);
}

// Draws the leaf cards or the leaf meshes of the models. Each model's visible trees are first
// gathered and sorted into mLeafDraws, so the cull engine's walk is over before that model's first
// draw.
void CSpeedTreeForest::DrawLeaves(bool meshes)
{
    CIdvImmediateModeBuffer* buffer = meshes ? mLeafMeshBuffer : mLeafCardBuffer;
    if (buffer->NumVertices() == 0 || (meshes && buffer->mIndexCount == 0))
    {
        return;
    }
    const eForestTechnique technique = meshes ? eTechniqueLeafMeshes : eTechniqueLeafCards;
    bool begun = false;
    float leafAdjust = 1.0f;
    for (CSpeedTreeWrapper* model : mModels)
    {
        STreeInstance* instance = (meshes ? model->mHasLeafMeshes : model->mHasLeafCards)
                                      ? FirstVisibleInstance(*model)
                                      : nullptr;
        if (instance == nullptr)
        {
            continue;
        }
        if (!begun)
        {
            BeginPartTechnique(technique, buffer, meshes);
            if (!meshes && mLeafCardQuads != nullptr)
            {
                // The technique was begun without indices for cards. Where the quad list exists it
                // is bound now, as DrawLeafCardRun expects.
                IdvVerify(Device()->SetIndices(mLeafCardQuads));
            }
            if (!meshes)
            {
                // The card axes depend on the pass and the camera but not on the tree, so one call
                // serves the whole technique.
                SetCameraConstants(false, 0);
            }
            // The first model's lighting adjustment serves the pass's leaves.
            leafAdjust = model->GetLeafLightingAdjustment();
            begun = true;
        }
        if (mCurrentEffect == 0)
        {
            SetPartLight(model->mLeafMaterial,
                         model->mLightScalars[3] * model->mLightScalars[0] * mLightScale,
                         leafAdjust);
        }
        UploadLeafAngles(*model);
        const SDrawData& data = model->mDrawData;
        GatherLeafDraws(instance, data.mLeafLodCount);
        // Null again for each model, so its first draw sends the tree's constants and with them
        // commits the model's light and leaf angles. After that they are sent only when
        // neighbouring draws belong to different trees.
        const STreeInstance* constantsOf = nullptr;
        for (const TLeafDraw& draw : mLeafDraws)
        {
            if (draw.mInstance != constantsOf)
            {
                SetInstanceConstants(*draw.mInstance);
                constantsOf = draw.mInstance;
            }
            SetState(D3DRS_ALPHAREF, draw.mAlphaRef);
            SetState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
            DrawLeafLevel(data, meshes, draw.mLod);
        }
    }
    if (begun)
    {
        mTechniques[mCurrentEffect][technique].End();
    }
}

// The model's visible trees' leaf levels, each with its alpha reference, grouped by reference
// and otherwise in the walk's order (nearest cells first). Every change of the reference costs
// the rasteriser a new state, and the trees fading into their billboards, strewn through the
// walk among the others, each have a reference of their own; the leaves are alpha-tested
// without blending, so the order leaves the picture as it is.
void CSpeedTreeForest::GatherLeafDraws(STreeInstance* first, s32 lods)
{
    mLeafDraws.clear();
    for (STreeInstance* instance = first; instance != nullptr;
         instance = mCullEngine.NextInstance())
    {
        for (int i = 0; i < 2; ++i)
        {
            // A tree can have two leaf levels at once, each with its own reference. A level
            // outside the model's range is left out.
            const s32 lod = instance->mLeafLods[i];
            if (lod >= 0 && lod < lods)
            {
                mLeafDraws.push_back({instance, lod, static_cast<DWORD>(instance->mLeafAlphas[i])});
            }
        }
    }
    // References of 84, 120 and 84 come out as 84, 84, 120, and the two equal ones keep the order
    // of the walk because the sort is stable.
    std::stable_sort(mLeafDraws.begin(), mLeafDraws.end(),
                     [](const TLeafDraw& a, const TLeafDraw& b)
                     { return a.mAlphaRef < b.mAlphaRef; });
}

// Draws one leaf level of the tree whose constants were sent last. Mesh lengths count indices and
// card lengths count vertices; either way a level with fewer than 3 is skipped.
void CSpeedTreeForest::DrawLeafLevel(const SDrawData& data, bool meshes, s32 lod)
{
    if (meshes)
    {
        const s32 length = data.m_pLeafMeshTriListLengths[lod];
        if (length > 2)
        {
            IdvVerify(Device()->DrawIndexedPrimitive(
                D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(mLeafMeshBuffer->NumVertices()),
                static_cast<UINT>(data.m_pLeafMeshIndexDataStart[lod]),
                static_cast<UINT>(length / 3)));
            ++mDrawCalls;
        }
    }
    else if (data.m_pLeafCardVertexDataLengths[lod] >= 3)
    {
        DrawLeafCardRun(data.m_pLeafCardVertexDataStart[lod],
                        data.m_pLeafCardVertexDataLengths[lod]);
    }
}

// A run of cards through the quad index list, or as its triangle list where the list does not
// reach (a run of whole cards never exceeds it).
void CSpeedTreeForest::DrawLeafCardRun(s32 start, s32 length)
{
    const UINT triangles = static_cast<UINT>(length / 3);
    if (mLeafCardQuads != nullptr && length <= mLeafCardQuadVertices &&
        length % LEAF_CARD_VERTICES == 0)
    {
        // The start goes in as the base vertex, so the same index list, read from its beginning,
        // serves each run. A run of 12 vertices makes 4 triangles on either path.
        IdvVerify(Device()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, start, 0,
                                                 static_cast<UINT>(length), 0, triangles));
    }
    else
    {
        IdvVerify(Device()->DrawPrimitive(D3DPT_TRIANGLELIST, static_cast<UINT>(start), triangles));
    }
    ++mDrawCalls;
}

void CSpeedTreeForest::DrawLeafCards()
{
    DrawLeaves(false);
}
void CSpeedTreeForest::DrawLeafMeshes()
{
    DrawLeaves(true);
}

// Draws the billboard buffers of the cells in use and, in the shadow pass, the shadow billboards
// too. Technique 1 or 2 selects a single-image technique, and another value the pair.
void CSpeedTreeForest::DrawBillboards(s32 technique)
{
    CSpeedTreeCullEngine& cull = mCullEngine;
    // Zero in the normal pass, which makes the last draw below return before it touches the shadow
    // buffer.
    const s32 shadowBillboards = mCurrentEffect == 1 ? cull.mShadowBillboardCount : 0;
    if ((cull.mRenderBuffersInUse.empty() && shadowBillboards == 0) ||
        cull.mBillboardTriangles == nullptr)
    {
        return;
    }
    // Sent ahead of Begin, so unlike the trees' constants these need no CommitChanges.
    SetCameraConstants(true, technique);
    // The billboards take the bare world-to-clip matrix, with no placement of a single tree in it.
    Constants().mTreeClip.SetMatrix(mWorldClip.Data());
    const eForestTechnique name = technique == 1   ? eTechniqueBillboards1
                                  : technique == 2 ? eTechniqueBillboards2
                                                   : eTechniqueBillboardPairs;
    mTechniques[mCurrentEffect][name].Begin(0);
    SetState(D3DRS_ALPHAREF, static_cast<DWORD>(FOREST_BILLBOARD_ALPHA_REF));
    SetState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    IdvVerify(Device()->SetIndices(cull.mBillboardTriangles));
    bool formatBound = false;
    auto draw = [&](CIdvRenderBuffer* buffer, s32 billboards)
    {
        if (billboards <= 0)
        {
            return;
        }
        if (!formatBound)
        {
            // Bound once, with the first buffer that has billboards: the buffers must therefore
            // share one vertex format.
            buffer->BindVertexFormat();
            formatBound = true;
        }
        buffer->BindStream();
        // Each buffer is drawn from the start of the shared index buffer; between draws the vertex
        // stream changes, not the index range.
        IdvVerify(Device()->DrawIndexedPrimitive(
            D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(BILLBOARD_VERTICES * billboards), 0,
            static_cast<UINT>(BILLBOARD_TRIANGLES * billboards)));
        ++mDrawCalls;
    };
    for (const auto& entry : cull.mRenderBuffersInUse)
    {
        draw(entry.first, entry.second->mBillboardCount);
    }
    draw(cull.mShadowBillboards, shadowBillboards);
    // Lets go of the last buffer, so stream 0 does not keep hold of a cell's vertices.
    IdvVerify(Device()->SetStreamSource(0, nullptr, 0, 0));
    mTechniques[mCurrentEffect][name].End();
}

// Sends the camera's axes for leaf cards, or the azimuth terms for billboards. The shadow pass
// puts the shadow light's angles in place of the camera's. It reads the current pass's
// world-to-clip matrix for the cards, so SetWorldClip must come first.
void CSpeedTreeForest::SetCameraConstants(bool billboards, s32 technique)
{
    const TForestConstants& c = Constants();
    float azimuth = 0.0f;
    float pitch = 0.0f;
    CSpeedTreeRT::GetCameraAngles(&azimuth, &pitch);
    if (mCurrentEffect == 1)
    {
        const float* l = gShadowLightDir;
        const float h = sqrtf(l[0] * l[0] + l[2] * l[2]);
        pitch = -(PI - atan2f(h, l[1])) * RADIANS_TO_DEGREES;
        // A shadow light along (0, 0, 1) gives azimuth 0, and one along (1, 0, 0) gives -90. The
        // result lies between -270 and 90, so one added turn below is enough to make it positive.
        azimuth = -(PI - atan2f(l[2], l[0])) * RADIANS_TO_DEGREES + 90.0f;
    }
    float a = azimuth / RADIANS_TO_DEGREES;
    if (a < 0.0f)
    {
        a += TWO_PI;
    }
    if (!billboards)
    {
        // The camera's right and up, in clip space.
        const float p = pitch / RADIANS_TO_DEGREES;
        // At azimuth 0 and pitch 0, right is (0, 0, 1), forward is (1, 0, 0) and up, their cross
        // product, is (0, 1, 0).
        const float right[3] = {sinf(a), 0.0f, cosf(a)};
        const float forward[3] = {cosf(p) * cosf(a), sinf(p), -cosf(p) * sinf(a)};
        const float up[3] = {right[1] * forward[2] - right[2] * forward[1],
                             right[2] * forward[0] - right[0] * forward[2],
                             right[0] * forward[1] - right[1] * forward[0]};
        float rightClip[4];
        float upClip[4];
        for (int r = 0; r < 4; ++r)
        {
            const float* row = mWorldClip.m[r];
            // Right and up are directions, so the translation in row[3] is left out.
            rightClip[r] = row[0] * right[0] + row[1] * right[1] + row[2] * right[2];
            upClip[r] = row[0] * up[0] + row[1] * up[1] + row[2] * up[2];
        }
        c.mCameraRightClip.Set4fv(rightClip);
        c.mCameraUpClip.Set4fv(upClip);
        return;
    }
    // Techniques count from 1 and slots from 0; the clamp keeps the pair's number inside the array
    // as well.
    const s32 b = std::clamp(technique - 1, 0, FOREST_BILLBOARD_TECHNIQUES - 1);
    float direction[3];
    CSpeedTreeRT::GetCamera(nullptr, direction);
    // atan2f gives an angle from -pi to pi, and the turn added below lifts the negative half: a
    // direction of (0, 0, 1) gives -pi/2 and ends as 3/2 pi.
    float special = atan2f(-direction[2], direction[0]);
    if (special < 0.0f)
    {
        special += TWO_PI;
    }
    else if (special >= TWO_PI)
    {
        special = fmodf(special, TWO_PI);
    }
    c.mCameraAzimuthTrig.Set4f(-sinf(a), cosf(a), sinf(a), 0.0f);
    c.mSpecialAzimuth[b].Set1f(special);
}

// Compares the camera's direction with the light's on the ground plane, so their steepness does
// not enter unless one is nearly vertical. The constant is 0 where they point the same way, 0.5 at
// right angles and 1 where they are opposed.
void CSpeedTreeForest::SetBillboardLightAdjust()
{
    float direction[3];
    CSpeedTreeRT::GetCamera(nullptr, direction);
    NormaliseGuarded(direction, 3);
    float camera[2] = {direction[0], direction[2]};
    float light[2] = {mLightDirection[0], mLightDirection[2]};
    NormaliseGuarded(camera, 2);
    NormaliseGuarded(light, 2);
    const float c = camera[0] * light[0] + camera[1] * light[1];
    Constants().mBillboardLightAdjust.Set1f(1.0f - (c + 1.0f) * 0.5f);
}

// Draws the billboards through the device's own transforms, with the view and projection that Cull
// stored last, so Cull must have run. The view and projection found on the device are read first
// and put back at the end.
void CSpeedTreeForest::RenderFixedBillboards()
{
    IDirect3DDevice9* device = Device();
    IdvVerify(device->SetTexture(0, mBillboardLayers[0].mTexture));
    D3DMATRIX view;
    D3DMATRIX projection;
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_PROJECTION, &projection);
    CIdvMatrix identity;
    // The vertices are built in world space, so the world transform has nothing to do.
    identity.LoadIdentity();
    IdvVerify(
        device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(identity.Data())));
    IdvVerify(device->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(mLastView)));
    IdvVerify(device->SetTransform(D3DTS_PROJECTION,
                                   reinterpret_cast<const D3DMATRIX*>(mLastProjection)));
    SetState(D3DRS_SPECULARENABLE, TRUE);
    SetState(D3DRS_FOGENABLE, TRUE);
    DrawFixedBillboards();
    SetState(D3DRS_SPECULARENABLE, FALSE);
    SetState(D3DRS_FOGENABLE, FALSE);
    IdvVerify(device->SetTransform(D3DTS_VIEW, &view));
    IdvVerify(device->SetTransform(D3DTS_PROJECTION, &projection));
}

// Builds each billboard on the processor as an upright quad turned about y towards the camera, and
// draws the quads cell by cell straight from memory.
void CSpeedTreeForest::DrawFixedBillboards()
{
    float azimuth = 0.0f;
    float pitch = 0.0f;
    CSpeedTreeRT::GetCameraAngles(&azimuth, &pitch);
    float a = azimuth / RADIANS_TO_DEGREES;
    if (a < 0.0f)
    {
        a += TWO_PI;
    }
    const float sinA = sinf(a);
    const float cosA = cosf(a);
    SetState(D3DRS_ALPHAREF, static_cast<DWORD>(FOREST_BILLBOARD_ALPHA_REF));
    SetState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    IdvVerify(Device()->SetFVF(FIXED_BILLBOARD_FVF));
    TreeVector<TFixedBillboardVertex> vertices(FOREST_FIXED_BILLBOARD_VERTICES);
    // The number of whole billboards the vertex array holds; when it is reached the array is drawn
    // and filled anew.
    const s32 perDraw = FOREST_FIXED_BILLBOARD_VERTICES / FIXED_BILLBOARD_VERTICES;
    for (const auto& entry : mCullEngine.mRenderBuffersInUse)
    {
        const SCullCell* cell = entry.second;
        // The cell's billboards are rebuilt from its trees, as its buffer holds them.
        s32 written = 0;
        // Draws what has gathered and starts the array again; 3 billboards are 18 vertices and 6
        // triangles. With nothing gathered it does nothing, so it can also be called after the
        // loop.
        auto flush = [&]()
        {
            if (written > 0)
            {
                IdvVerify(Device()->DrawPrimitiveUP(D3DPT_TRIANGLELIST,
                                                    static_cast<UINT>(2 * written), vertices.data(),
                                                    sizeof(TFixedBillboardVertex)));
                ++mDrawCalls;
                written = 0;
            }
        };
        s32 shown = 0;
        for (const STreeInstance* instance : cell->mInstances)
        {
            // Stops at the cell's own count, so no more quads are drawn than the cell has
            // billboards.
            if (shown >= cell->mBillboardCount)
            {
                break;
            }
            // In a near cell each tree is asked whether it stands as a billboard and was not
            // culled; in cells of another distance class the trees are taken without asking.
            if (cell->mDistanceClass == CULL_DISTANCE_NEAR &&
                (!instance->mBillboard || instance->mCulled))
            {
                continue;
            }
            ++shown;
            const float(*t)[BILLBOARD_VERTEX_FLOATS] = instance->mModel->mBillboardTemplate;
            const float* p = instance->mPosition;
            const s32 count = std::max(1, static_cast<s32>(t[0][10]));
            // The tree's x position picks one of the model's images, so a tree that stays put
            // keeps its image. With first image 8, 4 images and x = 10.7, 10 % 4 = 2 gives image
            // 10. The mask keeps a negative x usable: -3 becomes 253.
            const s32 image = static_cast<s32>(t[0][9]) + (static_cast<s32>(p[0]) & 0xFF) % count;
            // An image beyond the gathered coordinates leaves s and t at 0 instead of reading past
            // the array.
            const float* coords = static_cast<size_t>(image * 4 + 3) < m360TexCoords.size()
                                      ? &m360TexCoords[image * 4]
                                      : nullptr;
            for (s32 v = 0; v < FIXED_BILLBOARD_VERTICES; ++v)
            {
                const s32 corner = FIXED_BILLBOARD_CORNERS[v];
                // Columns 4 and 5 scale the quad across and upwards. A width of 4 at scale 2 puts
                // corner 0 at h = 0.5 * 4 * 2 = 4, and the foot stays at the tree's own height.
                const float h = CORNER_H[corner] * t[v][4] * instance->mScale;
                const float vertical = CORNER_V[corner] * t[v][5] * instance->mScale;
                TFixedBillboardVertex& out = vertices[written * FIXED_BILLBOARD_VERTICES + v];
                // The sine and cosine are the x and z of the camera's right, as in
                // SetCameraConstants, so the quad stands across the view. The colour is opaque
                // white.
                out = {p[0] + h * sinA, p[1] + vertical, p[2] + h * cosA, 0xFFFFFFFF, 0.0f, 0.0f};
                if (coords != nullptr)
                {
                    // The same arithmetic as in ImageRegion: corner 0 gets (s, t) itself, and
                    // corner 2 lies back by (ds, dt).
                    out.s = coords[0] - CORNER_S[corner] * coords[2];
                    out.t = coords[1] - CORNER_T[corner] * coords[3];
                }
            }
            if (++written == perDraw)
            {
                // A full array must be drawn at once, or the next billboard would be written past
                // its end.
                flush();
            }
        }
        flush();
    }
}
