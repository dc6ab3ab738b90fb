// Forsyth's vertex cache optimisation and the first-use vertex order.
#include "platform/d3dx9/vertex_cache_order.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr u32 FACE_CORNERS = 3;
// Forsyth's published constants.
constexpr float CACHE_DECAY_POWER = 1.5f;
constexpr float LAST_FACE_SCORE = 0.75f;
constexpr float VALENCE_BOOST_SCALE = 2.0f;
constexpr float VALENCE_BOOST_POWER = 0.5f;
constexpr s32 NOT_CACHED = -1;
// The largest u32 marks "no face", so it cannot be mistaken for a real face number.
constexpr u32 NO_FACE = 0xFFFFFFFFu;

// Adds a bonus for a place in the cache to one for having few faces left, so that nearly finished
// vertices get used up. Position 3 scores 1, more than the 0.75 of the face just drawn, and later
// positions fall towards 0. One face left adds 2, four add 1, so a vertex at position 3 with four
// faces left scores 2.
float VertexScore(s32 cachePosition, u32 facesLeft)
{
    // Has to come before the power below, which would be infinite for zero faces.
    if (facesLeft == 0)
    {
        return -1.0f; // nothing left to draw with it
    }
    float score = 0.0f;
    if (cachePosition >= 0)
    {
        if (cachePosition < s32(FACE_CORNERS))
        {
            // The face just drawn: a fixed score, so that the next face does not simply reuse
            // the same edge over and over.
            score = LAST_FACE_SCORE;
        }
        else
        {
            const float scale = 1.0f / float(VERTEX_CACHE_SIMULATED - FACE_CORNERS);
            score = std::pow(1.0f - float(cachePosition - s32(FACE_CORNERS)) * scale,
                             CACHE_DECAY_POWER);
        }
    }
    return score + VALENCE_BOOST_SCALE * std::pow(float(facesLeft), -VALENCE_BOOST_POWER);
}

// Per vertex: its faces not yet placed (a slice of one shared array), its place in the simulated
// cache and its score.
struct TVertexState
{
    // Start of the vertex's slice in mVertexFaces, fixed once built. The first facesLeft entries
    // of the slice are the faces still to place.
    u32 firstFace = 0;
    u32 facesLeft = 0;
    s32 cachePosition = NOT_CACHED;
    float score = 0.0f;
};

// Greedy ordering: place a face, update the simulated cache, then take the best face touching it.
// An object serves for one Order call, since placing faces uses up the adjacency and moves the
// cursor.
class CFaceOrderer
{
public:
    CFaceOrderer(const std::vector<u32>& indices, u32 vertexCount)
        : mIndices(indices), mFaceCount(u32(indices.size() / FACE_CORNERS)), mVertices(vertexCount),
          mFaceScores(mFaceCount, 0.0f), mPlaced(mFaceCount, false)
    {
        // The adjacency comes first because vertex scores need the face counts, and face scores in
        // turn add up vertex scores.
        BuildAdjacency();
        for (TVertexState& vertex : mVertices)
        {
            vertex.score = VertexScore(NOT_CACHED, vertex.facesLeft);
        }
        for (u32 face = 0; face < mFaceCount; ++face)
        {
            mFaceScores[face] = FaceScore(face);
        }
    }

    void Order(std::vector<u32>* order)
    {
        order->clear();
        order->reserve(mFaceCount);
        u32 next = NO_FACE;
        for (u32 placed = 0; placed < mFaceCount; ++placed)
        {
            // True at the start and whenever the cached vertices have no faces left, for instance
            // at the end of a separate piece of the mesh.
            if (next == NO_FACE)
            {
                next = NextUnplacedFace();
            }
            order->push_back(next);
            Place(next);
            next = BestCachedFace();
        }
    }

private:
    void BuildAdjacency()
    {
        // Counts the uses of each vertex, turns the counts into slice starts, then fills the
        // slices. Faces 0 1 2 and 2 1 3 give counts 1 2 2 1, starts 0 1 3 5 and the shared array
        // 0, 0 1, 0 1, 1.
        for (u32 index : mIndices)
        {
            ++mVertices[index].facesLeft;
        }
        u32 start = 0;
        for (TVertexState& vertex : mVertices)
        {
            vertex.firstFace = start;
            start += vertex.facesLeft;
            // Reset to serve as the write position in the slice; the fill below counts it up
            // again.
            vertex.facesLeft = 0;
        }
        mVertexFaces.resize(start);
        for (u32 face = 0; face < mFaceCount; ++face)
        {
            for (u32 corner = 0; corner < FACE_CORNERS; ++corner)
            {
                TVertexState& vertex = mVertices[mIndices[face * FACE_CORNERS + corner]];
                mVertexFaces[vertex.firstFace + vertex.facesLeft++] = face;
            }
        }
    }

    float FaceScore(u32 face) const
    {
        float score = 0.0f;
        for (u32 corner = 0; corner < FACE_CORNERS; ++corner)
        {
            score += mVertices[mIndices[face * FACE_CORNERS + corner]].score;
        }
        return score;
    }

    // Without a face at hand in the cache, the next one in the mesh's own order: linear over the
    // whole run, however many separate pieces the mesh has.
    u32 NextUnplacedFace()
    {
        // Placed faces stay placed, so the cursor need not go back. The loop has no end test: it
        // relies on an unplaced face being left, which Order ensures by calling it only while
        // placed is below mFaceCount.
        while (mPlaced[mCursor])
        {
            ++mCursor;
        }
        return mCursor;
    }

