// The shared device's draws and vertex input: the checks of each draw against its streams and
// indices before the adapter draws it, declarations, FVF codes, shaders, streams and indices.
#include "platform/d3d9/state_device.h"

#include "platform/d3d9/format_info.h"
#include "platform/d3d9/state_device_helpers.h"

using namespace state_device;

// ---- Draws ----

HRESULT CStateDevice::CheckVertexSource(UINT vertexEnd)
{
    // The range check measures stream 0, and vertexEnd is one past the last vertex the draw may
    // fetch. Without a buffer, a stride, and an FVF code or declaration to give the vertex its
    // layout, the draw is refused.
    const TStreamBinding& stream = mState.streams[0];
    if (stream.buffer == nullptr || stream.stride == 0 ||
        (mState.fvf == 0 && mState.declaration == nullptr))
    {
        return Reject();
    }
    // The sum is 64-bit because a 32-bit product could wrap and pass a draw that runs past the
    // buffer. With offset 32, stride 16 and vertexEnd 4 the draw needs 32 + 64 = 96 bytes, so a
    // buffer of exactly 96 passes.
    const u64 needed = u64(stream.offset) + u64(vertexEnd) * stream.stride;
    if (needed > stream.buffer->mStorage.memory.size())
    {
        return Reject();
    }
    return D3D_OK;
}

// The draw methods call this after their own checks, so a bad call is refused even on a lost
// device. While the device is lost, a good draw reports success but neither reaches the adapter
// nor changes the counters.
HRESULT CStateDevice::SubmitDraw(const TDrawCall& draw)
{
    if (mLost)
    {
        return D3D_OK;
    }
    ++mCounters.drawCalls;
    mCounters.primitives += draw.primitiveCount;
    AdapterDraw(draw);
    return D3D_OK;
}

HRESULT CStateDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount)
{
    const UINT vertices = VerticesForPrimitives(type, primitiveCount);
    if (!mInScene || vertices == 0)
    {
        return Reject();
    }
    // Two triangles of a list take 6 vertices, so from startVertex 3 the end passed on is 9.
    const HRESULT source = CheckVertexSource(startVertex + vertices);
    if (FAILED(source))
    {
        return source;
    }
    TDrawCall draw;
    draw.type = type;
    draw.primitiveCount = primitiveCount;
    draw.startVertex = startVertex;
    return SubmitDraw(draw);
}

HRESULT CStateDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex,
                                           UINT minVertexIndex, UINT numVertices, UINT startIndex,
                                           UINT primitiveCount)
{
    const UINT indexCount = VerticesForPrimitives(type, primitiveCount);
    const CIndexBuffer* indices = mState.indices;
    // Refusing a negative baseVertexIndex here is what lets the cast to UINT below keep its value.
    if (!mInScene || indexCount == 0 || indices == nullptr || baseVertexIndex < 0)
    {
        return Reject();
    }
    const u32 indexSize = indices->mFormat == D3DFMT_INDEX32 ? 4 : 2;
    // startIndex counts indices, not bytes: 12 indices of 2 bytes from startIndex 6 need (6 + 12)
    // * 2 = 36 bytes.
    if ((u64(startIndex) + indexCount) * indexSize > indices->mStorage.memory.size())
    {
        return Reject();
    }
    // The vertex range comes from the call's own numbers, without reading the indices: base 10,
    // minimum 0 and 4 vertices give an end of 14.
    const HRESULT source = CheckVertexSource(UINT(baseVertexIndex) + minVertexIndex + numVertices);
    if (FAILED(source))
    {
        return source;
    }
    TDrawCall draw;
    draw.type = type;
    draw.primitiveCount = primitiveCount;
    draw.indexed = true;
    draw.baseVertexIndex = baseVertexIndex;
    draw.minVertexIndex = minVertexIndex;
    draw.numVertices = numVertices;
    draw.startIndex = startIndex;
    return SubmitDraw(draw);
}

// Direct3D leaves stream 0 unbound after a draw from the caller's memory.
void CStateDevice::UnbindStreamZero()
{
    mState.streams[0].offset = 0;
    mState.streams[0].stride = 0;
    // The cast is needed because Rebind deduces its type from both arguments, and a bare nullptr
    // does not match a pointer parameter.
    Rebind(mState.streams[0].buffer, static_cast<CVertexBuffer*>(nullptr));
}

// Draws from the caller's memory, so no bound buffer is measured. Stream 0 is unbound only after
// the submission, and also when a lost device skipped the draw; a rejected call leaves the binding
// as it was.
HRESULT CStateDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount,
                                      const void* vertexData, UINT vertexStride)
{
    const UINT vertices = VerticesForPrimitives(type, primitiveCount);
    if (!mInScene || vertices == 0 || vertexData == nullptr || vertexStride == 0 ||
        (mState.fvf == 0 && mState.declaration == nullptr))
    {
        return Reject();
    }
    TDrawCall draw;
    draw.type = type;
    draw.primitiveCount = primitiveCount;
    draw.numVertices = vertices;
    draw.userVertices = vertexData;
    draw.userStride = vertexStride;
    const HRESULT result = SubmitDraw(draw);
    UnbindStreamZero();
    return result;
}

