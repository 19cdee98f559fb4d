// Rendering: the pixel range, the window to 8-bit display bytes, and the 24-bit grey bitmap.
#include <algorithm>
#include <cstring>

#include "decoder/DICOMDecoder.h"

namespace {

// The display byte of sample S in the window Low..High: one division, in 64 bits so that no
// window can overflow. A flat window maps the one sample on it to 0.
std::uint8_t MapSample(std::int64_t S, std::int64_t Low, std::int64_t High) {
  if (S > High) return 255;
  if (S < Low || High == Low) return 0;
  return static_cast<std::uint8_t>((S - Low) * 255 / (High - Low));
}

// Pixels of a Columns x Rows picture; a picture beyond the size limit is refused before
// anything is allocated or changed.
std::int64_t PictureSize(std::int32_t Columns, std::int32_t Rows) {
  if (Columns <= 0 || Rows <= 0) return 0;
  const std::int64_t Count = std::int64_t{Columns} * Rows;
  if (Count > MaxPicturePixels) throw EOutOfMemory();
  return Count;
}

// The display byte of every possible sample value, each by the definition above.
template <std::size_t N>
void FillTable(std::array<std::uint8_t, N>& Table, std::int32_t Low, std::int32_t High) {
  for (std::size_t S = 0; S < N; ++S) Table[S] = MapSample(std::int64_t(S), Low, High);
}

template <bool Little>
std::uint32_t Sample16(const std::uint8_t* P, std::int64_t I) {
  return Little ? P[2 * I] | (std::uint32_t{P[2 * I + 1]} << 8)
                : (std::uint32_t{P[2 * I]} << 8) | P[2 * I + 1];
}

template <bool Little>
void Range16(const std::uint8_t* P, std::int64_t Count, std::uint32_t& Max, std::uint32_t& Min) {
  std::uint32_t Hi = 0, Lo = 0xFFFF;
  for (std::int64_t I = 0; I < Count; ++I) {
    const std::uint32_t V = Sample16<Little>(P, I);
    Hi = V > Hi ? V : Hi;
    Lo = V < Lo ? V : Lo;
  }
  Max = Hi;
  Min = Lo;
}

template <bool Little>
void Window16(const std::uint8_t* P, std::int64_t Count, const std::uint8_t* Table,
              std::uint8_t* Out) {
  for (std::int64_t I = 0; I < Count; ++I) Out[I] = Table[Sample16<Little>(P, I)];
}

}  // namespace

// Two-byte samples are little-endian in little-endian transfer syntaxes and in ACR-NEMA files.
static bool SamplesLittleEndian(const TDICOMDecoder& D) {
  return D.IsLittleEndian() || D.FileKind == dkACRNEMA;
}

void TDICOMDecoder::FindPixelRange() {
  MaxPixel = -6500;
  MinPixel = 6500;
  const std::int64_t Width = BitsAllocated <= 8 ? 1 : 2;
  const std::int64_t Wanted =
      Columns > 0 && Rows > 0 ? std::int64_t{Columns} * std::int64_t{Rows} : 0;
  // Only samples whose bytes all lie inside the value take part.
  const std::int64_t Count =
      std::min<std::int64_t>(Wanted, static_cast<std::int64_t>(PixelData.size()) / Width);
  if (Count <= 0) return;
  const std::uint8_t* P = PixelData.data();
  std::uint32_t Max, Min;
  if (Width == 1) {
    const auto [Lo, Hi] = std::minmax_element(P, P + Count);
    Max = *Hi;
    Min = *Lo;
  } else if (SamplesLittleEndian(*this)) {
    Range16<true>(P, Count, Max, Min);
  } else {
    Range16<false>(P, Count, Max, Min);
  }
  MaxPixel = std::max<std::int32_t>(MaxPixel, static_cast<std::int32_t>(Max));
  MinPixel = std::min<std::int32_t>(MinPixel, static_cast<std::int32_t>(Min));
}

void TDICOMDecoder::ApplyWindow(std::int32_t Low, std::int32_t High) {
  const std::int64_t Count = PictureSize(Columns, Rows);
  if (BitsAllocated < 8 && Count == 0) return;
  std::vector<std::uint8_t> Buffer;
  try {
    Buffer.assign(static_cast<std::size_t>(Count), 0);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
  // Samples narrower than a byte are not drawn: the picture stays black.
  if (BitsAllocated >= 8) {
    const std::uint8_t* P = PixelData.data();
    if (BitsAllocated == 8) {
      std::array<std::uint8_t, 256> Table;
      FillTable(Table, Low, High);
      const std::int64_t Have = std::min<std::int64_t>(Count, std::ssize(PixelData));
      for (std::int64_t I = 0; I < Have; ++I) Buffer[I] = Table[P[I]];
    } else {
      auto Table = std::make_unique<std::array<std::uint8_t, 65536>>();
      FillTable(*Table, Low, High);
      const std::int64_t Have = std::min<std::int64_t>(Count, std::ssize(PixelData) / 2);
      if (SamplesLittleEndian(*this))
        Window16<true>(P, Have, Table->data(), Buffer.data());
      else
        Window16<false>(P, Have, Table->data(), Buffer.data());
    }
  }
  DisplayPixels.swap(Buffer);
}

void TDICOMDecoder::DrawToGraphic(TBitmap& Graphic, std::int32_t Low, std::int32_t High) {
  const std::int64_t Count = PictureSize(Columns, Rows);
  if (Low == 0 && High == 0) {
    FindPixelRange();
    ApplyWindow(MinPixel, MaxPixel);
  } else {
    ApplyWindow(Low, High);
  }
  TBitmap Bitmap;
  try {
    Bitmap.SetSize(Columns, Rows);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
  if (Count > 0 && std::ssize(DisplayPixels) == Count) {
    for (std::int32_t R = 0; R < Rows; ++R) {
      const std::uint8_t* Source = DisplayPixels.data() + std::int64_t{R} * Columns;
      std::uint8_t* Line = Bitmap.ScanLine(R);
      for (std::int32_t K = 0; K < Columns; ++K) {
        const std::uint8_t Grey = Source[K];
        Line[3 * K + 2] = Grey;
        Line[3 * K + 1] = Grey;
        Line[3 * K] = Grey;
      }
    }
  }
  Graphic = std::move(Bitmap);
}
