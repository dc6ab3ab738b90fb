// The tree layer's geometry buffers: vertices and indices are gathered in memory attribute by
// attribute and copied once into a managed Direct3D vertex buffer (and index buffer) whose fixed
// vertex format follows from what was gathered: the position (3 or 4 floats), a diffuse colour
// and a normal when any was given, then each texture layer of positive size in layer order.
// CIdvImmediateModeBuffer serves the forest's four part buffers; CIdvRenderBuffer holds one cull
// cell's billboards, written by its owner.
#pragma once

#include "scenery/idv_helpers.h"

constexpr int IDV_TEXTURE_LAYERS = 8;
// Index formats of FinishIndices.
constexpr s32 IDV_INDEX_8 = 0;
constexpr s32 IDV_INDEX_16 = 1;
constexpr s32 IDV_INDEX_32 = 2;

class CIdvGeometryBuffer
{
public:
    CIdvGeometryBuffer();
    virtual ~CIdvGeometryBuffer();
    CIdvGeometryBuffer(const CIdvGeometryBuffer&) = delete;
    CIdvGeometryBuffer& operator=(const CIdvGeometryBuffer&) = delete;
    static void* operator new(size_t size) { return TreeAlloc(size); }
    static void operator delete(void* block, size_t size) { TreeFree(block, size); }

    virtual void FinishVertices() = 0;
    virtual s32 NumVertices() = 0;

    void FinishIndices(s32 format);
    void BindVertexFormat();
    void UnbindStream();
    void UnbindIndices();
    // Stream 0 := this buffer with its stride.
    void BindStream();
    void BindIndices();

    u32 mFVF = 0;
    IDirect3DVertexBuffer9* mVertexBuffer = nullptr;
    IDirect3DIndexBuffer9* mIndexBuffer = nullptr;
    s32 mVertexSize = -1;
    s32 m_nMaxCoordSize = 0;
    s32 mLayerSizes[IDV_TEXTURE_LAYERS] = {};
    TreeVector<s32> mIndices;
    s32 mIndexFormat = IDV_INDEX_32;
    s32 mIndexCount = 0;

protected:
    // The format and vertex size from the position size, colour and normal flags and layers.
    void ComputeLayout(bool colours, bool normals);
    void CreateVertexBufferOfSize(s32 vertexCount);
};

class CIdvImmediateModeBuffer : public CIdvGeometryBuffer
{
public:
    explicit CIdvImmediateModeBuffer(s32 reserve);

    // Appends the current vertex: 3 or 4 position coordinates, then what is enabled.
    void Vertex(s32 coordinates);
    void FinishVertices() override;
    s32 NumVertices() override;

    TreeVector<float> mPositions;
    TreeVector<u32> mColours;
    TreeVector<float> mNormals;
    TreeVector<float> mLayers[IDV_TEXTURE_LAYERS];
    float mPosition[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    u32 mColour = 0xFF000000;
    float mNormal[3] = {0.0f, 0.0f, 1.0f};
    float mTexCoords[IDV_TEXTURE_LAYERS][4] = {};
    u8 mColourEnabled = 0;
    u8 mNormalEnabled = 0;
    u8 mLayerEnabled[IDV_TEXTURE_LAYERS] = {};
    s32 mVertexCount = 0;
};

class CIdvRenderBuffer : public CIdvGeometryBuffer
{
public:
    void FinishVertices() override {}
    s32 NumVertices() override { return mVertexCount; }
    // Creates the managed vertex buffer for mVertexCount vertices of the set layout.
    void CreateVertexBuffer();
    // Copies count vertices at the byte offset.
    void Upload(const void* vertices, s32 count, s32 byteOffset);

    s32 mVertexCount = 0;
};
