// Dynamic buffers on the GL adapter: discarding locks reuse the buffer's storage (a ring of
// regions) while every draw still sees the vertices and indices written for it, through the
// ring's wraps and with the draws still pending, and wait for the GPU only now and then;
// no-overwrite writes join the current region
// and writes in place wait for the draws they overlap. A managed buffer's upload goes in pieces
// and still keeps a pending draw's vertices. Indexed draws read the vertices their indices name.
// And a windowed device's presents wait for the display's refresh.
#include "gl_adapter_fixture.h"
#include "platform/d3d9/gl_buffer_ring.h"

#include <gtest/gtest.h>

namespace
{
using test::GLAdapterTest;

constexpr DWORD SCREEN_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
constexpr UINT CELL = 8;
constexpr UINT COLUMNS = test::WIDTH / CELL;
constexpr UINT ROWS = test::HEIGHT / CELL;
constexpr UINT QUAD_VERTICES = 6;

struct TScreenVertex
{
    float x, y, z, rhw;
    D3DCOLOR color;
};

// Quads in a buffer whose discards each fill a whole region of its ring (the quad is written at
// its end), so that a ring of a few copies wraps every few discards.
constexpr UINT LARGE_QUADS = CGLBufferRing::RING_BYTES / CGLBufferRing::MIN_RING_COPIES /
                                 (QUAD_VERTICES * sizeof(TScreenVertex)) +
                             1;

// A colour of its own for each cell.
D3DCOLOR CellColour(UINT cell)
{
    return 0xFF000000u | ((cell * 37u) & 0xFFu) << 16 | ((cell * 91u + 40u) & 0xFFu) << 8 |
           ((cell * 53u + 7u) & 0xFFu);
}

// Two triangles covering a cell of the grid.
void WriteCell(UINT cell, D3DCOLOR colour, TScreenVertex* out)
{
    const float left = float(cell % COLUMNS * CELL) - 0.5f;
    const float top = float(cell / COLUMNS * CELL) - 0.5f;
    const float right = left + CELL;
    const float bottom = top + CELL;
    const TScreenVertex quad[QUAD_VERTICES] = {
        {left, top, 0.5f, 1, colour},     {right, top, 0.5f, 1, colour},
        {right, bottom, 0.5f, 1, colour}, {left, top, 0.5f, 1, colour},
        {right, bottom, 0.5f, 1, colour}, {left, bottom, 0.5f, 1, colour}};
    std::memcpy(out, quad, sizeof(quad));
}

class GLBufferTest : public GLAdapterTest
{
protected:
    void SetUp() override
    {
        GLAdapterTest::SetUp();
        mDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
        mDevice->SetRenderState(D3DRS_ZENABLE, FALSE);
        mDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        mDevice->SetFVF(SCREEN_FVF);
        mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    }
    IDirect3DVertexBuffer9* DynamicVertices(UINT vertices)
    {
        IDirect3DVertexBuffer9* buffer = nullptr;
        EXPECT_EQ(mDevice->CreateVertexBuffer(vertices * sizeof(TScreenVertex),
                                              D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, SCREEN_FVF,
                                              D3DPOOL_DEFAULT, &buffer, nullptr),
                  D3D_OK);
        return buffer;
    }
    TScreenVertex* Lock(IDirect3DVertexBuffer9* buffer, UINT firstVertex, DWORD flags)
    {
        void* data = nullptr;
        EXPECT_EQ(buffer->Lock(firstVertex * sizeof(TScreenVertex),
                               QUAD_VERTICES * sizeof(TScreenVertex), &data, flags),
                  D3D_OK);
        return static_cast<TScreenVertex*>(data);
    }
    u64 Allocated() const { return D3D9GetCounters(mDevice).bufferBytesAllocated; }
    u32 Waits() const { return D3D9GetCounters(mDevice).bufferWaits; }
    // Each cell's centre against the colour it was drawn with.
    void ExpectCells(const std::vector<D3DCOLOR>& colours)
    {
        const std::vector<u32> pixels = ReadBack();
        for (UINT cell = 0; cell < colours.size(); ++cell)
        {
            EXPECT_EQ(
                At(pixels, cell % COLUMNS * CELL + CELL / 2, cell / COLUMNS * CELL + CELL / 2),
                colours[cell])
                << "cell " << cell;
        }
    }
};

TEST_F(GLBufferTest, DiscardsReuseTheStorageAndEveryPendingDrawKeepsItsOwnData)
{
    // Room for many quads in each buffer, the last one rewritten with a discarding lock for
    // every cell: each discard takes a whole region, so the ring wraps many times over draws
    // that have not been read back.
    const UINT last = (LARGE_QUADS - 1) * QUAD_VERTICES;
    IDirect3DVertexBuffer9* vertices = DynamicVertices(LARGE_QUADS * QUAD_VERTICES);
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(mDevice->CreateIndexBuffer(LARGE_QUADS * QUAD_VERTICES * sizeof(u16),
                                         D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                         D3DPOOL_DEFAULT, &indices, nullptr),
              D3D_OK);
    mDevice->SetStreamSource(0, vertices, 0, sizeof(TScreenVertex));
    mDevice->SetIndices(indices);
    ASSERT_EQ(mDevice->BeginScene(), D3D_OK);
    std::vector<D3DCOLOR> colours;
    u64 afterFirst = 0;
    for (UINT cell = 0; cell < COLUMNS * ROWS; ++cell)
    {
        colours.push_back(CellColour(cell));
        WriteCell(cell, colours.back(), Lock(vertices, last, D3DLOCK_DISCARD));
        vertices->Unlock();
        void* data = nullptr;
        ASSERT_EQ(
            indices->Lock(last * sizeof(u16), QUAD_VERTICES * sizeof(u16), &data, D3DLOCK_DISCARD),
            D3D_OK);
        // Every other cell draws its quad backwards through its indices.
        for (u16 i = 0; i < QUAD_VERTICES; ++i)
        {
            static_cast<u16*>(data)[i] = cell % 2 == 0 ? i : u16(QUAD_VERTICES - 1 - i);
        }
        indices->Unlock();
        ASSERT_EQ(
            mDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, INT(last), 0, QUAD_VERTICES, last, 2),
            D3D_OK);
        afterFirst = cell == 0 ? Allocated() : afterFirst;
    }
    mDevice->EndScene();
    EXPECT_GT(afterFirst, 0u);
    EXPECT_EQ(Allocated(), afterFirst) << "no storage allocated after the first draw";
    ExpectCells(colours);
    mDevice->SetStreamSource(0, nullptr, 0, 0);
    mDevice->SetIndices(nullptr);
    vertices->Release();
    indices->Release();
}

