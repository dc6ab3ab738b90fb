// The table root and the normalising of fast_math.h eight lanes at a time, for the battle
// model's searches and turns where the processor has AVX2: each lane gives the bits the scalar
// function gives, so a result does not depend on how many men were worked out together.
#pragma once

#include "kernel/fast_math.h"

#if defined(__x86_64__)
#include <immintrin.h>

// FastSqrt of the lanes the mask holds (all bits of a lane set), the table read for those
// alone: the same exponent and mantissa arithmetic and table entry, 0 for 0. The other lanes
// hold no root.
__attribute__((target("avx2"), always_inline)) inline __m256 FastSqrtWideOf(__m256 x, __m256i lanes)
{
    const __m256i bits = _mm256_and_si256(_mm256_castps_si256(x), _mm256_set1_epi32(0x7FFFFFFF));
    const __m256i index = _mm256_xor_si256(
        _mm256_and_si256(_mm256_srli_epi32(bits, 10), _mm256_set1_epi32(SQRT_TABLE_SIZE - 1)),
        _mm256_set1_epi32(SQRT_TABLE_SIZE / 2));
    const __m256i exponent = _mm256_slli_epi32(
        _mm256_srli_epi32(_mm256_add_epi32(_mm256_srli_epi32(bits, 23), _mm256_set1_epi32(127)), 1),
        23);
    const __m256i root = _mm256_add_epi32(
        exponent,
        _mm256_mask_i32gather_epi32(_mm256_setzero_si256(),
                                    reinterpret_cast<const int*>(gSqrtTable), index, lanes, 4));
    const __m256 zero = _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_EQ_OQ);
    return _mm256_andnot_ps(zero, _mm256_castsi256_ps(root));
}

// FastSqrt lane by lane.
__attribute__((target("avx2"), always_inline)) inline __m256 FastSqrtWide(__m256 x)
{
    return FastSqrtWideOf(x, _mm256_set1_epi32(-1));
}

// Normalise2ByLength lane by lane: a vector of length 0 is left as it is.
__attribute__((target("avx2"), always_inline)) inline void
NormaliseByLengthWide(__m256 length, __m256* x, __m256* y)
{
    const __m256 scale = _mm256_div_ps(_mm256_set1_ps(1.0f), length);
    const __m256 some = _mm256_cmp_ps(length, _mm256_setzero_ps(), _CMP_NEQ_UQ);
    *x = _mm256_blendv_ps(*x, _mm256_mul_ps(*x, scale), some);
    *y = _mm256_blendv_ps(*y, _mm256_mul_ps(*y, scale), some);
}

// Normalise2ByLength with the sum of squares (Length2's root).
__attribute__((target("avx2"), always_inline)) inline void NormaliseWide(__m256 sum, __m256* x,
                                                                         __m256* y)
{
    NormaliseByLengthWide(FastSqrtWide(sum), x, y);
}

// NormaliseWide of the lanes the mask holds (FastSqrtWideOf); the others' vectors are no
// unit vectors.
__attribute__((target("avx2"), always_inline)) inline void
NormaliseWideOf(__m256 sum, __m256i lanes, __m256* x, __m256* y)
{
    NormaliseByLengthWide(FastSqrtWideOf(sum, lanes), x, y);
}
#endif
