// The glTF import's meshes: the primitives of a node's mesh joined into one vertex array of the
// attributes they carry, with triangle groups by material, joints and quantised weights of a
// skinned mesh, a rigid mesh's vertices moved into model space, and morph targets turned into
// per-vertex position curves by their weights channel.
#include "platform/granny/gltf_import_parts.h"

#include <algorithm>
#include <cmath>

namespace
{
// Vertices of one mesh: its indices are used as 16-bit values.
constexpr size_t MAX_MESH_VERTICES = 65536;
// This cannot change alone: QuantiseWeights writes out[0] to out[3] by hand when the weights sum
// to zero, and ReadPrimitive opens joints and weights as four-component accessors.
constexpr int MAX_INFLUENCES = 4;
// The weights are stored in a normalised byte member, where 255 reads back as 1.0, so bytes that
// sum to 255 give influences that sum to one.
constexpr int FULL_WEIGHT = 255;
// Room each vertex type keeps so that it can be rewritten in place with a published type.
constexpr size_t VERTEX_TYPE_ENTRIES = 10;
constexpr const char* MORPH_ANNOTATION_NAME = "VertexMorphCurvePosition";

// The vertex type of a mesh with these attributes.
std::vector<granny_data_type_definition> VertexTypeOf(const TAttributeSet& set)
{
    // The order of the add calls is the order of the members in memory. Readers find the offsets
    // through GrannyVertexLayoutOf and the stride through the type, so a member added here needs
    // no offset written by hand.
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
        // Tangent and binormal come as a pair: the source holds a tangent with a sign, and
        // ReadPrimitive works out the binormal from them.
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
    // At most eight members are added above, so the padding leaves at least two end markers, and
    // the first of them closes the type for code that walks it. A new member must leave room for
    // one.
    type.resize(VERTEX_TYPE_ENTRIES,
                granny_data_type_definition{GrannyEndMember, nullptr, nullptr, 0, {0, 0, 0}});
    return type;
}

// Only presence is recorded here, not the component types. ImportMesh compares this set across the
// primitives of a mesh because they share one vertex type. The skin flag comes from the node, so
// the joint and weight attributes must be checked for separately.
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
        // Written as a negated comparison so that a NaN, which fails every ordered comparison, is
        // refused together with negative weights.
        if (!(weights[i] >= 0.0f))
        {
            return false;
        }
        sum += weights[i];
    }
    // With no weight at all the division below would be by zero, so the vertex follows its first
    // listed joint completely.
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
        // Dividing by the sum accepts weights that do not add up to one. Each byte is rounded on
        // its own, so the total can miss 255 by a little: weights 0.5, 0.5, 0, 0 give 127.5 twice,
        // which round to 128 and 128, a total of 256.
        out[i] = static_cast<u8>(std::lround(weights[i] / sum * FULL_WEIGHT));
        total += out[i];
        largest = weights[i] > weights[largest] ? i : largest;
    }
    // The largest weight absorbs the rounding error, where it shows least. In the example above
    // the first entry becomes 128 + 255 - 256 = 127. Four roundings are off by at most 2 together
    // and the largest byte is at least 64, so the correction cannot wrap.
    out[largest] = static_cast<u8>(out[largest] + FULL_WEIGHT - total);
    return true;
}

// A zero vector is left as it is, which avoids dividing by zero.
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
} // namespace

