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

namespace
{
struct Sse2Lanes
{
    using V = __m128;
    using I = __m128i;
    static constexpr int kLanes = 4;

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
    static V bitAndNot (V a, V b) noexcept { return _mm_andnot_ps (a, b); } // ~a & b
    static V bitOr (V a, V b) noexcept { return _mm_or_ps (a, b); }
    static V bitXor (V a, V b) noexcept { return _mm_xor_ps (a, b); }
    static V lessThan (V a, V b) noexcept { return _mm_cmplt_ps (a, b); }
    static V greaterEqual (V a, V b) noexcept { return _mm_cmpge_ps (a, b); }
    static V lessEqual (V a, V b) noexcept { return _mm_cmple_ps (a, b); }
    static int signMask (V a) noexcept { return _mm_movemask_ps (a); }
    static constexpr int kAllLanes = 0xF;
    static V select (V mask, V ifTrue, V ifFalse) noexcept { return _mm_or_ps (_mm_and_ps (mask, ifTrue), _mm_andnot_ps (mask, ifFalse)); }
    static I truncateToInt (V a) noexcept { return _mm_cvttps_epi32 (a); }
    // (k + 127) << 23 as a float bit pattern
    static V powerOfTwo (I k) noexcept { return _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (k, _mm_set1_epi32 (127)), 23)); }
};

#if defined(__AVX2__)
struct Avx2Lanes
{
    using V = __m256;
    using I = __m256i;
    static constexpr int kLanes = 8;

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
    static V bitAndNot (V a, V b) noexcept { return _mm256_andnot_ps (a, b); }
    static V bitOr (V a, V b) noexcept { return _mm256_or_ps (a, b); }
    static V bitXor (V a, V b) noexcept { return _mm256_xor_ps (a, b); }
    static V lessThan (V a, V b) noexcept { return _mm256_cmp_ps (a, b, _CMP_LT_OS); }
    static V greaterEqual (V a, V b) noexcept { return _mm256_cmp_ps (a, b, _CMP_GE_OS); }
    static V lessEqual (V a, V b) noexcept { return _mm256_cmp_ps (a, b, _CMP_LE_OS); }
    static int signMask (V a) noexcept { return _mm256_movemask_ps (a); }
    static constexpr int kAllLanes = 0xFF;
    static V select (V mask, V ifTrue, V ifFalse) noexcept { return _mm256_blendv_ps (ifFalse, ifTrue, mask); }
    static I truncateToInt (V a) noexcept { return _mm256_cvttps_epi32 (a); }
    static V powerOfTwo (I k) noexcept { return _mm256_castsi256_ps (_mm256_slli_epi32 (_mm256_add_epi32 (k, _mm256_set1_epi32 (127)), 23)); }
};
#endif

template <class L>
inline typename L::V fastExpLanes (typename L::V x) noexcept
{
    using namespace fastmath;
    using V = typename L::V;
    const V signBit = L::fromBits (0x80000000u);
    const V round = L::fromBits (kRoundBits);

    const V t = L::mul (x, L::fromBits (kLog2eBits));
    const V magnitude = L::bitAndNot (signBit, t);
    V k = L::sub (L::add (magnitude, round), round);
    k = L::bitOr (k, L::bitAnd (signBit, t));
    // No lane whose result is used reaches |t| >= 2^23, where k would have to
    // be t itself: the callers keep |x| below 88.37626 and NaN stays NaN
    // either way, so that case is not handled here.

    const V r = L::add (L::sub (x, L::mul (k, L::fromBits (kLn2HighBits))),
                        L::mul (k, L::fromBits (kLn2LowBits)));
    V p = L::add (L::mul (L::fromBits (kExpP0Bits), r), L::fromBits (kExpP1Bits));
    p = L::add (L::mul (p, r), L::fromBits (kExpP2Bits));
    p = L::add (L::mul (p, r), L::fromBits (kExpP3Bits));
    p = L::add (L::mul (p, r), L::fromBits (kExpP4Bits));
    const V e = L::add (L::add (L::mul (L::mul (r, r), p), r), L::broadcast (1.0f));
    return L::mul (L::powerOfTwo (L::truncateToInt (k)), e);
}

template <class L>
inline typename L::V fastSigmoidLanes (typename L::V a) noexcept
{
    using namespace fastmath;
    using V = typename L::V;
    const V one = L::broadcast (1.0f);
    const V range = L::fromBits (kRangeBits);
    const V x = L::bitXor (a, L::fromBits (0x80000000u)); // -a
    const V tooLarge = L::greaterEqual (x, range);
    const V tooSmall = L::lessEqual (x, L::fromBits (kRangeBits | 0x80000000u));
    const V inRange = L::div (one, L::add (one, fastExpLanes<L> (x)));
    // x >= range gives 0, x <= -range gives 1
    return L::bitAndNot (tooLarge, L::select (tooSmall, one, inRange));
}

template <class L>
inline typename L::V fastTanhLanes (typename L::V a) noexcept
{
    using namespace fastmath;
    using V = typename L::V;
    const V signBit = L::fromBits (0x80000000u);
    const V one = L::broadcast (1.0f);
    const V d = L::bitAndNot (signBit, a);
    const V small = L::lessThan (d, L::fromBits (kTanhSwitchBits));
    const int smallLanes = L::signMask (small);

    V polynomial = L::zero();
    if (smallLanes != 0)
    {
        const V m = L::mul (d, d);
        V q = L::add (L::mul (L::fromBits (kTanhQ0Bits), m), L::fromBits (kTanhQ1Bits));
        q = L::add (L::mul (q, m), L::fromBits (kTanhQ2Bits));
        q = L::add (L::mul (q, m), L::fromBits (kTanhQ3Bits));
        q = L::add (L::mul (q, m), L::fromBits (kTanhQ4Bits));
        polynomial = L::add (L::mul (L::mul (q, m), d), d);
    }

    V t = polynomial;
    if (smallLanes != L::kAllLanes)
    {
        const V twice = L::add (d, d);
        const V saturated = L::greaterEqual (twice, L::fromBits (kRangeBits));
        const V two = L::broadcast (2.0f);
        const V viaExp = L::sub (one, L::mul (two, L::div (one, L::add (fastExpLanes<L> (twice), one))));
        const V large = L::select (saturated, one, viaExp);
        t = L::select (small, polynomial, large);
    }
    return L::bitOr (t, L::bitAnd (signBit, a));
}
} // namespace
