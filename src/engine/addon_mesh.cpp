// Loading a weapon or shield model: its bind-pose vertices, the 48 tagged copies and replicated
// indices of the effect's draws, its FX points and its FX and normal maps.
#include "engine/addon_mesh.h"

#include "engine/device.h"
#include "engine/granny_mesh.h"
#include "engine/index_buffer_store.h"
#include "engine/squad_draw.h"
#include "engine/squad_effect.h"
#include "engine/texture_cache.h"
#include "kernel/report.h"

#include <cstdlib>
#include <cstring>

namespace
{
// The format adds up to nine floats, 3 + 3 + 3, the size of an eight-float vertex with its copy
// number. By position the copy number lies in the fourth float, where the format has the normal.
constexpr DWORD ADDON_BUFFER_FVF =
    D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0);
// The copy number follows the position.
constexpr u32 POSITION_FLOATS = 3;
// 16-bit indices reach this many vertices.
constexpr u32 SHORT_INDEX_VERTICES = 65536;
constexpr s32 NO_FX_POINT = -1;
constexpr int DEFAULT_TEXTURE_LEVEL = -1;

// What the draws made of the bind pose belongs to the vertices loaded with it.
void ForgetDrawnForms(TAddonMesh* addon)
{
    addon->mPlanes = squad_cull::CPosePlanes();
    addon->mLaidOut.clear();
    addon->mPlanesBuilt = 0;
}

// Each vertex grows by one float, the copy number, put in after the position. Copies lie one after
// another, as ReplicateIndices expects: with 100 vertices of 8 floats, vertex 5 of copy 2 starts
// at float (2 * 100 + 5) * 9 = 1845.
void WriteCopies(TAddonMesh* addon, u32 vertices, u32 floats)
{
    IDirect3DVertexBuffer9* buffer = addon->mVertexBuffer;
    void* data = nullptr;
    HRESULT result = buffer->Lock(0, 0, &data, 0);
    if (result != D3D_OK)
    {
        DebugPrint("FAILED LOCK....");
        result = buffer->Lock(0, 0, &data, 0);
    }
    if (result != D3D_OK || data == nullptr)
    {
        return; // nothing is drawn of a buffer that could not be filled
    }
    float* out = static_cast<float*>(data);
    for (u32 c = 0; c < addon->mCopies; ++c)
    {
        const float* in = addon->mVertices;
        for (u32 v = 0; v < vertices; ++v, in += floats)
        {
            memcpy(out, in, sizeof(float) * POSITION_FLOATS);
            out[POSITION_FLOATS] = static_cast<float>(c);
            memcpy(out + POSITION_FLOATS + 1, in + POSITION_FLOATS,
                   sizeof(float) * (floats - POSITION_FLOATS));
            out += floats + 1;
        }
    }
    buffer->Unlock();
}

// The FX point a mesh name marks: the number after its first "!", or after a leading "#"; none
// for other names.
s32 FxPointIndex(const char* name)
{
    // A "!" anywhere wins over a leading "#": "arm!3" gives 3 and "#5" gives 5. A marker with no
    // number after it gives 0, because atoi does.
    const char* bang = strchr(name, '!');
    if (bang != nullptr)
    {
        return atoi(bang + 1);
    }
    return name[0] == '#' ? atoi(name + 1) : NO_FX_POINT;
}

void FindFxPoints(TAddonMesh* addon)
{
    GrannyMesh* mesh = addon->mMesh;
    for (u32 m = 0; m < mesh->mModelCount; ++m)
    {
        TGrannyModelRec& model = mesh->mModels[m];
        for (u32 j = 0; j < model.numMeshes; ++j)
        {
            TGrannyMeshRec* record = &model.meshes[j];
            const char* name = record->grannyMesh->Name;
            const s32 index = FxPointIndex(name);
            if (index == NO_FX_POINT)
            {
                continue;
            }
            float position[3];
            mesh->GetMeshPosition(record, 0.0f, position);
            // Only points 0 to 7 have a place; a negative number would reach before the table.
            if (index < 0)
            {
                LogWarning("Object %s is an FX point with a negative index", name);
                continue;
            }
            if (index >= static_cast<s32>(SQUAD_FX_POINTS))
            {
                LogWarning("Object %s is an FX point with too high an index", name);
                continue;
            }
            memcpy(addon->mFxPoints[index], position, sizeof(position));
            // The mask tells which entries of mFxPoints this model filled: points 0 and 3 give 1 +
            // 8 = 9. Entries without a bit are not written here, so the mask must be tested before
            // reading one. If two meshes name the same point, the later one wins.
            addon->mFxPointMask |= 1u << index;
        }
    }
}

// Both maps are looked up by name beside the model's first texture, each with its own suffix, and
// the normal map only for a mesh flagged as normal mapped.
void FindTextures(TAddonMesh* addon)
{
    addon->mNormalMap = nullptr;
    const TTexCacheEntry* entry = FindTextureCacheEntry(addon->mMesh->GetFirstTexture());
    if (entry == nullptr)
    {
        return;
    }
    addon->mFxTexture =
        GetTexture(squad_draw::TextureBeside(entry->name, squad_draw::FX_TEXTURE_SUFFIX).c_str(), 0,
                   DEFAULT_TEXTURE_LEVEL, false);
    if (addon->mMesh->mNormalMapped)
    {
        addon->mNormalMap = GetTexture(
            squad_draw::TextureBeside(entry->name, squad_draw::NORMAL_MAP_SUFFIX).c_str(), 0,
            DEFAULT_TEXTURE_LEVEL, false);
    }
}

