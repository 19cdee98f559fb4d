#include "codecs/JPEG2000Header.h"

#include <algorithm>

#include "decoder/DICOMErrors.h"

namespace {

std::uint32_t Get16(std::span<const std::uint8_t> D, std::size_t At) {
  return std::uint32_t{D[At]} << 8 | D[At + 1];
}
std::uint32_t Get32(std::span<const std::uint8_t> D, std::size_t At) {
  return Get16(D, At) << 16 | Get16(D, At + 2);
}

constexpr std::uint8_t JP2Signature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10};

// The contents of the top-level 'jp2c' box, or an empty span.
std::span<const std::uint8_t> FindCodestreamBox(std::span<const std::uint8_t> D) {
  std::size_t At = 0;
  while (D.size() - At >= 8) {
    std::uint64_t Length = Get32(D, At);
    const std::uint32_t Type = Get32(D, At + 4);
    std::size_t Header = 8;
    if (Length == 1) {
      if (D.size() - At < 16) return {};
      Length = std::uint64_t{Get32(D, At + 8)} << 32 | Get32(D, At + 12);
      Header = 16;
    } else if (Length == 0) {
      Length = D.size() - At;
    }
    if (Length < Header || Length > D.size() - At) return {};
    if (Type == 0x6A703263)  // 'jp2c'
      return D.subspan(At + Header, static_cast<std::size_t>(Length) - Header);
    At += static_cast<std::size_t>(Length);
  }
  return {};
}

// True when a COD or COC marker in the main or a tile-part header selects HT code-blocks (or the
// markers cannot be followed). Walks marker segments by their lengths and tile-parts by Psot.
bool UsesHTCodeBlocks(std::span<const std::uint8_t> D, std::uint32_t Components) {
  std::size_t At = 2;  // after SOC
  while (D.size() - At >= 4) {
    const std::uint32_t Marker = Get16(D, At), Length = Get16(D, At + 2);
    if (Marker == 0xFFD9) return false;
    if (Length < 2 || D.size() - At - 2 < Length) return true;
    const std::span<const std::uint8_t> Segment = D.subspan(At + 4, Length - 2);
    if (Marker == 0xFF52 && Segment.size() >= 9) {
      if (Segment[8] & 0x40) return true;
    } else if (Marker == 0xFF53) {
      const std::size_t Style = (Components < 257 ? 1 : 2) + 4;
      if (Segment.size() <= Style || (Segment[Style] & 0x40)) return true;
    } else if (Marker == 0xFF90) {  // SOT: check this tile-part's header, then skip its data
      if (Segment.size() < 8) return true;
      const std::uint32_t Psot = Get32(Segment, 2);
      std::size_t In = At + 2 + Length;
      while (D.size() - In >= 4 && Get16(D, In) != 0xFF93) {
        const std::uint32_t M = Get16(D, In), L = Get16(D, In + 2);
        if (L < 2 || D.size() - In - 2 < L) return true;
        const std::span<const std::uint8_t> S = D.subspan(In + 4, L - 2);
        if (M == 0xFF52 && (S.size() < 9 || (S[8] & 0x40))) return true;
        if (M == 0xFF53) {
          const std::size_t Style = (Components < 257 ? 1 : 2) + 4;
          if (S.size() <= Style || (S[Style] & 0x40)) return true;
        }
        In += 2 + L;
      }
      if (Psot == 0) return false;  // the last tile-part runs to the end
      if (Psot < 14 || D.size() - At < Psot) return true;
      At += Psot;
      continue;
    }
    if (Marker < 0xFF00) return true;
    At += 2 + Length;
  }
  return false;
}

}  // namespace

void FailJ2K(const char* Family, const TCodecFrame& Frame, const std::string& What) {
  throw EPixelDataError(std::string(Family) + " frame " + std::to_string(Frame.Index + 1) + ": " +
                        What);
}

