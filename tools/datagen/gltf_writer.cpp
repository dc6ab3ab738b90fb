// The glTF binary writer: the generator's nodes, meshes, skins and animations become one
// buffer of 4-byte aligned views with their accessors, written by the glTF library.
#include "gltf_writer.h"

#include "platform/granny/granny_internal.h"
#include "platform/granny/tiny_gltf_config.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

namespace
{
// glTF wants an accessor to start at a multiple of its component size, and the widest components
// written here, floats and 32-bit indices, take four bytes.
constexpr size_t VIEW_ALIGNMENT = 4;

// Appends raw data as a buffer view with one accessor; returns the accessor.
class CBufferBuilder
{
public:
    // Only the pointer is kept, so the model must outlive the builder. Buffer 0 is made here
    // because each view added later names it and appends to its data.
    explicit CBufferBuilder(tinygltf::Model* model) : mModel(model) { mModel->buffers.resize(1); }

    // Copies the values to the end of buffer 0 and gives them a view and an accessor of their own,
    // so the caller's vector may go away afterwards. The components are the scalars in one element
    // and must agree with the type: 12 floats as VEC3 take 48 bytes and count as 4 elements.
    template <typename T>
    int Add(const std::vector<T>& values, int componentType, int type, size_t components,
            bool withBounds = false)
    {
        std::vector<unsigned char>& data = mModel->buffers[0].data;
        // The padding goes in before the offset is taken and belongs to no view: with 10 bytes in
        // the buffer, two zeros follow and the view starts at 12.
        while (data.size() % VIEW_ALIGNMENT != 0)
        {
            data.push_back(0);
        }
        tinygltf::BufferView view;
        view.buffer = 0;
        view.byteOffset = data.size();
        view.byteLength = values.size() * sizeof(T);
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(values.data());
        data.insert(data.end(), bytes, bytes + view.byteLength);
        mModel->bufferViews.push_back(view);

        tinygltf::Accessor accessor;
        accessor.bufferView = static_cast<int>(mModel->bufferViews.size() - 1);
        accessor.componentType = componentType;
        accessor.type = type;
        accessor.count = values.size() / components;
        if (withBounds)
        {
            // The bounds start inside out, so that the first value of each component replaces
            // both. The remainder of the index picks the component: in a VEC3 list value 4 is the
            // y of the second element.
            accessor.minValues.assign(components, 1e30);
            accessor.maxValues.assign(components, -1e30);
            for (size_t i = 0; i < values.size(); ++i)
            {
                double v = static_cast<double>(values[i]);
                accessor.minValues[i % components] =
                    std::min(accessor.minValues[i % components], v);
                accessor.maxValues[i % components] =
                    std::max(accessor.maxValues[i % components], v);
            }
        }
        mModel->accessors.push_back(accessor);
        return static_cast<int>(mModel->accessors.size() - 1);
    }

private:
    tinygltf::Model* mModel;
};

} // namespace

// The number returned also serves as a texture number, since Encode writes one texture per image
// in the same order. The same file added twice gets two entries.
int CGltfWriter::AddImage(const std::string& uri)
{
    mImages.push_back(uri);
    return static_cast<int>(mImages.size() - 1);
}

int CGltfWriter::AddMaterial(const std::string& name, int image)
{
    mMaterials.emplace_back(name, image);
    return static_cast<int>(mMaterials.size() - 1);
}

// Without a translation or rotation the node keeps the identity. The parent is only stored here
// and looked up in RestWorld and Encode, so it may also be a node that is added later.
int CGltfWriter::AddNode(const std::string& name, int parent, const float* translation,
                         const float* rotation)
{
    TNode node = {name, parent, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, -1, -1};
    if (translation != nullptr)
    {
        memcpy(node.translation, translation, sizeof(node.translation));
    }
    if (rotation != nullptr)
    {
        memcpy(node.rotation, rotation, sizeof(node.rotation));
    }
    mNodes.push_back(node);
    return static_cast<int>(mNodes.size() - 1);
}

// The node must exist already. A node holds one mesh: a second call for it redirects the node to
// the new mesh, while the earlier one stays in the list and is still written.
int CGltfWriter::AddMesh(int node, const std::string& name,
                         const std::vector<TGltfPrimitive>& primitives, int skin)
{
    mMeshes.push_back(TMesh{name, primitives});
    mNodes[node].mesh = static_cast<int>(mMeshes.size() - 1);
    mNodes[node].skin = skin;
    return mNodes[node].mesh;
}

