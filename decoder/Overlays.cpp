// Overlays: read from the element list and, for old overlays, from the frame's samples as
// rendering reads them. Every size comes from the file, so each is checked before use: an
// overlay is only unpacked where it lies on the picture, and only bits inside its value are read.
#include "decoder/Overlays.h"

#include <algorithm>

#include "decoder/ByteOrder.h"
#include "decoder/DICOMDecoder.h"
#include "decoder/RenderPipeline.h"

namespace {

// The elements of one overlay group (nullptr: absent).
struct TOverlayElements {
  const TDICOMElement* Rows = nullptr;           // (60xx,0010) US
  const TDICOMElement* Columns = nullptr;        // (60xx,0011) US
  const TDICOMElement* Frames = nullptr;         // (60xx,0015) IS
  const TDICOMElement* Description = nullptr;    // (60xx,0022) LO
  const TDICOMElement* Type = nullptr;           // (60xx,0040) CS
  const TDICOMElement* Origin = nullptr;         // (60xx,0050) SS, 2 values
  const TDICOMElement* FirstFrame = nullptr;     // (60xx,0051) US
  const TDICOMElement* BitsAllocated = nullptr;  // (60xx,0100) US
  const TDICOMElement* BitPosition = nullptr;    // (60xx,0102) US
  const TDICOMElement* Label = nullptr;          // (60xx,1500) LO
  const TDICOMElement* Data = nullptr;           // (60xx,3000) OB or OW

