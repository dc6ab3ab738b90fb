// The ASE scene build: the vertex split at the end of each mesh, the morph frames at the end of
// a mesh animation, and at the end of the file the node hierarchy, the conversion of every node
// from the file's world-space description into a frame relative to its parent with its mesh in
// its own space, and the upload.
#include "engine/anim_controller.h"
#include "engine/ase_loader.h"
#include "engine/frame.h"
#include "engine/matrix44.h"
#include "engine/mesh.h"
#include "kernel/fast_math.h"
#include "kernel/report.h"
#include "platform/d3dx9/d3dx9math.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr u32 FACE_CORNERS = 3;

// S x R x T of the node's parts: scale, then rotation, then translation.
CVMatrix44 PartsMatrix(const CVFrame* frame)
{
    D3DXMATRIX scale;
    D3DXMATRIX rotation;
    D3DXMATRIX translation;
    D3DXMatrixScaling(&scale, frame->mScale[0], frame->mScale[1], frame->mScale[2]);
    D3DXQUATERNION q(frame->mRotation);
    D3DXMatrixRotationQuaternion(&rotation, &q);
    D3DXMatrixTranslation(&translation, frame->mPosition[0], frame->mPosition[1],
                          frame->mPosition[2]);
    D3DXMATRIX product = scale * rotation * translation;
    CVMatrix44 result;
    memcpy(result.m, &product, sizeof(result.m));
    return result;
}

// p x m, with the translation row.
void TransformPoint(const CVMatrix44& m, float* p)
{
    float out[3];
    for (int column = 0; column < 3; ++column)
    {
        out[column] =
            p[0] * m.m[0][column] + p[1] * m.m[1][column] + p[2] * m.m[2][column] + m.m[3][column];
    }
    memcpy(p, out, sizeof(out));
}

void NormaliseUnlessZero(float* v)
{
    float length = Length3(v);
    if (length != 0.0f)
    {
        float scale = 1.0f / length;
        for (int i = 0; i < 3; ++i)
        {
            v[i] *= scale;
        }
    }
}

// The mesh's positions (and the positions of every morph frame) into the space of the node
// whose world transform has this inverse; normals keep their directions, normalised.
void MoveMeshIntoNode(CVMesh* mesh, const CVMatrix44& inverse)
{
    for (u32 i = 0; i < mesh->VertexCount(); ++i)
    {
        TransformPoint(inverse, mesh->mPositionStream + 3 * i);
        if (mesh->mNormalStream != nullptr)
        {
            NormaliseUnlessZero(mesh->mNormalStream + 3 * i);
        }
    }
    u32 morphPositions = mesh->mMorphFrameCount * mesh->VertexCount();
    for (u32 i = 0; i < morphPositions; ++i)
    {
        TransformPoint(inverse, mesh->mMorphData + 3 * i);
    }
}

// Whether linking child under parent would make a loop: the parent is the child or below it.
bool WouldLoop(const CVFrame* child, const CVFrame* parent)
{
    for (const CVFrame* frame = parent; frame != nullptr; frame = frame->mParent)
    {
        if (frame == child)
        {
            return true;
        }
    }
    return false;
}

// The parts made relative to the parent's: position minus the parent's, rotation after the
// inverse of the parent's, scale divided by the parent's.
void MakePartsRelative(CVFrame* frame, const CVFrame* parent)
{
    for (int i = 0; i < 3; ++i)
    {
        frame->mPosition[i] -= parent->mPosition[i];
        if (parent->mScale[i] != 0.0f)
        {
            frame->mScale[i] /= parent->mScale[i];
        }
    }
    D3DXQUATERNION parentRotation(parent->mRotation);
    D3DXQUATERNION inverse(0.0f, 0.0f, 0.0f, 1.0f);
    // A frame that was given no rotation holds (0, 0, 0, 0), which has no inverse: it turns
    // nothing.
    if (D3DXQuaternionLength(&parentRotation) != 0.0f)
    {
        D3DXQuaternionInverse(&inverse, &parentRotation);
    }
    D3DXQUATERNION own(frame->mRotation);
    D3DXQUATERNION relative;
    D3DXQuaternionMultiply(&relative, &inverse, &own);
    memcpy(frame->mRotation, &relative, sizeof(frame->mRotation));
}

