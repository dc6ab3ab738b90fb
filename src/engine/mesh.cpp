// The plain mesh: sizing its arrays, uploading them into the buffer stores, and drawing them.
#include "engine/mesh.h"

#include "engine/device.h"
#include "engine/index_buffer_store.h"
#include "engine/matrix43.h"
#include "engine/scene.h"
#include "engine/texture.h"
#include "engine/vertex_buffer_store.h"
#include "kernel/fast_math.h"
#include "kernel/report.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/d3dx9/d3dx9mesh.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Keeps a mesh's vertices and faces in malloc blocks and mirrors them into ranges of shared vertex
// and index buffers, which the draw calls read. The blocks are the master copy: Upload may reorder
// them, then writes the vertices, rebuilds the texture groups and writes the indices, in that
// order. Both ranges are held or neither is, and a mesh without them is skipped when drawing.
// RenderFaces, behind both Render and RenderCopies, uploads again first when the vertex range asks
// for a refill. Copies of a source mesh take the same path, cut to a prefix of the vertices and
// faces.
constexpr u32 FACE_CORNERS = 3;

// Resizes a malloc block to count entries of the given size, keeping the old contents up to the
// smaller size; false leaves the block as it was.
template <typename T> bool Resize(T** block, u32 count, u32 entryBytes)
{
    // The product is taken in 64 bits so that an oversized request is refused instead of wrapping
    // to a small block: 400,000,000 entries of 12 bytes make 4,800,000,000, above the 32-bit
    // limit.
    u64 bytes = static_cast<u64>(count) * entryBytes;
    if (bytes > UINT32_MAX)
    {
        return false;
    }
    void* grown = ReallocLocked(*block, static_cast<u32>(bytes));
    if (grown == nullptr)
    {
        return false;
    }
    *block = static_cast<T*>(grown);
    return true;
}

// Reorders count entries of width values each: new entry i = old entry remap[i].
template <typename T> void Permute(T* values, u32 width, const std::vector<DWORD>& remap)
{
    // Streams the mesh does not have are null, so callers pass every optional stream without
    // testing it.
    if (values == nullptr)
    {
        return;
    }
    // The source is a full copy, because writing in place would overwrite entries that a later i
    // still has to read.
    std::vector<T> old(values, values + width * remap.size());
    for (size_t i = 0; i < remap.size(); ++i)
    {
        memcpy(values + width * i, old.data() + width * remap[i], width * sizeof(T));
    }
}

template <typename T> void FreeBlock(T** block)
{
    // free accepts null, and the pointer is cleared, so freeing a block twice does nothing and a
    // later Resize starts afresh.
    free(*block);
    *block = nullptr;
}

// p x world, with the translation row.
void TransformPoint(const CVMatrix43& world, const float* p, float* out)
{
    // p and out must not overlap: out[0] is written before p[0] is read again for the next column.
    for (int column = 0; column < 3; ++column)
    {
        out[column] = p[0] * world.m[0][column] + p[1] * world.m[1][column] +
                      p[2] * world.m[2][column] + world.m[3][column];
    }
}

// n x the 3x3 part of world.
void TransformNormal(const CVMatrix43& world, const float* n, float* out)
{
    // Translation is left out because a normal is a direction. The result is not renormalised, so
    // a scaling world matrix changes its length.
    for (int column = 0; column < 3; ++column)
    {
        out[column] =
            n[0] * world.m[0][column] + n[1] * world.m[1][column] + n[2] * world.m[2][column];
    }
}
} // namespace

// The null pointers matter: Resize, FreeBlock and the optional-stream tests all read them before
// anything is allocated.
CVMesh::CVMesh()
    : mFlags(0), mVertexCount(0), mFaceCount(0), mFaces(nullptr), mFaceTextures(nullptr),
      mTexCoordStream(nullptr), mPositionStream(nullptr), mNormalStream(nullptr),
      mColourStream(nullptr), mVertexRange(nullptr), mIndexRange(nullptr), mGroups(nullptr),
      mGroupCount(0), mMorphData(nullptr), mMorphFrameCount(0)
{
}

