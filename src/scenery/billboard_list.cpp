// Filling, sorting and drawing the billboard list.
#include "scenery/billboard_list.h"

#include "engine/device.h"
#include "engine/texture.h"

#include <cmath>
#include <cstdlib>

namespace
{
// Collects camera-facing squares in a fixed array, sorts them back to front and draws each with
// its own call. Render blends them in array order, so SortBillboards has to run after the last
// AddBillboard and before Render. The eye reaches the qsort comparison through gSortEye, which is
// set only while the sort runs.
const float* gSortEye = nullptr;

s32 WholeDistance(const TBillboard& item)
{
    const float dx = item.x - gSortEye[0];
    const float dy = item.y - gSortEye[1];
    const float dz = item.z - gSortEye[2];
    // The fraction is dropped, so distances 10.2 and 10.9 both give 10 and compare equal; qsort
    // leaves the order of equal items unspecified.
    return static_cast<s32>(sqrtf(dx * dx + dy * dy + dz * dz));
}

// With a at 10 and b at 30 the result is 20, positive, so b goes first.
int FarthestFirst(const void* a, const void* b)
{
    return WholeDistance(*static_cast<const TBillboard*>(b)) -
           WholeDistance(*static_cast<const TBillboard*>(a));
}

const u16 QUAD_INDICES[6] = {0, 2, 1, 0, 3, 2};
} // namespace

void AddBillboard(CBillboardList* list, const TBillboard& item)
{
    if (list->mCount < MAX_BILLBOARDS)
    {
        list->mItems[list->mCount++] = item;
    }
    else
    {
        list->mItems[MAX_BILLBOARDS - 1] = item;
    }
}

void SortBillboards(CBillboardList* list, const float* eye)
{
    gSortEye = eye;
    qsort(list->mItems, list->mCount, sizeof(TBillboard), FarthestFirst);
    gSortEye = nullptr;
}

void CBillboardList::Render(CVDevice* device, const D3DXMATRIX* view)
{
    // An empty list leaves the device states untouched.
    if (mCount == 0)
    {
        return;
    }
    IDirect3DDevice9* d3d = device->mD3DDevice;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    d3d->SetTransform(D3DTS_WORLD, &identity);
    device->SetLighting(false);
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Without depth writes, overlapping squares blend instead of cutting each other out.
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d3d->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    d3d->SetRenderState(D3DRS_FOGENABLE, FALSE);
    d3d->SetFVF(QUAD_VERTEX_FVF);
    // The first two columns of a view matrix without scale are the camera's right and up axes in
    // world space.
    const D3DXVECTOR3 right(view->_11, view->_21, view->_31);
    const D3DXVECTOR3 up(view->_12, view->_22, view->_32);
    for (u32 i = 0; i < mCount; ++i)
    {
        const TBillboard& item = mItems[i];
        const float width =
            item.texture != nullptr && item.texture->mWidth > 0 ? item.texture->mWidth : 1.0f;
        const float height =
            item.texture != nullptr && item.texture->mHeight > 0 ? item.texture->mHeight : 1.0f;
        // Half a texel of inset keeps filtering inside the quarter shown: a width of 64 gives u
        // from 0.0078 to 0.4922.
        const float hu = 0.5f / width;
        const float hv = 0.5f / height;
        const D3DXVECTOR3 r = right * item.size;
        const D3DXVECTOR3 u = up * item.size;
        const TQuadVertex quad[4] = {
            {item.x - r.x + u.x, item.y - r.y + u.y, item.z - r.z + u.z, item.colour, hu, hv},
            {item.x + r.x + u.x, item.y + r.y + u.y, item.z + r.z + u.z, item.colour, 0.5f - hu,
             hv},
            {item.x + r.x - u.x, item.y + r.y - u.y, item.z + r.z - u.z, item.colour, 0.5f - hu,
             0.5f - hv},
            {item.x - r.x - u.x, item.y - r.y - u.y, item.z - r.z - u.z, item.colour, hu,
             0.5f - hv}};
        device->SetMaterial(item.texture, true);
        d3d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, QUAD_INDICES, D3DFMT_INDEX16, quad,
                                    QUAD_VERTEX_SIZE);
    }
    d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d3d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
}
