/*
 * Finds and checks what a JPEG 2000 frame declares before any library decodes it. ReadJ2KHeader
 * unwraps JP2 boxes when the signature matches, parses the size marker into a TJ2KHeader, and
 * hands the codestream to WalkJ2K for its HT and completeness findings. CheckJ2KHeader then
 * compares that header with the data set's layout and limits. After decoding, TJ2KSampleWriter
 * stores each sample using ranges built from the same header, and FinishJ2KFrame sets the
 * interleaving, bit packing and photometric result. Every rejection goes through Fail, which ends
 * the call.
 */
#include "codecs/JPEG2000Header.h"

#include <algorithm>

#include "codecs/CodecSupport.h"

namespace {

using codec::BE16;
using codec::BE32;
using codec::Fail;

// Compared with the first twelve bytes of the frame; a match marks the data as JP2 and sends them
// through FindCodestreamBox.
constexpr std::uint8_t JP2Signature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10};

// The contents of the top-level 'jp2c' box, or an empty span.
std::span<const std::uint8_t> FindCodestreamBox(std::span<const std::uint8_t> D) {
  std::size_t At = 0;
  // At never passes D.size(), because each box's Length is checked against the bytes left, so this
  // subtraction cannot wrap.
  while (D.size() - At >= 8) {
    std::uint64_t Length = BE32(D, At);
    const std::uint32_t Type = BE32(D, At + 4);
    std::size_t Header = 8;
    // A length of 1 means a 64-bit length follows the type, making the box header 16 bytes.
    if (Length == 1) {
      if (D.size() - At < 16) return {};
      Length = std::uint64_t{BE32(D, At + 8)} << 32 | BE32(D, At + 12);
      Header = 16;
    } else if (Length == 0) {
      Length = D.size() - At;
    }
    // A box shorter than its own header, or longer than the data, ends the search with an empty
    // span, which ReadJ2KHeader rejects.
    if (Length < Header || Length > D.size() - At) return {};
    if (Type == 0x6A703263)  // 'jp2c'
      return D.subspan(At + Header, static_cast<std::size_t>(Length) - Header);
    // For example, a 20-byte box at offset 0 moves the search to the next box at offset 20.
    At += static_cast<std::size_t>(Length);
  }
  return {};
}

constexpr std::uint32_t SOC = 0xFF4F, COD = 0xFF52, COC = 0xFF53, SOT = 0xFF90, SOD = 0xFF93,
                        EOC = 0xFFD9;

// True when the COD or COC segment Body selects HT code-blocks (or is too short to tell, where
// Strict).
bool SelectsHT(std::uint32_t Marker, std::span<const std::uint8_t> Body, std::uint32_t Components,
               bool Strict) {
  // A COD body holds Scod, four SGcod bytes, then the decomposition levels and the code-block
  // width and height, so its code-block style is byte 8. A body too short to reach that byte
  // counts as HT only when Strict.
  if (Marker == COD) return Body.size() < 9 ? Strict : (Body[8] & 0x40) != 0;
  if (Marker == COC) {
    // A COC body names its component in one byte below 257 components and in two bytes otherwise,
    // so with 3 components the style byte is at index 5. A COC too short to reach it always counts
    // as HT.
    const std::size_t Style = (Components < 257 ? 1 : 2) + 4;
    return Body.size() <= Style || (Body[Style] & 0x40);
  }
  return false;
}

}  // namespace