CVMesh::~CVMesh()
{
    SetFaceCount(0);
    FreeVertexStreams();
    mVertexCount = 0;
    ReleaseRanges();
    FreeBlock(&mGroups);
    FreeBlock(&mMorphData);
}

void CVMesh::FreeVertexStreams()
{
    FreeBlock(&mTexCoordStream);
    FreeBlock(&mPositionStream);
    FreeBlock(&mNormalStream);
    FreeBlock(&mColourStream);
}

// Gives both ranges back to the device and clears the pointers; without a device the pointers are
// only cleared. Either range may be null, which lets AllocateRanges use this to undo a
// half-finished allocation.
void CVMesh::ReleaseRanges()
{
    CVDevice* device = CVDevice::GetSystemDevice();
    if (device != nullptr && mVertexRange != nullptr)
    {
        device->FreeVB(mVertexRange);
    }
    if (device != nullptr && mIndexRange != nullptr)
    {
        device->FreeIB(mIndexRange);
    }
    mVertexRange = nullptr;
    mIndexRange = nullptr;
}

bool CVMesh::SetVertexCount(u32 count, u32 streams)
{
    // Only a call that asks for no streams can stop here and keep the ranges. With a stream bit
    // set, even an unchanged count goes on and drops them, since a new stream changes the vertex
    // layout.
    if (streams == 0 && count == mVertexCount)
    {
        return true;
    }
    bool ok = true;
    if (count == 0)
    {
        FreeVertexStreams();
    }
    else
    {
        const u32 vector = 3 * sizeof(float);
        // A stream that exists is resized whether or not it was asked for, so that all streams
        // keep the same number of entries. A stream is never removed here except by a count of 0
        // or a failure.
        if (mTexCoordStream != nullptr || (streams & MESH_STREAM_TEXCOORDS))
        {
            ok = ok && Resize(&mTexCoordStream, count, 2 * sizeof(float));
        }
        if (mPositionStream == nullptr || count != mVertexCount)
        {
            ok = ok && Resize(&mPositionStream, count, vector);
        }
        if (mNormalStream != nullptr || (streams & MESH_STREAM_NORMALS))
        {
            ok = ok && Resize(&mNormalStream, count, vector);
        }
        if (mColourStream != nullptr || (streams & MESH_STREAM_COLOURS))
        {
            ok = ok && Resize(&mColourStream, count, sizeof(u32));
        }
        // After a failure some streams may have the new length and others the old, so none can be
        // kept.
        if (!ok)
        {
            FreeVertexStreams();
            count = 0;
        }
    }
    if (count != mVertexCount)
    {
        // Morph frames hold whole copies of the old vertices.
        FreeBlock(&mMorphData);
        mMorphFrameCount = 0;
    }
    mVertexCount = count;
    ReleaseRanges();
    return ok;
}

bool CVMesh::SetFaceCount(u32 count)
{
    // An unchanged count keeps the faces, groups and ranges as they are.
    if (count == mFaceCount)
    {
        return true;
    }
    FreeBlock(&mGroups);
    mGroupCount = 0;
    bool ok = true;
    if (count != 0)
    {
        // Both blocks must grow together; if either fails, both are freed below, so faces and
        // textures never differ in length.
        ok = Resize(&mFaces, count, FACE_CORNERS * sizeof(u16)) &&
             Resize(&mFaceTextures, count, sizeof(CVTexture*));
    }
    if (count == 0 || !ok)
    {
        FreeBlock(&mFaces);
        FreeBlock(&mFaceTextures);
        count = 0;
    }
    else if (count > mFaceCount)
    {
        // New faces start as triangles of vertex 0 without a texture until their user fills
        // them, so that a face left unfilled never draws with a texture that is not one.
        const u32 added = count - mFaceCount;
        memset(mFaces + FACE_CORNERS * mFaceCount, 0, FACE_CORNERS * sizeof(u16) * added);
        memset(mFaceTextures + mFaceCount, 0, sizeof(CVTexture*) * added);
    }
    mFaceCount = count;
    ReleaseRanges();
    return ok;
}

