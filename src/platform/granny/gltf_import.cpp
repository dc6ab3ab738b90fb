// Turns a glTF 2.0 binary into the Granny stand-in's file contents:
//
// - every root node of the scene whose subtree holds a mesh is a model; the nodes of that
//   subtree, depth first with parents before children, are its skeleton's bones, each named
//   after its node, with the node's transform as rest transform and the inverse bind matrix of
//   the skin that lists it (else the inverse of its rest world matrix);
// - every node of a model that carries a mesh gives one mesh, named after the node (or the
//   glTF mesh), its primitives joined into one vertex array with one triangle group each; a
//   node with a skin gives a skinned mesh bound to the skin's joints, any other a rigid mesh
//   bound to the node's bone, its vertices moved into model space;
// - images are the textures (the URI names the file), materials keep their base colour texture;
// - animations become one track group each, a track per animated node, named after it; morph
//   targets with a weights channel become per-vertex position curves.
//
// Everything is checked first: the container, the JSON's nesting, each index, each accessor
// against its buffer view and each view against its buffer, counts, joints, weights and key
// times. Files that break a rule are refused with the first reason found.
#include "platform/granny/gltf_import.h"

#include "platform/granny/tiny_gltf_config.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace
{
constexpr u32 GLB_MAGIC = 0x46546C67;      // "glTF"
constexpr u32 GLB_CHUNK_JSON = 0x4E4F534A; // "JSON"
constexpr u32 GLB_CHUNK_BIN = 0x004E4942;  // "BIN\0"
constexpr u32 GLB_VERSION = 2;
constexpr size_t GLB_HEADER_BYTES = 12;
constexpr size_t GLB_CHUNK_HEADER_BYTES = 8;
// Deepest nesting of arrays and objects the JSON may have.
constexpr int MAX_JSON_DEPTH = 64;
// Vertices of one mesh: its indices are used as 16-bit values.
constexpr size_t MAX_MESH_VERTICES = 65536;
// Joints of one skin: bone indices are bytes.
constexpr size_t MAX_SKIN_JOINTS = 256;
constexpr size_t MAX_ACCESSOR_ELEMENTS = size_t(1) << 24;
constexpr size_t MAX_BYTE_STRIDE = 252;
constexpr int MAX_INFLUENCES = 4;
constexpr int FULL_WEIGHT = 255;
// Room each vertex type keeps so that it can be rewritten in place with a published type.
constexpr size_t VERTEX_TYPE_ENTRIES = 10;
// Sampling step of every animation: 30 frames a second.
constexpr granny_real32 ANIMATION_TIME_STEP = 1.0f / 30.0f;
constexpr const char* MORPH_ANNOTATION_NAME = "VertexMorphCurvePosition";

u32 ReadU32(const u8* at)
{
    return u32(at[0]) | (u32(at[1]) << 8) | (u32(at[2]) << 16) | (u32(at[3]) << 24);
}

// Nesting depth of the JSON text's arrays and objects, strings skipped.
bool JsonNestingWithin(const u8* text, size_t length, int limit)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (size_t i = 0; i < length; ++i)
    {
        const u8 c = text[i];
        if (inString)
        {
            escaped = !escaped && c == '\\';
            inString = escaped || c != '"';
            continue;
        }
        if (c == '"')
        {
            inString = true;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > limit)
            {
                return false;
            }
        }
        else if (c == ']' || c == '}')
        {
            --depth;
        }
    }
    return true;
}

bool CheckContainer(const u8* data, size_t size, std::string* reason)
{
    if (size < GLB_HEADER_BYTES + GLB_CHUNK_HEADER_BYTES || ReadU32(data) != GLB_MAGIC)
    {
        *reason = "not a glTF binary (Granny's own format is not read; see docs/models.md)";
        return false;
    }
    const u32 version = ReadU32(data + 4);
    const u32 length = ReadU32(data + 8);
    if (version != GLB_VERSION)
    {
        *reason = "glTF binary of version " + std::to_string(version) + ", not 2";
        return false;
    }
    if (length > size || length < GLB_HEADER_BYTES + GLB_CHUNK_HEADER_BYTES)
    {
        *reason = "truncated: the header gives " + std::to_string(length) +
                  " bytes, the file has " + std::to_string(size);
        return false;
    }
    const size_t jsonLength = ReadU32(data + 12);
    if (ReadU32(data + 16) != GLB_CHUNK_JSON ||
        jsonLength > length - GLB_HEADER_BYTES - GLB_CHUNK_HEADER_BYTES)
    {
        *reason = "the JSON chunk is missing or runs past the file";
        return false;
    }
    const size_t binAt = GLB_HEADER_BYTES + GLB_CHUNK_HEADER_BYTES + jsonLength;
    if (binAt + GLB_CHUNK_HEADER_BYTES <= length)
    {
        const size_t binLength = ReadU32(data + binAt);
        if (ReadU32(data + binAt + 4) != GLB_CHUNK_BIN ||
            binLength > length - binAt - GLB_CHUNK_HEADER_BYTES)
        {
            *reason = "the binary chunk runs past the file";
            return false;
        }
    }
    if (!JsonNestingWithin(data + GLB_HEADER_BYTES + GLB_CHUNK_HEADER_BYTES, jsonLength,
                           MAX_JSON_DEPTH))
    {
        *reason = "the JSON nests deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels";
        return false;
    }
    return true;
}

// Embedded images are counted, never decoded: the engine takes its textures from image files.
// The library calls this only for images whose data lies in the file.
bool KeepImageUndecoded(tinygltf::Image*, const int index, std::string*, std::string*, int, int,
                        const unsigned char*, int, void* embedded)
{
    static_cast<std::set<int>*>(embedded)->insert(index);
    return true;
}

bool IsDataUri(const std::string& uri)
{
    return uri.rfind("data:", 0) == 0;
}

