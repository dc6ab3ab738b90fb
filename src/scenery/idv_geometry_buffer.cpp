// Gathering vertices and building the Direct3D buffers of the tree layer.
#include "scenery/idv_geometry_buffer.h"

#include "scenery/idv_effect.h"

#include <cstring>

namespace
{
// Direct3D's texture-coordinate size bits of one layer, for sizes 1 to 4; 0 for others.
u32 TexCoordSizeBits(s32 layer, s32 size)
{
    // Each layer has two bits from bit 16 up, with size 2 coded as 0: layer 1 of size 3 sets bit
    // 18.
    switch (size)
    {
    case 1:
        return D3DFVF_TEXCOORDSIZE1(layer);
    case 2:
        return D3DFVF_TEXCOORDSIZE2(layer);
    case 3:
        return D3DFVF_TEXCOORDSIZE3(layer);
    case 4:
        return D3DFVF_TEXCOORDSIZE4(layer);
    default:
        IdvInternalError("Invalid switch/case in CIdvGeometryBuffer::FinishVertices()");
        return 0;
    }
}
} // namespace

CIdvGeometryBuffer::CIdvGeometryBuffer() = default;

CIdvGeometryBuffer::~CIdvGeometryBuffer()
{
    if (mVertexBuffer != nullptr)
    {
        mVertexBuffer->Release();
    }
    if (mIndexBuffer != nullptr)
    {
        mIndexBuffer->Release();
    }
}

// Starts from scratch, so it may be called again. It reads m_nMaxCoordSize and mLayerSizes, which
// must be final by then. Three coordinates, normals and layers of 2 and 4 floats give 12 + 12 + 8
// + 16 = 48 bytes and a texture count of 2.
void CIdvGeometryBuffer::ComputeLayout(bool colours, bool normals)
{
    mFVF = m_nMaxCoordSize == 3 ? D3DFVF_XYZ : D3DFVF_XYZW;
    mVertexSize = m_nMaxCoordSize * 4;
    if (colours)
    {
        mFVF |= D3DFVF_DIFFUSE;
        mVertexSize += 4;
    }
    if (normals)
    {
        mFVF |= D3DFVF_NORMAL;
        mVertexSize += 12;
    }
    u32 layers = 0;
    for (s32 layer = 0; layer < IDV_TEXTURE_LAYERS; ++layer)
    {
        if (mLayerSizes[layer] > 0)
        {
            mFVF |= TexCoordSizeBits(layer, mLayerSizes[layer]);
            mVertexSize += mLayerSizes[layer] * 4;
            ++layers;
        }
    }
    mFVF |= layers << D3DFVF_TEXCOUNT_SHIFT;
}

// Needs ComputeLayout first, for the vertex size and format. Without a device or vertices
// mVertexBuffer is left alone, so callers test the pointer.
void CIdvGeometryBuffer::CreateVertexBufferOfSize(s32 vertexCount)
{
    IDirect3DDevice9* device = IdvGetDevice();
    if (device == nullptr || vertexCount <= 0)
    {
        return;
    }
    IdvVerify(device->CreateVertexBuffer(static_cast<UINT>(vertexCount * mVertexSize), 0, mFVF,
                                         D3DPOOL_MANAGED, &mVertexBuffer, nullptr));
}

void CIdvGeometryBuffer::FinishIndices(s32 format)
{
    mIndexFormat = format;
    mIndexCount = static_cast<s32>(mIndices.size());
    if (format < IDV_INDEX_8 || format > IDV_INDEX_32)
    {
        IdvInternalError("Invalid switch/case in CIdvGeometryBuffer::FinishIndices()");
        return;
    }
    IDirect3DDevice9* device = IdvGetDevice();
    // Only the 32-bit format gets a Direct3D buffer; for the other two just the format and count
    // are kept.
    if (format == IDV_INDEX_32 && device != nullptr && mIndexCount > 0)
    {
        IdvVerify(device->CreateIndexBuffer(static_cast<UINT>(mIndexCount * 4), 0, D3DFMT_INDEX32,
                                            D3DPOOL_MANAGED, &mIndexBuffer, nullptr));
        // Unbinds whatever index buffer the device had, so BindIndices has to be called before the
        // next indexed draw.
        IdvVerify(device->SetIndices(nullptr));
        void* locked = nullptr;
        if (mIndexBuffer != nullptr && SUCCEEDED(mIndexBuffer->Lock(0, 0, &locked, 0)))
        {
            memcpy(locked, mIndices.data(), static_cast<size_t>(mIndexCount) * 4);
            IdvVerify(mIndexBuffer->Unlock());
        }
    }
    mIndices = TreeVector<s32>();
}

// Like the other bind and unbind calls, this uses the device untested: IdvSetDevice must have been
// given one.
void CIdvGeometryBuffer::BindVertexFormat()
{
    IdvVerify(IdvGetDevice()->SetFVF(mFVF));
}

void CIdvGeometryBuffer::UnbindStream()
{
    IdvVerify(IdvGetDevice()->SetStreamSource(0, nullptr, 0, 0));
}

void CIdvGeometryBuffer::UnbindIndices()
{
    IdvVerify(IdvGetDevice()->SetIndices(nullptr));
}

void CIdvGeometryBuffer::BindStream()
{
    IdvVerify(IdvGetDevice()->SetStreamSource(0, mVertexBuffer, 0, static_cast<UINT>(mVertexSize)));
}

void CIdvGeometryBuffer::BindIndices()
{
    IdvVerify(IdvGetDevice()->SetIndices(mIndexBuffer));
}

