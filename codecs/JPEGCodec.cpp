#include "codecs/JPEGCodec.h"

#include <algorithm>
#include <cmath>

#include "codecs/JPEGStream.h"

namespace {

using jpeg::Fail;
using jpeg::TFrameId;

// Whether three DCT components hold YCbCr. libjpeg guesses YCbCr unless told otherwise; we
// decide from the markers first, then the data set: an Adobe marker's transform decides; a JFIF
// marker or component ids 1, 2, 3 mean YCbCr (encoders write them so even for files that say
// RGB); else a YBR photometric means YCbCr and RGB means the components as stored.
bool HoldsYCbCr(const jpeg::THeader& H, const std::string& Photometric) {
  if (H.Adobe) return H.AdobeTransform != 0;
  const auto& C = H.Components;
  if (H.JFIF || (C[0].Id == 1 && C[1].Id == 2 && C[2].Id == 3)) return true;
  return Photometric.rfind("YBR", 0) == 0;
}

// YCbCr to RGB at any precision, as the JFIF convention has it.
void ToRGB(std::vector<std::uint16_t>& V, int Precision) {
  const double Half = 1 << (Precision - 1), Max = (1 << Precision) - 1;
  auto Clamp = [Max](double X) {
    X = std::floor(X + 0.5);
    return static_cast<std::uint16_t>(X < 0 ? 0 : X > Max ? Max : X);
  };
  for (std::size_t I = 0; I + 2 < V.size(); I += 3) {
    const double Y = V[I], Cb = V[I + 1] - Half, Cr = V[I + 2] - Half;
    V[I] = Clamp(Y + 1.402 * Cr);
    V[I + 1] = Clamp(Y - 0.344136 * Cb - 0.714136 * Cr);
    V[I + 2] = Clamp(Y + 1.772 * Cb);
  }
}

void CheckHeader(const jpeg::THeader& H, const TPixelLayout& L, TFrameId Frame) {
  if (H.Width != L.Columns || H.Height != L.Rows)
    Fail(Frame, "the codestream is " + std::to_string(H.Width) + " x " + std::to_string(H.Height) +
                    ", the data set says " + std::to_string(L.Columns) + " x " +
                    std::to_string(L.Rows));
  if (static_cast<std::int32_t>(H.Components.size()) != L.SamplesPerPixel)
    Fail(Frame, "the codestream has " + std::to_string(H.Components.size()) +
                    " components, the data set says " + std::to_string(L.SamplesPerPixel) +
                    " samples per pixel");
  if (L.BitsAllocated < 1 || L.BitsAllocated > 16)
    Fail(Frame, std::to_string(L.BitsAllocated) + " bits allocated");
  if (H.Precision > L.BitsAllocated)
    Fail(Frame, "the codestream's precision is " + std::to_string(H.Precision) +
                    " bits, more than the " + std::to_string(L.BitsAllocated) + " allocated");
  const bool Lossless = H.Process == 3;
  if (H.Process != 0 && H.Process != 1 && !Lossless)
    Fail(Frame, "the JPEG process of marker SOF" + std::to_string(H.Process) +
                    " (progressive, hierarchical or arithmetic) is not supported");
  if (Lossless ? H.Precision < 2 || H.Precision > 16 : H.Precision != 8 && H.Precision != 12)
    Fail(Frame, "a precision of " + std::to_string(H.Precision) + " bits is not supported");
  if (!Lossless && H.Components.size() != 1 && H.Components.size() != 3)
    Fail(Frame, std::to_string(H.Components.size()) + " components are not supported");
  // Every DICOM sample plane is full size, so lossless components cannot be subsampled.
  if (Lossless && H.Components.size() > 1)
    for (const auto& C : H.Components)
      if (C.H != 1 || C.V != 1) Fail(Frame, "subsampled lossless components are not supported");
}

}  // namespace