std::string FirstLine(const std::string& text)
{
    size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

// One accessor's elements, checked against its buffer view and buffer.
class CAccessor
{
public:
    size_t Count() const { return mCount; }
    int Components() const { return mComponents; }

    // Component c of element i as a float: normalised integers map to 0..1 (or -1..1).
    float Float(size_t i, int c) const
    {
        const u8* at = mBase + i * mStride + static_cast<size_t>(c) * mComponentSize;
        switch (mComponentType)
        {
        case TINYGLTF_COMPONENT_TYPE_FLOAT:
        {
            float v;
            memcpy(&v, at, sizeof(v));
            return v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            return mNormalized ? *at / 255.0f : *at;
        case TINYGLTF_COMPONENT_TYPE_BYTE:
            return mNormalized ? std::max(static_cast<s8>(*at) / 127.0f, -1.0f)
                               : static_cast<s8>(*at);
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
            return mNormalized ? UInt(i, c) / 65535.0f : static_cast<float>(UInt(i, c));
        case TINYGLTF_COMPONENT_TYPE_SHORT:
        {
            s16 v;
            memcpy(&v, at, sizeof(v));
            return mNormalized ? std::max(v / 32767.0f, -1.0f) : v;
        }
        default:
            return static_cast<float>(UInt(i, c));
        }
    }

    u32 UInt(size_t i, int c) const
    {
        const u8* at = mBase + i * mStride + static_cast<size_t>(c) * mComponentSize;
        switch (mComponentSize)
        {
        case 1:
            return *at;
        case 2:
            return u32(at[0]) | (u32(at[1]) << 8);
        default:
            return ReadU32(at);
        }
    }

    // Opens accessor index as one of the element types and component types.
    bool Open(const tinygltf::Model& model, int index, std::initializer_list<int> types,
              std::initializer_list<int> componentTypes, const std::string& what,
              std::string* reason)
    {
        auto fail = [&](const std::string& why)
        {
            *reason = what + ": " + why;
            return false;
        };
        if (index < 0 || static_cast<size_t>(index) >= model.accessors.size())
        {
            return fail("accessor " + std::to_string(index) + " does not exist");
        }
        const tinygltf::Accessor& accessor = model.accessors[index];
        const std::string name = "accessor " + std::to_string(index);
        if (std::find(types.begin(), types.end(), accessor.type) == types.end() ||
            std::find(componentTypes.begin(), componentTypes.end(), accessor.componentType) ==
                componentTypes.end())
        {
            return fail(name + " has the wrong element or component type");
        }
        if (accessor.sparse.isSparse)
        {
            return fail(name + " is sparse, which is not read");
        }
        if (accessor.count == 0 || accessor.count > MAX_ACCESSOR_ELEMENTS)
        {
            return fail(name + " has " + std::to_string(accessor.count) + " elements");
        }
        if (accessor.bufferView < 0 ||
            static_cast<size_t>(accessor.bufferView) >= model.bufferViews.size())
        {
            return fail(name + " has no buffer view");
        }
        const tinygltf::BufferView& view = model.bufferViews[accessor.bufferView];
        if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= model.buffers.size())
        {
            return fail("buffer view " + std::to_string(accessor.bufferView) + " has no buffer");
        }
        const std::vector<unsigned char>& buffer = model.buffers[view.buffer].data;
        if (view.byteOffset > buffer.size() || view.byteLength > buffer.size() - view.byteOffset)
        {
            return fail("buffer view " + std::to_string(accessor.bufferView) +
                        " reaches past its buffer");
        }
        mComponentType = accessor.componentType;
        mComponentSize = static_cast<size_t>(tinygltf::GetComponentSizeInBytes(mComponentType));
        mComponents = tinygltf::GetNumComponentsInType(static_cast<u32>(accessor.type));
        mNormalized = accessor.normalized;
        const size_t elementSize = mComponentSize * static_cast<size_t>(mComponents);
        if (view.byteStride > MAX_BYTE_STRIDE)
        {
            return fail("buffer view " + std::to_string(accessor.bufferView) +
                        " has a stride above " + std::to_string(MAX_BYTE_STRIDE));
        }
        mStride = view.byteStride != 0 ? view.byteStride : elementSize;
        mCount = accessor.count;
        if (mStride < elementSize || accessor.byteOffset > view.byteLength ||
            (mCount - 1) * mStride + elementSize > view.byteLength - accessor.byteOffset)
        {
            return fail(name + " reaches past its buffer view");
        }
        mBase = buffer.data() + view.byteOffset + accessor.byteOffset;
        for (size_t i = 0; i < mCount && mComponentType == TINYGLTF_COMPONENT_TYPE_FLOAT; ++i)
        {
            for (int c = 0; c < mComponents; ++c)
            {
                if (!std::isfinite(Float(i, c)))
                {
                    return fail(name + " holds a value that is not a finite number");
                }
            }
        }
        return true;
    }

private:
    const u8* mBase = nullptr;
    size_t mStride = 0;
    size_t mCount = 0;
    size_t mComponentSize = 0;
    int mComponents = 0;
    int mComponentType = 0;
    bool mNormalized = false;
};

const std::initializer_list<int> FLOAT_ONLY = {TINYGLTF_COMPONENT_TYPE_FLOAT};
const std::initializer_list<int> FLOAT_OR_UNSIGNED_NORMAL = {
    TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
    TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT};
const std::initializer_list<int> FLOAT_OR_NORMAL = {
    TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_BYTE,
    TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_SHORT,
    TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT};
const std::initializer_list<int> UNSIGNED_INTEGERS = {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
                                                      TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                                                      TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT};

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
                       std::vector<u8>* vertices, std::vector<granny_int32>* indices, size_t base,
                       TPendingMorph* morph);
    bool ImportMorphCurves(const TPendingMorph& morph);
    static void LocalTransformOf(const tinygltf::Node& node, granny_transform* t);

    const tinygltf::Model& m;
    TGrannyFileStore& s;
    const std::set<int>& mEmbedded;
    std::vector<int> mParent;
    std::vector<int> mImageOfTexture;
    std::vector<granny_texture*> mTextureOfImage;
    std::vector<granny_material*> mMaterials;
    granny_material* mDefaultMaterial = nullptr;
    std::map<int, TWeightsChannel> mWeightsOfNode;
    std::vector<TPendingMorph> mMorphs;
    std::string mReason;
};

bool CGltfImport::Run(granny_file_info* info, std::string* reason)
{
    std::vector<int> roots;
    bool ok = CheckNodes() && FindRoots(&roots) && ImportTextures() && ImportMaterials() &&
              ImportAnimations();
    const std::vector<std::vector<int>> models =
        ok ? GroupRoots(roots) : std::vector<std::vector<int>>();
    for (size_t i = 0; ok && i < models.size(); ++i)
    {
        ok = ImportModel(models[i]);
    }
    for (size_t i = 0; ok && i < mMorphs.size(); ++i)
    {
        ok = ImportMorphCurves(mMorphs[i]);
    }
    if (!ok)
    {
        *reason = mReason;
        return false;
    }
    *info = granny_file_info{};
    info->TextureCount = static_cast<granny_int32>(s.textureList.size());
    info->Textures = s.textureList.data();
    info->MaterialCount = static_cast<granny_int32>(s.materialList.size());
    info->Materials = s.materialList.data();
    info->SkeletonCount = static_cast<granny_int32>(s.skeletonList.size());
    info->Skeletons = s.skeletonList.data();
    info->MeshCount = static_cast<granny_int32>(s.meshList.size());
    info->Meshes = s.meshList.data();
    info->ModelCount = static_cast<granny_int32>(s.modelList.size());
    info->Models = s.modelList.data();
    info->AnimationCount = static_cast<granny_int32>(s.animationList.size());
    info->Animations = s.animationList.data();
    return true;
}

