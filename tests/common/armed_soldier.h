// The bundled soldier as a squad prototype with a sword and a shield, and squads of him waiting
// and walking: what the squad drawing tests and the squad benchmark draw. Load and free it in the
// data folder, with a device and the texture cache up.
#pragma once

#include "engine/addon_mesh.h"
#include "engine/granny_mesh.h"
#include "engine/squad.h"
#include "engine/texture_cache.h"

#include <string>

namespace test
{
struct TArmedSoldier
{
    static constexpr u32 WAIT = 0; // the soldier's animations
    static constexpr u32 WALK = 1;

    CVSquad* mPrototype = nullptr;
    TAddonMesh mSword = {};
    TAddonMesh mShield = {};
    CVTexture* mSwordTexture = nullptr;
    CVTexture* mShieldTexture = nullptr;

    // The nearest level of detail (0) is drawn with the effect's full technique, the farther ones
    // (1 to 3) with its "Low" technique, as the squad templates' default graphics flags have them.
    void Load(u32 level = 0)
    {
        PushTexturePath("DATA\\BATTLE\\UNITTEXTURES");
        mPrototype = new CVSquad;
        mPrototype->Init(1);
        const std::string file = "data\\battle\\units\\SOLDIER_" + std::to_string(level) + ".gr2";
        mPrototype->LoadSkinnedMesh(file.c_str());
        mPrototype->Prepare();
        mPrototype->BakeAttachmentFrames();
        mPrototype->mGrannyData->mMesh->InitAnimationSlots();
        mPrototype->mShaderLevel = level == 0 ? SQUAD_SHADER_FULL : SQUAD_SHADER_LOW;
        PopTexturePath();
        // The near weapon and shield at levels 0 and 1, the far ones beyond, as squads carry them.
        PushTexturePath("DATA\\BATTLE\\ADDONS");
        const char* form = level < 2 ? "_0.gr2" : "_1.gr2";
        LoadAddonMesh(&mSword, (std::string("DATA\\BATTLE\\ADDONS\\SWORD") + form).c_str(), false);
        LoadAddonMesh(&mShield, (std::string("DATA\\BATTLE\\ADDONS\\SHIELD") + form).c_str(),
                      false);
        mSwordTexture = GetTexture("SWORD_0.tga", 0, -1, false);
        mShieldTexture = GetTexture("SHIELD_0.tga", 0, -1, false);
        PopTexturePath();
    }

    void Free()
    {
        if (mPrototype == nullptr)
        {
            return;
        }
        mPrototype->Free();
        delete mPrototype;
        mPrototype = nullptr;
        FreeAddonMesh(&mSword);
        FreeAddonMesh(&mShield);
    }

    // A squad of clones, the index-th of its kind, with both animations bound.
    CVSquad* MakeSquad(u32 men, u32 index) const
    {
        CVSquad* squad = new CVSquad;
        squad->Init(men);
        mPrototype->Clone(squad);
        squad->mSeed = 0x1234567u * (index + 1);
        squad->mAnimFrames[0] = 1;
        squad->mAnimIndex[0] = WAIT;
        squad->mAnimFrames[1] = 1;
        squad->mAnimIndex[1] = WALK;
        squad->BindAnimations();
        return squad;
    }

    // Gives a squad the sword and shield, or takes them away.
    void Arm(CVSquad* squad, bool armed)
    {
        squad->mAttachments[SQUAD_WEAPON_SLOT] = armed ? &mSword : nullptr;
        squad->mAttachments[SQUAD_SHIELD_SLOT] = armed ? &mShield : nullptr;
        squad->mAttachmentTextures[SQUAD_WEAPON_SLOT] = mSwordTexture;
        squad->mAttachmentTextures[SQUAD_SHIELD_SLOT] = mShieldTexture;
    }
};
} // namespace test
