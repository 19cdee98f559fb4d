// The rendering's fast paths against the one-division definition: the window mapped by a
// reciprocal and through the table, vector loops and their tails, the bitmap fill, and buffers
// rewritten in place.
#include <gtest/gtest.h>

#include <limits>
#include <numeric>

#include "decoder/DICOMDecoder.h"
#include "decoder/PixelKernels.h"

using DICOMPixels::MapSample;
using DICOMPixels::TInstructions;
using DICOMPixels::TWindow;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Every two-byte sample value in both byte orders, and every one-byte value.
struct AllSamples {
  AllSamples() : Little(2 * 65536), Big(2 * 65536), One(256) {
    for (int S = 0; S < 65536; ++S) {
      Little[2 * S] = Big[2 * S + 1] = static_cast<std::uint8_t>(S & 0xFF);
      Little[2 * S + 1] = Big[2 * S] = static_cast<std::uint8_t>(S >> 8);
    }
    std::iota(One.begin(), One.end(), 0);
  }
  Bytes Little, Big, One;
};

const AllSamples& Samples() {
  static const AllSamples S;
  return S;
}

// Every instruction set this processor runs, so that each form of each loop is checked.
std::vector<TInstructions> Sets() {
  std::vector<TInstructions> Sets;
  for (TInstructions Set :
       {TInstructions::Portable, TInstructions::SSE2, TInstructions::SSSE3, TInstructions::AVX2})
    if (Set <= DICOMPixels::BestInstructions()) Sets.push_back(Set);
  return Sets;
}

std::string Name(TInstructions Set) {
  static const char* Names[] = {"Portable", "SSE2", "SSSE3", "AVX2"};
  return Names[static_cast<int>(Set)];
}

// Maps every sample value through Window and returns the first that differs from the
// definition, or -1.
int FirstMismatch(const TWindow& W, std::int32_t Low, std::int32_t High) {
  const AllSamples& A = Samples();
  Bytes Out(65536);
  for (bool Little : {true, false}) {
    W.Map16((Little ? A.Little : A.Big).data(), 65536, Little, Out.data());
    for (int S = 0; S < 65536; ++S)
      if (Out[S] != MapSample(S, Low, High)) return S;
  }
  W.Map8(A.One.data(), 256, Out.data());
  for (int S = 0; S < 256; ++S)
    if (Out[S] != MapSample(S, Low, High)) return S;
  return -1;
}

}  // namespace

// Windows at the edges of each path: reciprocal widths below and from 256 (the two multiplier
// forms), around 32767 (the remainder's 17th bit), the widest 65535, Low at both ends of the
// sample range; and the table for inverted, flat, negative and wider-than-the-samples windows.
TEST(RenderKernels, EveryWindowPathMatchesTheDefinition) {
  constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
  struct Case {
    std::int32_t Low, High;
    bool Direct;
  } Cases[] = {
      {0, 1, true},
      {0, 2, true},
      {0, 3, true},
      {0, 254, true},
      {0, 255, true},
      {0, 256, true},
      {0, 257, true},
      {0, 4095, true},
      {1, 4096, true},
      {1024, 1024 + 510, true},
      {0, 32767, true},
      {0, 32768, true},
      {100, 32868, true},
      {7, 7 + 40000, true},
      {0, 65535, true},
      {65534, 65535, true},
      {65535, 65536, true},
      {65535, 131070, true},
      {6500, 8000, true},
      {13, 13 + 65521, true},
      {0, 0, false},
      {100, 100, false},
      {100, 50, false},
      {-1, 100, false},
      {-255, 255, false},
      {0, 65536, false},
      {65536, 70000, false},
      {Min, Max, false},
      {Max, Min, false},
      {-70000, -1, false},
      {Min, Min + 65535, false},
  };
  for (TInstructions Set : Sets()) {
    for (const Case& C : Cases) {
      const TWindow W(C.Low, C.High, Set);
      EXPECT_EQ(W.Direct(), C.Direct && Set != TInstructions::Portable)
          << Name(Set) << " " << C.Low << ".." << C.High;
      EXPECT_EQ(FirstMismatch(W, C.Low, C.High), -1) << Name(Set) << " " << C.Low << ".." << C.High;
    }
  }
}