bool CGltfImport::CheckNodes()
{
    const int count = static_cast<int>(m.nodes.size());
    for (int n = 0; n < count; ++n)
    {
        const tinygltf::Node& node = m.nodes[n];
        for (int child : node.children)
        {
            if (child < 0 || child >= count || child == n)
            {
                return Fail("node " + std::to_string(n) + " has a child that does not exist");
            }
            if (mParent[child] != -1)
            {
                return Fail("node " + std::to_string(child) + " has two parents");
            }
            mParent[child] = n;
        }
        if (node.mesh >= static_cast<int>(m.meshes.size()) ||
            node.skin >= static_cast<int>(m.skins.size()))
        {
            return Fail("node " + std::to_string(n) + " names a mesh or skin that does not exist");
        }
        bool sizesOk = (node.matrix.empty() || node.matrix.size() == 16) &&
                       (node.translation.empty() || node.translation.size() == 3) &&
                       (node.rotation.empty() || node.rotation.size() == 4) &&
                       (node.scale.empty() || node.scale.size() == 3);
        for (const std::vector<double>* v :
             {&node.matrix, &node.translation, &node.rotation, &node.scale})
        {
            for (double d : *v)
            {
                sizesOk = sizesOk && std::isfinite(d) && std::fabs(d) < 1e30;
            }
        }
        if (!sizesOk)
        {
            return Fail("node " + std::to_string(n) + " has a malformed transform");
        }
    }
    // Walking up from any node must reach a root within the node count.
    for (int n = 0; n < count; ++n)
    {
        int steps = 0;
        for (int at = mParent[n]; at != -1; at = mParent[at])
        {
            if (++steps > count)
            {
                return Fail("the node hierarchy has a cycle");
            }
        }
    }
    return true;
}

bool CGltfImport::FindRoots(std::vector<int>* roots)
{
    if (m.scenes.empty())
    {
        for (int n = 0; n < static_cast<int>(m.nodes.size()); ++n)
        {
            if (mParent[n] == -1)
            {
                roots->push_back(n);
            }
        }
        return true;
    }
    const int scene = m.defaultScene >= 0 && m.defaultScene < static_cast<int>(m.scenes.size())
                          ? m.defaultScene
                          : 0;
    std::vector<bool> seen(m.nodes.size(), false);
    for (int n : m.scenes[scene].nodes)
    {
        if (n < 0 || n >= static_cast<int>(m.nodes.size()) || mParent[n] != -1 || seen[n])
        {
            return Fail("scene " + std::to_string(scene) + " lists a node that is not a root");
        }
        seen[n] = true;
        roots->push_back(n);
    }
    return true;
}

bool CGltfImport::TextureOfMaterialSlot(int textureIndex, int* image)
{
    *image = -1;
    if (textureIndex < 0)
    {
        return true;
    }
    if (textureIndex >= static_cast<int>(m.textures.size()))
    {
        return Fail("a material names texture " + std::to_string(textureIndex) +
                    ", which does not exist");
    }
    const int source = m.textures[textureIndex].source;
    if (source >= static_cast<int>(m.images.size()))
    {
        return Fail("texture " + std::to_string(textureIndex) +
                    " names an image that does not exist");
    }
    *image = source;
    return true;
}

bool CGltfImport::ImportTextures()
{
    // An image is a colour map unless materials use it only for other purposes.
    std::vector<int> use(m.images.size(), 0); // 1 colour, 2 other
    for (const tinygltf::Material& material : m.materials)
    {
        int image = -1;
        if (!TextureOfMaterialSlot(material.pbrMetallicRoughness.baseColorTexture.index, &image))
        {
            return false;
        }
        if (image >= 0)
        {
            use[image] = 1;
        }
        for (int other : {material.normalTexture.index, material.occlusionTexture.index,
                          material.emissiveTexture.index,
                          material.pbrMetallicRoughness.metallicRoughnessTexture.index})
        {
            if (!TextureOfMaterialSlot(other, &image))
            {
                return false;
            }
            if (image >= 0 && use[image] == 0)
            {
                use[image] = 2;
            }
        }
    }
    for (size_t i = 0; i < m.images.size(); ++i)
    {
        const tinygltf::Image& image = m.images[i];
        granny_texture texture = {};
        const bool embedded = mEmbedded.count(static_cast<int>(i)) != 0;
        const std::string name = !image.uri.empty() && !IsDataUri(image.uri) ? image.uri
                                 : !image.name.empty()                       ? image.name
                                                       : "image" + std::to_string(i);
        texture.FromFileName = s.AddString(name);
        texture.TextureType = use[i] == 2 ? GrannyNormalMapTextureType : GrannyColorMapTextureType;
        texture.Width = std::max(image.width, 0);
        texture.Height = std::max(image.height, 0);
        texture.ImageCount = embedded ? 1 : 0;
        if (embedded)
        {
            s.images.push_back(std::vector<granny_texture_image>(1, granny_texture_image{1}));
            texture.Images = s.images.back().data();
        }
        s.textures.push_back(texture);
        s.textureList.push_back(&s.textures.back());
    }
    return true;
}

bool CGltfImport::ImportMaterials()
{
    for (size_t i = 0; i < m.materials.size(); ++i)
    {
        const tinygltf::Material& source = m.materials[i];
        int image = -1;
        TextureOfMaterialSlot(source.pbrMetallicRoughness.baseColorTexture.index, &image);
        granny_material material = {};
        material.Name =
            s.AddString(source.name.empty() ? "material" + std::to_string(i) : source.name);
        material.Texture = image >= 0 ? s.textureList[image] : nullptr;
        s.materials.push_back(material);
        s.materialList.push_back(&s.materials.back());
        mMaterials.push_back(&s.materials.back());
    }
    return true;
}

granny_material* CGltfImport::DefaultMaterial()
{
    if (mDefaultMaterial == nullptr)
    {
        granny_material material = {};
        material.Name = s.AddString("default");
        s.materials.push_back(material);
        s.materialList.push_back(&s.materials.back());
        mDefaultMaterial = &s.materials.back();
    }
    return mDefaultMaterial;
}

enum eChannelPath
{
    ePathTranslation,
    ePathRotation,
    ePathScale,
    ePathWeights,
};

