// GrannyMesh geometry and pose queries: the one 16-bit index list of all drawable meshes (in
// the vertex order of the posed-vertex queries), a rigid mesh's mean position and bone
// transform at a time, posed vertices in world space with FX-point matrices, the FX points
// alone, meshes by name, and the node visitors' walk over every mesh. Each query that takes a
// time poses the model at it first.
#include "engine/granny_mesh.h"

#include "engine/matrix44.h"
#include "engine/node_visitor.h"
#include "kernel/report.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win32/crt.h"

namespace
{
// A '#' in front of the name hides a mesh from the index list, the posed vertices and the count,
// though it is still posed and still answers FX-point requests.
bool IsDrawable(const TGrannyMeshRec& mesh)
{
    return mesh.grannyMesh->Name[0] != '#';
}

// Takes the first bone of the binding, the one a rigid mesh follows. The array passed decides the
// meaning: composites move stored vertices to their pose, plain world matrices give the bone's own
// place.
const float* BoneMatrix(const granny_matrix_4x4* matrices, const TGrannyMeshRec& mesh)
{
    return &matrices[GrannyGetMeshBindingToBoneIndices(mesh.binding)[0]][0][0];
}

// Fills the FX points whose names begin a rigid mesh's name with its bone's world transform.
void FillFxPoints(const granny_world_pose* pose, const TGrannyMeshRec& mesh, u32 fxCount,
                  TFxPoint* fx)
{
    const char* name = mesh.grannyMesh->Name;
    for (u32 i = 0; i < fxCount; ++i)
    {
        // Only the request's length is compared, so a request "fx_fire" matches a mesh
        // "FX_Fire01". A later match overwrites an earlier one, and a request with no match keeps
        // the matrix it came with.
        if (_strnicmp(fx[i].name, name, strlen(fx[i].name)) != 0)
        {
            continue;
        }
        const float* world =
            GrannyGetWorldPose4x4(pose, GrannyGetMeshBindingToBoneIndices(mesh.binding)[0]);
        for (int row = 0; row < 4; ++row)
        {
            for (int column = 0; column < 3; ++column)
            {
                fx[i].matrix[row][column] = world[row * 4 + column];
            }
        }
    }
}
} // namespace

// The inputs are copied to locals and the result is written last, so out may be the same array as
// a or b.
void GrannyMatrixMultiply(float* out, const float* a, const float* b)
{
    CVMatrix44 left;
    CVMatrix44 right;
    CVMatrix44 result;
    memcpy(left.m, a, sizeof(left.m));
    memcpy(right.m, b, sizeof(right.m));
    result.Multiply(left, right);
    memcpy(out, result.m, sizeof(result.m));
}

// dwords is the stride, so whatever follows the position in a vertex is left alone. Translation
// sits in elements 12 to 14: moved by (10, 0, 0), the point (1, 2, 3) becomes (11, 2, 3).
void GrannyTransformPositions(float* vertices, u32 count, u32 dwords, const float* matrix)
{
    for (u32 v = 0; v < count; ++v)
    {
        float* p = vertices + static_cast<size_t>(v) * dwords;
        // Each output needs all three inputs, so they are saved before p[0] is overwritten.
        const float in[3] = {p[0], p[1], p[2]};
        for (int j = 0; j < 3; ++j)
        {
            p[j] =
                in[0] * matrix[j] + in[1] * matrix[4 + j] + in[2] * matrix[8 + j] + matrix[12 + j];
        }
    }
}

// The translation moves from elements 9 to 11 to elements 12 to 14, and the added last column
// reads 0, 0, 0, 1.
void GrannyWorld4x4(const float* world43, float* out)
{
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            out[row * 4 + column] = world43[row * 3 + column];
        }
        out[row * 4 + 3] = row == 3 ? 1.0f : 0.0f;
    }
}

// Built at the first call and kept in mIndices16, so callers share one array and must not free it.
// With 16-bit indices, the drawable vertices of the file together must not exceed 65536.
const u16* GrannyMesh::GetIndices16()
{
    if (mIndices16 != nullptr)
    {
        return mIndices16;
    }
    // The extra element keeps the request above zero bytes when there is nothing to index; a null
    // from an empty request would look like a list not yet built.
    mIndices16 = static_cast<u16*>(malloc((mDrawIndexCount + 1) * sizeof(u16)));
    u16* at = mIndices16;
    u32 base = 0;
    std::vector<u16> indices;
    for (u32 i = 0; i < mModelCount; ++i)
    {
        for (u32 j = 0; j < mModels[i].numMeshes; ++j)
        {
            const TGrannyMeshRec& mesh = mModels[i].meshes[j];
            if (!IsDrawable(mesh))
            {
                continue;
            }
            indices.resize(mesh.numIndices);
            GrannyCopyMeshIndices(mesh.grannyMesh, 2, indices.data());
            // Swaps the second and third corners and shifts all three past the earlier drawable
            // meshes: with base 100, triangle (0, 1, 2) is stored as 100, 102, 101.
            for (u32 t = 0; t + 2 < mesh.numIndices; t += 3)
            {
                *at++ = static_cast<u16>(indices[t] + base);
                *at++ = static_cast<u16>(indices[t + 2] + base);
                *at++ = static_cast<u16>(indices[t + 1] + base);
            }
            base += mesh.numVertices;
        }
    }
    return mIndices16;
}