// The vertex count must be set first, as it fixes the size of a frame. data must not point into
// the mesh's own morph block, which is freed before the copy.
bool CVMesh::SetMorphFrames(const float* data, u32 frameCount)
{
    FreeBlock(&mMorphData);
    mMorphFrameCount = 0;
    // For example, 100 vertices in 20 frames take 100 x 20 x 6 = 12,000 floats. Zero vertices or
    // frames leave the mesh without morph data and count as success.
    u64 floats = static_cast<u64>(mVertexCount) * frameCount * MESH_VERTEX_DATA_FLOATS;
    if (floats == 0)
    {
        return true;
    }
    if (floats > UINT32_MAX || !Resize(&mMorphData, static_cast<u32>(floats), sizeof(float)))
    {
        return false;
    }
    memcpy(mMorphData, data, floats * sizeof(float));
    mMorphFrameCount = frameCount;
    return true;
}

// Derived from the streams present, so adding one changes the format. The packed WriteVertices
// must write the same fields in the order Direct3D fixes for them: position, normal, diffuse
// colour, texture coordinates.
u32 CVMesh::VertexFormat() const
{
    u32 fvf = D3DFVF_XYZ;
    if (mNormalStream != nullptr)
    {
        fvf |= D3DFVF_NORMAL;
    }
    if (mColourStream != nullptr)
    {
        fvf |= D3DFVF_DIFFUSE;
    }
    if (mTexCoordStream != nullptr)
    {
        fvf |= D3DFVF_TEX1;
    }
    return fvf;
}

// Tells whether an upload can rewrite the ranges in place: the counts must match exactly and the
// store must have the current vertex format. A mesh of 200 faces needs an index range of exactly
// 600.
bool CVMesh::RangesFit() const
{
    return mVertexRange != nullptr && mIndexRange != nullptr &&
           mVertexRange->mCount == mVertexCount && mVertexRange->mStore->mFVF == VertexFormat() &&
           mIndexRange->mCount == FACE_CORNERS * mFaceCount;
}

// All or nothing: when one allocation fails, the other is released too. Upload has already checked
// that there is a device.
bool CVMesh::AllocateRanges()
{
    CVDevice* device = CVDevice::GetSystemDevice();
    mVertexRange = device->AllocVB(VertexFormat(), mVertexCount);
    mIndexRange = device->AllocIB(0, FACE_CORNERS * mFaceCount);
    if (mVertexRange == nullptr || mIndexRange == nullptr)
    {
        ReleaseRanges();
        return false;
    }
    return true;
}

void CVMesh::Upload()
{
    if (CVDevice::GetSystemDevice() == nullptr)
    {
        return;
    }
    // Ranges that no longer fit are released even when the mesh is now empty, so an emptied mesh
    // stops drawing.
    if (!RangesFit())
    {
        ReleaseRanges();
        if (mVertexCount == 0 || mFaceCount == 0 || !AllocateRanges())
        {
            return;
        }
    }
    // Reordering changes the arrays themselves, so it has to come before the vertices and indices
    // are written. It tests the group count left by the previous upload, which is why a first
    // upload does not reorder.
    if (!(mFlags & MESH_FLAG_NOOPTIMISE))
    {
        Optimise();
    }
    WriteVertices();
    // Without groups there is nothing to draw by, so the ranges go as well and the mesh stays
    // undrawn until a later upload succeeds.
    if (!BuildGroups())
    {
        ReleaseRanges();
        return;
    }
    WriteIndices();
}

