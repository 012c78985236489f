#pragma once

// Vector forms of the fast functions and the few vector operations the
// network kernels need, written once as templates over a lane-width traits
// type. Everything here has internal linkage: a translation unit built for a
// wider instruction set gets its own copies and never shares an inline
// definition with the baseline build.

#include "FastMath.h"

#include <cstdint>
#include <emmintrin.h>
#if defined(__AVX2__)
 #include <immintrin.h>
#endif

#ifndef MORVANE_NARROW_GROUP
 #define MORVANE_NARROW_GROUP 5
#endif
#ifndef MORVANE_WIDE_GROUP
 #define MORVANE_WIDE_GROUP 5
#endif
// Blocks per group in the fused step: forget and input sigmoids, output
// sigmoids, tanh. Measured; larger groups spill and lengthen the chains.
#ifndef MORVANE_NARROW_GROUPS
 #define MORVANE_NARROW_GROUPS 10, 5, 5
#endif
#ifndef MORVANE_WIDE_GROUPS
 #define MORVANE_WIDE_GROUPS 10, 5, 1
#endif

namespace
{
struct Sse2Lanes
{
    using V = __m128;
    static constexpr int kLanes = 4;
    static constexpr int kActivationGroup = MORVANE_NARROW_GROUP;
    static constexpr int kGroups[3] = { MORVANE_NARROW_GROUPS };
    static constexpr int kGateGroup = kGroups[0], kOutputGroup = kGroups[1], kTanhGroup = kGroups[2];

    static V load (const float* p) noexcept { return _mm_load_ps (p); }
    static void store (float* p, V v) noexcept { _mm_store_ps (p, v); }
    static V zero() noexcept { return _mm_setzero_ps(); }
    static V broadcast (float x) noexcept { return _mm_set1_ps (x); }
    static V fromBits (std::uint32_t bits) noexcept { return _mm_castsi128_ps (_mm_set1_epi32 (static_cast<int> (bits))); }
    static V add (V a, V b) noexcept { return _mm_add_ps (a, b); }
    static V sub (V a, V b) noexcept { return _mm_sub_ps (a, b); }
    static V mul (V a, V b) noexcept { return _mm_mul_ps (a, b); }
    static V div (V a, V b) noexcept { return _mm_div_ps (a, b); }
    static V bitAnd (V a, V b) noexcept { return _mm_and_ps (a, b); }
    // b when either is NaN
    static V max (V a, V b) noexcept { return _mm_max_ps (a, b); }
    static V min (V a, V b) noexcept { return _mm_min_ps (a, b); }
    static V bitAndNot (V a, V b) noexcept { return _mm_andnot_ps (a, b); } // ~a & b
    static V bitOr (V a, V b) noexcept { return _mm_or_ps (a, b); }
    static V bitXor (V a, V b) noexcept { return _mm_xor_ps (a, b); }
    static V lessThan (V a, V b) noexcept { return _mm_cmplt_ps (a, b); }
    static V greaterEqual (V a, V b) noexcept { return _mm_cmpge_ps (a, b); }
    static int signMask (V a) noexcept { return _mm_movemask_ps (a); }
    static constexpr int kAllLanes = 0xF;
    static V select (V mask, V ifTrue, V ifFalse) noexcept { return _mm_or_ps (_mm_and_ps (mask, ifTrue), _mm_andnot_ps (mask, ifFalse)); }
    // (k + 127) << 23 as a float bit pattern, k in the low bits of shifted
    static V shiftedPowerOfTwo (V shifted) noexcept { return _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (_mm_castps_si128 (shifted), _mm_set1_epi32 (127)), 23)); }
    // Adds the 4-lane quarters of v to sums, lowest units first.
    static __m128 addQuarters (__m128 sums, V v) noexcept { return _mm_add_ps (sums, v); }
};

#if defined(__AVX2__)
struct Avx2Lanes
{
    using V = __m256;
    static constexpr int kLanes = 8;
    static constexpr int kActivationGroup = MORVANE_WIDE_GROUP;
    static constexpr int kGroups[3] = { MORVANE_WIDE_GROUPS };
    static constexpr int kGateGroup = kGroups[0], kOutputGroup = kGroups[1], kTanhGroup = kGroups[2];