// An indexed draw reads only the vertices its indices name, whatever range the caller gives:
// indices that do not start at the first vertex, a base vertex, both index sizes, indices that
// run backwards, and indices from the caller's memory. Each case draws one cell of a buffer of
// many; the others stay black.
TEST_F(GLBufferTest, IndexedDrawsDrawTheVerticesTheirIndicesName)
{
    constexpr UINT CELLS = 12;
    struct TCase
    {
        const char* name;
        bool wide;
        UINT cell;       // the cell the indices name (before the base vertex)
        INT baseVertex;  // added to every index
        bool backwards;  // the indices listed last to first
        bool fromMemory; // DrawIndexedPrimitiveUP
    };
    const TCase cases[] = {
        {"16-bit, the indices of a later cell", false, 3, 0, false, false},
        {"16-bit, a base vertex", false, 0, INT(5 * QUAD_VERTICES), false, false},
        {"32-bit, the indices of a later cell", true, 8, 0, false, false},
        {"32-bit, a base vertex and later indices", true, 2, INT(4 * QUAD_VERTICES), false, false},
        {"16-bit, backwards", false, 10, 0, true, false},
        {"16-bit from memory", false, 7, 0, false, true},
        {"32-bit from memory, backwards", true, 11, 0, true, true},
    };
    std::vector<TScreenVertex> quads(CELLS * QUAD_VERTICES);
    for (UINT cell = 0; cell < CELLS; ++cell)
    {
        WriteCell(cell, CellColour(cell), &quads[cell * QUAD_VERTICES]);
    }
    IDirect3DVertexBuffer9* vertices = nullptr;
    ASSERT_EQ(mDevice->CreateVertexBuffer(UINT(quads.size() * sizeof(TScreenVertex)), 0, SCREEN_FVF,
                                          D3DPOOL_MANAGED, &vertices, nullptr),
              D3D_OK);
    void* data = nullptr;
    vertices->Lock(0, 0, &data, 0);
    std::memcpy(data, quads.data(), quads.size() * sizeof(TScreenVertex));
    vertices->Unlock();
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        // Every cell's indices in the buffer; the draw starts at its cell's.
        std::vector<u32> list(CELLS * QUAD_VERTICES);
        for (UINT i = 0; i < list.size(); ++i)
        {
            const UINT corner = i % QUAD_VERTICES;
            list[i] = i - corner + (c.backwards ? QUAD_VERTICES - 1 - corner : corner);
        }
        std::vector<u16> narrow(list.begin(), list.end());
        const void* source = c.wide ? static_cast<const void*>(list.data()) : narrow.data();
        const UINT size = c.wide ? 4 : 2;
        const UINT first = c.cell * QUAD_VERTICES;
        ASSERT_EQ(mDevice->BeginScene(), D3D_OK);
        if (c.fromMemory)
        {
            const u8* at = static_cast<const u8*>(source) + first * size;
            EXPECT_EQ(mDevice->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, CELLS * QUAD_VERTICES,
                                                      2, at,
                                                      c.wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                                      quads.data(), sizeof(TScreenVertex)),
                      D3D_OK);
        }
        else
        {
            IDirect3DIndexBuffer9* indices = nullptr;
            ASSERT_EQ(mDevice->CreateIndexBuffer(UINT(list.size()) * size, 0,
                                                 c.wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                                 D3DPOOL_MANAGED, &indices, nullptr),
                      D3D_OK);
            indices->Lock(0, 0, &data, 0);
            std::memcpy(data, source, list.size() * size);
            indices->Unlock();
            mDevice->SetStreamSource(0, vertices, 0, sizeof(TScreenVertex));
            mDevice->SetIndices(indices);
            // The range given is the rest of the buffer from the base vertex, as a caller
            // sharing one buffer gives it.
            EXPECT_EQ(mDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, c.baseVertex, 0,
                                                    CELLS * QUAD_VERTICES - UINT(c.baseVertex),
                                                    first, 2),
                      D3D_OK);
            mDevice->SetIndices(nullptr);
            indices->Release();
        }
        mDevice->EndScene();
        const UINT drawn = c.cell + UINT(c.baseVertex) / QUAD_VERTICES;
        std::vector<D3DCOLOR> colours(CELLS, 0xFF000000u);
        colours[drawn] = CellColour(drawn);
        ExpectCells(colours);
    }
    mDevice->SetStreamSource(0, nullptr, 0, 0);
    vertices->Release();
}

