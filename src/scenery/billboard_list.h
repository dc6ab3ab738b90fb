// CBillboardList: up to 1024 textured, tinted squares facing the camera, each with its own
// texture. The battle view keeps one for the markers of its order display: every frame it
// empties the list, adds an item per marker (AddBillboard), sorts the items far to near
// (SortBillboards) and draws them. Only the top-left quarter of each texture is shown.
#pragma once

#include "engine/decal_render.h"
#include "kernel/types.h"

class CVTexture;

constexpr u32 MAX_BILLBOARDS = 1024;

struct TBillboard
{
    float x, y, z;
    float size; // half width and half height in world units
    CVTexture* texture;
    u32 colour; // ARGB, multiplies the texture
};

class CBillboardList : public CVDecalRender
{
public:
    void Render(CVDevice* device, const D3DXMATRIX* view) override;

    TBillboard mItems[MAX_BILLBOARDS];
    u32 mCount = 0;
};

// Adds an item; with the list full the last one written is replaced.
void AddBillboard(CBillboardList* list, const TBillboard& item);
// Sorts the used items by their distance from the eye, farthest first (whole units compared).
void SortBillboards(CBillboardList* list, const float* eye);