bool CGltfImport::ReadCurve(const tinygltf::AnimationSampler& sampler, int path,
                            granny_curve2* curve, granny_real32* lastTime)
{
    CAccessor input;
    if (!input.Open(m, sampler.input, {TINYGLTF_TYPE_SCALAR}, FLOAT_ONLY, "animation key times",
                    &mReason))
    {
        return false;
    }
    if (sampler.interpolation == "CUBICSPLINE")
    {
        return Fail("cubic spline animation curves are not read (use LINEAR or STEP)");
    }
    if (!sampler.interpolation.empty() && sampler.interpolation != "LINEAR" &&
        sampler.interpolation != "STEP")
    {
        return Fail("animation interpolation \"" + sampler.interpolation + "\" is not known");
    }
    std::vector<granny_real32> knots(input.Count());
    for (size_t k = 0; k < knots.size(); ++k)
    {
        knots[k] = input.Float(k, 0);
        if (knots[k] < 0.0f || (k > 0 && knots[k] < knots[k - 1]))
        {
            return Fail("animation key times must be positive and in order");
        }
    }
    *lastTime = knots.back();
    if (path == ePathWeights)
    {
        return true;
    }
    const int dimension = path == ePathRotation ? 4 : 3;
    CAccessor output;
    if (!output.Open(
            m, sampler.output, {path == ePathRotation ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3},
            path == ePathRotation ? FLOAT_OR_NORMAL : FLOAT_ONLY, "animation values", &mReason))
    {
        return false;
    }
    if (output.Count() != knots.size())
    {
        return Fail("an animation curve has " + std::to_string(output.Count()) + " values for " +
                    std::to_string(knots.size()) + " key times");
    }
    std::vector<granny_real32> controls(knots.size() * dimension);
    for (size_t k = 0; k < knots.size(); ++k)
    {
        for (int c = 0; c < dimension; ++c)
        {
            controls[k * dimension + c] = output.Float(k, c);
        }
        if (path == ePathRotation)
        {
            GrannyNormalizeQuaternion(&controls[k * dimension]);
        }
    }
    s.reals.push_back(std::move(knots));
    curve->Knots = s.reals.back().data();
    curve->KnotCount = static_cast<granny_int32>(s.reals.back().size());
    s.reals.push_back(std::move(controls));
    curve->Controls = s.reals.back().data();
    curve->Dimension = dimension;
    curve->Degree = sampler.interpolation == "STEP" ? 0 : 1;
    return true;
}

bool CGltfImport::ImportChannel(const tinygltf::Animation& a,
                                const tinygltf::AnimationChannel& channel,
                                std::vector<granny_transform_track>* tracks,
                                granny_real32* duration)
{
    if (channel.target_node < 0)
    {
        return true; // a channel without a node animates nothing
    }
    if (channel.target_node >= static_cast<int>(m.nodes.size()) || channel.sampler < 0 ||
        channel.sampler >= static_cast<int>(a.samplers.size()))
    {
        return Fail("an animation channel names a node or sampler that does not exist");
    }
    static const std::map<std::string, int> paths = {{"translation", ePathTranslation},
                                                     {"rotation", ePathRotation},
                                                     {"scale", ePathScale},
                                                     {"weights", ePathWeights}};
    auto path = paths.find(channel.target_path);
    if (path == paths.end())
    {
        return Fail("animation path \"" + channel.target_path + "\" is not known");
    }
    const std::string bone = NodeName(channel.target_node);
    auto track = std::find_if(tracks->begin(), tracks->end(),
                              [&](const granny_transform_track& t) { return bone == t.Name; });
    if (path->second != ePathWeights && track == tracks->end())
    {
        tracks->push_back(granny_transform_track{s.AddString(bone), 0, {}, {}, {}});
        track = tracks->end() - 1;
    }
    granny_curve2 ignored = {};
    granny_curve2* curve = path->second == ePathTranslation ? &track->PositionCurve
                           : path->second == ePathRotation  ? &track->OrientationCurve
                           : path->second == ePathScale     ? &track->ScaleShearCurve
                                                            : &ignored;
    granny_real32 last = 0.0f;
    if (!ReadCurve(a.samplers[channel.sampler], path->second, curve, &last))
    {
        return false;
    }
    *duration = std::max(*duration, last);
    return true;
}

bool CGltfImport::ImportAnimations()
{
    for (size_t i = 0; i < m.animations.size(); ++i)
    {
        const tinygltf::Animation& a = m.animations[i];
        std::vector<granny_transform_track> tracks;
        granny_real32 duration = 0.0f;
        for (const tinygltf::AnimationChannel& channel : a.channels)
        {
            if (!ImportChannel(a, channel, &tracks, &duration))
            {
                return false;
            }
            if (channel.target_path == "weights" &&
                mWeightsOfNode.find(channel.target_node) == mWeightsOfNode.end())
            {
                mWeightsOfNode[channel.target_node] = TWeightsChannel{channel.sampler, int(i)};
            }
        }
        s.tracks.push_back(std::move(tracks));
        granny_track_group group = {};
        const std::string name = a.name.empty() ? "animation" + std::to_string(i) : a.name;
        group.Name = s.AddString(name);
        group.TransformTrackCount = static_cast<granny_int32>(s.tracks.back().size());
        group.TransformTracks = s.tracks.back().data();
        s.trackGroups.push_back(group);
        s.trackGroupList.push_back(&s.trackGroups.back());
        granny_animation animation = {};
        animation.Name = group.Name;
        animation.Duration = duration;
        animation.TimeStep = ANIMATION_TIME_STEP;
        animation.Oversampling = 1.0f;
        animation.TrackGroupCount = 1;
        animation.TrackGroups = &s.trackGroupList.back();
        s.animations.push_back(animation);
        s.animationList.push_back(&s.animations.back());
    }
    return true;
}

void CGltfImport::LocalTransformOf(const tinygltf::Node& node, granny_transform* t)
{
    *t = GrannyIdentityTransform();
    if (node.matrix.size() == 16)
    {
        // Column-major with column vectors is row-major with row vectors.
        for (int i = 0; i < 3; ++i)
        {
            for (int j = 0; j < 3; ++j)
            {
                t->ScaleShear[i][j] = static_cast<granny_real32>(node.matrix[i * 4 + j]);
            }
            t->Position[i] = static_cast<granny_real32>(node.matrix[12 + i]);
        }
        t->Flags = GrannyHasScaleShear;
        return;
    }
    for (size_t i = 0; i < node.translation.size(); ++i)
    {
        t->Position[i] = static_cast<granny_real32>(node.translation[i]);
    }
    for (size_t i = 0; i < node.rotation.size(); ++i)
    {
        t->Orientation[i] = static_cast<granny_real32>(node.rotation[i]);
    }
    GrannyNormalizeQuaternion(t->Orientation);
    for (size_t i = 0; i < node.scale.size(); ++i)
    {
        t->ScaleShear[i][i] = static_cast<granny_real32>(node.scale[i]);
        t->Flags = GrannyHasScaleShear;
    }
}

