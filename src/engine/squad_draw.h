// What the body and attachment renderers of a squad share: a man's placement (his facing turn
// and position), his texture-variant hash, the squad streams written batch after batch, and
// the indexed draws with and without the squad effect.
#pragma once

#include "engine/squad.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9effect.h"

#include <string>

class CVDevice;

namespace squad_draw
{
// The FX and normal maps beside a colour texture.
constexpr const char* FX_TEXTURE_SUFFIX = "-fx.tga";
constexpr const char* NORMAL_MAP_SUFFIX = "_N.tga";

// A texture named after another: its name less the last four characters (the extension), then
// the suffix ("SOLDIER.tga" and "-fx.tga" give "SOLDIER-fx.tga").
inline std::string TextureBeside(const char* name, const char* suffix)
{
    const std::string base(name);
    return base.substr(0, base.size() > 4 ? base.size() - 4 : 0) + suffix;
}

// A man turned about the vertical axis by his facing and moved to his position: a point
// (x, y, z) goes to (c x + s z + X, y + Y, c z - s x + Z).
struct TPlacement
{
    float c;
    float s;
    float x;
    float y;
    float z;
};

TPlacement ManPlacement(const CVSquad& squad, u32 man);

// The placements of a squad's men (those with a state other than 0), worked out once for one
// draw of the squad: the bodies and both attachments read them. A scope opened inside another
// for the same squad reads that one's; only the outermost works them out. Main thread only.
class CPlacementScope
{
public:
    explicit CPlacementScope(const CVSquad& squad);
    ~CPlacementScope();
    CPlacementScope(const CPlacementScope&) = delete;
    CPlacementScope& operator=(const CPlacementScope&) = delete;

    const TPlacement& operator[](u32 man) const { return mPlacements[man]; }

private:
    const CVSquad* mSquad;
    CPlacementScope* mOuter;
    const TPlacement* mPlacements;
    TPlacement mOwn[SQUAD_MAX_MEN];
};

// The vector units the renderers place vertices with, narrowest first: SSE2 is every x86-64
// processor's, the wider ones are used where the processor has them.
enum eVectorUnit : u32
{
    eVectorUnitSSE2 = 0,
    eVectorUnitAVX = 1,
    eVectorUnitAVX512 = 2,
};

// The widest unit the processor has, within the limit.
eVectorUnit VectorUnit();
// The device's world, view and projection transforms multiplied in that order.
D3DXMATRIX WorldViewProjection(IDirect3DDevice9* d3d);
// Keeps the renderers to units no wider than the one given (so that every way of placing
// vertices can be checked on one processor); the limit before.
eVectorUnit LimitVectorUnit(eVectorUnit widest);

// The hash a man's texture variant comes from: the squad's seed shifted by one to four bits
// (by the man's index plus slot), mixed with the index.
inline u32 VariantHash(u32 seed, u32 man, u32 slot)
{
    return (seed >> (((man + slot) & 3) + 1)) ^ (man * 0x09371767u);
}

// One indexed triangle-list draw.
struct TIndexedDraw
{
    INT baseVertex;
    UINT vertices;
    UINT startIndex;
    UINT triangles;
};

// The draw of men whole men of the replicated index range from startIndex, each of manVertices
// vertices and manTriangles triangles, the first at baseVertex.
TIndexedDraw ManBatchDraw(u32 baseVertex, u32 manVertices, u32 startIndex, u32 manTriangles,
                          u32 men);

// Draws with the device's current streams and states; a failure is logged.
void DrawIndexed(IDirect3DDevice9* d3d, const TIndexedDraw& draw);
// Every pass of the technique over the stream, in the declaration's layout.
void DrawWithEffect(IDirect3DDevice9* d3d, D3DXHANDLE technique, u32 declaration,
                    IDirect3DVertexBuffer9* stream, u32 stride, const TIndexedDraw& draw);
// The stream in the position, normal and uv layout of the fixed-function pipeline.
void DrawFixedFunction(IDirect3DDevice9* d3d, IDirect3DVertexBuffer9* stream, u32 stride,
                       const TIndexedDraw& draw);
// Sets the index buffer of the range's store (which must have one).
void SetIndicesOf(IDirect3DDevice9* d3d, const TIndexRange* range);

// Streams A and B of one pass, written in batches of whole men: the first batch from vertex 0
// after a discarding lock, each further one after the men already drawn while whole men still
// fit (a no-overwrite lock), else from vertex 0 again. The cursor is the device's squad stream
// cursor, which the shadow hook's redraw reads. Only the vertices of the men about to be
// written are locked, so that a batch uploads no more than it draws. A stream that cannot be
// locked at the second try ends the pass (nothing more is written or drawn).
class CSquadStreams
{
public:
    // A batch holds at most mostMen men (an attachment's index range has 48 copies) and never
    // more than the stream's room.
    CSquadStreams(CVDevice* device, IDirect3DVertexBuffer9* streamA,
                  IDirect3DVertexBuffer9* streamB, u32 floats, u32 manVertices, bool shadow,
                  u32 mostMen = SQUAD_VOXTAR_BUFFER_VERTICES);

    // The pass's first batch, with room for at most wanted men.
    bool Start(u32 wanted);
    // After a batch of drawn men: the cursor moves past them and the next batch gets room for
    // at most wanted men.
    bool Next(u32 drawn, u32 wanted);
    void Unlock();

    bool Ok() const { return !mFailed; }
    // The batch's shadow copies go to the shadow keeper instead of stream B.
    bool KeptCopies() const { return mKept; }
    u32 Capacity() const { return mCapacity; }
    u32 Cursor() const;
    // Where man m of the batch is written.
    float* VerticesA(u32 m) const;
    float* VerticesB(u32 m) const;
    // The stream-end check: a write must end within one batch of stream A.
    void CheckEnd(const float* end) const;

private:
    bool Lock(DWORD flags, u32 wanted);
    // The men a batch from the cursor has room for.
    u32 Room(u32 cursor) const;

    CVDevice* mDevice;
    IDirect3DVertexBuffer9* mStreamA;
    IDirect3DVertexBuffer9* mStreamB;
    u32 mFloats;
    u32 mManVertices;
    bool mShadow;
    u32 mMostMen;
    u32 mCapacity = 0;
    bool mFailed = false;
    bool mLocked = false;
    bool mKept = false;
    // The start of each buffer while locked (bytes before the cursor are not written).
    u8* mBaseA = nullptr;
    u8* mBaseB = nullptr;
};
} // namespace squad_draw