namespace
{
// Finds the owner by address, so mesh must point into a model's own array; a copy of a record has
// no owner and gives null.
TGrannyModelRec* ModelHolding(TGrannyModelRec* models, u32 count, const TGrannyMeshRec* mesh)
{
    for (u32 i = 0; i < count; ++i)
    {
        if (mesh >= models[i].meshes && mesh < models[i].meshes + models[i].numMeshes)
        {
            return &models[i];
        }
    }
    return nullptr;
}
} // namespace

TGrannyModelRec* GrannyMesh::PoseRigidMesh(TGrannyMeshRec* mesh, float time, const char* message)
{
    TGrannyModelRec* model = ModelHolding(mModels, mModelCount, mesh);
    if (model == nullptr)
    {
        return nullptr;
    }
    // Only the owning model is posed. Callers read its worldPose straight afterwards, before
    // another call poses it at a different time.
    UpdatePose(model, time, true);
    if (!GrannyMeshIsRigid(mesh->grannyMesh))
    {
        FatalError(message, mesh->grannyMesh->Name);
    }
    return model;
}

// Writes three floats, or nothing when no model holds the mesh, so out should start with a usable
// value.
void GrannyMesh::GetMeshPosition(TGrannyMeshRec* mesh, float time, float* out)
{
    TGrannyModelRec* model =
        PoseRigidMesh(mesh, time, "Cannot find the position of a non-rigid Granny mesh %s");
    if (model == nullptr)
    {
        return;
    }
    // A composite matrix includes the inverse of the rest pose, which vertices stored in rest
    // position need.
    const float* matrix = BoneMatrix(GrannyGetWorldPoseComposite4x4Array(model->worldPose), *mesh);
    const u32 count = static_cast<u32>(GrannyGetMeshVertexCount(mesh->grannyMesh));
    std::vector<float> positions(static_cast<size_t>(count) * 3 + 3, 0.0f);
    GrannyCopyMeshVertices(mesh->grannyMesh, GrannyP3VertexType, positions.data());
    // The mean of the rest positions, moved by the bone (a mesh without vertices lies at it).
    float mean[3] = {0.0f, 0.0f, 0.0f};
    for (u32 v = 0; v < count; ++v)
    {
        for (int c = 0; c < 3; ++c)
        {
            mean[c] += positions[v * 3 + c] / static_cast<float>(count);
        }
    }
    // The transform is affine, so moving the mean once gives the same point as averaging moved
    // vertices.
    GrannyTransformPositions(mean, 1, 3, matrix);
    memcpy(out, mean, sizeof(mean));
}

// Gives the composite matrix, which carries rest vertices to the pose, not the bone's own world
// transform that FX points receive. All 16 floats stay unchanged when no model holds the mesh.
void GrannyMesh::GetMeshTransform(TGrannyMeshRec* mesh, float time, float* out)
{
    TGrannyModelRec* model =
        PoseRigidMesh(mesh, time, "Cannot find the transform of a non-rigid Granny mesh %s");
    if (model != nullptr)
    {
        memcpy(out, BoneMatrix(GrannyGetWorldPoseComposite4x4Array(model->worldPose), *mesh),
               16 * sizeof(float));
    }
}

