// Shapes the model generators build their meshes from: tapered boxes along an axis and flat
// n-sided discs, flat-shaded, with each face mapped onto a rectangle of the model's texture and
// each vertex bound to one joint (or shared by two at a box's blended end).
#pragma once

#include "gltf_writer.h"

#include <cstdint>
#include <string>

// A rectangle of the texture, in texture coordinates (0, 0 is the top left).
struct TUvRect
{
    float u0;
    float v0;
    float u1;
    float v1;
};

// The rectangle of pixels (x, y, width, height) of a square texture of the given edge.
TUvRect PixelRect(int edge, int x, int y, int width, int height);

enum eShapeAxis
{
    eAxisX = 0,
    eAxisY = 1,
    eAxisZ = 2,
};

struct TBox
{
    eShapeAxis axis = eAxisY;
    // Centres of the two end faces, and the half sizes of each across the other two axes (in
    // axis order: for a y box, x then z).
    float start[3] = {0.0f, 0.0f, 0.0f};
    float end[3] = {0.0f, 1.0f, 0.0f};
    float startHalf[2] = {0.5f, 0.5f};
    float endHalf[2] = {0.5f, 0.5f};
    // The side facing +z (or +y for a z box) may show a picture of its own (a face).
    TUvRect sides = {0.0f, 0.0f, 1.0f, 1.0f};
    TUvRect front = {0.0f, 0.0f, 1.0f, 1.0f};
    TUvRect ends = {0.0f, 0.0f, 1.0f, 1.0f};
    // Skinning: every vertex follows joint; when blendJoint is not negative, the vertices of
    // the blended end follow both, half each.
    int joint = 0;
    int blendJoint = -1;
    bool blendAtStart = true;
    // When not negative, the end face's vertices follow this joint alone: one box stands for two
    // limbs, running straight from its start to wherever that joint carries its end.
    int endJoint = -1;
    // End faces left out: those inside a neighbouring box, which are never seen.
    bool openStart = false;
    bool openEnd = false;
    // A thin part seen from afar may be the three-sided prism inside the box (AddShape): 0 keeps
    // the four sides; +1 lays the prism's edge along the +c side and its flat side on -c, -1 the
    // flat side on +c (AddPrism takes 0 as +1).
    int prismEdge = 0;
};

// A box along y from y0 to y1, its half width tapering from half0 to half1 and its half depth
// from depth0 to depth1, all of it mapped onto uv.
TBox Rod(float y0, float y1, float half0, float half1, float depth0, float depth1,
         const TUvRect& uv);

// A glTF binary of one static mesh whose texture is "<name>.tga".
std::string StaticModel(const std::string& name, const TGltfPrimitive& shape);
// An FX point of a model: a node at the point named "<marker><n>_<what>", carrying one
// degenerate triangle, which is how a model's effect points are found. With "!" the mesh is drawn
// (and shows nothing); "#" hides it, so that it adds nothing to a model drawn by its vertex
// count, such as a squad's weapon. The triangle carries vertex colours when the model's other
// meshes do: the model's meshes share one vertex layout.
constexpr char FX_POINT_DRAWN = '!';
constexpr char FX_POINT_HIDDEN = '#';
void AddEffectPoint(CGltfWriter* writer, char marker, int point, const char* what, const float* at,
                    bool coloured);
// A weapon held along +y from the grip: the static model with the two FX points its blow's
// blood runs between, hidden meshes "#0_edge" at its far end and "#1_edge" down the weapon
// toward the grip.
std::string WeaponModel(const std::string& name, const TGltfPrimitive& shape);

// Appends the box's 24 vertices and 12 triangles (4 and 2 fewer for each open end); joints and
// weights are written when the primitive is skinned (skinned true).
void AddBox(TGltfPrimitive* primitive, const TBox& box, bool skinned);

// A three-sided prism along the box's axis inside its outline: one edge along the middle of its
// +c side (+z for x and y boxes, +y for z boxes; the -c side where the box's prismEdge is
// negative), the other two along the corners of the opposite side, so that seen along either
// cross axis it fills the box's width. Its 18 vertices and 8
// triangles (one fewer for each open end) are mapped onto sides and ends. For thin parts seen
// from afar, where three sides read as four.
void AddPrism(TGltfPrimitive* primitive, const TBox& box, bool skinned);
// The box, or the prism inside it when the box has a prism edge.
void AddShape(TGltfPrimitive* primitive, const TBox& box, bool skinned);

// A part of a weapon: the box for the near model (detailed); for the far one the prism without
// its end triangles (a pixel or less where the far model is drawn, yet each a triangle to set up
// and shade), unless the part is as thick as PRISM_MOST_HALF across both ways at an end (a stock,
// a mallet), where a prism's outline would show.
constexpr float PRISM_MOST_HALF = 1.0f;
void AddWeaponPart(TGltfPrimitive* primitive, const TBox& box, bool detailed);

// A flat disc of sides corners in the x-y plane around centre, thickness along z, front face
// towards +z; all of it mapped onto uv. Without rimmed, the two faces alone (AddPlate).
void AddDisc(TGltfPrimitive* primitive, const float* centre, float radius, float thickness,
             int sides, const TUvRect& front, const TUvRect& rim, bool skinned, int joint,
             bool rimmed = true);

// A flat plate of the convex polygon of count corners (x, y pairs) in the x-y plane at depth z,
// thickness along z, front face towards +z: both faces mapped onto front over the polygon's
// bounds (or the given low x, low y, high x, high y), the rim onto rim. Without rimmed the rim is
// left off: for a far model, where a plate's edge is under a pixel.
void AddPlate(TGltfPrimitive* primitive, const float* points, int count, float z, float thickness,
              const TUvRect& front, const TUvRect& rim, bool skinned, int joint,
              const float* bounds = nullptr, bool rimmed = true);

// A small rotation as a quaternion (x, y, z, w) from angles in degrees about x, then y, then z.
void EulerQuaternion(float degreesX, float degreesY, float degreesZ, float* q);