    void RemoveFace(TVertexState& vertex, u32 face)
    {
        u32* begin = &mVertexFaces[vertex.firstFace];
        u32* end = begin + vertex.facesLeft;
        // The last live entry fills the gap, as order within a slice does not matter. A face that
        // names a vertex twice is listed twice, and Place removes one entry per corner.
        u32* found = std::find(begin, end, face);
        if (found != end)
        {
            *found = *(end - 1);
            --vertex.facesLeft;
        }
    }

    void Place(u32 face)
    {
        mPlaced[face] = true;
        // The new cache is the face's corners followed by the old entries not among them: 5 6 7
        // with face 7 8 9 becomes 7 8 9 5 6. Repeated corners go in once, so a vertex holds only
        // one position.
        std::vector<u32> cache;
        cache.reserve(VERTEX_CACHE_SIMULATED + FACE_CORNERS);
        for (u32 corner = 0; corner < FACE_CORNERS; ++corner)
        {
            const u32 index = mIndices[face * FACE_CORNERS + corner];
            RemoveFace(mVertices[index], face);
            if (std::find(cache.begin(), cache.end(), index) == cache.end())
            {
                cache.push_back(index);
            }
        }
        for (u32 index : mCache)
        {
            if (std::find(cache.begin(), cache.end(), index) == cache.end())
            {
                cache.push_back(index);
            }
        }
        // Entries pushed past the end leave the cache.
        for (size_t i = VERTEX_CACHE_SIMULATED; i < cache.size(); ++i)
        {
            // Must happen before the resize drops these entries, or they would keep a position and
            // score from a cache they have left.
            mVertices[cache[i]].cachePosition = NOT_CACHED;
            mVertices[cache[i]].score = VertexScore(NOT_CACHED, mVertices[cache[i]].facesLeft);
        }
        cache.resize(std::min<size_t>(cache.size(), VERTEX_CACHE_SIMULATED));
        for (size_t i = 0; i < cache.size(); ++i)
        {
            TVertexState& vertex = mVertices[cache[i]];
            vertex.cachePosition = s32(i);
            vertex.score = VertexScore(vertex.cachePosition, vertex.facesLeft);
        }
        mCache.swap(cache);
    }

    // The best-scoring face left among the faces of the cached vertices, their scores brought up
    // to date; NO_FACE when they have none left.
    u32 BestCachedFace()
    {
        u32 best = NO_FACE;
        // Below any real candidate: a face still listed counts towards each of its corners, so
        // their scores are positive. On a tie the face found first stays, which favours recently
        // used vertices.
        float bestScore = -1.0f;
        for (u32 index : mCache)
        {
            const TVertexState& vertex = mVertices[index];
            for (u32 i = 0; i < vertex.facesLeft; ++i)
            {
                const u32 face = mVertexFaces[vertex.firstFace + i];
                mFaceScores[face] = FaceScore(face);
                if (mFaceScores[face] > bestScore)
                {
                    bestScore = mFaceScores[face];
                    best = face;
                }
            }
        }
        return best;
    }

    // A reference, not a copy: the caller's indices must outlive this object and stay unchanged
    // meanwhile.
    const std::vector<u32>& mIndices;
    u32 mFaceCount;
    std::vector<TVertexState> mVertices;
    std::vector<u32> mVertexFaces;
    std::vector<float> mFaceScores;
    std::vector<bool> mPlaced;
    // Most recently used vertex first, without duplicates and at most VERTEX_CACHE_SIMULATED long
    // after each Place.
    std::vector<u32> mCache;
    u32 mCursor = 0;
};

// Both functions below use the indices as subscripts without further checks, so this test must
// come first. An empty list passes and gives an empty face order.
bool IndicesInRange(const std::vector<u32>& indices, u32 vertexCount)
{
    return std::all_of(indices.begin(), indices.end(),
                       [vertexCount](u32 index) { return index < vertexCount; });
}
} // namespace

// Entry i of the result is the old number of the face to draw i-th. When an index is out of range,
// faceOrder is left as it was. It must not be the index vector itself, which Order would clear
// while still reading it.
bool OrderFacesForVertexCache(const std::vector<u32>& indices, u32 vertexCount,
                              std::vector<u32>* faceOrder)
{
    if (!IndicesInRange(indices, vertexCount))
    {
        return false;
    }
    CFaceOrderer orderer(indices, vertexCount);
    orderer.Order(faceOrder);
    return true;
}

// Gives the old vertex number for each new position: indices 2 0 2 1 with 4 vertices give 2 0 1 3.
// The output must be a different vector from the indices, as it is cleared before they are read.
bool OrderVerticesByFirstUse(const std::vector<u32>& indices, u32 vertexCount,
                             std::vector<u32>* vertexOrder)
{
    if (!IndicesInRange(indices, vertexCount))
    {
        return false;
    }
    std::vector<bool> taken(vertexCount, false);
    vertexOrder->clear();
    vertexOrder->reserve(vertexCount);
    for (u32 index : indices)
    {
        if (!taken[index])
        {
            taken[index] = true;
            vertexOrder->push_back(index);
        }
    }
    // Unused vertices go to the end in their old order, so the result holds each vertex exactly
    // once.
    for (u32 vertex = 0; vertex < vertexCount; ++vertex)
    {
        if (!taken[vertex])
        {
            vertexOrder->push_back(vertex);
        }
    }
    return true;
}
