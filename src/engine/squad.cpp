// CVSquad's life: the per-man arrays of Init, the sharing of Clone, the release of Free, a
// squad's own streams, and the shared parts a prototype builds from its mesh (LoadSkinnedMesh
// and Prepare): the bind-pose texture coordinates, the index copy and the replicated index
// range, the colour texture's name and the FX texture.
#include "engine/squad.h"

#include "engine/device.h"
#include "engine/frame.h"
#include "engine/granny_mesh.h"
#include "engine/index_buffer_store.h"
#include "engine/squad_draw.h"
#include "engine/squad_poses.h"
#include "engine/texture_cache.h"
#include "kernel/report.h"

#include <cstdlib>
#include <cstring>

u32 gRenderStats[eRenderStatCount] = {};
TSquadShadowHook gSquadShadowHook = nullptr;

namespace
{
// The texture cache's level for a texture asked for by the squad: its default level.
constexpr int DEFAULT_TEXTURE_LEVEL = -1;

template <typename T> T* AllocateArray(u32 count)
{
    // A squad of no men still gets its (empty) arrays, so that every array is a block.
    T* block = static_cast<T*>(malloc(sizeof(T) * (count != 0 ? count : 1)));
    if (block == nullptr)
    {
        FatalError("Out of memory for a squad of %u men", count);
    }
    return block;
}

template <typename T> void FreeArray(T*& block)
{
    free(block);
    block = nullptr;
}

void CreateOwnStream(IDirect3DVertexBuffer9** holder, u32 length)
{
    CVDevice* device = CVDevice::GetSystemDevice();
    const HRESULT result = device->mD3DDevice->CreateVertexBuffer(
        length, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, holder, nullptr);
    if (result == D3D_OK && *holder != nullptr)
    {
        CVDevice::RegisterVB(&device->mResetRegistry, holder);
    }
    else
    {
        *holder = nullptr;
    }
}
} // namespace

void CVSquad::Init(u32 men)
{
    VASSERT(men <= SQUAD_MAX_MEN && "a squad has at most 256 men");
    mVertexBuffer = nullptr;
    mShadowVertexBuffer = nullptr;
    mFrame = nullptr;
    mVariantFlags = 0;
    mShaderLevel = SQUAD_SHADER_FIXED;
    mNormalMap = nullptr;
    memset(mFxCallback, 0, sizeof(mFxCallback));
    memset(mAttachments, 0, sizeof(mAttachments));
    memset(mAttachmentTextures, 0, sizeof(mAttachmentTextures));
    memset(mAttachmentFrames, 0, sizeof(mAttachmentFrames));
    mGrannyData = nullptr;
    mSkinned = 0;
    mNumTriangles = 0;
    mNumVertices = 0;
    mTexture = nullptr;
    mIndices = nullptr;
    memset(mAnimFrames, 0, sizeof(mAnimFrames));
    memset(mAnimBaseFrame, 0, sizeof(mAnimBaseFrame));
    memset(mAnimIndex, 0, sizeof(mAnimIndex));
    mUVs = nullptr;
    mIndexRange = nullptr;
    mOwner = 1;
    mNumMen = men;

    mPositions = AllocateArray<float>(men * 3);
    mFrames = AllocateArray<u32>(men);
    mFacings = AllocateArray<float>(men);
    mStates = AllocateArray<s8>(men);
    for (u32*& requests : mFxRequests)
    {
        requests = AllocateArray<u32>(men);
        memset(requests, 0, sizeof(u32) * men);
    }
    mManFlags = AllocateArray<u32>(men);
    mBlends = AllocateArray<u32>(men);
    memset(mStates, 0, men);
    memset(mBlends, 0, sizeof(u32) * men);
    memset(mManFlags, 0, sizeof(u32) * men);
    memset(mFrames, 0, sizeof(u32) * men);
}

void CVSquad::Clone(CVSquad* destination) const
{
    destination->mVariantFlags = mVariantFlags;
    destination->mShaderLevel = mShaderLevel;
    destination->mNormalMap = mNormalMap;
    destination->mNormalMapped = mNormalMapped;
    destination->mFrame = mFrame;
    destination->mGrannyData = mGrannyData;
    destination->mSkinned = mSkinned;
    destination->mTexture = mTexture;
    destination->mFxTexture = mFxTexture;
    memcpy(destination->mAnimFrames, mAnimFrames, sizeof(mAnimFrames));
    memcpy(destination->mAnimBaseFrame, mAnimBaseFrame, sizeof(mAnimBaseFrame));
    memcpy(destination->mAnimIndex, mAnimIndex, sizeof(mAnimIndex));
    destination->mUVs = mUVs;
    destination->mNumTriangles = mNumTriangles;
    destination->mNumVertices = mNumVertices;
    destination->mIndexRange = mIndexRange;
    destination->mIndices = mIndices;
    memcpy(destination->mAttachmentTables, mAttachmentTables, sizeof(mAttachmentTables));
    destination->mOwner = 0;
    if (mVertexBuffer != nullptr)
    {
        destination->CreateVertexBuffers();
    }
}

