// Squad appearance (addon models, animation set, animation indices and frame counts) and the
// lighting set-up of a screen.
#include "battleview/squad_appearance.h"

#include "battle/battle_map.h"
#include "battleview/battle_display.h"
#include "battleview/squad_manager.h"
#include "engine/addon_mesh.h"
#include "engine/device.h"
#include "engine/lights.h"
#include "engine/squad.h"
#include "gamedata/army.h"
#include "gamedata/side_data.h"
#include "kernel/report.h"
#include "kernel/sound.h"
#include "net/gmessage.h"
#include "scenery/lighting.h"
#include "scenery/speed_tree_forest.h"
#include "ui/ui_manager.h"

#include <cstring>

namespace
{
// The low 16 bits of an mAnimFrames entry are the frame count that BuildSquadAppearance copies
// into the set's 16-bit mFrameCount; 0x0001002A gives 42.
constexpr u32 FRAME_COUNT_MASK = 0xFFFF;
// The squads are lit by device light 1 and the squad ambient colour.
constexpr s32 SQUAD_DEVICE_LIGHT = 1;

// Keeps the music fades and the peer channel running through a long set-up.
void PumpSoundAndPeer()
{
    if (gSound != nullptr)
    {
        gSound->Update();
    }
    if (gGMessage != nullptr)
    {
        gGMessage->Update();
    }
}

// The squad's addon of a kind, or null when it has none.
const TAddonDef* AddonOf(const CArmySquad& squad, u32 kind)
{
    // Addon numbers in the army squad start at 1, with 0 for none, while the rule tables count
    // from 0: number 3 reads entry 2.
    const u32 addon = squad.mAddons[kind];
    return addon != 0 ? gSideData->GetAddon(kind, addon - 1) : nullptr;
}

// Whether the squad carries its shield: it has one and its weapon leaves a hand free.
bool CarriesShield(const CArmySquad& squad)
{
    // A squad without a weapon still carries its shield. Both the animation set and the
    // attachments ask this function, so the men's movements and the models they hold agree.
    const TAddonDef* weapon = AddonOf(squad, eatWeapon);
    return AddonOf(squad, eatShield) != nullptr && (weapon == nullptr || !weapon->mTwoHanded);
}

void TakeShieldKinds(CAnimationSet* set, const CAnimationSet& shield)
{
    for (u32 kind = 0; kind < eAnimMaxKinds; ++kind)
    {
        // A count of 0 means the shield's set has nothing for this kind, so the entries already in
        // the set stay.
        if (shield.mCounts[kind] == 0)
        {
            continue;
        }
        // The whole row of variants is copied, not just the counted ones, so no variant of the old
        // set is left among the shield's.
        for (u32 v = 0; v < MAX_ANIM_VARIANTS; ++v)
        {
            set->mEntries[kind * MAX_ANIM_VARIANTS + v] =
                shield.mEntries[kind * MAX_ANIM_VARIANTS + v];
        }
        set->mCounts[kind] = shield.mCounts[kind];
    }
}

// The render squad's attachment of one kind, and the skill it grants the army squad.
void AttachAddon(CArmySquad* squad, CVSquad* render, u32 kind, const TAddonDef& addon, u32 lod)
{
    // Levels 0 and 1 take model 0, level 2 and up model 1.
    render->mAttachments[kind] = addon.mModels[lod < FAR_ADDON_LOD ? 0 : 1];
    // The shift drops the low four bits of mDecor, so 0x35 chooses variant 3.
    render->mAttachmentTextures[kind] =
        gSideData->GetAddonTexture(kind, addon.mIndex, squad->mDecor >> ADDON_VARIANT_SHIFT);
    // A negative skill means the addon grants none. The skill goes to the army squad, not the
    // render squad, so building several levels sets the same one again.
    if (addon.mSkill >= 0)
    {
        VASSERT(static_cast<u32>(addon.mSkill) < MAX_KALDER_BONUSES);
        squad->SetBonus(static_cast<u32>(addon.mSkill));
    }
}

} // namespace

CAnimationSet ComposeAnimationSet(const CArmySquad& squad)
{
    // Starts from set 0, which stays whole when there is no weapon or the weapon's mAnimSet is
    // negative.
    CAnimationSet set = gSideData->mAnimationSets[0];
    const TAddonDef* weapon = AddonOf(squad, eatWeapon);
    if (weapon != nullptr && weapon->mAnimSet >= 0)
    {
        set = gSideData->mAnimationSets[weapon->mAnimSet];
    }
    const TAddonDef* shield = CarriesShield(squad) ? AddonOf(squad, eatShield) : nullptr;
    // Must follow the weapon's set, which replaces everything; laid down earlier, the shield's
    // kinds would be lost.
    if (shield != nullptr && shield->mAnimSet >= 0)
    {
        TakeShieldKinds(&set, gSideData->mAnimationSets[shield->mAnimSet]);
    }
    return set;
}

