// GrannyMesh construction and destruction: reading the file, choosing the vertex layout,
// converting a normal-mapped file for a device without shaders, the model and mesh records
// with their index ranges, vertex copies and morph curves, and the two vertex buffers.
#include "engine/granny_mesh.h"

#include "engine/device.h"
#include "engine/granny_init.h"
#include "engine/index_buffer_store.h"
#include "kernel/report.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win32/crt.h"

// Builds drawable records from a Granny file in an order that matters, since later steps use what
// earlier ones gathered. ChooseLayout fixes one vertex size for the whole file, the record loaders
// copy vertices in that layout and add up the counts, and CreateVertexBuffers sizes the two shared
// buffers from those sums. Records keep pointers into the file, so it stays loaded until the
// destructor has freed them.
float gAnimationLODError = 0.0f;

namespace
{
constexpr const char* MORPH_ANNOTATION_NAME = "VertexMorphCurvePosition";
constexpr u32 GRANNY_DYNAMIC_USAGE = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;
constexpr u32 GRANNY_STATIC_USAGE = D3DUSAGE_WRITEONLY;
// Direct3D reads an offset and size of zero in Lock as the entire buffer.
constexpr u32 WHOLE_BUFFER = 0;
constexpr u32 PACKED_ALPHA = 0xFF000000u;

#define GRANNY_REAL32_MEMBER(name, width)                                                          \
    {                                                                                              \
        GrannyReal32Member, name, nullptr, width,                                                  \
        {                                                                                          \
            0, 0, 0                                                                                \
        }                                                                                          \
    }

// The engine's own vertex type of the vertex-lit copy: 32 bytes before packing.
granny_data_type_definition gVertexLitCopyType[] = {
    GRANNY_REAL32_MEMBER("Position", 3),
    GRANNY_REAL32_MEMBER("DiffuseColor0", 3),
    GRANNY_REAL32_MEMBER("TextureCoordinates0", 2),
    {GrannyEndMember, nullptr, nullptr, 0, {0, 0, 0}},
};

// Entries of the conversion type written over a mesh's vertex type (members and end marker).
constexpr u32 GENERIC_TYPE_ENTRIES = 6;

// Hidden meshes still get a record, a binding and their morph curves, but no index range and no
// vertex copy, so they add nothing to the draw counts.
bool IsHidden(const granny_mesh* mesh)
{
    return mesh->Name != nullptr && mesh->Name[0] == '#';
}

u32 ColourByte(float component)
{
    // Colours lie in 0 to 1; values outside are clamped rather than wrapped into other channels.
    return static_cast<u32>(std::clamp(component, 0.0f, 1.0f) * 255.0f);
}

// Packs 32-byte vertex-lit vertices in place into 24 bytes: position, A8R8G8B8, uv.
void PackVertexLit(float* vertices, u32 count)
{
    // Must run upwards: vertex v is read from byte 32v and written at byte 24v, so a write never
    // reaches a vertex not yet read. Vertex 1 is read from bytes 32 to 63 and written to 24 to 47.
    for (u32 v = 0; v < count; ++v)
    {
        const float* in =
            vertices + v * (GRANNY_VERTEX_LIT_DWORDS + GRANNY_VERTEX_LIT_COPY_EXTRA_DWORDS);
        float* out = vertices + v * GRANNY_VERTEX_LIT_DWORDS;
        // Copied out before any write, because a vertex's output overlaps its own input; for
        // vertex 0 both start at the same byte.
        const float position[3] = {in[0], in[1], in[2]};
        // Red goes to the high colour byte: (1, 0.5, 0) packs to 0xFFFF7F00.
        const u32 colour =
            PACKED_ALPHA | (ColourByte(in[3]) << 16) | (ColourByte(in[4]) << 8) | ColourByte(in[5]);
        const float uv[2] = {in[6], in[7]};
        memcpy(out, position, sizeof(position));
        memcpy(out + 3, &colour, sizeof(colour));
        memcpy(out + 4, uv, sizeof(uv));
    }
}

// May be null; the callers here test for that and then skip device work or release objects
// directly.
CVDevice* Device()
{
    return CVDevice::GetSystemDevice();
}
} // namespace

