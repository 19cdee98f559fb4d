// Sequential DCT JPEG with Huffman coding at 12 bits (SOF1; 8 bits decode too). Our own because
// libjpeg-turbo 2.1 in Debian 12 is built for 8-bit samples only. The inverse DCT is computed in
// double precision from its definition, then rounded and clamped, so it is at least as accurate
// as the integer transforms encoders assume.
#include <algorithm>
#include <cmath>

#include "codecs/JPEGStream.h"

namespace jpeg {

namespace {

constexpr std::array<std::uint8_t, 64> ZigZag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Basis[x][u] = C(u)/2 cos((2x+1)u pi/16).
struct TBasis {
  double M[8][8];
  TBasis() {
    const double Pi = std::acos(-1.0);
    for (int X = 0; X < 8; ++X)
      for (int U = 0; U < 8; ++U)
        M[X][U] = (U == 0 ? std::sqrt(0.5) : 1.0) / 2 * std::cos((2 * X + 1) * U * Pi / 16);
  }
};

// One component's samples, padded to whole MCUs.
struct TPlane {
  std::int32_t Width = 0, Height = 0;  // padded
  std::vector<std::uint16_t> Values;
};

void InverseDCT(const double (&F)[64], int Precision, std::uint16_t* Out, std::ptrdiff_t Stride) {
  static const TBasis B;
  const double Shift = 1 << (Precision - 1), Max = (1 << Precision) - 1;
  auto Clamp = [Max](double S) {
    S = std::floor(S);
    return static_cast<std::uint16_t>(S < 0 ? 0 : S > Max ? Max : S);
  };
  // Most blocks of a smooth picture hold their DC alone: a flat block of DC / 8.
  if (std::all_of(F + 1, F + 64, [](double C) { return C == 0; })) {
    const std::uint16_t Flat = Clamp(Shift + 0.5 + F[0] / 8);
    for (int Y = 0; Y < 8; ++Y) std::fill_n(Out + Y * Stride, 8, Flat);
    return;
  }
  double T[8][8];  // T[v][x]: rows transformed; rows of zeros stay zero
  for (int V = 0; V < 8; ++V) {
    const double* Row = F + V * 8;
    const bool Zero = std::all_of(Row, Row + 8, [](double C) { return C == 0; });
    for (int X = 0; X < 8; ++X) {
      double S = 0;
      if (!Zero)
        for (int U = 0; U < 8; ++U) S += B.M[X][U] * Row[U];
      T[V][X] = S;
    }
  }
  for (int Y = 0; Y < 8; ++Y)
    for (int X = 0; X < 8; ++X) {
      double S = Shift + 0.5;
      for (int V = 0; V < 8; ++V) S += B.M[Y][V] * T[V][X];
      Out[Y * Stride + X] = Clamp(S);
    }
}

}  // namespace

void DecodeExtended12(std::span<const std::uint8_t> Data, const THeader& Header, TFrameId Frame,
                      TSamples& Samples) {
  const std::int32_t W = Header.Width, H = Header.Height;
  const std::size_t Count = Header.Components.size();
  const std::int32_t McusX = (W + 8 * Header.HMax - 1) / (8 * Header.HMax);
  const std::int32_t McusY = (H + 8 * Header.VMax - 1) / (8 * Header.VMax);
  std::vector<TPlane> Planes(Count);
  for (std::size_t C = 0; C < Count; ++C) {
    Planes[C].Width = McusX * Header.Components[C].H * 8;
    Planes[C].Height = McusY * Header.Components[C].V * 8;
    Planes[C].Values.assign(
        static_cast<std::size_t>(Planes[C].Width) * static_cast<std::size_t>(Planes[C].Height), 0);
  }
  std::vector<bool> Done(Count);

  TMarkerWalk Walk(Data, Header, Frame);
  TScan Scan;
  std::size_t Pos = 2;
  while (Walk.NextScan(Pos, Scan)) {
    if (Scan.Ss != 0 || Scan.Se != 63 || Scan.Ah != 0 || Scan.Al != 0)
      Fail(Frame, "the scan is not sequential");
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
    double F[64];
    for (std::int32_t MY = 0; MY < BlocksY; ++MY) {
      for (std::int32_t MX = 0; MX < BlocksX; ++MX) {
        if (Restarts.Next(Bits))
          for (auto& U : Uses) U.Prediction = 0;
        for (auto& U : Uses) {
          TPlane& Plane = Planes[U.Component];
          for (std::int32_t BY = 0; BY < U.V; ++BY)
            for (std::int32_t BX = 0; BX < U.H; ++BX) {
              std::fill(std::begin(F), std::end(F), 0.0);
              const int S = Bits.Decode(*U.DC);
              if (S < 0 || S > 15) Fail(Frame, "the codestream holds a bad Huffman code");
              U.Prediction += Bits.Receive(S);
              // A corrupt stream may drift without bound; no real DC gets near this.
              if (U.Prediction > (1 << 20) || U.Prediction < -(1 << 20))
                Fail(Frame, "the codestream holds a DC value out of range");
              F[0] = static_cast<double>(U.Prediction) * (*U.Q)[0];
              for (int K = 1; K < 64; ++K) {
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
                F[ZigZag[static_cast<std::size_t>(K)]] =
                    static_cast<double>(Bits.Receive(Size)) *
                    (*U.Q)[ZigZag[static_cast<std::size_t>(K)]];
              }
              const std::int64_t X0 = (std::int64_t{MX} * U.H + BX) * 8;
              const std::int64_t Y0 = (std::int64_t{MY} * U.V + BY) * 8;
              InverseDCT(F, Header.Precision, Plane.Values.data() + Y0 * Plane.Width + X0,
                         Plane.Width);
            }
        }
      }
      if (Bits.Overrun()) Fail(Frame, "the codestream is cut short");
    }
    Pos = Bits.Position();
  }
  for (bool D : Done)
    if (!D) Fail(Frame, "the codestream ends before all its components are decoded");

  // Subsampled components are widened by repetition.
  std::uint16_t* Out = Samples.Values.data();
  for (std::int32_t Y = 0; Y < H; ++Y)
    for (std::int32_t X = 0; X < W; ++X)
      for (std::size_t C = 0; C < Count; ++C) {
        const TComponent& Comp = Header.Components[C];
        const std::int64_t SX = std::int64_t{X} * Comp.H / Header.HMax;
        const std::int64_t SY = std::int64_t{Y} * Comp.V / Header.VMax;
        *Out++ = Planes[C].Values[static_cast<std::size_t>(SY * Planes[C].Width + SX)];
      }
}

}  // namespace jpeg
