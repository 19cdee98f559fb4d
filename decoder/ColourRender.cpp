// Colour pictures: three samples per pixel (RGB, YBR_FULL, YBR_FULL_422, YBR_PARTIAL_422/420)
// drawn as they are, without a window.
//
// A frame is drawn in chunks of pixels, each in three steps of plain loops the compiler
// vectorises: the chunk's three components as 8-bit planes (de-interleaved, 16- and 32-bit
// samples cut to their top 8 stored bits, chroma repeated over the pixels that share it), RGB
// from them, and the bitmap's R G B bytes with each pixel's grey (luma).
#include <algorithm>
#include <cstring>

#include "decoder/ByteOrder.h"
#include "decoder/DICOMErrors.h"
#include "decoder/PixelKernels.h"
#include "decoder/RenderPipeline.h"

// The loops are compiled for AVX2 and for any processor, and the loader picks one, where the
// compiler and the system's loader can (as in PixelKernels.cpp). GCC inlines every step into
// the function so compiled only when told to (flatten), or builds them for any processor alone;
// clang refuses the pair and inlines them by itself.
#if defined(__x86_64__) && defined(__linux__) && defined(__has_attribute)
#if __has_attribute(target_clones) && defined(__clang__)
#define DICOM_CLONES __attribute__((target_clones("avx2", "default")))
#elif __has_attribute(target_clones) && __has_attribute(flatten)
#define DICOM_CLONES __attribute__((target_clones("avx2", "default"), flatten))
#endif
#endif
#ifndef DICOM_CLONES
#define DICOM_CLONES
#endif

namespace DICOMRender {

namespace {

// Pixels per step: the step's planes (six of them), display bytes and bitmap bytes stay in the
// first-level cache. Even, so that a step never splits a pair of YBR_*_422 pixels.
constexpr std::int64_t Chunk = 2048;

// How the frame's samples lie.
enum class TPacking : std::uint8_t {
  Interleaved,  // R G B (or Y Cb Cr) per pixel
  Planar,       // the frame's first plane, then the second, then the third
  Pairs,        // YBR_*_422: each pair of pixels as Y1 Y2 Cb Cr; an odd frame's last Y2 unused
  Quarter,      // YBR_PARTIAL_420: the Y plane, then Cb, then Cr, each of ceil(Columns / 2) x
                // ceil(Rows / 2) samples, one for each 2 x 2 block of pixels
};

// What the three components are.
enum class TModel : std::uint8_t { RGB, Full, Partial };

// One frame's samples and how to read them.
struct TColourFrame {
  const std::uint8_t* Data = nullptr;
  std::int64_t Samples = 0;       // whole samples of the frame inside the pixel data
  std::int64_t FrameSamples = 0;  // samples the frame holds
  std::int64_t Count = 0;         // pixels
  std::int32_t Columns = 0;
  std::int64_t ChromaColumns = 0, ChromaPlane = 0;  // Quarter only
  std::int32_t Bytes = 1;                           // of one sample: 1, 2 or 4
  bool Little = true;
  // OW words under big endian: each byte is read from the other half of its word (counted from
  // the pixel data's start, Origin; the frame starts Base bytes into it), then little-endian.
  bool Swap = false;
  const std::uint8_t* Origin = nullptr;
  std::int64_t Base = 0;
  // Wider samples: the stored value is (s >> Shift) & Mask, shown as its top 8 bits.
  int Shift = 0, Down = 8, Up = 0;
  std::uint32_t Mask = 0xFFFF;
  bool Wide() const { return Bytes > 1; }
  TPacking Packing = TPacking::Interleaved;
  TModel Model = TModel::RGB;