TJ2KHeader ReadJ2KHeader(const char* Family, const TCodecFrame& Frame) {
  TJ2KHeader H;
  std::span<const std::uint8_t> D = Frame.Data;
  if (D.size() >= sizeof JP2Signature &&
      std::equal(D.begin(), D.begin() + sizeof JP2Signature, JP2Signature)) {
    H.JP2 = true;
    D = FindCodestreamBox(D);
    if (D.empty()) FailJ2K(Family, Frame, "the JP2 data hold no codestream");
  }
  if (D.size() < 4 || Get16(D, 0) != 0xFF4F)
    FailJ2K(Family, Frame, "the data are neither a JPEG 2000 codestream nor JP2");
  if (Get16(D, 2) != 0xFF51)
    FailJ2K(Family, Frame, "the codestream does not start with its size marker");
  if (D.size() < 4 + 38) FailJ2K(Family, Frame, "the codestream ends in its header");
  const std::uint32_t Length = Get16(D, 4);
  const std::uint32_t Count = Get16(D, 4 + 36);
  if (Count == 0 || Length != 38 + 3 * Count || D.size() < 4 + std::size_t{Length})
    FailJ2K(Family, Frame, "the codestream's size marker is malformed");
  H.Codestream = D;
  H.HighThroughput = (Get16(D, 6) & 0x4000) != 0;
  const std::uint32_t X = Get32(D, 8), Y = Get32(D, 12), X0 = Get32(D, 16), Y0 = Get32(D, 20);
  const std::uint32_t TW = Get32(D, 24), TH = Get32(D, 28), TX0 = Get32(D, 32), TY0 = Get32(D, 36);
  if (X0 >= X || Y0 >= Y || TW == 0 || TH == 0 || TX0 > X0 || TY0 > Y0 ||
      std::uint64_t{TX0} + TW <= X0 || std::uint64_t{TY0} + TH <= Y0)
    FailJ2K(Family, Frame, "the codestream's image or tile size is malformed");
  H.Width = X - X0;
  H.Height = Y - Y0;
  H.Tiles = (std::uint64_t{X - TX0} + TW - 1) / TW * ((std::uint64_t{Y - TY0} + TH - 1) / TH);
  for (std::uint32_t C = 0; C < Count; ++C) {
    const std::size_t At = 42 + 3 * std::size_t{C};
    TJ2KComponent Comp;
    Comp.Precision = (D[At] & 0x7F) + 1;
    Comp.Signed = (D[At] & 0x80) != 0;
    Comp.DX = D[At + 1];
    Comp.DY = D[At + 2];
    H.Components.push_back(Comp);
  }
  H.HTCodeBlocks = UsesHTCodeBlocks(D, Count);
  return H;
}

void CheckJ2KHeader(const char* Family, const TCodecFrame& Frame, const TJ2KHeader& H,
                    std::int64_t LibraryBytesPerSample) {
  const TPixelLayout& L = Frame.Layout;
  if (L.BitsAllocated < 1 || L.BitsAllocated > 32)
    FailJ2K(Family, Frame,
            std::to_string(L.BitsAllocated) + " bits allocated cannot hold its samples");
  if (H.Width != static_cast<std::uint32_t>(L.Columns) ||
      H.Height != static_cast<std::uint32_t>(L.Rows))
    FailJ2K(Family, Frame,
            "the codestream is " + std::to_string(H.Width) + "x" + std::to_string(H.Height) +
                ", the data set says " + std::to_string(L.Columns) + "x" + std::to_string(L.Rows));
  if (H.Components.size() != static_cast<std::size_t>(L.SamplesPerPixel))
    FailJ2K(Family, Frame,
            "the codestream has " + std::to_string(H.Components.size()) +
                " components, the data set says " + std::to_string(L.SamplesPerPixel));
  // Tiles cost the library memory before any pixel is decoded; a real frame has few.
  if (H.Tiles > static_cast<std::uint64_t>(std::max<std::int64_t>(L.PixelsPerFrame / 64, 1)) &&
      H.Tiles > 1)
    FailJ2K(Family, Frame, "the codestream has " + std::to_string(H.Tiles) + " tiles");
  for (const TJ2KComponent& C : H.Components) {
    if (C.DX != 1 || C.DY != 1) FailJ2K(Family, Frame, "subsampled components are not supported");
    // Decoded samples travel as 32-bit integers; the data set's width must hold them.
    if (C.Precision > L.BitsAllocated || C.Precision > 31)
      FailJ2K(Family, Frame,
              "the codestream has " + std::to_string(C.Precision) +
                  "-bit samples, the data set allocates " + std::to_string(L.BitsAllocated));
  }
  const std::int64_t Samples = SizeProduct(L.PixelsPerFrame, L.SamplesPerPixel);
  const std::int64_t Width = L.BitsAllocated <= 8 ? 1 : L.BitsAllocated <= 16 ? 2 : 4;
  Frame.Limits.Check(L.PixelsPerFrame, SizeProduct(Samples, Width + LibraryBytesPerSample));
}

void FinishJ2KFrame(const TPixelLayout& L, bool Transformed, TDecodedFrame& Out) {
  Out.PlanarConfiguration = 0;
  // YBR_ICT and YBR_RCT name the transform the codestream carries; once undone the samples are
  // RGB, whatever the data set calls them.
  if (Transformed || L.PhotometricInterpretation == "YBR_ICT" ||
      L.PhotometricInterpretation == "YBR_RCT")
    Out.PhotometricInterpretation = "RGB";
}

TJ2KSampleWriter::TJ2KSampleWriter(const TPixelLayout& L, const TJ2KHeader& H, bool Lossy) {
  FWidth = L.BitsAllocated <= 8 ? 1 : L.BitsAllocated <= 16 ? 2 : 4;
  const std::int32_t Stored =
      L.BitsStored >= 1 && L.BitsStored <= L.BitsAllocated ? L.BitsStored : L.BitsAllocated;
  FMax = Stored >= 31 ? INT32_MAX : static_cast<std::int32_t>((std::int64_t{1} << Stored) - 1);
  for (const TJ2KComponent& C : H.Components)
    FClampTop.push_back(Lossy && L.PixelRepresentation == 0 && !C.Signed && C.Precision > Stored);
}
