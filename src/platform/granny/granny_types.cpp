// Record type descriptions of the Granny stand-in: the published vertex and curve types, member
// look-ups and sizes, and the conversion of a mesh's vertices into another vertex type, member
// by member and by name. Also the plain mesh and material queries.
#include "platform/granny/granny_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Describes records as arrays of members closed by an end marker, and derives every offset and
// size by walking those arrays and adding up unit size times array width. GrannyCopyMeshVertices
// builds on this: it finds each destination member in the source type by name, then moves elements
// through ReadElement and WriteElement with a double in between. The mesh queries answer null or
// zero when the mesh lacks the data. A member type added here needs a unit size as well as a read
// and a write case.
#define GRANNY_MEMBER(type, name, width)                                                           \
    {                                                                                              \
        type, name, nullptr, width,                                                                \
        {                                                                                          \
            0, 0, 0                                                                                \
        }                                                                                          \
    }
// No table stores its length. The loops stop on this type value, so every member array must end
// with this entry.
#define GRANNY_END_MEMBER                                                                          \
    {                                                                                              \
        GrannyEndMember, nullptr, nullptr, 0,                                                      \
        {                                                                                          \
            0, 0, 0                                                                                \
        }                                                                                          \
    }

// A double holds every 32-bit integer and float exactly, so this step loses nothing for them.
// Normalised bytes become 0.0 to 1.0, so 255 reads as 1.0. Types without a case read as zero.
double ReadElement(granny_member_type type, const u8* at)
{
    switch (type)
    {
    case GrannyReal32Member:
    {
        granny_real32 v;
        // memcpy because packed records give no promise that the address is aligned for the type.
        memcpy(&v, at, sizeof(v));
        return v;
    }
    case GrannyUInt8Member:
        return *at;
    case GrannyNormalUInt8Member:
        return *at / 255.0;
    case GrannyInt32Member:
    {
        granny_int32 v;
        memcpy(&v, at, sizeof(v));
        return v;
    }
    default:
        return 0.0;
    }
}

void WriteElement(granny_member_type type, u8* at, double value)
{
    switch (type)
    {
    case GrannyReal32Member:
    {
        granny_real32 v = static_cast<granny_real32>(value);
        memcpy(at, &v, sizeof(v));
        break;
    }
    // Plain bytes are clamped and lose their fraction: 300 becomes 255, -3 becomes 0 and 7.9
    // becomes 7.
    case GrannyUInt8Member:
        *at = static_cast<u8>(std::clamp(value, 0.0, 255.0));
        break;
    // Rounding rather than truncating lets a byte survive the trip through ReadElement: 128 reads
    // as about 0.50196 and is written as 128 again.
    case GrannyNormalUInt8Member:
        *at = static_cast<u8>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
        break;
    case GrannyInt32Member:
    {
        // The clamp comes before the cast because converting an out-of-range double to an integer
        // is undefined.
        granny_int32 v = static_cast<granny_int32>(std::clamp(value, -2147483648.0, 2147483647.0));
        memcpy(at, &v, sizeof(v));
        break;
    }
    default:
        break;
    }
}

// Offset of the named member within a record, or -1.
granny_int32 MemberOffset(const granny_data_type_definition* type, const char* name,
                          const granny_data_type_definition** found)
{
    // Adds up the sizes of the members passed on the way. In GrannyPWNT3432VertexType, "Normal"
    // follows 12 bytes of position, 4 of weights and 4 of indices, so its offset is 20. On a miss,
    // found keeps whatever it held before.
    granny_int32 offset = 0;
    for (const granny_data_type_definition* m = type; m->Type != GrannyEndMember; ++m)
    {
        // Names match by exact case, and the first of two equal names wins.
        if (m->Name != nullptr && strcmp(m->Name, name) == 0)
        {
            *found = m;
            return offset;
        }
        offset += GrannyGetMemberUnitSize(m) * GrannyGetMemberArrayWidth(m);
    }
    return -1;
}

// The caller must have checked PrimaryVertexData for null, as GrannyCopyMeshVertices does before
// its loop.
const u8* MeshVertexBytes(const granny_mesh* mesh)
{
    return mesh->PrimaryVertexData->Vertices;
}
} // namespace