  // Pixels from the first that have all three of their samples (every form but Quarter fills
  // the frame in pixel order).
  std::int64_t Complete() const {
    switch (Packing) {
      case TPacking::Interleaved:
        return Samples / 3;
      case TPacking::Planar:
        return std::clamp<std::int64_t>(Samples - 2 * Count, 0, Count);
      case TPacking::Pairs:
        return std::min(Count, 2 * (Samples / 4));
      case TPacking::Quarter:
        break;
    }
    return Samples >= FrameSamples ? Count : 0;
  }
};

TColourFrame Describe(const TSource& Source) {
  const TPixelLayout& L = Source.Layout;
  const std::string& P = L.PhotometricInterpretation;
  TColourFrame F;
  F.Count = L.PixelsPerFrame;
  F.Columns = L.Columns;
  F.Model = P == "YBR_FULL" || P == "YBR_FULL_422"             ? TModel::Full
            : P == "YBR_PARTIAL_422" || P == "YBR_PARTIAL_420" ? TModel::Partial
                                                               : TModel::RGB;
  F.Packing = P == "YBR_FULL_422" || P == "YBR_PARTIAL_422" ? TPacking::Pairs
              : P == "YBR_PARTIAL_420"                      ? TPacking::Quarter
              : L.PlanarConfiguration == 1                  ? TPacking::Planar
                                                            : TPacking::Interleaved;
  switch (F.Packing) {
    case TPacking::Pairs:
      F.FrameSamples = 2 * (F.Count + F.Count % 2);
      break;
    case TPacking::Quarter:
      F.ChromaColumns = (std::int64_t{L.Columns} + 1) / 2;
      F.ChromaPlane = F.Count == 0 ? 0 : F.ChromaColumns * ((std::int64_t{L.Rows} + 1) / 2);
      F.FrameSamples = F.Count + 2 * F.ChromaPlane;
      break;
    default:
      F.FrameSamples = 3 * F.Count;  // Count < 2^32: no overflow
  }
  F.Bytes = L.BitsAllocated > 16 ? 4 : L.BitsAllocated > 8 ? 2 : 1;
  F.Swap = L.PairSwapped();
  F.Little = L.LittleEndian || F.Swap;
  if (F.Wide()) {
    const int Full = 8 * F.Bytes;
    int Bits = L.BitsStored;
    if (Bits <= 0 || Bits >= Full) {
      Bits = Full;
    } else {
      const int Shift = L.HighBit + 1 - Bits;
      F.Shift = Shift >= 0 && L.HighBit < Full ? Shift : 0;
    }
    F.Mask = Bits >= 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << Bits) - 1;
    F.Down = std::max(Bits - 8, 0);
    F.Up = std::max(8 - Bits, 0);
  }
  // The frame's place: frames of this form back to back (the subsampled forms hold fewer
  // samples per pixel than three).
  const std::int64_t Width = F.Bytes;
  std::int64_t Size = std::ssize(Source.Pixels);
  if (F.Swap) Size &= ~std::int64_t{1};  // the last byte of an odd value has no partner
  if (L.FrameOffset(Source.Frame) == SizeOverflow) return F;
  const std::int64_t Global = SizeProduct(SizeProduct(F.FrameSamples, Width), Source.Frame);
  if (Global == SizeOverflow) return F;
  const std::int64_t Offset = Global - Source.Base;
  if (Offset >= Size) return F;
  F.Data = Source.Pixels.data() + Offset;
  F.Origin = Source.Pixels.data();
  F.Base = Offset;
  F.Samples = std::min(F.FrameSamples, (Size - Offset) / Width);
  return F;
}

}  // namespace

TByteRange ColourFrameBytes(const TPixelLayout& Layout, std::int32_t Frame) {
  static const TDecoderLimits Unused;
  if (Layout.FrameOffset(Frame) == SizeOverflow) return {};
  const TColourFrame F = Describe({Layout, {}, Frame, Unused});
  const std::int64_t Bytes = SizeProduct(F.FrameSamples, F.Bytes);
  const std::int64_t First = SizeProduct(Bytes, Frame);
  if (Bytes == SizeOverflow || First == SizeOverflow || Bytes > SizeOverflow - 1 - First) return {};
  const std::int64_t End = First + Bytes;
  return {First, End + (End & 1)};
}

