/*
 * Maps stored samples to display bytes through a TWindow, finds sample ranges, writes each grey
 * byte three times, and copies large outputs. A window is prepared once in one of two forms: a
 * 16-bit reciprocal used by SSE2 or AVX2 loops that take 16 or 32 samples per pass, or a
 * 65536-entry table filled by FillTable. The vector loops return how many samples they handled,
 * and the caller finishes the rest with MapSample, so any count gives the one-division result. The
 * instruction set is detected once, and every set asked for is narrowed to it. Streaming stores
 * need a fence, either FinishAroundCache or the one inside the triple loop, before their output is
 * read.
 */
#include "decoder/PixelKernels.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "decoder/ByteOrder.h"

#if defined(__x86_64__) || defined(_M_X64) || (defined(__i386__) && defined(__SSE2__))
#include <immintrin.h>
#define DICOM_PIXELS_SSE2 1  // part of every x86-64 processor
#endif
#if DICOM_PIXELS_SSE2 && (defined(__GNUC__) || defined(__clang__))
// Compiled for these sets function by function, and used only where the processor has them.
#define DICOM_PIXELS_WIDER 1
// Compiles single functions for AVX2 even when the build targets any x86 processor; they are
// called only when the window's narrowed set is AVX2.
#define DICOM_AVX2 __attribute__((target("avx2")))
#endif
// The plain loops are compiled twice, for AVX2 and for any processor of the family, and the
// loader picks one: where the compiler and the system's loader can (GCC or clang on Linux).
#if defined(__x86_64__) && defined(__linux__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define DICOM_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef DICOM_CLONES
#define DICOM_CLONES
#endif

namespace DICOMPixels {

namespace {

// The reciprocal form of a window (see TWindow).
struct TDirectParams {
  // Low and the width D as 16-bit values, with the reciprocal Multiplier; Scale is 1 for widths
  // from 256 up and 255 below.
  std::uint16_t Low, Width, Multiplier, Scale;
};

TInstructions Detect() {
#if DICOM_PIXELS_WIDER
  // Sets up the processor data that __builtin_cpu_supports reads.
  __builtin_cpu_init();
  // Checked widest first, so a processor with AVX2 reports AVX2, and one with SSSE3 but no AVX2
  // reports SSSE3.
  if (__builtin_cpu_supports("avx2")) return TInstructions::AVX2;
  if (__builtin_cpu_supports("ssse3")) return TInstructions::SSSE3;
#endif
#if DICOM_PIXELS_SSE2
  // Every x86 build still has SSE2; other processors get Portable.
  return TInstructions::SSE2;
#else
  return TInstructions::Portable;
#endif
}

// The enum runs narrowest first, so min keeps the narrower set: AVX2 asked for on a processor that
// has only SSE2 gives SSE2.
TInstructions Narrowed(TInstructions Set) { return std::min(Set, BestInstructions()); }

#if DICOM_PIXELS_SSE2

// --- SSE2: 8 samples of 16 bits per register ---------------------------------------------

__m128i Load128(const std::uint8_t* P) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
}

void Store128(std::uint8_t* P, __m128i V) { _mm_storeu_si128(reinterpret_cast<__m128i*>(P), V); }

// Swaps the two bytes of each 16-bit lane, turning big-endian samples into their values.
__m128i SwapBytes16(__m128i V) { return _mm_or_si128(_mm_slli_epi16(V, 8), _mm_srli_epi16(V, 8)); }

// Eight window results for eight 16-bit samples (see TWindow). Wide: D may exceed 32767, so
// the remainder needs its 17th bit.
template <bool Wide>
struct TDirect128 {
  // Each constant is broadcast to all eight lanes once per loop call, not once per register.
  __m128i Low, Width, Multiplier, Scale, K255, Zero, Ones;
  explicit TDirect128(const TDirectParams& W)
      : Low(_mm_set1_epi16(static_cast<short>(W.Low))),
        Width(_mm_set1_epi16(static_cast<short>(W.Width))),
        Multiplier(_mm_set1_epi16(static_cast<short>(W.Multiplier))),
        Scale(_mm_set1_epi16(static_cast<short>(W.Scale))),
        K255(_mm_set1_epi16(255)),
        Zero(_mm_setzero_si128()),
        Ones(_mm_set1_epi16(-1)) {}