void CVMesh::Optimise()
{
    // Several groups are left alone because moving faces between texture runs would mix their
    // textures.
    if (mGroupCount != 1 || (mFlags & MESH_FLAG_OPTIMISED))
    {
        return;
    }
    // Set before the work, so a failed attempt is not repeated on each upload.
    mFlags |= MESH_FLAG_OPTIMISED;
    std::vector<DWORD> faceRemap(mFaceCount);
    if (FAILED(D3DXOptimizeFaces(mFaces, mFaceCount, mVertexCount, FALSE, faceRemap.data())))
    {
        return;
    }
    // With one group every face has the same texture, so the textures stay as they are.
    Permute(mFaces, FACE_CORNERS, faceRemap);
    std::vector<DWORD> vertexRemap(mVertexCount);
    // If this step fails, the mesh is still consistent: only the order of its faces has changed,
    // and they index the same vertices.
    if (FAILED(D3DXOptimizeVertices(mFaces, mFaceCount, mVertexCount, FALSE, vertexRemap.data())))
    {
        return;
    }
    // The new index of each old vertex: the first i whose remap names it.
    std::vector<u32> renumbered(mVertexCount, mVertexCount);
    // vertexRemap gives the old vertex for each new place, while faces need the reverse. With the
    // remap {2, 0, 1}, old vertex 2 moves to 0, old 0 to 1 and old 1 to 2. Counting down lets the
    // lowest i win if an old vertex is named twice.
    for (u32 i = mVertexCount; i-- > 0;)
    {
        if (vertexRemap[i] < mVertexCount)
        {
            renumbered[vertexRemap[i]] = i;
        }
    }
    for (u32 i = 0; i < FACE_CORNERS * mFaceCount; ++i)
    {
        mFaces[i] = static_cast<u16>(renumbered[mFaces[i]]);
    }
    // The streams must follow the same remap as the faces. From here on, vertex i is no longer the
    // one the mesh's user filled in as i.
    Permute(mTexCoordStream, 2, vertexRemap);
    Permute(mPositionStream, 3, vertexRemap);
    Permute(mNormalStream, 3, vertexRemap);
    Permute(mColourStream, 1, vertexRemap);
    // Every morph frame's positions, then every frame's normals.
    for (u32 block = 0; block < 2 * mMorphFrameCount; ++block)
    {
        Permute(mMorphData + block * 3 * mVertexCount, 3, vertexRemap);
    }
}

void CVMesh::WriteVertices()
{
    u8* target = static_cast<u8*>(CVVertexRange::Lock(mVertexRange));
    if (target == nullptr)
    {
        LogWarning("Mesh of %u vertices not uploaded: its vertex buffer cannot be locked",
                   mVertexCount);
        return;
    }
    WriteVertices(target, mVertexCount);
    CVVertexRange::Unlock(mVertexRange);
}

// Packs the vertices without gaps, leaving out absent streams; the step per vertex must equal the
// stride of the format. Position, normal and texture coordinates take 12 + 12 + 8 = 32 bytes, and
// a colour adds 4.
void CVMesh::WriteVertices(u8* target, u32 count) const
{
    for (u32 i = 0; i < count; ++i)
    {
        memcpy(target, mPositionStream + 3 * i, 3 * sizeof(float));
        target += 3 * sizeof(float);
        if (mNormalStream != nullptr)
        {
            memcpy(target, mNormalStream + 3 * i, 3 * sizeof(float));
            target += 3 * sizeof(float);
        }
        if (mColourStream != nullptr)
        {
            memcpy(target, mColourStream + i, sizeof(u32));
            target += sizeof(u32);
        }
        if (mTexCoordStream != nullptr)
        {
            memcpy(target, mTexCoordStream + 2 * i, 2 * sizeof(float));
            target += 2 * sizeof(float);
        }
    }
}