    static V load (const float* p) noexcept { return _mm256_loadu_ps (p); }
    static void store (float* p, V v) noexcept { _mm256_storeu_ps (p, v); }
    static V zero() noexcept { return _mm256_setzero_ps(); }
    static V broadcast (float x) noexcept { return _mm256_set1_ps (x); }
    static V fromBits (std::uint32_t bits) noexcept { return _mm256_castsi256_ps (_mm256_set1_epi32 (static_cast<int> (bits))); }
    static V add (V a, V b) noexcept { return _mm256_add_ps (a, b); }
    static V sub (V a, V b) noexcept { return _mm256_sub_ps (a, b); }
    static V mul (V a, V b) noexcept { return _mm256_mul_ps (a, b); }
    static V div (V a, V b) noexcept { return _mm256_div_ps (a, b); }
    static V bitAnd (V a, V b) noexcept { return _mm256_and_ps (a, b); }
    static V max (V a, V b) noexcept { return _mm256_max_ps (a, b); }
    static V min (V a, V b) noexcept { return _mm256_min_ps (a, b); }
    static V bitAndNot (V a, V b) noexcept { return _mm256_andnot_ps (a, b); }
    static V bitOr (V a, V b) noexcept { return _mm256_or_ps (a, b); }
    static V bitXor (V a, V b) noexcept { return _mm256_xor_ps (a, b); }
    static V lessThan (V a, V b) noexcept { return _mm256_cmp_ps (a, b, _CMP_LT_OS); }
    static V greaterEqual (V a, V b) noexcept { return _mm256_cmp_ps (a, b, _CMP_GE_OS); }
    static int signMask (V a) noexcept { return _mm256_movemask_ps (a); }
    static constexpr int kAllLanes = 0xFF;
    static V select (V mask, V ifTrue, V ifFalse) noexcept { return _mm256_blendv_ps (ifFalse, ifTrue, mask); }
    static V shiftedPowerOfTwo (V shifted) noexcept
    {
        return _mm256_castsi256_ps (_mm256_slli_epi32 (_mm256_add_epi32 (_mm256_castps_si256 (shifted), _mm256_set1_epi32 (127)), 23));
    }
    static __m128 addQuarters (__m128 sums, V v) noexcept
    {
        return _mm_add_ps (_mm_add_ps (sums, _mm256_castps256_ps128 (v)), _mm256_extractf128_ps (v, 1));
    }
};
#endif

#if defined(__GNUC__)
 #define MORVANE_UNROLL _Pragma ("GCC unroll 16")
#else
 #define MORVANE_UNROLL
#endif

// The activations work on K blocks at once, each step over all K before the
// next: one block alone is a long chain of dependent operations, and
// interleaving independent blocks keeps the arithmetic units busy. Every
// lane still goes through exactly the same operations.

template <class L, int K>
inline void fastExpBlocks (const typename L::V* x, typename L::V* result) noexcept
{
    using namespace fastmath;
    using V = typename L::V;
    // Adding 1.5 * 2^23 rounds t to an integer, ties to even, and leaves that
    // integer in the low mantissa bits. For |t| < 2^22 this k is the scalar
    // one ((|t| + 2^23) - 2^23 with the sign of t) except that a zero k may
    // carry the other sign, which leaves r as it is: x - 0 and x + 0 are x
    // for x != 0, and x = +-0 gives r = +0 either way. Larger |t| comes only
    // from |x| >= 88.37626, whose lanes the callers replace, or from NaN,
    // which stays the same NaN.
    const V shifter = L::fromBits (0x4B400000u);
    V shifted[K], k[K], r[K], p[K];

    MORVANE_UNROLL
    for (int i = 0; i < K; ++i)
    {
        shifted[i] = L::add (L::mul (x[i], L::fromBits (kLog2eBits)), shifter);
        k[i] = L::sub (shifted[i], shifter);
    }
    MORVANE_UNROLL
    for (int i = 0; i < K; ++i)
        r[i] = L::add (L::sub (x[i], L::mul (k[i], L::fromBits (kLn2HighBits))), L::mul (k[i], L::fromBits (kLn2LowBits)));
    MORVANE_UNROLL
    for (int i = 0; i < K; ++i)
        p[i] = L::add (L::mul (L::fromBits (kExpP0Bits), r[i]), L::fromBits (kExpP1Bits));
    MORVANE_UNROLL
    for (int i = 0; i < K; ++i)
        p[i] = L::add (L::mul (p[i], r[i]), L::fromBits (kExpP2Bits));
    MORVANE_UNROLL
    for (int i = 0; i < K; ++i)
        p[i] = L::add (L::mul (p[i], r[i]), L::fromBits (kExpP3Bits));
    MORVANE_UNROLL
    for (int i = 0; i < K; ++i)
        p[i] = L::add (L::mul (p[i], r[i]), L::fromBits (kExpP4Bits));
    MORVANE_UNROLL
    for (int i = 0; i < K; ++i)
    {
        const V e = L::add (L::add (L::mul (L::mul (r[i], r[i]), p[i]), r[i]), L::broadcast (1.0f));
        // 2^k: the low bits of shifted hold k, so (bits + 127) << 23 is the
        // float with the bit pattern (k + 127) << 23.
        result[i] = L::mul (L::shiftedPowerOfTwo (shifted[i]), e);
    }
}

