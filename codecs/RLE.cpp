#include "codecs/RLE.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "codecs/CodecSupport.h"

namespace {

constexpr std::size_t HeaderSize = 64;

using codec::LE32;

// PackBits into Out until Want bytes are made or the input ends; returns the bytes made. A run
// past Want is cut (encoders pad segments), one past the input stops there.
std::int64_t Unpack(const std::uint8_t* In, std::int64_t InSize, std::uint8_t* Out,
                    std::int64_t Want) {
  std::int64_t I = 0, Made = 0;
  while (Made < Want && I < InSize) {
    const auto N = static_cast<std::int8_t>(In[I++]);
    if (N >= 0) {
      const std::int64_t Count = std::min({std::int64_t{N} + 1, Want - Made, InSize - I});
      std::memcpy(Out + Made, In + I, static_cast<std::size_t>(Count));
      I += Count;
      Made += Count;
    } else if (N != -128) {  // -128 is no run at all
      if (I == InSize) break;
      const std::int64_t Count = std::min(std::int64_t{1} - N, Want - Made);
      std::memset(Out + Made, In[I++], static_cast<std::size_t>(Count));
      Made += Count;
    }
  }
  return Made;
}

// One bit allocated: writers make the one segment either of the frame's bits packed as native
// data packs them (eight pixels a byte, the first in the lowest bit), or of one byte a pixel
// (the pixel's code padded to a byte); what it decodes to says which.
void DecodeOneBit(const TCodecFrame& Frame, std::span<const std::uint8_t> Segment,
                  TDecodedFrame& Out) {
  const std::int64_t Pixels = Frame.Layout.PixelsPerFrame;
  const std::int64_t Packed = (Pixels + 7) / 8;
  std::vector<std::uint8_t> Bytes(static_cast<std::size_t>(Pixels));
  const std::int64_t Made = Unpack(Segment.data(), std::ssize(Segment), Bytes.data(), Pixels);
  if (Made == Pixels) {
    Out.Bytes.resize(static_cast<std::size_t>(Packed));
    codec::PackBits(Bytes.data(), Bytes.size(), Out.Bytes.data());
  } else if (Made >= Packed) {
    Out.Bytes.assign(Bytes.begin(), Bytes.begin() + Packed);
  } else {
    throw FrameError(Frame, "RLE segment 1 decodes to " + std::to_string(Made) + " bytes, " +
                                std::to_string(Packed) + " (packed bits) or " +
                                std::to_string(Pixels) + " expected");
  }
  Out.PlanarConfiguration = 0;
}

}  // namespace

void TRLECodec::Decode(const TCodecFrame& Frame, TDecodedFrame& Out) const {
  const TPixelLayout& L = Frame.Layout;
  const bool OneBit = L.BitsAllocated == 1 && L.SamplesPerPixel <= 1;
  if (L.BitsAllocated != 8 && L.BitsAllocated != 16 && L.BitsAllocated != 32 && !OneBit)
    throw FrameError(
        Frame, "RLE of " + std::to_string(L.BitsAllocated) + " bits allocated is not supported");
  const std::int64_t Width = OneBit ? 1 : L.BitsAllocated / 8;
  const std::int64_t Samples = std::max(L.SamplesPerPixel, 1);
  const std::int64_t Pixels = L.PixelsPerFrame;
  if (Pixels <= 0) throw FrameError(Frame, "the picture has no pixels");
  Frame.Limits.Check(Pixels, SizeProduct(Pixels, Samples * Width + 1));
  if (Samples * Width > 15)
    throw FrameError(Frame, "RLE holds at most 15 segments; the data set needs " +
                                std::to_string(Samples * Width));
  const std::span<const std::uint8_t> D = Frame.Data;
  if (D.size() < HeaderSize) throw FrameError(Frame, "the RLE header is cut short");
  const std::uint32_t Segments = LE32(D.data());
  if (Segments != Samples * Width)
    throw FrameError(Frame, "the RLE header lists " + std::to_string(Segments) +
                                " segments where the data set needs " +
                                std::to_string(Samples * Width));
  std::int64_t Offsets[16];
  for (std::uint32_t S = 0; S < Segments; ++S) {
    Offsets[S] = LE32(D.data() + 4 + 4 * S);
    // Odd offsets are fine; overlapping or outside the frame are not.
    if (Offsets[S] < std::int64_t{HeaderSize} || Offsets[S] > std::ssize(D) ||
        (S > 0 && Offsets[S] < Offsets[S - 1]))
      throw FrameError(Frame, "RLE segment " + std::to_string(S + 1) + " starts at " +
                                  std::to_string(Offsets[S]) + ", outside the frame's " +
                                  std::to_string(D.size()) + " bytes or before the segment ahead");
  }
  Offsets[Segments] = std::ssize(D);
  if (OneBit) {
    DecodeOneBit(Frame, D.subspan(static_cast<std::size_t>(Offsets[0])), Out);
    return;
  }
  Out.Bytes.resize(static_cast<std::size_t>(Pixels * Samples * Width));
  std::vector<std::uint8_t> Plane(Width > 1 ? static_cast<std::size_t>(Pixels) : 0);
  for (std::uint32_t S = 0; S < Segments; ++S) {
    // Segment S holds byte S % Width (most significant first) of sample S / Width; samples are
    // little-endian, planes one after the other.
    const std::int64_t Sample = S / Width, Byte = Width - 1 - S % Width;
    std::uint8_t* To = Out.Bytes.data() + Sample * Pixels * Width;
    std::uint8_t* Into = Width == 1 ? To : Plane.data();
    const std::int64_t Made =
        Unpack(D.data() + Offsets[S], Offsets[S + 1] - Offsets[S], Into, Pixels);
    if (Made < Pixels)
      throw FrameError(Frame, "RLE segment " + std::to_string(S + 1) + " decodes to " +
                                  std::to_string(Made) + " bytes, " + std::to_string(Pixels) +
                                  " expected");
    if (Width > 1)
      for (std::int64_t P = 0; P < Pixels; ++P) To[P * Width + Byte] = Plane[P];
  }
  Out.PlanarConfiguration = Samples > 1 ? 1 : 0;
}
