#include "decoder/PixelKernels.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define DICOM_PIXELS_SSE2 1
#endif
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <tmmintrin.h>
#define DICOM_PIXELS_SSSE3 1  // compiled for SSSE3 per function, used when the processor has it
#endif

namespace DICOMPixels {

namespace {

std::uint32_t Load16(const std::uint8_t* P, bool Little) {
  return Little ? P[0] | (std::uint32_t{P[1]} << 8) : (std::uint32_t{P[0]} << 8) | P[1];
}

#if DICOM_PIXELS_SSE2

__m128i Load128(const std::uint8_t* P) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
}

void Store128(std::uint8_t* P, __m128i V) { _mm_storeu_si128(reinterpret_cast<__m128i*>(P), V); }

__m128i SwapBytes16(__m128i V) { return _mm_or_si128(_mm_slli_epi16(V, 8), _mm_srli_epi16(V, 8)); }

// Samples of 16 bits are compared as signed numbers with the top bit flipped (SSE2 has signed
// 16-bit max and min only).
template <bool Little>
void Range16Vector(const std::uint8_t* P, std::int64_t Count, std::uint32_t& Max,
                   std::uint32_t& Min) {
  const __m128i Flip = _mm_set1_epi16(static_cast<short>(0x8000));
  __m128i Hi0 = _mm_set1_epi16(-32768), Hi1 = Hi0;
  __m128i Lo0 = _mm_set1_epi16(32767), Lo1 = Lo0;
  std::int64_t I = 0;
  for (; I + 16 <= Count; I += 16) {
    __m128i A = Load128(P + 2 * I), B = Load128(P + 2 * I + 16);
    if (!Little) {
      A = SwapBytes16(A);
      B = SwapBytes16(B);
    }
    A = _mm_xor_si128(A, Flip);
    B = _mm_xor_si128(B, Flip);
    Hi0 = _mm_max_epi16(Hi0, A);
    Lo0 = _mm_min_epi16(Lo0, A);
    Hi1 = _mm_max_epi16(Hi1, B);
    Lo1 = _mm_min_epi16(Lo1, B);
  }
  __m128i Hi = _mm_max_epi16(Hi0, Hi1), Lo = _mm_min_epi16(Lo0, Lo1);
  Hi = _mm_max_epi16(Hi, _mm_shuffle_epi32(Hi, 0x4E));
  Lo = _mm_min_epi16(Lo, _mm_shuffle_epi32(Lo, 0x4E));
  Hi = _mm_max_epi16(Hi, _mm_shuffle_epi32(Hi, 0xB1));
  Lo = _mm_min_epi16(Lo, _mm_shuffle_epi32(Lo, 0xB1));
  Hi = _mm_max_epi16(Hi, _mm_shufflelo_epi16(Hi, 0xB1));
  Lo = _mm_min_epi16(Lo, _mm_shufflelo_epi16(Lo, 0xB1));
  std::uint32_t H = (_mm_cvtsi128_si32(Hi) & 0xFFFF) ^ 0x8000;
  std::uint32_t L = (_mm_cvtsi128_si32(Lo) & 0xFFFF) ^ 0x8000;
  for (; I < Count; ++I) {
    const std::uint32_t V = Load16(P + 2 * I, Little);
    H = V > H ? V : H;
    L = V < L ? V : L;
  }
  Max = H;
  Min = L;
}

// Eight window results for eight 16-bit samples (see TWindow). Wide: D may exceed 32767, so
// the remainder needs its 17th bit.
template <bool Wide>
struct TDirect {
  __m128i Low, Width, Multiplier, Scale, K255, Zero, Ones;
  TDirect(std::uint16_t L, std::uint16_t D, std::uint16_t M, std::uint16_t K)
      : Low(_mm_set1_epi16(static_cast<short>(L))),
        Width(_mm_set1_epi16(static_cast<short>(D))),
        Multiplier(_mm_set1_epi16(static_cast<short>(M))),
        Scale(_mm_set1_epi16(static_cast<short>(K))),
        K255(_mm_set1_epi16(255)),
        Zero(_mm_setzero_si128()),
        Ones(_mm_set1_epi16(-1)) {}

