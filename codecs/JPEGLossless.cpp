// JPEG lossless (process 14, SOF3) with Huffman coding. Our own because libjpeg-turbo 2.1, the
// only JPEG library in Debian 12, decodes neither lossless nor more than 8 bits, and DICOM's
// lossless files are mostly 12 to 16 bits.
#include "codecs/JPEGStream.h"

namespace jpeg {

void DecodeLossless(std::span<const std::uint8_t> Data, const THeader& Header, TFrameId Frame,
                    TSamples& Samples) {
  const std::int32_t W = Header.Width, H = Header.Height;
  const auto Count = static_cast<std::int32_t>(Header.Components.size());
  const int P = Header.Precision;
  std::uint16_t* const Out = Samples.Values.data();
  const std::ptrdiff_t Stride = std::ptrdiff_t{W} * Count;  // one row, all components
  std::vector<bool> Done(Header.Components.size());

  TMarkerWalk Walk(Data, Header, Frame);
  TScan Scan;
  std::size_t Pos = 2;
  while (Walk.NextScan(Pos, Scan)) {
    const int Predictor = Scan.Ss, Pt = Scan.Al;
    if (Predictor < 1 || Predictor > 7) Fail(Frame, "the lossless scan has no predictor 1 to 7");
    if (Pt >= P) Fail(Frame, "the point transform is not below the precision");
    const THuffman* Tables[4] = {};
    std::int32_t Offsets[4] = {};
    const auto N = static_cast<std::int32_t>(Scan.Entries.size());
    for (std::int32_t I = 0; I < N; ++I) {
      const auto& E = Scan.Entries[static_cast<std::size_t>(I)];
      if (Done[static_cast<std::size_t>(E.Component)])
        Fail(Frame, "a component is coded in two scans");
      Done[static_cast<std::size_t>(E.Component)] = true;
      Tables[I] = &Walk.DC[E.Td];
      if (!Tables[I]->Defined) Fail(Frame, "a scan uses a Huffman table that is not defined");
      Offsets[I] = E.Component;
    }
    const auto Initial = static_cast<std::int32_t>(1u << (P - Pt - 1));
    const std::uint32_t Mask = (1u << (P - Pt)) - 1;
    const std::uint32_t Interval = Walk.RestartInterval;
    TRestarts Restarts(Interval, Frame);
    std::int32_t IntervalRow = 0;  // the row where the current restart interval began
    bool First = true;
    TBitReader Bits(Data, Pos);
    if (Interval == 0 && N == 1 && Predictor == 1) {
      // DICOM's usual lossless syntax (first-order prediction), one component per scan and no
      // restart interval: the same predictions as below (the first sample from Initial, the first
      // of each later row from the one above, every other from its left neighbour), that
      // neighbour kept at hand instead of read back.
      const THuffman& Table = *Tables[0];
      for (std::int32_t Y = 0; Y < H; ++Y) {
        std::uint16_t* S = Out + Y * Stride + Offsets[0];
        std::int32_t Previous = Y == 0 ? Initial : S[-Stride];
        for (std::int32_t X = 0; X < W; ++X, S += Count) {
          const int Size = Bits.Decode(Table);
          if (Size < 0 || Size > 16) Fail(Frame, "the codestream holds a bad Huffman code");
          const std::int32_t Diff = Size == 16 ? 32768 : Bits.Receive(Size);
          Previous = static_cast<std::int32_t>(static_cast<std::uint32_t>(Previous + Diff) & Mask);
          *S = static_cast<std::uint16_t>(Previous);
        }
        if (Bits.Overrun()) Fail(Frame, "the codestream is cut short");
      }
    } else {
      for (std::int32_t Y = 0; Y < H; ++Y) {
        std::uint16_t* Row = Out + Y * Stride;
        for (std::int32_t X = 0; X < W; ++X) {
          if (Restarts.Next(Bits)) {
            First = true;
            IntervalRow = Y;
          }
          std::uint16_t* Sample = Row + std::ptrdiff_t{X} * Count;
          for (std::int32_t I = 0; I < N; ++I) {
            const int Size = Bits.Decode(*Tables[I]);
            if (Size < 0 || Size > 16) Fail(Frame, "the codestream holds a bad Huffman code");
            const std::int32_t Diff = Size == 16 ? 32768 : Bits.Receive(Size);
            std::uint16_t* S = Sample + Offsets[I];
            std::int32_t Prediction;
            // The first sample of a scan or restart interval has nothing to predict from; the
            // rest of its row looks left, the first sample of each later row looks up.
            if (First) {
              Prediction = Initial;
            } else if (Y == IntervalRow) {
              Prediction = S[-Count];
            } else if (X == 0) {
              Prediction = S[-Stride];
            } else {
              const std::int32_t Ra = S[-Count], Rb = S[-Stride], Rc = S[-Stride - Count];
              switch (Predictor) {
                case 1:
                  Prediction = Ra;
                  break;
                case 2:
                  Prediction = Rb;
                  break;
                case 3:
                  Prediction = Rc;
                  break;
                case 4:
                  Prediction = Ra + Rb - Rc;
                  break;
                case 5:
                  Prediction = Ra + ((Rb - Rc) >> 1);
                  break;
                case 6:
                  Prediction = Rb + ((Ra - Rc) >> 1);
                  break;
                default:
                  Prediction = (Ra + Rb) >> 1;
                  break;
              }
            }
            *S = static_cast<std::uint16_t>(static_cast<std::uint32_t>(Prediction + Diff) & Mask);
          }
          First = false;
        }
        if (Bits.Overrun()) Fail(Frame, "the codestream is cut short");
      }
    }
    Pos = Bits.Position();
    // The point transform dropped the low bits; the samples keep their place.
    if (Pt > 0)
      for (std::int32_t I = 0; I < N; ++I)
        for (std::int64_t K = Offsets[I]; K < std::int64_t{H} * Stride; K += Count)
          Out[K] = static_cast<std::uint16_t>(Out[K] << Pt);
  }
  for (bool D : Done)
    if (!D) Fail(Frame, "the codestream ends before all its components are decoded");
}

}  // namespace jpeg
