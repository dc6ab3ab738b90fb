// The tree layer's small toolkit: its reports (warnings and internal errors to the standard
// error stream, errors to the game's log, checks of Direct3D results), folder stripping, its
// allocation through the tree runtime's allocator (with the runtime's running byte count), and
// the few vector and matrix operations of the forest (4 x 4 floats for row vectors, translation
// in the fourth row).
#pragma once

#include "kernel/types.h"
#include "platform/d3d9/d3d9.h"
#include "platform/speedtree/speedtree_rt.h"

#include <string>

// The layer formats its reports into buffers of this size.
constexpr size_t IDV_FORMAT_BUFFER = 4096;
// The header and line that a failed Direct3D check names, as the layer always has.
constexpr const char* IDV_DIRECTX9_HEADER = "scenery/idv_directx9.h";
constexpr int IDV_VERIFY_LINE = 60;

std::string IdvFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "SpeedTree ERROR: %s\n" to the game's log through DebugPrint.
void IdvError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "SpeedTree WARNING: %s\n" and "SpeedTree INTERNAL ERROR: %s\n" to the standard error stream.
void IdvWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void IdvInternalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Reports a failed Direct3D result on the standard error stream; the program goes on.
void IdvVerify(HRESULT result);
// The name of a Direct3D result.
const char* IdvResultName(HRESULT result);

// The part of the path after the last of the separators; the whole path without one.
std::string StripFolder(const std::string& path, const char* separators);
// The path up to and including its last slash or backslash; empty without one.
std::string FolderOf(const std::string& path);

// Memory through the runtime's allocator; std::bad_alloc ("bad allocation") when it fails.
void* TreeAlloc(size_t size);
void TreeFree(void* block, size_t size);
// n 32-bit elements behind a count word.
template <typename T> T* TreeArrayNew(s32 n)
{
    static_assert(sizeof(T) == 4, "tree arrays hold 32-bit elements");
    s32* block = static_cast<s32*>(TreeAlloc(static_cast<size_t>(n) * 4 + 4));
    block[0] = n;
    T* elements = reinterpret_cast<T*>(block + 1);
    for (s32 i = 0; i < n; ++i)
    {
        elements[i] = T();
    }
    return elements;
}
template <typename T> void TreeArrayDelete(T*& elements)
{
    if (elements == nullptr)
    {
        return;
    }
    s32* block = reinterpret_cast<s32*>(elements) - 1;
    TreeFree(block, static_cast<size_t>(block[0] + 1) * 4);
    elements = nullptr;
}
template <typename T> TreeVector<T> TreeVectorFill(size_t n, const T& value)
{
    return TreeVector<T>(n, value);
}
void FillDwords(u32* destination, u32 value, size_t n);

struct CIdvVec3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};
CIdvVec3 IdvAdd(const CIdvVec3& a, const CIdvVec3& b);
CIdvVec3 IdvSubtract(const CIdvVec3& a, const CIdvVec3& b);
CIdvVec3 IdvScale(const CIdvVec3& a, float s);

struct CIdvMatrix
{
    float m[4][4];

    void LoadIdentity();
    // M := T x M, T the translation by (x, y, z).
    void Translate(float x, float y, float z);
    // M := R x M, R the rotation by the degrees about the axis letter (x, y or z in either case);
    // any other letter leaves M as it is.
    void Rotate(float degrees, char axis);
    static CIdvMatrix Multiply(const CIdvMatrix& a, const CIdvMatrix& b);
    CIdvMatrix Transpose() const;
    const float* Data() const { return &m[0][0]; }
};

// A box of min x, y, z, max x, y, z: unset when every minimum is the largest float and every
// maximum the most negative one.
void IdvSetEmptyBox(float* box);
bool IdvIsBoxUnset(const float* box);

// The approximate square root of the layer: the float from (bits >> 1) + 0x1FC00000.
float IdvApproxSqrt(float squared);