  __m128i operator()(__m128i S) const {
    __m128i X = _mm_subs_epu16(S, Low);              // 0 below the window
    X = _mm_sub_epi16(X, _mm_subs_epu16(X, Width));  // D above it
    const __m128i Q = _mm_mulhi_epu16(_mm_mullo_epi16(X, Scale), Multiplier);
    const __m128i A = _mm_mullo_epi16(X, K255);   // low 16 bits of 255x
    const __m128i B = _mm_mullo_epi16(Q, Width);  // low 16 bits of q0 * D
    const __m128i R = _mm_sub_epi16(A, B);
    __m128i Up = _mm_cmpeq_epi16(_mm_subs_epu16(Width, R), Zero);  // low bits of r >= D
    if (Wide) {
      // The high word of r, 0 or 1: high words of 255x and q0 * D, less the borrow.
      __m128i High = _mm_sub_epi16(_mm_mulhi_epu16(X, K255), _mm_mulhi_epu16(Q, Width));
      const __m128i NoBorrow = _mm_cmpeq_epi16(_mm_subs_epu16(B, A), Zero);
      High = _mm_add_epi16(High, _mm_xor_si128(NoBorrow, Ones));
      Up = _mm_or_si128(Up, _mm_xor_si128(_mm_cmpeq_epi16(High, Zero), Ones));
    }
    return _mm_sub_epi16(Q, Up);  // Up is -1 where q = q0 + 1
  }
};

template <bool Wide, bool Little>
std::int64_t Map16Vector(const TDirect<Wide>& F, const std::uint8_t* P, std::int64_t Count,
                         std::uint8_t* Out) {
  std::int64_t I = 0;
  for (; I + 16 <= Count; I += 16) {
    __m128i A = Load128(P + 2 * I), B = Load128(P + 2 * I + 16);
    if (!Little) {
      A = SwapBytes16(A);
      B = SwapBytes16(B);
    }
    Store128(Out + I, _mm_packus_epi16(F(A), F(B)));
  }
  return I;
}

template <bool Wide>
std::int64_t Map8Vector(const TDirect<Wide>& F, const std::uint8_t* P, std::int64_t Count,
                        std::uint8_t* Out) {
  const __m128i Zero = _mm_setzero_si128();
  std::int64_t I = 0;
  for (; I + 16 <= Count; I += 16) {
    const __m128i V = Load128(P + I);
    Store128(Out + I,
             _mm_packus_epi16(F(_mm_unpacklo_epi8(V, Zero)), F(_mm_unpackhi_epi8(V, Zero))));
  }
  return I;
}

#endif  // DICOM_PIXELS_SSE2

// Every sample value's display byte, filled run by run: a running quotient and remainder of
// (s - Low) * 255 by High - Low replace the division per entry.
void FillTable(std::uint8_t* Table, std::int64_t N, std::int64_t Low, std::int64_t High) {
  const std::int64_t First255 = std::clamp<std::int64_t>(High + 1, 0, N);
  if (High <= Low) {  // inverted or flat: 255 above High, 0 elsewhere
    std::memset(Table, 0, static_cast<std::size_t>(First255));
    std::memset(Table + First255, 255, static_cast<std::size_t>(N - First255));
    return;
  }
  const std::int64_t Begin = std::clamp<std::int64_t>(Low, 0, N);
  std::memset(Table, 0, static_cast<std::size_t>(Begin));
  std::memset(Table + First255, 255, static_cast<std::size_t>(N - First255));
  if (Begin >= First255) return;
  const std::int64_t D = High - Low;
  const std::int64_t Numerator = (Begin - Low) * 255;
  std::int64_t Q = Numerator / D, R = Numerator % D;
  for (std::int64_t S = Begin; S < First255; ++S) {
    Table[S] = static_cast<std::uint8_t>(Q);
    R += 255;
    while (R >= D) {
      R -= D;
      ++Q;
    }
  }
}

}  // namespace