// A sampled channel that starts after frame 0 gets the node's relative part at frame 0.
void FillFirstSamples(CVFrame* frame)
{
    CVAnimController* controller = frame->mAnimController;
    if (controller == nullptr || controller->mKind == 0)
    {
        return;
    }
    struct
    {
        u32 bit;
        s32 count;
        u32* times;
        float* values;
        const float* part;
        u32 floats;
    } const channels[] = {
        {ANIM_KIND_SAMPLED_POSITION, controller->mPositionCount, controller->mPositionTimes,
         controller->mPositions, frame->mPosition, ANIM_VECTOR_FLOATS},
        {ANIM_KIND_SAMPLED_ROTATION, controller->mRotationCount, controller->mRotationTimes,
         controller->mRotations, frame->mRotation, ANIM_QUATERNION_FLOATS},
        {ANIM_KIND_SAMPLED_SCALE, controller->mScaleCount, controller->mScaleTimes,
         controller->mScales, frame->mScale, ANIM_VECTOR_FLOATS},
    };
    for (const auto& channel : channels)
    {
        if ((controller->mKind & channel.bit) && channel.count > 0 &&
            channel.times[0] == ANIM_TIME_UNSET)
        {
            memcpy(channel.values, channel.part, channel.floats * sizeof(float));
            channel.times[0] = 0;
        }
    }
    controller->mKind = ANIM_KIND_SAMPLED;
}
} // namespace

bool CVASELoader::CompleteMesh()
{
    CVMesh* mesh = mMesh;
    if (mesh == nullptr)
    {
        return Refuse("a MESH closed without its mesh");
    }
    const u32 faces = mesh->FaceCount();
    if (faces != mFaceCount)
    {
        return Refuse("a MESH whose faces were not all read");
    }
    mSplit.clear();
    mSplit.reserve(FACE_CORNERS * faces);
    mSplitByVertex.assign(mesh->VertexCount(), {});
    for (u32 face = 0; face < faces; ++face)
    {
        for (u32 corner = 0; corner < FACE_CORNERS; ++corner)
        {
            u32 vertex = mFaces[face].vertex[corner];
            if (vertex >= mesh->VertexCount())
            {
                return Refuse("face %u uses vertex %u of %u", face, vertex, mesh->VertexCount());
            }
            u32 out = SplitVertex(vertex, mFaces[face].uv[corner][0], mFaces[face].uv[corner][1]);
            if (out >= ASE_MAX_VERTICES)
            {
                return Refuse("a MESH of more than %u vertices", ASE_MAX_VERTICES);
            }
            mFaces[face].vertex[corner] = out;
        }
    }
    const u32 vertices = static_cast<u32>(mSplit.size());
    if (!mesh->SetVertexCount(vertices, MESH_STREAM_TEXCOORDS | MESH_STREAM_NORMALS))
    {
        return Refuse("no memory for %u vertices", vertices);
    }
    for (u32 face = 0; face < faces; ++face)
    {
        for (u32 corner = 0; corner < FACE_CORNERS; ++corner)
        {
            mesh->mFaces[FACE_CORNERS * face + corner] =
                static_cast<u16>(mFaces[face].vertex[corner]);
        }
    }
    for (u32 i = 0; i < vertices; ++i)
    {
        const TASESplitVertex& record = mSplit[i];
        memcpy(mesh->mPositionStream + 3 * i, record.position, sizeof(record.position));
        memcpy(mesh->mNormalStream + 3 * i, record.normal, sizeof(record.normal));
        mesh->mTexCoordStream[2 * i] = record.u;
        mesh->mTexCoordStream[2 * i + 1] = 1.0f - record.v;
    }
    FreeMeshTables();
    return true;
}

u32 CVASELoader::SplitVertex(u32 vertex, float u, float v)
{
    // Only records of the same file vertex can match, so only those are searched, in order.
    std::vector<u32>& made = mSplitByVertex[vertex];
    for (u32 index : made)
    {
        const TASESplitVertex& record = mSplit[index];
        if (record.u == u && record.v == v)
        {
            return index;
        }
    }
    TASESplitVertex record;
    memcpy(record.position, mMesh->mPositionStream + 3 * vertex, sizeof(record.position));
    memcpy(record.normal, mMesh->mNormalStream + 3 * vertex, sizeof(record.normal));
    record.u = u;
    record.v = v;
    record.vertex = vertex;
    const u32 index = static_cast<u32>(mSplit.size());
    mSplit.push_back(record);
    made.push_back(index);
    return index;
}

