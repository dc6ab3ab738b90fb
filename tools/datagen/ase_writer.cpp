// The ASE writer: text in the nesting, keywords and number forms of a 3D tool's export.
#include "ase_writer.h"

#include <cstdarg>
#include <cstdio>

namespace
{
// Appends printf-formatted text.
void Put(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// One call adds at most 511 characters, because vsnprintf cuts the text to the buffer: a text of
// 600 would lose its last 89. Keep each call short and append long constant blocks directly.
void Put(std::string* out, const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    *out += line;
}

// Materials count from 0 and their maps from 1, so the first bitmap becomes "Material #0" with
// "Map #1". The material's place in this list is what an object's MATERIAL_REF points to.
void PutMaterials(const TAseScene& scene, std::string* out)
{
    Put(out, "*MATERIAL_LIST {\n\t*MATERIAL_COUNT %zu\n", scene.bitmaps.size());
    for (size_t i = 0; i < scene.bitmaps.size(); ++i)
    {
        Put(out, "\t*MATERIAL %zu {\n", i);
        Put(out, "\t\t*MATERIAL_NAME \"Material #%zu\"\n\t\t*MATERIAL_CLASS \"Standard\"\n", i);
        Put(out, "\t\t*MATERIAL_DIFFUSE 1.0000\t1.0000\t1.0000\n");
        Put(out, "\t\t*MAP_DIFFUSE {\n\t\t\t*MAP_NAME \"Map #%zu\"\n", i + 1);
        Put(out, "\t\t\t*MAP_CLASS \"Bitmap\"\n\t\t\t*MAP_SUBNO 1\n\t\t\t*MAP_AMOUNT 1.0000\n");
        Put(out, "\t\t\t*BITMAP \"%s\"\n", scene.bitmaps[i].c_str());
        Put(out, "\t\t\t*MAP_TYPE Screen\n\t\t\t*BITMAP_FILTER Pyramidal\n\t\t}\n\t}\n");
    }
    *out += "}\n";
}

// The transform is the identity for every object, with only the name differing, so the vertices
// must already be in their final place.
void PutNodeTransform(const TAseObject& object, std::string* out)
{
    Put(out, "\t*NODE_TM {\n\t\t*NODE_NAME \"%s\"\n", object.name.c_str());
    *out += "\t\t*INHERIT_POS 0 0 0\n\t\t*INHERIT_ROT 0 0 0\n\t\t*INHERIT_SCL 0 0 0\n"
            "\t\t*TM_ROW0 1.0000\t0.0000\t0.0000\n\t\t*TM_ROW1 0.0000\t1.0000\t0.0000\n"
            "\t\t*TM_ROW2 0.0000\t0.0000\t1.0000\n\t\t*TM_ROW3 0.0000\t0.0000\t0.0000\n"
            "\t\t*TM_POS 0.0000\t0.0000\t0.0000\n\t\t*TM_ROTAXIS 0.0000\t0.0000\t0.0000\n"
            "\t\t*TM_ROTANGLE 0.0000\n\t\t*TM_SCALE 1.0000\t1.0000\t1.0000\n"
            "\t\t*TM_SCALEAXIS 0.0000\t0.0000\t0.0000\n\t\t*TM_SCALEAXISANG 0.0000\n\t}\n";
}

// Corners are not shared: triangle f owns vertices 3f to 3f + 2, so triangle 2 has 6, 7 and 8, and
// two triangles make six vertices. The position, face, texture and normal lists all rely on this
// numbering and must change together.
void PutMesh(const TAseObject& object, std::string* out)
{
    const size_t faces = object.triangles.size();
    Put(out, "\t*MESH {\n\t\t*TIMEVALUE 0\n\t\t*MESH_NUMVERTEX %zu\n\t\t*MESH_NUMFACES %zu\n",
        3 * faces, faces);
    *out += "\t\t*MESH_VERTEX_LIST {\n";
    for (size_t f = 0; f < faces; ++f)
    {
        for (int c = 0; c < 3; ++c)
        {
            const float* p = object.triangles[f].position[c];
            Put(out, "\t\t\t*MESH_VERTEX %4zu\t%.4f\t%.4f\t%.4f\n", 3 * f + c, p[0], p[1], p[2]);
        }
    }
    *out += "\t\t}\n\t\t*MESH_FACE_LIST {\n";
    for (size_t f = 0; f < faces; ++f)
    {
        // Each face carries the same smoothing group and material id; the object's bitmap is
        // chosen by MATERIAL_REF instead.
        Put(out,
            "\t\t\t*MESH_FACE %4zu:    A: %4zu B: %4zu C: %4zu AB:    1 BC:    1 CA:    1\t "
            "*MESH_SMOOTHING 1 \t*MESH_MTLID 0\n",
            f, 3 * f, 3 * f + 1, 3 * f + 2);
    }
    Put(out, "\t\t}\n\t\t*MESH_NUMTVERTEX %zu\n\t\t*MESH_TVERTLIST {\n", 3 * faces);
    // Walks the corners in the same order as the positions, so texture vertex n belongs to vertex
    // n.
    for (size_t f = 0; f < faces; ++f)
    {
        for (int c = 0; c < 3; ++c)
        {
            const float* uv = object.triangles[f].uv[c];
            Put(out, "\t\t\t*MESH_TVERT %zu\t%.4f\t%.4f\t0.0000\n", 3 * f + c, uv[0], uv[1]);
        }
    }
    Put(out, "\t\t}\n\t\t*MESH_NUMTVFACES %zu\n\t\t*MESH_TFACELIST {\n", faces);
    for (size_t f = 0; f < faces; ++f)
    {
        Put(out, "\t\t\t*MESH_TFACE %zu\t%zu\t%zu\t%zu\n", f, 3 * f, 3 * f + 1, 3 * f + 2);
    }
    *out += "\t\t}\n\t\t*MESH_NUMCVERTEX 0\n\t\t*MESH_NORMALS {\n";
    for (size_t f = 0; f < faces; ++f)
    {
        // The triangle's normal is written as given, neither computed nor scaled here, and
        // repeated for the three corners so that the face shades flat.
        const float* n = object.triangles[f].normal;
        Put(out, "\t\t\t*MESH_FACENORMAL %zu\t%.4f\t%.4f\t%.4f\n", f, n[0], n[1], n[2]);
        for (int c = 0; c < 3; ++c)
        {
            Put(out, "\t\t\t\t*MESH_VERTEXNORMAL %zu\t%.4f\t%.4f\t%.4f\n", 3 * f + c, n[0], n[1],
                n[2]);
        }
    }
    *out += "\t\t}\n\t}\n";
}
} // namespace

// Writes the scene header, the materials, then the objects in the order given. Neither the
// parent's name nor the material index is checked, so the caller must supply ones that exist in
// the scene.
std::string WriteAse(const TAseScene& scene)
{
    // A still scene of the single frame 0; 30 frames of 160 ticks make 4800 ticks a second.
    std::string out = "*3DSMAX_ASCIIEXPORT\t200\n*COMMENT \"AsciiExport Version  2,00\"\n"
                      "*SCENE {\n\t*SCENE_FIRSTFRAME 0\n\t*SCENE_LASTFRAME 0\n"
                      "\t*SCENE_FRAMESPEED 30\n\t*SCENE_TICKSPERFRAME 160\n}\n";
    PutMaterials(scene, &out);
    for (const TAseObject& object : scene.objects)
    {
        Put(&out, "*GEOMOBJECT {\n\t*NODE_NAME \"%s\"\n", object.name.c_str());
        // A top-level node has no parent line at all, rather than one with an empty name.
        if (!object.parent.empty())
        {
            Put(&out, "\t*NODE_PARENT \"%s\"\n", object.parent.c_str());
        }
        PutNodeTransform(object, &out);
        PutMesh(object, &out);
        Put(&out, "\t*PROP_MOTIONBLUR 0\n\t*PROP_CASTSHADOW 1\n\t*PROP_RECVSHADOW 1\n");
        Put(&out, "\t*MATERIAL_REF %d\n}\n", object.material);
    }
    return out;
}