bool CGltfImport::ImportSkins(const std::vector<int>& order, const std::vector<int>& boneOf,
                              std::vector<granny_bone>* bones)
{
    std::vector<bool> bound(bones->size(), false);
    for (int node : order)
    {
        const int skinIndex = m.nodes[node].skin;
        if (skinIndex < 0 || m.nodes[node].mesh < 0)
        {
            continue;
        }
        const tinygltf::Skin& skin = m.skins[skinIndex];
        const std::string what = "skin " + std::to_string(skinIndex);
        if (skin.joints.empty() || skin.joints.size() > MAX_SKIN_JOINTS)
        {
            return Fail(what + " has " + std::to_string(skin.joints.size()) +
                        " joints (1 to 256 are read)");
        }
        CAccessor matrices;
        if (skin.inverseBindMatrices >= 0 &&
            !matrices.Open(m, skin.inverseBindMatrices, {TINYGLTF_TYPE_MAT4}, FLOAT_ONLY, what,
                           &mReason))
        {
            return false;
        }
        if (skin.inverseBindMatrices >= 0 && matrices.Count() < skin.joints.size())
        {
            return Fail(what + " has fewer inverse bind matrices than joints");
        }
        for (size_t j = 0; j < skin.joints.size(); ++j)
        {
            const int joint = skin.joints[j];
            if (joint < 0 || joint >= static_cast<int>(m.nodes.size()) || boneOf[joint] < 0)
            {
                return Fail(what + " has a joint outside its model");
            }
            const int bone = boneOf[joint];
            if (bound[bone])
            {
                continue; // the first skin that lists a joint gives its bind matrix
            }
            bound[bone] = true;
            granny_real32* inverse = &(*bones)[bone].InverseWorld4x4[0][0];
            GrannyIdentity4x4(inverse);
            for (int k = 0; k < 16 && skin.inverseBindMatrices >= 0; ++k)
            {
                inverse[k] = matrices.Float(j, k);
            }
        }
    }
    return true;
}

std::vector<std::vector<int>> CGltfImport::GroupRoots(const std::vector<int>& roots) const
{
    // Each root is a model, except that a skinned mesh joins its root's model with the models
    // of its joints' roots (exporters may put the skeleton and the skinned mesh side by side).
    std::vector<int> group(roots.size());
    for (size_t i = 0; i < roots.size(); ++i)
    {
        group[i] = static_cast<int>(i);
    }
    auto find = [&](int i)
    {
        while (group[i] != i)
        {
            i = group[i];
        }
        return i;
    };
    auto rootIndex = [&](int node)
    {
        while (mParent[node] != -1)
        {
            node = mParent[node];
        }
        auto at = std::find(roots.begin(), roots.end(), node);
        return at == roots.end() ? -1 : static_cast<int>(at - roots.begin());
    };
    for (int n = 0; n < static_cast<int>(m.nodes.size()); ++n)
    {
        const int skin = m.nodes[n].skin;
        const int own = m.nodes[n].mesh >= 0 && skin >= 0 ? rootIndex(n) : -1;
        for (int joint : own >= 0 ? m.skins[skin].joints : std::vector<int>())
        {
            const int other =
                joint >= 0 && joint < static_cast<int>(m.nodes.size()) ? rootIndex(joint) : -1;
            if (other >= 0)
            {
                const int a = find(own);
                const int b = find(other);
                group[std::max(a, b)] = std::min(a, b);
            }
        }
    }
    std::vector<std::vector<int>> models;
    std::vector<int> modelOf(roots.size(), -1);
    for (size_t i = 0; i < roots.size(); ++i)
    {
        const int leader = find(static_cast<int>(i));
        if (modelOf[leader] < 0)
        {
            modelOf[leader] = static_cast<int>(models.size());
            models.push_back({});
        }
        models[modelOf[leader]].push_back(roots[i]);
    }
    return models;
}

bool CGltfImport::ImportModel(const std::vector<int>& roots)
{
    // The subtrees, depth first, children in their listed order.
    std::vector<int> order;
    std::vector<int> stack(roots.rbegin(), roots.rend());
    while (!stack.empty())
    {
        int node = stack.back();
        stack.pop_back();
        order.push_back(node);
        const std::vector<int>& children = m.nodes[node].children;
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    if (std::none_of(order.begin(), order.end(), [&](int n) { return m.nodes[n].mesh >= 0; }))
    {
        return true; // cameras, lights and empty nodes make no model
    }
    const int root = roots[0];
    std::vector<int> boneOf(m.nodes.size(), -1);
    s.bones.push_back(std::vector<granny_bone>(order.size()));
    std::vector<granny_bone>& bones = s.bones.back();
    std::vector<granny_real32> restWorld(order.size() * 16);
    for (size_t b = 0; b < order.size(); ++b)
    {
        const int node = order[b];
        boneOf[node] = static_cast<int>(b);
        granny_bone& bone = bones[b];
        bone.Name = s.AddString(NodeName(node));
        bone.ParentIndex = mParent[node] >= 0 ? boneOf[mParent[node]] : -1;
        LocalTransformOf(m.nodes[node], &bone.LocalTransform);
        granny_real32 local[16];
        GrannyBuildCompositeTransform4x4(&bone.LocalTransform, local);
        if (bone.ParentIndex >= 0)
        {
            GrannyMultiply4x4(local, &restWorld[bone.ParentIndex * 16], &restWorld[b * 16]);
        }
        else
        {
            memcpy(&restWorld[b * 16], local, sizeof(local));
        }
        if (!GrannyInvert4x4(&restWorld[b * 16], &bone.InverseWorld4x4[0][0]))
        {
            GrannyIdentity4x4(&bone.InverseWorld4x4[0][0]);
        }
        // Each bone's reach is the farthest its descendants' origins lie from it.
        for (int up = bone.ParentIndex; up >= 0; up = bones[up].ParentIndex)
        {
            granny_real32 d = 0.0f;
            for (int k = 12; k < 15; ++k)
            {
                granny_real32 e = restWorld[b * 16 + k] - restWorld[up * 16 + k];
                d += e * e;
            }
            bones[up].LODError = std::max(bones[up].LODError, std::sqrt(d));
        }
    }
    if (!ImportSkins(order, boneOf, &bones))
    {
        return false;
    }
    s.skeletons.push_back(granny_skeleton{s.AddString(NodeName(root)),
                                          static_cast<granny_int32>(bones.size()), bones.data()});
    granny_skeleton* skeleton = &s.skeletons.back();
    s.skeletonList.push_back(skeleton);

    s.meshBindings.push_back({});
    std::vector<granny_model_mesh_binding>& meshBindings = s.meshBindings.back();
    for (int node : order)
    {
        if (m.nodes[node].mesh < 0)
        {
            continue;
        }
        granny_mesh* mesh = nullptr;
        if (!ImportMesh(node, boneOf, skeleton, &mesh))
        {
            return false;
        }
        meshBindings.push_back(granny_model_mesh_binding{mesh});
    }
    granny_model model = {};
    model.Name = skeleton->Name;
    model.Skeleton = skeleton;
    model.InitialPlacement = GrannyIdentityTransform();
    model.MeshBindingCount = static_cast<granny_int32>(meshBindings.size());
    model.MeshBindings = meshBindings.data();
    s.models.push_back(model);
    s.modelList.push_back(&s.models.back());
    return true;
}

// The vertex type of a mesh with these attributes.
std::vector<granny_data_type_definition> VertexTypeOf(const TAttributeSet& set)
{
    std::vector<granny_data_type_definition> type;
    auto add = [&](granny_member_type member, const char* name, int width) {
        type.push_back(granny_data_type_definition{member, name, nullptr, width, {0, 0, 0}});
    };
    add(GrannyReal32Member, "Position", 3);
    if (set.skin)
    {
        add(GrannyNormalUInt8Member, "BoneWeights", MAX_INFLUENCES);
        add(GrannyUInt8Member, "BoneIndices", MAX_INFLUENCES);
    }
    if (set.normal)
    {
        add(GrannyReal32Member, "Normal", 3);
    }
    if (set.tangent)
    {
        add(GrannyReal32Member, "Tangent", 3);
        add(GrannyReal32Member, "Binormal", 3);
    }
    if (set.colour)
    {
        add(GrannyReal32Member, "DiffuseColor0", 3);
    }
    if (set.uv)
    {
        add(GrannyReal32Member, "TextureCoordinates0", 2);
    }
    type.resize(VERTEX_TYPE_ENTRIES,
                granny_data_type_definition{GrannyEndMember, nullptr, nullptr, 0, {0, 0, 0}});
    return type;
}

TAttributeSet AttributesOf(const tinygltf::Primitive& primitive, bool skinned)
{
    auto has = [&](const char* name) { return primitive.attributes.count(name) != 0; };
    TAttributeSet set;
    set.normal = has("NORMAL");
    set.tangent = has("TANGENT");
    set.colour = has("COLOR_0");
    set.uv = has("TEXCOORD_0");
    set.skin = skinned;
    return set;
}

// The four joint weights as bytes summing to 255; false when a weight is negative.
bool QuantiseWeights(const float* weights, u8* out)
{
    float sum = 0.0f;
    for (int i = 0; i < MAX_INFLUENCES; ++i)
    {
        if (!(weights[i] >= 0.0f))
        {
            return false;
        }
        sum += weights[i];
    }
    if (!(sum > 0.0f))
    {
        out[0] = FULL_WEIGHT;
        out[1] = out[2] = out[3] = 0;
        return true;
    }
    int total = 0;
    int largest = 0;
    for (int i = 0; i < MAX_INFLUENCES; ++i)
    {
        out[i] = static_cast<u8>(std::lround(weights[i] / sum * FULL_WEIGHT));
        total += out[i];
        largest = weights[i] > weights[largest] ? i : largest;
    }
    out[largest] = static_cast<u8>(out[largest] + FULL_WEIGHT - total);
    return true;
}

void Normalise3(granny_real32* v)
{
    granny_real32 length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0.0f)
    {
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    }
}