// Appends one primitive to the arrays its mesh shares. The new vertices start at base, which must
// be the number already stored, and type must be the type built from set. On failure the reason is
// in mReason and the arrays may be partly filled, so the caller has to drop them.
bool CGltfImport::ReadPrimitive(const tinygltf::Primitive& primitive, const TAttributeSet& set,
                                const granny_data_type_definition* type,
                                const std::vector<int>& joints, const TUvTransform& uvTransform,
                                std::vector<u8>* vertices, std::vector<granny_int32>* indices,
                                size_t base, TPendingMorph* morph)
{
    const TGrannyVertexLayout layout = GrannyVertexLayoutOf(type);
    CAccessor position, normal, tangent, colour, uv, jointIndices, weights;
    // The lookup uses at(), which throws for a missing attribute. Optional ones are guarded by the
    // flags of set, while ImportMesh checks for POSITION, JOINTS_0 and WEIGHTS_0 before it calls.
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
    // The limit is on the whole mesh and not on the primitive. With exactly 65536 vertices the
    // last index is 65535, the highest a 16-bit value holds.
    if (base + count > MAX_MESH_VERTICES)
    {
        return Fail("a mesh has more than " + std::to_string(MAX_MESH_VERTICES) + " vertices");
    }
    // Growing the array keeps the vertices of earlier primitives. It may also move them, so put
    // asks for the data pointer on each call and does not hold on to one.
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
            // The fourth tangent component only carries handedness, so it is reduced to its sign.
            // With normal (0, 0, 1) and tangent (1, 0, 0) the cross product below is (0, 1, 0),
            // and a negative w turns the binormal into (0, -1, 0).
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
            const granny_real32 u0 = uv.Float(v, 0);
            const granny_real32 v0 = uv.Float(v, 1);
            const TUvTransform& x = uvTransform;
            // The material's texture transform is baked into the coordinates as two rows of an
            // affine matrix. With x.u = {2, 0, 0.5}, a u0 of 0.25 becomes 2 * 0.25 + 0.5 = 1.0.
            granny_real32 t[2] = {x.u[0] * u0 + x.u[1] * v0 + x.u[2],
                                  x.v[0] * u0 + x.v[1] * v0 + x.v[2]};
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
                // The stored index counts within the skin's joint list, which is also the order of
                // the mesh's bone bindings; it is not a skeleton bone number. ImportSkins has
                // limited the list to 256 joints, so an index that passes this test fits the byte.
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
    // tinygltf leaves the mode at -1 when the file does not give one, and glTF's default is
    // triangles.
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
            // Indices are checked against this primitive's own count before the shift, since an
            // index too large would otherwise land on a vertex of another primitive. With base
            // 100, index 2 is stored as 102.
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
        // Without an index list every three vertices in a row form a triangle, so consecutive
        // indices are written out and the mesh keeps a single indexed topology.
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
        // Deltas are grouped by vertex first, then target, then component, so another primitive
        // only appends and nothing already stored changes place. With 2 targets, target 1 of
        // vertex 5 starts at (5 * 2 + 1) * 3 = 33. Zeros stand for targets that do not move
        // positions.
        morph->deltas.resize((base + count) * morph->targets * 3, 0.0f);
        morph->base.resize((base + count) * 3);
        for (size_t v = 0; v < count; ++v)
        {
            for (int c = 0; c < 3; ++c)
            {
                // An unmorphed copy is kept because ImportMorphCurves needs the base positions
                // again after the vertex data has been finished.
                morph->base[(base + v) * 3 + c] = position.Float(v, c);
            }
        }
    }
    for (size_t t = 0; t < morph->targets; ++t)
    {
        auto found = primitive.targets[t].find("POSITION");
        // A target may change only normals or tangents. Its position deltas then stay at the zeros
        // set above.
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

// Registers the mesh first and fills in its geometry after that. ImportSkins must have run for the
// model before this: the lookups through boneOf rely on every joint having a bone, and the rigid
// path reads the final inverse matrices.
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
    // Bindings and bone numbers are kept in the same order as the skin's joints, because the
    // vertices' BoneIndices count in that order. A rigid mesh gets a single binding, to the bone
    // of its own node.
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
    // This pointer goes into the mesh list, the result and the pending morph, so the container
    // must keep its elements in place when later meshes are added. The same holds for the other
    // containers of s whose elements are pointed to from here.
    granny_mesh* stored = &s.meshes.back();
    s.meshList.push_back(stored);
    *result = stored;
    if (gltfMesh.primitives.empty())
    {
        return true; // no vertex data: the engine reports the mesh by name
    }

    // The first primitive decides the vertex type and the number of morph targets for the whole
    // mesh; the others are measured against it.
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
        // Primitives with the same material share one binding but still get a triangle group each,
        // so the number of groups can exceed the number of bindings.
        auto bound =
            std::find_if(materials.begin(), materials.end(),
                         [&](const granny_material_binding& b) { return b.Material == material; });
        if (bound == materials.end())
        {
            materials.push_back(granny_material_binding{material});
            // push_back may have moved the array and left the old iterator invalid, so it is taken
            // again.
            bound = materials.end() - 1;
        }
        const size_t firstIndex = indices.size();
        const TUvTransform uvTransform =
            primitive.material >= 0 ? mUvTransforms[primitive.material] : TUvTransform{};
        if (!ReadPrimitive(primitive, set, type, joints, uvTransform, &vertices, &indices,
                           vertexCount, &morph))
        {
            mReason = "mesh " + std::string(stored->Name) + ": " + mReason;
            return false;
        }
        vertexCount = vertices.size() / GrannyGetTotalObjectSize(type);
        // Groups count in triangles, not indices. If the first primitive has 36 indices and the
        // second 6, the groups start at triangles 0 and 12 and hold 12 and 2.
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
        // Inverting the bone's inverse matrix gives the placement the vertices must have for the
        // two to cancel out. A bone 10 units along x turns a vertex at 1 into 11, and the inverse
        // bind later takes it back to 1. The bone's matrix is used, not the node's transform,
        // because a skin may have replaced it.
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
            // Members the vertex type does not have are marked by a negative offset and skipped.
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
        // The copy kept for morphing has to move along with the vertices, or the curves would put
        // them back into node space.
        for (size_t v = 0; v < morph.base.size() / 3; ++v)
        {
            GrannyTransformPoint(toModel, &morph.base[v * 3], &morph.base[v * 3]);
        }
        for (size_t d = 0; d < morph.deltas.size() / 3; ++d)
        {
            // Deltas are differences between positions, so they turn and scale but must not pick
            // up the translation. Moving base and delta this way gives the same point as moving
            // their sum.
            GrannyTransformDirection(toModel, &morph.deltas[d * 3], &morph.deltas[d * 3]);
        }
    }
    // The pointers are taken from the stored arrays only after the move, when they have reached
    // their final owner and no longer grow.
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
        // The morph is queued only now that the mesh has its vertex data, which ImportMorphCurves
        // reads through the mesh pointer without a check.
        mMorphs.push_back(std::move(morph));
    }
    return true;
}