GrannyMesh::GrannyMesh(const char* fileName, bool noBuffers, bool flagB, bool flagC)
{
    const size_t length = strlen(fileName);
    // Keeps the tail of a long path, where the file's own name is. With a 128-byte buffer, a path
    // of 200 characters is kept from character 73 on, leaving room for the terminator.
    const char* kept =
        length > sizeof(mFileName) - 1 ? fileName + length - (sizeof(mFileName) - 1) : fileName;
    strcpy(mFileName, kept);
    // Set before Load, so that messages the runtime logs while reading this file carry its name.
    strcpy(gCurrentGrannyFile, kept);
    mNoBuffers = noBuffers;
    mFlagB = flagB;
    mFlagC = flagC;
    Load(fileName);
}

void GrannyMesh::Load(const char* fileName)
{
    mFile = GrannyReadEntireFile(fileName);
    if (mFile == nullptr)
    {
        FatalError("Unable to load file \"%s\"", fileName);
    }
    mFileInfo = GrannyGetFileInfo(mFile);
    mAnimationCount = static_cast<u32>(mFileInfo->AnimationCount);
    mAnimations = mFileInfo->Animations;
    mModelCount = static_cast<u32>(mFileInfo->ModelCount);
    // Comes before any record is made, because the size and format of each vertex copy depend on
    // the flags it sets.
    ChooseLayout();
    if (mNormalMapped && Device() != nullptr && Device()->mNoShaders)
    {
        // Rewrites vertices and types inside the loaded file, so it has to precede the bindings,
        // deformers and copies that are made from them.
        ConvertForNoShaders();
    }
    mTextureCount = static_cast<u32>(mFileInfo->TextureCount);
    // At least one element, so the pointer is valid even for a file without textures; the trailing
    // parentheses zero the records.
    mTextures = new TGrannyTextureRec[mTextureCount > 0 ? mTextureCount : 1]();
    for (u32 i = 0; i < mTextureCount; ++i)
    {
        // Textures come before models, since each mesh record looks up its materials among them.
        LoadTextureRecord(&mTextures[i], mFileInfo->Textures[i]);
    }
    mModels = new TGrannyModelRec[mModelCount > 0 ? mModelCount : 1]();
    for (u32 i = 0; i < mModelCount; ++i)
    {
        LoadModelRecord(&mModels[i], mFileInfo->Models[i]);
        PlayAnimation(&mModels[i], 0, true);
    }
    // One local pose serves all models of the file, so it is made after the loop has found the
    // largest bone count.
    mLocalPose = GrannyNewLocalPose(static_cast<granny_int32x>(mMaxBones));
    if (mVertexAnimMax != 0)
    {
        // Twelve bytes, three floats, for each position curve. The meshes share this buffer, so it
        // is sized by the largest curve count of any one mesh, not by the sum: 500 curves need
        // 6000 bytes.
        mVertexAnimBuffer = static_cast<float*>(malloc(static_cast<size_t>(mVertexAnimMax) * 12));
    }
    // Texture pixels in the file are gone from here on; LoadTextureRecord must have taken what it
    // needs.
    GrannyFreeFileSection(mFile, GrannyStandardTextureSection);
    if (!mNoBuffers)
    {
        // Last, because the totals of static and dynamic vertices are complete only once all mesh
        // records exist.
        CreateVertexBuffers();
    }
}