  __m128i operator()(__m128i S) const {
    // Unsigned saturating subtraction, so a sample below Low gives x = 0.
    __m128i X = _mm_subs_epu16(S, Low);              // 0 below the window
    // X less the part of X above Width is min(X, Width); this pair of subtractions gives the
    // unsigned 16-bit minimum.
    X = _mm_sub_epi16(X, _mm_subs_epu16(X, Width));  // D above it
    // q0 = floor(u * M / 2^16) with u = x * Scale; for Scale 255, x <= D <= 255, so 255x <= 65025
    // fits the lane. Example D = 1000: M = 16711, and x = 500 gives q0 = floor(8355500 / 65536) =
    // 127.
    const __m128i Q = _mm_mulhi_epu16(_mm_mullo_epi16(X, Scale), Multiplier);
    const __m128i A = _mm_mullo_epi16(X, K255);   // low 16 bits of 255x
    const __m128i B = _mm_mullo_epi16(Q, Width);  // low 16 bits of q0 * D
    // Only the low 16 bits of r = 255x - q0 * D; since r < 2D, that is all of r when D <= 32767.
    // Example D = 1000, x = 1000: q0 = 254, r = 255000 - 254000 = 1000 >= D, so the result rises
    // to 255.
    const __m128i R = _mm_sub_epi16(A, B);
    // subs(Width, R) is 0 exactly when R >= Width as unsigned numbers.
    __m128i Up = _mm_cmpeq_epi16(_mm_subs_epu16(Width, R), Zero);  // low bits of r >= D
    if (Wide) {
      // The high word of r, 0 or 1: high words of 255x and q0 * D, less the borrow.
      __m128i High = _mm_sub_epi16(_mm_mulhi_epu16(X, K255), _mm_mulhi_epu16(Q, Width));
      // B above A as unsigned means the low subtraction borrowed; the complement of NoBorrow adds
      // -1 to High exactly there.
      const __m128i NoBorrow = _mm_cmpeq_epi16(_mm_subs_epu16(B, A), Zero);
      High = _mm_add_epi16(High, _mm_xor_si128(NoBorrow, Ones));
      // A high word of 1 means r >= 65536 > D, so the result also rises by one.
      Up = _mm_or_si128(Up, _mm_xor_si128(_mm_cmpeq_epi16(High, Zero), Ones));
    }
    return _mm_sub_epi16(Q, Up);  // Up is -1 where q = q0 + 1
  }
};

template <bool Wide, bool Little>
std::int64_t Map16SSE2(const TDirectParams& W, const std::uint8_t* P, std::int64_t Count,
                       std::uint8_t* Out) {
  const TDirect128<Wide> F(W);
  std::int64_t I = 0;
  for (; I + 16 <= Count; I += 16) {
    __m128i A = Load128(P + 2 * I), B = Load128(P + 2 * I + 16);
    if (!Little) {
      A = SwapBytes16(A);
      B = SwapBytes16(B);
    }
    // Results are 0..255, so the unsigned saturating pack keeps them exactly and gives 16 bytes in
    // sample order.
    Store128(Out + I, _mm_packus_epi16(F(A), F(B)));
  }
  return I;
}

template <bool Wide>
std::int64_t Map8SSE2(const TDirectParams& W, const std::uint8_t* P, std::int64_t Count,
                      std::uint8_t* Out) {
  const TDirect128<Wide> F(W);
  std::int64_t I = 0;
  for (; I + 16 <= Count; I += 16) {
    const __m128i V = Load128(P + I);
    // Sixteen bytes are widened to 16-bit lanes with zero high bytes, the low eight first, then
    // the high eight.
    Store128(Out + I,
             _mm_packus_epi16(F(_mm_unpacklo_epi8(V, F.Zero)), F(_mm_unpackhi_epi8(V, F.Zero))));
  }
  return I;
}

#endif  // DICOM_PIXELS_SSE2

#if DICOM_PIXELS_WIDER

// --- AVX2: 16 samples of 16 bits per register ---------------------------------------------

DICOM_AVX2 __m256i Load256(const std::uint8_t* P) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P));
}