bool CVASELoader::CompleteMeshAnimation()
{
    TASENode* node = mNodeList;
    if (node == nullptr || node->meshAnims == nullptr)
    {
        return Refuse("a MESH_ANIMATION without meshes");
    }
    CVMesh* own = node->frame->mMesh;
    const u32 vertices = node->meshAnims->mesh->VertexCount();
    if (own == nullptr || own->VertexCount() != vertices)
    {
        return Refuse("a MESH_ANIMATION whose meshes do not match the node's mesh");
    }
    const s32 frames = mSceneFrames;
    const u64 floats =
        static_cast<u64>(frames > 0 ? frames : 0) * vertices * MESH_VERTEX_DATA_FLOATS;
    if (floats > ASE_MAX_MORPH_FLOATS)
    {
        return Refuse("a MESH_ANIMATION of more than %llu floats",
                      static_cast<unsigned long long>(ASE_MAX_MORPH_FLOATS));
    }
    const u32 frameFloats = 3 * vertices;
    float* table = static_cast<float*>(calloc(floats > 0 ? floats : 1, sizeof(float)));
    if (table == nullptr)
    {
        return Refuse("no memory for the morph frames");
    }
    for (TASEMeshAnim* anim = node->meshAnims; anim != nullptr; anim = anim->next)
    {
        if (anim->frame < 0 || anim->frame >= frames || anim->mesh->VertexCount() != vertices)
        {
            free(table);
            return Refuse("a MESH_ANIMATION mesh at frame %d of %d frames, %u vertices of %u",
                          anim->frame, frames, anim->mesh->VertexCount(), vertices);
        }
        const u32 frame = static_cast<u32>(anim->frame);
        if (vertices == 0)
        {
            continue;
        }
        memcpy(table + frame * frameFloats, anim->mesh->mPositionStream,
               frameFloats * sizeof(float));
        memcpy(table + (static_cast<u32>(frames) + frame) * frameFloats, anim->mesh->mNormalStream,
               frameFloats * sizeof(float));
    }
    bool kept = own->SetMorphFrames(table, static_cast<u32>(frames));
    free(table);
    while (node->meshAnims != nullptr)
    {
        TASEMeshAnim* anim = node->meshAnims;
        node->meshAnims = anim->next;
        delete anim->mesh;
        delete anim;
    }
    mMesh = own;
    return kept || Refuse("no memory for the morph frames");
}

bool CVASELoader::BuildHierarchy()
{
    u32 topLevel = 0;
    for (TASENode* node = mNodeList; node != nullptr; node = node->next)
    {
        topLevel += node->parentName == nullptr;
    }
    if (topLevel == 0)
    {
        mTokenStart = mCursor;
        return Refuse(mNodeList == nullptr ? "no GEOMOBJECT" : "no GEOMOBJECT without a parent");
    }
    for (TASENode* node = mNodeList; node != nullptr; node = node->next)
    {
        if (node->parentName == nullptr)
        {
            continue;
        }
        TASENode* parent = mNodeList;
        while (parent != nullptr &&
               (parent->name == nullptr || strcmp(parent->name, node->parentName) != 0))
        {
            parent = parent->next;
        }
        if (parent != nullptr && !WouldLoop(node->frame, parent->frame))
        {
            node->frame->LinkAsFirstChild(parent->frame);
        }
    }
    // Nodes whose parent is missing are in no tree: they go with all that hangs below them.
    std::vector<CVFrame*> dropped;
    for (TASENode* node = mNodeList; node != nullptr; node = node->next)
    {
        if (node->parentName != nullptr && node->frame->mParent == nullptr)
        {
            dropped.push_back(node->frame);
        }
    }
    for (CVFrame* frame : dropped)
    {
        frame->FreeMeshes();
        delete frame;
    }
    if (topLevel > 1)
    {
        mFrame = new CVFrame;
        for (TASENode* node = mNodeList; node != nullptr; node = node->next)
        {
            if (node->parentName == nullptr)
            {
                node->frame->LinkAsFirstChild(mFrame);
            }
        }
    }
    else
    {
        TASENode* node = mNodeList;
        while (node->parentName != nullptr)
        {
            node = node->next;
        }
        mFrame = node->frame;
    }
    // The tree owns the frames now.
    for (TASENode* node = mNodeList; node != nullptr; node = node->next)
    {
        node->frame = nullptr;
    }
    ConvertFrame(mFrame);
    return true;
}

void CVASELoader::ConvertFrame(CVFrame* frame)
{
    // Children first, so that a frame's parent still holds its file transform.
    for (CVFrame* child = frame->mChild; child != nullptr; child = child->mSibling)
    {
        ConvertFrame(child);
    }
    CVMatrix44 inverse;
    if (frame->mParent != nullptr)
    {
        const CVFrame* parent = frame->mParent;
        CVMatrix44 own = PartsMatrix(frame);
        own.To43(&frame->mLocal);
        // The parent's world transform once the tree is built: the root keeps its file rows,
        // every other frame its parts.
        CVMatrix44 parentWorld;
        if (parent->mParent == nullptr)
        {
            parentWorld.From43(parent->mLocal);
        }
        else
        {
            parentWorld = PartsMatrix(parent);
        }
        MakePartsRelative(frame, parent);
        inverse = own;
        inverse.Invert();
        parentWorld.Invert();
        CVMatrix44 local;
        local.Multiply(own, parentWorld);
        local.To43(&frame->mLocal);
    }
    else
    {
        inverse.From43(frame->mLocal);
        inverse.Invert();
    }
    if (frame->mMesh != nullptr)
    {
        MoveMeshIntoNode(frame->mMesh, inverse);
    }
    FillFirstSamples(frame);
    if (frame->mMesh != nullptr)
    {
        frame->mMesh->Upload();
    }
}