// Keeps only the list; the bind matrices are worked out in Encode from the nodes as they stand
// then. A vertex's joint indices count positions in this list, not nodes: with joints {4, 7},
// index 1 means node 7.
int CGltfWriter::AddSkin(const std::vector<int>& joints)
{
    mSkins.push_back(joints);
    return static_cast<int>(mSkins.size() - 1);
}

void CGltfWriter::AddAnimation(const std::string& name, const std::vector<TGltfChannel>& channels)
{
    mAnimations.push_back(TAnimation{name, channels});
}

// Works on a copy, as the material given in the primitive is replaced by a new one. An empty
// texture name still makes a material, but one without an image.
int CGltfWriter::AddStaticMesh(const std::string& name, const TGltfPrimitive& primitive,
                               const std::string& textureUri)
{
    TGltfPrimitive textured = primitive;
    textured.material = AddMaterial(name, textureUri.empty() ? -1 : AddImage(textureUri));
    const int node = AddNode(name, -1);
    AddMesh(node, name, {textured});
    return node;
}

// Climbs recursively to the root, so the chain of parents must end at a negative one. With row
// vectors the local matrix stands before the parent's: an unrotated child at height 5 under a root
// at height 10 ends up at 15.
void CGltfWriter::RestWorld(int node, float* out) const
{
    const TNode& n = mNodes[node];
    float rows[3][3];
    GrannyQuaternionRows(n.rotation, rows);
    float local[16] = {rows[0][0],       rows[0][1],       rows[0][2],       0.0f,
                       rows[1][0],       rows[1][1],       rows[1][2],       0.0f,
                       rows[2][0],       rows[2][1],       rows[2][2],       0.0f,
                       n.translation[0], n.translation[1], n.translation[2], 1.0f};
    if (n.parent < 0)
    {
        memcpy(out, local, sizeof(local));
        return;
    }
    float parent[16];
    RestWorld(n.parent, parent);
    GrannyMultiply4x4(local, parent, out);
}