// dest needs room for mVertexDwords dwords for each vertex of the drawable meshes. They are
// written in model and mesh order, so the indices from GetIndices16 fit them directly.
void GrannyMesh::GetWorldVertices(const float* world, float time, void* dest,
                                  TGrannyMeshRec** recordsOut, u32 fxCount, TFxPoint* fx)
{
    float world4[16];
    GrannyWorld4x4(world, world4);
    TGrannyMeshRec* records = nullptr;
    if (recordsOut != nullptr)
    {
        records =
            static_cast<TGrannyMeshRec*>(malloc((CountMeshes() + 1) * sizeof(TGrannyMeshRec)));
        *recordsOut = records;
    }
    float* at = static_cast<float*>(dest);
    for (u32 i = 0; i < mModelCount; ++i)
    {
        TGrannyModelRec* model = &mModels[i];
        UpdatePose(model, time, true);
        const granny_matrix_4x4* composites = GrannyGetWorldPoseComposite4x4Array(model->worldPose);
        for (u32 j = 0; j < model->numMeshes; ++j)
        {
            const TGrannyMeshRec& mesh = model->meshes[j];
            const bool drawable = IsDrawable(mesh);
            if (GrannyMeshIsRigid(mesh.grannyMesh))
            {
                // Done before the drawable test's branch, so hidden marker meshes answer too. The
                // matrices come from the pose alone, without world applied.
                FillFxPoints(model->worldPose, mesh, fxCount, fx);
                if (drawable)
                {
                    float matrix[16];
                    // The bone is applied first and world second; one combined matrix then moves
                    // each position once.
                    GrannyMatrixMultiply(matrix, BoneMatrix(composites, mesh), world4);
                    memcpy(at, mesh.vertices,
                           static_cast<size_t>(mesh.numVertices) * mVertexDwords * 4);
                    GrannyTransformPositions(at, mesh.numVertices, mVertexDwords, matrix);
                }
            }
            else if (drawable)
            {
                // DeformMesh has already applied the bones, so only world is left to apply.
                DeformMesh(&mesh, &composites[0][0][0], at);
                GrannyTransformPositions(at, mesh.numVertices, mVertexDwords, world4);
            }
            if (drawable)
            {
                at += static_cast<size_t>(mesh.numVertices) * mVertexDwords;
                if (records != nullptr)
                {
                    *records++ = mesh;
                }
            }
        }
    }
}

// Gives the same matrices as GetWorldVertices at the same time, without producing vertices.
void GrannyMesh::GetFxPoints(float time, u32 fxCount, TFxPoint* fx)
{
    for (u32 i = 0; i < mModelCount; ++i)
    {
        TGrannyModelRec* model = &mModels[i];
        UpdatePose(model, time, true);
        for (u32 j = 0; j < model->numMeshes; ++j)
        {
            if (GrannyMeshIsRigid(model->meshes[j].grannyMesh))
            {
                FillFxPoints(model->worldPose, model->meshes[j], fxCount, fx);
            }
        }
    }
}

// Compares whole names, unlike the prefix match of FX points, and finds hidden meshes too. Among
// equal names the first in file order wins; the pointer is the model's own record, as
// PoseRigidMesh requires.
TGrannyMeshRec* GrannyMesh::FindMesh(const char* name)
{
    for (u32 i = 0; i < mModelCount; ++i)
    {
        for (u32 j = 0; j < mModels[i].numMeshes; ++j)
        {
            if (_stricmp(mModels[i].meshes[j].grannyMesh->Name, name) == 0)
            {
                return &mModels[i].meshes[j];
            }
        }
    }
    return nullptr;
}

// world is a 4x4 matrix here, not the 4x3 that GetWorldVertices takes, and may be null to leave it
// out. With skipPose the visitor sees whatever pose the last update left.
void GrannyMesh::VisitMeshes(CVNodeVisitor* visitor, const float* world, bool skipPose)
{
    for (u32 i = 0; i < mModelCount; ++i)
    {
        TGrannyModelRec* model = &mModels[i];
        if (!skipPose)
        {
            UpdatePose(model, mTime, true);
        }
        const granny_matrix_4x4* transforms = GrannyGetWorldPose4x4Array(model->worldPose);
        for (u32 j = 0; j < model->numMeshes; ++j)
        {
            const TGrannyMeshRec& mesh = model->meshes[j];
            // A mesh that is not rigid has no single bone to report, so it keeps this identity and
            // is placed by world alone.
            float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            if (GrannyMeshIsRigid(mesh.grannyMesh))
            {
                memcpy(matrix, BoneMatrix(transforms, mesh), sizeof(matrix));
            }
            if (world != nullptr)
            {
                float placed[16];
                GrannyMatrixMultiply(placed, matrix, world);
                memcpy(matrix, placed, sizeof(matrix));
            }
            // Lives on the stack for one Visit, and its name points at the mesh's own string; a
            // visitor that wants to keep the values has to copy them.
            TMeshNodeInfo info = {};
            info.name = mesh.grannyMesh->Name;
            for (int row = 0; row < 3; ++row)
            {
                for (int column = 0; column < 3; ++column)
                {
                    info.orientation[row][column] = matrix[row * 4 + column];
                }
            }
            memcpy(info.position, &matrix[12], sizeof(info.position));
            visitor->Visit(&info);
        }
    }
}

// Hidden meshes are left out, so this can be smaller than the sum of numMeshes.
u32 GrannyMesh::CountMeshes() const
{
    u32 count = 0;
    for (u32 i = 0; i < mModelCount; ++i)
    {
        for (u32 j = 0; j < mModels[i].numMeshes; ++j)
        {
            count += IsDrawable(mModels[i].meshes[j]) ? 1 : 0;
        }
    }
    return count;
}
