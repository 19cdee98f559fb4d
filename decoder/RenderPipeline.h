// From pixel data to a picture: one frame's samples, their range, the window to display bytes
// and the 24-bit grey bitmap. The decoder's FindPixelRange, ApplyWindow and DrawToGraphic are
// this pipeline over its own fields.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "decoder/Bitmap.h"
#include "decoder/Palette.h"
#include "decoder/PixelLayout.h"

namespace DICOMRender {

// What one rendering reads.
struct TSource {
  const TPixelLayout& Layout;
  std::span<const std::uint8_t> Pixels;  // the whole pixel data, every frame (but see Base)
  std::int32_t Frame = 0;                // 0-based; a frame that does not exist has no samples
  const TDecoderLimits& Limits;
  // Pixels[0] is this byte of the pixel data, a multiple of 12 so that samples of every storage
  // (1, 8, 12, 16 and 32 bits) and swapped pairs keep their places: Pixels may hold only the
  // bytes from there that FrameBytes names, as read from a file.
  std::int64_t Base = 0;
};

// The bytes of the pixel data that drawing frame Frame as a picture of this kind reads,
// [First, End): at most a frame's bytes and a few around it (End made even, for swapped pairs);
// First == End when the frame has none (it does not exist, or the layout gives it no samples).
struct TByteRange {
  std::int64_t First = 0, End = 0;
};
TByteRange FrameBytes(const TPixelLayout& Layout, TPictureKind Kind, std::int32_t Frame);
// Where Base must lie for a source that holds the bytes from First on.
inline std::int64_t BaseFor(std::int64_t First) { return First - First % 12; }

// The frame's samples as rendering reads them: Count pixels, of which the first Have have all
// their bytes inside the pixel data.
struct TSamples {
  const std::uint8_t* Data = nullptr;
  std::int64_t Count = 0, Have = 0;
  std::int32_t Width = 1;  // bytes per sample
  bool Little = true;
};
TSamples FrameSamples(const TSource& Source);

// Largest and smallest raw sample of the frame (one or two bytes, as stored, before the stored
// bits and sign apply); false, with Max and Min untouched, when it has none.
bool FindRange(const TSource& Source, std::uint32_t& Max, std::uint32_t& Min);

// Largest and smallest grey value of the frame (its samples through the stored bits and sign);
// false, with Max and Min untouched, when it has none.
bool FindGreyRange(const TSource& Source, std::int32_t& Max, std::int32_t& Min);

// True when the frame's grey values are its raw one- or two-byte samples and the picture is
// MONOCHROME2 (or has no photometric): today's fast loops draw it.
bool PlainGrey(const TSource& Source);

// Throws EOutOfMemory when a picture of the frame's size is over the limits.
void CheckPicture(const TSource& Source);

// The frame's display bytes in the window Low..High (Columns x Rows of them, black where a
// sample is missing; for MONOCHROME1 each present one d is 255 - d), written into Display's own
// memory when it has the size.
void ApplyWindow(const TSource& Source, std::int32_t Low, std::int32_t High,
                 std::vector<std::uint8_t>& Display);

// ApplyWindow, and the display bytes as a grey 24-bit picture in Picture: redrawn in place when
// it has the size, replaced otherwise. Over the limits, nothing changes.
void Draw(const TSource& Source, std::int32_t Low, std::int32_t High,
          std::vector<std::uint8_t>& Display, TBitmap& Picture);

// Grey pictures through a mapping of grey values to display bytes chosen by the caller (the
// grey transformations of VOILUT.h): Map(V) is the byte of grey value V. It is asked once for
// every value the samples can take when there are at most 65536 of them, else once per pixel.
// Display, and Picture when given, as Draw makes them; black where a sample is missing. Over the
// limits, nothing changes.
void DrawMapped(const TSource& Source, const std::function<std::uint8_t(std::int32_t)>& Map,
                std::vector<std::uint8_t>& Display, TBitmap* Picture);

// Palette pictures: the grey values index the palette. Display gets each pixel's grey (luma,
// (19595 R + 38470 G + 7471 B + 32768) >> 16), the picture the colours, R first; black where a
// sample is missing. Over the limits, nothing changes.
void ApplyPalette(const TSource& Source, const TPalette& Palette,
                  std::vector<std::uint8_t>& Display);
void DrawPalette(const TSource& Source, const TPalette& Palette, std::vector<std::uint8_t>& Display,
                 TBitmap& Picture);

// Colour pictures (ColourRender.cpp). Windows do not apply: the bitmap holds the picture's own
// colours, DisplayPixels each pixel's grey (luma), and the range is that of the stored samples.
// Largest and smallest stored sample of the frame (every sample of every pixel); false, with Max
// and Min untouched, when it has none.
bool FindColourRange(const TSource& Source, std::int32_t& Max, std::int32_t& Min);
// The frame's grey (luma) bytes into Display.
void ApplyColour(const TSource& Source, std::vector<std::uint8_t>& Display);
// The frame's colours into Picture (redrawn in place when it has the size) and its grey bytes
// into Display. Over the limits, nothing changes.
void DrawColour(const TSource& Source, std::vector<std::uint8_t>& Display, TBitmap& Picture);
// FrameBytes for a colour picture (its frames may hold fewer samples than three a pixel).
TByteRange ColourFrameBytes(const TPixelLayout& Layout, std::int32_t Frame);

// The stored values of pixel Pixel (counted from the frame's first): GreySampleAt its grey value
// (stored bits and sign), ColourSamplesAt its three samples as stored. False when the pixel is
// outside the frame or any of its samples lies outside the pixel data.
bool GreySampleAt(const TSource& Source, std::int64_t Pixel, std::int32_t& Value);
bool ColourSamplesAt(const TSource& Source, std::int64_t Pixel,
                     std::array<std::int32_t, 3>& Values);

// What measurements read: pixels First .. First + Count - 1 of the frame (counted from its first
// pixel), GreyValues their grey values (stored bits and sign), ColourLumas each colour pixel's
// luma from its stored samples (R G B: (19595 R + 38470 G + 7471 B + 32768) >> 16; the YBR forms:
// Y). Both return how many they wrote: they stop at the first pixel outside the frame or with a
// sample outside the pixel data.
std::int64_t GreyValues(const TSource& Source, std::int64_t First, std::int64_t Count,
                        std::int32_t* Out);
std::int64_t ColourLumas(const TSource& Source, std::int64_t First, std::int64_t Count,
                         std::int32_t* Out);

}  // namespace DICOMRender
