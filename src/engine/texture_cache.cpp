// The texture cache, its folder stack and the engine's start-up and shut-down around them.
#include "engine/texture_cache.h"

#include "engine/device.h"
#include "engine/granny_init.h"
#include "engine/image_files.h"
#include "engine/texture.h"
#include "engine/tga.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "platform/win32/crt.h"

#include <cstdio>
#include <cstring>

// Hands out textures by file name, loading each one once. GetTexture joins the name to the current
// folder, turns the result into a key and scans the entries for it; on a miss it loads the file
// and adds an entry, which ReleaseTexture or PurgeTextures later frees. The folder stack only
// saves and restores gTexturePath, which shapes both the path and the key. InitVoxtar must come
// before any of these calls, as they use the two arrays it creates.
KernelArray<TTexCacheEntry>* gVoxtarTexCache = nullptr;
KernelArray<TTexturePathEntry>* gVoxtarTexCachePathStack = nullptr;
char gTexturePath[TEXTURE_PATH_SIZE] = "";
s32 gDefaultTextureLevel = 0;

namespace
{
constexpr u32 EXTENSION_LENGTH = 3;

// Copies the last size - 1 characters of text (all of it when shorter) into out.
void CopyTail(const char* text, char* out, size_t size)
{
    size_t length = strlen(text);
    // With size 256, a text of 300 characters is copied from position 45: 255 characters and the
    // terminator. The end is kept because it holds the file name.
    const char* start = length >= size ? text + length - (size - 1) : text;
    memcpy(out, start, strlen(start) + 1);
}

// The name with its last three characters replaced (a shorter name is kept).
void ReplaceExtension(char* name, const char* extension)
{
    size_t length = strlen(name);
    if (length >= EXTENSION_LENGTH)
    {
        // Three characters replace three, so the length and the terminator stay as they were.
        memcpy(name + length - EXTENSION_LENGTH, extension, EXTENSION_LENGTH);
    }
}

// Frees a cached texture: pixels, reset-list entry, Direct3D texture, record.
void FreeCachedTexture(CVTexture* texture)
{
    texture->Free();
    delete texture;
}

// Loads the texture of a miss: the DDS form first, then the TGA file or its placeholder.
CVTexture* LoadTexture(const char* fullName, bool noUpload)
{
    char ddsName[TEXTURE_PATH_SIZE];
    _snprintf(ddsName, sizeof(ddsName), "%s", fullName);
    ReplaceExtension(ddsName, "DDS");
    // The braces zero the record, so a width still 0 after the call means the DDS load failed, and
    // null pointers make it fit for Free.
    CVTexture* texture = new CVTexture{};
    LoadD3DXTexture(texture, ddsName);
    if (texture->mWidth != 0)
    {
        return texture;
    }
    FreeCachedTexture(texture);
    // The TGA reader starts from a zeroed record, with nothing left over from the DDS attempt.
    texture = new CVTexture{};
    LoadTGA(texture, fullName);
    CVDevice* device = CVDevice::GetSystemDevice();
    // A texture that came from a DDS has already returned, so noUpload has no effect on it.
    if (!noUpload && device != nullptr)
    {
        device->CreateTexture(texture, true);
    }
    return texture;
}

s32 FindEntry(const char* key)
{
    for (u32 i = 0; i < gVoxtarTexCache->NumElements(); ++i)
    {
        if (_stricmp((*gVoxtarTexCache)[i].key, key) == 0)
        {
            return static_cast<s32>(i);
        }
    }
    return -1;
}
} // namespace

void InitVoxtar()
{
    InitGranny();
    gVoxtarTexCache = new KernelArray<TTexCacheEntry>(0, TEX_CACHE_STEP);
    gVoxtarTexCachePathStack = new KernelArray<TTexturePathEntry>(0, TEX_CACHE_STEP);
}

void ShutdownVoxtar()
{
    VASSERT(gVoxtarTexCachePathStack->NumElements() == 0);
    delete gVoxtarTexCachePathStack;
    gVoxtarTexCachePathStack = nullptr;
    // Entries hold plain pointers, so deleting the array frees no texture; PurgeTextures has to
    // run first.
    delete gVoxtarTexCache;
    gVoxtarTexCache = nullptr;
    GrannyFlushAllUnusedAnimationBindings();
}

