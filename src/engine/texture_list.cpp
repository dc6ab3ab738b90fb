// Texture lists: the filtered folder listing and the variant lookups on it.
#include "engine/texture_list.h"

#include "engine/texture_cache.h"
#include "kernel/file_list.h"
#include "kernel/report.h"
#include "platform/win32/crt.h"

#include <cstdio>
#include <cstring>

namespace
{
// Answers which numbered variants of a texture a folder holds, and loads them. The constructor
// lists the folder once and strips the image endings, so Exists compares bare names and sees no
// file added later. LoadTexture does not consult the list; it builds a name and passes it to
// GetTexture.
constexpr size_t IMAGE_ENDING_LENGTH = 4;
// Room for a base name, "_", a number and ".TGA".
constexpr size_t VARIANT_NAME_SIZE = MAX_PATH + 16;

// Cuts ".TGA" or ".DDS" off the name; false when it has neither ending.
bool CutImageEnding(char* name)
{
    size_t length = strlen(name);
    if (length < IMAGE_ENDING_LENGTH)
    {
        return false;
    }
    char* ending = name + length - IMAGE_ENDING_LENGTH;
    // Both endings are four characters with the dot, so one cut serves either.
    if (_stricmp(ending, ".TGA") != 0 && _stricmp(ending, ".DDS") != 0)
    {
        return false;
    }
    *ending = '\0';
    return true;
}
} // namespace

CTextureList::CTextureList(const char* pattern) : mTextures(GetFileList(pattern, true))
{
    // After a removal the next file takes the same index, so only a kept file advances it.
    for (u32 i = 0; i < mTextures->NumElements();)
    {
        if (CutImageEnding((*mTextures)[i].cFileName))
        {
            ++i;
        }
        else
        {
            mTextures->RemoveAt(i);
        }
    }
}

CTextureList::~CTextureList()
{
    // The list from GetFileList belongs to this object.
    delete mTextures;
}

bool CTextureList::Exists(const char* base, int index)
{
    VASSERT(mTextures);
    char name[VARIANT_NAME_SIZE];
    // No ending is added, because the listed names have lost theirs: base "wall" and index 2 look
    // for "wall_2".
    _snprintf(name, sizeof(name), "%s_%d", base, index);
    for (u32 i = 0; i < mTextures->NumElements(); ++i)
    {
        if (_stricmp((*mTextures)[i].cFileName, name) == 0)
        {
            return true;
        }
    }
    return false;
}

CVTexture* CTextureList::LoadTexture(const char* base, unsigned index, unsigned count)
{
    char name[VARIANT_NAME_SIZE];
    // A count of 0 means the texture has no variants, so the name carries no number.
    if (count == 0)
    {
        _snprintf(name, sizeof(name), "%s.TGA", base);
        return GetTexture(name, 0, -1, false);
    }
    if (index >= count)
    {
        LogWarning("WARNING!!!  BAD TEXTURE INDEX %d (of %d) - THIS IS A PROBLEM...",
                   static_cast<int>(index), static_cast<int>(count));
        // Falls back to the first variant: index 5 of 3 loads "_0".
        index = 0;
    }
    _snprintf(name, sizeof(name), "%s_%d.TGA", base, index);
    return GetTexture(name, 0, -1, false);
}
