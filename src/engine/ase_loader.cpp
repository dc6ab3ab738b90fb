// The ASE reader: loading the text, its tokens, the parse loop and what opening and closing each
// block does while the file is read. What each value sets is in ase_values.cpp, the keyword
// tables in ase_keywords.cpp, and what happens at the end of a mesh, a mesh animation and the
// file in ase_builder.cpp.
#include "engine/ase_loader.h"

#include "engine/anim_controller.h"
#include "engine/ase_keywords.h"
#include "engine/device.h"
#include "engine/file_data.h"
#include "engine/frame.h"
#include "engine/matrix44.h"
#include "engine/mesh.h"
#include "engine/texture.h"
#include "engine/texture_cache.h"
#include "kernel/report.h"

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{
// The end of the text: the first byte of this value, if there is one.
constexpr u8 ASE_TEXT_END = 0xFF;
// How much of the text a message quotes.
constexpr u32 ASE_SHOWN_WORD = 16;

// The cast matters: isspace is undefined for negative values, which a plain char above 0x7F may
// have.
bool IsSpace(char c)
{
    return isspace(static_cast<unsigned char>(c)) != 0;
}

// The characters up to the next white space, at most ASE_SHOWN_WORD of them.
u32 WordLength(const char* text)
{
    u32 length = 0;
    while (length < ASE_SHOWN_WORD && text[length] != '\0' && !IsSpace(text[length]))
    {
        ++length;
    }
    return length;
}
} // namespace

// A material count of -1 means that no count has been read, which StartMaterial refuses; it
// differs from a count of 0.
CVASELoader::CVASELoader()
    : mMaterials(nullptr), mMaterialCount(-1), mCursor(0), mText(nullptr), mTextLength(0),
      mFileName(""), mTokenStart(0), mFrame(nullptr), mMesh(nullptr), mNameFrames(false),
      mFaces(nullptr), mFaceCount(0), mTVert(nullptr), mTVertCount(0), mCurrentMaterial(-1),
      mCurrentSub(-1), mCurrentFace(-1), mTicksPerFrame(1), mChunkDepth(0), mNodeList(nullptr),
      mReadingMeshAnim(false), mSceneFrames(0), mRefused(false)
{
    mLine[0] = '\0';
    mKeyword[0] = '\0';
}

// Frames are not deleted here: after a successful load the tree belongs to the caller, and after a
// failed one FreeScene has already removed them.
CVASELoader::~CVASELoader()
{
    FreeNodes();
    FreeMeshTables();
    free(mMaterials);
    free(mText);
}

// Pointers and counts are reset together, so calling this again is harmless; it runs when a mesh
// starts, when it completes and at destruction.
void CVASELoader::FreeMeshTables()
{
    free(mFaces);
    mFaces = nullptr;
    mFaceCount = 0;
    free(mTVert);
    mTVert = nullptr;
    mTVertCount = 0;
    mSplit.clear();
    mSplitByVertex.clear();
}

// Frees the records, their names and any animation meshes not yet consumed by
// CompleteMeshAnimation, but leaves the frames to FreeScene or to the finished tree.
void CVASELoader::FreeNodes()
{
    while (mNodeList != nullptr)
    {
        TASENode* node = mNodeList;
        mNodeList = node->next;
        while (node->meshAnims != nullptr)
        {
            TASEMeshAnim* anim = node->meshAnims;
            node->meshAnims = anim->next;
            delete anim->mesh;
            delete anim;
        }
        free(node->name);
        free(node->parentName);
        delete node;
    }
}

// Used on failure only. BuildHierarchy refuses before it links any frame, so deleting node by node
// cannot delete a frame twice.
void CVASELoader::FreeScene()
{
    // Before the build every node's frame is a root of its own.
    for (TASENode* node = mNodeList; node != nullptr; node = node->next)
    {
        if (node->frame != nullptr)
        {
            node->frame->FreeMeshes();
            delete node->frame;
            node->frame = nullptr;
        }
    }
    FreeNodes();
    mFrame = nullptr;
    mMesh = nullptr;
}

CVFrame* CVASELoader::Load(const char* path, bool nameFrames)
{
    std::vector<u8> data;
    // The size must stay below UINT32_MAX because LoadText allocates size + 1 in 32 bits, which
    // would wrap to 0.
    if (!ReadFileData(path, &data) || data.size() >= UINT32_MAX)
    {
        return nullptr;
    }
    return LoadText(path, data.data(), static_cast<u32>(data.size()), nameFrames);
}

