// The status line's texts, made from values: the pixel under the cursor, the window and the zoom.
// No widgets and no Qt: each is its text in UTF-8 (numbers, the fixed words and the file's unit
// as the facts hold it: the window gives it in characters), which tests read directly.
#pragma once

#include <cstdint>
#include <string>

#include "decoder/DICOMDecoder.h"

// Pixel (Column, Row) and what it holds: "Row 1, column 0", then ": 128" for a grey value, with
// " = 4800 OD" (modality value and unit) for a rescaled picture and " = R 10, G 20, B 30" (the
// colour drawn, Drawn's three bytes) for a palette picture, or ": R 4, G 5, B 6" (": Y .., Cb ..,
// Cr .." in a YBR form) for a colour picture's samples. Drawn is read for a palette picture only.
std::string PixelText(std::int32_t Column, std::int32_t Row, const TPixelValue& Value,
                      const TPictureFacts& Facts, const std::uint8_t* Drawn);

// The window Low..High of stored values as centre and width, in modality units (with the unit)
// where the picture is rescaled: "C 40 W 400 HU", "(auto)" added for the automatic window. A
// colour or palette picture: "Colour: no window"; a picture that is not drawn: nothing.
std::string WindowText(const TPictureFacts& Facts, std::int32_t Low, std::int32_t High,
                       bool Automatic);

// A picture drawn through one of the file's own grey renderings: its window as centre and width
// in modality units with the unit ("C 40 W 400 HU"), and its function when not LINEAR
// ("C 40 W 400 HU SIGMOID"); a VOI LUT: "VOI LUT". The unit is Facts' where the picture is
// rescaled, else a Modality LUT's type (unless "US").
std::string RenderingText(const TPictureFacts& Facts, const TGreyRendering& Rendering);

// "Zoom 125%", with one decimal below 10% ("Zoom 8.6%") and " (fit)" when the zoom is the fit.
// An exact half rounds up (12.5% shows as 13%).
std::string ZoomText(double Zoom, bool Fitted);

// Why a picture that is not grey takes no window.
std::string NoWindowNote(TPictureKind Kind);
