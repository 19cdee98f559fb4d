// The grey transformations a file gives for its picture, from stored values to what is shown:
// the modality transformation (rescale, or a Modality LUT), the VOI transformation (a window
// with its function LINEAR, LINEAR_EXACT or SIGMOID, or a VOI LUT) and the presentation's
// inversion (MONOCHROME1, Presentation LUT Shape INVERSE); read from the element list, tables
// bounds-checked, and the display byte each gives. TDICOMDecoder::DrawVOIToGraphic draws a grey
// frame through them. Grey pictures only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "decoder/ElementReader.h"
#include "decoder/ItemDataSet.h"

class TDICOMDecoder;

// How a window maps its values (0028,1056); anything else reads as Linear.
enum class TVOIFunction : std::uint8_t {
  Linear,       // the DICOM window: centre - 0.5, width - 1
  LinearExact,  // exactly centre and width
  Sigmoid,      // 1 / (1 + exp(-4 (x - centre) / width))
};

// A lookup table of the grey transformations: a Modality LUT or a VOI LUT.
struct TGreyLUT {
  std::int32_t FirstMapped = 0;  // the input value the first entry maps
  // Bits of an entry's value, 8..16: the descriptor's, widened to what the largest entry needs
  // (a table whose entries exceed its declared bits would otherwise show white throughout).
  std::int32_t EntryBits = 16;
  std::vector<std::uint16_t> Entries;  // never empty in a table that was read
  // LUT Explanation (0028,3003); for a Modality LUT, Modality LUT Type (0028,3004).
  std::string Explanation;

  // The entry for Input: inputs before the first mapped value take the first entry, inputs
  // after the last the last.
  std::uint16_t Lookup(std::int64_t Input) const;
};

// One way of showing modality values as grey: a window, or a VOI LUT.
struct TVOI {
  // The window, in modality units (unused when LUT is set).
  double Center = 0, Width = 0;
  TVOIFunction Function = TVOIFunction::Linear;
  std::shared_ptr<const TGreyLUT> LUT;
  // What the file says it is for: (0028,1055) for a window, (0028,3003) for a table.
  std::string Explanation;
  bool IsLUT() const { return LUT != nullptr; }
};

// Stored values to modality values: the Modality LUT when there is one, else the rescale.
struct TModalityTransform {
  double Slope = 1, Intercept = 0;
  std::shared_ptr<const TGreyLUT> LUT;
  double Apply(std::int32_t Stored) const;
};

// A grey picture's whole rendering: the modality transformation, one VOI and, when Inverse, the
// result turned over (the lowest value white).
struct TGreyRendering {
  TModalityTransform Modality;
  TVOI VOI;
  bool Inverse = false;
};

// What a file says of its grey transformations.
struct TGreyTransforms {
  TModalityTransform Modality;
  bool ModalityLUT = false;                      // Modality holds the file's Modality LUT
  bool Rescaled = false;                         // the file gives RescaleSlope or RescaleIntercept
  TVOIFunction Function = TVOIFunction::Linear;  // (0028,1056), for every window
  // The file's window pairs (TPictureFacts::Windows: each usable pair of (0028,1050)/(0028,1051)
  // with its explanation, in the file's order), each with the file's function.
  std::vector<TVOI> Windows;
  // Each usable table of the VOI LUT Sequence (0028,3010), in the file's order; at most
  // MaxVOILUTs (a file with more is broken or hostile, and each may hold 65536 entries).
  static constexpr std::size_t MaxVOILUTs = 64;
  std::vector<TVOI> LUTs;
  // Presentation LUT Shape (2050,0020) is INVERSE.
  bool PresentationInverse = false;
  // How the file asks its grey to be shown: MONOCHROME1, or INVERSE (with MONOCHROME1 the shape
  // says the same as the photometric, and the picture is turned over once).
  bool Inverse = false;
  // Why a table the file holds is not among the usable ones (or is cut short), one line each.
  std::vector<std::string> Problems;

  // The windows, then the tables.
  std::vector<TVOI> VOIs() const;
  // The rendering of one of them, with this file's modality transformation and inversion.
  TGreyRendering Rendering(const TVOI& VOI) const { return {Modality, VOI, Inverse}; }
};

// Reads a LUT Descriptor (0028,3002), LUT Data (0028,3006) and LUT Explanation (0028,3003) from
// an item's data set, written in Style. The descriptor's first mapped value is signed when it is
// stored as SS, or when InputSigned and it reads above 32767; 0 entries mean 65536. Entries of 8
// bits are one per 16-bit word when the data holds a word for each, otherwise packed two per
// word. A table whose data holds fewer entries than the descriptor declares keeps those it
// holds. False, with Problem saying why, when the item holds no usable table; nothing is read
// outside the item's values.
bool ReadGreyLUT(const TItemDataSet& Item, TElementStyle Style, bool InputSigned, TGreyLUT& LUT,
                 std::string& Problem);

// Reads the grey transformations from the decoder's element list and picture facts (attributes
// extracted). Malformed values never raise: what cannot be used is left out, tables named in
// Problems.
TGreyTransforms ReadGreyTransforms(const TDICOMDecoder& Decoder);

// The function named by a (0028,1056) text (padding ignored): SIGMOID, LINEAR_EXACT, else Linear.
TVOIFunction VOIFunctionFromText(const std::string& Text);
// Its name as the file writes it.
const char* VOIFunctionName(TVOIFunction Function);

// The display value (0 black .. 255 white, not yet rounded) of modality value X through VOI.
// A window narrower than its function allows (LINEAR: below 1, others: 0 or less) is a step at
// the centre.
double VOIOutput(const TVOI& VOI, double X);

// The display byte of a stored grey value through the whole rendering: modality, VOI, then the
// inversion, truncated to a byte as DCMTK's pictures do.
std::uint8_t GreyByte(const TGreyRendering& Rendering, std::int32_t Stored);