CVFrame* CVASELoader::LoadText(const char* name, const u8* data, u32 size, bool nameFrames)
{
    mNameFrames = nameFrames;
    mFrame = nullptr;
    mFileName = name;
    mText = static_cast<char*>(malloc(size + 1));
    if (mText == nullptr)
    {
        return nullptr;
    }
    // A 0xFF byte at offset 100 makes the text 100 characters long, whatever follows it.
    const u8* end = static_cast<const u8*>(memchr(data, ASE_TEXT_END, size));
    mTextLength = end != nullptr ? static_cast<u32>(end - data) : size;
    if (mTextLength > 0)
    {
        memcpy(mText, data, mTextLength);
    }
    // The terminator lets WordLength stop at the end of the text without knowing its length.
    mText[mTextLength] = '\0';
    mCursor = 0;
    // Parsing must finish before the hierarchy is built, since a node may name a parent that comes
    // later in the file. If either fails, all frames and meshes made so far are freed.
    if (!Parse() || !BuildHierarchy())
    {
        FreeScene();
        return nullptr;
    }
    return mFrame;
}

// Returns false so that callers can log and fail in one statement. The flag it sets tells a
// refusal from an ordinary end of text, as both reach the callers as eASETokenEnd.
bool CVASELoader::Refuse(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ReportArgs(format, args);
    va_end(args);
    mRefused = true;
    return false;
}

// Logs like Refuse but leaves mRefused alone, so the load goes on.
void CVASELoader::Report(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ReportArgs(format, args);
    va_end(args);
}

void CVASELoader::ReportArgs(const char* format, va_list args)
{
    char reason[LOG_BUFFER_SIZE];
    vsnprintf(reason, sizeof(reason), format, args);
    LogWarning("ASE file %s, line %u: %s", mFileName, CurrentLine(), reason);
}

u32 CVASELoader::CurrentLine() const
{
    u32 line = 1;
    for (u32 i = 0; i < mTokenStart && i < mTextLength; ++i)
    {
        line += mText[i] == '\n';
    }
    return line;
}

// ---- Tokens ----

eASEToken CVASELoader::NextToken()
{
    // Each call leaves the keyword in mKeyword and the rest, up to the next "*" or "}" outside
    // quotes, in mLine. "*MATERIAL 0 {" gives the keyword MATERIAL, the text "0 {" and
    // eASETokenBlock; without the brace it would be eASETokenValue.
    while (mCursor < mTextLength && IsSpace(mText[mCursor]))
    {
        ++mCursor;
    }
    mTokenStart = mCursor;
    mKeyword[0] = '\0';
    mLine[0] = '\0';
    if (mCursor < mTextLength && mText[mCursor] == '}')
    {
        ++mCursor;
        return eASETokenClose;
    }
    // The cursor stays on the character that stopped the reading, so Parse can tell this from the
    // true end of the text and quote it.
    if (mCursor >= mTextLength || mText[mCursor] != '*')
    {
        return eASETokenEnd;
    }
    ++mCursor;
    u32 length = 0;
    while (mCursor < mTextLength && !IsSpace(mText[mCursor]))
    {
        // The extra 1 keeps room for the terminating zero.
        if (length + 1 >= ASE_DECODE_MAX_LINE)
        {
            Refuse("a keyword of %u characters or more", ASE_DECODE_MAX_LINE);
            return eASETokenEnd;
        }
        mKeyword[length++] = mText[mCursor++];
    }
    mKeyword[length] = '\0';
    // Line breaks are skipped too, so a keyword without a value runs straight into the next "*" or
    // "}" and gets an empty mLine.
    while (mCursor < mTextLength && IsSpace(mText[mCursor]))
    {
        ++mCursor;
    }
    length = 0;
    // A quoted text is read whole: a "*", "{" or "}" inside it ends or opens nothing. It ends at
    // its closing quote or with its line.
    bool quoted = false;
    bool block = false;
    while (mCursor < mTextLength)
    {
        const char c = mText[mCursor];
        if (!quoted && (c == '*' || c == '}'))
        {
            break;
        }
        quoted = c == '"' ? !quoted : quoted && c != '\n';
        // The brace is copied into mLine as well; ReadInt stops at it, so the number before it
        // still reads correctly.
        block = block || (!quoted && c == '{');
        if (length + 1 >= ASE_DECODE_MAX_LINE)
        {
            Refuse("the value of %s has %u characters or more", mKeyword, ASE_DECODE_MAX_LINE);
            return eASETokenEnd;
        }
        mLine[length++] = mText[mCursor++];
    }
    // The value ran on through the line break and indentation before the next keyword. StripQuotes
    // relies on this trim, as it expects the closing quote to be the last character.
    while (length > 0 && IsSpace(mLine[length - 1]))
    {
        --length;
    }
    mLine[length] = '\0';
    // Left on the character before the "*" or "}": reading goes on only when it is white space.
    if (mCursor < mTextLength)
    {
        // In "*A 5*B" the cursor returns to the 5, which starts no token, so the next call gives
        // eASETokenEnd. With a space or line break before "*B" that white space is skipped and
        // reading goes on.
        --mCursor;
    }
    return block ? eASETokenBlock : eASETokenValue;
}