// Builds a fresh model from the lists at each call and leaves the writer unchanged. Each list is
// written in the order of adding, which keeps the numbers handed out by the Add methods valid in
// the file.
std::string CGltfWriter::Encode() const
{
    tinygltf::Model model;
    model.asset.version = "2.0";
    model.asset.generator = "vandre datagen";
    CBufferBuilder buffer(&model);
    for (const std::string& uri : mImages)
    {
        tinygltf::Image image;
        image.uri = uri;
        model.images.push_back(image);
        tinygltf::Texture texture;
        texture.source = static_cast<int>(model.images.size() - 1);
        model.textures.push_back(texture);
    }
    for (const auto& [name, image] : mMaterials)
    {
        tinygltf::Material material;
        material.name = name;
        // glTF expects a texture number here; the image's number fits because textures and images
        // run in step.
        material.pbrMetallicRoughness.baseColorTexture.index = image;
        model.materials.push_back(material);
    }
    for (const TMesh& source : mMeshes)
    {
        tinygltf::Mesh mesh;
        mesh.name = source.name;
        for (const TGltfPrimitive& p : source.primitives)
        {
            tinygltf::Primitive primitive;
            primitive.mode = TINYGLTF_MODE_TRIANGLES;
            primitive.material = p.material;
            // glTF demands minimum and maximum for positions, hence the bounds. The optional
            // attributes below are left out when their lists are empty.
            primitive.attributes["POSITION"] =
                buffer.Add(p.positions, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, 3, true);
            if (!p.normals.empty())
            {
                primitive.attributes["NORMAL"] =
                    buffer.Add(p.normals, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, 3);
            }
            if (!p.tangents.empty())
            {
                primitive.attributes["TANGENT"] =
                    buffer.Add(p.tangents, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4, 4);
            }
            if (!p.uvs.empty())
            {
                primitive.attributes["TEXCOORD_0"] =
                    buffer.Add(p.uvs, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, 2);
            }
            if (!p.colours.empty())
            {
                primitive.attributes["COLOR_0"] =
                    buffer.Add(p.colours, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, 3);
            }
            // The joints alone decide whether the skinning is written, so the weights must come
            // with them, four a vertex.
            if (!p.joints.empty())
            {
                primitive.attributes["JOINTS_0"] = buffer.Add(
                    p.joints, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_VEC4, 4);
                primitive.attributes["WEIGHTS_0"] =
                    buffer.Add(p.weights, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4, 4);
            }
            primitive.indices = buffer.Add(p.indices, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                                           TINYGLTF_TYPE_SCALAR, 1);
            // Targets hold offsets from the base positions, one for each vertex in the same order,
            // and glTF wants bounds for these as well.
            for (const std::vector<float>& target : p.targets)
            {
                primitive.targets.push_back(
                    {{"POSITION", buffer.Add(target, TINYGLTF_COMPONENT_TYPE_FLOAT,
                                             TINYGLTF_TYPE_VEC3, 3, true)}});
            }
            mesh.primitives.push_back(primitive);
        }
        model.meshes.push_back(mesh);
    }
    for (const std::vector<int>& joints : mSkins)
    {
        tinygltf::Skin skin;
        skin.joints = joints;
        std::vector<float> inverse;
        // The inverse takes a vertex from the rest pose's world space into the joint's own space,
        // so the matrices must follow the order of the joints. For an unrotated joint at height 40
        // the last row moves by -40 in y.
        for (int joint : joints)
        {
            float world[16];
            float bind[16];
            RestWorld(joint, world);
            GrannyInvert4x4(world, bind);
            // An affine matrix: its bottom row (the last of each column) exactly 0, 0, 0, 1, as
            // validators require, not what rounding in the inversion leaves.
            bind[3] = bind[7] = bind[11] = 0.0f;
            bind[15] = 1.0f;
            // No transposing is needed: a row-vector matrix stored by rows has the same 16 floats
            // in the same order as glTF's column-vector matrix stored by columns.
            inverse.insert(inverse.end(), bind, bind + 16);
        }
        skin.inverseBindMatrices =
            buffer.Add(inverse, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_MAT4, 16);
        model.skins.push_back(skin);
    }
    tinygltf::Scene scene;
    for (size_t i = 0; i < mNodes.size(); ++i)
    {
        const TNode& source = mNodes[i];
        tinygltf::Node node;
        node.name = source.name;
        node.mesh = source.mesh;
        node.skin = source.skin;
        node.translation.assign(source.translation, source.translation + 3);
        node.rotation.assign(source.rotation, source.rotation + 4);
        // The nodes know their parent, but glTF lists children, so each node searches the whole
        // list for those that name it.
        for (size_t child = 0; child < mNodes.size(); ++child)
        {
            if (mNodes[child].parent == static_cast<int>(i))
            {
                node.children.push_back(static_cast<int>(child));
            }
        }
        // Only roots go into the scene; the others are reached through their parents.
        if (source.parent < 0)
        {
            scene.nodes.push_back(static_cast<int>(i));
        }
        model.nodes.push_back(node);
    }
    model.scenes.push_back(scene);
    model.defaultScene = 0;
    for (const TAnimation& source : mAnimations)
    {
        tinygltf::Animation animation;
        animation.name = source.name;
        for (const TGltfChannel& c : source.channels)
        {
            // Morph weights are written as single scalars, so two targets with 5 keys give 10
            // values against 5 times. Any path other than rotation and weights gets three
            // components.
            const size_t components = c.path == "rotation" ? 4 : c.path == "weights" ? 1 : 3;
            const int type = components == 4   ? TINYGLTF_TYPE_VEC4
                             : components == 1 ? TINYGLTF_TYPE_SCALAR
                                               : TINYGLTF_TYPE_VEC3;
            tinygltf::AnimationSampler sampler;
            // The key times need bounds too, as glTF requires them for a sampler's input.
            sampler.input =
                buffer.Add(c.times, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_SCALAR, 1, true);
            sampler.output = buffer.Add(c.values, TINYGLTF_COMPONENT_TYPE_FLOAT, type, components);
            sampler.interpolation = c.step ? "STEP" : "LINEAR";
            animation.samplers.push_back(sampler);
            tinygltf::AnimationChannel channel;
            // Sampler numbers count within their own animation, so they start again at 0 for the
            // next one.
            channel.sampler = static_cast<int>(animation.samplers.size() - 1);
            channel.target_node = c.node;
            channel.target_path = c.path;
            animation.channels.push_back(channel);
        }
        model.animations.push_back(animation);
    }
    std::ostringstream out;
    tinygltf::TinyGLTF writer;
    // The last two arguments turn off indented JSON and choose the binary container, which carries
    // the buffer along with the JSON.
    writer.WriteGltfSceneToStream(&model, out, false, true);
    return out.str();
}
