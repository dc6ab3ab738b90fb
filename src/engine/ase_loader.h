// CVASELoader: reads a scene in the ASCII scene export text format (".ASE") and turns it into a
// frame tree of plain meshes with keyframe animation and textures from the texture cache. The
// loader is a short-lived object on the caller's stack: construct, Load, destroy; the returned
// tree outlives it (the caller frees it with CVFrame::FreeMeshes and delete).
//
// The text is a stream of tokens. "*KEYWORD value" is a value token, or a block when the value
// holds a "{"; the value runs to the next "*" or "}", so a value may span lines and no value holds
// either character; "}" closes the innermost block. Keywords are matched without regard to case
// against two tables, one of blocks and one of values; a block in neither table is skipped with
// all it holds, a value in neither is ignored. Vectors are stored with their second and third
// components exchanged: the file's z-up right-handed space becomes the engine's y-up left-handed
// one.
//
// While the file is read, each GEOMOBJECT becomes a node (a frame with its mesh, names and
// animation); the end of a MESH block splits the file's separately indexed positions and texture
// coordinates into one vertex per distinct pair; the end of a MESH_ANIMATION block turns its
// meshes into the morph frames of the node's mesh; the end of a GEOMOBJECT gives its faces the
// textures of its material. After the last token the nodes are linked into a tree by their
// parent names, every node's world-space description becomes a transform relative to its parent
// and a mesh in its own space, and the meshes are uploaded.
//
// A file that breaks the format's rules or the limits below is refused as a whole: a warning
// names the file and the line, everything made from it is freed, and Load returns null.
#pragma once

#include "kernel/types.h"

#include <cstdarg>
#include <vector>

class CVFrame;
class CVMesh;
class CVTexture;

// Characters of a keyword or a value, with the terminator.
constexpr u32 ASE_DECODE_MAX_LINE = 512;
// Blocks open at once.
constexpr u32 ASE_MAX_CHUNK_DEPTH = 10;
// Characters of a texture file name, with the terminator.
constexpr u32 ASE_MAX_TEXTURE_NAME = 260;
constexpr u32 ASE_MAX_SUBMATERIALS = 128;
// Limits of the sizes a file declares, so that a bad count cannot ask for unbounded memory.
constexpr s32 ASE_MAX_MATERIALS = 1024;
constexpr u32 ASE_MAX_FACES = 262144;
constexpr u32 ASE_MAX_TEXTURE_VERTICES = 262144;
// Faces index their vertices with 16 bits.
constexpr u32 ASE_MAX_VERTICES = 65536;
// Floats of one node's morph frames.
constexpr u64 ASE_MAX_MORPH_FLOATS = 16u * 1024u * 1024u;

struct TASEMaterial
{
    char names[ASE_MAX_SUBMATERIALS][ASE_MAX_TEXTURE_NAME];
    CVTexture* textures[ASE_MAX_SUBMATERIALS];
    s32 subMatCount; // 0: the material's own texture is entry 0
};

// One mesh of a mesh animation: the node's mesh at one frame.
struct TASEMeshAnim
{
    CVMesh* mesh;
    s32 frame; // -1 until its TIMEVALUE
    TASEMeshAnim* next;
};

// One geometry object of the file.
struct TASENode
{
    CVFrame* frame;
    char* name;              // malloc copy, or null
    char* parentName;        // malloc copy, or null
    TASEMeshAnim* meshAnims; // newest first
    TASENode* next;
};

// One face of the mesh being read: its file vertices and its corners' texture coordinates.
struct TASEFace
{
    u32 vertex[3];
    float uv[3][2];
};

// One output vertex of the mesh being split.
struct TASESplitVertex
{
    float position[3];
    float normal[3];
    float u;
    float v;
    u32 vertex; // the file's vertex
};

struct TASEKeyword
{
    const char* name;
    s32 id;
};

enum eASEToken
{
    eASETokenValue,
    eASETokenBlock,
    eASETokenClose,
    eASETokenEnd,
};

class CVASELoader
{
public:
    CVASELoader();
    ~CVASELoader();
    CVASELoader(const CVASELoader&) = delete;
    CVASELoader& operator=(const CVASELoader&) = delete;

    // Reads and builds the scene of a game path; null when the file cannot be opened or is
    // refused. nameFrames keeps the node names on the frames.
    CVFrame* Load(const char* path, bool nameFrames);
    // The same for a file already in memory; name is the file the refusals name.
    CVFrame* LoadText(const char* name, const u8* data, u32 size, bool nameFrames);

private:
    // Tokens.
    eASEToken NextToken();
    s32 FindKeyword(const TASEKeyword* table) const;
    bool SkipChunk();
    bool StripQuotes();
    bool StripPath();

    // The parse.
    bool Parse();
    bool OpenBlock();
    bool CloseBlock();
    // Whether a block of this keyword is open.
    bool IsOpen(const char* keyword) const;
    bool ReadValue(s32 id);
    bool StartMaterial();
    bool StartNode();
    bool StartController();
    bool StartMesh();
    bool ReadMaterialCount();
    bool ReadBitmap();
    bool ReadSubMaterialCount();
    bool ReadSubMaterial();
    bool ReadNodeName();
    bool ReadNodeParent();
    bool ReadRow(s32 id);
    bool ReadPart(s32 id);
    bool ReadKey(s32 id);
    bool ReadFaceCount();
    bool ReadVertexCount();
    bool ReadVertex(s32 id);
    bool ReadFace();
    bool ReadMaterialId();
    bool ReadTextureVertexCount();
    bool ReadTextureVertex();
    bool ReadTextureFaceCount();
    bool ReadTextureFace();
    bool ReadTimeValue();
    bool AssignFaceTextures();

    // The build.
    bool CompleteMesh();
    u32 SplitVertex(u32 vertex, float u, float v);
    bool CompleteMeshAnimation();
    bool BuildHierarchy();
    void ConvertFrame(CVFrame* frame);

    // Logs the refusal with the file and the line of the current token; returns false.
    bool Refuse(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Logs a line of the file that does not refuse it.
    void Report(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void ReportArgs(const char* format, va_list args);
    u32 CurrentLine() const;
    // Frees every frame and mesh made from the file.
    void FreeScene();
    void FreeNodes();
    void FreeMeshTables();

    TASEMaterial* mMaterials;
    s32 mMaterialCount; // -1 until MATERIAL_COUNT
    u32 mCursor;
    char* mText;
    u32 mTextLength;
    const char* mFileName;
    u32 mTokenStart; // where the current token began, for the line of a refusal
    CVFrame* mFrame;
    CVMesh* mMesh;
    std::vector<TASESplitVertex> mSplit;
    // The records of mSplit made from each file vertex, in the order they were made.
    std::vector<std::vector<u32>> mSplitByVertex;
    bool mNameFrames;
    char mLine[ASE_DECODE_MAX_LINE];
    char mKeyword[ASE_DECODE_MAX_LINE];
    TASEFace* mFaces;
    u32 mFaceCount;
    float* mTVert; // u, v, w per texture vertex
    u32 mTVertCount;
    // Material ids of the node mesh's faces (-1: none), applied when the node is complete.
    std::vector<s32> mFaceMaterialIds;
    s32 mCurrentMaterial;
    s32 mCurrentSub;
    s32 mCurrentFace;
    s32 mTicksPerFrame;
    u32 mChunkDepth;
    char mChunkNames[ASE_MAX_CHUNK_DEPTH][ASE_DECODE_MAX_LINE];
    TASENode* mNodeList; // newest first
    bool mReadingMeshAnim;
    s32 mSceneFrames;
    bool mRefused;
};
