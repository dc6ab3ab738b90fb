// An allocator for containers whose storage must start on a boundary wider than the one
// operator new gives: the memory of dynamic buffers and the vertex layouts written from it,
// whose vector loads and stores should not straddle cache lines.
#pragma once

#include <cstddef>
#include <new>

// A cache line: the boundary buffers and vertex layouts start on.
constexpr size_t CACHE_LINE_BYTES = 64;

template <class T, size_t Alignment = CACHE_LINE_BYTES> struct TAlignedAllocator
{
    using value_type = T;

    template <class U> struct rebind
    {
        using other = TAlignedAllocator<U, Alignment>;
    };

    TAlignedAllocator() = default;
    template <class U> TAlignedAllocator(const TAlignedAllocator<U, Alignment>&) {}

    T* allocate(size_t count)
    {
        return static_cast<T*>(::operator new(count * sizeof(T), std::align_val_t(Alignment)));
    }
    void deallocate(T* pointer, size_t) { ::operator delete(pointer, std::align_val_t(Alignment)); }

    template <class U> bool operator==(const TAlignedAllocator<U, Alignment>&) const
    {
        return true;
    }
};
