#include "soundlib/engine/transition_buffer.h"

#include <algorithm>
#include <bit>
#include <new>

#include "soundlib/engine/vector_lanes.h"

namespace npdrx {
namespace {

// Marks are read sixteen at a time, so there are whole groups of them.
constexpr int32_t kMarkGroup = 16;

int32_t MarkBytes(int32_t values) {
  const int32_t blocks = (values + kTransitionBlock - 1) / kTransitionBlock;
  return (blocks + kMarkGroup - 1) / kMarkGroup * kMarkGroup;
}

#if defined(NPDRX_VECTOR_LANES)
// Values [from, to) of a span without changes: each lane gains its sum.
inline void AddSums(int16_t* out, int32_t from, int32_t to, __m128i sums) {
  for (int32_t i = from; i < to; i += kTransitionBlock) {
    __m128i* at = reinterpret_cast<__m128i*>(out + i);
    _mm_storeu_si128(at, _mm_add_epi16(_mm_loadu_si128(at), sums));
  }
}

// One block of changes: a prefix sum inside the register (shift by one pair, then by
// two), plus the sums so far, which its last pair then carries on. The changes are
// cleared as they are read.
inline __m128i MixBlock(int16_t* out, int16_t* changes, __m128i sums) {
  __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(changes));
  d = _mm_add_epi16(d, _mm_slli_si128(d, 4));
  d = _mm_add_epi16(d, _mm_slli_si128(d, 8));
  d = _mm_add_epi16(d, sums);
  const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi16(o, d));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(changes), _mm_setzero_si128());
  return _mm_shuffle_epi32(d, _MM_SHUFFLE(3, 3, 3, 3));
}
#endif

}  // namespace

bool TransitionBuffer::Resize(int32_t values) {
  Free();
  if (values <= 0) return false;
  data_.reset(new (std::nothrow) int16_t[static_cast<size_t>(values)]());
  marks_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(MarkBytes(values))]());
  if (!data_ || !marks_) {
    Free();
    return false;
  }
  size_ = values;
  return true;
}

void TransitionBuffer::Free() {
  data_.reset();
  marks_.reset();
  size_ = 0;
}

int16_t* TransitionBuffer::Data() {
  if (marks_) std::fill_n(marks_.get(), MarkBytes(size_), uint8_t{1});

  return data_.get();
}

void TransitionBuffer::Carry(const VoiceLevels& levels, int32_t sign) {
  for (int lane = 0; lane < 2; ++lane)
    running_[lane] = static_cast<uint16_t>(running_[lane] + static_cast<uint16_t>(sign * levels.lane[lane]));
}

void TransitionBuffer::MixInto(int16_t* out, int32_t values) {
  if (values > size_) values = size_;
  int16_t* changes = data_.get();
  int32_t i = 0;
#if defined(NPDRX_VECTOR_LANES)
  // Whole blocks by their marks; the values after the last whole block are summed one
  // by one below, whatever their marks say.
  const int32_t whole = values > 0 ? values / kTransitionBlock : 0;
  __m128i sums = _mm_set1_epi32(static_cast<int32_t>(uint32_t{running_[1]} << 16 | running_[0]));
  for (int32_t first = 0; first < whole; first += kMarkGroup) {
    const int32_t n = std::min(whole - first, kMarkGroup);
    __m128i* group = reinterpret_cast<__m128i*>(marks_.get() + first);
    const __m128i unmarked = _mm_cmpeq_epi8(_mm_loadu_si128(group), _mm_setzero_si128());
    uint32_t marked = ~static_cast<uint32_t>(_mm_movemask_epi8(unmarked)) & ((1u << n) - 1);
    // The blocks read whole hold no changes any more.
    if (n == kMarkGroup)
      _mm_storeu_si128(group, _mm_setzero_si128());
    else
      std::fill_n(marks_.get() + first, n, uint8_t{0});
    int32_t block = first;
    while (marked) {
      const int32_t b = first + std::countr_zero(marked);
      marked &= marked - 1;
      AddSums(out, block * kTransitionBlock, b * kTransitionBlock, sums);
      sums = MixBlock(out + b * kTransitionBlock, changes + b * kTransitionBlock, sums);
      block = b + 1;
    }
    AddSums(out, block * kTransitionBlock, (first + n) * kTransitionBlock, sums);
  }
  i = whole * kTransitionBlock;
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