// The flags build up over all models and are not reset between them, so one mesh with tangents
// makes the whole file normal-mapped, and a clash between two different models is caught as well
// as one inside a single model.
void GrannyMesh::ChooseLayout()
{
    for (u32 i = 0; i < mModelCount; ++i)
    {
        const granny_model* model = mFileInfo->Models[i];
        for (granny_int32 j = 0; j < model->MeshBindingCount; ++j)
        {
            const granny_mesh* mesh = model->MeshBindings[j].Mesh;
            if (mesh->PrimaryVertexData == nullptr)
            {
                continue; // reported when its record is made
            }
            const granny_data_type_definition* type = GrannyGetMeshVertexType(mesh);
            // Both vectors are required; a mesh with just one of them does not count as
            // normal-mapped here.
            if (GrannyGetVertexComponentIndex("Tangent", type) != -1 &&
                GrannyGetVertexComponentIndex("Binormal", type) != -1)
            {
                mNormalMapped = true;
            }
            if (GrannyGetVertexComponentIndex("DiffuseColor0", type) != -1)
            {
                mVertexLit = true;
            }
        }
        if (mNormalMapped && mVertexLit)
        {
            FatalError("Cannot have a vertex lit AND normal mapped mesh.  Makes no sense.  File %s",
                       mFileName);
        }
        // Set again for each model, but from flags that only ever turn on, so the value after the
        // last model holds for the file.
        mVertexDwords = GRANNY_PLAIN_DWORDS;
        if (mNormalMapped)
        {
            mVertexDwords = GRANNY_NORMAL_MAPPED_DWORDS;
        }
        if (mVertexLit)
        {
            mVertexDwords = GRANNY_VERTEX_LIT_DWORDS;
        }
    }
    // The loop above did not run, so the size would otherwise stay unset by this method.
    if (mModelCount == 0)
    {
        mVertexDwords = GRANNY_PLAIN_DWORDS;
    }
}

// Works in two passes: first the vertex data of all meshes, then their type definitions. If two
// meshes share one definition, rewriting it during the first pass would make the second mesh's old
// data be read in the new layout.
void GrannyMesh::ConvertForNoShaders()
{
    for (granny_int32 i = 0; i < mFileInfo->MeshCount; ++i)
    {
        granny_mesh* mesh = mFileInfo->Meshes[i];
        if (mesh->PrimaryVertexData == nullptr)
        {
            continue;
        }
        granny_int32x size = 0;
        for (const granny_data_type_definition* m = GrannyGetMeshVertexType(mesh);
             m->Type != GrannyEndMember; ++m)
        {
            // Adds up the bytes of one source vertex, member by member.
            size += GrannyGetMemberArrayWidth(m) * GrannyGetMemberUnitSize(m);
        }
        // The converted vertices are written back over the originals, so a smaller source vertex
        // would make the copy run past the end of the mesh's data.
        if (size < static_cast<granny_int32x>(GRANNY_GENERIC_VERTEX_BYTES))
        {
            FatalError("Mesh has too little vertex space for a generic vertex.\nFile: %s\n\nAll "
                       "meshes need to have texture coords and normals (at least) or a vertex "
                       "which is at least that large in size.",
                       gCurrentGrannyFile);
        }
        const size_t count = static_cast<size_t>(GrannyGetMeshVertexCount(mesh));
        // Converted aside first, because source and result differ in layout and share the same
        // memory. The extra byte keeps the buffer non-empty for a mesh without vertices.
        std::vector<u8> scratch(count * GRANNY_CONVERSION_SCRATCH_BYTES + 1);
        GrannyCopyMeshVertices(mesh, GrannyPWNT3432VertexType, scratch.data());
        memcpy(GrannyGetMeshVertices(mesh), scratch.data(), count * GRANNY_GENERIC_VERTEX_BYTES);
    }
    for (granny_int32 i = 0; i < mFileInfo->MeshCount; ++i)
    {
        granny_mesh* mesh = mFileInfo->Meshes[i];
        if (mesh->PrimaryVertexData != nullptr)
        {
            // Overwrites the definition itself, so later queries for this mesh's type, such as
            // those for its deformer, describe the converted data.
            memcpy(GrannyGetMeshVertexType(mesh), GrannyPWNT3432VertexType,
                   GENERIC_TYPE_ENTRIES * sizeof(granny_data_type_definition));
        }
    }
    mVertexDwords = GRANNY_PLAIN_DWORDS;
    // From now on the file counts as plain, which makes LoadDrawableVertices copy position, normal
    // and uv only.
    mNormalMapped = false;
}

