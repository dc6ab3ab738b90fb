// The frame tree: links, world matrices, and the walks that list, draw, time and read a tree.
#include "engine/frame.h"

#include "engine/anim_controller.h"
#include "engine/granny_mesh.h"
#include "engine/mesh.h"
#include "engine/node_visitor.h"
#include "engine/scene.h"
#include "kernel/fast_math.h"
#include "kernel/report.h"

#include <cstdlib>
#include <cstring>

namespace
{
// Keeps transforms in a tree of linked child lists and walks it depth first, one recursive call
// for each child. SetTime only hands the time to controllers and Granny models; the next walk that
// updates matrices turns it into a pose. Each frame multiplies by its parent's stored mWorld and
// never recomputes the parent, so a walk started below the root relies on the matrices above it
// being current already.
void Cross(const float* a, const float* b, float* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Divides v by its length unless the length is exactly 0.
void NormaliseUnlessZero(float* v)
{
    float length = Length3(v);
    if (length != 0.0f)
    {
        for (int i = 0; i < 3; ++i)
        {
            v[i] /= length;
        }
    }
}
} // namespace

CVFrame::CVFrame()
{
    mLocal.SetIdentity();
    mWorld.SetIdentity();
    Init(nullptr);
}

CVFrame* CVFrame::InitChild(CVFrame* parent)
{
    CVFrame* frame = new CVFrame;
    // The constructor has already run Init with no parent; this second call does the linking.
    frame->Init(parent);
    return frame;
}

// Only for a frame with nothing attached: name, controller and links are overwritten without being
// freed or unlinked.
void CVFrame::Init(CVFrame* parent)
{
    mChild = nullptr;
    mParent = nullptr;
    mSibling = nullptr;
    mName = nullptr;
    mGrannyMesh = nullptr;
    mMesh = nullptr;
    mAnimController = nullptr;
    mFlags = 0;
    if (parent != nullptr)
    {
        mParent = parent;
        mSibling = parent->mChild;
        parent->mChild = this;
    }
    for (int i = 0; i < 3; ++i)
    {
        mScale[i] = 1.0f;
        mPosition[i] = 0.0f;
    }
    for (float& component : mRotation)
    {
        component = 0.0f;
    }
}

CVFrame::~CVFrame()
{
    SetName(nullptr);
    delete mAnimController;
    mAnimController = nullptr;
    Unlink();
    // Each child's destructor unlinks it, which moves mChild on to the next sibling and so ends
    // the loop.
    while (mChild != nullptr)
    {
        delete mChild;
    }
}

void CVFrame::SetName(const char* name)
{
    free(mName);
    mName = name != nullptr ? strdup(name) : nullptr;
}

void CVFrame::Unlink()
{
    if (mParent == nullptr)
    {
        return;
    }
    // Walks the address of the link rather than the frame, so the first child needs no case of its
    // own. With children A, B, C and B leaving, link stops at A's mSibling, which then receives C.
    CVFrame** link = &mParent->mChild;
    while (*link != nullptr && *link != this)
    {
        link = &(*link)->mSibling;
    }
    if (*link == nullptr)
    {
        FatalError("Failed to find child in parent list....");
    }
    *link = mSibling;
    mParent = nullptr;
    mSibling = nullptr;
}

// The parent must not be null, nor lie in this frame's own subtree, which would close the links
// into a loop.
void CVFrame::LinkAsFirstChild(CVFrame* parent)
{
    Unlink();
    mParent = parent;
    mSibling = parent->mChild;
    parent->mChild = this;
}

void CVFrame::UpdateWorldMatrix()
{
    mWorld = mLocal;
    if (mAnimController != nullptr)
    {
        if (mAnimController->mKind == 0)
        {
            mAnimController->Evaluate(&mWorld);
        }
        else
        {
            mAnimController->EvaluateSampled(&mWorld);
        }
    }
    if (mParent != nullptr)
    {
        // Multiply writes into mWorld, so the frame's own transform is copied out first to keep
        // input and output apart.
        CVMatrix43 own = mWorld;
        mWorld.Multiply(own, mParent->mWorld);
    }
}

bool CVFrame::IsDrawnByName() const
{
    // A frame without a name, or with an empty one, counts as drawn.
    return mName == nullptr || mName[0] != FRAME_UNDRAWN_PREFIX;
}

void CVFrame::SetTime(float time, bool recurse)
{
    if (mAnimController != nullptr)
    {
        mAnimController->SetFrameFromTime(time);
    }
    if (mGrannyMesh != nullptr)
    {
        mGrannyMesh->mTime = time;
    }
    if (!recurse)
    {
        return;
    }
    for (CVFrame* child = mChild; child != nullptr; child = child->mSibling)
    {
        child->SetTime(time, true);
    }
}

void CVFrame::AddToRenderList()
{
    VASSERT(gRenderScene);
    UpdateWorldMatrix();
    if ((mMesh != nullptr || mGrannyMesh != nullptr) && !(mFlags & FRAME_FLAG_HIDDEN))
    {
        gRenderScene->mFrames.Add(this);
    }
    for (CVFrame* child = mChild; child != nullptr; child = child->mSibling)
    {
        child->AddToRenderList();
    }
}

void CVFrame::Render(CVTexture* override)
{
    UpdateWorldMatrix();
    if (!(mFlags & FRAME_FLAG_HIDDEN) && IsDrawnByName())
    {
        if (mMesh != nullptr)
        {
            mMesh->Render(mWorld, override);
        }
        if (mGrannyMesh != nullptr)
        {
            // The visitor goes over the meshes and is finished before the model is drawn.
            if (mGrannyMesh->mNodeVisitor != nullptr)
            {
                mGrannyMesh->VisitMeshes(mGrannyMesh->mNodeVisitor, nullptr, false);
                mGrannyMesh->mNodeVisitor->Finish();
            }
            mGrannyMesh->Render(&mWorld.m[0][0], -1, override);
        }
    }
    for (CVFrame* child = mChild; child != nullptr; child = child->mSibling)
    {
        child->Render(nullptr);
    }
}

// One cursor is shared by the whole recursion, so meshes land back to back, a frame's own before
// its children's. The hidden flag is not tested here: a hidden frame still gives its vertices.
void CVFrame::GetVertexData(float time, float** cursor)
{
    if (mAnimController != nullptr)
    {
        mAnimController->SetFrameFromTime(time);
    }
    UpdateWorldMatrix();
    if (mMesh != nullptr && IsDrawnByName())
    {
        mMesh->GetVertexData(mWorld, cursor, time);
    }
    if (mGrannyMesh != nullptr)
    {
        FatalError("Trying to call GetVertexData on a frame with a granny mesh.  Unsupported");
    }
    for (CVFrame* child = mChild; child != nullptr; child = child->mSibling)
    {
        child->GetVertexData(time, cursor);
    }
}

// The pointers are cleared, so a second call does nothing. A drawable must hang on one frame only,
// or it would be deleted twice.
void CVFrame::FreeMeshes()
{
    delete mMesh;
    mMesh = nullptr;
    delete mGrannyMesh;
    mGrannyMesh = nullptr;
    for (CVFrame* child = mChild; child != nullptr; child = child->mSibling)
    {
        child->FreeMeshes();
    }
}

void CVFrame::LookAt(const float* direction, const float* up)
{
    float z[3] = {direction[0], direction[1], direction[2]};
    NormaliseUnlessZero(z);
    for (float& component : z)
    {
        // The local z axis points away from the target, so the frame looks down its negative z.
        // Direction (0, 0, -1) with up (0, 1, 0) gives z (0, 0, 1), x (1, 0, 0) and y (0, 1, 0),
        // the identity axes.
        component = -component;
    }
    float x[3];
    // up must not be parallel to direction: their cross product vanishes and leaves no usable x or
    // y.
    Cross(up, z, x);
    NormaliseUnlessZero(x);
    float y[3];
    Cross(z, x, y);
    NormaliseUnlessZero(y);
    for (int i = 0; i < 3; ++i)
    {
        mLocal.m[0][i] = x[i];
        mLocal.m[1][i] = y[i];
        mLocal.m[2][i] = z[i];
    }
}

CVFrameTree::CVFrameTree() : mRoot(new CVFrame) {}

CVFrameTree::~CVFrameTree()
{
    VASSERT(mRoot);
    delete mRoot;
    mRoot = nullptr;
}
