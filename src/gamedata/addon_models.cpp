// The attachment models of the addons. The attachment meshes themselves (48 tagged copies of a
// model in one buffer) are built by the squad renderer's attachment loader, which the engine does
// not have yet, so an addon's two models stay empty for now. The addon reader still needs the
// colour texture its first model file names: that file is read as a plain model for it.
#include "gamedata/addon_models.h"

#include "engine/granny_mesh.h"
#include "gamedata/side_data.h"

#include <cstdio>

namespace
{
constexpr u32 ADDON_MODEL_PATH_SIZE = 96;

void ModelPath(const TAddonDef& addon, u32 model, char* path, size_t size)
{
    snprintf(path, size, "%s\\%s_%u.gr2", ADDON_FOLDER, addon.mFile, model);
}
} // namespace

void LoadAddonModels(TAddonDef& addon)
{
    addon.mModels[0] = nullptr;
    addon.mModels[1] = nullptr;
}

void SetAddonModelVariants(TAddonDef&) {}

CVTexture* AddonColourTexture(const TAddonDef& addon)
{
    char path[ADDON_MODEL_PATH_SIZE];
    ModelPath(addon, 0, path, sizeof(path));
    GrannyMesh model(path, true, false, true);
    return model.GetFirstTexture();
}

void FreeAddonModels(TAddonDef& addon)
{
    addon.mModels[0] = nullptr;
    addon.mModels[1] = nullptr;
}