void GrannyMesh::LoadModelRecord(TGrannyModelRec* record, granny_model* model)
{
    const u32 bones = static_cast<u32>(model->Skeleton->BoneCount);
    mMaxBones = std::max(mMaxBones, bones);
    // Made before the meshes, whose bindings take their skeleton from this instance.
    record->instance = GrannyInstantiateModel(model);
    record->control = nullptr;
    record->blendControl = nullptr;
    record->controlSlots = nullptr;
    // No animation is playing yet; zero would be a valid index.
    record->animation = -1;
    record->worldPose = GrannyNewWorldPose(static_cast<granny_int32x>(bones));
    GrannyBuildCompositeTransform4x4(&model->InitialPlacement, record->placement);
    record->numMeshes = static_cast<u32>(model->MeshBindingCount);
    record->meshes = new TGrannyMeshRec[record->numMeshes > 0 ? record->numMeshes : 1]();
    for (u32 i = 0; i < record->numMeshes; ++i)
    {
        LoadMeshRecord(record, &record->meshes[i], model->MeshBindings[i].Mesh);
    }
}

// The steps depend on each other: the binding needs the model's instance, and the choice of buffer
// in LoadDrawableVertices needs the curve count that LoadMorphCurves stores.
void GrannyMesh::LoadMeshRecord(TGrannyModelRec* model, TGrannyMeshRec* mesh, granny_mesh* source)
{
    if (source->PrimaryVertexData == nullptr)
    {
        FatalError("Cannot find any vertex data in mesh %s in file %s", source->Name, mFileName);
    }
    *mesh = TGrannyMeshRec{};
    mesh->renderGroup = GRANNY_RENDER_GROUP_DEFAULT;
    mesh->grannyMesh = source;
    const bool drawable = !IsHidden(source);
    const granny_skeleton* skeleton = GrannyGetSourceSkeleton(model->instance);
    // The same skeleton is given as source and target, since the mesh is posed by the model it
    // came with.
    mesh->binding = GrannyNewMeshBinding(source, skeleton, skeleton);
    if (drawable)
    {
        mesh->numIndices = static_cast<u32>(GrannyGetMeshIndexCount(source));
        mDrawIndexCount += mesh->numIndices;
        // Without buffers the indices are still counted, but no range is allocated.
        if (mesh->numIndices != 0 && !mNoBuffers)
        {
            LoadIndexRange(mesh);
        }
    }
    LoadMorphCurves(mesh);
    if (drawable)
    {
        LoadDrawableVertices(mesh);
    }
    mesh->numMaterials = static_cast<u32>(source->MaterialBindingCount);
    // One entry more than needed, so a mesh without materials does not ask for zero bytes.
    mesh->materialTextures = static_cast<u32*>(malloc((mesh->numMaterials + 1) * sizeof(u32)));
    for (u32 i = 0; i < mesh->numMaterials; ++i)
    {
        mesh->materialTextures[i] = FindTextureRecord(source->MaterialBindings[i].Material);
    }
}

