// The ASE reader's values: what each value keyword sets in the materials, the node, its
// transform and keys, and the mesh being read, with the checks that refuse a bad file.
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
// A sub-material texture with no name.
const char* const ASE_MISSING_TEXTURE = "BadTexture";
} // namespace

// Routes one value token, its keyword already matched to id and its text in mLine, to the reader
// that checks and stores it. False means the file has been refused; an id with no case here
// returns true, so the value is passed over without an error.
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
        // Zero or less is refused because ReadKey and ReadTimeValue divide by this number. Refuse
        // returns false, so the || both tests the value and gives the result.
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
        // The last frame is itself part of the scene, so the count is one more: a last frame of
        // 100 gives 101 frames. INT_MAX is kept as it is because adding one would overflow.
        mSceneFrames = last < INT_MAX ? last + 1 : INT_MAX;
        return true;
    }
    case eASEMaterialRef:
        // The index is stored unchecked; AssignFaceTextures tests it against mMaterialCount before
        // using it.
        mCurrentMaterial = ReadInt(mLine);
        return true;
    default:
        return true;
    }
}

// Makes the material table once per file. Until then mMaterialCount is -1, so the range tests in
// ReadBitmap and ReadSubMaterialCount refuse any index.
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
    // The zeroed table gives every material empty names, null textures and no sub-materials. A
    // count of 0 still asks for one record, because calloc of nothing may return null and would
    // look like a lack of memory.
    mMaterials = static_cast<TASEMaterial*>(calloc(count > 0 ? count : 1, sizeof(TASEMaterial)));
    if (mMaterials == nullptr)
    {
        return Refuse("no memory for %d materials", count);
    }
    mMaterialCount = count;
    return true;
}

// Stores a texture name and its texture in the current material: in entry 0 when the material has
// no sub-materials, otherwise in the entry of the current sub-material. NUMSUBMTLS therefore has
// to be read before the bitmaps of the sub-materials, or they would all land in entry 0.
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
    // mLine can hold more characters than an entry of names, so the length is tested before the
    // strcpy below. A name of 259 characters is the longest that fits with its terminator.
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
        // Sub-material names carry marks: '@' asks for alpha testing whatever the pixel format,
        // and '&' for no lighting. The flags are added one by one, so a name such as "leaf@&.tga"
        // gets both.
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
    // The cache can hand back a texture that already has its device object, which is then kept.
    // With no device the texture stays in the table without one.
    if (texture->mTexture == nullptr && device != nullptr)
    {
        device->CreateTexture(texture, true);
    }
    return true;
}

// Sets how many entries of the current material are in use, which also decides how ReadBitmap and
// AssignFaceTextures choose an entry. The upper limit is the fixed size of the names and textures
// arrays.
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

// The node keeps the first name it is given, while the frame, when names are wanted, takes each
// one in turn and ends with the last.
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
    // A repeated NODE_PARENT replaces the earlier one, so the old copy is freed first; free
    // accepts the null of a node that had none.
    free(mNodeList->parentName);
    mNodeList->parentName = strdup(mLine);
    return true;
}

// Stores one row of the node's matrix with both its place and its components exchanged. For
// example, TM_ROW1 with "0 1 0" goes to row 2 of mLocal as 0, 0, 1.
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
    // The present row is loaded in the file's order first, so a component that sscanf does not
    // reach keeps its old value once the exchange below is done.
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
    // The angle completes the axis already in the first three components, and the four are then
    // turned into a quaternion in place. TM_ROTAXIS must come before TM_ROTANGLE: an axis read
    // afterwards would overwrite part of the quaternion.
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

// Adds one position, rotation or scale key to the frame's controller. KEY and SAMPLE lines are
// read alike; a sample also marks its channel as sampled in mKind.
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
        // The exchange covers only the three components of the axis, so the angle is carried over
        // separately before the conversion to a quaternion.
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
        // The extra entry is made only while the channel is empty. With 160 ticks per frame, a
        // first sample at tick 320 adds the unset entry and then its own key at frame 2; a first
        // sample at tick 0 adds just its own.
        if (count == 0 && tick != 0 && !controller->AddKey(channel, ANIM_TIME_UNSET, unset))
        {
            return Refuse("no memory for the keys of %s", mKeyword);
        }
        controller->mKind |= sampledBit;
    }
    // Keys are stored by frame, not by tick, and the division drops any remainder: at 160 ticks
    // per frame, tick 800 is frame 5 and so is tick 900.
    u32 time = static_cast<u32>(tick / mTicksPerFrame);
    return controller->AddKey(channel, time, value) ||
           Refuse("no memory for the keys of %s", mKeyword);
}

