// GrannyMesh drawing. A draw poses every model of the file at mTime, writes the skinned and
// morphing meshes it draws into the dynamic buffer under one discarding lock, and draws each
// triangle group of those meshes in an opaque pass and, when a group was held back for it, an
// alpha pass: with the model's effect (a technique per group) or with the fixed-function
// pipeline through the device's material cache. Render groups let a user draw chosen meshes in
// calls of their own; a call for group 2 or more draws every group of its meshes in one plain
// pass. DrawStaticMesh draws one mesh of the static buffer alone.
//
// A dynamic buffer that cannot be locked, even at the second try, is not written: the moving
// meshes are left out of that draw (their vertices would be stale), and the failure is
// reported once for the model.
#include "engine/granny_mesh.h"

#include "engine/device.h"
#include "engine/index_buffer_store.h"
#include "engine/scene.h"
#include "engine/texture.h"
#include "engine/vertex_decs.h"
#include "kernel/report.h"
#include "platform/d3dx9/d3dx9math.h"

#include <cstring>

namespace
{
// Position, colour and one uv pair make 12 + 4 + 8 = 24 bytes, the 6 dwords of the vertex-lit
// layout. The format must agree with the stream stride taken from mVertexDwords.
constexpr DWORD VERTEX_LIT_FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
// 12 + 12 + 8 = 32 bytes, the 8 dwords of the plain layout.
constexpr DWORD PLAIN_FVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
// This and the next two values index the device's mVertexDecs->mDecs table and have to stay in
// step with its order.
constexpr u32 NORMAL_MAPPED_DECLARATION = 2;
constexpr u32 VERTEX_LIT_DECLARATION = 8;
constexpr u32 PLAIN_DECLARATION = 0;
// Pass numbers share their range with render groups: a call for group 0 or 1 runs just that pass,
// and a call for -1 runs both.
constexpr s32 OPAQUE_PASS = 0;
constexpr s32 ALPHA_PASS = 1;

CVDevice* DrawingDevice()
{
    return gRenderDevice != nullptr ? gRenderDevice : CVDevice::GetSystemDevice();
}

// Lighting through the device's cache, so a repeated value is not sent again.
void SetLighting(CVDevice* device, bool on)
{
    // The cached value must match the device, so code that sets D3DRS_LIGHTING directly has to
    // update mLightingOn as well, or a needed change is skipped here.
    if (on != (device->mLightingOn != 0))
    {
        device->mD3DDevice->SetRenderState(D3DRS_LIGHTING, on ? TRUE : FALSE);
        device->mLightingOn = on;
    }
}

// The buffer belongs to the range's store and the range is a part of it; DrawTriangles adds mStart
// to reach the mesh's own indices.
void SetIndexBuffer(IDirect3DDevice9* d3d, const TIndexRange* range)
{
    IDirect3DIndexBuffer9* mIndexBuffer = range->mStore->mIndexBuffer;
    VASSERT(mIndexBuffer);
    d3d->SetIndices(mIndexBuffer);
}

// Indices count from the mesh's first vertex, and Direct3D adds baseVertex to each. With mStart
// 600 and firstTriangle 10, reading starts at index 630. A failed call is only reported, and
// drawing goes on.
void DrawTriangles(IDirect3DDevice9* d3d, const TGrannyMeshRec& mesh, u32 baseVertex,
                   u32 firstTriangle, u32 count)
{
    const HRESULT result = d3d->DrawIndexedPrimitive(
        D3DPT_TRIANGLELIST, static_cast<INT>(baseVertex), 0, mesh.numVertices,
        mesh.indexRange->mStart + 3 * firstTriangle, count);
    if (FAILED(result))
    {
        DebugPrint("Failed D3D call: %X", static_cast<u32>(result));
    }
}

// A triangle group; of a mesh sorted into blocks, with a view given, only the runs of
// consecutive blocks in view.
void Draw(IDirect3DDevice9* d3d, const TGrannyMeshRec& mesh, u32 baseVertex,
          const granny_tri_material_group& group, const float* worldViewProjection = nullptr)
{
    const u32 first = static_cast<u32>(group.TriFirst);
    const u32 end = first + static_cast<u32>(group.TriCount);
    // Without a view or without blocks there is nothing to test, so the group goes out in one
    // call.
    if (worldViewProjection == nullptr || mesh.blocks.empty())
    {
        DrawTriangles(d3d, mesh, baseVertex, first, end - first);
        return;
    }
    float planes[6][4];
    // Block bounds are in the mesh's own space, so the matrix must be the mesh's full world x view
    // x projection, bone included, for the planes to come out in that space.
    MeshBlockViewPlanes(worldViewProjection, planes);
    u32 runStart = 0;
    u32 runEnd = 0;
    for (const TMeshBlock& block : mesh.blocks)
    {
        // Blocks never straddle a group.
        if (block.firstTriangle < first || block.firstTriangle >= end ||
            !MeshBlockInView(block, planes))
        {
            continue;
        }
        // A block that starts where the run ends extends it; otherwise the open run is drawn and a
        // new one begins. With blocks 0-9, 10-24, 25-39 and 40-49 and the third out of view, the
        // calls are 25 triangles from 0 and 10 from 40. This relies on blocks being in triangle
        // order.
        if (block.firstTriangle != runEnd || runEnd == runStart)
        {
            if (runEnd != runStart)
            {
                DrawTriangles(d3d, mesh, baseVertex, runStart, runEnd - runStart);
            }
            runStart = block.firstTriangle;
        }
        runEnd = block.firstTriangle + block.triangleCount;
    }
    // The loop draws a run only when a later one begins, so the last is drawn here. With no block
    // in view both ends are still 0 and nothing is drawn.
    if (runEnd != runStart)
    {
        DrawTriangles(d3d, mesh, baseVertex, runStart, runEnd - runStart);
    }
}

// A missing texture counts as having no flags, so its group is opaque and lit.
u32 FlagsOf(const CVTexture* texture)
{
    return texture != nullptr ? texture->mFlags : 0;
}

IDirect3DBaseTexture9* D3DTextureOf(const CVTexture* texture)
{
    return texture != nullptr ? texture->mTexture : nullptr;
}

// Whether a group is drawn in a pass: opaque groups in pass 0, alpha-blended and additive ones
// in pass 1 (counted as deferred in pass 0), all of them in a pass of an own group.
bool DrawnInPass(u32 flags, s32 pass, u32* deferred)
{
    const bool alpha = (flags & (eTextureAlphaBlend | eTextureAdditive)) != 0;
    if (pass == OPAQUE_PASS)
    {
        *deferred += alpha ? 1 : 0;
        return !alpha;
    }
    // Pass 1 takes alpha groups only. A pass of 2 or more takes everything, and nothing is counted
    // as deferred there.
    return pass != ALPHA_PASS || alpha;
}
} // namespace

