// What the measuring tools compute, without any window, on picture points (TPicturePoint: X
// across, Y down, pixel (C, R) covering C .. C + 1 by R .. R + 1): lengths and angles in
// millimetres (or pixels) from a frame's calibration, row and column spacing apart; statistics of
// an ellipse or rectangle of pixels in modality units; the labels drawn beside them; and the
// handles a drawn measurement is moved and resized by.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "decoder/Calibration.h"
#include "viewer/PictureTransform.h"

enum class TMeasureKind : std::uint8_t { Length, Angle, Ellipse, Rectangle };

// Statistics of a region's pixels, in modality units (or luma).
struct TRegionStats {
  std::int64_t Count = 0;  // pixels measured: those whose centre lies in the region, on the picture
  double Mean = 0, StdDev = 0, Min = 0, Max = 0;
  double Area = 0;  // Count x the pixel's area: mm² when calibrated, else pixels
};

// One drawn measurement. Points: Length its two ends; Angle its first end, vertex and second end
// (while the second arm is being drawn, two); Ellipse and Rectangle two opposite corners of the
// box that holds them.
struct TMeasurement {
  TMeasureKind Kind = TMeasureKind::Length;
  std::vector<TPicturePoint> Points;
  // A region's statistics as last computed for its points; Valid false once they move.
  TRegionStats Stats;
  bool StatsValid = false;

  bool IsRegion() const { return Kind == TMeasureKind::Ellipse || Kind == TMeasureKind::Rectangle; }
  // True when it has all its points.
  bool Complete() const { return Points.size() == (Kind == TMeasureKind::Angle ? 3u : 2u); }
};

// The distance from A to B: millimetres when calibrated (row and column spacing apply down and
// across), else pixels.
double Distance(TPicturePoint A, TPicturePoint B, const TCalibration& Calibration);
// The angle at Vertex between the arms to A and to B, in degrees from 0 to 180, measured in the
// patient (spacing applied); 0 when an arm has no length.
double AngleDegrees(TPicturePoint A, TPicturePoint Vertex, TPicturePoint B,
                    const TCalibration& Calibration);

// Reads pixels Column .. Column + Count - 1 of row Row into Out (as TDICOMDecoder::FrameValues)
// and returns how many it wrote.
using TRowReader = std::function<std::int64_t(std::int32_t Column, std::int32_t Row,
                                              std::int32_t Count, std::int32_t* Out)>;

// How a stored value becomes a modality value: Slope x value + Intercept.
struct TModalityRescale {
  double Slope = 1, Intercept = 0;
};

// Statistics of the pixels of a Columns x Rows picture whose centres lie in the ellipse held by
// the box with corners A and B (Ellipse) or in that box (Rectangle), read row by row through
// Read; pixels off the picture, or that Read does not give, are left out. The standard
// deviation is the sample's (divided by Count - 1; 0 for one pixel).
TRegionStats RegionStatistics(TMeasureKind Shape, TPicturePoint A, TPicturePoint B,
                              std::int32_t Columns, std::int32_t Rows, const TRowReader& Read,
                              TModalityRescale Rescale, const TCalibration& Calibration);

// Number text with Decimals places, a point, no locale; "-0.0" shows as "0.0".
std::string FixedText(double Value, int Decimals);

// What the label beside a measurement says, one line per element. Unit is the modality unit
// ("HU", or empty for stored values); Luma says the values are a colour picture's luma.
struct TLabelContext {
  TCalibration Calibration;
  std::string Unit;
  bool Luma = false;
};
std::vector<std::string> MeasurementLabel(const TMeasurement& M, const TLabelContext& Context);
// The unit of lengths, "mm" or "px", and what qualifies it: "at detector", "nominal scanned", or
// for pixels the reason ("no pixel spacing", ...).
std::string LengthUnit(const TCalibration& Calibration);
std::string CalibrationNote(const TCalibration& Calibration);

// --- Handles ------------------------------------------------------------------------------
// The points a measurement is reshaped by: a line's or angle's points, a region's four corners
// (A, then clockwise from it on the picture before any rotation: A, (B.X, A.Y), B, (A.X, B.Y)).
std::vector<TPicturePoint> Handles(const TMeasurement& M);
// The handle within Tolerance of P (the nearest), or -1.
int HandleAt(const TMeasurement& M, TPicturePoint P, double Tolerance);
// Moves handle Handle to P (a region's opposite corner stays); returns the handle's index
// afterwards (a region's moved corner becomes its B, index 2).
int MoveHandle(TMeasurement& M, int Handle, TPicturePoint P);
// True when P lies within Tolerance of the measurement's lines or outline.
bool TouchesOutline(const TMeasurement& M, TPicturePoint P, double Tolerance);
// Moves every point by (DX, DY).
void Translate(TMeasurement& M, double DX, double DY);
