// KernelArray: the growable list of every list of records. Elements are kept by value in one
// block that grows by a fixed step (never doubling, never shrinking); removing an element keeps
// the order of the rest. The slot Add hands out is not cleared.
#pragma once

#include "kernel/report.h"
#include "kernel/types.h"

#include <utility>

constexpr u32 KERNEL_ARRAY_DEFAULT_STEP = 32;

template <typename T> class KernelArray
{
public:
    T* mArray;
    u32 mArrayCapacity;
    u32 mArrayCount;
    u32 stepSize;

    explicit KernelArray(u32 initialCapacity = 0, u32 stepSize = KERNEL_ARRAY_DEFAULT_STEP)
        : mArray(nullptr), mArrayCapacity(0), mArrayCount(0), stepSize(stepSize)
    {
        // The log shows the condition's source text, spacing included; tools match it.
        // clang-format off
        VASSERT(stepSize>0);
        // clang-format on
        if (initialCapacity > 0)
        {
            mArray = new T[initialCapacity];
            mArrayCapacity = initialCapacity;
        }
    }
    KernelArray(const KernelArray&) = delete;
    KernelArray& operator=(const KernelArray&) = delete;
    ~KernelArray() { delete[] mArray; }

    // Room for one more element; returns its index for the caller to fill.
    u32 Add()
    {
        if (mArrayCount == mArrayCapacity)
        {
            T* fresh = new T[mArrayCapacity + stepSize];
            for (u32 i = 0; i < mArrayCount; ++i)
            {
                fresh[i] = std::move(mArray[i]);
            }
            delete[] mArray;
            mArray = fresh;
            mArrayCapacity += stepSize;
        }
        return mArrayCount++;
    }

    // Adds a copy of the value; returns its index.
    u32 Add(const T& value)
    {
        u32 index = Add();
        mArray[index] = value;
        return index;
    }

    void RemoveAt(u32 index)
    {
        VASSERT(mArray);
        VASSERT(index < mArrayCount);
        --mArrayCount;
        for (u32 i = index; i < mArrayCount; ++i)
        {
            mArray[i] = std::move(mArray[i + 1]);
        }
    }

    // Removes the first element equal to the value; a value not in the list changes nothing.
    void RemoveValue(const T& value)
    {
        for (u32 i = 0; i < mArrayCount; ++i)
        {
            if (mArray[i] == value)
            {
                RemoveAt(i);
                return;
            }
        }
    }

    u32 NumElements() const { return mArrayCount; }
    T& operator[](u32 index) { return mArray[index]; }
    const T& operator[](u32 index) const { return mArray[index]; }
};