void GrannyMesh::LoadIndexRange(TGrannyMeshRec* mesh)
{
    std::vector<u16> indices(mesh->numIndices);
    // Two bytes an index, matching the 16-bit elements of the vector.
    GrannyCopyMeshIndices(mesh->grannyMesh, 2, indices.data());
    mesh->indexRange = Device() != nullptr ? Device()->AllocIB(0, mesh->numIndices) : nullptr;
    if (mesh->indexRange == nullptr)
    {
        return; // drawn without this mesh
    }
    CVIndexRange::Lock(mesh->indexRange);
    // Exchanges the second and third corners, which reverses the winding: (0, 1, 2) is stored as
    // (0, 2, 1). The bound leaves out an incomplete triangle at the end.
    for (u32 i = 0; i + 2 < mesh->numIndices; i += 3)
    {
        CVIndexRange::SetIndex(mesh->indexRange, i, indices[i]);
        CVIndexRange::SetIndex(mesh->indexRange, i + 1, indices[i + 2]);
        CVIndexRange::SetIndex(mesh->indexRange, i + 2, indices[i + 1]);
    }
    CVIndexRange::Unlock(mesh->indexRange);
}

// Stores pointers into the file's data, not copies, so the curves are valid only while the file is
// loaded. If several sets carry the name, the last one wins.
void GrannyMesh::LoadMorphCurves(TGrannyMeshRec* mesh)
{
    granny_vertex_data* data = mesh->grannyMesh->PrimaryVertexData;
    for (granny_int32 i = 0; i < data->VertexAnnotationSetCount; ++i)
    {
        const granny_vertex_annotation_set& AnnotationSet = data->VertexAnnotationSets[i];
        if (AnnotationSet.Name == nullptr ||
            _stricmp(AnnotationSet.Name, MORPH_ANNOTATION_NAME) != 0)
        {
            continue;
        }
        // The log shows each condition's source text, spacing included; tools match it.
        // clang-format off
        VASSERT(GrannyDataTypesAreEqual ( AnnotationSet.VertexAnnotationType, GrannyCurve2Type ));
        // The index array is read as one curve number for each vertex, so it must exist and be as
        // long as the vertex array; several vertices may then share a curve.
        VASSERT(AnnotationSet.VertexAnnotationIndexCount > 0);
        VASSERT(AnnotationSet.IndicesMapFromVertexToAnnotation);
        VASSERT(AnnotationSet.VertexAnnotationIndexCount == mesh->grannyMesh->PrimaryVertexData->VertexCount);
        // clang-format on
        mesh->curveOfVertex = AnnotationSet.VertexAnnotationIndices;
        mesh->positionCurves = reinterpret_cast<granny_curve2*>(AnnotationSet.VertexAnnotations);
        mesh->numPositionCurves = static_cast<u32>(AnnotationSet.VertexAnnotationCount);
        // Sizes the buffer that Load allocates once for all meshes.
        mVertexAnimMax = std::max(mVertexAnimMax, AnnotationSet.VertexAnnotationCount);
    }
}

