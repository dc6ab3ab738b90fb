// The glTF import's models: the roots grouped into models (a skinned mesh joins the models of its
// joints), each model's skeleton of its nodes depth first with rest transforms, reach and
// inverse bind matrices from the skins, and its meshes bound to it.
#include "platform/granny/gltf_import_parts.h"

#include <algorithm>
#include <cmath>

namespace
{
// Joints of one skin: bone indices are bytes.
constexpr size_t MAX_SKIN_JOINTS = 256;
} // namespace

// Starts from the identity, so whatever the node leaves out keeps its neutral value. In glTF a
// node has either a matrix or separate components, and the matrix case returns early.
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
                // The whole upper 3x3 part, rotation included, goes into ScaleShear, and the
                // orientation stays at identity. The translation sits in elements 12 to 14.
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
    // An absent rotation is an empty array, so the loop does nothing and the identity quaternion
    // remains.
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

// Replaces the rest-pose inverse of every joint with the matrix its skin gives; bones that no skin
// lists keep theirs. It also settles what ImportMesh relies on: each skin has 1 to 256 joints and
// all of them have a bone in this model.
bool CGltfImport::ImportSkins(const std::vector<int>& order, const std::vector<int>& boneOf,
                              std::vector<granny_bone>* bones)
{
    std::vector<bool> bound(bones->size(), false);
    for (int node : order)
    {
        const int skinIndex = m.nodes[node].skin;
        // A skin matters only on a node that also has a mesh, so one attached to an empty node is
        // not checked.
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
            // boneOf is -1 for nodes outside the current model. The range is tested first because
            // the joint number comes straight from the file and is used as an index.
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
            // In glTF, a skin without inverse bind matrices means identity for each joint, so the
            // identity is written even though a rest-pose inverse was already there.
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
    // Each root starts as its own group, and groups are merged by linking one leader to another. A
    // link always points to a smaller index, so following it ends at the group's smallest root.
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
        // The result is -1 when the topmost ancestor is not among the given roots; such nodes take
        // no part in the grouping.
        return at == roots.end() ? -1 : static_cast<int>(at - roots.begin());
    };
    for (int n = 0; n < static_cast<int>(m.nodes.size()); ++n)
    {
        const int skin = m.nodes[n].skin;
        const int own = m.nodes[n].mesh >= 0 && skin >= 0 ? rootIndex(n) : -1;
        for (int joint : own >= 0 ? m.skins[skin].joints : std::vector<int>())
        {
            // A joint number out of range is passed over here; ImportSkins reports it when the
            // model is built.
            const int other =
                joint >= 0 && joint < static_cast<int>(m.nodes.size()) ? rootIndex(joint) : -1;
            if (other >= 0)
            {
                const int a = find(own);
                const int b = find(other);
                // With roots 0 (skeleton), 1 (prop) and 2 (skinned mesh), the mesh links 2 to 0
                // and the models become {0, 2} and {1}. If both already share a leader, the leader
                // is just linked to itself again.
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

// Builds the bones, then the skins, then the meshes; each step uses the results of the one before.
// The list of roots must not be empty, since the first one names the model.
bool CGltfImport::ImportModel(const std::vector<int>& roots)
{
    // The subtrees, depth first, children in their listed order.
    std::vector<int> order;
    // The last entry of the stack is taken first, so roots and children are pushed in reverse to
    // come out in their listed order. A parent always comes before its descendants, which the bone
    // loop needs.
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
    // The array gets its full size at once and never grows, so the skeleton can keep a pointer to
    // it.
    s.bones.push_back(std::vector<granny_bone>(order.size()));
    std::vector<granny_bone>& bones = s.bones.back();
    std::vector<granny_real32> restWorld(order.size() * 16);
    for (size_t b = 0; b < order.size(); ++b)
    {
        const int node = order[b];
        boneOf[node] = static_cast<int>(b);
        granny_bone& bone = bones[b];
        bone.Name = s.AddString(NodeName(node));
        // The parent's entry is already filled because of the order. Every root gets -1, so a
        // model joined from several roots has several bones without a parent.
        bone.ParentIndex = mParent[node] >= 0 ? boneOf[mParent[node]] : -1;
        LocalTransformOf(m.nodes[node], &bone.LocalTransform);
        granny_real32 local[16];
        GrannyBuildCompositeTransform4x4(&bone.LocalTransform, local);
        if (bone.ParentIndex >= 0)
        {
            // With row vectors the local transform comes first and the parent's world matrix
            // second.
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
    // This must come after the loop, which would overwrite the bind matrices, and before the
    // meshes, which read them.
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
    // The pointer is taken once all meshes are bound, as the list may move while it grows.
    model.MeshBindings = meshBindings.data();
    s.models.push_back(model);
    s.modelList.push_back(&s.models.back());
    return true;
}