  const TDICOMElement** Slot(std::uint16_t Element) {
    switch (Element) {
      case 0x0010:
        return &Rows;
      case 0x0011:
        return &Columns;
      case 0x0015:
        return &Frames;
      case 0x0022:
        return &Description;
      case 0x0040:
        return &Type;
      case 0x0050:
        return &Origin;
      case 0x0051:
        return &FirstFrame;
      case 0x0100:
        return &BitsAllocated;
      case 0x0102:
        return &BitPosition;
      case 0x1500:
        return &Label;
      case 0x3000:
        return &Data;
      default:
        return nullptr;
    }
  }
};

constexpr std::size_t GroupCount = (LastOverlayGroup - FirstOverlayGroup) / 2 + 1;

// The text up to its first zero byte, without blanks at either end.
std::string Trimmed(const std::vector<std::uint8_t>& Value) {
  std::string T(Value.begin(), std::find(Value.begin(), Value.end(), std::uint8_t{0}));
  const std::size_t First = T.find_first_not_of(' ');
  if (First == std::string::npos) return {};
  return T.substr(First, T.find_last_not_of(' ') - First + 1);
}

// A US value's first number; -1 when the value is too short to hold one.
std::int32_t Unsigned16(const TDICOMElement* E, bool Little) {
  if (!E || E->Value.size() < 2) return -1;
  return Word(E->Value.data(), Little);
}

// An IS value's first number; false when it is absent, empty or not a number.
bool IntegerText(const TDICOMElement* E, std::int32_t& Number) {
  if (!E) return false;
  std::string T = Trimmed(E->Value);
  T = T.substr(0, T.find('\\'));
  if (T.empty()) return false;
  try {
    Number = TextToInteger(T);
  } catch (const EConvertError&) {
    return false;
  }
  return true;
}

// The overlay's rectangle on the picture: its pixels from (OriginRow - 1, OriginColumn - 1) on,
// cut to Columns x Rows.
void Place(TOverlay& O, std::int32_t Columns, std::int32_t Rows) {
  const std::int64_t Top = std::int64_t{O.OriginRow} - 1, Left = std::int64_t{O.OriginColumn} - 1;
  const std::int64_t T = std::clamp<std::int64_t>(Top, 0, std::max(Rows, 0));
  const std::int64_t L = std::clamp<std::int64_t>(Left, 0, std::max(Columns, 0));
  const std::int64_t B = std::clamp<std::int64_t>(Top + O.Rows, T, std::max(Rows, 0));
  const std::int64_t R = std::clamp<std::int64_t>(Left + O.Columns, L, std::max(Columns, 0));
  O.Top = static_cast<std::int32_t>(T);
  O.Left = static_cast<std::int32_t>(L);
  O.Height = static_cast<std::int32_t>(B - T);
  O.Width = static_cast<std::int32_t>(R - L);
}

// Room for the overlay's bits on the picture, checked against the decoder's limits first.
void Allocate(TOverlay& O, const TDecoderLimits& Limits) {
  const std::int64_t Count = std::int64_t{O.Width} * O.Height;
  Limits.Check(Count, Count);
  try {
    O.Bits.assign(static_cast<std::size_t>(Count), 0);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
}

// Unpacks overlay frame Index from Data, bits packed from the lowest bit of each byte (of each
// 16-bit word, for OW under big endian: Swapped), BitsAllocated bits per overlay pixel of which
// bit BitPosition is the one. Bits past the value's end stay 0.
void UnpackData(TOverlay& O, std::int64_t Index, const std::vector<std::uint8_t>& Data,
                bool Swapped) {
  const std::int64_t Size = std::ssize(Data) & (Swapped ? ~std::int64_t{1} : ~std::int64_t{0});
  const std::int64_t Pixels = Size > INT64_MAX / 8 ? INT64_MAX : Size * 8 / O.BitsAllocated;
  const std::int64_t Base = SizeProduct(SizeProduct(Index, O.Rows), O.Columns);
  if (Base >= Pixels) return;  // this frame's bits are all past the end
  const std::int64_t Top = O.Top - (std::int64_t{O.OriginRow} - 1);
  const std::int64_t Left = O.Left - (std::int64_t{O.OriginColumn} - 1);
  for (std::int32_t Y = 0; Y < O.Height; ++Y) {
    std::uint8_t* Out = O.Bits.data() + std::int64_t{Y} * O.Width;
    const std::int64_t First = Base + (Top + Y) * O.Columns + Left;
    for (std::int32_t X = 0; X < O.Width; ++X) {
      const std::int64_t K = First + X;
      if (K >= Pixels) return;
      const std::int64_t Bit = K * O.BitsAllocated + O.BitPosition;
      const std::int64_t Byte = (Bit >> 3) ^ (Swapped ? 1 : 0);
      Out[X] = (Data[static_cast<std::size_t>(Byte)] >> (Bit & 7)) & 1;
    }
  }
}

}  // namespace

std::int64_t TOverlay::SetCount() const {
  return std::count(Bits.begin(), Bits.end(), std::uint8_t{1});
}

void PaintOverlayRows(std::uint8_t* Rows, std::int32_t Width, std::int32_t FirstRow,
                      std::int32_t Count, std::size_t Stride, const std::vector<TOverlay>& Overlays,
                      std::array<std::uint8_t, 3> Colour) {
  for (const TOverlay& O : Overlays) {
    const std::int32_t Top = std::max(O.Top, FirstRow);
    const std::int64_t Bottom =
        std::min<std::int64_t>(std::int64_t{O.Top} + O.Height, std::int64_t{FirstRow} + Count);
    const std::int32_t Right =
        static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{O.Left} + O.Width, Width));
    for (std::int32_t Y = Top; Y < Bottom; ++Y) {
      std::uint8_t* Row = Rows + static_cast<std::size_t>(Y - FirstRow) * Stride;
      const std::uint8_t* Bits = O.Bits.data() + std::int64_t{Y - O.Top} * O.Width;
      for (std::int32_t X = std::max(O.Left, 0); X < Right; ++X)
        if (Bits[X - O.Left]) std::copy(Colour.begin(), Colour.end(), Row + 3 * std::int64_t{X});
    }
  }
}

void PaintOverlays(TBitmap& Picture, const std::vector<TOverlay>& Overlays,
                   std::array<std::uint8_t, 3> Colour) {
  if (Picture.Empty()) return;
  PaintOverlayRows(Picture.ScanLine(0), Picture.Width(), 0, Picture.Height(),
                   static_cast<std::size_t>(Picture.BytesPerLine()), Overlays, Colour);
}

