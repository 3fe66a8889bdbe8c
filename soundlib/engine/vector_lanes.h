// The 128-bit vector operations the mixer and the browser module's float output use, as
// SSE2 intrinsics: the processor's own on x86, and on WebAssembly (built with -msimd128) the
// same names over its SIMD instructions, lane for lane the same results, so that the
// browser's module mixes through the very code path, and samples, of the native library.
// NPDRX_VECTOR_LANES says that they are there.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#define NPDRX_VECTOR_LANES 1
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>

#include <cstdint>
#define NPDRX_VECTOR_LANES 1

using __m128i = v128_t;
using __m128 = v128_t;

#define _MM_SHUFFLE(z, y, x, w) (((z) << 6) | ((y) << 4) | ((x) << 2) | (w))

inline __m128i _mm_setzero_si128() { return wasm_i32x4_splat(0); }
inline __m128i _mm_set1_epi32(int32_t v) { return wasm_i32x4_splat(v); }
inline int32_t _mm_cvtsi128_si32(__m128i a) { return wasm_i32x4_extract_lane(a, 0); }
// WebAssembly's loads and stores need no alignment.
inline __m128i _mm_loadu_si128(const __m128i* p) { return wasm_v128_load(p); }
inline void _mm_storeu_si128(__m128i* p, __m128i a) { wasm_v128_store(p, a); }

inline __m128i _mm_add_epi16(__m128i a, __m128i b) { return wasm_i16x8_add(a, b); }
inline __m128i _mm_cmpeq_epi8(__m128i a, __m128i b) { return wasm_i8x16_eq(a, b); }
inline int _mm_movemask_epi8(__m128i a) { return static_cast<int>(wasm_i8x16_bitmask(a)); }
// SSE2 empties a lane for any count above 31 (or fills it with its sign), where WebAssembly
// takes the count modulo 32.
inline __m128i _mm_slli_epi32(__m128i a, int count) {
  return static_cast<uint32_t>(count) > 31 ? wasm_i32x4_splat(0) : wasm_i32x4_shl(a, static_cast<uint32_t>(count));
}
inline __m128i _mm_srai_epi32(__m128i a, int count) {
  return wasm_i32x4_shr(a, static_cast<uint32_t>(count) > 31 ? 31 : static_cast<uint32_t>(count));
}

inline __m128 _mm_set1_ps(float v) { return wasm_f32x4_splat(v); }
inline __m128 _mm_cvtepi32_ps(__m128i a) { return wasm_f32x4_convert_i32x4(a); }
inline __m128 _mm_mul_ps(__m128 a, __m128 b) { return wasm_f32x4_mul(a, b); }
inline void _mm_storeu_ps(float* p, __m128 a) { wasm_v128_store(p, a); }

namespace npdrx::vector_lanes {
// Byte k of a shift left by n bytes: zero (byte 16 of the second operand) below n.
constexpr int ShiftedByte(int k, int n) { return k < n ? 16 : k - n; }
template <int kN>
inline __m128i ShiftBytesLeft(__m128i a) {
  return wasm_i8x16_shuffle(a, wasm_i32x4_splat(0), ShiftedByte(0, kN), ShiftedByte(1, kN), ShiftedByte(2, kN),
                            ShiftedByte(3, kN), ShiftedByte(4, kN), ShiftedByte(5, kN), ShiftedByte(6, kN),
                            ShiftedByte(7, kN), ShiftedByte(8, kN), ShiftedByte(9, kN), ShiftedByte(10, kN),
                            ShiftedByte(11, kN), ShiftedByte(12, kN), ShiftedByte(13, kN), ShiftedByte(14, kN),
                            ShiftedByte(15, kN));
}
template <int kImm>
inline __m128i Shuffle32(__m128i a) {
  return wasm_i32x4_shuffle(a, a, kImm & 3, (kImm >> 2) & 3, (kImm >> 4) & 3, (kImm >> 6) & 3);
}
}  // namespace npdrx::vector_lanes

// The immediates must be constants, as they are in SSE2.
#define _mm_slli_si128(a, n) (::npdrx::vector_lanes::ShiftBytesLeft<(n)>(a))
#define _mm_shuffle_epi32(a, imm) (::npdrx::vector_lanes::Shuffle32<(imm)>(a))
#endif