void CVSquad::Free()
{
    if (mOwner)
    {
        if (mFrame != nullptr)
        {
            mFrame->FreeMeshes();
            delete mFrame;
            mFrame = nullptr;
        }
        if (mIndexRange != nullptr)
        {
            CVDevice::GetSystemDevice()->FreeIB(mIndexRange);
            mIndexRange = nullptr;
        }
        FreeArray(mIndices);
        FreeArray(mUVs);
        if (mGrannyData != nullptr && mGrannyData->mOwnsTables)
        {
            // One entry per animation, and the rest pose's of a mesh without animations.
            const GrannyMesh* mesh = mGrannyData->mMesh;
            const u32 animations = mesh != nullptr ? mesh->mAnimationCount : 0;
            const u32 entries = animations != 0 ? animations : 1;
            for (CVMatrix43**& table : mAttachmentTables)
            {
                for (u32 a = 0; table != nullptr && a < entries; ++a)
                {
                    free(table[a]);
                }
                FreeArray(table);
            }
        }
        if (mGrannyData != nullptr)
        {
            // Poses kept for the pass name the mesh by its address, which a new one may take.
            gSquadPoses.Clear();
            delete mGrannyData->mMesh;
            delete mGrannyData;
            mGrannyData = nullptr;
        }
    }
    FreeArray(mPositions);
    FreeArray(mFrames);
    FreeArray(mFacings);
    FreeArray(mManFlags);
    for (u32*& requests : mFxRequests)
    {
        FreeArray(requests);
    }
    FreeArray(mStates);
    FreeArray(mBlends);
    // The registry's records go with the buffers, so that a reset does not make them again.
    for (IDirect3DVertexBuffer9** holder : {&mVertexBuffer, &mShadowVertexBuffer})
    {
        if (*holder != nullptr)
        {
            CVDevice::GetSystemDevice()->ReleaseVB(holder);
        }
    }
}

void CVSquad::CreateVertexBuffers()
{
    CreateOwnStream(&mVertexBuffer, mNumMen * mNumVertices * SQUAD_STREAM_A_STRIDE);
    CreateOwnStream(&mShadowVertexBuffer, mNumMen * mNumVertices * SQUAD_STREAM_B_STRIDE);
}

bool CVSquad::LoadSkinnedMesh(const char* fileName)
{
    mSkinned = 1;
    TSquadGrannyData* holder = new TSquadGrannyData{nullptr, 1};
    GrannyMesh* mesh = new GrannyMesh(fileName, true, true, true);
    holder->mMesh = mesh;
    mesh->mFlags = GRANNY_FLAG_NOFOG;
    mGrannyData = holder;
    mNormalMapped = mesh->mNormalMapped;
    return true;
}

void CVSquad::Prepare()
{
    VASSERT(mGrannyData);
    GrannyMesh* mesh = mGrannyData->mMesh;
    mNumVertices = mesh->mDrawVertexCount;
    mNumTriangles = mesh->mDrawIndexCount / 3;
    // A batch holds whole men only: a mesh of no vertices or of more than a batch would give no
    // batch size (or divide by zero), so such a unit mesh is refused here.
    if (mNumVertices == 0 || mNumVertices > SQUAD_VOXTAR_BUFFER_VERTICES)
    {
        FatalError("Unit mesh %s has %u drawable vertices; a unit mesh must have from 1 to %u",
                   mesh->mFileName, mNumVertices, SQUAD_VOXTAR_BUFFER_VERTICES);
    }

    const u32 floats = mesh->mVertexDwords;
    float* pose = static_cast<float*>(malloc(sizeof(float) * mNumVertices * floats));
    mesh->DeformToBuffer(0.0f, pose, 0, 0.0f, 0.0f, 0);
    mUVs = static_cast<float*>(malloc(sizeof(float) * 2 * mNumVertices));
    for (u32 v = 0; v < mNumVertices; ++v)
    {
        mUVs[v * 2] = pose[v * floats + floats - 2];
        mUVs[v * 2 + 1] = pose[v * floats + floats - 1];
    }
    free(pose);

    const u32 indexCount = mNumTriangles * 3;
    mIndices = static_cast<u16*>(malloc(sizeof(u16) * (indexCount != 0 ? indexCount : 1)));
    memcpy(mIndices, mesh->GetIndices16(), sizeof(u16) * indexCount);

    const u32 copies = SQUAD_VOXTAR_BUFFER_VERTICES / mNumVertices;
    mIndexRange = CVDevice::GetSystemDevice()->AllocIB(INDEX_FLAG_16BIT, indexCount * copies);
    VASSERT(mIndexRange);
    mIndexRange->Lock();
    for (u32 k = 0; k < copies; ++k)
    {
        for (u32 j = 0; j < indexCount; ++j)
        {
            mIndexRange->SetIndex(k * indexCount + j, mIndices[j] + k * mNumVertices);
        }
    }
    mIndexRange->Unlock();

    mTexture = mesh->GetFirstTexture();
    const TTexCacheEntry* entry = FindTextureCacheEntry(mTexture);
    if (entry == nullptr)
    {
        FatalError("Failed to name voxtar texture.");
    }
    if (strlen(entry->name) >= SQUAD_VOXTAR_MAX_TEXTURE_NAME)
    {
        FatalError("Squad Texture name %s is too long, must be less than %d characters",
                   entry->name, static_cast<int>(SQUAD_VOXTAR_MAX_TEXTURE_NAME));
    }
    strcpy(mTextureName, entry->name);
    const std::string fxName =
        squad_draw::TextureBeside(mTextureName, squad_draw::FX_TEXTURE_SUFFIX);
    mFxTexture = GetTexture(fxName.c_str(), 0, DEFAULT_TEXTURE_LEVEL, false);
}
