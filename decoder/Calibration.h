// How far apart a frame's pixels are in the patient, for measurements in millimetres: from the
// frame's own Pixel Measures in the functional groups, else Pixel Spacing, Imager Pixel Spacing
// (at the detector) or Nominal Scanned Pixel Spacing; without one, measurements stay in pixels.
#pragma once

#include <cstdint>
#include <string>

// Where a frame's spacing came from.
enum class TSpacingSource : std::uint8_t {
  None,                        // no usable spacing: measurements in pixels
  PixelSpacing,                // (0028,0030), at the top level or in the functional groups
  ImagerPixelSpacing,          // (0018,1164): at the detector, not in the patient
  NominalScannedPixelSpacing,  // (0018,2010): a scanned film or document
};

struct TCalibration {
  TSpacingSource Source = TSpacingSource::None;
  // Millimetres between the centres of adjacent rows (down the picture) and of adjacent columns
  // (across it); 1 and 1 without a spacing.
  double RowSpacing = 1, ColumnSpacing = 1;
  // True when it came from the frame's functional groups ((5200,9230) or (5200,9229)).
  bool FunctionalGroups = false;
  // Without a usable spacing, why: "no pixel spacing", or the value that cannot be used, e.g.
  // "Pixel Spacing \"0\\0\" is not usable".
  std::string Problem;

  bool Calibrated() const { return Source != TSpacingSource::None; }
  // Square millimetres of one pixel (1 without a spacing).
  double PixelArea() const { return RowSpacing * ColumnSpacing; }
};

// Reads a spacing value "row\column" (a DS of two values): true with both numbers when each is a
// number above 0 and at most 1e6 mm.
bool ParseSpacing(const std::string& Text, double& Row, double& Column);
