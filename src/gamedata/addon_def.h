// Addons: the equipment of squads, weapons (kind 0) from "DATA\WEAPONS.TXT" and shields (kind 1)
// from "DATA\SHIELDS.TXT", one chunk each. An addon has two attachment models (the first for the
// near levels of detail, the second for the far ones), an icon, a colour texture with numbered
// variants in the addon folder, a type among its kind's addon types, a cost, and optionally a
// skill, an animation set, effects and sounds.
#pragma once

#include "kernel/types.h"

class CVTexture;
struct TAddonMesh;

enum eAddonType
{
    eatWeapon,
    eatShield,
    eatMaxKalderAddons
};

// Addons per kind: 255, not 256.
constexpr u32 MAX_KALDER_ADDONS = 255;
// Addon type names per kind.
constexpr u32 MAX_ADDON_TYPES = 64;
constexpr u32 ADDON_NAME_CHARS = 31;
constexpr u32 ADDON_NAME_SIZE = ADDON_NAME_CHARS + 1;
constexpr u32 ADDON_TYPE_NAME_SIZE = 32;
constexpr u32 MAX_ADDON_SOUNDS = 7;
constexpr u32 ADDON_MODELS = 2;

struct TAddonDef
{
    char mName[ADDON_NAME_SIZE];        // the chunk name
    char mFile[ADDON_NAME_SIZE];        // FILE: base name of the models and the icon
    const char16_t* mDisplayName;       // the text of "IDS_ADDON_<NAME>"
    TAddonMesh* mModels[ADDON_MODELS];  // owned
    CVTexture* mIcon;                   // "<FILE>_ICON.tga"
    char mTextureName[ADDON_NAME_SIZE]; // the first model's colour texture, without its ending
    u32 mIndex;                         // within its kind
    s32 mAnimSet;                       // ANIM, -1 none
    s32 mSkill;                         // SKILL, -1 none
    s32 mCost;                          // COST
    s32 mAddonType;                     // TYPE: index among the kind's addon type names
    u32 mMask;                          // MASK
    s32 mFireFx;                        // FIREFX, -1 none
    s32 mImpactFx;                      // IMPACTFX, -1 none
    u8 mSoundIds[MAX_ADDON_SOUNDS];     // SFX lines in order
    u8 mSoundCount;
    bool mVariant;       // VARIANT
    u8 mTextureVariants; // numbered textures "<texture>_<n>" in the addon folder
    bool mBlood;         // BLOOD
    bool mTwoHanded;     // TWOHANDED
    bool mDuplicate;     // DUPLICATE
};
