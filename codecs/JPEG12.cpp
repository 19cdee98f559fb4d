// Sequential DCT JPEG with Huffman coding at 12 bits (SOF1; 8 bits decode too). Our own because
// libjpeg-turbo 2.1 in Debian 12 is built for 8-bit samples only. The inverse DCT is the fast
// integer one of JPEGIDCT.h, held within 1 of the exact transform.
#include <algorithm>

#include "codecs/JPEGIDCT.h"
#include "codecs/JPEGStream.h"

namespace jpeg {

namespace {

constexpr std::array<std::uint8_t, 64> ZigZag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// One component's samples, padded to whole MCUs.
struct TPlane {
  std::int32_t Width = 0, Height = 0;  // padded
  std::vector<std::uint16_t> Values;
};

std::int32_t Dequantised(std::int64_t Coefficient, std::uint16_t Q) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(Coefficient * Q, -MaxCoefficient, MaxCoefficient));
}

// Decodes the frame into planes, or, with Row and one component, into a stripe of one row of
// blocks at a time handed on row by row (no picture-sized buffer of its own).
void Decode12(std::span<const std::uint8_t> Data, const THeader& Header, TFrameId Frame,
              TSamples& Samples,
              const std::function<void(std::int32_t, const std::uint16_t*)>* Row) {
  const std::int32_t W = Header.Width, H = Header.Height;
  const std::size_t Count = Header.Components.size();
  const std::int32_t McusX = (W + 8 * Header.HMax - 1) / (8 * Header.HMax);
  const std::int32_t McusY = (H + 8 * Header.VMax - 1) / (8 * Header.VMax);
  // One component handed on by rows needs one row of blocks at a time: its plane is that
  // stripe, whose blocks land at row 0 whatever their row in the picture.
  const bool Stripe = Row != nullptr && Count == 1;
  std::vector<TPlane> Planes(Count);
  for (std::size_t C = 0; C < Count; ++C) {
    Planes[C].Width = McusX * Header.Components[C].H * 8;
    Planes[C].Height = Stripe ? 8 : McusY * Header.Components[C].V * 8;
    Planes[C].Values.assign(
        static_cast<std::size_t>(Planes[C].Width) * static_cast<std::size_t>(Planes[C].Height), 0);
  }
  std::int32_t RowsOut = 0;  // rows handed on so far
  const auto HandOn = [&](std::int32_t Until) {
    for (; RowsOut < std::min(Until, H); ++RowsOut)
      (*Row)(RowsOut, Planes[0].Values.data() + std::int64_t{RowsOut % 8} * Planes[0].Width);
  };
  std::vector<bool> Done(Count);

  TMarkerWalk Walk(Data, Header, Frame);
  TScan Scan;
  std::size_t Pos = 2;
  bool EndedEarly = false;
  while (!EndedEarly && Walk.NextScan(Pos, Scan)) {
    // In a sequential frame the spectral selection and approximation fields carry nothing (old
    // encoders wrote Se = 0): every scan codes whole blocks, as libjpeg reads them too.
    struct TUse {
      std::size_t Component;
      const THuffman* DC;
      const THuffman* AC;
      const std::array<std::uint16_t, 64>* Q;
      std::int32_t H, V;
      std::int64_t Prediction;
    };
    std::vector<TUse> Uses;
    for (const auto& E : Scan.Entries) {
      const auto C = static_cast<std::size_t>(E.Component);
      const TComponent& Comp = Header.Components[C];
      if (Done[C]) Fail(Frame, "a component is coded in two scans");
      Done[C] = true;
      if (!Walk.DC[E.Td].Defined || !Walk.AC[E.Ta].Defined || !Walk.QuantDefined[Comp.Tq])
        Fail(Frame, "a scan uses a table that is not defined");
      Uses.push_back({C, &Walk.DC[E.Td], &Walk.AC[E.Ta], &Walk.Quant[Comp.Tq], Comp.H, Comp.V, 0});
    }
    // One component alone is coded block by block over its own size; several are interleaved
    // in MCUs of H x V blocks each.
    const bool Single = Uses.size() == 1;
    std::int32_t BlocksX = McusX, BlocksY = McusY;
    if (Single) {
      const TComponent& Comp = Header.Components[Uses[0].Component];
      const std::int32_t CW = (W * Comp.H + Header.HMax - 1) / Header.HMax;
      const std::int32_t CH = (H * Comp.V + Header.VMax - 1) / Header.VMax;
      BlocksX = (CW + 7) / 8;
      BlocksY = (CH + 7) / 8;
      Uses[0].H = Uses[0].V = 1;
    }
    TRestarts Restarts(Walk.RestartInterval, Frame);
    TBitReader Bits(Data, Pos);
    alignas(32) std::int32_t F[64];
    for (std::int32_t MY = 0; MY < BlocksY && !EndedEarly; ++MY) {
      for (std::int32_t MX = 0; MX < BlocksX; ++MX) {
        if (Bits.Overrun()) break;  // the data ended inside this row: found below
        if (Restarts.Next(Bits))
          for (auto& U : Uses) U.Prediction = 0;
        for (auto& U : Uses) {
          TPlane& Plane = Planes[U.Component];
          const auto& Q = *U.Q;
          for (std::int32_t BY = 0; BY < U.V; ++BY)
            for (std::int32_t BX = 0; BX < U.H; ++BX) {
              std::fill(std::begin(F), std::end(F), 0);
              const int S = Bits.Decode(*U.DC);
              if (S < 0 || S > 15) Fail(Frame, "the codestream holds a bad Huffman code");
              U.Prediction += Bits.Receive(S);
              // A corrupt stream may drift without bound; no real DC gets near this.
              if (U.Prediction > (1 << 20) || U.Prediction < -(1 << 20))
                Fail(Frame, "the codestream holds a DC value out of range");
              F[0] = Dequantised(U.Prediction, Q[0]);
              for (int K = 1; K < 64; ++K) {
                // Most coefficients are a short code and a small value: one lookup.
                if (const int Fast = U.AC->FastAC[Bits.Peek9()]) {
                  Bits.Skip(Fast & 15);
                  K += (Fast >> 4) & 15;
                  if (K > 63) Fail(Frame, "a block holds more than 64 coefficients");
                  const std::size_t Z = ZigZag[static_cast<std::size_t>(K)];
                  F[Z] = Dequantised(Fast >> 8, Q[Z]);
                  continue;
                }
                const int RS = Bits.Decode(*U.AC);
                if (RS < 0) Fail(Frame, "the codestream holds a bad Huffman code");
                const int R = RS >> 4, Size = RS & 15;
                if (Size == 0) {
                  if (R != 15) break;
                  K += 15;
                  continue;
                }
                K += R;
                if (K > 63) Fail(Frame, "a block holds more than 64 coefficients");
                const std::size_t Z = ZigZag[static_cast<std::size_t>(K)];
                F[Z] = Dequantised(Bits.Receive(Size), Q[Z]);
              }
              const std::int64_t X0 = (std::int64_t{MX} * U.H + BX) * 8;
              const std::int64_t Y0 = Stripe ? 0 : (std::int64_t{MY} * U.V + BY) * 8;
              InverseDCTFast(F, Header.Precision, Plane.Values.data() + Y0 * Plane.Width + X0,
                             Plane.Width);
            }
        }
      }
      if (Bits.Overrun()) {
        // The data end inside this row of MCUs: the rows before it are drawn, this one and the
        // rest stay black, and the user is told.
        EndedEarly = true;
        for (const auto& U : Uses) {
          TPlane& Plane = Planes[U.Component];
          const std::size_t From = Stripe ? 0
                                          : static_cast<std::size_t>(MY) *
                                                static_cast<std::size_t>(U.V) * 8 *
                                                static_cast<std::size_t>(Plane.Width);
          std::fill(Plane.Values.begin() +
                        static_cast<std::ptrdiff_t>(std::min(From, Plane.Values.size())),
                    Plane.Values.end(), std::uint16_t{0});
        }
      }
      if (Stripe) HandOn(EndedEarly ? H : (MY + 1) * 8);
    }
    Pos = Bits.Position();
  }
  if (EndedEarly) {
    Samples.Notice = "Frame " + std::to_string(Frame.Index + 1) + " of " +
                     std::to_string(std::max(Frame.Frames, 1)) +
                     ": the JPEG data end early; only the part they hold is drawn";
  } else {
    for (bool D : Done)
      if (!D) Fail(Frame, "the codestream ends before all its components are decoded");
  }

  if (Stripe) {
    HandOn(H);  // a scan that ended before its last row leaves its stripe of zeros
    return;
  }
  // Subsampled components are widened by repetition.
  std::uint16_t* Out = Samples.Values.data();
  if (Count == 1) {
    for (std::int32_t Y = 0; Y < H; ++Y)
      Out = std::copy_n(Planes[0].Values.data() + std::int64_t{Y} * Planes[0].Width, W, Out);
    return;
  }
  std::vector<std::vector<std::int32_t>> Columns(Count);
  for (std::size_t C = 0; C < Count; ++C) {
    Columns[C].resize(static_cast<std::size_t>(W));
    for (std::int32_t X = 0; X < W; ++X)
      Columns[C][static_cast<std::size_t>(X)] = X * Header.Components[C].H / Header.HMax;
  }
  for (std::int32_t Y = 0; Y < H; ++Y) {
    const std::uint16_t* Rows[4];
    for (std::size_t C = 0; C < Count; ++C) {
      const std::int64_t SY = std::int64_t{Y} * Header.Components[C].V / Header.VMax;
      Rows[C] = Planes[C].Values.data() + SY * Planes[C].Width;
    }
    for (std::int32_t X = 0; X < W; ++X)
      for (std::size_t C = 0; C < Count; ++C)
        *Out++ = Rows[C][Columns[C][static_cast<std::size_t>(X)]];
  }
}

}  // namespace

void DecodeExtended12(std::span<const std::uint8_t> Data, const THeader& Header, TFrameId Frame,
                      TSamples& Samples) {
  Decode12(Data, Header, Frame, Samples, nullptr);
}

void DecodeExtended12Rows(std::span<const std::uint8_t> Data, const THeader& Header, TFrameId Frame,
                          TSamples& Samples,
                          const std::function<void(std::int32_t, const std::uint16_t*)>& Row) {
  Decode12(Data, Header, Frame, Samples, &Row);
}
}  // namespace jpeg
