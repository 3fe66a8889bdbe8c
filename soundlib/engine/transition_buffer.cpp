#include "soundlib/engine/transition_buffer.h"

#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace npdrx {

bool TransitionBuffer::Resize(int32_t values) {
  Free();
  if (values <= 0) return false;
  data_.reset(new (std::nothrow) int16_t[static_cast<size_t>(values)]());
  if (!data_) return false;
  size_ = values;
  return true;
}

void TransitionBuffer::Free() {
  data_.reset();
  size_ = 0;
}

void TransitionBuffer::MixInto(int16_t* out, int32_t values) {
  if (values > size_) values = size_;
  int16_t* changes = data_.get();
  int32_t i = 0;
#if defined(__SSE2__)
  // Four lane pairs at a time: a prefix sum inside the register (shift by one pair,
  // then by two), plus the sums so far, which the last pair then carries on.
  __m128i sums = _mm_set1_epi32(static_cast<int32_t>(uint32_t{running_[1]} << 16 | running_[0]));
  for (; i + 8 <= values; i += 8) {
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(changes + i));
    d = _mm_add_epi16(d, _mm_slli_si128(d, 4));
    d = _mm_add_epi16(d, _mm_slli_si128(d, 8));
    d = _mm_add_epi16(d, sums);
    sums = _mm_shuffle_epi32(d, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi16(o, d));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(changes + i), _mm_setzero_si128());
  }
  const uint32_t pair = static_cast<uint32_t>(_mm_cvtsi128_si32(sums));
  running_[0] = static_cast<uint16_t>(pair);
  running_[1] = static_cast<uint16_t>(pair >> 16);
#endif
  for (; i < values; ++i) {
    uint16_t& sum = running_[i & 1];
    sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(changes[i]));
    changes[i] = 0;
    out[i] = static_cast<int16_t>(static_cast<uint16_t>(out[i]) + sum);
  }
}

}  // namespace npdrx