// A small buffer rewritten by a discard for every draw laps its ring many times within one
// frame; a discard that comes round to storage a draw of this frame read waits for every draw so
// far, which spares the regions up to them, so the waits stay one a lap, and every draw keeps its
// data.
TEST_F(GLBufferTest, DiscardsOfASmallBufferWaitOnlyAFewTimesALap)
{
    constexpr UINT ROUNDS = 40;
    IDirect3DVertexBuffer9* vertices = DynamicVertices(QUAD_VERTICES);
    mDevice->SetStreamSource(0, vertices, 0, sizeof(TScreenVertex));
    ASSERT_EQ(mDevice->BeginScene(), D3D_OK);
    std::vector<D3DCOLOR> colours(COLUMNS * ROWS);
    const u32 waits = Waits();
    for (UINT draw = 0; draw < ROUNDS * COLUMNS * ROWS; ++draw)
    {
        const UINT cell = draw % (COLUMNS * ROWS);
        colours[cell] = CellColour(draw);
        WriteCell(cell, colours[cell], Lock(vertices, 0, D3DLOCK_DISCARD));
        vertices->Unlock();
        ASSERT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    }
    mDevice->EndScene();
    const u32 laps = ROUNDS * COLUMNS * ROWS / CGLBufferRing::MAX_RING_COPIES + 1;
    EXPECT_GT(Waits() - waits, 0u) << "the ring never came round to storage a draw had read";
    EXPECT_LE(Waits() - waits, laps);
    ExpectCells(colours);
    mDevice->SetStreamSource(0, nullptr, 0, 0);
    vertices->Release();
}