void Range8(const std::uint8_t* P, std::int64_t Count, std::uint32_t& Max, std::uint32_t& Min) {
  std::uint8_t H = 0, L = 255;
  std::int64_t I = 0;
#if DICOM_PIXELS_SSE2
  __m128i Hi = _mm_setzero_si128(), Lo = _mm_set1_epi8(-1);
  for (; I + 16 <= Count; I += 16) {
    const __m128i V = Load128(P + I);
    Hi = _mm_max_epu8(Hi, V);
    Lo = _mm_min_epu8(Lo, V);
  }
  // Fold the 16 lanes into one.
  Hi = _mm_max_epu8(Hi, _mm_srli_si128(Hi, 8));
  Lo = _mm_min_epu8(Lo, _mm_srli_si128(Lo, 8));
  Hi = _mm_max_epu8(Hi, _mm_srli_si128(Hi, 4));
  Lo = _mm_min_epu8(Lo, _mm_srli_si128(Lo, 4));
  Hi = _mm_max_epu8(Hi, _mm_srli_si128(Hi, 2));
  Lo = _mm_min_epu8(Lo, _mm_srli_si128(Lo, 2));
  Hi = _mm_max_epu8(Hi, _mm_srli_si128(Hi, 1));
  Lo = _mm_min_epu8(Lo, _mm_srli_si128(Lo, 1));
  H = static_cast<std::uint8_t>(_mm_cvtsi128_si32(Hi));
  L = static_cast<std::uint8_t>(_mm_cvtsi128_si32(Lo));
#endif
  for (; I < Count; ++I) {
    H = P[I] > H ? P[I] : H;
    L = P[I] < L ? P[I] : L;
  }
  Max = H;
  Min = L;
}

void Range16(const std::uint8_t* P, std::int64_t Count, bool Little, std::uint32_t& Max,
             std::uint32_t& Min) {
#if DICOM_PIXELS_SSE2
  if (Little)
    Range16Vector<true>(P, Count, Max, Min);
  else
    Range16Vector<false>(P, Count, Max, Min);
#else
  std::uint32_t H = 0, L = 0xFFFF;
  for (std::int64_t I = 0; I < Count; ++I) {
    const std::uint32_t V = Load16(P + 2 * I, Little);
    H = V > H ? V : H;
    L = V < L ? V : L;
  }
  Max = H;
  Min = L;
#endif
}

TWindow::TWindow(std::int32_t Low, std::int32_t High) : FLow(Low), FHigh(High) {
  const std::int64_t D = FHigh - FLow;
#if DICOM_PIXELS_SSE2
  FDirect = FLow >= 0 && FLow <= 65535 && D >= 1 && D <= 65535;
#endif
  if (!FDirect) {
    FTable = std::make_unique<std::array<std::uint8_t, 65536>>();
    FillTable(FTable->data(), 65536, FLow, FHigh);
    return;
  }
  FLow16 = static_cast<std::uint16_t>(FLow);
  FWidth16 = static_cast<std::uint16_t>(D);
  if (D >= 256) {
    FScale = 1;
    FMultiplier = static_cast<std::uint16_t>((255 << 16) / D);
  } else {
    FScale = 255;
    FMultiplier = static_cast<std::uint16_t>(std::min<std::int64_t>((1 << 16) / D, 65535));
  }
}

void TWindow::Map8(const std::uint8_t* P, std::int64_t Count, std::uint8_t* Out) const {
  std::int64_t I = 0;
#if DICOM_PIXELS_SSE2
  if (FDirect) {
    if (FWidth16 > 32767)
      I = Map8Vector(TDirect<true>(FLow16, FWidth16, FMultiplier, FScale), P, Count, Out);
    else
      I = Map8Vector(TDirect<false>(FLow16, FWidth16, FMultiplier, FScale), P, Count, Out);
    for (; I < Count; ++I) Out[I] = MapSample(P[I], FLow, FHigh);
    return;
  }
#endif
  const std::uint8_t* T = FTable->data();
  for (; I < Count; ++I) Out[I] = T[P[I]];
}