void GrannyMesh::LoadDrawableVertices(TGrannyMeshRec* mesh)
{
    granny_mesh* source = mesh->grannyMesh;
    mesh->numVertices = static_cast<u32>(GrannyGetMeshVertexCount(source));
    mDrawVertexCount += mesh->numVertices;
    const granny_data_type_definition* type = GrannyGetMeshVertexType(source);
    const granny_int32x tangents = GrannyGetVertexComponentIndex("Tangent", type);
    const granny_int32x binormal = GrannyGetVertexComponentIndex("Binormal", type);
    // A mesh that is not rigid is deformed on the CPU, so it needs a deformer and a place in the
    // dynamic buffer.
    if (!GrannyMeshIsRigid(source))
    {
        mesh->bufferKind = GRANNY_BUFFER_DYNAMIC;
        // The log shows each condition's source text, spacing included; tools match it.
        // clang-format off
        if (tangents != -1)
        {
            VASSERT(binormal != -1 && "Mesh must include binormal data...");
        }
        if (binormal != -1)
        {
            VASSERT(tangents != -1 && "Mesh must include tangent data...");
        }
        // clang-format on
        const bool withTangents = tangents != -1 && binormal != -1;
        // The output format follows this mesh's own type, not the file's flags: with tangents 3 +
        // 3 + 3 + 3 + 2 = 14 floats, without them 3 + 3 + 2 = 8.
        mesh->deformer = GrannyNewMeshDeformer(
            type, withTangents ? GrannyPNGBT33332VertexType : GrannyPNT332VertexType,
            withTangents ? GrannyDeformPositionNormalTangentBinormal : GrannyDeformPositionNormal,
            GrannyDontAllowUncopiedTail);
        // Kept for each mesh because it can differ from mVertexDwords, as for a skinned mesh
        // without tangents in a normal-mapped file.
        mesh->deformDwords = withTangents ? GRANNY_NORMAL_MAPPED_DWORDS : GRANNY_PLAIN_DWORDS;
        if (mesh->deformer == nullptr)
        {
            FatalError("Error in file: %s\n\nGranny didn't find a matching deformer for the vertex "
                       "format used by mesh \"%s\".  This mesh won't be rendered properly.",
                       mFileName, source->Name);
        }
    }
    else
    {
        // Morph curves move the vertices of even a rigid mesh, so such a mesh cannot live in the
        // static buffer.
        mesh->bufferKind =
            mesh->numPositionCurves != 0 ? GRANNY_BUFFER_DYNAMIC : GRANNY_BUFFER_STATIC;
    }
    (mesh->bufferKind == GRANNY_BUFFER_DYNAMIC ? mDynamicVertexCount : mStaticVertexCount) +=
        mesh->numVertices;
    // The vertex-lit copy arrives with three colour floats and shrinks when packed, so it needs
    // the larger size at first: 100 vertices take 3200 bytes before packing and 2400 after.
    const u32 dwords = mVertexDwords + (mVertexLit ? GRANNY_VERTEX_LIT_COPY_EXTRA_DWORDS : 0);
    mesh->vertices = malloc(static_cast<size_t>(mesh->numVertices) * dwords * 4 + 4);
    // Chosen by the file's flags rather than the mesh's type, so the copies all have the stride
    // that the shared buffers use.
    if (mNormalMapped)
    {
        GrannyCopyMeshVertices(source, GrannyPNGBT33332VertexType, mesh->vertices);
    }
    else if (mVertexLit)
    {
        GrannyCopyMeshVertices(source, gVertexLitCopyType, mesh->vertices);
        PackVertexLit(static_cast<float*>(mesh->vertices), mesh->numVertices);
    }
    else
    {
        GrannyCopyMeshVertices(source, GrannyPNT332VertexType, mesh->vertices);
    }
}

// Releases what exists first, so it can be called again. Without a device it leaves both buffers
// null and the copies in memory untouched.
void GrannyMesh::CreateVertexBuffers()
{
    ReleaseVertexBuffers();
    CVDevice* device = Device();
    if (device == nullptr)
    {
        return;
    }
    const u32 stride = mVertexDwords * 4;
    // Dynamic buffers must be in the default pool, whose contents do not survive a device reset;
    // hence the entry in the reset registry, made only when creation succeeds.
    if (mDynamicVertexCount != 0 && mDynamicVB == nullptr &&
        SUCCEEDED(device->mD3DDevice->CreateVertexBuffer(mDynamicVertexCount * stride,
                                                         GRANNY_DYNAMIC_USAGE, 0, D3DPOOL_DEFAULT,
                                                         &mDynamicVB, nullptr)))
    {
        CVDevice::RegisterVB(&device->mResetRegistry, &mDynamicVB);
    }
    // The managed pool keeps its own copy and restores it after a reset, so this buffer is not
    // registered.
    if (mStaticVertexCount != 0 && mStaticVB == nullptr)
    {
        device->mD3DDevice->CreateVertexBuffer(mStaticVertexCount * stride, GRANNY_STATIC_USAGE, 0,
                                               D3DPOOL_MANAGED, &mStaticVB, nullptr);
    }
    if (mStaticVB != nullptr)
    {
        FillStaticBuffer();
    }
}

