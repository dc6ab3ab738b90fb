// The two attachment models of an addon: the first for the near levels of detail, the second
// for the far ones, "DATA\BATTLE\ADDONS\<FILE>_0.gr2" and "_1.gr2". They are the squad
// renderer's attachment meshes; the addon reader takes the addon's colour texture from the first.
#pragma once

#include "gamedata/addon_def.h"

class CVTexture;

// Loads both models of the addon, with its blood flag.
void LoadAddonModels(TAddonDef& addon);
// Copies the addon's VARIANT flag into both models.
void SetAddonModelVariants(TAddonDef& addon);
// The first colour texture of the first model, or null.
CVTexture* AddonColourTexture(const TAddonDef& addon);
// Frees both models.
void FreeAddonModels(TAddonDef& addon);