bool CVMesh::BuildGroups()
{
    // The first pass counts the texture changes to size the block, the second fills it. Only
    // neighbouring faces are joined: textures A, A, B, A give three groups, of 2 faces from 0, 1
    // from 2 and 1 from 3.
    u32 count = 1;
    for (u32 face = 1; face < mFaceCount; ++face)
    {
        count += mFaceTextures[face] != mFaceTextures[face - 1];
    }
    if (!Resize(&mGroups, count, sizeof(TMeshGroup)))
    {
        mGroupCount = 0;
        return false;
    }
    mGroupCount = 0;
    for (u32 face = 0; face < mFaceCount; ++face)
    {
        if (face == 0 || mFaceTextures[face] != mFaceTextures[face - 1])
        {
            mGroups[mGroupCount++] = TMeshGroup{0, face};
        }
        ++mGroups[mGroupCount - 1].faceCount;
    }
    return true;
}

// The indices stay relative to the mesh's own first vertex; the draw calls pass the start of the
// vertex range as the base vertex, so they hold wherever the range lies.
void CVMesh::WriteIndices()
{
    CVIndexRange::Lock(mIndexRange);
    for (u32 i = 0; i < FACE_CORNERS * mFaceCount; ++i)
    {
        CVIndexRange::SetIndex(mIndexRange, i, mFaces[i]);
    }
    CVIndexRange::Unlock(mIndexRange);
}

void CVMesh::GetVertexData(const CVMatrix43& world, float** cursor, float time) const
{
    const float* positions = mPositionStream;
    const float* normals = mNormalStream;
    if (mMorphFrameCount != 0)
    {
        // Negative times are held at 0 before the unsigned cast, and later times wrap round
        // without blending: with 4 frames, time 5.7 uses frame 1.
        float t = time < 0.0f ? 0.0f : time;
        u32 frame = static_cast<u32>(FastTruncate(t)) % mMorphFrameCount;
        u32 frameFloats = 3 * mVertexCount;
        positions = mMorphData + frame * frameFloats;
        // Normals start after all the position frames. With 10 vertices, 4 frames and frame 1,
        // positions begin at float 30 and normals at 120 + 30 = 150.
        normals = mMorphData + mMorphFrameCount * frameFloats + frame * frameFloats;
    }
    else
    {
        VASSERT(mNormalStream && "GetVertexData");
    }
    float* out = *cursor;
    for (u32 i = 0; i < mVertexCount; ++i)
    {
        TransformPoint(world, positions + 3 * i, out);
        TransformNormal(world, normals + 3 * i, out + 3);
        out += MESH_VERTEX_DATA_FLOATS;
    }
    *cursor = out;
}

void CVMesh::Render(const CVMatrix43& world, CVTexture* override)
{
    RenderFaces(world, override, mFaceCount);
}

void CVMesh::RenderFaces(const CVMatrix43& world, CVTexture* override, u32 faceLimit)
{
    CVDevice* device = CVDevice::GetSystemDevice();
    if (device == nullptr)
    {
        return;
    }
    D3DXMATRIX world44(world.m[0][0], world.m[0][1], world.m[0][2], 0.0f, world.m[1][0],
                       world.m[1][1], world.m[1][2], 0.0f, world.m[2][0], world.m[2][1],
                       world.m[2][2], 0.0f, world.m[3][0], world.m[3][1], world.m[3][2], 1.0f);
    // Upload may replace the range or end without one, so the pointer is tested again before the
    // refill mark is cleared.
    if (mVertexRange != nullptr && mVertexRange->mNeedsRefill)
    {
        Upload();
        if (mVertexRange != nullptr)
        {
            mVertexRange->mNeedsRefill = 0;
        }
    }
    device->mD3DDevice->SetTransform(D3DTS_WORLD, &world44);
    ApplyFog(!(mFlags & MESH_FLAG_NOFOG));
    device->SetLighting(!(mFlags & MESH_FLAG_UNLIT));
    if (mVertexRange != nullptr && mGroupCount != 0)
    {
        DrawGroups(override, faceLimit);
    }
}

