// The ASE reader: tokens, the two keyword tables, and what each block and value does while the
// file is read. What happens at the end of a mesh, a mesh animation and the file is in
// ase_builder.cpp.
#include "engine/ase_loader.h"

#include "engine/anim_controller.h"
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
// Block keywords.
enum
{
    eASEScene = 0,
    eASEMaterialList = 1,
    eASEMaterial = 4,
    eASEMapDiffuse = 5,
    eASESubMaterial = 6,
    eASEGeomObject = 10,
    eASENodeTM = 12,
    eASETMAnimation = 23,
    eASEControlRotBezier = 24,
    eASEControlPosLinear = 25,
    eASEControlScaleLinear = 26,
    eASEControlPosTrack = 27,
    eASEControlRotTrack = 28,
    eASEControlScaleTrack = 29,
    eASEMesh = 36,
    eASEMeshFaceList = 39,
    eASEMeshVertexList = 40,
    eASEMeshNormals = 43,
    eASEMeshTVertList = 46,
    eASEMeshTFaceList = 49,
    eASEMeshAnimation = 51,
};

// Value keywords.
enum
{
    eASEMaterialCount = 2,
    eASEBitmap = 3,
    eASEMaterialClass = 7,
    eASENumSubMtls = 8,
    eASEMeshMtlId = 9,
    eASENodeName = 11,
    eASETMRow0 = 13,
    eASETMRow1 = 14,
    eASETMRow2 = 15,
    eASETMRow3 = 16,
    eASENodeParent = 17,
    eASETMScale = 18,
    eASETMRotAxis = 19,
    eASETMRotAngle = 20,
    eASETMPos = 21,
    eASESceneTicksPerFrame = 22,
    eASEControlRotKey = 30,
    eASEControlPosKey = 31,
    eASEControlScaleKey = 32,
    eASEControlPosSample = 33,
    eASEControlRotSample = 34,
    eASEControlScaleSample = 35,
    eASEMeshNumFaces = 37,
    eASEMeshNumVertex = 38,
    eASEMeshFace = 41,
    eASEMeshVertex = 42,
    eASEMeshVertexNormal = 44,
    eASEMeshNumTVertex = 45,
    eASEMeshTVert = 47,
    eASEMeshNumTVFaces = 48,
    eASEMeshTFace = 50,
    eASETimeValue = 52,
    eASESceneLastFrame = 53,
    eASEMaterialRef = 54,
};

// The id of a keyword in neither table.
constexpr s32 ASE_UNKNOWN_KEYWORD = 55;
// The end of the text: the first byte of this value, if there is one.
constexpr u8 ASE_TEXT_END = 0xFF;
// A sub-material texture with no name.
const char* const ASE_MISSING_TEXTURE = "BadTexture";

const TASEKeyword BLOCK_KEYWORDS[] = {
    {"SCENE", eASEScene},
    {"MATERIAL_LIST", eASEMaterialList},
    {"MATERIAL", eASEMaterial},
    {"MAP_DIFFUSE", eASEMapDiffuse},
    {"GEOMOBJECT", eASEGeomObject},
    {"NODE_TM", eASENodeTM},
    {"MESH", eASEMesh},
    {"MESH_FACE_LIST", eASEMeshFaceList},
    {"MESH_VERTEX_LIST", eASEMeshVertexList},
    {"MESH_TVERTLIST", eASEMeshTVertList},
    {"MESH_TFACELIST", eASEMeshTFaceList},
    {"SUBMATERIAL", eASESubMaterial},
    {"TM_ANIMATION", eASETMAnimation},
    {"CONTROL_ROT_BEZIER", eASEControlRotBezier},
    {"CONTROL_POS_LINEAR", eASEControlPosLinear},
    {"CONTROL_SCALE_LINEAR", eASEControlScaleLinear},
    {"CONTROL_POS_TRACK", eASEControlPosTrack},
    {"CONTROL_ROT_TRACK", eASEControlRotTrack},
    {"CONTROL_SCALE_TRACK", eASEControlScaleTrack},
    {"MESH_ANIMATION", eASEMeshAnimation},
    {"MESH_NORMALS", eASEMeshNormals},
    {"", 0},
};

