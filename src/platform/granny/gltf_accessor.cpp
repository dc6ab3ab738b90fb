// Opening an accessor: its types, count, buffer view, buffer and values checked.
#include "platform/granny/gltf_accessor.h"

#include <cmath>

namespace
{
// Elements of one accessor, at most.
constexpr size_t MAX_ACCESSOR_ELEMENTS = size_t(1) << 24;
// Together with the element limit this keeps (count - 1) * stride below 2^32, so the range check
// further down cannot overflow even with a 32-bit size_t.
constexpr size_t MAX_BYTE_STRIDE = 252;
} // namespace

// Checks the chain from accessor to buffer view to buffer, each index before it is used. The
// fields are meant for use only after a true result, as some are set before the last checks. The
// accessor then points into the model's buffer, so the model must outlive it with that data
// unchanged.
bool CAccessor::Open(const tinygltf::Model& model, int index, std::initializer_list<int> types,
                     std::initializer_list<int> componentTypes, const std::string& what,
                     std::string* reason)
{
    // Prefixes the caller's description and returns false, so that each check can report and leave
    // in one statement. On success the reason is not touched.
    auto fail = [&](const std::string& why)
    {
        *reason = what + ": " + why;
        return false;
    };
    if (index < 0 || static_cast<size_t>(index) >= model.accessors.size())
    {
        return fail("accessor " + std::to_string(index) + " does not exist");
    }
    const tinygltf::Accessor& accessor = model.accessors[index];
    const std::string name = "accessor " + std::to_string(index);
    if (std::find(types.begin(), types.end(), accessor.type) == types.end() ||
        std::find(componentTypes.begin(), componentTypes.end(), accessor.componentType) ==
            componentTypes.end())
    {
        return fail(name + " has the wrong element or component type");
    }
    if (accessor.sparse.isSparse)
    {
        return fail(name + " is sparse, which is not read");
    }
    // Refusing a count of 0 also protects the later count - 1 from wrapping round.
    if (accessor.count == 0 || accessor.count > MAX_ACCESSOR_ELEMENTS)
    {
        return fail(name + " has " + std::to_string(accessor.count) + " elements");
    }
    if (accessor.bufferView < 0 ||
        static_cast<size_t>(accessor.bufferView) >= model.bufferViews.size())
    {
        return fail(name + " has no buffer view");
    }
    const tinygltf::BufferView& view = model.bufferViews[accessor.bufferView];
    if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= model.buffers.size())
    {
        return fail("buffer view " + std::to_string(accessor.bufferView) + " has no buffer");
    }
    const std::vector<unsigned char>& buffer = model.buffers[view.buffer].data;
    // Written as a subtraction because offset plus length could overflow. In a 100-byte buffer
    // with offset 60, a length of 50 fails against the 40 bytes left.
    if (view.byteOffset > buffer.size() || view.byteLength > buffer.size() - view.byteOffset)
    {
        return fail("buffer view " + std::to_string(accessor.bufferView) +
                    " reaches past its buffer");
    }
    mComponentType = accessor.componentType;
    mComponentSize = static_cast<size_t>(tinygltf::GetComponentSizeInBytes(mComponentType));
    mComponents = tinygltf::GetNumComponentsInType(static_cast<u32>(accessor.type));
    mNormalized = accessor.normalized;
    const size_t elementSize = mComponentSize * static_cast<size_t>(mComponents);
    if (view.byteStride > MAX_BYTE_STRIDE)
    {
        return fail("buffer view " + std::to_string(accessor.bufferView) + " has a stride above " +
                    std::to_string(MAX_BYTE_STRIDE));
    }
    // A stride of 0 means the elements are tightly packed.
    mStride = view.byteStride != 0 ? view.byteStride : elementSize;
    mCount = accessor.count;
    // The last element needs only its own size, not a full stride: three 12-byte elements at
    // stride 16 take 2 * 16 + 12 = 44 bytes. A stride smaller than the element is refused, since
    // elements would overlap. The offset is tested before it is subtracted.
    if (mStride < elementSize || accessor.byteOffset > view.byteLength ||
        (mCount - 1) * mStride + elementSize > view.byteLength - accessor.byteOffset)
    {
        return fail(name + " reaches past its buffer view");
    }
    mBase = buffer.data() + view.byteOffset + accessor.byteOffset;
    // The type test in the loop condition means that integer accessors skip the scan. It comes
    // last because the values may be read only once the range is known to fit. One NaN or infinity
    // rejects the whole accessor.
    for (size_t i = 0; i < mCount && mComponentType == TINYGLTF_COMPONENT_TYPE_FLOAT; ++i)
    {
        for (int c = 0; c < mComponents; ++c)
        {
            if (!std::isfinite(Float(i, c)))
            {
                return fail(name + " holds a value that is not a finite number");
            }
        }
    }
    return true;
}