// A ring that comes round only over storage of earlier frames, which their presents saw drawn,
// asks the driver nothing: the frames' fences were read at the presents.
TEST_F(GLBufferTest, DiscardsOverPresentedFramesLapTheRingWithoutWaiting)
{
    constexpr UINT FRAMES = 40;
    constexpr UINT CELLS_A_FRAME = 16;
    static_assert(FRAMES * CELLS_A_FRAME >= 8 * CGLBufferRing::MAX_RING_COPIES,
                  "the frames lap the ring several times");
    IDirect3DVertexBuffer9* vertices = DynamicVertices(QUAD_VERTICES);
    mDevice->SetStreamSource(0, vertices, 0, sizeof(TScreenVertex));
    std::vector<D3DCOLOR> colours(CELLS_A_FRAME);
    const u32 waits = Waits();
    for (UINT frame = 0; frame < FRAMES; ++frame)
    {
        ASSERT_EQ(mDevice->BeginScene(), D3D_OK);
        for (UINT cell = 0; cell < CELLS_A_FRAME; ++cell)
        {
            colours[cell] = CellColour(frame * CELLS_A_FRAME + cell);
            WriteCell(cell, colours[cell], Lock(vertices, 0, D3DLOCK_DISCARD));
            vertices->Unlock();
            ASSERT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
        }
        mDevice->EndScene();
        if (frame + 1 < FRAMES)
        {
            ASSERT_EQ(mDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        }
    }
    EXPECT_EQ(Waits() - waits, 0u);
    ExpectCells(colours);
    mDevice->SetStreamSource(0, nullptr, 0, 0);
    vertices->Release();
}

TEST_F(GLBufferTest, NoOverwriteWritesFollowTheirRegionAndWritesInPlaceWaitForTheirDraw)
{
    IDirect3DVertexBuffer9* vertices = DynamicVertices(2 * QUAD_VERTICES);
    mDevice->SetStreamSource(0, vertices, 0, sizeof(TScreenVertex));
    ASSERT_EQ(mDevice->BeginScene(), D3D_OK);
    // Cell 0 after a discard, cell 1 after it in the same buffer.
    WriteCell(0, CellColour(0), Lock(vertices, 0, D3DLOCK_DISCARD));
    vertices->Unlock();
    EXPECT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    WriteCell(1, CellColour(1), Lock(vertices, QUAD_VERTICES, D3DLOCK_NOOVERWRITE));
    vertices->Unlock();
    EXPECT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, QUAD_VERTICES, 2), D3D_OK);
    // Cell 2 written over cell 0's vertices by a plain lock: cell 0's draw keeps its own.
    WriteCell(2, CellColour(2), Lock(vertices, 0, 0));
    vertices->Unlock();
    EXPECT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    // And cell 3 after a discard that follows them all.
    WriteCell(3, CellColour(3), Lock(vertices, QUAD_VERTICES, D3DLOCK_DISCARD));
    vertices->Unlock();
    EXPECT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, QUAD_VERTICES, 2), D3D_OK);
    mDevice->EndScene();
    ExpectCells({CellColour(0), CellColour(1), CellColour(2), CellColour(3)});
    mDevice->SetStreamSource(0, nullptr, 0, 0);
    vertices->Release();
}