void TWindow::Map16(const std::uint8_t* P, std::int64_t Count, bool Little,
                    std::uint8_t* Out) const {
  std::int64_t I = 0;
#if DICOM_PIXELS_SSE2
  if (FDirect) {
    const bool Wide = FWidth16 > 32767;
    if (Wide) {
      const TDirect<true> F(FLow16, FWidth16, FMultiplier, FScale);
      I = Little ? Map16Vector<true, true>(F, P, Count, Out)
                 : Map16Vector<true, false>(F, P, Count, Out);
    } else {
      const TDirect<false> F(FLow16, FWidth16, FMultiplier, FScale);
      I = Little ? Map16Vector<false, true>(F, P, Count, Out)
                 : Map16Vector<false, false>(F, P, Count, Out);
    }
    for (; I < Count; ++I) Out[I] = MapSample(Load16(P + 2 * I, Little), FLow, FHigh);
    return;
  }
#endif
  const std::uint8_t* T = FTable->data();
  if (Little) {
    for (; I < Count; ++I) Out[I] = T[P[2 * I] | (P[2 * I + 1] << 8)];
  } else {
    for (; I < Count; ++I) Out[I] = T[(P[2 * I] << 8) | P[2 * I + 1]];
  }
}

void TriplePortable(const std::uint8_t* Grey, std::int64_t Count, std::uint8_t* Out) {
  std::int64_t K = 0;
  // Four bytes per pixel, the fourth overwritten by the next pixel: one store instead of three.
  for (; K + 1 < Count; ++K) {
    const std::uint32_t V = Grey[K] * 0x010101u;
    std::memcpy(Out + 3 * K, &V, 4);
  }
  for (; K < Count; ++K) Out[3 * K] = Out[3 * K + 1] = Out[3 * K + 2] = Grey[K];
}

namespace {

#if DICOM_PIXELS_SSSE3
template <bool AroundCache>
__attribute__((target("ssse3"))) void TripleSSSE3(const std::uint8_t* Grey, std::int64_t Count,
                                                  std::uint8_t* Out) {
  const __m128i M0 = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
  const __m128i M1 = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
  const __m128i M2 = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
  std::int64_t K = 0;
  for (; K + 16 <= Count; K += 16) {
    const __m128i G = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Grey + K));
    auto* O = reinterpret_cast<__m128i*>(Out + 3 * K);
    if (AroundCache) {  // Out is 16-byte aligned, and so is every 48 bytes after it
      _mm_stream_si128(O, _mm_shuffle_epi8(G, M0));
      _mm_stream_si128(O + 1, _mm_shuffle_epi8(G, M1));
      _mm_stream_si128(O + 2, _mm_shuffle_epi8(G, M2));
    } else {
      _mm_storeu_si128(O, _mm_shuffle_epi8(G, M0));
      _mm_storeu_si128(O + 1, _mm_shuffle_epi8(G, M1));
      _mm_storeu_si128(O + 2, _mm_shuffle_epi8(G, M2));
    }
  }
  if (AroundCache) _mm_sfence();
  TriplePortable(Grey + K, Count - K, Out + 3 * K);
}
#endif

using TTriple = void (*)(const std::uint8_t*, std::int64_t, std::uint8_t*);

struct TTriples {
  TTriple Cached = TriplePortable, AroundCache = TriplePortable;
};

TTriples ChooseTriples() {
  TTriples T;
#if DICOM_PIXELS_SSSE3
  __builtin_cpu_init();
  if (__builtin_cpu_supports("ssse3")) {
    T.Cached = TripleSSSE3<false>;
    T.AroundCache = TripleSSSE3<true>;
  }
#endif
  return T;
}

}  // namespace

void Triple(const std::uint8_t* Grey, std::int64_t Count, std::uint8_t* Out, bool AroundCache) {
  static const TTriples Chosen = ChooseTriples();
  const bool Aligned = (reinterpret_cast<std::uintptr_t>(Out) & 15) == 0;
  (AroundCache && Aligned ? Chosen.AroundCache : Chosen.Cached)(Grey, Count, Out);
}

}  // namespace DICOMPixels
