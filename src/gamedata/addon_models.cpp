// The attachment models of the addons: each model file of an addon becomes a squad attachment
// mesh (its 48 tagged copies in one buffer, its FX points and maps), loaded with the addon's
// blood flag. The addon reader takes the addon's colour texture from the first model.
#include "gamedata/addon_models.h"

#include "engine/addon_mesh.h"
#include "engine/granny_mesh.h"
#include "gamedata/side_data.h"

#include <cstdio>
#include <memory>

namespace
{
constexpr u32 ADDON_MODEL_PATH_SIZE = 96;

struct TAddonMeshRelease
{
    void operator()(TAddonMesh* model) const
    {
        FreeAddonMesh(model);
        delete model;
    }
};

void ModelPath(const TAddonDef& addon, u32 model, char* path, size_t size)
{
    snprintf(path, size, "%s\\%s_%u.gr2", ADDON_FOLDER, addon.mFile, model);
}
} // namespace

void LoadAddonModels(TAddonDef& addon)
{
    // The addon owns its models once both have loaded; a load that stops on the way frees what
    // it had made (for the readers' fuzzing, where a stop ends only the input).
    std::unique_ptr<TAddonMesh, TAddonMeshRelease> models[ADDON_MODELS];
    for (u32 i = 0; i < ADDON_MODELS; ++i)
    {
        char path[ADDON_MODEL_PATH_SIZE];
        ModelPath(addon, i, path, sizeof(path));
        models[i].reset(new TAddonMesh());
        LoadAddonMesh(models[i].get(), path, addon.mBlood);
    }
    for (u32 i = 0; i < ADDON_MODELS; ++i)
    {
        addon.mModels[i] = models[i].release();
    }
}

void SetAddonModelVariants(TAddonDef& addon)
{
    for (TAddonMesh* model : addon.mModels)
    {
        if (model != nullptr)
        {
            model->mVariants = addon.mVariant ? 1 : 0;
        }
    }
}

CVTexture* AddonColourTexture(const TAddonDef& addon)
{
    const TAddonMesh* model = addon.mModels[0];
    return model != nullptr && model->mMesh != nullptr ? model->mMesh->GetFirstTexture() : nullptr;
}

void FreeAddonModels(TAddonDef& addon)
{
    for (TAddonMesh*& model : addon.mModels)
    {
        if (model != nullptr)
        {
            TAddonMeshRelease()(model);
            model = nullptr;
        }
    }
}
