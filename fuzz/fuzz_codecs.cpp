// The simple codecs on arbitrary bytes: the RLE decoder (the first bytes choose the picture's
// size, bits and samples) and the inflater with a small limit. Sound outcomes: a frame of exactly
// the layout's size, or EPixelDataError (EOutOfMemory over the limits); anything else aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "codecs/Deflate.h"
#include "codecs/RLE.h"

namespace {

void Check(bool Condition, const char* What) {
  if (Condition) return;
  std::fprintf(stderr, "fuzz_codecs: broken invariant: %s\n", What);
  std::abort();
}

// The inflater's limit here: the ratio a deflate stream can reach times max_len stays below it,
// so a refusal shows the limit works and an output shows the growth stays within it.
constexpr std::int64_t InflateLimit = std::int64_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 6) return 0;
  const std::span<const std::uint8_t> Rest(Data + 6, Size - 6);
  try {
    if (Data[0] & 1) {
      const std::vector<std::uint8_t> Out = InflateRaw(Rest, InflateLimit);
      Check(static_cast<std::int64_t>(Out.size()) <= InflateLimit, "inflated within the limit");
      return 0;
    }
    TPixelLayout L;
    L.Rows = 1 + Data[1] % 128;
    L.Columns = 1 + Data[2] % 128;
    // 8, 8, 16, 24 (refused), 32, 1 (packed bits), 1, 12 (refused).
    static constexpr std::int32_t Bits[8] = {8, 8, 16, 24, 32, 1, 1, 12};
    L.BitsAllocated = L.BitsStored = Bits[Data[3] % 8];
    L.SamplesPerPixel = 1 + (Data[4] % 4);
    L.Frames = 1 + Data[5] % 3;
    L.Measure();
    TDecoderLimits Limits;
    Limits.MaxPixels = 1 << 14;
    Limits.MaxBytes = 1 << 20;
    TDecodedFrame Out;
    TRLECodec().Decode({Rest, Data[5] % 3, L, Limits}, Out);
    Check(static_cast<std::int64_t>(Out.Bytes.size()) == L.BytesPerFrame, "frame size");
    Check(L.SamplesPerPixel == 1 ? Out.PlanarConfiguration == 0 : Out.PlanarConfiguration == 1,
          "colour is planar");
  } catch (const EPixelDataError& E) {
    Check(E.Message().starts_with("Cannot decode frame ") ||
              E.Message().starts_with("Deflated data "),
          "error message");
  } catch (const EOutOfMemory&) {
  }
  return 0;
}
