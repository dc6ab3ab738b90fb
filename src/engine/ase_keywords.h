// The keywords of the ASE scene format: the ids of the block and value keywords (the numbers
// the format's tables give them), the two tables the reader looks them up in, and the
// readers of the numbers in a value.
#pragma once

#include "engine/ase_loader.h"
#include "kernel/types.h"

#include <climits>
#include <cstdlib>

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

// Each table ends at a row with an empty name.
extern const TASEKeyword BLOCK_KEYWORDS[];
extern const TASEKeyword VALUE_KEYWORDS[];

// The value's leading integer, as atoi reads it, held within s32.
inline s32 ReadInt(const char* text)
{
    long value = strtol(text, nullptr, 10);
    if (value > INT_MAX)
    {
        return INT_MAX;
    }
    return value < INT_MIN ? INT_MIN : static_cast<s32>(value);
}

// Three numbers stored with the second and third exchanged.
inline void StoreExchanged(const float* file, float* out)
{
    out[0] = file[0];
    out[1] = file[2];
    out[2] = file[1];
}