void TJPEGCodec::Decode(const TCodecFrame& Frame, TDecodedFrame& Out) const {
  const jpeg::TFrameId Index(Frame);
  const TPixelLayout& L = Frame.Layout;
  const jpeg::THeader H = jpeg::ReadHeader(Frame.Data, Index);
  CheckHeader(H, L, Index);

  const bool Lossless = H.Process == 3, Own = Lossless || H.Precision != 8;
  const bool Colour = !Lossless && H.Components.size() == 3;
  const bool YCbCr = Colour && HoldsYCbCr(H, L.PhotometricInterpretation);
  const std::int64_t Pixels = std::int64_t{H.Width} * H.Height;
  const auto Samples =
      static_cast<std::int64_t>(Pixels * static_cast<std::int64_t>(H.Components.size()));
  const std::int64_t Width = L.BitsAllocated <= 8 ? 1 : 2;
  // Our decoders keep 16-bit samples, and the DCT one its planes padded to whole MCUs (at most
  // 32 more columns and rows); libjpeg keeps about as much as its output for a multi-scan frame.
  const std::int64_t Padded =
      (H.Width + 32LL) * (H.Height + 32LL) * static_cast<std::int64_t>(H.Components.size());
  const std::int64_t Work = Own ? 2 * Samples + (Lossless ? 0 : 2 * Padded) : 3 * Samples;
  Frame.Limits.Check(Pixels, Samples * Width + Work);

  // Every byte is written below (the high bytes of 8-bit samples in 16 bits by this zeroing).
  if (!Own && Width == 2)
    Out.Bytes.assign(static_cast<std::size_t>(Samples * Width), 0);
  else
    Out.Bytes.resize(static_cast<std::size_t>(Samples * Width));
  Out.PlanarConfiguration = 0;
  Out.PhotometricInterpretation = Colour ? "RGB" : "";
  // Lossy ringing above the stored range is clamped to it for unsigned data, not cut to its low
  // bits later.
  std::uint32_t Max = 0xFFFF;
  if (!Lossless && L.PixelRepresentation == 0 && L.BitsStored > 0 && L.BitsStored < H.Precision)
    Max = (1u << L.BitsStored) - 1;

  if (!Own) {
    std::vector<std::uint8_t> Wide;
    std::uint8_t* Target = Out.Bytes.data();
    if (Width == 2) {
      Wide.resize(static_cast<std::size_t>(Samples));
      Target = Wide.data();
    }
    jpeg::DecodeLibJPEG(Frame.Data, H, YCbCr, Index, Frame.Limits.MaxBytes, Target, Out.Notice);
    if (Width == 2)
      for (std::size_t I = 0; I < Wide.size(); ++I)
        Out.Bytes[2 * I] = static_cast<std::uint8_t>(std::min<std::uint32_t>(Wide[I], Max));
    else if (Max < 0xFF)
      for (auto& B : Out.Bytes) B = static_cast<std::uint8_t>(std::min<std::uint32_t>(B, Max));
    return;
  }

  jpeg::TSamples S;
  S.Width = H.Width;
  S.Height = H.Height;
  S.Components = static_cast<std::int32_t>(H.Components.size());
  if (!Lossless && S.Components == 1) {
    // Grey DCT: each row goes from the decoder's stripe straight into Out.
    const auto RowBytes = static_cast<std::size_t>(H.Width * Width);
    jpeg::DecodeExtended12Rows(
        Frame.Data, H, Index, S, [&](std::int32_t Y, const std::uint16_t* Row) {
          std::uint8_t* To = Out.Bytes.data() + static_cast<std::size_t>(Y) * RowBytes;
          if (Width == 1) {
            for (std::int32_t X = 0; X < H.Width; ++X)
              To[X] = static_cast<std::uint8_t>(std::min<std::uint32_t>(Row[X], Max));
          } else {
            for (std::int32_t X = 0; X < H.Width; ++X) {
              const std::uint32_t V = std::min<std::uint32_t>(Row[X], Max);
              To[2 * X] = static_cast<std::uint8_t>(V);
              To[2 * X + 1] = static_cast<std::uint8_t>(V >> 8);
            }
          }
        });
    Out.Notice = std::move(S.Notice);
    return;
  }
  S.Values.assign(static_cast<std::size_t>(Samples), 0);
  if (Lossless)
    jpeg::DecodeLossless(Frame.Data, H, Index, S);
  else
    jpeg::DecodeExtended12(Frame.Data, H, Index, S);
  Out.Notice = std::move(S.Notice);
  if (YCbCr) ToRGB(S.Values, H.Precision);
  if (Width == 1) {
    for (std::size_t I = 0; I < S.Values.size(); ++I)
      Out.Bytes[I] = static_cast<std::uint8_t>(std::min<std::uint32_t>(S.Values[I], Max));
  } else {
    for (std::size_t I = 0; I < S.Values.size(); ++I) {
      const std::uint32_t V = std::min<std::uint32_t>(S.Values[I], Max);
      Out.Bytes[2 * I] = static_cast<std::uint8_t>(V);
      Out.Bytes[2 * I + 1] = static_cast<std::uint8_t>(V >> 8);
    }
  }
}