// The token kind picks the table: Parse looks up values in one, and OpenBlock and CloseBlock look
// up blocks in the other. Case is ignored.
s32 CVASELoader::FindKeyword(const TASEKeyword* table) const
{
    for (; table->name[0] != '\0'; ++table)
    {
        if (strcasecmp(table->name, mKeyword) == 0)
        {
            return table->id;
        }
    }
    return ASE_UNKNOWN_KEYWORD;
}

// Called once the opening of the block has been read, hence the start at 1. One nested block takes
// the count 1, 2, 1, 0, and the closing "}" of the skipped block is consumed too.
bool CVASELoader::SkipChunk()
{
    u32 open = 1;
    while (open > 0)
    {
        switch (NextToken())
        {
        case eASETokenBlock:
            ++open;
            break;
        case eASETokenClose:
            --open;
            break;
        case eASETokenValue:
            break;
        case eASETokenEnd:
            // If NextToken has already refused the text, this only returns false, so that a second
            // message does not follow the first.
            return !mRefused && Refuse("Failed to find Chunk End before file ended....");
        }
    }
    return true;
}

bool CVASELoader::StripQuotes()
{
    size_t length = strlen(mLine);
    // The length test rejects a lone quote, which would otherwise count as both the opening and
    // the closing one.
    if (length < 2 || mLine[0] != '"' || mLine[length - 1] != '"')
    {
        return Refuse("%s needs a quoted value", mKeyword);
    }
    // For "ab" in quotes the length is 4: two characters move down and the terminator goes to
    // index 2. The ranges overlap, so memcpy would not do.
    memmove(mLine, mLine + 1, length - 2);
    mLine[length - 2] = '\0';
    return true;
}

bool CVASELoader::StripPath()
{
    if (!StripQuotes())
    {
        return false;
    }
    // Only a backslash separates folders here; a name with forward slashes is kept whole.
    const char* slash = strrchr(mLine, '\\');
    if (slash != nullptr)
    {
        if (slash[1] == '\0')
        {
            return Refuse("Invalid Filename in ASE");
        }
        // The added 1 moves the terminator along with the name.
        memmove(mLine, slash + 1, strlen(slash + 1) + 1);
    }
    return true;
}

// ---- The parse loop ----

bool CVASELoader::Parse()
{
    // Values and block openings act as they are met, while work that needs a whole block waits for
    // its "}" in CloseBlock.
    for (;;)
    {
        switch (NextToken())
        {
        case eASETokenValue:
            if (!ReadValue(FindKeyword(VALUE_KEYWORDS)))
            {
                return false;
            }
            break;
        case eASETokenBlock:
            if (!OpenBlock())
            {
                return false;
            }
            break;
        case eASETokenClose:
            if (!CloseBlock())
            {
                return false;
            }
            break;
        case eASETokenEnd:
            // A keyword or value too long to read refuses the file; anything else ends it, and
            // an end before the end of the text says where and why.
            if (!mRefused && mCursor < mTextLength)
            {
                Report("reading ends here: \"%.*s\" is neither a \"*\" keyword nor the \"}\" of a "
                       "block (a keyword starts after white space)",
                       static_cast<int>(WordLength(mText + mCursor)), mText + mCursor);
            }
            return !mRefused;
        }
    }
}

bool CVASELoader::OpenBlock()
{
    if (mChunkDepth >= ASE_MAX_CHUNK_DEPTH)
    {
        return Refuse("blocks nested more than %u deep", ASE_MAX_CHUNK_DEPTH);
    }
    s32 id = FindKeyword(BLOCK_KEYWORDS);
    // Geometry objects and meshes hold no others of their kind.
    if ((id == eASEGeomObject || id == eASEMesh) && IsOpen(mKeyword))
    {
        return Refuse("a %s inside a %s", mKeyword, mKeyword);
    }
    // A "}" carries no name, so the keyword is kept on this stack for CloseBlock to learn what
    // ended.
    memcpy(mChunkNames[mChunkDepth++], mKeyword, sizeof(mKeyword));
    switch (id)
    {
    case eASEMaterial:
        return StartMaterial();
    case eASEGeomObject:
        return StartNode();
    case eASETMAnimation:
        return StartController();
    case eASEMesh:
        return StartMesh();
    case eASESubMaterial:
        return ReadSubMaterial();
    case eASEMeshAnimation:
        mReadingMeshAnim = true;
        return true;
    case ASE_UNKNOWN_KEYWORD:
        // SkipChunk eats the closing "}" of the unknown block, so CloseBlock is not called for it
        // and the depth must be lowered here.
        if (!SkipChunk())
        {
            return false;
        }
        --mChunkDepth;
        return true;
    default:
        // Known blocks without a case of their own need no preparation; the parse loop reads their
        // contents.
        return true;
    }
}

