// The nine vertex declarations as the device creates them: each slot's stride (the end of its
// last element) and the exact layouts the models' buffers rely on.
#include "engine/vertex_decs.h"
#include "null_device.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Only the types listed here have a size. Any other type gives 0, so it does not advance the
// running offset that the stride test keeps.
u32 TypeSize(BYTE type)
{
    switch (type)
    {
    case D3DDECLTYPE_FLOAT1:
    case D3DDECLTYPE_D3DCOLOR:
        return 4;
    case D3DDECLTYPE_FLOAT2:
        return 8;
    case D3DDECLTYPE_FLOAT3:
        return 12;
    case D3DDECLTYPE_FLOAT4:
        return 16;
    default:
        return 0;
    }
}

std::vector<D3DVERTEXELEMENT9> Elements(IDirect3DVertexDeclaration9* declaration)
{
    // The interface is asked twice: with a null array it only reports how many elements there are,
    // and the second call fills a vector of that size. The count includes the end marker, which is
    // why callers expect one element more than the layout has.
    UINT count = 0;
    declaration->GetDeclaration(nullptr, &count);
    std::vector<D3DVERTEXELEMENT9> elements(count);
    declaration->GetDeclaration(elements.data(), &count);
    return elements;
}

TEST(VertexDecsTest, StridesAreTheEndOfTheLastElement)
{
    // Each stride is the last element's offset plus its size. Slot 7 ends with a FLOAT2 at 68, so
    // 68 + 8 = 76; slot 5 ends with a FLOAT1 at 12, so 12 + 4 = 16.
    const u32 strides[VERTEX_DEC_COUNT] = {32, 36, 56, 60, 12, 16, 52, 76, 24};
    test::NullDevice device;
    device.Create();
    ASSERT_NE(device->mVertexDecs, nullptr);
    for (u32 slot = 0; slot < VERTEX_DEC_COUNT; ++slot)
    {
        SCOPED_TRACE(slot);
        // This stops the test before Elements calls through a null pointer.
        ASSERT_NE(device->mVertexDecs->mDecs[slot], nullptr);
        std::vector<D3DVERTEXELEMENT9> elements = Elements(device->mVertexDecs->mDecs[slot]);
        // There must be at least one real element and the end marker, and back() needs a vector
        // that is not empty.
        ASSERT_GE(elements.size(), 2u);
        const D3DVERTEXELEMENT9& end = elements.back();
        EXPECT_EQ(end.Stream, 0xFF);
        EXPECT_EQ(end.Type, D3DDECLTYPE_UNUSED);
        u32 next = 0;
        // The bound leaves out the end marker, whose stream and type were checked above and which
        // takes no room in a vertex.
        for (size_t i = 0; i + 1 < elements.size(); ++i)
        {
            EXPECT_EQ(elements[i].Stream, 0);
            EXPECT_EQ(elements[i].Method, D3DDECLMETHOD_DEFAULT);
            // In slot 8 the offsets must be 0, 12 and 16, each where the previous element stopped,
            // and next finishes at 24. A gap or an overlap fails at the first element after it.
            EXPECT_EQ(elements[i].Offset, next) << "elements are packed";
            next = elements[i].Offset + TypeSize(elements[i].Type);
        }
        EXPECT_EQ(next, strides[slot]);
    }
}

TEST(VertexDecsTest, ExactLayoutsOfTheSlotsWithUnusualElements)
{
    // Stream and method are not part of a case, since the stride test checks them for every slot.
    struct TElement
    {
        WORD offset;
        BYTE type;
        BYTE usage;
        BYTE index;
    };
    struct
    {
        u32 slot;
        std::vector<TElement> elements;
    } const cases[] = {
        // The pre-lit layout keeps its colour as texture coordinate 0.
        {8,
         {{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
          {12, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_TEXCOORD, 0},
          {16, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1}}},
        {1,
         {{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
          {12, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_TEXCOORD, 1},
          {16, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0},
          {28, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0}}},
        {2,
         {{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
          {12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0},
          {24, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 0},
          {36, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL, 0},
          {48, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0}}},
        {5,
         {{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
          {12, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_TEXCOORD, 0}}},
        {7,
         {{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
          {12, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_BLENDWEIGHT, 0},
          {28, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDINDICES, 0},
          {32, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0},
          {44, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 0},
          {56, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL, 0},
          {68, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0}}},
    };
    test::NullDevice device;
    device.Create();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.slot);
        std::vector<D3DVERTEXELEMENT9> got = Elements(device->mVertexDecs->mDecs[c.slot]);
        // The extra element is the end marker. The size has to match before the loop, which
        // indexes got by the expected layout's length.
        ASSERT_EQ(got.size(), c.elements.size() + 1);
        for (size_t i = 0; i < c.elements.size(); ++i)
        {
            EXPECT_EQ(got[i].Offset, c.elements[i].offset) << i;
            EXPECT_EQ(got[i].Type, c.elements[i].type) << i;
            EXPECT_EQ(got[i].Usage, c.elements[i].usage) << i;
            EXPECT_EQ(got[i].UsageIndex, c.elements[i].index) << i;
        }
    }
}

TEST(VertexDecsDeathTest, ReleasingAnEmptySlotIsAnAssertion)
{
    test::NullDevice device;
    device.Create();
    CVVertexDecs* decs = device->mVertexDecs;
    // The pointer is kept so that the slot can be filled again before the device goes out of
    // scope.
    IDirect3DVertexDeclaration9* kept = decs->mDecs[3];
    decs->mDecs[3] = nullptr;
    // The death test runs the delete in a child process, so decs still exists in this one and its
    // slot can be restored afterwards. The brackets are escaped because the expected message is a
    // regular expression.
    EXPECT_DEATH(delete decs, "ERROR\nmDecs\\[i\\]\n");
    decs->mDecs[3] = kept;
}
} // namespace
