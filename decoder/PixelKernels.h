// The rendering's hot loops over contiguous bytes: the sample range, the window mapping and
// the grey bitmap fill. Every display byte equals the one-division definition (MapSample).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace DICOMPixels {

// The display byte of sample S in the window Low..High: one division, in 64 bits so that no
// window can overflow. A flat window maps the one sample on it to 0.
inline std::uint8_t MapSample(std::int64_t S, std::int64_t Low, std::int64_t High) {
  if (S > High) return 255;
  if (S < Low || High == Low) return 0;
  return static_cast<std::uint8_t>((S - Low) * 255 / (High - Low));
}

// The instruction sets the window's loops are written for, narrowest first. Each uses the widest
// of its own forms that the set allows; Portable is plain C++ for any processor. The wider forms
// are compiled per function and chosen when the program runs, so that no build flag decides.
// The range, the fill and the copy are plain loops that the compiler vectorises, built for AVX2
// and for any processor where the compiler and the loader allow (see PixelKernels.cpp): a new
// pixel format needs one such loop, nothing per instruction set.
enum class TInstructions : std::uint8_t { Portable, SSE2, SSSE3, AVX2 };
// The widest set this processor runs; any set asked for is narrowed to it.
TInstructions BestInstructions();

// Largest and smallest of Count samples at P: one byte each, or two bytes in the given order.
void Range8(const std::uint8_t* P, std::int64_t Count, std::uint32_t& Max, std::uint32_t& Min);
void Range16(const std::uint8_t* P, std::int64_t Count, bool Little, std::uint32_t& Max,
             std::uint32_t& Min);

// A window made ready once per rendering, then applied to any number of samples.
//
// Windows whose Low is a sample value (0..65535) and whose width High - Low is 1..65535 (the
// automatic window always is) are mapped many samples at a time without a division: with
// x = min(s - Low, D) clamped at 0, and D = High - Low, the byte is q = floor(255x / D).
// A 16-bit reciprocal M gives q0 = floor(u * M / 2^16), which is q or q - 1:
//   D >= 256: u = x,    M = floor(255 * 2^16 / D);
//   D <= 255: u = 255x, M = min(floor(2^16 / D), 2^16 - 1);
// in both cases u * M / 2^16 lies within (255x/D - 1, 255x/D] because u < 2^16. The remainder
// r = 255x - q0 * D (0 <= r < 2D) then says whether q = q0 + 1 (r >= D). Below, above and on
// the window the clamping gives 0, 255 and 255 as the definition does. Any other window
// (inverted, flat, negative Low, wider than the sample range), and every window with the
// Portable set, goes through a table of all sample values, filled by the same rule with a
// running quotient instead of a division per entry.
class TWindow {
 public:
  // Windows mapped through the table allocate it here, before any output is written.
  TWindow(std::int32_t Low, std::int32_t High, TInstructions Set = BestInstructions());
  // Maps Count one-byte samples, or two-byte samples in the given order, to Out.
  void Map8(const std::uint8_t* P, std::int64_t Count, std::uint8_t* Out) const;
  void Map16(const std::uint8_t* P, std::int64_t Count, bool Little, std::uint8_t* Out) const;
  // Map16 and Triple in one pass: each display byte written to Out and three times to Picture
  // straight from the register it is made in. Only where the set and the window allow it
  // (AVX2, the reciprocal); false, with nothing written, elsewhere. Kept because it pays: the
  // compiler's form of the plain fill takes twice as long as these shuffles.
  bool Map16Triple(const std::uint8_t* P, std::int64_t Count, bool Little, std::uint8_t* Out,
                   std::uint8_t* Picture, bool AroundCache) const;
  // True when this window is mapped by the reciprocal, false when through the table.
  bool Direct() const { return FDirect; }

 private:
  std::int64_t FLow, FHigh;
  TInstructions FSet;
  bool FDirect = false;
  std::uint16_t FLow16 = 0, FWidth16 = 0, FMultiplier = 0, FScale = 1;
  std::unique_ptr<std::array<std::uint8_t, 65536>> FTable;  // windows not mapped directly
};

// Outputs from this many bytes on are far larger than the cache: written around it, with stores
// that do not first fetch what they overwrite, since nothing reads them back soon.
inline constexpr std::int64_t LargeOutput = std::int64_t{8} << 20;

// Copies Count bytes from From to To (not overlapping); around the cache when asked, where the
// processor has such stores and To is 16-byte aligned, otherwise as memcpy.
void Copy(const std::uint8_t* From, std::int64_t Count, std::uint8_t* To, bool AroundCache);
// Makes the stores around the cache of earlier calls visible before anything that follows.
void FinishAroundCache();

// Table[S] = MapSample(S, Low, High) for S in 0 .. N - 1, run by run without a division per
// entry. A table of values from an offset O is FillTable(Table, N, Low - O, High - O).
void FillTable(std::uint8_t* Table, std::int64_t N, std::int64_t Low, std::int64_t High);

// Writes every grey byte three times in a row: Out receives 3 * Count bytes.
void Triple(const std::uint8_t* Grey, std::int64_t Count, std::uint8_t* Out);

}  // namespace DICOMPixels