const TASEKeyword VALUE_KEYWORDS[] = {
    {"MATERIAL_COUNT", eASEMaterialCount},
    {"BITMAP", eASEBitmap},
    {"NODE_NAME", eASENodeName},
    {"TM_ROW0", eASETMRow0},
    {"TM_ROW1", eASETMRow1},
    {"TM_ROW2", eASETMRow2},
    {"TM_ROW3", eASETMRow3},
    {"NODE_PARENT", eASENodeParent},
    {"MESH_NUMFACES", eASEMeshNumFaces},
    {"MESH_NUMVERTEX", eASEMeshNumVertex},
    {"MESH_FACE", eASEMeshFace},
    {"MESH_VERTEX", eASEMeshVertex},
    {"MESH_VERTEXNORMAL", eASEMeshVertexNormal},
    {"MESH_NUMTVERTEX", eASEMeshNumTVertex},
    {"MESH_TVERT", eASEMeshTVert},
    {"MESH_NUMTVFACES", eASEMeshNumTVFaces},
    {"MESH_TFACE", eASEMeshTFace},
    {"MATERIAL_CLASS", eASEMaterialClass},
    {"NUMSUBMTLS", eASENumSubMtls},
    {"MESH_MTLID", eASEMeshMtlId},
    {"SCENE_TICKSPERFRAME", eASESceneTicksPerFrame},
    {"TM_SCALE", eASETMScale},
    {"TM_ROTAXIS", eASETMRotAxis},
    {"TM_ROTANGLE", eASETMRotAngle},
    {"TM_POS", eASETMPos},
    {"CONTROL_ROT_KEY", eASEControlRotKey},
    {"CONTROL_POS_KEY", eASEControlPosKey},
    {"CONTROL_SCALE_KEY", eASEControlScaleKey},
    {"CONTROL_POS_SAMPLE", eASEControlPosSample},
    {"CONTROL_ROT_SAMPLE", eASEControlRotSample},
    {"CONTROL_SCALE_SAMPLE", eASEControlScaleSample},
    {"TIMEVALUE", eASETimeValue},
    {"SCENE_LASTFRAME", eASESceneLastFrame},
    {"MATERIAL_REF", eASEMaterialRef},
    {"", 0},
};

bool IsSpace(char c)
{
    return isspace(static_cast<unsigned char>(c)) != 0;
}

// The value's leading integer, as atoi reads it, held within s32.
s32 ReadInt(const char* text)
{
    long value = strtol(text, nullptr, 10);
    if (value > INT_MAX)
    {
        return INT_MAX;
    }
    return value < INT_MIN ? INT_MIN : static_cast<s32>(value);
}

// Three numbers stored with the second and third exchanged.
void StoreExchanged(const float* file, float* out)
{
    out[0] = file[0];
    out[1] = file[2];
    out[2] = file[1];
}
} // namespace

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

CVASELoader::~CVASELoader()
{
    FreeNodes();
    FreeMeshTables();
    free(mMaterials);
    free(mText);
}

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
    const u8* end = static_cast<const u8*>(memchr(data, ASE_TEXT_END, size));
    mTextLength = end != nullptr ? static_cast<u32>(end - data) : size;
    if (mTextLength > 0)
    {
        memcpy(mText, data, mTextLength);
    }
    mText[mTextLength] = '\0';
    mCursor = 0;
    if (!Parse() || !BuildHierarchy())
    {
        FreeScene();
        return nullptr;
    }
    return mFrame;
}

bool CVASELoader::Refuse(const char* format, ...)
{
    char reason[LOG_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(reason, sizeof(reason), format, args);
    va_end(args);
    LogWarning("ASE file %s, line %u: %s", mFileName, CurrentLine(), reason);
    mRefused = true;
    return false;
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
    if (mCursor >= mTextLength || mText[mCursor] != '*')
    {
        return eASETokenEnd;
    }
    ++mCursor;
    u32 length = 0;
    while (mCursor < mTextLength && !IsSpace(mText[mCursor]))
    {
        if (length + 1 >= ASE_DECODE_MAX_LINE)
        {
            Refuse("a keyword of %u characters or more", ASE_DECODE_MAX_LINE);
            return eASETokenEnd;
        }
        mKeyword[length++] = mText[mCursor++];
    }
    mKeyword[length] = '\0';
    while (mCursor < mTextLength && IsSpace(mText[mCursor]))
    {
        ++mCursor;
    }
    length = 0;
    while (mCursor < mTextLength && mText[mCursor] != '*' && mText[mCursor] != '}')
    {
        if (length + 1 >= ASE_DECODE_MAX_LINE)
        {
            Refuse("the value of %s has %u characters or more", mKeyword, ASE_DECODE_MAX_LINE);
            return eASETokenEnd;
        }
        mLine[length++] = mText[mCursor++];
    }
    while (length > 0 && IsSpace(mLine[length - 1]))
    {
        --length;
    }
    mLine[length] = '\0';
    // Left on the character before the "*" or "}": reading goes on only when it is white space.
    if (mCursor < mTextLength)
    {
        --mCursor;
    }
    return strchr(mLine, '{') != nullptr ? eASETokenBlock : eASETokenValue;
}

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
            return !mRefused && Refuse("Failed to find Chunk End before file ended....");
        }
    }
    return true;
}