std::vector<TOverlay> TDICOMDecoder::Overlays() {
  RefreshPixelLayout();
  CheckFrame();
  std::array<TOverlayElements, GroupCount> Found;
  for (const TDICOMElement& E : Elements) {
    if (E.Group < FirstOverlayGroup || E.Group > LastOverlayGroup || (E.Group & 1)) continue;
    const TDICOMElement** Slot = Found[(E.Group - FirstOverlayGroup) / 2u].Slot(E.Element);
    if (Slot && !*Slot) *Slot = &E;
  }
  const bool Little = IsLittleEndian();
  std::vector<TOverlay> Result;
  for (std::size_t G = 0; G < GroupCount; ++G) {
    const TOverlayElements& F = Found[G];
    TOverlay O;
    O.Group = static_cast<std::uint16_t>(FirstOverlayGroup + 2 * G);
    O.Rows = Unsigned16(F.Rows, Little);
    O.Columns = Unsigned16(F.Columns, Little);
    if (O.Rows <= 0 || O.Columns <= 0) continue;  // no overlay, or none that can be placed
    if (F.Type)
      O.Type = Trimmed(F.Type->Value).starts_with('R') ? TOverlayType::ROI : TOverlayType::Graphics;
    if (F.Origin && F.Origin->Value.size() >= 4) {
      O.OriginRow = static_cast<std::int16_t>(Word(F.Origin->Value.data(), Little));
      O.OriginColumn = static_cast<std::int16_t>(Word(F.Origin->Value.data() + 2, Little));
    }
    if (F.Description) O.Description = Trimmed(F.Description->Value);
    if (F.Label) O.Label = Trimmed(F.Label->Value);
    const std::int32_t Bits = Unsigned16(F.BitsAllocated, Little);
    const std::int32_t Position = Unsigned16(F.BitPosition, Little);

    if (F.Data) {
      // Multi-frame overlays name their frames; one without applies to every frame.
      std::int64_t Index = 0;
      if (IntegerText(F.Frames, O.Frames)) {
        if (O.Frames <= 0) continue;
        O.FirstFrame = std::max(Unsigned16(F.FirstFrame, Little), 1);
        Index = std::int64_t{Frame} + 1 - O.FirstFrame;
        if (Index < 0 || Index >= O.Frames) continue;
      }
      O.BitsAllocated = Bits < 0 ? 1 : Bits;
      O.BitPosition = Position < 0 ? 0 : Position;
      if (O.BitsAllocated < 1 || O.BitsAllocated > 32 || O.BitPosition >= O.BitsAllocated) continue;
      Place(O, Columns, Rows);
      Allocate(O, Limits);
      const bool Swapped = !SamplesLittleEndian() && F.Data->VR != std::array<char, 2>{'O', 'B'};
      UnpackData(O, Index, F.Data->Value, Swapped);
      Result.push_back(std::move(O));
      continue;
    }

    // An old overlay: a bit of each sample above or below the stored bits, in every frame.
    const TPixelLayout& L = FPixelLayout;
    if (Bits != L.BitsAllocated || Position < 0 || Position >= L.BitsAllocated) continue;
    if (L.BitsStored <= 0 || L.BitsStored >= L.BitsAllocated) continue;          // no unused bits
    if (Position <= L.HighBit && Position > L.HighBit - L.BitsStored) continue;  // picture bits
    if (L.SamplesPerPixel != 1 || FrameCount() == 0 || Rows <= 0 || Columns <= 0 ||
        DrawnKind(L) == TPictureKind::Unsupported)
      continue;
    const DICOMRender::TSource Source = RenderSource();
    // 8- and 16-bit samples: wider ones are read saturated, not bit for bit.
    if (Source.Layout.SamplesPerPixel != 1 || Source.Layout.StorageBits < 8 ||
        Source.Layout.StorageBits > 16 || Position >= Source.Layout.StorageBits)
      continue;
    O.InPixelData = true;
    O.BitsAllocated = Bits;
    O.BitPosition = Position;
    O.OriginRow = O.OriginColumn = 1;  // the bits lie in the picture's own pixels
    Place(O, Columns, Rows);
    Allocate(O, Limits);
    TPixelLayout Raw = Source.Layout;  // every bit of the samples, unsigned
    Raw.BitsStored = 0;
    Raw.PixelRepresentation = 0;
    const DICOMRender::TSource RawSource{Raw, Source.Pixels, Source.Frame, Source.Limits,
                                         Source.Base};
    std::vector<std::int32_t> Samples(static_cast<std::size_t>(O.Width));
    for (std::int32_t Y = 0; Y < O.Height; ++Y) {
      const std::int64_t Have =
          DICOMRender::GreyValues(RawSource, std::int64_t{Y} * Columns, O.Width, Samples.data());
      std::uint8_t* Out = O.Bits.data() + std::int64_t{Y} * O.Width;
      for (std::int64_t X = 0; X < Have; ++X)
        Out[X] = (static_cast<std::uint32_t>(Samples[static_cast<std::size_t>(X)]) >> Position) & 1;
    }
    Result.push_back(std::move(O));
  }
  return Result;
}
