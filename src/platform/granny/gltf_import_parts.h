// What the steps of the glTF import share (gltf_import.h reads the file): the attribute set of a
// mesh, the morph targets waiting for their animation, and the import object itself, whose
// steps live beside it: the container and the node checks (gltf_import.cpp), textures and
// materials (gltf_materials.cpp), animations (gltf_animations.cpp), skins and models
// (gltf_model.cpp), and meshes with their morph curves (gltf_meshes.cpp).
#pragma once

#include "platform/granny/gltf_accessor.h"
#include "platform/granny/granny_internal.h"

#include <map>
#include <set>
#include <string>
#include <vector>

// Which optional attributes the primitives of a mesh carry.
struct TAttributeSet
{
    bool normal = false;
    bool tangent = false;
    bool colour = false;
    bool uv = false;
    bool skin = false;

    bool operator==(const TAttributeSet&) const = default;
};

// A material's KHR_texture_transform of its base colour texture, as the 2 x 3 matrix it applies
// to (u, v, 1): u' = u[0] u + u[1] v + u[2], v' = v[0] u + v[1] v + v[2].
struct TUvTransform
{
    float u[3] = {1.0f, 0.0f, 0.0f};
    float v[3] = {0.0f, 1.0f, 0.0f};
};

// A node's weights channel: the first animation that morphs the node.
struct TWeightsChannel
{
    int sampler = -1;
    int animation = -1;
};

// The morph targets of one mesh, in model space, waiting for the animations.
struct TPendingMorph
{
    granny_mesh* mesh;
    int node;
    size_t targets;
    std::vector<granny_real32> base;   // 3 per vertex
    std::vector<granny_real32> deltas; // vertices x targets x 3
};

class CGltfImport
{
public:
    CGltfImport(const tinygltf::Model& model, const std::set<int>& embedded,
                TGrannyFileStore* store)
        : m(model), s(*store), mEmbedded(embedded), mParent(model.nodes.size(), -1)
    {
    }

    bool Run(granny_file_info* info, std::string* reason);

private:
    bool Fail(const std::string& why)
    {
        mReason = why;
        return false;
    }
    std::string NodeName(int node) const
    {
        return m.nodes[node].name.empty() ? "node" + std::to_string(node) : m.nodes[node].name;
    }

    bool CheckNodes();
    bool FindRoots(std::vector<int>* roots);
    bool ImportTextures();
    bool TextureOfMaterialSlot(int textureIndex, int* image);
    bool ImportMaterials();
    bool ReadUvTransform(const tinygltf::TextureInfo& texture, size_t material,
                         TUvTransform* transform);
    granny_material* DefaultMaterial();
    bool ImportAnimations();
    bool ImportChannel(const tinygltf::Animation& a, const tinygltf::AnimationChannel& channel,
                       std::vector<granny_transform_track>* tracks, granny_real32* duration);
    bool ReadCurve(const tinygltf::AnimationSampler& sampler, int path, granny_curve2* curve,
                   granny_real32* lastTime);
    std::vector<std::vector<int>> GroupRoots(const std::vector<int>& roots) const;
    bool ImportModel(const std::vector<int>& roots);
    bool ImportSkins(const std::vector<int>& order, const std::vector<int>& boneOf,
                     std::vector<granny_bone>* bones);
    bool ImportMesh(int node, const std::vector<int>& boneOf, granny_skeleton* skeleton,
                    granny_mesh** result);
    bool ReadPrimitive(const tinygltf::Primitive& primitive, const TAttributeSet& set,
                       const granny_data_type_definition* type, const std::vector<int>& joints,
                       const TUvTransform& uvTransform, std::vector<u8>* vertices,
                       std::vector<granny_int32>* indices, size_t base, TPendingMorph* morph);
    bool ImportMorphCurves(const TPendingMorph& morph);
    static void LocalTransformOf(const tinygltf::Node& node, granny_transform* t);

    const tinygltf::Model& m;
    TGrannyFileStore& s;
    const std::set<int>& mEmbedded;
    std::vector<int> mParent;
    std::vector<int> mImageOfTexture;
    std::vector<granny_texture*> mTextureOfImage;
    std::vector<granny_material*> mMaterials;
    std::vector<TUvTransform> mUvTransforms; // per material
    granny_material* mDefaultMaterial = nullptr;
    std::map<int, TWeightsChannel> mWeightsOfNode;
    std::vector<TPendingMorph> mMorphs;
    std::string mReason;
};