// Either bakes the default weights into the vertices or builds one position curve per moved
// vertex. It looks the node up in mWeightsOfNode, so that map has to be filled before this runs.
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
            // Targets beyond the end of the weight list count as weight zero. The sum starts from
            // the kept base and not from the stored vertex.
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
    // The weights are laid out key by key, with one value for each target: 3 keys of 2 targets
    // need 6 values, and target 0 of key 1 is value 2. A cubic spline sampler stores tangents as
    // well, three times as many values, and is refused here.
    if (output.Count() != keys * morph.targets)
    {
        return Fail("a weights channel holds " + std::to_string(output.Count()) + " weights for " +
                    std::to_string(keys) + " keys of " + std::to_string(morph.targets) +
                    " targets");
    }
    s.reals.push_back(std::vector<granny_real32>(keys));
    // All curves of the mesh share this one array of key times. The reference is held while more
    // arrays are added to s.reals, so that container must not move its elements.
    std::vector<granny_real32>& knots = s.reals.back();
    for (size_t k = 0; k < keys; ++k)
    {
        knots[k] = input.Float(k, 0);
    }
    s.curves.push_back({});
    std::vector<granny_curve2>& curves = s.curves.back();
    // Every vertex starts at -1, meaning it has no curve. Vertices that no target moves keep it
    // and stay at their stored position.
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
                // Each key holds the full position, base plus all weighted deltas, and not an
                // offset. With base 1, deltas 2 and 4 and weights 0.5 and 0.25, the control is 1 +
                // 1 + 1 = 3.
                granny_real32 p = morph.base[v * 3 + c];
                for (size_t t = 0; t < morph.targets; ++t)
                {
                    p += output.Float(k * morph.targets + t, 0) * deltaOf(t, v)[c];
                }
                controls[k * 3 + c] = p;
            }
        }
        // The curve's number is taken before it is added, so it equals the position the curve gets
        // in the list.
        curveOfVertex[v] = static_cast<granny_int32>(curves.size());
        // The first value is the curve's degree: 0 holds a key's value until the next key, 1
        // blends linearly. The 3 is the number of components per key.
        curves.push_back(granny_curve2{sampler.interpolation == "STEP" ? 0 : 1, 3,
                                       static_cast<granny_int32>(keys), knots.data(),
                                       controls.data()});
    }
    s.annotationSets.push_back(std::vector<granny_vertex_annotation_set>(1));
    granny_vertex_annotation_set& set = s.annotationSets.back()[0];
    set.Name = MORPH_ANNOTATION_NAME;
    set.VertexAnnotationType = GrannyCurve2Type;
    set.VertexAnnotationCount = static_cast<granny_int32>(curves.size());
    // The address is taken after the loop because the list of curves may move in memory while it
    // grows.
    set.VertexAnnotations = reinterpret_cast<granny_uint8*>(curves.data());
    // The index list has one entry per vertex that names its curve, not one entry per curve that
    // names its vertex.
    set.IndicesMapFromVertexToAnnotation = 1;
    set.VertexAnnotationIndexCount = static_cast<granny_int32>(vertexCount);
    set.VertexAnnotationIndices = curveOfVertex.data();
    data->VertexAnnotationSetCount = 1;
    data->VertexAnnotationSets = &set;
    return true;
}
