/*
 * Turns a row of floats into bytes in blocks of 16, with the widest kernel allowed, and leaves the
 * rest of the row to a scalar loop. The kernels share one index, so each goes on where the one
 * before it stopped.
 */
#include "spectrum/sample_rows.h"

#include "spectrum/workspace.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// The target attribute on single functions builds them for AVX2 while the rest of the program
// still runs on processors without it.
#define ZELKOR_HAVE_AVX2_ROWS 1
#endif

namespace zelkor {

#if defined(__SSE2__)
namespace {

// Four samples with the scalar steps in the same order: widen (exact), multiply in double,
// clamp (max and min return 0 for NaN as the scalar code does), truncate.
inline __m128i FourSamples(__m128 x, __m128d f, __m128d lo, __m128d hi) {
  __m128d a = _mm_cvtps_pd(x);
  // movehl brings the upper two floats down, since the widening reads only the lower two.
  __m128d b = _mm_cvtps_pd(_mm_movehl_ps(x, x));
  // With a NaN operand max returns its second argument, so `lo` must stay second for NaN to become
  // 0.
  a = _mm_min_pd(_mm_max_pd(_mm_mul_pd(f, a), lo), hi);
  b = _mm_min_pd(_mm_max_pd(_mm_mul_pd(f, b), lo), hi);
  return _mm_unpacklo_epi64(_mm_cvttpd_epi32(a), _mm_cvttpd_epi32(b));
}

}  // namespace
#endif

#if defined(ZELKOR_HAVE_AVX2_ROWS)
namespace {

__attribute__((target("avx2"))) inline __m128i FourSamplesAvx2(const float* src, __m256d f, __m256d lo,
                                                               __m256d hi) {
  const __m256d v =
      _mm256_min_pd(_mm256_max_pd(_mm256_mul_pd(f, _mm256_cvtps_pd(_mm_loadu_ps(src))), lo), hi);
  return _mm256_cvttpd_epi32(v);
}

// The same steps as the SSE2 loop, four doubles at a time.
__attribute__((target("avx2"))) int StoreSampleRowAvx2(uint8_t* dst, const float* src, int count, double f) {
  const __m256d factor = _mm256_set1_pd(f), lo = _mm256_setzero_pd(), hi = _mm256_set1_pd(255.0);
  int j = 0;
  for (; j + 16 <= count; j += 16) {
    const __m128i a = FourSamplesAvx2(src + j, factor, lo, hi);
    const __m128i b = FourSamplesAvx2(src + j + 4, factor, lo, hi);
    const __m128i c = FourSamplesAvx2(src + j + 8, factor, lo, hi);
    const __m128i d = FourSamplesAvx2(src + j + 12, factor, lo, hi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j),
                     _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d)));
  }
  // The count of samples done, a multiple of 16: 32 for a row of 40.
  return j;
}

// Asked once at start-up; a call from an earlier static initialiser sees false and takes the SSE2
// path.
const bool kHaveAvx2 = __builtin_cpu_supports("avx2");

}  // namespace
#endif

void StoreSampleRow(uint8_t* dst, const float* src, int count, double f, RowKernel kernel) {
  int j = 0;
#if defined(ZELKOR_HAVE_AVX2_ROWS)
  // Leaves fewer than 16 samples, so the SSE2 loop below then has no turn.
  if (kernel == RowKernel::Best && kHaveAvx2) j = StoreSampleRowAvx2(dst, src, count, f);
#endif
#if defined(__SSE2__)
  if (kernel != RowKernel::Scalar) {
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
  }
#endif
  // With f = 0.5, a source of 301 gives 150.5 and is stored as 150.
  for (; j < count; ++j) dst[j] = TruncateToSample(f * static_cast<double>(src[j]));
}

}  // namespace zelkor