template <class L, int K>
inline void fastSigmoidBlocks (const typename L::V* a, typename L::V* result) noexcept
{
    using namespace fastmath;
    using V = typename L::V;
    const V one = L::broadcast (1.0f);
    V x[K], e[K];
    // x = -a, raised to -88.37626 where it lies below: there the result is
    // 1, and so is 1 / (1 + fastExp (-88.37626)), fastExp giving +0. A NaN
    // passes (the second operand of max is returned when one is NaN).
    MORVANE_UNROLL
    for (int i = 0; i < K; ++i)
        x[i] = L::max (L::fromBits (kRangeBits | 0x80000000u), L::bitXor (a[i], L::fromBits (0x80000000u)));
    fastExpBlocks<L, K> (x, e);
    MORVANE_UNROLL
    for (int i = 0; i < K; ++i)
    {
        // x >= range gives 0
        const V tooLarge = L::greaterEqual (x[i], L::fromBits (kRangeBits));
        result[i] = L::bitAndNot (tooLarge, L::div (one, L::add (one, e[i])));
    }
}

// The polynomial runs on every block (on real audio nearly every block has
// lanes below the switch point); the exponential form runs per block, only
// where a lane needs it. Computing both forms everywhere, or deciding per
// group of blocks, measured slower on plucked input and on random weights.
template <class L, int K>
inline void fastTanhBlocks (const typename L::V* a, typename L::V* result) noexcept
{
    using namespace fastmath;
    using V = typename L::V;
    const V signBit = L::fromBits (0x80000000u);
    const V one = L::broadcast (1.0f);
    V d[K], small[K], m[K], q[K];
    MORVANE_UNROLL
    for (int i = 0; i < K; ++i)
    {
        d[i] = L::bitAndNot (signBit, a[i]);
        small[i] = L::lessThan (d[i], L::fromBits (kTanhSwitchBits));
        m[i] = L::mul (d[i], d[i]);
        q[i] = L::add (L::mul (L::fromBits (kTanhQ0Bits), m[i]), L::fromBits (kTanhQ1Bits));
    }
    MORVANE_UNROLL
    for (int i = 0; i < K; ++i)
        q[i] = L::add (L::mul (q[i], m[i]), L::fromBits (kTanhQ2Bits));
    MORVANE_UNROLL
    for (int i = 0; i < K; ++i)
        q[i] = L::add (L::mul (q[i], m[i]), L::fromBits (kTanhQ3Bits));
    MORVANE_UNROLL
    for (int i = 0; i < K; ++i)
        q[i] = L::add (L::mul (q[i], m[i]), L::fromBits (kTanhQ4Bits));

    MORVANE_UNROLL
    for (int i = 0; i < K; ++i)
    {
        const V polynomial = L::add (L::mul (L::mul (q[i], m[i]), d[i]), d[i]);
        if (L::signMask (small[i]) == L::kAllLanes)
        {
            result[i] = L::bitOr (polynomial, L::bitAnd (signBit, a[i]));
            continue;
        }
        // 2d, lowered to 88.37626 where it lies above: the formula gives
        // exactly 1 there (the quotient is below half an ulp of 1), as the
        // saturated case does. A NaN passes (min returns its second operand).
        const V twice = L::min (L::fromBits (kRangeBits), L::add (d[i], d[i]));
        V e;
        fastExpBlocks<L, 1> (&twice, &e);
        const V quotient = L::div (one, L::add (e, one));
        const V large = L::sub (one, L::add (quotient, quotient)); // 2 * quotient, exactly
        result[i] = L::bitOr (L::select (small[i], polynomial, large), L::bitAnd (signBit, a[i]));
    }
}

template <class L>
inline typename L::V fastExpLanes (typename L::V x) noexcept
{
    typename L::V result;
    fastExpBlocks<L, 1> (&x, &result);
    return result;
}

template <class L>
inline typename L::V fastSigmoidLanes (typename L::V a) noexcept
{
    typename L::V result;
    fastSigmoidBlocks<L, 1> (&a, &result);
    return result;
}

template <class L>
inline typename L::V fastTanhLanes (typename L::V a) noexcept
{
    typename L::V result;
    fastTanhBlocks<L, 1> (&a, &result);
    return result;
}
} // namespace