// The reciprocal over every value inside the window for every width up to 1024, and a spread
// of wider windows up to the widest.
TEST(RenderKernels, ReciprocalIsExactAcrossWidths) {
  const AllSamples& A = Samples();
  Bytes Out(65536);
  std::vector<std::int32_t> Widths(1024);
  std::iota(Widths.begin(), Widths.end(), 1);
  for (std::int32_t D = 1025; D < 65535; D += 509) Widths.push_back(D);
  for (std::int32_t D : {32766, 32767, 32768, 32769, 65533, 65534, 65535}) Widths.push_back(D);
  for (TInstructions Set : Sets()) {
    if (Set == TInstructions::Portable) continue;  // the table, checked above
    for (std::int32_t D : Widths) {
      const std::int32_t Low = D % 3;  // the clamp at Low is exercised too
      const TWindow W(Low, Low + D, Set);
      ASSERT_TRUE(W.Direct()) << D;
      const std::int64_t Count = std::min<std::int64_t>(65536, Low + D + 40);
      W.Map16(A.Little.data(), Count, true, Out.data());
      for (std::int64_t S = 0; S < Count; ++S)
        ASSERT_EQ(Out[S], MapSample(S, Low, Low + D))
            << Name(Set) << " width " << D << " sample " << S;
    }
  }
}

// Counts and starting points that leave every possible tail after the vector loops.
TEST(RenderKernels, TailsAfterTheVectorLoops) {
  const AllSamples& A = Samples();
  for (TInstructions Set : Sets()) {
    for (const auto& [Low, High] : {std::pair{0, 4095}, std::pair{-5, 300}, std::pair{9, 40000}}) {
      const TWindow W(Low, High, Set);
      for (std::int64_t First : {0, 1, 7, 4000}) {
        for (std::int64_t Count = 0; Count <= 70; ++Count) {
          Bytes Out(Count + 1, 0xAA);
          W.Map16(A.Big.data() + 2 * First, Count, false, Out.data());
          for (std::int64_t I = 0; I < Count; ++I)
            ASSERT_EQ(Out[I], MapSample(First + I, Low, High)) << First << "+" << I;
          EXPECT_EQ(Out[Count], 0xAA) << "nothing written past the end";
          W.Map8(A.One.data() + First % 200, Count, Out.data());
          for (std::int64_t I = 0; I < Count; ++I)
            ASSERT_EQ(Out[I], MapSample((First % 200) + I, Low, High));
          EXPECT_EQ(Out[Count], 0xAA);
        }
      }
    }
  }
}

// The extremes anywhere: in the vector part, in the tail, first, last.
TEST(RenderKernels, RangeFindsExtremesAnywhere) {
  for (std::int64_t Count = 1; Count <= 100; ++Count) {
    for (std::int64_t At = 0; At < Count; ++At) {
      const std::int64_t MinAt = (At + 1) % Count;
      Bytes Le(2 * Count), Be(2 * Count), One(Count);
      for (std::int64_t I = 0; I < Count; ++I) {
        const std::uint32_t V = I == At ? 0xFFFE : I == MinAt ? 1 : 0x8000 + (I % 7);
        Le[2 * I] = Be[2 * I + 1] = static_cast<std::uint8_t>(V & 0xFF);
        Le[2 * I + 1] = Be[2 * I] = static_cast<std::uint8_t>(V >> 8);
        One[I] = I == At ? 250 : I == MinAt ? 3 : static_cast<std::uint8_t>(100 + I % 7);
      }
      const bool Single = Count == 1;
      std::uint32_t Max = 0, Min = 0;
      DICOMPixels::Range16(Le.data(), Count, true, Max, Min);
      EXPECT_EQ(Max, 0xFFFEu) << Count << " " << At;
      EXPECT_EQ(Min, Single ? 0xFFFEu : 1u) << Count << " " << At;
      DICOMPixels::Range16(Be.data(), Count, false, Max, Min);
      EXPECT_EQ(Max, 0xFFFEu) << Count << " " << At;
      EXPECT_EQ(Min, Single ? 0xFFFEu : 1u) << Count << " " << At;
      DICOMPixels::Range8(One.data(), Count, Max, Min);
      EXPECT_EQ(Max, 250u) << Count << " " << At;
      EXPECT_EQ(Min, Single ? 250u : 3u) << Count << " " << At;
    }
  }
}

