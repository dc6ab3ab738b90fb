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

#include "platform/granny/gltf_import_parts.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <nlohmann/json.hpp>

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

// The extensions the import reads: a file that requires any other is refused by its name.
const char* const READ_EXTENSIONS[] = {"KHR_texture_transform"};

bool ReadsExtension(const std::string& name)
{
    return std::any_of(std::begin(READ_EXTENSIONS), std::end(READ_EXTENSIONS),
                       [&](const char* read) { return name == read; });
}

// What the JSON asks that the import does not read, found before the library reads the file
// (whose own messages for them name a symptom, such as a missing buffer view): an extension
// the file requires, or a sparse accessor. JSON the library cannot parse is left to its message.
bool CheckWhatIsRead(const u8* data, std::string* reason)
{
    const char* text =
        reinterpret_cast<const char*>(data + GLB_HEADER_BYTES + GLB_CHUNK_HEADER_BYTES);
    const nlohmann::json json =
        nlohmann::json::parse(text, text + ReadU32(data + GLB_HEADER_BYTES), nullptr, false);
    if (json.is_discarded() || !json.is_object())
    {
        return true;
    }
    const auto required = json.find("extensionsRequired");
    if (required != json.end() && required->is_array())
    {
        for (const nlohmann::json& name : *required)
        {
            if (name.is_string() && !ReadsExtension(name.get<std::string>()))
            {
                *reason = "the file requires the extension \"" + name.get<std::string>() +
                          "\", which is not read";
                return false;
            }
        }
    }
    const auto accessors = json.find("accessors");
    if (accessors != json.end() && accessors->is_array())
    {
        for (size_t i = 0; i < accessors->size(); ++i)
        {
            const nlohmann::json& accessor = (*accessors)[i];
            if (accessor.is_object() && accessor.contains("sparse"))
            {
                *reason = "accessor " + std::to_string(i) + " is sparse, which is not read";
                return false;
            }
        }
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

std::string FirstLine(const std::string& text)
{
    size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}
} // namespace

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
            if (child == n)
            {
                return Fail("node " + std::to_string(n) + " is its own child");
            }
            if (child < 0 || child >= count)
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

bool GrannyImportGlb(const u8* data, size_t size, TGrannyFileStore* store, granny_file_info* info,
                     std::string* reason)
{
    if (!CheckContainer(data, size, reason) || !CheckWhatIsRead(data, reason))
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
