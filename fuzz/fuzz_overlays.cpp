// Reads arbitrary bytes as a file and asks it for the overlays, the calibration and the values
// measurements read of its first frames. The sound outcomes are the core's own errors or
// overlays that lie on the picture with one byte per pixel; reading them must leave the picture,
// its display bytes and its range as they were. Anything else (a crash, a sanitizer report,
// another exception, a broken invariant) aborts.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "decoder/DICOMDecoder.h"
#include "fuzz/MemoryFile.h"

namespace {

void Check(bool Condition, const char* What) { FuzzCheck(Condition, "fuzz_overlays", What); }

// Pictures larger than this are not read: they only cost time, through the same loops.
constexpr std::int64_t MaxPixels = std::int64_t{1} << 22;

void CheckOverlays(TDICOMDecoder& D) {
  const std::vector<TOverlay> List = D.Overlays();
  std::uint16_t Previous = 0;
  for (const TOverlay& O : List) {
    Check(O.Group >= FirstOverlayGroup && O.Group <= LastOverlayGroup && O.Group % 2 == 0,
          "overlay group");
    Check(O.Group > Previous || Previous == 0, "groups in order, each once");
    Previous = O.Group;
    Check(O.Rows > 0 && O.Columns > 0, "overlay size");
    Check(O.Left >= 0 && O.Top >= 0 && O.Width >= 0 && O.Height >= 0, "overlay place");
    Check(std::int64_t{O.Left} + O.Width <= std::max(D.Columns, 0) &&
              std::int64_t{O.Top} + O.Height <= std::max(D.Rows, 0),
          "overlay on the picture");
    Check(O.Width <= O.Columns && O.Height <= O.Rows, "overlay no larger than it says");
    Check(static_cast<std::int64_t>(O.Bits.size()) == std::int64_t{O.Width} * O.Height,
          "one byte per overlay pixel");
    Check(std::all_of(O.Bits.begin(), O.Bits.end(), [](std::uint8_t B) { return B <= 1; }),
          "overlay bits are 0 or 1");
    Check(O.BitPosition >= 0 && O.BitPosition < O.BitsAllocated, "bit position");
  }
}

void Run(TDICOMDecoder& D, const std::string& Path) {
  D.ShowMessage = [](const std::string&) {};
  D.Open(Path);
  if (D.Decode() == dkNotDICOM || !D.DataSetRead()) return;
  if (std::int64_t{std::max(D.Columns, 0)} * std::max(D.Rows, 0) > MaxPixels) return;
  const std::int32_t Frames = std::min(std::max(D.FrameCount(), 1), 3);
  std::vector<std::int32_t> Values(static_cast<std::size_t>(std::max(D.Columns, 0)) + 1);
  for (std::int32_t F = 0; F < Frames; ++F) {
    const TCalibration C = D.FrameCalibration(F);
    Check(std::isfinite(C.RowSpacing) && C.RowSpacing > 0 && std::isfinite(C.ColumnSpacing) &&
              C.ColumnSpacing > 0,
          "spacing");
    Check(C.Calibrated() == C.Problem.empty(), "a problem exactly when uncalibrated");
    D.Frame = F;
    if (D.FrameCount() > 0) {
      TBitmap Picture;
      D.DrawToGraphic(Picture, 0, 0);
      const std::vector<std::uint8_t> Display = D.DisplayPixels;
      const std::int32_t Max = D.MaxPixel, Min = D.MinPixel;
      CheckOverlays(D);
      Check(D.DisplayPixels == Display && D.MaxPixel == Max && D.MinPixel == Min,
            "overlays leave the picture as it was");
      if (D.Rows > 0 && D.Columns > 0) {
        const std::int64_t Got = D.FrameValues(0, D.Rows - 1, D.Columns + 1, Values.data());
        Check(Got >= 0 && Got <= D.Columns, "values within the row");
      }
    } else {
      CheckOverlays(D);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static TMemoryFile Input("fuzz_overlays_input");
  Input.Write(Data, Size);
  TDICOMDecoder D;
  try {
    Run(D, Input.Path());
  } catch (const EReadError&) {
  } catch (const EConvertError&) {
  } catch (const EOverflow&) {
  } catch (const EOutOfMemory&) {
  } catch (const EPixelDataError&) {
  }
  return 0;
}
