// ASE scene files written by the model generators, in the layout a 3D tool exports: a scene
// block, a material list of one bitmap each, and one geometry object per mesh with its node
// transform, vertices, faces (smoothing group and material id on each face line), texture
// vertices and faces, and normals. Coordinates are the file's own: z up, right-handed; the
// engine's reader exchanges y and z.
#pragma once

#include <string>
#include <vector>

struct TAseTriangle
{
    float position[3][3];
    float uv[3][2]; // v = 1 is the top of the texture
    float normal[3];
};

struct TAseObject
{
    std::string name;
    std::string parent; // empty: a top-level node
    int material;       // index into the scene's bitmaps
    std::vector<TAseTriangle> triangles;
};

struct TAseScene
{
    std::vector<std::string> bitmaps; // one material each, named by its texture file
    std::vector<TAseObject> objects;
};

// The file. Every triangle gets corners of its own, so each face keeps its own normal.
std::string WriteAse(const TAseScene& scene);
