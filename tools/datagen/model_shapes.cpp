// The generators' shapes: each face is its own four (or n) vertices with the face's normal, so
// the models read as the chunky, flat-shaded figures they are meant to be at battle distance.
#include "model_shapes.h"
#include "vec3.h"

#include <cmath>
#include <vector>

namespace
{
// Appends flat-shaded solids to a caller's primitive and wraps finished primitives as encoded
// models. Box-like parts get the corners of both ends from EndCorners, then AddQuad and
// AddTriangle give each face its normal and turn it away from a point inside the part. Discs
// become plates, which wind their own two faces and leave the rim to AddQuad. Each shape's
// vertices pass through AddVertex and indices start from the current vertex count, so many shapes
// can share one primitive. Shapes sharing a primitive must agree on skinned, or joints and weights
// fall out of step with positions.
constexpr float PI = 3.14159265358979f;

// One corner of a face before it becomes a vertex. It carries its own binding, so that the two
// ends of one side quad can follow different joints.
struct TCorner
{
    TVec position;
    // Shares the vertex with the blend joint that is passed along with the face.
    bool blended;
    int joint = -1; // the quad's joint when negative
};

// Appends to the parallel arrays together, so that entry n of each belongs to vertex n. An
// unskinned vertex leaves joints and weights alone. The joint must fit in 16 bits, as it is cast
// without a check.
void AddVertex(TGltfPrimitive* p, TVec position, TVec normal, float u, float v, bool skinned,
               int joint, int blendJoint)
{
    p->positions.insert(p->positions.end(), {position.x, position.y, position.z});
    p->normals.insert(p->normals.end(), {normal.x, normal.y, normal.z});
    p->uvs.insert(p->uvs.end(), {u, v});
    if (!skinned)
    {
        return;
    }
    // The four weights sum to 1 in both branches; unused slots name joint 0 with weight 0, which
    // adds nothing.
    if (blendJoint >= 0)
    {
        p->joints.insert(p->joints.end(), {uint16_t(joint), uint16_t(blendJoint), 0, 0});
        p->weights.insert(p->weights.end(), {0.5f, 0.5f, 0.0f, 0.0f});
    }
    else
    {
        p->joints.insert(p->joints.end(), {uint16_t(joint), 0, 0, 0});
        p->weights.insert(p->weights.end(), {1.0f, 0.0f, 0.0f, 0.0f});
    }
}

// A quad of four corners (any order around its edge), wound to face away from inside.
void AddQuad(TGltfPrimitive* p, const TCorner* c, TVec inside, const TUvRect& uv, bool skinned,
             int joint, int blendJoint)
{
    int order[4] = {0, 1, 2, 3};
    // Corners 0, 1 and 2 alone set the normal of the whole quad, so these three must not lie on
    // one line, and a fourth corner out of their plane is still shaded with it.
    TVec normal =
        Normalised(Cross(Sub(c[1].position, c[0].position), Sub(c[2].position, c[0].position)));
    TVec centre = {(c[0].position.x + c[2].position.x) * 0.5f,
                   (c[0].position.y + c[2].position.y) * 0.5f,
                   (c[0].position.z + c[2].position.z) * 0.5f};
    // For the default box's side at z = -0.5, the cross product gives +z, while the centre lies at
    // -0.5 in z from the middle. The dot product is -0.5, so the normal turns to -z and the
    // corners go out as 0, 3, 2, 1.
    if (Dot(normal, Sub(centre, inside)) < 0.0f)
    {
        normal = {-normal.x, -normal.y, -normal.z};
        order[1] = 3;
        order[3] = 1;
    }
    const uint32_t base = static_cast<uint32_t>(p->VertexCount());
    // Texture coordinates belong to the corner, not to the output order, so turning the winding
    // round does not move the picture. Corners 0 and 1 get the bottom edge of the rectangle, which
    // for a box's side is the start end.
    const float us[4] = {uv.u0, uv.u1, uv.u1, uv.u0};
    const float vs[4] = {uv.v1, uv.v1, uv.v0, uv.v0};
    for (int i = 0; i < 4; ++i)
    {
        const int k = order[i];
        // A corner's own joint takes the place of the quad's; a blended corner then shares its
        // weight between that joint and blendJoint.
        AddVertex(p, c[k].position, normal, us[k], vs[k], skinned,
                  c[k].joint >= 0 ? c[k].joint : joint, c[k].blended ? blendJoint : -1);
    }
    p->indices.insert(p->indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}
// A triangle of three corners, wound to face away from inside, mapped onto the rectangle's
// bottom edge and top middle.
void AddTriangle(TGltfPrimitive* p, const TCorner* c, TVec inside, const TUvRect& uv, bool skinned,
                 int joint, int blendJoint)
{
    // The same turn as in AddQuad: swapping corners 1 and 2 reverses the winding, and corner 0
    // keeps the top middle of the rectangle.
    int order[3] = {0, 1, 2};
    TVec normal =
        Normalised(Cross(Sub(c[1].position, c[0].position), Sub(c[2].position, c[0].position)));
    const TVec centre = {(c[0].position.x + c[1].position.x + c[2].position.x) / 3.0f,
                         (c[0].position.y + c[1].position.y + c[2].position.y) / 3.0f,
                         (c[0].position.z + c[1].position.z + c[2].position.z) / 3.0f};
    if (Dot(normal, Sub(centre, inside)) < 0.0f)
    {
        normal = {-normal.x, -normal.y, -normal.z};
        order[1] = 2;
        order[2] = 1;
    }
    const uint32_t base = static_cast<uint32_t>(p->VertexCount());
    const float us[3] = {(uv.u0 + uv.u1) * 0.5f, uv.u0, uv.u1};
    const float vs[3] = {uv.v0, uv.v1, uv.v1};
    for (int i = 0; i < 3; ++i)
    {
        const int k = order[i];
        AddVertex(p, c[k].position, normal, us[k], vs[k], skinned,
                  c[k].joint >= 0 ? c[k].joint : joint, c[k].blended ? blendJoint : -1);
    }
    p->indices.insert(p->indices.end(), {base, base + 1, base + 2});
}
} // namespace

TUvRect PixelRect(int edge, int x, int y, int width, int height)
{
    const float e = static_cast<float>(edge);
    // Insets the rectangle by half a pixel on each side, so that filtered sampling at its edge
    // stays on its own pixels. With edge 64, x 0 and width 16, u runs from 0.5/64 to 15.5/64. A
    // width of 1 gives u0 equal to u1, one column for the whole face.
    return {(x + 0.5f) / e, (y + 0.5f) / e, (x + width - 0.5f) / e, (y + height - 0.5f) / e};
}

namespace
{
// The N corners of each end of a box-like part, each at its offsets (in halves of the end's
// size) across the two axes crossing the part's own.
template <int N>
void EndCorners(const TBox& box, const float (&offsets)[N][2], TCorner (&corners)[2][N])
{
    const int a = box.axis;
    // The cross axes in axis order: y and z for an x box, x and z for a y box, x and y for a z
    // box. The half sizes use the same order, so half[0] belongs to b and half[1] to c.
    const int b = a == eAxisX ? eAxisY : eAxisX;
    const int c = a == eAxisZ ? eAxisY : eAxisZ;
    for (int e = 0; e < 2; ++e)
    {
        const float* at = e == 0 ? box.start : box.end;
        const float* half = e == 0 ? box.startHalf : box.endHalf;
        for (int k = 0; k < N; ++k)
        {
            float p[3] = {at[0], at[1], at[2]};
            p[b] += offsets[k][0] * half[0];
            p[c] += offsets[k][1] * half[1];
            corners[e][k] = {{p[0], p[1], p[2]},
                             box.blendJoint >= 0 && (e == 0) == box.blendAtStart,
                             e == 1 ? box.endJoint : -1};
        }
    }
}

// The point the faces are turned away from. It averages all three coordinates, so it stays within
// a part whose ends are offset sideways, and swapping start and end does not change it.
TVec BoxMiddle(const TBox& box)
{
    return {(box.start[0] + box.end[0]) * 0.5f, (box.start[1] + box.end[1]) * 0.5f,
            (box.start[2] + box.end[2]) * 0.5f};
}
} // namespace

void AddBox(TGltfPrimitive* primitive, const TBox& box, bool skinned)
{
    // Corner k of an end: signs of the two cross axes.
    const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    TCorner corners[2][4];
    EndCorners(box, signs, corners);
    const TVec inside = BoxMiddle(box);
    for (int k = 0; k < 4; ++k)
    {
        // Goes along the start end and back along the end, so that the four corners run around the
        // side's edge as AddQuad needs. The modulo closes the last side back to corner 0.
        const TCorner side[4] = {corners[0][k], corners[0][(k + 1) % 4], corners[1][(k + 1) % 4],
                                 corners[1][k]};
        // The side whose outward direction is +c (+z for x and y boxes, +y for z boxes) is the
        // front.
        const bool front = k == 2;
        AddQuad(primitive, side, inside, front ? box.front : box.sides, skinned, box.joint,
                box.blendJoint);
    }
    if (!box.openStart)
    {
        AddQuad(primitive, corners[0], inside, box.ends, skinned, box.joint, box.blendJoint);
    }
    if (!box.openEnd)
    {
        AddQuad(primitive, corners[1], inside, box.ends, skinned, box.joint, box.blendJoint);
    }
}

void AddPrism(TGltfPrimitive* primitive, const TBox& box, bool skinned)
{
    // Corner k of an end: its offsets across the two cross axes, in halves.
    const float edge = box.prismEdge < 0 ? -1.0f : 1.0f;
    // Corner 0 is the lone edge and the other two are the flat side's corners. With edge +1 they
    // are (0, 1), (-1, -1) and (1, -1), touching the box's full width on both cross axes.
    const float offsets[3][2] = {{0, edge}, {-1, -edge}, {1, -edge}};
    TCorner corners[2][3];
    EndCorners(box, offsets, corners);
    // The axis through the middle of the box lies inside the prism.
    const TVec inside = BoxMiddle(box);
    for (int k = 0; k < 3; ++k)
    {
        const TCorner side[4] = {corners[0][k], corners[0][(k + 1) % 3], corners[1][(k + 1) % 3],
                                 corners[1][k]};
        AddQuad(primitive, side, inside, box.sides, skinned, box.joint, box.blendJoint);
    }
    if (!box.openStart)
    {
        AddTriangle(primitive, corners[0], inside, box.ends, skinned, box.joint, box.blendJoint);
    }
    if (!box.openEnd)
    {
        AddTriangle(primitive, corners[1], inside, box.ends, skinned, box.joint, box.blendJoint);
    }
}

// Skinned or not, the choice rests on prismEdge alone; its sign matters only later, in AddPrism.
void AddShape(TGltfPrimitive* primitive, const TBox& box, bool skinned)
{
    if (box.prismEdge != 0)
    {
        AddPrism(primitive, box, skinned);
    }
    else
    {
        AddBox(primitive, box, skinned);
    }
}

void AddWeaponPart(TGltfPrimitive* primitive, const TBox& box, bool detailed)
{
    // The smaller half size decides at each end, and one thick end is enough. Halves of 1.5 by 0.4
    // at both ends count as thin; 1.2 by 1.0 at either end keeps the box.
    const bool thick = std::fmin(box.startHalf[0], box.startHalf[1]) >= PRISM_MOST_HALF ||
                       std::fmin(box.endHalf[0], box.endHalf[1]) >= PRISM_MOST_HALF;
    if (detailed || thick)
    {
        AddBox(primitive, box, false);
    }
    else
    {
        // Works on a copy because the caller's box is const. Both ends are opened whatever the box
        // asked for, while the box branch above keeps the caller's own open flags.
        TBox open = box;
        open.openStart = open.openEnd = true;
        AddPrism(primitive, open, false);
    }
}

TBox Rod(float y0, float y1, float half0, float half1, float depth0, float depth1,
         const TUvRect& uv)
{
    // Fields not set here keep their defaults: the y axis, both ends centred on x = z = 0, joint
    // 0, no blending and both ends closed.
    TBox box;
    box.start[1] = y0;
    box.end[1] = y1;
    box.startHalf[0] = half0;
    box.startHalf[1] = depth0;
    box.endHalf[0] = half1;
    box.endHalf[1] = depth1;
    box.sides = box.front = box.ends = uv;
    return box;
}

std::string StaticModel(const std::string& name, const TGltfPrimitive& shape)
{
    CGltfWriter writer;
    writer.AddStaticMesh(name, shape, name + ".tga");
    return writer.Encode();
}

namespace
{
// The blood of a blow runs over the outer part of the weapon, from its far end to this share of
// the way back to the grip.
constexpr float EDGE_INNER_SHARE = 0.7f;

} // namespace

void AddEffectPoint(CGltfWriter* writer, char marker, int point, const char* what, const float* at,
                    bool coloured)
{
    const std::string name = marker + std::to_string(point) + "_" + what;
    TGltfPrimitive primitive;
    // Three vertices at the node's own origin, so the triangle covers no pixels and the position
    // is carried by the node alone. Nine floats are three positions, six are three texture
    // coordinates.
    primitive.positions.assign(9, 0.0f);
    primitive.uvs.assign(6, 0.0f);
    if (coloured)
    {
        primitive.colours.assign(9, 1.0f);
    }
    primitive.indices = {0, 1, 2};
    primitive.material = writer->AddMaterial(name, -1);
    writer->AddMesh(writer->AddNode(name, -1, at), name, {primitive});
}

std::string WeaponModel(const std::string& name, const TGltfPrimitive& shape)
{
    CGltfWriter writer;
    writer.AddStaticMesh(name, shape, name + ".tga");
    // Starting from zero means that vertices below the grip are ignored, and an empty shape puts
    // both points at the origin. A weapon reaching y = 10 gets its points at 10 and 7.
    float reach = 0.0f;
    for (size_t v = 0; v < shape.VertexCount(); ++v)
    {
        reach = std::fmax(reach, shape.positions[3 * v + 1]);
    }
    const float edge[3] = {0.0f, reach, 0.0f};
    const float inner[3] = {0.0f, reach * EDGE_INNER_SHARE, 0.0f};
    const bool coloured = !shape.colours.empty();
    AddEffectPoint(&writer, FX_POINT_HIDDEN, 0, "edge", edge, coloured);
    AddEffectPoint(&writer, FX_POINT_HIDDEN, 1, "edge", inner, coloured);
    return writer.Encode();
}

// Needs at least three corners for a face; the first is read before the loop, so points must never
// be empty.
void AddPlate(TGltfPrimitive* primitive, const float* points, int count, float z, float thickness,
              const TUvRect& front, const TUvRect& rim, bool skinned, int joint,
              const float* bounds, bool rimmed)
{
    float low[2] = {points[0], points[1]};
    float high[2] = {points[0], points[1]};
    float area = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const int next = (i + 1) % count;
        // Sums the shoelace terms to twice the signed area. Only the sign is used: positive means
        // that the corners already run counter-clockwise.
        area += points[2 * i] * points[2 * next + 1] - points[2 * next] * points[2 * i + 1];
        for (int axis = 0; axis < 2; ++axis)
        {
            low[axis] = std::fmin(low[axis], points[2 * i + axis]);
            high[axis] = std::fmax(high[axis], points[2 * i + axis]);
        }
    }
    if (bounds != nullptr)
    {
        // Given bounds replace the polygon's own for the texture mapping and also for the inside
        // point of the rim below, so their middle must lie within the polygon for the rim to face
        // outwards.
        low[0] = bounds[0], low[1] = bounds[1], high[0] = bounds[2], high[1] = bounds[3];
    }
    // The corners counter-clockwise seen from +z.
    std::vector<TVec> corners;
    for (int i = 0; i < count; ++i)
    {
        // Reads a clockwise polygon backwards, since the fans below rely on one direction. Callers
        // may therefore give either order.
        const int at = area >= 0.0f ? i : count - 1 - i;
        corners.push_back({points[2 * at], points[2 * at + 1], 0.0f});
    }
    const float zs[2] = {z + thickness * 0.5f, z - thickness * 0.5f};
    for (int face = 0; face < 2; ++face)
    {
        const TVec normal = {0.0f, 0.0f, face == 0 ? 1.0f : -1.0f};
        const uint32_t base = static_cast<uint32_t>(primitive->VertexCount());
        for (const TVec& corner : corners)
        {
            // Maps low x to u0 and high y to v0, as v grows downwards. The small floor prevents a
            // division by zero when the bounds have no width or height. Both faces use the same
            // mapping, so the picture is mirrored when seen from behind.
            const float u = front.u0 + (front.u1 - front.u0) * (corner.x - low[0]) /
                                           std::fmax(high[0] - low[0], 1e-6f);
            const float v = front.v0 + (front.v1 - front.v0) * (high[1] - corner.y) /
                                           std::fmax(high[1] - low[1], 1e-6f);
            AddVertex(primitive, {corner.x, corner.y, zs[face]}, normal, u, v, skinned, joint, -1);
        }
        // A fan from corner 0, which covers the polygon correctly only when it is convex. Five
        // corners give 0-1-2, 0-2-3 and 0-3-4 on the front, and 0-2-1 and so on at the back.
        for (int i = 1; i + 1 < count; ++i)
        {
            // Counter-clockwise seen from +z for the front, from -z for the back.
            const uint32_t second = base + static_cast<uint32_t>(face == 0 ? i : i + 1);
            const uint32_t third = base + static_cast<uint32_t>(face == 0 ? i + 1 : i);
            primitive->indices.insert(primitive->indices.end(), {base, second, third});
        }
    }
    const TVec inside = {(low[0] + high[0]) * 0.5f, (low[1] + high[1]) * 0.5f, z};
    for (int i = 0; rimmed && i < count; ++i)
    {
        TCorner quad[4];
        for (int k = 0; k < 4; ++k)
        {
            // Corners 0 and 1 are on the front face and 2 and 3 on the back, with 1 and 2 taken
            // from the next polygon corner, so the quad runs around its edge. The modulo joins the
            // last corner to the first.
            const TVec& corner = corners[size_t((i + (k == 1 || k == 2 ? 1 : 0)) % count)];
            quad[k] = {{corner.x, corner.y, zs[k < 2 ? 0 : 1]}, false, -1};
        }
        AddQuad(primitive, quad, inside, rim, skinned, joint, -1);
    }
}

