// The mouse cursor "data\ui\MOUSE\mouse.gr2": an arrow pointer as a flat slab in the UI scene's
// reference units (1024 x 768, y up), its tip on the origin, pointing up and to the left, with
// its texture "mouse.tga" beside it (a light face over a dark rim). The UI places the model's
// origin under the mouse.
#include "datagen.h"
#include "gltf_writer.h"
#include "model_shapes.h"
#include "model_textures.h"

#include <cmath>

namespace
{
constexpr int TEXTURE_EDGE = 32;
constexpr float HALF_THICKNESS = 2.0f;
// The outline, counter-clockwise seen from the screen (from -z): the tip, down the left edge,
// into the tail and back up to the right corner of the head.
constexpr float OUTLINE[][2] = {{0.0f, 0.0f},    {0.0f, -26.0f},  {6.0f, -20.0f}, {11.0f, -31.0f},
                                {15.0f, -29.0f}, {10.0f, -18.0f}, {18.0f, -18.0f}};
constexpr int CORNERS = sizeof(OUTLINE) / sizeof(OUTLINE[0]);
// The outline's triangles, counter-clockwise.
constexpr int FACE_TRIANGLES[][3] = {{0, 1, 2}, {0, 2, 5}, {0, 5, 6}, {2, 3, 4}, {2, 4, 5}};
const TUvRect FACE = PixelRect(TEXTURE_EDGE, 0, 0, 32, 16);
const TUvRect RIM = PixelRect(TEXTURE_EDGE, 0, 16, 32, 16);

void AddVertex(TGltfPrimitive* p, float x, float y, float z, const float* normal, float u, float v)
{
    p->positions.insert(p->positions.end(), {x, y, z});
    p->normals.insert(p->normals.end(), {normal[0], normal[1], normal[2]});
    p->uvs.insert(p->uvs.end(), {u, v});
}

// The face at depth z, facing the normal's way: the screen side (z < 0) keeps the outline's
// winding, the far side reverses it.
void AddFace(TGltfPrimitive* p, float z, float nz)
{
    const float normal[3] = {0.0f, 0.0f, nz};
    const uint32_t first = uint32_t(p->VertexCount());
    for (const auto& corner : OUTLINE)
    {
        const float u = FACE.u0 + (FACE.u1 - FACE.u0) * corner[0] / 18.0f;
        const float v = FACE.v0 + (FACE.v1 - FACE.v0) * -corner[1] / 31.0f;
        AddVertex(p, corner[0], corner[1], z, normal, u, v);
    }
    for (const auto& t : FACE_TRIANGLES)
    {
        if (nz < 0.0f)
        {
            p->indices.insert(p->indices.end(), {first + t[0], first + t[1], first + t[2]});
        }
        else
        {
            p->indices.insert(p->indices.end(), {first + t[0], first + t[2], first + t[1]});
        }
    }
}

// The rim: one outward quad per edge of the outline.
void AddRim(TGltfPrimitive* p)
{
    for (int i = 0; i < CORNERS; ++i)
    {
        const float* a = OUTLINE[i];
        const float* b = OUTLINE[(i + 1) % CORNERS];
        const float dx = b[0] - a[0];
        const float dy = b[1] - a[1];
        const float length = std::sqrt(dx * dx + dy * dy);
        const float normal[3] = {dy / length, -dx / length, 0.0f};
        const uint32_t first = uint32_t(p->VertexCount());
        AddVertex(p, a[0], a[1], -HALF_THICKNESS, normal, RIM.u0, RIM.v0);
        AddVertex(p, a[0], a[1], HALF_THICKNESS, normal, RIM.u0, RIM.v1);
        AddVertex(p, b[0], b[1], HALF_THICKNESS, normal, RIM.u1, RIM.v1);
        AddVertex(p, b[0], b[1], -HALF_THICKNESS, normal, RIM.u1, RIM.v0);
        p->indices.insert(p->indices.end(),
                          {first, first + 1, first + 2, first, first + 2, first + 3});
    }
}
} // namespace

bool GenerateCursorModel(const TDataGenContext& context)
{
    TGltfPrimitive arrow;
    AddFace(&arrow, -HALF_THICKNESS, -1.0f);
    AddFace(&arrow, HALF_THICKNESS, 1.0f);
    AddRim(&arrow);
    CGltfWriter writer;
    writer.AddStaticMesh("Mouse", arrow, "mouse.tga");
    CCanvas texture(TEXTURE_EDGE);
    // The face: pale gold, lighter toward the tip; the rim: dark bronze.
    for (int y = 0; y < 16; ++y)
    {
        texture.Fill(0, y, TEXTURE_EDGE, 1, Argb(255, 250 - y * 3, 236 - y * 4, 180 - y * 5));
    }
    texture.Fill(0, 16, TEXTURE_EDGE, 16, Argb(255, 60, 40, 20));
    return WriteOutputFile(context.mOutput / "data/ui/MOUSE/mouse.gr2", writer.Encode()) &&
           texture.Save(context, "data/ui/MOUSE/mouse.tga", false);
}