// The fill on an aligned and an unaligned start, with every tail after the vector loop.
TEST(RenderKernels, TheBitmapFillWritesThreeEqualBytesAndNothingMore) {
  Bytes Grey(100);
  for (std::size_t I = 0; I < Grey.size(); ++I) Grey[I] = static_cast<std::uint8_t>(I * 37 + 1);
  for (std::size_t Offset : {0, 1}) {
    for (std::int64_t Count = 0; Count <= 100; ++Count) {
      Bytes Out(3 * Count + 20, 0xAA);
      DICOMPixels::Triple(Grey.data(), Count, Out.data() + Offset);
      for (std::size_t K = 0; K < Out.size(); ++K) {
        const bool Written = K >= Offset && K < Offset + 3 * Count;
        ASSERT_EQ(Out[K], Written ? Grey[(K - Offset) / 3] : 0xAA) << Count << " " << K;
      }
    }
  }
}

// The copy through the cache and around it, on an aligned and an unaligned destination, with
// every tail after the 64-byte blocks.
TEST(RenderKernels, EveryCopyWritesItsBytesAndNothingMore) {
  Bytes From(300);
  for (std::size_t I = 0; I < From.size(); ++I) From[I] = static_cast<std::uint8_t>(I * 29 + 3);
  for (bool AroundCache : {false, true}) {
    for (std::size_t Offset : {0, 1, 16}) {
      for (std::int64_t Count = 0; Count <= 200; ++Count) {
        alignas(16) std::uint8_t Out[240];
        std::fill(std::begin(Out), std::end(Out), std::uint8_t{0xAA});
        DICOMPixels::Copy(From.data() + Offset, Count, Out + Offset, AroundCache);
        DICOMPixels::FinishAroundCache();
        for (std::size_t K = 0; K < sizeof Out; ++K) {
          const bool Written = K >= Offset && K < Offset + Count;
          ASSERT_EQ(Out[K], Written ? From[K] : 0xAA) << AroundCache << " " << Count << " " << K;
        }
      }
    }
  }
}

// The window and the fill in one pass, where the set has it: display bytes and picture as the
// two steps give them, for narrow and wide windows, both byte orders, through the cache and
// around it, on an aligned and an unaligned picture, with every tail.
TEST(RenderKernels, WindowAndFillInOnePassMatchTheTwoSteps) {
  const AllSamples& A = Samples();
  for (TInstructions Set : Sets()) {
    for (const auto& [Low, High] : {std::pair{0, 4095}, std::pair{3, 250}, std::pair{9, 40000}}) {
      const TWindow W(Low, High, Set);
      for (bool Little : {true, false}) {
        for (bool AroundCache : {false, true}) {
          for (std::size_t Offset : {0, 1}) {
            for (std::int64_t Count : {0, 1, 31, 32, 33, 95, 1000}) {
              const std::int64_t First = 3000;
              Bytes Out(Count + 1, 0xAA), Picture(3 * Count + 20, 0xAA);
              const bool Done =
                  W.Map16Triple((Little ? A.Little : A.Big).data() + 2 * First, Count, Little,
                                Out.data(), Picture.data() + Offset, AroundCache);
              if (!Done) {
                EXPECT_LT(Set, TInstructions::AVX2) << "the widest set has the one pass";
                EXPECT_EQ(Out, Bytes(Count + 1, 0xAA)) << "nothing written";
                continue;
              }
              for (std::int64_t I = 0; I < Count; ++I)
                ASSERT_EQ(Out[I], MapSample(First + I, Low, High)) << Name(Set) << " " << I;
              ASSERT_EQ(Out[Count], 0xAA);
              for (std::size_t K = 0; K < Picture.size(); ++K) {
                const bool Written = K >= Offset && K < Offset + 3 * Count;
                ASSERT_EQ(Picture[K], Written ? Out[(K - Offset) / 3] : 0xAA)
                    << Name(Set) << " " << Count << " " << K;
              }
            }
          }
        }
      }
    }
  }
}

namespace {

// A 16-bit little-endian picture over its own bytes.
struct Picture {
  Picture(std::int32_t Columns, std::int32_t Rows, Bytes Bytes) : Data(std::move(Bytes)) {
    D.BitsAllocated = 16;
    D.Columns = Columns;
    D.Rows = Rows;
    D.PixelData = Data;
    D.TransferSyntax = ExplicitVRLittleEndian;
  }
  Bytes Data;
  TDICOMDecoder D;
};

Bytes Ramp16(int Count) {
  Bytes B;
  for (int S = 0; S < Count; ++S) {
    B.push_back(static_cast<std::uint8_t>((S * 97) & 0xFF));
    B.push_back(static_cast<std::uint8_t>((S * 97) >> 8));
  }
  return B;
}

}  // namespace