// Reserves room only and adds no vertex. reserve must not be negative, as the cast would make it
// huge.
CIdvImmediateModeBuffer::CIdvImmediateModeBuffer(s32 reserve)
{
    const size_t n = static_cast<size_t>(reserve);
    mPositions.reserve(4 * n);
    mColours.reserve(n);
    mNormals.reserve(3 * n);
    for (TreeVector<float>& layer : mLayers)
    {
        layer.reserve(4 * n);
    }
}

// Appends the current position and whichever attributes are enabled, each to its own list. All
// vertices of a buffer must use the same coordinate count and the same enabled attributes:
// NumVertices divides by the largest count, so one vertex of 3 floats and one of 4 give 7 / 4 = 1,
// and FinishVertices finds attributes by vertex number.
void CIdvImmediateModeBuffer::Vertex(s32 coordinates)
{
    mPositions.insert(mPositions.end(), mPosition, mPosition + coordinates);
    if (coordinates > m_nMaxCoordSize)
    {
        m_nMaxCoordSize = coordinates;
    }
    if (mColourEnabled)
    {
        mColours.push_back(mColour);
    }
    if (mNormalEnabled)
    {
        mNormals.insert(mNormals.end(), mNormal, mNormal + 3);
    }
    for (s32 layer = 0; layer < IDV_TEXTURE_LAYERS; ++layer)
    {
        if (mLayerEnabled[layer] && mLayerSizes[layer] > 0)
        {
            mLayers[layer].insert(mLayers[layer].end(), mTexCoords[layer],
                                  mTexCoords[layer] + mLayerSizes[layer]);
        }
    }
}

// Once FinishVertices has emptied the positions, this returns the count stored by the last call
// that had some.
s32 CIdvImmediateModeBuffer::NumVertices()
{
    if (m_nMaxCoordSize > 0 && !mPositions.empty())
    {
        mVertexCount = static_cast<s32>(mPositions.size()) / m_nMaxCoordSize;
    }
    return mVertexCount;
}

// Interleaves the separate lists into one block, copies that into a vertex buffer and drops the
// lists.
void CIdvImmediateModeBuffer::FinishVertices()
{
    const s32 count = NumVertices();
    if (m_nMaxCoordSize < 1)
    {
        IdvWarning("CIdvImmediateModeBuffer::FinishVertices, m_nMaxCoordSize < 1, cannot run "
                   "sanity test\n");
        return;
    }
    const bool colours = !mColours.empty();
    const bool normals = !mNormals.empty();
    ComputeLayout(colours, normals);
    const size_t blockSize = static_cast<size_t>(count) * static_cast<size_t>(mVertexSize);
    u8* block = static_cast<u8*>(TreeAlloc(blockSize));
    u8* out = block;
    for (s32 v = 0; v < count; ++v)
    {
        const size_t coords = static_cast<size_t>(m_nMaxCoordSize);
        memcpy(out, &mPositions[v * coords], coords * 4);
        out += coords * 4;
        if (colours)
        {
            memcpy(out, &mColours[v], 4);
            out += 4;
        }
        if (normals)
        {
            memcpy(out, &mNormals[v * 3], 12);
            out += 12;
        }
        // A layer with a size is read whether or not it is enabled, so its list must hold that
        // many floats for each vertex.
        for (s32 layer = 0; layer < IDV_TEXTURE_LAYERS; ++layer)
        {
            const size_t size = static_cast<size_t>(mLayerSizes[layer]);
            if (size > 0)
            {
                memcpy(out, &mLayers[layer][v * size], size * 4);
                out += size * 4;
            }
        }
    }
    CreateVertexBufferOfSize(count);
    IDirect3DDevice9* device = IdvGetDevice();
    if (mVertexBuffer != nullptr)
    {
        IdvVerify(device->SetStreamSource(0, nullptr, 0, 0));
        void* locked = nullptr;
        if (SUCCEEDED(mVertexBuffer->Lock(0, 0, &locked, 0)))
        {
            memcpy(locked, block, blockSize);
            IdvVerify(mVertexBuffer->Unlock());
        }
    }
    TreeFree(block, blockSize);
    mPositions = TreeVector<float>();
    mColours = TreeVector<u32>();
    mNormals = TreeVector<float>();
    for (TreeVector<float>& layer : mLayers)
    {
        layer = TreeVector<float>();
    }
}

// Lays out positions and texture layers only; mVertexCount, the coordinate size and the layer
// sizes must be set before. Upload fills the buffer.
void CIdvRenderBuffer::CreateVertexBuffer()
{
    ComputeLayout(false, false);
    CreateVertexBufferOfSize(mVertexCount);
}

// count is in vertices but byteOffset in bytes: with 32-byte vertices, 10 of them from vertex 100
// need an offset of 3200 and lock 320 bytes. The range must lie inside the buffer.
void CIdvRenderBuffer::Upload(const void* vertices, s32 count, s32 byteOffset)
{
    // A count of 0 must stop here, since a lock of size 0 at offset 0 takes the whole buffer.
    if (mVertexBuffer == nullptr || count <= 0)
    {
        return;
    }
    void* locked = nullptr;
    const UINT size = static_cast<UINT>(count * mVertexSize);
    if (SUCCEEDED(mVertexBuffer->Lock(static_cast<UINT>(byteOffset), size, &locked, 0)))
    {
        memcpy(locked, vertices, size);
        IdvVerify(mVertexBuffer->Unlock());
    }
}
