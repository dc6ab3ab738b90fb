// The unit cube "data\ui\3D\CUBE.gr2": one textured box from -0.5 to 0.5 on every axis, with
// its checkered texture "CUBE.tga" beside it. Tests and tools use it as the simplest model.
#include "datagen.h"
#include "gltf_writer.h"
#include "model_shapes.h"
#include "model_textures.h"

namespace
{
constexpr int TEXTURE_EDGE = 64;
constexpr int CHECKS = 4;
} // namespace

bool GenerateCubeModel(const TDataGenContext& context)
{
    TBox box;
    box.start[1] = -0.5f;
    box.end[1] = 0.5f;
    box.sides = box.front = box.ends = {0.0f, 0.0f, 1.0f, 1.0f};
    TGltfPrimitive cube;
    AddBox(&cube, box, false);
    CGltfWriter writer;
    writer.AddStaticMesh("Cube", cube, "CUBE.tga");
    CCanvas texture(TEXTURE_EDGE);
    const int cell = TEXTURE_EDGE / CHECKS;
    for (int y = 0; y < CHECKS; ++y)
    {
        for (int x = 0; x < CHECKS; ++x)
        {
            texture.Fill(x * cell, y * cell, cell, cell,
                         (x + y) % 2 == 0 ? Argb(255, 230, 230, 220) : Argb(255, 60, 90, 160));
        }
    }
    texture.Outline(0, 0, TEXTURE_EDGE, TEXTURE_EDGE, 60);
    return WriteOutputFile(context.mOutput / "data/ui/3D/CUBE.gr2", writer.Encode()) &&
           texture.Save(context, "data/ui/3D/CUBE.tga", false);
}
