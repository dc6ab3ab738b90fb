// The squad manager: the template render squads of every squad type, their texture variants,
// and the binding of a caller's render squad to them.
#include "battleview/squad_manager.h"

#include "engine/device.h"
#include "engine/granny_mesh.h"
#include "engine/image_files.h"
#include "engine/lights.h"
#include "engine/squad_effect.h"
#include "engine/texture_cache.h"
#include "engine/texture_list.h"
#include "gamedata/side_data.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "kernel/tweak.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/crt.h"
#include "platform/win32/time.h"
#include "scenery/blood_render.h"
#include "scenery/speed_tree_forest.h"
#include "ui/ui_manager.h"

#include <cstdio>
#include <cstring>

// BuildSquadAppearance looks up animations through this pointer without testing it, so a manager
// must exist before an appearance is built.
CSquadManager* gSquadManager = nullptr;

namespace
{
// Room for the unit mesh's path and for a texture name with its suffixes.
constexpr size_t UNIT_PATH_SIZE = 128;
// The 16 spare characters hold the endings of the two formats below, such as "_N.TGA" or
// "_12.TGA", and the terminator.
constexpr size_t TEXTURE_NAME_SIZE = SQUAD_VOXTAR_MAX_TEXTURE_NAME + 16;
constexpr size_t TEXTURE_ENDING_LENGTH = 4;
constexpr const char* NORMAL_MAP_FORMAT = "%s_N.TGA";
constexpr const char* TEXTURE_VARIANT_FORMAT = "%s_%d.TGA";

CSquadTemplate* TemplateOf(u32 index)
{
    VASSERT(gSideData != nullptr);
    return gSideData->GetSquadTemplate(index);
}

// The normal map beside a unit texture base name, through the cache at its default level.
void LoadNormalMap(const char* base, CVTexture** into)
{
    char name[TEXTURE_NAME_SIZE];
    _snprintf(name, sizeof(name), NORMAL_MAP_FORMAT, base);
    CVTexture* texture = GetTexture(name, 0, -1, false);
    // FindTextureVariants passes null: it wants the texture loaded ahead and has no render squad
    // to give it to.
    if (into != nullptr)
    {
        *into = texture;
    }
}
} // namespace

bool BloodWantedThisFrame()
{
    // The frame counts only if the UI manager has ticked for it; BloodCallback asks this before it
    // adds anything.
    return gShowBlood != 0 && gUIManager != nullptr && gUIManager->mTicked != 0;
}

CSquadManager::CSquadManager()
    : mCachedSquad(0), mTextureListBuilt(0), mTextureList(nullptr), mLoadStartTime(0)
{
    // A null entry in mSquads means that level is not loaded. SetupSquadRender and the destructor
    // both depend on this.
    memset(mSquads, 0, sizeof(mSquads));
    memset(mTextureBaseNames, 0, sizeof(mTextureBaseNames));
    memset(mTextureCounts, 0, sizeof(mTextureCounts));
    gSquadMipBias = SQUAD_MIP_LOD_BIAS;
    if (!gNoShaders)
    {
        // For a movie's depth pass the depth effect replaces the normal one, and its depth value
        // comes from the tweaks once, here.
        const bool depth = gTweaks[eTweakMovieDepthRender] != 0;
        LoadSquadEffect(depth ? SQUAD_DEPTH_EFFECT_FILE : SQUAD_EFFECT_FILE);
        if (gSquadEffect != nullptr && depth)
        {
            gUseDepthShaders = 1;
            D3DXHANDLE value = gSquadEffect->GetParameterByName(nullptr, "gDepthValue");
            gSquadEffect->SetFloat(value, static_cast<float>(gTweaks[eTweakMovieDepthValue]));
        }
    }
    // A cube held from before is released and the pointer cleared before the new load, so the
    // global does not keep a released texture.
    if (gStaticEnvMap != nullptr)
    {
        gStaticEnvMap->Release();
        gStaticEnvMap = nullptr;
    }
    LoadCubeTexture(STATIC_ENVIRONMENT_CUBE, &gStaticEnvMap);
    gEnvMap = gStaticEnvMap;
    // There is one blood renderer at a time; deleting a null pointer does nothing, so the first
    // manager needs no test.
    delete gBloodRender;
    gBloodRender = new CBloodRender(CVDevice::GetSystemDevice());
}

CSquadManager::~CSquadManager()
{
    if (gSquadEffect != nullptr)
    {
        LoadSquadEffect(nullptr);
    }
    delete mTextureList;
    mTextureList = nullptr;
    delete gBloodRender;
    gBloodRender = nullptr;
    if (gStaticEnvMap != nullptr)
    {
        // gEnvMap may by now point at another cube. It is cleared only when it is the static one
        // about to be released.
        if (gEnvMap == gStaticEnvMap)
        {
            gEnvMap = nullptr;
        }
        gStaticEnvMap->Release();
        gStaticEnvMap = nullptr;
    }
    // The finer levels play level 0's animations and read its baked frames: level 0 goes last.
    const u32 templates = gSideData != nullptr ? gSideData->GetNumSquadTemplates() : 0;
    // The template count comes from the side data, so that must outlive the manager; without it
    // the count is 0 and the loop frees nothing.
    for (u32 t = 0; t < templates; ++t)
    {
        // Tests before it decrements, so the unsigned level runs from the highest down to 0
        // without wrapping.
        for (u32 lod = MAX_SQUAD_LOD_LEVELS; lod-- > 0;)
        {
            CVSquad*& squad = mSquads[t][lod];
            if (squad != nullptr)
            {
                squad->Free();
                delete squad;
                squad = nullptr;
            }
        }
    }
}