// A second rendering of the same size reuses the display buffer and the caller's bitmap; it
// must give what a first rendering gives, black where a sample went missing included.
TEST(RenderKernels, RedrawingInPlaceGivesWhatAFreshDrawGives) {
  Picture P(37, 5, Ramp16(37 * 5));
  TBitmap Graphic;
  P.D.DrawToGraphic(Graphic, 0, 0);
  const std::uint8_t* Kept = Graphic.ScanLine(0);

  P.Data.resize(2 * (37 * 5 - 40) + 1);  // the last 40 samples gone, and half of one more
  P.D.PixelData = P.Data;
  P.D.DrawToGraphic(Graphic, 100, 9000);
  EXPECT_EQ(Graphic.ScanLine(0), Kept) << "the bitmap was rewritten in place";

  Picture Fresh(37, 5, P.Data);
  TBitmap Expected;
  Fresh.D.DrawToGraphic(Expected, 100, 9000);
  EXPECT_EQ(P.D.DisplayPixels, Fresh.D.DisplayPixels);
  EXPECT_EQ(Graphic.Bits(), Expected.Bits());
  for (int I = 37 * 5 - 40; I < 37 * 5; ++I) EXPECT_EQ(P.D.DisplayPixels[I], 0) << I;
}

// A full picture redrawn in place in either byte order gives what a fresh drawing gives.
TEST(RenderKernels, AFullPictureRedrawnInPlaceMatchesAFreshOne) {
  for (std::string_view Syntax : {ExplicitVRLittleEndian, ExplicitVRBigEndian}) {
    Picture P(61, 9, Ramp16(61 * 9));
    P.D.TransferSyntax = Syntax;
    TBitmap Graphic;
    P.D.DrawToGraphic(Graphic, 0, 0);
    P.D.DrawToGraphic(Graphic, 7, 20000);
    Picture Fresh(61, 9, P.Data);
    Fresh.D.TransferSyntax = Syntax;
    TBitmap Expected;
    Fresh.D.DrawToGraphic(Expected, 7, 20000);
    EXPECT_EQ(P.D.DisplayPixels, Fresh.D.DisplayPixels) << Syntax;
    EXPECT_EQ(Graphic.Bits(), Expected.Bits()) << Syntax;
  }
}

TEST(RenderKernels, ABitmapOfAnotherSizeIsReplaced) {
  Picture P(4, 3, Ramp16(12));
  TBitmap Graphic(3, 4);
  P.D.DrawToGraphic(Graphic, 0, 0);
  EXPECT_EQ(Graphic.Width(), 4);
  EXPECT_EQ(Graphic.Height(), 3);
  ASSERT_EQ(Graphic.Bits().size(), 36u);
  for (int K = 0; K < 36; ++K) EXPECT_EQ(Graphic.Bits()[K], P.D.DisplayPixels[K / 3]) << K;
}

// A picture large enough to be written around the cache, redrawn in place, with a tail of
// pixels after the last whole chunk.
TEST(RenderKernels, ALargePictureRedrawnInPlaceMatchesAFreshOne) {
  constexpr std::int32_t Columns = 2047, Rows = 1367;
  Picture P(Columns, Rows, Ramp16(Columns * Rows));
  TBitmap Graphic;
  P.D.DrawToGraphic(Graphic, 0, 0);
  P.D.DrawToGraphic(Graphic, 50, 40000);
  Picture Fresh(Columns, Rows, P.Data);
  TBitmap Expected;
  Fresh.D.DrawToGraphic(Expected, 50, 40000);
  EXPECT_TRUE(Graphic.Bits() == Expected.Bits());
  EXPECT_TRUE(P.D.DisplayPixels == Fresh.D.DisplayPixels);
  for (std::int64_t K : {std::int64_t{0}, std::int64_t{3} * Columns * Rows - 1})
    EXPECT_EQ(Graphic.Bits()[K], P.D.DisplayPixels[K / 3]);
}