bool CGltfImport::ReadPrimitive(const tinygltf::Primitive& primitive, const TAttributeSet& set,
                                const granny_data_type_definition* type,
                                const std::vector<int>& joints, std::vector<u8>* vertices,
                                std::vector<granny_int32>* indices, size_t base,
                                TPendingMorph* morph)
{
    const TGrannyVertexLayout layout = GrannyVertexLayoutOf(type);
    CAccessor position, normal, tangent, colour, uv, jointIndices, weights;
    auto open = [&](const char* name, CAccessor* accessor, std::initializer_list<int> types,
                    std::initializer_list<int> components)
    { return accessor->Open(m, primitive.attributes.at(name), types, components, name, &mReason); };
    if (!open("POSITION", &position, {TINYGLTF_TYPE_VEC3}, FLOAT_ONLY) ||
        (set.normal && !open("NORMAL", &normal, {TINYGLTF_TYPE_VEC3}, FLOAT_ONLY)) ||
        (set.tangent && !open("TANGENT", &tangent, {TINYGLTF_TYPE_VEC4}, FLOAT_ONLY)) ||
        (set.colour && !open("COLOR_0", &colour, {TINYGLTF_TYPE_VEC3, TINYGLTF_TYPE_VEC4},
                             FLOAT_OR_UNSIGNED_NORMAL)) ||
        (set.uv && !open("TEXCOORD_0", &uv, {TINYGLTF_TYPE_VEC2}, FLOAT_OR_UNSIGNED_NORMAL)) ||
        (set.skin &&
         !open("JOINTS_0", &jointIndices, {TINYGLTF_TYPE_VEC4},
               {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT})) ||
        (set.skin && !open("WEIGHTS_0", &weights, {TINYGLTF_TYPE_VEC4}, FLOAT_OR_UNSIGNED_NORMAL)))
    {
        return false;
    }
    const size_t count = position.Count();
    for (const CAccessor* a : {&normal, &tangent, &colour, &uv, &jointIndices, &weights})
    {
        if (a->Count() != 0 && a->Count() != count)
        {
            return Fail("a primitive's attributes have different counts");
        }
    }
    if (base + count > MAX_MESH_VERTICES)
    {
        return Fail("a mesh has more than " + std::to_string(MAX_MESH_VERTICES) + " vertices");
    }
    vertices->resize((base + count) * static_cast<size_t>(layout.size));
    auto put = [&](size_t v, granny_int32 offset, const granny_real32* values, int n)
    { memcpy(vertices->data() + (base + v) * layout.size + offset, values, n * sizeof(float)); };
    for (size_t v = 0; v < count; ++v)
    {
        granny_real32 p[3] = {position.Float(v, 0), position.Float(v, 1), position.Float(v, 2)};
        put(v, layout.position, p, 3);
        granny_real32 n[3] = {0.0f, 0.0f, 0.0f};
        if (set.normal)
        {
            n[0] = normal.Float(v, 0), n[1] = normal.Float(v, 1), n[2] = normal.Float(v, 2);
            put(v, layout.normal, n, 3);
        }
        if (set.tangent)
        {
            granny_real32 t[3] = {tangent.Float(v, 0), tangent.Float(v, 1), tangent.Float(v, 2)};
            const granny_real32 w = tangent.Float(v, 3) < 0.0f ? -1.0f : 1.0f;
            granny_real32 b[3] = {w * (n[1] * t[2] - n[2] * t[1]), w * (n[2] * t[0] - n[0] * t[2]),
                                  w * (n[0] * t[1] - n[1] * t[0])};
            put(v, layout.tangent, t, 3);
            put(v, layout.binormal, b, 3);
        }
        if (set.colour)
        {
            granny_real32 c[3] = {colour.Float(v, 0), colour.Float(v, 1), colour.Float(v, 2)};
            put(v, layout.colour, c, 3);
        }
        if (set.uv)
        {
            granny_real32 t[2] = {uv.Float(v, 0), uv.Float(v, 1)};
            put(v, layout.uv, t, 2);
        }
        if (set.skin)
        {
            float w[MAX_INFLUENCES];
            u8* out = vertices->data() + (base + v) * layout.size;
            for (int i = 0; i < MAX_INFLUENCES; ++i)
            {
                w[i] = weights.Float(v, i);
                const u32 joint = jointIndices.UInt(v, i);
                if (joint >= joints.size())
                {
                    return Fail("a vertex names joint " + std::to_string(joint) +
                                ", past its skin's " + std::to_string(joints.size()));
                }
                out[layout.indices + i] = static_cast<u8>(joint);
            }
            if (!QuantiseWeights(w, out + layout.weights))
            {
                return Fail("a vertex has a negative joint weight");
            }
        }
    }
    if (primitive.mode != -1 && primitive.mode != TINYGLTF_MODE_TRIANGLES)
    {
        return Fail("a primitive is not a triangle list");
    }
    if (primitive.indices >= 0)
    {
        CAccessor list;
        if (!list.Open(m, primitive.indices, {TINYGLTF_TYPE_SCALAR}, UNSIGNED_INTEGERS, "indices",
                       &mReason))
        {
            return false;
        }
        if (list.Count() % 3 != 0)
        {
            return Fail("an index list does not hold whole triangles");
        }
        for (size_t i = 0; i < list.Count(); ++i)
        {
            const u32 index = list.UInt(i, 0);
            if (index >= count)
            {
                return Fail("index " + std::to_string(index) + " is past the primitive's " +
                            std::to_string(count) + " vertices");
            }
            indices->push_back(static_cast<granny_int32>(base + index));
        }
    }
    else
    {
        if (count % 3 != 0)
        {
            return Fail("a primitive without indices does not hold whole triangles");
        }
        for (size_t i = 0; i < count; ++i)
        {
            indices->push_back(static_cast<granny_int32>(base + i));
        }
    }
    if (morph->targets != 0)
    {
        if (primitive.targets.size() != morph->targets)
        {
            return Fail("the primitives of a mesh have different morph target counts");
        }
        morph->deltas.resize((base + count) * morph->targets * 3, 0.0f);
        morph->base.resize((base + count) * 3);
        for (size_t v = 0; v < count; ++v)
        {
            for (int c = 0; c < 3; ++c)
            {
                morph->base[(base + v) * 3 + c] = position.Float(v, c);
            }
        }
    }
    for (size_t t = 0; t < morph->targets; ++t)
    {
        auto found = primitive.targets[t].find("POSITION");
        if (found == primitive.targets[t].end())
        {
            continue;
        }
        CAccessor delta;
        if (!delta.Open(m, found->second, {TINYGLTF_TYPE_VEC3}, FLOAT_ONLY, "morph target",
                        &mReason))
        {
            return false;
        }
        if (delta.Count() != count)
        {
            return Fail("a morph target's count differs from its primitive's");
        }
        for (size_t v = 0; v < count; ++v)
        {
            for (int c = 0; c < 3; ++c)
            {
                morph->deltas[((base + v) * morph->targets + t) * 3 + c] = delta.Float(v, c);
            }
        }
    }
    return true;
}