DICOM_AVX2 void Store256(std::uint8_t* P, __m256i V) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(P), V);
}

DICOM_AVX2 __m256i SwapBytes16(__m256i V) {
  return _mm256_or_si256(_mm256_slli_epi16(V, 8), _mm256_srli_epi16(V, 8));
}

// Packs two registers of 16-bit results into 32 bytes in order (the pack works per half).
DICOM_AVX2 __m256i PackInOrder(__m256i A, __m256i B) {
  // packus interleaves within each 128-bit half, giving 64-bit blocks A0 B0 A1 B1; 0xD8 selects
  // blocks 0, 2, 1, 3, which gives A0 A1 B0 B1.
  return _mm256_permute4x64_epi64(_mm256_packus_epi16(A, B), 0xD8);
}

struct TDirect256Constants {
  __m256i Low, Width, Multiplier, Scale, K255, Zero, Ones;
};

DICOM_AVX2 TDirect256Constants Direct256Constants(const TDirectParams& W) {
  return {_mm256_set1_epi16(static_cast<short>(W.Low)),
          _mm256_set1_epi16(static_cast<short>(W.Width)),
          _mm256_set1_epi16(static_cast<short>(W.Multiplier)),
          _mm256_set1_epi16(static_cast<short>(W.Scale)),
          _mm256_set1_epi16(255),
          _mm256_setzero_si256(),
          _mm256_set1_epi16(-1)};
}

// TDirect128's steps on 16 samples.
template <bool Wide>
DICOM_AVX2 __m256i Direct256(const TDirect256Constants& C, __m256i S) {
  // The same clamp as TDirect128, using AVX2's unsigned min in place of the two subtractions.
  const __m256i X = _mm256_min_epu16(_mm256_subs_epu16(S, C.Low), C.Width);
  const __m256i Q = _mm256_mulhi_epu16(_mm256_mullo_epi16(X, C.Scale), C.Multiplier);
  const __m256i A = _mm256_mullo_epi16(X, C.K255);
  const __m256i B = _mm256_mullo_epi16(Q, C.Width);
  __m256i Up = _mm256_cmpeq_epi16(_mm256_subs_epu16(C.Width, _mm256_sub_epi16(A, B)), C.Zero);
  if (Wide) {
    __m256i High = _mm256_sub_epi16(_mm256_mulhi_epu16(X, C.K255), _mm256_mulhi_epu16(Q, C.Width));
    const __m256i NoBorrow = _mm256_cmpeq_epi16(_mm256_subs_epu16(B, A), C.Zero);
    High = _mm256_add_epi16(High, _mm256_xor_si256(NoBorrow, C.Ones));
    Up = _mm256_or_si256(Up, _mm256_xor_si256(_mm256_cmpeq_epi16(High, C.Zero), C.Ones));
  }
  return _mm256_sub_epi16(Q, Up);
}

template <bool Wide, bool Little>
DICOM_AVX2 std::int64_t Map16AVX2(const TDirectParams& W, const std::uint8_t* P, std::int64_t Count,
                                  std::uint8_t* Out) {
  const TDirect256Constants C = Direct256Constants(W);
  std::int64_t I = 0;
  // 32 samples per pass from 64 input bytes; the leftover samples are left to the caller.
  for (; I + 32 <= Count; I += 32) {
    __m256i A = Load256(P + 2 * I), B = Load256(P + 2 * I + 32);
    if (!Little) {
      A = SwapBytes16(A);
      B = SwapBytes16(B);
    }
    Store256(Out + I, PackInOrder(Direct256<Wide>(C, A), Direct256<Wide>(C, B)));
  }
  return I;
}

