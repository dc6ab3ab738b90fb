// The glTF binary writer of the model generators: the game's ".gr2" model files are glTF 2.0
// binaries (docs/models.md). A generator adds nodes (the bones of a skeleton, or one node a
// static mesh), meshes of textured triangle lists on them, skins and animations, and encodes
// the whole as one file. Nothing here checks what it is given, so tests can also write files
// that the reader must refuse.
//
// Coordinates are the engine's: y up, a man about 60 units tall facing +z; triangles wind
// counter-clockwise seen from their front, as glTF wants them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One triangle list with one material. Per vertex: 3 position floats, and optionally 3 normal,
// 4 tangent (the last the binormal's sign), 2 texture-coordinate and 3 colour floats, 4 joint
// indices and 4 joint weights.
struct TGltfPrimitive
{
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> tangents;
    std::vector<float> uvs;
    std::vector<float> colours;
    std::vector<uint16_t> joints;
    std::vector<float> weights;
    std::vector<uint32_t> indices;
    // Morph targets: per target, 3 position offsets a vertex.
    std::vector<std::vector<float>> targets;
    int material = -1;

    size_t VertexCount() const { return positions.size() / 3; }
};

// One animation channel: a node's "translation", "rotation" (x, y, z, w), "scale" or morph
// "weights" (one value per target and key), keyed at times in seconds.
struct TGltfChannel
{
    int node = -1;
    std::string path;
    std::vector<float> times;
    std::vector<float> values;
    bool step = false;
};

class CGltfWriter
{
public:
    // An image file the model's textures come from (its file name, as the texture cache
    // finds it under the folder the model is loaded with).
    int AddImage(const std::string& uri);
    // A material whose base colour is the image (-1: none).
    int AddMaterial(const std::string& name, int image);
    // A node under parent (-1: a root of the scene) at a rest translation and rotation.
    int AddNode(const std::string& name, int parent, const float* translation = nullptr,
                const float* rotation = nullptr);
    // A mesh on the node, skinned by the skin when one is given.
    int AddMesh(int node, const std::string& name, const std::vector<TGltfPrimitive>& primitives,
                int skin = -1);
    // A skin of these joint nodes, bound at their rest pose.
    int AddSkin(const std::vector<int>& joints);
    void AddAnimation(const std::string& name, const std::vector<TGltfChannel>& channels);
    // A static textured mesh on a root node of its own (maps, markers, props).
    int AddStaticMesh(const std::string& name, const TGltfPrimitive& primitive,
                      const std::string& textureUri);

    // The glTF binary, bytes as they go to disk.
    std::string Encode() const;

    // The rest world matrix of a node (16 floats, row vectors: the translation is the last row).
    void RestWorld(int node, float* out) const;

private:
    struct TNode
    {
        std::string name;
        int parent;
        float translation[3];
        float rotation[4];
        int mesh;
        int skin;
    };
    struct TMesh
    {
        std::string name;
        std::vector<TGltfPrimitive> primitives;
    };
    struct TAnimation
    {
        std::string name;
        std::vector<TGltfChannel> channels;
    };

    std::vector<std::string> mImages;
    std::vector<std::pair<std::string, int>> mMaterials;
    std::vector<TNode> mNodes;
    std::vector<TMesh> mMeshes;
    std::vector<std::vector<int>> mSkins;
    std::vector<TAnimation> mAnimations;
};
