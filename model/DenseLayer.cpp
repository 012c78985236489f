/*
 * Multiplies and adds four inputs at a time, then folds the lanes into one sum.
 */
#include "DenseLayer.h"

#include <emmintrin.h>

float DenseLayer::forward (const float* hidden) const noexcept
{
    __m128 sums = _mm_setzero_ps();
    // The weights need 16-byte alignment; hidden does not.
    for (int b = 0; b < kInputs; b += 4)
        sums = _mm_add_ps (sums, _mm_mul_ps (_mm_load_ps (weights + b), _mm_loadu_ps (hidden + b)));

    alignas (16) float s[4];
    _mm_store_ps (s, sums);
    return ((s[0] + s[2]) + (s[1] + s[3])) + bias;
}
