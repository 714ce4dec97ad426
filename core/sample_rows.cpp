#include "core/sample_rows.h"

#include "core/workspace.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zelkor {

#if defined(__SSE2__)
namespace {

// Four samples with the scalar steps in the same order: widen (exact), multiply in double,
// clamp (max and min return 0 for NaN as the scalar code does), truncate.
inline __m128i FourSamples(__m128 x, __m128d f, __m128d lo, __m128d hi) {
  __m128d a = _mm_cvtps_pd(x);
  __m128d b = _mm_cvtps_pd(_mm_movehl_ps(x, x));
  a = _mm_min_pd(_mm_max_pd(_mm_mul_pd(f, a), lo), hi);
  b = _mm_min_pd(_mm_max_pd(_mm_mul_pd(f, b), lo), hi);
  return _mm_unpacklo_epi64(_mm_cvttpd_epi32(a), _mm_cvttpd_epi32(b));
}

}  // namespace
#endif

void StoreSampleRow(uint8_t* dst, const float* src, int count, double f) {
  int j = 0;
#if defined(__SSE2__)
  const __m128d factor = _mm_set1_pd(f), lo = _mm_setzero_pd(), hi = _mm_set1_pd(255.0);
  for (; j + 16 <= count; j += 16) {
    const __m128i a = FourSamples(_mm_loadu_ps(src + j), factor, lo, hi);
    const __m128i b = FourSamples(_mm_loadu_ps(src + j + 4), factor, lo, hi);
    const __m128i c = FourSamples(_mm_loadu_ps(src + j + 8), factor, lo, hi);
    const __m128i d = FourSamples(_mm_loadu_ps(src + j + 12), factor, lo, hi);
    // Every value is within 0..255, so the saturating packs only narrow.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j),
                     _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d)));
  }
#endif
  for (; j < count; ++j) dst[j] = TruncateToSample(f * static_cast<double>(src[j]));
}

}  // namespace zelkor