HRESULT CStateDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex,
                                             UINT numVertices, UINT primitiveCount,
                                             const void* indexData, D3DFORMAT indexFormat,
                                             const void* vertexData, UINT vertexStride)
{
    const UINT indexCount = VerticesForPrimitives(type, primitiveCount);
    // The index format is checked here because it arrives with the call, not with an index buffer
    // that was checked when it was created.
    if (!mInScene || indexCount == 0 || indexData == nullptr || vertexData == nullptr ||
        vertexStride == 0 || (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32) ||
        (mState.fvf == 0 && mState.declaration == nullptr))
    {
        return Reject();
    }
    TDrawCall draw;
    draw.type = type;
    draw.primitiveCount = primitiveCount;
    draw.indexed = true;
    draw.minVertexIndex = minVertexIndex;
    draw.numVertices = numVertices;
    draw.userVertices = vertexData;
    draw.userStride = vertexStride;
    draw.userIndices = indexData;
    draw.userIndexFormat = indexFormat;
    const HRESULT result = SubmitDraw(draw);
    UnbindStreamZero();
    // The indexed form drops the bound index buffer as well as stream 0, so a later
    // DrawIndexedPrimitive needs SetIndices again.
    Rebind(mState.indices, static_cast<CIndexBuffer*>(nullptr));
    return result;
}

// ---- Vertex input ----

HRESULT CStateDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration)
{
    auto* parsed = AsDeclaration(declaration);
    if (declaration != nullptr && parsed == nullptr)
    {
        return Reject();
    }
    // The declaration and the FVF code exclude each other: setting one clears the other, here and
    // in SetFVF. A null declaration therefore clears both, and draws are refused until one is set
    // again.
    Rebind(mState.declaration, parsed);
    mState.fvf = 0;
    return D3D_OK;
}

HRESULT CStateDevice::GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration)
{
    return HandOut(static_cast<IDirect3DVertexDeclaration9*>(mState.declaration), declaration);
}

HRESULT CStateDevice::SetFVF(DWORD fvf)
{
    // A vertex size of 0 marks a code that cannot be used. Code 0 itself is let through and clears
    // the vertex format.
    if (fvf != 0 && FvfVertexSize(fvf) == 0)
    {
        return Reject();
    }
    mState.fvf = fvf;
    Rebind(mState.declaration, static_cast<CVertexDeclaration*>(nullptr));
    return D3D_OK;
}

HRESULT CStateDevice::GetFVF(DWORD* fvf)
{
    if (fvf == nullptr)
    {
        return Reject();
    }
    *fvf = mState.fvf;
    return D3D_OK;
}

HRESULT CStateDevice::SetVertexShader(IDirect3DVertexShader9* shader)
{
    // Only null is accepted, which in Direct3D selects fixed-function vertex processing.
    if (shader != nullptr)
    {
        return Reject();
    }
    mVertexShader = nullptr;
    return D3D_OK;
}

HRESULT CStateDevice::GetVertexShader(IDirect3DVertexShader9** shader)
{
    return HandOut(mVertexShader, shader);
}

HRESULT CStateDevice::SetPixelShader(IDirect3DPixelShader9* shader)
{
    if (shader != nullptr)
    {
        return Reject();
    }
    mPixelShader = nullptr;
    return D3D_OK;
}

HRESULT CStateDevice::GetPixelShader(IDirect3DPixelShader9** shader)
{
    return HandOut(mPixelShader, shader);
}

HRESULT CStateDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                      UINT stride)
{
    auto* vertices = AsVertexBuffer(buffer);
    // The stream number is tested before it indexes the array below. An offset must lie strictly
    // inside a buffer, but with a null buffer, which unbinds the stream, any offset is accepted
    // and stored.
    if (stream >= MAX_STREAMS || (buffer != nullptr && vertices == nullptr) ||
        (vertices != nullptr && offset >= vertices->mStorage.memory.size()))
    {
        return Reject();
    }
    Rebind(mState.streams[stream].buffer, vertices);
    mState.streams[stream].offset = offset;
    mState.streams[stream].stride = stride;
    return D3D_OK;
}

HRESULT CStateDevice::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset,
                                      UINT* stride)
{
    if (stream >= MAX_STREAMS || offset == nullptr || stride == nullptr)
    {
        return Reject();
    }
    *offset = mState.streams[stream].offset;
    *stride = mState.streams[stream].stride;
    // HandOut adds a reference that the caller must release. An unbound stream succeeds with a
    // null buffer.
    return HandOut(static_cast<IDirect3DVertexBuffer9*>(mState.streams[stream].buffer), buffer);
}

HRESULT CStateDevice::SetIndices(IDirect3DIndexBuffer9* buffer)
{
    auto* indices = AsIndexBuffer(buffer);
    if (buffer != nullptr && indices == nullptr)
    {
        return Reject();
    }
    Rebind(mState.indices, indices);
    return D3D_OK;
}

HRESULT CStateDevice::GetIndices(IDirect3DIndexBuffer9** buffer)
{
    return HandOut(static_cast<IDirect3DIndexBuffer9*>(mState.indices), buffer);
}
