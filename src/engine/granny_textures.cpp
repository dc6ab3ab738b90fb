// GrannyMesh textures: each texture the file lists names an image file, which the model takes
// from the texture cache; a normal-mapped model also takes the "_N.DDS" normal map and the
// "-fx.DDS" FX map named after it. Characters of the stored name flag the cached texture
// ('@' alpha-tested, '&' unlit, '#' alpha-blended). Each material finds its record by the name
// of its diffuse texture.
#include "engine/granny_mesh.h"

#include "engine/texture.h"
#include "engine/texture_cache.h"
#include "kernel/file_buffer.h"
#include "kernel/report.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win32/crt.h"

namespace
{
constexpr const char* EMBEDDED_TEXTURE_STAND_IN = "D_DUMMY.TGA";
constexpr const char* NORMAL_MAP_SUFFIX = "_N.DDS";
constexpr const char* FX_MAP_SUFFIX = "-fx.DDS";

struct TSourceNameFlag
{
    char marker;
    u32 flag;
};

constexpr TSourceNameFlag SOURCE_NAME_FLAGS[] = {
    {'@', eTextureAlphaTest},
    {'&', eTextureUnlit},
    {'#', eTextureAlphaBlend},
};

// The file name and extension of a stored name, without its folder.
std::string FileNameOf(const char* sourceName)
{
    const char* name = sourceName;
    for (const char* at = sourceName; *at != '\0'; ++at)
    {
        if (*at == '\\' || *at == '/' || *at == ':')
        {
            name = at + 1;
        }
    }
    return name;
}

// The file name without its extension.
std::string StemOf(const std::string& fileName)
{
    const size_t dot = fileName.rfind('.');
    return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

// Whether a file of that name lies in the current texture folder (opened for reading).
bool TextureFileExists(const std::string& name)
{
    char path[TEXTURE_PATH_SIZE];
    BuildTexturePath(name.c_str(), path);
    return CanOpenFile(path);
}
} // namespace

void GrannyMesh::LoadTextureRecord(TGrannyTextureRec* record, granny_texture* texture)
{
    record->sourceName = texture->FromFileName;
    record->colour = nullptr;
    record->normalMap = nullptr;
    record->fxMap = nullptr;
    if (texture->TextureType != GrannyColorMapTextureType)
    {
        FatalError("GR2 must only contain single-image ColorMapTextureType textures");
    }
    if (texture->ImageCount == 0)
    {
        const std::string fileName = FileNameOf(record->sourceName);
        record->colour = GetTexture(fileName.c_str(), 0, -1, false);
        const std::string normalName = StemOf(fileName) + NORMAL_MAP_SUFFIX;
        if (mNormalMapped && TextureFileExists(normalName))
        {
            record->normalMap = GetTexture(normalName.c_str(), 0, -1, false);
            const std::string fxName = StemOf(fileName) + FX_MAP_SUFFIX;
            if (!TextureFileExists(fxName))
            {
                FatalError("Missing FX texture (%s) when normal map found", fxName.c_str());
            }
            record->fxMap = GetTexture(fxName.c_str(), 0, -1, false);
        }
    }
    else if (texture->ImageCount == 1)
    {
        record->colour = GetTexture(EMBEDDED_TEXTURE_STAND_IN, 0, -1, false);
        DebugPrint("EMBEDDED TEXTURE in %s", mFileName);
    }
    if (record->colour != nullptr)
    {
        for (const TSourceNameFlag& flag : SOURCE_NAME_FLAGS)
        {
            if (strchr(record->sourceName, flag.marker) != nullptr)
            {
                record->colour->mFlags |= flag.flag;
            }
        }
    }
}

u32 GrannyMesh::FindTextureRecord(granny_material* material) const
{
    const granny_texture* diffuse =
        GrannyGetMaterialTextureByType(material, GrannyDiffuseColorTexture);
    if (diffuse == nullptr)
    {
        return 0;
    }
    for (u32 i = 0; i < mTextureCount; ++i)
    {
        if (strcmp(mTextures[i].sourceName, diffuse->FromFileName) == 0)
        {
            return i;
        }
    }
    return 0;
}

namespace
{
// The texture record of the first material of the first drawable mesh with a material.
const TGrannyTextureRec* FirstTextureRecord(const GrannyMesh* model)
{
    for (u32 i = 0; i < model->mModelCount; ++i)
    {
        for (u32 j = 0; j < model->mModels[i].numMeshes; ++j)
        {
            const TGrannyMeshRec& mesh = model->mModels[i].meshes[j];
            if (mesh.grannyMesh->Name[0] != '#' && mesh.numMaterials > 0)
            {
                return &model->mTextures[mesh.materialTextures[0]];
            }
        }
    }
    return nullptr;
}
} // namespace

CVTexture* GrannyMesh::GetFirstTexture() const
{
    const TGrannyTextureRec* record = FirstTextureRecord(this);
    return record != nullptr ? record->colour : nullptr;
}

const char* GrannyMesh::GetFirstTextureSourceName() const
{
    const TGrannyTextureRec* record = FirstTextureRecord(this);
    return record != nullptr ? record->sourceName : nullptr;
}
