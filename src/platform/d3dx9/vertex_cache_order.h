// The face and vertex orders that D3DXOptimizeFaces and D3DXOptimizeVertices hand out: faces
// reordered so that a post-transform vertex cache finds their vertices again, then vertices
// renumbered in the order those faces first use them.
//
// Faces follow Tom Forsyth's linear-speed vertex cache optimisation: a simulated LRU cache of
// VERTEX_CACHE_SIMULATED entries gives each vertex a score (high for the most recent entries,
// none beyond the cache) plus a bonus for vertices with few faces left, so that lone triangles
// are not stranded; the next face is always the best-scoring one among the faces of the cached
// vertices, or, when none is left there, the best remaining face of the mesh. The order does not
// depend on any particular cache size, which is the point of the scores.
#pragma once

#include "platform/types.h"

#include <vector>

// Entries of the simulated cache; scores beyond it are 0.
constexpr u32 VERTEX_CACHE_SIMULATED = 32;

// faceOrder[new face] = old face, for faces of three indices below vertexCount; false (and no
// order) when an index is out of range.
bool OrderFacesForVertexCache(const std::vector<u32>& indices, u32 vertexCount,
                              std::vector<u32>* faceOrder);

// vertexOrder[new vertex] = old vertex: the vertices in the order the faces first use them, then
// the unused ones in their own order, so it is always a permutation of 0..vertexCount-1; false
// when an index is out of range.
bool OrderVerticesByFirstUse(const std::vector<u32>& indices, u32 vertexCount,
                             std::vector<u32>* vertexOrder);
