// The D3DX mesh helpers, over the stand-in's format facts and the vertex-cache orders.
#include "platform/d3dx9/d3dx9mesh.h"

#include "platform/d3d9/format_info.h"
#include "platform/d3dx9/vertex_cache_order.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Adapts the caller's raw index buffer to the ordering functions and copies their result back out.
// Both optimise calls go through Remap, which checks the pointers, widens the indices to 32 bits,
// runs the ordering function it was given and writes the caller's array only when that succeeds.
// No state is kept between calls.
constexpr UINT FACE_INDICES = 3;

// The caller's 16- or 32-bit indices as 32-bit values.
std::vector<u32> WideIndices(const void* indices, UINT numFaces, BOOL use32BitIndices)
{
    // The cast comes before the multiplication so the product is formed in size_t, not in 32-bit
    // UINT.
    std::vector<u32> wide(size_t(numFaces) * FACE_INDICES);
    // With no faces the index pointer may be null, so this returns before it is read.
    if (wide.empty())
    {
        return wide;
    }
    if (use32BitIndices)
    {
        std::memcpy(wide.data(), indices, wide.size() * sizeof(u32));
        return wide;
    }
    const u16* narrow = static_cast<const u16*>(indices);
    for (size_t i = 0; i < wide.size(); ++i)
    {
        wide[i] = narrow[i];
    }
    return wide;
}

typedef bool (*TOrderFunction)(const std::vector<u32>& indices, u32 vertexCount,
                               std::vector<u32>* order);

// The order the function makes of the caller's faces, into the caller's remap.
HRESULT Remap(const void* indices, UINT numFaces, UINT numVertices, BOOL use32BitIndices,
              DWORD* remap, TOrderFunction orderFunction)
{
    // A null index pointer is accepted only for zero faces; the remap pointer is always required.
    if ((indices == nullptr && numFaces > 0) || remap == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    std::vector<u32> order;
    if (!orderFunction(WideIndices(indices, numFaces, use32BitIndices), numVertices, &order))
    {
        return D3DERR_INVALIDCALL;
    }
    // Copies as many entries as the ordering function produced, so the caller's array must have
    // room for them all.
    std::copy(order.begin(), order.end(), remap);
    return D3D_OK;
}
} // namespace

UINT D3DXGetFVFVertexSize(DWORD fvf)
{
    return FvfVertexSize(fvf);
}

HRESULT D3DXOptimizeFaces(const void* indices, UINT numFaces, UINT numVertices,
                          BOOL use32BitIndices, DWORD* faceRemap)
{
    return Remap(indices, numFaces, numVertices, use32BitIndices, faceRemap,
                 OrderFacesForVertexCache);
}

HRESULT D3DXOptimizeVertices(const void* indices, UINT numFaces, UINT numVertices,
                             BOOL use32BitIndices, DWORD* vertexRemap)
{
    return Remap(indices, numFaces, numVertices, use32BitIndices, vertexRemap,
                 OrderVerticesByFirstUse);
}