TJ2KWalk WalkJ2K(std::span<const std::uint8_t> D, std::uint32_t Components) {
  TJ2KWalk W;
  // Without SOC, the walk reports no HT and an empty Complete.
  if (D.size() < 2 || BE16(D, 0) != SOC) return W;
  bool InTiles = false, Broken = false;  // Broken: something lies where a tile-part belongs
  std::size_t At = 2;
  for (; D.size() - At >= 4;) {
    const std::uint32_t Marker = BE16(D, At), Length = BE16(D, At + 2);
    // EOC met before any tile-part leaves Complete empty, because the check after the loop needs
    // InTiles.
    if (Marker == EOC) break;
    // The length counts its own two bytes but not the marker. A segment that overruns the data
    // sets HTCodeBlocks, so the JPEG 2000 codec refuses the frame.
    if (Length < 2 || D.size() - At - 2 < Length) {
      W.HTCodeBlocks = true;
      return W;
    }
    const std::span<const std::uint8_t> Body = D.subspan(At + 4, Length - 2);
    if (Marker == SOT) {  // the tile-part's header is read, its data skipped
      InTiles = true;
      if (Body.size() < 8) {
        W.HTCodeBlocks = true;
        return W;
      }
      // An SOT segment of any length other than 10 keeps Complete empty.
      Broken = Broken || Length != 10;
      const std::uint32_t Psot = BE32(Body.data() + 2);
      // Scans the tile-part header from just past SOT up to SOD, checking each COD or COC
      // strictly.
      for (std::size_t In = At + 2 + Length; D.size() - In >= 4 && BE16(D, In) != SOD;) {
        const std::uint32_t M = BE16(D, In), L = BE16(D, In + 2);
        if (L < 2 || D.size() - In - 2 < L) {
          W.HTCodeBlocks = true;
          return W;
        }
        if (SelectsHT(M, D.subspan(In + 4, L - 2), Components, true)) W.HTCodeBlocks = true;
        In += 2 + L;
      }
      // The padding trim stops at the end of the SOT segment (At + 12), and End >= At + 14 leaves
      // room for an EOC after it. For example, data ending FF D9 00 00 lose the two zeros and end
      // at EOC.
      if (Psot == 0) {  // the last tile-part runs to EOC, whatever padding follows it
        std::size_t End = D.size();
        while (End > At + 12 && (D[End - 1] == 0 || D[End - 1] == 0xFF)) --End;
        if (!Broken && End >= At + 14 && BE16(D, End - 2) == EOC) W.Complete = D.first(End);
        return W;
      }
      // The smallest tile-part is its 12-byte SOT segment plus a 2-byte SOD.
      if (Psot < 14 || D.size() - At < Psot) {
        W.HTCodeBlocks = true;
        return W;
      }
      // Psot counts from this SOT marker through the tile-part's data, so At lands on the next SOT
      // or on EOC.
      At += Psot;
      continue;
    }
    // Main-header segments are checked leniently: a short COD here does not count as HT.
    if (SelectsHT(Marker, Body, Components, false)) W.HTCodeBlocks = true;
    if (Marker < 0xFF00) {
      W.HTCodeBlocks = true;
      return W;
    }
    // Any segment other than SOT after the tile-parts begin means Complete stays empty.
    Broken = Broken || InTiles;
    At += 2 + Length;
  }
  if (InTiles && !Broken && D.size() - At >= 2 && BE16(D, At) == EOC) W.Complete = D.first(At + 2);
  return W;
}

TJ2KHeader ReadJ2KHeader(const TCodecFrame& Frame) {
  TJ2KHeader H;
  std::span<const std::uint8_t> D = Frame.Data;
  if (D.size() >= sizeof JP2Signature &&
      std::equal(D.begin(), D.begin() + sizeof JP2Signature, JP2Signature)) {
    H.JP2 = true;
    D = FindCodestreamBox(D);
    if (D.empty()) Fail(Frame, "the JP2 data hold no codestream");
  }
  if (D.size() < 4 || BE16(D, 0) != 0xFF4F)
    Fail(Frame, "the data are neither a JPEG 2000 codestream nor JP2");
  if (BE16(D, 2) != 0xFF51) Fail(Frame, "the codestream does not start with its size marker");
  // The fixed part of the size segment (length, Rsiz, eight 32-bit sizes, Csiz) is 38 bytes after
  // its marker.
  if (D.size() < 4 + 38) Fail(Frame, "the codestream ends in its header");
  const std::uint32_t Length = BE16(D, 4);
  const std::uint32_t Count = BE16(D, 4 + 36);
  // For example, 3 components need Length 47 and at least 51 bytes of data.
  if (Count == 0 || Length != 38 + 3 * Count || D.size() < 4 + std::size_t{Length})
    Fail(Frame, "the codestream's size marker is malformed");
  H.Codestream = D;
  H.HighThroughput = (BE16(D, 6) & 0x4000) != 0;
  const std::uint32_t X = BE32(D, 8), Y = BE32(D, 12), X0 = BE32(D, 16), Y0 = BE32(D, 20);
  const std::uint32_t TW = BE32(D, 24), TH = BE32(D, 28), TX0 = BE32(D, 32), TY0 = BE32(D, 36);
  // The image must start below its extent, the tiles must be non-empty, and the tile grid must
  // begin at or before the image and reach into it. The 64-bit sums keep TX0 + TW from wrapping.
  if (X0 >= X || Y0 >= Y || TW == 0 || TH == 0 || TX0 > X0 || TY0 > Y0 ||
      std::uint64_t{TX0} + TW <= X0 || std::uint64_t{TY0} + TH <= Y0)
    Fail(Frame, "the codestream's image or tile size is malformed");
  H.Width = X - X0;
  H.Height = Y - Y0;
  // Counts grid tiles from the tile origin, rounding up. For example, X = 1000 and TW = 256 give 4
  // columns; Y = 500 and TH = 256 give 2 rows, so 8 tiles.
  H.Tiles = (std::uint64_t{X - TX0} + TW - 1) / TW * ((std::uint64_t{Y - TY0} + TH - 1) / TH);
  for (std::uint32_t C = 0; C < Count; ++C) {
    // Component records start at byte 42 (4 + 38) and are three bytes each: precision and sign,
    // then horizontal and vertical subsampling.
    const std::size_t At = 42 + 3 * std::size_t{C};
    TJ2KComponent Comp;
    // The low seven bits hold precision minus one, and the top bit marks signed data. For example,
    // 0x8F is 16-bit signed.
    Comp.Precision = (D[At] & 0x7F) + 1;
    Comp.Signed = (D[At] & 0x80) != 0;
    Comp.DX = D[At + 1];
    Comp.DY = D[At + 2];
    H.Components.push_back(Comp);
  }
  const TJ2KWalk Walk = WalkJ2K(D, Count);
  H.HTCodeBlocks = Walk.HTCodeBlocks;
  H.Complete = Walk.Complete;
  return H;
}