template <bool Wide>
DICOM_AVX2 std::int64_t Map8AVX2(const TDirectParams& W, const std::uint8_t* P, std::int64_t Count,
                                 std::uint8_t* Out) {
  const TDirect256Constants C = Direct256Constants(W);
  std::int64_t I = 0;
  for (; I + 32 <= Count; I += 32) {
    const __m256i V = Load256(P + I);
    // The low and the high 16 bytes of V, each widened to sixteen 16-bit lanes.
    const __m256i A = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(V));
    const __m256i B = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(V, 1));
    Store256(Out + I, PackInOrder(Direct256<Wide>(C, A), Direct256<Wide>(C, B)));
  }
  return I;
}

// The shuffles that turn 32 grey bytes into 96 picture bytes: each output register takes its
// two halves from the first 16 pixels or the last 16, placed in both halves or one in each.
struct TTripleMasks {
  __m256i M01, M20, M12;
};

// The byte shuffle picks only within each 128-bit half, so each mask's indices 0..15 refer to the
// half it is applied to. M01 writes pixels 0..10 of the 32 (output bytes 0..31), M20 writes pixels
// 10..21 (bytes 32..63), and M12 writes pixels 21..31 (bytes 64..95).
DICOM_AVX2 TTripleMasks TripleMasks() {
  return {_mm256_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5,  //
                           5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10),
          _mm256_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15,  //
                           0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5),
          _mm256_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10,  //
                           10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15)};
}

// Out is 16-byte aligned when AroundCache.
template <bool AroundCache>
DICOM_AVX2 void Put96(std::uint8_t* Out, __m256i First, __m256i Both, __m256i Last,
                      const TTripleMasks& M) {
  const __m256i V[3] = {_mm256_shuffle_epi8(First, M.M01), _mm256_shuffle_epi8(Both, M.M20),
                        _mm256_shuffle_epi8(Last, M.M12)};
  for (int K = 0; K < 3; ++K) {
    if (AroundCache) {
      // The streaming store needs a 16-byte aligned address, and Out + 32K keeps Out's alignment.
      auto* O = reinterpret_cast<__m128i*>(Out + 32 * K);
      _mm_stream_si128(O, _mm256_castsi256_si128(V[K]));
      _mm_stream_si128(O + 1, _mm256_extracti128_si256(V[K], 1));
    } else {
      Store256(Out + 32 * K, V[K]);
    }
  }
}

template <bool Wide, bool Little, bool AroundCache>
DICOM_AVX2 std::int64_t Map16TripleAVX2(const TDirectParams& W, const std::uint8_t* P,
                                        std::int64_t Count, std::uint8_t* Out,
                                        std::uint8_t* Picture) {
  const TDirect256Constants C = Direct256Constants(W);
  const TTripleMasks M = TripleMasks();
  std::int64_t I = 0;
  for (; I + 32 <= Count; I += 32) {
    __m256i A = Load256(P + 2 * I), B = Load256(P + 2 * I + 32);
    if (!Little) {
      A = SwapBytes16(A);
      B = SwapBytes16(B);
    }
    const __m256i G = PackInOrder(Direct256<Wide>(C, A), Direct256<Wide>(C, B));
    Store256(Out + I, G);  // the display buffer through the cache: writing it around was slower
    // permute2x128 with 0x00 copies G's low half, pixels 0..15, into both halves; with 0x11 it
    // copies the high half, pixels 16..31. Picture + 3I advances 96 bytes per pass, a multiple of
    // 16, so an aligned Picture stays aligned.
    Put96<AroundCache>(Picture + 3 * I, _mm256_permute2x128_si256(G, G, 0x00), G,
                       _mm256_permute2x128_si256(G, G, 0x11), M);
  }
  // The streaming stores are weakly ordered; the fence makes them visible before the caller writes
  // the tail or reads the picture.
  if (AroundCache) _mm_sfence();
  return I;
}

#endif  // DICOM_PIXELS_WIDER

}  // namespace

