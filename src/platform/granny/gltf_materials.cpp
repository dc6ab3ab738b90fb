// The glTF import's images and materials: every image a texture named after its file, a colour
// map unless materials use it only for other maps, and every material with its base colour
// texture; primitives without a material share one default material.
#include "platform/granny/gltf_import_parts.h"

namespace
{
bool IsDataUri(const std::string& uri)
{
    return uri.rfind("data:", 0) == 0;
}
} // namespace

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
