// Reading the weapons ("DATA\WEAPONS.TXT") and the shields ("DATA\SHIELDS.TXT"): every chunk of
// the kind's file, in order, is its next addon. Both files were opened by the constructor; each
// is freed once its kind has been read.
#include "engine/texture_cache.h"
#include "engine/texture_list.h"
#include "gamedata/addon_models.h"
#include "gamedata/rule_files.h"
#include "gamedata/side_data.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"
#include "kernel/string_store.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/win32/crt.h"

namespace
{
// The ending "_ICON.tga" and the like that the reader adds to a file name.
constexpr u32 ADDON_PATH_SIZE = 64;
// A texture name keeps its name without the four characters of its ending (".TGA").
constexpr u32 TEXTURE_ENDING_LENGTH = 4;
const char* const gAddonFiles[eatMaxKalderAddons] = {WEAPONS_FILE, SHIELDS_FILE};

// The models of an addon whose read stopped on the way (for the readers' fuzzing, where a stop
// ends only the input): the addon is not counted, so the side data would not free them.
struct TUnreadAddonRelease
{
    void operator()(TAddonDef* addon) const { FreeAddonModels(*addon); }
};

void ResetAddon(TAddonDef& addon)
{
    memset(&addon, 0, sizeof(addon));
    addon.mAnimSet = -1;
    addon.mSkill = -1;
    addon.mAddonType = -1;
    addon.mFireFx = -1;
    addon.mImpactFx = -1;
}

// The texture cache entry's name of the addon's colour texture, checked and stored.
void ReadTextureName(TAddonDef& addon)
{
    CVTexture* colour = AddonColourTexture(addon);
    const TTexCacheEntry* entry = nullptr;
    for (u32 i = 0; colour != nullptr && i < gVoxtarTexCache->NumElements(); ++i)
    {
        if ((*gVoxtarTexCache)[i].texture == colour)
        {
            entry = &(*gVoxtarTexCache)[i];
            break;
        }
    }
    if (entry == nullptr)
    {
        FatalError("Failed to find a texture in the addon %s.  All addons must have a texture.",
                   addon.mName);
    }
    size_t length = strlen(entry->name);
    if (length >= ADDON_NAME_SIZE)
    {
        FatalError("Addon %s Texture name %s is too long, must be less than %d characters",
                   addon.mName, entry->name, static_cast<int>(ADDON_NAME_SIZE));
    }
    size_t kept = length > TEXTURE_ENDING_LENGTH ? length - TEXTURE_ENDING_LENGTH : 0;
    memcpy(addon.mTextureName, entry->name, kept);
    addon.mTextureName[kept] = 0;
}
} // namespace

void CSideData::LoadAddons(u32 type)
{
    VASSERT(type < eatMaxKalderAddons);
    VASSERT(mAddonFiles[type] != nullptr && "The addon file is opened before its reader runs");
    std::unique_ptr<CParserFile> file(mAddonFiles[type]);
    mAddonFiles[type] = nullptr;
    CTextureFolderScope folder(ADDON_FOLDER);
    mAddonCount[type] = 0;
    for (int c = 0; c < file->GetChunkCount(); ++c)
    {
        VASSERT(mAddonCount[type] < MAX_KALDER_ADDONS);
        TAddonDef& addon = mAddons[type * MAX_KALDER_ADDONS + mAddonCount[type]];
        ResetAddon(addon);
        std::unique_ptr<TAddonDef, TUnreadAddonRelease> unread(&addon);
        ReadAddon(type, *file, file->GetChunk(c), addon);
        unread.release();
        ++mAddonCount[type];
    }
}