// 12 + 12 + 8 = 32 bytes a vertex.
granny_data_type_definition GrannyPNT332VertexType[] = {
    GRANNY_MEMBER(GrannyReal32Member, "Position", 3),
    GRANNY_MEMBER(GrannyReal32Member, "Normal", 3),
    GRANNY_MEMBER(GrannyReal32Member, "TextureCoordinates0", 2),
    GRANNY_END_MEMBER,
};

// Four vectors of 12 bytes and 8 of texture coordinates make 56 bytes a vertex.
granny_data_type_definition GrannyPNGBT33332VertexType[] = {
    GRANNY_MEMBER(GrannyReal32Member, "Position", 3),
    GRANNY_MEMBER(GrannyReal32Member, "Normal", 3),
    GRANNY_MEMBER(GrannyReal32Member, "Tangent", 3),
    GRANNY_MEMBER(GrannyReal32Member, "Binormal", 3),
    GRANNY_MEMBER(GrannyReal32Member, "TextureCoordinates0", 2),
    GRANNY_END_MEMBER,
};

// 12 + 4 + 4 + 12 + 8 = 40 bytes a vertex. The weights are normalised bytes and the indices plain
// ones, so only the weights are scaled by 255 when converted.
granny_data_type_definition GrannyPWNT3432VertexType[] = {
    GRANNY_MEMBER(GrannyReal32Member, "Position", 3),
    GRANNY_MEMBER(GrannyNormalUInt8Member, "BoneWeights", 4),
    GRANNY_MEMBER(GrannyUInt8Member, "BoneIndices", 4),
    GRANNY_MEMBER(GrannyReal32Member, "Normal", 3),
    GRANNY_MEMBER(GrannyReal32Member, "TextureCoordinates0", 2),
    GRANNY_END_MEMBER,
};

granny_data_type_definition GrannyP3VertexType[] = {
    GRANNY_MEMBER(GrannyReal32Member, "Position", 3),
    GRANNY_END_MEMBER,
};

// Each array reference counts as a pointer plus a 32-bit count, so with 8-byte pointers the
// members add up to 4 + 4 + 12 + 12 = 32 bytes.
granny_data_type_definition GrannyCurve2Type[] = {
    GRANNY_MEMBER(GrannyInt32Member, "Degree", 1),
    GRANNY_MEMBER(GrannyInt32Member, "Dimension", 1),
    GRANNY_MEMBER(GrannyReferenceToArrayMember, "Knots", 1),
    GRANNY_MEMBER(GrannyReferenceToArrayMember, "Controls", 1),
    GRANNY_END_MEMBER,
};

// Gives the member's place in the list, not its byte offset: "Normal" in GrannyPWNT3432VertexType
// is 3. A null type or an unknown name gives -1.
granny_int32x GrannyGetVertexComponentIndex(const char* name,
                                            const granny_data_type_definition* vertexType)
{
    granny_int32x index = 0;
    for (const granny_data_type_definition* m = vertexType;
         m != nullptr && m->Type != GrannyEndMember; ++m)
    {
        if (m->Name != nullptr && strcmp(m->Name, name) == 0)
        {
            return index;
        }
        ++index;
    }
    return -1;
}

granny_int32x GrannyGetMemberArrayWidth(const granny_data_type_definition* member)
{
    // A width of zero or less means a single element.
    return member->ArrayWidth > 0 ? member->ArrayWidth : 1;
}

// Size of one element, before the array width is applied. An unknown type counts as 0 bytes, so it
// moves none of the offsets after it.
granny_int32x GrannyGetMemberUnitSize(const granny_data_type_definition* member)
{
    switch (member->Type)
    {
    case GrannyReal32Member:
    case GrannyInt32Member:
        return 4;
    case GrannyUInt8Member:
    case GrannyNormalUInt8Member:
        return 1;
    case GrannyReferenceToArrayMember:
        return static_cast<granny_int32x>(sizeof(void*) + sizeof(granny_int32));
    default:
        return 0;
    }
}