// A managed buffer of several upload pieces, written whole by a plain lock while a draw of what
// it held before is pending: that draw keeps its vertices and the next one reads the new ones,
// in the first piece, on either side of the pieces' joins and in the last, short piece.
TEST_F(GLBufferTest, AManagedBufferRewrittenWholeUploadsEveryPieceAndKeepsThePendingDraw)
{
    constexpr UINT QUAD_BYTES = QUAD_VERTICES * sizeof(TScreenVertex);
    constexpr UINT PIECE_QUADS = GL_UPLOAD_PIECE_BYTES / QUAD_BYTES;
    constexpr UINT QUADS = 3 * PIECE_QUADS + PIECE_QUADS / 2;
    static_assert(GL_UPLOAD_PIECE_BYTES % QUAD_BYTES != 0, "a quad straddles each join");
    const UINT drawn[] = {0,        PIECE_QUADS - 1, PIECE_QUADS, PIECE_QUADS + 1, 2 * PIECE_QUADS,
                          QUADS - 1};
    constexpr UINT DRAWN = sizeof(drawn) / sizeof(drawn[0]);
    static_assert(2 * DRAWN <= COLUMNS * ROWS, "both writes' cells fit the grid");
    IDirect3DVertexBuffer9* vertices = nullptr;
    ASSERT_EQ(mDevice->CreateVertexBuffer(QUADS * QUAD_BYTES, D3DUSAGE_WRITEONLY, SCREEN_FVF,
                                          D3DPOOL_MANAGED, &vertices, nullptr),
              D3D_OK);
    mDevice->SetStreamSource(0, vertices, 0, sizeof(TScreenVertex));
    std::vector<D3DCOLOR> colours(2 * DRAWN);
    ASSERT_EQ(mDevice->BeginScene(), D3D_OK);
    for (UINT write = 0; write < 2; ++write)
    {
        void* data = nullptr;
        ASSERT_EQ(vertices->Lock(0, 0, &data, 0), D3D_OK);
        auto* quads = static_cast<TScreenVertex*>(data);
        for (UINT quad = 0; quad < QUADS; ++quad)
        {
            WriteCell(0, 0xFFFFFFFFu, quads + quad * QUAD_VERTICES);
        }
        for (UINT i = 0; i < DRAWN; ++i)
        {
            const UINT cell = write * DRAWN + i;
            colours[cell] = CellColour(cell);
            WriteCell(cell, colours[cell], quads + drawn[i] * QUAD_VERTICES);
        }
        vertices->Unlock();
        for (UINT i = 0; i < DRAWN; ++i)
        {
            EXPECT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, drawn[i] * QUAD_VERTICES, 2),
                      D3D_OK);
        }
    }
    mDevice->EndScene();
    ExpectCells(colours);
    mDevice->SetStreamSource(0, nullptr, 0, 0);
    vertices->Release();
}

TEST_F(GLAdapterTest, AWindowedDeviceWaitsForTheRefreshWhateverItsInterval)
{
    // The fixture's device is windowed with the IMMEDIATE interval.
    EXPECT_EQ(D3D9GetPresentParameters(mDevice).PresentationInterval,
              D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_TRUE(D3D9PresentsWaitForRefresh(mDevice));
    // Still after a reset, which makes the swap chain again.
    D3DPRESENT_PARAMETERS parameters = D3D9GetPresentParameters(mDevice);
    ASSERT_EQ(mDevice->Reset(&parameters), D3D_OK);
    EXPECT_TRUE(D3D9PresentsWaitForRefresh(mDevice));
}
} // namespace