void GrannyMesh::FillStaticBuffer()
{
    void* data = nullptr;
    HRESULT result = mStaticVB->Lock(WHOLE_BUFFER, WHOLE_BUFFER, &data, 0);
    if (FAILED(result))
    {
        DebugPrint("FAILED LOCK....");
        // Tried once more; if that fails too, the buffer stays allocated but unfilled.
        result = mStaticVB->Lock(WHOLE_BUFFER, WHOLE_BUFFER, &data, 0);
        if (FAILED(result))
        {
            DebugPrint("Failed D3D call: %X", static_cast<u32>(result));
            return;
        }
    }
    u8* at = static_cast<u8*>(data);
    // Packs static meshes end to end in model order, then mesh order, and stores no offset. Code
    // that works out a mesh's first vertex has to walk them the same way: after meshes of 100 and
    // 50 vertices the next starts at 150.
    for (u32 i = 0; i < mModelCount; ++i)
    {
        for (u32 j = 0; j < mModels[i].numMeshes; ++j)
        {
            const TGrannyMeshRec& mesh = mModels[i].meshes[j];
            // The same meshes that were added to mStaticVertexCount, so the copies exactly fill
            // the buffer. Hidden meshes have no copy and were not counted.
            if (mesh.vertices != nullptr && mesh.bufferKind == GRANNY_BUFFER_STATIC)
            {
                const size_t bytes = static_cast<size_t>(mesh.numVertices) * mVertexDwords * 4;
                memcpy(at, mesh.vertices, bytes);
                at += bytes;
            }
        }
    }
    mStaticVB->Unlock();
}

void GrannyMesh::ReleaseVertexBuffers()
{
    CVDevice* device = Device();
    // Goes through the holder's address rather than the buffer, so the member itself can be
    // cleared; CreateVertexBuffers makes a buffer only where the member is null.
    for (IDirect3DVertexBuffer9** holder : {&mDynamicVB, &mStaticVB})
    {
        if (*holder == nullptr)
        {
            continue;
        }
        if (device != nullptr)
        {
            device->ReleaseVB(holder);
        }
        else
        {
            (*holder)->Release();
            *holder = nullptr;
        }
    }
}

// Does nothing when no effect is held, so LoadEffect and the destructor can both call it
// unconditionally.
void GrannyMesh::ReleaseEffect()
{
    if (mEffect == nullptr)
    {
        return;
    }
    if (Device() != nullptr)
    {
        Device()->RemoveEffect(mEffect);
    }
    else
    {
        mEffect->Release();
    }
    mEffect = nullptr;
}

GrannyMesh::~GrannyMesh()
{
    delete[] mTextures;
    for (u32 i = 0; i < mModelCount; ++i)
    {
        TGrannyModelRec& model = mModels[i];
        if (model.controlSlots != nullptr)
        {
            // Done while the model's instance still exists, as it is freed further down.
            FreeControlSlots(&model);
        }
        for (u32 j = 0; j < model.numMeshes; ++j)
        {
            TGrannyMeshRec& mesh = model.meshes[j];
            GrannyFreeMeshBinding(mesh.binding);
            GrannyFreeMeshDeformer(mesh.deformer);
            free(mesh.materialTextures);
            // The store made for the range goes with it (without a device it went already).
            if (mesh.indexRange != nullptr && Device() != nullptr)
            {
                Device()->FreeIB(mesh.indexRange);
            }
            // Null for a hidden mesh, which free accepts.
            free(mesh.vertices);
        }
        GrannyFreeModelInstance(model.instance);
        GrannyFreeWorldPose(model.worldPose);
        delete[] model.meshes;
    }
    delete[] mModels;
    GrannyFreeLocalPose(mLocalPose);
    // Freed after the bindings, deformers and instances that were made from its data.
    GrannyFreeFile(mFile);
    ReleaseVertexBuffers();
    ReleaseEffect();
    free(mIndices16);
    free(mVertexAnimBuffer);
}