namespace
{
// Whether a call for group g draws the mesh (hidden meshes and meshes without indices never).
bool DrawnByCall(const TGrannyMeshRec& mesh, s32 group, bool dynamicWritten)
{
    if (mesh.grannyMesh->Name[0] == '#' || mesh.numIndices == 0 || mesh.indexRange == nullptr)
    {
        return false;
    }
    // PoseAndDeform passes true here because it runs before the outcome is known to its caller;
    // DrawPass passes the real result, so unwritten vertices are not drawn.
    if (mesh.bufferKind == GRANNY_BUFFER_DYNAMIC && !dynamicWritten)
    {
        return false;
    }
    if (mesh.renderGroup == GRANNY_RENDER_GROUP_DEFAULT)
    {
        // The group stays -1 through both passes of a full call, while separate calls for 0 and 1
        // draw the opaque and alpha halves of the same meshes.
        return group == GRANNY_RENDER_GROUP_DEFAULT || group == OPAQUE_PASS || group == ALPHA_PASS;
    }
    return mesh.renderGroup == group;
}
} // namespace

// Sets the state shared by the whole call, poses and writes the moving meshes, then runs the
// passes. The view and projection must already be set on the device, and world is a 4x3 matrix.
void GrannyMesh::Render(const float* world, s32 group, CVTexture* overrideTexture)
{
    CVDevice* device = DrawingDevice();
    IDirect3DDevice9* d3d = device->mD3DDevice;
    float world4[16];
    GrannyWorld4x4(world, world4);

    // Fog follows the model: a no-fog model switches it off for what is drawn after it.
    if ((mFlags & GRANNY_FLAG_NOFOG) && gFogOn)
    {
        d3d->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
        gFogOn = false;
        d3d->SetRenderState(D3DRS_FOGENABLE, FALSE);
    }
    else if (!(mFlags & GRANNY_FLAG_NOFOG) && !gFogOn && gRenderScene != nullptr &&
             gRenderScene->mFog)
    {
        // Fog returns only for a scene that has it. gFogOn mirrors the device state, so both
        // branches send something only when the state has to change.
        d3d->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
        gFogOn = true;
        d3d->SetRenderState(D3DRS_FOGENABLE, TRUE);
    }

    // Vertex-lit vertices carry no normals, so Direct3D's lighting cannot be used for them,
    // whatever the flags say.
    const bool unlitCall = (mFlags & GRANNY_FLAG_UNLIT) || mVertexLit;
    if (mEffect != nullptr)
    {
        SetShaderConstants();
    }
    else
    {
        SetLighting(device, !unlitCall);
    }
    if (mRenderCallback != nullptr)
    {
        // Runs before posing, so a new mTime set by the callback counts in this draw. A change to
        // mFlags comes too late for the fog and unlitCall decided above.
        mRenderCallback(this, mEffect);
    }
    // Must come before the passes: it also stores the bone matrices that DrawPass multiplies with
    // world.
    const bool dynamicWritten = PoseAndDeform(group);

    if (mEffect == nullptr)
    {
        d3d->SetFVF(mVertexLit ? VERTEX_LIT_FVF : PLAIN_FVF);
    }
    else
    {
        const u32 declaration = mNormalMapped ? NORMAL_MAPPED_DECLARATION
                                : mVertexLit  ? VERTEX_LIT_DECLARATION
                                              : PLAIN_DECLARATION;
        // An effect gets a vertex declaration instead of a vertex format, as the normal-mapped
        // layout also has a tangent and a binormal.
        d3d->SetVertexDeclaration(device->mVertexDecs->mDecs[declaration]);
    }
    D3DXMATRIX view;
    D3DXMATRIX projection;
    d3d->GetTransform(D3DTS_VIEW, &view);
    d3d->GetTransform(D3DTS_PROJECTION, &projection);
    D3DXMATRIX viewProjection;
    // Row vectors are multiplied from the left, so view comes before projection. Each mesh later
    // puts its own world matrix in front.
    D3DXMatrixMultiply(&viewProjection, &view, &projection);

    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // A call for -1 runs passes 0 and 1; a call for 3 runs the single pass 3 with blending left
    // off.
    const s32 firstPass = group == GRANNY_RENDER_GROUP_DEFAULT ? OPAQUE_PASS : group;
    const s32 lastPass = group == GRANNY_RENDER_GROUP_DEFAULT ? ALPHA_PASS : group;
    for (s32 pass = firstPass; pass <= lastPass; ++pass)
    {
        if (pass == ALPHA_PASS)
        {
            d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            // Blended surfaces still test depth as before but do not write it, so they cannot hide
            // what is drawn behind them later.
            d3d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        }
        const u32 deferred = DrawPass(device, world4, &viewProjection._11, group, pass, unlitCall,
                                      overrideTexture, dynamicWritten);
        // With no alpha group held back, a second pass would walk every mesh and draw nothing.
        if (pass == OPAQUE_PASS && deferred == 0)
        {
            break;
        }
    }
    // Undoes the alpha pass, so the next drawer finds depth writing on and blending off. It runs
    // after the early exit too.
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

// Writes the drawn moving meshes one after another, packed without gaps. DrawPass finds them again
// by adding up the same vertex counts, so both must walk the meshes in the same order with the
// same DrawnByCall test.
bool GrannyMesh::PoseAndDeform(s32 group)
{
    void* data = nullptr;
    bool locked = false;
    if (mDynamicVB != nullptr)
    {
        // Discarding drops the whole old content, so each moving mesh of this call has to be
        // written again, even if an earlier call wrote it.
        HRESULT result = mDynamicVB->Lock(0, 0, &data, D3DLOCK_DISCARD);
        if (FAILED(result))
        {
            DebugPrint("FAILED LOCK....");
            result = mDynamicVB->Lock(0, 0, &data, D3DLOCK_DISCARD);
        }
        locked = SUCCEEDED(result) && data != nullptr;
        if (!locked && !mLockFailureReported)
        {
            DebugPrint("Failed D3D call: %X", static_cast<u32>(result));
            mLockFailureReported = true;
        }
    }
    float* at = static_cast<float*>(data);
    for (u32 i = 0; i < mModelCount; ++i)
    {
        TGrannyModelRec* model = &mModels[i];
        UpdatePose(model, mTime, true);
        const granny_matrix_4x4* composites = GrannyGetWorldPoseComposite4x4Array(model->worldPose);
        for (u32 j = 0; j < model->numMeshes; ++j)
        {
            TGrannyMeshRec& mesh = model->meshes[j];
            // Passing true lets the walk reach moving meshes even when the lock failed; the test
            // of locked below keeps them from being written.
            if (!DrawnByCall(mesh, group, true))
            {
                continue;
            }
            const bool rigid = GrannyMeshIsRigid(mesh.grannyMesh);
            if (rigid)
            {
                // Stored before the buffer test because static meshes need it too: their vertices
                // never change, and the bone moves them only through the world matrix.
                memcpy(mesh.boneMatrix,
                       &composites[GrannyGetMeshBindingToBoneIndices(mesh.binding)[0]][0][0],
                       sizeof(mesh.boneMatrix));
            }
            if (!locked || mesh.bufferKind != GRANNY_BUFFER_DYNAMIC)
            {
                continue;
            }
            if (rigid)
            {
                // A morphing rigid mesh takes its curve positions and the world matrix alone.
                memcpy(at, mesh.vertices,
                       static_cast<size_t>(mesh.numVertices) * mVertexDwords * 4);
                // An identity bone makes the product in DrawPass equal to world alone.
                memset(mesh.boneMatrix, 0, sizeof(mesh.boneMatrix));
                mesh.boneMatrix[0] = mesh.boneMatrix[5] = mesh.boneMatrix[10] =
                    mesh.boneMatrix[15] = 1.0f;
                // Fills mVertexAnimBuffer, which the meshes share, so the positions are copied out
                // before the next mesh is evaluated.
                EvaluateMorphCurves(&mesh, mTime);
                for (u32 v = 0; v < mesh.numVertices; ++v)
                {
                    // A vertex marked -1 has no curve and keeps its stored position. Curve 4 reads
                    // floats 12 to 14 of the buffer; the rest of the vertex is not changed.
                    if (mesh.curveOfVertex[v] != -1)
                    {
                        memcpy(at + static_cast<size_t>(v) * mVertexDwords,
                               &mVertexAnimBuffer[mesh.curveOfVertex[v] * 3], 3 * sizeof(float));
                    }
                }
            }
            else
            {
                // Writes straight into the locked buffer with the bones applied, which is why
                // DrawPass gives these meshes the world matrix alone.
                DeformMesh(&mesh, &composites[0][0][0], at);
            }
            at += static_cast<size_t>(mesh.numVertices) * mVertexDwords;
        }
    }
    if (locked)
    {
        mDynamicVB->Unlock();
    }
    // False also when the file has no dynamic buffer; static meshes are posed and drawn all the
    // same.
    return locked;
}

// Walks all meshes, setting the matrices per mesh and the texture, lighting and technique or
// material per triangle group. The returned count tells Render whether an alpha pass is needed.
u32 GrannyMesh::DrawPass(CVDevice* device, const float* world4, const float* viewProjectionRows,
                         s32 group, s32 pass, bool unlitCall, CVTexture* overrideTexture,
                         bool dynamicWritten)
{
    const D3DXMATRIX viewProjection(viewProjectionRows);
    IDirect3DDevice9* d3d = device->mD3DDevice;
    const D3DXHANDLE textureParameter =
        mEffect != nullptr ? mEffect->GetParameterByName(nullptr, "gTexture0") : nullptr;
    const D3DXHANDLE worldParameter =
        mEffect != nullptr ? mEffect->GetParameterByName(nullptr, "gWorldMatrix") : nullptr;
    const D3DXHANDLE normalParameter =
        mEffect != nullptr ? mEffect->GetParameterByName(nullptr, "gNormalMatrix") : nullptr;
    // One running vertex offset for each buffer, indexed by bufferKind.
    u32 baseVertex[2] = {0, 0};
    u32 deferred = 0;
    for (u32 i = 0; i < mModelCount; ++i)
    {
        for (u32 j = 0; j < mModels[i].numMeshes; ++j)
        {
            TGrannyMeshRec& mesh = mModels[i].meshes[j];
            d3d->SetStreamSource(0,
                                 mesh.bufferKind == GRANNY_BUFFER_DYNAMIC ? mDynamicVB : mStaticVB,
                                 0, mVertexDwords * 4);
            if (!DrawnByCall(mesh, group, dynamicWritten))
            {
                // Moving meshes that are not drawn were not written either.
                if (mesh.bufferKind == GRANNY_BUFFER_STATIC)
                {
                    // The static buffer holds its meshes whether or not this call draws them. With
                    // static meshes of 100, 50 and 80 vertices, the third starts at 150 even when
                    // the second is skipped.
                    baseVertex[GRANNY_BUFFER_STATIC] += mesh.numVertices;
                }
                continue;
            }
            SetIndexBuffer(d3d, mesh.indexRange);
            D3DXMATRIX matrix;
            if (GrannyMeshIsRigid(mesh.grannyMesh))
            {
                // Bone first, then world. The product also stays in the record after the draw.
                GrannyMatrixMultiply(mesh.worldMatrix, mesh.boneMatrix, world4);
                memcpy(&matrix._11, mesh.worldMatrix, sizeof(mesh.worldMatrix));
            }
            else
            {
                memcpy(&matrix._11, world4, 16 * sizeof(float));
            }
            const granny_tri_material_group* groups = GrannyGetMeshTriangleGroups(mesh.grannyMesh);
            const granny_int32x groupCount = GrannyGetMeshTriangleGroupCount(mesh.grannyMesh);
            for (granny_int32x k = 0; k < groupCount; ++k)
            {
                const granny_tri_material_group& triangles = groups[k];
                // A group without a usable material is left out of both passes and not counted as
                // deferred.
                if (triangles.MaterialIndex < 0 ||
                    static_cast<u32>(triangles.MaterialIndex) >= mesh.numMaterials)
                {
                    continue;
                }
                const TGrannyTextureRec& record =
                    mTextures[mesh.materialTextures[triangles.MaterialIndex]];
                CVTexture* colour = record.colour;
                const u32 flags = FlagsOf(colour);
                // A fixed-function unlit call keeps lighting off throughout; otherwise the group's
                // colour texture decides.
                if (mEffect != nullptr || !unlitCall)
                {
                    SetLighting(device, !(flags & eTextureUnlit));
                }
                // Also adds to deferred, so it has to be called for each group, drawn or not.
                const bool drawn = DrawnInPass(flags, pass, &deferred);
                if (drawn && pass == ALPHA_PASS)
                {
                    const bool blended = (flags & eTextureAlphaBlend) != 0;
                    // With an effect, the factors of an alpha-blended group are not set here,
                    // while additive ones get ONE and ONE either way. A texture with both flags
                    // counts as blended.
                    if (!blended || mEffect == nullptr)
                    {
                        d3d->SetRenderState(D3DRS_SRCBLEND,
                                            blended ? D3DBLEND_SRCALPHA : D3DBLEND_ONE);
                        d3d->SetRenderState(D3DRS_DESTBLEND,
                                            blended ? D3DBLEND_INVSRCALPHA : D3DBLEND_ONE);
                    }
                }
                if (mEffect != nullptr)
                {
                    if (drawn)
                    {
                        D3DXMATRIX worldViewProjection;
                        D3DXMatrixMultiply(&worldViewProjection, &matrix, &viewProjection);
                        // Despite its name, gWorldMatrix receives the full world x view x
                        // projection product; the plain world matrix goes to gNormalMatrix.
                        mEffect->SetMatrix(worldParameter, &worldViewProjection);
                        mEffect->SetMatrix(normalParameter, &matrix);
                        mEffect->SetTexture(textureParameter, D3DTextureOf(colour));
                        if (record.normalMap != nullptr)
                        {
                            mEffect->SetTexture(mEffect->GetParameterByName(nullptr, "gNormalMap"),
                                                D3DTextureOf(record.normalMap));
                            mEffect->SetTexture(
                                mEffect->GetParameterByName(nullptr, "gControlTexture"),
                                D3DTextureOf(record.fxMap));
                        }
                        // Technique and parameters are set before BeginPass, since a change inside
                        // a pass would need CommitChanges to take effect.
                        mEffect->SetTechnique(mTechniques[ChooseTechnique(&mesh, &record, pass)]);
                        UINT passes = 0;
                        // With flags 0 the effect saves the device state it changes and End
                        // restores it, so cached states such as lighting still hold afterwards.
                        mEffect->Begin(&passes, 0);
                        for (UINT p = 0; p < passes; ++p)
                        {
                            mEffect->BeginPass(p);
                            Draw(d3d, mesh, baseVertex[mesh.bufferKind], triangles,
                                 &worldViewProjection._11);
                            mEffect->EndPass();
                        }
                        mEffect->End();
                    }
                    continue;
                }
                // The override replaces only the material's texture: pass, blending and lighting
                // still follow the mesh's own colour texture. Effects do not reach this line and
                // keep their own textures.
                device->SetMaterial(overrideTexture != nullptr ? overrideTexture : colour,
                                    unlitCall);
                if (drawn)
                {
                    // The fixed-function pipeline combines this with the device's view and
                    // projection itself; the product below serves only to test blocks.
                    d3d->SetTransform(D3DTS_WORLD, &matrix);
                    D3DXMATRIX worldViewProjection;
                    D3DXMatrixMultiply(&worldViewProjection, &matrix, &viewProjection);
                    Draw(d3d, mesh, baseVertex[mesh.bufferKind], triangles,
                         &worldViewProjection._11);
                }
            }
            // Advanced once per mesh, after all its groups, because they share the mesh's
            // vertices.
            baseVertex[mesh.bufferKind] += mesh.numVertices;
        }
    }
    return deferred;
}

// Sets neither world matrix, lighting nor blending, so the caller prepares them. The vertex format
// is set even when the call then draws nothing.
void GrannyMesh::DrawStaticMesh(u32 model, u32 mesh, bool withTextures)
{
    CVDevice* device = DrawingDevice();
    IDirect3DDevice9* d3d = device->mD3DDevice;
    d3d->SetFVF(mVertexLit ? VERTEX_LIT_FVF : PLAIN_FVF);
    if (model >= mModelCount || mesh >= mModels[model].numMeshes || mStaticVB == nullptr)
    {
        return;
    }
    u32 baseVertex = 0;
    for (u32 i = 0; i <= model; ++i)
    {
        // Adds up the static meshes stored before this one: all those of earlier models, then the
        // earlier ones of this model. Static meshes of 100 and 50 vertices in model 0 and 30
        // before it in model 1 give 180.
        for (u32 j = 0; j < (i == model ? mesh : mModels[i].numMeshes); ++j)
        {
            if (mModels[i].meshes[j].bufferKind == GRANNY_BUFFER_STATIC)
            {
                baseVertex += mModels[i].meshes[j].numVertices;
            }
        }
    }
    const TGrannyMeshRec& record = mModels[model].meshes[mesh];
    // A moving mesh has no place in the static buffer, and without an index range there are no
    // triangles to read.
    if (record.bufferKind != GRANNY_BUFFER_STATIC || record.indexRange == nullptr)
    {
        return;
    }
    SetIndexBuffer(d3d, record.indexRange);
    d3d->SetStreamSource(0, mStaticVB, 0, mVertexDwords * 4);
    const granny_tri_material_group* groups = GrannyGetMeshTriangleGroups(record.grannyMesh);
    for (granny_int32x k = 0; k < GrannyGetMeshTriangleGroupCount(record.grannyMesh); ++k)
    {
        // Unlike in DrawPass, a group without a valid material is still drawn, with the material
        // set before it.
        if (withTextures && groups[k].MaterialIndex >= 0 &&
            static_cast<u32>(groups[k].MaterialIndex) < record.numMaterials)
        {
            device->SetMaterial(mTextures[record.materialTextures[groups[k].MaterialIndex]].colour,
                                true);
        }
        // No view is passed, so a mesh sorted into blocks is drawn whole.
        Draw(d3d, record, baseVertex, groups[k]);
    }
}