// No padding is added between members or at the end, so the result is the stride of a packed
// record. The type must not be null.
granny_int32x GrannyGetTotalObjectSize(const granny_data_type_definition* type)
{
    granny_int32x size = 0;
    for (const granny_data_type_definition* m = type; m->Type != GrannyEndMember; ++m)
    {
        size += GrannyGetMemberUnitSize(m) * GrannyGetMemberArrayWidth(m);
    }
    return size;
}

// Walks both lists in step. The types are compared before the end test, so a shorter list differs
// at its end marker and neither pointer runs past its own.
granny_bool32 GrannyDataTypesAreEqual(const granny_data_type_definition* a,
                                      const granny_data_type_definition* b)
{
    for (;; ++a, ++b)
    {
        if (a->Type != b->Type)
        {
            return false;
        }
        if (a->Type == GrannyEndMember)
        {
            return true;
        }
        bool namesEqual =
            (a->Name == nullptr && b->Name == nullptr) ||
            (a->Name != nullptr && b->Name != nullptr && strcmp(a->Name, b->Name) == 0);
        // Widths are compared through the accessor, so a width of 0 equals a width of 1.
        if (!namesEqual || GrannyGetMemberArrayWidth(a) != GrannyGetMemberArrayWidth(b))
        {
            return false;
        }
    }
}

// Looks up every offset once so that callers need not search by name for each vertex. Absent
// members get -1: GrannyPWNT3432VertexType gives size 40, weights 12, indices 16, normal 20 and uv
// 32, with tangent, binormal and colour at -1.
TGrannyVertexLayout GrannyVertexLayoutOf(const granny_data_type_definition* type)
{
    TGrannyVertexLayout layout = {};
    const granny_data_type_definition* member = nullptr;
    layout.size = GrannyGetTotalObjectSize(type);
    layout.position = MemberOffset(type, "Position", &member);
    layout.weights = MemberOffset(type, "BoneWeights", &member);
    // The offset is tested first because a failed look-up leaves member null or pointing at an
    // earlier hit.
    layout.weightsType = layout.weights >= 0 ? member->Type : GrannyEndMember;
    layout.indices = MemberOffset(type, "BoneIndices", &member);
    layout.indicesType = layout.indices >= 0 ? member->Type : GrannyEndMember;
    layout.normal = MemberOffset(type, "Normal", &member);
    layout.tangent = MemberOffset(type, "Tangent", &member);
    layout.binormal = MemberOffset(type, "Binormal", &member);
    layout.colour = MemberOffset(type, "DiffuseColor0", &member);
    layout.uv = MemberOffset(type, "TextureCoordinates0", &member);
    return layout;
}

// A mesh without primitives has no vertex data: no type and no vertices.
granny_data_type_definition* GrannyGetMeshVertexType(const granny_mesh* mesh)
{
    return mesh->PrimaryVertexData != nullptr ? mesh->PrimaryVertexData->VertexType : nullptr;
}

granny_int32x GrannyGetMeshVertexCount(const granny_mesh* mesh)
{
    return mesh->PrimaryVertexData != nullptr ? mesh->PrimaryVertexData->VertexCount : 0;
}

granny_int32x GrannyGetMeshIndexCount(const granny_mesh* mesh)
{
    return mesh->PrimaryTopology != nullptr ? mesh->PrimaryTopology->IndexCount : 0;
}

// Hands out the mesh's own vertex memory, not a copy, laid out as GrannyGetMeshVertexType
// describes.
void* GrannyGetMeshVertices(const granny_mesh* mesh)
{
    return mesh->PrimaryVertexData != nullptr ? mesh->PrimaryVertexData->Vertices : nullptr;
}