void AddDisc(TGltfPrimitive* primitive, const float* centre, float radius, float thickness,
             int sides, const TUvRect& front, const TUvRect& rim, bool skinned, int joint,
             bool rimmed)
{
    std::vector<float> points;
    for (int i = 0; i < sides; ++i)
    {
        const float angle = 2.0f * PI * static_cast<float>(i) / static_cast<float>(sides);
        points.push_back(centre[0] + radius * std::cos(angle));
        points.push_back(centre[1] + radius * std::sin(angle));
    }
    // The full circle's bounds, not the polygon's, keep a round picture in proportion: a hexagon's
    // corners reach the whole radius in x but only 0.866 of it in y. They also keep the middle at
    // the disc's centre for odd numbers of sides.
    const float bounds[4] = {centre[0] - radius, centre[1] - radius, centre[0] + radius,
                             centre[1] + radius};
    AddPlate(primitive, points.data(), sides, centre[2], thickness, front, rim, skinned, joint,
             bounds, rimmed);
}

void EulerQuaternion(float degreesX, float degreesY, float degreesZ, float* q)
{
    // A quaternion holds half the angle, hence 360 and not 180. 90 degrees about x alone gives
    // (0.7071, 0, 0, 0.7071).
    const float hx = degreesX * PI / 360.0f;
    const float hy = degreesY * PI / 360.0f;
    const float hz = degreesZ * PI / 360.0f;
    const float qx[4] = {std::sin(hx), 0.0f, 0.0f, std::cos(hx)};
    const float qy[4] = {0.0f, std::sin(hy), 0.0f, std::cos(hy)};
    const float qz[4] = {0.0f, 0.0f, std::sin(hz), std::cos(hz)};
    // q = qz * qy * qx: x is applied first.
    auto multiply = [](const float* a, const float* b, float* out)
    {
        // The whole product is formed before out is written, so out may be the same array as a or
        // b.
        const float r[4] = {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
                            a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
                            a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
                            a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
        for (int i = 0; i < 4; ++i)
        {
            out[i] = r[i];
        }
    };
    float zy[4];
    multiply(qz, qy, zy);
    // The order matters: with 90 degrees about x and 90 about z, +y first turns to +z and then
    // stays there, whereas z first would carry it to -x.
    multiply(zy, qx, q);
}