void BuildTexturePath(const char* name, char* out)
{
    // Without a folder the separator is left out too, as a leading backslash would make the path
    // start at the drive's root.
    if (gTexturePath[0] == '\0')
    {
        _snprintf(out, TEXTURE_PATH_SIZE, "%s", name);
    }
    else
    {
        _snprintf(out, TEXTURE_PATH_SIZE, "%s\\%s", gTexturePath, name);
    }
}

void MakeTextureCacheKey(const char* fullName, char key[TEX_CACHE_NAME_SIZE])
{
    // Cutting comes first, so the ending being replaced is the file's own: "units\a.dds" becomes
    // "units\a.TGA".
    CopyTail(fullName, key, TEX_CACHE_NAME_SIZE);
    ReplaceExtension(key, "TGA");
}

CVTexture* GetTexture(const char* name, int, int level, bool noUpload)
{
    VASSERT(gVoxtarTexCache);
    char fullName[TEXTURE_PATH_SIZE];
    BuildTexturePath(name, fullName);
    char key[TEX_CACHE_NAME_SIZE];
    MakeTextureCacheKey(fullName, key);
    s32 found = FindEntry(key);
    if (found >= 0)
    {
        // A hit ignores level and noUpload; the texture stays as its first request made it.
        return (*gVoxtarTexCache)[static_cast<u32>(found)].texture;
    }
    TTexCacheEntry entry;
    CopyTail(name, entry.name, sizeof(entry.name));
    memcpy(entry.key, key, sizeof(entry.key));
    entry.texture = LoadTexture(fullName, noUpload);
    // The default is read at load time, so changing it later leaves existing entries at their
    // level.
    entry.level = level < 0 ? gDefaultTextureLevel : level;
    // The entry goes in before the pump runs, so a request for the same file from inside the pump
    // would find it. The code below uses the local copy and does not depend on positions in the
    // array.
    gVoxtarTexCache->Add(entry);
    if (gLoadingPump != nullptr)
    {
        gLoadingPump();
    }
    if (entry.texture->mWidth != entry.texture->mHeight)
    {
        FatalError("Texture %s is a non-square texture.", fullName);
    }
    return entry.texture;
}

const TTexCacheEntry* FindTextureCacheEntry(const CVTexture* texture)
{
    VASSERT(gVoxtarTexCache);
    for (u32 i = 0; i < gVoxtarTexCache->NumElements(); ++i)
    {
        if ((*gVoxtarTexCache)[i].texture == texture)
        {
            // Points into the array, so read it before an entry is added or removed.
            return &(*gVoxtarTexCache)[i];
        }
    }
    return nullptr;
}

void ReleaseTexture(CVTexture* texture)
{
    for (u32 i = 0; i < gVoxtarTexCache->NumElements(); ++i)
    {
        if ((*gVoxtarTexCache)[i].texture == texture)
        {
            // Users are not counted: everyone who asked for this file shares the record, and their
            // pointers die here.
            FreeCachedTexture(texture);
            gVoxtarTexCache->RemoveAt(i);
            return;
        }
    }
}

void PurgeTextures(int level)
{
    for (u32 i = 0; i < gVoxtarTexCache->NumElements();)
    {
        TTexCacheEntry& entry = (*gVoxtarTexCache)[i];
        // Level 1 frees levels 0 and 1. The value -1 needs its own test, because as a limit it
        // would match no entry of level 0 or above.
        if (level == PURGE_ALL_TEXTURES || entry.level <= level)
        {
            FreeCachedTexture(entry.texture);
            // The next entry moves into this slot, so the index advances only when an entry is
            // kept.
            gVoxtarTexCache->RemoveAt(i);
        }
        else
        {
            ++i;
        }
    }
}

void PushTexturePath(const char* folder)
{
    u32 index = gVoxtarTexCachePathStack->Add();
    // The old folder is saved whole and the new one replaces it without being joined to it:
    // pushing "a" and then "b" gives "b", and a pop gives "a" again.
    memcpy((*gVoxtarTexCachePathStack)[index].path, gTexturePath, TEXTURE_PATH_SIZE);
    _snprintf(gTexturePath, TEXTURE_PATH_SIZE, "%s", folder);
}

void PopTexturePath()
{
    u32 count = gVoxtarTexCachePathStack->NumElements();
    if (count == 0)
    {
        return;
    }
    memcpy(gTexturePath, (*gVoxtarTexCachePathStack)[count - 1].path, TEXTURE_PATH_SIZE);
    gVoxtarTexCachePathStack->RemoveAt(count - 1);
}
