// Composing a headless battle squad's animation set and counting its frames.
#include "squad_animations.h"

#include "engine/granny_mesh.h"
#include "engine/texture_cache.h"
#include "gamedata/army.h"
#include "gamedata/side_data.h"
#include "gamedata/squad_template.h"

#include <cstdio>
#include <map>

namespace
{
constexpr const char* UNIT_MODEL_FILE = "DATA\\BATTLE\\UNITS\\%s_0.gr2";
constexpr const char* UNIT_TEXTURE_FOLDER = "DATA\\BATTLE\\UNITTEXTURES";
constexpr u32 PATH_SIZE = 160;

// Made once and never destroyed, like the battle runner's maps.
std::map<u32, GrannyMesh*>& UnitModels()
{
    static auto* models = new std::map<u32, GrannyMesh*>();
    return *models;
}

GrannyMesh* UnitModel(u32 templateIndex)
{
    auto found = UnitModels().find(templateIndex);
    if (found != UnitModels().end())
    {
        return found->second;
    }
    char path[PATH_SIZE];
    snprintf(path, sizeof(path), UNIT_MODEL_FILE,
             gSideData->GetSquadTemplate(templateIndex)->mAssetFileName);
    PushTexturePath(UNIT_TEXTURE_FOLDER);
    GrannyMesh* model = new GrannyMesh(path, true, true, true);
    PopTexturePath();
    UnitModels()[templateIndex] = model;
    return model;
}

// The frames of an animation of the model, by name, as the squad renderer counts them: the length
// over the step, truncated, at least one; a name the model lacks plays its first animation.
u32 CountFrames(GrannyMesh* model, const char* name)
{
    if (model->mAnimationCount == 0)
    {
        return 1;
    }
    const s32 found = model->FindAnimation(name);
    const u32 index = found >= 0 && u32(found) < model->mAnimationCount ? u32(found) : 0;
    for (u32 m = 0; m < model->mModelCount; ++m)
    {
        model->PlayAnimation(&model->mModels[m], index, true);
    }
    if (model->mDuration == 0.0f || model->mFrameTime == 0.0f)
    {
        return 1;
    }
    const float frames = model->mDuration / model->mFrameTime;
    return frames >= 1.0f ? u32(frames) : 1;
}

// The set of an addon the squad carries, or null.
const CAnimationSet* AddonSet(const CArmySquad& squad, u32 kind)
{
    const u32 addon = squad.mAddons[kind];
    if (addon == 0)
    {
        return nullptr;
    }
    const s32 set = gSideData->GetAddon(kind, addon - 1)->mAnimSet;
    return set >= 0 ? &gSideData->mAnimationSets[set] : nullptr;
}
} // namespace

void PrepareSquadAnimations(CArmySquad& squad)
{
    CAnimationSet& set = squad.mAnimationSet;
    set = gSideData->mAnimationSets[0];
    if (const CAnimationSet* weapon = AddonSet(squad, eatWeapon))
    {
        set = *weapon;
    }
    if (const CAnimationSet* shield = AddonSet(squad, eatShield))
    {
        for (u32 kind = 0; kind < eAnimMaxKinds; ++kind)
        {
            if (shield->mCounts[kind] == 0)
            {
                continue;
            }
            set.mCounts[kind] = shield->mCounts[kind];
            for (u32 v = 0; v < MAX_ANIM_VARIANTS; ++v)
            {
                set.mEntries[kind * MAX_ANIM_VARIANTS + v] =
                    shield->mEntries[kind * MAX_ANIM_VARIANTS + v];
            }
        }
    }
    GrannyMesh* model = UnitModel(squad.mTemplate);
    for (CAnimSetEntry& entry : set.mEntries)
    {
        entry.mFrameCount = entry.mName[0] != 0 ? u16(CountFrames(model, entry.mName)) : 0;
    }
}

void FreeSquadAnimationModels()
{
    for (auto& [index, model] : UnitModels())
    {
        delete model;
    }
    UnitModels().clear();
}
