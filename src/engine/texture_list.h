// CTextureList: the texture files of one folder, listed once, so that the numbered variants of
// a name (NAME_0, NAME_1, ...) can be counted without touching the disk again, and a variant
// loaded by number through the texture cache. The side data keeps one for the addon textures
// ("DATA\BATTLE\ADDONS\*.*"), the battle view one for the unit textures.
//
// Callers count the variants of a name by asking Exists(name, 0), (name, 1), ... until it is
// false, and later pass that count to LoadTexture. Files added to the folder after the list was
// made are not seen.
#pragma once

#include "kernel/kernel_array.h"
#include "platform/win32/files.h"

class CVTexture;

class CTextureList
{
public:
    // Lists the pattern's files and keeps those ending in ".TGA" or ".DDS" (any case), without
    // the ending, in the order the folder search returned them.
    explicit CTextureList(const char* pattern);
    ~CTextureList();
    CTextureList(const CTextureList&) = delete;
    CTextureList& operator=(const CTextureList&) = delete;

    // Whether "base_index" is a listed name (without regard to case).
    bool Exists(const char* base, int index);
    // Variant index of a name with count variants: "base.TGA" when count is 0, else
    // "base_index.TGA", with a warning and variant 0 when index is not below count. The cache
    // takes a DDS of the same name first.
    CVTexture* LoadTexture(const char* base, unsigned index, unsigned count);

    KernelArray<WIN32_FIND_DATAA>* mTextures;
};
