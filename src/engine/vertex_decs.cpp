// The nine vertex declarations: their element tables and their creation in a fixed order.
#include "engine/vertex_decs.h"

#include "engine/device.h"
#include "kernel/report.h"

namespace
{
// Describes nine vertex layouts as Direct3D element tables and creates one declaration object from
// each. Element fills in stream 0 and the default method, so a table row gives only byte offset,
// type, usage and, where it is not 0, the usage index. The constructor follows CREATION_ORDER but
// stores each object under its table's number, so mDecs[2] comes from DEC_2 although it is made
// first. The destructor relies on the constructor having filled every slot.
constexpr D3DVERTEXELEMENT9 Element(WORD offset, D3DDECLTYPE type, D3DDECLUSAGE usage,
                                    BYTE index = 0)
{
    return D3DVERTEXELEMENT9{
        0, offset, static_cast<BYTE>(type), D3DDECLMETHOD_DEFAULT, static_cast<BYTE>(usage), index};
}

// CreateVertexDeclaration is given no element count and reads a table up to this entry, so each
// table has to end with it.
constexpr D3DVERTEXELEMENT9 End = D3DDECL_END();

// Each offset is the sum of the sizes before it: 12 bytes of position and 12 of normal put the
// texture coordinates at 24, and the vertex takes 32 bytes.
const D3DVERTEXELEMENT9 DEC_0[] = {Element(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION),
                                   Element(12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL),
                                   Element(24, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD), End};

// DEC_0 with one more float after the position, which moves the rest by 4 bytes. The float has
// usage index 1 because the texture coordinates already hold index 0.
const D3DVERTEXELEMENT9 DEC_1[] = {Element(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION),
                                   Element(12, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_TEXCOORD, 1),
                                   Element(16, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL),
                                   Element(28, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD), End};

const D3DVERTEXELEMENT9 DEC_2[] = {Element(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION),
                                   Element(12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL),
                                   Element(24, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT),
                                   Element(36, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL),
                                   Element(48, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD),
                                   End};

// DEC_2 with the same extra float as DEC_1, making 60 bytes instead of 56.
const D3DVERTEXELEMENT9 DEC_3[] = {Element(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION),
                                   Element(12, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_TEXCOORD, 1),
                                   Element(16, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL),
                                   Element(28, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT),
                                   Element(40, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL),
                                   Element(52, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD),
                                   End};

const D3DVERTEXELEMENT9 DEC_4[] = {Element(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION), End};

// With no other texture coordinates in this layout, the single float takes index 0 here, not 1 as
// in DEC_1 and DEC_3.
const D3DVERTEXELEMENT9 DEC_5[] = {Element(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION),
                                   Element(12, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_TEXCOORD), End};

// Four float weights are followed by four indices packed into one D3DCOLOR. A shader receives
// those bytes divided by 255 and with the first and third swapped, so it has to scale them back
// before using them as indices.
const D3DVERTEXELEMENT9 DEC_6[] = {Element(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION),
                                   Element(12, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_BLENDWEIGHT),
                                   Element(28, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDINDICES),
                                   Element(32, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL),
                                   Element(44, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD),
                                   End};

// DEC_6 with tangent and binormal put in before the texture coordinates, which moves those from 44
// to 68.
const D3DVERTEXELEMENT9 DEC_7[] = {Element(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION),
                                   Element(12, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_BLENDWEIGHT),
                                   Element(28, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDINDICES),
                                   Element(32, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL),
                                   Element(44, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT),
                                   Element(56, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL),
                                   Element(68, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD),
                                   End};

// The packed colour travels as texture coordinate 0, so the real pair of coordinates is index 1.
const D3DVERTEXELEMENT9 DEC_8[] = {Element(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION),
                                   Element(12, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_TEXCOORD),
                                   Element(16, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1), End};

// The position in this array is the slot number in mDecs, so a new table also needs a larger
// VERTEX_DEC_COUNT and an entry in CREATION_ORDER.
const D3DVERTEXELEMENT9* const DECLARATIONS[VERTEX_DEC_COUNT] = {DEC_0, DEC_1, DEC_2, DEC_3, DEC_4,
                                                                 DEC_5, DEC_6, DEC_7, DEC_8};

// The order the slots are created in.
constexpr u32 CREATION_ORDER[VERTEX_DEC_COUNT] = {2, 0, 8, 6, 7, 3, 1, 5, 4};
} // namespace

CVVertexDecs::CVVertexDecs()
{
    // Slots start as null so that the check after creation can tell which ones were not made.
    for (u32 i = 0; i < VERTEX_DEC_COUNT; ++i)
    {
        mDecs[i] = nullptr;
    }
    VASSERT(CVDevice::GetSystemDevice());
    IDirect3DDevice9* device = CVDevice::GetSystemDevice()->mD3DDevice;
    // Each slot has to occur exactly once in the order: one left out would stay null and end in
    // the fatal error below.
    for (u32 slot : CREATION_ORDER)
    {
        device->CreateVertexDeclaration(DECLARATIONS[slot], &mDecs[slot]);
    }
    for (u32 i = 0; i < VERTEX_DEC_COUNT; ++i)
    {
        if (mDecs[i] == nullptr)
        {
            FatalError("Missing Vertex Dec %d", i);
        }
    }
}

CVVertexDecs::~CVVertexDecs()
{
    for (u32 i = 0; i < VERTEX_DEC_COUNT; ++i)
    {
        VASSERT(mDecs[i]);
        mDecs[i]->Release();
    }
}