// Every sample value's display byte, filled run by run: a running quotient and remainder of
// (s - Low) * 255 by High - Low replace the division per entry.
void FillTable(std::uint8_t* Table, std::int64_t N, std::int64_t Low, std::int64_t High) {
  // First255 is the first entry above High, clamped to the table, and every entry from it on is
  // 255. High = -5 gives 0, so the whole table is 255.
  const std::int64_t First255 = std::clamp<std::int64_t>(High + 1, 0, N);
  if (High <= Low) {  // inverted or flat: 255 above High, 0 elsewhere
    std::memset(Table, 0, static_cast<std::size_t>(First255));
    std::memset(Table + First255, 255, static_cast<std::size_t>(N - First255));
    return;
  }
  // Entries below Low are 0. A negative Low starts the ramp at entry 0, with a positive numerator.
  const std::int64_t Begin = std::clamp<std::int64_t>(Low, 0, N);
  std::memset(Table, 0, static_cast<std::size_t>(Begin));
  std::memset(Table + First255, 255, static_cast<std::size_t>(N - First255));
  // A window that lies wholly above the table, such as Low 70000 with N 65536, leaves nothing to
  // ramp.
  if (Begin >= First255) return;
  const std::int64_t D = High - Low;
  const std::int64_t Numerator = (Begin - Low) * 255;
  // Q and R are the quotient and remainder of (S - Low) * 255 by D; each step adds 255 to R and
  // carries whole multiples of D into Q. Example Low 10, High 14: entries 10..14 get 0, 63, 127,
  // 191 and 255, as 255(S - 10) / 4 gives.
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

TInstructions BestInstructions() {
  // Detected on the first call only; a function-local static is initialised once even when several
  // threads call at the same time.
  static const TInstructions Best = Detect();
  return Best;
}

TWindow::TWindow(std::int32_t Low, std::int32_t High, TInstructions Set)
    : FLow(Low), FHigh(High), FSet(Narrowed(Set)) {
  const std::int64_t D = FHigh - FLow;
  // The reciprocal needs Low and the width to fit 16 bits, with a width of at least 1. Flat,
  // inverted and negative-Low windows, and the Portable set, take the table.
  FDirect = FSet >= TInstructions::SSE2 && FLow >= 0 && FLow <= 65535 && D >= 1 && D <= 65535;
  if (!FDirect) {
    // Every 16-bit sample value has an entry, so Map8 and Map16 index the table without a bounds
    // check.
    FTable = std::make_unique<std::array<std::uint8_t, 65536>>();
    FillTable(FTable->data(), 65536, FLow, FHigh);
    return;
  }
  FLow16 = static_cast<std::uint16_t>(FLow);
  FWidth16 = static_cast<std::uint16_t>(D);
  if (D >= 256) {
    FScale = 1;
    // 255 * 2^16 / D fits 16 bits only from D = 256 up: D = 256 gives 65280, and D = 65535 gives
    // 255.
    FMultiplier = static_cast<std::uint16_t>((255 << 16) / D);
  } else {
    FScale = 255;
    // Here u = 255x, so M is 2^16 / D. D = 1 gives 65536, one above the lane's range, hence the
    // clamp to 65535: x = 1 then gives q0 = 254, and r = 1 >= D lifts the result to 255.
    FMultiplier = static_cast<std::uint16_t>(std::min<std::int64_t>((1 << 16) / D, 65535));
  }
}

void TWindow::Map8(const std::uint8_t* P, std::int64_t Count, std::uint8_t* Out) const {
  std::int64_t I = 0;
  if (!FDirect) {
    const std::uint8_t* T = FTable->data();
    for (; I < Count; ++I) Out[I] = T[P[I]];
    return;
  }
#if DICOM_PIXELS_SSE2
  const TDirectParams W{FLow16, FWidth16, FMultiplier, FScale};
  // Widths above 32767 need the remainder's 17th bit, which only the Wide form computes.
  const bool Wide = FWidth16 > 32767;
#if DICOM_PIXELS_WIDER
  if (FSet >= TInstructions::AVX2)
    I = Wide ? Map8AVX2<true>(W, P, Count, Out) : Map8AVX2<false>(W, P, Count, Out);
  else
#endif
    I = Wide ? Map8SSE2<true>(W, P, Count, Out) : Map8SSE2<false>(W, P, Count, Out);
#endif
  // The vector loops stop after the last whole group of 16 or 32; the remaining samples go through
  // the one-division definition.
  for (; I < Count; ++I) Out[I] = MapSample(P[I], FLow, FHigh);
}

void TWindow::Map16(const std::uint8_t* P, std::int64_t Count, bool Little,
                    std::uint8_t* Out) const {
  std::int64_t I = 0;
  if (!FDirect) {
    const std::uint8_t* T = FTable->data();
    if (Little) {
      // Little-endian bytes form the index low byte first; the other branch puts the first byte
      // high.
      for (; I < Count; ++I) Out[I] = T[P[2 * I] | (P[2 * I + 1] << 8)];
    } else {
      for (; I < Count; ++I) Out[I] = T[(P[2 * I] << 8) | P[2 * I + 1]];
    }
    return;
  }
#if DICOM_PIXELS_SSE2
  const TDirectParams W{FLow16, FWidth16, FMultiplier, FScale};
  const bool Wide = FWidth16 > 32767;
  using TMap =
      std::int64_t (*)(const TDirectParams&, const std::uint8_t*, std::int64_t, std::uint8_t*);
  // One of the four template forms is chosen once per call, so the loop itself never branches on
  // width or byte order.
  TMap Map = Wide ? (Little ? Map16SSE2<true, true> : Map16SSE2<true, false>)
                  : (Little ? Map16SSE2<false, true> : Map16SSE2<false, false>);
#if DICOM_PIXELS_WIDER
  if (FSet >= TInstructions::AVX2)
    Map = Wide ? (Little ? Map16AVX2<true, true> : Map16AVX2<true, false>)
               : (Little ? Map16AVX2<false, true> : Map16AVX2<false, false>);
#endif
  I = Map(W, P, Count, Out);
#endif
  for (; I < Count; ++I) Out[I] = MapSample(Word(P + 2 * I, Little), FLow, FHigh);
}

bool TWindow::Map16Triple(const std::uint8_t* P, std::int64_t Count, bool Little, std::uint8_t* Out,
                          std::uint8_t* Picture, bool AroundCache) const {
#if DICOM_PIXELS_WIDER
  // Returns before writing anything, so the caller can map and triple by other means.
  if (!FDirect || FSet < TInstructions::AVX2) return false;
  // Streaming stores need 16-byte alignment; an unaligned Picture gets ordinary stores even when
  // AroundCache is asked.
  const bool Aligned = (reinterpret_cast<std::uintptr_t>(Picture) & 15) == 0;
  const TDirectParams W{FLow16, FWidth16, FMultiplier, FScale};
  using TMap = std::int64_t (*)(const TDirectParams&, const std::uint8_t*, std::int64_t,
                                std::uint8_t*, std::uint8_t*);
  // By [Wide][Little][AroundCache].
  static constexpr TMap Maps[2][2][2] = {
      {{Map16TripleAVX2<false, false, false>, Map16TripleAVX2<false, false, true>},
       {Map16TripleAVX2<false, true, false>, Map16TripleAVX2<false, true, true>}},
      {{Map16TripleAVX2<true, false, false>, Map16TripleAVX2<true, false, true>},
       {Map16TripleAVX2<true, true, false>, Map16TripleAVX2<true, true, true>}}};
  const std::int64_t I =
      Maps[FWidth16 > 32767][Little][AroundCache && Aligned](W, P, Count, Out, Picture);
  // The tail of fewer than 32 samples is mapped one by one, then tripled from Out, so Picture gets
  // the same bytes there as in the vector part.
  for (std::int64_t K = I; K < Count; ++K) Out[K] = MapSample(Word(P + 2 * K, Little), FLow, FHigh);
  Triple(Out + I, Count - I, Picture + 3 * I);
  return true;
#else
  (void)P, (void)Count, (void)Little, (void)Out, (void)Picture, (void)AroundCache;
  return false;
#endif
}

// --- Plain loops: each compiled for AVX2 and for any processor, the one chosen at load time ---

namespace {

// Two-byte samples in the order of this processor need no swap.
constexpr bool NativeLittle = std::endian::native == std::endian::little;

template <bool Swap>
void RangeLoop16(const std::uint8_t* P, std::int64_t Count, std::uint32_t& Max,
                 std::uint32_t& Min) {
  // These starting values make an empty run report Max 0 and Min 65535.
  std::uint16_t High = 0, Low = 0xFFFF;
  for (std::int64_t I = 0; I < Count; ++I) {
    std::uint16_t V;
    // memcpy reads a two-byte sample that may be unaligned, in the processor's byte order.
    std::memcpy(&V, P + 2 * I, 2);
    if (Swap) V = static_cast<std::uint16_t>(V << 8 | V >> 8);
    High = V > High ? V : High;
    Low = V < Low ? V : Low;
  }
  Max = High;
  Min = Low;
}

}  // namespace

DICOM_CLONES void Range8(const std::uint8_t* P, std::int64_t Count, std::uint32_t& Max,
                         std::uint32_t& Min) {
  // An empty run reports Max 0 and Min 255.
  std::uint8_t High = 0, Low = 255;
  for (std::int64_t I = 0; I < Count; ++I) {
    High = P[I] > High ? P[I] : High;
    Low = P[I] < Low ? P[I] : Low;
  }
  Max = High;
  Min = Low;
}

DICOM_CLONES void Range16(const std::uint8_t* P, std::int64_t Count, bool Little,
                          std::uint32_t& Max, std::uint32_t& Min) {
  // Bytes already in the processor's order are read as they are; otherwise each sample is swapped.
  if (Little == NativeLittle)
    RangeLoop16<false>(P, Count, Max, Min);
  else
    RangeLoop16<true>(P, Count, Max, Min);
}

DICOM_CLONES void Triple(const std::uint8_t* Grey, std::int64_t Count, std::uint8_t* Out) {
  for (std::int64_t K = 0; K < Count; ++K) {
    const std::uint8_t G = Grey[K];
    Out[3 * K] = G;
    Out[3 * K + 1] = G;
    Out[3 * K + 2] = G;
  }
}

// Around the cache for large outputs only: the matrix of a 4096 x 4096 picture rewritten so
// made the whole load 2 to 3% faster than memcpy.
void Copy(const std::uint8_t* From, std::int64_t Count, std::uint8_t* To, bool AroundCache) {
  std::int64_t K = 0;
#if DICOM_PIXELS_SSE2
  // Only whole 64-byte blocks are streamed, and only to a 16-byte aligned To; these stores stay
  // unordered until FinishAroundCache.
  if (AroundCache && (reinterpret_cast<std::uintptr_t>(To) & 15) == 0) {
    for (; K + 64 <= Count; K += 64) {
      auto* O = reinterpret_cast<__m128i*>(To + K);
      _mm_stream_si128(O, Load128(From + K));
      _mm_stream_si128(O + 1, Load128(From + K + 16));
      _mm_stream_si128(O + 2, Load128(From + K + 32));
      _mm_stream_si128(O + 3, Load128(From + K + 48));
    }
  }
#endif
  (void)AroundCache;
  // The bytes after the last streamed block, or all of them when nothing was streamed, go through
  // memcpy.
  if (Count > K) std::memcpy(To + K, From + K, static_cast<std::size_t>(Count - K));
}

void FinishAroundCache() {
#if DICOM_PIXELS_SSE2
  // Orders every earlier streaming store before any later store; a build without SSE2 streams
  // nothing, so it has nothing to order.
  _mm_sfence();
#endif
}

}  // namespace DICOMPixels