bool CVASELoader::StripQuotes()
{
    size_t length = strlen(mLine);
    if (length < 2 || mLine[0] != '"' || mLine[length - 1] != '"')
    {
        return Refuse("%s needs a quoted value", mKeyword);
    }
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
    const char* slash = strrchr(mLine, '\\');
    if (slash != nullptr)
    {
        if (slash[1] == '\0')
        {
            return Refuse("Invalid Filename in ASE");
        }
        memmove(mLine, slash + 1, strlen(slash + 1) + 1);
    }
    return true;
}

// ---- The parse loop ----

bool CVASELoader::Parse()
{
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
            // A keyword or value too long to read refuses the file; anything else ends it.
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
        if (!SkipChunk())
        {
            return false;
        }
        --mChunkDepth;
        return true;
    default:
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
    memcpy(mKeyword, mChunkNames[--mChunkDepth], sizeof(mKeyword));
    switch (FindKeyword(BLOCK_KEYWORDS))
    {
    case eASEGeomObject:
        return AssignFaceTextures();
    case eASEMesh:
        return CompleteMesh();
    case eASEMeshAnimation:
        mReadingMeshAnim = false;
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
    TASENode* node = new TASENode{new CVFrame, nullptr, nullptr, nullptr, mNodeList};
    mNodeList = node;
    mFrame = node->frame;
    mMesh = nullptr;
    return true;
}

bool CVASELoader::StartController()
{
    if (mFrame == nullptr)
    {
        return Refuse("TM_ANIMATION outside a GEOMOBJECT");
    }
    delete mFrame->mAnimController;
    mFrame->mAnimController = new CVAnimController;
    return true;
}

bool CVASELoader::StartMesh()
{
    if (mMesh != nullptr && !mReadingMeshAnim)
    {
        return Refuse("a second MESH in one GEOMOBJECT");
    }
    if (mFrame == nullptr)
    {
        return Refuse("MESH outside a GEOMOBJECT");
    }
    FreeMeshTables();
    mMesh = new CVMesh;
    if (!mReadingMeshAnim)
    {
        mFrame->mMesh = mMesh;
        mFaceMaterialIds.clear();
    }
    else
    {
        mNodeList->meshAnims = new TASEMeshAnim{mMesh, -1, mNodeList->meshAnims};
    }
    return true;
}

// ---- Values ----

bool CVASELoader::ReadValue(s32 id)
{
    switch (id)
    {
    case eASEMaterialCount:
        return ReadMaterialCount();
    case eASEBitmap:
        return ReadBitmap();
    case eASENumSubMtls:
        return ReadSubMaterialCount();
    case eASEMeshMtlId:
        return ReadMaterialId();
    case eASENodeName:
        return ReadNodeName();
    case eASENodeParent:
        return ReadNodeParent();
    case eASETMRow0:
    case eASETMRow1:
    case eASETMRow2:
    case eASETMRow3:
        return ReadRow(id);
    case eASETMScale:
    case eASETMRotAxis:
    case eASETMRotAngle:
    case eASETMPos:
        return ReadPart(id);
    case eASESceneTicksPerFrame:
        mTicksPerFrame = ReadInt(mLine);
        return mTicksPerFrame > 0 || Refuse("SCENE_TICKSPERFRAME %d", mTicksPerFrame);
    case eASEControlRotKey:
    case eASEControlPosKey:
    case eASEControlScaleKey:
    case eASEControlPosSample:
    case eASEControlRotSample:
    case eASEControlScaleSample:
        return ReadKey(id);
    case eASEMeshNumFaces:
        return ReadFaceCount();
    case eASEMeshNumVertex:
        return ReadVertexCount();
    case eASEMeshVertex:
    case eASEMeshVertexNormal:
        return ReadVertex(id);
    case eASEMeshFace:
        return ReadFace();
    case eASEMeshNumTVertex:
        return ReadTextureVertexCount();
    case eASEMeshTVert:
        return ReadTextureVertex();
    case eASEMeshNumTVFaces:
        return ReadTextureFaceCount();
    case eASEMeshTFace:
        return ReadTextureFace();
    case eASETimeValue:
        return ReadTimeValue();
    case eASESceneLastFrame:
    {
        s32 last = ReadInt(mLine);
        mSceneFrames = last < INT_MAX ? last + 1 : INT_MAX;
        return true;
    }
    case eASEMaterialRef:
        mCurrentMaterial = ReadInt(mLine);
        return true;
    default:
        return true;
    }
}

bool CVASELoader::ReadMaterialCount()
{
    if (mMaterialCount != -1)
    {
        return Refuse("a second MATERIAL_COUNT");
    }
    s32 count = ReadInt(mLine);
    if (count < 0 || count > ASE_MAX_MATERIALS)
    {
        return Refuse("MATERIAL_COUNT %d outside 0 to %d", count, ASE_MAX_MATERIALS);
    }
    mMaterials = static_cast<TASEMaterial*>(calloc(count > 0 ? count : 1, sizeof(TASEMaterial)));
    if (mMaterials == nullptr)
    {
        return Refuse("no memory for %d materials", count);
    }
    mMaterialCount = count;
    return true;
}

bool CVASELoader::ReadBitmap()
{
    if (mCurrentMaterial < 0 || mCurrentMaterial >= mMaterialCount)
    {
        return Refuse("BITMAP outside a MATERIAL");
    }
    if (!StripPath())
    {
        return false;
    }
    if (strlen(mLine) >= ASE_MAX_TEXTURE_NAME)
    {
        return Refuse("a texture name of %u characters or more", ASE_MAX_TEXTURE_NAME);
    }
    TASEMaterial& material = mMaterials[mCurrentMaterial];
    s32 entry = 0;
    if (material.subMatCount > 0)
    {
        if (mCurrentSub < 0 || mCurrentSub >= material.subMatCount)
        {
            return Refuse("SUBMATERIAL %d of %d", mCurrentSub, material.subMatCount);
        }
        entry = mCurrentSub;
        if (mLine[0] == '\0')
        {
            strcpy(mLine, ASE_MISSING_TEXTURE);
        }
    }
    strcpy(material.names[entry], mLine);
    CVTexture* texture = GetTexture(mLine, 0, -1, false);
    material.textures[entry] = texture;
    if (material.subMatCount == 0)
    {
        if (texture->mFormat == ePixelFormat8888)
        {
            texture->mFlags = eTextureAlphaTest;
        }
    }
    else
    {
        if (texture->mFormat == ePixelFormat8888 || strchr(mLine, '@') != nullptr)
        {
            texture->mFlags |= eTextureAlphaTest;
        }
        if (strchr(mLine, '&') != nullptr)
        {
            texture->mFlags |= eTextureUnlit;
        }
    }
    CVDevice* device = CVDevice::GetSystemDevice();
    if (texture->mTexture == nullptr && device != nullptr)
    {
        device->CreateTexture(texture, true);
    }
    return true;
}

bool CVASELoader::ReadSubMaterialCount()
{
    if (mCurrentMaterial < 0 || mCurrentMaterial >= mMaterialCount)
    {
        return Refuse("NUMSUBMTLS outside a MATERIAL");
    }
    s32 count = ReadInt(mLine);
    if (count < 0 || count > static_cast<s32>(ASE_MAX_SUBMATERIALS))
    {
        return Refuse("NUMSUBMTLS %d outside 0 to %u", count, ASE_MAX_SUBMATERIALS);
    }
    mMaterials[mCurrentMaterial].subMatCount = count;
    mCurrentSub = 0;
    return true;
}

bool CVASELoader::ReadNodeName()
{
    if (mFrame == nullptr || mNodeList == nullptr)
    {
        return Refuse("NODE_NAME outside a GEOMOBJECT");
    }
    if (!StripQuotes())
    {
        return false;
    }
    if (mNodeList->name == nullptr)
    {
        mNodeList->name = strdup(mLine);
    }
    if (mNameFrames)
    {
        mFrame->SetName(mLine);
    }
    return true;
}

bool CVASELoader::ReadNodeParent()
{
    if (mNodeList == nullptr)
    {
        return Refuse("NODE_PARENT outside a GEOMOBJECT");
    }
    if (!StripQuotes())
    {
        return false;
    }
    free(mNodeList->parentName);
    mNodeList->parentName = strdup(mLine);
    return true;
}

bool CVASELoader::ReadRow(s32 id)
{
    if (mFrame == nullptr)
    {
        return Refuse("%s outside a GEOMOBJECT", mKeyword);
    }
    // The file's second and third axes change places: TM_ROW1 is the third row, TM_ROW2 the
    // second.
    static const int ROWS[] = {0, 2, 1, 3};
    float* row = mFrame->mLocal.m[ROWS[id - eASETMRow0]];
    float file[3] = {row[0], row[2], row[1]};
    sscanf(mLine, " %f %f %f ", &file[0], &file[1], &file[2]);
    StoreExchanged(file, row);
    return true;
}

bool CVASELoader::ReadPart(s32 id)
{
    if (mFrame == nullptr)
    {
        return Refuse("%s outside a GEOMOBJECT", mKeyword);
    }
    switch (id)
    {
    case eASETMScale:
        sscanf(mLine, " %f %f %f ", &mFrame->mScale[0], &mFrame->mScale[1], &mFrame->mScale[2]);
        break;
    case eASETMRotAxis:
        sscanf(mLine, " %f %f %f ", &mFrame->mRotation[0], &mFrame->mRotation[1],
               &mFrame->mRotation[2]);
        break;
    case eASETMRotAngle:
        sscanf(mLine, " %f", &mFrame->mRotation[3]);
        AxisAngleToQuaternion(mFrame->mRotation);
        break;
    default:
        sscanf(mLine, " %f %f %f ", &mFrame->mPosition[0], &mFrame->mPosition[1],
               &mFrame->mPosition[2]);
        break;
    }
    return true;
}

bool CVASELoader::ReadKey(s32 id)
{
    if (mFrame == nullptr || mFrame->GetAnimController() == nullptr)
    {
        return Refuse("%s outside a TM_ANIMATION", mKeyword);
    }
    CVAnimController* controller = mFrame->GetAnimController();
    s32 tick = 0;
    float file[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float value[4];
    eAnimChannel channel = eAnimChannelPosition;
    u32 sampledBit = ANIM_KIND_SAMPLED_POSITION;
    if (id == eASEControlRotKey || id == eASEControlRotSample)
    {
        sscanf(mLine, " %d %f %f %f %f ", &tick, &file[0], &file[1], &file[2], &file[3]);
        StoreExchanged(file, value);
        value[3] = file[3];
        AxisAngleToQuaternion(value);
        QuaternionNormalise(value);
        channel = eAnimChannelRotation;
        sampledBit = ANIM_KIND_SAMPLED_ROTATION;
    }
    else
    {
        sscanf(mLine, " %d %f %f %f ", &tick, &file[0], &file[1], &file[2]);
        StoreExchanged(file, value);
        if (id == eASEControlScaleKey || id == eASEControlScaleSample)
        {
            channel = eAnimChannelScale;
            sampledBit = ANIM_KIND_SAMPLED_SCALE;
        }
    }
    bool sample =
        id == eASEControlPosSample || id == eASEControlRotSample || id == eASEControlScaleSample;
    if (sample)
    {
        s32 count = channel == eAnimChannelPosition   ? controller->mPositionCount
                    : channel == eAnimChannelRotation ? controller->mRotationCount
                                                      : controller->mScaleCount;
        // The builder gives a channel that starts late an entry at frame 0.
        const float unset[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        if (count == 0 && tick != 0 && !controller->AddKey(channel, ANIM_TIME_UNSET, unset))
        {
            return Refuse("no memory for the keys of %s", mKeyword);
        }
        controller->mKind |= sampledBit;
    }
    u32 time = static_cast<u32>(tick / mTicksPerFrame);
    return controller->AddKey(channel, time, value) ||
           Refuse("no memory for the keys of %s", mKeyword);
}

bool CVASELoader::ReadFaceCount()
{
    if (mMesh == nullptr)
    {
        return Refuse("MESH_NUMFACES outside a MESH");
    }
    s32 count = ReadInt(mLine);
    if (count < 0 || static_cast<u32>(count) > ASE_MAX_FACES)
    {
        return Refuse("MESH_NUMFACES %d outside 0 to %u", count, ASE_MAX_FACES);
    }
    free(mFaces);
    mFaceCount = static_cast<u32>(count);
    mFaces = static_cast<TASEFace*>(calloc(mFaceCount > 0 ? mFaceCount : 1, sizeof(TASEFace)));
    if (mFaces == nullptr || !mMesh->SetFaceCount(mFaceCount))
    {
        return Refuse("no memory for %u faces", mFaceCount);
    }
    for (u32 face = 0; face < mFaceCount; ++face)
    {
        mMesh->mFaceTextures[face] = nullptr;
    }
    if (!mReadingMeshAnim)
    {
        mFaceMaterialIds.assign(mFaceCount, -1);
    }
    return true;
}

bool CVASELoader::ReadVertexCount()
{
    if (mMesh == nullptr)
    {
        return Refuse("MESH_NUMVERTEX outside a MESH");
    }
    s32 count = ReadInt(mLine);
    if (count < 0 || static_cast<u32>(count) > ASE_MAX_VERTICES)
    {
        return Refuse("MESH_NUMVERTEX %d outside 0 to %u", count, ASE_MAX_VERTICES);
    }
    u32 vertices = static_cast<u32>(count);
    if (!mMesh->SetVertexCount(vertices, MESH_STREAM_TEXCOORDS | MESH_STREAM_NORMALS))
    {
        return Refuse("no memory for %u vertices", vertices);
    }
    if (vertices > 0)
    {
        memset(mMesh->mPositionStream, 0, 3 * sizeof(float) * vertices);
        memset(mMesh->mNormalStream, 0, 3 * sizeof(float) * vertices);
        memset(mMesh->mTexCoordStream, 0, 2 * sizeof(float) * vertices);
    }
    return true;
}

bool CVASELoader::ReadVertex(s32 id)
{
    if (mMesh == nullptr)
    {
        return Refuse("%s outside a MESH", mKeyword);
    }
    s32 index = 0;
    float file[3] = {0.0f, 0.0f, 0.0f};
    sscanf(mLine, " %d %f %f %f ", &index, &file[0], &file[1], &file[2]);
    if (static_cast<u32>(index) >= mMesh->VertexCount())
    {
        return Refuse("%s %d of %u vertices", mKeyword, index, mMesh->VertexCount());
    }
    float* stream = id == eASEMeshVertex ? mMesh->mPositionStream : mMesh->mNormalStream;
    StoreExchanged(file, stream + 3 * index);
    return true;
}

bool CVASELoader::ReadFace()
{
    if (mMesh == nullptr || mFaces == nullptr)
    {
        return Refuse("MESH_FACE before MESH_NUMFACES");
    }
    s32 face = 0;
    s32 corners[3] = {0, 0, 0};
    sscanf(mLine, " %d: A: %d B: %d C: %d ", &face, &corners[0], &corners[1], &corners[2]);
    if (static_cast<u32>(face) >= mMesh->FaceCount())
    {
        return Refuse("MESH_FACE %d of %u faces", face, mMesh->FaceCount());
    }
    for (s32 corner : corners)
    {
        if (static_cast<u32>(corner) >= mMesh->VertexCount())
        {
            return Refuse("face %d uses vertex %d of %u", face, corner, mMesh->VertexCount());
        }
    }
    mCurrentFace = face;
    for (int i = 0; i < 3; ++i)
    {
        mMesh->mFaces[3 * face + i] = static_cast<u16>(corners[i]);
        mFaces[face].vertex[i] = static_cast<u32>(corners[i]);
    }
    mMesh->mFaceTextures[face] = mMaterialCount > 0 ? mMaterials[0].textures[0] : nullptr;
    return true;
}

bool CVASELoader::ReadMaterialId()
{
    if (mMesh == nullptr || mCurrentFace < 0 ||
        static_cast<u32>(mCurrentFace) >= mMesh->FaceCount())
    {
        return Refuse("MESH_MTLID without its MESH_FACE");
    }
    if (!mReadingMeshAnim && static_cast<u32>(mCurrentFace) < mFaceMaterialIds.size())
    {
        mFaceMaterialIds[mCurrentFace] = ReadInt(mLine);
    }
    return true;
}

bool CVASELoader::ReadTextureVertexCount()
{
    if (mMesh == nullptr)
    {
        return Refuse("MESH_NUMTVERTEX outside a MESH");
    }
    s32 count = ReadInt(mLine);
    if (count < 0 || static_cast<u32>(count) > ASE_MAX_TEXTURE_VERTICES)
    {
        return Refuse("MESH_NUMTVERTEX %d outside 0 to %u", count, ASE_MAX_TEXTURE_VERTICES);
    }
    free(mTVert);
    mTVertCount = static_cast<u32>(count);
    mTVert = static_cast<float*>(calloc(mTVertCount > 0 ? 3 * mTVertCount : 1, sizeof(float)));
    return mTVert != nullptr || Refuse("no memory for %u texture vertices", mTVertCount);
}

bool CVASELoader::ReadTextureVertex()
{
    if (mTVert == nullptr)
    {
        return Refuse("MESH_TVERT before MESH_NUMTVERTEX");
    }
    s32 index = 0;
    float uvw[3] = {0.0f, 0.0f, 0.0f};
    sscanf(mLine, " %d %f %f %f ", &index, &uvw[0], &uvw[1], &uvw[2]);
    if (static_cast<u32>(index) >= mTVertCount)
    {
        return Refuse("MESH_TVERT %d of %u", index, mTVertCount);
    }
    memcpy(mTVert + 3 * index, uvw, sizeof(uvw));
    return true;
}

bool CVASELoader::ReadTextureFaceCount()
{
    if (mMesh == nullptr)
    {
        return Refuse("MESH_NUMTVFACES outside a MESH");
    }
    s32 count = ReadInt(mLine);
    if (count != static_cast<s32>(mMesh->FaceCount()))
    {
        return Refuse("MESH_NUMTVFACES %d for %u faces", count, mMesh->FaceCount());
    }
    return true;
}

bool CVASELoader::ReadTextureFace()
{
    if (mTVert == nullptr || mFaces == nullptr)
    {
        return Refuse("MESH_TFACE before MESH_NUMTVERTEX and MESH_NUMFACES");
    }
    s32 face = 0;
    s32 corners[3] = {0, 0, 0};
    sscanf(mLine, " %d %d %d %d ", &face, &corners[0], &corners[1], &corners[2]);
    if (static_cast<u32>(face) >= mFaceCount)
    {
        return Refuse("MESH_TFACE %d of %u faces", face, mFaceCount);
    }
    for (int i = 0; i < 3; ++i)
    {
        if (static_cast<u32>(corners[i]) >= mTVertCount)
        {
            return Refuse("MESH_TFACE %d uses texture vertex %d of %u", face, corners[i],
                          mTVertCount);
        }
        mFaces[face].uv[i][0] = mTVert[3 * corners[i]];
        mFaces[face].uv[i][1] = mTVert[3 * corners[i] + 1];
    }
    return true;
}

bool CVASELoader::ReadTimeValue()
{
    if (mNodeList != nullptr && mNodeList->meshAnims != nullptr)
    {
        mNodeList->meshAnims->frame = ReadInt(mLine) / mTicksPerFrame;
    }
    return true;
}

bool CVASELoader::AssignFaceTextures()
{
    mMesh = mFrame->mMesh;
    if (mMesh == nullptr || mMaterialCount <= 0)
    {
        return true;
    }
    if (mCurrentMaterial < 0 || mCurrentMaterial >= mMaterialCount)
    {
        return Refuse("material %d of %d", mCurrentMaterial, mMaterialCount);
    }
    const TASEMaterial& material = mMaterials[mCurrentMaterial];
    for (u32 face = 0; face < mMesh->FaceCount(); ++face)
    {
        s32 id = face < mFaceMaterialIds.size() ? mFaceMaterialIds[face] : -1;
        if (material.subMatCount == 0)
        {
            mMesh->mFaceTextures[face] = material.textures[0];
        }
        else
        {
            mMesh->mFaceTextures[face] =
                id >= 0 && id < material.subMatCount ? material.textures[id] : nullptr;
        }
    }
    mFaceMaterialIds.clear();
    return true;
}