// Loads one template per call so the caller can do other work between calls. With three templates
// it returns false three times and true on the fourth call.
bool CSquadManager::LoadNextTemplate()
{
    const u32 templates = gSideData->GetNumSquadTemplates();
    if (mCachedSquad >= templates)
    {
        DebugPrint("Time to Load: %d", static_cast<int>(GetTickCount() - mLoadStartTime));
        return true;
    }
    if (!mTextureListBuilt)
    {
        mLoadStartTime = GetTickCount();
        mTextureList = new CTextureList(UNIT_TEXTURE_PATTERN);
        mTextureListBuilt = 1;
    }
    // A quick start passes over the load but still counts the template as done; SetupSquadRender
    // then loads it when it is first needed.
    if (gTweaks[eTweakQuickStart] == 0)
    {
        LoadTemplate(mCachedSquad);
    }
    ++mCachedSquad;
    return false;
}

// Returns false when the level has no mesh file. That is normal for the levels above 0, whose slot
// stays null, but fatal for level 0, which the others borrow from.
bool CSquadManager::LoadLevel(u32 index, u32 lod)
{
    const CSquadTemplate* squadTemplate = TemplateOf(index);
    char fileName[UNIT_PATH_SIZE];
    _snprintf(fileName, sizeof(fileName), UNIT_MESH_FORMAT, squadTemplate->mAssetFileName,
              static_cast<int>(lod));
    // Opened just to see whether the file exists; the mesh loader gets the name and not this
    // handle.
    FILE* file = fopen(fileName, "rb");
    if (file == nullptr)
    {
        if (lod == 0)
        {
            FatalError("Missing GR2 file %s", fileName);
        }
        return false;
    }
    fclose(file);

    CVSquad* squad = new CVSquad;
    mSquads[index][lod] = squad;
    squad->Init(1);
    squad->LoadSkinnedMesh(fileName);
    squad->mVariantFlags = squadTemplate->mTextureMode;
    GrannyMesh* mesh = squad->mGrannyData->mMesh;
    const CVSquad* finest = mSquads[index][0];
    // The other levels point at level 0's animations instead of holding their own, so level 0 must
    // be loaded first and freed last. The pointers are set before Prepare runs.
    if (lod > 0)
    {
        const GrannyMesh* finestMesh = finest->mGrannyData->mMesh;
        mesh->mAnimationCount = finestMesh->mAnimationCount;
        mesh->mAnimations = finestMesh->mAnimations;
    }
    squad->Prepare();
    if (lod == 0)
    {
        // Level 0 bakes the attachment tables; the other levels copy its table pointers or values
        // as they stand and bake nothing.
        squad->BakeAttachmentFrames();
    }
    else
    {
        memcpy(squad->mAttachmentTables, finest->mAttachmentTables,
               sizeof(squad->mAttachmentTables));
        // Marks the tables as not owned, since they belong to level 0.
        squad->mGrannyData->mOwnsTables = 0;
    }
    mesh->InitAnimationSlots();
    // Bit n of mGfxFlags gives level n the full shader: a value of 5 gives it to levels 0 and 2
    // and the low one to level 1.
    const bool full = (static_cast<u32>(squadTemplate->mGfxFlags) >> lod) & 1;
    squad->mShaderLevel = full ? SQUAD_SHADER_FULL : SQUAD_SHADER_LOW;
    if (mesh->mAnimationCount == 1)
    {
        FatalError("Trying to load a unit GR2 with only one animation.\n%s", fileName);
    }
    return true;
}