void BuildSquadAppearance(CArmySquad* squad, CVSquad* render, u32 lod)
{
    CAnimationSet set = ComposeAnimationSet(*squad);
    for (u32 kind = 0; kind < eatMaxKalderAddons; ++kind)
    {
        // Cleared first, so a kind the squad lacks, or a shield it cannot hold, leaves no model
        // from an earlier build. A shield left off grants no skill either.
        render->mAttachments[kind] = nullptr;
        const TAddonDef* addon = AddonOf(*squad, kind);
        if (addon != nullptr && (kind != eatShield || CarriesShield(*squad)))
        {
            AttachAddon(squad, render, kind, *addon, lod);
        }
    }
    for (u32 i = 0; i < MAX_ANIM_ENTRIES; ++i)
    {
        PumpSoundAndPeer();
        const char* name = set.mEntries[i].mName;
        // FindAnimation also returns 0 for an empty name, so the index cannot show an empty entry;
        // this 1 or 0 does. Both must be set before BindAnimations.
        render->mAnimFrames[i] = name[0] != '\0' ? 1 : 0;
        render->mAnimBaseFrame[i] = 0;
        render->mAnimIndex[i] = gSquadManager->FindAnimation(squad->mTemplate, lod, name);
    }
    PumpSoundAndPeer();
    render->BindAnimations();
    PumpSoundAndPeer();
    for (u32 i = 0; i < MAX_ANIM_ENTRIES; ++i)
    {
        // Read after BindAnimations, because until then mAnimFrames holds just the 1 or 0 written
        // above.
        set.mEntries[i].mFrameCount = static_cast<u16>(render->mAnimFrames[i] & FRAME_COUNT_MASK);
    }
    // Stored last, with the frame counts filled in. Each call replaces the set, so it carries the
    // counts of the level built last.
    squad->mAnimationSet = set;
}

namespace
{
void CopyLightVector(float* to, const float* from)
{
    memcpy(to, from, sizeof(float) * LIGHT_VECTOR_SIZE);
}
} // namespace

// The lighting set and both its light definitions must exist, as they are read without a test. The
// device, the UI manager and the display may each be missing; their part is then skipped, and the
// light globals are set all the same.
void ApplyLighting(const CLighting* lighting, CBattleDisplay* display)
{
    const TLightDefinition& world = *lighting->mWorldLight;
    const TLightDefinition& squad = *lighting->mSquadLight;
    CVDevice* device = CVDevice::GetSystemDevice();
    if (device != nullptr && device->mD3DDevice != nullptr)
    {
        IDirect3DDevice9* d3d = device->mD3DDevice;
        d3d->SetLight(0, &lighting->mWorldD3DLight);
        d3d->SetLight(1, &lighting->mSquadD3DLight);
        d3d->LightEnable(0, TRUE);
        // Light 1 is loaded but left off, so it does not light the rest of the scene;
        // gSquadLightIndex below records which light the squads use.
        d3d->LightEnable(1, FALSE);
        // The ambient colour goes both into the device object's own field and into the Direct3D
        // state, so the two agree.
        device->mAmbientColour = lighting->mWorldAmbient;
        d3d->SetRenderState(D3DRS_AMBIENT, lighting->mWorldAmbient);
    }
    CopyLightVector(gWorldLightDir, world.mDirection);
    CopyLightVector(gWorldLightColour, world.mColour);
    CopyLightVector(gSquadLightDirection, squad.mDirection);
    gSquadAmbient = lighting->mSquadAmbient;
    CopyLightVector(gSquadLightColour, squad.mColour);
    CopyLightVector(gSquadAmbientColour, squad.mAmbient);
    CopyLightVector(gSquadFillLightColour, lighting->mFillColour);
    gSquadLightIndex = SQUAD_DEVICE_LIGHT;
    if (gUIManager != nullptr)
    {
        gUIManager->mBloomSharpness = lighting->mBloomSharpness;
        gUIManager->mBloomBlur = lighting->mBloomBlur;
    }
    if (display != nullptr)
    {
        display->SetShadowColour(lighting->mShadowColour);
    }
    // These globals repeat the world light for other readers than the gWorldLight pair above; a
    // change to one group must be made in the other too.
    CopyLightVector(gLightDirection, world.mDirection);
    CopyLightVector(gLightColour, world.mColour);
    CopyLightVector(gAmbientColour, world.mAmbient);
    CopyLightVector(gFillLightColour, lighting->mFillColour);
}

void CBattleDisplay::ApplyLighting()
{
    // Does nothing until the battle map has a lighting set. The call below needs its leading
    // colons, since this method's name hides the free function.
    if (mBattleMap != nullptr && mBattleMap->mLighting != nullptr)
    {
        ::ApplyLighting(mBattleMap->mLighting, this);
    }
}
