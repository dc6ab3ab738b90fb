// CVMesh: the engine's plain, non-skinned mesh. Arrays of vertex positions, normals, texture
// coordinates and colours, a triangle list of 16-bit indices with one texture per triangle, and
// optionally morph frames (whole copies of the positions and normals, one per animation frame,
// read only by GetVertexData).
//
// Its users size it (SetVertexCount, SetFaceCount), fill the arrays directly, may set mFlags,
// and call Upload, which copies the vertices into a range of the device's shared vertex stores
// in the layout of the mesh's FVF and the indices into an index range, and groups the faces
// into runs that share a texture; Render and Draw then make one draw call per group. Every
// resize drops the ranges, so a resized mesh draws nothing until it is uploaded again.
//
// An upload keeps the mesh's ranges when they still fit and rewrites them in place, and frees
// a range it replaces together with the index store made for it, so uploading again (as the
// first draw after each device restore does, to refill the buffers) never adds buffers. A
// single-texture mesh is reordered for the vertex cache on its second upload, once.
#pragma once

#include "kernel/types.h"

class CVMatrix43;
class CVTexture;
struct TIndexRange;
struct TVertexRange;

// Bits of CVMesh::mFlags.
constexpr u32 MESH_FLAG_UNLIT = 0x1;        // drawn with lighting off
constexpr u32 MESH_FLAG_NOFOG = 0x4;        // drawn with the fog states off
constexpr u32 MESH_FLAG_KEEPMATERIAL = 0x8; // no material per group: the caller set one
constexpr u32 MESH_FLAG_NOOPTIMISE = 0x10;  // Upload does not reorder faces and vertices
constexpr u32 MESH_FLAG_OPTIMISED = 0x80000000u;

// Bits of SetVertexCount's streams.
constexpr u32 MESH_STREAM_TEXCOORDS = 1;
constexpr u32 MESH_STREAM_NORMALS = 2;
constexpr u32 MESH_STREAM_COLOURS = 4;

// Floats of one vertex written by GetVertexData: position, then normal.
constexpr u32 MESH_VERTEX_DATA_FLOATS = 6;
// Faces index their vertices with 16 bits.
constexpr u32 MESH_MAX_VERTICES = 65536;

struct TMeshGroup
{
    u32 faceCount;
    u32 firstFace;
};

class CVMesh
{
public:
    CVMesh();
    ~CVMesh();
    CVMesh(const CVMesh&) = delete;
    CVMesh& operator=(const CVMesh&) = delete;

    // Resizes the vertex streams, keeping the values of the kept entries; streams asks for
    // texture coordinates, normals or colours to be created. A new count drops the morph frames
    // (they were copies of the old vertices). False, with the mesh emptied of vertices, when the
    // memory cannot be had.
    bool SetVertexCount(u32 count, u32 streams);
    // Resizes the faces and their textures, keeping the kept entries; added faces are (0, 0, 0)
    // without a texture. False, with no faces left, when memory runs out.
    bool SetFaceCount(u32 count);
    // Keeps a copy of frameCount morph frames of mVertexCount vertices: every frame's positions,
    // then every frame's normals, three floats each.
    bool SetMorphFrames(const float* data, u32 frameCount);

    // (Re)builds the mesh's ranges and groups; without a device nothing happens.
    void Upload();
    // Reorders faces and vertices for the vertex cache: only a single-group mesh not yet
    // optimised (the groups being those of the previous upload).
    void Optimise();

    // Writes each vertex's world position and normal (MESH_VERTEX_DATA_FLOATS floats) at the
    // cursor and advances it; a mesh with morph frames uses the frame of the time.
    void GetVertexData(const CVMatrix43& world, float** cursor, float time) const;
    // Draws the mesh with its own states under the world matrix; an override texture replaces
    // every group's texture unless MESH_FLAG_KEEPMATERIAL is set.
    void Render(const CVMatrix43& world, CVTexture* override);
    // Draws the groups with the caller's world transform, fog and lighting.
    void Draw(bool applyMaterials);

    // Copies of one mesh placed apart, drawn in one draw a group (many missiles of one model):
    // MakeCopies sizes the mesh to `copies` copies of source, its texture coordinates, colours,
    // faces and face textures copied once, each copy's faces after the previous copy's; each
    // frame PlaceCopy writes a copy's positions and normals under its world matrix,
    // UploadCopies sends the first copies, and RenderCopies draws them. False, with the mesh
    // left empty, when the copies would need more vertices than 16-bit indices reach or the
    // memory cannot be had.
    bool MakeCopies(const CVMesh& source, u32 copies);
    void PlaceCopy(const CVMesh& source, u32 copy, const CVMatrix43& world);
    // Rewrites the vertices of the first copies in place (the whole upload when there is none
    // yet).
    void UploadCopies(const CVMesh& source, u32 copies);
    // Draws like Render with the world matrix given, but only the faces of the first copies.
    void RenderCopies(const CVMatrix43& world, const CVMesh& source, u32 copies);

    u32 VertexCount() const { return mVertexCount; }
    u32 FaceCount() const { return mFaceCount; }
    // The flexible vertex format of the uploaded layout.
    u32 VertexFormat() const;

    u32 mFlags;
    u32 mVertexCount;
    u32 mFaceCount;
    u16* mFaces;                // three vertex indices a face
    CVTexture** mFaceTextures;  // per face, not owned; null draws untextured
    float* mTexCoordStream;     // u, v per vertex, or null
    float* mPositionStream;     // x, y, z per vertex
    float* mNormalStream;       // x, y, z per vertex, or null
    u32* mColourStream;         // 0xAARRGGBB per vertex, or null
    TVertexRange* mVertexRange; // null until uploaded, and after every resize
    TIndexRange* mIndexRange;
    TMeshGroup* mGroups;
    u32 mGroupCount;
    float* mMorphData; // frames x vertices positions, then as many normals
    u32 mMorphFrameCount;

private:
    void ReleaseRanges();
    void FreeVertexStreams();
    bool RangesFit() const;
    bool AllocateRanges();
    void WriteVertices();
    // The first count vertices in the layout of the FVF at target.
    void WriteVertices(u8* target, u32 count) const;
    bool BuildGroups();
    void WriteIndices();
    void ApplyFog(bool fogWanted);
    void RenderFaces(const CVMatrix43& world, CVTexture* override, u32 faceLimit);
    // Draws the groups up to faceLimit faces in all.
    void DrawGroups(CVTexture* override, u32 faceLimit);
};