// gFogOn records the fog state last set here, so the device is called only on a change. Fog is
// switched on only when the current scene has it, and the specular state changes along with it.
void CVMesh::ApplyFog(bool fogWanted)
{
    IDirect3DDevice9* d3d = CVDevice::GetSystemDevice()->mD3DDevice;
    if (!fogWanted && gFogOn)
    {
        d3d->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
        gFogOn = false;
        d3d->SetRenderState(D3DRS_FOGENABLE, FALSE);
    }
    else if (fogWanted && !gFogOn && gRenderScene != nullptr && gRenderScene->mFog)
    {
        d3d->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
        gFogOn = true;
        d3d->SetRenderState(D3DRS_FOGENABLE, TRUE);
    }
}

void CVMesh::DrawGroups(CVTexture* override, u32 faceLimit)
{
    CVDevice* device = CVDevice::GetSystemDevice();
    CVIndexBufferStore* indices = mIndexRange->mStore;
    VASSERT(indices->mIndexBuffer);
    device->mD3DDevice->SetIndices(indices->mIndexBuffer);
    bool unlit = (mFlags & MESH_FLAG_UNLIT) != 0;
    // The loop test also keeps faceLimit - firstFace from going below zero. With a limit of 5 and
    // groups of 4 and 6 faces, the first is drawn whole and the second is cut to 1 face.
    for (u32 g = 0; g < mGroupCount && mGroups[g].firstFace < faceLimit; ++g)
    {
        TMeshGroup group = mGroups[g];
        group.faceCount = std::min(group.faceCount, faceLimit - group.firstFace);
        if (!(mFlags & MESH_FLAG_KEEPMATERIAL))
        {
            device->SetMaterial(override ? override : mFaceTextures[group.firstFace], unlit);
        }
        device->DrawIndexed(mVertexRange, static_cast<s32>(mVertexRange->mStart), mVertexCount,
                            mIndexRange->mStart + FACE_CORNERS * group.firstFace, group.faceCount);
    }
}

// Unlike Render, this neither refills a marked range nor looks at MESH_FLAG_KEEPMATERIAL;
// applyMaterials alone decides whether each group's texture is set.
void CVMesh::Draw(bool applyMaterials)
{
    CVDevice* device = CVDevice::GetSystemDevice();
    if (device == nullptr || mVertexRange == nullptr || mIndexRange == nullptr)
    {
        return;
    }
    IDirect3DDevice9* d3d = device->mD3DDevice;
    CVIndexBufferStore* indices = mIndexRange->mStore;
    VASSERT(indices->mIndexBuffer);
    d3d->SetIndices(indices->mIndexBuffer);
    CVVertexBufferStore* store = mVertexRange->mStore;
    for (u32 g = 0; g < mGroupCount; ++g)
    {
        const TMeshGroup& group = mGroups[g];
        if (applyMaterials)
        {
            device->SetMaterial(mFaceTextures[group.firstFace], true);
        }
        d3d->SetStreamSource(0, mVertexRange->mVertexBuffer, 0, store->mStride);
        d3d->SetFVF(store->mFVF);
        HRESULT result = d3d->DrawIndexedPrimitive(
            D3DPT_TRIANGLELIST, static_cast<INT>(mVertexRange->mStart), 0, mVertexCount,
            mIndexRange->mStart + FACE_CORNERS * group.firstFace, group.faceCount);
        // A failed draw is only printed, and the remaining groups are still tried.
        if (FAILED(result))
        {
            DebugPrint("Failed D3D call: %X", static_cast<u32>(result));
        }
    }
}