void CSideData::ReadAddon(u32 type, CParserFile& file, CParserChunk* chunk, TAddonDef& addon)
{
    const char* name = chunk->Name();
    // clang-format off
    VASSERT(strlen(chunk->Name()) <= ADDON_NAME_CHARS);
    // clang-format on
    strcpy(addon.mName, name);
    ReadAddonFile(type, file, chunk, addon);
    file.GetBool(chunk, "BLOOD", &addon.mBlood);
    file.GetBool(chunk, "DUPLICATE", &addon.mDuplicate);
    LoadAddonModels(addon);
    file.GetInt(chunk, "FIREFX", &addon.mFireFx);
    file.GetInt(chunk, "IMPACTFX", &addon.mImpactFx);
    ReadAddonType(type, file, chunk, addon);
    addon.mIndex = mAddonCount[type];
    file.GetBool(chunk, "VARIANT", &addon.mVariant);
    SetAddonModelVariants(addon);
    file.GetUnsigned(chunk, "MASK", &addon.mMask);
    char tag[ADDON_PATH_SIZE];
    snprintf(tag, sizeof(tag), "IDS_ADDON_%s", name);
    ParserStrUpper(tag);
    VASSERT(gStringStore != nullptr && "The string store is made before the rule tables");
    addon.mDisplayName = gStringStore->GetString(tag);
    file.GetInt(chunk, "COST", &addon.mCost);
    ReadAddonLinks(type, file, chunk, addon);
    file.GetBool(chunk, "TWOHANDED", &addon.mTwoHanded);
    s32 sound = 0;
    while (file.GetInt(chunk, "SFX", &sound))
    {
        if (addon.mSoundCount >= MAX_ADDON_SOUNDS)
        {
            FatalError("Too many SFX in %s", name);
        }
        addon.mSoundIds[addon.mSoundCount++] = static_cast<u8>(sound);
    }
    ReadTextureName(addon);
    while (mAddonFolderList != nullptr &&
           mAddonFolderList->Exists(addon.mTextureName, addon.mTextureVariants))
    {
        ++addon.mTextureVariants;
    }
}

// FILE, required: the base name of the models and the icon.
void CSideData::ReadAddonFile(u32 type, CParserFile& file, CParserChunk* chunk, TAddonDef& addon)
{
    const char* value = nullptr;
    if (!file.GetString(chunk, "FILE", &value))
    {
        FatalError("Missing FILE in addon %s", addon.mName);
    }
    if (strlen(value) >= ADDON_NAME_SIZE)
    {
        FatalError("Too many chars in addon %s FILE", addon.mName);
    }
    RequirePlainFileName(value, gAddonFiles[type], ChunkValueLine(chunk, value));
    strcpy(addon.mFile, value);
    char icon[ADDON_PATH_SIZE];
    snprintf(icon, sizeof(icon), "%s_ICON.tga", addon.mFile);
    addon.mIcon = GetTexture(icon, 0, -1, false);
}

// TYPE, required: the last addon type of this kind of that name.
void CSideData::ReadAddonType(u32 type, CParserFile& file, CParserChunk* chunk, TAddonDef& addon)
{
    const char* value = nullptr;
    if (!file.GetString(chunk, "TYPE", &value))
    {
        FatalError("Addon %s is without a type", addon.mName);
    }
    for (u32 n = 0; n < mAddonTypeCounts[type]; ++n)
    {
        if (_stricmp(mAddonTypeNames[type][n], value) == 0)
        {
            addon.mAddonType = static_cast<s32>(n);
        }
    }
    if (addon.mAddonType < 0)
    {
        FatalError("Failed to find addon type %s in %s", value, addon.mName);
    }
}

// SKILL and ANIM: names resolved against the skills and animation sets read before.
void CSideData::ReadAddonLinks(u32 type, CParserFile& file, CParserChunk* chunk, TAddonDef& addon)
{
    const char* value = nullptr;
    if (file.GetString(chunk, "SKILL", &value))
    {
        addon.mSkill = FindBonus(value);
        if (addon.mSkill < 0)
        {
            FatalError("Failed to find the skill [%s] for addon %s", value, addon.mName);
        }
    }
    if (file.GetString(chunk, "ANIM", &value))
    {
        for (u32 set = 0; set < mNumAnimationSets; ++set)
        {
            if (_stricmp(mAnimationSets[set].mName, value) == 0)
            {
                addon.mAnimSet = static_cast<s32>(set);
            }
        }
        if (addon.mAnimSet < 0)
        {
            FatalError("Failed to find the anim set %s in addon %s", value, addon.mName);
        }
    }
    if (type == eatWeapon && addon.mAnimSet < 0)
    {
        FatalError("Missing anim set in addon %s.  Main weapons MUST have an anim set",
                   addon.mName);
    }
}

CVTexture* CSideData::GetAddonTexture(u32 type, u32 index, u32 variant)
{
    // clang-format off
    VASSERT(type < eatMaxKalderAddons);
    VASSERT(index < mAddonCount[type]);
    // clang-format on
    const TAddonDef& addon = mAddons[type * MAX_KALDER_ADDONS + index];
    CTextureFolderScope folder(ADDON_FOLDER);
    return mAddonFolderList->LoadTexture(addon.mTextureName, variant, addon.mTextureVariants);
}