void CSquadManager::FindTextureVariants(u32 index)
{
    const CVSquad* squad = mSquads[index][0];
    VASSERT(strlen(squad->mTextureName) < SQUAD_VOXTAR_MAX_TEXTURE_NAME &&
            "strlen(mSquads[index][0]->mTextureName)<SQUAD_VOXTAR_MAX_TEXTURE_NAME");
    char* base = mTextureBaseNames[index];
    const size_t length = strlen(squad->mTextureName);
    // Drops the four-character ending, so "KNIGHT.TGA" becomes "KNIGHT". A name of four characters
    // or fewer gives an empty base.
    const size_t kept = length > TEXTURE_ENDING_LENGTH ? length - TEXTURE_ENDING_LENGTH : 0;
    memcpy(base, squad->mTextureName, kept);
    base[kept] = '\0';
    if (squad->mNormalMapped)
    {
        LoadNormalMap(base, nullptr);
    }
    if (mTextureList == nullptr)
    {
        // A template loaded before the start-up loading listed the folder.
        mTextureList = new CTextureList(UNIT_TEXTURE_PATTERN);
        mTextureListBuilt = 1;
    }
    u32 count = 0;
    // Variants are numbered from 0 and the count stops at the first gap: with _0, _1 and _3
    // present it is 2, and _3 is not used. Each one found is loaded now, its pointer dropped, so
    // that later requests find it in the cache.
    while (mTextureList->Exists(base, static_cast<int>(count)))
    {
        char name[TEXTURE_NAME_SIZE];
        _snprintf(name, sizeof(name), TEXTURE_VARIANT_FORMAT, base, static_cast<int>(count));
        GetTexture(name, 0, -1, false);
        ++count;
    }
    mTextureCounts[index] = count;
}

// The default texture level and the texture path are global, so both are set around the load and
// put back after it. Levels go up from 0 because LoadLevel takes the animations and tables of
// level 0.
void CSquadManager::LoadTemplate(u32 index)
{
    VASSERT(index < gSideData->GetNumSquadTemplates());
    gDefaultTextureLevel = UNIT_TEXTURE_LEVEL;
    PushTexturePath(UNIT_TEXTURE_FOLDER);
    for (u32 lod = 0; lod < MAX_SQUAD_LOD_LEVELS; ++lod)
    {
        // Variants are sought once per template, from the texture name of level 0; the levels
        // share the result.
        if (LoadLevel(index, lod) && lod == 0)
        {
            FindTextureVariants(index);
        }
    }
    PopTexturePath();
    gDefaultTextureLevel = DEFAULT_TEXTURE_LEVEL_NORMAL;
}

// Makes the caller's squad a clone of the template's level, then gives it its own texture variant.
// Returns false, leaving the squad untouched, when that level has no mesh.
bool CSquadManager::SetupSquadRender(u32 templateIndex, CVSquad* squad, u32 lod, u32 variant)
{
    VASSERT(templateIndex < gSideData->GetNumSquadTemplates());
    VASSERT(lod < MAX_SQUAD_LOD_LEVELS && "lod < MAX_SQUAD_LOD_LEVELS");
    // Level 0 stands for the whole template: it is the one level that must exist, so a null here
    // means nothing has been loaded yet.
    if (mSquads[templateIndex][0] == nullptr)
    {
        LoadTemplate(templateIndex);
    }
    PushTexturePath(UNIT_TEXTURE_FOLDER);
    const CVSquad* prototype = mSquads[templateIndex][lod];
    if (prototype == nullptr)
    {
        // The path pushed above must come off on this exit too, or later texture lookups would
        // still search the unit folder.
        PopTexturePath();
        return false;
    }
    // The clone comes first; the texture, normal map and callbacks set below would otherwise be
    // overwritten by the template's.
    prototype->Clone(squad);
    const char* base = mTextureBaseNames[templateIndex];
    squad->mTexture = mTextureList != nullptr
                          ? mTextureList->LoadTexture(base, variant & UNIT_TEXTURE_VARIANT_MASK,
                                                      mTextureCounts[templateIndex])
                          : nullptr;
    if (squad->mNormalMapped)
    {
        LoadNormalMap(base, &squad->mNormalMap);
    }
    // Each effect slot gets the same callback, so blood is added whichever slot fires.
    for (TSquadFxCallback& callback : squad->mFxCallback)
    {
        callback = BloodCallback;
    }
    PopTexturePath();
    return true;
}

// Returns 0 for an empty name, an unloaded level or an animation not found, and 0 is also a real
// index; a caller that must tell them apart has to test the name itself.
u32 CSquadManager::FindAnimation(u32 templateIndex, u32 lod, const char* name)
{
    VASSERT(templateIndex < gSideData->GetNumSquadTemplates());
    VASSERT(lod < MAX_SQUAD_LOD_LEVELS && "lod < MAX_SQUAD_LOD_LEVELS");
    const CVSquad* squad = mSquads[templateIndex][lod];
    if (name == nullptr || name[0] == '\0' || squad == nullptr)
    {
        return 0;
    }
    const s32 found = squad->mGrannyData->mMesh->FindAnimation(name);
    return found >= 0 ? static_cast<u32>(found) : 0;
}

u32 CSquadManager::GetTextureCount(u32 index)
{
    // The index must be one LoadNextTemplate has passed. After a quick start the count stays 0
    // until the template is loaded on demand.
    VASSERT(index < mCachedSquad && "index<mCachedSquad");
    return mTextureCounts[index];
}

void CSquadManager::BloodCallback(const float points[SQUAD_FX_POINTS][3], CVSquad* squad, u32 man)
{
    // Tested per call, so blood switched on or off takes effect at once on squads already set up.
    if (!BloodWantedThisFrame())
    {
        return;
    }
    if (gBloodRender != nullptr)
    {
        gBloodRender->AddBlood(points, squad, man);
    }
}