// Sizes two tables that must stay the same length: the loader's mFaces, which keeps file vertices
// and texture coordinates for the split, and the mesh's own faces. It has to come before any
// MESH_FACE or MESH_TFACE.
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
    // Only the node's own mesh takes material ids. The meshes of an animation leave the list
    // alone, so the ids are still there when the node is complete.
    if (!mReadingMeshAnim)
    {
        mFaceMaterialIds.assign(mFaceCount, -1);
    }
    return true;
}

// Sizes the streams of the current mesh. The limit of 65536 makes 65535 the highest index, which
// still fits the 16-bit faces.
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
    // Vertices and normals the file leaves out stay at zero. The streams are not touched when
    // there are no vertices.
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
    // The cast turns a negative index into a very large one, so this single test refuses both ends
    // of the range. The other index checks of the mesh readers work the same way.
    if (static_cast<u32>(index) >= mMesh->VertexCount())
    {
        return Refuse("%s %d of %u vertices", mKeyword, index, mMesh->VertexCount());
    }
    float* stream = id == eASEMeshVertex ? mMesh->mPositionStream : mMesh->mNormalStream;
    // Each vertex takes three floats: "5 1 2 3" writes 1, 3, 2 to floats 15 to 17 of the stream.
    StoreExchanged(file, stream + 3 * index);
    return true;
}

// Reads the corners of one face, after both MESH_NUMFACES and MESH_NUMVERTEX, since every index is
// checked against those counts. Text after the C corner is not read.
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
    // The face is remembered for the MESH_MTLID that follows, which does not say which face it
    // belongs to.
    mCurrentFace = face;
    for (int i = 0; i < 3; ++i)
    {
        // The corners are kept twice: as the mesh's 16-bit indices, and in mFaces as the file's
        // vertices, to be paired with the texture coordinates from ReadTextureFace.
        mMesh->mFaces[3 * face + i] = static_cast<u16>(corners[i]);
        mFaces[face].vertex[i] = static_cast<u32>(corners[i]);
    }
    // A provisional texture, the first of the first material; AssignFaceTextures sets the final
    // ones on the node's mesh.
    mMesh->mFaceTextures[face] = mMaterialCount > 0 ? mMaterials[0].textures[0] : nullptr;
    return true;
}

// The id is only noted here, because the material it selects from may not be known yet;
// AssignFaceTextures looks it up when the node is complete. Within a mesh animation the value is
// checked for its face and then dropped.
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

// Replaces the table of the previous mesh with a zeroed one of three floats per texture vertex. An
// empty table is still allocated, since a null mTVert means that no count has been read.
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

// Checks only, and allocates nothing: the texture coordinates are stored in mFaces, one set per
// face, so the two counts must agree.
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

// Copies the coordinates themselves into the face, not their indices, so the MESH_TVERT lines must
// already have been read; a later one would not change the face. Only u and v are taken, and w is
// left behind.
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
    // The list is newest first, so its head is the animation mesh started last, and the time goes
    // to that one. A TIMEVALUE with no such mesh is ignored.
    if (mNodeList != nullptr && mNodeList->meshAnims != nullptr)
    {
        mNodeList->meshAnims->frame = ReadInt(mLine) / mTicksPerFrame;
    }
    return true;
}

// Gives every face of the node's mesh its final texture, from the material in mCurrentMaterial and
// the ids noted by ReadMaterialId. Without a mesh or any materials there is nothing to assign, and
// the material index is not checked.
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
        // A face beyond the noted ids counts as having none, the same -1 as a face without a
        // MESH_MTLID.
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
    // The ids belong to this node alone and must not reach the faces of the next one.
    mFaceMaterialIds.clear();
    return true;
}
