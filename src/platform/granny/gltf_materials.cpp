// The glTF import's images and materials: every image a texture named after its file, a colour
// map unless materials use it only for other maps, and every material with its base colour
// texture; primitives without a material share one default material.
#include "platform/granny/gltf_import_parts.h"

#include <cmath>

namespace
{
constexpr const char* UV_TRANSFORM_EXTENSION = "KHR_texture_transform";
// Larger texture coordinate offsets and scales are no use to a texture.
constexpr double MAX_UV_TRANSFORM_VALUE = 1e6;

// A property of count numbers (an array, or one number alone), finite and within reach; true
// with the defaults kept when it is not there.
bool ReadNumbers(const tinygltf::Value& object, const char* name, double* out, int count)
{
    if (!object.Has(name))
    {
        return true;
    }
    const tinygltf::Value& value = object.Get(name);
    // A single number must stand bare, not in an array; otherwise the array needs exactly count
    // entries, so an offset of [0.5] is refused.
    if (count == 1 ? !value.IsNumber() : !value.IsArray() || value.ArrayLen() != size_t(count))
    {
        return false;
    }
    for (int i = 0; i < count; ++i)
    {
        const tinygltf::Value& number = count == 1 ? value : value.Get(i);
        // The comparison is negated so that NaN, which fails every comparison, is refused too. The
        // limit itself passes.
        if (!number.IsNumber() ||
            !(std::fabs(number.GetNumberAsDouble()) <= MAX_UV_TRANSFORM_VALUE))
        {
            return false;
        }
        // Earlier entries may already be written when a later one fails, so the caller must not
        // use out after false.
        out[i] = number.GetNumberAsDouble();
    }
    return true;
}

bool IsDataUri(const std::string& uri)
{
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    return uri.rfind("data:", 0) == 0;
}
} // namespace

// Follows a material's texture index to its image index. True with an image of -1 means that the
// slot has no image; false means an index past the end of its list.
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
    // A negative source passes through unchanged, so callers test for image >= 0 before indexing.
    const int source = m.textures[textureIndex].source;
    if (source >= static_cast<int>(m.images.size()))
    {
        return Fail("texture " + std::to_string(textureIndex) +
                    " names an image that does not exist");
    }
    *image = source;
    return true;
}

// Works in two passes: the materials first mark how each image is used, then each image becomes a
// texture. The first pass also proves the texture indices of the materials, which ImportMaterials
// relies on.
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
        // Colour overwrites any earlier mark, while the other maps below mark only unmarked
        // images, so the order of materials does not matter. An image that is a normal map in
        // material 0 and a base colour in material 1 goes from 2 to 1 and stays a colour map.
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
        // A data URI holds the image's content rather than a file name, so such an image falls
        // back to its own name, then to its index, such as "image3".
        const std::string name = !image.uri.empty() && !IsDataUri(image.uri) ? image.uri
                                 : !image.name.empty()                       ? image.name
                                                       : "image" + std::to_string(i);
        texture.FromFileName = s.AddString(name);
        // Images that no material uses still have mark 0 and become colour maps.
        texture.TextureType = use[i] == 2 ? GrannyNormalMapTextureType : GrannyColorMapTextureType;
        // The images are never decoded, so a size may be unset; a negative one becomes 0.
        texture.Width = std::max(image.width, 0);
        texture.Height = std::max(image.height, 0);
        texture.ImageCount = embedded ? 1 : 0;
        if (embedded)
        {
            // ImageCount is 1 for an embedded image, so Images needs one stored entry to point at.
            // It carries no decoded pixels.
            s.images.push_back(std::vector<granny_texture_image>(1, granny_texture_image{1}));
            texture.Images = s.images.back().data();
        }
        s.textures.push_back(texture);
        // One entry per image, in order, keeps textureList[i] matched to glTF image i;
        // ImportMaterials indexes it that way.
        s.textureList.push_back(&s.textures.back());
    }
    return true;
}

// Must run after ImportTextures, whose list it points into. mMaterials and mUvTransforms grow
// together, so a glTF material index fits both.
bool CGltfImport::ImportMaterials()
{
    for (size_t i = 0; i < m.materials.size(); ++i)
    {
        const tinygltf::Material& source = m.materials[i];
        int image = -1;
        // The result can be ignored because ImportTextures has already resolved this same slot for
        // every material and would have stopped the import.
        TextureOfMaterialSlot(source.pbrMetallicRoughness.baseColorTexture.index, &image);
        granny_material material = {};
        material.Name =
            s.AddString(source.name.empty() ? "material" + std::to_string(i) : source.name);
        material.Texture = image >= 0 ? s.textureList[image] : nullptr;
        s.materials.push_back(material);
        s.materialList.push_back(&s.materials.back());
        mMaterials.push_back(&s.materials.back());
        // The identity goes in first, so a material without the extension keeps it and
        // ReadUvTransform has an entry to overwrite.
        mUvTransforms.push_back(TUvTransform{});
        if (!ReadUvTransform(source.pbrMetallicRoughness.baseColorTexture, i,
                             &mUvTransforms.back()))
        {
            return false;
        }
    }
    return true;
}

// Leaves the transform untouched when the extension is absent and writes it only after all checks
// pass.
bool CGltfImport::ReadUvTransform(const tinygltf::TextureInfo& texture, size_t material,
                                  TUvTransform* transform)
{
    const auto found = texture.extensions.find(UV_TRANSFORM_EXTENSION);
    if (found == texture.extensions.end())
    {
        return true;
    }
    const std::string what =
        "material " + std::to_string(material) + ": its " + UV_TRANSFORM_EXTENSION;
    const tinygltf::Value& value = found->second;
    double offset[2] = {0.0, 0.0};
    double scale[2] = {1.0, 1.0};
    double rotation = 0.0;
    // Properties that are missing keep the defaults above, which together give the identity.
    if (!value.IsObject() || !ReadNumbers(value, "offset", offset, 2) ||
        !ReadNumbers(value, "scale", scale, 2) || !ReadNumbers(value, "rotation", &rotation, 1))
    {
        return Fail(what + " is malformed");
    }
    // The extension may switch to another coordinate set; only an absent texCoord or 0 is
    // accepted.
    if (value.Has("texCoord") &&
        (!value.Get("texCoord").IsNumber() || value.Get("texCoord").GetNumberAsDouble() != 0.0))
    {
        return Fail(what + " names a texture coordinate set other than 0, which is not read");
    }
    // Translation x rotation x scale, as the extension defines them.
    const double c = std::cos(rotation);
    // With scale (2, 2), offset (0.5, 0) and no rotation, the rows are {2, 0, 0.5} and {0, 2, 0},
    // so (0.25, 0) maps to (1, 0). A quarter turn alone gives u' = v and v' = -u.
    const double r = std::sin(rotation);
    *transform = TUvTransform{{float(c * scale[0]), float(r * scale[1]), float(offset[0])},
                              {float(-r * scale[0]), float(c * scale[1]), float(offset[1])}};
    return true;
}

// Made on first request, so it is added only when needed. It joins the store's list but not
// mMaterials, whose positions must keep matching the glTF material indices. Its texture stays
// null.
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