bool CGltfImport::ImportMesh(int node, const std::vector<int>& boneOf, granny_skeleton* skeleton,
                             granny_mesh** result)
{
    const tinygltf::Node& source = m.nodes[node];
    const tinygltf::Mesh& gltfMesh = m.meshes[source.mesh];
    granny_mesh mesh = {};
    mesh.Name = s.AddString(!source.name.empty()     ? source.name
                            : !gltfMesh.name.empty() ? gltfMesh.name
                                                     : "mesh" + std::to_string(source.mesh));
    mesh.SourceSkeleton = skeleton;
    // Bone bindings: the skin's joints, or the node's own bone.
    std::vector<int> joints = {node};
    const bool skinned = source.skin >= 0;
    if (skinned)
    {
        joints = m.skins[source.skin].joints;
    }
    s.boneBindings.push_back({});
    s.ints.push_back({});
    for (int joint : joints)
    {
        s.boneBindings.back().push_back(granny_bone_binding{skeleton->Bones[boneOf[joint]].Name});
        s.ints.back().push_back(boneOf[joint]);
    }
    mesh.BoneBindingCount = static_cast<granny_int32>(joints.size());
    mesh.BoneBindings = s.boneBindings.back().data();
    mesh.SourceBoneIndices = s.ints.back().data();
    s.meshes.push_back(mesh);
    granny_mesh* stored = &s.meshes.back();
    s.meshList.push_back(stored);
    *result = stored;
    if (gltfMesh.primitives.empty())
    {
        return true; // no vertex data: the engine reports the mesh by name
    }

    const TAttributeSet set = AttributesOf(gltfMesh.primitives[0], skinned);
    s.types.push_back(VertexTypeOf(set));
    granny_data_type_definition* type = s.types.back().data();
    std::vector<u8> vertices;
    std::vector<granny_int32> indices;
    std::vector<granny_tri_material_group> groups;
    std::vector<granny_material_binding> materials;
    TPendingMorph morph = {stored, node, gltfMesh.primitives[0].targets.size(), {}, {}};
    size_t vertexCount = 0;
    for (const tinygltf::Primitive& primitive : gltfMesh.primitives)
    {
        if (!(AttributesOf(primitive, skinned) == set) ||
            primitive.attributes.count("POSITION") == 0 ||
            (skinned && (primitive.attributes.count("JOINTS_0") == 0 ||
                         primitive.attributes.count("WEIGHTS_0") == 0)))
        {
            return Fail("mesh " + std::string(stored->Name) +
                        ": its primitives carry different attributes, or lack positions or "
                        "skin weights");
        }
        if (primitive.material >= static_cast<int>(m.materials.size()))
        {
            return Fail("a primitive names a material that does not exist");
        }
        granny_material* material =
            primitive.material >= 0 ? mMaterials[primitive.material] : DefaultMaterial();
        auto bound =
            std::find_if(materials.begin(), materials.end(),
                         [&](const granny_material_binding& b) { return b.Material == material; });
        if (bound == materials.end())
        {
            materials.push_back(granny_material_binding{material});
            bound = materials.end() - 1;
        }
        const size_t firstIndex = indices.size();
        if (!ReadPrimitive(primitive, set, type, joints, &vertices, &indices, vertexCount, &morph))
        {
            mReason = "mesh " + std::string(stored->Name) + ": " + mReason;
            return false;
        }
        vertexCount = vertices.size() / GrannyGetTotalObjectSize(type);
        groups.push_back(granny_tri_material_group{
            static_cast<granny_int32>(bound - materials.begin()),
            static_cast<granny_int32>(firstIndex / 3),
            static_cast<granny_int32>((indices.size() - firstIndex) / 3)});
    }
    if (!skinned)
    {
        // A rigid mesh's vertices go into model space, where its bone's composite matrix
        // (inverse bind times world) takes them.
        const granny_bone& bone = skeleton->Bones[boneOf[node]];
        granny_real32 toModel[16];
        if (!GrannyInvert4x4(&bone.InverseWorld4x4[0][0], toModel))
        {
            GrannyIdentity4x4(toModel);
        }
        const TGrannyVertexLayout layout = GrannyVertexLayoutOf(type);
        for (size_t v = 0; v < vertexCount; ++v)
        {
            u8* vertex = vertices.data() + v * layout.size;
            granny_real32 value[3];
            memcpy(value, vertex + layout.position, sizeof(value));
            GrannyTransformPoint(toModel, value, value);
            memcpy(vertex + layout.position, value, sizeof(value));
            for (granny_int32 offset : {layout.normal, layout.tangent, layout.binormal})
            {
                if (offset >= 0)
                {
                    memcpy(value, vertex + offset, sizeof(value));
                    GrannyTransformDirection(toModel, value, value);
                    Normalise3(value);
                    memcpy(vertex + offset, value, sizeof(value));
                }
            }
        }
        for (size_t v = 0; v < morph.base.size() / 3; ++v)
        {
            GrannyTransformPoint(toModel, &morph.base[v * 3], &morph.base[v * 3]);
        }
        for (size_t d = 0; d < morph.deltas.size() / 3; ++d)
        {
            GrannyTransformDirection(toModel, &morph.deltas[d * 3], &morph.deltas[d * 3]);
        }
    }
    s.bytes.push_back(std::move(vertices));
    s.vertexDatas.push_back(granny_vertex_data{type, static_cast<granny_int32>(vertexCount),
                                               s.bytes.back().data(), 0, nullptr});
    stored->PrimaryVertexData = &s.vertexDatas.back();
    s.ints.push_back(std::move(indices));
    s.groups.push_back(std::move(groups));
    s.topologies.push_back(granny_tri_topology{
        static_cast<granny_int32>(s.groups.back().size()), s.groups.back().data(),
        static_cast<granny_int32>(s.ints.back().size()), s.ints.back().data()});
    stored->PrimaryTopology = &s.topologies.back();
    s.materialBindings.push_back(std::move(materials));
    stored->MaterialBindingCount = static_cast<granny_int32>(s.materialBindings.back().size());
    stored->MaterialBindings = s.materialBindings.back().data();
    if (morph.targets != 0)
    {
        mMorphs.push_back(std::move(morph));
    }
    return true;
}

