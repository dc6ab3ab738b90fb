// The texture cache: every texture the system draws from a file is obtained through GetTexture,
// which keeps one CVTexture per file for the whole run.
//
// Names are relative to the current texture folder (gTexturePath); callers set the folder
// around a group of loads with PushTexturePath and PopTexturePath, which must pair up: the stack
// is empty again when the engine shuts down. A name's full name is "folder\name" (or the name
// alone without a folder), and its cache key is the full name with its last three characters
// replaced by "TGA", compared without regard to case: "x.dds" and "X.TGA" under one folder are
// one texture, while the same file asked for with and without a folder is two.
//
// On the first request the DDS form of the name (the full name ending in "DDS") is tried first,
// through D3DX, with top mip levels skipped until it fits the device; when there is no DDS, or
// it cannot be decoded, the TGA file is read and uploaded into a managed texture in the closest
// accepted format; an unreadable TGA gives the 32 x 32 placeholder. Whatever came out is cached,
// a placeholder too, so a missing file is looked for once. Every texture must be square.
//
// Each entry has a level (0 for ordinary textures, 1 for the battle's unit textures) so that a
// group can be freed together with PurgeTextures. The loading pump runs after every load so that
// sound and the peer channel keep going during long loads. The cache lives from InitVoxtar to
// ShutdownVoxtar, which bracket the life of the render device; main thread only.
#pragma once

#include "kernel/kernel_array.h"
#include "kernel/types.h"

class CVTexture;

constexpr u32 TEX_CACHE_NAME_SIZE = 256;
// gTexturePath and the folder stack's records: at most 291 characters.
constexpr u32 TEXTURE_PATH_SIZE = 292;
// The longest name GetTexture takes.
constexpr u32 MAX_TEXTURE_NAME_LENGTH = 259;
constexpr u32 TEX_CACHE_STEP = 32;
// The level PurgeTextures takes to free every texture.
constexpr s32 PURGE_ALL_TEXTURES = -1;

struct TTexCacheEntry
{
    char name[TEX_CACHE_NAME_SIZE]; // as the caller passed it (its last 255 characters)
    char key[TEX_CACHE_NAME_SIZE];
    CVTexture* texture; // owned by the cache
    s32 level;
};

struct TTexturePathEntry
{
    char path[TEXTURE_PATH_SIZE];
};

extern KernelArray<TTexCacheEntry>* gVoxtarTexCache;
extern KernelArray<TTexturePathEntry>* gVoxtarTexCachePathStack;
extern char gTexturePath[TEXTURE_PATH_SIZE];
// The level of textures requested with a negative level.
extern s32 gDefaultTextureLevel;

// Engine start-up: the Granny start-up, then the empty cache and folder stack.
void InitVoxtar();
// Engine shut-down, after PurgeTextures(-1) and the device's deletion: asserts that no folder is
// still pushed, frees the cache and the stack, flushes Granny's unused animation bindings.
void ShutdownVoxtar();

// The texture of a file, loaded on the first request; never null. The second argument is not
// used; noUpload keeps a TGA image's pixels in memory instead of making a device texture.
CVTexture* GetTexture(const char* name, int unused, int level, bool noUpload);
// The first cache entry that holds the texture, or null: how the loaders of squads and
// attachments learn the name a model asked for its texture by.
const TTexCacheEntry* FindTextureCacheEntry(const CVTexture* texture);
// Frees one cached texture and its entry; a texture not in the cache changes nothing.
void ReleaseTexture(CVTexture* texture);
// Frees every cached texture of this level or below (every one for -1), keeping the rest in
// their order.
void PurgeTextures(int level);

void PushTexturePath(const char* folder);
// With an empty stack, does nothing.
void PopTexturePath();
// The full name of a file under the current folder, as GetTexture forms it, into out (at least
// TEXTURE_PATH_SIZE bytes; a longer name is cut).
void BuildTexturePath(const char* name, char* out);

// The cache key of a full name: its last 255 characters, with the last three replaced by "TGA"
// (a name shorter than three characters is kept as it is).
void MakeTextureCacheKey(const char* fullName, char key[TEX_CACHE_NAME_SIZE]);
