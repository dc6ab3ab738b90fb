// The tree layer's effects, techniques, constants and named textures over the D3DX effect
// stand-in. An effect file is loaded with the layer's defines into the render device's effect
// list (so the device carries it across a reset); a technique or constant that the effect lacks
// stays usable, and every use of it warns instead of drawing. Solid-colour textures live in a
// cache of their own by exact name and are never freed before the program ends.
//
// The layer draws with the one Direct3D device handed to it by the forest's set-up
// (IdvSetDevice), and reads the one model-view-projection matrix that the forest's cull stores.
#pragma once

#include "scenery/idv_helpers.h"

#include <string>

class ID3DXEffect;
class CVTexture;

void IdvSetDevice(IDirect3DDevice9* device);
IDirect3DDevice9* IdvGetDevice();
// The transposed view x projection of the frame, as the constants' setter hands it over.
extern CIdvMatrix gIdvModelViewProj;

class CIdvEffect
{
public:
    CIdvEffect() = default;
    ~CIdvEffect();
    CIdvEffect(const CIdvEffect&) = delete;
    CIdvEffect& operator=(const CIdvEffect&) = delete;

    ID3DXEffect* mEffect = nullptr;
    std::string mFileName;
};

class CIdvTechnique
{
public:
    bool Begin(u32 pass);
    bool End();

    std::string mName;
    ID3DXEffect* mEffect = nullptr;
    const char* mHandle = nullptr;
};

class CIdvTexture
{
public:
    // The cache's texture of that name, or a new 4 x 4 texture of the colour (0xRRGGBBAA).
    bool Load(const char* name, u32 colour);
    // The plain "white" texture.
    bool LoadDefault();

    std::string mName;
    IDirect3DTexture9* mTexture = nullptr;
};

class CIdvConstant
{
public:
    bool Set1f(float x) const;
    bool Set2f(float x, float y) const;
    bool Set3f(float x, float y, float z) const;
    bool Set3fv(const float* v) const;
    bool Set4f(float x, float y, float z, float w) const;
    bool Set4fv(const float* v) const;
    bool Set4fvArray(const float* v, u32 count) const;
    bool SetMatrix(const float* m) const;
    bool SetMatrixTranspose(const float* m) const;
    bool SetMatrixIndex(const float* m, u32 index) const;
    bool SetModelviewProjectionMatrix() const;
    bool SetTexture(const CIdvTexture& texture) const;
    bool SetTexture(IDirect3DTexture9* texture) const;
    bool IsValid() const { return mEffect != nullptr && mHandle != nullptr; }

    ID3DXEffect* mEffect = nullptr;
    const char* mHandle = nullptr;
    std::string mDisplayName;
};

// "" on success, else the error text. defines holds (name, value) pairs.
std::string IdvLoadEffect(CIdvEffect* effect, const char* fileName, const char* const* defines,
                          u32 defineCount);
CIdvTechnique IdvGetTechnique(const CIdvEffect& effect, const char* name);
CIdvConstant IdvGetConstant(const CIdvEffect& effect, const char* name);

// The named-texture cache (tests): the entries and their reference counts.
u32 IdvTextureCacheCount();
s32 IdvTextureCacheReferences(const char* name);
// Frees the cache at the end of the program (and between tests).
void IdvFreeTextureCache();