// destVertices must have room for the vertex count times the packed size of vertexType. A mesh
// without vertex data leaves it untouched.
void GrannyCopyMeshVertices(const granny_mesh* mesh, const granny_data_type_definition* vertexType,
                            void* destVertices)
{
    if (mesh->PrimaryVertexData == nullptr)
    {
        return;
    }
    const granny_data_type_definition* source = mesh->PrimaryVertexData->VertexType;
    const granny_int32x sourceSize = GrannyGetTotalObjectSize(source);
    const granny_int32x destSize = GrannyGetTotalObjectSize(vertexType);
    const granny_int32x count = mesh->PrimaryVertexData->VertexCount;
    u8* dest = static_cast<u8*>(destVertices);
    // Clearing first gives a defined zero to members the source lacks and to elements beyond the
    // source's width.
    memset(dest, 0, static_cast<size_t>(destSize) * static_cast<size_t>(count));
    granny_int32 destOffset = 0;
    for (const granny_data_type_definition* m = vertexType; m->Type != GrannyEndMember; ++m)
    {
        const granny_int32 destUnit = GrannyGetMemberUnitSize(m);
        const granny_int32 destWidth = GrannyGetMemberArrayWidth(m);
        const granny_data_type_definition* from = nullptr;
        const granny_int32 fromOffset =
            m->Name != nullptr ? MemberOffset(source, m->Name, &from) : -1;
        // Unnamed destination members and those without a namesake in the source stay zero.
        if (fromOffset >= 0)
        {
            const granny_int32 fromUnit = GrannyGetMemberUnitSize(from);
            // The narrower side sets the count, so neither record is read or written beyond its
            // member.
            const granny_int32 width = std::min(destWidth, GrannyGetMemberArrayWidth(from));
            for (granny_int32x v = 0; v < count; ++v)
            {
                // Going from GrannyPNT332VertexType to GrannyPWNT3432VertexType, the normal of
                // vertex 2 is read at 2 * 32 + 12 = 76 and written at 2 * 40 + 20 = 100.
                const u8* in = MeshVertexBytes(mesh) + static_cast<size_t>(v) * sourceSize;
                u8* out = dest + static_cast<size_t>(v) * destSize;
                for (granny_int32 e = 0; e < width; ++e)
                {
                    WriteElement(m->Type, out + destOffset + e * destUnit,
                                 ReadElement(from->Type, in + fromOffset + e * fromUnit));
                }
            }
        }
        // Advances for unmatched members too, otherwise every later member would land too early.
        destOffset += destUnit * destWidth;
    }
}

// A bytesPerIndex of 2 writes 16-bit indices and any other value 32-bit ones, so the destination
// must be sized to match.
void GrannyCopyMeshIndices(const granny_mesh* mesh, granny_int32x bytesPerIndex, void* destIndices)
{
    const granny_tri_topology* topology = mesh->PrimaryTopology;
    if (topology == nullptr)
    {
        return;
    }
    for (granny_int32 i = 0; i < topology->IndexCount; ++i)
    {
        const granny_uint32 index = static_cast<granny_uint32>(topology->Indices[i]);
        if (bytesPerIndex == 2)
        {
            // Only the low 16 bits are kept, so this width suits meshes whose indices stay at or
            // below 65535.
            static_cast<granny_uint16*>(destIndices)[i] = static_cast<granny_uint16>(index);
        }
        else
        {
            static_cast<granny_uint32*>(destIndices)[i] = index;
        }
    }
}

// Decided by whether the vertex type has a "BoneWeights" member, not by the weights' values. A
// mesh without vertex data counts as rigid.
granny_bool32 GrannyMeshIsRigid(const granny_mesh* mesh)
{
    return mesh->PrimaryVertexData == nullptr ||
           GrannyGetVertexComponentIndex("BoneWeights", mesh->PrimaryVertexData->VertexType) < 0;
}

granny_int32x GrannyGetMeshTriangleGroupCount(const granny_mesh* mesh)
{
    return mesh->PrimaryTopology != nullptr ? mesh->PrimaryTopology->GroupCount : 0;
}

// The array holds GrannyGetMeshTriangleGroupCount entries and still belongs to the mesh.
granny_tri_material_group* GrannyGetMeshTriangleGroups(const granny_mesh* mesh)
{
    return mesh->PrimaryTopology != nullptr ? mesh->PrimaryTopology->Groups : nullptr;
}

// Only the diffuse texture is kept, so a request for another type gives null, as does a null
// material.
granny_texture* GrannyGetMaterialTextureByType(const granny_material* material,
                                               granny_material_texture_type type)
{
    if (material == nullptr || type != GrannyDiffuseColorTexture)
    {
        return nullptr;
    }
    return material->Texture;
}