namespace {

// Reads sample I of the frame as its shown 8-bit value (Shown) or its stored value (Stored).
struct TLoad8 {
  const std::uint8_t* D;
  std::uint8_t Shown(std::int64_t I) const { return D[I]; }
  std::uint32_t Stored(std::int64_t I) const { return D[I]; }
};

// 8-bit samples in OW words under big endian: the two of each word in swapped order.
struct TLoad8Swapped {
  const std::uint8_t* Origin;
  std::int64_t Base;
  std::uint8_t Shown(std::int64_t I) const { return Origin[(Base + I) ^ 1]; }
  std::uint32_t Stored(std::int64_t I) const { return Shown(I); }
};

template <bool Little>
struct TLoad16 {
  const std::uint8_t* D;
  int Shift, Down, Up;
  std::uint32_t Mask;
  std::uint32_t Stored(std::int64_t I) const {
    const std::uint32_t S = Little ? D[2 * I] | std::uint32_t{D[2 * I + 1]} << 8
                                   : std::uint32_t{D[2 * I]} << 8 | D[2 * I + 1];
    return (S >> Shift) & Mask;
  }
  std::uint8_t Shown(std::int64_t I) const {
    return static_cast<std::uint8_t>(Stored(I) >> Down << Up);
  }
};

// 32-bit samples in either order, or as two OW words under big endian (low word first).
template <bool Little, bool Swap>
struct TLoad32 {
  const std::uint8_t* Origin;
  std::int64_t Base;
  int Shift, Down, Up;
  std::uint32_t Mask;
  std::uint32_t Byte(std::int64_t I) const { return Origin[Swap ? (Base + I) ^ 1 : Base + I]; }
  std::uint32_t Stored(std::int64_t I) const {
    const std::uint32_t A = Byte(4 * I), B = Byte(4 * I + 1), C = Byte(4 * I + 2),
                        D = Byte(4 * I + 3);
    const std::uint32_t S =
        Little ? A | B << 8 | C << 16 | D << 24 : A << 24 | B << 16 | C << 8 | D;
    return (S >> Shift) & Mask;
  }
  std::uint8_t Shown(std::int64_t I) const {
    return static_cast<std::uint8_t>(Stored(I) >> Down << Up);
  }
};

// The three components of pixels First .. First + N - 1 into A, B and C, all of whose samples
// are there, except in a Quarter frame: there Missing marks the pixels that are not (their
// components read as 0), and is left alone for the other forms.
template <class Load>
void Gather(const TColourFrame& F, const Load& S, std::int64_t First, std::int64_t N,
            std::uint8_t* A, std::uint8_t* B, std::uint8_t* C, std::uint8_t* Missing) {
  switch (F.Packing) {
    case TPacking::Interleaved:
      for (std::int64_t I = 0; I < N; ++I) {
        const std::int64_t P = 3 * (First + I);
        A[I] = S.Shown(P);
        B[I] = S.Shown(P + 1);
        C[I] = S.Shown(P + 2);
      }
      break;
    case TPacking::Planar:
      for (std::int64_t I = 0; I < N; ++I) {
        A[I] = S.Shown(First + I);
        B[I] = S.Shown(F.Count + First + I);
        C[I] = S.Shown(2 * F.Count + First + I);
      }
      break;
    case TPacking::Pairs:
      // First is even; an odd N ends with the frame's last pair, whose unused Y2 is there too.
      for (std::int64_t K = 0; 2 * K < N; ++K) {
        const std::int64_t P = 2 * (First + 2 * K);
        A[2 * K] = S.Shown(P);
        A[2 * K + 1] = S.Shown(P + 1);
        B[2 * K] = B[2 * K + 1] = S.Shown(P + 2);
        C[2 * K] = C[2 * K + 1] = S.Shown(P + 3);
      }
      break;
    case TPacking::Quarter: {
      std::int64_t X = First % F.Columns, Y = First / F.Columns;
      for (std::int64_t I = 0; I < N; ++I) {
        const std::int64_t Chroma = F.Count + (Y / 2) * F.ChromaColumns + X / 2;
        Missing[I] = Chroma + F.ChromaPlane >= F.Samples;
        A[I] = Missing[I] ? 0 : S.Shown(First + I);
        B[I] = Missing[I] ? 0 : S.Shown(Chroma);
        C[I] = Missing[I] ? 0 : S.Shown(Chroma + F.ChromaPlane);
        if (++X == F.Columns) {
          X = 0;
          ++Y;
        }
      }
      break;
    }
  }
}

// Each channel of a YBR pixel is floor(v + 1/2) of its exact value v, clamped to 0..255:
// full range   R = Y + 1.402 Cr', G = Y - 0.344136 Cb' - 0.714136 Cr', B = Y + 1.772 Cb';
// partial      R = 1.164383 Y' + 1.596027 Cr', G = 1.164383 Y' - 0.391762 Cb' - 0.812968 Cr',
//              B = 1.164383 Y' + 2.017232 Cb'
// (Cb' = Cb - 128, Cr' = Cr - 128, Y' = Y - 16; the partial coefficients are 255/219 and the
// full ones times 255/224, to six places).

std::uint8_t Clamped(std::int32_t V) { return static_cast<std::uint8_t>(std::clamp(V, 0, 255)); }

// The full range, the form held to speed: Y plus each offset in fixed point, no division. The
// constants give floor(v + 1/2) exactly for every Cb and Cr (the tests go through all of them):
// the coefficients' rounding errors move v by less than 2^-16 (R, B) or 1.1e-5 (G, biased to
// round ties up), and no v of 8-bit samples but a tie lies nearer a whole number than 0.002
// (R, B) or 2.4e-5 (G).
void FullToRGB(const std::uint8_t* __restrict Y, const std::uint8_t* __restrict Cb,
               const std::uint8_t* __restrict Cr, std::int64_t N, std::uint8_t* __restrict R,
               std::uint8_t* __restrict G, std::uint8_t* __restrict B) {
  for (std::int64_t I = 0; I < N; ++I) {
    const std::int32_t L = Y[I], U = Cb[I] - 128, V = Cr[I] - 128;
    R[I] = Clamped(L + ((91881 * V + 32768) >> 16));
    G[I] = Clamped(L + ((4194403 - 2886822 * U - 5990607 * V) >> 23));
    B[I] = Clamped(L + ((116130 * U + 32880) >> 16));
  }
}

// The partial range in millionths, made non-negative by 512 whole units so that one unsigned
// division by a constant rounds down: exact for every input.
void PartialToRGB(const std::uint8_t* __restrict Y, const std::uint8_t* __restrict Cb,
                  const std::uint8_t* __restrict Cr, std::int64_t N, std::uint8_t* __restrict R,
                  std::uint8_t* __restrict G, std::uint8_t* __restrict B) {
  constexpr std::int32_t Bias = 512 * 1000000 + 500000;
  const auto Channel = [](std::int32_t V) {
    return Clamped(static_cast<std::int32_t>(static_cast<std::uint32_t>(V + Bias) / 1000000u) -
                   512);
  };
  for (std::int64_t I = 0; I < N; ++I) {
    const std::int32_t L = 1164383 * (Y[I] - 16), U = Cb[I] - 128, V = Cr[I] - 128;
    R[I] = Channel(L + 1596027 * V);
    G[I] = Channel(L - 391762 * U - 812968 * V);
    B[I] = Channel(L + 2017232 * U);
  }
}

// Each pixel's grey: (19595 R + 38470 G + 7471 B + 32768) >> 16, the BT.601 luma weights
// 0.299, 0.587 and 0.114 in 16 bits (summing to 65536, so a grey pixel keeps its value).
void Luma(const std::uint8_t* R, const std::uint8_t* G, const std::uint8_t* B, std::int64_t N,
          std::uint8_t* Display) {
  for (std::int64_t I = 0; I < N; ++I)
    Display[I] =
        static_cast<std::uint8_t>((19595u * R[I] + 38470u * G[I] + 7471u * B[I] + 32768u) >> 16);
}

// The grey of pixels stored R G B.
void LumaPacked(const std::uint8_t* P, std::int64_t N, std::uint8_t* Display) {
  for (std::int64_t I = 0; I < N; ++I)
    Display[I] = static_cast<std::uint8_t>(
        (19595u * P[3 * I] + 38470u * P[3 * I + 1] + 7471u * P[3 * I + 2] + 32768u) >> 16);
}

// The bitmap's R G B bytes and the grey.
void Output(const std::uint8_t* R, const std::uint8_t* G, const std::uint8_t* B, std::int64_t N,
            std::uint8_t* Picture, std::uint8_t* Display) {
  for (std::int64_t I = 0; I < N; ++I) {
    Picture[3 * I] = R[I];
    Picture[3 * I + 1] = G[I];
    Picture[3 * I + 2] = B[I];
  }
  Luma(R, G, B, N, Display);
}

// Every chunk of the frame in RGB: Take(First, N, R, G, B, Packed), where Packed, when not null,
// holds the chunk's R G B bytes as the bitmap wants them (8-bit RGB stored so) and R, G and B
// are null. Pixels without all their samples are black.
template <class Load, class Sink>
void EachChunk(const TColourFrame& F, const Load& S, Sink&& Take) {
  alignas(32) std::uint8_t In[3][Chunk], Out[3][Chunk], Missing[Chunk];
  const std::int64_t Complete = F.Data ? F.Complete() : 0;
  // 8-bit RGB is read where it lies, as the bitmap's bytes or as three planes.
  const bool AsStored = F.Bytes == 1 && !F.Swap && F.Model == TModel::RGB &&
                        (F.Packing == TPacking::Interleaved || F.Packing == TPacking::Planar);
  for (std::int64_t First = 0; First < F.Count; First += Chunk) {
    const std::int64_t N = std::min(Chunk, F.Count - First);
    std::int64_t Have = std::clamp<std::int64_t>(Complete - First, 0, N);
    if (AsStored && Have == N) {
      if (F.Packing == TPacking::Interleaved)
        Take(First, N, nullptr, nullptr, nullptr, F.Data + 3 * First);
      else
        Take(First, N, F.Data + First, F.Data + F.Count + First, F.Data + 2 * F.Count + First,
             nullptr);
      continue;
    }
    // A Quarter frame cut short still has some pixels of this chunk: each is looked at.
    const bool Sparse = F.Packing == TPacking::Quarter && F.Data && Have < N;
    if (Sparse) Have = N;
    Gather(F, S, First, Have, In[0], In[1], In[2], Missing);
    std::uint8_t* Colour[3] = {In[0], In[1], In[2]};
    if (F.Model != TModel::RGB) {
      if (F.Model == TModel::Full)
        FullToRGB(In[0], In[1], In[2], Have, Out[0], Out[1], Out[2]);
      else
        PartialToRGB(In[0], In[1], In[2], Have, Out[0], Out[1], Out[2]);
      for (int K = 0; K < 3; ++K) Colour[K] = Out[K];
    }
    for (std::uint8_t* P : Colour) std::fill(P + Have, P + N, std::uint8_t{0});
    if (Sparse)
      for (std::int64_t I = 0; I < N; ++I)
        if (Missing[I]) Colour[0][I] = Colour[1][I] = Colour[2][I] = 0;
    Take(First, N, Colour[0], Colour[1], Colour[2], nullptr);
  }
}

// Runs Body with the frame's reader: one byte a sample (maybe from swapped pairs), or two or
// four in either order.
template <class Body>
void WithLoader(const TColourFrame& F, Body&& Run) {
  switch (F.Bytes) {
    case 1:
      if (F.Swap)
        Run(TLoad8Swapped{F.Origin, F.Base});
      else
        Run(TLoad8{F.Data});
      return;
    case 2:
      if (F.Little)
        Run(TLoad16<true>{F.Data, F.Shift, F.Down, F.Up, F.Mask});
      else
        Run(TLoad16<false>{F.Data, F.Shift, F.Down, F.Up, F.Mask});
      return;
    default:
      if (F.Swap)
        Run(TLoad32<true, true>{F.Origin, F.Base, F.Shift, F.Down, F.Up, F.Mask});
      else if (F.Little)
        Run(TLoad32<true, false>{F.Origin, F.Base, F.Shift, F.Down, F.Up, F.Mask});
      else
        Run(TLoad32<false, false>{F.Origin, F.Base, F.Shift, F.Down, F.Up, F.Mask});
  }
}

// Where a rendering's bytes go: written in place into Display (Bits) from the first pixel, or,
// when that is null, appended chunk by chunk to FreshDisplay (FreshBits), whose room is
// reserved: a new buffer is written once, never cleared first. No picture: Bits and FreshBits
// both null.
struct TTargets {
  std::uint8_t* Display = nullptr;
  std::vector<std::uint8_t>* FreshDisplay = nullptr;
  std::uint8_t* Bits = nullptr;
  std::vector<std::uint8_t>* FreshBits = nullptr;
};

DICOM_CLONES void Render(const TColourFrame& F, const TTargets& T) {
  alignas(32) std::uint8_t DisplayStage[Chunk], BitsStage[3 * Chunk];
  const bool Picture = T.Bits || T.FreshBits;
  WithLoader(F, [&](const auto& S) {
    EachChunk(F, S,
              [&](std::int64_t First, std::int64_t N, const std::uint8_t* R, const std::uint8_t* G,
                  const std::uint8_t* B, const std::uint8_t* Packed) {
                std::uint8_t* Display = T.Display ? T.Display + First : DisplayStage;
                if (Packed) {
                  LumaPacked(Packed, N, Display);
                  if (T.Bits)
                    std::memcpy(T.Bits + 3 * First, Packed, static_cast<std::size_t>(3 * N));
                  else if (T.FreshBits)
                    T.FreshBits->insert(T.FreshBits->end(), Packed, Packed + 3 * N);
                } else if (Picture) {
                  std::uint8_t* Bits = T.Bits ? T.Bits + 3 * First : BitsStage;
                  Output(R, G, B, N, Bits, Display);
                  if (!T.Bits) T.FreshBits->insert(T.FreshBits->end(), Bits, Bits + 3 * N);
                } else {
                  Luma(R, G, B, N, Display);
                }
                if (!T.Display) T.FreshDisplay->insert(T.FreshDisplay->end(), Display, Display + N);
              });
  });
}

template <class Load>
void StoredRange(const Load& S, std::int64_t Count, std::uint32_t& Max, std::uint32_t& Min) {
  for (std::int64_t I = 0; I < Count; ++I) {
    const std::uint32_t V = S.Stored(I);
    Max = std::max(Max, V);
    Min = std::min(Min, V);
  }
}

// Largest and smallest stored value of the frame's samples that are there.
DICOM_CLONES void StoredRange(const TColourFrame& F, std::uint32_t& Max, std::uint32_t& Min) {
  Max = 0;
  Min = 0xFFFFFFFFu;
  if (F.Bytes == 1 && !F.Swap) {
    DICOMPixels::Range8(F.Data, F.Samples, Max, Min);
    return;
  }
  WithLoader(F, [&](const auto& S) { StoredRange(S, F.Samples, Max, Min); });
}

// A stored value as the decoder's signed fields hold it: 32-bit ones saturate.
std::int32_t Saturated(std::uint32_t V) {
  return V > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<std::int32_t>(V);
}

// A buffer's room reserved for Size bytes; EOutOfMemory when there is none.
void Reserve(std::vector<std::uint8_t>& Fresh, std::int64_t Size) {
  try {
    Fresh.reserve(static_cast<std::size_t>(Size));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
}

}  // namespace

namespace {

// The stored samples of pixel Pixel of a described frame; false when any is missing.
bool SamplesOf(const TColourFrame& F, std::int64_t Pixel, std::array<std::int32_t, 3>& Values) {
  if (!F.Data || Pixel < 0 || Pixel >= F.Count) return false;
  std::array<std::int64_t, 3> At{};
  switch (F.Packing) {
    case TPacking::Interleaved:
      At = {3 * Pixel, 3 * Pixel + 1, 3 * Pixel + 2};
      break;
    case TPacking::Planar:
      At = {Pixel, F.Count + Pixel, 2 * F.Count + Pixel};
      break;
    case TPacking::Pairs: {
      const std::int64_t Pair = 4 * (Pixel / 2);
      At = {Pair + Pixel % 2, Pair + 2, Pair + 3};
      break;
    }
    case TPacking::Quarter: {
      const std::int64_t Chroma =
          F.Count + (Pixel / F.Columns / 2) * F.ChromaColumns + Pixel % F.Columns / 2;
      At = {Pixel, Chroma, Chroma + F.ChromaPlane};
      break;
    }
  }
  for (std::int64_t I : At)
    if (I >= F.Samples) return false;
  WithLoader(F, [&](const auto& S) {
    for (std::size_t C = 0; C < 3; ++C) Values[C] = Saturated(S.Stored(At[C]));
  });
  return true;
}

}  // namespace

bool ColourSamplesAt(const TSource& Source, std::int64_t Pixel,
                     std::array<std::int32_t, 3>& Values) {
  return SamplesOf(Describe(Source), Pixel, Values);
}

std::int64_t ColourLumas(const TSource& Source, std::int64_t First, std::int64_t Count,
                         std::int32_t* Out) {
  const TColourFrame F = Describe(Source);
  std::array<std::int32_t, 3> V;
  for (std::int64_t K = 0; K < Count; ++K) {
    if (!SamplesOf(F, First + K, V)) return K;
    Out[K] =
        F.Model == TModel::RGB
            ? static_cast<std::int32_t>((19595 * std::int64_t{V[0]} + 38470 * std::int64_t{V[1]} +
                                         7471 * std::int64_t{V[2]} + 32768) >>
                                        16)
            : V[0];
  }
  return Count;
}

bool FindColourRange(const TSource& Source, std::int32_t& Max, std::int32_t& Min) {
  const TColourFrame F = Describe(Source);
  if (F.Samples <= 0) return false;
  std::uint32_t High, Low;
  StoredRange(F, High, Low);
  Max = Saturated(High);
  Min = Saturated(Low);
  return true;
}

void ApplyColour(const TSource& Source, std::vector<std::uint8_t>& Display) {
  const std::int64_t Count = Source.Layout.PixelsPerFrame;
  Source.Limits.Check(Count, Count);
  const TColourFrame F = Describe(Source);
  std::vector<std::uint8_t> Fresh;
  TTargets T;
  if (std::ssize(Display) == Count) {
    T.Display = Display.data();
  } else {
    Reserve(Fresh, Count);
    T.FreshDisplay = &Fresh;
  }
  Render(F, T);
  if (T.FreshDisplay) Display.swap(Fresh);
}

void DrawColour(const TSource& Source, std::vector<std::uint8_t>& Display, TBitmap& Picture) {
  CheckPicture(Source);
  const TPixelLayout& L = Source.Layout;
  const std::int64_t Count = L.PixelsPerFrame;
  const TColourFrame F = Describe(Source);
  // Both buffers are found room for before either is written: over the limits or out of
  // memory, nothing changes.
  std::vector<std::uint8_t> FreshDisplay, FreshBits;
  TTargets T;
  if (std::ssize(Display) == Count) {
    T.Display = Display.data();
  } else {
    Reserve(FreshDisplay, Count);
    T.FreshDisplay = &FreshDisplay;
  }
  if (Count > 0 && Picture.Width() == L.Columns && Picture.Height() == L.Rows) {
    T.Bits = Picture.ScanLine(0);
  } else {
    Reserve(FreshBits, 3 * Count);
    T.FreshBits = &FreshBits;
  }
  Render(F, T);
  if (T.FreshDisplay) Display.swap(FreshDisplay);
  if (T.FreshBits) Picture.Assign(L.Columns, L.Rows, std::move(FreshBits));
}

}  // namespace DICOMRender