void ReplicateIndices(TAddonMesh* addon, u32 vertices)
{
    GrannyMesh* mesh = addon->mMesh;
    const u32 indexCount = AddonTriangleCount(addon) * 3;
    // Copies past the reach of 16-bit indices need a 32-bit store.
    const u32 width =
        vertices * addon->mCopies <= SHORT_INDEX_VERTICES ? INDEX_FLAG_16BIT : INDEX_FLAG_32BIT;
    // Sized by SQUAD_ADDON_COPIES while the loop below runs to mCopies, so the two must agree, as
    // LoadAddonMesh sets them.
    addon->mIndexRange =
        CVDevice::GetSystemDevice()->AllocIB(width, indexCount * SQUAD_ADDON_COPIES);
    VASSERT(addon->mIndexRange);
    const u16* indices = mesh->GetIndices16();
    addon->mIndexRange->Lock();
    for (u32 c = 0; c < addon->mCopies; ++c)
    {
        for (u32 j = 0; j < indexCount; ++j)
        {
            // Shifts each index to the vertices of its own copy: with 100 vertices, index 7
            // becomes 207 in copy 2. The indices of the first n copies form one unbroken run.
            addon->mIndexRange->SetIndex(c * indexCount + j, indices[j] + c * vertices);
        }
    }
    addon->mIndexRange->Unlock();
}
} // namespace

u32 AddonVertexCount(const TAddonMesh* addon)
{
    return addon->mMesh->mDrawVertexCount;
}

u32 AddonTriangleCount(const TAddonMesh* addon)
{
    return addon->mMesh->mDrawIndexCount / 3;
}

// Expects a record that holds no loaded model, since the pointers are overwritten without being
// released; FreeAddonMesh comes first when one is reused. The mask is zeroed here because
// FindFxPoints only adds bits.
TAddonMesh* LoadAddonMesh(TAddonMesh* addon, const char* fileName, bool bloodHalves)
{
    addon->mFxPointMask = 0;
    ForgetDrawnForms(addon);
    addon->mVariants = 0;
    addon->mBloodHalves = 0;
    addon->mMesh = new GrannyMesh(fileName, false, false, true);
    const u32 floats = addon->mMesh->mVertexDwords;
    const u32 vertices = AddonVertexCount(addon);
    // The fixed-function renderer writes a man's copy into one batch of the squad streams.
    if (vertices == 0 || vertices > ADDON_MAX_VERTICES)
    {
        FatalError("Addon mesh %s has %u drawable vertices; an addon mesh must have from 1 to %u",
                   addon->mMesh->mFileName, vertices, ADDON_MAX_VERTICES);
    }

    addon->mVertices = static_cast<float*>(malloc(sizeof(float) * vertices * floats));
    addon->mMesh->DeformToBuffer(0.0f, addon->mVertices, 0, 0.0f, 0.0f, 0);
    addon->mBloodHalves = bloodHalves ? 1 : 0;
    if (bloodHalves)
    {
        for (u32 v = 0; v < vertices; ++v)
        {
            // Halves the second-last float of each vertex, so a value from 0 to 1 ends up from 0
            // to 0.5. It must happen before WriteCopies, which spreads mVertices over all the
            // copies.
            addon->mVertices[v * floats + floats - 2] *= 0.5f;
        }
    }

    // Set before WriteCopies and ReplicateIndices, which both loop up to it.
    addon->mCopies = SQUAD_ADDON_COPIES;
    addon->mVertexBuffer = nullptr;
    IDirect3DDevice9* d3d = CVDevice::GetSystemDevice()->mD3DDevice;
    // The size is in bytes: 100 vertices of 8 floats take 9 * 100 * 4 * 48 = 172800. Direct3D
    // restores managed buffers after a device reset, so the copies need not be written again. If
    // creation fails the pointer stays null and the rest of the model is still loaded.
    d3d->CreateVertexBuffer((floats + 1) * vertices * 4 * SQUAD_ADDON_COPIES, D3DUSAGE_WRITEONLY,
                            ADDON_BUFFER_FVF, D3DPOOL_MANAGED, &addon->mVertexBuffer, nullptr);
    if (addon->mVertexBuffer != nullptr)
    {
        WriteCopies(addon, vertices, floats);
    }
    FindFxPoints(addon);
    FindTextures(addon);
    ReplicateIndices(addon, vertices);
    return addon;
}

// Each pointer is nulled once released, so a second call finds nothing left to free, and the
// record can be loaded again.
void FreeAddonMesh(TAddonMesh* addon)
{
    if (addon->mIndexRange != nullptr)
    {
        CVDevice::GetSystemDevice()->FreeIB(addon->mIndexRange);
        addon->mIndexRange = nullptr;
    }
    if (addon->mVertexBuffer != nullptr)
    {
        addon->mVertexBuffer->Release();
        addon->mVertexBuffer = nullptr;
    }
    free(addon->mVertices);
    addon->mVertices = nullptr;
    ForgetDrawnForms(addon);
    delete addon->mMesh;
    addon->mMesh = nullptr;
}
