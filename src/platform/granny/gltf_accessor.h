// One accessor of a glTF model read element by element: opened as one of the element and
// component types a use allows, checked against its buffer view and the view against its
// buffer, its float values finite; then read as floats (normalised integers scaled) or as
// unsigned integers.
#pragma once

#include "platform/granny/tiny_gltf_config.h"
#include "platform/types.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

// A little-endian u32.
inline u32 ReadU32(const u8* at)
{
    return u32(at[0]) | (u32(at[1]) << 8) | (u32(at[2]) << 16) | (u32(at[3]) << 24);
}

// One accessor's elements, checked against its buffer view and buffer.
class CAccessor
{
public:
    size_t Count() const { return mCount; }
    int Components() const { return mComponents; }

    // Component c of element i as a float: normalised integers map to 0..1 (or -1..1).
    float Float(size_t i, int c) const
    {
        const u8* at = mBase + i * mStride + static_cast<size_t>(c) * mComponentSize;
        switch (mComponentType)
        {
        case TINYGLTF_COMPONENT_TYPE_FLOAT:
        {
            float v;
            memcpy(&v, at, sizeof(v));
            return v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            return mNormalized ? *at / 255.0f : *at;
        case TINYGLTF_COMPONENT_TYPE_BYTE:
            return mNormalized ? std::max(static_cast<s8>(*at) / 127.0f, -1.0f)
                               : static_cast<s8>(*at);
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
            return mNormalized ? UInt(i, c) / 65535.0f : static_cast<float>(UInt(i, c));
        case TINYGLTF_COMPONENT_TYPE_SHORT:
        {
            s16 v;
            memcpy(&v, at, sizeof(v));
            return mNormalized ? std::max(v / 32767.0f, -1.0f) : v;
        }
        default:
            return static_cast<float>(UInt(i, c));
        }
    }

    u32 UInt(size_t i, int c) const
    {
        const u8* at = mBase + i * mStride + static_cast<size_t>(c) * mComponentSize;
        switch (mComponentSize)
        {
        case 1:
            return *at;
        case 2:
            return u32(at[0]) | (u32(at[1]) << 8);
        default:
            return ReadU32(at);
        }
    }

    // Opens accessor index as one of the element types and component types.
    bool Open(const tinygltf::Model& model, int index, std::initializer_list<int> types,
              std::initializer_list<int> componentTypes, const std::string& what,
              std::string* reason);

private:
    const u8* mBase = nullptr;
    size_t mStride = 0;
    size_t mCount = 0;
    size_t mComponentSize = 0;
    int mComponents = 0;
    int mComponentType = 0;
    bool mNormalized = false;
};

// The component types an accessor may have for a use.
const std::initializer_list<int> FLOAT_ONLY = {TINYGLTF_COMPONENT_TYPE_FLOAT};
const std::initializer_list<int> FLOAT_OR_UNSIGNED_NORMAL = {
    TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
    TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT};
const std::initializer_list<int> FLOAT_OR_NORMAL = {
    TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_BYTE,
    TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_SHORT,
    TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT};
const std::initializer_list<int> UNSIGNED_INTEGERS = {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
                                                      TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                                                      TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT};