bool CVMesh::MakeCopies(const CVMesh& source, u32 copies)
{
    const u64 vertices = u64(source.mVertexCount) * copies;
    const u32 streams = (source.mTexCoordStream != nullptr ? MESH_STREAM_TEXCOORDS : 0) |
                        (source.mNormalStream != nullptr ? MESH_STREAM_NORMALS : 0) |
                        (source.mColourStream != nullptr ? MESH_STREAM_COLOURS : 0);
    // The vertex limit is tested on the 64-bit product before the cast, so the highest index,
    // 65535, still fits in 16 bits.
    if (vertices == 0 || vertices > MESH_MAX_VERTICES || !SetVertexCount(u32(vertices), streams) ||
        !SetFaceCount(source.mFaceCount * copies))
    {
        SetFaceCount(0);
        SetVertexCount(0, 0);
        return false;
    }
    // Reordering must stay off: PlaceCopy and RenderCopies rely on copy k holding the k-th block
    // of vertices and faces.
    mFlags = (source.mFlags & ~MESH_FLAG_OPTIMISED) | MESH_FLAG_NOOPTIMISE;
    const u32 v = source.mVertexCount;
    const u32 f = source.mFaceCount;
    CVMatrix43 identity;
    identity.SetIdentity();
    for (u32 copy = 0; copy < copies; ++copy)
    {
        if (mTexCoordStream != nullptr)
        {
            memcpy(mTexCoordStream + 2 * v * copy, source.mTexCoordStream, 2 * v * sizeof(float));
        }
        if (mColourStream != nullptr)
        {
            memcpy(mColourStream + v * copy, source.mColourStream, v * sizeof(u32));
        }
        for (u32 i = 0; i < FACE_CORNERS * f; ++i)
        {
            // Each copy's indices move to its own block: with 100 source vertices, index 5 becomes
            // 205 in copy 2.
            mFaces[FACE_CORNERS * f * copy + i] = static_cast<u16>(source.mFaces[i] + v * copy);
        }
        memcpy(mFaceTextures + f * copy, source.mFaceTextures, f * sizeof(CVTexture*));
        // The identity matrix puts every copy at the source's own place until PlaceCopy is called
        // for it.
        PlaceCopy(source, copy, identity);
    }
    return true;
}

// Always transforms from the source's vertices, not from the copy's last placement, so errors do
// not build up over frames. Only the arrays change; UploadCopies has to follow before the move is
// seen.
void CVMesh::PlaceCopy(const CVMesh& source, u32 copy, const CVMatrix43& world)
{
    const u32 v = source.mVertexCount;
    VASSERT(v * (copy + 1) <= mVertexCount && "PlaceCopy");
    float* positions = mPositionStream + 3 * v * copy;
    for (u32 i = 0; i < v; ++i)
    {
        TransformPoint(world, source.mPositionStream + 3 * i, positions + 3 * i);
    }
    if (mNormalStream != nullptr)
    {
        float* normals = mNormalStream + 3 * v * copy;
        for (u32 i = 0; i < v; ++i)
        {
            TransformNormal(world, source.mNormalStream + 3 * i, normals + 3 * i);
        }
    }
}

void CVMesh::UploadCopies(const CVMesh& source, u32 copies)
{
    if (!RangesFit() || mGroupCount == 0)
    {
        Upload();
        return;
    }
    // Indices and groups do not change as copies move, so only a prefix of the vertices is sent.
    // The minimum guards against more copies than the mesh was made for.
    const u32 count = std::min(mVertexCount, source.mVertexCount * copies);
    u8* target = static_cast<u8*>(CVVertexRange::LockPart(mVertexRange, count));
    if (target == nullptr)
    {
        WriteVertices();
        return;
    }
    WriteVertices(target, count);
    CVVertexRange::UnlockPart(mVertexRange);
}

// Copies fill the face list in order, so a face limit selects the first ones: 3 copies of a
// 200-face source draw 600 faces.
void CVMesh::RenderCopies(const CVMatrix43& world, const CVMesh& source, u32 copies)
{
    RenderFaces(world, nullptr, source.mFaceCount * copies);
}
