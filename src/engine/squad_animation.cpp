// The squad's animation tables. A prototype bakes, once, where its weapon ("#W") and shield
// ("#S") attachment points sit in every frame of every Granny animation of its mesh, as rigid
// transforms of unit scale; a squad then binds each of its 64 animation slots to the baked frames
// of the animation that plays it and learns the slot's frame count, so that placing a man's
// weapon costs a table lookup instead of a skeleton evaluation.
#include "engine/granny_mesh.h"
#include "engine/squad.h"
#include "platform/d3dx9/d3dx9math.h"

#include <cstdlib>
#include <cstring>

namespace
{
const char* const ATTACHMENT_POINT_NAMES[SQUAD_ATTACHMENT_SLOTS] = {"#W", "#S"};

void SetIdentity(float matrix[4][3])
{
    CVMatrix43 identity;
    identity.SetIdentity();
    memcpy(matrix, identity.m, sizeof(identity.m));
}

// The tables hold one entry per animation; a mesh without animations gets one, its rest pose.
u32 TableEntries(const GrannyMesh* mesh)
{
    return mesh->mAnimationCount != 0 ? mesh->mAnimationCount : 1;
}

// The animation a slot's index plays: an index beyond the mesh's animations plays the first.
u32 PlayedAnimation(const GrannyMesh* mesh, u32 index)
{
    return index < mesh->mAnimationCount ? index : 0;
}

// Makes the animation current on every model, which leaves its length and step in the mesh, and
// gives its frame count: the length over the step in single precision, truncated. An animation
// of no length or no step, or one shorter than a step, has one frame.
u32 StartAnimation(GrannyMesh* mesh, u32 index)
{
    if (mesh->mAnimationCount == 0)
    {
        return 1;
    }
    for (u32 m = 0; m < mesh->mModelCount; ++m)
    {
        mesh->PlayAnimation(&mesh->mModels[m], index, true);
    }
    if (mesh->mDuration == 0.0f || mesh->mFrameTime == 0.0f)
    {
        return 1;
    }
    const float frames = mesh->mDuration / mesh->mFrameTime;
    return frames >= 1.0f ? static_cast<u32>(frames) : 1;
}

// The matrix rebuilt from its rotation and translation alone, with unit scale.
void RemoveScale(float matrix[4][3])
{
    D3DXMATRIX full(matrix[0][0], matrix[0][1], matrix[0][2], 0.0f, matrix[1][0], matrix[1][1],
                    matrix[1][2], 0.0f, matrix[2][0], matrix[2][1], matrix[2][2], 0.0f,
                    matrix[3][0], matrix[3][1], matrix[3][2], 1.0f);
    D3DXVECTOR3 scale;
    D3DXVECTOR3 translation;
    D3DXQUATERNION rotation;
    D3DXMatrixDecompose(&scale, &rotation, &translation, &full);
    D3DXQuaternionNormalize(&rotation, &rotation);
    D3DXMATRIX rebuilt;
    D3DXMatrixAffineTransformation(&rebuilt, 1.0f, nullptr, &rotation, &translation);
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            matrix[row][column] = rebuilt.m[row][column];
        }
    }
}
} // namespace

void CVSquad::BakeAttachmentFrames()
{
    GrannyMesh* mesh = mGrannyData->mMesh;
    TFxPoint points[SQUAD_ATTACHMENT_SLOTS];
    for (u32 k = 0; k < SQUAD_ATTACHMENT_SLOTS; ++k)
    {
        points[k].name = ATTACHMENT_POINT_NAMES[k];
        SetIdentity(points[k].matrix);
    }
    const u32 entries = TableEntries(mesh);
    for (CVMatrix43**& table : mAttachmentTables)
    {
        table = static_cast<CVMatrix43**>(calloc(entries, sizeof(CVMatrix43*)));
    }
    for (u32 a = 0; a < entries; ++a)
    {
        const u32 frames = StartAnimation(mesh, a);
        for (CVMatrix43** table : mAttachmentTables)
        {
            CVMatrix43* transforms = static_cast<CVMatrix43*>(malloc(sizeof(CVMatrix43) * frames));
            for (u32 f = 0; transforms != nullptr && f < frames; ++f)
            {
                transforms[f].SetIdentity();
            }
            if (table != nullptr)
            {
                table[a] = transforms;
            }
            else
            {
                free(transforms);
            }
        }
        const u32 baseFrame = mesh->mAnimationCount <= 1 ? mAnimBaseFrame[a] : 0;
        for (u32 f = 0; f < frames; ++f)
        {
            const float time = static_cast<float>(baseFrame + f) / SQUAD_FRAMES_PER_SECOND;
            mesh->GetFxPoints(time, SQUAD_ATTACHMENT_SLOTS, points);
            for (u32 k = 0; k < SQUAD_ATTACHMENT_SLOTS; ++k)
            {
                // A point the mesh lacks keeps the previous frame's transform.
                RemoveScale(points[k].matrix);
                CVMatrix43** table = mAttachmentTables[k];
                if (table != nullptr && table[a] != nullptr)
                {
                    memcpy(table[a][f].m, points[k].matrix, sizeof(points[k].matrix));
                }
            }
        }
    }
}

void CVSquad::BindAnimations()
{
    memset(mAttachmentFrames, 0, sizeof(mAttachmentFrames));
    GrannyMesh* mesh = mGrannyData != nullptr ? mGrannyData->mMesh : nullptr;
    if (mesh == nullptr)
    {
        return;
    }
    for (u32 a = 0; a < SQUAD_ANIMATION_SLOTS; ++a)
    {
        if (mAnimFrames[a] == 0)
        {
            continue;
        }
        const u32 played = PlayedAnimation(mesh, mAnimIndex[a]);
        mAnimFrames[a] = StartAnimation(mesh, played);
        for (u32 k = 0; k < SQUAD_ATTACHMENT_SLOTS; ++k)
        {
            mAttachmentFrames[a][k] =
                mAttachmentTables[k] != nullptr ? mAttachmentTables[k][played] : nullptr;
        }
    }
}