bool CGltfImport::ImportMorphCurves(const TPendingMorph& morph)
{
    const size_t vertexCount = morph.base.size() / 3;
    granny_vertex_data* data = morph.mesh->PrimaryVertexData;
    const TGrannyVertexLayout layout = GrannyVertexLayoutOf(data->VertexType);
    auto deltaOf = [&](size_t t, size_t v) { return &morph.deltas[(v * morph.targets + t) * 3]; };
    auto channel = mWeightsOfNode.find(morph.node);
    if (channel == mWeightsOfNode.end())
    {
        // No animation morphs the mesh: its default weights shape it once.
        const std::vector<double>& weights = m.nodes[morph.node].weights.empty()
                                                 ? m.meshes[m.nodes[morph.node].mesh].weights
                                                 : m.nodes[morph.node].weights;
        for (size_t v = 0; v < vertexCount; ++v)
        {
            granny_real32 p[3] = {morph.base[v * 3], morph.base[v * 3 + 1], morph.base[v * 3 + 2]};
            for (size_t t = 0; t < morph.targets && t < weights.size(); ++t)
            {
                for (int c = 0; c < 3; ++c)
                {
                    p[c] += static_cast<granny_real32>(weights[t]) * deltaOf(t, v)[c];
                }
            }
            memcpy(data->Vertices + v * layout.size + layout.position, p, sizeof(p));
        }
        return true;
    }
    const tinygltf::AnimationSampler& sampler =
        m.animations[channel->second.animation].samplers[channel->second.sampler];
    CAccessor input, output;
    if (!input.Open(m, sampler.input, {TINYGLTF_TYPE_SCALAR}, FLOAT_ONLY, "morph key times",
                    &mReason) ||
        !output.Open(m, sampler.output, {TINYGLTF_TYPE_SCALAR}, FLOAT_OR_NORMAL, "morph weights",
                     &mReason))
    {
        return false;
    }
    const size_t keys = input.Count();
    if (output.Count() != keys * morph.targets)
    {
        return Fail("a weights channel holds " + std::to_string(output.Count()) + " weights for " +
                    std::to_string(keys) + " keys of " + std::to_string(morph.targets) +
                    " targets");
    }
    s.reals.push_back(std::vector<granny_real32>(keys));
    std::vector<granny_real32>& knots = s.reals.back();
    for (size_t k = 0; k < keys; ++k)
    {
        knots[k] = input.Float(k, 0);
    }
    s.curves.push_back({});
    std::vector<granny_curve2>& curves = s.curves.back();
    s.ints.push_back(std::vector<granny_int32>(vertexCount, -1));
    std::vector<granny_int32>& curveOfVertex = s.ints.back();
    for (size_t v = 0; v < vertexCount; ++v)
    {
        bool moved = false;
        for (size_t t = 0; t < morph.targets && !moved; ++t)
        {
            moved =
                deltaOf(t, v)[0] != 0.0f || deltaOf(t, v)[1] != 0.0f || deltaOf(t, v)[2] != 0.0f;
        }
        if (!moved)
        {
            continue;
        }
        s.reals.push_back(std::vector<granny_real32>(keys * 3));
        std::vector<granny_real32>& controls = s.reals.back();
        for (size_t k = 0; k < keys; ++k)
        {
            for (int c = 0; c < 3; ++c)
            {
                granny_real32 p = morph.base[v * 3 + c];
                for (size_t t = 0; t < morph.targets; ++t)
                {
                    p += output.Float(k * morph.targets + t, 0) * deltaOf(t, v)[c];
                }
                controls[k * 3 + c] = p;
            }
        }
        curveOfVertex[v] = static_cast<granny_int32>(curves.size());
        curves.push_back(granny_curve2{sampler.interpolation == "STEP" ? 0 : 1, 3,
                                       static_cast<granny_int32>(keys), knots.data(),
                                       controls.data()});
    }
    s.annotationSets.push_back(std::vector<granny_vertex_annotation_set>(1));
    granny_vertex_annotation_set& set = s.annotationSets.back()[0];
    set.Name = MORPH_ANNOTATION_NAME;
    set.VertexAnnotationType = GrannyCurve2Type;
    set.VertexAnnotationCount = static_cast<granny_int32>(curves.size());
    set.VertexAnnotations = reinterpret_cast<granny_uint8*>(curves.data());
    set.IndicesMapFromVertexToAnnotation = 1;
    set.VertexAnnotationIndexCount = static_cast<granny_int32>(vertexCount);
    set.VertexAnnotationIndices = curveOfVertex.data();
    data->VertexAnnotationSetCount = 1;
    data->VertexAnnotationSets = &set;
    return true;
}
} // namespace

bool GrannyImportGlb(const u8* data, size_t size, TGrannyFileStore* store, granny_file_info* info,
                     std::string* reason)
{
    if (!CheckContainer(data, size, reason))
    {
        return false;
    }
    tinygltf::TinyGLTF loader;
    std::set<int> embedded;
    loader.SetImageLoader(KeepImageUndecoded, &embedded);
    loader.SetFsCallbacks(tinygltf::FsCallbacks{nullptr, nullptr, nullptr, nullptr, nullptr});
    tinygltf::Model model;
    std::string error;
    std::string warning;
    if (!loader.LoadBinaryFromMemory(&model, &error, &warning, data, static_cast<unsigned>(size)))
    {
        *reason = "not a readable glTF binary: " + FirstLine(error);
        return false;
    }
    return CGltfImport(model, embedded, store).Run(info, reason);
}
