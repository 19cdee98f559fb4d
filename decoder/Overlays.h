// Overlays: the one-bit planes of groups 6000..601E (annotations, shutters, regions of
// interest) drawn over a picture, either as their own data (60xx,3000) or, in older files, as
// a bit of the pixel data's samples above the stored bits. Reading them changes nothing of the
// picture or its display bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "decoder/Bitmap.h"

// What an overlay marks: graphics (annotations, shutters) or a region of interest.
enum class TOverlayType : std::uint8_t { Graphics, ROI };

// One overlay as it falls on one frame of the picture.
struct TOverlay {
  std::uint16_t Group = 0x6000;
  TOverlayType Type = TOverlayType::Graphics;  // (60xx,0040): "R" a region, else graphics
  // As the file describes it: (60xx,0010) rows, (60xx,0011) columns, (60xx,0050) the picture
  // pixel of its top left pixel as row\column counted from 1 (it may lie outside the picture),
  // (60xx,0015) its frames and (60xx,0051) the picture frame of its first frame, from 1.
  std::int32_t Rows = 0, Columns = 0;
  std::int32_t OriginRow = 1, OriginColumn = 1;
  std::int32_t Frames = 1, FirstFrame = 1;
  // (60xx,0100) and (60xx,0102): bits per overlay pixel and the bit that holds it.
  std::int32_t BitsAllocated = 1, BitPosition = 0;
  // True for an overlay kept in the pixel data's samples (no (60xx,3000)).
  bool InPixelData = false;
  std::string Description, Label;  // (60xx,0022), (60xx,1500), without padding

  // The part that lies on the picture, in picture pixels from 0: columns Left .. Left + Width
  // - 1 of rows Top .. Top + Height - 1 (Width and Height 0 when none does).
  std::int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  // Width x Height bytes, row by row: 1 where the overlay is set, 0 where it is not or where
  // its data ends early.
  std::vector<std::uint8_t> Bits;

  // Whether the overlay is set at picture pixel (Column, Row).
  bool IsSet(std::int32_t Column, std::int32_t Row) const {
    if (Column < Left || Row < Top || Column - Left >= Width || Row - Top >= Height) return false;
    return Bits[static_cast<std::size_t>(std::int64_t{Row - Top} * Width + (Column - Left))] != 0;
  }
  // How many of its pixels on the picture are set.
  std::int64_t SetCount() const;
};

// The overlay groups, even groups from 6000 to 601E.
inline constexpr std::uint16_t FirstOverlayGroup = 0x6000, LastOverlayGroup = 0x601E;

// The colour the window and dicomtool draw overlays in: yellow stands out on any grey.
inline constexpr std::array<std::uint8_t, 3> OverlayColour = {255, 255, 0};

// Colours set overlay pixels in rows FirstRow .. FirstRow + Count - 1 of a picture Width pixels
// wide, given as rows of R G B bytes Stride bytes apart from Rows (the first of them).
void PaintOverlayRows(std::uint8_t* Rows, std::int32_t Width, std::int32_t FirstRow,
                      std::int32_t Count, std::size_t Stride, const std::vector<TOverlay>& Overlays,
                      std::array<std::uint8_t, 3> Colour);
// Colours set overlay pixels in Picture (a picture of the frame the overlays were read for):
// each pixel set in any of them becomes Colour (R, G, B). Pixels outside Picture are left.
void PaintOverlays(TBitmap& Picture, const std::vector<TOverlay>& Overlays,
                   std::array<std::uint8_t, 3> Colour);