void CheckJ2KHeader(const TCodecFrame& Frame, const TJ2KHeader& H,
                    std::int64_t LibraryBytesPerSample) {
  const TPixelLayout& L = Frame.Layout;
  // The output width (1, 2 or 4 bytes) follows from BitsAllocated, which must be 1 to 32.
  if (L.BitsAllocated < 1 || L.BitsAllocated > 32)
    Fail(Frame, std::to_string(L.BitsAllocated) + " bits allocated cannot hold its samples");
  if (H.Width != static_cast<std::uint32_t>(L.Columns) ||
      H.Height != static_cast<std::uint32_t>(L.Rows))
    Fail(Frame, "the codestream is " + std::to_string(H.Width) + "x" + std::to_string(H.Height) +
                    ", the data set says " + std::to_string(L.Columns) + "x" +
                    std::to_string(L.Rows));
  if (H.Components.size() != static_cast<std::size_t>(L.SamplesPerPixel))
    Fail(Frame, "the codestream has " + std::to_string(H.Components.size()) +
                    " components, the data set says " + std::to_string(L.SamplesPerPixel));
  // Tiles cost the library memory before any pixel is decoded; a real frame has few.
  if (H.Tiles > static_cast<std::uint64_t>(std::max<std::int64_t>(L.PixelsPerFrame / 64, 1)) &&
      H.Tiles > 1)
    Fail(Frame, "the codestream has " + std::to_string(H.Tiles) + " tiles");
  for (const TJ2KComponent& C : H.Components) {
    if (C.DX != 1 || C.DY != 1) Fail(Frame, "subsampled components are not supported");
    // Decoded samples travel as 32-bit integers; the data set's width must hold them.
    if (C.Precision > L.BitsAllocated || C.Precision > 31)
      Fail(Frame, "the codestream has " + std::to_string(C.Precision) +
                      "-bit samples, the data set allocates " + std::to_string(L.BitsAllocated));
  }
  const std::int64_t Samples = SizeProduct(L.PixelsPerFrame, L.SamplesPerPixel);
  // This rule matches TJ2KSampleWriter's width, so the limit check counts the same bytes the
  // decoder assigns.
  const std::int64_t Width = L.BitsAllocated <= 8 ? 1 : L.BitsAllocated <= 16 ? 2 : 4;
  // For example, JPEG 2000 passes 8, so a 512x512 grey frame with 16 bits allocated counts 262144
  // × (2 + 8) bytes.
  Frame.Limits.Check(L.PixelsPerFrame, SizeProduct(Samples, Width + LibraryBytesPerSample));
}

void FinishJ2KFrame(const TPixelLayout& L, bool Transformed, TDecodedFrame& Out) {
  // TJ2KSampleWriter always writes samples interleaved.
  Out.PlanarConfiguration = 0;
  // One bit allocated: the samples (0 or 1, a byte each) packed as native data packs them.
  if (L.BitsAllocated == 1) {
    // One byte per sample goes in, and the size rounds up: 10 samples pack into 2 bytes.
    std::vector<std::uint8_t> Packed((Out.Bytes.size() + 7) / 8);
    codec::PackBits(Out.Bytes.data(), Out.Bytes.size(), Packed.data());
    Out.Bytes = std::move(Packed);
  }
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
  // For example, 12 bits stored give 4095; 31 or more are capped to fit an int32.
  const std::int64_t StoredMax = Stored >= 31 ? INT32_MAX : (std::int64_t{1} << Stored) - 1;
  for (const TJ2KComponent& C : H.Components) {
    TRange R;
    // Only lossy data are clamped; otherwise Put keeps the decoded value's bit pattern.
    R.Clamp = Lossy;
    // CheckJ2KHeader already limits precision to 31; the min keeps the shifts below within range.
    const int Bits = std::min(C.Precision, 31);
    if (C.Signed) {
      // For example, a 12-bit signed component keeps -2048..2047.
      R.Low = static_cast<std::int32_t>(-(std::int64_t{1} << (Bits - 1)));
      R.High = static_cast<std::int32_t>((std::int64_t{1} << (Bits - 1)) - 1);
    } else {
      std::int64_t High = (std::int64_t{1} << Bits) - 1;
      // Low stays 0. For an unsigned data set the top is also capped at the stored range, so a
      // 16-bit component with 12 bits stored clamps at 4095.
      if (L.PixelRepresentation == 0) High = std::min(High, StoredMax);
      R.High = static_cast<std::int32_t>(High);
    }
    FRanges.push_back(R);
  }
}
