// CVFrame: the scene-graph node of the engine. A named node in a tree, with a transform relative
// to its parent and optionally one drawable (a plain mesh or an animated Granny model) and one
// keyframe animation controller. The ASE scene loader builds whole trees of frames; the UI keeps
// one tree (CVFrameTree) with a child frame per screen level; the battle view and the battle map
// keep their models as frames; the squad renderer reads a tree's vertices to draw rigid men.
//
// A tree is linked through mChild, mSibling and mParent only: a node's children are the list
// that starts at mChild and follows mSibling, and linking always inserts at the front, so the
// last child added comes first in every walk.
//
// Every walk brings the world matrices up to date on its way down (local, or the controller's
// transform in its place, times the parent's world), a parent before its children. Two walks
// draw: AddToRenderList lists the drawable frames in the scene being drawn, whose render draws
// them; Render draws the subtree at once in the caller's states. A hidden frame (flag bit 0) is
// neither listed nor drawn, and a frame whose name begins with "#" is not drawn by Render nor
// gives vertex data, though it is listed; the children of both are walked as usual.
//
// Destroying a frame destroys its subtree and its controller, but not its drawables: an owner
// that wants them freed calls FreeMeshes on the tree first.
#pragma once

#include "engine/matrix43.h"
#include "kernel/types.h"

class CVAnimController;
class CVMesh;
class CVTexture;
class GrannyMesh;

// Bit of CVFrame::mFlags: the frame's own drawable is neither listed nor drawn.
constexpr u32 FRAME_FLAG_HIDDEN = 0x1;
// Frames named with this first character are skipped by Render and by vertex extraction.
constexpr char FRAME_UNDRAWN_PREFIX = '#';

class CVFrame
{
public:
    // A root: no links, no name, no drawables, identity matrices, rotation (0, 0, 0, 0),
    // position 0 and scale 1.
    CVFrame();
    // Destroys the name, the controller and every child, after taking the frame out of its
    // parent's list.
    ~CVFrame();
    CVFrame(const CVFrame&) = delete;
    CVFrame& operator=(const CVFrame&) = delete;

    // A new frame linked as the first child of parent (a root when parent is null).
    static CVFrame* InitChild(CVFrame* parent);
    // On a new frame: clears the links, name, drawables, controller and flags, links the frame
    // under parent when there is one, and resets rotation, position and scale (not the
    // matrices).
    void Init(CVFrame* parent);
    // Takes the frame out of wherever it is and links it as parent's first child.
    void LinkAsFirstChild(CVFrame* parent);
    // Takes the frame out of its parent's list; a root stays as it is. A parent that does not
    // list the frame is a fatal error.
    void Unlink();
    // A heap copy of the name, or no name.
    void SetName(const char* name);

    // mWorld from mLocal (or the controller's transform), times the parent's current world.
    void UpdateWorldMatrix();
    // The animation time of the frame (and of its whole subtree when recurse is set).
    void SetTime(float time, bool recurse);
    // Lists the drawable, shown frames of the subtree in the render list of the scene being
    // drawn.
    void AddToRenderList();
    // Draws the subtree now; only the frame itself is given the override texture.
    void Render(CVTexture* override);
    // Writes the world-space vertices of every plain mesh of the subtree at the time at the
    // cursor and advances it; a Granny model in the subtree is a fatal error.
    void GetVertexData(float time, float** cursor);
    // Destroys the mesh and the Granny model of every frame of the subtree.
    void FreeMeshes();
    // Turns the local axes to look along direction with up as the hint; the translation stays.
    void LookAt(const float* direction, const float* up);

    CVAnimController* GetAnimController() const { return mAnimController; }

    CVFrame* mChild;
    CVFrame* mParent;
    CVFrame* mSibling;
    char* mName; // malloc copy, or null
    GrannyMesh* mGrannyMesh;
    CVMesh* mMesh;
    CVAnimController* mAnimController; // owned
    u32 mFlags;
    CVMatrix43 mLocal;
    CVMatrix43 mWorld;
    // The node transform in parts as the ASE loader reads and converts them; the frame itself
    // never reads them.
    float mRotation[4];
    float mPosition[3];
    float mScale[3];

private:
    bool IsDrawnByName() const;
};

// The holder of one tree: its root, made with the holder and destroyed with it.
class CVFrameTree
{
public:
    CVFrameTree();
    ~CVFrameTree();
    CVFrameTree(const CVFrameTree&) = delete;
    CVFrameTree& operator=(const CVFrameTree&) = delete;

    CVFrame* mRoot;
};