bool CVASELoader::IsOpen(const char* keyword) const
{
    for (u32 i = 0; i < mChunkDepth; ++i)
    {
        if (strcasecmp(mChunkNames[i], keyword) == 0)
        {
            return true;
        }
    }
    return false;
}

bool CVASELoader::CloseBlock()
{
    if (mChunkDepth == 0)
    {
        return Refuse("a \"}\" that closes no block");
    }
    // NextToken emptied mKeyword on the "}", so the name is put back for the lookup and for
    // messages.
    memcpy(mKeyword, mChunkNames[--mChunkDepth], sizeof(mKeyword));
    switch (FindKeyword(BLOCK_KEYWORDS))
    {
    case eASEGeomObject:
        return AssignFaceTextures();
    case eASEMesh:
        return CompleteMesh();
    case eASEMeshAnimation:
        mReadingMeshAnim = false;
        // By now each mesh inside has been closed and split by CompleteMesh, so the vertex counts
        // compared there are those after the split.
        return CompleteMeshAnimation();
    default:
        return true;
    }
}

// ---- Block openings ----

bool CVASELoader::StartMaterial()
{
    if (mMaterialCount == -1)
    {
        return Refuse("a MATERIAL before MATERIAL_COUNT");
    }
    mCurrentMaterial = ReadInt(mLine);
    // Without this reset, a new material would start with the last submaterial of the one before
    // it.
    mCurrentSub = -1;
    if (mCurrentMaterial < 0 || mCurrentMaterial >= mMaterialCount)
    {
        return Refuse("MATERIAL %d of %d materials", mCurrentMaterial, mMaterialCount);
    }
    return true;
}

bool CVASELoader::ReadSubMaterial()
{
    mCurrentSub = ReadInt(mLine);
    if (mCurrentSub < 0 || mCurrentSub >= static_cast<s32>(ASE_MAX_SUBMATERIALS))
    {
        return Refuse("SUBMATERIAL %d outside 0 to %u", mCurrentSub, ASE_MAX_SUBMATERIALS - 1);
    }
    return true;
}

bool CVASELoader::StartNode()
{
    // The new node goes to the head of the list, so mNodeList is the object being read; StartMesh
    // and CompleteMeshAnimation count on that. BuildHierarchy therefore sees the nodes in reverse
    // file order.
    TASENode* node = new TASENode{new CVFrame, nullptr, nullptr, nullptr, mNodeList};
    mNodeList = node;
    mFrame = node->frame;
    // Clearing the mesh lets the first MESH of this object pass the check for a second one in
    // StartMesh.
    mMesh = nullptr;
    return true;
}

bool CVASELoader::StartController()
{
    if (mFrame == nullptr)
    {
        return Refuse("TM_ANIMATION outside a GEOMOBJECT");
    }
    // A further TM_ANIMATION in the same object replaces the controller of the one before, keys
    // included.
    delete mFrame->mAnimController;
    mFrame->mAnimController = new CVAnimController;
    return true;
}

bool CVASELoader::StartMesh()
{
    // Inside a mesh animation mMesh still holds the mesh before, so the limit of one applies only
    // outside it.
    if (mMesh != nullptr && !mReadingMeshAnim)
    {
        return Refuse("a second MESH in one GEOMOBJECT");
    }
    if (mFrame == nullptr)
    {
        return Refuse("MESH outside a GEOMOBJECT");
    }
    FreeMeshTables();
    // The mesh is attached to its owner below before any of its data is read, so a refusal halfway
    // still finds it to free: through the frame for the node's own mesh, through the node's list
    // for an animation mesh.
    mMesh = new CVMesh;
    if (!mReadingMeshAnim)
    {
        mFrame->mMesh = mMesh;
        // Cleared for the node's own mesh only, so the ids outlast the meshes of an animation in
        // the same object.
        mFaceMaterialIds.clear();
    }
    else
    {
        // Frame -1 means that no frame number has been read; CompleteMeshAnimation refuses a mesh
        // that still has it.
        mNodeList->meshAnims = new TASEMeshAnim{mMesh, -1, mNodeList->meshAnims};
    }
    return true;
}
