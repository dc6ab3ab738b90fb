// The back faces of a skinned squad's men, left out of their body draws before the driver sees
// them (and of the weapons and shields placed on the processor, WriteFacingTrianglesOf).
//
// A body batch draws whole men from the replicated index range, and the driver shades every
// vertex and sets up every triangle of it only to cull about half of the triangles: those that
// turn their back to the camera. Men of one pose share their posed vertices, so the plane of each
// of the pose's triangles is worked out once (CPosePlanes); a man is that pose turned about the
// vertical axis and moved, and whether one of his triangles faces away follows from its plane
// and the view's camera centre brought into the pose's own frame (three products and sums a
// triangle). The batch's draw then takes an index list of the triangles that are not culled, in
// their order, so the driver shades only the vertices they use; the vertices written are
// unchanged, and so is every pixel: a triangle is left out only where the device's cull mode
// would drop it well clear of edge-on, and never for a man who reaches near the camera's plane.
//
// The test is the driver's own, taken in world space. Through the view x projection M, a
// triangle's vertices p go to clip (X, Y, W) = (p, 1) M; its winding on screen is the sign of
// det[(X, Y, W) of its three vertices] while all three W are positive. That determinant is
// n . g + d m3 for the triangle's normal n = (b - a) x (c - a) and d = n . a, where g and m3
// come from the minors of M's X, Y and W columns (TCullView); Direct3D's clockwise is a
// negative determinant (screen y up).
#pragma once

#include "engine/squad_draw.h"
#include "kernel/types.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9math.h"

#include <vector>

// 1 (the default) leaves the back faces out of the body draws; 0 sends every triangle.
extern u8 gSquadCullBackFaces;

// Where the squad shadow hook draws the body batches' shadow copies (stream B, the men standing
// on height 0): the product of the world, view and projection transforms the hook sets, taken
// as squad_draw::WorldViewProjection takes it. While it is valid, a copy's draw leaves out the
// triangles that the cull mode drops there, as the body draws leave out their back faces; a
// copy whose hook finds other transforms on the device draws every triangle. Set by the battle
// view beside the hook.
struct TSquadShadowView
{
    bool valid = false;
    D3DXMATRIX transform;
};
extern TSquadShadowView gSquadShadowView;

namespace squad_cull
{
// A triangle is dropped only while its culled side's value exceeds this share of its bound.
constexpr float CULL_MARGIN = 1.0e-3f;

// What the current view and cull mode cull; inactive when nothing is culled (no cull mode, or
// a view without a camera centre).
struct TCullView
{
    bool active = false;
    float sign = 0.0f;   // +1 where a positive determinant is culled, -1 a negative one
    float g[3] = {};     // the determinant's normal factor
    float m3 = 0.0f;     // and its plane factor
    float w[4] = {};     // clip W = (p, 1) . w
    float wSlope = 0.0f; // the length of w's first three
};

// The view of the device's world, view and projection transforms and its cull mode.
TCullView ViewOf(IDirect3DDevice9* d3d);
// The view of world x view x projection m and the cull mode.
TCullView ViewOfMatrix(const D3DXMATRIX& m, DWORD cull);
// The view the body batches' shadow copies are drawn in (gSquadShadowView with the device's
// cull mode); inactive while that is not set.
TCullView ShadowViewOf(IDirect3DDevice9* d3d);
// Whether two views cull the same triangles (made from the same matrix and cull mode).
bool SameView(const TCullView& a, const TCullView& b);

// The planes of one pose's triangles, in the pose's own frame.
class CPosePlanes
{
public:
    // From the posed vertices (floats each, position first) and the mesh's triangles.
    void Build(const float* pose, u32 floats, const u16* indices, u32 triangles);
    // The corner indices after Build, from candidates (per vertex the first vertex that stood at
    // its place in some pose of the mesh, FindSharedCorners): a vertex takes its candidate only
    // where the two stand at the same place in this pose too.
    void ShareCorners(const float* pose, u32 floats, const u32* candidates);

    u32 Triangles() const { return mTriangles; }

    // Per triangle, padded with zeros to whole vectors of four: the normal, its plane's offset
    // (the normal dotted with a vertex) and the normal's length.
    std::vector<float> mNX, mNY, mNZ, mD, mLength;
    // Per triangle its three indices, 16 bits each from bit 0.
    std::vector<u64> mIndices;
    // The same with each vertex replaced by the first vertex of the pose at the same place, once
    // ShareCorners has made them (empty before): a box's faces share its corners there, so that
    // the shadow copies, which keep only the positions, have each corner shaded once.
    std::vector<u64> mCornerIndices;
    float mRadius = 0.0f; // of the farthest vertex from the pose's origin
    // The box round the vertices.
    float mLow[3] = {};
    float mHigh[3] = {};
    u32 mTriangles = 0;
};

// Per vertex of the pose the first vertex at the same place (the bits of its position).
void FindSharedCorners(const float* pose, u32 floats, u32 vertices, std::vector<u32>* out);

// Room WriteFacingTriangles may write beyond the indices it returns.
constexpr u32 CULLED_INDEX_SLACK = 4;

// Writes the indices of the man's triangles that the view does not cull, each plus base (the
// indices plus base stay below 65,536), and returns how many indices it wrote (three a
// triangle, at most the mesh's); out has room for CULLED_INDEX_SLACK more.
u32 WriteFacingTriangles(const TCullView& view, const CPosePlanes& planes,
                         const squad_draw::TPlacement& placement, u32 base, u16* out);
// The same with the planes' corner indices where they have them (a shadow copy's draw).
u32 WriteFacingCorners(const TCullView& view, const CPosePlanes& planes,
                       const squad_draw::TPlacement& placement, u32 base, u16* out);
// The same for a rigid part (a weapon, a shield) whose planes are in its own frame, placed by
// world as CVMatrix43 places a point (rows 0-2 its linear part, row 3 its place). The linear
// part may be any matrix (a blend of two turns is not one): the part's triangles keep the
// winding that its cofactors give them.
u32 WriteFacingTrianglesOf(const TCullView& view, const CPosePlanes& planes,
                           const CVMatrix43& world, u32 base, u16* out);
// The same with the planes' corner indices where they have them (a shadow copy's draw).
u32 WriteFacingCornersOf(const TCullView& view, const CPosePlanes& planes, const CVMatrix43& world,
                         u32 base, u16* out);
} // namespace squad_cull
